// Bezier curve against Bezier patch: both pieces are subdivided with box
// rejection until each is flat within a ten-thousandth of its first box (or
// 16 levels deep); flat pairs are solved as a chord against a parallelogram.
// The recursion is an explicit stack whose split pieces are cached per level.
#include <array>

#include "algorithms/box.h"
#include "algorithms/intersect.h"
#include "core/grid.h"
#include "core/point.h"

namespace vjlib {

int Line::IntersectFlatPatch(const PointMatrix& net, PointX& hit) const {
  const Point p00 = net(0, 0).ToCartesian();
  const Vector pu(net(0, net.cols - 1).ToCartesian() - p00), pv(net(net.rows - 1, 0).ToCartesian() - p00);
  const Point a = (*this)[0].ToCartesian(), b = (*this)[rows - 1].ToCartesian();
  const Vector ab(a - b);
  Matrix m(3, 3, 0.0);
  for (int k = 0; k < 3; ++k) {
    m(0, k) = pu[k];
    m(1, k) = pv[k];
    m(2, k) = ab[k];
  }
  // The singularity test of the inverse is relative to the rows' lengths, so
  // small pieces deep in a subdivision are solved like large ones.
  if (m.Invert() != 0) return 0;
  const Vector q(a - p00);
  double uvt[3] = {0.0, 0.0, 0.0};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) uvt[c] += q[k] * m(k, c);
  for (double x : uvt)
    if (x < 0.0 || x > 1.0) return 0;
  const Point at = a + Vector(b - a) * uvt[2];
  for (int k = 0; k < 3; ++k) hit[k] = at[k];
  hit.param1 = uvt[0];
  hit.param2 = uvt[1];
  hit.param3 = uvt[2];
  return 1;
}

namespace {

constexpr int kLevels = 16;
constexpr int kMaxHits = 50;

// One level of the search: which pieces were split (mode 0 both, 1 only the
// patch, 2 only the curve), the child reached, and the level's pieces.
struct Level {
  int mode = 0;
  int counter = 0;
  double curveRanges[4] = {0, 0, 0, 0};  // the halves' t ranges, or the whole range first
  double patchRects[16] = {};            // the quadrants' rectangles, or the whole one first
  Line flatCurve;
  PointMatrix flatPatch;
};

struct Search {
  Line C;
  PointMatrix N;
  double t[2] = {0.0, 1.0};
  // Rows then columns of the net: (row lo, column lo, row hi, column hi).
  double rect[4] = {0.0, 0.0, 1.0, 1.0};
  double curveFlatTol = 0.0, patchFlatTol = 0.0;
  std::array<Level, kLevels> levels;
  std::array<bool, kLevels> curveCached{}, patchCached{};
  LineArrayArray curveCache;
  PointMatrixArrayArray patchCache;
  PointXArray hits;
  int depth = 0;

  int CachedBelow(const std::array<bool, kLevels>& cached, int level) const { return cached[level] ? level + 1 : level; }

  void Descend(bool curveBent, bool patchBent) {
    Level& L = levels[depth];
    L.mode = 2 * (patchBent ? 0 : 1) + (curveBent ? 0 : 1);
    L.counter = 1;
    if (curveBent) {
      C.BezierSplitStep(curveCache, depth, CachedBelow(curveCached, depth), t, L.curveRanges, 1, 1);
      curveCached[depth] = true;
    } else {
      L.flatCurve = C;
      L.curveRanges[0] = t[0];
      L.curveRanges[1] = t[1];
    }
    if (patchBent) {
      N.BezierQuadrant(patchCache, depth, CachedBelow(patchCached, depth), rect, L.patchRects, 1);
      patchCached[depth] = true;
    } else {
      L.flatPatch = N;
      std::copy(rect, rect + 4, L.patchRects);
    }
    ++depth;
  }

  void SolveFlat() {
    PointX hit(3);
    if (!C.IntersectFlatPatch(N, hit)) return;
    // u runs along a row of the net (the column range), v down a column.
    hit.param1 = rect[1] + (rect[3] - rect[1]) * hit.param1;
    hit.param2 = rect[0] + (rect[2] - rect[0]) * hit.param2;
    hit.param3 = t[0] + (t[1] - t[0]) * hit.param3;
    hits.Set(hits.count, new PointX(hit));
  }

  void Visit() {
    for (;;) {
      const Box bc = C.BoundingBox(), bp = N.BoundingBox();
      if (!bc.Overlaps(bp, 3)) return;
      const bool curveBent = C.DeviatesFromChord(curveFlatTol) != 0;
      const bool patchBent = N.DeviatesFromPlane(patchFlatTol) != 0;
      if ((curveBent || patchBent) && depth < kLevels) {
        Descend(curveBent, patchBent);
        continue;
      }
      SolveFlat();
      return;
    }
  }

  // Restores the pair of child code k of the innermost level.
  void RestoreChild(int k) {
    Level& L = levels[depth - 1];
    if (L.mode != 1) {
      C.BezierSplitStep(curveCache, depth - 1, depth, t, L.curveRanges, k, 1);
    } else {
      C = L.flatCurve;
      t[0] = L.curveRanges[0];
      t[1] = L.curveRanges[1];
    }
    if (L.mode != 2) {
      N.BezierQuadrant(patchCache, depth - 1, depth, rect, L.patchRects, k);
    } else {
      N = L.flatPatch;
      std::copy(L.patchRects, L.patchRects + 4, rect);
    }
  }

  bool NextPair() {
    while (depth >= 1 && hits.count < kMaxHits) {
      Level& L = levels[depth - 1];
      const int step = L.mode == 1 ? 2 : 1, last = L.mode == 0 ? 8 : (L.mode == 1 ? 7 : 2);
      if (L.counter < last) {
        L.counter += step;
        RestoreChild(L.counter);
        return true;
      }
      --depth;
    }
    return false;
  }
};

}  // namespace

PointXArray IntersectBezierCurvePatch(const Line& polygon, const PointMatrix& net) {
  Search s;
  s.C = polygon;
  s.N = net;
  s.curveFlatTol = s.C.BoundingBox().DiagonalLength(10000.0);
  s.patchFlatTol = s.N.BoundingBox().DiagonalLength(10000.0);
  do s.Visit();
  while (s.NextPair());
  s.hits.RemoveNearDuplicates(0, 1e-9);
  PointXArray out(std::move(s.hits));
  return out;
}

}  // namespace vjlib
