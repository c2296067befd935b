/*
 * Supplies default derivatives and arc length for curve and surface evaluators, adapts existing
 * curves to that interface, and fits cubic B-splines to any such evaluator. The defaults are
 * finite differences and a polygon built on the evaluator's own points, so an evaluator with exact
 * formulas overrides them. Fitting starts from three parameters, interpolates, tests points
 * between them, halves the spans that miss the tolerance, and fits again until a scan splits
 * nothing or a limit is reached. The fitted curve goes back through an out pointer that the caller
 * owns and must check for null.
 */
#include "kvproceedural.h"

#include <cmath>
#include <utility>
#include <vector>

#include "host/tab.h"
#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvcurve.h"
#include "kvutils.h"

namespace {

constexpr double kRelativeStep = 1e-5;   // finite-difference step, of the range
// The reciprocal of kLengthSamples - 1; the two must change together, or the polygon stops short
// of the range's end or runs past it.
constexpr double kOneNinth = 0.1111111111111111;
constexpr int kLengthSamples = 10;       // polygon of the default arc length
constexpr int kMaxFits = 50;
constexpr int kMaxFitPoints = 2000;
constexpr double kLengthTolerance = 0.001;  // of the length
constexpr double kMaxLengthTolerance = 0.1;

// A finite-difference step to divide by: nonzero and finite (a range that
// is empty or has an end that is not finite has none).
bool UsableStep(double h) { return h != 0.0 && std::isfinite(h); }


}  // namespace

// Default tangent, differenced from the point-only overload with a step of 1e-5 of the range: [0,
// 2] gives h = 2e-5. Without a usable step the point is still set, the tangent is zero and the
// result is kFailure.
KvI::errCode KvProceeduralCurve::Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const {
  double a = 0.0, b = 0.0;
  const KvI::errCode code = ParameterRange(a, b);
  const double h = (b - a) * kRelativeStep;
  if (!UsableStep(h)) {  // an empty or unbounded range has no difference quotient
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
  tangent = KvDifferenceRule(pointAt, t, a, b, h, &here, centred);
  // A centred difference does not deliver the point at t itself, so it is evaluated here;
  // otherwise the rule has already stored it in here.
  if (centred) here = pointAt(t);
  point = PzGePoint3d(here.x, here.y, here.z);
  return code;
}

// Sums nine chords between ten evenly spaced parameters. Chords cut across bends, so a curved
// evaluator measures somewhat short.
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
  // The two directions are independent: an unusable range in one makes the result kFailure and
  // leaves that partial zero, while the other is still computed.
  if (!UsableStep(hu) || !UsableStep(hv)) code = KvI::kFailure;
  if (UsableStep(hu)) du = KvDifferenceRule([&](double s) { return pointAt(s, v); }, u, umin, umax, hu);
  if (UsableStep(hv)) dv = KvDifferenceRule([&](double s) { return pointAt(u, s); }, v, vmin, vmax, hv);
  return code;
}

KvI::errCode KvProceeduralSurface::Evaluate(double u, double v, PzGeVector3d& twist) const {
  double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
  const KvI::errCode code = ParameterRange(umin, umax, vmin, vmax);
  const double hu = (umax - umin) * kRelativeStep;
  const double hv = (vmax - vmin) * kRelativeStep;
  twist = PzGeVector3d();
  if (!UsableStep(hu) || !UsableStep(hv)) return KvI::kFailure;
  // Goes through the virtual partials, so an override with exact partials leaves only one level of
  // differencing here.
  auto partialsAt = [this](double s, double r, bool wantDu) {
    PzGeVector3d pu, pv;
    Evaluate(s, r, pu, pv);
    return wantDu ? pu : pv;
  };
  const PzGeVector3d xu = KvDifferenceRule([&](double s) { return partialsAt(s, v, false); }, u, umin, umax, hu);
  const PzGeVector3d xv = KvDifferenceRule([&](double s) { return partialsAt(u, s, true); }, v, vmin, vmax, hv);
  // The mixed derivative is taken in both orders, dv along u and du along v, and averaged so that
  // neither direction is favoured.
  twist = (xu + xv) * 0.5;
  return code;
}

// ---- adapters ------------------------------------------------------------------

KvI::errCode ProceeduralKvCurve::ParameterRange(double& start, double& end) const {
  return curve_->ParameterRange(start, end);
}

KvI::errCode ProceeduralKvCurve::Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const {
  return curve_->Evaluate(t, point, tangent);
}

KvI::errCode ProceeduralKvCurve::Evaluate(double t, PzGePoint3d& point) const { return curve_->Evaluate(t, point); }

KvI::errCode ProceeduralKvCurve::ArcLength(double& length) const { return curve_->ArcLength(length); }

KvI::errCode ProceeduralCurveOnSurface::ParameterRange(double& start, double& end) const {
  const interval range = bs2_curve_range(pcurve_);
  start = range.start_pt();
  end = range.end_pt();
  return KvI::kSuccess;
}

KvI::errCode ProceeduralCurveOnSurface::Evaluate(double t, PzGePoint3d& point) const {
  par_pos uv;
  bs2_curve_evaluate(t, pcurve_, uv, nullptr, 0);
  point = KvHostPoint(surface_->eval_position(uv));
  return KvI::kSuccess;
}

KvI::errCode ProceeduralCurveOnSurface::Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const {
  par_pos uv;
  par_vec speed;
  bs2_curve_evaluate(t, pcurve_, uv, &speed, 1);
  position p;
  vector su, sv;
  surface_->eval(uv, p, &su, &sv);
  point = KvHostPoint(p);
  // Chain rule: the parameter-space speed weights the surface partials. The result is then made
  // unit length, so it gives direction only: speed (3, 4) over orthonormal partials gives (0.6,
  // 0.8, 0).
  tangent = KvHostVector(speed.du * su + speed.dv * sv);
  tangent.normalize();
  return KvI::kSuccess;
}

// ---- spline fitting ----------------------------------------------------------

namespace {

// One cubic through the evaluator's points at params, with its end tangents
// as end derivatives, marked closed and periodic as its ends agree.
bs3_curve FitThrough(KvProceeduralCurve const& curve, Tab<double> const& params, PzGeTol const& closure) {
  const int n = params.count();
  std::vector<position> points(static_cast<std::size_t>(n));
  PzGePoint3d p;
  PzGeVector3d startTangent, endTangent;
  curve.Evaluate(params[0], p, startTangent);
  curve.Evaluate(params[n - 1], p, endTangent);
  for (int k = 0; k < n; ++k) {
    curve.Evaluate(params[k], p);
    points[static_cast<std::size_t>(k)] = KvKernelPosition(p);
  }
  // The end derivatives go in at full length; this must precede the periodic test below, whose
  // normalize() calls change both tangents in place.
  bs3_curve fit = bs3_curve_interp_knots(n, points.data(), params.data(),
                                         vector(startTangent.x, startTangent.y, startTangent.z),
                                         vector(endTangent.x, endTangent.y, endTangent.z));
  if (!fit) return nullptr;
  if (KvHostPoint(points.front()).isEqualTo(KvHostPoint(points.back()), closure)) {
    bs3_curve_set_closed(fit);
    if (startTangent.normalize().isEqualTo(endTangent.normalize(), closure)) bs3_curve_set_periodic(fit);
  }
  return fit;
}

// Halves, in one scan, every span of params in which the fit misses the
// evaluator's midpoint, quarter or three-quarter point by more than tol; a
// new half span is not tested again in this scan. Result: true when any span
// was split.
bool SplitFailingSpans(KvProceeduralCurve const& curve, bs3_curve fit, double tol, Tab<double>& params) {
  bool split = false;
  for (int m = 1; m < params.count(); ++m) {
    const double a = params[m - 1], b = params[m];
    const double tests[] = {(a + b) * 0.5, a + (b - a) * 0.25, a + (b - a) * 0.75};
    for (double t : tests) {
      PzGePoint3d p;
      curve.Evaluate(t, p);
      double found = 0.0;
      if (bs3_curve_testpt(KvKernelPosition(p), tol, fit, t, &found)) continue;
      // One miss is enough, and the split is at the middle whichever point failed. With params 0,
      // 0.5, 1 and a miss in the first span, 0.25 goes in at index 1 and the scan resumes at [0.5,
      // 1].
      const double mid = (a + b) * 0.5;
      params.insert_at(m, 1, &mid);
      ++m;  // go on with the span after the split one
      split = true;
      break;
    }
  }
  return split;
}

}  // namespace

int InterpolateProceeduralCurve(KvProceeduralCurve const* curve, double tol, bs3_curve_def*& out) {
  out = nullptr;
  if (!curve) return 0;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    double lo = 0.0, hi = 0.0;
    curve->ParameterRange(lo, hi);
    // Written as a negation so that a NaN end is refused along with a reversed range; out then
    // stays null.
    if (!(hi > lo)) return;  // an empty range has nothing to fit
    Tab<double> params;
    for (int i = 0; i < 3; ++i) {
      const double t = lo + (hi - lo) * i / 2.0;
      params.append(1, &t);
    }
    const PzGeTol closure(resfit, resfit);
    for (int pass = 1;; ++pass) {
      bs3_curve fit = FitThrough(*curve, params, closure);
      if (!fit) return;  // the previous fit stays in out
      bs3_curve_delete(out);
      out = fit;
      if (!SplitFailingSpans(*curve, out, tol, params)) return;
      // Reached with spans still failing, so out may miss tol. If every span keeps failing, the
      // count runs 3, 5, 9 and so on; pass 10 fits 1025 points, its scan makes 2049, and the
      // 1025-point fit is kept.
      if (pass >= kMaxFits || params.count() >= kMaxFitPoints) return;
    }
  });
  // The result is 0 on failure too; only a null out tells that nothing was fitted.
  return 0;
}

// A thousandth of the length, held between resfit and 0.1: length 5 gives 0.005, and from length
// 100 up the cap applies. A zero or negative length, such as a corner round reports for a negative
// distance, gives resfit.
double ProceeduralFitTolerance(double length) {
  double tol = kLengthTolerance * length;
  if (tol < resfit) tol = resfit;
  if (tol > kMaxLengthTolerance) tol = kMaxLengthTolerance;
  return tol;
}

void InterpolateProceeduralCurveByLength(KvProceeduralCurve const* curve, bs3_curve_def*& out) {
  // Overwritten without being released, so out must not hold a curve the caller still owns.
  out = nullptr;
  if (!curve) return;
  double lo = 0.0, hi = 0.0, length = 0.0;
  curve->ParameterRange(lo, hi);
  curve->ArcLength(length);
  InterpolateProceeduralCurve(curve, ProceeduralFitTolerance(length), out);
}
