// Bases and curves of an object: named bases deduplicated into the object's
// basis list, curve definitions collected per group, the records each
// reference to a curve gets (own range, type and loop flag over shared
// control points), and the copying of referenced curves into the object's
// curve, scalar and special-point arrays.
#include <cstring>

#include "runtime/threadstate.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"

namespace {

// Named bases go into a hash and their values into a scene basis list, whose indices the curves
// store. A curve is opened by zt_api_curve_begin, filled by the vertex and special-point calls,
// and checked and entered into the curve hash by zt_api_curve_end. Each later reference gets a
// record from zt_api_curve_lookup, and api_curves_copy writes the referenced records into the
// object's arrays. It also notes each record's position there, which api_curve_find returns, so
// copying has to come before finding. All of this shares the curve state of the current geometry.
ApiCurveState& curves() { return api_geometry()->curve; }

// Calls `visit` with every value stored in `hash`.
template <typename Visit>
void for_each_value(ApiHash* hash, Visit visit) {
  if (!hash) return;
  for (int i = 0; i < hash->cells; ++i)
    if (hash->cell[i].name) visit(hash->cell[i].value);
}

void default_curve_approx(ApproxRecord* approx) {
  std::memset(approx, 0, sizeof *approx);
  approx->style = APPROX_STYLE_TREE;
  approx->max_subdiv = 5;
  // The largest signed 32-bit value, so the triangle count sets no practical limit.
  approx->max_triangles = 2147483647;
}

// Frees a definition (its copies share its lists and go with it).
void free_def(ApiCurveDef* def) {
  zt_api_dlist_delete(def->params);
  zt_api_dlist_delete(def->points);
  zt_api_dlist_delete(def->specials);
  api_free(def->name);
  // Only the record itself is freed for a copy, since its list pointers are the ones already
  // released above. Reference lists hold bare pointers to these records, so they must not be used
  // after this.
  for (ApiCurveDef* copy = def->next; copy;) {
    ApiCurveDef* next = copy->next;
    api_free(copy);
    copy = next;
  }
  api_free(def);
}

// List type 6 holds ApiWeightedRef entries and type 4 plain vertex indices. The result is also
// used as a number: 1 adds the weight as one more coordinate.
int rational_points(const ApiCurveDef& def) { return def.points && def.points->type == 6; }

// Scalars a reference occupies: knots, then one run per written coordinate.
int scalars_of(const ApiCurveDef& def, int dimension) {
  // For example, 8 parameters and 4 weighted points in dimension 2 take 8 + 4 * (2 + 1) = 20
  // scalars.
  return def.curve.params + def.curve.ctl_points * (dimension + rational_points(def));
}

// Index of a new entry of `list_tag` (grown by one entry and `count` matrix values).
int grow_basis_list(ApiCurveState& c, const SceneBasis& basis, const double* values, int have, int count) {
  if (!c.basis_list) {
    zt_scene_create(&c.basis_list, SCENE_BASISLIST, 0, 0);
    // The empty list is closed at once, because the code below opens it again through zt_db_access
    // and zt_scene_growedit.
    zt_scene_edit_end(c.basis_list);
  }
  auto* list = static_cast<SceneBasisList*>(zt_db_access(c.basis_list));
  const int bases = list->bases, scalars = list->scalars;
  for (int i = 0; i < bases; ++i) {
    const SceneBasis& b = list->basis[i];
    // Matrix bases are never shared, as their values are not compared. Others are shared when type
    // and degree agree, and cardinal ones whatever their degree.
    if (b.type != basis.type || b.type == ztBASIS_MATRIX) continue;
    if (b.type == ztBASIS_CARDINAL || b.degree == basis.degree) {
      zt_db_unpin(c.basis_list);
      return i;
    }
  }
  // The pin is released before the list grows; from here on only the pointer returned by
  // zt_scene_growedit and the saved counts are used.
  zt_db_unpin(c.basis_list);
  list = static_cast<SceneBasisList*>(zt_scene_growedit(c.basis_list, bases + 1, scalars + count));
  list->basis[bases] = basis;
  double* out = scene_basislist_scalars(list) + scalars;
  for (int i = 0; i < count; ++i) out[i] = i < have ? values[i] : 0;
  zt_scene_edit_end(c.basis_list);
  return bases;
}

}  // namespace

// Mode 0 only makes sure that a table exists, mode 1 replaces it with an empty one, and any other
// mode leaves none. Basis list entries are not touched, so indices already stored in curves stay
// valid.
void api_basis_names_reset(ApiCurveState& c, int mode) {
  if (mode == 0) {
    if (!c.bases) c.bases = api_hash_create();
    return;
  }
  for_each_value(c.bases, [](void* value) {
    auto* entry = static_cast<ApiBasisName*>(value);
    api_free(entry->name);
    api_free(entry);
  });
  if (c.bases) api_hash_destroy(c.bases, 0);
  c.bases = mode == 1 ? api_hash_create() : nullptr;
}

// Takes over both the name and the matrix list. The name lives on in the entry, while the matrix
// is deleted once its values are copied.
int zt_api_basis_add(char* name, int rational, int type, int degree, int step, ztDlist* matrix) {
  ModuleScope scope(MOD_API);
  ApiCurveState& c = curves();
  api_basis_names_reset(c, 0);
  auto* entry = static_cast<ApiBasisName*>(api_alloc(sizeof(ApiBasisName)));
  entry->name = name;
  // Inserting comes before the list grows, so a refused name leaves no unused basis behind.
  if (!api_hash_insert(c.bases, name, entry)) {
    api_free(name);
    api_free(entry);
    zt_api_dlist_delete(matrix);
    return 0;
  }
  SceneBasis basis{type, static_cast<std::uint16_t>(degree), static_cast<std::uint16_t>(step), 0};
  // A matrix of degree n needs (n + 1) squared values, so degree 3 needs 16; surplus values are
  // not copied.
  const int expected = type == ztBASIS_MATRIX ? (basis.degree + 1) * (basis.degree + 1) : 0;
  const int found = matrix ? matrix->count : 0;
  if (type == ztBASIS_MATRIX) {
    if (c.basis_list) {
      auto* list = static_cast<SceneBasisList*>(zt_db_access(c.basis_list));
      // The values will be appended behind the present scalars, so the offset has to be read
      // before the list grows. Without a list it stays 0.
      basis.first_scalar = list->scalars;
      zt_db_unpin(c.basis_list);
    }
  }
  entry->rational = rational;
  entry->degree = static_cast<std::int16_t>(basis.degree);
  // A short or missing matrix is padded with zeros, never read past its end.
  entry->index = grow_basis_list(c, basis, matrix ? static_cast<const double*>(matrix->data) : nullptr, found,
                                 expected);
  zt_api_dlist_delete(matrix);
  // The basis stays registered even with a wrong count, so later references to it still resolve;
  // only the error and the result 0 tell the caller.
  if (type == ztBASIS_MATRIX && found != expected) {
    zt_api_nerror(3, "Expecting %d scalars, found %d for basis \"%s\"", expected, found, name);
    return 0;
  }
  return 1;
}

// Frees the name on both paths. For an unknown basis it returns -1 and leaves the two outputs
// unwritten, so callers should set them beforehand, as zt_api_curve_begin does.
int zt_api_basis_lookup(char* name, int* rational, int* degree) {
  ModuleScope scope(MOD_API);
  ApiCurveState& c = curves();
  auto* entry = static_cast<ApiBasisName*>(api_staged_find(c.bases, name));
  if (!entry) {
    zt_api_nerror(4, "reference to undefined basis \"%s\"", name ? name : "");
    api_free(name);
    return -1;
  }
  if (rational) *rational = entry->rational;
  if (degree) *degree = entry->degree;
  api_free(name);
  return entry->index;
}

int zt_api_basis_list_clear() {
  ApiCurveState& c = curves();
  // A list no group took is referred to by nothing.
  if (c.basis_list && !c.basis_takes) zt_scene_delete(c.basis_list);
  // A list that was taken stays with its taker. Forgetting the tag makes the next basis start a
  // new list with index 0.
  c.basis_list = 0;
  c.basis_takes = 0;
  return 1;
}

Tag api_basis_list_take() {
  ApiCurveState& c = curves();
  if (!c.basis_list) return 0;
  // The first taker gets the list itself and each later one a copy, so no two takers share an
  // element.
  if (c.basis_takes++ == 0) return c.basis_list;
  const auto* list = static_cast<const SceneBasisList*>(zt_db_access(c.basis_list));
  const int size = zt_db_size(c.basis_list);
  Tag copy = 0;
  void* out = zt_scene_create(&copy, SCENE_BASISLIST, list->bases, list->scalars);
  // The copy was created with the same counts of bases and scalars, so the whole element, values
  // included, can be copied as one block.
  std::memcpy(out, list, static_cast<std::size_t>(size));
  zt_db_unpin(c.basis_list);
  zt_scene_edit_end(copy);
  return copy;
}

void api_curve_defs_reset(ApiCurveState& c, int mode) {
  // An unfinished curve is in no hash and would be lost, so it is dropped in every mode. refs
  // points to its vertex list and must be cleared with it.
  if (c.current) {
    free_def(c.current);
    c.current = nullptr;
    c.refs = nullptr;
  }
  if (mode == 0) {
    if (!c.curves) c.curves = api_hash_create();
    return;
  }
  for_each_value(c.curves, [](void* value) { free_def(static_cast<ApiCurveDef*>(value)); });
  if (c.curves) api_hash_destroy(c.curves, 0);
  c.curves = mode == 1 ? api_hash_create() : nullptr;
}

// Takes over both names: the curve's goes into the definition, the basis name is freed by the
// lookup.
int zt_api_curve_begin(char* name, char* basis, int rational) {
  ModuleScope scope(MOD_API);
  ApiCurveState& c = curves();
  api_set_defining(api_context(), 2, "curve", name);
  api_curve_defs_reset(c, 0);
  auto* def = static_cast<ApiCurveDef*>(api_alloc(sizeof(ApiCurveDef)));
  c.current = def;
  def->name = name;
  default_curve_approx(&def->curve.approx);
  int basis_rational = 0, degree = 0;
  def->curve.basis = zt_api_basis_lookup(basis, &basis_rational, &degree);
  def->curve.degree = static_cast<std::int16_t>(degree);
  const bool is_rational = rational || basis_rational;
  // Counts the values per control point for a curve in the parameter plane, two coordinates and
  // perhaps a weight; api_curves_copy adds one for space curves.
  def->curve.ctl_dim = is_rational ? 3 : 2;
  def->points = zt_api_dlist_create(is_rational ? 6 : 4);
  // From here until zt_api_curve_end, zt_api_vertex_ref_add appends to this curve.
  c.refs = def->points;
  // A duplicate remains the current curve, so that the vertex references that follow still have a
  // list to go to.
  if (api_staged_find(c.curves, name)) {
    zt_api_nwarning(3, "curve is defined twice in the same group");
    return 0;
  }
  return 1;
}

// Stores the special point as two consecutive entries. The parameter vertex must not be negative,
// but the space vertex may be, which means that the point has no position in space.
int zt_api_curve_specpnt(std::int32_t parameter_vertex, std::int32_t space_vertex) {
  ModuleScope scope(MOD_API);
  ApiCurveDef* def = curves().current;
  if (parameter_vertex < 0) {
    zt_api_nerror(7, "negative vector index");
    return 0;
  }
  if (!def) return 0;
  if (!def->specials) def->specials = zt_api_dlist_create(4);
  zt_api_dlist_add(def->specials, &parameter_vertex);
  zt_api_dlist_add(def->specials, &space_vertex);
  return 1;
}

int zt_api_curve_end(ztDlist* params) {
  ModuleScope scope(MOD_API);
  ApiCurveState& c = curves();
  ApiCurveDef* def = c.current;
  // Cleared before the checks, because the definition is either freed or handed to the hash below,
  // and a later reset must not free it again.
  c.current = nullptr;
  c.refs = nullptr;
  api_set_defining(api_context(), 3, nullptr, nullptr);
  if (!def) {
    zt_api_dlist_delete(params);
    return 0;
  }
  // Attached before the check, so that free_def releases the parameters too when the curve is
  // refused.
  def->params = params;
  if (!params || params->count == 0 || def->points->count == 0) {
    zt_api_nerror(8, "curve %s is not valid, no parameters or no vertex refs", def->name ? def->name : "");
    free_def(def);
    return 0;
  }
  def->curve.params = params->count;
  def->curve.ctl_points = def->points->count;
  // Two entries make one special point, so 6 entries give 3.
  def->curve.specpoints = def->specials ? def->specials->count / 2 : 0;
  if (!def->name || !api_hash_insert(c.curves, def->name, def)) {
    free_def(def);
    return 0;
  }
  return 1;
}

int zt_api_curve_approx(char* name, const ApproxRecord* approx) {
  ModuleScope scope(MOD_API);
  ApiCurveState& c = curves();
  auto* def = static_cast<ApiCurveDef*>(api_staged_find(c.curves, name));
  if (!def) {
    zt_api_nerror(9, "approximating undefined curve %s", name ? name : "");
    api_free(name);
    return 0;
  }
  // Works on a local copy, as the caller's record is const and the style may have to change.
  ApproxRecord a = *approx;
  if (a.method == 0 || a.method == 1 || a.method == 8) a.style = APPROX_STYLE_GRID;
  api_approx_clear_view(&a);
  // Changes the definition only: copies made for earlier references keep their approximation,
  // while copies made later take this one over.
  api_approx_assign(&def->curve.approx, &a);
  if (a.view_flags & 1) api_geometry()->object.view_dependent_approx = 1;
  api_free(name);
  return 1;
}

// Expects a list of record pointers as built by api_curve_reference, so separate references to one
// curve can be approximated differently.
int zt_api_curve_approx_store(ztDlist* list, const ApproxRecord* approx) {
  ModuleScope scope(MOD_API);
  auto* const* defs = static_cast<ApiCurveDef* const*>(list->data);
  for (int i = 0; i < list->count; ++i) api_approx_assign(&defs[i]->curve.approx, approx);
  return 1;
}

ApiCurveDef* zt_api_curve_lookup(char* name, int type, int new_loop, const double* range, int* scalars) {
  ModuleScope scope(MOD_API);
  ApiCurveState& c = curves();
  auto* def = static_cast<ApiCurveDef*>(api_staged_find(c.curves, name));
  api_free(name);
  if (!def) return nullptr;
  ApiCurveDef* use = def;
  // The first reference uses the definition itself; each later one gets a copy, as range, type and
  // loop flag belong to the reference. Copies are linked directly behind the definition, so after
  // three references the chain is definition, second copy, first copy. They share its parameter
  // and point lists and must not free them.
  if (def->used) {
    use = static_cast<ApiCurveDef*>(api_alloc(sizeof(ApiCurveDef)));
    *use = *def;
    def->has_copies = 1;
    use->is_copy = 1;
    use->has_copies = 0;
    use->next = def->next;
    def->next = use;
  }
  use->curve.range_min = range[0];
  use->curve.range_max = range[1];
  use->curve.type = type;
  use->curve.new_loop = new_loop;
  use->used = 1;
  // Space curves (type 3) write three coordinates per control point.
  if (scalars) *scalars = scalars_of(*use, type == 3 ? 3 : 2);
  return use;
}

ApiCurveDef* api_curve_reference(char* name, int type, int new_loop, const double* range, int* scalars, ztDlist** list,
                                 int error, const char* format) {
  // The lookup frees the name, but the error text still needs it. The format must hold exactly one
  // %s.
  char* kept = api_strdup(name);
  ApiCurveDef* def = zt_api_curve_lookup(name, type, new_loop, range, scalars);
  if (def) {
    // Created with the first curve found, so the list stays null when no reference resolves.
    if (!*list) *list = zt_api_dlist_create(5);
    zt_api_dlist_add(*list, def);
  } else {
    zt_api_nerror(error, format, kept ? kept : "");
  }
  api_free(kept);
  return def;
}

int zt_api_vertex_ref_add(std::int32_t vertex, double weight) {
  ModuleScope scope(MOD_API);
  ztDlist* refs = curves().refs;
  if (vertex < 0) {
    zt_api_nerror(131, "negative vertex reference");
    return 0;
  }
  // Valid indices run from 0 to vertex_count - 1. The cast to unsigned is harmless here since
  // negative values were refused above.
  if (static_cast<std::uint32_t>(vertex) >= api_vertex_state().vertex_count) {
    zt_api_nerror(132, "vertex reference out of bounds");
    return 0;
  }
  if (!refs) return 0;
  // The list type chosen when the list was made decides the entry format; for a list without
  // weights the given weight is dropped.
  if (refs->type == 6) {
    ApiWeightedRef ref{vertex, 0, weight};
    return zt_api_dlist_add(refs, &ref);
  }
  return zt_api_dlist_add(refs, &vertex);
}

// The three positions are read and advanced, so successive calls append to the same arrays. The
// caller must have made these large enough, for which zt_api_curve_lookup reports the scalars of
// each reference.
void api_curves_copy(int dimension, int surface_index, SceneCurve* out, std::uint32_t* curve_pos, double* scalars,
                     std::uint32_t* scalar_pos, SceneCurvePoint* specials, std::uint32_t* special_pos,
                     const ztDlist* list) {
  auto* const* defs = static_cast<ApiCurveDef* const*>(list->data);
  for (int i = 0; i < list->count; ++i) {
    ApiCurveDef& def = *defs[i];
    def.surface_index = surface_index;
    // *curve_pos moves only after the loop, hence the added i.
    def.curve_index = static_cast<std::int32_t>(*curve_pos) + i;
    SceneCurve& curve = out[def.curve_index];
    curve = def.curve;
    // A space curve has a third coordinate. Only the output record is raised, so the definition
    // keeps its own value.
    if (dimension == 3) ++curve.ctl_dim;
    curve.first_scalar = static_cast<std::int32_t>(*scalar_pos);
    double* at = scalars + *scalar_pos;
    std::memcpy(at, def.params->data, sizeof(double) * static_cast<std::size_t>(def.params->count));
    at += def.params->count;
    const int n = def.points->count;
    const bool rational = rational_points(def);
    for (int j = 0; j < n; ++j) {
      std::int32_t vertex;
      double weight = 1;
      if (rational) {
        const ApiWeightedRef& ref = static_cast<const ApiWeightedRef*>(def.points->data)[j];
        vertex = ref.vertex;
        weight = ref.weight;
      } else {
        vertex = static_cast<const std::int32_t*>(def.points->data)[j];
      }
      double xyz[3];
      zt_api_vertex_lookup(xyz, vertex);
      // Coordinates are stored in separate runs of n values, not point by point. With dimension 2,
      // n = 4 and j = 1, x goes to at[1], y to at[5] and the weight to at[9].
      for (int d = 0; d < dimension; ++d) at[d * n + j] = xyz[d];
      if (rational) at[dimension * n + j] = weight;
    }
    *scalar_pos += static_cast<std::uint32_t>(scalars_of(def, dimension));
    if (def.curve.specpoints) {
      curve.first_specpoint = static_cast<std::int32_t>(*special_pos);
      const auto* pairs = static_cast<const std::int32_t*>(def.specials->data);
      for (int p = 0; p < def.curve.specpoints; ++p) {
        SceneCurvePoint& point = specials[(*special_pos)++];
        std::memset(&point, 0, sizeof point);
        double xyz[3];
        zt_api_vertex_lookup(xyz, pairs[2 * p]);
        // The record is x, y, z, u, v, t with the t and point flags at bytes 0 and 2.
        point.coords[5] = xyz[0];
        point.bytes[0] = 1;
        // Without a space vertex the position stays zero from the memset and its flag stays unset.
        if (pairs[2 * p + 1] >= 0) {
          zt_api_vertex_lookup(point.coords, pairs[2 * p + 1]);
          point.bytes[2] = 1;
        }
      }
    }
  }
  *curve_pos += static_cast<std::uint32_t>(list->count);
}

// Searches the definition and its copies for a used record on the given surface whose range holds
// both ends, limits included: a record for 0 to 1 serves 0.2 to 0.8 but not 0.5 to 1.5. Unlike the
// lookup it leaves the name to the caller. The index returned is the one api_curves_copy stored.
int api_curve_find(const char* name, int surface_index, const double* range) {
  ApiCurveState& c = curves();
  auto* def = static_cast<ApiCurveDef*>(api_staged_find(c.curves, name));
  auto holds = [](const SceneCurve& curve, double t) { return curve.range_min <= t && t <= curve.range_max; };
  for (; def; def = def->next)
    if (def->used && def->surface_index == surface_index && holds(def->curve, range[0]) && holds(def->curve, range[1]))
      return def->curve_index;
  zt_api_nerror(11, "can't find curve %s encompassing range %f %f", name ? name : "", range[0], range[1]);
  return -1;
}
