// Reversing a parameter direction, trim-border access and the alignment of
// two surfaces at their common edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entities/nurbssurface.h"
#include "faces/bline.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::K;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// A quadratic-by-linear sheet over x in [x0, x0 + 2], y in [0, 1] with a bump.
QelNurbsSurface Sheet(double y0) {
  // The sheet is linear in u and quadratic in v, with y running from y0 to y0 + 1. The bump sits
  // in pole row j = 1, so the rows at both v ends stay at z = 0 and Sheet(0) meets Sheet(1) along
  // y = 1.
  return vjtest::Surface(2, 3, K({0, 0, 1, 1}), K({0, 0, 0, 0.3, 1, 1, 1}), 2, 4, [=](int i, int j) {
    return std::vector<double>{1.0 * i, y0 + j / 3.0, j == 1 ? 0.2 * (i + 1) : 0.0};
  });
}

TEST(Reverse, TwiceIsTheIdentityAndKnotsMirror) {
  for (int inV : {0, 1}) {
    QelNurbsSurface s = Sheet(0);
    s.border->Set(0, new B_Line(vjtest::L({{0.1, 0.2}, {0.6, 0.2}, {0.6, 0.7}, {0.1, 0.2}})));
    const QelNurbsSurface before(s);
    s.Reverse(inV);
    // Turning one parameter direction round flips the cross product of the derivatives, so the
    // orientation sign changes with each reversal.
    EXPECT_EQ(s.orientation, -1.0);
    if (inV) {
      // The interior knot 0.3 mirrors to 1 - 0.3 = 0.7. The u knots are symmetric and would show
      // no change.
      EXPECT_TRUE(Near(Values(*s.knots_v), {0, 0, 0, 0.7, 1, 1, 1}));
    }
    s.Reverse(inV);
    EXPECT_EQ(s.orientation, 1.0);
    EXPECT_TRUE(Near(Values(*s.poles), Values(*before.poles)));
    EXPECT_TRUE(Near(Values(*s.knots_v), Values(*before.knots_v)));
    EXPECT_TRUE(Near(Values(*s.border->At(0)), Values(*before.border->At(0))));
  }
}

TEST(Reverse, ATrimmedSurfaceKeepsItsTrimmedRegion) {
  QelNurbsSurface s = Sheet(0);
  s.border->Set(0, new B_Line(vjtest::L({{0.1, 0.2}, {0.6, 0.2}, {0.6, 0.7}, {0.1, 0.7}, {0.1, 0.2}})));
  for (int inV : {0, 1}) {
    QelNurbsSurface r(s);
    r.Reverse(inV);
    for (double u : {0.05, 0.3, 0.5, 0.9})
      for (double v : {0.1, 0.4, 0.8}) {
        // A point at u = 0.3 is found at 1 - 0.3 = 0.7 after a reversal in u, while the other
        // parameter stays. The trim loop has to be mirrored along with the poles for both checks
        // to hold.
        const double ru = inV ? u : 1 - u, rv = inV ? 1 - v : v;
        // None of the sampled parameters lies on a side of the trim rectangle, so the answers
        // don't hang on rounding. Both 0.3 and 0.5 at v = 0.4 are inside, the other ten are
        // outside.
        EXPECT_EQ(r.ContainsParameter(ru, rv), s.ContainsParameter(u, v)) << u << " " << v;
        EXPECT_TRUE(Near(Values(vjtest::Eval(r, ru, rv)), Values(vjtest::Eval(s, u, v)), 1e-12));
      }
  }
  EXPECT_EQ(s.GetBorderLineCount(), 1);
  EXPECT_EQ(s.GetBorder(), s.border);
}

TEST(Reverse, NoBorderContainsEveryParameter) {
  QelNurbsSurface s = Sheet(0);
  // Without a trim border even parameters outside 0 to 1 count as contained.
  for (double x : {-1.0, 0.5, 2.0}) EXPECT_EQ(s.ContainsParameter(x, -x), 1);
  EXPECT_EQ(s.GetBorderLineCount(), 0);
}

TEST(AlignSurfaces, FindsTheCommonEdgeAndTurnsBothToIt) {
  struct Case {
    bool reverseSecondU;
    // The expected codes are 2 for the edge at v = 1 of the first surface, and 6 or 7 for the edge
    // at v = 0 of the second, depending on whether its u direction runs along or against the
    // first.
    int firstCase, secondCase;
  } cases[] = {{false, 2, 6}, {true, 2, 7}};
  for (const Case& c : cases) {
    // first ends at y = 1 (v = 1) where second begins (v = 0): the sheets
    // run in v along y, so swap their roles to put the edge at v.
    QelNurbsSurface first = Sheet(0), second = Sheet(1);
    for (int i = 0; i < 2; ++i) {
      second.poles->At(i, 0)[2] = first.poles->At(i, 3)[2];
    }
    if (c.reverseSecondU) second.Reverse(0);
    const QelNurbsSurface firstBefore(first), secondBefore(second);
    int a = -1, b = -1;
    const double sum = AlignSurfacesAtCommonEdge(first, second, &a, &b);
    EXPECT_EQ(a, c.firstCase);
    EXPECT_EQ(b, c.secondCase);
    EXPECT_NEAR(sum, 0.0, 1e-24);
    // The first surface already ends at the common edge, so the alignment must leave it as it was,
    // even when the second one has to be turned.
    EXPECT_TRUE(Near(Values(*first.poles), Values(*firstBefore.poles)));
    EXPECT_EQ(first.orientation, firstBefore.orientation);
    // Equal poles at equal i show that the two edges also run in the same direction, which for the
    // reversed case means that the second surface was turned back.
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(Near(Values(second.GetControlPoint(i, 0)), Values(first.GetControlPoint(i, 3)), 1e-12));
    if (!c.reverseSecondU) {
      EXPECT_TRUE(Near(Values(*second.poles), Values(*secondBefore.poles)));
      EXPECT_TRUE(Near(Values(*second.knots_v), Values(*secondBefore.knots_v)));
      EXPECT_EQ(second.orientation, secondBefore.orientation);
    }
  }
}

}  // namespace
