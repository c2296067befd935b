/*
 * Turns a patch mesh into one engine object in two passes, because the engine refers to points by
 * number. The first pass adds the control nets as vectors and records where each patch's points
 * start, then appends the texture points and makes one vertex per vector. The second pass defines
 * material, optional boundary curve and surface for each quadrilateral or triangular patch, using
 * those recorded starts. Vector numbers must therefore stay in step with the running count. An
 * abort cuts the loops short, but the group and object are still closed.
 */
#include "kvztpatch.h"

#include <cstdlib>
#include <vector>

#include "kvztcommon.h"
#include "os/format.h"
#include "runtime/par.h"
#include "scene/zt_api.h"

namespace {
// (3 + 1)² points for a bicubic patch and (4 + 1)² for a degree-4 one; these must agree with the
// bases chosen in define_patch_net.
constexpr int kQuadNet = 16;
constexpr int kTriangleNet = 25;

// Written in the first pass and read in the second. The box covers the patch's own control net,
// which also encloses the surface, since a Bezier surface with equal weights stays within the hull
// of its control points.
struct PatchRecord {
  Box3 box;
  int first_vector = 0;
};

bool is_surface_patch(const Patch& patch) { return patch.type == PATCH_QUAD || patch.type == PATCH_TRI; }

void add_vector(const Point3& p, Box3& box) {
  const float xyz[3] = {p.x, p.y, p.z};
  zt_api_vector_xyz_add(xyz);
  box += p;
}

// Bounded lookups: an index outside the mesh reads the origin, so that a
// damaged patch gives a wrong surface rather than a crash.
Point3 vertex_point(const PatchMesh& mesh, int i) {
  return i >= 0 && i < static_cast<int>(mesh.verts.size()) ? mesh.verts[i] : Point3();
}
Point3 vector_point(const PatchMesh& mesh, int i) {
  return i >= 0 && i < static_cast<int>(mesh.vecs.size()) ? mesh.vecs[i] : Point3();
}

// Fills the net row by row: the first row runs from corner 0 to corner 3, and successive rows step
// towards the edge from corner 1 to corner 2. Edge vectors come in pairs per side, 0 and 1 between
// corners 0 and 1, up to 6 and 7 between corners 3 and 0.
void quad_net(const PatchMesh& mesh, const Patch& p, Point3 (&net)[kQuadNet]) {
  auto c = [&](int i) { return vertex_point(mesh, p.v[i]); };
  auto e = [&](int i) { return vector_point(mesh, p.vec[i]); };
  auto in = [&](int i) { return vector_point(mesh, p.interior[i]); };
  const Point3 rows[kQuadNet] = {c(0), e(7), e(6), c(3), e(0), in(0), in(3), e(5),
                                 e(1), in(1), in(2), e(4), c(1), e(2), e(3), c(2)};
  std::copy(rows, rows + kQuadNet, net);
}

// The degree-4 net of a triangular patch, its last row collapsed onto
// corner c1, from its corners, interior vectors and auxiliary points.
void triangle_net(const PatchMesh& mesh, const Patch& p, Point3 (&net)[kTriangleNet]) {
  const Point3* a = p.aux;
  const Point3 c0 = vertex_point(mesh, p.v[0]), c1 = vertex_point(mesh, p.v[1]), c2 = vertex_point(mesh, p.v[2]);
  const Point3 i0 = vector_point(mesh, p.interior[0]), i1 = vector_point(mesh, p.interior[1]),
               i2 = vector_point(mesh, p.interior[2]);
  // Rows run from the c0-c1 side to the c2-c1 side. The weights of each blended point add up to 1
  // (1/6 + 1/6 + 2/3 in the centre), so moving the patch moves its net with it.
  const Point3 rows[kTriangleNet] = {
      c0, a[8], a[7], a[6], c2,
      a[0], a[0] * 0.25f + i0 * 0.75f, i0 * 0.5f + i2 * 0.5f, a[5] * 0.25f + i2 * 0.75f, a[5],
      a[1], a[1] * 0.5f + i1 * 0.5f, a[1] * 0.16666667f + a[4] * 0.16666667f + i1 * 0.6666667f,
      a[4] * 0.5f + i1 * 0.5f, a[4],
      a[2], a[2] * 0.75f + a[3] * 0.25f, a[2] * 0.5f + a[3] * 0.5f, a[2] * 0.25f + a[3] * 0.75f, a[3],
      c1, c1, c1, c1, c1};
  std::copy(rows, rows + kTriangleNet, net);
}

// One displacing patch is enough for the whole object. A null view doesn't rule displacement out;
// only a view lacking the flag does. An abort answers false.
bool any_patch_displaces(const PatchMesh& mesh, const Mtl* material, const View* view) {
  if (view && !(view->flags & VIEW_DISPLACEMENT)) return false;
  for (const Patch& patch : mesh.patches) {
    if (zt_par_aborted()) return false;
    if (MtlNeedsDisplacement(material, patch.mat_id)) return true;
  }
  return false;
}

void add_corner_vectors() {
  static const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (const float* c : corners) zt_api_vector_xyz_add(c);
}

void refs(int first, std::initializer_list<int> offsets) {
  for (int k : offsets) zt_api_vertex_ref_add(first + k, 1.0);
}

// Closed square around the unit parameter domain, through vectors 0 to 3, so add_corner_vectors
// must have run first. Parameter k sits on corner k: 2.5 gives (0.5, 1), and 4 is back at corner
// 0.
void define_default_boundary(const char* name) {
  zt_api_curve_begin(GaplibStrdup(name), GaplibStrdup("bezier_1"), 0);
  refs(0, {0, 1, 2, 3, 0});
  zt_api_curve_end(GaplibDoubles({0, 1, 2, 3, 4}));
}

void define_patch_net(const Patch& patch, int first_vector) {
  const bool quad = patch.type == PATCH_QUAD;
  const char* basis = quad ? "bezier_3" : "bezier_4";
  for (int direction = 0; direction < 2; ++direction)
    zt_api_surface_params(direction, GaplibStrdup(basis), 0.0, 1.0, GaplibDoubles({0, 1}), 0);
  const int count = quad ? kQuadNet : kTriangleNet;
  for (int k = 0; k < count; ++k) zt_api_vertex_ref_add(first_vector + k, 1.0);
}

// The bilinear texture surface over the patch's parameters, from its
// texture patch of map channel 1 (texture vectors from `base`).
void define_patch_texture(const PatchMesh& mesh, int index, int base) {
  const TVPatch tv = index < static_cast<int>(mesh.tvpatches.size()) ? mesh.tvpatches[index] : TVPatch();
  zt_api_surface_texture_begin(0, 0, GaplibStrdup("bezier_1"), GaplibDoubles({0, 1}), 0, GaplibStrdup("bezier_1"),
                               GaplibDoubles({0, 1}), 0);
  const bool quad = mesh.patches[index].type == PATCH_QUAD;
  // Follows the corner order of the control net, so texture and geometry share parameters. A
  // triangle repeats tv[1], matching the net's last row collapsed onto c1.
  const int order[4] = {tv.tv[0], quad ? tv.tv[3] : tv.tv[2], tv.tv[1], quad ? tv.tv[2] : tv.tv[1]};
  for (int t : order) zt_api_vertex_ref_add(base + t, 1.0);
}

void declare_bases() {
  for (int degree : {1, 3, 4}) {
    char name[kGaplibNameSize];
    FormatGaplibName(name, "bezier_%d", degree);
    zt_api_basis_add(GaplibStrdup(name), 0, ztBASIS_BEZIER, degree, 0, nullptr);
  }
}

void begin_object(const PatchMesh& mesh, double merge) {
  auto* name = static_cast<char*>(std::malloc(kGaplibNameSize));
  FormatGaplibName(name, "obj_" OS_FMT_IP, reinterpret_cast<std::uintptr_t>(&mesh));
  AddObjectName(name);
  BeginGaplibObject(name);
  declare_bases();
  zt_api_object_group_begin(merge);
}

// The object's map-channel table: map channel 1 is texture space 0 when the
// mesh has texture vertices; every other channel has none.
void set_patch_channel_table(bool textured) {
  ResetMapChannelIndexTable();
  if (textured) TheGaplibRequest().map_channel_index[1] = 0;
}

// Values shared by the patches of one mesh during the second pass. The box and texture_base are
// final only after the first pass, so define_patch can't run earlier.
struct PatchObject {
  const PatchMesh& mesh;
  const TessApprox* first;
  const TessApprox* second;
  const Matrix3& matrix;
  double merge;
  int displace;
  Box3 box;
  int texture_base;
};

void define_patch(const PatchObject& object, int k, const PatchRecord& record) {
  const Patch& patch = object.mesh.patches[k];
  const std::intptr_t mesh_address = reinterpret_cast<std::intptr_t>(&object.mesh);
  const std::intptr_t patch_address = reinterpret_cast<std::intptr_t>(&patch);
  const bool textured = object.mesh.getNumMapVerts(1) > 0;
  TessMaterialRecord material;
  FormatGaplibName(material.name, "MatID_" OS_FMT_ID "_%d", patch_address, patch.mat_id);
  material.material_index = patch.mat_id;
  material.smoothing_group = static_cast<int>(patch.smGroup);
  material.flip = 1;
  DispmapCallValues call;
  // Scales with the diagonal of the whole object's box, not the patch's: a 3 by 4 by 0 box has
  // diagonal 5 and gives -0.5.
  call.scale = -0.1f * (object.box.pmax - object.box.pmin).Length();
  call.material = patch.mat_id;
  call.channels = textured ? 1 : 0;
  call.smoothing = static_cast<int>(patch.smGroup);
  const Tag call_tag = MakeDispmapCall(call);
  material.tag = DefineGaplibMaterial(material.name, call_tag, call_tag);
  AddMaterialRecord(material);
  char boundary[kGaplibNameSize];
  FormatGaplibName(boundary, "DefaultTrimCurve_" OS_FMT_ID, patch_address);
  // The curve is defined before the surface that refers to it by name, and under the same merge
  // condition as the segment below.
  if (object.merge > 0.0) define_default_boundary(boundary);
  char surface[kGaplibNameSize];
  FormatGaplibName(surface, "Patch_" OS_FMT_ID "_%d", mesh_address, k);
  zt_api_surface_begin(GaplibStrdup(surface), GaplibStrdup(material.name));
  define_patch_net(patch, record.first_vector);
  if (textured && !zt_par_aborted()) define_patch_texture(object.mesh, k, object.texture_base);
  if (object.merge > 0.0 && !zt_par_aborted()) {
    // The full parameter range of the default boundary, one unit per side.
    const double range[2] = {0.0, 4.0};
    zt_api_surface_curveseg(1, 0, GaplibStrdup(boundary), range);
  }
  zt_api_surface_end();
  SetPatchApprox(record.box, surface, object.first, object.second, object.matrix, object.merge, object.displace);
}
}  // namespace

// The returned count must equal the vectors added, as the caller numbers the next patch from it.
// Other patch types add nothing and leave the box alone.
int AddPatchControlPoints(const PatchMesh& mesh, const Patch& patch, Box3& box) {
  if (patch.type == PATCH_QUAD) {
    Point3 net[kQuadNet];
    quad_net(mesh, patch, net);
    for (const Point3& p : net) add_vector(p, box);
    return kQuadNet;
  }
  if (patch.type == PATCH_TRI) {
    Point3 net[kTriangleNet];
    triangle_net(mesh, patch, net);
    for (const Point3& p : net) add_vector(p, box);
    return kTriangleNet;
  }
  return 0;
}

void PatchMeshToZtObject(const PatchMesh& mesh, const TessApprox* first, const TessApprox* second,
                         const Matrix3& matrix, const Mtl* material, const View* view) {
  const int patches = static_cast<int>(mesh.patches.size());
  // A single patch has nothing to join, so it gets 0, which also leaves out the corner vectors and
  // boundary curves.
  const double merge = patches >= 2 && first ? static_cast<double>(first->merge_distance) : 0.0;
  PatchObject object{mesh, first, second, matrix, merge, 0, Box3(), 0};
  object.displace = any_patch_displaces(mesh, material, view) ? 1 : 0;
  set_patch_channel_table(mesh.getNumMapVerts(1) > 0);
  begin_object(mesh, merge);
  int vectors = 0;
  if (merge > 0.0) {
    add_corner_vectors();
    vectors = 4;
  }
  std::vector<PatchRecord> records(static_cast<std::size_t>(patches));
  // Example with merging: a quadrilateral, a triangle and a quadrilateral start at 4, 20 and 45,
  // and the texture points at 61.
  for (int k = 0; k < patches && !zt_par_aborted(); ++k) {
    records[k].first_vector = vectors;
    vectors += AddPatchControlPoints(mesh, mesh.patches[k], records[k].box);
    object.box += records[k].box;
  }
  object.texture_base = vectors;
  for (const Point3& t : mesh.tverts) {
    if (zt_par_aborted()) break;
    const float uv[3] = {t.x, t.y, 0.0f};
    zt_api_vector_xyz_add(uv);
    ++vectors;
  }
  // Vertex i stands for vector i, so vector numbers serve directly as vertex references. After an
  // abort the count still covers just the vectors added.
  for (int i = 0; i < vectors; ++i) zt_api_vertex_add(i);
  for (int k = 0; k < patches && !zt_par_aborted(); ++k)
    if (is_surface_patch(mesh.patches[k])) define_patch(object, k, records[k]);
  zt_api_object_group_end();
  zt_api_object_end();
}
