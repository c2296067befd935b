// The geometry a tessellation request brings, described as the bridge does:
// options, camera, a trimmed bicubic surface with a texture surface and its
// approximations, a polygon mesh and a space curve, each instanced into
// "world". The whole graph must pass the scene check without a message.
#include <gtest/gtest.h>

#include "engine/scene/api_geometry_fixture.h"
#include "scene/apigeom.h"
#include "scene/gaphooks.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"
#include "scene/zt_scene.h"

namespace {

// A stand-in for the tessellator's box-list job: a plain split object.
Tag leaf_job(Tag, Tag, Tag, Tag) {
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_SPLITOBJECT, 0);
  zt_scene_edit_end(tag);
  return tag;
}

int live_items() {
  int n = 0;
  // A lambda without captures converts to the plain function pointer the walk takes, so the
  // counter has to travel through the void pointer.
  db_for_each_entry([](Tag, DbEntry*, void* count) { ++*static_cast<int*>(count); }, &n);
  return n;
}

class ApiGeometryRoad : public ApiGeometryFixture {
 protected:
  void SetUp() override {
    ApiGeometryFixture::SetUp();
    phen_init();
    scene_gap_hooks().gapzt_create_leaf_split_job = leaf_job;
  }
  void TearDown() override {
    // The hook is shared state outside the fixture, so it is reset before the layers go down;
    // otherwise a later test would still reach leaf_job.
    scene_gap_hooks().gapzt_create_leaf_split_job = nullptr;
    ApiGeometryFixture::TearDown();
    phen_exit();
  }

  static int vertex(double x, double y, double z) {
    const double xyz[3] = {x, y, z};
    // A vertex refers to its position by index, so the vector has to be added first and its index
    // taken from the new count. The result is the index of the vertex, not that of the vector.
    zt_api_geovector_xyz_add(xyz);
    const int index = static_cast<int>(api_vertex_state().vector_count) - 1;
    zt_api_vertex_add(index);
    return static_cast<int>(api_vertex_state().vertex_count) - 1;
  }

  static ApproxRecord length_approx(float length) {
    // Value initialisation zeroes the fields that are not set below.
    ApproxRecord a{};
    a.method = 2;
    a.style = APPROX_STYLE_TREE;
    a.constants[0] = length;
    a.max_subdiv = 5;
    a.max_triangles = 100000;
    return a;
  }

  static Tag face_object() {
    zt_api_object_begin(S("faces"));
    zt_api_basis_add(S("bez3"), 0, ztBASIS_BSPLINE, 3, 1, nullptr);
    zt_api_basis_add(S("lin"), 0, ztBASIS_BSPLINE, 1, 1, nullptr);
    zt_api_object_group_begin(0);
    int net[16];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) net[4 * j + i] = vertex(i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? 1 : 0);
    int uv[5];
    // The fifth corner repeats the first, which closes the trimming loop inside the unit square of
    // the surface's parameters.
    const double corners[5][2] = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}};
    for (int k = 0; k < 5; ++k) uv[k] = vertex(corners[k][0], corners[k][1], 0);
    zt_api_curve_begin(S("loop"), S("lin"), 0);
    for (int v : uv) zt_api_vertex_ref_add(v, 1);
    // Degree 1 with 5 control points needs 5 + 1 + 1 = 7 knots. Each side of the loop takes one
    // unit, so the curve runs from 0 to 4.
    zt_api_curve_end(doubles({0, 0, 1, 2, 3, 4, 4}));
    zt_api_surface_begin_tag(S("patch"), 0);
    // A cubic with 4 control points per direction needs 4 + 3 + 1 = 8 knots; these clamp it to a
    // single segment from 0 to 1.
    zt_api_surface_params(0, S("bez3"), 0, 1, doubles({0, 0, 0, 0, 1, 1, 1, 1}), 0);
    zt_api_surface_params(1, S("bez3"), 0, 1, doubles({0, 0, 0, 0, 1, 1, 1, 1}), 0);
    for (int v : net) zt_api_vertex_ref_add(v, 1);
    zt_api_surface_texture_begin(0, 0, S("lin"), doubles({0, 0, 1, 1}), 0, S("lin"), doubles({0, 0, 1, 1}), 0);
    // The texture net is 2 by 2 and goes row by row, whereas uv goes around the loop. The last two
    // corners therefore change places: (0.1, 0.9) comes before (0.9, 0.9).
    for (int v : {uv[0], uv[1], uv[3], uv[2]}) zt_api_vertex_ref_add(v, 1);
    // Covers the full knot range of "loop"; a shorter range would leave the trimming boundary
    // open.
    const double range[2] = {0, 4};
    zt_api_surface_curveseg(1, 0, S("loop"), range);
    zt_api_surface_end();
    const ApproxRecord surface = length_approx(0.05f), trim = length_approx(0.02f);
    zt_api_surface_approx(S("patch"), &surface);
    zt_api_surface_approx_trim(S("patch"), &trim);
    zt_api_object_group_end();
    return zt_api_object_end();
  }

  static Tag polygon_object() {
    zt_api_object_begin(S("mesh"));
    zt_api_object_group_begin(0);
    // Vertices 0 to 3 are (0, 0), (1, 0), (0, 1) and (1, 1). The triangles below name them by
    // these numbers, so nothing may be added to the group before them. Both triangles run
    // counterclockwise and share the diagonal from 0 to 3.
    for (int i = 0; i < 4; ++i) vertex(i % 2, i / 2, 0);
    for (const auto& triangle : {std::initializer_list<int>{0, 1, 3}, std::initializer_list<int>{0, 3, 2}}) {
      zt_api_poly_begin_tag(0, 0);
      for (int v : triangle) zt_api_poly_index_add(v);
      zt_api_poly_end();
    }
    const ApproxRecord approx = length_approx(0.1f);
    zt_api_poly_approx(&approx);
    zt_api_object_group_end();
    return zt_api_object_end();
  }

  static Tag spacecurve_object() {
    zt_api_object_begin(S("curves"));
    zt_api_basis_add(S("lin"), 0, ztBASIS_BSPLINE, 1, 1, nullptr);
    zt_api_object_group_begin(0);
    const int a = vertex(0, 0, 0), b = vertex(1, 1, 1);
    zt_api_curve_begin(S("seg"), S("lin"), 0);
    zt_api_vertex_ref_add(a, 1);
    zt_api_vertex_ref_add(b, 1);
    // Two control points of degree 1 need 2 + 1 + 1 = 4 knots, and the range given to the space
    // curve below is the whole curve.
    zt_api_curve_end(doubles({0, 0, 1, 1}));
    zt_api_spacecurve_begin(S("path"));
    const double range[2] = {0, 1};
    zt_api_spacecurve_curveseg(1, S("seg"), range);
    zt_api_spacecurve_end();
    zt_api_object_group_end();
    return zt_api_object_end();
  }
};

TEST_F(ApiGeometryRoad, AFaceAPolygonAndASpaceCurveObjectPassTheSceneCheckAndPreprocessing) {
  ASSERT_NE(zt_api_options_begin(S("opt")), nullptr);
  zt_api_options_end();
  ASSERT_NE(zt_api_camera_begin(S("cam1")), nullptr);
  zt_api_camera_end();
  ASSERT_NE(zt_api_instance_begin(S("caminst1")), nullptr);
  zt_api_instance_end(S("cam1"), 0, 0);
  // A braced list is evaluated from left to right, so each object is ended before the next one
  // begins. The kinds and names below follow the same order.
  const Tag objects[3] = {face_object(), polygon_object(), spacecurve_object()};
  const int kinds[3] = {OBJECT_FACES, OBJECT_POLYGONS, OBJECT_SPACECURVES};
  const char* names[3] = {"faces", "mesh", "curves"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(zt_db_type(objects[i]), SCENE_OBJECT);
    auto* object = static_cast<SceneObject*>(zt_db_access(objects[i]));
    EXPECT_EQ(object->kind, kinds[i]);
    zt_db_unpin(objects[i]);
    const std::string instance = std::string("inst_") + names[i];
    ASSERT_NE(zt_api_instance_begin(S(instance.c_str())), nullptr);
    ASSERT_NE(zt_api_instance_end(S(names[i]), 0, 0), 0u);
  }
  ASSERT_NE(zt_api_instgroup_begin(S("world")), nullptr);
  for (const char* member : {"caminst1", "inst_faces", "inst_mesh", "inst_curves"}) zt_api_instgroup_additem(S(member));
  const Tag world = zt_api_instgroup_end();
  ASSERT_EQ(zt_api_render(S("world"), S("caminst1"), S("opt"), nullptr), 1);
  MessageCapture capture;
  zt_scene_checkall(world);
  // A higher level is less severe, so this fails for warnings and for anything worse.
  for (const CapturedMessage& m : capture.messages()) EXPECT_GT(m.level, MSG_WARNING) << m.text;
  EXPECT_TRUE(messages('e').empty());
  EXPECT_TRUE(messages('w').empty());

  SceneRenderCall call{};
  call.root = world;
  call.camera_instance = zt_api_name_lookup(S("caminst1"));
  call.options = zt_api_name_lookup(S("opt"));
  call.render_space = call.object_space = 'o';
  call.clear_change_marks = 1;
  int after_first = 0;
  // The first round may leave elements that last, so the count to compare with is taken after it
  // and not before. A second round that ends with more elements has left something behind.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(zt_scene_preprocess(&call), 1);
    // One leaf for each of the three objects; the camera instance is kept apart in camera_leaf,
    // which is an element of its own.
    ASSERT_EQ(call.geometry_leaves, 3);
    EXPECT_NE(call.camera_leaf, call.camera_instance);
    Tag leaf = call.geometry_list;
    // The leaf list runs opposite to the order in which the instances joined "world": curves
    // first, then mesh, then faces.
    for (int i = 2; i >= 0; --i) {
      const auto* record = static_cast<const SceneInstance*>(zt_db_access(leaf));
      EXPECT_EQ(record->item, objects[i]);
      EXPECT_NE(zt_db_access(record->result), nullptr);
      zt_db_unpin(record->result);
      // The link must be read while the leaf is still pinned, because the record pointer is not
      // valid to use after the unpin.
      const Tag next = record->next_leaf;
      zt_db_unpin(leaf);
      leaf = next;
    }
    zt_scene_postprocess(&call);
    if (round == 0) after_first = live_items();
  }
  EXPECT_EQ(live_items(), after_first);
  for (const CapturedMessage& m : capture.messages()) EXPECT_GT(m.level, MSG_WARNING) << m.text;
}

}  // namespace
