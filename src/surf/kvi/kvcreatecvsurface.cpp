// The KvI operations that create control-vertex surfaces.
#include <cstdint>
#include <limits>

#include "kvcreate.h"
#include "kvcvsurf.h"

namespace {

// The counts of a control-vertex surface with its own knot vectors; sums
// and the net size are taken wide, so that no count overflows them.
KvI::errCode CheckNurbsData(int nu, int nv, KvControlVertex const** rows, int orderU, int orderV, int numKnotsU,
                            int numKnotsV, double const* knotsU, double const* knotsV) {
  // The codes follow the order of the tests: U before V, then orders, knot counts and pointers. A
  // 1 by 1 net therefore answers kTooFewControlPointsU.
  if (nu < 2) return KvI::kTooFewControlPointsU;
  if (nv < 2) return KvI::kTooFewControlPointsV;
  if (orderU < 2 || orderV < 2) return KvI::kOrderBelowTwo;
  // Both directions must satisfy knots = points + order: 4 by 5 points with orders 4 and 3 need 8
  // knots in U and 8 in V.
  if (static_cast<std::int64_t>(nu) + orderU != numKnotsU || static_cast<std::int64_t>(nv) + orderV != numKnotsV)
    return KvI::kWrongKnotCount;
  if (!rows || !knotsU || !knotsV) return KvI::kFailure;
  // Dividing the limit keeps the comparison itself from overflowing. The largest product let
  // through is 715827882, so a net of 26754 by 26754 passes and one of 26755 by 26755 is refused.
  if (static_cast<std::int64_t>(nu) * nv > std::numeric_limits<std::int32_t>::max() / 3) return KvI::kFailure;
  // rows holds nu pointers, one for each U index, and is itself tested above before it is read
  // here. The entries a row points to are not looked at.
  for (int i = 0; i < nu; ++i)
    if (!rows[i]) return KvI::kFailure;
  return KvI::kSuccess;
}

}  // namespace

KvI::errCode KvI::CreateNurbsDataSurface(int nu, int nv, KvControlVertex const** rows, int orderU, int orderV,
                                         int numKnotsU, int numKnotsV, double const* knotsU, double const* knotsV,
                                         int periodicU, int periodicV, KvSurface*& out) {
  return KvCreateChecked<KvSurface, KvCVSurface>(
      out, [&] { return CheckNurbsData(nu, nv, rows, orderU, orderV, numKnotsU, numKnotsV, knotsU, knotsV); }, nu,
      nv, rows, orderU, orderV, numKnotsU, numKnotsV, knotsU, knotsV, periodicU, periodicV);
}

KvI::errCode KvI::CreateNurbsDataSurface(int nu, int nv, KvControlVertex const** rows, int orderU, int orderV,
                                         int numKnotsU, int numKnotsV, double const* knotsU, double const* knotsV,
                                         KvSurface*& out) {
  // The two zeros are periodicU and periodicV.
  return CreateNurbsDataSurface(nu, nv, rows, orderU, orderV, numKnotsU, numKnotsV, knotsU, knotsV, 0, 0, out);
}

KvI::errCode KvI::CreateXYPlanarSurface(int nu, int nv, PzGePoint2d const& corner0, PzGePoint2d const& corner1,
                                        KvSurface*& out) {
  return KvCreateChecked<KvSurface, KvCVSurface>(
      out,
      [&] {
        // This form asks for at least 4 points each way, against 2 for a net with its own knots; a
        // 3 by 3 request is reported for U.
        if (nu < 4) return kTooFewControlPointsU;
        return nv < 4 ? kTooFewControlPointsV : kSuccess;
      },
      nu, nv, corner0, corner1);
}

KvI::errCode KvI::CreateCVSurfaceFromSurface(KvSurface const* source, KvSurface*& out) {
  return KvCreateChecked<KvSurface, KvCVSurface>(
      out, [&] { return source && source->isValid() ? kSuccess : kFailure; }, source);
}

KvI::errCode KvI::CreateWigglySurface(double width, double length, double height, KvSurface*& out) {
  return KvCreateChecked<KvSurface, KvCVSurface>(
      out, [] { return kSuccess; }, width, length, height);
}

KvI::errCode KvI::CreateProceeduralSurface(KvProceeduralSurface const* evaluator, double tolerance,
                                           KvSurface*& out) {
  return KvCreateChecked<KvSurface, KvCVSurface>(
      out, [&] { return evaluator ? kSuccess : kFailure; }, evaluator, tolerance);
}
