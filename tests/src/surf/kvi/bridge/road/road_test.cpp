// The whole tessellation road, from a Kv surface table and a host patch
// mesh to host Mesh triangles, with the kernel's surface as the oracle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "host/mesh.h"
#include "kvcontrolvertex.h"
#include "kvi.h"
#include "kvsurface.h"
#include "kvztkvsurface.h"
#include "../module_environment.h"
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

std::unique_ptr<KvSurface> bicubic() {
  std::vector<KvControlVertex> cvs;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) cvs.emplace_back(i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? 1.0 : 0.0, 1.0);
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
  return std::sqrt((foot.x - p.x) * (foot.x - p.x) + (foot.y - p.y) * (foot.y - p.y) +
                   (foot.z - p.z) * (foot.z - p.z));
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
  EXPECT_EQ(KvI::GaplibTessellate(&table, kSurfaceTableRequest, &identity, &mesh, &s, nullptr, nullptr, nullptr, 0,
                                  0),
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

#ifdef KVHOST_PATH
// The example's OBJ file: per object its vertices, and every face's
// vertex indices (1-based over the whole file).
struct ObjFile {
  std::vector<std::string> objects;
  std::vector<std::vector<Point3>> vertices;  ///< per object
  int normals = 0, faces = 0, total_vertices = 0;
  std::vector<int> indices;
};

ObjFile read_obj(const std::string& path) {
  ObjFile obj;
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return obj;
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    char name[256];
    float x, y, z;
    int a[3], t, n;
    if (std::sscanf(line, "o %255s", name) == 1) {
      obj.objects.push_back(name);
      obj.vertices.emplace_back();
    } else if (std::sscanf(line, "vn %f %f %f", &x, &y, &z) == 3) {
      ++obj.normals;
    } else if (std::sscanf(line, "v %f %f %f", &x, &y, &z) == 3 && !obj.vertices.empty()) {
      obj.vertices.back().push_back(Point3(x, y, z));
      ++obj.total_vertices;
    } else if (std::sscanf(line, "f %d/%d/%d %d/%d/%d %d/%d/%d", &a[0], &t, &n, &a[1], &t, &n, &a[2], &t, &n) == 9 ||
               std::sscanf(line, "f %d//%d %d//%d %d//%d", &a[0], &n, &a[1], &n, &a[2], &n) == 6) {
      ++obj.faces;
      obj.indices.insert(obj.indices.end(), a, a + 3);
    }
  }
  std::fclose(in);
  return obj;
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
  const ObjFile obj = read_obj(path);
  ASSERT_EQ(obj.objects, (std::vector<std::string>{"bicubic", "patches"}));
  EXPECT_GT(obj.faces, 0);
  EXPECT_EQ(obj.normals, obj.total_vertices);
  EXPECT_EQ(static_cast<int>(obj.indices.size()), 3 * obj.faces);
  for (int i : obj.indices) {
    EXPECT_GE(i, 1);
    EXPECT_LE(i, obj.total_vertices);
  }
  ASSERT_FALSE(obj.vertices[1].empty());
  for (const Point3& p : obj.vertices[1]) {
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
    EXPECT_TRUE(inside_patch_outline(p)) << p.x << " " << p.y;
  }
}
#endif

}  // namespace
