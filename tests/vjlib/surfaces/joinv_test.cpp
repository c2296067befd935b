// Degree elevation, compatibility of two surfaces and their join along v.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::K;
using vjtest::Near;
using vjtest::Values;

namespace {

// Changes surfaces in place by raising degrees, merging knots or joining, and compares them with
// copies taken beforehand. The copies must be made before the call, since MakeCompatible may alter
// both surfaces and JoinAlongV writes its result into the first. ExpectSameShape samples both
// surfaces at the same parameters, so it notices a changed parametrisation as well as a changed
// shape.
void ExpectSameShape(QelNurbsSurface& a, QelNurbsSurface& b) {
  for (double u : {0.0, 0.2, 0.55, 1.0})
    for (double v : {0.0, 0.3, 0.5, 0.8, 1.0})
      EXPECT_TRUE(Near(Values(vjtest::Eval(a, u, v)), Values(vjtest::Eval(b, u, v)), 1e-12)) << u << " " << v;
}

TEST(ElevateDegreeV, RaisesTheOrderAndKeepsTheShape) {
  QelNurbsSurface bilinear =
      vjtest::Bilinear([](int i, int j) { return std::vector<double>{2.0 * i, 3.0 * j, 1.0 * i * j}; });
  QelNurbsSurface before(bilinear);
  bilinear.ElevateDegreeV();
  EXPECT_EQ(bilinear.ord_v, 3);
  EXPECT_TRUE(Near(Values(*bilinear.knots_v), {0, 0, 0, 1, 1, 1}));
  // Going from order 2 to 3 adds one pole between the two ends, which for a straight segment is
  // their mean.
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(Near(Values(bilinear.GetControlPoint(i, 1)),
                     Values(0.5 * (before.GetControlPoint(i, 0) + before.GetControlPoint(i, 1)))));
  ExpectSameShape(bilinear, before);

  // Inner knots of different multiplicity, a single 0.3 and a double 0.5, have to be carried
  // through the elevation.
  QelNurbsSurface cubic = vjtest::Surface(2, 4, K({0, 0, 1, 1}), K({0, 0, 0, 0, 0.3, 0.5, 0.5, 1, 1, 1, 1}), 2, 7,
                                          [](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, std::sin(j + i)}; });
  cubic.orientation = -1.0;
  QelNurbsSurface original(cubic);
  cubic.ElevateDegreeV();
  EXPECT_EQ(cubic.ord_v, 5);
  EXPECT_EQ(cubic.orientation, -1.0);
  ExpectSameShape(cubic, original);
}

TEST(MakeCompatible, CommonOrdersAndUKnotsKeepAttributesAndBorder) {
  QelNurbsSurface a = vjtest::Surface(2, 2, K({0, 0, 0.5, 1, 1}), K({0, 0, 1, 1}), 3, 2, [](int i, int j) {
    return std::vector<double>{0.5 * i, 1.0 * j, 0.1 * i};
  });
  QelNurbsSurface b = vjtest::Surface(2, 3, K({0, 0, 0.25, 1, 1}), K({0, 0, 0, 1, 1, 1}), 3, 3, [](int i, int j) {
    return std::vector<double>{0.5 * i, 1.0 * j, 0.2 * j};
  });
  a.orientation = -1.0;
  a.SetOffset(0.3, 0.0, 0);
  a.border->Set(0, new B_Line(vjtest::L({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}, {0.1, 0.1}})));
  // The inner u knots differ, 0.5 in a and 0.25 in b, so both surfaces must end up with both. In v
  // only a is raised, from order 2 to 3.
  QelNurbsSurface a0(a), b0(b);
  a.MakeCompatible(b);
  EXPECT_TRUE(Near(Values(*a.knots_u), {0, 0, 0.25, 0.5, 1, 1}));
  EXPECT_TRUE(Near(Values(*b.knots_u), {0, 0, 0.25, 0.5, 1, 1}));
  EXPECT_EQ(a.ord_v, 3);
  EXPECT_TRUE(Near(Values(*b.knots_v), {0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(a.orientation, -1.0);
  EXPECT_EQ(a.offset_distance, 0.3);
  ASSERT_EQ(a.border->count, 1);
  EXPECT_TRUE(Near(Values(*a.border->At(0)), Values(*a0.border->At(0))));
  ExpectSameShape(a, a0);
  ExpectSameShape(b, b0);

  // Two equal surfaces need no new knots, so the knot vector must stay as it was. Orientation may
  // differ between them and is not evened out.
  QelNurbsSurface c(b0), d(b0);
  d.orientation = -1.0;
  c.MakeCompatible(d);
  EXPECT_TRUE(Near(Values(*c.knots_u), Values(*b0.knots_u)));
  EXPECT_EQ(d.orientation, -1.0);
}

// Rows advance in x and columns in y, from y0 to y0 + 3. The slope dz tilts only the first column,
// the one that meets the preceding patch.
QelNurbsSurface BezierPatch(double y0, double dz) {
  return vjtest::Surface(4, 4, K({0, 0, 0, 0, 1, 1, 1, 1}), K({0, 0, 0, 0, 1, 1, 1, 1}), 4, 4, [=](int i, int j) {
    return std::vector<double>{1.0 * i, y0 + j, j == 0 ? dz * i : 0.3 * i * j};
  });
}

TEST(JoinAlongV, TwoBezierPatchesShareTheirJunction) {
  QelNurbsSurface first = BezierPatch(0, 0.0), second = BezierPatch(3, 0.02);
  // first's last column and second's first column nearly meet.
  for (int i = 0; i < 4; ++i) first.poles->At(i, 3)[2] = 0.0;
  const QelNurbsSurface a(first), b(second);
  first.JoinAlongV(second, 0.0, 0, 0);
  // The touching columns merge into one, so 4 + 4 - 1 = 7 poles remain, with 7 + 4 = 11 knots. The
  // junction knot is triple, and its place may vary a little around the middle.
  EXPECT_EQ(first.num_v, 7);
  const KnotVector& k = *first.knots_v;
  ASSERT_EQ(k.count, 11);
  EXPECT_EQ(k.MultiplicityAt(4), 3);
  EXPECT_GT(k[4], 0.4);
  EXPECT_LT(k[4], 0.6);
  // The shared column is the mean of the two: in row 3 the heights 0 and 0.06 give 0.03.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Near(Values(first.GetControlPoint(i, 3)),
                     Values(0.5 * (a.GetControlPoint(i, 3) + b.GetControlPoint(i, 0))), 1e-12));
}

TEST(JoinAlongV, RejectedOrDegenerateJoinsKeepTheFirst) {
  QelNurbsSurface first = BezierPatch(0, 0.0);
  // Starts at y = 50 while first ends at y = 3, too far apart to join, so first must come back
  // unchanged.
  QelNurbsSurface far = BezierPatch(50, 0.0);
  const QelNurbsSurface before(first);
  first.JoinAlongV(far, 0.0, 1, 0);
  EXPECT_EQ(first.num_v, 4);
  EXPECT_TRUE(Near(Values(*first.poles), Values(*before.poles)));

  // The poles do not depend on the column, so this patch has no extent along v and adds nothing to
  // the join.
  QelNurbsSurface point = vjtest::Surface(4, 4, K({0, 0, 0, 0, 1, 1, 1, 1}), K({0, 0, 0, 0, 1, 1, 1, 1}), 4, 4,
                                          [](int i, int) { return std::vector<double>{1.0 * i, 3.0, 0.0}; });
  QelNurbsSurface out;
  // This form leaves its first argument alone and writes to out, which here receives the poles of
  // before.
  JoinSurfacesAlongV(before, out, point, 0.0, 0, 0);
  EXPECT_TRUE(Near(Values(*out.poles), Values(*before.poles)));
}

}  // namespace
