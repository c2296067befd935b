/*
 * Runs the curve approximation on whole face objects, from control points to the polylines of each
 * face. Open builds an object in the database, pins it, reads its face list, allocates the
 * per-face arrays and converts it, all into c_. gapcu_approximate_object_curves then fills the
 * polylines and their counts in c_, which Entry and Point read. TearDown undoes the steps of Open
 * in reverse order, with the unpinning last.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/adjacency_fixture.h"
#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"

namespace {

// Expected codes are this base plus a small number, such as 91030 for the illegal parameter range.
constexpr int kGapError = 91000;

// A linear Bezier trim curve through `uv` (u, v pairs) over 0, 1, 2, ...,
// approximated parametrically in grid style with one step per span.
SceneCurve LinearCurve(int type, int new_loop, const std::vector<double>& uv, std::vector<double>* scalars) {
  SceneCurve c = linear_curve(type, new_loop, uv, scalars);
  c.approx.method = ztAPPROX_PARAMETRIC;
  c.approx.style = APPROX_STYLE_GRID;
  c.approx.constants[0] = 1;
  c.approx.max_subdiv = 5;
  return c;
}

class ObjectCurvesTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
    // The test with several jobs sets this to 2 and leaves it so; every test here therefore starts
    // from 0.
    gapzt_context()->job_count = 0;
  }
  void TearDown() override {
    // Without a pinned object there is nothing to release.
    if (c_.object != nullptr) {
      gapzt_free_object_arrays(&c_);
      gapzt_release_face_list(&c_);
      zt_db_unpin(c_.object_tag);
    }
    GapSceneFixture::TearDown();
  }
  // One face over `rect` of the bilinear unit surface with `curves`.
  void Open(const std::vector<SceneCurve>& curves, const std::vector<double>& scalars,
            std::vector<double> rect = {0, 1, 0, 1}, int faces = 1) {
    FaceObjectSpec spec;
    spec.surfaces = {bilinear_surface(3, 1, &spec.surface_scalars)};
    spec.curves = curves;
    spec.curve_scalars = scalars;
    // The faces differ in nothing: each has the same rectangle and counts, and start indices left
    // at zero, so all share one surface and one curve list.
    for (int f = 0; f < faces; ++f) {
      ztFace face{};
      face.u_min = rect[0], face.u_max = rect[1], face.v_min = rect[2], face.v_max = rect[3];
      face.surfaces = 1;
      face.curves = static_cast<std::int32_t>(curves.size());
      face.approx.method = ztAPPROX_DEFTRIM;
      spec.faces.push_back(face);
    }
    // A curve picks its basis by position in this list: 0 is the linear one, 1 the quadratic one
    // that the arc below asks for.
    spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}, {ztBASIS_BEZIER, 2, 0, 0}};
    c_.object_tag = make_face_object(spec);
    c_.object = static_cast<const SceneObject*>(zt_db_access(c_.object_tag));
    ASSERT_EQ(gapzt_access_face_list(&c_), 1);
    gapzt_alloc_object_arrays(&c_);
    ASSERT_TRUE(gapcu_convert_face_object(&c_, &stats_));
  }
  const CurveApprox& Entry(std::uint32_t face, std::uint32_t k) { return c_.polylines[face][k]; }
  const ApproxPoint& Point(std::uint32_t face, std::uint32_t k, std::uint32_t i) {
    return *geozt_vararray_at<ApproxPoint>(&c_.polylines[face][k].points, i);
  }

  ObjectApproxContext c_{};
  TessStatistics stats_{};
};

// A hole has no outer boundary to lie in, so the face's rectangle is put before it as four curves
// of kind 0, giving 4 + 1 entries.
TEST_F(ObjectCurvesTest, AHoleAloneGetsTheFourSidesFirst) {
  std::vector<double> scalars;
  Open({LinearCurve(1, 1, {0.4, 0.4, 0.6, 0.4, 0.6, 0.6, 0.4, 0.4}, &scalars)}, scalars);
  gapcu_approximate_object_curves(0, &c_, &stats_, nullptr, 1);
  ASSERT_EQ(c_.polyline_counts[0], 5u);
  // The four sides form a single loop: the first starts it and the other three continue it.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Entry(0, k).kind, 0);
    EXPECT_EQ(Entry(0, k).new_loop, k == 0 ? 1 : 0);
  }
  EXPECT_EQ(Entry(0, 4).kind, 1);
  EXPECT_DOUBLE_EQ(Point(0, 1, 0).u, 1.0);  // the second side starts at (u max, v min)
  EXPECT_EQ(stats_.curves, 1u);
  // The hole has three spans of one step, hence four points. More than 8 means that the points of
  // the sides are counted too, although curves counts the hole alone.
  EXPECT_GT(stats_.curve_points, 8u);
}

TEST_F(ObjectCurvesTest, AFaceOffTheSurfaceRangeFailsWithNoPolylines) {
  // The rectangle [2, 3] does not meet the surface's range [0, 1] in either direction.
  Open({}, {}, {2, 3, 2, 3});
  MessageCapture capture;
  gapcu_approximate_object_curves(0, &c_, &stats_, nullptr, 1);
  EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 30));
  EXPECT_TRUE(capture.contains("illegal surface parameter range"));
  EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 2) || capture.has(MSG_ERROR, kGapError + 1));
  EXPECT_EQ(c_.polylines[0], nullptr);
  EXPECT_EQ(c_.polyline_counts[0], 0u);

  // The failed run left no polylines behind, so the same context can serve for a second run with
  // the face changed in place.
  ztFace& bare = const_cast<ztFace&>(c_.faces[0]);  // a face without a surface
  bare.surfaces = 0;
  capture.clear();
  gapcu_approximate_object_curves(0, &c_, &stats_, nullptr, 1);
  EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 2) || capture.has(MSG_ERROR, kGapError + 1));
  EXPECT_EQ(c_.polylines[0], nullptr);
}

TEST_F(ObjectCurvesTest, EdgeMergingUsesHalfTheDistanceAndSkipsDisplacedFaces) {
  std::vector<double> scalars;
  SceneCurve arc{};
  arc.type = 0;
  arc.new_loop = 1;
  arc.ctl_dim = 2;
  arc.degree = 2;
  arc.params = 2;
  arc.ctl_points = 3;
  arc.range_max = 1;
  arc.approx.method = ztAPPROX_PARAMETRIC;
  arc.approx.style = APPROX_STYLE_GRID;
  arc.first_scalar = 0;
  arc.basis = 1;
  // The first two scalars are the curve's parameters 0 and 1; the rest are the control points
  // (0.1, 0.5), (0.9, 0.1) and (0.9, 0.1).
  scalars = {0, 1, 0.1, 0.5, 0.9, 0.1, 0.9, 0.1};
  Open({arc}, scalars, {0, 1, 0, 1}, 2);
  // One flag per face: face 1 counts as displaced and must get no polylines from the merging run.
  std::int32_t displaced[2] = {0, 1};
  c_.displaced_faces = displaced;
  gapcu_approximate_object_curves(0.2, &c_, &stats_, nullptr, 1);
  // The flags are a local array, so the pointer is cleared before TearDown frees the object's
  // arrays.
  c_.displaced_faces = nullptr;
  ASSERT_NE(c_.polylines[0], nullptr);
  EXPECT_EQ(c_.polylines[1], nullptr);

  CurveEvalRecord record;
  gapcu_init_curve_eval(&record, 0, &c_.curves[0], c_.curve_scalars, &c_.bases->basis[1], nullptr, nullptr, nullptr);
  SurfaceEvalRecord surface;
  gapcu_init_surface_eval(&surface, &c_.surfaces[0], c_.surface_scalars, nullptr);
  // The reference result: the same arc approximated directly with a chord distance of 0.1, half of
  // the 0.2 given for merging. Equal point counts show that this distance replaced the arc's own
  // parametric method.
  ApproxRecord chord{};
  chord.method = ztAPPROX_CHORD;
  chord.constants[0] = 0.1f;
  chord.max_subdiv = 5;
  VarArray direct{};
  const double rect[4] = {0, 1, 0, 1};
  ASSERT_EQ(gapcu_approximate_curve(&record, &chord, &c_.view, &surface, rect, 0, 1, &direct), 1);
  ASSERT_EQ(c_.polyline_counts[0], 1u);
  EXPECT_EQ(Entry(0, 0).points.num, direct.num);
  // With only the two end points, the equal counts above would prove nothing about the distance.
  EXPECT_GT(direct.num, 2u);
  geozt_vararray_free(&direct);
}

TEST_F(ObjectCurvesTest, PointCurvesAndRectangleCorners) {
  std::vector<double> scalars;
  SceneCurve loop = LinearCurve(0, 1, {0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8, 0.2, 0.2}, &scalars);
  loop.approx.constants[0] = 2;  // two points per side
  SceneCurve point = LinearCurve(2, 0, {0.5, 0.5, 0.5, 0.5}, &scalars);
  Open({loop, point}, scalars);
  gapcu_approximate_object_curves(0, &c_, &stats_, nullptr, 1);
  ASSERT_EQ(c_.polyline_counts[0], 2u);
  const VarArray& corners = Entry(0, 0).points;
  // Four sides of two steps each, plus the closing point: 4 * 2 + 1 = 9.
  ASSERT_EQ(corners.num, 9u);
  // Even indices fall on the control points, where the direction turns; odd ones are the middles
  // of the sides and carry no corner flag.
  for (std::uint32_t i = 0; i < corners.num; ++i)
    EXPECT_EQ((Point(0, 0, i).kind & APPROX_CORNER) != 0, i % 2 == 0) << i;
  // Both control points of the point curve are equal, yet two points are kept, one for each end of
  // its parameter range.
  ASSERT_EQ(Entry(0, 1).points.num, 2u);
  EXPECT_EQ(Point(0, 1, 0).t, 0.0);
  EXPECT_EQ(Point(0, 1, 1).t, 1.0);
  EXPECT_EQ(Point(0, 1, 1).u, 0.5);
  EXPECT_EQ(Point(0, 1, 1).uv_valid, 1);
}

TEST_F(ObjectCurvesTest, SeveralJobsJoinTheLoopsOfAFace) {
  std::vector<double> scalars;
  // The three curves make one loop that runs out to u = -0.5, so it has to be both joined and cut
  // at u = 0.
  std::vector<SceneCurve> curves = {LinearCurve(0, 1, {-0.5, 0.2, 0.8, 0.2}, &scalars),
                                    LinearCurve(0, 0, {0.8, 0.2, 0.8, 0.8, -0.5, 0.8}, &scalars),
                                    LinearCurve(0, 0, {-0.5, 0.8, -0.5, 0.2}, &scalars)};
  Open(curves, scalars);
  gapzt_context()->job_count = 2;
  gapcu_approximate_object_curves(0, &c_, &stats_, nullptr, 2);
  // Joining moves the points into the first entry but removes no entry; the other two stay with
  // one point each.
  ASSERT_EQ(c_.polyline_counts[0], 3u);
  const VarArray& joined = Entry(0, 0).points;
  for (std::uint32_t i = 0; i < joined.num; ++i) EXPECT_GE(Point(0, 0, i).u, 0.0);
  EXPECT_EQ(Entry(0, 1).points.num, 1u);
  EXPECT_EQ(Entry(0, 2).points.num, 1u);
}

}  // namespace
