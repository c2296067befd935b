// Polygons of an object group: loops of vertex indices, each loop led by
// its vertex counter, staged in chunks of 4096 index words and polygon
// records, and turned into the lists of a polygon object at group end.
#include <cstring>

#include "runtime/threadstate.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"

namespace {

// Polygons and indices of a group stay below this count, so that counts fit.
constexpr std::uint32_t kApiCountLimit = 4294967294u;

// Returns the address of the stored word, which serves as the loop's counter. Chunks are chained,
// so adding more does not move earlier words. Entry 5000 lies at position 904 of the second chunk.
std::int32_t* append_index(ApiPolygonState& p, std::int32_t value) {
  std::int32_t* slot = &api_chunk_for(&p.indices, &p.last_indices, p.index_count)->words[p.index_count % kApiChunkEntries];
  *slot = value;
  ++p.index_count;
  return slot;
}

// Prepares the record at the current count but does not raise the count. The caller does that once
// the polygon is set up.
ScenePolygon* append_polygon(ApiPolygonState& p) {
  ScenePolygon* record =
      &api_chunk_for(&p.polygons, &p.last_polygons, p.polygon_count)->records[p.polygon_count % kApiChunkEntries];
  std::memset(record, 0, sizeof *record);
  return record;
}

// Copies `count` entries of `size` bytes out of a chunk chain (each chunk
// a link followed by kApiChunkEntries entries).
template <typename Chunk>
void copy_chunks(void* out, const Chunk* chunk, std::uint32_t count, std::size_t size) {
  auto* to = static_cast<std::uint8_t*>(out);
  for (std::uint32_t done = 0; done < count; chunk = chunk->next) {
    // A count of 5000 is copied as 4096 and then 904 entries. With a count of 0 the chunk pointer
    // is not read.
    const std::uint32_t n = count - done < kApiChunkEntries ? count - done : kApiChunkEntries;
    std::memcpy(to + done * size, reinterpret_cast<const std::uint8_t*>(chunk) + sizeof(void*), n * size);
    done += n;
  }
}

// Opens a loop: its counter is the next entry added.
int open_loop(ApiPolygonState& p) {
  // With the counter null, the next stored entry becomes the counter, starting from the 0 added
  // here. That 0 passes the same checks as a vertex, so a loop does not open while the group has
  // no vertices.
  p.counter = nullptr;
  return zt_api_poly_index_add(0);
}

// A loop that did not open has no counter and counts as too short.
int loop_too_short(const ApiPolygonState& p) { return !p.counter || *p.counter < 3; }

}  // namespace

int zt_api_poly_begin(int type, char* material) {
  ModuleScope scope(MOD_API);
  // Tag 0 makes the polygon continue with the material of the one before it.
  if (!material) return zt_api_poly_begin_tag(type, 0);
  if (api_context()->material.tagged_object) {
    api_free(material);
    zt_api_nerror(76, "tagged objects may not specify materials");
    // The polygon is begun despite the error, so that the index calls that follow have one to add
    // to. The result still reports the failure.
    zt_api_poly_begin_tag(type, 0);
    return 0;
  }
  return zt_api_poly_begin_tag(type, zt_api_material_lookup(material));
}

int zt_api_poly_begin_tag(int type, Tag material) {
  ModuleScope scope(MOD_API);
  // Rejected before any state changes, so the previous polygon stays current.
  if (type == 2 || type == 3) {
    zt_api_nerror(75, "strips and fans not yet supported");
    return 0;
  }
  ApiMaterialState& m = api_context()->material;
  ApiGeometry* g = api_geometry();
  ApiPolygonState& p = g->poly;
  // Must come before the current material is updated below, since the add skips a tag equal to it
  // and the new material would not reach the set.
  api_object_add_material(material);
  p.current = append_polygon(p);
  p.current->flags[0] = type == 1;
  // Taken before the loop opens, so it is the position of the first loop's counter.
  p.current->first_index = static_cast<std::int32_t>(p.index_count);
  p.current->material = material ? material : m.poly_material;
  // Off while the loop opens, or the counter's 0 would be taken as the label. It is set again
  // below, so in a tagged object the caller's first index is the label.
  p.label_pending = 0;
  open_loop(p);
  ++p.polygon_count;
  g->object.kind_flags |= API_GROUP_POLYGONS;
  p.label_pending = m.tagged_object;
  if (p.current->material) m.poly_material = p.current->material;
  return 1;
}

int zt_api_poly_index_add(std::int32_t vertex) {
  ModuleScope scope(MOD_API);
  ApiGeometry* g = api_geometry();
  ApiPolygonState& p = g->poly;
  if (!p.current) {
    zt_api_error("polygon index %d outside a polygon", vertex);
    return 0;
  }
  // The first value of a polygon in a tagged object is its label. It goes into the material field,
  // skips the vertex checks and is not counted.
  if (p.label_pending) {
    p.current->material = static_cast<Tag>(vertex);
    api_object_add_material(static_cast<Tag>(vertex));
    p.label_pending = 0;
    return 1;
  }
  if (vertex >= 0 && static_cast<std::uint32_t>(vertex) >= g->vertex.vertex_count) {
    zt_api_nerror(72, "polygon references nonexistent vertex %d", vertex);
    return 0;
  }
  if (vertex < 0) {
    zt_api_nerror(73, "negative vertex reference");
    return 0;
  }
  // Tested only when this entry would open a loop. Further vertices of an open loop do not change
  // the loop count.
  if (!p.counter && static_cast<std::uint32_t>(p.current->loops) >= kApiCountLimit) {
    zt_api_nerror(74, "polygon loop overflow, too many holes");
    return 0;
  }
  std::int32_t* slot = append_index(p, vertex);
  // Counts each stored word, loop counters included. A triangle is stored as 3, a, b, c and ends
  // with vertices 4 and loops 1. A triangular hole brings these to 8 and 2.
  ++p.current->vertices;
  if (p.counter) {
    ++*p.counter;
  } else {
    p.counter = slot;
    ++p.current->loops;
  }
  return 1;
}

int zt_api_poly_hole_add() {
  ModuleScope scope(MOD_API);
  ApiPolygonState& p = api_geometry()->poly;
  if (p.current && p.current->flags[0]) {
    zt_api_nerror(77, "convex polygons (CP) cannot have holes");
    return 0;
  }
  // Checks the loop that is about to be closed, because its counter is out of reach once the next
  // one opens. This also catches a call without a polygon.
  if (loop_too_short(p)) {
    zt_api_nerror(78, "polygon loop has fewer than 3 vertices");
    return 0;
  }
  return open_loop(p);
}

int zt_api_poly_end() {
  ModuleScope scope(MOD_API);
  // Checks the last loop only, as earlier ones were checked when the next hole began. The polygon
  // was counted at its begin and stays in the list on failure.
  if (loop_too_short(api_geometry()->poly)) {
    zt_api_nerror(79, "polygon loop has fewer than 3 vertices");
    return 0;
  }
  return 1;
}

int zt_api_poly_approx(const ApproxRecord* approx) {
  ModuleScope scope(MOD_API);
  ApiPolygonState& p = api_geometry()->poly;
  // The check may change the record, so it works on a copy and leaves the caller's alone.
  ApproxRecord checked = *approx;
  api_approx_check(&checked);
  api_approx_assign(&p.approx, &checked);
  p.approx_given = 1;
  return 1;
}

int api_poly_group_end(SceneObject* object) {
  ApiGeometry* g = api_geometry();
  ApiPolygonState& p = g->poly;
  ApiVertexState& v = g->vertex;
  // Tested before any element is created, so this failure leaves nothing to undo here.
  if (p.polygon_count >= kApiCountLimit || p.index_count >= kApiCountLimit || v.vertex_count >= kApiCountLimit ||
      v.vector_count >= kApiCountLimit) {
    zt_api_nerror(80, "object is too large");
    return 0;
  }
  ObjectPolygonsPart& part = object->polygons;
  std::memset(&part, 0, sizeof part);
  // A given approximation is used by one group only. Without one, the zeroed record goes through
  // the check below.
  if (p.approx_given) part.approx = p.approx;
  p.approx_given = 0;
  api_approx_check(&part.approx);
  object->view_dependent = part.approx.view_flags;
  if (!api_vector_counts(&part.sizes)) return 0;
  std::uint32_t vertices = 0;
  api_vertex_layout_from_flags(&part.layout, &vertices);
  part.vertices = static_cast<std::int32_t>(vertices);
  part.indices = static_cast<std::int32_t>(p.index_count);
  part.polygons = static_cast<std::int32_t>(p.polygon_count);
  // The lines are built before the vector element, which takes the kind map.
  if (vertices) {
    // The element holds line_size integers per vertex, so 8 vertices with lines of 2 take 16. The
    // cast comes first to do the product in the wider argument type.
    auto* lines = static_cast<std::int32_t*>(
        zt_scene_create(&part.vertex_list, SCENE_GEOVERTEX, static_cast<SceneArg>(part.layout.line_size) * vertices));
    const int built = api_vertex_list_build(lines, part.layout);
    // Closed before the result is tested, so a failed build does not leave the list open. The
    // caller then deletes the object.
    zt_scene_edit_end(part.vertex_list);
    if (!built) return 0;
  }
  part.vector_list = api_vector_list_create();
  // Empty lists keep the tag 0 from the clearing above.
  if (p.index_count) {
    copy_chunks(zt_scene_create(&part.index_list, SCENE_GEOINDEX, static_cast<SceneArg>(p.index_count)), p.indices,
                p.index_count, sizeof(std::int32_t));
    zt_scene_edit_end(part.index_list);
  }
  if (p.polygon_count) {
    copy_chunks(zt_scene_create(&part.poly_list, SCENE_POLYGON, static_cast<SceneArg>(p.polygon_count)), p.polygons,
                p.polygon_count, sizeof(ScenePolygon));
    zt_scene_edit_end(part.poly_list);
  }
  return 1;
}

void api_poly_reset() {
  api_poly_free(api_geometry()->poly);
  // Keeps the next group's first polygon from inheriting a material of this group.
  api_context()->material.poly_material = 0;
}

void api_poly_free(ApiPolygonState& p) {
  api_chunks_free(&p.indices, &p.last_indices);
  api_chunks_free(&p.polygons, &p.last_polygons);
  p.index_count = p.polygon_count = 0;
  // Both point into the chunks freed above. The approximation is left alone and outlasts this
  // call.
  p.current = nullptr;
  p.counter = nullptr;
  p.label_pending = 0;
}

// ---- space curves ----

namespace {

// The approximation of a space curve that gets no statement of its own. The triangle limit is the
// largest 32-bit signed integer, so in practice it does not bind.
void default_spacecurve_approx(ApproxRecord* approx) {
  std::memset(approx, 0, sizeof *approx);
  approx->style = APPROX_STYLE_TREE;
  approx->max_subdiv = 5;
  approx->max_triangles = 2147483647;
}

// An array element of `count` entries; none (tag 0) when empty, as the
// object check expects of an empty list.
void* create_list(Tag* tag, int type, std::int32_t count) {
  return count ? zt_scene_create(tag, type, count) : nullptr;
}

void free_spacecurve(ApiSpaceCurve* curve) {
  if (!curve) return;
  zt_api_dlist_delete(curve->curves);
  api_free(curve->name);
  api_free(curve);
}

// Calls `visit` with the staged space curves in hash-walk order: bucket by
// bucket, each chain in order.
template <typename Visit>
void walk_spacecurves(const ApiHash* hash, Visit visit) {
  // An unused bucket has a first cell without a name, which ends the chain test at once.
  for (int b = 0; b < hash->buckets; ++b)
    for (const ApiHashCell* cell = &hash->cell[b]; cell && cell->name; cell = cell->next)
      visit(static_cast<ApiSpaceCurve*>(cell->value));
}

}  // namespace

void api_spacecurve_group_begin() {
  ApiSpaceCurveState& sc = api_geometry()->spacecurve;
  // The table is kept if it exists. A curve left unfinished is dropped, and the totals restart
  // because they size the arrays at group end.
  if (!sc.names) sc.names = api_hash_create();
  free_spacecurve(sc.current);
  sc.current = nullptr;
  sc.duplicate = 0;
  sc.curve_total = sc.specpoint_total = sc.scalar_total = 0;
}

void api_spacecurve_group_clear(ApiSpaceCurveState& sc) {
  if (sc.names) {
    // Goes over the cell array itself, not the chains, so each cell is seen once. The curves are
    // freed before the table that leads to them.
    for (int i = 0; i < sc.names->cells; ++i)
      if (sc.names->cell[i].name) free_spacecurve(static_cast<ApiSpaceCurve*>(sc.names->cell[i].value));
    api_hash_destroy(sc.names, 0);
  }
  free_spacecurve(sc.current);
  sc = ApiSpaceCurveState{};
}

int zt_api_spacecurve_begin(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiGeometry* g = api_geometry();
  ApiSpaceCurveState& sc = g->spacecurve;
  api_set_defining(context, 0, "spacecurve", name);
  if (!api_feature(0)) {
    zt_api_nerror(10, "space curves feature is not supported");
    api_set_defining(context, 1, nullptr, nullptr);
    api_free(name);
    return 0;
  }
  // Covers a space curve that is begun without a group begin since the last clear.
  if (!sc.names) api_spacecurve_group_begin();
  free_spacecurve(sc.current);
  int result = 1;
  // A duplicate still gets a current record, so that its segment and end calls have something to
  // work on. The end call then drops it, and the first definition stays.
  sc.duplicate = api_staged_find(sc.names, name) != nullptr;
  if (sc.duplicate) {
    zt_api_nwarning(56, "space curve %s is defined twice in the same group", name);
    result = 0;
  }
  g->object.kind_flags |= API_GROUP_SPACECURVES;
  sc.current = static_cast<ApiSpaceCurve*>(api_alloc(sizeof(ApiSpaceCurve)));
  default_spacecurve_approx(&sc.current->record.approx);
  // The record owns the name from here on, and the name is freed together with it.
  sc.current->name = name;
  return result;
}

int zt_api_spacecurve_curveseg(int new_loop, char* curve, const double* range) {
  ModuleScope scope(MOD_API);
  ApiSpaceCurveState& sc = api_geometry()->spacecurve;
  if (!api_feature(0) || !sc.current) {
    api_free(curve);
    return 0;
  }
  int scalars = 0;
  // Finds the curve and appends to the list of the current space curve. It also reports the number
  // of scalars, which is summed for the array size.
  ApiCurveDef* def = api_curve_reference(curve, 3, new_loop, range, &scalars, &sc.current->curves, 133,
                                         "space curve references undefined curve \"%s\"");
  if (!def) return 0;
  // A definition that will be dropped must not reserve room in the arrays.
  if (!sc.duplicate) {
    ++sc.curve_total;
    sc.specpoint_total += static_cast<std::uint32_t>(def->curve.specpoints);
    sc.scalar_total += static_cast<std::uint32_t>(scalars);
  }
  return 1;
}

int zt_api_spacecurve_approx(char* name, const ApproxRecord* approx) {
  ModuleScope scope(MOD_API);
  ApiSpaceCurveState& sc = api_geometry()->spacecurve;
  if (!api_feature(0)) {
    api_free(name);
    return 0;
  }
  // Looks among finished curves, since names enter the table only at the end call. An
  // approximation for a curve still being defined is therefore reported as undefined.
  auto* curve = static_cast<ApiSpaceCurve*>(api_staged_find(sc.names, name));
  if (!curve) {
    zt_api_nerror(134, "approximating undefined space curve %s", name ? name : "");
    api_free(name);
    return 0;
  }
  ApproxRecord a = *approx;
  api_approx_clear_view(&a);
  curve->record.approx = a;
  // One view-dependent curve marks the whole group, and the mark holds until the group is cleared.
  if (a.view_flags) sc.view_dependent = 1;
  api_free(name);
  return 1;
}

int zt_api_spacecurve_end() {
  ModuleScope scope(MOD_API);
  ApiSpaceCurveState& sc = api_geometry()->spacecurve;
  if (!api_feature(0)) return 0;
  ApiSpaceCurve* curve = sc.current;
  sc.current = nullptr;
  // The curve ends up either in the table or freed. Unnamed curves, duplicates and failed
  // insertions take the second way.
  if (curve && (sc.duplicate || !curve->name || !api_hash_insert(sc.names, curve->name, curve))) free_spacecurve(curve);
  sc.duplicate = 0;
  api_set_defining(api_context(), 1, nullptr, nullptr);
  return 1;
}

int api_spacecurve_group_end(SceneObject* object) {
  if (!api_feature(0)) return 0;
  ApiGeometry* g = api_geometry();
  ApiSpaceCurveState& sc = g->spacecurve;
  api_vertex_offsets(0);
  object->view_dependent = static_cast<std::uint8_t>(sc.view_dependent);
  ObjectSpaceCurvesPart& part = object->spacecurves;
  std::memset(&part, 0, sizeof part);
  // The counts gathered while staging size the lists below, and the copy has to fill just that
  // much. This is why duplicates were left out of the totals.
  part.spacecurves = sc.names ? sc.names->entries : 0;
  part.curves = static_cast<std::int32_t>(sc.curve_total);
  part.specpoints = static_cast<std::int32_t>(sc.specpoint_total);
  part.curve_scalars = static_cast<std::int32_t>(sc.scalar_total);
  part.basis_list = api_basis_list_take();
  auto* records = static_cast<SceneSpaceCurve*>(create_list(&part.spacecurve_list, SCENE_SPACECURVE, part.spacecurves));
  auto* curves = static_cast<SceneCurve*>(create_list(&part.curve_list, SCENE_CURVE, part.curves));
  auto* scalars = static_cast<double*>(create_list(&part.curve_scalar_list, SCENE_GEOSCALAR, part.curve_scalars));
  auto* specials = static_cast<SceneCurvePoint*>(create_list(&part.specpoint_list, SCENE_CURVEPOINT, part.specpoints));
  std::uint32_t curve_pos = 0, scalar_pos = 0, special_pos = 0;
  int next = 0;
  if (sc.names) {
    walk_spacecurves(sc.names, [&](ApiSpaceCurve* curve) {
      SceneSpaceCurve& record = records[next++];
      record = curve->record;
      record.curves = curve->curves ? curve->curves->count : 0;
      // The position runs on across space curves as the copy advances it. With 2 curves in the
      // first and 3 in the second, first_curve is 0 and then 2. A space curve without curves
      // records count 0 at the current position.
      record.first_curve = static_cast<std::int32_t>(curve_pos);
      if (curve->curves)
        api_curves_copy(3, 0, curves, &curve_pos, scalars, &scalar_pos, specials, &special_pos, curve->curves);
    });
  }
  // The lists stay open until the walk is done, because each space curve writes into the shared
  // arrays. Empty lists have no element to close.
  for (Tag tag : {part.spacecurve_list, part.curve_list, part.curve_scalar_list, part.specpoint_list})
    if (tag) zt_scene_edit_end(tag);
  return 1;
}
