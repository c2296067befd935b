// Free-form surfaces of an object group: each named surface is staged with
// its parameters, control points, texture surfaces, curve references and
// special points, and at group end all of them become the face, surface,
// scalar, curve and special-point elements of one face object.
#include <cstring>

#include "runtime/threadstate.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"

namespace {

// Totals of a face object stay below this.
constexpr std::uint32_t kFaceTotalLimit = 4294967293u;

ApiSurfaceState& surfaces() { return api_geometry()->surface; }

// Each node owns its two parameter lists and its control points. The next pointer is read before
// the node is freed, because the link lives inside the node.
void free_textures(ApiTextureDef* texture) {
  while (texture) {
    ApiTextureDef* next = texture->next;
    zt_api_dlist_delete(texture->u_params);
    zt_api_dlist_delete(texture->v_params);
    zt_api_dlist_delete(texture->points);
    api_free(texture);
    texture = next;
  }
}

// Releases a definition together with its lists, its textures and its name. Null is accepted, so
// api_surface_defs_begin and api_surface_defs_end can pass a current surface that was never
// opened.
void free_surface(ApiSurfaceDef* def) {
  if (!def) return;
  zt_api_dlist_delete(def->u_params);
  zt_api_dlist_delete(def->v_params);
  zt_api_dlist_delete(def->points);
  zt_api_dlist_delete(def->curves);
  zt_api_dlist_delete(def->specials);
  free_textures(def->textures);
  api_free(def->name);
  api_free(def);
}

// A null list counts as zero, so lists that are created on demand need no separate test.
int count_of(const ztDlist* list) { return list ? list->count : 0; }

ApiSurfaceDef* find_surface(const char* name) {
  ApiSurfaceState& s = surfaces();
  return static_cast<ApiSurfaceDef*>(api_staged_find(s.names, name));
}

// The control-point list of a dimension: with weights when it is 4, 7, 10 ...
ztDlist* point_list(int dimension) { return zt_api_dlist_create(dimension > 3 && dimension % 3 == 1 ? 6 : 4); }

// Copies a surface's knots and control points into the scalars.
void copy_surface_scalars(SceneSurface* surface, const ztDlist* u, const ztDlist* v, const ztDlist* points,
                          double* scalars, std::uint32_t* position) {
  // The start index is taken before the position moves. One block holds the u parameters, then the
  // v parameters, then the control points: from position 10 with 8 and 8 parameters, first_scalar
  // is 10 and the points start at 26.
  surface->first_scalar = static_cast<std::int32_t>(*position);
  for (const ztDlist* list : {u, v}) {
    std::memcpy(scalars + *position, list->data, sizeof(double) * static_cast<std::size_t>(list->count));
    *position += static_cast<std::uint32_t>(list->count);
  }
  api_control_points_copy(surface->type, scalars, position, points);
}

// Sums one total; false when it would pass the limit.
bool add_total(std::uint32_t* total, std::uint32_t amount) {
  // Compares with the room left instead of the sum, which could wrap. With a total of 4294967290
  // the room is 3, so an amount of 10 is refused, whereas the plain 32-bit sum would be 4. The
  // subtraction itself cannot wrap, because totals start at 0 and grow only through this test.
  if (amount > kFaceTotalLimit - *total) return false;
  *total += amount;
  return true;
}

// Visits the occupied cells in cell order, not in the order of definition. api_surfaces_to_faces
// walks the table twice and gets the same order both times as long as nothing is inserted in
// between.
template <typename Visit>
void for_each_surface(const ApiHash* hash, Visit visit) {
  if (!hash) return;
  for (int i = 0; i < hash->cells; ++i)
    if (hash->cell[i].name) visit(static_cast<ApiSurfaceDef*>(hash->cell[i].value));
}

// Shared body of the two surface approximation calls. It takes over name and frees it on both
// paths. Surfaces enter the table in zt_api_surface_end, so an approximation must follow the end
// of its surface.
int approx_surface(char* name, const ApproxRecord* approx, bool displace) {
  // The caller's record is const, so the check works on a local copy that it may adjust.
  ApproxRecord a = *approx;
  api_approx_check(&a);
  ApiSurfaceDef* def = find_surface(name);
  if (!def) {
    zt_api_nerror(84, "approximating undefined surface %s", name ? name : "");
    api_free(name);
    return 0;
  }
  api_approx_assign(displace ? &def->surface.displace_approx : &def->surface.approx, &a);
  // Raises the object-wide flag that api_surfaces_to_faces copies to the scene object. One
  // view-dependent approximation is enough, and a later one without the bit does not lower the
  // flag.
  if (a.view_flags & 1) api_geometry()->object.view_dependent_approx = 1;
  api_free(name);
  return 1;
}

}  // namespace

// Can be called repeatedly: the name table is made once and kept, while a surface that was begun
// but not ended is discarded.
void api_surface_defs_begin() {
  ApiSurfaceState& s = surfaces();
  if (!s.names) s.names = api_hash_create();
  free_surface(s.current);
  s.current = nullptr;
}

// The definitions are freed first, while the table that leads to them still exists. Resetting the
// state then drops the stale pointers, so the next group starts with a new table.
void api_surface_defs_end(ApiSurfaceState& s) {
  for_each_surface(s.names, free_surface);
  if (s.names) api_hash_destroy(s.names, 0);
  free_surface(s.current);
  s = ApiSurfaceState{};
}

int zt_api_surface_begin(char* name, char* material) {
  ModuleScope scope(MOD_API);
  // With tagged objects the material argument is a tag carried in the pointer value, not a string,
  // so it must not be read as text or looked up by name.
  if (api_context()->material.tagged_object)
    return zt_api_surface_begin_tag(name, static_cast<Tag>(reinterpret_cast<std::uintptr_t>(material)));
  return zt_api_surface_begin_tag(name, material ? zt_api_material_lookup(material) : 0);
}

int zt_api_surface_begin_tag(char* name, Tag material) {
  ModuleScope scope(MOD_API);
  ApiSurfaceState& s = surfaces();
  api_set_defining(api_context(), 2, "surface", name);
  api_object_add_material(material);
  // Must run before the new definition becomes current, since it frees the old current one. It
  // also creates the table that the duplicate check below searches.
  api_surface_defs_begin();
  // The code relies on api_alloc returning zeroed memory: the list pointers, flags and totals of
  // the definition are tested or added to later without being set here.
  auto* def = static_cast<ApiSurfaceDef*>(api_alloc(sizeof(ApiSurfaceDef)));
  s.current = def;
  def->name = name;
  // The vector-texture choice belongs to one surface, so it starts over here.
  s.vector_texture = 0;
  api_geometry()->object.kind_flags |= API_GROUP_SURFACES;
  // Default trim approximation, replaced as a whole by zt_api_surface_approx_trim if that is
  // called for this surface.
  def->face.approx.style = APPROX_STYLE_TREE;
  def->face.approx.method = ztAPPROX_DEFTRIM;
  def->face.approx.max_subdiv = 5;
  def->face.approx.max_triangles = 2147483647;
  def->face.material = material;
  // Counts the surface itself. zt_api_surface_texture_begin adds one per texture, so a surface
  // with two textures ends at 3.
  def->face.surfaces = 1;
  // On a duplicate the call reports 0, yet the new definition stays current, so the calls that
  // follow still have a target. zt_api_surface_end keeps it only if the table accepts the name.
  if (name && find_surface(name)) {
    zt_api_nwarning(46, "surface %s is defined twice in the same group", name);
    return 0;
  }
  return 1;
}

// The two degrees set separate flags, so both can be requested by two calls. They take effect when
// api_surfaces_to_faces computes the face's vertex layout.
int zt_api_surface_derivative(int degree) {
  ModuleScope scope(MOD_API);
  ApiSurfaceDef* def = surfaces().current;
  if (degree != 1 && degree != 2) {
    zt_api_nerror(82, "degree-%d derivatives not allowed", degree);
    return 0;
  }
  if (def) (degree == 1 ? def->derivs : def->derivs2) = 1;
  return 1;
}

// Sets one direction: 0 is u, anything else is v. The u call must come first, because it sets the
// control-point dimension afresh, while the v call can only raise it and then creates the point
// list from it. The parameter list is taken over, and deleted if no surface is open.
int zt_api_surface_params(int direction, char* basis, double min, double max, ztDlist* params, int rational) {
  ModuleScope scope(MOD_API);
  ApiSurfaceDef* def = surfaces().current;
  if (!def) {
    api_free(basis);
    zt_api_dlist_delete(params);
    return 0;
  }
  SceneSurface& surface = def->surface;
  std::memset(&surface.approx, 0, sizeof surface.approx);
  int basis_rational = 0, degree = 0;
  const int index = zt_api_basis_lookup(basis, &basis_rational, &degree);
  const bool weighted = rational || basis_rational;
  // A weight in either direction makes the whole surface weighted, so the v call switches to 4 but
  // never back to 3.
  if (direction == 0) surface.ctl_dim = weighted ? 4 : 3;
  else if (weighted) surface.ctl_dim = 4;
  const ApiVertexState& v = api_vertex_state();
  // Each motion vector adds three coordinates, and the test against 6 stops the v call from adding
  // them again. With one motion vector a plain u call gives 3 + 3 = 6 and a plain v call leaves 6;
  // a weighted v call resets to 4 and gives 7.
  if (v.motion_flag && surface.ctl_dim < 6) surface.ctl_dim = static_cast<std::int16_t>(surface.ctl_dim + 3 * v.max_motion);
  if (direction == 0) {
    surface.u_basis = index;
    surface.u_degree = static_cast<std::int16_t>(degree);
    surface.u_params = count_of(params);
    def->face.u_min = min;
    def->face.u_max = max;
    zt_api_dlist_delete(def->u_params);
    def->u_params = params;
    return 1;
  }
  surface.v_basis = index;
  surface.v_degree = static_cast<std::int16_t>(degree);
  surface.v_params = count_of(params);
  def->face.v_min = min;
  def->face.v_max = max;
  zt_api_dlist_delete(def->v_params);
  def->v_params = params;
  // Created in the v call because the dimension is final only now. Repeating the v call discards
  // the points gathered so far.
  zt_api_dlist_delete(def->points);
  def->points = point_list(surface.ctl_dim);
  // Control points that follow are collected through curve.refs. It does not own the list, and
  // zt_api_surface_end clears it.
  api_geometry()->curve.refs = def->points;
  return 1;
}

// Adds a curve to the surface's reference list. The curve must already be defined, otherwise error
// 135 is raised and the totals stay as they were.
int zt_api_surface_curveseg(int new_loop, int type, char* curve, const double* range) {
  ModuleScope scope(MOD_API);
  ApiSurfaceDef* def = surfaces().current;
  if (!def) {
    api_free(curve);
    return 0;
  }
  int scalars = 0;
  if (!api_curve_reference(curve, type, new_loop, range, &scalars, &def->curves, 135,
                           "surface references undefined curve %s"))
    return 0;
  // Summed as references arrive, so api_surfaces_to_faces can size the curve scalars before
  // copying a curve.
  def->curve_scalar_total += static_cast<std::uint32_t>(scalars);
  return 1;
}

// Stores a flat pair of vertex numbers, parameter vertex first, so two special points make a list
// of four entries. A negative space vertex means that the point has no position in space.
int zt_api_surface_specpnt(std::int32_t parameter_vertex, std::int32_t space_vertex) {
  ModuleScope scope(MOD_API);
  ApiSurfaceDef* def = surfaces().current;
  if (!def) return 0;
  if (!def->specials) def->specials = zt_api_dlist_create(4);
  zt_api_dlist_add(def->specials, &parameter_vertex);
  zt_api_dlist_add(def->specials, &space_vertex);
  return 1;
}

// Opens a texture surface on the current surface and takes over both parameter lists. It also
// redirects the incoming control points, so the surface's own points have to be given before its
// first texture.
int zt_api_surface_texture_begin(int volume, int vector, char* u_basis, ztDlist* u_params, int u_rational,
                                 char* v_basis, ztDlist* v_params, int v_rational) {
  ModuleScope scope(MOD_API);
  ApiSurfaceState& s = surfaces();
  ApiSurfaceDef* def = s.current;
  if (!def) {
    api_free(u_basis);
    api_free(v_basis);
    zt_api_dlist_delete(u_params);
    zt_api_dlist_delete(v_params);
    return 0;
  }
  api_set_defining(api_context(), 2, "texture surface", "");
  // Sticky: after one vector texture, later textures of this surface are treated as vector
  // textures even if vector is 0.
  s.vector_texture = s.vector_texture || vector;
  auto* texture = static_cast<ApiTextureDef*>(api_alloc(sizeof(ApiTextureDef)));
  int u_weighted = 0, v_weighted = 0, u_degree = 0, v_degree = 0;
  texture->surface.u_basis = zt_api_basis_lookup(u_basis, &u_weighted, &u_degree);
  texture->surface.v_basis = zt_api_basis_lookup(v_basis, &v_weighted, &v_degree);
  texture->surface.u_degree = static_cast<std::int16_t>(u_degree);
  texture->surface.v_degree = static_cast<std::int16_t>(v_degree);
  texture->surface.ctl_dim = u_rational || v_rational || u_weighted || v_weighted ? 4 : 3;
  // Yields 2 for a plain texture, 3 for a plain volume texture, 5 for a vector texture and 6 for a
  // vector volume texture. The sticky flag is used, not the argument.
  texture->surface.type = 6 - (volume ? 0 : 1) - (s.vector_texture ? 0 : 3);
  texture->surface.u_params = count_of(u_params);
  texture->surface.v_params = count_of(v_params);
  texture->u_params = u_params;
  texture->v_params = v_params;
  texture->points = zt_api_dlist_create(texture->surface.ctl_dim == 4 ? 6 : 4);
  api_geometry()->curve.refs = texture->points;
  // A surface's textures are all plain or all vector textures.
  ApiTextureDef** link = &def->textures;
  // Walks to the tail so textures keep their order of definition, and on the way turns earlier
  // plain types 2 and 3 into 5 and 6 once a vector texture has appeared.
  for (; *link; link = &(*link)->next)
    if (s.vector_texture && ((*link)->surface.type == 2 || (*link)->surface.type == 3)) (*link)->surface.type += 3;
  *link = texture;
  ++def->face.surfaces;
  return 1;
}

// Checks and totals the current surface, then hands it to the name table, which holds it until
// api_surface_defs_end.
int zt_api_surface_end() {
  ModuleScope scope(MOD_API);
  ApiSurfaceState& s = surfaces();
  ApiSurfaceDef* def = s.current;
  // Cleared before any check, so no return path leaves a surface open. Until the insert below
  // succeeds, def is held only here and each failure must free it.
  s.current = nullptr;
  api_geometry()->curve.refs = nullptr;
  api_set_defining(api_context(), 3, nullptr, nullptr);
  if (!def) return 0;
  if (!count_of(def->u_params) || !count_of(def->v_params) || !count_of(def->points)) {
    zt_api_nerror(83, "incomplete definition of surface %s", def->name ? def->name : "");
    free_surface(def);
    return 0;
  }
  SceneSurface& surface = def->surface;
  surface.ctl_points = def->points->count;
  surface.type = api_vertex_state().motion_flag ? 1 : 0;
  // Number of doubles that copy_surface_scalars will write. For example, 16 points of dimension 3
  // with 8 u and 8 v parameters need 48 + 16 = 64. Textures are added below, and the sum must
  // match the copy because the scalar array is sized from it.
  def->scalar_total =
      static_cast<std::uint32_t>(surface.ctl_dim * surface.ctl_points + surface.u_params + surface.v_params);
  for (ApiTextureDef* t = def->textures; t; t = t->next) {
    t->surface.ctl_points = count_of(t->points);
    def->scalar_total += static_cast<std::uint32_t>(t->surface.ctl_dim * t->surface.ctl_points +
                                                    t->surface.u_params + t->surface.v_params);
  }
  def->curve_count = static_cast<std::uint32_t>(count_of(def->curves));
  // The special-point array also receives the referenced curves' points.
  def->specpoint_count = static_cast<std::uint32_t>(count_of(def->specials) / 2);
  for (std::uint32_t i = 0; i < def->curve_count; ++i)
    def->specpoint_count +=
        static_cast<std::uint32_t>(static_cast<ApiCurveDef* const*>(def->curves->data)[i]->curve.specpoints);
  def->surfaces_in_face = static_cast<std::uint32_t>(def->face.surfaces);
  // Surfaces are found and emitted through the table, so one without a name is dropped here.
  if (!def->name || !api_hash_insert(s.names, def->name, def)) {
    free_surface(def);
    return 0;
  }
  return 1;
}

int zt_api_surface_approx(char* name, const ApproxRecord* approx) {
  ModuleScope scope(MOD_API);
  return approx_surface(name, approx, false);
}

int zt_api_surface_approx_displace(char* name, const ApproxRecord* approx) {
  ModuleScope scope(MOD_API);
  return approx_surface(name, approx, true);
}

// Sets the approximation of the trimming curves. With curve references present the record is also
// passed on to them, and the face keeps it in either case. The name is freed on both paths.
int zt_api_surface_approx_trim(char* name, const ApproxRecord* approx) {
  ModuleScope scope(MOD_API);
  ApiSurfaceDef* def = find_surface(name);
  if (!def) {
    zt_api_nerror(85, "approximating trim of undefined surface %s", name ? name : "");
    api_free(name);
    return 0;
  }
  ApproxRecord a = *approx;
  api_approx_clear_view(&a);
  if (def->curves) {
    zt_api_curve_approx_store(def->curves, &a);
    if (a.view_flags & 1) api_geometry()->object.view_dependent_approx = 1;
  }
  def->face.approx = a;
  api_free(name);
  return 1;
}

// The index is the one api_surfaces_to_faces writes back into the definition, so connections must
// be looked up after that call and before api_surface_defs_end. Unlike the approximation calls,
// this one leaves name to the caller.
int zt_api_surface_lookup(const char* name, void*, int* index) {
  ModuleScope scope(MOD_API);
  const ApiSurfaceDef* def = find_surface(name);
  if (!def) {
    zt_api_nerror(86, "can't find surface %s for connection", name ? name : "");
    return 0;
  }
  *index = def->face.first_surface;
  return 1;
}

// Works in two passes over the name table: the first adds up the sizes, the second fills arrays
// allocated to exactly those sizes. Nothing in the object is touched until the totals are known to
// fit.
int api_surfaces_to_faces(SceneObject* object) {
  ApiGeometry* g = api_geometry();
  api_vertex_offsets(0);
  std::uint32_t faces = 0, surface_count = 0, scalar_count = 0, curve_count = 0, curve_scalars = 0, specpoints = 0;
  bool fits = true;
  for_each_surface(g->surface.names, [&](ApiSurfaceDef* def) {
    // After the first overflow the remaining surfaces are skipped, so error 87 names one surface.
    if (!fits) return;
    fits = add_total(&faces, 1) && add_total(&surface_count, def->surfaces_in_face) &&
           add_total(&scalar_count, def->scalar_total) && add_total(&curve_count, def->curve_count) &&
           add_total(&curve_scalars, def->curve_scalar_total) && add_total(&specpoints, def->specpoint_count);
    if (!fits) zt_api_nerror(87, "surface %s is too big", def->name);
  });
  if (!fits) return 0;
  ObjectFacesPart& part = object->faces;
  // Zeroed so that arrays not created below keep tag 0, which the final loop skips.
  std::memset(&part, 0, sizeof part);
  object->view_dependent = static_cast<std::uint8_t>(g->object.view_dependent_approx);
  part.basis_list = api_basis_list_take();
  part.faces = static_cast<std::int32_t>(faces);
  part.surfaces = static_cast<std::int32_t>(surface_count);
  part.surface_scalars = static_cast<std::int32_t>(scalar_count);
  part.curves = static_cast<std::int32_t>(curve_count);
  part.curve_scalars = static_cast<std::int32_t>(curve_scalars);
  part.specpoints = static_cast<std::int32_t>(specpoints);
  auto* face_out = static_cast<ztFace*>(zt_scene_create(&part.face_list, SCENE_FACE, part.faces));
  auto* surface_out = static_cast<SceneSurface*>(zt_scene_create(&part.surface_list, SCENE_SURFACE, part.surfaces));
  auto* scalars = static_cast<double*>(zt_scene_create(&part.surface_scalar_list, SCENE_GEOSCALAR, part.surface_scalars));
  SceneCurve* curve_out = nullptr;
  double* curve_scalar_out = nullptr;
  SceneCurvePoint* points = nullptr;
  if (curve_count) {
    curve_out = static_cast<SceneCurve*>(zt_scene_create(&part.curve_list, SCENE_CURVE, part.curves));
    curve_scalar_out = static_cast<double*>(zt_scene_create(&part.curve_scalar_list, SCENE_GEOSCALAR, part.curve_scalars));
  }
  if (specpoints) points = static_cast<SceneCurvePoint*>(zt_scene_create(&part.specpoint_list, SCENE_CURVEPOINT, part.specpoints));
  std::uint32_t surface_pos = 0, scalar_pos = 0, curve_pos = 0, curve_scalar_pos = 0, point_pos = 0;
  int face_index = 0;
  for_each_surface(g->surface.names, [&](ApiSurfaceDef* def) {
    ztFace& face = face_out[face_index++];
    face = def->face;
    face.first_surface = static_cast<std::int32_t>(surface_pos);
    // Written back to the staged definition for zt_api_surface_lookup.
    def->face.first_surface = face.first_surface;
    SceneSurface& surface = surface_out[surface_pos++];
    // The record is copied before its scalars, because copy_surface_scalars sets first_scalar in
    // the output and a later assignment would overwrite it.
    surface = def->surface;
    copy_surface_scalars(&surface, def->u_params, def->v_params, def->points, scalars, &scalar_pos);
    int textures = 0;
    bool bumps = false;
    for (ApiTextureDef* t = def->textures; t; t = t->next) {
      SceneSurface& texture = surface_out[surface_pos++];
      texture = t->surface;
      copy_surface_scalars(&texture, t->u_params, t->v_params, t->points, scalars, &scalar_pos);
      ++textures;
      bumps = bumps || texture.type == 5 || texture.type == 6;
    }
    // The dimension gives the number of motion vectors: 3 or 4 yields 0, 6 or 7 yields 1, 9 or 10
    // yields 2.
    face.layout = api_vertex_layout(1, def->derivs, def->derivs2, surface.ctl_dim / 3 - 1, textures, bumps, 0);
    if (def->curves) {
      face.curves = def->curves->count;
      face.first_curve = static_cast<std::int32_t>(curve_pos);
      api_curves_copy(2, face.first_surface, curve_out, &curve_pos, curve_scalar_out, &curve_scalar_pos, points,
                      &point_pos, def->curves);
    }
    const int pairs = count_of(def->specials) / 2;
    // Taken after the curves are copied, because their special points go into the same array ahead
    // of the surface's own.
    surface.first_specpoint = static_cast<std::int32_t>(point_pos);
    surface.specpoints = pairs;
    const auto* refs = pairs ? static_cast<const std::int32_t*>(def->specials->data) : nullptr;
    for (int p = 0; p < pairs; ++p) {
      // The record is x, y, z, u, v, t with the uv and point flags at bytes 1 and 2.
      SceneCurvePoint& point = points[point_pos++];
      std::memset(&point, 0, sizeof point);
      // The lookup fills three doubles but only u and v are wanted; writing straight into
      // coords[3] would also overwrite t.
      double uv[3];
      zt_api_vertex_lookup(uv, refs[2 * p]);
      point.coords[3] = uv[0];
      point.coords[4] = uv[1];
      point.bytes[1] = 1;
      // Without a space vertex the position and its flag stay zero from the memset.
      if (refs[2 * p + 1] >= 0) {
        zt_api_vertex_lookup(point.coords, refs[2 * p + 1]);
        point.bytes[2] = 1;
      }
    }
  });
  // Editing ends only after the last surface is written, since the raw pointers obtained above are
  // in use until then.
  for (Tag tag : {part.face_list, part.surface_list, part.surface_scalar_list, part.curve_list, part.curve_scalar_list,
                  part.specpoint_list})
    if (tag) zt_scene_edit_end(tag);
  return 1;
}
