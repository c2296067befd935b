// KvSurface: the common state of every surface and the operations that work
// on any surface through its virtual interface alone.
#include "kvsurface.h"

#include <cmath>
#include <memory>

#include "kvcvcrv.h"
#include "kvfitpntcrv.h"
#include "pzge/array.h"

namespace {

constexpr int kMaxArcLengthPasses = 10;
constexpr double kArcLengthStopShare = 0.01;  // of the range: a pass that moves less ends the search

// Releases a held approximation.
void Release(TessApprox*& a) {
  delete a;
  a = nullptr;
}

// Makes `to` hold a copy of `from` (reusing its own), or nothing when
// `from` is null.
void AssignApprox(TessApprox*& to, TessApprox const* from) {
  if (!from) return Release(to);
  if (!to) to = new TessApprox();
  *to = *from;
}

// A fraction clamped into [0, 1] (anything not above 0, a NaN too, is 0)
// and the parameter it names in [lo, hi].
double PlaceFraction(double& fraction, double lo, double hi) {
  if (!(fraction > 0.0)) {
    fraction = 0.0;
    return lo;
  }
  if (fraction >= 1.0) {
    fraction = 1.0;
    return hi;
  }
  return lo + fraction * (hi - lo);
}

// An empty control-vertex curve from the factory.
std::unique_ptr<KvCVCurve> EmptyCVCurve() {
  std::unique_ptr<KvObject> made(KvI::Factory(KvI::kTypeCVCurve));
  KvCVCurve* curve = KvCVCurve::Cast(made.get());
  if (curve) made.release();
  return std::unique_ptr<KvCVCurve>(curve);
}

// The fit-point path through `points` that passes points[zeroIndex] at
// parameter 0, or null when the kernel makes no curve through them.
KvCurve* FitPointPath(int zeroIndex, PzArray<PzGePoint3d> const& points) {
  auto path = std::make_unique<KvFitPntCurve>(zeroIndex, points);
  return path->IsValid() ? path.release() : nullptr;
}

// The path's arc length, 0 for a missing path.
double PathLength(KvCurve const* path) {
  double length = 0.0;
  if (path && path->ArcLength(length) != KvI::kSuccess) length = 0.0;
  return length;
}

}  // namespace

// ---- life cycle --------------------------------------------------------------------------

KvSurface::KvSurface(const KvSurface& other)
    : KvObject(other),
      materialId_(other.materialId_),
      channels_(other.channels_),
      reverseNormal_(other.reverseNormal_),
      closedU_(other.closedU_),
      closedV_(other.closedV_),
      periodicU_(other.periodicU_),
      periodicV_(other.periodicV_) {
  AssignApprox(surfApprox_, other.surfApprox_);
  AssignApprox(dispApprox_, other.dispApprox_);
  AssignApprox(curveApprox_, other.curveApprox_);
}

KvSurface& KvSurface::operator=(const KvSurface& other) {
  if (this == &other) return *this;
  channels_ = other.channels_;
  materialId_ = other.materialId_;
  AssignApprox(surfApprox_, other.surfApprox_);
  AssignApprox(dispApprox_, other.dispApprox_);
  AssignApprox(curveApprox_, other.curveApprox_);
  reverseNormal_ = other.reverseNormal_;
  closedU_ = other.closedU_;
  closedV_ = other.closedV_;
  periodicU_ = other.periodicU_;
  periodicV_ = other.periodicV_;
  return *this;
}

KvSurface::~KvSurface() {
  Release(surfApprox_);
  Release(dispApprox_);
  Release(curveApprox_);
}

// ---- flags and settings ----------------------------------------------------------------------

KvI::errCode KvSurface::SetReverseNormalFlag(int f) {
  reverseNormal_ = f;
  return KvI::kSuccess;
}

KvI::errCode KvSurface::FlipNormal() {
  reverseNormal_ = reverseNormal_ == 1 ? 0 : 1;
  return KvI::kSuccess;
}

void KvSurface::SetSurfApprox(TessApprox& a) { AssignApprox(surfApprox_, &a); }
void KvSurface::SetDispApprox(TessApprox& a) { AssignApprox(dispApprox_, &a); }
void KvSurface::SetCurveApprox(TessApprox& a) { AssignApprox(curveApprox_, &a); }
void KvSurface::ClearSurfApprox() { Release(surfApprox_); }
void KvSurface::ClearDispApprox() { Release(dispApprox_); }
void KvSurface::ClearCurveApprox() { Release(curveApprox_); }

KvTextureChannel* KvSurface::GetUsedTextureChannel(int k) {
  if (k >= NumTextureChannels()) return nullptr;
  int used = 0;
  for (int i = 0; i < NumTextureChannels(); ++i) {
    KvTextureChannel* channel = TextureChannel(i);
    if (!TextureCoordinates(channel->GetChannel())) continue;
    if (used++ == k) return channel;
  }
  return nullptr;
}

// ---- operations over the virtual interface ---------------------------------------------

KvI::errCode KvSurface::ArcLengthPercentInvert(double uFraction, double vFraction, double& u, double& v) {
  double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
  if (ParameterRange(uMin, uMax, vMin, vMax) != KvI::kSuccess) return KvI::kFailure;
  u = PlaceFraction(uFraction, uMin, uMax);
  v = PlaceFraction(vFraction, vMin, vMax);
  const double tolU = kArcLengthStopShare * (uMax - uMin);
  const double tolV = kArcLengthStopShare * (vMax - vMin);
  KvI::errCode result = KvI::kFailure;
  // Each pass measures the flow lines through the current point and moves
  // to the parameters at the wanted share of their lengths (a fixed-point
  // iteration; the lines carry the surface's own parameters).
  for (int pass = 0; pass < kMaxArcLengthPasses; ++pass) {
    const double uPrev = u, vPrev = v;
    std::unique_ptr<KvCVCurve> along = EmptyCVCurve(), across = EmptyCVCurve();
    if (!along || !across) return KvI::kFailure;
    CreateUFlowLine(vPrev, *along);
    CreateVFlowLine(uPrev, *across);
    double lengthU = 0.0, lengthV = 0.0;
    along->ArcLength(lengthU);
    across->ArcLength(lengthV);
    along->PointAlong(uFraction * lengthU, u);
    result = across->PointAlong(vFraction * lengthV, v);
    if (std::fabs(uPrev - u) < tolU && std::fabs(vPrev - v) < tolV) break;
  }
  return result;
}

KvI::errCode KvSurface::ConstrainedControlVertexEditPaths(int i, int j, KvCurve*& uPath, KvCurve*& vPath,
                                                          KvCurve*& normalPath) {
  uPath = vPath = normalPath = nullptr;
  if (i < 0 || i >= NumberOfCVInU() || j < 0 || j >= NumberOfCVInV()) return KvI::kFailure;
  // The user net follows the periodic flags (the closed ones can be set
  // without seam rows).
  const int row = periodicU_ ? i + 1 : i;
  const int col = periodicV_ ? j + 1 : j;
  int degreeU = 0, degreeV = 0, rational = 0, numU = 0, numV = 0, numKnotsU = 0, numKnotsV = 0;
  Tab<KvControlVertex> cvs;
  Tab<double> uKnots, vKnots;
  NurbsSurfaceData(degreeU, degreeV, rational, numU, numV, cvs, numKnotsU, numKnotsV, uKnots, vKnots);
  if (row >= numU || col >= numV || cvs.count() != numU * numV) return KvI::kFailure;
  PzArray<PzGePoint3d> column, line, across;
  for (int m = 0; m < numU; ++m) column.append(cvs[m * numV + col].Point());
  for (int m = 0; m < numV; ++m) line.append(cvs[row * numV + m].Point());
  uPath = FitPointPath(row, column);
  vPath = FitPointPath(col, line);
  const double half = (PathLength(uPath) + PathLength(vPath)) * 0.25;
  double u = 0.0, v = 0.0;
  AllControlVertexParameter(row, col, u, v);
  PzGeVector3d normal;
  const KvI::errCode result = Evaluate(u, v, normal);
  const PzGePoint3d p = cvs[row * numV + col].Point();
  for (PzGePoint3d const& q : {p - normal * half, p, p + normal * half}) across.append(q);
  normalPath = FitPointPath(1, across);
  return result;
}

double KvSurface::ControlPolyArea() const {
  auto* self = const_cast<KvSurface*>(this);  // the vertex queries are not const
  const int nu = AllNumberOfCVInU(), nv = AllNumberOfCVInV();
  double sum = 0.0;
  for (int i = 0; i + 1 < nu; ++i)
    for (int j = 0; j + 1 < nv; ++j) {
      const PzGePoint3d p00 = self->AllControlVertex(i, j).Point(), p10 = self->AllControlVertex(i + 1, j).Point();
      const PzGePoint3d p01 = self->AllControlVertex(i, j + 1).Point();
      const PzGePoint3d p11 = self->AllControlVertex(i + 1, j + 1).Point();
      sum += (p10 - p00).crossProduct(p01 - p00).length() + (p10 - p11).crossProduct(p01 - p11).length();
    }
  return 0.5 * sum;
}
