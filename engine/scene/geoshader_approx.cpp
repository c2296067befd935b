// Geometry-shader support: a shader approximates, evaluates or merges the
// faces of one object itself, without a render, through the tessellator's
// object context (reached through the gap-hook table).
#include <cstring>

#include "runtime/msg.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/gaphooks.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"

// State of one object between zt_geoshader_approximate_object_begin and its end call. The pinned
// object, the tessellator's arrays and the options copy live as long as it does, so the calls in
// between reuse curves and surfaces converted once.
struct GeoApproxContext {
  ObjectApproxContext approx;
  Tag instance;
  Tag object;
  Tag options;  ///< a copy of the state's options, owned
  Tag camera_instance;
  // The object's kind, or -1 without an object; the calls between begin and end choose their path
  // by it.
  std::int32_t kind;
  // Set as soon as the list is pinned, so that a half-finished begin can be undone by the end
  // call.
  std::int32_t face_list_pinned;
  std::int32_t spacecurve_list_pinned;
  TessStatistics stats;
  std::int32_t last_surface;  ///< segment caches of evaluation
  std::uint32_t surface_segment[2];
  std::int32_t last_curve;
  std::uint32_t curve_segment;
};

namespace {

const SceneGapHooks& gap() { return scene_gap_hooks(); }

Tag copy_options(const SceneOptions* source) {
  Tag tag = 0;
  auto* options = static_cast<SceneOptions*>(zt_scene_create(&tag, SCENE_OPTIONS));
  const Tag own_fb_info = options->fb_info;
  if (source) *options = *source;
  options->fb_info = own_fb_info;
  zt_scene_edit_end(tag);
  return tag;
}

// Pins the face list, converts it, sets up the view and approximates every
// trimming curve once. Result: false on a failure (reported).
bool prepare_faces(GeoApproxContext* c) {
  const SceneGapHooks& h = gap();
  ObjectApproxContext* a = &c->approx;
  // Both hooks are tested before the access, so a missing allocator fails with nothing pinned.
  if (!h.gapzt_alloc_object_arrays || !h.gapzt_access_face_list || !h.gapzt_access_face_list(a)) {
    zt_nerror(90, "retrieval of data base items for face failed");
    return false;
  }
  c->face_list_pinned = 1;
  h.gapzt_alloc_object_arrays(a);
  const ObjectFacesPart& f = a->object->faces;
  if (!h.gapcu_convert_curves || !h.gapcu_convert_surfaces ||
      !h.gapcu_convert_curves(static_cast<std::uint32_t>(f.curves), a->curves, a->bases, a->curve_scalars,
                              &a->converted_curves, &c->stats) ||
      !h.gapcu_convert_surfaces(static_cast<std::uint32_t>(f.surfaces), a->surfaces, a->surface_scalars, a->bases,
                                &a->converted_surfaces, &c->stats))
    return false;
  if (h.gapzt_setup_view) h.gapzt_setup_view(c->instance, &a->view);
  if (h.gapcu_approximate_object_curves) h.gapcu_approximate_object_curves(0.0, a, &c->stats, nullptr, 0);
  return true;
}

// Converts the curves and stops there; the view and the approximation follow for one space curve
// at a time in zt_geoshader_approximate_object.
bool prepare_spacecurves(GeoApproxContext* c) {
  const SceneGapHooks& h = gap();
  ObjectApproxContext* a = &c->approx;
  if (!h.gapzt_alloc_object_arrays || !h.gapzt_access_spacecurve_list || !h.gapzt_access_spacecurve_list(a)) {
    zt_nerror(91, "retrieval of data base items for spacecurve failed");
    return false;
  }
  c->spacecurve_list_pinned = 1;
  h.gapzt_alloc_object_arrays(a);
  return h.gapcu_convert_curves &&
         h.gapcu_convert_curves(static_cast<std::uint32_t>(a->object->spacecurves.curves), a->curves, a->bases,
                                a->curve_scalars, &a->converted_curves, &c->stats);
}

// The boxes made: deleted on abort, else one box (several merged).
Tag single_result(VarArray* results) {
  const SceneGapHooks& h = gap();
  Tag result = 0;
  if (zt_par_aborted()) {
    if (h.gapzt_delete_boxes) h.gapzt_delete_boxes(results);
  } else if (results->num == 1) {
    result = static_cast<const Tag*>(results->ar)[0];
  } else if (results->num > 1 && h.gapzt_merge_boxes) {
    // Merging makes a separate box, so the sources are deleted after it; a single box is handed
    // over as it is.
    result = h.gapzt_merge_boxes(results);
    if (h.gapzt_delete_boxes) h.gapzt_delete_boxes(results);
  }
  if (h.geozt_vararray_free) h.geozt_vararray_free(results);
  return result;
}

}  // namespace

// Finds and pins the object, opens the instance for the tessellator and prepares by kind. On
// failure it calls the end function itself and returns null, so the caller must end just a context
// it was given.
GeoApproxContext* zt_geoshader_approximate_object_begin(ShaderState* state, Tag instance) {
  ModuleScope scope(MOD_GAPZT);
  auto* c = static_cast<GeoApproxContext*>(api_alloc(sizeof(GeoApproxContext)));
  c->instance = instance;
  c->camera_instance = state ? state->camera_instance : 0;
  c->options = copy_options(state ? state->options : nullptr);
  // No surface or curve has index -1, so the first evaluation starts with its segments at 0.
  c->last_surface = c->last_curve = -1;
  const auto* i = instance && zt_db_type(instance) == SCENE_INSTANCE
                      ? static_cast<const SceneInstance*>(zt_db_access(instance))
                      : nullptr;
  // A tag that is no instance, or an instance without an object, gives 0 here; the kind then
  // becomes -1 and the switch reports the error.
  c->object = i && i->item && zt_db_type(i->item) == SCENE_OBJECT ? i->item : 0;
  if (i) zt_db_unpin(instance);
  // A placeholder stands for its object, which stays pinned until the end.
  if (c->object) {
    const auto* o = static_cast<const SceneObject*>(zt_db_access(c->object));
    // One step is followed. A placeholder that names no object keeps its own kind and ends in the
    // default case below.
    const Tag real = o && o->kind == OBJECT_PLACEHOLDER ? o->placeholder.object : 0;
    if (o) zt_db_unpin(c->object);
    if (real && zt_db_type(real) == SCENE_OBJECT) c->object = real;
  }
  c->approx.instance_tag = instance;
  c->approx.object_tag = c->object;
  c->approx.object = c->object ? static_cast<const SceneObject*>(zt_db_access(c->object)) : nullptr;
  c->kind = c->approx.object ? c->approx.object->kind : -1;
  const SceneGapHooks& h = gap();
  const char space = state && state->options ? static_cast<char>(state->options->space) : 'c';
  // Done for unsupported kinds too, because the end call closes the instance without looking at
  // the kind.
  if (h.gapzt_begin_instance) h.gapzt_begin_instance(instance, space == 'o', c->camera_instance, c->options, 0, 31);
  bool ok = true;
  switch (c->kind) {
    case OBJECT_FACES: ok = prepare_faces(c); break;
    case OBJECT_SPACECURVES: ok = prepare_spacecurves(c); break;
    case OBJECT_POLYGONS: break;
    default:
      zt_nerror(92, "wrong object type, supported are faces, spacecurves and polygons");
      ok = false;
  }
  if (ok) return c;
  zt_geoshader_approximate_object_end(c);
  return nullptr;
}

// The index names a face or a space curve and is ignored for polygons, which are done as one
// object. Gives one box tag, or 0 when aborted or when nothing was made.
Tag zt_geoshader_approximate_object(GeoApproxContext* c, std::uint32_t index) {
  ModuleScope scope(MOD_GAPZT);
  const SceneGapHooks& h = gap();
  if (zt_par_aborted() || !h.geozt_vararray_init) return 0;
  VarArray results{};
  h.geozt_vararray_init(&results, sizeof(Tag));
  ObjectApproxContext* a = &c->approx;
  switch (c->kind) {
    case OBJECT_FACES:
      if (h.gapfa_approximate_face_index) h.gapfa_approximate_face_index(a, nullptr, index, &c->stats, &results);
      break;
    case OBJECT_SPACECURVES:
      if (h.gapzt_setup_view) h.gapzt_setup_view(c->instance, &a->view);
      if (h.gapcu_approximate_spacecurve && h.gapzt_spacecurve_linebox &&
          index < static_cast<std::uint32_t>(a->object->spacecurves.spacecurves)) {
        h.gapcu_approximate_spacecurve(index, 0.0, a, &c->stats);
        Tag box = 0;
        int counter = 0;
        // Index 2 passes the third polyline entry and the third space curve as lists of length 1.
        h.gapzt_spacecurve_linebox(&box, &counter, a->object, a->polylines + index, 1, a->spacecurves + index);
        if (box) {
          h.geozt_vararray_reserve(&results, 1);
          static_cast<Tag*>(results.ar)[results.num++] = box;
        }
      }
      break;
    case OBJECT_POLYGONS:
      if (h.gapzt_setup_view) h.gapzt_setup_view(c->instance, &a->view);
      if (h.gappo_approximate_polygon_object)
        h.gappo_approximate_polygon_object(c->instance, a->object, &a->view, nullptr, 0, &c->stats, &results);
      break;
    default: zt_nerror(93, "wrong object type, supported are faces, polygons and spacecurves");
  }
  return single_result(&results);
}

// Undoes begin in reverse: arrays, pinned list, instance, object pin, options. It frees the
// context last, which must not be used afterwards.
int zt_geoshader_approximate_object_end(GeoApproxContext* c) {
  ModuleScope scope(MOD_GAPZT);
  const SceneGapHooks& h = gap();
  ObjectApproxContext* a = &c->approx;
  if ((c->face_list_pinned || c->spacecurve_list_pinned) && h.gapzt_free_object_arrays) h.gapzt_free_object_arrays(a);
  if (c->face_list_pinned && h.gapzt_release_face_list) h.gapzt_release_face_list(a);
  if (c->spacecurve_list_pinned && h.gapzt_release_spacecurve_list) h.gapzt_release_spacecurve_list(a);
  if (h.gapzt_end_instance) h.gapzt_end_instance(c->instance);
  if (a->object) zt_db_unpin(c->object);
  zt_scene_delete(c->options);
  api_free(c);
  return 1;
}

// Pointers in out say which values are wanted; with all of them null nothing is evaluated, though
// the result is still 1.
int zt_geoshader_eval_surface(GeoSurfaceEval* out, GeoApproxContext* c, std::uint32_t face, const double uv[2]) {
  ModuleScope scope(MOD_GAPZT);
  if (c->kind == OBJECT_SPACECURVES) {
    zt_nerror(95, "evaluation of spacecurves not implemented");
    return 0;
  }
  if (c->kind != OBJECT_FACES) {
    zt_nerror(98, "evaluation of object type %d not implemented", c->kind);
    return 0;
  }
  const SceneGapHooks& h = gap();
  const ObjectApproxContext* a = &c->approx;
  if (face >= static_cast<std::uint32_t>(a->object->faces.faces) || !h.gapcu_init_surface_eval) return 0;
  const int surface = a->faces[face].first_surface;
  SurfaceEvalRecord record{};
  h.gapcu_init_surface_eval(&record, &a->surfaces[surface], a->surface_scalars,
                            a->converted_surfaces ? a->converted_surfaces[surface] : nullptr);
  // A segment index found on one surface may lie outside the breakpoints of another, so the cache
  // is dropped on a change. Two faces with the same first surface keep it.
  if (surface != c->last_surface) c->surface_segment[0] = c->surface_segment[1] = 0;
  c->last_surface = surface;
  const bool derivatives = out->du || out->dv || out->duu || out->duv || out->dvv;
  // One call yields the point and the derivatives, with null passed on for what is not wanted; the
  // normal is a call of its own and starts from the segments left here.
  if ((derivatives || out->point) && h.geoev_eval_surface_derivs)
    h.geoev_eval_surface_derivs(uv, out->point, out->du, out->duu, out->dv, out->dvv, out->duv, record.coords,
                                record.rational, record.degree, record.params, record.counts, c->surface_segment);
  if (out->normal && h.geoev_surface_normal)
    h.geoev_surface_normal(uv, out->normal, record.coords, record.rational, record.degree, record.params,
                           record.counts, c->surface_segment);
  return 1;
}

// The index counts the object's curves, not those of one face. Another kind of object, or an index
// past the end, gives 0 without a message.
int zt_geoshader_eval_curve(GeoCurveEval* out, GeoApproxContext* c, std::uint32_t curve, double t) {
  ModuleScope scope(MOD_GAPZT);
  const SceneGapHooks& h = gap();
  const ObjectApproxContext* a = &c->approx;
  if (c->kind != OBJECT_FACES || curve >= static_cast<std::uint32_t>(a->object->faces.curves) ||
      !h.gapcu_init_curve_eval)
    return 0;
  const SceneCurve& source = a->curves[curve];
  CurveEvalRecord record{};
  h.gapcu_init_curve_eval(&record, static_cast<std::int32_t>(curve), &source, a->curve_scalars,
                          &a->bases->basis[source.basis], a->specials,
                          a->converted_curves ? a->converted_curves[curve] : nullptr, nullptr);
  if (static_cast<int>(curve) != c->last_curve) c->curve_segment = 0;
  c->last_curve = static_cast<int>(curve);
  if (out->point && h.geoev_eval_curve2d)
    h.geoev_eval_curve2d(t, out->point, record.coords, record.rational, record.degree, record.params, record.count,
                         &c->curve_segment);
  if (out->d1 && h.geoev_eval_curve2d_derivs)
    h.geoev_eval_curve2d_derivs(t, out->d1, out->d2, record.coords, record.rational, record.degree, record.params,
                                record.count, &c->curve_segment);
  return 1;
}

namespace {

// Every face's trimming curves, copied point by point.
void copy_face_curves(const ObjectApproxContext* a, GeoAdjacency* out) {
  // The copies own their memory, so they stay valid after the context is changed or ended, until
  // zt_geoshader_release_adjacency.
  out->faces = static_cast<std::uint32_t>(a->object->faces.faces);
  out->curve_counts = static_cast<std::uint32_t*>(api_alloc(out->faces * sizeof(std::uint32_t) + 1));
  out->curves = static_cast<GeoTrimCurve**>(api_alloc(out->faces * sizeof(GeoTrimCurve*) + 1));
  for (std::uint32_t f = 0; f < out->faces; ++f) {
    const std::uint32_t n = a->polyline_counts ? a->polyline_counts[f] : 0;
    out->curve_counts[f] = n;
    out->curves[f] = static_cast<GeoTrimCurve*>(api_alloc(n * sizeof(GeoTrimCurve) + 1));
    for (std::uint32_t k = 0; k < n; ++k) {
      const CurveApprox& source = a->polylines[f][k];
      GeoTrimCurve& curve = out->curves[f][k];
      curve.kind = source.kind;
      curve.new_loop = source.new_loop;
      curve.count = source.points.num;
      // The extra byte keeps the request above 0 when there are no points; three points ask for 3
      // * 56 + 1 = 169 bytes with 8-byte doubles.
      curve.points = static_cast<double(*)[7]>(api_alloc(curve.count * sizeof(ApproxPoint) + 1));
      // With no points the source array may be null, which memcpy does not allow even for a size
      // of 0.
      if (curve.count) std::memcpy(curve.points, source.points.ar, curve.count * sizeof(ApproxPoint));
    }
  }
}

// Points and connections are copied byte by byte into rows of seven doubles, so padding or an
// added member would break those rows.
static_assert(sizeof(ApproxPoint) == 7 * sizeof(double) && sizeof(SceneGroupConnection) == 7 * sizeof(double));

// Detects, checks and merges the connections. Result: 1, 0 when a merge
// failed, -1 when detection failed.
int merge_connections(GeoApproxContext* c, double distance, VarArray* connections, GeoAdjacency* out) {
  const SceneGapHooks& h = gap();
  ObjectApproxContext* a = &c->approx;
  if (!h.gapad_detect_adjacency || !h.gapad_detect_adjacency(distance, 1, a, connections)) {
    zt_nerror(99, "adjacency detection failed");
    return -1;
  }
  const auto* bytes = static_cast<std::uint8_t*>(connections->ar);
  // Marks are set on all connections before the curves are approximated again, and the merge comes
  // last, so that it works on polylines made with the marks in place. A failed mark is a warning
  // and stops nothing.
  for (std::uint32_t k = 0; k < connections->num; ++k) {
    const auto* connection = reinterpret_cast<const SceneGroupConnection*>(bytes + k * connections->elsize);
    if (h.gapad_mark_connection && !h.gapad_mark_connection(1, a, connection))
      zt_nwarning(100, "approximation of merged curve might be too coarse");
  }
  if (h.gapcu_approximate_object_curves) h.gapcu_approximate_object_curves(0.0, a, &c->stats, nullptr, 0);
  int ok = 1;
  out->connections = static_cast<double(*)[7]>(api_alloc(connections->num * sizeof(SceneGroupConnection) + 1));
  for (std::uint32_t k = 0; k < connections->num; ++k) {
    auto* connection = reinterpret_cast<SceneGroupConnection*>(const_cast<std::uint8_t*>(bytes) + k * connections->elsize);
    // With 8-byte doubles the record fills bytes 0 to 55, the start point bytes 56 to 79 and the
    // end point bytes 80 to 103.
    const auto* ends = reinterpret_cast<const double*>(connection + 1);
    // A failed merge sets the result to 0, yet the loop goes on and this connection is still
    // copied to out.
    if (!h.gapad_merge_connection || !h.gapad_merge_connection(1, a, connection, ends, ends + 3)) {
      zt_nerror(101, "merging using connections produced by adjacency detection failed");
      ok = 0;
    }
    // Copied after the merge, which gets the record writable and may change it.
    std::memcpy(out->connections[k], connection, sizeof *connection);
  }
  out->connection_count = connections->num;
  return ok;
}

}  // namespace

// With distance 0 or less the curves are approximated and copied but nothing is merged. A result
// of 0 after a failed merge still leaves arrays in out, so they must be released in that case too.
int zt_geoshader_get_adjacency(GeoApproxContext* c, double distance, GeoAdjacency* out) {
  ModuleScope scope(MOD_GAPZT);
  *out = GeoAdjacency{};
  if (c->kind != OBJECT_FACES) {
    zt_nerror(97, "face object expected");
    return 0;
  }
  const SceneGapHooks& h = gap();
  ObjectApproxContext* a = &c->approx;
  if (h.gapcu_approximate_object_curves) h.gapcu_approximate_object_curves(distance, a, &c->stats, nullptr, 0);
  int ok = 1;
  if (distance > 0 && h.geozt_vararray_init) {
    VarArray connections{};
    // Room for the record, six doubles, two pointers and 8 bytes more: 56 + 48 + 16 + 8 = 128
    // bytes with 8-byte pointers.
    h.geozt_vararray_init(&connections, sizeof(SceneGroupConnection) + 6 * sizeof(double) + 2 * sizeof(void*) + 8);
    ok = merge_connections(c, distance, &connections, out);
    h.geozt_vararray_free(&connections);
  }
  if (ok < 0) return 0;
  copy_face_curves(a, out);
  return ok;
}

// Takes an empty result as well, and clears it at the end so that a second call frees nothing.
// Points go before the row that holds their pointers, and rows before the table.
void zt_geoshader_release_adjacency(GeoApproxContext*, GeoAdjacency* out) {
  if (out->connections) api_free(out->connections);
  for (std::uint32_t f = 0; out->curves && f < out->faces; ++f) {
    for (std::uint32_t k = 0; k < out->curve_counts[f]; ++k) api_free(out->curves[f][k].points);
    api_free(out->curves[f]);
  }
  if (out->curves) api_free(out->curves);
  if (out->curve_counts) api_free(out->curve_counts);
  *out = GeoAdjacency{};
}
