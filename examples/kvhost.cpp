// A small host program: it loads the modelling library (linked as a shared
// module, whose load runs the module entry), starts the modeller and the
// tessellator, tessellates a control-vertex surface and a patch mesh into
// host meshes and writes them as one Wavefront OBJ file, then stops both.
//
// Usage: kvhost [output.obj]   (default: kvhost.obj in the current directory)
#include <cstdio>
#include <vector>

#include "host/mesh.h"
#include "host/patch.h"
#include "host/tab.h"
#include "host/tessapprox.h"
#include "kvcontrolvertex.h"
#include "kventry.h"
#include "kvi.h"
#include "kvsurface.h"
#include "kvztkvsurface.h"

namespace {

// Tree subdivision 0-6 by edge length 0.25, distance 1 and angle 10; a
// sample's surfaces are merged where they lie within 0.01 of each other.
TessApprox sample_settings() {
  TessApprox settings;
  settings.type = 5;
  settings.style = 0;
  settings.min_subdivision = 0;
  settings.max_subdivision = 6;
  settings.edge_length = 0.25f;
  settings.distance = 1.0f;
  settings.angle = 10.0f;
  settings.merge_distance = 0.01f;
  return settings;
}

// The 4 x 4 bicubic over control points (i, j, z), z = 1 at the four inner
// points; null when it could not be made.
KvSurface* make_bicubic() {
  std::vector<KvControlVertex> cvs;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) cvs.emplace_back(i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? 1.0 : 0.0, 1.0);
  KvControlVertex const* rows[4] = {&cvs[0], &cvs[4], &cvs[8], &cvs[12]};
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  KvSurface* surface = nullptr;
  return KvI::CreateNurbsDataSurface(4, 4, rows, 4, 4, 8, 8, knots, knots, surface) == KvI::kSuccess ? surface
                                                                                                     : nullptr;
}

// A flat quadrilateral patch on [0, 3] x [0, 3] and a flat triangular patch
// beside it, sharing the edge x = 3, each with straight edges.
PatchMesh make_patches() {
  PatchMesh mesh;
  mesh.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(3.0f, 0.0f, 0.0f), Point3(3.0f, 3.0f, 0.0f),
                Point3(0.0f, 3.0f, 0.0f), Point3(6.0f, 0.0f, 0.0f)};
  auto third = [&](int a, int b, float t) { return mesh.verts[a] + (mesh.verts[b] - mesh.verts[a]) * t; };
  Patch quad;
  quad.type = PATCH_QUAD;
  for (int c = 0; c < 4; ++c) quad.v[c] = c;
  // Edge vectors around the quad (e0, e1 from c0 to c1, e2, e3 from c1 to
  // c2, ...), then the interior ones.
  const int sides[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  for (int s = 0; s < 4; ++s) {
    quad.vec[2 * s] = static_cast<int>(mesh.vecs.size());
    mesh.vecs.push_back(third(sides[s][0], sides[s][1], 1.0f / 3));
    quad.vec[2 * s + 1] = static_cast<int>(mesh.vecs.size());
    mesh.vecs.push_back(third(sides[s][0], sides[s][1], 2.0f / 3));
  }
  const Point3 inner[4] = {Point3(1.0f, 1.0f, 0.0f), Point3(2.0f, 1.0f, 0.0f), Point3(2.0f, 2.0f, 0.0f),
                           Point3(1.0f, 2.0f, 0.0f)};
  for (int i = 0; i < 4; ++i) {
    quad.interior[i] = static_cast<int>(mesh.vecs.size());
    mesh.vecs.push_back(inner[i]);
  }
  mesh.patches.push_back(quad);
  // The triangle c0 = (3, 0), c1 = (6, 0), c2 = (3, 3): its degree-4 net
  // from points on its sides and inside it, all at z = 0.
  Patch tri;
  tri.type = PATCH_TRI;
  tri.v[0] = 1, tri.v[1] = 4, tri.v[2] = 2;
  const Point3 c0 = mesh.verts[1], c1 = mesh.verts[4], c2 = mesh.verts[2];
  auto at = [&](float s, float t) { return c0 + (c1 - c0) * s + (c2 - c0) * t; };
  for (int i = 0; i < 3; ++i) {
    tri.interior[i] = static_cast<int>(mesh.vecs.size());
    mesh.vecs.push_back(at(i == 1 ? 0.5f : 0.25f, i == 2 ? 0.5f : 0.25f));
  }
  const float aux[9][2] = {{0.25f, 0}, {0.5f, 0}, {0.75f, 0}, {0.75f, 0.25f}, {0.5f, 0.5f},
                           {0.25f, 0.75f}, {0, 0.75f}, {0, 0.5f}, {0, 0.25f}};
  for (int a = 0; a < 9; ++a) tri.aux[a] = at(aux[a][0], aux[a][1]);
  mesh.patches.push_back(tri);
  return mesh;
}

void write_object(std::FILE* out, const char* name, Mesh& mesh, int& base_v, int& base_t) {
  std::fprintf(out, "o %s\n", name);
  for (int i = 0; i < mesh.num_verts(); ++i)
    std::fprintf(out, "v %g %g %g\n", mesh.verts()[i].x, mesh.verts()[i].y, mesh.verts()[i].z);
  for (int i = 0; i < mesh.num_verts(); ++i) {
    const Point3 n = mesh.getNormal(i);
    std::fprintf(out, "vn %g %g %g\n", n.x, n.y, n.z);
  }
  const int tverts = mesh.getNumMapVerts(1);
  for (int i = 0; i < tverts; ++i) std::fprintf(out, "vt %g %g\n", mesh.mapVerts(1)[i].x, mesh.mapVerts(1)[i].y);
  const bool textured = tverts > 0 && mesh.getNumMapFaces(1) == mesh.num_faces();
  for (int f = 0; f < mesh.num_faces(); ++f) {
    std::fprintf(out, "f");
    for (int k = 0; k < 3; ++k) {
      const unsigned v = mesh.faces()[f].v[k] + static_cast<unsigned>(base_v) + 1;
      if (textured)
        std::fprintf(out, " %u/%u/%u", v, mesh.mapFaces(1)[f].t[k] + static_cast<unsigned>(base_t) + 1, v);
      else
        std::fprintf(out, " %u//%u", v, v);
    }
    std::fprintf(out, "\n");
  }
  base_v += mesh.num_verts();
  base_t += tverts;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "kvhost.obj";
  std::printf("host: StartModeler -> %d\n", KvI::StartModeler());
  std::printf("host: GaplibInit -> %d (%s)\n", KvI::GaplibInit(), KvI::GaplibVersion());
  Matrix3 identity;
  TessApprox settings = sample_settings();
  Mesh surface_mesh, patch_mesh;

  KvSurface* bicubic = make_bicubic();
  if (bicubic) {
    Tab<SurfaceEntry> table;
    SurfaceEntry entry;
    entry.surface = bicubic;
    table.append(1, &entry);
    KvI::GaplibTessellate(&table, kSurfaceTableRequest, &identity, &surface_mesh, &settings, nullptr, nullptr,
                          nullptr, 0, 0);
  }
  PatchMesh patches = make_patches();
  KvI::GaplibTessellate(&patches, kPatchMeshRequest, &identity, &patch_mesh, &settings, nullptr, nullptr, nullptr, 0,
                        0);

  struct Sample {
    const char* name;
    Mesh* mesh;
  } samples[] = {{"bicubic", &surface_mesh}, {"patches", &patch_mesh}};
  bool all = true;
  std::FILE* out = std::fopen(path, "w");
  int base_v = 0, base_t = 0;
  for (const Sample& s : samples) {
    std::printf("host: %s: %d vertices, %d triangles\n", s.name, s.mesh->num_verts(), s.mesh->num_faces());
    all = all && s.mesh->num_faces() > 0;
    if (out) write_object(out, s.name, *s.mesh, base_v, base_t);
  }
  if (out && std::fclose(out) == 0) std::printf("host: wrote %s\n", path);
  else all = false;
  delete bicubic;
  std::printf("host: GaplibShutdown -> %d\n", KvI::GaplibShutdown());
  std::printf("host: StopModeler -> %d\n", KvI::StopModeler());
  return all ? 0 : 1;
}
