/*
 * Checks how an object's lists are pinned into an approximation context, converted and released
 * again, and how a view window follows from camera data. The face tests build an object from a
 * spec, count the pins on its lists, run access, conversion and release on the context, and count
 * again, so a missing or surplus release shows up as a difference. The call order matters: the
 * object is pinned first, then its lists are accessed, then arrays are allocated, and teardown
 * runs backwards. The view test goes through the shared context instead and has to clear its
 * camera pointer itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

constexpr int kGapError = 91000;

class ObjectContextTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
  }
  // Weight 1 passes 3 as the first argument of the surface helper and any other weight passes 4,
  // so one builder serves the plain and the rational case. The helper fills the spec's own scalar
  // list, which is why the spec is built before the surface.
  static FaceObjectSpec OneFace(double weight) {
    FaceObjectSpec spec;
    spec.surfaces = {bilinear_surface(weight == 1 ? 3 : 4, weight, &spec.surface_scalars)};
    ztFace face{};
    face.u_max = face.v_max = 1;
    face.surfaces = 1;
    spec.faces = {face};
    spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}};
    return spec;
  }
  // Pins of every item the face list names, plus the object.
  static std::vector<std::uint32_t> Pins(Tag object_tag) {
    const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
    const ObjectFacesPart& p = object->faces;
    std::vector<std::uint32_t> pins;
    // A zero tag means the list is absent and gets a count of 0, which keeps the positions of two
    // snapshots comparable.
    for (Tag t : {p.face_list, p.surface_list, p.curve_list, p.surface_scalar_list, p.curve_scalar_list, p.basis_list})
      pins.push_back(t ? pin_count(t) : 0);
    zt_db_unpin(object_tag);
    return pins;
  }
};

TEST_F(ObjectContextTest, AFaceListIsPinnedConvertedAndReleasedExactly) {
  Tag object_tag = make_face_object(OneFace(2));
  // Taken before the object is pinned, so the final comparison needs both the list release and the
  // object unpin to have happened.
  std::vector<std::uint32_t> before = Pins(object_tag);
  ObjectApproxContext c{};
  c.object = static_cast<const SceneObject*>(zt_db_access(object_tag));
  c.object_tag = object_tag;
  ASSERT_EQ(gapzt_access_face_list(&c), 1);
  gapzt_alloc_object_arrays(&c);
  TessStatistics stats{};
  ASSERT_TRUE(gapcu_convert_face_object(&c, &stats));
  ASSERT_NE(c.converted_surfaces[0], nullptr);  // rational Bezier: weights multiplied in
  // After this step the surface indexes its own scalar array from 0, which is why form->scalars is
  // passed with it below.
  gapcu_standalone_surfaces(&c);
  const BezierForm* form = c.converted_surfaces[0];
  EXPECT_EQ(form->surface.first_scalar, 0);
  EXPECT_EQ(form->surface.ctl_points, 4);
  SurfaceEvalRecord scene, converted;
  gapcu_init_surface_eval(&scene, &c.surfaces[0], c.surface_scalars, nullptr);
  gapcu_init_surface_eval(&converted, &form->surface, form->scalars, nullptr);
  std::uint32_t s1[2] = {0, 0}, s2[2] = {0, 0};
  const double uv[2] = {0.25, 0.75};
  double a[3], b[3];
  // The rational flag is 0 here because the scene keeps Cartesian positions beside the weights,
  // while the converted surface carries multiplied weights and needs the division.
  geoev_eval_surface(uv, a, scene.coords, 0, scene.degree, scene.params, scene.counts, s1);  // Cartesian data
  geoev_eval_surface(uv, b, converted.coords, converted.rational, converted.degree, converted.params,
                     converted.counts, s2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-15);
  // Frees the conversion results and resets the pointer while the lists are still pinned; the pins
  // go afterwards.
  gapzt_free_object_arrays(&c);
  EXPECT_EQ(c.converted_surfaces, nullptr);
  gapzt_release_face_list(&c);
  zt_db_unpin(object_tag);
  EXPECT_EQ(Pins(object_tag), before);
}

TEST_F(ObjectContextTest, FaceListChecksStopAtTheFirstFaultAndReleaseWhatWasPinned) {
  struct Case {
    const char* name;
    int code;
  };
  FaceObjectSpec no_scalars = OneFace(1);
  no_scalars.surface_scalars.clear();
  SceneCurve curve{};
  no_scalars.curves = {curve};
  no_scalars.curve_scalars = {0.0};
  FaceObjectSpec no_faces = OneFace(1);
  no_faces.faces.clear();
  FaceObjectSpec no_bases = OneFace(1);
  no_bases.bases.clear();
  // Each number is added to the base, so a face object without surface scalars must report 91023.
  const std::pair<FaceObjectSpec, int> cases[] = {{no_scalars, 23}, {no_faces, 17}, {no_bases, 26}};
  for (const auto& [spec, code] : cases) {
    SCOPED_TRACE(code);
    Tag object_tag = make_face_object(spec);
    std::vector<std::uint32_t> before = Pins(object_tag);
    ObjectApproxContext c{};
    c.object = static_cast<const SceneObject*>(zt_db_access(object_tag));
    MessageCapture capture;
    EXPECT_EQ(gapzt_access_face_list(&c), 0);
    EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + code));
    // Release is called even though access returned 0, so it has to cope with a context that is
    // only partly pinned.
    gapzt_release_face_list(&c);
    zt_db_unpin(object_tag);
    EXPECT_EQ(Pins(object_tag), before);
  }
}

TEST_F(ObjectContextTest, SpaceCurvesNeedTheirInstanceAndMayBeEmpty) {
  SceneCurve curve{};
  curve.type = 3;
  curve.ctl_dim = 3;
  curve.degree = 1;
  curve.params = 2;
  curve.ctl_points = 2;
  // The eight scalars are two parameters followed by six coordinates stored axis by axis: x 0 and
  // 1, then y 0 and 0, then z 0 and 0.
  Tag object_tag = make_spacecurve_object({curve}, {0, 1, 0, 1, 0, 0, 0, 0}, {{ztBASIS_BEZIER, 1, 0, 0}});
  ObjectApproxContext c{};
  c.object = static_cast<const SceneObject*>(zt_db_access(object_tag));
  {
    MessageCapture capture;
    EXPECT_EQ(gapzt_access_spacecurve_list(&c), 0);
    EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 68));
  }
  EXPECT_NE(c.bases, nullptr);  // everything else was pinned
  EXPECT_NE(c.curve_scalars, nullptr);
  gapzt_release_spacecurve_list(&c);
  EXPECT_EQ(c.bases, nullptr);
  zt_db_unpin(object_tag);

  // This object lives on the stack and has no lists; conversion still returns 1, reports 91070 and
  // leaves the converted array null.
  SceneObject empty{};
  empty.kind = OBJECT_SPACECURVES;
  ObjectApproxContext e{};
  e.object = &empty;
  MessageCapture capture;
  EXPECT_EQ(gapcu_convert_spacecurve_object(&e, nullptr), 1);
  EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 70));
  EXPECT_EQ(e.converted_curves, nullptr);
}

TEST_F(ObjectContextTest, ViewWindowFromTheCamera) {
  SceneCamera camera{};
  camera.focal = 2;
  camera.aperture = 1;
  camera.aspect = 4.0f / 3;
  camera.x_resolution = 640;
  camera.y_resolution = 480;
  GapContext* gap = gapzt_context();
  // The shared context borrows the address of a local camera, so it must be reset before this test
  // returns.
  gap->camera = &camera;
  gap->object_space = 0;
  ApproxView view;
  gapzt_setup_view(0, &view);
  EXPECT_EQ(view.camera, &camera);
  EXPECT_EQ(view.scale, 1);
  EXPECT_EQ(view.matrix[0], 1);
  EXPECT_EQ(view.matrix[1], 0);
  // Half the width is aperture / 2 / focal = 1 / 2 / 2 = 0.25, widened by a factor of 1.2. The
  // height divides by the aspect: 0.25 / (4 / 3) = 0.1875.
  EXPECT_DOUBLE_EQ(view.x_max, 0.25 * 1.2);
  EXPECT_DOUBLE_EQ(view.x_min, -0.25 * 1.2);
  EXPECT_NEAR(view.y_max, 0.1875 * 1.2, 1e-7);
  camera.x_offset = 64;  // shifts the window by 64 × aperture / x resolution / focal length
  gapzt_setup_view(0, &view);
  // Adding both edges cancels the half width and leaves twice the shift: 64 / 640 / 2 = 0.05, so
  // the sum is 0.1.
  EXPECT_NEAR(view.x_max + view.x_min, 2 * 64.0 / 640 / 2, 1e-7);
  gap->camera = nullptr;
  gapzt_setup_view(0, &view);
  EXPECT_EQ(view.camera, nullptr);
}

}  // namespace
