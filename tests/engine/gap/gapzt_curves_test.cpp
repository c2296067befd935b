/*
 * Covers two ends of curve preparation: packing finished polylines of space curves into one line
 * box item, and refusing objects whose data cannot be approximated. The packing test numbers its
 * points by x across the polylines, so point order, line indices and the table per space curve can
 * be checked as plain integers. The refusal test follows one missing scalar list through the chain
 * of errors it causes and then cleans up the partly filled context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"

namespace {

constexpr int kGapError = 91000;

class CurvePreparationTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
  }
};

// A polyline of `n` points numbered by x.
CurveApprox Polyline(std::uint32_t n, double first) {
  CurveApprox e{};
  geozt_vararray_init(&e.points, sizeof(ApproxPoint));
  // Room for n points is reserved up front, because the loop takes slots by raising num itself.
  // The caller owns the array and has to free it.
  geozt_vararray_reserve(&e.points, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ApproxPoint* p = geozt_vararray_at<ApproxPoint>(&e.points, e.points.num++);
    *p = ApproxPoint{};
    p->x = first + i;
  }
  return e;
}

TEST_F(CurvePreparationTest, SpaceCurvePolylinesBecomeOneLineBox) {
  CurveApprox first[1] = {Polyline(3, 0)};
  // Continues the numbering of the first polyline: x runs 0 to 2, then 3 to 4, then 5 to 8, so x
  // equals the point's index in the merged box.
  CurveApprox second[2] = {Polyline(2, 3), Polyline(4, 5)};
  CurveApprox* polylines[2] = {first, second};
  SceneSpaceCurve spacecurves[2] = {};
  spacecurves[0].curves = 1;
  spacecurves[1].curves = 2;
  SceneObject object{};
  object.label = 17;
  object.userdata = 0x42;
  Tag tag = 0;
  int counter = 0;
  gapzt_spacecurve_linebox(&tag, &counter, &object, polylines, 2, spacecurves);
  EXPECT_EQ(counter, 1);
  ASSERT_NE(tag, 0u);
  // Nine points of three floats take 108 bytes, twelve line entries 48 and two table rows of three
  // integers 24; with the 64 ahead of them that is 244.
  EXPECT_EQ(zt_db_size(tag), 64 + 12 * 9 + 4 * 12 + 12 * 2);
  const auto* box = static_cast<const SceneLineBox*>(zt_db_access(tag));
  EXPECT_EQ(box->label, 17);
  EXPECT_EQ(box->userdata, 0x42u);
  EXPECT_EQ(box->count_a, 9);
  EXPECT_EQ(box->curves, 3);
  EXPECT_EQ(box->spacecurves, 2);
  const char* body = reinterpret_cast<const char*>(box + 1);
  const auto* xyz = reinterpret_cast<const float*>(body);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(xyz[3 * i], static_cast<float>(i));
  // Both offsets count bytes from the end of the box record, not from its start.
  const auto* lines = reinterpret_cast<const std::int32_t*>(body + box->line_offset);
  // A line is its point count followed by its point indices, so three lines over nine points need
  // 3 + 9 = 12 entries.
  EXPECT_EQ(std::vector<std::int32_t>(lines, lines + 12), (std::vector<std::int32_t>{3, 0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8}));
  const auto* table = reinterpret_cast<const std::int32_t*>(body + box->table_offset);
  // A row holds the number of curves, their total points and where their lines start. The second
  // row has 2 curves, 2 + 4 = 6 points and start 4, just behind the entries 3, 0, 1, 2.
  EXPECT_EQ(std::vector<std::int32_t>(table, table + 6), (std::vector<std::int32_t>{1, 3, 0, 2, 6, 4}));
  zt_db_unpin(tag);
  for (CurveApprox* e : {&first[0], &second[0], &second[1]}) geozt_vararray_free(&e->points);
}

TEST_F(CurvePreparationTest, AFaceListWithoutSurfaceScalarsIsNotApproximated) {
  FaceObjectSpec spec;
  spec.surfaces = {bilinear_surface(3, 1, &spec.surface_scalars)};
  // Cleared after the surface was built, so the surface still refers to scalars the object does
  // not have.
  spec.surface_scalars.clear();
  ztFace face{};
  face.u_max = face.v_max = 1;
  face.surfaces = 1;
  spec.faces = {face};
  spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}};
  ObjectApproxContext c{};
  c.object_tag = make_face_object(spec);
  c.object = static_cast<const SceneObject*>(zt_db_access(c.object_tag));
  gapzt_alloc_object_arrays(&c);
  MessageCapture capture;
  TessStatistics stats{};
  EXPECT_EQ(gapzt_prepare_face_object_curves(&c, &stats, nullptr, 1), 0);
  std::vector<int> errors;
  for (const CapturedMessage& m : capture.at(MSG_ERROR)) errors.push_back(m.number - kGapError);
  // Comparing the whole sequence fixes the order and rules out further errors: 91023 for the
  // missing scalars comes first, then 91071 and 91007.
  EXPECT_EQ(errors, (std::vector<int>{23, 71, 7}));
  // The two spaces are part of the message text and have to match.
  EXPECT_TRUE(capture.contains("curve conversion and  approximation failed"));
  EXPECT_EQ(stats.curves, 0u);
  EXPECT_EQ(c.polylines[0], nullptr);
  gapzt_free_object_arrays(&c);
  gapzt_release_face_list(&c);
  zt_db_unpin(c.object_tag);

  ObjectApproxContext wrong{};
  SceneObject polygons{};
  wrong.object = &polygons;
  // The capture is reused, so the earlier errors are dropped before the next call is judged.
  capture.clear();
  EXPECT_EQ(gapzt_prepare_spacecurve_object_curves(&wrong, &stats), 0);
  EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 60));
}

}  // namespace
