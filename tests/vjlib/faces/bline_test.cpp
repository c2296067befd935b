// Trim-boundary polylines and borders: containment, fold-backs, box maps,
// clipping by a border, common regions and clipping to a box.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/augline.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// Feeds literal (u, v) polylines to the trimming operations and compares the resulting rows,
// counts or flags with hand-computed values. Poly makes each line on the heap and BorderOf gathers
// such lines into a Border, whose pieces are then read back through At. Lines placed in a Border
// are not deleted by the tests, while lines used on their own are deleted by hand or live on the
// stack. A closed polyline repeats its first row as its last.
B_Line* Poly(std::initializer_list<std::initializer_list<double>> rows) { return new B_Line(vjtest::L(rows)); }

// Setting at index b.count appends, so the border keeps the argument order. The pointers are
// handed over without a copy, so a line must not be given to two borders.
Border BorderOf(std::initializer_list<B_Line*> lines) {
  Border b;
  for (B_Line* l : lines) b.Set(b.count, l);
  return b;
}

B_Line* UnitSquare() { return Poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}); }
// Runs counter-clockwise when u0 < u1 and v0 < v1, the same way round as UnitSquare.
B_Line* Rect(double u0, double v0, double u1, double v1) {
  return Poly({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}});
}

TEST(Border, ContainmentOfTheUnitSquareAndItsHoles) {
  const Border square = BorderOf({UnitSquare()});
  // Both outlines run the same way round, so the hole has to come from nesting, not from
  // direction.
  const Border holed = BorderOf({UnitSquare(), Rect(0.4, 0.4, 0.6, 0.6)});
  // Points on the outline count as inside, with a small margin: v = 1.0000005 lies 5e-7 beyond the
  // edge and is accepted, u = 1.0000011 lies 1.1e-6 beyond and is refused.
  struct Case {
    double u, v;
    int inSquare, inHoled;
  } cases[] = {{0.5, 0.5, 1, 0}, {0.2, 0.2, 1, 1}, {0.0, 0.3, 1, 1}, {1.0, 1.0, 1, 1},
               {1e-7, 1.0000005, 1, 1}, {1.0000011, 0.5, 0, 0}, {-0.01, 0.5, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(square.ContainsPoint(P({c.u, c.v})), c.inSquare) << c.u << " " << c.v;
    EXPECT_EQ(holed.ContainsPoint(P({c.u, c.v})), c.inHoled) << c.u << " " << c.v;
  }
}

TEST(B_Line, UnitSquareBoundaryWalks) {
  // Either direction and extra points along an edge are accepted. The fourth walk dips to (0.5,
  // 0.5) instead of visiting (1, 1), and the last one cuts off the corner (0, 0).
  struct Case {
    B_Line* line;
    int want;
  } cases[] = {{UnitSquare(), 1},
               {Poly({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}), 1},
               {Poly({{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}, {0, 0}}), 1},
               {Poly({{0, 0}, {1, 0}, {0.5, 0.5}, {0, 1}, {0, 0}}), 0},
               {Poly({{0.1, 0}, {1, 0}, {1, 1}, {0, 1}, {0.1, 0}}), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.line->IsUnitSquareBoundary(), c.want);
    delete c.line;
  }
}

TEST(B_Line, FoldBacksNeedComparableEdges) {
  // The first line runs 1 forward and 0.8 back, which counts and gives -1. Going back by only 0.1
  // does not, nor does a right-angled turn, and a single edge has nothing to fold onto.
  struct Case {
    B_Line* line;
    int want;
  } cases[] = {{Poly({{0, 0}, {1, 0}, {0.2, 0}}), -1},
               {Poly({{0, 0}, {1, 0}, {0.9, 0}}), 0},
               {Poly({{0, 0}, {1, 0}, {1, 1}}), 0},
               {Poly({{0, 0}, {1, 0}}), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.line->HasFoldBack(), c.want);
    Border b = BorderOf({c.line});
    EXPECT_EQ(b.HasFoldBack(), c.want);
  }
}

TEST(B_Line, BoxParametersRoundTripAndEmptyRanges) {
  B_Line line(vjtest::L({{0.25, 0.5}, {0.75, 1.0}, {0.0, 0.6}}));
  // The v range is empty, so v is only shifted by 0.5 and not divided: 0.6 becomes 0.1. In u, 0.0
  // would map to (0 - 0.25) / 0.5 = -0.5 and is clamped to 0.
  const double u[2] = {0.25, 0.75}, v[2] = {0.5, 0.5};
  line.ToBoxParameters(u, v);
  EXPECT_TRUE(Near(Values(line), {0, 0, 1, 0.5, 0, 0.1}));
  // Both directions now use a range 0.5 wide, so v = 0.1 becomes 0.25 + 0.1 * 0.5 = 0.3. The
  // clamped u comes back as 0.25, not as its first value 0.0.
  const double back[2] = {0.25, 0.75};
  line.FromBoxParameters(back, back);
  EXPECT_TRUE(Near(Values(line), {0.25, 0.25, 0.75, 0.5, 0.25, 0.3}));
  Border b = BorderOf({new B_Line(line)});
  b.SwapUV();
  EXPECT_TRUE(Near(Values(*b.At(0)), {0.25, 0.25, 0.5, 0.75, 0.3, 0.25}));
}

TEST(B_Line, CopiesCarryValueAndAttachedPoints) {
  B_Line a(vjtest::L({{0, 0}, {1, 1}}));
  a.value = 3.5;
  a.point_a = new Point(P({1, 2, 3}));
  a.point_b = new Point(P({4, 5, 6}));
  // Starts with three rows, so the assignment has to change the size as well as the values.
  B_Line b(vjtest::L({{0, 0}, {0, 0}, {0, 0}}));
  b = a;
  EXPECT_EQ(b.rows, 2);
  EXPECT_EQ(b.value, 3.5);
  EXPECT_NE(b.point_a, a.point_a);
  EXPECT_TRUE(Near(Values(*b.point_b), {4, 5, 6}));
  Border one = BorderOf({new B_Line(a)});
  // Starts with two lines, so the assignment also has to drop the surplus one. The copy must reach
  // through border and line down to the attached points.
  Border two = BorderOf({Poly({{0, 0}, {1, 0}}), Poly({{0, 0}, {1, 0}})});
  two = one;
  ASSERT_EQ(two.count, 1);
  EXPECT_EQ(two.At(0)->value, 3.5);
  EXPECT_NE(two.At(0)->point_a, one.At(0)->point_a);
}

TEST(B_Line, MapsOntoTheSurfaceWithUnitNormals) {
  // The surface is (2u, 3v, 0), which takes the line's end (0.5, 1) to (1, 3, 0).
  QelNurbsSurface s = vjtest::Bilinear([](int i, int j) { return std::vector<double>{2.0 * i, 3.0 * j, 0}; });
  Border b = BorderOf({Poly({{0, 0}, {0.5, 1}})});
  const LineArray mapped = b.MapToSurface(s);
  ASSERT_EQ(mapped.count, 1);
  EXPECT_TRUE(Near(Values(*mapped.At(0)), {0, 0, 0, 1, 3, 0}));
  const QelAugmentedLine aug = b.At(0)->ToAugmentedLine(s);
  EXPECT_TRUE(Near(Values(*aug.points), {0, 0, 0, 1, 3, 0}));
  // Only the length along z is checked, since the normal of this flat sheet may point either way.
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(std::fabs((*aug.vectors)(i, 2)), 1.0, 1e-12);
}

TEST(B_Line, ClipByBorderTakesPiecesOnOneSide) {
  const Border hole = BorderOf({Rect(0.4, 0.4, 0.6, 0.6)});
  B_Line across(vjtest::L({{0, 0.5}, {1, 0.5}}));
  // The flag 1 keeps what lies inside the border and 0 what lies outside. The line enters at u =
  // 0.4 and leaves at u = 0.6, so it has one inner piece and two outer ones, listed in the line's
  // own direction.
  const Border inside = across.ClipByBorder(hole, 1);
  ASSERT_EQ(inside.count, 1);
  EXPECT_TRUE(Near(Values(*inside.At(0)), {0.4, 0.5, 0.6, 0.5}, 1e-9));
  const Border outside = across.ClipByBorder(hole, 0);
  ASSERT_EQ(outside.count, 2);
  EXPECT_TRUE(Near(Values(*outside.At(0)), {0, 0.5, 0.4, 0.5}, 1e-9));
  EXPECT_TRUE(Near(Values(*outside.At(1)), {0.6, 0.5, 1, 0.5}, 1e-9));

  // A closed polyline touching the border's corner in one point is taken
  // whole on its own side and dropped on the other.
  B_Line touching(vjtest::L({{0.6, 0.6}, {0.8, 0.6}, {0.8, 0.8}, {0.6, 0.8}, {0.6, 0.6}}));
  const Border whole = touching.ClipByBorder(hole, 0);
  ASSERT_EQ(whole.count, 1);
  EXPECT_TRUE(Near(Values(*whole.At(0)), Values(touching)));
  EXPECT_EQ(touching.ClipByBorder(hole, 1).count, 0);
}

TEST(B_LineArray, OpenPiecesJoinWithinAThousandth) {
  // A gap of 0.0009 is bridged by moving both ends to their midpoint, 0.5 + 0.00045, which leaves
  // three rows. A gap of 0.0011 leaves both pieces apart.
  struct Case {
    double gap;
    int pieces;
  } cases[] = {{0.0009, 1}, {0.0011, 2}};
  for (const Case& c : cases) {
    Border b = BorderOf({Poly({{0, 0}, {0.5, 0}}), Poly({{0.5 + c.gap, 0}, {1, 0}})});
    b.JoinOpenPieces(static_cast<LineArray*>(nullptr));
    ASSERT_EQ(b.count, c.pieces) << c.gap;
    if (c.pieces == 1) {
      EXPECT_TRUE(Near(Values(*b.At(0)), {0, 0, 0.5 + c.gap / 2, 0, 1, 0}));
    }
  }
}

TEST(Border, IntersectClosesNearlyClosedBoundaries) {
  // The wider gap of 0.005 keeps its end point and gains a closing row, five rows in all. The gap
  // of 0.00005 adds none: first and last point both move to the mean, u = 0.200025.
  struct Case {
    double gap;
    std::vector<double> want;
  } cases[] = {{0.005, {0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2 + 0.005, 0.2, 0.2, 0.2}},
               {0.00005, {0.2 + 0.000025, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2 + 0.000025, 0.2}}};
  for (const Case& c : cases) {
    Border triangle = BorderOf({Poly({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2 + c.gap, 0.2}})});
    Border square = BorderOf({UnitSquare()});
    const Border result = triangle.Intersect(square, 1);
    ASSERT_EQ(result.count, 1) << c.gap;
    EXPECT_TRUE(Near(Values(*result.At(0)), c.want, 1e-12)) << c.gap;
    EXPECT_EQ(triangle.count, 1);
  }
}

TEST(Border, ClipToBoxCutsAndRescales) {
  Border full = BorderOf({UnitSquare()});
  const Border same = full.ClipToBox(0, 0, 1, 1);
  ASSERT_EQ(same.count, 1);
  EXPECT_TRUE(Near(Values(*same.At(0)), {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));

  Border band = BorderOf({UnitSquare()});
  const Border cut = band.ClipToBox(0.25, 0, 0.75, 1);
  ASSERT_EQ(cut.count, 1);
  // The start corner and direction of the cut line are left open. The area is therefore taken
  // without sign, and each coordinate must be 0 or 1, the only values at distance 0.5 from 0.5.
  const B_Line& l = *cut.At(0);
  // The band u in [0.25, 0.75] fills the box's own unit square.
  EXPECT_NEAR(std::fabs(l.LiftToZ(0).PolygonArea(nullptr)), 1.0, 1e-12);
  for (int i = 0; i < l.rows; ++i)
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(std::fabs(l.Row(i)[c] - 0.5), 0.5, 1e-12);
  // Lies wholly within the band, so it is only rescaled: u = 0.3 becomes (0.3 - 0.25) / 0.5 = 0.1
  // and 0.7 becomes 0.9, while v keeps its values.
  Border hole = BorderOf({Rect(0.3, 0.4, 0.7, 0.6)});
  const Border mapped = hole.ClipToBox(0.25, 0, 0.75, 1);
  ASSERT_EQ(mapped.count, 1);
  EXPECT_TRUE(Near(Values(*mapped.At(0)), {0.1, 0.4, 0.9, 0.4, 0.9, 0.6, 0.1, 0.6, 0.1, 0.4}, 1e-12));

  Border empty;
  EXPECT_EQ(empty.ClipToBox(0.2, 0.2, 0.4, 0.4).count, 0);
}

}  // namespace
