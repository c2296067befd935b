// Point rows: construction, access, conversions, bounds and polyline measures.
#include <gtest/gtest.h>

#include <cmath>

#include "algorithms/box.h"
#include "core/line.h"
#include "core/vjarray.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

TEST(Line, FromPointArrayDropsNearDuplicatesAndEndsAtTheLastPoint) {
  PointArray points(0, 10);
  // Writing at index count appends. The second point is only 5e-7 from the first and the fourth
  // repeats the third, so two rows are left.
  for (const Point& p : {P({0, 0, 0}), P({0, 0, 5e-7}), P({1, 0, 0}), P({1, 0, 0})}) points.SetCopy(points.count, p);
  const Line line(points);
  EXPECT_EQ(line.rows, 2);
  EXPECT_TRUE(Near(Values(line), {0, 0, 0, 1, 0, 0}));
  PointArray one(0, 10);
  one.SetCopy(0, P({1, 2}));
  EXPECT_EQ(Line(one).rows, 1);
  // An empty array is accepted and gives a line without rows.
  EXPECT_EQ(Line(PointArray(0, 10)).rows, 0);
}

TEST(Line, AccessInsertionAndConversions) {
  const Line l = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  // The whole part of the position picks the row and the fraction runs towards the next one: 1.25
  // is a quarter of the way from (1, 0, 0) to (1, 1, 0).
  EXPECT_TRUE(Near(Values(l.PointAtPosition(1.25)), {1, 0.25, 0}));
  EXPECT_TRUE(l.PointAtPosition(-1).IsView());
  // Positions past the end are clamped to the last row.
  EXPECT_TRUE(Near(Values(l.PointAtPosition(5)), {1, 1, 0}));

  Line grow = L({{0, 0}, {1, 1}});
  // Both -1 and an index beyond the last row append, so no exact row count is needed to add at the
  // end.
  grow.InsertRow(-1, P({2, 2}));
  grow.InsertRow(grow.rows + 7, P({3, 3}));
  grow.InsertRow(0, P({9, 9}));
  EXPECT_TRUE(Near(Values(grow), {9, 9, 0, 0, 1, 1, 2, 2, 3, 3}));
  grow.RemoveRow(0);
  EXPECT_EQ(grow.rows, 4);

  const Line flat = L({{1, 2}});
  // The mode is the index of the coordinate that receives the constant 9, and the two given values
  // fill the others in order.
  for (auto [mode, want] : std::vector<std::pair<int, std::vector<double>>>{
           {2, {1, 2, 9}}, {1, {1, 9, 2}}, {0, {9, 1, 2}}})
    EXPECT_TRUE(Near(Values(flat.LiftTo3D(9, mode)), want)) << mode;
  EXPECT_TRUE(Near(Values(flat.LiftToZ(9)), {1, 2, 9}));
  EXPECT_TRUE(Near(Values(L({{2, 4, 6, 2}}).ToCartesian()), {1, 2, 3}));
  EXPECT_TRUE(Near(Values(L({{1, 2, 3}}).ToHomogeneous()), {1, 2, 3, 1}));
}

TEST(Line, RefillsFromPointsAndRows) {
  PointArray points(0, 10);
  for (const Point& p : {P({1, 2, 3, 4}), P({5, 6, 7, 8})}) points.SetCopy(points.count, p);
  Line three(1, 3);
  // The line keeps its width of 3, so the fourth values 4 and 8 are cut off and not divided out.
  // The row count follows the array, from one to two.
  three.SetFromPointArray(points);
  EXPECT_TRUE(Near(Values(three), {1, 2, 3, 5, 6, 7}));
  Line copy(0, 3);
  copy.CopyRowsFrom(three);
  EXPECT_TRUE(Near(Values(copy), Values(three)));
  const Line two(P({1, 2, 3}), P({4, 5, 6, 7}));
  EXPECT_TRUE(Near(Values(two), {1, 2, 3, 4, 5, 6}));
}

TEST(Line, BoundsAndDefaultTolerance) {
  const Line h = L({{2, 0, 0, 2}, {0, 4, 0, 1}});
  Point lo(3, 0.0), hi(3, 0.0);
  // Weights are divided out first: (2, 0, 0, 2) counts as x = 1, so the maximum is (1, 4, 0) and
  // not (2, 4, 0).
  h.Bounds(lo, hi);
  EXPECT_TRUE(Near(Values(lo), {0, 0, 0}));
  EXPECT_TRUE(Near(Values(hi), {1, 4, 0}));
  const Box box = h.BoundingBox();
  EXPECT_TRUE(Near(Values(*box.maximum), {1, 4, 0}));
  // The chord is 5 long and the tolerance comes out as one ten-thousandth of that.
  EXPECT_DOUBLE_EQ(L({{0, 0, 0}, {3, 4, 0}}).DefaultTolerance(), 0.0005);
}

TEST(Line, Measures) {
  EXPECT_DOUBLE_EQ(L({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}).Length(), 17.0);
  // The second row stands for (3, 4, 0), at distance 5 from the origin.
  EXPECT_DOUBLE_EQ(L({{0, 0, 0, 1}, {6, 8, 0, 2}}).Length(), 5.0);
  const Line seg = L({{0, 0, 0}, {3, 4, 0}});
  // The limit is inclusive despite the name: a length of exactly 5 passes for 5.
  EXPECT_EQ(seg.IsShorterThan(5), 1);
  EXPECT_EQ(seg.IsShorterThan(4.999), 0);
  EXPECT_EQ(L({{0, 0, 0}}).IsShorterThan(0), 1);

  EXPECT_EQ(L({{0, 0, 0}, {1, 0.05, 0}, {2, 0, 0}}).DeviatesFromChord(0.1), 0);
  EXPECT_EQ(L({{0, 0, 0}, {1, 0.2, 0}, {2, 0, 0}}).DeviatesFromChord(0.1), 1);
  // The ends nearly coincide, so the chord gives hardly any direction to measure from. The middle
  // point is only 0.01 away and still counts as no deviation.
  EXPECT_EQ(L({{0, 0, 0}, {0.01, 0, 0}, {0, 0, 0.001}}).DeviatesFromChord(0.1), 0);

  const Line chord = L({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
  // The chords are 1 and 2 long. Mode 0 uses the lengths, giving 1/3, and mode 1 uses their square
  // roots, giving 1 / (1 + sqrt 2).
  EXPECT_TRUE(Near(Values(chord.ChordParameters(0)), {0, 1.0 / 3, 1}));
  EXPECT_TRUE(Near(Values(chord.ChordParameters(1)), {0, 1 / (1 + std::sqrt(2.0)), 1}));
  // Coincident points have no length to divide by, so the parameters are spaced evenly instead.
  EXPECT_TRUE(Near(Values(L({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}).ChordParameters(0)), {0, 0.5, 1}));

  const Line square = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  const Vector down = V({0, 0, -1});
  EXPECT_DOUBLE_EQ(square.PolygonArea(nullptr), 1.0);
  // The square runs counterclockwise seen from +z, so a reference normal pointing down turns the
  // sign of the area.
  EXPECT_DOUBLE_EQ(square.PolygonArea(&down), -1.0);
  EXPECT_EQ(L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}).PolygonArea(nullptr), 0.0);
  EXPECT_TRUE(Near(Values(L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}).AverageNormal()), {0, 0, 1}));
  // Collinear points give the zero vector, so a caller has to test the result before using it as a
  // direction.
  EXPECT_TRUE(Near(Values(L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).AverageNormal()), {0, 0, 0}));

  Line nearlyClosed = L({{0, 0, 0}, {1, 0, 0}, {0.005, 0, 0}});
  // The gap of 0.005 is within the tolerance, so both ends move to their midpoint and no row is
  // added. The open line below has a gap of 1 and gets a copy of its first point appended.
  nearlyClosed.Close(0.01);
  EXPECT_TRUE(Near(Values(nearlyClosed), {0.0025, 0, 0, 1, 0, 0, 0.0025, 0, 0}));
  Line open = L({{0, 0, 0}, {1, 0, 0}});
  open.Close(0.01);
  EXPECT_TRUE(Near(Values(open), {0, 0, 0, 1, 0, 0, 0, 0, 0}));
  // Rows are compared in pairs up to the shorter line: distances 1 and 3 average to 2, and the
  // third row is ignored.
  EXPECT_DOUBLE_EQ(L({{0, 0, 0}, {1, 0, 0}}).MeanDistanceTo(L({{0, 1, 0}, {1, 3, 0}, {7, 7, 7}})), 2.0);
}

}  // namespace
