#include "pzge/linear.h"

#include "pzge/matrix3d.h"

#include <algorithm>
#include <cmath>

namespace {
double clamp_to(double t, double low, double high) { return std::min(std::max(t, low), high); }

// Parameter on `line` of the point nearest to p, kept within its bounds.
double project_onto(const PzGeLinearEnt3d& line, const PzGePoint3d& p) {
  const PzGeVector3d d = line.direction();
  const double dd = d.lengthSqrd();
  const double t = dd > 0.0 ? (p - line.pointOnLine()).dotProduct(d) / dd : 0.0;
  return clamp_to(t, line.param_low(), line.param_high());
}
}  // namespace

PzGePoint3d PzGeLinearEnt3d::closestPointTo(const PzGeLinearEnt3d& other, PzGePoint3d& pointOnOther,
                                            const PzGeTol& tol) const {
  const PzGeLinearEnt3d& a = *this;
  const PzGeLinearEnt3d& b = other;
  const PzGeVector3d d1 = a.direction(), d2 = b.direction();
  if (d1.is_parallel_to(d2, tol) || d1.isZeroLength(tol) || d2.isZeroLength(tol)) {
    pointOnOther = b.point_at(clamp_to(0.0, b.param_low(), b.param_high()));
    return a.point_at(project_onto(a, pointOnOther));
  }
  // Closest points of two linear pieces (Ericson, Real-Time Collision
  // Detection, 5.1.9): solve for s on a, clamp, derive t on b, clamp, and
  // re-derive s when t was clamped.
  const PzGeVector3d r = a.pointOnLine() - b.pointOnLine();
  const double aa = d1.lengthSqrd(), e = d2.lengthSqrd(), bb = d1.dotProduct(d2);
  const double c = d1.dotProduct(r), f = d2.dotProduct(r);
  // aa e - bb bb is |d1 x d2|^2 (Lagrange); the difference cancels to 0 for
  // nearly parallel directions, the cross product does not.
  const double denom = d1.crossProduct(d2).lengthSqrd();
  double s = clamp_to((bb * f - c * e) / denom, a.param_low(), a.param_high());
  double t = (bb * s + f) / e;
  const double tClamped = clamp_to(t, b.param_low(), b.param_high());
  if (tClamped != t) {
    t = tClamped;
    s = clamp_to((t * bb - c) / aa, a.param_low(), a.param_high());
  }
  pointOnOther = b.point_at(t);
  return a.point_at(s);
}

bool PzGeLinearEnt2d::intersectWith(const PzGeLinearEnt2d& other, PzGePoint2d& point, const PzGeTol& tol) const {
  const PzGeVector2d d1 = direction(), d2 = other.direction();
  const double l1 = d1.length(), l2 = d2.length();
  if (l1 <= tol.equalVector() || l2 <= tol.equalVector()) return false;
  const double cross = d1.x * d2.y - d1.y * d2.x;
  if (std::fabs(cross) / (l1 * l2) <= tol.equalVector()) return false;
  // Cramer's rule on p1 + s d1 = p2 + t d2.
  const PzGeVector2d r = other.pointOnLine() - pointOnLine();
  const double s = (r.x * d2.y - r.y * d2.x) / cross;
  const double t = (r.x * d1.y - r.y * d1.x) / cross;
  if (!std::isfinite(s) || !std::isfinite(t)) return false;  // a point or direction that is not finite
  // Bounds are tested with the equal-point tolerance measured along the line.
  const double slack1 = tol.equalPoint() / l1, slack2 = tol.equalPoint() / l2;
  if (s < param_low() - slack1 || s > param_high() + slack1) return false;
  if (t < other.param_low() - slack2 || t > other.param_high() + slack2) return false;
  point = point_at(s);
  return true;
}

PzGeLinearEnt3d& PzGeLinearEnt3d::transformBy(const PzGeMatrix3d& m) {
  set(m * point_, m * direction_);
  return *this;
}
