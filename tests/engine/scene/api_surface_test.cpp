/*
 * Builds surfaces, trim curves and connections on a small four-vertex group and checks the face
 * records that the object end produces. A test opens the group, begins a surface, adds its
 * parameters and vertex references, then textures or curve segments, and ends surface, group and
 * object. The helpers leave group and surface open, because textures, curve segments and special
 * points attach to the open surface. The stored lists are then checked for counts, dimensions and
 * scalar totals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/scene/api_geometry_fixture.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"

namespace {

class ApiSurface : public ApiGeometryFixture {
 protected:
  // Four knots fit two control points of degree 1, as 2 + 1 + 1 = 4, so a surface with these knots
  // in both directions needs four vertex references.
  static ztDlist* knots() { return doubles({0, 0, 1, 1}); }

  // An object group with 4 vertices (with `motions` motion vectors each) on
  // a unit square and a degree-1 basis.
  static void group(int motions = 0) {
    zt_api_object_begin(nullptr);
    zt_api_basis_add(S("b1"), 0, ztBASIS_BSPLINE, 1, 1, nullptr);
    zt_api_object_group_begin(0);
    for (int i = 0; i < 4; ++i) {
      const double xyz[3] = {double(i % 2), double(i / 2), 0};
      zt_api_geovector_xyz_add(xyz);
    }
    // The fifth vector, number 4, is a zero displacement shared by all the motion vectors.
    const double zero[3] = {0, 0, 0};
    zt_api_geovector_xyz_add(zero);
    for (int i = 0; i < 4; ++i) {
      zt_api_vertex_add(i);
      for (int m = 0; m < motions; ++m) zt_api_vertex_motion_add(4);
    }
  }

  // Surface `name` with u and v parameters (rational per direction).
  static void surface(const char* name, int u_rational = 0, int v_rational = 0) {
    zt_api_surface_begin_tag(S(name), 0);
    zt_api_surface_params(0, S("b1"), 0, 1, knots(), u_rational);
    zt_api_surface_params(1, S("b1"), 0, 1, knots(), v_rational);
    for (int v = 0; v < 4; ++v) zt_api_vertex_ref_add(v, 1);
  }

  static void texture(int vector) {
    zt_api_surface_texture_begin(0, vector, S("b1"), knots(), 0, S("b1"), knots(), 0);
    for (int v = 0; v < 4; ++v) zt_api_vertex_ref_add(v, 1);
  }

};

// Three coordinates, three more for each motion vector, and one weight if either direction is
// rational: two motions with a rational v give 3 + 6 + 1 = 10.
TEST_F(ApiSurface, DimensionsFollowRationalFlagsAndMotion) {
  struct Case {
    int motions, u_rational, v_rational, dimension;
  } cases[] = {{0, 0, 0, 3}, {0, 0, 1, 4}, {0, 1, 0, 4}, {2, 0, 0, 9}, {2, 0, 1, 10}};
  for (const Case& c : cases) {
    group(c.motions);
    surface("s", c.u_rational, c.v_rational);
    EXPECT_EQ(api_geometry()->surface.current->surface.ctl_dim, c.dimension);
    EXPECT_EQ(zt_api_surface_end(), 1);
    const SceneObject object = end_object();
    ASSERT_EQ(object.kind, OBJECT_FACES);
    const auto surfaces = items<SceneSurface>(object.faces.surface_list);
    EXPECT_EQ(surfaces[0].ctl_dim, c.dimension);
    EXPECT_EQ(surfaces[0].type, c.motions ? 1 : 0);
    // Two knot lists of 4 make 8, followed by four control points: 48 scalars for dimension 10.
    EXPECT_EQ(object.faces.surface_scalars, 8 + 4 * c.dimension);
    const auto faces = items<ztFace>(object.faces.face_list);
    EXPECT_EQ(faces[0].layout.motion_count, c.motions);
  }
}

TEST_F(ApiSurface, IncompleteOrDuplicateSurfacesAreNotStored) {
  group();
  zt_api_surface_begin_tag(S("s"), 0);
  zt_api_surface_params(0, S("b1"), 0, 1, knots(), 0);
  EXPECT_EQ(zt_api_surface_end(), 0);
  EXPECT_TRUE(has('e', 83));
  surface("s");
  zt_api_surface_end();
  zt_api_surface_begin_tag(S("s"), 0);
  EXPECT_TRUE(has('w', 46));
  EXPECT_EQ(zt_api_surface_derivative(3), 0);
  EXPECT_NE(messages('e').back().text.find("degree-3 derivatives not allowed"), std::string::npos);
  // The repeated definition uses the range 0 to 2, so a u_max of 1 in the stored face tells the
  // first definition from the second.
  zt_api_surface_params(0, S("b1"), 0, 2, knots(), 0);
  zt_api_surface_params(1, S("b1"), 0, 2, knots(), 0);
  for (int v = 0; v < 4; ++v) zt_api_vertex_ref_add(v, 1);
  EXPECT_EQ(zt_api_surface_end(), 0);
  const SceneObject object = end_object();
  const auto faces = items<ztFace>(object.faces.face_list);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].u_max, 1) << "the first definition is converted";
}

TEST_F(ApiSurface, AVectorTextureMakesEveryTextureAVectorTexture) {
  group();
  surface("s");
  texture(0);
  texture(0);
  texture(1);
  zt_api_surface_end();
  // Vector textures carry 3 coordinates (4 rational) like every texture surface.
  const SceneObject object = end_object();
  const auto surfaces = items<SceneSurface>(object.faces.surface_list);
  ASSERT_EQ(surfaces.size(), 4u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(surfaces[i].type, 5) << i;
  const auto faces = items<ztFace>(object.faces.face_list);
  // One geometric surface and three textures make 4; the bump count is two for each texture.
  EXPECT_EQ(faces[0].surfaces, 4);
  EXPECT_EQ(faces[0].layout.texture_count, 3);
  EXPECT_EQ(faces[0].layout.bump_count, 6);
  EXPECT_EQ(object.faces.surface_scalars, 4 * (8 + 12));
}

TEST_F(ApiSurface, TrimCurvesWithSpecialPointsFitTheSpecialPointArray) {
  group();
  zt_api_curve_begin(S("trim"), S("b1"), 1);
  for (int v : {0, 1, 3, 2}) zt_api_vertex_ref_add(v, 1);
  zt_api_curve_specpnt(1, -1);
  zt_api_curve_end(doubles({0, 0, 0.5, 1, 1, 1}));
  surface("s");
  const double range[2] = {0, 1};
  EXPECT_EQ(zt_api_surface_curveseg(1, 0, S("trim"), range), 1);
  // An unknown curve name is refused and adds no curve, so the count below stays at 1.
  EXPECT_EQ(zt_api_surface_curveseg(1, 0, S("none"), range), 0);
  EXPECT_TRUE(has('e', 135));
  zt_api_surface_specpnt(2, 3);
  zt_api_surface_end();
  ApproxRecord trim{};
  trim.method = 2;
  trim.style = 2;
  EXPECT_EQ(zt_api_surface_approx_trim(S("s"), &trim), 1);
  EXPECT_EQ(zt_api_surface_approx(S("none"), &trim), 0);
  EXPECT_TRUE(has('e', 84));
  const SceneObject object = end_object();
  EXPECT_EQ(object.faces.specpoints, 2);
  EXPECT_EQ(object.faces.curves, 1);
  // Six knots, then four control points of three scalars each: u, v and a weight, as the curve is
  // rational.
  EXPECT_EQ(object.faces.curve_scalars, 6 + 4 * 3);
  const auto points = items<SceneCurvePoint>(object.faces.specpoint_list);
  ASSERT_EQ(points.size(), 2u);
  // A point's record holds the position first and uv from index 3. Vertex 2 lies at (0,1) and
  // vertex 3 at (1,1), so the two sources can be told apart.
  EXPECT_EQ(points[1].coords[3], 0) << "the surface's point has uv of vertex 2";
  EXPECT_EQ(points[1].coords[4], 1);
  EXPECT_EQ(points[1].coords[0], 1) << "and the position of vertex 3";
  const auto faces = items<ztFace>(object.faces.face_list);
  EXPECT_EQ(faces[0].approx.method, 2);
  const auto curves = items<SceneCurve>(object.faces.curve_list);
  EXPECT_EQ(curves[0].approx.method, 2);
}

TEST_F(ApiSurface, ConnectionsNameTheSurfacesAndCurvesTheyJoin) {
  group();
  zt_api_curve_begin(S("edge"), S("b1"), 0);
  for (int v : {0, 1}) zt_api_vertex_ref_add(v, 1);
  zt_api_curve_end(doubles({0, 0, 1, 1}));
  const double whole[2] = {0, 1}, part[2] = {0.25, 0.5};
  for (const char* name : {"a", "b"}) {
    surface(name);
    zt_api_surface_curveseg(1, 0, S("edge"), whole);
    zt_api_surface_end();
  }
  zt_api_object_group_connection(S("a"), S("edge"), part, S("b"), S("edge"), part);
  // No surface c exists, which raises the errors checked below; the count of connections is still
  // 2.
  zt_api_object_group_connection(S("a"), S("edge"), part, S("c"), S("edge"), part);
  zt_api_object_group_end();
  EXPECT_TRUE(has('e', 86));
  EXPECT_TRUE(has('e', 11));
  const Tag tag = zt_api_object_end();
  ASSERT_EQ(zt_db_type(tag), SCENE_GROUP);
  auto* merge = static_cast<SceneGroup*>(zt_db_access(tag));
  EXPECT_EQ(merge->merge, 1) << "connections merge whatever the epsilon";
  ASSERT_EQ(merge->connection_count, 2);
  const SceneGroupConnection& c = scene_group_connections(merge)[0];
  EXPECT_EQ(c.instance[0], scene_group_kids(merge)[0]);
  // Both surfaces belong to the one group, so they share an instance. The curves differ although
  // both sides named edge, because each surface has its own segment.
  EXPECT_EQ(c.instance[1], c.instance[0]);
  EXPECT_NE(c.surface[0], c.surface[1]);
  EXPECT_NE(c.curve[0], c.curve[1]);
  EXPECT_EQ(c.range2[1], 0.5);
  zt_db_unpin(tag);
}

}  // namespace
