/*
 * Exercises the checks on a region's loops and points: finding extreme vertices, removing vertices
 * that lie too close, refusing or dropping bad loops, and moving a loop's start. The loops come
 * from TriangLoops, and the tests read back the return code, the loop records and the links.
 * TriangLoops leaves the extremes unset, so geote_loop_extremes runs before geote_clean_loop.
 * Tests that look for a warning push the driver's module first.
 */
#include <gtest/gtest.h>

#include "engine/support/runtime_fixture.h"
#include "gap/geost.h"
#include "gap/geote.h"
#include "gap/geote_region.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "triang_loops.h"

namespace {

constexpr int kGapWarning = 92000;

class TriangRegion : public RuntimeFixture {};

TEST_F(TriangRegion, ExtremesKeepTheFirstOfEqualVertices) {
  // The expected numbers are places in the point list. In the third case u = 2 occurs at points 1
  // and 2 and the earlier one is kept, while the lowest v, -1, belongs to the last point, which is
  // left over when points are taken in pairs.
  struct Case {
    const char* name;
    LoopPoints points;
    int min_u, max_u, min_v, max_v;
  } cases[] = {
      {"one vertex", {{1, 1}}, 0, 0, 0, 0},
      {"two vertices", {{1, 1}, {0, 2}}, 1, 0, 0, 1},
      {"pairs and an unpaired last", {{1, 1}, {2, 0}, {2, 3}, {0, 0}, {-1, 0}, {0.5, -1}}, 4, 1, 5, 2},
      {"ties keep the earlier", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 1, 0, 2},
  };
  for (const Case& c : cases) {
    TriangLoops loops({c.points});
    TrimLoop& loop = loops.loops[0];
    geote_loops_extremes(&loop, 1);
    const LoopVertex* base = loops.vertices[0].data();
    EXPECT_EQ(loop.min_u - base, c.min_u) << c.name;
    EXPECT_EQ(loop.max_u - base, c.max_u) << c.name;
    EXPECT_EQ(loop.min_v - base, c.min_v) << c.name;
    EXPECT_EQ(loop.max_v - base, c.max_v) << c.name;
  }
}

TEST_F(TriangRegion, SpecialPointsMayReachATenMillionthPastTheRange) {
  ModuleScope scope(MOD_GAPTE);  // the driver's module
  // The allowance is 1e-7 of the length in each direction. For u, of length 2, the limit is 2 +
  // 2e-7, so 2 + 1e-7 passes and 2 + 4e-7 fails; for v, of length 1, -2e-7 lies past -1e-7.
  const ParamRange range{0, 2, 0, 1};
  struct Case {
    double u, v;
    int result;
  } cases[] = {
      {2 + 0.5e-7 * 2, 0.5, 1},
      {2 + 2e-7 * 2, 0.5, 0},
      {1, -2e-7, 0},
      {0, 1, 1},
  };
  for (const Case& c : cases) {
    // The first point is in range, so the result depends on the second and the check has to look
    // at both.
    LoopVertex points[2] = {};
    points[0].u = 1;
    points[0].v = 0.5;
    points[1].u = c.u;
    points[1].v = c.v;
    MessageCapture capture;
    EXPECT_EQ(geote_check_special_points(&range, points, 2), c.result) << c.u << ", " << c.v;
    EXPECT_EQ(capture.has(MSG_WARNING, kGapWarning + 55), c.result == 0);
    if (c.result == 0) {
      EXPECT_TRUE(capture.contains("special point outside surface parameter range"));
    }
  }
}

TEST_F(TriangRegion, CleanUpRemovesNearVerticesWithinTheLoopsTolerance) {
  // A square of side w with a fifth vertex d below its top-left corner: it
  // goes when d is below the tolerance 0.005 w clamped to [3e-7, 0.005].
  const ParamRange range{-100, 100, -100, 100};
  // For w = 1 the tolerance is 0.005. For w = 1e-6 the product 5e-9 is raised to 3e-7, which lies
  // between the two distances tried, and for w = 10 the product 0.05 is lowered to 0.005.
  struct Case {
    double w, d;
    std::uint32_t count;
  } cases[] = {
      {1, 0.004, 4}, {1, 0.006, 5}, {1e-6, 2.5e-7, 4}, {1e-6, 3.5e-7, 5}, {10, 0.004, 4}, {10, 0.006, 5},
  };
  for (const Case& c : cases) {
    TriangLoops loops({{{0, 0}, {c.w, 0}, {c.w, c.w}, {0, c.w}, {0, c.w - c.d}}});
    TrimLoop& loop = loops.loops[0];
    geote_loop_extremes(&loop);
    EXPECT_EQ(geote_clean_loop(&loop, &range), 1);
    EXPECT_EQ(loop.count, c.count) << c.w << " " << c.d;
  }
}

TEST_F(TriangRegion, CleanUpKeepsHeldVerticesAndRefusesALine) {
  const ParamRange range{-100, 100, -100, 100};
  TriangLoops line({{{0, 0}, {1, 0}, {2, 0}}});
  geote_loop_extremes(&line.loops[0]);
  // Three points on a line bound no area, so the loop is refused.
  EXPECT_EQ(geote_clean_loop(&line.loops[0], &range), 0);

  // A fixed vertex with a free one 0.001 after it: the free one goes.
  TriangLoops held({{{0, 0}, {1, 0}, {1, 1}, {1.001, 1}, {0, 1}}});
  held.vertices[0][2].flags |= LV_FIXED;
  geote_loop_extremes(&held.loops[0]);
  EXPECT_EQ(geote_clean_loop(&held.loops[0], &range), 1);
  EXPECT_EQ(held.loops[0].count, 4u);
  // Removal relinks the ring from vertex 2 to vertex 4 and leaves the vertex array as it was.
  EXPECT_EQ(held.vertices[0][2].links->next, &held.vertices[0][4]);
  // The loop goes over the array and not the ring, so the removed vertex is checked for these bits
  // too.
  for (const LoopVertex& v : held.vertices[0]) EXPECT_EQ(v.flags & 0x8400000u, 0u);
}

TEST_F(TriangRegion, LoopChecksRefuseALineAndDropBadHoles) {
  ModuleScope scope(MOD_GAPTE);  // the driver's module
  const ParamRange range{-10, 10, -10, 10};
  // Both modes refuse the line, but only the strict one warns.
  for (int lenient : {0, 1}) {
    TriangLoops line({{{0, 0}, {1, 0}, {2, 0}}});
    std::uint32_t trims = 1, specials = 0;
    MessageCapture capture;
    EXPECT_EQ(geote_check_loops(line.loops.data(), &trims, nullptr, &specials, &range, lenient), 0);
    EXPECT_EQ(capture.has(MSG_WARNING, kGapWarning + 52), lenient == 0);
    if (lenient == 0) {
      EXPECT_TRUE(capture.contains("degenerate trimming loop"));
    }
  }
  // Hole 1 reaches below the trimming loop's lowest u; hole 2 is sound and
  // takes its place; the special curve is a line.
  TriangLoops region({{{0, 0}, {4, 0}, {4, 4}, {0, 4}},
                      {{-1, 1}, {-1, 2}, {1, 2}},
                      {{2, 2}, {2, 3}, {3, 3}},
                      {{1, 1}, {2, 1}, {3, 1}}});
  // The check reorders the array it gets, so it works on copies, and region.loops keeps the first
  // order to compare with.
  TrimLoop trims[3] = {region.loops[0], region.loops[1], region.loops[2]};
  TrimLoop special = region.loops[3];
  std::uint32_t trim_count = 3, special_count = 1;
  MessageCapture capture;
  EXPECT_EQ(geote_check_loops(trims, &trim_count, &special, &special_count, &range, 0), 1);
  EXPECT_EQ(trim_count, 2u);
  EXPECT_EQ(trims[1].first, region.loops[2].first);
  EXPECT_EQ(trims[2].first, region.loops[1].first) << "the dropped hole is kept behind the count";
  // A degenerate special curve is dropped with a warning, and unlike a degenerate trimming loop it
  // does not make the region fail.
  EXPECT_EQ(special_count, 0u);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 53));
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 54));
}

TEST_F(TriangRegion, LenientChecksMoveTheStartOffTheSurfaceBorder) {
  const ParamRange range{0, 4, 0, 4};
  // Vertex 3 at (2, 3) is the only one off the border of the range, so it becomes the start, and
  // vertex 2 before it becomes the end.
  TriangLoops loops({{{0, 0}, {4, 0}, {4, 4}, {2, 3}, {0, 4}}});
  std::uint32_t trims = 1, specials = 0;
  ASSERT_EQ(geote_check_loops(loops.loops.data(), &trims, nullptr, &specials, &range, 1), 1);
  EXPECT_EQ(loops.loops[0].first, &loops.vertices[0][3]);
  EXPECT_EQ(loops.loops[0].last, &loops.vertices[0][2]);
}

TEST(TriangMeshTriangle, OutsideIsTheBitWhateverTheEdgeKinds) {
  // 0x7F and 0x3F differ only in the bit 0x40, which shows that the six bits below it have no say.
  struct Case {
    std::uint8_t flags;
    bool outside;
  } cases[] = {{0x40, true}, {0x41, true}, {0x7F, true}, {0x3F, false}, {0x00, false}};
  for (const Case& c : cases) {
    MeshTriangle t{};
    t.edge_flags = c.flags;
    EXPECT_EQ(geote_triangle_outside(&t), c.outside) << int(c.flags);
  }
}

}  // namespace
