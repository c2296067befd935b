// KvFitPntCurve: chord-length parameters, the common end tangent of a
// closed curve and the kernel's cubic interpolation.
#include "kvfitpntcrv.h"

#include <algorithm>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvutils.h"

namespace {

constexpr double kShortStepFactor = 100.0;    // knot tolerances between equal neighbours
constexpr double kRegularizeGapFactor = 3.0;  // resfit: the gap of the fit's regularisation
constexpr int kClampCopies = 3;               // copies of each end parameter around the parameters

// The largest distance between consecutive points.
double LargestStep(PzArray<PzGePoint3d> const& points) {
  double largest = 0.0;
  for (int k = 1; k < points.logical_length(); ++k) largest = std::max(largest, points[k].distanceTo(points[k - 1]));
  return largest;
}

// The unit tangent both ends of a closed fit share: the normalised sum of
// the unit first and last chords of the input points.
PzGeVector3d CommonEndTangent(PzArray<PzGePoint3d> const& p) {
  const int n = p.logical_length();
  return KvUnitOrZero(KvUnitOrZero(p[1] - p[0]) + KvUnitOrZero(p[n - 1] - p[n - 2]));
}

// The parameter step for a chord: the chord when at least the knot
// tolerance, else 100 knot tolerances.
double Step(double chord, double knotTolerance) {
  return chord >= knotTolerance ? chord : kShortStepFactor * knotTolerance;
}

// Parameters in the middle of a buffer of n + 6 values, the end values
// repeated three times on each side. zeroIndex < 0: cumulative chord
// lengths from 0; else normalised chords with point zeroIndex at 0.
std::vector<double> Parameters(std::vector<position> const& pos, int zeroIndex) {
  const int n = static_cast<int>(pos.size());
  const double kt = bs3_curve_knottol();
  std::vector<double> chord(static_cast<std::size_t>(n), 0.0);
  double total = 0.0;
  for (int k = 1; k < n; ++k) total += chord[static_cast<std::size_t>(k)] = (pos[k] - pos[k - 1]).len();
  std::vector<double> buffer(static_cast<std::size_t>(n + 2 * kClampCopies), 0.0);
  double* t = buffer.data() + kClampCopies;
  if (zeroIndex < 0) {
    for (int k = 1; k < n; ++k) t[k] = t[k - 1] + Step(chord[static_cast<std::size_t>(k)], kt);
  } else {
    auto s = [&](int k) { return Step(chord[static_cast<std::size_t>(k)] / total, kt); };
    t[zeroIndex] = 0.0;
    for (int k = zeroIndex; k > 0; --k) t[k - 1] = t[k] - s(k);
    for (int k = zeroIndex; k + 1 < n; ++k) t[k + 1] = t[k] + s(k + 1);
  }
  std::fill(buffer.begin(), buffer.begin() + kClampCopies, t[0]);
  std::fill(buffer.end() - kClampCopies, buffer.end(), t[n - 1]);
  return buffer;
}

}  // namespace

KvFitPntCurve::KvFitPntCurve(PzArray<PzGePoint3d> const& points) { Interpolate(points, Closure::kWhenEndsMeet, -1); }

KvFitPntCurve::KvFitPntCurve(PzArray<PzGePoint3d> const& points, int closed) {
  Interpolate(points, closed ? Closure::kForced : Closure::kNone, -1);
}

KvFitPntCurve::KvFitPntCurve(int zeroIndex, PzArray<PzGePoint3d> const& points) {
  if (zeroIndex < 0 || zeroIndex >= points.logical_length()) return;
  Interpolate(points, Closure::kWhenEndsMeet, zeroIndex);
}

void KvFitPntCurve::Interpolate(PzArray<PzGePoint3d> const& points, Closure closure, int zeroIndex) {
  const int n = points.logical_length();
  if (n < 2) return;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    if (LargestStep(points) < resfit) {
      if (zeroIndex >= 0) MakeDegenerateSegment(points);
      return;
    }
    std::vector<position> pos(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) CopyPoint3d(pos[static_cast<std::size_t>(k)], points[k]);
    vector startTangent(0, 0, 0), endTangent(0, 0, 0);
    const PzGeTol closureTolerance(resabs, resfit);
    const bool endsMeet = points[0].isEqualTo(points[n - 1], closureTolerance);
    const bool close = closure == Closure::kForced || (closure == Closure::kWhenEndsMeet && endsMeet);
    if (close) {
      if (!endsMeet) pos.back() = pos.front();
      CopyPoint3d(startTangent, CommonEndTangent(points));
      endTangent = startTangent;
      closed_ = periodic_ = 1;
    }
    FlattenNearPlanarPoints(n, pos.data());
    const std::vector<double> buffer = Parameters(pos, zeroIndex);
    Bs3Guard fit{bs3_curve_interp_knots(n, pos.data(), buffer.data() + kClampCopies, startTangent, endTangent)};
    RegularizeBs3Curve(fit.curve, kRegularizeGapFactor * resfit);
    SetFromBs3Curve(fit.curve, true);
  });
}

void KvFitPntCurve::MakeDegenerateSegment(PzArray<PzGePoint3d> const& points) {
  position ends[2];
  CopyPoint3d(ends[0], points[0]);
  CopyPoint3d(ends[1], points[1]);
  const double knots[] = {0.0, 0.0, 1.0, 1.0};
  Bs3Guard segment{bs3_curve_from_ctrlpts(1, FALSE, TRUE, TRUE, 2, ends, nullptr, 0.0, 4, knots, bs3_curve_knottol())};
  SetFromBs3Curve(segment.curve, true);
}

KvI::errCode KvFitPntCurve::AddFitPoint(PzGePoint3d const&) { return KvI::kSuccess; }
