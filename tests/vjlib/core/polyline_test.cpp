// Polyline simplification, corners, Bezier polygons, closest points and
// extraction.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/closest.h"
#include "core/line.h"
#include "core/numarrays.h"
#include "core/paramlist.h"
#include "entities/nurbscurve.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

// With keep 0, points within tol of the chord are dropped as well. With keep 1 the collinear
// points stay and only near-coincident ones go. The first and last points survive in both modes,
// except that a fully coincident pair shrinks to one row.
TEST(PolySimplify, CollinearAndCoincidentPasses) {
  struct Case {
    Line in;
    double tol;
    int keep;
    std::vector<double> out;
  } cases[] = {
      {L({{0, 0, 0}, {1, 0.001, 0}, {2, 0, 0}, {3, 0, 0}}), 0.01, 0, {0, 0, 0, 3, 0, 0}},
      {L({{0, 0, 0}, {1, 0.001, 0}, {2, 0, 0}, {3, 0, 0}}), 0.01, 1, {0, 0, 0, 1, 0.001, 0, 2, 0, 0, 3, 0, 0}},
      {L({{0, 0, 0}, {0.0005, 0, 0}, {2, 0, 0}, {2.0002, 0, 0}}), 1, 1, {0, 0, 0, 2.0002, 0, 0}},
      {L({{1, 2, 3}}), 0.1, 0, {1, 2, 3}},
      {L({{1, 2, 3}, {1, 2, 3}}), 0.1, 0, {1, 2, 3}},
  };
  for (Case& c : cases) {
    // Each parameter starts as its row index, so the values left afterwards tell which rows
    // survived.
    Vector params(c.in.rows, 0.0);
    for (int i = 0; i < c.in.rows; ++i) params[i] = i;
    Line companion(c.in);
    c.in.Simplify(c.tol, c.keep, &params, &companion);
    EXPECT_TRUE(Near(Values(c.in), c.out));
    EXPECT_EQ(params.Count(), c.in.rows);
    EXPECT_EQ(companion.rows, c.in.rows);
    EXPECT_TRUE(Near(Values(companion), c.out));  // the companion moved in step
  }
  Line two = L({{0, 0, 0}, {0.0005, 0, 0}, {2, 0, 0}, {2.0002, 0, 0}});
  Vector params = vjtest::V({0, 1, 2, 3});
  two.Simplify(1, 1, &params, nullptr);
  // Rows 0 and 3 remain. Near the end it is the inner point at x = 2 that is dropped, so the true
  // end point and its parameter are kept.
  EXPECT_TRUE(Near(Values(params), {0, 3}));
}

TEST(PolySimplify, ReversalsAndCorners) {
  Line back = L({{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {2, 0, 0}});
  // The path runs along x as 0, 1, 0.5, 2. The point at 0.5 steps back against the direction of
  // travel and is removed, which leaves a forward path.
  back.RemoveReversals(nullptr, 0.5);
  EXPECT_TRUE(Near(Values(back), {0, 0, 0, 1, 0, 0, 2, 0, 0}));

  intArray ends;
  // Each entry counts the rows up to and including a corner, so corners at row indices 1 and 2 are
  // given as 2 and 3. The last entry is the row count, which makes the result 1 even for a line
  // without corners.
  EXPECT_EQ(L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).FindCorners(ends, 0.1, 0.01), 3);
  EXPECT_EQ(std::vector<int>(ends.values, ends.values + 3), (std::vector<int>{2, 3, 4}));
  intArray straight;
  EXPECT_EQ(L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).FindCorners(straight, 0.1, 0.01), 1);
  EXPECT_EQ(straight.Get(0), 3);
  Line circle(24, 3);
  // The direction changes by 0.1 radian at each inner row of this arc. Such an even turn is not
  // reported as a corner, so only the end entry is left.
  for (int i = 0; i < 24; ++i) {
    circle.Row(i)[0] = std::cos(i * 0.1);
    circle.Row(i)[1] = std::sin(i * 0.1);
    circle.Row(i)[2] = 0;
  }
  intArray round;
  EXPECT_EQ(circle.FindCorners(round, 0.05, 0.01), 1);
}

TEST(BezierPolygon, SplitAndJoin) {
  Line left = L({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}), right(3, 3);
  // Halving averages neighbouring poles: (0.5, 1) and (1.5, 1), then (1, 1) between them. The
  // object keeps the first half, the argument receives the second, and both contain the shared
  // middle point.
  left.SplitBezierMidpoint(right);
  EXPECT_TRUE(Near(Values(left), {0, 0, 0, 0.5, 1, 0, 1, 1, 0}));
  EXPECT_TRUE(Near(Values(right), {1, 1, 0, 1.5, 1, 0, 2, 0, 0}));

  const Line a = L({{0, 0, 0}, {1, 0, 0}}), b = L({{1, 0, 0}, {2, 1, 0}});
  // Mode 0 keeps both copies of the joint, giving 2 + 2 rows, and mode 1 merges them into one.
  EXPECT_EQ(a.Join(b, 0, 0).rows, 4);
  EXPECT_TRUE(Near(Values(a.Join(b, 1, 0)), {0, 0, 0, 1, 0, 0, 2, 1, 0}));
  Line c = L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // Mode 3 changes the arm before the joint to match the one after it. The outgoing arm is (0, 3,
  // 0), so the pole before (2, 0, 0) moves from (1, 0, 0) to (2, -3, 0), its mirror image.
  c.JoinInPlace(L({{2, 0, 0}, {2, 3, 0}}), 3, 1.0);
  EXPECT_TRUE(Near(Values(c), {0, 0, 0, 2, -3, 0, 2, 0, 0, 2, 3, 0}));
  // Mode 2 aligns both arms along the mean direction at the joint.
  const Line bent = L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).Join(L({{2, 0, 0}, {3, 1, 0}, {4, 1, 0}}), 2, 1.0);
  // Row 2 is the merged joint, so these are the arms on either side of it. A zero cross product
  // shows that they are parallel, although they came in as (1, 0, 0) and (1, 1, 0).
  const Vector in(bent[2] - bent[1]), out(bent[3] - bent[2]);
  EXPECT_NEAR(CrossProduct(in, out).Length(), 0.0, 1e-12);
}

TEST(BezierPolygon, CachedSplitStep) {
  LineArrayArray cache;
  Line poly = L({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
  double range[2] = {0, 1}, halves[4];
  // The split writes both half intervals to halves, stores both half polygons in the cache, and
  // narrows poly and range to the first half.
  poly.BezierSplitStep(cache, 0, 0, range, halves, 1, 1);
  EXPECT_TRUE(Near(Values(poly), {0, 0, 0, 0.5, 1, 0, 1, 1, 0}));
  EXPECT_TRUE(Near({halves[0], halves[1], halves[2], halves[3], range[0], range[1]}, {0, 0.5, 0.5, 1, 0, 0.5}));
  Line first(poly), second(poly);
  // Called with 3, the step loads a half stored by the earlier split, the last argument choosing
  // the first or the second. Both copies start as the left half, yet second ends as the right one,
  // so the result comes from the cache and not from the poles passed in.
  first.BezierSplitStep(cache, 0, 1, range, halves, 3, 1);
  EXPECT_TRUE(Near(Values(first), {0, 0, 0, 0.5, 1, 0, 1, 1, 0}));
  second.BezierSplitStep(cache, 0, 1, range, halves, 3, 2);
  EXPECT_TRUE(Near(Values(second), {1, 1, 0, 1.5, 1, 0, 2, 0, 0}));
  // The range follows the chosen half, so parameters stay tied to the original polygon.
  EXPECT_TRUE(Near({range[0], range[1]}, {0.5, 1}));
  // A split at a cached level reuses its entry.
  Line again = L({{0, 0, 0}, {0, 2, 0}, {0, 4, 0}});
  double r2[2] = {0, 1};
  again.BezierSplitStep(cache, 0, 1, r2, halves, 1, 1);
  // The cache still has one level, and its second half now belongs to the new polygon: (0, 2), (0,
  // 3), (0, 4). Halves of an earlier split have to be fetched before their level is split again.
  EXPECT_EQ(cache.count, 1);
  EXPECT_TRUE(Near(Values(*cache.At(0)->At(1)), {0, 2, 0, 0, 3, 0, 0, 4, 0}));
}

TEST(BezierPolygon, Flattening) {
  // A straight polygon gives its two ends; into a list with samples, only the end.
  ParamPointList samples;
  Line straight = L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  Vector range = vjtest::V({0, 1});
  straight.FlattenBezier(0.01, range, samples);
  SampledPolyline first(samples);
  EXPECT_EQ(first.points->rows, 2);
  Line again = L({{3, 0, 0}, {4, 0, 0}});
  // The second piece starts at the point and parameter where the first ended. That shared sample
  // is not stored twice, so the total is 2 + 1 rows.
  range = vjtest::V({1, 2});
  again.FlattenBezier(0.01, range, samples);
  SampledPolyline both(samples);
  EXPECT_EQ(both.points->rows, 3);

  // Curved polygons: samples in parameter order and within tol of the curve.
  for (bool rational : {false, true}) {
    Line cubic = rational ? L({{0, 0, 0, 1}, {2, 4, 0, 2}, {3, -3, 1, 0.5}, {4, 0, 0, 1}})
                          : L({{0, 0, 0}, {1, 2, 0}, {3, -3, 1}, {4, 0, 0}});
    QelNurbsCurve curve(cubic.dim, 4, 4);
    *curve.poles = cubic;
    // With Bezier knots the curve is the same cubic over 0 to 1, so it can serve as the reference
    // at each sample's parameter.
    curve.knots->SetBezier(4);
    ParamPointList out;
    Line work(cubic);
    Vector r = vjtest::V({0, 1});
    const double tol = 1e-3;
    work.FlattenBezier(tol, r, out);
    SampledPolyline s(out);
    // More rows than the four poles show that the polygon was really subdivided and not just
    // copied.
    ASSERT_GT(s.points->rows, 4);
    EXPECT_DOUBLE_EQ((*s.params)[0], 0.0);
    EXPECT_DOUBLE_EQ((*s.params)[s.params->Count() - 1], 1.0);
    for (int i = 0; i + 1 < s.points->rows; ++i) {
      // Strict order also rules out a repeated sample where two halves meet.
      EXPECT_LT((*s.params)[i], (*s.params)[i + 1]);
      Point on(3, 0.0);
      curve.Evaluate((*s.params)[i], on, nullptr, nullptr);
      // The samples lie on the curve itself up to rounding. The tolerance only applies to the
      // chords between them, which are checked next.
      EXPECT_LT(on.DistanceTo((*s.points)[i]), 1e-12);
      for (double f : {0.25, 0.5, 0.75}) {  // the chord stays near the curve between samples
        curve.Evaluate((*s.params)[i] + f * ((*s.params)[i + 1] - (*s.params)[i]), on, nullptr, nullptr);
        // Passing i limits the search to the chord from sample i to i + 1, and param2 of the
        // result is the distance. Searching all chords could hide a bad one behind a nearer
        // neighbour.
        const PointX near = s.points->ClosestPoint(on, i);
        EXPECT_LT(near.param2, 2.5 * tol);
      }
    }
  }
}

TEST(ClosestPoints, PointPolylineAndExtraction) {
  const Line l = L({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  // With -1 all segments are searched. The point is at distance 1 from both segments, and the tie
  // goes to the first, at its middle.
  const PointX c = l.ClosestPoint(P({1, 1, 0}), -1);
  EXPECT_EQ(c.index1, 0);
  EXPECT_DOUBLE_EQ(c.param1, 0.5);
  EXPECT_DOUBLE_EQ(c.param2, 1.0);
  const PointX clamped = L({{0, 0, 0}, {2, 0, 0}}).ClosestPoint(P({5, 0, 0}), 0);
  // The unclamped parameter would be 2.5. It is held at the end of the segment, and the distance
  // is measured from there: 5 - 2 = 3.
  EXPECT_DOUBLE_EQ(clamped.param1, 1.0);
  EXPECT_DOUBLE_EQ(clamped.param2, 3.0);

  const PointX apart = ClosestPolylinePoints(L({{0, 0, 0}, {1, 0, 0}}), L({{3, 0, 0}, {4, 0, 0}}), 0);
  // Here the first coordinate holds the distance, 3 - 1 = 2, and param1 and param2 are the
  // parameters on the two lines. In the result of ClosestPoint it is param2 that holds the
  // distance.
  EXPECT_DOUBLE_EQ(apart[0], 2.0);
  EXPECT_EQ(apart.index1, 0);
  EXPECT_DOUBLE_EQ(apart.param1, 1.0);
  EXPECT_DOUBLE_EQ(apart.param2, 0.0);
  const PointX crossing = ClosestPolylinePoints(L({{0, 0, 0}, {2, 0, 0}}), L({{1, -1, 0}, {1, 1, 0}}), 1);
  EXPECT_NEAR(crossing[0], 0.0, 1e-12);
  EXPECT_NEAR(crossing.param1, 0.5, 1e-12);
  EXPECT_NEAR(crossing.param2, 0.5, 1e-12);

  const Line three = L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // The last row repeats the first, which makes this line closed. Extracting from 2.5 to 0.5
  // therefore wraps past the end, and the shared corner (0, 0, 0) appears only once.
  const Line square = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  struct Case {
    const Line& line;
    double from, to;
    std::vector<double> out;
  } cases[] = {
      {three, 0.5, 1.5, {0.5, 0, 0, 1, 0, 0, 1.5, 0, 0}},
      {three, 1, 2, {1, 0, 0, 2, 0, 0}},
      {three, 1.5, 0.5, {1.5, 0, 0, 2, 0, 0}},
      {square, 2.5, 0.5, {0.5, 1, 0, 0, 1, 0, 0, 0, 0, 0.5, 0, 0}},
  };
  // On the open line a start beyond the end position cannot wrap, so 1.5 to 0.5 runs from 1.5 to
  // the last row. Limits that fall exactly on rows, such as 1 and 2, add no duplicates.
  for (const Case& k : cases) EXPECT_TRUE(Near(Values(k.line.Extract(k.from, k.to)), k.out)) << k.from;
  // The 5 counts points including both ends, so the spacing is 1/4.
  EXPECT_TRUE(Near(Values(L({{0, 0, 0}, {1, 0, 0}}).SubdivideSegment(0, 5)),
                   {0, 0, 0, 0.25, 0, 0, 0.5, 0, 0, 0.75, 0, 0, 1, 0, 0}));

  ParamPointList list;
  list.AppendCopy(ParamPoint(P({0, 0, 0}), 0.0));
  list.AppendCopy(ParamPoint(P({2, 0, 0}), 1.0));
  SampledPolyline s(list);
  // The two samples become three evenly spaced ones, and the parameters are interpolated along
  // with the points.
  s.ResampleSegment(3);
  EXPECT_TRUE(Near(Values(*s.points), {0, 0, 0, 1, 0, 0, 2, 0, 0}));
  EXPECT_TRUE(Near(Values(*s.params), {0, 0.5, 1}));
}
