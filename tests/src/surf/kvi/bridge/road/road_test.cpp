// The whole tessellation road, from a Kv surface table and a host patch
// mesh to host Mesh triangles, with the kernel's surface as the oracle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../module_environment.h"
#include "host/mesh.h"
#include "host/patch.h"
#include "kvcontrolvertex.h"
#include "kvi.h"
#include "kvsurface.h"
#include "kvztkvsurface.h"
#include "pzge/point3d.h"

namespace {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    bridgetest::ModuleEntry(DLL_PROCESS_ATTACH);
    KvI::StartModeler();
  }
  void TearDown() override {
    KvI::GaplibShutdown();
    KvI::StopModeler();
    bridgetest::ReleaseModule();
  }
};
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr float kDistance = 0.01f;

TessApprox settings() {
  TessApprox s;
  s.type = 5;
  s.style = 0;
  s.max_subdivision = 6;
  s.edge_length = 0.25f;
  s.distance = kDistance;
  s.angle = 10.0f;
  s.merge_distance = 0.0f;
  return s;
}

// The 4 x 4 bicubic over control points (dx + i, j, z), z = `bump` at the
// four inner points, else 0.
std::unique_ptr<KvSurface> bicubic(double dx = 0.0, double bump = 1.0) {
  std::vector<KvControlVertex> cvs;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) cvs.emplace_back(dx + i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? bump : 0.0, 1.0);
  KvControlVertex const* rows[4] = {&cvs[0], &cvs[4], &cvs[8], &cvs[12]};
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  KvSurface* out = nullptr;
  EXPECT_EQ(KvI::CreateNurbsDataSurface(4, 4, rows, 4, 4, 8, 8, knots, knots, out), KvI::kSuccess);
  return std::unique_ptr<KvSurface>(out);
}

Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double distance_to(KvSurface& s, const Point3& p) {
  double u = 0, v = 0;
  PzGePoint3d foot;
  s.InVert(PzGePoint3d(p.x, p.y, p.z), u, v, foot);
  return std::sqrt((foot.x - p.x) * (foot.x - p.x) + (foot.y - p.y) * (foot.y - p.y) + (foot.z - p.z) * (foot.z - p.z));
}

// The vertices on the line x = 3 that one side's triangles (centres at
// x < 3 or x > 3) have and the other side's have not (1e-6): none when the
// two sides share their common edge there.
std::vector<Point3> unshared_edge_vertices(const std::vector<Point3>& verts,
                                           const std::vector<std::array<int, 3>>& faces) {
  std::vector<Point3> side[2];
  for (const std::array<int, 3>& f : faces) {
    const int s = (verts[f[0]].x + verts[f[1]].x + verts[f[2]].x) / 3 > 3.0f ? 1 : 0;
    for (int v : f)
      if (std::fabs(verts[v].x - 3.0f) <= 1e-6f) side[s].push_back(verts[v]);
  }
  std::vector<Point3> unshared;
  for (int s = 0; s < 2; ++s)
    for (const Point3& p : side[s]) {
      bool shared = false;
      for (const Point3& q : side[1 - s]) shared = shared || (p - q).Length() <= 1e-6f;
      if (!shared) unshared.push_back(p);
    }
  return unshared;
}

// The same for the triangles of `mesh`.
std::vector<Point3> unshared_edge_vertices(Mesh& mesh) {
  const std::vector<Point3> verts(mesh.verts(), mesh.verts() + mesh.num_verts());
  std::vector<std::array<int, 3>> faces;
  for (int f = 0; f < mesh.num_faces(); ++f) {
    const Face& face = mesh.faces()[f];
    faces.push_back({static_cast<int>(face.v[0]), static_cast<int>(face.v[1]), static_cast<int>(face.v[2])});
  }
  return unshared_edge_vertices(verts, faces);
}

TEST(Road, ABicubicTessellatesOntoItsSurface) {
  std::unique_ptr<KvSurface> surface = bicubic();
  Tab<SurfaceEntry> table;
  SurfaceEntry e;
  e.surface = surface.get();
  table.append(1, &e);
  Matrix3 identity;
  TessApprox s = settings();
  Mesh mesh;
  EXPECT_EQ(KvI::GaplibTessellate(&table, kSurfaceTableRequest, &identity, &mesh, &s, nullptr, nullptr, nullptr, 0, 0),
            1);
  ASSERT_GT(mesh.num_faces(), 0);
  double area = 0;
  int upward = 0;
  for (int f = 0; f < mesh.num_faces(); ++f) {
    const Face& face = mesh.faces()[f];
    const Point3 a = mesh.verts()[face.v[0]], b = mesh.verts()[face.v[1]], c = mesh.verts()[face.v[2]];
    const Point3 n = cross(b - a, c - a);
    area += 0.5 * n.z;
    upward += n.z > 0 ? 1 : 0;
    EXPECT_LT(distance_to(*surface, (a + b + c) / 3.0f), 2 * kDistance);
  }
  EXPECT_NEAR(std::fabs(area), 9.0, 1e-6);
  EXPECT_TRUE(upward == 0 || upward == mesh.num_faces());
  for (int v = 0; v < mesh.num_verts(); ++v) {
    EXPECT_LT(distance_to(*surface, mesh.verts()[v]), 1e-5) << v;
    EXPECT_NEAR(mesh.getNormal(v).Length(), 1.0, 1e-5) << v;
  }
}

// A flat bicubic beside a bumped one takes a coarser tessellation, so only
// the merge makes their common edge x = 3 meet.
TEST(Road, MergedSurfacesShareEveryVertexOfTheirCommonEdge) {
  std::unique_ptr<KvSurface> flat = bicubic(0.0, 0.0), bumped = bicubic(3.0, 1.0);
  Tab<SurfaceEntry> table;
  SurfaceEntry e[2];
  e[0].surface = flat.get();
  e[1].surface = bumped.get();
  table.append(2, e);
  Matrix3 identity;
  TessApprox s = settings();
  s.merge_distance = 0.01f;
  Mesh mesh;
  EXPECT_EQ(KvI::GaplibTessellate(&table, kSurfaceTableRequest, &identity, &mesh, &s, nullptr, nullptr, nullptr, 0, 0),
            1);
  ASSERT_GT(mesh.num_faces(), 0);
  const std::vector<Point3> unshared = unshared_edge_vertices(mesh);
  EXPECT_TRUE(unshared.empty()) << unshared.size() << " unshared, the first at y = " << unshared[0].y;
}

// A quadrilateral patch on [0, 3] x [0, 3] and a triangular one on (3, 0),
// (6, 0), (3, 3), their straight common edge x = 3 at z = 0, their inner
// control points raised to `quad_dome` and `tri_dome`. The quad's edge
// vectors along the common edge lie at a sixth and a half of it, so the two
// patches run along it at different speeds and sample it apart.
PatchMesh domed_patches(float quad_dome, float tri_dome) {
  PatchMesh mesh;
  mesh.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(3.0f, 0.0f, 0.0f), Point3(3.0f, 3.0f, 0.0f),
                Point3(0.0f, 3.0f, 0.0f), Point3(6.0f, 0.0f, 0.0f)};
  const auto along = [&](int a, int b, float t) { return mesh.verts[a] + (mesh.verts[b] - mesh.verts[a]) * t; };
  Patch quad;
  quad.type = PATCH_QUAD;
  for (int c = 0; c < 4; ++c) quad.v[c] = c;
  // Edge vectors e0, e1 from c0 to c1, e2, e3 from c1 to c2, ...
  const int sides[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  const float at_third[2] = {1 / 3.0f, 2 / 3.0f}, on_common_edge[2] = {1 / 6.0f, 0.5f};
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 2; ++k) {
      quad.vec[2 * s + k] = static_cast<int>(mesh.vecs.size());
      mesh.vecs.push_back(along(sides[s][0], sides[s][1], s == 1 ? on_common_edge[k] : at_third[k]));
    }
  const float inner[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  for (int i = 0; i < 4; ++i) {
    quad.interior[i] = static_cast<int>(mesh.vecs.size());
    mesh.vecs.push_back(Point3(inner[i][0], inner[i][1], quad_dome));
  }
  mesh.patches.push_back(quad);
  Patch tri;
  tri.type = PATCH_TRI;
  tri.v[0] = 1, tri.v[1] = 4, tri.v[2] = 2;
  const Point3 c0 = mesh.verts[1], c1 = mesh.verts[4], c2 = mesh.verts[2];
  const auto at = [&](float s, float t, float z) { return c0 + (c1 - c0) * s + (c2 - c0) * t + Point3(0, 0, z); };
  for (int i = 0; i < 3; ++i) {
    tri.interior[i] = static_cast<int>(mesh.vecs.size());
    mesh.vecs.push_back(at(i == 1 ? 0.5f : 0.25f, i == 2 ? 0.5f : 0.25f, tri_dome));
  }
  const float aux[9][2] = {{0.25f, 0}, {0.5f, 0}, {0.75f, 0}, {0.75f, 0.25f}, {0.5f, 0.5f},
                           {0.25f, 0.75f}, {0, 0.75f}, {0, 0.5f}, {0, 0.25f}};
  for (int a = 0; a < 9; ++a) tri.aux[a] = at(aux[a][0], aux[a][1], 0.0f);
  mesh.patches.push_back(tri);
  return mesh;
}

// Patches are tessellated as displaced faces (their materials carry the
// displacement map); merged within 0.01 they still meet at every vertex of
// their common edge, which their different domes tessellate apart.
TEST(Road, MergedDomedPatchesShareEveryVertexOfTheirCommonEdge) {
  PatchMesh patches = domed_patches(1.0f, 2.5f);
  for (const float merge : {0.01f, 0.0f}) {
    SCOPED_TRACE(merge);
    Matrix3 identity;
    TessApprox s = settings();
    s.merge_distance = merge;
    Mesh mesh;
    EXPECT_EQ(
        KvI::GaplibTessellate(&patches, kPatchMeshRequest, &identity, &mesh, &s, nullptr, nullptr, nullptr, 0, 0), 1);
    ASSERT_GT(mesh.num_faces(), 0);
    const std::vector<Point3> unshared = unshared_edge_vertices(mesh);
    if (merge > 0) EXPECT_TRUE(unshared.empty()) << unshared.size() << " unshared, the first at y = " << unshared[0].y;
    else EXPECT_FALSE(unshared.empty());
  }
}

#ifdef KVHOST_PATH
// One object of the example's OBJ file: its vertices, normals and texture
// vertices, and per face its v/vt/vn indices (1-based over the whole file).
struct ObjObject {
  std::string name;
  std::vector<Point3> vertices, normals;
  int texture_vertices = 0;
  std::vector<std::array<int, 9>> faces;
};

std::vector<ObjObject> read_obj(const std::string& path) {
  std::vector<ObjObject> objects;
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return objects;
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    char name[256];
    float x, y, z;
    std::array<int, 9> f{};
    if (std::sscanf(line, "o %255s", name) == 1) {
      objects.push_back(ObjObject{name, {}, {}, 0, {}});
    } else if (objects.empty()) {
      continue;
    } else if (std::sscanf(line, "vn %f %f %f", &x, &y, &z) == 3) {
      objects.back().normals.push_back(Point3(x, y, z));
    } else if (std::sscanf(line, "vt %f %f", &x, &y) == 2) {
      ++objects.back().texture_vertices;
    } else if (std::sscanf(line, "v %f %f %f", &x, &y, &z) == 3) {
      objects.back().vertices.push_back(Point3(x, y, z));
    } else if (std::sscanf(line, "f %d/%d/%d %d/%d/%d %d/%d/%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7],
                           &f[8]) == 9 ||
               std::sscanf(line, "f %d//%d %d//%d %d//%d", &f[0], &f[2], &f[3], &f[5], &f[6], &f[8]) == 6) {
      objects.back().faces.push_back(f);
    }
  }
  std::fclose(in);
  return objects;
}

// The vertex and triangle counts the example printed per sample.
std::vector<std::array<int, 2>> printed_counts(const std::string& path) {
  std::vector<std::array<int, 2>> counts;
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return counts;
  char line[512];
  int v = 0, t = 0;
  while (std::fgets(line, sizeof line, in))
    if (std::sscanf(line, "host: %*[^:]: %d vertices, %d triangles", &v, &t) == 2) counts.push_back({v, t});
  std::fclose(in);
  return counts;
}

// The example's quadrilateral [0, 3]^2 and triangle (3, 0), (6, 0), (3, 3).
bool inside_patch_outline(const Point3& p) {
  constexpr float e = 1e-4f;
  const bool in_quad = p.x >= -e && p.x <= 3 + e && p.y >= -e && p.y <= 3 + e;
  const bool in_tri = p.x >= 3 - e && p.y >= -e && p.x + p.y <= 6 + e;
  return in_quad || in_tri;
}

TEST(Road, TheExampleWritesAnObjFileThatReadsBack) {
  const std::string path = testing::TempDir() + "road_example.obj";
  const std::string command = std::string(KVHOST_PATH) + " " + path + " > " + path + ".txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<ObjObject> objects = read_obj(path);
  const std::vector<std::array<int, 2>> counts = printed_counts(path + ".txt");
  ASSERT_EQ(objects.size(), 2u);
  ASSERT_EQ(counts.size(), 2u);
  int v_base = 1, vt_base = 1;
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const ObjObject& obj = objects[o];
    EXPECT_EQ(obj.name, o == 0 ? "bicubic" : "patches");
    EXPECT_EQ(static_cast<int>(obj.vertices.size()), counts[o][0]) << obj.name;
    EXPECT_EQ(static_cast<int>(obj.faces.size()), counts[o][1]) << obj.name;
    EXPECT_GT(obj.faces.size(), 0u) << obj.name;
    ASSERT_EQ(obj.normals.size(), obj.vertices.size()) << obj.name;
    const int v_end = v_base + static_cast<int>(obj.vertices.size());
    for (const std::array<int, 9>& f : obj.faces)
      for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(f[3 * k] >= v_base && f[3 * k] < v_end) << obj.name << " v " << f[3 * k];
        EXPECT_EQ(f[3 * k + 2], f[3 * k]) << obj.name;
        const int vt = f[3 * k + 1];
        EXPECT_TRUE(vt == 0 || (vt >= vt_base && vt < vt_base + obj.texture_vertices)) << obj.name << " vt " << vt;
      }
    for (const Point3& n : obj.normals) EXPECT_NEAR(n.Length(), 1.0f, 1e-5f) << obj.name;
    v_base = v_end;
    vt_base += obj.texture_vertices;
  }
  ASSERT_FALSE(HasFailure());
  // The flat patches: at z = 0 inside their outline, every triangle facing
  // one way, and every vertex on their common edge shared by both.
  const ObjObject& patches = objects[1];
  const int base = 1 + static_cast<int>(objects[0].vertices.size());
  for (const Point3& p : patches.vertices) {
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
    EXPECT_TRUE(inside_patch_outline(p)) << p.x << " " << p.y;
  }
  std::vector<std::array<int, 3>> faces;
  for (const std::array<int, 9>& f : patches.faces) faces.push_back({f[0] - base, f[3] - base, f[6] - base});
  int upward = 0;
  for (const std::array<int, 3>& f : faces) {
    const Point3& a = patches.vertices[f[0]];
    upward += cross(patches.vertices[f[1]] - a, patches.vertices[f[2]] - a).z > 0 ? 1 : 0;
  }
  EXPECT_TRUE(upward == 0 || upward == static_cast<int>(faces.size())) << upward;
  const std::vector<Point3> unshared = unshared_edge_vertices(patches.vertices, faces);
  EXPECT_TRUE(unshared.empty()) << unshared.size() << " unshared, the first at y = " << unshared[0].y;
}
#endif

}  // namespace
