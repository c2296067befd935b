// KvCVSurface: the constructors of the control-vertex surface.
#include "kvcvsurf.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "kvacisshared.h"
#include "kvblock.h"
#include "kvsurffit.h"
#include "kvutils.h"

namespace {

constexpr int kCubic = 3;

// A net of numU x numV vertices the kernel can index (three coordinates per
// vertex within an int).
bool NetFits(std::int64_t numU, std::int64_t numV) {
  return numU >= 1 && numV >= 1 && numU * numV <= std::numeric_limits<std::int32_t>::max() / 3;
}

// Knot arrays of MakeKnotVector, released with the object.
struct KnotVector {
  KnotVector(int degree, int numCVs) { MakeKnotVector(degree, numCVs, count, knots); }
  KnotVector(const KnotVector&) = delete;
  KnotVector& operator=(const KnotVector&) = delete;
  ~KnotVector() { acis_discard(knots); }
  int count = 0;
  double* knots = nullptr;
};

}  // namespace

void KvCVSurface::InstallNet(int numU, int numV, position const* points, double const* weights, int degreeU,
                             int degreeV, int formU, int formV, int numKnotsU, double const* uKnots, int numKnotsV,
                             double const* vKnots, double knotTolerance, int periodicU, int periodicV) {
  int poleU = 0, poleV = 0;
  FindCollapsedNetEdges(numU, numV, points, poleU, poleV);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bs3_surface s = bs3_surface_from_ctrlpts(degreeU, TRUE, formU, poleU, numU, degreeV, TRUE, formV, poleV, numV,
                                             points, weights, resfit, numKnotsU, uKnots, numKnotsV, vKnots,
                                             knotTolerance);
    if (!s) return;
    if (periodicU) {
      bs3_surface_set_closed_u(s);
      bs3_surface_set_periodic_u(s);
    }
    if (periodicV) {
      bs3_surface_set_closed_v(s);
      bs3_surface_set_periodic_v(s);
    }
    SetSheetBody(s);
  });
}

KvCVSurface::KvCVSurface(int numU, int numV, KvControlVertex const** rows, int orderU, int orderV, int numKnotsU,
                         int numKnotsV, double const* uKnots, double const* vKnots, int periodicU, int periodicV) {
  if (periodicU) closedU_ = periodicU_ = 1;
  if (periodicV) closedV_ = periodicV_ = 1;
  if (!rows || !uKnots || !vKnots || !NetFits(numU, numV)) return;
  std::vector<position> points;
  std::vector<double> weights;
  points.reserve(static_cast<std::size_t>(numU) * numV);
  weights.reserve(points.capacity());
  for (int i = 0; i < numU; ++i) {
    if (!rows[i]) return;
    for (int j = 0; j < numV; ++j) {
      points.push_back(KvKernelPosition(rows[i][j].Point()));
      weights.push_back(rows[i][j].Weight());
    }
  }
  InstallNet(numU, numV, points.data(), weights.data(), orderU - 1, orderV - 1, 0, 0, numKnotsU, uKnots, numKnotsV,
             vKnots, bs3_surface_knottol(), periodicU, periodicV);
}

KvCVSurface::KvCVSurface(KvSurface const* source) {
  auto const* acis = KvAcisSurface::Cast(source);
  if (!acis) return;
  KvAcisSurface::operator=(*acis);
  const int mU = acis->HighestKnotMultiplicityInU(), mV = acis->HighestKnotMultiplicityInV();
  const bool corner = (mU > 1 && mU >= acis->DegreeInU()) || (mV > 1 && mV >= acis->DegreeInV());
  KvBs3SurfaceGuard approximation{nullptr};
  if (corner) ApproximateSurfaceByLength(acis, approximation.surface);
  bs3_surf_def* working = corner ? approximation.surface : acis->AcisCache();
  if (!working) return;  // the source's geometry stays as copied
  KvBs3SurfaceData d(working);
  if (!d.ok) return;
  std::vector<double> weights(static_cast<std::size_t>(d.numU) * d.numV);
  for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = d.Weight(static_cast<int>(k));
  int poleU = 0, poleV = 0;
  FindCollapsedNetEdges(d.numU, d.numV, d.points, poleU, poleV);
  const int sourceClosedU = acis->IsClosedInU(), sourcePeriodicU = acis->IsPeriodicInU();
  const int sourceClosedV = acis->IsClosedInV(), sourcePeriodicV = acis->IsPeriodicInV();
  const int reverse = acis->ReverseNormal();
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bs3_surface s = bs3_surface_from_ctrlpts(d.degreeU, TRUE, d.formU, poleU, d.numU, d.degreeV, TRUE, d.formV, poleV,
                                             d.numV, d.points, weights.data(), resfit, d.numKnotsU, d.uKnots,
                                             d.numKnotsV, d.vKnots, resabs);
    if (!s) return;
    if (sourceClosedU) bs3_surface_set_closed_u(s);
    if (sourcePeriodicU) bs3_surface_set_periodic_u(s);
    if (sourceClosedV) bs3_surface_set_closed_v(s);
    if (sourcePeriodicV) bs3_surface_set_periodic_v(s);
    if (d.numU > 3 && bs3_surface_periodic_u(s)) periodicU_ = closedU_ = 1;
    if (d.numV > 3 && bs3_surface_periodic_v(s)) periodicV_ = closedV_ = 1;
    SetSheetBody(s);
    SetReverseNormalFlag(reverse);
  });
}

KvCVSurface::KvCVSurface(KvProceeduralSurface const* evaluator, double tolerance) {
  bs3_surf_def* s = nullptr;
  ApproximateProceeduralSurface(evaluator, tolerance, s);
  SetSheetBody(s);
}

KvCVSurface::KvCVSurface(int numU, int numV, PzGePoint2d const& corner0, PzGePoint2d const& corner1) {
  if (numU < 4 || numV < 4 || !NetFits(numU, numV)) return;
  std::vector<position> points;
  points.reserve(static_cast<std::size_t>(numU) * numV);
  for (int i = 0; i < numU; ++i)
    for (int j = 0; j < numV; ++j)
      points.emplace_back(corner0.x + i * (corner1.x - corner0.x) / (numU - 1),
                          corner0.y + j * (corner1.y - corner0.y) / (numV - 1), 0.0);
  const std::vector<double> weights(points.size(), 1.0);
  const KnotVector ku(kCubic, numU), kv(kCubic, numV);
  if (!ku.knots || !kv.knots) return;
  InstallNet(numU, numV, points.data(), weights.data(), kCubic, kCubic, 0, 0, ku.count, ku.knots, kv.count, kv.knots,
             resabs, 0, 0);
}

KvCVSurface::KvCVSurface(double width, double length, double height) {
  const double h = height;
  const double z[4][4] = {{0, h, -h, 0}, {h, h / 3, -h / 3, -h}, {h, 0, 0, -h}, {0, -h, h, 0}};
  std::vector<position> points;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) points.emplace_back(j * width / 3, i * length / 3, z[i][j]);
  const std::vector<double> weights(points.size(), 1.0);
  const double ku[8] = {0, 0, 0, 0, length, length, length, length};
  const double kv[8] = {0, 0, 0, 0, width, width, width, width};
  InstallNet(4, 4, points.data(), weights.data(), kCubic, kCubic, 0, 0, 8, ku, 8, kv, resabs, 0, 0);
}
