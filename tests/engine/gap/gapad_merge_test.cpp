/*
 * Exercises the step that gives two touching curve approximations identical points along a
 * connection, and the arc length pieces beneath it. The merge tests open and sample two objects,
 * merge a connection written by hand or found by Detect, then read the polylines back and compare
 * points, or raw bytes where nothing may change. The arc length tests fill one MergeSide by hand
 * instead, so that table, inversion, positions and fold removal can be checked against results
 * worked out on paper. Objects take instances 100 and 101 in the order they are opened, and the
 * connections here rely on that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/gap/adjacency_fixture.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

// The loop runs counter-clockwise and its parameter advances by one per side, so t 1..2 climbs the
// right side and t 3..4 descends the left one. In Rect(1, 0.2, 2, 1.2), t = 3.2 is the point (1,
// 1).
std::vector<double> Rect(double u0, double v0, double u1, double v1) { return {u0, v0, u1, v0, u1, v1, u0, v1, u0, v0}; }

// The level is used twice, to search by and to form the message number; the text is looked up
// separately and must be present as well.
bool Has(const MessageCapture& capture, int level, int code, const char* text) {
  return capture.has(level, msg_number(level, MOD_GAPAD, code)) && capture.contains(text);
}

class MergeTest : public AdjacencyFixture {
 protected:
  // The density of `ts` decides the point counts the tests expect: n steps over the four sides put
  // n / 4 intervals on a shared edge.
  std::uint32_t Face(const std::vector<double>& loop, const std::vector<double>& ts, bool bicubic = false) {
    const std::uint32_t o = Open({FaceCurves{{loop}}}, bicubic);
    Sample(o, 0, {ts});
    return o;
  }
  // With null end points the merge takes them from side 0's curve at the ends of its range. `c` is
  // passed writable, so tests that compare it afterwards keep a copy.
  int Merge(FaceConnection* c, const double* start = nullptr, const double* end = nullptr) {
    return gapad_merge_connection(static_cast<std::uint32_t>(contexts_.size()), contexts_.data(), c, start, end);
  }
  // The points of side `side` of `c` inside its range, in the direction of the connection.
  std::vector<ApproxPoint> InRange(const FaceConnection& c, int side) {
    const double* r = side == 0 ? c.range1 : c.range2;
    const double lo = std::min(r[0], r[1]), hi = std::max(r[0], r[1]);
    // The object is chosen by side, not by the connection's instance, and its first polyline is
    // read whatever `c.curve` says. Side 0 must therefore be the object opened first, with a
    // single loop per face.
    const VarArray& points = Points(side == 0 ? 0 : 1, c.surface[side], 0);
    std::vector<ApproxPoint> out;
    for (std::uint32_t i = 0; i < points.num; ++i)
      if (At(points, i).t >= lo && At(points, i).t <= hi) out.push_back(At(points, i));
    // A decreasing range means that the curve runs against the connection. Reversing makes index i
    // name the same place on both sides.
    if (r[1] < r[0]) std::reverse(out.begin(), out.end());
    return out;
  }
  // Coordinates are compared for exact equality, since even a rounding difference would leave the
  // two faces with different edges. After a merge the two end points carry kind 3 and the points
  // between them kind 1.
  void ExpectSharedEdge(const FaceConnection& c, const double* start, const double* end) {
    const std::vector<ApproxPoint> a = InRange(c, 0), b = InRange(c, 1);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 2u);
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].x, b[i].x) << i;
      EXPECT_EQ(a[i].y, b[i].y) << i;
      EXPECT_EQ(a[i].z, b[i].z) << i;
      const bool at_end = i == 0 || i + 1 == a.size();
      EXPECT_EQ(a[i].kind, at_end ? 3 : 1) << i;
      EXPECT_EQ(b[i].kind, at_end ? 3 : 1) << i;
    }
    // Reads three doubles from x on, so it relies on x, y and z being adjacent in ApproxPoint;
    // `start` and `end` must not be null.
    EXPECT_EQ(std::memcmp(&a.front().x, start, sizeof(double) * 3), 0);
    EXPECT_EQ(std::memcmp(&a.back().x, end, sizeof(double) * 3), 0);
  }
  // Copies whole records, so a comparison also notices a changed parameter, kind or validity flag,
  // and a different length reveals added or removed points.
  std::vector<std::uint8_t> Bytes(std::uint32_t o) {
    const VarArray& p = Points(o, 0, 0);
    const auto* b = static_cast<const std::uint8_t*>(p.ar);
    return std::vector<std::uint8_t>(b, b + sizeof(ApproxPoint) * p.num);
  }
};

TEST_F(MergeTest, DetectedBicubicEdgeGetsTheSamePointsOnBothSides) {
  Face(Rect(0, 0, 0.5, 1), Steps(0, 4, 32), true);
  Face(Rect(0.5, 0, 1, 1), Steps(0, 4, 20), true);
  ASSERT_EQ(Detect(0.01), 1);
  ASSERT_EQ(connections_.num, 1u);
  DetectedConnection& d = Connection(0);
  ASSERT_EQ(Merge(&d.connection, d.start, d.end), 1);
  ExpectSharedEdge(d.connection, d.start, d.end);
  EXPECT_GE(InRange(d.connection, 0).size(), 9u);  // at least side 0's own points
}

TEST_F(MergeTest, GivenEndPointsEndTheSharedPointsInEitherDirection) {
  // Side 1's loop runs clockwise in the second case: its left side goes up
  // along side 0's right side instead of down.
  struct Case {
    std::vector<double> loop;
    double range2[2];
  };
  // Side 0 climbs from (1, 0) to (1, 1) over t 1..2. The first loop passes that edge downwards as
  // its last side, so climbing means 4 to 3; the second loop starts with it, hence 0 to 1.
  const Case cases[] = {
      {Rect(1, 0, 2, 1), {4, 3}},
      {{1, 0, 1, 1, 2, 1, 2, 0, 1, 0}, {0, 1}},
  };
  const double start[3] = {1, 0, 0}, end[3] = {1, 1, 0};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.range2[0]);
    CloseAll();
    Face(Rect(0, 0, 1, 1), Steps(0, 4, 12));
    Face(k.loop, Steps(0, 4, 20));
    FaceConnection c{{100, 101}, {0, 0}, {0, 0}, {1, 2}, {k.range2[0], k.range2[1]}};
    ASSERT_EQ(Merge(&c, start, end), 1);
    ExpectSharedEdge(c, start, end);
    EXPECT_EQ(InRange(c, 0).size(), 8u);  // 0, 0.2, 1/3, 0.4, 0.6, 2/3, 0.8, 1: both sides' steps
  }
}

TEST_F(MergeTest, InputConnectionsTakeTheirEndsFromSideZerosCurveAndSparseSidesGainEnds) {
  Face(Rect(0, 0, 1, 1), Steps(0, 4, 16));
  Face(Rect(1, 0.2, 2, 1.2), Steps(0, 4, 4));  // one point (t = 4) inside [3.2, 4]
  // Both ranges describe the edge from y = 1 down to y = 0.2: side 0 has y = t - 1, side 1 has y =
  // 4.2 - t. Side 1 has no sample at t = 3.2, so the merge has to insert that end.
  FaceConnection c{{100, 101}, {0, 0}, {0, 0}, {2, 1.2}, {3.2, 4}};
  ASSERT_EQ(Merge(&c), 1);
  const double start[3] = {1, 1, 0}, end[3] = {1, 0.2, 0};
  const std::vector<ApproxPoint> b = InRange(c, 1);
  ASSERT_GE(b.size(), 2u);
  EXPECT_NEAR(b.front().y, start[1], 1e-12);
  EXPECT_NEAR(b.back().y, end[1], 1e-12);
  EXPECT_EQ(InRange(c, 0).size(), b.size());
  EXPECT_NEAR(b.front().t, 3.2, 1e-6);
}

// Four steps per loop sample just the corners, so the shared edge has two positions and one
// interval. The flag on side 0 turns that interval into four, giving 5 points, and side 1 receives
// them too although its own flag is not set.
TEST_F(MergeTest, AFlaggedCurveContributesFourTimesThePositions) {
  for (int flagged : {0, 1}) {
    CloseAll();
    Face(Rect(0, 0, 1, 1), Steps(0, 4, 4));
    Face(Rect(1, 0, 2, 1), Steps(0, 4, 4));
    contexts_[0].curve_merge_flags[0] = flagged;
    FaceConnection c{{100, 101}, {0, 0}, {0, 0}, {2, 1}, {3, 4}};
    ASSERT_EQ(Merge(&c), 1);
    EXPECT_EQ(InRange(c, 0).size(), flagged ? 5u : 2u);
    EXPECT_EQ(InRange(c, 1).size(), InRange(c, 0).size());
  }
}

TEST_F(MergeTest, AConnectionShorterThanThePositionGapChangesNothing) {
  // Each side's range holds one point; the ends inserted for the merge go
  // again when the 5e-5 long positions span nothing.
  Face(Rect(0, 0, 1, 1), Steps(0, 4, 16));
  Face(Rect(1, 0, 2, 1), Steps(0, 4, 4));
  const std::vector<std::uint8_t> a = Bytes(0), b = Bytes(1);
  FaceConnection c{{100, 101}, {0, 0}, {0, 0}, {2, 2 - 5e-5}, {3, 3 + 5e-5}};
  const FaceConnection before = c;
  // Too short a connection counts as success, unlike the rejected ones, which return 0.
  EXPECT_EQ(Merge(&c), 1);
  EXPECT_EQ(Bytes(0), a);
  EXPECT_EQ(Bytes(1), b);
  EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
}

TEST_F(MergeTest, ConnectionsOutsideTheObjectsAreRejectedAndNothingChanges) {
  Face(Rect(0, 0, 1, 1), Steps(0, 4, 16));
  Face(Rect(1, 0, 2, 1), Steps(0, 4, 16));
  const std::vector<std::uint8_t> a = Bytes(0), b = Bytes(1);
  struct Case {
    FaceConnection connection;
    int level, code;
    const char* text;
  };
  // In order: an instance that was not opened, a face index beyond the object, a curve index
  // beyond the face, a range outside the loop's parameters 0..4, and both sides naming the same
  // curve. Only the unknown instance is an error; the others are warnings.
  const Case cases[] = {
      {{{100, 555}, {0, 0}, {0, 0}, {2, 1}, {3, 4}}, MSG_ERROR, 39, "retrieval of connection's geometry failed"},
      {{{100, 101}, {0, 7}, {0, 0}, {2, 1}, {3, 4}}, MSG_WARNING, 16, "invalid connection"},
      {{{100, 101}, {0, 0}, {0, 3}, {2, 1}, {3, 4}}, MSG_WARNING, 16, "invalid connection"},
      {{{100, 101}, {0, 0}, {0, 0}, {2, 1}, {5, 6}}, MSG_WARNING, 16, "invalid connection"},
      {{{100, 100}, {0, 0}, {0, 0}, {2, 1}, {3, 4}}, MSG_WARNING, 16, "invalid connection"},
  };
  for (const Case& k : cases) {
    // A new capture for each case keeps a message of an earlier case from satisfying a later
    // check.
    MessageCapture capture;
    FaceConnection c = k.connection;
    EXPECT_EQ(Merge(&c), 0);
    EXPECT_TRUE(Has(capture, k.level, k.code, k.text)) << k.code;
  }
  EXPECT_EQ(Bytes(0), a);
  EXPECT_EQ(Bytes(1), b);
}

TEST_F(MergeTest, AFailureOnSideOneLeavesBothSidesAndTheConnectionAsBefore) {
  Face(Rect(0, 0, 1, 1), Steps(0, 4, 16));
  Face(Rect(1, 0, 2, 1), Steps(0, 4, 16));
  // A point of side 1 with neither parameter nor (u, v) nor position.
  ApproxPoint& broken = *geozt_vararray_at<ApproxPoint>(&contexts_[1].polylines[0][0].points, 2);
  // Entry 2 was sampled at t = 0.5, outside the merged range 3..3.9, and still makes the merge
  // fail: points beyond the connection need usable data too.
  broken.t_valid = broken.uv_valid = broken.xyz_valid = 0;
  const std::vector<std::uint8_t> a = Bytes(0), b = Bytes(1);
  FaceConnection c{{100, 101}, {0, 0}, {0, 0}, {2, 1.1}, {3, 3.9}};
  const FaceConnection before = c;
  MessageCapture capture;
  EXPECT_EQ(Merge(&c), 0);
  EXPECT_TRUE(Has(capture, MSG_ERROR, 43, "Insufficient information for point in curve approximation"));
  // Side 0 has nothing wrong with it, so its unchanged bytes show that a merge takes effect on
  // both sides or on neither.
  EXPECT_EQ(Bytes(0), a);
  EXPECT_EQ(Bytes(1), b);
  EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
}

// A side over hand-made records: the plane x = u, y = v, z = 0 and a curve.
class ArcLengthTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    geoev_init_binomials();
    // Two control points per direction, with u varying fastest, make the surface map (u, v) to (u,
    // v, 0). Lengths in space therefore equal lengths in the parameter plane. The side only points
    // into the fixture's arrays, which stay owned by the fixture.
    side_.surface.degree[0] = side_.surface.degree[1] = 1;
    for (int k = 0; k < 3; ++k) side_.surface.coords[k] = plane_[k];
    side_.surface.dimension = 3;
    side_.surface.points = 4;
    side_.surface.params[0] = side_.surface.params[1] = unit_;
    side_.surface.counts[0] = side_.surface.counts[1] = 2;
    side_.curve.params = unit_;
    side_.curve.count = 2;
  }
  void TearDown() override {
    geozt_vararray_free(&side_.table);
    geozt_vararray_free(&side_.work);
  }
  // Adds the curve's shape to the parameters 0 and 1 from SetUp, which make it a single segment.
  // The third coordinate array is the weight.
  void QuarterCircle() {
    side_.curve.degree = 2;
    side_.curve.rational = 1;
    side_.curve.dimension = 3;
    side_.curve.points = 3;
    for (int k = 0; k < 3; ++k) side_.curve.coords[k] = circle_[k];
  }
  double unit_[2] = {0, 1};
  double plane_[3][4] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}};
  // Coordinates are stored multiplied by their weight: the middle entry is the control point (1,
  // 1) with weight √2/2. At t = 0.5 this gives 0.6036 / 0.8536 = 0.7071 for both u and v, a point
  // on the unit circle.
  double circle_[3][3] = {{1, std::numbers::sqrt2 / 2, 0}, {0, std::numbers::sqrt2 / 2, 1}, {1, std::numbers::sqrt2 / 2, 1}};
  // The braces zero the record, which matters because TearDown frees `table` and `work` even after
  // tests that never set them up.
  MergeSide side_{};
};

TEST_F(ArcLengthTest, AQuarterCircleMeasuresHalfPiAndInvertsAtItsMiddle) {
  QuarterCircle();
  const double directions[2][2] = {{0, 1}, {1, 0}};
  for (const auto& ends : directions) {
    geozt_vararray_free(&side_.table);
    ASSERT_EQ(gapad_arc_length_table(&side_, ends[0], ends[1]), 1);
    const ArcLengthEntry* first = geozt_vararray_at<ArcLengthEntry>(&side_.table, 0);
    const ArcLengthEntry* last = geozt_vararray_at<ArcLengthEntry>(&side_.table, side_.table.num - 1);
    // Which end of the table holds length 0 depends on the direction, so the larger of the two is
    // the total. The entries ascend in t either way.
    EXPECT_NEAR(std::max(first->s, last->s), std::numbers::pi / 2, std::numbers::pi / 2 * 1e-6);
    EXPECT_LT(first->t, last->t);
    double t = 0;
    // By symmetry half the length, π/4, lies at t = 0.5 from either end, so one expected value
    // serves both directions.
    ASSERT_EQ(InverseInterpolate(&side_.table, std::numbers::pi / 4, &t), 1);
    EXPECT_NEAR(t, 0.5, 1e-6);
  }
}

TEST_F(ArcLengthTest, PositionsFallTogetherAndStrayPointsFail) {
  // Two entries with equal length and parameter make the table the identity, so the positions
  // expected below can be read directly as the points' t. Space is reserved first because the
  // writes through `num++` do not grow the array.
  geozt_vararray_init(&side_.table, sizeof(ArcLengthEntry));
  geozt_vararray_reserve(&side_.table, 2);
  *geozt_vararray_at<ArcLengthEntry>(&side_.table, side_.table.num++) = ArcLengthEntry{0, 0, 1};
  *geozt_vararray_at<ArcLengthEntry>(&side_.table, side_.table.num++) = ArcLengthEntry{1, 1, 1};
  geozt_vararray_init(&side_.work, sizeof(ApproxPoint));
  geozt_vararray_reserve(&side_.work, 4);
  for (double t : {0.3, 0.30005, 0.7, 1.0}) geozt_vararray_at<ApproxPoint>(&side_.work, side_.work.num++)->t = t;
  side_.first = 0;
  side_.in_range = 4;
  VarArray positions;
  geozt_vararray_init(&positions, sizeof(double));
  // The last point at the side's end, within 1e-4 beyond it, 2e-4 beyond it.
  struct Case {
    double last_t;
    int ok;
  };
  // A point slightly past the end is pulled back to exactly 1.0, while one further out fails the
  // call with a warning. The list starts with 0 although no point lies there.
  for (const Case& k : {Case{1.0, 1}, Case{1.00005, 1}, Case{1.0002, 0}}) {
    SCOPED_TRACE(k.last_t);
    geozt_vararray_at<ApproxPoint>(&side_.work, 3)->t = k.last_t;
    positions.num = 0;
    MessageCapture capture;
    ASSERT_EQ(gapad_arc_length_positions(&side_, 1.0, &positions), k.ok);
    EXPECT_EQ(Has(capture, MSG_WARNING, 101, "merging with inexact arc length interpolation"), !k.ok);
    if (!k.ok) continue;
    const std::vector<double> kept(static_cast<double*>(positions.ar),
                                   static_cast<double*>(positions.ar) + positions.num);
    EXPECT_EQ(kept, (std::vector<double>{0, 0.3, 0.7, 1.0}));  // 0.30005 falls onto 0.3
  }

  VarArray first, second, merged;
  for (VarArray* v : {&first, &second, &merged}) geozt_vararray_init(v, sizeof(double));
  for (double x : {0.0, 0.5, 1.0}) {
    geozt_vararray_reserve(&first, 1);
    *geozt_vararray_at<double>(&first, first.num++) = x;
    geozt_vararray_reserve(&second, 1);
    *geozt_vararray_at<double>(&second, second.num++) = x == 0.5 ? 0.5 + 5e-7 : x;
  }
  gapad_merge_arc_length_positions(&first, &second, 1.0, &merged);
  ASSERT_EQ(merged.num, 3u);
  // The two middle values differ by 5e-7 and become one entry, which keeps the first list's 0.5.
  EXPECT_DOUBLE_EQ(*geozt_vararray_at<double>(&merged, 1), 0.5);
  second.num = 1;  // a list that spans nothing
  gapad_merge_arc_length_positions(&first, &second, 1.0, &merged);
  // `merged` still held three values from the previous call, so an empty result also shows that
  // old content is discarded.
  EXPECT_EQ(merged.num, 0u);
  for (VarArray* v : {&first, &second, &merged, &positions}) geozt_vararray_free(v);
}

TEST_F(ArcLengthTest, CollinearFoldsAreRemovedAndPointsBetweenKept) {
  struct Case {
    std::vector<std::array<double, 2>> points;  // x, y
    std::vector<double> kept_x;
  };
  // In the third case, removing (1, 1) leaves (0.5, 0.5) as the next turning point between (0, 0)
  // and (0.2, 0.2), so the check has to be repeated at the same place after a removal.
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {0.5, 0}, {2, 0}}, {0, 0.5, 2}},        // folds back at 1 along the line
      {{{0, 0}, {0.5, 0}, {1, 0}}, {0, 0.5, 1}},                // between its neighbours
      {{{0, 0}, {1, 1}, {0.5, 0.5}, {0.2, 0.2}}, {0, 0.2}},     // a diagonal fold, then one at its place
      {{{0, 0}, {1, 0}, {0.5, 0.1}}, {0, 1, 0.5}},              // a sharp turn, not along a line
  };
  for (const Case& k : cases) {
    VarArray points;
    geozt_vararray_init(&points, sizeof(ApproxPoint));
    geozt_vararray_reserve(&points, static_cast<std::uint32_t>(k.points.size()));
    for (const auto& xy : k.points) {
      ApproxPoint* p = geozt_vararray_at<ApproxPoint>(&points, points.num++);
      *p = ApproxPoint{};
      p->x = xy[0], p->y = xy[1];
    }
    gapad_remove_folded_points(&points);
    std::vector<double> xs;
    // Comparing x alone is enough, because no x value occurs twice within a case.
    for (std::uint32_t i = 0; i < points.num; ++i) xs.push_back(geozt_vararray_at<ApproxPoint>(&points, i)->x);
    EXPECT_EQ(xs, k.kept_x);
    geozt_vararray_free(&points);
  }
}

TEST_F(ArcLengthTest, AnArcLengthOutsideTheTableHasNoRoot) {
  geozt_vararray_init(&side_.table, sizeof(ArcLengthEntry));
  geozt_vararray_reserve(&side_.table, 2);
  *geozt_vararray_at<ArcLengthEntry>(&side_.table, side_.table.num++) = ArcLengthEntry{0, 0, 1};
  *geozt_vararray_at<ArcLengthEntry>(&side_.table, side_.table.num++) = ArcLengthEntry{1, 1, 1};
  MessageCapture capture;
  double t = -1;
  EXPECT_EQ(InverseInterpolate(&side_.table, 1.5, &t), 0);
  EXPECT_TRUE(Has(capture, MSG_ERROR, 41, "no root for inverse interpolation"));
  // The same table still answers a length inside its range of 0..1 after the failed lookup.
  ASSERT_EQ(InverseInterpolate(&side_.table, 0.25, &t), 1);
  EXPECT_NEAR(t, 0.25, 1e-6);
}

}  // namespace
