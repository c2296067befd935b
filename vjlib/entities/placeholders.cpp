// Stand-in forms of surface operations whose full versions come with later
// work. Each keeps the contract and signature of the full operation so that
// callers need no change when it replaces the stand-in here.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "algorithms/refine.h"
#include "core/grid.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

static constexpr int kNewtonSteps = 50;
static constexpr double kNewtonDamping = 0.9;

// ---------------------------------------------------------------------------
// Curve on surface (stand-in until the V5 lifting with its modes): the image
// of the parameter-space curve sampled at 8 x its pole count + 1 even
// parameters and interpolated as a cubic.

QelNurbsCurve::QelNurbsCurve(const QelNurbsSurface* surface, const QelNurbsCurve* uvCurve, int) : QelNurbsCurve() {
  auto& s = const_cast<QelNurbsSurface&>(*surface);
  auto& c = const_cast<QelNurbsCurve&>(*uvCurve);
  const int n = 8 * c.num + 1;
  Line images(n, 3);
  for (int i = 0; i < n; ++i) {
    Point uv(3, 0.0), p(3, 0.0);
    c.Evaluate(static_cast<double>(i) / (n - 1), uv, nullptr, nullptr);
    s.EvalPoint(uv[0], uv[1], p);
    images[i] = p;
  }
  QelNurbsCurve cubic(images, -4, 0);
  TakeData(cubic);
}

// ---------------------------------------------------------------------------
// Point inversion (stand-in until the V5 inversion with seams and restarts):
// damped Newton on the squared distance from the start, or from the control
// point nearest the target at its Greville parameters.

static void NearestPoleStart(const QelNurbsSurface& s, const Point& target, double& u, double& v) {
  const Vector gu = s.knots_u->GrevilleAbscissae(s.ord_u), gv = s.knots_v->GrevilleAbscissae(s.ord_v);
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < s.num_u; ++i)
    for (int j = 0; j < s.num_v; ++j) {
      const double d = (*s.poles)(i, j).SquaredDistance(target);
      if (d >= best) continue;
      best = d;
      u = gu[i];
      v = gv[j];
    }
}

int QelNurbsSurface::InvertPoint(Point& target, Point& uv, double* distance, const Point* start) {
  double u = 0.0, v = 0.0;
  if (start) {
    u = (*start)[0];
    v = (*start)[1];
  } else {
    NearestPoleStart(*this, target, u, v);
  }
  const Point goal = target.ToCartesian();
  Point p(3, 0.0);
  Vector du(3), dv(3), duv(3), duu(3), dvv(3);
  int status = -1;
  for (int step = 0; step < kNewtonSteps; ++step) {
    EvalPointDerivs2(u, v, p, du, dv, duv, duu, dvv);
    const Vector r = Vector(p) - goal;
    const double f = r.Dot(du), g = r.Dot(dv);
    const double a = du.Dot(du) + r.Dot(duu), b = du.Dot(dv) + r.Dot(duv), c = dv.Dot(dv) + r.Dot(dvv);
    const double det = a * c - b * b;
    if (std::fabs(det) < 1e-30) break;
    const double su = (c * f - b * g) / det, sv = (a * g - b * f) / det;
    u = std::clamp(u - kNewtonDamping * su, 0.0, 1.0);
    v = std::clamp(v - kNewtonDamping * sv, 0.0, 1.0);
    if (std::fabs(su) < 1e-10 && std::fabs(sv) < 1e-10) {
      status = 0;
      break;
    }
  }
  EvalPoint(u, v, p);
  if (distance) *distance = p.DistanceTo(goal);
  for (int k = 0; k < 3 && k < target.Dimension(); ++k) target[k] = p[k];
  if (target.Dimension() == 4) target[3] = 1.0;
  uv[0] = u;
  uv[1] = v;
  return status;
}

// ---------------------------------------------------------------------------
// Surface-surface intersection point (stand-in until the V7 solver with its
// projection retry and stepping fallback): damped Newton in (s, u', v'), the
// point on this surface moving along (ratio, 1) (dir 1) or (1, ratio) (dir 0).

int QelNurbsSurface::FindIntersectionPoint(QelNurbsSurface& other, int dir, double ratio, Point& uvThis,
                                           Point& uvOther, Point& pointThis, Point& pointOther) {
  const double du0 = dir == 1 ? ratio : 1.0, dv0 = dir == 1 ? 1.0 : ratio;
  const double u0 = uvThis[0], v0 = uvThis[1];
  double s = 0.0, u = uvOther[0], v = uvOther[1];
  Point p(3, 0.0), q(3, 0.0);
  Vector pu(3), pv(3), qu(3), qv(3);
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double a = std::clamp(u0 + s * du0, 0.0, 1.0), b = std::clamp(v0 + s * dv0, 0.0, 1.0);
    EvalPointDerivs(a, b, p, pu, pv);
    other.EvalPointDerivs(u, v, q, qu, qv);
    const Vector gap = Vector(p) - q;
    const Vector ps = pu * du0 + pv * dv0;
    Matrix J(3, 3, 0.0);
    for (int k = 0; k < 3; ++k) {
      J(k, 0) = ps[k];
      J(k, 1) = -qu[k];
      J(k, 2) = -qv[k];
    }
    if (J.Invert() != 0) return -1;
    double d[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) d[i] += J(i, k) * gap[k];
    // Converged when the parameter step vanishes: independent of the scale.
    if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 1e-13) {
      uvThis[0] = a;
      uvThis[1] = b;
      uvOther[0] = u;
      uvOther[1] = v;
      pointThis = p;
      pointOther = q;
      return step;
    }
    s -= kNewtonDamping * d[0];
    u = std::clamp(u - kNewtonDamping * d[1], 0.0, 1.0);
    v = std::clamp(v - kNewtonDamping * d[2], 0.0, 1.0);
  }
  return -1;
}

}  // namespace vjlib
