// Geometry conversion of a face object: its faces, surfaces, curves and
// special points are copied into new items with every curve and surface in
// Bezier form, for the box jobs of the object to read instead of its own.
#include <cstring>

#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

namespace {

// The record of surface i as converted, or as it stands.
const SceneSurface& surface_record(const ObjectApproxContext& c, std::int32_t i) {
  // Either the whole array or a single entry may be null; both mean that the surface keeps its
  // original record.
  const BezierForm* form = c.converted_surfaces ? c.converted_surfaces[i] : nullptr;
  return form != nullptr ? form->surface : c.surfaces[i];
}

// Control values plus both parameter vectors: dimension 3 with 16 points and 2 + 2 parameters
// gives 52. The sum is formed in 64 bits.
std::int64_t surface_scalars(const SceneSurface& s) {
  return std::int64_t{s.ctl_dim} * s.ctl_points + s.u_params + s.v_params;
}

// Parameter and control-point counts of curve k after conversion.
void curve_counts(const ObjectApproxContext& c, std::int32_t k, std::int32_t* params, std::int32_t* points) {
  // copy_curves and the totals in write_face_list both use these counts, which keeps the size of
  // the scalar item equal to what is written into it.
  const BezierForm* form = c.converted_curves ? c.converted_curves[k] : nullptr;
  *params = form ? static_cast<std::int32_t>(form->counts[0]) : c.curves[k].params;
  *points = form ? static_cast<std::int32_t>(form->points) : c.curves[k].ctl_points;
}

// Creates an item for count records and returns it open for writing; close_item ends that once it
// is filled. The byte size is passed as an int and must fit one.
template <typename T>
T* new_items(Tag* tag, int type, std::int64_t count) {
  *tag = 0;
  return static_cast<T*>(zt_db_create(tag, type, static_cast<int>(sizeof(T) * count)));
}

// Tags of lists that were not created are still 0 and are skipped.
void close_item(Tag tag) {
  if (tag != 0) zt_db_unpin(tag);
}

// Packs the scalars of the surfaces without gaps and points first_scalar at the new place: if
// surface 0 has 52 scalars, surface 1 starts at 52.
void copy_surfaces(const ObjectApproxContext& c, std::int32_t count, SceneSurface* out, double* scalars) {
  std::int64_t index = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const BezierForm* form = c.converted_surfaces ? c.converted_surfaces[i] : nullptr;
    const SceneSurface& from = surface_record(c, i);
    const std::int64_t n = surface_scalars(from);
    out[i] = from;
    out[i].first_scalar = static_cast<std::int32_t>(index);
    // The basis indices come from the original record, because bezier_basis_list writes one basis
    // for each old one at the same index.
    out[i].u_basis = c.surfaces[i].u_basis;
    out[i].v_basis = c.surfaces[i].v_basis;
    const double* source = form ? form->scalars : c.surface_scalars + c.surfaces[i].first_scalar;
    std::memcpy(scalars + index, source, sizeof(double) * n);
    index += n;
  }
}

// Packs curves like copy_surfaces, with the parameters ahead of the control values. A converted
// curve holds its coordinates in separate arrays, which are written one dimension after another:
// with 2 parameters, 4 points and dimension 2, the first coordinate fills scalars 2 to 5 and the
// second 6 to 9, and the next curve starts at 10.
void copy_curves(const ObjectApproxContext& c, std::int32_t count, SceneCurve* out, double* scalars) {
  std::int64_t index = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const SceneCurve& from = c.curves[k];
    std::int32_t params = 0, points = 0;
    curve_counts(c, k, &params, &points);
    out[k] = from;
    out[k].first_scalar = static_cast<std::int32_t>(index);
    out[k].params = params;
    out[k].ctl_points = points;
    const BezierForm* form = c.converted_curves ? c.converted_curves[k] : nullptr;
    // An unconverted curve already lies in one block of parameters and control values, so a single
    // copy is enough.
    if (form == nullptr) {
      const std::int64_t n = params + std::int64_t{from.ctl_dim} * points;
      std::memcpy(scalars + index, c.curve_scalars + from.first_scalar, sizeof(double) * n);
      index += n;
      continue;
    }
    std::memcpy(scalars + index, form->params[0], sizeof(double) * params);
    index += params;
    for (int d = 0; d < from.ctl_dim; ++d) {
      std::memcpy(scalars + index, form->coords[d], sizeof(double) * points);
      index += points;
    }
  }
}

// Every basis becomes Bezier of the old degree (3 for cardinal).
Tag bezier_basis_list(const SceneBasisList* old) {
  // A null list gives an empty basis list instead of a null tag, which gapzt_access_face_list
  // would reject.
  const std::int32_t bases = old ? old->bases : 0, scalars = old ? old->scalars : 0;
  Tag tag = 0;
  auto* list = static_cast<SceneBasisList*>(
      zt_db_create(&tag, SCENE_BASISLIST, static_cast<int>(scene_basislist_size(bases, scalars))));
  list->bases = bases;
  list->scalars = scalars;
  for (std::int32_t i = 0; i < bases; ++i) {
    list->basis[i] = SceneBasis{};
    list->basis[i].type = ztBASIS_BEZIER;
    list->basis[i].degree = old->basis[i].type == ztBASIS_CARDINAL ? 3 : old->basis[i].degree;
  }
  return tag;
}

// Writes the converted items; the context holds the pinned lists and forms.
Tag write_face_list(const ObjectApproxContext& c) {
  const FaceListPart& in = *c.face_list;
  SceneFaceList out{};
  out.faces = in.faces;
  out.surfaces = in.surfaces;
  out.curves = in.curves;
  out.specpoints = in.specpoints;
  // The totals are needed before the scalar items can be created. They must agree with the copy
  // functions, which write without checking bounds.
  std::int64_t surface_total = 0, curve_total = 0;
  for (std::int32_t i = 0; i < in.surfaces; ++i) surface_total += surface_scalars(surface_record(c, i));
  for (std::int32_t k = 0; k < in.curves; ++k) {
    std::int32_t params = 0, points = 0;
    curve_counts(c, k, &params, &points);
    curve_total += params + std::int64_t{c.curves[k].ctl_dim} * points;
  }
  out.surface_scalars = static_cast<std::int32_t>(surface_total);
  out.curve_scalars = static_cast<std::int32_t>(curve_total);

  // Faces are copied unchanged, which works because surfaces, curves and special points keep their
  // number and order.
  auto* faces = new_items<ztFace>(&out.face_list, SCENE_FACE, in.faces);
  std::memcpy(faces, c.faces, sizeof(ztFace) * in.faces);
  auto* surfaces = new_items<SceneSurface>(&out.surface_list, SCENE_SURFACE, in.surfaces);
  auto* surface_values = new_items<double>(&out.surface_scalar_list, SCENE_GEOSCALAR, surface_total);
  copy_surfaces(c, in.surfaces, surfaces, surface_values);
  // Without curves both tags stay 0, which gapzt_access_face_list accepts together with zero
  // counts. The special points below follow the same rule.
  if (in.curves > 0) {
    auto* curves = new_items<SceneCurve>(&out.curve_list, SCENE_CURVE, in.curves);
    auto* curve_values = new_items<double>(&out.curve_scalar_list, SCENE_GEOSCALAR, curve_total);
    copy_curves(c, in.curves, curves, curve_values);
  }
  if (in.specpoints > 0) {
    auto* points = new_items<ApproxPoint>(&out.specpoint_list, SCENE_CURVEPOINT, in.specpoints);
    std::memcpy(points, c.specials, sizeof(ApproxPoint) * in.specpoints);
  }
  out.basis_list = bezier_basis_list(c.bases);
  for (Tag tag : {out.face_list, out.surface_list, out.surface_scalar_list, out.curve_list, out.curve_scalar_list,
                  out.specpoint_list, out.basis_list})
    close_item(tag);
  // The list record is written last, when the tags and counts in it are final.
  Tag list_tag = 0;
  *static_cast<SceneFaceList*>(zt_db_create(&list_tag, SCENE_FACE_LIST, sizeof(SceneFaceList))) = out;
  zt_db_unpin(list_tag);
  return list_tag;
}

}  // namespace

// True as soon as one surface is rational or uses a basis that is missing, out of range or not
// Bezier. Curves have no say in the answer. With a face list override set, or without surfaces,
// the answer is false.
bool gapzt_face_object_needs_conversion(const SceneObject* object) {
  if (gapzt_context()->face_list_override != 0) return false;
  const ObjectFacesPart& part = object->faces;
  const auto* surfaces = static_cast<const SceneSurface*>(part.surface_list ? zt_db_access(part.surface_list) : nullptr);
  const auto* bases = static_cast<const SceneBasisList*>(part.basis_list ? zt_db_access(part.basis_list) : nullptr);
  bool needed = false;
  for (std::int32_t i = 0; surfaces != nullptr && i < part.surfaces && !needed; ++i) {
    const SceneSurface& s = surfaces[i];
    // Plain assignment is enough here, since the loop ends once needed is true.
    needed = geoev_surface_is_rational(s.type, s.ctl_dim) != 0;
    for (std::int32_t b : {s.u_basis, s.v_basis})
      needed = needed || bases == nullptr || b < 0 || b >= bases->bases || bases->basis[b].type != ztBASIS_BEZIER;
  }
  // Each list is unpinned only if its access gave a pointer; a null tag was not accessed at all.
  if (surfaces != nullptr) zt_db_unpin(part.surface_list);
  if (bases != nullptr) zt_db_unpin(part.basis_list);
  return needed;
}

// Returns the tag of a new SceneFaceList, or 0 if the object, its lists or the conversion fail.
// The object itself is not changed.
Tag gapzt_convert_face_geometry(Tag object_tag) {
  const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
  if (object == nullptr) return 0;
  // Zero-initialised, so the item pointers start out null as the access needs, and the zero
  // instance tag means that no instance is pinned.
  ObjectApproxContext c{};
  c.object = object;
  c.object_tag = object_tag;
  Tag result = 0;
  TessStatistics stats{};
  if (gapzt_access_face_list(&c) && gapcu_convert_face_object(&c, &stats)) {
    // The new items are written while the forms and the pinned lists still exist, because
    // write_face_list copies from both.
    gapcu_standalone_surfaces(&c);
    result = write_face_list(c);
  }
  // The forms are freed before the release, which clears face_list and with it the source of the
  // counts. The object is unpinned last, as face_list may point into it.
  gapcu_free_bezier_forms(static_cast<std::uint32_t>(c.face_list ? c.face_list->surfaces : 0), &c.converted_surfaces);
  gapcu_free_bezier_forms(static_cast<std::uint32_t>(c.face_list ? c.face_list->curves : 0), &c.converted_curves);
  gapzt_release_face_list(&c);
  zt_db_unpin(object_tag);
  return result;
}

// Adds up the bytes of the list record and the arrays it refers to, with 8 bytes for each scalar.
std::size_t gapzt_face_list_booked_size(const SceneFaceList* list) {
  std::size_t size = sizeof(SceneFaceList) + sizeof(ztFace) * list->faces + sizeof(SceneSurface) * list->surfaces +
                     sizeof(SceneCurve) * list->curves + sizeof(ApproxPoint) * list->specpoints +
                     8 * std::size_t(list->surface_scalars) + 8 * std::size_t(list->curve_scalars);
  // The length of a basis list depends on its contents, so the database is asked for it.
  if (list->basis_list != 0) size += static_cast<std::size_t>(zt_db_size(list->basis_list));
  return size;
}
