/*
 * Supports one tessellation request from scene set-up to finished host mesh, with the shared state
 * kept in the single GaplibRequest record. While the engine scene is built, object names and
 * material records are registered in that record's lists; BuildWorldGroup then turns the object
 * names into instances under one group. The approximation functions scale host settings by the
 * object's size and matrix and attach them to engine surfaces by name. Tessellated boxes come back
 * through TessBoxToMesh, which finds materials by tag and appends to the request's mesh.
 * DeleteGaplibScene walks the same lists to delete the engine elements and free the memory, so the
 * lists must stay intact until then.
 */
#include "kvztcommon.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kvsurface.h"
#include "kvtexturechannel.h"
#include "runtime/matrix.h"
#include "runtime/mem.h"
#include "runtime/par.h"
#include "scene/zt_api.h"

// The function-local static is constructed on the first call, and C++ makes that construction safe
// when several threads arrive at once.
GaplibRequest& TheGaplibRequest() {
  static GaplibRequest request;
  return request;
}

// The file and line macros expand here, so the allocation is recorded under this function and not
// under its caller.
char* GaplibStrdup(const char* text) { return zt_mem_int_strdup(__FILE__, __LINE__, text); }

// A text that needs more than kGaplibNameSize - 1 characters is cut there and still terminated, so
// `out` must really have kGaplibNameSize bytes.
void FormatGaplibName(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, kGaplibNameSize, format, args);
  va_end(args);
}

// Stores the pointer itself. DeleteGaplibScene later passes it to std::free, so a string literal
// or a GaplibStrdup copy must not be given here.
void AddObjectName(char* name) { TheGaplibRequest().object_names.append(1, &name); }

// The map channels are appended, not replaced: a target that already holds {0} and receives {1, 2}
// would end with {0, 1, 2} and shift its texture spaces.
void CopyMaterialRecord(TessMaterialRecord& target, const TessMaterialRecord& source) {
  std::memcpy(target.name, source.name, sizeof target.name);
  target.name[kGaplibNameSize - 1] = '\0';
  target.tag = source.tag;
  target.material_index = source.material_index;
  target.smoothing_group = source.smoothing_group;
  target.flip = source.flip;
  target.surface = source.surface;
  target.map_channels.append(source.map_channels.count(), source.map_channels.data());
}

// The list holds pointers to heap copies, so a record stays at its address while the list grows.
// DeleteGaplibScene deletes the copies.
void AddMaterialRecord(const TessMaterialRecord& record) {
  auto* copy = new TessMaterialRecord;
  CopyMaterialRecord(*copy, record);
  TheGaplibRequest().materials.append(1, &copy);
}

// The && binds tighter than the ?:, so a null material gives 0 without being asked for its
// requirements.
int MtlNeedsDisplacement(const Mtl* material, int index) {
  return material && (material->requirements(index) & MTLREQ_DISPLACEMENT) ? 1 : 0;
}

// The count is set before the loop because the table may still be empty; the loop then overwrites
// whatever an earlier object left in it.
void ResetMapChannelIndexTable() {
  Tab<int>& table = TheGaplibRequest().map_channel_index;
  table.set_count(kGaplibMapChannels);
  for (int i = 0; i < kGaplibMapChannels; ++i) table[i] = -1;
}

// The const_cast merely satisfies the list call's pointer type. A count of 0 gives an empty list.
ztDlist* GaplibDoubles(const double* values, int count) {
  ztDlist* list = zt_api_dlist_create(2);
  for (int i = 0; i < count; ++i) zt_api_dlist_add(list, const_cast<double*>(values + i));
  return list;
}

ztDlist* GaplibDoubles(std::initializer_list<double> values) {
  return GaplibDoubles(values.begin(), static_cast<int>(values.size()));
}

// When the engine returns no object, the flags are skipped and the caller is not told.
void BeginGaplibObject(const char* name) {
  if (SceneObject* object = zt_api_object_begin(GaplibStrdup(name))) {
    object->visible = 1;
    object->shadow = 1;
    object->caustic = 0;
    object->tagged = 0;
    object->label = 0;
  }
}

// The name must come first, since the value call carries no name and applies to the parameter
// named last.
void SetGaplibCallParameter(const char* name, int type, const void* value) {
  zt_api_parameter_name(GaplibStrdup(name));
  zt_api_parameter_value(type, const_cast<void*>(value), nullptr, nullptr);
}

// The parameters are 32-bit integers, so the surface address travels in two halves: 0x123456780
// gives low 0x23456780 and high 1. A low half with its top bit set arrives negative and must be
// read as unsigned when the halves are joined.
Tag MakeDispmapCall(const DispmapCallValues& values) {
  constexpr int kScalar = 2, kInteger = 1;
  const std::int32_t low = static_cast<std::int32_t>(values.surface & 0xffffffffu);
  // Widening to 64 bits before the shift keeps it defined where uintptr_t has 32 bits; the high
  // half is then 0.
  const std::int32_t high = static_cast<std::int32_t>(static_cast<std::uint64_t>(values.surface) >> 32);
  // Opens the call that the parameters below attach to; function_call_end closes it and yields the
  // tag, so no other call may be opened in between.
  zt_api_function_call(GaplibStrdup("Jbq_dispmap"));
  SetGaplibCallParameter("Offset", kScalar, &values.offset);
  SetGaplibCallParameter("DispScale", kScalar, &values.scale);
  SetGaplibCallParameter("MatID", kInteger, &values.material);
  SetGaplibCallParameter("NumUVChannels", kInteger, &values.channels);
  SetGaplibCallParameter("SmoothingGroup", kInteger, &values.smoothing);
  SetGaplibCallParameter("FlipNorm", kInteger, &values.flip);
  SetGaplibCallParameter("KvSurface", kInteger, &low);
  SetGaplibCallParameter("KvSurfaceHi64", kInteger, &high);
  return zt_api_function_call_end(0);
}

Tag DefineGaplibMaterial(const char* name, Tag call, Tag displace) {
  if (SceneMaterial* material = zt_api_material_begin(GaplibStrdup(name))) {
    material->material = call;
    material->displacement = displace;
  }
  // Runs even when the begin call returned null, so the caller gets whatever tag the engine
  // reports.
  return zt_api_material_end();
}

// ---- camera, instances, world group and clean-up ---------------------------

namespace {
bool element_exists(const char* name) { return zt_api_name_lookup(GaplibStrdup(name)) != 0; }

// Looking the name up first lets the clean-up run over a scene that was built only in part. The
// lookup and the deletion are given separate copies because either call takes its string over.
void delete_if_exists(const char* name) {
  if (element_exists(name)) zt_api_delete(GaplibStrdup(name));
}

// The perspective camera instance's transformation: the request matrix
// times the view's, as a 4x4 engine matrix whose fourth column is (0,0,0,1).
void set_camera_transform(SceneInstance& instance, const View& view) {
  // With row vectors the request matrix acts first: a point goes from object to world, then from
  // world into the view.
  const Matrix3 product = TheGaplibRequest().matrix * view.matrix;
  float* m = instance.world_to_local;
  // Rows 0 to 2 hold the axes and row 3 the translation, which lands in m[12] to m[14]; m[15]
  // becomes 1.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) m[4 * r + c] = product.m[r][c];
    m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
  // The inverse is derived from the matrix just filled in, so this has to stay after the loop.
  zt_matrix_invert(instance.local_to_world, instance.world_to_local);
}

void set_camera(SceneCamera& camera, const View& view) {
  camera.orthographic = view.projection_type != 0 ? 1 : 0;
  // An orthographic camera keeps the focal length and aperture that the engine gave it.
  if (!camera.orthographic) {
    camera.focal = 10.0f;
    // Aperture is 2 * focal * tan(fov / 2), and with focal 10 the factor is 20. The angle is in
    // radians: a field of view of pi/2 gives tan(pi/4) = 1 and an aperture of 20. Changing the
    // focal length means changing this factor too.
    camera.aperture = static_cast<float>(std::tan(view.field_of_view * 0.5) * 20.0);
  }
  camera.aspect = view.aspect;
  camera.x_resolution = static_cast<std::int32_t>(view.screen_width);
  camera.y_resolution = static_cast<std::int32_t>(view.screen_height);
}

// Calls `per_name` on a string before freeing it, because the callback still reads the text. The
// strings must come from the C heap.
template <class F>
void free_names(Tab<char*>& names, F&& per_name) {
  for (int i = 0; i < names.count(); ++i) {
    per_name(names[i]);
    std::free(names[i]);
  }
  names.free_storage();
}
}  // namespace

void BuildGaplibCamera(const View* view) {
  // An existing instance is kept with its old view, and the stored camera-instance tag is left as
  // it was.
  if (element_exists("caminst1")) return;
  if (SceneCamera* camera = zt_api_camera_begin(GaplibStrdup("cam1")); camera && view) set_camera(*camera, *view);
  zt_api_camera_end();
  SceneInstance* instance = zt_api_instance_begin(GaplibStrdup("caminst1"));
  // A missing or orthographic view leaves the instance's matrices as the engine made them.
  if (instance && view && view->projection_type == 0) set_camera_transform(*instance, *view);
  TheGaplibRequest().camera_instance = zt_api_instance_end(GaplibStrdup("cam1"), 0, 0);
}

// The camera and the object instances are created before the group opens, because the group refers
// to them by name. The objects must already exist under the names in the list.
void BuildWorldGroup(const View* view) {
  GaplibRequest& request = TheGaplibRequest();
  BuildGaplibCamera(view);
  for (int i = 0; i < request.object_names.count(); ++i) {
    // Object names are at most 31 characters, so "inst_" and the name fit.
    auto* name = static_cast<char*>(std::malloc(kGaplibNameSize));
    // An object named "R_1" gets the instance "inst_R_1", so unique object names give unique
    // instance names.
    std::snprintf(name, kGaplibNameSize, "inst_%s", request.object_names[i]);
    // The list takes over the malloc'd string, and the clean-up frees it after deleting the
    // instance of that name.
    request.instance_names.append(1, &name);
    zt_api_instance_begin(GaplibStrdup(name));
    zt_api_instance_end(GaplibStrdup(request.object_names[i]), 0, 0);
  }
  zt_api_instgroup_begin(GaplibStrdup("world"));
  zt_api_instgroup_additem(GaplibStrdup("caminst1"));
  // Walks the whole list, so names left over from an earlier request would join this group;
  // DeleteGaplibScene has to empty the list between requests.
  for (int i = 0; i < request.instance_names.count(); ++i)
    zt_api_instgroup_additem(GaplibStrdup(request.instance_names[i]));
  request.world = zt_api_instgroup_end();
}

// Works from the users down to what they use: the group, the camera, the instances, then materials
// and objects. The tags stored in the request are not reset, so they mean nothing after this until
// the scene is built again.
void DeleteGaplibScene() {
  GaplibRequest& request = TheGaplibRequest();
  for (const char* name : {"world", "caminst1", "cam1"}) delete_if_exists(name);
  free_names(request.instance_names, delete_if_exists);
  // Materials go before the objects that use them: deleting an object takes
  // its materials along without their shader calls, which would stay in the
  // database and in the shader requirements that every later request walks.
  for (int i = 0; i < request.materials.count(); ++i) {
    // The name lives inside the record, so the engine element goes before the record is deleted.
    delete_if_exists(request.materials[i]->name);
    delete request.materials[i];
  }
  request.materials.free_storage();
  free_names(request.object_names, delete_if_exists);
}

// ---- box callback ----------------------------------------------------------

namespace {
// One vertex of the box: its position and normal in the box's line.
struct BoxVertexRecord {
  // Both pointers refer into the box itself, so a record is valid only as long as the box is. A
  // null normal means that the box carries none.
  const float* position;
  const float* normal;
  // Set when at least one triangle using the vertex has a flipped material; add_vertices then
  // negates the normal.
  bool flip;
};

// One triangle: its vertex numbers in output order and its material.
struct BoxTriangleRecord {
  // Numbers count within the box, from 0; the mesh offset is added when the faces are written. The
  // order already includes any flip.
  int v[3];
  const TessMaterialRecord* material;
};

// Reusable working storage, so that boxes after the first allocate nothing.
struct BoxScratch {
  // resize and clear keep the vectors' capacity, so memory grows to the largest box met and is
  // then reused.
  std::vector<BoxVertexRecord> vertices;
  std::vector<BoxTriangleRecord> triangles;
  std::vector<Point3> saved_normals;
};

// The offset counts bytes from the start of the box, not words.
const std::int32_t* nbox_words(const SceneNBox* box, std::int32_t offset) {
  return reinterpret_cast<const std::int32_t*>(reinterpret_cast<const unsigned char*>(box) + offset);
}

Point3 point_at(const float* p) { return {p[0], p[1], p[2]}; }

// The record of material `tag`: the one found last, else the first match.
const TessMaterialRecord* find_material(GaplibRequest& request, Tag tag) {
  Tab<TessMaterialRecord*>& list = request.materials;
  const int last = request.last_material;
  // Neighbouring triangles often share a material, so this usually saves the search. The range
  // check is needed because last_material outlives the list: an index of 4 may remain from a
  // request with five materials when the current one has two.
  if (last >= 0 && last < list.count() && list[last]->tag == tag) return list[last];
  for (int i = 0; i < list.count(); ++i) {
    if (list[i]->tag != tag) continue;
    request.last_material = i;
    return list[i];
  }
  // An unknown tag leaves the remembered index alone. Callers must accept null, which they treat
  // as a triangle without a material.
  return nullptr;
}

// The mapper serving texture space `space` through `record`: the surface's
// channel numbered by the record's map-channel list when it has a mapper and
// no explicit coordinates.
const UVWMapperDesc* space_mapper(const TessMaterialRecord* record, int space) {
  // A space beyond the record's list has no mapper: with one map channel listed, space 1 returns
  // null here.
  if (!record || !record->surface || space >= record->map_channels.count()) return nullptr;
  const int channel = record->map_channels[space];
  KvTextureChannel* texture = record->surface->GetTextureChannel(channel);
  if (!texture || !texture->GetMapper() || texture->TextureCoordinates()) return nullptr;
  return texture->GetMapper();
}

// The host map channel of texture space `space`, decided by the box's first
// triangle that has a material record.
int space_channel(const TessMaterialRecord* first, int space) {
  // The lists and mappers count channels from 0 and the host mesh here from 1. A list {2} sends
  // space 0 to host channel 3, while space 1, which is not listed, falls back to channel 2.
  if (const UVWMapperDesc* mapper = space_mapper(first, space)) return mapper->mapChannel + 1;
  if (first && space < first->map_channels.count()) return first->map_channels[space] + 1;
  return space + 1;
}

bool explicit_coordinates(const TessMaterialRecord* record, int space) {
  // Missing information counts as explicit, which makes add_map_channel keep the box's own u and
  // v.
  if (!record || !record->surface || space >= record->map_channels.count()) return true;
  return record->surface->TextureCoordinates(record->map_channels[space]) != 0;
}

// Whether every slot of the box lies inside its vertex lines and every
// triangle names vertices of the box.
bool box_is_sound(const SceneNBox* box, int vertices) {
  const int line = box->info.line_size;
  // A line starts with three floats of position. A normal offset of 0 means no normals; otherwise
  // three floats must fit after it.
  if (line < 3 || (box->info.normal_offset && box->info.normal_offset + 3 > line)) return false;
  const std::int32_t* table = nbox_words(box, box->table_offset);
  // A texture slot takes two floats: in a line of 8, slot 6 passes and slot 7 makes the box be
  // refused.
  for (int k = 0; k < box->info.texture_count; ++k)
    if (table[k] < 0 || table[k] + 2 > line) return false;
  // The first word at the triangle offset is not a vertex number and is skipped, here and in
  // read_box alike.
  const std::int32_t* indices = nbox_words(box, box->triangle_offset) + 1;
  for (int i = 0; i < 3 * box->triangles; ++i)
    if (indices[i] < 0 || indices[i] >= vertices) return false;
  return true;
}

// Reads the box into the scratch records. Result: false when the box is
// malformed or the request was aborted meanwhile.
bool read_box(GaplibRequest& request, const SceneNBox* box, BoxScratch& scratch) {
  const int line = box->info.line_size;
  const int vertices = nbox_vertex_count(box);
  // Comes before any record is made, because the code below uses the offsets and vertex numbers
  // without further tests.
  if (!box_is_sound(box, vertices)) return false;
  const auto* lines = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(box) + kNBoxHeaderSize);
  if (zt_par_aborted()) return false;
  scratch.vertices.resize(static_cast<std::size_t>(vertices));
  for (int j = 0; j < vertices; ++j) {
    // The cast makes the product a size_t, so a large box cannot overflow an int here.
    const float* p = lines + static_cast<std::size_t>(j) * line;
    // Writing false clears the flip mark that an earlier box left in the reused record; the
    // triangle loop below sets it anew.
    scratch.vertices[j] = {p, box->info.normal_offset ? p + box->info.normal_offset : nullptr, false};
  }
  if (zt_par_aborted()) return false;
  const int triangles = box->triangles;
  const std::int32_t* indices = nbox_words(box, box->triangle_offset) + 1;
  const std::int32_t* tags = nbox_words(box, box->per_triangle_offset);
  scratch.triangles.resize(static_cast<std::size_t>(triangles));
  for (int t = 0; t < triangles; ++t) {
    BoxTriangleRecord& out = scratch.triangles[t];
    out.material = find_material(request, static_cast<Tag>(tags[t]));
    const std::int32_t* tri = indices + 3 * t;
    const bool flip = out.material && out.material->flip;
    out.v[0] = tri[0];
    // Swapping the last two corners reverses the winding: (4, 5, 6) becomes (4, 6, 5).
    out.v[1] = flip ? tri[2] : tri[1];
    out.v[2] = flip ? tri[1] : tri[2];
    if (flip)
      for (int k = 0; k < 3; ++k) scratch.vertices[tri[k]].flip = true;
  }
  // Last chance to give up: the caller changes the mesh after this and does not ask again.
  return !zt_par_aborted();
}

// Turns box numbers into mesh numbers by adding v0: with 100 vertices already present, triangle
// (0, 1, 2) becomes (100, 101, 102). The faces must have been allocated before.
void add_faces(Mesh& mesh, int v0, int f0, const BoxScratch& scratch) {
  Face* faces = mesh.faces();
  for (std::size_t t = 0; t < scratch.triangles.size(); ++t) {
    const BoxTriangleRecord& tri = scratch.triangles[t];
    Face& face = faces[f0 + t];
    face.setVerts(v0 + tri.v[0], v0 + tri.v[1], v0 + tri.v[2]);
    face.setEdgeVisFlags(1, 1, 1);
    // The index is narrowed to 16 bits, so 65537 would be stored as 1. Triangles without a record
    // get material index 1 and smoothing group 1.
    mesh.setFaceMtlIndex(static_cast<int>(f0 + t),
                         static_cast<std::uint16_t>(tri.material ? tri.material->material_index : 1));
    face.smGroup = tri.material ? static_cast<std::uint32_t>(tri.material->smoothing_group) : 1u;
  }
}

void add_vertices(Mesh& mesh, int v0, bool normals, const BoxScratch& scratch) {
  Point3* verts = mesh.verts();
  for (std::size_t j = 0; j < scratch.vertices.size(); ++j) {
    const BoxVertexRecord& v = scratch.vertices[j];
    verts[v0 + j] = point_at(v.position);
    // Without a normal in the box the mesh's normal is not touched, though the position is still
    // written.
    if (!normals || !v.normal) continue;
    const Point3 n = Normalize(point_at(v.normal));
    mesh.setNormal(static_cast<int>(v0 + j), v.flip ? -n : n);
  }
}

// Map channel of texture space `space`: the box's (u, v, 0) per vertex, the
// faces over them, and mapper coordinates where the surface asks for them.
void add_map_channel(Mesh& mesh, int f0, const SceneNBox* box, int space, const TessMaterialRecord* first,
                     const BoxScratch& scratch) {
  const int channel = space_channel(first, space);
  if (!mesh.mapSupport(channel)) mesh.setMapSupport(channel, 1);
  // Map vertices count separately from mesh vertices, since a channel may have been absent from
  // earlier boxes. With e = 40, vertex 2 of this box becomes map vertex 42 whatever v0 is.
  const int e = mesh.getNumMapVerts(channel);
  const int vertices = static_cast<int>(scratch.vertices.size());
  const int triangles = static_cast<int>(scratch.triangles.size());
  mesh.setNumMapVerts(channel, e + vertices, 1);
  // The face count follows the whole mesh and not the channel, so that map face i belongs to mesh
  // face i even when this channel first appears in a later box.
  mesh.setNumMapFaces(channel, f0 + triangles, 1, f0);
  // Fetched after the resizing, because growing an array may move it.
  Point3* map = mesh.mapVerts(channel);
  TVFace* faces = mesh.mapFaces(channel);
  const int slot = nbox_words(box, box->table_offset)[space];
  for (int j = 0; j < vertices; ++j) {
    const float* uv = scratch.vertices[j].position + slot;
    map[e + j] = Point3(uv[0], uv[1], 0.0f);
  }
  // The mapper comes from the box's first material record and serves the whole box, while the test
  // in the loop looks at each triangle's own record.
  const UVWMapperDesc* mapper = space_mapper(first, space);
  for (int t = 0; t < triangles; ++t) {
    const BoxTriangleRecord& tri = scratch.triangles[t];
    faces[f0 + t].setTVerts(e + tri.v[0], e + tri.v[1], e + tri.v[2]);
    if (!mapper || !tri.material || !tri.material->surface || explicit_coordinates(tri.material, space)) continue;
    // A vertex shared by several triangles is mapped again for each, from the same position and
    // normal, and overwrites the box's u and v.
    for (int x : tri.v) {
      const BoxVertexRecord& v = scratch.vertices[x];
      const Point3 normal = v.normal ? point_at(v.normal) : Point3();
      map[e + x] = mapper->TileFlip(mapper->MapPoint(point_at(v.position), normal, nullptr));
    }
  }
}

// Null when no triangle has a material record; the channel helpers then number the channels by
// texture space.
const TessMaterialRecord* first_material(const BoxScratch& scratch) {
  for (const BoxTriangleRecord& tri : scratch.triangles)
    if (tri.material) return tri.material;
  return nullptr;
}

// Leaves the list empty when the mesh has no render vertices, so nothing is written back later.
void save_normals(const Mesh& mesh, std::vector<Point3>& saved) {
  saved.clear();
  if (!mesh.render_verts()) return;
  for (int i = 0; i < mesh.num_verts(); ++i) saved.push_back(mesh.getNormal(i));
}
}  // namespace

void TessBoxToMesh(SceneNBox* box) {
  GaplibRequest& request = TheGaplibRequest();
  Mesh* mesh = request.mesh;
  if (!mesh || !box) return;
  // One scratch per calling thread. Its vertex records point into the current box and are stale
  // once this function returns, so they must be refilled before use.
  static thread_local BoxScratch scratch;
  // Taken before read_box because the material search updates last_material, and because the
  // vertex and face counts must not change between being read and being used as offsets.
  EnterCriticalSection(&request.mesh_lock);
  // Everything is read before the mesh changes, so that a box that meets an
  // abort leaves the mesh exactly as it was.
  if (read_box(request, box, scratch)) {
    const int v0 = mesh->num_verts();
    const int f0 = mesh->num_faces();
    const bool normals = request.normals != 0;
    // Normals of earlier boxes are put aside before the vertex array grows and written back after
    // it, so they do not depend on what the resize does to them.
    if (normals && v0 > 0) save_normals(*mesh, scratch.saved_normals);
    else scratch.saved_normals.clear();
    mesh->setNumVerts(v0 + static_cast<int>(scratch.vertices.size()), 1);
    mesh->setNumFaces(f0 + box->triangles, 1);
    for (std::size_t i = 0; i < scratch.saved_normals.size(); ++i)
      mesh->setNormal(static_cast<int>(i), scratch.saved_normals[i]);
    add_faces(*mesh, v0, f0, scratch);
    add_vertices(*mesh, v0, normals, scratch);
    const TessMaterialRecord* first = first_material(scratch);
    // A box without triangles still adds its vertices but no map channels, as there would be no
    // faces to use them.
    const int spaces = box->triangles > 0 ? box->info.texture_count : 0;
    for (int space = 0; space < spaces; ++space) add_map_channel(*mesh, f0, box, space, first, scratch);
  }
  LeaveCriticalSection(&request.mesh_lock);
}

// ---- approximation settings ------------------------------------------------

void GaplibObjectScale(const Box3& box, const Matrix3& matrix, float& size, float& scale) {
  size = (box.pmax - box.pmin).Length();
  const Box3 world = box * matrix;
  const float world_size = (world.pmax - world.pmin).Length();
  // Scale turns a world length into an object length: a diagonal of 10 that the matrix doubles to
  // 20 gives 0.5, so a world edge of 4 becomes 2 in object units. The fallback of 1 avoids a
  // division by zero for a single point.
  scale = world_size > 0.0f ? size / world_size : 1.0f;
}

namespace {
// Clears the record first, so values from an earlier use cannot remain in fields that a conversion
// does not set.
void set_defaults(ApproxRecord& out) {
  out = ApproxRecord{};
  out.style = APPROX_STYLE_TREE;
  out.max_subdiv = 5;
  out.max_triangles = 0x7fffffff;
}

bool request_view_dependent(const TessApprox& settings) {
  const View* view = TheGaplibRequest().view;
  return settings.view_dependent && view && view->projection_type == 0;
}

// The distance criterion: in world units for view dependence, else in
// thousandths of the object's size.
float distance_term(const TessApprox& settings, float size, float scale, bool view_dependent) {
  // With size 200, scale 0.5 and distance 5, the view-dependent result is 2.5 and the other 200 *
  // 5 * 0.5 * 0.001 = 0.5.
  return view_dependent ? scale * settings.distance : size * settings.distance * scale * 0.001f;
}

// An unknown style keeps the defaults. The subdivision limits are narrowed to 16 bits, so larger
// host values would not survive.
void apply_subdivision_style(ApproxRecord& out, const TessApprox& settings) {
  switch (settings.style) {
    case 0:
    case 1:
      out.style = settings.style == 0 ? APPROX_STYLE_TREE : APPROX_STYLE_GRID;
      out.min_subdiv = static_cast<std::int16_t>(settings.min_subdivision);
      out.max_subdiv = static_cast<std::int16_t>(settings.max_subdivision);
      break;
    case 2:
      out.style = APPROX_STYLE_DELAUNAY;
      out.max_triangles = settings.max_triangles;
      break;
    default:
      break;
  }
}

// The defaults are static, so the returned reference stays valid after the call; otherwise it
// refers to the caller's own settings.
const TessApprox& settings_or_default(const TessApprox* settings) {
  static const TessApprox defaults;
  return settings ? *settings : defaults;
}

// NaN compares unequal to 0, so without the second test it would count as an offset.
bool is_nonzero_offset(float offset) { return offset != 0.0f && !std::isnan(offset); }

// Makes a new name copy per call, because a surface gets several approximations and the engine
// takes over the string it is given.
void set_approx(int (*call)(char*, const ApproxRecord*), const char* name, const ApproxRecord& approx) {
  call(GaplibStrdup(name), &approx);
}
}  // namespace

// The settings type picks the method and what the constants mean: u and v steps for the grid
// types, otherwise edge length in slot 0, distance in slot 1 and angle in slot 2, as far as the
// method uses them. An unknown type keeps the method of the cleared record.
void TessApproxToZtApprox(ApproxRecord& out, const TessApprox& settings, float size, float scale) {
  set_defaults(out);
  const bool view_dependent = request_view_dependent(settings);
  out.view_flags = view_dependent ? 1 : 0;
  // An object without extent gets distance 0, whatever its settings say.
  const float distance = size > 0.0f ? distance_term(settings, size, scale, view_dependent) : 0.0f;
  switch (settings.type) {
    case 0:
    case 1:
    case 2:
    case 6:
      out.method = settings.type == 6 ? ztAPPROX_REGULAR : ztAPPROX_PARAMETRIC;
      out.style = APPROX_STYLE_GRID;
      out.constants[0] = static_cast<float>(settings.u_steps);
      out.constants[1] = static_cast<float>(settings.v_steps);
      break;
    case 3:
      out.method = ztAPPROX_LENGTH;
      out.constants[0] = scale * settings.edge_length;
      break;
    case 4:
      out.method = ztAPPROX_DISTANCE_ANGLE;
      out.constants[1] = distance;
      out.constants[2] = settings.angle;
      break;
    case 5:
      out.method = ztAPPROX_LDA;
      out.constants[0] = scale * settings.edge_length;
      out.constants[1] = distance;
      out.constants[2] = settings.angle;
      break;
    default:
      break;
  }
  // The step types have already fixed a grid style, so the host's style and limits are applied to
  // types 3 to 5 alone.
  if (settings.type >= 3 && settings.type <= 5) apply_subdivision_style(out, settings);
}

void SetZtSurfaceApprox(const KvSurface& surface, const Box3& box, const char* name, int displace, float offset,
                        const Matrix3& matrix, const TessApprox* settings) {
  float size, scale;
  GaplibObjectScale(box, matrix, size, scale);
  const TessApprox& surf = surface.GetSurfApprox() ? *surface.GetSurfApprox() : settings_or_default(settings);
  ApproxRecord surface_approx, displace_approx, trim_approx;
  TessApproxToZtApprox(surface_approx, surf, size, scale);
  // Displacement settings fall back to the surface's effective settings, which may themselves come
  // from the request or the defaults.
  TessApproxToZtApprox(displace_approx, surface.GetDispApprox() ? *surface.GetDispApprox() : surf, size, scale);
  if (displace) {
    set_approx(zt_api_surface_approx, name, displace_approx);
    // Lowered after the base surface has received the full value, so the order matters: a limit of
    // 5 goes to the surface as 5 and to the displacement as 1. A limit of 0 stays 0.
    if (displace_approx.max_subdiv != 0) displace_approx.max_subdiv = 1;
    set_approx(zt_api_surface_approx_displace, name, displace_approx);
  } else {
    set_approx(zt_api_surface_approx, name, surface_approx);
    // A constant offset moves the surface even without a displacement map, so the displacement
    // then takes the surface's own settings.
    if (is_nonzero_offset(offset)) set_approx(zt_api_surface_approx_displace, name, surface_approx);
  }
  if (surface.GetCurveApprox()) {
    TessApproxToZtApprox(trim_approx, *surface.GetCurveApprox(), size, scale);
  } else {
    trim_approx = surface_approx;
    // Trim curves without settings of their own follow the surface with a third of its angle: 30
    // becomes about 10.
    trim_approx.constants[2] *= 0.33333334f;
  }
  set_approx(zt_api_surface_approx_trim, name, trim_approx);
}

void SetPatchApprox(const Box3& box, const char* name, const TessApprox* first, const TessApprox* second,
                    const Matrix3& matrix, double merge, int displace) {
  float size, scale;
  GaplibObjectScale(box, matrix, size, scale);
  const TessApprox& settings = settings_or_default(first);
  ApproxRecord r;
  TessApproxToZtApprox(r, settings, size, scale);
  // With displacement the roles change: the second settings shape the base surface and the first
  // ones the displacement. Without second settings the base usually repeats the first.
  if (displace) {
    ApproxRecord s;
    if (second) {
      TessApproxToZtApprox(s, *second, size, scale);
    } else if (settings.type == 4) {
      // A fixed 5 x 5 regular grid carries the displacement of a patch whose
      // own settings measure distance and angle.
      set_defaults(s);
      s.constants[0] = s.constants[1] = 5.0f;
      s.method = ztAPPROX_REGULAR;
      s.style = APPROX_STYLE_GRID;
    } else {
      s = r;
    }
    set_approx(zt_api_surface_approx, name, s);
    set_approx(zt_api_surface_approx_displace, name, r);
  } else {
    set_approx(zt_api_surface_approx, name, r);
  }
  // Runs last because it tightens r, which the calls above needed unchanged. For distance and
  // angle both limits drop to a tenth, so 0.5 and 20 become 0.05 and 2; other methods use r as it
  // is. Without a merge distance no trim approximation is set.
  if (merge > 0.0) {
    if (r.method == ztAPPROX_DISTANCE_ANGLE) {
      r.constants[1] *= 0.1f;
      r.constants[2] *= 0.1f;
    }
    set_approx(zt_api_surface_approx_trim, name, r);
  }
}
