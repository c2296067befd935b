// Host patch meshes into Bezier surfaces, read back from the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <string>

#include "bridge_fixture.h"
#include "host/host_test_hooks.h"
#include "kvztpatch.h"

namespace bridgetest {
namespace {

// A flat quadrilateral patch over [x0, x0 + 3] x [0, 3]: its sixteen
// control points on a unit grid (corners, edge and interior vectors).
void add_quad(PatchMesh& mesh, float x0) {
  // Indices start behind what the mesh already holds, so quads can be added in turn: the second
  // one gets corners 4 to 7 and vectors 12 to 23.
  const int base_v = static_cast<int>(mesh.verts.size()), base_e = static_cast<int>(mesh.vecs.size());
  Patch p;
  p.type = PATCH_QUAD;
  // Net rows (u) and columns (v): row 0 c0 e7 e6 c3, row 1 e0 i0 i3 e5,
  // row 2 e1 i1 i2 e4, row 3 c1 e2 e3 c2.
  const int corner_at[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  for (int c = 0; c < 4; ++c) {
    p.v[c] = base_v + c;
    mesh.verts.push_back(Point3(x0 + corner_at[c][0], static_cast<float>(corner_at[c][1]), 0.0f));
  }
  // Entries 0 to 7 are the edge vectors e0 to e7, entries 8 to 11 the interior points i0 to i3;
  // the index assignments below rely on this order.
  const int vec_at[12][2] = {{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1},
                             {1, 1}, {2, 1}, {2, 2}, {1, 2}};
  for (int k = 0; k < 12; ++k) mesh.vecs.push_back(Point3(x0 + vec_at[k][0], static_cast<float>(vec_at[k][1]), 0.0f));
  for (int e = 0; e < 8; ++e) p.vec[e] = base_e + e;
  for (int i = 0; i < 4; ++i) p.interior[i] = base_e + 8 + i;
  // The two values differ so that a test reading the wrong parameter offset fails.
  p.mat_id = 2;
  p.smGroup = 4;
  mesh.patches.push_back(p);
}

class PatchMeshes : public BridgeTest {
 protected:
  // The object is named by the mesh's address in sixteen hex digits, so the mesh must stay where
  // it is between conversion and lookup.
  std::string object(const PatchMesh& mesh) {
    char name[64];
    std::snprintf(name, sizeof name, "obj_%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(&mesh));
    return name;
  }
  // Leaves the first settings at their defaults except for the merge distance, and enters the
  // engine by itself; tests already inside an OnEngine body call PatchMeshToZtObject directly.
  void convert(const PatchMesh& mesh, float merge = 0.0f, const TessApprox* second = nullptr,
               const Mtl* mtl = nullptr, const View* view = nullptr) {
    TessApprox first;
    first.merge_distance = merge;
    OnEngine([&] { PatchMeshToZtObject(mesh, &first, second, Matrix3(), mtl, view); });
  }
  // The "DispScale" and "NumUVChannels" of patch `k`'s material call.
  static std::vector<unsigned char> call_of(const PatchMesh& mesh, int k) {
    // The name holds the address of the element in mesh.patches, so the vector must not reallocate
    // after the conversion or the lookup misses.
    const std::string name = "MatID_" + id(&mesh.patches[k]) + "_" + std::to_string(mesh.patches[k].mat_id);
    return block(material(name).material);
  }
};

TEST_F(PatchMeshes, OneQuadGivesABicubicOverItsNet) {
  PatchMesh mesh;
  add_quad(mesh, 0.0f);
  convert(mesh);
  // The scene is read on the engine's thread. An ASSERT in here leaves only the lambda, not the
  // test.
  OnEngine([&] {
    const ObjectContents c = contents(object(mesh));
    ASSERT_EQ(c.surfaces.size(), 1u);
    EXPECT_EQ(c.curves.size(), 0u);
    const SceneSurface& s = c.surfaces[0];
    EXPECT_EQ(s.ctl_points, 16);
    EXPECT_EQ(s.u_degree, 3);
    const std::vector<StoredPoint> p = SurfacePoints(c, s);
    // Row 0 of the net (c0, e7, e6, c3) runs along y, row 1 starts at e0.
    const double first_row[4][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(p[k].x, first_row[k][0]) << k;
      EXPECT_EQ(p[k].y, first_row[k][1]) << k;
    }
    EXPECT_EQ(p[4].x, 1.0);
    EXPECT_EQ(p[4].y, 0.0);
    const std::vector<unsigned char> call = call_of(mesh, 0);
    // A read past the end of the block gives 0, so this line alone would also pass on an empty
    // block; the two checks below need the real parameters.
    EXPECT_EQ(at<std::int32_t>(call, 12), 0);  // NumUVChannels
    EXPECT_EQ(at<std::int32_t>(call, 8), 2);   // MatID
    EXPECT_EQ(at<std::int32_t>(call, 16), 4);  // SmoothingGroup
    ExpectNoMessages();
  });
}

TEST_F(PatchMeshes, MergedPatchesShareTheUnitSquareBoundary) {
  PatchMesh mesh;
  add_quad(mesh, 0.0f);
  add_quad(mesh, 3.0f);
  convert(mesh, 0.1f);
  OnEngine([&] {
    const ObjectContents c = contents(object(mesh));
    ASSERT_EQ(c.surfaces.size(), 2u);
    ASSERT_EQ(c.curves.size(), 2u);
    for (const SceneCurve& curve : c.curves) {
      // The curve takes one unit of parameter per side. Its five points go round the square and
      // return, so point 2 is the corner opposite the start and point 4 lies at u = 0 again.
      EXPECT_EQ(curve.range_max, 4.0);
      const std::vector<StoredPoint> p = CurvePoints(c, curve);
      ASSERT_EQ(p.size(), 5u);
      EXPECT_EQ(p[2].x, 1.0);
      EXPECT_EQ(p[2].y, 1.0);
      EXPECT_EQ(p[4].x, 0.0);
    }
    // The group orders its surfaces by itself: both are there.
    EXPECT_EQ(SurfacePoints(c, c.surfaces[0])[0].x + SurfacePoints(c, c.surfaces[1])[0].x, 3.0);
    // The patches span a box of diagonal sqrt(6^2 + 3^2).
    EXPECT_FLOAT_EQ(at<float>(call_of(mesh, 1), 4), -0.1f * std::sqrt(45.0f));
    ExpectNoMessages();
  });
}

// Only a merging object trims its patches: with a distance method the trim
// takes a tenth of the surface's distance and angle.
TEST_F(PatchMeshes, PatchesGetATrimApproximationOnlyWhenTheyMerge) {
  struct Case {
    int patches;
    float merge;
  } cases[] = {{1, 0.0f}, {2, 0.1f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.patches);
    PatchMesh mesh;
    for (int p = 0; p < k.patches; ++p) add_quad(mesh, 3.0f * p);
    TessApprox first;
    first.type = 4;
    first.merge_distance = k.merge;
    OnEngine([&] {
      PatchMeshToZtObject(mesh, &first, nullptr, Matrix3(), nullptr, nullptr);
      const ObjectContents c = contents(object(mesh));
      ASSERT_EQ(c.faces.size(), static_cast<std::size_t>(k.patches));
      for (const ztFace& face : c.faces) {
        // first_surface indexes the object's surface list, so each trim record is compared with
        // the surface of its own face, whatever the order.
        const ApproxRecord& surface = c.surfaces[face.first_surface].approx;
        if (k.merge == 0.0f) {
          EXPECT_EQ(face.approx.method, ztAPPROX_DEFTRIM);
          continue;
        }
        EXPECT_EQ(face.approx.method, ztAPPROX_DISTANCE_ANGLE);
        EXPECT_FLOAT_EQ(face.approx.constants[1], 0.1f * surface.constants[1]);
        EXPECT_FLOAT_EQ(face.approx.constants[2], 0.1f * surface.constants[2]);
      }
      ExpectNoMessages();
      // The next round's mesh may land at the same address and would then share this object's
      // name.
      DeleteGaplibScene();
    });
  }
}

TEST_F(PatchMeshes, MissingFirstSettingsReadAsDefaultSettings) {
  PatchMesh mesh;
  add_quad(mesh, 0.0f);
  // The two quads touch, so a merge would show as trimming curves below.
  add_quad(mesh, 3.0f);
  OnEngine([&] {
    PatchMeshToZtObject(mesh, nullptr, nullptr, Matrix3(), nullptr, nullptr);
    const ObjectContents c = contents(object(mesh));
    EXPECT_EQ(c.surfaces.size(), 2u);
    EXPECT_EQ(c.curves.size(), 0u);
    EXPECT_TRUE(messages().empty());
  });
}

TEST_F(PatchMeshes, PatchesOfOtherKindsAreLeftOut) {
  PatchMesh mesh;
  add_quad(mesh, 0.0f);
  // The patch of type 7 sits between the quads, so the converter has to skip it and still reach
  // the last one.
  mesh.patches.push_back(Patch());
  mesh.patches.back().type = 7;
  add_quad(mesh, 3.0f);
  convert(mesh);
  OnEngine([&] {
    const ObjectContents c = contents(object(mesh));
    ASSERT_EQ(c.surfaces.size(), 2u);
    // The group orders its surfaces by their names' hashes, and the names
    // carry addresses: the two quads come in either order.
    const double first_x[2] = {SurfacePoints(c, c.surfaces[0])[0].x, SurfacePoints(c, c.surfaces[1])[0].x};
    EXPECT_EQ(std::min(first_x[0], first_x[1]), 0.0);
    EXPECT_EQ(std::max(first_x[0], first_x[1]), 3.0);
    EXPECT_EQ(TheGaplibRequest().materials.count(), 2);
    EXPECT_TRUE(messages().empty());
  });
}

TEST_F(PatchMeshes, TrianglesCollapseOntoTheirSecondCorner) {
  PatchMesh mesh;
  Patch p;
  p.type = PATCH_TRI;
  mesh.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(4.0f, 0.0f, 0.0f), Point3(0.0f, 4.0f, 0.0f)};
  mesh.vecs = {Point3(1.0f, 1.0f, 6.0f), Point3(2.0f, 1.0f, 12.0f), Point3(1.0f, 2.0f, 18.0f)};
  p.v[0] = 0, p.v[1] = 1, p.v[2] = 2;
  p.interior[0] = 0, p.interior[1] = 1, p.interior[2] = 2;
  // Heights are multiples of six, so the blend at the centre of the net comes out whole: 6/6 from
  // a1, 24/6 from a4 and 2/3 of 12 from i1 make 13.
  for (int a = 0; a < 9; ++a) p.aux[a] = Point3(static_cast<float>(a), 0.0f, 6.0f * a);
  mesh.patches.push_back(p);
  convert(mesh);
  OnEngine([&] {
    const ObjectContents c = contents(object(mesh));
    ASSERT_EQ(c.surfaces.size(), 1u);
    const std::vector<StoredPoint> net = SurfacePoints(c, c.surfaces[0]);
    ASSERT_EQ(net.size(), 25u);
    EXPECT_EQ(c.surfaces[0].u_degree, 4);
    // All five points of the last row fall on corner 1, whose x is 4, which closes the four-sided
    // net to a triangle.
    for (int k = 20; k < 25; ++k) EXPECT_EQ(net[k].x, 4.0) << k;
    // Centre: 1/6 a1 + 1/6 a4 + 2/3 P(i1) = (1/6 + 4/6 + 4/3, ...).
    EXPECT_NEAR(net[12].x, 1.0 / 6 + 4.0 / 6 + 2.0 * 2 / 3, 1e-6);
    EXPECT_NEAR(net[12].z, 1.0 + 4.0 + 8.0, 1e-5);
  });
}

TEST_F(PatchMeshes, TextureVerticesFollowTheNetAndTheChannelTableIsRebuilt) {
  PatchMesh mesh;
  add_quad(mesh, 0.0f);
  // Each u is a tenth of its index, so the values read back show which texture vertex was used.
  for (int t = 0; t < 9; ++t) mesh.tverts.push_back(Point3(0.1f * t, 0.0f, 0.0f));
  TVPatch tv;
  // The net takes the corners in the order c0, c3, c1, c2, like the patch itself, so references 5,
  // 6, 7, 8 come out as 5, 8, 6, 7.
  tv.tv[0] = 5, tv.tv[1] = 6, tv.tv[2] = 7, tv.tv[3] = 8;
  mesh.tvpatches.push_back(tv);
  // Fills the table with stale entries, so that a conversion which only wrote channel 1 would be
  // caught.
  OnEngine([] {
    GaplibRequest& r = TheGaplibRequest();
    r.map_channel_index.set_count(kGaplibMapChannels);
    for (int i = 0; i < kGaplibMapChannels; ++i) r.map_channel_index[i] = 3;
  });
  convert(mesh);
  OnEngine([&] {
    const ObjectContents c = contents(object(mesh));
    ASSERT_EQ(c.surfaces.size(), 2u);  // the patch and its texture surface
    const std::vector<StoredPoint> t = SurfacePoints(c, c.surfaces[1]);
    ASSERT_EQ(t.size(), 4u);
    // References T + 5, 8, 6, 7 (T = 16).
    const float u[4] = {0.5f, 0.8f, 0.6f, 0.7f};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(static_cast<float>(t[k].x), u[k]) << k;
    EXPECT_EQ(at<std::int32_t>(call_of(mesh, 0), 12), 1);
    const Tab<int>& table = TheGaplibRequest().map_channel_index;
    ASSERT_EQ(table.count(), kGaplibMapChannels);
    // Channel 1 maps to texture surface 0; the other channels must be reset to -1.
    for (int i = 0; i < kGaplibMapChannels; ++i) EXPECT_EQ(table[i], i == 1 ? 0 : -1) << i;
  });
}

TEST_F(PatchMeshes, DisplacementFollowsTheViewAndTheMaterial) {
  PatchMesh mesh;
  add_quad(mesh, 0.0f);
  host_test::ScriptedMtl displacing(MTLREQ_DISPLACEMENT, 1, 0.0f);
  View no_displacement;
  no_displacement.flags = 0;
  TessApprox first;
  first.type = 4;
  OnEngine([&] {
    // With no view the material's displacement takes effect; the second conversion passes a view
    // without flags, which turns it off.
    PatchMeshToZtObject(mesh, &first, nullptr, Matrix3(), &displacing, nullptr);
    const ObjectContents c = contents(object(mesh));
    // Displaced: a 5 x 5 regular grid carries the surface.
    const ApproxRecord& grid = c.surfaces[0].approx;
    EXPECT_EQ(grid.method, ztAPPROX_REGULAR);
    EXPECT_EQ(grid.style, 1);
    EXPECT_EQ(grid.constants[0], 5.0f);
    EXPECT_EQ(grid.constants[1], 5.0f);
    EXPECT_EQ(grid.constants[2], 0.0f);
    EXPECT_EQ(grid.min_subdiv, 0);
    EXPECT_EQ(grid.max_subdiv, 5);
    // Kept for comparison with the next conversion, where the same settings approximate the
    // surface itself instead of its displacement.
    const ApproxRecord displaced = c.surfaces[0].displace_approx;
    // Both conversions use the same mesh and so the same element names; the first scene has to go
    // before the second is built.
    DeleteGaplibScene();
    PatchMeshToZtObject(mesh, &first, nullptr, Matrix3(), &displacing, &no_displacement);
    const ObjectContents d = contents(object(mesh));
    // The displacement follows the type 4 settings, as the undisplaced surface.
    const ApproxRecord& plain = d.surfaces[0].approx;
    EXPECT_EQ(plain.method, ztAPPROX_DISTANCE_ANGLE);
    EXPECT_EQ(displaced.method, plain.method);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(displaced.constants[k], plain.constants[k]) << k;
    const SceneMaterial m = material("MatID_" + id(&mesh.patches[0]) + "_2");
    EXPECT_NE(m.material, 0u);
    // One function call serves as both shader and displacement, even though this view has
    // displacement off.
    EXPECT_EQ(m.displacement, m.material);
  });
}

}  // namespace
}  // namespace bridgetest
