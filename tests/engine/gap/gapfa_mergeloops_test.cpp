#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/adjacency_fixture.h"
#include "gap/gapfa.h"
#include "runtime/msg.h"

namespace {

class MergeLoopsTest : public AdjacencyFixture {
 protected:
  // A face whose trim square crosses the grid lines u = 1 and v = 1 once per
  // side, and a special curve crossing u = 1; both sampled at their corners.
  std::uint32_t Face(int style) {
    FaceCurves face{{{0.5, 0.5, 1.5, 0.5, 1.5, 1.5, 0.5, 1.5, 0.5, 0.5}}, style};
    const std::uint32_t o = Open({face});
    ObjectApproxContext& c = contexts_[o];
    auto& surface = const_cast<SceneSurface&>(c.surfaces[0]);
    // Tree style takes a length method; the grid style the parametric one.
    surface.approx.method = style == APPROX_STYLE_TREE ? ztAPPROX_LENGTH : ztAPPROX_PARAMETRIC;
    surface.approx.constants[0] = surface.approx.constants[1] = 2;
    Sample(o, 0, {Steps(0, 4, 4)});
    return o;
  }
};

TEST_F(MergeLoopsTest, GridStyleLoopsGainTheGridCrossingsAndTreeStyleLoopsStay) {
  struct Case {
    int style;
    std::uint32_t points;
  };
  for (const Case& k : {Case{APPROX_STYLE_GRID, 9}, Case{APPROX_STYLE_TREE, 5}}) {
    CloseAll();
    const std::uint32_t o = Face(k.style);
    gapfa_prepare_face_loops(0, nullptr, &contexts_[o], nullptr);
    ASSERT_NE(contexts_[o].polylines[0], nullptr);
    const VarArray& points = Points(o, 0, 0);
    EXPECT_EQ(points.num, k.points) << k.style;
    if (k.style != APPROX_STYLE_GRID) continue;
    EXPECT_DOUBLE_EQ(At(points, 1).u, 1.0);  // the crossing of u = 1 on the first side
    EXPECT_DOUBLE_EQ(At(points, 1).t, 0.5);
    EXPECT_EQ(contexts_[o].polylines[0][0].new_loop, 1);
  }
}

TEST_F(MergeLoopsTest, ANonGeometricFirstSurfaceRefinesNothing) {
  const std::uint32_t o = Face(APPROX_STYLE_GRID);
  const_cast<SceneSurface&>(contexts_[o].surfaces[0]).type = 2;
  MessageCapture capture;
  gapfa_prepare_face_loops(0, nullptr, &contexts_[o], nullptr);
  EXPECT_TRUE(capture.has_code(MSG_ERROR, 11));
  EXPECT_TRUE(capture.contains("is non-geometric, triangulation failed"));
  EXPECT_EQ(Points(o, 0, 0).num, 5u);
}

}  // namespace
