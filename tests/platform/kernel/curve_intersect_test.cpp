/*
 * Checks the curve intersection call on pairs of edges whose meeting points can be worked out by
 * hand. Each test builds two edges, asks for their intersections, drains the returned linked list
 * into a vector and compares points and parameters. The search reads the global tolerance resabs
 * at the time of the call, so a test may change it and the fixture puts it back. The edges stay
 * with the test, which deletes them itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernel/api_topology.h"
#include "kernel/curve.h"
#include "kernel/intersect.h"
#include "platform/kernel/topology_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace topology_fixtures;

class CurveIntersectTest : public KernelEntityTest {
 protected:
  // GoogleTest runs this even after a failed ASSERT has left the test body early, so a changed
  // tolerance cannot leak into the next test.
  void TearDown() override {
    resabs = 1e-6;
    KernelEntityTest::TearDown();
  }
};

EDGE* segment(position a, position b) { return edge_from(make(1, {a, b}, {0, 0, 1, 1})); }

// Consumes the list: the nodes are deleted and the caller's pointer is left dangling. The copies
// still hold their old next pointers, so go through the vector by index and do not follow them.
std::vector<curve_curve_int> take(curve_curve_int* list) {
  std::vector<curve_curve_int> out;
  while (list) {
    // The link has to be read before the node is deleted.
    curve_curve_int* next = list->next;
    out.push_back(*list);
    delete list;
    list = next;
  }
  return out;
}

TEST_F(CurveIntersectTest, CrossingEdgesMeetOnceInsideBothRanges) {
  EDGE* a = edge_from(line_L());
  // Crosses the x axis at (1, 0, 0), halfway along both edges, hence 0.5 for each parameter.
  EDGE* b = segment({1, -1, 0}, {1, 1, 0});
  curve_curve_int* ints = nullptr;
  ASSERT_TRUE(api_intersect_curves(a, b, TRUE, ints).ok());
  const auto records = take(ints);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NEAR(records[0].param1, 0.5, 1e-9);
  EXPECT_NEAR(records[0].param2, 0.5, 1e-9);
  EXPECT_LT(dist(records[0].int_point, position(1, 0, 0)), 1e-9);
  EXPECT_FALSE(api_intersect_curves(a, nullptr, TRUE, ints).ok());
  // The pointer still held the address of a freed node after take, so null here means the failing
  // call itself reset its output.
  EXPECT_EQ(ints, nullptr);
  api_del_entity(a);
  api_del_entity(b);
}

TEST_F(CurveIntersectTest, TheCircleCutsTheAxisTwiceInParameterOrder) {
  EDGE* o = edge_from(circle_O());
  EDGE* axis = segment({-3, 0, 0}, {5, 0, 0});
  curve_curve_int* ints = nullptr;
  ASSERT_TRUE(api_intersect_curves(o, axis, TRUE, ints).ok());
  const auto records = take(ints);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_LT(records[0].param1, records[1].param1);
  // On y = 0 the circle (x - 1)^2 + (y - 1)^2 = 4 leaves (x - 1)^2 = 3, so x is about 2.732 or
  // -0.732. Records are ordered by the parameter on the first edge; either root may come first.
  const double root3 = std::sqrt(3.0);
  for (auto const& r : records) {
    const double x = r.int_point.x();
    EXPECT_TRUE(std::abs(x - (1 + root3)) < 1e-9 || std::abs(x - (1 - root3)) < 1e-9) << x;
    EXPECT_NEAR(r.int_point.y(), 0.0, 1e-9);
  }
  api_del_entity(o);
  api_del_entity(axis);
}

TEST_F(CurveIntersectTest, AStraightEdgeReportsItsOwnParameter) {
  // The line x = 1 + 2t, y = 0.5 with t in [-1, 2].
  EDGE* line =
      new EDGE(new VERTEX(new APOINT(-1, 0.5, 0)), new VERTEX(new APOINT(5, 0.5, 0)),
               new STRAIGHT(straight(position(1, 0.5, 0), unit_vector(1, 0, 0), 2.0)), FORWARD, 9, interval(-1, 2));
  // The height of this Bezier is 6t(1 - t), which equals 0.5 at t of about 0.092 and 0.908, so two
  // crossings are expected.
  EDGE* b = edge_from(bezier_B());
  curve_curve_int* ints = nullptr;
  ASSERT_TRUE(api_intersect_curves(line, b, TRUE, ints).ok());
  const auto records = take(ints);
  ASSERT_EQ(records.size(), 2u);
  for (auto const& r : records) {
    EXPECT_LT(dist(r.int_point, position(1 + 2 * r.param1, 0.5, 0)), 1e-9);
    EXPECT_LT(dist(r.int_point, edge_point(b, r.param2)), 1e-9);
  }
  api_del_entity(line);
  api_del_entity(b);
}

TEST_F(CurveIntersectTest, ACrossingAtTheSeamIsReportedOnce) {
  EDGE* o = edge_from(circle_O());
  // Passes through (3, 1, 0) at its middle. The circle reaches that point at both ends of its
  // range, so a search could find it twice.
  EDGE* cut = segment({2, 1, 0}, {4, 1, 0});
  curve_curve_int* ints = nullptr;
  ASSERT_TRUE(api_intersect_curves(o, cut, TRUE, ints).ok());
  const auto records = take(ints);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_LT(dist(records[0].int_point, position(3, 1, 0)), 1e-9);
  EXPECT_NEAR(records[0].param2, 0.5, 1e-9);
  api_del_entity(o);
  api_del_entity(cut);
}

TEST_F(CurveIntersectTest, AnOverlapGivesItsTwoEndsWithinTheCurrentResabs) {
  EDGE* a = edge_from(line_L());
  // Runs parallel to the first edge at a distance of 5e-4 and shares only x from 1 to 2 with it.
  // The gap counts as contact under a tolerance of 1e-3 but not under 1e-6.
  EDGE* b = segment({1, 5e-4, 0}, {3, 5e-4, 0});
  struct Case {
    double tol;
    std::size_t records;
  };
  for (Case c : {Case{1e-3, 2}, Case{1e-6, 0}}) {
    // Set before the call because the tolerance is not an argument.
    resabs = c.tol;
    curve_curve_int* ints = nullptr;
    ASSERT_TRUE(api_intersect_curves(a, b, TRUE, ints).ok());
    const auto records = take(ints);
    ASSERT_EQ(records.size(), c.records) << c.tol;
    if (c.records == 2) {
      EXPECT_NEAR(records[0].int_point.x(), 1.0, 1e-6);
      EXPECT_NEAR(records[1].int_point.x(), 2.0, 1e-6);
    }
  }
  api_del_entity(a);
  api_del_entity(b);
}

// A line edge over a vast range meets a curve where a short one does: the
// search keeps to the part of the line near the curve (over a range of
// 1e300 the extrema search would not end). The collinear line gives the
// two ends of the overlap, not the ends of the part searched.
TEST_F(CurveIntersectTest, ALineOverAVastRangeMeetsTheCurveOnce) {
  struct Case {
    const char* what;
    // A function rather than a curve, because each pass builds a fresh edge and deletes it again.
    bs3_curve (*curve)();
    unit_vector dir;
    position root;
    // Listed in the order of the records. The Bezier has x = 2 at t = 0.5, where its height is 6 *
    // 0.25 = 1.5.
    std::vector<position> expected;
  } cases[] = {{"crossing", bezier_B, unit_vector(0, 1, 0), position(2, -1, 0), {position(2, 1.5, 0)}},
               {"collinear", line_L, unit_vector(1, 0, 0), position(-5, 0, 0), {position(0, 0, 0), position(2, 0, 0)}},
               {"far away", bezier_B, unit_vector(0, 1, 0), position(50, 0, 0), {}}};
  for (Case const& k : cases) {
    // The short reach already covers the expected points, so both reaches must give the same
    // records.
    for (double reach : {10.0, 1e300}) {
      EDGE* curveEdge = edge_from(k.curve());
      // The edge has no vertices; its interval alone limits the line.
      EDGE* lineEdge =
          new EDGE(nullptr, nullptr, new STRAIGHT(straight(k.root, k.dir)), FORWARD, 9, interval(-reach, reach));
      curve_curve_int* ints = nullptr;
      ASSERT_TRUE(api_intersect_curves(curveEdge, lineEdge, TRUE, ints).ok()) << k.what << " " << reach;
      const auto records = take(ints);
      ASSERT_EQ(records.size(), k.expected.size()) << k.what << " " << reach;
      for (size_t i = 0; i < records.size(); ++i)
        EXPECT_LT(dist(records[i].int_point, k.expected[i]), 1e-9) << k.what << " " << reach << " #" << i;
      api_del_entity(curveEdge);
      api_del_entity(lineEdge);
    }
  }
}

}  // namespace
