/*
 * Drives the adaptive subdivision of surfaces into shared grid lines (run) or a tree of cells per
 * patch (run_tree), and then the clipping of those cells to a face and their cutting into strips
 * by length. A scripted refinement test replaces the geometric one: it reads a sub-patch's corners
 * from its control net and asks wants_split whether to halve it. Tests compare the resulting lines
 * and count the leaves below the roots. In the tree tests the order is fixed: build the tree, clip
 * the cells, then refine by length. Several loops call TearDown and SetUp between cases, because a
 * grid holds one run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/gap/surfapprox_fixture.h"
#include "engine/gap/surfapprox_rowtests_double.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"

namespace {

// The sub-patch a test call sees: the surfaces' nets carry x = u, y = v.
struct SubPatch {
  double u0, u1, v0, v1;
};

bool (*wants_split)(const SubPatch&, int d) = nullptr;  // the scripted refinement test
int test_calls = 0;

// The first and last points of the first row give the u extent, and the first points of the first
// and last rows give the v extent. Status goes back unchanged, so no criterion counts as met and
// each sub-patch is asked again.
std::uint16_t scripted_test(const PatchNet* object, const PatchNet*, const PatchTest* test, std::uint16_t status,
                            std::int32_t* stop, int) {
  ++test_calls;
  const double* x = object->coord[0];
  const double* y = object->coord[1];
  SubPatch p{x[0], x[test->degree[0]], y[0], y[test->degree[1] * test->row_stride]};
  for (int d = 0; d < 2; ++d)
    if (stop[d] == 1 && wants_split(p, d)) stop[d] = 0;
  return status;
}

float seen_length = 0.0f;  // the length constant the last tree test saw

// Tests direction d alone: the other flag is masked to 0 in a copy, so the script is not asked
// about it, and just stop[d] is written back.
std::uint16_t scripted_tree_test(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                                 std::uint16_t status, std::int32_t* stop, int view_class) {
  seen_length = test->approx->constants[0];
  std::int32_t both[2] = {d == 0 ? stop[0] : 0, d == 1 ? stop[1] : 0};
  status = scripted_test(object, projected, test, status, both, view_class);
  stop[d] = both[d];
  return status;
}

// Sums the parameter areas of the leaves. The sum equals the area of the root when each split
// divides its cell without gap or overlap, which makes it a check on the cell bounds.
double leaf_area(const GridCell* cell) {
  if (cell->lower != nullptr) return leaf_area(cell->lower) + leaf_area(cell->upper);
  return (cell->u_max - cell->u_min) * (cell->v_max - cell->v_min);
}

std::uint32_t leaves(const GridCell* cell) {
  return cell->lower == nullptr ? 1 : leaves(cell->lower) + leaves(cell->upper);
}

class SubdivisionTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    row_script = {};
    test_calls = 0;
    // By default no patch wants a split, so refinement in a test comes from its own script, the
    // minimum subdivision or the rapid spacing.
    wants_split = [](const SubPatch&, int) { return false; };
    geozt_vararray_init(&grid_.u_lines, sizeof(GridLine));
    geozt_vararray_init(&grid_.v_lines, sizeof(GridLine));
    approx_.min_subdiv = 0;
    approx_.max_subdiv = 5;
  }
  void TearDown() override {
    gapis_free_cell_roots(grid_.roots, grid_.first_block, nu_);
    // This setting lives in a shared context and changes how a tree is built, so it must be back
    // at zero before the next case.
    gapzt_context()->rapid_spacing = 0.0f;
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
    // The pointers were freed above; an empty grid keeps the next SetUp from starting on stale
    // ones.
    grid_ = {};
    GapSceneFixture::TearDown();
  }
  int run(HandSurface& s) {
    SurfaceNet net;
    gapis_surface_net(&s.surface, s.scalars.data(), &net);
    return gapis_grid_patches(&net, scripted_test, &approx_, &view_, &grid_);
  }
  int run_tree(HandSurface& s, ParamRange range) {
    SurfaceNet net;
    gapis_surface_net(&s.surface, s.scalars.data(), &net);
    // TearDown frees this many rows of roots, so the count has to be stored before the tree
    // exists.
    nu_ = net.counts[0];
    geote_cell_list_start(&grid_);
    return gapis_tree_patches(&net, scripted_tree_test, &approx_, &view_, &grid_, &range);
  }
  std::uint32_t nu_ = 0;
  CellGrid grid_{};
  ApproxRecord approx_{};
  ApproxView view_{};
};

TEST_F(SubdivisionTest, MinimumSubdivisionHalvesEveryIntervalWithoutTests) {
  HandSurface s({0, 1, 2}, {0, 1}, 3, 3);
  // Two halvings cut each interval into quarters: 2 x 4 pieces in u by 4 in v make 32 sub-patches.
  // The script refuses splits, so these lines come from the minimum alone.
  approx_.min_subdiv = 2;
  ASSERT_EQ(run(s), 1);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(test_calls, 2 * 16);  // one test per sub-patch below the minimum, none above
}

TEST_F(SubdivisionTest, AHalvingOnePatchNeedsBecomesALineForItsWholeRow) {
  // Only the patch u in [0, 1] wants v halved down to quarters; the patch
  // beside it follows the shared v tree.
  HandSurface s({0, 1, 2}, {0, 1}, 1, 1);
  // The height 1 is halved to 0.5 and then to 0.25, where the strict comparison ends it. The
  // neighbour asks for nothing, but v lines run across both patches.
  wants_split = [](const SubPatch& p, int d) { return d == 1 && p.u1 <= 1.0 && p.v1 - p.v0 > 0.25; };
  ASSERT_EQ(run(s), 1);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
}

TEST_F(SubdivisionTest, LargeNetsUseTheChainedBufferAndGiveTheSameLines) {
  // Degrees 3 and 4 give 4 x 5 control points, one row more than the 4 x 4 that fit in fixed
  // storage.
  HandSurface s({0, 1}, {0, 1}, 3, 4);
  wants_split = [](const SubPatch& p, int d) { return d == 0 && p.u1 - p.u0 > 0.5; };
  ASSERT_EQ(run(s), 1);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 1}));
  EXPECT_EQ(row_script.buffers, 0);  // opened and freed
}

TEST_F(SubdivisionTest, TheMaximumIsLoweredToFitTheNodeLimitOrTheSurfaceIsRefused) {
  struct Case {
    int min, max;
    int result;
    int max_after;
    int level, number;
    const char* text;
  };
  // Sixty-five parameters make 64 patches in u. With minimum 0 the maximum can give way from 20 to
  // 19; with minimum 20 it cannot go lower, so the run fails and leaves max_subdiv as it was.
  const Case cases[] = {
      {0, 20, 1, 19, MSG_WARNING, 88, "max subdivision level reduced to 19"},
      {20, 20, 0, 20, MSG_ERROR, 75, "integer overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::vector<double> u;
    for (int i = 0; i < 65; ++i) u.push_back(i);
    HandSurface s(u, {0, 1}, 1, 1);
    approx_.min_subdiv = static_cast<std::int16_t>(c.min);
    approx_.max_subdiv = static_cast<std::int16_t>(c.max);
    MessageCapture capture;
    EXPECT_EQ(run(s), c.result);
    EXPECT_EQ(approx_.max_subdiv, c.max_after);
    ASSERT_EQ(capture.at(c.level).size(), 1u);
    EXPECT_TRUE(capture.has_code(c.level, c.number));
    EXPECT_EQ(capture.at(c.level)[0].text, c.text);
    geozt_vararray_free(&grid_.u_lines);
  }
}

TEST_F(SubdivisionTest, ADirectionWithOneParameterIsRefusedBeforeAnyStorage) {
  // One parameter bounds no interval, so there is no patch to refine and the run must return 0
  // before it makes lines or calls a test.
  HandSurface single({0}, {0, 1}, 1, 1);
  EXPECT_EQ(run(single), 0);
  EXPECT_EQ(grid_.u_lines.num + grid_.v_lines.num, 0u);
  EXPECT_EQ(test_calls, 0);
}

TEST_F(SubdivisionTest, MinimumSubdivisionOneSplitsEveryTreePatchOnceEachWay) {
  HandSurface s({0, 1, 2}, {0, 1}, 3, 3);
  approx_.min_subdiv = 1;
  ASSERT_EQ(run_tree(s, {0, 2, 0, 1}), 1);
  EXPECT_EQ(row_script.buffers_opened, 0);  // 4 x 4 control points live in fixed storage
  for (int i = 0; i < 2; ++i) {
    // The root is split in u and its children in v, which gives four leaves per patch.
    const GridCell* root = grid_.roots[i][0];
    EXPECT_EQ(root->direction, 0);
    EXPECT_EQ(root->lower->direction, 1);
    EXPECT_EQ(leaves(root), 4u);
  }
  EXPECT_EQ(leaves(grid_.roots[2][0]), 1u);  // the spare row
  // Splits inside a patch stay in its tree; unlike the grid method, they add no lines.
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 1, 2}));
}

TEST_F(SubdivisionTest, ATreePatchOutsideTheRangeGetsOnlyItsRoot) {
  HandSurface s({0, 1, 2}, {0, 1}, 1, 1);
  approx_.min_subdiv = 1;
  // The range ends 2e-9 before the second patch begins. That gap is enough to count as outside, so
  // even the minimum subdivision is not applied there.
  ASSERT_EQ(run_tree(s, {0, 1 - 2e-9, 0, 1}), 1);
  EXPECT_EQ(leaves(grid_.roots[0][0]), 4u);
  EXPECT_EQ(leaves(grid_.roots[1][0]), 1u);
}

TEST_F(SubdivisionTest, RapidSpacingBoundsTheLevelsAndScalesTheLengthForOneRun) {
  struct Case {
    int dv;
    bool warned;
  };
  for (const Case& c : {Case{3, false}, Case{4, true}}) {
    SCOPED_TRACE(c.dv);
    HandSurface s({0, 1}, {0, 1}, 3, c.dv);
    gapzt_context()->rapid_spacing = 1.0f;
    // Deliberately low: with rapid spacing on, this maximum must not limit the depth.
    approx_.max_subdiv = 2;
    approx_.constants[0] = 0.5f;
    // Only the sub-patch at the origin keeps asking, so each split adds one leaf, and 19 splits
    // make the 20 leaves expected below.
    wants_split = [](const SubPatch& p, int) { return p.u0 == 0.0 && p.v0 == 0.0; };  // one corner, ever deeper
    MessageCapture capture;
    ASSERT_EQ(run_tree(s, {0, 1, 0, 1}), 1);
    // The tests see ten times the constant, 0.5 x 10 = 5, while the record itself must hold 0.5
    // again after the run.
    EXPECT_EQ(seen_length, 5.0f);
    EXPECT_EQ(approx_.constants[0], 0.5f);
    EXPECT_EQ(leaves(grid_.roots[0][0]), 20u);  // split at level sums 2 ... 20, whatever the maximum
    EXPECT_EQ(capture.has_code(MSG_WARNING, 135), c.warned);
    // The 4 x 5 net needs a buffer and draws warning 135; the 4 x 4 net does neither.
    EXPECT_EQ(row_script.buffers_opened, c.warned ? 1 : 0);
    TearDown();
    SetUp();
  }
}

TEST_F(SubdivisionTest, CloseParametersGiveOneLineAndTheEmptyRowMovesBehind) {
  // Only the last patch, [1 + 1e-10, 2], is split (once, in u).
  HandSurface s({0, 1, 1 + 1e-10, 2}, {0, 1}, 1, 1);
  // The script sees net coordinates, which count patches and do not follow these parameters: the
  // last patch is [2, 3] and the middle one [1, 2]. So u0 > 1 picks the last one alone, and its
  // halves, 0.5 wide, are not split again.
  wants_split = [](const SubPatch& p, int d) { return d == 0 && p.u0 > 1.0 && p.u1 - p.u0 > 0.75; };
  ASSERT_EQ(run_tree(s, {0, 2, 0, 1}), 1);
  // Four parameters leave three lines, since 1 and 1 + 1e-10 are too close to be kept apart.
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(leaves(grid_.roots[0][0]), 1u);
  EXPECT_EQ(leaves(grid_.roots[1][0]), 2u);  // the last patch's tree, moved into the closed row
  EXPECT_EQ(leaves(grid_.roots[3][0]), 1u);  // the degenerate row, now behind the last
}

TEST_F(SubdivisionTest, ClippingKeepsOneLineBeyondTheFaceAndTheLeavesTileEveryCell) {
  HandSurface s({0, 1, 2}, {0, 1}, 1, 1);
  wants_split = [](const SubPatch& p, int) { return p.u0 < 0.5 && p.u1 - p.u0 > 0.25; };
  ASSERT_EQ(run_tree(s, {0.2, 1.8, 0, 1}), 1);
  ParamRange face{0.2, 1.8, 0.2, 0.8};
  gapis_clip_cell_grid(&grid_, grid_.roots, &face, 7);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 1}));
  for (std::uint32_t i = 0; i + 1 < grid_.u_lines.num; ++i) {
    const GridCell* root = grid_.roots[i][0];
    EXPECT_NEAR(leaf_area(root), (root->u_max - root->u_min) * (root->v_max - root->v_min), 1e-15);
  }
  EXPECT_GT(leaves(grid_.roots[0][0]), 1u);
}

TEST_F(SubdivisionTest, ClippingAFaceRangeOnTheLinesAddsSyntheticCellsAndMovesTheTrees) {
  // Only the patch [0, 1] is refined; after a line is put in front of the
  // u lines its tree is the second row's.
  HandSurface s({0, 1, 2}, {0, 1}, 1, 1);
  wants_split = [](const SubPatch& p, int d) { return d == 0 && p.u1 <= 1.0 && p.u1 - p.u0 > 0.5; };
  ASSERT_EQ(run_tree(s, {0, 2, 0, 1}), 1);
  ParamRange face{0, 1, 0, 1};
  gapis_clip_cell_grid(&grid_, grid_.roots, &face, 7);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{-1, 0, 1, 2}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{-1, 0, 1, 2}));
  EXPECT_EQ(leaves(grid_.roots[1][1]), 2u);
  // The added cell in the corner has no surface patch of its own and stays unsplit.
  EXPECT_EQ(leaves(grid_.roots[0][0]), 1u);
  EXPECT_DOUBLE_EQ(grid_.roots[1][1]->u_min, 0.0);
  EXPECT_DOUBLE_EQ(grid_.roots[1][1]->lower->u_max, 0.5);
}

TEST_F(SubdivisionTest, ClipMarginsFollowTheMode) {
  struct Case {
    std::vector<double> lines;
    ParamRange range;
    int mode;
    std::vector<double> u;
    bool empty_warning;
  };
  // In mode 7 an added line lies 1 beyond the range, so an empty list for [0.5, 0.7] gets -0.5 and
  // 1.7, with warning 33. Mode 11 takes its margin from the lines: 0.125 for the first list, and 1
  // for a single line, which has no spacing to measure.
  const Case cases[] = {
      {{0, 0.25, 1}, {0, 1, 0, 1}, 11, {-0.125, 0, 0.25, 1, 1.125}, false},
      {{0}, {0, 1, 0, 1}, 11, {-1, 0, 2}, false},  // one line: the margin takes its upper limit
      {{}, {0.5, 0.7, 0.5, 0.7}, 7, {-0.5, 1.7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u.size());
    CellGrid grid{};
    geozt_vararray_init(&grid.u_lines, sizeof(GridLine));
    geozt_vararray_init(&grid.v_lines, sizeof(GridLine));
    geozt_vararray_reserve(&grid.u_lines, 4);
    for (double x : c.lines) *geozt_vararray_at<GridLine>(&grid.u_lines, grid.u_lines.num++) = {x, 0};
    // The v lines -5 and 5 enclose each case's range already, so the cases differ in u alone.
    geozt_vararray_reserve(&grid.v_lines, 2);
    *geozt_vararray_at<GridLine>(&grid.v_lines, 0) = {-5, 0};
    *geozt_vararray_at<GridLine>(&grid.v_lines, 1) = {5, 0};
    grid.v_lines.num = 2;
    // Six by six cells leave room for the rows and columns that clipping adds; the longest result
    // here has five u lines.
    std::vector<GridCell> cells(36);
    std::vector<GridCell*> row_cells[6];
    GridCell** rows[6];
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) row_cells[i].push_back(&cells[i * 6 + j]);
      rows[i] = row_cells[i].data();
    }
    MessageCapture capture;
    gapis_clip_cell_grid(&grid, rows, &c.range, c.mode);
    EXPECT_EQ(line_values(grid.u_lines), c.u);
    EXPECT_EQ(capture.has_code(MSG_WARNING, 33), c.empty_warning);
    geozt_vararray_free(&grid.u_lines);
    geozt_vararray_free(&grid.v_lines);
  }
}

TEST_F(SubdivisionTest, RapidSpacingCutsLeavesIntoStripsOfAboutTheLength) {
  struct Case {
    double chord;
    float rapid;
    std::uint32_t strips;
  };
  // With length 1, a chord of 2.5 gives 2 strips and 2.6 gives 3, so the ratio is rounded to the
  // nearest count, with 2.5 going down. Zero spacing turns the cutting off.
  for (const Case& c : {Case{2.5, 1.0f, 2}, Case{2.6, 1.0f, 3}, Case{2.6, 0.0f, 1}}) {
    SCOPED_TRACE(c.chord);
    HandSurface s({0, 1}, {0, 1}, 1, 1);
    // Two u and two v parameters come first, so the x values start at index 4; entries 1 and 3 are
    // the right-hand points of the two rows.
    double* x = s.scalars.data() + 4;
    x[1] = x[3] = c.chord;  // the u side's chord; the v side's is 1
    ASSERT_EQ(run_tree(s, {0, 1, 0, 1}), 1);
    ParamRange face{0, 1, 0, 1};
    gapis_clip_cell_grid(&grid_, grid_.roots, &face, 7);
    // Set after the tree is built, because rapid spacing would otherwise change the subdivision as
    // well.
    gapzt_context()->rapid_spacing = c.rapid;
    approx_.constants[0] = 1.0f;
    gapis_refine_cells_by_length(&grid_, grid_.roots, &s.surface, s.scalars.data(), &approx_, nullptr, &face);
    // The face range lies on the lines, so clipping put a row and a column in front and the patch
    // is now at [1][1].
    const GridCell* cell = grid_.roots[1][1];
    EXPECT_EQ(leaves(cell), c.strips);
    // Areas are measured in parameters, so stretching the chord leaves the total at 1.
    EXPECT_NEAR(leaf_area(cell), 1.0, 1e-15);
    TearDown();
    SetUp();
  }
}

TEST_F(SubdivisionTest, AViewDependentLengthMeasuresTheProjectedChord) {
  struct Case {
    const char* name;
    double depth;
    std::uint8_t view_flags;
    std::uint32_t strips;
  };
  // A u chord of 2.6 with length 1 and focal distance 2: at depth 2 it spans
  // 2.6 lengths on screen, at depth 4 only 1.3; without view dependence the
  // depth does not matter.
  const Case cases[] = {
      {"near", 2, 1 | 2, 3},
      {"far", 4, 1 | 2, 1},
      {"far, not view-dependent", 4, 0, 3},
  };
  SceneCamera camera{};
  camera.focal = 2;
  camera.near_clip = 0.01f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandSurface s({0, 1}, {0, 1}, 1, 1);
    double* x = s.scalars.data() + 4;
    x[1] = x[3] = 2.6;
    double* z = x + 2 * s.surface.ctl_points;
    // The points are placed at negative z, so a depth of 4 means z = -4 in front of the camera.
    for (int k = 0; k < s.surface.ctl_points; ++k) z[k] = -c.depth;
    approx_.view_flags = 0;  // the subdivision itself is not under test
    ASSERT_EQ(run_tree(s, {0, 1, 0, 1}), 1);
    ParamRange face{0, 1, 0, 1};
    gapis_clip_cell_grid(&grid_, grid_.roots, &face, 7);
    gapzt_context()->rapid_spacing = 1.0f;
    approx_.constants[0] = 1.0f;
    approx_.view_flags = c.view_flags;
    ApproxView view{};
    view.camera = &camera;
    // The window is far wider than the patch, so the outcome depends on depth and not on
    // visibility.
    view.x_min = view.y_min = -100;
    view.x_max = view.y_max = 100;
    // Entries 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix; with the rest zero this is the
    // identity, and object space equals camera space.
    for (int k = 0; k < 4; ++k) view.matrix[k * 5] = 1;
    view.scale = 1;
    gapis_refine_cells_by_length(&grid_, grid_.roots, &s.surface, s.scalars.data(), &approx_, &view, &face);
    EXPECT_EQ(leaves(grid_.roots[1][1]), c.strips);
    TearDown();
    SetUp();
  }
}

}  // namespace
