/*
 * Checks the functions that lay out u and v grid lines: parametric, regular and Delaunay spacing,
 * the marking of kinks, and clipping to a parameter range. Each test builds a HandSurface or a
 * plain list of values, lets one function fill or change the lists in grid_, and compares values
 * and discontinuity flags. Loops free both lists after each case, since the next one fills them
 * afresh. The last test covers the wording of the face messages, with the tag lookup hook replaced
 * while it runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/gap/surfapprox_fixture.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"
#include "scene/scnhooks.h"

namespace {

class SurfaceLinesTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geozt_vararray_init(&grid_.u_lines, sizeof(GridLine));
    geozt_vararray_init(&grid_.v_lines, sizeof(GridLine));
  }
  void TearDown() override {
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
    GapSceneFixture::TearDown();
  }
  // Gives the discontinuity marks in line order, so that they can be compared beside line_values.
  static std::vector<int> flags(const VarArray& lines) {
    std::vector<int> out;
    for (std::uint32_t i = 0; i < lines.num; ++i)
      out.push_back(geozt_vararray_at<GridLine>(&lines, i)->discontinuity);
    return out;
  }
  // Each line is written with its discontinuity set to 1, so that a test can notice when the code
  // under test clears it. Lines are appended at num, and callers start from an empty list.
  void set_lines(VarArray* lines, const std::vector<double>& v) {
    geozt_vararray_reserve(lines, static_cast<std::uint32_t>(v.size()));
    for (double x : v) *geozt_vararray_at<GridLine>(lines, lines->num++) = {x, 1};
  }
  CellGrid grid_{};
  ApproxRecord approx_{};
};

TEST_F(SurfaceLinesTest, ParametricLinesSplitEveryIntervalByDegreeTimesConstant) {
  struct Case {
    float constant;
    std::vector<double> u;
  };
  // With degree 3 in u, a constant of 0.5 asks for 1.5 pieces and yields 2 per interval. Zero and
  // negative constants still leave one piece, so the surface's own parameters remain.
  const Case cases[] = {{0.5f, {0, 0.5, 1, 1.5, 2}}, {0.0f, {0, 1, 2}}, {-3.0f, {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constant);
    HandSurface s({0, 1, 2}, {0, 1}, 3, 1);
    approx_.constants[0] = c.constant;
    approx_.constants[1] = 0.0f;
    gapis_parametric_lines(&s.surface, s.scalars.data(), &approx_, &grid_);
    EXPECT_EQ(line_values(grid_.u_lines), c.u);
    EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 1}));
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
  }
}

TEST_F(SurfaceLinesTest, AHugeParametricConstantSaturatesInsteadOfWrapping) {
  HandSurface s({0, 1}, {0, 1}, 1, 1);
  // The product is far above the limit for one interval, so it is cut to kMaxLinesPerInterval
  // pieces. That many pieces have one more line than their number, and the last must land exactly
  // on the end parameter.
  approx_.constants[0] = 1e9f;
  gapis_parametric_lines(&s.surface, s.scalars.data(), &approx_, &grid_);
  EXPECT_EQ(grid_.u_lines.num, kMaxLinesPerInterval + 1);
  EXPECT_EQ(geozt_vararray_at<GridLine>(&grid_.u_lines, grid_.u_lines.num - 1)->value, 1.0);
}

TEST_F(SurfaceLinesTest, RegularLinesSpanTheRangeAndAKinkFlagsTheNextLine) {
  HandSurface s({0, 1.2, 2}, {0, 1}, 2, 1);
  // In degree 2 the columns 0 to 2 belong to the first segment and 2 to 4 to the second, so column
  // 2 is their shared point.
  s.kink_u_at_column(2);  // the control point of the boundary 1.2
  approx_.constants[0] = 4.0f;
  approx_.constants[1] = 1.0f;
  gapis_regular_lines(&s.surface, s.scalars.data(), &approx_, &grid_, 0, nullptr, nullptr);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
  EXPECT_EQ(flags(grid_.u_lines), (std::vector<int>{0, 0, 0, 1, 0}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 1}));
}

TEST_F(SurfaceLinesTest, RegularPercentCountsTheUnconvertedControlPoints) {
  // The stored surface: a B-spline of 10 knots and degree 3 in u (6 control
  // points) and a Bezier of 2 parameters and degree 1 in v (2 points).
  SceneSurface stored{};
  stored.u_params = 10;
  stored.v_params = 2;
  stored.u_basis = 0;
  stored.v_basis = 1;
  // The basis entries follow the list header in one block, so the storage is sized by hand for the
  // header and two entries.
  std::vector<std::uint8_t> bases_storage(sizeof(SceneBasisList) + 2 * sizeof(SceneBasis));
  auto* bases = reinterpret_cast<SceneBasisList*>(bases_storage.data());
  bases->bases = 2;
  bases->basis[0] = {ztBASIS_BSPLINE, 3, 0, 0};
  bases->basis[1] = {ztBASIS_BEZIER, 1, 0, 0};
  ztFace face{};
  ObjectApproxContext context{};
  context.surfaces = &stored;
  context.bases = bases;
  // The converted surface has 4 control points in u where the stored one has 6, so a count taken
  // from the wrong surface would show in the result.
  HandSurface s({0, 3}, {0, 1}, 3, 1);
  // Percentages here: 50 percent of the 6 stored points gives 3 pieces over [0, 3], and 100
  // percent of 2 points gives 2 pieces over [0, 1]. Taking the 4 converted points would have given
  // 2 pieces in u.
  approx_.constants[0] = 50.0f;
  approx_.constants[1] = 100.0f;
  gapis_regular_lines(&s.surface, s.scalars.data(), &approx_, &grid_, 1, &face, &context);
  EXPECT_EQ(line_values(grid_.u_lines), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 0.5, 1}));
}

TEST_F(SurfaceLinesTest, DelaunayLinesAreKeptOnlyForAKinkedSurface) {
  HandSurface smooth({0, 1, 2}, {0, 1}, 2, 1);
  gapis_delaunay_lines(&smooth.surface, smooth.scalars.data(), &grid_);
  EXPECT_EQ(grid_.u_lines.num, 0u);
  EXPECT_EQ(grid_.v_lines.num, 0u);
  // Beyond the zero count, no array may stay attached to the list.
  EXPECT_EQ(grid_.u_lines.ar, nullptr);

  HandSurface kinked({0, 1, 2}, {0, 1}, 2, 1);
  // Column 2 is the control point at parameter 1, the one inner boundary, so the middle line
  // carries the flag. The kink lies in u alone, yet the v lines are kept as well.
  kinked.kink_u_at_column(2);
  gapis_delaunay_lines(&kinked.surface, kinked.scalars.data(), &grid_);
  EXPECT_EQ(flags(grid_.u_lines), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(line_values(grid_.v_lines), (std::vector<double>{0, 1}));
}

TEST_F(SurfaceLinesTest, TreeMarkerFlagsTheLineOfTheSameIndexOnly) {
  HandSurface s({0, 1, 2}, {0, 1}, 2, 1);
  s.kink_u_at_column(2);
  SurfaceNet net;
  gapis_surface_net(&s.surface, s.scalars.data(), &net);
  set_lines(&grid_.u_lines, {0, 1, 2});
  // set_lines leaves the flags at 1; they are cleared so that the single mark made by the call can
  // be seen.
  for (std::uint32_t i = 0; i < 3; ++i) geozt_vararray_at<GridLine>(&grid_.u_lines, i)->discontinuity = 0;
  gapis_mark_tree_discontinuities(&grid_, &net);
  EXPECT_EQ(flags(grid_.u_lines), (std::vector<int>{0, 1, 0}));
}

TEST_F(SurfaceLinesTest, ClippingKeepsOneLineBeyondEachEndOfTheRange) {
  struct Case {
    std::vector<double> lines;
    ParamRange range;
    std::vector<double> clipped;
  };
  const Case cases[] = {
      {{0, 0.5, 1}, {0.2, 0.8, 0.2, 0.8}, {0, 0.5, 1}},
      {{0, 0.5, 1}, {0, 1, 0, 1}, {-1, 0, 0.5, 1, 2}},
      {{0, 1, 2, 3}, {1.5, 1.7, 1.5, 1.7}, {1, 2}},
      {{}, {0.5, 0.7, 0.5, 0.7}, {-0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipped.size());
    set_lines(&grid_.u_lines, c.lines);
    set_lines(&grid_.v_lines, c.lines);
    gapis_clip_lines_to_range(&grid_, &c.range);
    EXPECT_EQ(line_values(grid_.u_lines), c.clipped);
    EXPECT_EQ(line_values(grid_.v_lines), c.clipped);
    // set_lines wrote 1 here, so even in the first case, where no value changes, clipping has to
    // clear the mark of the last line.
    EXPECT_EQ(flags(grid_.u_lines).back(), 0);
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
  }
}

Tag named_object = 0;
const char* Lookup(Tag tag) { return tag == named_object ? "body1" : nullptr; }

TEST_F(SurfaceLinesTest, FaceMessagesNameTheObjectOrLeaveTwoBlanks) {
  auto saved = scene_hooks().tag_lookup;
  scene_hooks().tag_lookup = Lookup;
  named_object = 7;
  struct Case {
    int number;
    Tag object;
    int level;
    const char* text;  // null: nothing issued
  };
  // Tag 7 is the one the lookup knows; 9 and 0 have no name, which leaves two blanks in the text.
  // Numbers 22 and 12 have no face wording, and nothing may be issued for them.
  const Case cases[] = {
      {21, 7, MSG_WARNING, "surface approximation of face # 3 from object body1 failed"},
      {24, 9, MSG_WARNING, "surface approximation of face # 3  failed"},
      {25, 7, MSG_WARNING, "unknown curve type for face # 3 from object body1"},
      {83, 0, MSG_WARNING, "triangulation of face # 3  failed"},
      {44, 7, MSG_ERROR, "type of first surface in face # 3 from object body1 is non-geometric, triangulation failed"},
      {22, 7, MSG_WARNING, nullptr},
      {12, 7, MSG_ERROR, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    MessageCapture capture;
    if (c.level == MSG_ERROR) gapis_face_error(c.number, c.object, 3);
    else gapis_face_warning(c.number, c.object, 3);
    if (c.text == nullptr) {
      EXPECT_TRUE(capture.messages().empty());
      continue;
    }
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_TRUE(capture.has_code(c.level, c.number));
    EXPECT_EQ(capture.messages()[0].text, c.text);
  }
  scene_hooks().tag_lookup = saved;
}

}  // namespace
