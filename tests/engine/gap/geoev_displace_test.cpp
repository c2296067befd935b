// Displacement at single points: surface points, polygon vertices and mesh
// vertices move along their normals by the shader's clamped value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/gap/scripted_shader.h"
#include "gap/gapis.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "gap/geost.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

namespace {

// The order matters: the values index the table of expected warning codes in the clamping test.
enum Kind { SURFACE, POLYGON, MESH };

// A face over the plane z = 0 (x = u, y = v) with `textures` texture
// surfaces (u, v, 0), and a one-triangle polygon context at (0.5, 0.5, 0)
// with a normal slot and one texture slot.
class Displace : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    scripted_shaders_begin();
    shader_script = {};
    // The state keeps pointers to members of this fixture, so they live as long as the state does.
    state.textures = texture_area;
    state.ext = &ext;
    state.call = &call;
    shader = scripted_displacement_shader("d1");
    // The shader's first call looks up its code, which has messages of its
    // own.
    MessageCapture lookup;
    displace(POLYGON);
    // Clears what the lookup call recorded; the zero-normal test relies on the call count starting
    // at 0.
    shader_script = {};
  }
  void TearDown() override {
    geozt_vararray_free(&polygon.primitive.entries);
    scripted_shaders_end();
    GapSceneFixture::TearDown();
  }

  void make_face(int textures, bool flat = true) {
    scalars.clear();
    surfaces.assign(1, bilinear_surface(3, 1, &scalars));
    if (!flat) {  // y = u instead of v
      scalars[surfaces[0].first_scalar + 9] = 1;
      scalars[surfaces[0].first_scalar + 10] = 0;
    }
    for (int i = 0; i < textures; ++i) {
      surfaces.push_back(bilinear_surface(3, 1, &scalars));
      surfaces.back().type = 2;
    }
    context = {};
    // The pointers are taken after the last surface was added, because a growing vector may move
    // its storage.
    context.surfaces = surfaces.data();
    context.surface_scalars = scalars.data();
    face = {};
    face.surfaces = 1 + textures;
    face.material = 77;
    // Two entries for each surface, one per direction, with the geometric surface counted as well.
    hints.assign(2 * (textures + 1), 0);
  }

  // Needs make_face first. The displaced point is returned, and the caller's point receives the
  // position on the undisplaced surface.
  DisplacedPoint displace_surface(double u, double v, double point[3]) {
    SurfaceNet net;
    gapis_surface_net(&surfaces[0], scalars.data(), &net);
    DisplaceSetup setup{shader, hints.data(), &state};
    DisplacedPoint out{};
    const double uv[2] = {u, v};
    geoev_displace_surface_point(uv, point, &out, &net, &setup, &face, &context, bound, &excess);
    return out;
  }

  DisplacedPoint displace_vertex(Kind kind, const double* given = nullptr) {
    DisplacedPoint out{};
    polygon.layout = &layout;
    // Both vertex functions share one signature, so a single pointer serves them. Inside this
    // method it hides the member of the same name.
    auto call = kind == POLYGON ? geoev_displace_polygon_vertex : geoev_displace_mesh_vertex;
    call(&out, &state, shader, &polygon, line.data(), vectors.data(), given, bound, &excess);
    return out;
  }

  DisplacedPoint displace(Kind kind) {
    if (kind != SURFACE) return displace_vertex(kind);
    make_face(0);
    double point[3];
    return displace_surface(0.5, 0.5, point);
  }

  ShaderState state{};
  ShadingStateExt ext{};
  ShaderCallRecord call{};
  float texture_area[kShaderTextureSlots][3] = {};
  Tag shader = 0;
  std::vector<double> scalars;
  std::vector<SceneSurface> surfaces;
  ObjectApproxContext context{};
  ztFace face{};
  std::vector<std::uint32_t> hints;
  // The largest displacement allowed, and the place where a larger magnitude is recorded.
  float bound = 1.0f, excess = 0.0f;
  BoxVertexContent layout{3, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0};
  // The 5 is the material number that the tests find in the state extension after a vertex call.
  PolygonDisplaceContext polygon{nullptr, 5, {}};
  std::vector<double> vectors{0.5, 0.5, 0, 0, 0, 1, 0.25, 0.75, 0};
  // Indices of three-component vectors in the array above: position (0.5, 0.5, 0), normal (0, 0,
  // 1) and texture (0.25, 0.75, 0).
  std::vector<std::int32_t> line{0, 1, 2};
};

TEST_F(Displace, TheValueIsClampedToTheBoundAndAnExcessRecorded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With a bound of 1 the value 1.0 passes without an excess, while 1.1 is cut to 1.0 and -2 to
  // -1. The recorded excess is the full magnitude, 1.1 or 2.0, not the part above the bound. NaN
  // moves nothing and warns, and a shader result of 0 discards its value without a message.
  struct Case {
    int result;
    float value;
    double z;
    float excess;
    bool warning;
  } cases[] = {{1, 0.25f, 0.25, 0, false},    {1, 1.0f, 1.0, 0, false}, {1, 1.1f, 1.0, 1.1f, false},
               {1, -2.0f, -1.0, 2.0f, false}, {1, nan, 0.0, 0, true},   {0, 0.5f, 0.0, 0, false}};
  const int warnings[] = {26, 27, 28};
  for (Kind kind : {SURFACE, POLYGON, MESH})
    for (const Case& c : cases) {
      MessageCapture messages;
      shader_script.result = c.result;
      shader_script.value = c.value;
      // The member outlives a single case, so the excess of the previous one has to be cleared.
      excess = 0;
      DisplacedPoint out = displace(kind);
      const char* where = kind == SURFACE ? "surface" : kind == POLYGON ? "polygon" : "mesh";
      EXPECT_NEAR(out.z, c.z, 1e-7) << where << " " << c.value;
      EXPECT_NEAR(out.x, 0.5, 1e-7);
      EXPECT_FLOAT_EQ(excess, c.excess) << where << " " << c.value;
      EXPECT_EQ(messages.has_code(4, warnings[kind]), c.warning) << where;
      EXPECT_EQ(messages.messages().size(), c.warning ? 1u : 0u) << where;
      EXPECT_EQ(messages.contains("displacement shader d1 returned NaN"), c.warning);
      EXPECT_EQ(shader_script.type, 9);
      EXPECT_EQ(shader_script.preset, 0.0f);
      EXPECT_EQ(shader_script.primitive_kind, kind == SURFACE ? DISPLACE_SURFACE_POINT : DISPLACE_VERTEX);
    }
}

TEST_F(Displace, AZeroNormalGivesTheExactSurfacePointWithoutACall) {
  make_face(0, false);  // y = u: dP/dv vanishes
  double point[3];
  DisplacedPoint out = displace_surface(0.3, 0.7, point);
  EXPECT_EQ(shader_script.calls, 0);
  // Compared exactly, because the point is passed through without any arithmetic on a normal.
  EXPECT_EQ(out.x, point[0]);
  EXPECT_EQ(out.y, point[1]);
  EXPECT_EQ(out.z, point[2]);
  EXPECT_DOUBLE_EQ(point[0], 0.3);
  EXPECT_EQ(out.motion[0] + out.motion[1] + out.motion[2], 0.0f);
}

TEST_F(Displace, TextureSurfacesBeyondTheStatesRoomAreDroppedWithOneError) {
  shader_script.value = 0.1f;
  // 64 surfaces just fit and 70 leave six over. Both runs hand 64 to the shader, and the six
  // together produce one error.
  for (int textures : {64, 70}) {
    MessageCapture messages;
    make_face(textures);
    double point[3];
    displace_surface(0.25, 0.75, point);
    EXPECT_EQ(shader_script.texture_count, 64);
    // The texture surfaces are (u, v, 0), so the first value repeats the parameters of the point.
    EXPECT_FLOAT_EQ(shader_script.first_texture[0], 0.25f);
    EXPECT_FLOAT_EQ(shader_script.first_texture[1], 0.75f);
    EXPECT_EQ(shader_script.derivs_present, 1);
    EXPECT_EQ(messages.count("number of textures exceeds limit MAX_TEX of zt_shader"), textures > 64 ? 1 : 0);
    // The derivatives were present during the call, as the script recorded, and the flag is
    // cleared again afterwards. The material of the face stays.
    EXPECT_EQ(ext.derivs_present, 0);
    EXPECT_EQ(ext.material, 77u);
  }
}

TEST_F(Displace, PolygonVerticesPreferTheirNormalSlotMeshVerticesTheGivenNormal) {
  shader_script.value = 0.5f;
  // Not of unit length on purpose: if it were used as given, a value of 0.5 would move the vertex
  // by 1.0 instead of 0.5.
  const double given[3] = {2, 0, 0};
  DisplacedPoint polygon_vertex = displace_vertex(POLYGON, given);
  // The slot normal (0, 0, 1) wins, so the vertex rises by 0.5 and x stays.
  EXPECT_NEAR(polygon_vertex.z, 0.5, 1e-7);
  EXPECT_NEAR(polygon_vertex.x, 0.5, 1e-7);
  EXPECT_EQ(ext.material, 5u);
  DisplacedPoint mesh_vertex = displace_vertex(MESH, given);
  // The given normal is scaled to (1, 0, 0), so x goes from 0.5 to 1.0.
  EXPECT_NEAR(mesh_vertex.x, 1.0, 1e-7);
  EXPECT_NEAR(mesh_vertex.z, 0.0, 1e-7);
  EXPECT_FLOAT_EQ(shader_script.normal[0], 1.0f);  // the unit normal
  EXPECT_FLOAT_EQ(state.normal[0], 0.5f);          // then the displacement vector
  EXPECT_EQ(ext.polygon_context, nullptr);
  EXPECT_FLOAT_EQ(shader_script.first_texture[1], 0.75f);
  // A negative index means the vertex has no texture vector, and the shader then sees zeros.
  line[2] = -1;
  displace_vertex(POLYGON);
  EXPECT_EQ(shader_script.first_texture[0], 0.0f);
  EXPECT_EQ(shader_script.first_texture[1], 0.0f);
  // Without a normal slot a polygon vertex takes the given normal.
  layout.normal_offset = 0;
  EXPECT_NEAR(displace_vertex(POLYGON, given).x, 1.0, 1e-7);
  // With neither a slot nor a given normal there is no direction to move in, so x stays at 0.5.
  EXPECT_NEAR(displace_vertex(POLYGON).x, 0.5, 1e-7);
}

}  // namespace
