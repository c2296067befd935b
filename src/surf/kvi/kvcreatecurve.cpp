// The KvI operations that create curves of the kinds other than the
// control-vertex curve, and curves from other curves.
#include "kvblendcrv.h"
#include "kvcircle.h"
#include "kvcreate.h"
#include "kvcurve.h"
#include "kvcvcrv.h"
#include "kvfilletcrv.h"
#include "kvfitpntcrv.h"
#include "kvi.h"
#include "kvoffsetcrv.h"

namespace {

// Creates circles, ellipses, fit-point, offset, fillet, chamfer, blend, joined and trimmed curves,
// and splits a curve in two. Most operations hand KvCreateChecked a small check and the
// constructor arguments; it clears the output, runs the check, and only then builds the object and
// keeps it if valid. The trimming operations clear the output and test the input themselves before
// adopting a result, and the break operation filters the two pieces it receives. A curve handed
// back through an output belongs to the caller.
constexpr double kFullTurn = 6.283185307;  // the default circle's end angle, just short of a whole turn

// Deletes a piece that is not valid. Result: true when it was deleted.
bool DropInvalid(KvCurve*& piece) {
  // A null piece gives false, so a missing piece is not counted as deleted; the caller has to test
  // for null separately.
  if (!piece || piece->IsValid()) return false;
  delete piece;
  piece = nullptr;
  return true;
}

// Returns an error code rather than a bool so that it can serve directly as the check of
// KvCreateChecked.
KvI::errCode UsableCurve(KvCurve const* c) { return c && c->IsValid() ? KvI::kSuccess : KvI::kFailure; }

KvI::errCode UsablePair(KvCurve const* a, KvCurve const* b) {
  return UsableCurve(a) == KvI::kSuccess ? UsableCurve(b) : KvI::kFailure;
}

KvI::errCode FitPointCount(PzArray<PzGePoint3d> const& points) {
  // One point gives kTooFewFitPoints; two are enough to pass.
  return points.logical_length() < 2 ? KvI::kTooFewFitPoints : KvI::kSuccess;
}

// Two usable curves in one plane.
KvI::errCode CoplanarPair(KvCurve const* a, KvCurve const* b) {
  // Both curves must be known usable first, since AreCoPlanar is called through a and handed b. A
  // null or invalid curve therefore reports kFailure, not kNotCoplanar.
  if (UsablePair(a, b) != KvI::kSuccess) return KvI::kFailure;
  PzGeVector3d normal;
  return a->AreCoPlanar(b, normal) ? KvI::kSuccess : KvI::kNotCoplanar;
}

// For arcs there is no input to test beforehand; bad values show up only as an invalid object,
// which KvAdoptCreated deletes.
auto NoCheck() {
  return [] { return KvI::kSuccess; };
}

}  // namespace

KvI::errCode KvI::CreateCircle(PzGePoint3d const& center, double radius, KvCurve*& out) {
  // The default circle lies in a plane parallel to XY and starts on the +X side. Its end angle
  // misses a whole turn by about 1.8e-10 radians, so at radius 100 the ends are about 1.8e-8
  // apart, and closure rests on the constructor's test for meeting ends.
  return CreateCircle(center, radius, PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0), 0.0, kFullTurn, out);
}

KvI::errCode KvI::CreateCircle(PzGePoint3d const& center, double radius, PzGeVector3d const& normal,
                               PzGeVector3d const& refVector, double startAngle, double endAngle, KvCurve*& out) {
  // The KvCircle constructor takes the radius after the two vectors, unlike this function, so the
  // order changes here.
  return KvCreateChecked<KvCurve, KvCircle>(out, NoCheck(), center, normal, refVector, radius, startAngle, endAngle);
}

KvI::errCode KvI::CreateEllipseCurve(PzGePoint3d const& center, PzGeVector3d const& majorAxis,
                                     PzGeVector3d const& minorAxis, double majorRadius, double minorRadius,
                                     double startAngle, double endAngle, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvEllipse>(out, NoCheck(), center, majorAxis, minorAxis, majorRadius, minorRadius,
                                             startAngle, endAngle);
}

KvI::errCode KvI::CreateCurveFromFitPoints(PzArray<PzGePoint3d> const& points, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvFitPntCurve>(
      out, [&] { return FitPointCount(points); }, points);
}

KvI::errCode KvI::CreateCurveFromFitPoints(PzArray<PzGePoint3d> const& points, int closed, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvFitPntCurve>(
      out, [&] { return FitPointCount(points); }, points, closed);
}

KvI::errCode KvI::CreateOffsetCurve(KvCurve const* curve, double distance, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvOffsetCurve>(
      out, [&] { return UsableCurve(curve); }, curve, distance);
}

KvI::errCode KvI::CreateFilletCurve(KvCurve const* first, KvCurve const* second, double radius,
                                    KvCurveTrimPoint const& pick1, KvCurveTrimPoint const& pick2,
                                    KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2, KvCurve*& out) {
  // The trim points are forwarded as references to the caller's own objects. When the coplanarity
  // check fails the constructor never runs, and they keep their old values.
  return KvCreateChecked<KvCurve, KvFilletCurve>(
      out, [&] { return CoplanarPair(first, second); }, first, second, pick1, pick2, trim1, trim2, radius);
}

KvI::errCode KvI::CreateChamferCurve(KvCurve const* first, KvCurve const* second, double distance1, double distance2,
                                     KvCurveTrimPoint const& pick1, KvCurveTrimPoint const& pick2,
                                     KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvChamferCurve>(
      out, [&] { return CoplanarPair(first, second); }, first, second, pick1, pick2, trim1, trim2, distance1,
      distance2);
}

KvI::errCode KvI::CreateBlendCurve(KvCurve const* first, KvCurve const* second, KvCurveEndId const& end1,
                                   KvCurveEndId const& end2, double tension1, double tension2, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvBlendCurve>(
      out, [&] { return UsablePair(first, second); }, first, second, end1, end2, tension1, tension2);
}

KvI::errCode KvI::CreateBlendCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond,
                                   double tension1, double tension2, KvCurve*& out) {
  // The parameters only choose ends: on a curve ranging over [0, 10], nearFirst 3 picks the start,
  // while 5 is a tie and picks the end.
  return KvCreateChecked<KvCurve, KvBlendCurve>(
      out, [&] { return UsablePair(first, second); }, first, second, nearFirst, nearSecond, tension1, tension2);
}

KvI::errCode KvI::CreateJoinedCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond,
                                    int merge, double tolerance, double tension1, double tension2, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvCVCurve>(
      out, [&] { return UsablePair(first, second); }, first, second, nearFirst, nearSecond, merge, tolerance, tension1,
      tension2);
}

KvI::errCode KvI::CreateJoinedCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond,
                                    int merge, KvCurve*& out) {
  // The three 1.0 values are the tolerance and the two tensions, in that order.
  return CreateJoinedCurve(first, second, nearFirst, nearSecond, merge, 1.0, 1.0, 1.0, out);
}

KvI::errCode KvI::CreateTrimmedCurve(KvCurve const* curve, KvCurve*& out) {
  out = nullptr;
  // KvCreateChecked does not fit here: its arguments are formed before its check runs, so *curve
  // would be dereferenced while possibly null.
  if (UsableCurve(curve) != kSuccess) return kFailure;  // the curve is taken by reference
  return KvAdoptCreated<KvCurve>(new KvTrimmedCurve(*curve), out);
}

KvI::errCode KvI::CreateTrimmedUpCurve(KvCurve const* curve, int, KvCurve*& out) {
  out = nullptr;
  if (!curve) return kFailure;
  // A trimmed curve yields its kept part, and the result code of GetTheCurveSubSet is passed on as
  // it is. Any other curve is simply copied, and an invalid copy is deleted by KvAdoptCreated. The
  // unnamed int has no effect.
  if (KvTrimmedCurve const* trimmed = KvTrimmedCurve::Cast(curve)) return trimmed->GetTheCurveSubSet(out);
  return KvAdoptCreated<KvCurve>(curve->Copy(), out);
}

KvI::errCode KvI::CreateCurvesFromBreak(KvCurve const* curve, double t, KvCurve*& first, KvCurve*& second) {
  first = second = nullptr;
  if (!curve) return kFailure;
  errCode result = curve->BreakAtParameter(t, first, second);
  // The failure is stored rather than returned so that the second piece is still examined. If only
  // the first is invalid, the result is kFailure with first null and second still set, so a caller
  // must look at both pointers even on failure.
  if (DropInvalid(first)) result = kFailure;
  if (DropInvalid(second)) return kFailure;
  if (result != kSuccess) return result;
  // A break that reports success but leaves either piece null counts as a failure.
  return first && second ? kSuccess : kFailure;
}
