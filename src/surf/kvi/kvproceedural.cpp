#include "kvproceedural.h"

#include <utility>

namespace {

constexpr double kRelativeStep = 1e-5;   // finite-difference step, of the range
constexpr double kOneNinth = 0.1111111111111111;
constexpr int kLengthSamples = 10;       // polygon of the default arc length

// First derivative of f at t over the range [a, b] with step h: the central
// difference strictly inside (a + h, b - h), else the three-point backward
// rule when t >= a + 2h, else the three-point forward rule. The one-sided
// rules evaluate f(t) first and hand it back through atT; the central rule
// leaves *atT to the caller. f(s) returns a PzGeVector3d.
template <class F>
PzGeVector3d DifferenceRule(F&& f, double t, double a, double b, double h, PzGeVector3d* atT, bool& centred) {
  centred = t > a + h && t < b - h;
  if (centred) {
    const PzGeVector3d before = f(t - h);
    const PzGeVector3d after = f(t + h);
    return (after - before) / (2.0 * h);
  }
  const PzGeVector3d here = f(t);
  if (atT) *atT = here;
  if (t >= a + 2.0 * h) {
    const PzGeVector3d back1 = f(t - h);
    const PzGeVector3d back2 = f(t - 2.0 * h);
    return (here * 3.0 - back1 * 4.0 + back2) / (2.0 * h);
  }
  const PzGeVector3d ahead1 = f(t + h);
  const PzGeVector3d ahead2 = f(t + 2.0 * h);
  return (here * -3.0 + ahead1 * 4.0 - ahead2) / (2.0 * h);
}

template <class F>
PzGeVector3d DifferenceRule(F&& f, double t, double a, double b, double h) {
  bool centred = false;
  return DifferenceRule(std::forward<F>(f), t, a, b, h, nullptr, centred);
}

}  // namespace

KvI::errCode KvProceeduralCurve::Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const {
  double a = 0.0, b = 0.0;
  const KvI::errCode code = ParameterRange(a, b);
  const double h = (b - a) * kRelativeStep;
  if (h == 0.0) {  // an empty range has no difference quotient
    Evaluate(t, point);
    tangent = PzGeVector3d();
    return KvI::kFailure;
  }
  auto pointAt = [this](double s) {
    PzGePoint3d p;
    Evaluate(s, p);
    return p.asVector();
  };
  PzGeVector3d here;
  bool centred = false;
  tangent = DifferenceRule(pointAt, t, a, b, h, &here, centred);
  if (centred) here = pointAt(t);
  point = PzGePoint3d(here.x, here.y, here.z);
  return code;
}

KvI::errCode KvProceeduralCurve::ArcLength(double& length) const {
  length = 0.0;
  double lo = 0.0, hi = 0.0;
  ParameterRange(lo, hi);
  PzGePoint3d previous;
  Evaluate(lo, previous);
  for (int i = 1; i < kLengthSamples; ++i) {
    PzGePoint3d next;
    Evaluate(lo + (hi - lo) * i * kOneNinth, next);
    length += next.distanceTo(previous);
    previous = next;
  }
  return KvI::kSuccess;
}

KvI::errCode KvProceeduralSurface::Evaluate(double u, double v, PzGeVector3d& du, PzGeVector3d& dv) const {
  double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
  KvI::errCode code = ParameterRange(umin, umax, vmin, vmax);
  const double hu = (umax - umin) * kRelativeStep;
  const double hv = (vmax - vmin) * kRelativeStep;
  auto pointAt = [this](double s, double r) {
    PzGePoint3d p;
    Evaluate(s, r, p);
    return p.asVector();
  };
  du = dv = PzGeVector3d();
  if (hu == 0.0 || hv == 0.0) code = KvI::kFailure;
  if (hu != 0.0) du = DifferenceRule([&](double s) { return pointAt(s, v); }, u, umin, umax, hu);
  if (hv != 0.0) dv = DifferenceRule([&](double s) { return pointAt(u, s); }, v, vmin, vmax, hv);
  return code;
}

KvI::errCode KvProceeduralSurface::Evaluate(double u, double v, PzGeVector3d& twist) const {
  double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
  const KvI::errCode code = ParameterRange(umin, umax, vmin, vmax);
  const double hu = (umax - umin) * kRelativeStep;
  const double hv = (vmax - vmin) * kRelativeStep;
  twist = PzGeVector3d();
  if (hu == 0.0 || hv == 0.0) return KvI::kFailure;
  auto partialsAt = [this](double s, double r, bool wantDu) {
    PzGeVector3d pu, pv;
    Evaluate(s, r, pu, pv);
    return wantDu ? pu : pv;
  };
  const PzGeVector3d xu = DifferenceRule([&](double s) { return partialsAt(s, v, false); }, u, umin, umax, hu);
  const PzGeVector3d xv = DifferenceRule([&](double s) { return partialsAt(u, s, true); }, v, vmin, vmax, hv);
  twist = (xu + xv) * 0.5;
  return code;
}
