// Clipping of displaced regions to the face, view culling in rapid mode and
// the boundary polylines of triangulated regions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gap/surface_box_fixture.h"
#include "gap/gapcu.h"
#include "gap/gapfa.h"
#include "scene/scnelem.h"

namespace {

// Sets up the unit surface and a face that covers it fully, so whatever lies beyond u = 1 is also
// off the face.
class RegionTriangles : public SurfaceBoxTest {
 protected:
  void SetUp() override {
    SurfaceBoxTest::SetUp();
    set_surfaces({bilinear_surface(3, 1, &scalars)});
    face.u_min = face.v_min = 0;
    face.u_max = face.v_max = 1;
  }
  // One triangle per offset beyond u = 1.
  void triangles_beyond(std::initializer_list<double> offsets) {
    for (double d : offsets) {
      // The index of this triangle's first vertex, so each triangle gets three vertices of its own
      // and clipping one leaves the others alone.
      const int first = static_cast<int>(vertices.size());
      add_vertex(0.5, 0);
      add_vertex(1 + d, 0.5);
      add_vertex(0.5, 1);
      add_triangle(first, first + 1, first + 2);
    }
    // Comes after the last vertex: triangles refer to vertices by pointer, and a later addition
    // could move them.
    finish_region();
  }
};

TEST_F(RegionTriangles, ClippingToTheFaceAllowsOnlyRoundingSlack) {
  triangles_beyond({0.0, 1e-10, 1e-8});
  gapfa_clip_triangles_to_face(&region, &face);
  EXPECT_NE(triangles[0].vertex[0], nullptr);
  EXPECT_NE(triangles[1].vertex[0], nullptr);
  // A dropped triangle keeps its place in the array and is marked by a null first vertex. The
  // slack lies between 1e-10, which is kept, and 1e-8, which is not.
  EXPECT_EQ(triangles[2].vertex[0], nullptr);
}

TEST_F(RegionTriangles, RapidModeCullsARegionBehindTheCamera) {
  triangles_beyond({0.0, 0.0});
  for (LoopVertex& v : vertices) v.z = 5;  // the camera looks along -z from the origin
  SceneCamera camera{};
  camera.focal = 1;
  camera.near_clip = 0.1f;
  context.view.camera = &camera;
  context.view.x_min = context.view.y_min = -1;
  context.view.x_max = context.view.y_max = 1;
  // Elements 0, 5, 10 and 15 are the diagonal, so the matrix is the identity and the vertices'
  // coordinates are already camera coordinates.
  for (int k = 0; k < 4; ++k) context.view.matrix[5 * k] = 1;
  GapContext* gap = gapzt_context();
  gap->render_kinds = 1;
  gapfa_cull_region_in_rapid_mode(&region, &context);
  EXPECT_EQ(region.triangle_count, 2u);  // not in rapid mode
  // Nothing but this setting changes between the two calls, so it alone decides whether the region
  // is culled.
  gap->rapid_spacing = 1;
  gapfa_cull_region_in_rapid_mode(&region, &context);
  EXPECT_EQ(region.triangle_count, 0u);
  EXPECT_EQ(triangles[0].vertex[0], nullptr);
  // The context is shared, so both settings go back to zero for later users.
  gap->rapid_spacing = 0;
  gap->render_kinds = 0;
}

TEST_F(RegionTriangles, LoopsBecomeClosedPolylinesWithTheirArcLength) {
  // An outer square and a hole, linked as loops.
  const double outer[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const double hole[3][2] = {{0.25, 0.25}, {0.25, 0.5}, {0.5, 0.25}};
  for (const auto& p : outer) add_vertex(p[0], p[1]);
  for (const auto& p : hole) add_vertex(p[0], p[1]);
  std::vector<LoopVertexLinks> links(vertices.size());
  // Links n vertices into a ring; the modulo leads the last one back to the first. It runs after
  // all vertices are added, because the links hold their addresses.
  auto link = [&](int from, int n) {
    for (int i = 0; i < n; ++i) {
      vertices[from + i].links = &links[from + i];
      links[from + i].next = &vertices[from + (i + 1) % n];
    }
  };
  link(0, 4);
  link(4, 3);
  TrimLoop loops[2] = {};
  loops[0].first = &vertices[0];
  loops[0].count = 4;
  loops[1].first = &vertices[4];
  loops[1].count = 3;
  region.trim_loops = loops;
  region.loop_count = 2;
  CurveApprox out[2] = {};
  gapfa_loop_polylines(&region, out);
  // One point more than the loop has vertices, since the first is repeated at the end.
  const std::uint32_t sizes[2] = {5, 4};
  // The square has four sides of length 1. The hole has two legs of 0.25 and a slanted side of
  // sqrt(0.25² + 0.25²) = sqrt(0.125).
  const double lengths[2] = {4.0, 0.5 + std::sqrt(0.125)};
  for (int k = 0; k < 2; ++k) {
    // The first loop comes out as kind 0, the outer boundary, and the one after it as kind 1, a
    // hole.
    EXPECT_EQ(out[k].kind, k);
    EXPECT_EQ(out[k].new_loop, 1);
    ASSERT_EQ(out[k].points.num, sizes[k]);
    const auto* p = static_cast<const ApproxPoint*>(out[k].points.ar);
    EXPECT_EQ(p[sizes[k] - 1].u, p[0].u);
    EXPECT_EQ(p[sizes[k] - 1].v, p[0].v);
    EXPECT_EQ(p[0].t, 0.0);
    // The last t includes the closing side, so it is the full length around the loop.
    EXPECT_NEAR(p[sizes[k] - 1].t, lengths[k], 1e-12);
    EXPECT_EQ(p[1].xyz_valid, 1);
    geozt_vararray_free(&out[k].points);
  }
}

}  // namespace
