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

TEST(TriangMeshTriangle, OutsideIsTheBitWhateverTheEdgeKinds) {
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
