// The surface subdivisions under a render abort, on the running engine
// whose abort flag they poll.
#include <gtest/gtest.h>

#include "engine/gap/surfapprox_fixture.h"
#include "engine/support/engine_fixture.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "runtime/par.h"
#include "scene/scncall1.h"

namespace {

class SurfaceAbortEngine : public EngineFixture {
 protected:
  // The hooks are installed once for the suite, before any test runs on the engine.
  static void SetUpTestSuite() { Install({scene_install_lib_hooks, gapzt_install_lib_hooks}); }
};

// The line arrays are initialised but hold nothing. Cell roots are not set up here, so a tree
// subdivision needs geote_cell_list_start as well.
CellGrid empty_grid() {
  CellGrid grid{};
  geozt_vararray_init(&grid.u_lines, sizeof(GridLine));
  geozt_vararray_init(&grid.v_lines, sizeof(GridLine));
  return grid;
}

void free_grid(CellGrid* grid) {
  geozt_vararray_free(&grid->u_lines);
  geozt_vararray_free(&grid->v_lines);
}

TEST_F(SurfaceAbortEngine, AnAbortEndsBothSubdivisionsAndRestoresTheLength) {
  RunOnEngine([] {
    HandSurface s({0, 1, 2}, {0, 1}, 3, 3);
    SurfaceNet net;
    gapis_surface_net(&s.surface, s.scalars.data(), &net);
    ApproxRecord approx{};
    approx.constants[0] = 0.5f;
    approx.max_subdiv = 5;
    ApproxView view{};
    ParamRange range{0, 2, 0, 1};
    gapzt_context()->rapid_spacing = 1.0f;
    zt_par_abort(1);
    const int aborted = zt_par_aborted();
    CellGrid tree = empty_grid();
    geote_cell_list_start(&tree);
    const int tree_result = gapis_tree_patches(&net, gapis_tree_test_distance_angle, &approx, &view, &tree, &range);
    // Read before the grid subdivision, which takes the same record, so a changed length can only
    // come from the tree call.
    const float length_after = approx.constants[0];
    CellGrid grid = empty_grid();
    const int grid_result = gapis_grid_patches(&net, gapis_grid_test_length, &approx, &view, &grid);
    // The outcomes are kept in locals, and the abort call and spacing reset come before the
    // expectations are evaluated.
    zt_par_abort(-2);
    gapzt_context()->rapid_spacing = 0.0f;
    EXPECT_NE(aborted, 0);
    EXPECT_EQ(tree_result, 0);
    EXPECT_EQ(tree.u_lines.num, 0u);
    EXPECT_EQ(length_after, 0.5f);
    EXPECT_EQ(grid_result, 0);
    // Only the tree had its cell list started, so only it has roots to release, and that happens
    // before its line arrays go.
    gapis_free_cell_roots(tree.roots, tree.first_block, net.counts[0]);
    free_grid(&tree);
    free_grid(&grid);
  });
}

}  // namespace
