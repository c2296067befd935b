#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gap/adjacency_fixture.h"
#include "gap/gapfa.h"
#include "gap/gapis.h"
#include "gap/gapte.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "scene/scnhooks.h"

namespace {

/// One hand-made polyline: kind, new-loop flag and (u, v) pairs, t = 0, 1, ...
struct Entry {
  int kind;
  int new_loop;
  std::vector<double> uv;
};

// The trim square crosses u = 1 and v = 1 once per side; the special curve
// crosses u = 1.
const Entry kSquare{0, 1, {0.5, 0.5, 1.5, 0.5, 1.5, 1.5, 0.5, 1.5, 0.5, 0.5}};
const Entry kSpecial{2, 1, {0.7, 0.6, 1.3, 0.6}};

Tag named = 0;
const char* name_of(Tag tag) { return tag == named ? "a" : nullptr; }

class MergeLoopsTest : public AdjacencyFixture {
 protected:
  void SetUp() override {
    AdjacencyFixture::SetUp();
    saved_lookup_ = scene_hooks().tag_lookup;
    scene_hooks().tag_lookup = name_of;
  }
  void TearDown() override {
    ChunkList* none = nullptr;
    gapte_free_region_work(&vertices_, &links_, loops_, nullptr, nullptr, nullptr, &none);
    if (closed_ != nullptr) zt_mem_int_release("", 0, closed_);
    ReleaseGrid();
    FreeCopies();
    scene_hooks().tag_lookup = saved_lookup_;
    AdjacencyFixture::TearDown();
  }

  /// A face object of `faces` faces over the plane [0, 2]², its surface in
  /// `style` and `method` (constants 2: one inner grid line each way in
  /// grid style, single-cell trees split only for the loops in tree style),
  /// each face's polylines `entries`. Result: the context's index.
  std::uint32_t Face(int style, int method, const std::vector<Entry>& entries, std::size_t faces = 1) {
    const std::uint32_t o = Open(std::vector<FaceCurves>(faces, FaceCurves{{kSquare.uv}, style}));
    ObjectApproxContext& c = contexts_[o];
    named = c.object_tag;
    auto& surface = const_cast<SceneSurface&>(c.surfaces[0]);
    surface.approx.method = method;
    surface.approx.constants[0] = surface.approx.constants[1] = 2;
    for (std::uint32_t f = 0; f < faces; ++f) SetPolylines(o, f, entries);
    return o;
  }

  void SetPolylines(std::uint32_t o, std::uint32_t f, const std::vector<Entry>& entries) {
    ObjectApproxContext& c = contexts_[o];
    gapcu_free_face_polylines(1, &c.polyline_counts[f], &c.polylines[f]);
    auto* lines = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) {
      lines[k].kind = entries[k].kind;
      lines[k].new_loop = entries[k].new_loop;
      geozt_vararray_init(&lines[k].points, sizeof(ApproxPoint));
      for (std::size_t j = 0; j < entries[k].uv.size() / 2; ++j) {
        ApproxPoint p{};
        p.u = entries[k].uv[2 * j];
        p.v = entries[k].uv[2 * j + 1];
        p.x = p.u, p.y = p.v;
        p.t = static_cast<double>(j);
        p.t_valid = p.uv_valid = p.xyz_valid = 1;
        geozt_vararray_reserve(&lines[k].points, 1);
        *geozt_vararray_at<ApproxPoint>(&lines[k].points, lines[k].points.num++) = p;
      }
    }
    c.polylines[f] = lines;
    c.polyline_counts[f] = static_cast<std::uint32_t>(entries.size());
  }

  /// Prepares face 0 of context o into copies_ with grid_ kept.
  void Prepare(std::uint32_t o) {
    const std::uint32_t count = contexts_[o].polyline_counts[0];
    copies_ = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * count));
    copy_count_ = count;
    for (std::uint32_t k = 0; k < count; ++k) geozt_vararray_init(&copies_[k].points, sizeof(ApproxPoint));
    grid_owner_ = &contexts_[o];
    gapfa_prepare_face_loops(0, &grid_, &contexts_[o], &copies_);
  }

  /// The loops of every entry of face 0 of context o as one region.
  void BuildLoops(std::uint32_t o) {
    gapfa_build_region_loops(&contexts_[o], 0, contexts_[o].polylines[0], contexts_[o].polyline_counts[0], &vertices_,
                             &links_, &loops_, &loop_count_, &special_count_, &closed_);
  }

  /// 1 when (u, v) lies on a side of the leaf of grid_ that holds it, or on
  /// a side of the leaf just below or left of it.
  bool OnLeafSide(double u, double v) {
    for (double du : {0.0, -1e-9})
      for (double dv : {0.0, -1e-9}) {
        std::uint32_t row, column;
        const GridCell* leaf = gapte_tree_leaf(&grid_, grid_.roots, u + du, v + dv, &row, &column);
        if (u == leaf->u_min || u == leaf->u_max || v == leaf->v_min || v == leaf->v_max) return true;
      }
    return false;
  }

  void ReleaseGrid() {
    if (grid_owner_ != nullptr)
      gapfa_release_face_grid(&grid_, static_cast<std::uint32_t>(grid_owner_->surfaces[0].u_params), nullptr, 1);
    grid_owner_ = nullptr;
  }
  void FreeCopies() {
    if (copies_ != nullptr) gapcu_free_face_polylines(1, &copy_count_, &copies_);
  }

  LoopVertexPool* vertices_ = nullptr;
  LoopVertexPool* links_ = nullptr;
  TrimLoop* loops_ = nullptr;
  int* closed_ = nullptr;
  std::uint32_t loop_count_ = 0, special_count_ = 0;
  CellGrid grid_{};
  ObjectApproxContext* grid_owner_ = nullptr;
  CurveApprox* copies_ = nullptr;
  std::uint32_t copy_count_ = 0;
  const char* (*saved_lookup_)(Tag) = nullptr;
};

// Trim square and special curve through every road: the grid style splits
// both at the lines u = 1 and v = 1; the tree style cuts the square where it
// leaves a leaf and copies the special curve as it is. A fine style goes the
// road the face's triangulation maps it to: grid for the parametric method,
// tree for length; a fine regular method is repaired to the fine default
// (warning 4), which goes the tree road.
TEST_F(MergeLoopsTest, EachStyleRefinesTheLoopsItsTriangulationWillMeet) {
  struct Case {
    int style;
    int method;
    std::uint32_t square, special;
    bool tree;
    int warning;
  };
  const Case cases[] = {
      {APPROX_STYLE_GRID, ztAPPROX_PARAMETRIC, 9, 3, false, 0},
      {APPROX_STYLE_TREE, ztAPPROX_LENGTH, 7, 2, true, 0},
      {4, ztAPPROX_LENGTH, 7, 2, true, 0},
      {6, ztAPPROX_LENGTH, 7, 2, true, 0},
      {4, ztAPPROX_PARAMETRIC, 9, 3, false, 0},
      {5, ztAPPROX_REGULAR, 7, 2, true, 4},
      {6, ztAPPROX_REGULAR_PERCENT, 7, 2, true, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "style " << k.style << " method " << k.method);
    MessageCapture capture;
    ReleaseGrid();
    FreeCopies();
    CloseAll();
    const std::uint32_t o = Face(k.style, k.method, {kSquare, kSpecial});
    geozt_vararray_at<ApproxPoint>(&contexts_[o].polylines[0][0].points, 1)->kind = APPROX_CORNER;
    Prepare(o);
    EXPECT_EQ(capture.at(MSG_WARNING).size(), k.warning != 0 ? 1u : 0u);
    if (k.warning != 0) {
      EXPECT_TRUE(capture.has_code(MSG_WARNING, k.warning));
    }
    EXPECT_EQ(copies_[0].kind, 0);
    EXPECT_EQ(copies_[0].new_loop, 1);
    EXPECT_EQ(copies_[1].kind, 2);
    ASSERT_EQ(copies_[0].points.num, k.square);
    ASSERT_EQ(copies_[1].points.num, k.special);
    const VarArray& square = copies_[0].points;
    // The first side's crossing of u = 1, halfway along its curve parameter.
    EXPECT_DOUBLE_EQ(At(square, 1).u, 1.0);
    EXPECT_DOUBLE_EQ(At(square, 1).t, 0.5);
    EXPECT_EQ(At(square, 1).xyz_valid, 0);
    // The entry's own points come back whole, evaluated position and kind
    // included.
    EXPECT_EQ(At(square, 2).kind, APPROX_CORNER);
    EXPECT_EQ(At(square, 2).xyz_valid, 1);
    EXPECT_DOUBLE_EQ(At(square, 2).x, 1.5);
    if (!k.tree) continue;
    ASSERT_NE(grid_.roots, nullptr);
    for (std::uint32_t j = 0; j < square.num; ++j)
      if (At(square, j).xyz_valid == 0) {
        EXPECT_TRUE(OnLeafSide(At(square, j).u, At(square, j).v)) << j;
      }
    for (std::uint32_t j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(At(copies_[1].points, j).u, kSpecial.uv[2 * j]);
  }
}

TEST_F(MergeLoopsTest, ATreeStyleFaceOfSpecialCurvesOnlyBuildsNoLoop) {
  const Entry second{2, 1, {0.2, 1.8, 1.8, 1.7}};
  const std::uint32_t o = Face(APPROX_STYLE_TREE, ztAPPROX_LENGTH, {kSpecial, second});
  loop_count_ = 7;
  BuildLoops(o);
  EXPECT_EQ(loop_count_, 0u);
  EXPECT_EQ(special_count_, 2u);
  EXPECT_EQ(loops_, nullptr);
  EXPECT_EQ(vertices_, nullptr);
  Prepare(o);
  for (std::uint32_t k = 0; k < 2; ++k) {
    const VarArray& copy = copies_[k].points;
    const VarArray& entry = contexts_[o].polylines[0][k].points;
    ASSERT_EQ(copy.num, entry.num) << k;
    for (std::uint32_t j = 0; j < copy.num; ++j) EXPECT_EQ(At(copy, j).u, At(entry, j).u);
  }
}

// The loops are numbered in loop order and know whether one entry closes
// them; a loop of two entries is open in each.
TEST_F(MergeLoopsTest, RegionLoopsAreNumberedAndKnowWhetherTheyClose) {
  const Entry first_half{0, 1, {0.5, 0.5, 1.5, 0.5, 1.5, 1.5}};
  const Entry second_half{0, 0, {1.5, 1.5, 0.5, 1.5, 0.5, 0.5}};
  const Entry hole{1, 1, {0.8, 0.8, 0.9, 0.8, 0.9, 0.9, 0.8, 0.8}};
  const std::uint32_t o = Face(APPROX_STYLE_TREE, ztAPPROX_LENGTH, {first_half, second_half, kSpecial, hole});
  BuildLoops(o);
  ASSERT_EQ(loop_count_, 3u);
  EXPECT_EQ(special_count_, 1u);
  const int closes[] = {0, 0, 1};
  const std::uint32_t counts[] = {3, 3, 4};
  const std::uint32_t kinds[] = {LV_TRIM, LV_TRIM, LV_HOLE};
  for (std::uint32_t l = 0; l < 3; ++l) {
    EXPECT_EQ(closed_[l], closes[l]) << l;
    ASSERT_EQ(loops_[l].count, counts[l]) << l;
    const LoopVertex* v = loops_[l].first;
    for (std::int32_t n = 0; n < static_cast<std::int32_t>(counts[l]); ++n, v = v->links->next) {
      EXPECT_EQ(v->index, n);
      EXPECT_NE(v->flags & kinds[l], 0u);
    }
  }
}

TEST_F(MergeLoopsTest, AnUnknownCurveKindIsReportedAndSkipped) {
  const Entry unknown{3, 1, {0.7, 0.8, 1.3, 0.8}};
  const std::uint32_t o = Face(APPROX_STYLE_TREE, ztAPPROX_LENGTH, {kSquare, unknown, kSpecial});
  MessageCapture capture;
  Prepare(o);
  EXPECT_TRUE(capture.has_code(MSG_WARNING, 25));
  EXPECT_TRUE(capture.contains("unknown curve type for face # 0 from object a"));
  EXPECT_EQ(copies_[1].kind, 3);
  EXPECT_EQ(copies_[1].points.num, 0u);
  EXPECT_EQ(copies_[0].points.num, 7u);
  EXPECT_EQ(copies_[2].points.num, 2u);
}

TEST_F(MergeLoopsTest, ANonGeometricFirstSurfaceLeavesCopiesAndGridEmpty) {
  const std::uint32_t o = Face(APPROX_STYLE_GRID, ztAPPROX_PARAMETRIC, {kSquare, kSpecial});
  const_cast<SceneSurface&>(contexts_[o].surfaces[0]).type = 2;
  MessageCapture capture;
  Prepare(o);
  EXPECT_TRUE(capture.has_code(MSG_ERROR, 11));
  EXPECT_TRUE(
      capture.contains("type of first surface in face # 0 from object a is non-geometric, triangulation failed"));
  for (std::uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(copies_[k].points.num, 0u);
    EXPECT_EQ(copies_[k].kind, 0);
    EXPECT_EQ(copies_[k].new_loop, 0);
  }
  EXPECT_EQ(grid_.u_lines.num, 0u);
  EXPECT_EQ(grid_.v_lines.num, 0u);
  EXPECT_EQ(grid_.roots, nullptr);
}

// A tree style whose method has no tree form cannot be approximated here;
// its loops still reach the face's triangulation, unrefined.
TEST_F(MergeLoopsTest, AFailedApproximationKeepsTheLoopsAsTheyAre) {
  const std::uint32_t o = Face(APPROX_STYLE_TREE, ztAPPROX_CHORD, {kSquare, kSpecial});
  MessageCapture capture;
  Prepare(o);
  EXPECT_TRUE(capture.has_code(MSG_WARNING, 20));
  EXPECT_TRUE(capture.has_code(MSG_WARNING, 21));
  EXPECT_EQ(copies_[0].kind, 0);
  EXPECT_EQ(copies_[0].new_loop, 1);
  EXPECT_EQ(copies_[0].points.num, 5u);
  EXPECT_EQ(copies_[1].points.num, 2u);
}

// The object pass: one 80-byte grid per face in face order, each clipped
// to its own face, and the refined copies in place of the polylines.
TEST_F(MergeLoopsTest, TheObjectPassKeepsOneGridPerFaceAndReplacesThePolylines) {
  const std::uint32_t o = Face(APPROX_STYLE_GRID, ztAPPROX_PARAMETRIC, {kSquare, kSpecial}, 3);
  ObjectApproxContext& c = contexts_[o];
  auto* faces = const_cast<ztFace*>(c.faces);
  // Lines 0, 1, 2 clipped to each face's u range keep one line beyond it
  // on either side.
  faces[1].u_max = faces[2].u_max = 1.75;
  faces[2].u_min = 0.5;
  const std::uint32_t u_lines[] = {5, 4, 3};
  VarArray patches{};
  EXPECT_EQ(gapfa_approximate_object(&c, nullptr, 11, &patches), 0u);
  ASSERT_EQ(patches.num, 3u);
  EXPECT_EQ(patches.elsize, 80u);
  for (std::uint32_t f = 0; f < 3; ++f) {
    CellGrid* grid = geozt_vararray_at<CellGrid>(&patches, f);
    EXPECT_EQ(grid->u_lines.num, u_lines[f]) << f;
    ASSERT_EQ(c.polyline_counts[f], 2u);
    EXPECT_EQ(Points(o, f, 0).num, 9u) << f;
    EXPECT_EQ(Points(o, f, 1).num, 3u) << f;
    gapfa_release_face_grid(grid, static_cast<std::uint32_t>(c.surfaces[0].u_params), nullptr, 1);
  }
  geozt_vararray_free(&patches);
}

}  // namespace
