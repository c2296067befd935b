// 3-D B-spline curves: the fillet of two curves in a plane.
//
// The centre X of the fillet lies at off1 from c1 and at off2 from c2. With
// n_i the in-plane unit normal of curve i and s_i the side of it facing the
// other curve, X = c1(t1) + s1·off1·n1(t1) = c2(t2) + s2·off2·n2(t2): two
// equations in the plane for the feet t1, t2, solved by Newton's method
// from the caller's start values. The fillet is the rational quadratic from
// foot 1 over the meeting point M of the two tangent lines to foot 2, middle
// weight cos(φ/2) for the turn φ between the tangents: a circular arc when
// the offsets are equal.
#include <cmath>
#include <memory>

#include "kernel/bs3_curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {

constexpr int kNewtonSteps = 60;

struct Frame {
  vector normal, u, v;  // the plane's normal and an in-plane basis
};

Frame plane_frame(unit_vector const& normal) {
  const vector n = normal;
  const vector seed = std::fabs(n.x()) < 0.9 ? vector(1, 0, 0) : vector(0, 1, 0);
  const vector u = normalise(n * seed);
  return {n, u, n * u};
}

struct Foot {
  position p;
  vector d1, d2;
};

Foot foot(bs3_curve c, double t) {
  Foot f;
  bs3_curve_eval(t, c, f.p, &f.d1, &f.d2);
  return f;
}

// The in-plane unit normal N × C′/|C′| and its derivative along t.
void offset_normal(Frame const& frame, Foot const& f, vector& n, vector& dn) {
  const vector nd1 = frame.normal * f.d1;
  const vector nd2 = frame.normal * f.d2;
  const double speed = nd1.len();
  if (!(speed > 0.0)) raise(KERNEL_NO_SOLUTION);
  n = nd1 / speed;
  dn = (nd2 - n * (n % nd2)) / speed;
}

// The side of curve `own` at t on which `other` lies near its start value:
// its point there, or, where the curves meet, a point of `other` a little
// towards the middle of its range.
double side(Frame const& frame, bs3_curve own, double t, bs3_curve other, double tOther) {
  const Foot f = foot(own, t);
  vector n, dn;
  offset_normal(frame, f, n, dn);
  double s = (foot(other, tOther).p - f.p) % n;
  if (std::fabs(s) < abs_tol()) {
    const interval r = bs3_curve_range(other);
    const double inward = tOther + 1e-3 * (r.mid_pt() - tOther);
    s = (foot(other, inward).p - f.p) % n;
  }
  if (std::fabs(s) < abs_tol()) raise(KERNEL_NO_SOLUTION);
  return s > 0.0 ? 1.0 : -1.0;
}

bool solve_centre(Frame const& frame, bs3_curve c1, double off1, double s1, double& t1, bs3_curve c2, double off2,
                  double s2, double& t2) {
  const interval r1 = bs3_curve_range(c1), r2 = bs3_curve_range(c2);
  for (int step = 0; step < kNewtonSteps; ++step) {
    const Foot f1 = foot(c1, t1), f2 = foot(c2, t2);
    vector n1, dn1, n2, dn2;
    offset_normal(frame, f1, n1, dn1);
    offset_normal(frame, f2, n2, dn2);
    const vector gap = (f1.p + n1 * (s1 * off1)) - (f2.p + n2 * (s2 * off2));
    const double gu = gap % frame.u, gv = gap % frame.v;
    if (std::hypot(gu, gv) < abs_tol()) return r1.contains(t1, abs_tol()) && r2.contains(t2, abs_tol());
    // Jacobian of the gap in the plane with respect to (t1, t2).
    const vector j1 = f1.d1 + dn1 * (s1 * off1);
    const vector j2 = -(f2.d1 + dn2 * (s2 * off2));
    const double a = j1 % frame.u, b = j2 % frame.u, c = j1 % frame.v, d = j2 % frame.v;
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 0.0)) return false;
    t1 -= (d * gu - b * gv) / det;
    t2 -= (a * gv - c * gu) / det;
    if (!std::isfinite(t1) || !std::isfinite(t2)) return false;
  }
  return false;
}

// Where the tangent lines p + a·d and q + b·e meet in the plane.
bool tangent_meeting(Frame const& frame, Foot const& f1, Foot const& f2, position& m) {
  const double a11 = f1.d1 % frame.u, a12 = -(f2.d1 % frame.u);
  const double a21 = f1.d1 % frame.v, a22 = -(f2.d1 % frame.v);
  const vector rhs = f2.p - f1.p;
  const double r1 = rhs % frame.u, r2 = rhs % frame.v;
  const double det = a11 * a22 - a12 * a21;
  const double scale = f1.d1.len() * f2.d1.len();
  if (!(std::fabs(det) > 1e-12 * scale)) return false;
  const double a = (r1 * a22 - a12 * r2) / det;
  m = f1.p + f1.d1 * a;
  return true;
}

}  // namespace

bs3_curve bs3_curve_fillet_curves(bs3_curve c1, double off1, double& t1, bs3_curve c2, double off2, double& t2,
                                  unit_vector const& normal) {
  geometry(c1);
  geometry(c2);
  if (is_zero(normal) || !std::isfinite(off1) || !std::isfinite(off2)) return nullptr;
  const Frame frame = plane_frame(normal);
  double u1 = t1, u2 = t2;
  try {
    const double s1 = side(frame, c1, u1, c2, u2);
    const double s2 = side(frame, c2, u2, c1, u1);
    if (!solve_centre(frame, c1, off1, s1, u1, c2, off2, s2, u2)) return nullptr;
  } catch (acis_exception const& e) {
    if (e.error_number == KERNEL_NO_SOLUTION) return nullptr;
    throw;
  }
  const Foot f1 = foot(c1, u1), f2 = foot(c2, u2);
  position m;
  if (!tangent_meeting(frame, f1, f2, m)) return nullptr;
  const vector in = normalise(m - f1.p), out = normalise(f2.p - m);
  // cos(φ/2) from cos φ = in · out.
  const double weight = std::sqrt(std::max(0.0, 0.5 * (1.0 + in % out)));
  if (!(weight > 0.0)) return nullptr;
  const position poles[3] = {f1.p, m, f2.p};
  const double weights[3] = {1.0, weight, 1.0};
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  bs3_curve arc = bs3_curve_from_ctrlpts(2, TRUE, FALSE, FALSE, 3, poles, weights, resfit, 6, knots,
                                         bs3_curve_knottol());
  if (arc) {
    t1 = u1;
    t2 = u2;
  }
  return arc;
}
