// KvOffsetCurve: the source cut into its smooth stretches with a trimmed
// copy, each stretch and each corner round fitted by length, and the pieces
// connected end to end.
#include "kvoffsetcrv.h"

#include <cmath>
#include <utility>

#include "host/tab.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvutils.h"

namespace {

constexpr double kRelativeStep = 1e-5;  // finite differences and corner gaps, of the range
constexpr double kRoundLengthFactor = 3.1415926535;

// The average-plane normal of c, turned so that it does not point against
// its dominant axis (X, then Y, ties to Z).
PzGeVector3d OrientedNormal(KvCurve const* c) {
  PzGeVector3d n = c->AveragePlaneNormal();
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  double dominant = n.z;
  if (ax > ay && ax > az)
    dominant = n.x;
  else if (ax < ay && ay > az)
    dominant = n.y;
  if (dominant < 0.0) n = -n;
  return n;
}

PzGeVector3d UnitTangent(KvCurve const* c, double t) {
  PzGePoint3d p;
  PzGeVector3d d;
  c->Evaluate(t, p, d);
  return KvUnitOrZero(d);
}

// Appends piece p to the result r, p's first control point moved onto r's
// last. Result: false when the kernel could not connect them (p and r are
// then both still held).
bool Append(Bs3Guard& r, Bs3Guard& p) {
  if (!p.curve) return false;
  if (!r.curve) {
    r.curve = std::exchange(p.curve, nullptr);
    return true;
  }
  bs3_curve_set_ctrlpt(p.curve, 0, bs3_curve_end(r.curve), 1.0);
  bs3_curve joined = bs3_curve_connect(r.curve, p.curve);
  if (!joined) return false;
  r.curve = joined;
  p.curve = nullptr;
  return true;
}

bool FitAndAppend(KvProceeduralCurve const& piece, Bs3Guard& r) {
  Bs3Guard fit;
  InterpolateProceeduralCurveByLength(&piece, fit.curve);
  return Append(r, fit);
}

// The offset pieces of c in order: stretches between its tangent
// discontinuities and the round at each. Result: false when a piece could
// not be fitted or connected.
bool FitPieces(KvCurve const* c, double distance, Tab<double> const& corners, Bs3Guard& r) {
  if (corners.count() == 0) return FitAndAppend(ProceeduralOffsetCurve(c, distance), r);
  double lo = 0.0, hi = 0.0;
  c->ParameterRange(lo, hi);
  const double gap = (hi - lo) * kRelativeStep;
  KvTrimmedCurve stretch(*c);
  auto fitStretch = [&](double from, double to) {
    stretch.RemoveAllTrimPoints();
    stretch.AddATrimPoint(KvCurveTrimPoint(from, KvCurveTrimPoint::kStartSide));
    stretch.AddATrimPoint(KvCurveTrimPoint(to, KvCurveTrimPoint::kEndSide));
    return FitAndAppend(ProceeduralOffsetCurve(&stretch, distance), r);
  };
  for (int i = 0; i < corners.count(); ++i) {
    if (!fitStretch(i == 0 ? lo : corners[i - 1] + gap, corners[i] - gap)) return false;
    if (!FitAndAppend(ProceeduralOffsetBlendCurve(c, corners[i], distance), r)) return false;
  }
  return fitStretch(corners[corners.count() - 1] + gap, hi);
}

}  // namespace

// ---- the stretch evaluator -------------------------------------------------------------

ProceeduralOffsetCurve::ProceeduralOffsetCurve(KvCurve const* curve, double distance)
    : curve_(curve), distance_(distance), normal_(OrientedNormal(curve)) {}

KvI::errCode ProceeduralOffsetCurve::ParameterRange(double& lo, double& hi) const {
  return curve_->ParameterRange(lo, hi);
}

PzGeVector3d ProceeduralOffsetCurve::Direction(double t, KvI::errCode& result) const {
  PzGePoint3d p;
  PzGeVector3d d;
  result = curve_->Evaluate(t, p, d);
  return KvUnitOrZero(normal_.crossProduct(d));
}

KvI::errCode ProceeduralOffsetCurve::Evaluate(double t, PzGePoint3d& point) const {
  KvI::errCode result = KvI::kSuccess;
  const PzGeVector3d u = Direction(t, result);
  curve_->Evaluate(t, point);
  point += u * distance_;
  return result;
}

KvI::errCode ProceeduralOffsetCurve::Evaluate(double t, PzGePoint3d& point, PzGeVector3d& tangent) const {
  KvI::errCode result = curve_->Evaluate(t, point, tangent);
  point += KvUnitOrZero(normal_.crossProduct(tangent)) * distance_;
  double lo = 0.0, hi = 0.0;
  ParameterRange(lo, hi);
  const PzGeVector3d du =
      KvDifferenceRule([&](double s) { return Direction(s, result); }, t, lo, hi, (hi - lo) * kRelativeStep);
  tangent += du * distance_;
  return result;
}

KvI::errCode ProceeduralOffsetCurve::ArcLength(double& length) const { return curve_->ArcLength(length); }

// ---- the corner evaluator -------------------------------------------------------------

ProceeduralOffsetBlendCurve::ProceeduralOffsetBlendCurve(KvCurve const* curve, double t, double distance)
    : distance_(distance), normal_(OrientedNormal(curve)) {
  double lo = 0.0, hi = 0.0;
  curve->ParameterRange(lo, hi);
  const double gap = (hi - lo) * kRelativeStep;
  curve->Evaluate(t, corner_);
  before_ = UnitTangent(curve, t - gap);
  after_ = UnitTangent(curve, t + gap);
}

KvI::errCode ProceeduralOffsetBlendCurve::ParameterRange(double& lo, double& hi) const {
  lo = 0.0;
  hi = 1.0;
  return KvI::kSuccess;
}

PzGeVector3d ProceeduralOffsetBlendCurve::Blend(double s) const { return after_ * s + before_ * (1.0 - s); }

PzGeVector3d ProceeduralOffsetBlendCurve::Direction(double s) const {
  return KvUnitOrZero(normal_.crossProduct(Blend(s)));
}

KvI::errCode ProceeduralOffsetBlendCurve::Evaluate(double s, PzGePoint3d& point) const {
  point = corner_ + Direction(s) * distance_;
  return KvI::kSuccess;
}

KvI::errCode ProceeduralOffsetBlendCurve::Evaluate(double s, PzGePoint3d& point, PzGeVector3d& tangent) const {
  Evaluate(s, point);
  const PzGeVector3d dw = KvDifferenceRule([&](double x) { return Direction(x); }, s, 0.0, 1.0, kRelativeStep);
  tangent = Blend(s) + dw * distance_;
  return KvI::kSuccess;
}

KvI::errCode ProceeduralOffsetBlendCurve::ArcLength(double& length) const {
  length = distance_ * kRoundLengthFactor;
  return KvI::kSuccess;
}

// ---- the offset curve -------------------------------------------------------------------

KvOffsetCurve::KvOffsetCurve(KvCurve const* curve, double distance) {
  if (!curve || !curve->IsValid()) return;
  // A straight source has no plane: every direction N x T would be zero.
  if (curve->AveragePlaneNormal().lengthSqrd() == 0.0) return;
  Tab<double> corners;
  curve->TangentDiscontinuities(corners);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard result;
    if (!FitPieces(curve, distance, corners, result)) return;
    if (!SetFromBs3Curve(result.curve, true)) return;
    bs3_curve own = GetBs3Curve();
    closed_ = bs3_curve_closed(own) ? 1 : curve->*(&KvOffsetCurve::closed_);
    periodic_ = bs3_curve_periodic(own) ? 1 : curve->*(&KvOffsetCurve::periodic_);
  });
}
