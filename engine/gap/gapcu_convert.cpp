/*
 * Turns the curves and surfaces of scene objects into Bezier forms, one list at a time, and fills
 * evaluation records from the result. An item's basis entry, parameter values and coordinate
 * arrays are gathered into one record, checked for its basis type and then handed to the matching
 * converter. An item that needs no conversion leaves a null slot in the form array, and the record
 * setup then reads the scene scalars instead. The form arrays belong to the caller, who releases
 * them with the count they were made with. Surface forms can afterwards be given their own copy of
 * the surface description and scalars.
 */
#include <cstring>

#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "gap/geoco.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scncall1.h"
#include "scene/scnhooks.h"

namespace {
// The converter input of one item in one place: curves use direction 0.
struct ItemData {
  std::int32_t kind;
  std::uint16_t degrees[2];
  // Stays zero, as does the matrix pointer, unless the basis is of matrix type.
  std::uint32_t steps[2];
  const double* matrices[2];
  int n;
  int rational;
  std::uint32_t points;
  // Borrowed pointers into the scene scalars, one array per coordinate with `points` values in it;
  // nothing in this record is released.
  const double* coords[kBezierCoordSlots];
  int directions;
  const double* params[2];
  std::uint32_t counts[2];
};

// The text goes through "%s", so a percent sign in it is printed as it stands.
void warn(int code, const char* text) {
  ModuleScope scope(MOD_GAPCU);
  zt_nwarning(code, "%s", text);
}

// The basis entry at `index`, null for an index outside the list.
const SceneBasis* basis_at(const SceneBasisList* bases, std::int32_t index) {
  if (bases == nullptr || index < 0 || index >= bases->bases) return nullptr;
  return &bases->basis[index];
}

// Works as a range test, so the kinds between Bezier and Taylor must all be handled ones.
// check_basis and convert send whatever they don't match to the Taylor branch, so an item has to
// pass this test before it reaches them.
bool known_kind(std::int32_t kind) { return kind >= ztBASIS_BEZIER && kind <= ztBASIS_TAYLOR; }

// Degree, step and matrix of direction d from its basis entry.
void take_basis(ItemData* item, int d, const SceneBasisList* bases, const SceneBasis* basis) {
  // The degree stored with a cardinal basis is ignored and 3 is used in its place.
  item->degrees[d] = static_cast<std::uint16_t>(basis->type == ztBASIS_CARDINAL ? 3 : basis->degree);
  // Steps and matrix are left untouched for the other types, so the caller must pass a zeroed
  // item.
  if (basis->type != ztBASIS_MATRIX) return;
  item->steps[d] = static_cast<std::uint32_t>(basis->step_size);
  item->matrices[d] = scene_basislist_scalars(const_cast<SceneBasisList*>(bases)) + basis->first_scalar;
}

int check_basis(const ItemData& item) {
  const double* const* p = item.params;
  switch (item.kind) {
    case ztBASIS_BEZIER: return geoco_check_bezier_basis(item.degrees, item.points, p, item.directions, item.counts);
    case ztBASIS_BSPLINE: return geoco_check_bspline_basis(item.degrees, item.points, p, item.directions, item.counts);
    case ztBASIS_CARDINAL: return geoco_check_cardinal_basis(item.points, p, item.directions, item.counts);
    case ztBASIS_MATRIX:
      return geoco_check_matrix_basis(item.degrees, item.steps, item.points, p, item.directions, item.counts);
    default: return geoco_check_taylor_basis(item.degrees, item.points, p, item.directions, item.counts);
  }
}

int convert(const ItemData& item, int premultiply, BezierForm* form) {
  const double* const* c = item.coords;
  const double* const* p = item.params;
  double** out = form->coords;
  switch (item.kind) {
    // convert_item gets here with Bezier data only when premultiply is set, which is why the flag
    // isn't passed on.
    case ztBASIS_BEZIER:
      return geoev_convert_rational_bezier(c, item.n, item.points, p, item.directions, item.counts, out, &form->points,
                                           form->params, form->counts);
    case ztBASIS_BSPLINE:
      return convert_bspl_bez(item.degrees, c, item.n, item.points, premultiply, p, item.directions, item.counts, out,
                              &form->points, form->params, form->counts);
    case ztBASIS_CARDINAL:
      return geoev_convert_cardinal(c, item.n, premultiply, p, item.directions, item.counts, out, &form->points,
                                    form->params, form->counts);
    case ztBASIS_MATRIX:
      return geoev_convert_basis_matrix(item.degrees, item.matrices, item.steps, c, item.n, premultiply, p,
                                        item.directions, item.counts, out, &form->points, form->params, form->counts);
    default:
      return geoev_convert_taylor(item.degrees, c, item.n, premultiply, p, item.directions, item.counts, out,
                                  &form->points, form->params, form->counts);
  }
}

// Accepts null because unconverted items have no form. The arrays and the scalars block are
// reached through the form, so the form itself has to go last.
void free_form(BezierForm* form) {
  if (form == nullptr) return;
  geoev_free_coord_arrays(form->coords);
  geoev_free_param_arrays(form->params);
  zt_mem_int_release("", 0, form->scalars);
  zt_mem_int_release("", 0, form);
}

// Converts one item into forms[i] (left null for plain Bezier data).
// Result: false on failure. `converted` counts the non-Bezier items.
bool convert_item(const ItemData& item, int premultiply, BezierForm** slot, std::uint32_t* converted) {
  bool bezier = item.kind == ztBASIS_BEZIER;
  if (!bezier) ++*converted;
  // A Bezier item gets a form only if its weights must be multiplied in. The form is stored in the
  // slot before the check and the conversion, so that after a failure the list cleanup finds and
  // releases it.
  if (!bezier || premultiply) *slot = static_cast<BezierForm*>(zt_mem_int_allocate("", 0, sizeof(BezierForm)));
  // Plain Bezier data is checked too, even though nothing is converted for it.
  if (!check_basis(item)) return false;
  if (*slot == nullptr) return true;
  return convert(item, premultiply, *slot) != 0;
}

bool no_override() { return gapzt_context()->face_list_override == 0; }

// Type 3 curves are rational with 4 values per control point, all others with 3.
bool curve_rational(const SceneCurve& curve) { return curve.ctl_dim == (curve.type == 3 ? 4 : 3); }

// The converter data of a curve; false for an unknown basis.
bool curve_data(const SceneCurve& curve, const SceneBasisList* bases, const double* scalars, ItemData* item) {
  *item = {};
  const SceneBasis* basis = basis_at(bases, curve.basis);
  if (basis == nullptr || !known_kind(basis->type)) return false;
  item->kind = basis->type;
  take_basis(item, 0, bases, basis);
  item->directions = 1;
  item->rational = curve_rational(curve);
  item->points = static_cast<std::uint32_t>(curve.ctl_points);
  item->counts[0] = static_cast<std::uint32_t>(curve.params);
  item->params[0] = scalars + curve.first_scalar;
  item->n = curve.ctl_dim;
  // The scalars hold the parameters first, then all values of coordinate 0, then all of coordinate
  // 1, and so on. With first_scalar 10, 4 parameters and 7 points, the coordinates start at
  // scalars 14, 21 and 28.
  for (int i = 0; i < item->n; ++i) item->coords[i] = item->params[0] + curve.params + std::size_t{item->points} * i;
  return true;
}

}  // namespace

// Fills `out` with pointers into the scene scalars and returns 1, or reports the reason and
// returns 0. `out` is cleared first, so after a failure it holds zeros and not a half-filled
// setup. Nothing is allocated, so `scalars` and `bases` must outlive the setup.
int gapcu_surface_basis_setup(const SceneSurface* surface, const double* scalars, const SceneBasisList* bases,
                              SurfaceBasisSetup* out) {
  *out = {};
  const SceneBasis* u = basis_at(bases, surface->u_basis);
  const SceneBasis* v = basis_at(bases, surface->v_basis);
  if (u == nullptr || v == nullptr || !known_kind(u->type) || !known_kind(v->type)) {
    warn(10, "unknown basis type for surface");
    return 0;
  }
  // One kind is stored for the whole surface and picks one converter, so both directions must
  // share it. Their degrees, steps and matrices may still differ.
  if (u->type != v->type) {
    warn(9, "basis types in U and V directions different for single surface");
    return 0;
  }
  // A type 1 surface takes all its ctl_dim values as coordinates; the others have three, plus one
  // for the weight when rational.
  int dimension = surface->type == 1 ? surface->ctl_dim : 3 + geoev_surface_is_rational(surface->type, surface->ctl_dim);
  if (dimension > kBezierCoordSlots) {
    // More coordinates than a form holds would be written past its slots.
    ModuleScope scope(MOD_GAPCU);
    zt_nerror(36, "surface with %d control-point coordinates cannot be converted (at most 49)", dimension);
    return 0;
  }
  ItemData item{};
  take_basis(&item, 0, bases, u);
  take_basis(&item, 1, bases, v);
  out->kind = u->type;
  for (int d = 0; d < 2; ++d) {
    out->degrees[d] = item.degrees[d];
    out->steps[d] = item.steps[d];
    out->matrices[d] = item.matrices[d];
  }
  SurfaceEvalRecord r = geoev_scene_surface_record(surface, scalars);
  out->dimension = dimension;
  out->rational = geoev_surface_is_rational(surface->type, surface->ctl_dim);
  out->points = r.points;
  out->directions = 2;
  for (int d = 0; d < 2; ++d) {
    out->params[d] = r.params[d];
    out->counts[d] = r.counts[d];
  }
  // The coordinate arrays follow directly after the V parameters. With 8 V parameters and 16
  // points, coordinate 2 starts 8 + 32 = 40 values after the first V parameter.
  for (int i = 0; i < dimension; ++i) out->coords[i] = r.params[1] + r.counts[1] + std::size_t{r.points} * i;
  return 1;
}

namespace {
// Converts `count` items whose converter data `item_for` (index, out data)
// gives, or fails the whole list: every form made so far is released and
// the counter is left alone.
template <typename ItemFor>
int convert_list(std::uint32_t count, BezierForm*** forms, std::uint32_t* counter, ItemFor item_for) {
  *forms = static_cast<BezierForm**>(zt_mem_int_allocate("", 0, sizeof(BezierForm*) * (count ? count : 1)));
  std::uint32_t converted = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    ItemData item;
    // The weights are multiplied in only for rational items and only while the face list override
    // is off. With it on, a rational Bezier item is left as it is.
    if (!item_for(i, &item) || !convert_item(item, no_override() && item.rational, &(*forms)[i], &converted)) {
      gapcu_free_bezier_forms(count, forms);
      return 0;
    }
  }
  // Added once the whole list has succeeded. A B-spline, a rational Bezier and a plain Bezier
  // curve, without the override, make two forms but add 1, since Bezier items aren't counted.
  if (counter != nullptr) *counter += converted;
  return 1;
}

bool surface_item(const SceneSurface& surface, const double* scalars, const SceneBasisList* bases, ItemData* item) {
  SurfaceBasisSetup setup;
  if (!gapcu_surface_basis_setup(&surface, scalars, bases, &setup)) return false;
  *item = {};
  item->kind = setup.kind;
  // The sizes are those of the destination, so the arrays of both structs must keep the same
  // element type and length.
  std::memcpy(item->degrees, setup.degrees, sizeof item->degrees);
  std::memcpy(item->steps, setup.steps, sizeof item->steps);
  std::memcpy(item->matrices, setup.matrices, sizeof item->matrices);
  item->n = setup.dimension;
  item->rational = setup.rational;
  item->points = setup.points;
  std::memcpy(item->coords, setup.coords, sizeof item->coords);
  item->directions = 2;
  std::memcpy(item->params, setup.params, sizeof item->params);
  std::memcpy(item->counts, setup.counts, sizeof item->counts);
  return true;
}
}  // namespace

int gapcu_convert_curves(std::uint32_t count, const SceneCurve* curves, const SceneBasisList* bases,
                         const double* scalars, BezierForm*** forms, TessStatistics* stats) {
  return convert_list(count, forms, stats != nullptr ? &stats->converted_curves : nullptr,
                      [&](std::uint32_t i, ItemData* item) {
                        if (curve_data(curves[i], bases, scalars, item)) return true;
                        warn(8, "unknown basis type for curve");
                        return false;
                      });
}

int gapcu_convert_surfaces(std::uint32_t count, const SceneSurface* surfaces, const double* scalars,
                           const SceneBasisList* bases, BezierForm*** forms, TessStatistics* stats) {
  return convert_list(count, forms, stats != nullptr ? &stats->converted_surfaces : nullptr,
                      [&](std::uint32_t i, ItemData* item) { return surface_item(surfaces[i], scalars, bases, item); });
}

// `count` must be the one the array was made with. The pointer is nulled at the end, so a second
// call does nothing.
void gapcu_free_bezier_forms(std::uint32_t count, BezierForm*** forms) {
  if (*forms == nullptr) return;
  for (std::uint32_t i = 0; i < count; ++i) free_form((*forms)[i]);
  zt_mem_int_release("", 0, *forms);
  *forms = nullptr;
}

// Gives the form a surface description that refers to its own scalars, leaving the scene's surface
// unchanged. The form must exist. Call it once per form, as a further call would replace
// form->scalars without releasing the earlier block; free_form releases the current one.
void gapcu_make_surface_standalone(ObjectApproxContext* context, std::uint32_t index) {
  BezierForm* form = context->converted_surfaces[index];
  form->surface = context->surfaces[index];
  SceneSurface& s = form->surface;
  s.u_params = static_cast<std::int32_t>(form->counts[0]);
  s.v_params = static_cast<std::int32_t>(form->counts[1]);
  s.ctl_points = static_cast<std::int32_t>(form->points);
  s.first_scalar = 0;
  // Room for both parameter lists and all coordinates: 16 points of dimension 3 with 2 parameters
  // each way take 48 + 2 + 2 = 52 values. They are written in the scene's order, U parameters, V
  // parameters, then coordinates, which is what first_scalar 0 relies on.
  std::size_t size = std::size_t{form->points} * s.ctl_dim + form->counts[0] + form->counts[1];
  form->scalars = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * size));
  double* out = form->scalars;
  for (int d = 0; d < 2; ++d) {
    std::memcpy(out, form->params[d], sizeof(double) * form->counts[d]);
    out += form->counts[d];
  }
  // `out` moves on even when a coordinate array is missing, so the later ones keep their places.
  for (int i = 0; i < s.ctl_dim && i < kBezierCoordSlots; ++i, out += form->points)
    if (form->coords[i] != nullptr) std::memcpy(out, form->coords[i], sizeof(double) * form->points);
}

void gapcu_standalone_surfaces(ObjectApproxContext* context) {
  if (context->converted_surfaces == nullptr) return;
  for (std::int32_t i = 0; i < context->face_list->surfaces; ++i)
    if (context->converted_surfaces[i] != nullptr) gapcu_make_surface_standalone(context, static_cast<std::uint32_t>(i));
}

// Stops at the first failure. Curve forms made before a surface failure stay in the context, to be
// released by its owner. Without curves, converted_curves is left as it was, while the surface
// array is made even for zero surfaces.
bool gapcu_convert_face_object(ObjectApproxContext* context, TessStatistics* stats) {
  const FaceListPart* list = context->face_list;
  if (list->curves > 0 &&
      !gapcu_convert_curves(static_cast<std::uint32_t>(list->curves), context->curves, context->bases,
                            context->curve_scalars, &context->converted_curves, stats)) {
    gapcu_object_error(context->object_tag, 27, "conversion of curves from object %s failed", 28,
                 "conversion of curves failed");
    return false;
  }
  if (!gapcu_convert_surfaces(static_cast<std::uint32_t>(list->surfaces), context->surfaces, context->surface_scalars,
                              context->bases, &context->converted_surfaces, stats)) {
    gapcu_object_error(context->object_tag, 29, "conversion of surfaces from object %s failed", 35,
                 "conversion of surfaces failed");
    return false;
  }
  return true;
}

int gapcu_convert_spacecurve_object(ObjectApproxContext* context, TessStatistics* stats) {
  const ObjectSpaceCurvesPart& part = context->object->spacecurves;
  // An empty list is reported as an error but still returns 1, and converted_curves isn't set.
  if (part.curves == 0) {
    gapcu_object_error(context->object_tag, 69, "spacecurve list from object %s contains no curves", 70,
                 "spacecurve list contains no curves");
    return 1;
  }
  if (gapcu_convert_curves(static_cast<std::uint32_t>(part.curves), context->curves, context->bases,
                           context->curve_scalars, &context->converted_curves, stats))
    return 1;
  gapcu_object_error(context->object_tag, 71, "conversion of curves from object %s failed", 72,
                     "conversion of curves failed");
  return 0;
}

void gapcu_init_surface_eval(SurfaceEvalRecord* record, const SceneSurface* surface, const double* scalars,
                             const BezierForm* form) {
  *record = geoev_scene_surface_record(surface, scalars);
  // For types other than 1, dimension 4 means rational. The fourth coordinate pointer is set only
  // then and is null otherwise.
  if (surface->type != 1) {
    record->dimension = static_cast<std::uint16_t>(surface->ctl_dim);
    record->rational = record->dimension == 4;
    const double* first = record->params[1] + record->counts[1];
    for (int i = 0; i < 4; ++i) record->coords[i] = i < 3 + record->rational ? first + std::size_t{record->points} * i : nullptr;
  }
  if (form == nullptr) return;
  // The form replaces points, counts, parameters and coordinates; dimension and rational keep the
  // values taken from the surface.
  record->points = form->points;
  for (int d = 0; d < 2; ++d) {
    record->counts[d] = form->counts[d];
    record->params[d] = form->params[d];
  }
  for (int i = 0; i < 4; ++i) record->coords[i] = i < 3 || record->rational ? form->coords[i] : nullptr;
}

// Reads the form if there is one, otherwise the scene scalars, which works only for a Bezier
// basis. In the remaining case the record has its general fields set but zero points and null
// arrays, so a user must test for that.
void gapcu_init_curve_eval(CurveEvalRecord* record, std::int32_t index, const SceneCurve* curve,
                           const double* scalars, const SceneBasis* basis, const ApproxPoint* specials,
                           const BezierForm* form, void* user) {
  *record = {};
  record->index = index;
  record->degree = static_cast<std::uint16_t>(curve->degree);
  record->dimension = static_cast<std::uint16_t>(curve->ctl_dim);
  record->rational = curve_rational(*curve);
  record->specials = specials;
  record->special_count = static_cast<std::uint32_t>(curve->specpoints);
  record->user = user;
  if (form != nullptr) {
    record->points = form->points;
    record->count = form->counts[0];
    record->params = form->params[0];
    for (int i = 0; i < 4 && i < curve->ctl_dim; ++i) record->coords[i] = form->coords[i];
    return;
  }
  if (basis == nullptr || basis->type != ztBASIS_BEZIER) return;  // conversion was skipped
  record->points = static_cast<std::uint32_t>(curve->ctl_points);
  record->count = static_cast<std::uint32_t>(curve->params);
  record->params = scalars + curve->first_scalar;
  for (int i = 0; i < 4 && i < curve->ctl_dim; ++i)
    record->coords[i] = record->params + curve->params + std::size_t{record->points} * i;
}

// `named_format` needs exactly one %s, for the object's name. A zero tag or a tag without a name
// falls back to the plain text and its own code.
void gapcu_object_error(Tag tag, int named_code, const char* named_format, int code, const char* text) {
  const char* name = tag != 0 ? scene_tag_name(tag) : nullptr;
  if (name != nullptr) {
    zt_nerror(named_code, named_format, name);
  } else {
    zt_nerror(code, "%s", text);
  }
}

void gapcu_free_face_polylines(std::uint32_t count, const std::uint32_t* counts, CurveApprox** polylines) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (polylines[i] == nullptr) continue;
    // The point arrays go first, because they are reached through the polyline array released
    // next. The entry is then nulled, so repeating the call skips it; the outer array stays with
    // the caller.
    for (std::uint32_t k = 0; k < counts[i]; ++k) geozt_vararray_free(&polylines[i][k].points);
    zt_mem_int_release("", 0, polylines[i]);
    polylines[i] = nullptr;
  }
}
