// Reversal of one parameter direction, the trim-border accessors and the
// alignment of two surfaces at their common edge.
#include <algorithm>
#include <cassert>
#include <utility>

#include "algorithms/patch.h"
#include "core/grid.h"
#include "core/line.h"
#include "entities/knotvector.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

// Reverses the knots and maps each k to 1 - k (the vector spans [0, 1]).
static void ReverseKnots(KnotVector& knots) {
  std::reverse(knots.knots, knots.knots + knots.count);
  for (int i = 0; i < knots.count; ++i) knots[i] = 1.0 - knots[i];
}

static void ReverseBorder(Border& border, int coordinate) {
  for (int i = 0; i < border.count; ++i)
    if (B_Line* l = border.At(i))
      for (int r = 0; r < l->rows; ++r) l->Row(r)[coordinate] = 1.0 - l->Row(r)[coordinate];
}

// The trim border is mapped with the net, as SwapUV maps it: left alone it
// would trim the mirrored region of the reversed surface.
QelNurbsSurface& QelNurbsSurface::Reverse(int inV) {
  PointMatrix& net = *poles;
  const int rowsOut = inV ? net.rows : net.cols;
  const int along = inV ? net.cols : net.rows;
  for (int a = 0; a < rowsOut; ++a)
    for (int k = 0; k < along / 2; ++k) {
      double* p = inV ? net.At(a, k) : net.At(k, a);
      double* q = inV ? net.At(a, along - 1 - k) : net.At(along - 1 - k, a);
      std::swap_ranges(p, p + net.dim, q);
    }
  ReverseKnots(inV ? *knots_v : *knots_u);
  if (border) ReverseBorder(*border, inV ? 1 : 0);
  DropPatchGrid();
  InvalidateCache();
  orientation = -orientation;
  return *this;
}

int QelNurbsSurface::ContainsParameter(double u, double v) const {
  if (!border || border->count == 0) return 1;
  Point p(2, 0.0);
  p[0] = u;
  p[1] = v;
  return border->ContainsPoint(p);
}

short QelNurbsSurface::GetBorderLineCount() const { return border ? static_cast<short>(border->count) : 0; }

void QelNurbsSurface::DropPatchGrid() {
  delete patch_grid;
  patch_grid = nullptr;
}

// The boundary edges walked either way: start and end corner (u, v).
struct EdgeCase {
  double start[2], end[2];
};
static constexpr EdgeCase kEdgeCases[8] = {
    {{1, 0}, {1, 1}}, {{1, 1}, {1, 0}}, {{0, 1}, {1, 1}}, {{1, 1}, {0, 1}},
    {{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}, {{0, 0}, {1, 0}}, {{1, 0}, {0, 0}},
};

// The end poles and the samples at 1/3 and 2/3 along edge case c.
struct EdgePoints {
  Point p[4];
};

static Point CornerPole(const QelNurbsSurface& s, const double* corner) {
  return Point((*s.poles)(corner[0] > 0.5 ? s.num_u - 1 : 0, corner[1] > 0.5 ? s.num_v - 1 : 0)).ToCartesian();
}

static EdgePoints EdgeSamples(QelNurbsSurface& s, int c) {
  const EdgeCase& e = kEdgeCases[c];
  EdgePoints out;
  out.p[0] = CornerPole(s, e.start);
  out.p[1] = CornerPole(s, e.end);
  for (int k = 1; k <= 2; ++k) {
    const double f = k / 3.0;
    out.p[k + 1] = Point(3, 0.0);
    s.EvalPoint(e.start[0] + f * (e.end[0] - e.start[0]), e.start[1] + f * (e.end[1] - e.start[1]), out.p[k + 1]);
  }
  return out;
}

// Brings edge case c of s to the reference position: v = 1, rising u.
static void BringToReference(QelNurbsSurface& s, int c) {
  if (c == 0 || c == 1 || c == 4 || c == 5) s.SwapUV();
  if (c == 1 || c == 3 || c == 5 || c == 7) s.Reverse(0);
  if (c == 4 || c == 5 || c == 6 || c == 7) s.Reverse(1);
}

// A degenerate surface is compared without its collapsed borders.
static QelNurbsSurface ComparisonCopy(const QelNurbsSurface& s) {
  QelNurbsSurface copy(s);
  if (copy.IsDegenerate()) copy.TrimDegenerateBorders(0);
  return copy;
}

// Sums that differ by rounding alone (a squared 1e-9) are ties, which keep
// the earlier pair: a reversed edge evaluates its samples a few ulps away
// from the forward one and must not win over an exact forward match.
static constexpr double kTieSlack = 1e-18;

double AlignSurfacesAtCommonEdge(QelNurbsSurface& first, QelNurbsSurface& second, int* firstCase, int* secondCase) {
  QelNurbsSurface a = ComparisonCopy(first), b = ComparisonCopy(second);
  EdgePoints bEdges[8];
  for (int j = 0; j < 8; ++j) bEdges[j] = EdgeSamples(b, j);
  double best = 1e9;
  int bestI = 0, bestJ = 0;
  for (int i = 0; i < 8; ++i) {
    const EdgePoints ai = EdgeSamples(a, i);
    for (int j = 0; j < 8; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += ai.p[k].SquaredDistance(bEdges[j].p[k]);
      if (best > sum + kTieSlack) best = sum, bestI = i, bestJ = j;
    }
  }
  if (firstCase) *firstCase = bestI;
  if (secondCase) *secondCase = bestJ;
  BringToReference(first, bestI);
  BringToReference(second, bestJ);
  second.Reverse(1);
  return best;
}

}  // namespace vjlib
