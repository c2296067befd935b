/*
 * Checks yes-or-no and orientation tests on plane geometry: points on segments, segment crossings,
 * trim loops, polygon rings and parameter clamping. The point, segment and classification tests
 * are tables of coordinates with expected results. Loops and rings are circular linked lists built
 * from point lists, and the orientation tests then inspect the links to see whether the direction
 * was reversed. For loops and rings alike, -1 stands for counter-clockwise and 1 for clockwise.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geoco.h"

namespace {

// Base of the warning numbers; the tests add 3 for a loop that cannot be oriented and 5 for a
// degenerate polygon.
constexpr int kGapWarning = 92000;

TEST(PointOnSegment, ClosedSegmentTest) {
  struct Case {
    double a[2], b[2], p[2];
    int expected;
  };
  // Both end points count as on the segment. An offset of 1e-12 is accepted and one of 1e-3 is
  // not, so the tolerance lies between them.
  const Case cases[] = {
      {{0, 0}, {1, 0}, {0.5, 0}, 1},    {{0, 0}, {1, 0}, {1, 0}, 1},      {{0, 0}, {1, 0}, {1.5, 0}, 0},
      {{0, 0}, {1, 0}, {0.5, 1e-12}, 1}, {{0, 0}, {1, 0}, {0.5, 1e-3}, 0}, {{0, 0}, {0, 1}, {0, 1}, 1},
      {{0, 0}, {0, 1}, {0, -0.1}, 0},   {{2, 3}, {2, 3}, {7, 3}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geoco_point_on_segment_2d(c.a[0], c.a[1], c.b[0], c.b[1], c.p[0], c.p[1]), c.expected)
        << c.p[0] << ", " << c.p[1];
}

TEST(PointOnSegment, HalfLineTestWithToleranceFactor) {
  struct Case {
    double p[2], factor;
    int expected;
  };
  // The half-line starts at b = (1, 0), which is itself excluded, and runs through a = (0, 0) and
  // beyond: (-1, 0) is on it and (2, 0) is not. With factor 0.01 a distance of 0.04 is accepted
  // and 0.06 rejected.
  const Case cases[] = {
      {{-1, 0}, 0, 1}, {{2, 0}, 0, 0}, {{1, 0}, 0, 0}, {{0, 0}, 0, 1}, {{0.5, 0.04}, 0.01, 1}, {{0.5, 0.06}, 0.01, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geoco_point_on_segment(0, 0, 1, 0, c.p[0], c.p[1], c.factor), c.expected) << c.p[0] << ", " << c.p[1];
  EXPECT_EQ(geoco_point_on_segment(1, 1, 1, 1, 1, 1.5, 0), 0);
}

TEST(SegmentsIntersect, CrossingsTouchesOverlapsAndMisses) {
  struct Case {
    const char* name;
    double s[8];
    int expected;
  };
  // The first four numbers are one segment and the last four the other. The T-junction appears
  // twice with the segments swapped, since the answer must not depend on their order. In the near
  // miss the second segment stops at (0.6, 0.5), just before the diagonal.
  const Case cases[] = {
      {"crossing", {0, 0, 2, 2, 0, 2, 2, 0}, 1},
      {"shared end point", {0, 0, 1, 0, 1, 0, 2, 1}, 1},
      {"collinear apart", {0, 0, 1, 0, 2, 0, 3, 0}, 0},
      {"overlap", {0, 0, 2, 0, 1, 0, 3, 0}, 1},
      {"T-junction at b", {0, 0, 1, 0, 1, -1, 1, 1}, 1},
      {"T-junction reversed", {1, -1, 1, 1, 0, 0, 1, 0}, 1},
      {"parallel", {0, 0, 2, 0, 0, 1, 2, 1}, 0},
      {"near miss", {0, 0, 1, 1, 1, 0, 0.6, 0.5}, 0},
  };
  for (const Case& c : cases) {
    const double* s = c.s;
    EXPECT_EQ(geoco_segments_intersect(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.expected) << c.name;
  }
}

// Loops of LoopVertex built from point lists.
class LoopPredicateTest : public RuntimeFixture {
 protected:
  // The returned loop points into the fixture's pools, so it is usable until TearDown frees them.
  // The point list must not be empty, because the last vertex is taken as v[n - 1].
  TrimLoop Loop(const std::vector<std::pair<double, double>>& points) {
    auto n = static_cast<std::uint32_t>(points.size());
    LoopVertex* v = gapte_alloc_loop_vertices(&vertices_, &links_, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      v[i].u = points[i].first;
      v[i].v = points[i].second;
      v[i].links->next = &v[(i + 1) % n];
      // Adding n first keeps the unsigned index from wrapping: for i = 0 and n = 4 it gives 3.
      v[i].links->prev = &v[(i + n - 1) % n];
    }
    return {&v[0], nullptr, nullptr, nullptr, nullptr, &v[n - 1], n};
  }
  void TearDown() override {
    gapte_free_pool(&vertices_);
    gapte_free_pool(&links_);
  }
  LoopVertexPool* vertices_ = nullptr;
  LoopVertexPool* links_ = nullptr;
};

TEST_F(LoopPredicateTest, CrossingCountsOnTheUnitSquare) {
  TrimLoop square = Loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  struct Case {
    double u, v;
    int direction;
    std::uint32_t expected;
  };
  // From (1.5, 0.5) direction 0 meets both u = 1 and u = 0, so it looks towards smaller u. A point
  // on the side u = 1 still counts that side. The range in v is half open: v = 0 gives one
  // crossing and v = 1 gives none.
  const Case cases[] = {
      {0.5, 0.5, 1, 1}, {0.5, 0.5, 0, 1}, {1, 0.5, 1, 1}, {0.5, 0, 1, 1}, {0.5, 1, 1, 0}, {1.5, 0.5, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geoco_loop_crossing_count(&square, c.u, c.v, c.direction), c.expected) << c.u << ", " << c.v;
}

TEST_F(LoopPredicateTest, OrientingReversesACounterClockwiseSquare) {
  TrimLoop square = Loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  LoopVertex* first = square.first;
  LoopVertex* old_next = first->links->next;
  EXPECT_EQ(geoco_loop_orientation(&square), -1);
  EXPECT_EQ(geoco_orient_loop(&square, -1), 1);
  // The loop already had the requested orientation, so its links must be unchanged.
  EXPECT_EQ(first->links->next, old_next);
  // Reversing turns the order 0, 1, 2, 3 into 0, 3, 2, 1. The first vertex stays first, and its
  // old successor becomes both its predecessor and the last vertex.
  EXPECT_EQ(geoco_orient_loop(&square, 1), 1);
  EXPECT_EQ(geoco_loop_orientation(&square), 1);
  EXPECT_EQ(square.first, first);
  EXPECT_EQ(first->links->prev, old_next);
  EXPECT_EQ(square.last, old_next);
  EXPECT_EQ(square.last->links->next, first);
}

TEST_F(LoopPredicateTest, AFlatLoopCannotBeOriented) {
  MessageCapture capture;
  // Three points on one line enclose no area, so neither orientation applies and the call returns
  // 0.
  TrimLoop flat = Loop({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_EQ(geoco_orient_loop(&flat, 1), 0);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 3));
  EXPECT_TRUE(capture.contains("loop cannot be oriented"));
}

// Rings of PolygonRingVertex built from point lists.
struct Ring {
  explicit Ring(const std::vector<std::pair<double, double>>& points) : v(points.size()) {
    std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
      v[i].x = points[i].first;
      v[i].y = points[i].second;
      v[i].next = &v[(i + 1) % n];
      v[i].prev = &v[(i + n - 1) % n];
    }
  }
  // The next and prev pointers aim into this vector's storage. It must not be resized after
  // construction, and a copied Ring would still be linked to the original's vertices.
  std::vector<PolygonRingVertex> v;
};

TEST(PolygonRing, ClassificationTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    int convex, degenerate, orientation;
  };
  const Case cases[] = {
      {"counter-clockwise triangle", {{0, 0}, {1, 0}, {0, 1}}, 1, 0, -1},
      {"clockwise triangle", {{0, 0}, {0, 1}, {1, 0}}, 1, 0, 1},
      {"repeated vertex", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, 0, -1},
      {"three collinear", {{0, 0}, {1, 0}, {2, 0}, {1, 1}}, 0, 0, 0},
      {"spike", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, 1, 1, 0},
      {"concave", {{0, 0}, {2, 0}, {1, 0.5}, {2, 2}, {0, 2}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ring ring(c.points);
    // Start values no row expects, so an output left unwritten shows up as a mismatch.
    int convex = -7, degenerate = -7, orientation = -7;
    geoco_classify_polygon(&ring.v[0], &convex, &degenerate, &orientation);
    EXPECT_EQ(degenerate, c.degenerate);
    // A degenerate ring has its convexity ignored, and orientation is compared for convex,
    // non-degenerate rings alone. The values in the other rows are fillers.
    if (c.degenerate == 0) {
      EXPECT_EQ(convex, c.convex);
    }
    if (c.convex == 1 && c.degenerate == 0) {
      EXPECT_EQ(orientation, c.orientation);
    }
  }
}

class PolygonRingTest : public RuntimeFixture {};

TEST_F(PolygonRingTest, CoincidentVerticesAreADegeneratePolygon) {
  MessageCapture capture;
  // The vertices differ by at most about 5e-10 and count as one point.
  Ring ring({{0, 0}, {1e-10, 0}, {0, 5e-10}});
  int convex, degenerate, orientation;
  geoco_classify_polygon(&ring.v[0], &convex, &degenerate, &orientation);
  EXPECT_EQ(degenerate, 1);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 5));
  EXPECT_TRUE(capture.contains("degenerate polygon"));
}

TEST_F(PolygonRingTest, RingsAreOrientedOuterClockwiseHolesCounterClockwise) {
  Ring outer({{0, 0}, {4, 0}, {4, 4}, {0, 4}});  // counter-clockwise
  Ring hole({{1, 1}, {1, 2}, {2, 2}, {2, 1}});   // clockwise
  PolygonRing rings[2] = {{&outer.v[0], 4}, {&hole.v[0], 4}};
  EXPECT_EQ(geoco_orient_rings(rings, 2), 1);
  // Both rings started with the wrong direction, so the successor of vertex 0 changes from vertex
  // 1 to vertex 3.
  EXPECT_EQ(outer.v[0].next, &outer.v[3]);
  EXPECT_EQ(hole.v[0].next, &hole.v[3]);
  EXPECT_EQ(geoco_orient_ring(&outer.v[0], 1), 0);
  EXPECT_EQ(geoco_orient_ring(&outer.v[0], 5), 0);
}

TEST(ClampParams, NearValuesSnapFarOnesFail) {
  double values[3] = {-0.0005, 0.5, 1.0009};
  // The array wraps stack storage, so it must not be grown or passed to geozt_vararray_free.
  VarArray a{values, 3, 3, sizeof(double)};
  EXPECT_EQ(geoco_clamp_params(&a, 0, 1), 1);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[2], 1);
  double far[3] = {-0.0005, 1.002, 1.0001};
  VarArray b{far, 3, 3, sizeof(double)};
  EXPECT_EQ(geoco_clamp_params(&b, 0, 1), 0);
  // Clamping works in place and stops at the first value too far out: -0.0005 is already 0, 1.002
  // fails, and 1.0001 after it is left alone.
  EXPECT_EQ(far[0], 0);
  EXPECT_EQ(far[2], 1.0001);
}

}  // namespace
