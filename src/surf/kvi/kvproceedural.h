// Procedural evaluators: curves and surfaces known only as functions, with
// the default derivative and length estimates every evaluator may keep, the
// adapters that present existing geometry as an evaluator, and the spline
// fitting that turns a curve evaluator into a kernel B-spline.
#pragma once

#include <utility>

#include "kernel/kernel_fwd.h"
#include "kvi.h"
#include "pzge/point3d.h"
#include "pzge/vector3d.h"

class KvCurve;

/// First derivative of f at t over the range [a, b] with step h: the central
/// difference strictly inside (a + h, b - h), else the three-point backward
/// rule when t >= a + 2h, else the three-point forward rule. The one-sided
/// rules evaluate f(t) first and hand it back through atT; the central rule
/// leaves *atT to the caller. f(s) returns a PzGeVector3d.
template <class F>
PzGeVector3d KvDifferenceRule(F&& f, double t, double a, double b, double h, PzGeVector3d* atT, bool& centred) {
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

/// The same rule without the value at t.
template <class F>
PzGeVector3d KvDifferenceRule(F&& f, double t, double a, double b, double h) {
  bool centred = false;
  return KvDifferenceRule(std::forward<F>(f), t, a, b, h, nullptr, centred);
}

/// A curve given as a function of its parameter. An implementation supplies
/// ParameterRange and the point Evaluate; the tangent Evaluate and ArcLength
/// have defaults. The interface has no data and no virtual destructor: an
/// evaluator is destroyed through its own class, never through this one.
class KvProceeduralCurve {
 public:
  /// Out: the parameter range [start, end], which must have nonzero length.
  /// Result: 0 on success.
  virtual KvI::errCode ParameterRange(double& start, double& end) const = 0;
  /// Point and first derivative dP/dt at t (not normalised). The default
  /// uses finite differences with the step 1e-5 of the range: central inside,
  /// three-point one-sided at the ends. Result: ParameterRange's code; 1 with
  /// a zero tangent when the range is empty or an end is not finite.
  virtual KvI::errCode Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const;
  /// Out: the point at t. Result: 0 on success.
  virtual KvI::errCode Evaluate(double t, PzGePoint3d& point) const = 0;
  /// Out: the length estimate. The default is the length of the polygon
  /// through ten equally spaced parameters (never above the true length).
  /// Result: 0.
  virtual KvI::errCode ArcLength(double& length) const;

 protected:
  KvProceeduralCurve() = default;
  KvProceeduralCurve(const KvProceeduralCurve&) = default;
  KvProceeduralCurve& operator=(const KvProceeduralCurve&) = default;
  ~KvProceeduralCurve() = default;
};

/// A surface given as a function of (u, v). An implementation supplies
/// ParameterRange and the point Evaluate; the twist and first-partial
/// Evaluate forms have finite-difference defaults. No data, no virtual
/// destructor (see KvProceeduralCurve).
class KvProceeduralSurface {
 public:
  /// Out: the parameter box, of nonzero extent in both directions. Result: 0
  /// on success.
  virtual KvI::errCode ParameterRange(double& umin, double& umax, double& vmin, double& vmax) const = 0;
  /// Out: the mixed second derivative at (u, v). The default differentiates
  /// the first partials (dv along u and du along v) and averages the two.
  /// Result: ParameterRange's code; 1 with a zero twist for an empty range
  /// or one with an end that is not finite.
  virtual KvI::errCode Evaluate(double u, double v, PzGeVector3d& twist) const;
  /// Out: the first partial derivatives du and dv at (u, v), by the finite
  /// differences of the curve default in each direction. Result:
  /// ParameterRange's code; 1, with the derivative across an empty direction
  /// zero, when a direction of the range is empty (or has an end that is
  /// not finite).
  virtual KvI::errCode Evaluate(double u, double v, PzGeVector3d& du, PzGeVector3d& dv) const;
  /// Out: the point at (u, v). Result: 0 on success.
  virtual KvI::errCode Evaluate(double u, double v, PzGePoint3d& point) const = 0;

 protected:
  KvProceeduralSurface() = default;
  KvProceeduralSurface(const KvProceeduralSurface&) = default;
  KvProceeduralSurface& operator=(const KvProceeduralSurface&) = default;
  ~KvProceeduralSurface() = default;
};

/// A KvCurve seen as a curve evaluator: every operation forwards to the
/// curve's own and returns its code. The curve is borrowed and must outlive
/// the adapter.
class ProceeduralKvCurve : public KvProceeduralCurve {
 public:
  /// Wraps `curve` (not owned).
  explicit ProceeduralKvCurve(KvCurve const* curve) : curve_(curve) {}
  /// The curve's ParameterRange.
  KvI::errCode ParameterRange(double& start, double& end) const override;
  /// The curve's point and first-derivative Evaluate.
  KvI::errCode Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const override;
  /// The curve's point Evaluate.
  KvI::errCode Evaluate(double t, PzGePoint3d& point) const override;
  /// The curve's whole arc length.
  KvI::errCode ArcLength(double& length) const override;

 private:
  KvCurve const* curve_;
};

/// A parameter-space curve lifted onto a kernel surface: the point at t is
/// the surface's point at the curve's (u, v). Both are borrowed. Runs inside
/// the caller's kernel block.
class ProceeduralCurveOnSurface : public KvProceeduralCurve {
 public:
  /// Lifts `pcurve` onto `s` (neither owned).
  ProceeduralCurveOnSurface(bs2_curve_def* const& pcurve, surface const* s) : pcurve_(pcurve), surface_(s) {}
  /// Out: the parameter-space curve's range. Result: 0.
  KvI::errCode ParameterRange(double& start, double& end) const override;
  /// Out: the point and the unit tangent (not the derivative with respect
  /// to t) of the lifted curve. Result: 0.
  KvI::errCode Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const override;
  /// Out: the surface point at the curve's (u, v) at t. Result: 0.
  KvI::errCode Evaluate(double t, PzGePoint3d& point) const override;

 private:
  bs2_curve_def* pcurve_;
  surface const* surface_;
};

/// Fits a cubic B-spline to the curve evaluator within tol: interpolates the
/// evaluator's points at a parameter list that starts with the range ends and
/// midpoint, with the evaluator's end tangents as end derivatives, and halves
/// every span whose midpoint, quarter or three-quarter point lies farther
/// than tol from the fit; at most 50 fits, none of 2000 or more points. The
/// fit is marked closed when its ends meet within resfit, and periodic when
/// the unit end tangents agree too. Out: `out`, the last fit, owned by the
/// caller; null when no fit was made (also for an empty range and a null
/// evaluator). Result: 0.
int InterpolateProceeduralCurve(KvProceeduralCurve const* curve, double tol, bs3_curve_def*& out);

/// The tolerance InterpolateProceeduralCurveByLength fits a curve of the
/// given length to: 0.001 of it, at least resfit, at most 0.1.
double ProceeduralFitTolerance(double length);

/// InterpolateProceeduralCurve at the tolerance of the evaluator's ArcLength.
/// Out: `out`, owned by the caller; null when no fit was made (also for a
/// null evaluator).
void InterpolateProceeduralCurveByLength(KvProceeduralCurve const* curve, bs3_curve_def*& out);
