/*
 * Runs ApproximateSurfaceStyle on a small bilinear surface and checks which route each style and
 * method takes, what it warns about and which grid lines it leaves. Each run fills grid_, so loops
 * must free and reset it before the next case, and TearDown frees whatever the last run left. The
 * tag lookup hook is replaced for the length of a test so that one known tag has a name. Expected
 * lines follow from the surface parameters, the two constants and the face range set in SetUp.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/gap/surfapprox_fixture.h"
#include "engine/gap/surfapprox_rowtests_double.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/scnhooks.h"

namespace {

Tag named = 0;
// Exactly one tag has a name. Another tag yields null, which is how the message cases reach the
// text without an object name.
const char* Lookup(Tag tag) { return tag == named ? "body1" : nullptr; }

class SurfaceDispatchTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    row_script = {};
    // The hook table is shared by the whole program, so the old entry is kept here and put back in
    // TearDown.
    saved_ = scene_hooks().tag_lookup;
    scene_hooks().tag_lookup = Lookup;
    named = 5;
    reset_grid();
    face_.u_min = 0.3;
    face_.u_max = 1.4;
    face_.v_min = 0.0;
    face_.v_max = 1.0;
    context_.displaced_faces = displaced_;
  }
  void TearDown() override {
    free_grid();
    scene_hooks().tag_lookup = saved_;
    GapSceneFixture::TearDown();
  }
  // Assigning an empty grid also drops the root and block pointers, so free_grid must come first
  // or the cells would be lost; the line arrays then need their element size again.
  void reset_grid() {
    grid_ = {};
    geozt_vararray_init(&grid_.u_lines, sizeof(GridLine));
    geozt_vararray_init(&grid_.v_lines, sizeof(GridLine));
  }
  void free_grid() {
    // The row count must match the tree that was built: three u parameters give two patch rows and
    // one spare row, hence nu_ is 3.
    gapis_free_cell_roots(grid_.roots, grid_.first_block, nu_);
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
  }
  int dispatch(int style, int method, int level = 0) {
    approx_.style = style;
    approx_.method = method;
    // For the regular method these mean 4 pieces in u and 1 in v, so the u range [0, 2] gets a
    // line every 0.5.
    approx_.constants[0] = 4.0f;
    approx_.constants[1] = 1.0f;
    return ApproximateSurfaceStyle(&face_, 3, &context_, &approx_, &surface_.surface, surface_.scalars.data(),
                                   &grid_, 7, level);
  }
  HandSurface surface_{{0, 1, 2}, {0, 1}, 1, 1};
  std::uint32_t nu_ = 3;
  ztFace face_{};
  ObjectApproxContext context_{};
  // Indexed by face number: entry 3 is set, so face 3 counts as displaced and face 2 does not.
  std::int32_t displaced_[4] = {0, 0, 0, 1};
  ApproxRecord approx_{};
  CellGrid grid_{};
  const char* (*saved_)(Tag) = nullptr;
};

TEST_F(SurfaceDispatchTest, UnsupportedTechniquesWarnThenNameTheFace) {
  struct Case {
    int style, method;
    int first;
    const char* first_text;
    int second;
    Tag object;
    const char* face_text;
  };
  const char* algebraic = "algebraic surface approximation technique not yet implemented";
  const char* invalid = "invalid surface approximation technique";
  const Case cases[] = {
      {APPROX_STYLE_GRID, 6, 22, algebraic, 24, 5, "surface approximation of face # 3 from object body1 failed"},
      {APPROX_STYLE_TREE, 6, 19, algebraic, 21, 5, "surface approximation of face # 3 from object body1 failed"},
      {APPROX_STYLE_GRID, 5, 23, invalid, 24, 0, "surface approximation of face # 3  failed"},
      {APPROX_STYLE_TREE, 0, 20, invalid, 21, 0, "surface approximation of face # 3  failed"},
      {APPROX_STYLE_TREE, 1, 20, invalid, 21, 0, "surface approximation of face # 3  failed"},
      {APPROX_STYLE_TREE, 8, 20, invalid, 21, 0, "surface approximation of face # 3  failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << " " << c.method);
    context_.object_tag = c.object;
    MessageCapture capture;
    EXPECT_EQ(dispatch(c.style, c.method), 0);
    auto warnings = capture.at(MSG_WARNING);
    // A refused technique gives exactly two warnings, the reason first and the face second; the
    // numbers differ between grid and tree although the texts agree.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text, c.first_text);
    EXPECT_EQ(warnings[1].text, c.face_text);
    EXPECT_TRUE(capture.has_code(MSG_WARNING, c.first));
    EXPECT_TRUE(capture.has_code(MSG_WARNING, c.second));
    free_grid();
    reset_grid();
  }
}

TEST_F(SurfaceDispatchTest, GridLinesAreClippedToTheFaceOrToTheWidenedPatch) {
  struct Case {
    int face;
    int level;
    std::vector<double> u;
  };
  // Regular lines 0, 0.5, 1, 1.5, 2 over the face u range [0.3, 1.4].
  const Case cases[] = {
      {3, 0, {0, 0.5, 1, 1.5}},           // a displaced whole face: its own range
      {3, 2, {-1, 0, 0.5, 1, 1.5, 2, 3}}, // a displaced uv patch: the enclosing parameters [0, 2]
      {2, 2, {0, 0.5, 1, 1.5}},           // a plain face's patch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.face << " " << c.level);
    approx_.style = APPROX_STYLE_GRID;
    approx_.method = ztAPPROX_REGULAR;
    approx_.constants[0] = 4.0f;
    approx_.constants[1] = 1.0f;
    // Called directly because dispatch() fixes the face number at 3, while these cases vary it.
    EXPECT_EQ(ApproximateSurfaceStyle(&face_, c.face, &context_, &approx_, &surface_.surface,
                                      surface_.scalars.data(), &grid_, 7, c.level),
              1);
    // Clipping keeps one line beyond each end. For [0.3, 1.4] those are 0 and 1.5, so 2 is
    // dropped; for [0, 2] the end lines lie on the limits, so -1 and 3 are added.
    EXPECT_EQ(line_values(grid_.u_lines), c.u);
    free_grid();
    reset_grid();
  }
}

TEST_F(SurfaceDispatchTest, DelaunayNeverFailsAndASmoothSurfaceIsNotClipped) {
  MessageCapture capture;
  // Method 0 is refused for the tree style, yet passes here, so this style does not depend on the
  // method.
  EXPECT_EQ(dispatch(APPROX_STYLE_DELAUNAY, 0), 1);
  EXPECT_EQ(grid_.u_lines.num + grid_.v_lines.num, 0u);
  EXPECT_TRUE(capture.messages().empty());
}

TEST_F(SurfaceDispatchTest, TheTreeStyleBuildsClipsAndBoundsItsCells) {
  approx_.min_subdiv = 1;
  EXPECT_EQ(dispatch(APPROX_STYLE_TREE, ztAPPROX_LENGTH), 1);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 1, 2}));
  // The face's v range [0, 1] ends on the outer v lines, so one line is added at each side. Its u
  // range [0.3, 1.4] lies inside [0, 2] and needs none, which puts the first patch at roots[0][1].
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{-1, 0, 1, 2}));
  const GridCell* cell = grid_.roots[0][1];
  EXPECT_DOUBLE_EQ(cell->u_min, 0.0);
  EXPECT_DOUBLE_EQ(cell->v_max, 1.0);
  EXPECT_NE(cell->lower, nullptr);  // minimum subdivision 1
}

}  // namespace
