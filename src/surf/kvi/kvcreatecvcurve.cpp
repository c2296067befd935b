// The KvI operations that create control-vertex curves.
#include <cstdint>

#include "kvcreate.h"
#include "kvcvcrv.h"

namespace {

// The counts of a control-vertex curve with its own knot vector; the sum
// is taken wide, so that no count overflows it.
KvI::errCode CheckNurbsData(int numCVs, KvControlVertex const* cvs, int order, int numKnots, double const* knots) {
  // The counts are judged before the pointers, so a call that is wrong in both ways reports the
  // count: one control point with a null array gives kTooFewControlPoints, not kFailure.
  if (numCVs < 2) return KvI::kTooFewControlPoints;
  if (order < 2) return KvI::kOrderBelowTwo;
  // A curve of n points and order k needs n + k knots: 4 points of order 4 need 8, and 7 or 9 give
  // kWrongKnotCount.
  if (static_cast<std::int64_t>(numCVs) + order != numKnots) return KvI::kWrongKnotCount;
  if (!cvs || !knots) return KvI::kFailure;
  return KvI::kSuccess;
}

}  // namespace

KvI::errCode KvI::CreateNurbsDataCurve(int numCVs, KvControlVertex const* cvs, int order, int numKnots,
                                       double const* knots, int closed, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvCVCurve>(
      out, [&] { return CheckNurbsData(numCVs, cvs, order, numKnots, knots); }, numCVs, cvs, order, numKnots, knots,
      closed);
}

KvI::errCode KvI::CreateNurbsDataCurve(int numCVs, KvControlVertex const* cvs, int order, int numKnots,
                                       double const* knots, KvCurve*& out) {
  // The shorter form passes 0 for closed and shares the full form's checks.
  return CreateNurbsDataCurve(numCVs, cvs, order, numKnots, knots, 0, out);
}

KvI::errCode KvI::CreateCVCurve(int numCVs, KvControlVertex const* cvs, int closed, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvCVCurve>(
      out,
      [&] {
        // With no order or knot vector passed in, the point count and the array pointer are what
        // there is to test.
        if (numCVs < 2) return kTooFewControlPoints;
        return cvs ? kSuccess : kFailure;
      },
      numCVs, cvs, closed);
}

KvI::errCode KvI::CreateCVCurveFromCurve(KvCurve const* curve, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvCVCurve>(
      out, [&] { return curve && curve->IsValid() ? kSuccess : kFailure; }, curve);
}

KvI::errCode KvI::CreateProceeduralCurve(KvProceeduralCurve const* evaluator, double tolerance, KvCurve*& out) {
  return KvCreateChecked<KvCurve, KvCVCurve>(
      out, [&] { return evaluator ? kSuccess : kFailure; }, evaluator, tolerance);
}
