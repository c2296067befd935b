// A trimmed free-form face object from the scene calls to the box callback:
// a bicubic patch trimmed to a square with a polygonal hole, its texture
// surface giving (u, v, 0), tessellated by the library entry and the boxes
// decoded as the host bridge reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gap/road/scene_calls.h"
#include "engine/support/engine_fixture.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "scene/apigeom.h"
#include "scene/apivertex.h"
#include "scene/gaphooks.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_phen.h"
#include "scene/zt_api.h"

namespace {

// The patch: x = 3u, y = 3v, z = 9 u (1 - u) v (1 - v) (its Bezier net has
// height 1 at the four inner points), its tangents and its hole.
constexpr int kHoleSides = 48;
constexpr double kHoleRadius = 0.2;

// The net's x and y are evenly spaced, which makes them linear in u and v. The two inner cubic
// Bernstein weights add up to 3u(1 - u), hence the product in z: at u = v = 0.5 the height is 9/16
// = 0.5625.
void surface_point(double u, double v, double p[3]) {
  p[0] = 3 * u;
  p[1] = 3 * v;
  p[2] = 9 * u * (1 - u) * v * (1 - v);
}

// Cross product of the two partial derivatives, scaled to unit length. Its z part is 3 * 3 = 9
// before scaling, so the length cannot be zero.
void surface_normal(double u, double v, double n[3]) {
  const double su[3] = {3, 0, 9 * (1 - 2 * u) * v * (1 - v)};
  const double sv[3] = {0, 3, 9 * u * (1 - u) * (1 - 2 * v)};
  n[0] = su[1] * sv[2] - su[2] * sv[1];
  n[1] = su[2] * sv[0] - su[0] * sv[2];
  n[2] = su[0] * sv[1] - su[1] * sv[0];
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int c = 0; c < 3; ++c) n[c] /= l;
}

double hole_angle(int k) { return 2 * M_PI * k / kHoleSides; }

// The face object `name` with the surface approximation `approx` and
// `material` on its face.
void face_object(const std::string& name, const ApproxRecord& approx, Tag material) {
  // Displacement beyond this limit is clipped, so it has to cover the lift of the displaced case.
  zt_api_object_begin(S(name))->max_displace = 1;
  // Declared as a B-spline, but the knots 0,0,0,0,1,1,1,1 used below reduce it to a single Bezier
  // segment, which the closed formula of the surface relies on.
  zt_api_basis_add(S("bez3"), 0, ztBASIS_BSPLINE, 3, 1, nullptr);
  zt_api_basis_add(S("lin"), 0, ztBASIS_BSPLINE, 1, 1, nullptr);
  zt_api_object_group_begin(0);
  int net[16];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) net[4 * j + i] = vertex(i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? 1 : 0);
  // A linear curve needs two more knots than points. The 49 points get 0, then 0 to 48, then 48
  // again, which makes 51.
  std::vector<double> knots{0};
  zt_api_curve_begin(S("outer"), S("lin"), 0);
  const double corners[5][2] = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}};
  for (const auto& c : corners) zt_api_vertex_ref_add(vertex(c[0], c[1], 0), 1);
  zt_api_curve_end(doubles({0, 0, 1, 2, 3, 4, 4}));
  zt_api_curve_begin(S("hole"), S("lin"), 0);
  for (int k = 0; k <= kHoleSides; ++k) {
    // The modulo gives the last point the angle 0 of the first one, so the loop closes exactly
    // instead of missing by the rounding of cos(2 pi).
    const double a = hole_angle(k % kHoleSides);
    zt_api_vertex_ref_add(vertex(0.5 + kHoleRadius * std::cos(a), 0.5 + kHoleRadius * std::sin(a), 0), 1);
    knots.push_back(k);
  }
  knots.push_back(kHoleSides);
  zt_api_curve_end(doubles(knots));
  int texture[4];
  // The corners come in the order (0,0), (1,0), (0,1), (1,1), u running fastest. Bilinear
  // interpolation of them returns (u, v) itself, which lets the tests recover each vertex's
  // parameters.
  for (int k = 0; k < 4; ++k) texture[k] = vertex(k % 2, k / 2, 0);
  zt_api_surface_begin_tag(S("patch"), material);
  zt_api_surface_params(0, S("bez3"), 0, 1, doubles({0, 0, 0, 0, 1, 1, 1, 1}), 0);
  zt_api_surface_params(1, S("bez3"), 0, 1, doubles({0, 0, 0, 0, 1, 1, 1, 1}), 0);
  for (int v : net) zt_api_vertex_ref_add(v, 1);
  zt_api_surface_texture_begin(0, 0, S("lin"), doubles({0, 0, 1, 1}), 0, S("lin"), doubles({0, 0, 1, 1}), 0);
  for (int v : texture) zt_api_vertex_ref_add(v, 1);
  // Each range covers its curve's whole knot span; a shorter one would leave the loop open.
  const double outer_range[2] = {0, 4}, hole_range[2] = {0, kHoleSides};
  zt_api_surface_curveseg(1, 0, S("outer"), outer_range);
  zt_api_surface_curveseg(1, 1, S("hole"), hole_range);
  zt_api_surface_end();
  zt_api_surface_approx(S("patch"), &approx);
  ApproxRecord trim{};
  trim.method = ztAPPROX_PARAMETRIC;
  // One segment per span is enough because the curves are straight between their points. The
  // trimmed region is then exactly the square less the polygon, as the area check requires.
  trim.constants[0] = 1;
  zt_api_surface_approx_trim(S("patch"), &trim);
  zt_api_object_group_end();
  zt_api_object_end();
}

// What the callback saw of every box: per vertex its point, normal (when
// the box has them) and texture (u, v); triangles by vertex.
struct Vertex {
  float p[3], n[3], uv[2];
};
struct Collected {
  std::vector<std::vector<Vertex>> boxes;
  std::vector<std::vector<std::int32_t>> triangles;
  bool normals = false;
};
// Global because the box callback is a plain function without a user pointer; tessellate() empties
// it before each run.
Collected collected;

// Copies the data out of the box so that the tests can examine it after the tessellation has
// returned. Vertex lines follow the header, each line_size floats long with the point first; the
// other offsets are read from the box.
void collect(SceneNBox* box) {
  const int line = box->info.line_size;
  const int count = nbox_vertex_count(box);
  const auto* bytes = reinterpret_cast<const unsigned char*>(box);
  const auto* lines = reinterpret_cast<const float*>(bytes + kNBoxHeaderSize);
  const auto* table = reinterpret_cast<const std::int32_t*>(bytes + box->table_offset);
  std::vector<Vertex> vertices(count);
  // Offset 0 is where the point lies, so it can stand for "no normals". The flag is overwritten by
  // each box and ends up describing the last one.
  collected.normals = box->info.normal_offset != 0;
  for (int j = 0; j < count; ++j) {
    const float* l = lines + std::size_t(j) * line;
    Vertex& v = vertices[j];
    for (int c = 0; c < 3; ++c) v.p[c] = l[c];
    for (int c = 0; c < 3; ++c) v.n[c] = collected.normals ? l[box->info.normal_offset + c] : 0;
    // The offset of the first texture within a line comes from the table; without textures the
    // parameters stay 0.
    for (int c = 0; c < 2; ++c) v.uv[c] = box->info.texture_count > 0 ? l[table[0] + c] : 0;
  }
  // One integer precedes the vertex indices and is skipped.
  const auto* indices = reinterpret_cast<const std::int32_t*>(bytes + box->triangle_offset) + 1;
  collected.boxes.push_back(std::move(vertices));
  collected.triangles.emplace_back(indices, indices + 3 * box->triangles);
}

class FaceRoad : public EngineFixture {
 protected:
  static void SetUpTestSuite() { Install({scene_install_lib_hooks, gapzt_install_lib_hooks}); }

  // Tessellates a face object named after `tag` with `approx`.
  static void tessellate(const std::string& tag, const ApproxRecord& approx, bool lifted = false) {
    collected = {};
    RunOnEngine([&] {
      // The tag goes into every element name so that scenes built by successive runs do not share
      // names.
      zt_api_options_begin(S("opt_" + tag));
      zt_api_options_end();
      zt_api_camera_begin(S("cam_" + tag));
      zt_api_camera_end();
      zt_api_instance_begin(S("caminst_" + tag));
      zt_api_instance_end(S("cam_" + tag), 0, 0);
      face_object("face_" + tag, approx, lifted ? lifting_material() : 0);
      zt_api_instance_begin(S("inst_" + tag));
      zt_api_instance_end(S("face_" + tag), 0, 0);
      zt_api_instgroup_begin(S("world_" + tag));
      zt_api_instgroup_additem(S("caminst_" + tag));
      zt_api_instgroup_additem(S("inst_" + tag));
      zt_api_instgroup_end();
      EXPECT_EQ(zt_gaplib_tesselate(collect, S("world_" + tag), S("caminst_" + tag), S("opt_" + tag)), 1);
    });
  }
};

// Sum of 48 isosceles triangles with their apex at the centre, about 0.12531. The full disc would
// be 0.12566, a difference well above the 1e-5 allowed for the area.
double hole_area() { return 0.5 * kHoleSides * kHoleRadius * kHoleRadius * std::sin(2 * M_PI / kHoleSides); }

bool in_hole(double u, double v) {
  // Inside the polygon: within the inscribed radius of every side.
  const double du = u - 0.5, dv = v - 0.5;
  for (int k = 0; k < kHoleSides; ++k) {
    // The direction halfway between two corners is the outward normal of the side between them. A
    // point lies outside once its distance along one such normal exceeds 0.2 * cos(pi / 48), about
    // 0.1996.
    const double mid = (hole_angle(k) + hole_angle(k + 1)) / 2;
    if (du * std::cos(mid) + dv * std::sin(mid) > kHoleRadius * std::cos(M_PI / kHoleSides)) return false;
  }
  return true;
}

ApproxRecord length_approx(int style) {
  ApproxRecord approx{};
  approx.style = style;
  approx.method = ztAPPROX_LENGTH;
  // Edges are limited to 0.2, short against a patch 3 units wide, so the surface is really
  // subdivided.
  approx.constants[0] = 0.2f;
  approx.max_subdiv = 5;
  approx.max_triangles = 100000;
  return approx;
}

TEST_F(FaceRoad, EveryStyleDeliversTheTrimmedSurfaceExactly) {
  struct Case {
    const char* tag;
    int style;
  } cases[] = {{"tree", APPROX_STYLE_TREE}, {"grid", APPROX_STYLE_GRID}, {"delaunay", APPROX_STYLE_DELAUNAY}};
  for (const Case& c : cases) {
    tessellate(c.tag, length_approx(c.style));
    ASSERT_FALSE(collected.boxes.empty()) << c.tag;
    EXPECT_TRUE(collected.normals) << c.tag;
    double area = 0;
    std::size_t triangles = 0;
    for (std::size_t b = 0; b < collected.boxes.size(); ++b) {
      const std::vector<Vertex>& vertices = collected.boxes[b];
      for (const Vertex& v : vertices) {
        double p[3], n[3];
        // The expected point is computed from the vertex's own texture coordinates, so the check
        // holds wherever a style chooses to place its vertices.
        surface_point(v.uv[0], v.uv[1], p);
        surface_normal(v.uv[0], v.uv[1], n);
        double dot = 0, length = 0;
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(v.p[k], p[k], 1e-6) << c.tag;
          dot += v.n[k] * n[k];
          length += v.n[k] * v.n[k];
        }
        EXPECT_NEAR(std::sqrt(length), 1.0, 1e-6) << c.tag;
        // The normals may differ by at most a thousandth of a radian, and they must point to the
        // same side.
        EXPECT_GT(dot, std::cos(1e-3)) << c.tag;
      }
      const std::vector<std::int32_t>& t = collected.triangles[b];
      triangles += t.size() / 3;
      for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        const float* a = vertices[t[i]].uv;
        const float* q = vertices[t[i + 1]].uv;
        const float* r = vertices[t[i + 2]].uv;
        // Areas are summed in parameter space and without sign, so neither the curvature nor the
        // winding matters. A gap lowers the sum and an overlap raises it.
        area += 0.5 * std::fabs((q[0] - a[0]) * (r[1] - a[1]) - (q[1] - a[1]) * (r[0] - a[0]));
        // Vertices may lie on the hole's border, so the centroid is tested instead: it falls
        // inside when a triangle spans the hole.
        EXPECT_FALSE(in_hole((a[0] + q[0] + r[0]) / 3, (a[1] + q[1] + r[1]) / 3)) << c.tag;
      }
    }
    EXPECT_GT(triangles, 0u);
    // The outer square measures 0.8 * 0.8 = 0.64; less the hole about 0.5147 remains.
    EXPECT_NEAR(area, 0.64 - hole_area(), 1e-5) << c.tag;
  }
}

TEST_F(FaceRoad, ADisplacedFaceLiesItsShadersValueOffTheSurface) {
  tessellate("lifted", length_approx(APPROX_STYLE_TREE), true);
  // Shows that the shader ran; without it a failure below could not be told from a lift of zero.
  EXPECT_GT(lift_calls, 0);
  ASSERT_FALSE(collected.boxes.empty());
  for (const Vertex& v : collected.boxes[0]) {
    double p[3], n[3];
    surface_point(v.uv[0], v.uv[1], p);
    surface_normal(v.uv[0], v.uv[1], n);
    // The texture still holds the undisplaced parameters, so the expected point is the surface
    // point moved by the constant lift along the analytic unit normal.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.p[k], p[k] + kLift * n[k], 1e-6);
  }
}

TEST_F(FaceRoad, AFullySharpFaceHasNoNormals) {
  ApproxRecord approx = length_approx(APPROX_STYLE_TREE);
  // With this setting the boxes carry no normals, while points and texture coordinates must stay
  // as they are for a smooth face.
  approx.sharp = 255;
  tessellate("sharp", approx);
  ASSERT_FALSE(collected.boxes.empty());
  EXPECT_FALSE(collected.normals);
  for (const Vertex& v : collected.boxes[0]) {
    double p[3];
    surface_point(v.uv[0], v.uv[1], p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.p[k], p[k], 1e-6);
  }
}

}  // namespace
