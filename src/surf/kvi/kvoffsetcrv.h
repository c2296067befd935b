// KvOffsetCurve: the planar offset of a curve by a signed distance in its
// average plane, with the two evaluators that describe the exact offset of
// a smooth stretch and the round of a corner to the kernel's fitting.
#pragma once

#include "kvcurve.h"
#include "kvproceedural.h"

/// The offset of a curve (type 104): each smooth stretch between tangent
/// discontinuities is offset exactly and fitted by length, each corner is
/// rounded by an arc of radius |distance| about the corner point, and the
/// pieces are connected into one B-spline. A positive distance offsets to
/// the side of N x T, N the oriented average-plane normal (never pointing
/// against its dominant axis). The source is not kept.
class KvOffsetCurve : public KvCurve {
  KV_TYPE_MEMBERS(KvOffsetCurve, KvCurve, KvI::kTypeOffsetCurve)

 public:
  /// No wire body (invalid); what KvI::Factory(104) makes.
  KvOffsetCurve() = default;
  /// The offset of `curve` by `distance`. The closed and periodic flags are
  /// the fitted curve's kernel marks, each replaced by the source's flag
  /// when it comes out 0. No body for a null or invalid source, a straight
  /// one (no plane to offset in), or when a piece could not be fitted or
  /// connected.
  KvOffsetCurve(KvCurve const* curve, double distance);
  KvOffsetCurve(const KvOffsetCurve& other) = default;
  KvOffsetCurve& operator=(const KvOffsetCurve& other) = default;
  ~KvOffsetCurve() override = default;
  /// A new KvOffsetCurve copied from this one, owned by the caller.
  KV_COPY_MEMBER(KvOffsetCurve)
};

/// The exact offset of a curve as an evaluator over the curve's own range
/// (a trimmed curve's kept interval): C(t) + distance u(t), u(t) the unit
/// N x T(t). The curve is borrowed and must outlive the evaluator.
class ProceeduralOffsetCurve final : public KvProceeduralCurve {
 public:
  /// The offset of `curve` by `distance`, with the curve's oriented
  /// average-plane normal.
  ProceeduralOffsetCurve(KvCurve const* curve, double distance);
  /// The curve's ParameterRange.
  KvI::errCode ParameterRange(double& lo, double& hi) const override;
  /// Out: the offset point and its derivative C'(t) + distance u'(t), u'
  /// by finite differences of step 1e-5 of the range. Result: the last
  /// curve evaluation's code.
  KvI::errCode Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const override;
  /// Out: the offset point. Result: the curve's tangent evaluation's code.
  KvI::errCode Evaluate(double t, PzGePoint3d& point) const override;
  /// The curve's whole arc length (of its kept interval).
  KvI::errCode ArcLength(double& length) const override;

 private:
  PzGeVector3d Direction(double t, KvI::errCode& result) const;

  KvCurve const* curve_;
  double distance_;
  PzGeVector3d normal_;
};

/// The round of a corner as an evaluator over [0, 1]: the corner point plus
/// distance times the unit N x v(s), v(s) blending the unit tangents before
/// and after the corner. Every point lies at |distance| from the corner;
/// the parameter is not proportional to the angle.
class ProceeduralOffsetBlendCurve final : public KvProceeduralCurve {
 public:
  /// The round at the corner parameter t of `curve` (read here, not kept).
  ProceeduralOffsetBlendCurve(KvCurve const* curve, double t, double distance);
  /// Out: [0, 1]. Result: 0.
  KvI::errCode ParameterRange(double& lo, double& hi) const override;
  /// Out: the arc point and v(s) + distance w'(s), w' by finite
  /// differences of step 1e-5. Result: 0.
  KvI::errCode Evaluate(double s, PzGePoint3d& point, PzGeVector3d& tangent) const override;
  /// Out: the arc point. Result: 0.
  KvI::errCode Evaluate(double s, PzGePoint3d& point) const override;
  /// Out: distance x 3.1415926535 for any corner angle (negative for a
  /// negative distance). Result: 0.
  KvI::errCode ArcLength(double& length) const override;

 private:
  PzGeVector3d Blend(double s) const;
  PzGeVector3d Direction(double s) const;

  double distance_;
  PzGeVector3d normal_;
  PzGePoint3d corner_;
  PzGeVector3d before_;
  PzGeVector3d after_;
};
