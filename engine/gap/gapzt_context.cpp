/*
 * Brackets the work on one approximated object: the records of a face list or space-curve list are
 * pinned in the scene database, per-object arrays are made and freed around them, and the camera
 * view is derived for the approximation. The shared state is the ObjectApproxContext, where a
 * non-null pointer to a list means that a pin is held on it. Access fills those pointers and may
 * stop halfway; release unpins what is non-null and clears the pointers. The gap context adds the
 * camera and an optional face list that replaces the object's own. Array counts are read from the
 * lists, so the lists must still be reachable when arrays are freed.
 */
#include <cmath>

#include "gap/gapzt.h"
#include "runtime/matrix.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"

namespace {
// Pins the item until a matching zt_db_unpin. The pointer stored here is what the release
// functions later test to see whether there is a pin to give back.
template <typename T>
void pin(Tag tag, const T** data) {
  *data = static_cast<const T*>(zt_db_access(tag));
}

// The data pointer, not the tag, decides: a tag can be set in the list although access failed
// before reaching it, and unpinning it then would give back a pin that was not taken.
void unpin_if(const void* data, Tag tag) {
  if (data != nullptr) zt_db_unpin(tag);
}

// Returns false so that a caller can report and leave in one statement; in the int functions below
// this becomes 0. The text goes through "%s", so a percent sign in it is not read as a format.
bool fail(int code, const char* text) {
  zt_nerror(code, "%s", text);
  return false;
}
}  // namespace

// Takes the module's entry straight from the thread's table when the state, the table and the
// entry all exist, and otherwise asks trans_get_context_area for it.
GapContext* gapzt_context() {
  ThreadState* state = trans_thread_state();
  if (state != nullptr && state->context_table != nullptr && state->context_table[MOD_GAPZT] != nullptr)
    return static_cast<GapContext*>(state->context_table[MOD_GAPZT]);
  return static_cast<GapContext*>(trans_get_context_area(MOD_GAPZT));
}

// Returns 1 with the lists pinned, or 0 after reporting the first problem found. Pins taken before
// a failure stay held, so gapzt_release_face_list is needed in that case too. The item pointers
// must be null on entry, because release would take leftovers for pins. Faces, surfaces, surface
// scalars and bases are required; curves, special points and curve scalars may be absent.
int gapzt_access_face_list(ObjectApproxContext* c) {
  Tag override_tag = gapzt_context()->face_list_override;
  const FaceListPart* list = nullptr;
  if (override_tag != 0) {
    list = static_cast<const FaceListPart*>(zt_db_access(override_tag));
  } else if (c->object != nullptr) {
    // This list lies inside the object record and takes no pin here, so it is valid only as long
    // as the caller keeps the object.
    list = &c->object->faces;
  }
  // Stored before the checks so that release can find the tags, and the override's pin, after a
  // failure further down.
  c->face_list = list;
  if (list == nullptr) return fail(16, "invalid face list");
  if (list->faces == 0) return fail(17, "zero faces in face_list");
  if (list->face_list == 0) return fail(18, "null tag for faces");
  pin(list->face_list, &c->faces);
  if (list->surfaces == 0) return fail(19, "zero surfaces in face list");
  if (list->surface_list == 0) return fail(20, "null tag for surfaces");
  pin(list->surface_list, &c->surfaces);
  // A count without a tag is an error, while zero curves with a null tag is a valid list. The pin
  // itself follows the tag alone, so a tag with a zero count is pinned as well.
  if (list->curves != 0 && list->curve_list == 0) return fail(21, "null tag for curves");
  if (list->curve_list != 0) pin(list->curve_list, &c->curves);
  if (list->specpoints != 0 && list->specpoint_list == 0) return fail(22, "null tag for special points");
  if (list->specpoint_list != 0) pin(list->specpoint_list, &c->specials);
  if (list->surface_scalars == 0) return fail(23, "zero surface scalars in face list");
  if (list->surface_scalar_list == 0) return fail(24, "null tag for surface scalars");
  pin(list->surface_scalar_list, &c->surface_scalars);
  if (list->curve_scalars != 0 && list->curve_scalar_list == 0) return fail(25, "null tag for curve scalars");
  if (list->curve_scalar_list != 0) pin(list->curve_scalar_list, &c->curve_scalars);
  if (list->basis_list == 0) return fail(26, "null tag for basis list");
  pin(list->basis_list, &c->bases);
  // The instance is optional for faces; gapzt_access_spacecurve_list insists on one.
  if (c->instance_tag != 0) pin(c->instance_tag, &c->instance);
  return 1;
}

// Works after a complete or a partial access, and a second call finds only null pointers. The
// override tag is read again from the gap context, so it must not change between access and
// release.
void gapzt_release_face_list(ObjectApproxContext* c) {
  const FaceListPart* list = c->face_list;
  if (list != nullptr) {
    unpin_if(c->curve_scalars, list->curve_scalar_list);
    unpin_if(c->curves, list->curve_list);
    unpin_if(c->specials, list->specpoint_list);
    unpin_if(c->bases, list->basis_list);
    unpin_if(c->surface_scalars, list->surface_scalar_list);
    unpin_if(c->surfaces, list->surface_list);
    unpin_if(c->faces, list->face_list);
  }
  unpin_if(c->instance, c->instance_tag);
  Tag override_tag = gapzt_context()->face_list_override;
  // Unpinned after the arrays, since their tags are read through list, which points into this item
  // when an override is set.
  if (override_tag != 0 && list != nullptr) zt_db_unpin(override_tag);
  gapzt_clear_item_pointers(c);
}

// Only forgets the pointers and unpins nothing. Called while pins are held, it would lose them.
void gapzt_clear_item_pointers(ObjectApproxContext* c) {
  c->instance = nullptr;
  c->faces = nullptr;
  c->spacecurves = nullptr;
  c->surfaces = nullptr;
  c->curves = nullptr;
  c->specials = nullptr;
  c->surface_scalars = nullptr;
  c->curve_scalars = nullptr;
  c->bases = nullptr;
  c->face_list = nullptr;
}

namespace {
constexpr double kLensOffsetMin = 1e-5;
constexpr double kWindowMargin = 0.1;

// Length of the first three elements of a row of a 4x4 matrix, with the products taken in double.
double row_length(const float* m, int row) {
  const float* r = m + 4 * row;
  return std::sqrt(double(r[0]) * r[0] + double(r[1]) * r[1] + double(r[2]) * r[2]);
}

// One window pair widened by a tenth of its width on each side.
void widen(double* low, double* high) {
  // Taken before either end moves, so both sides get the same margin: -0.5 and 0.5 become -0.6 and
  // 0.6.
  double margin = kWindowMargin * std::fabs(*high - *low);
  *high += margin;
  *low -= margin;
}

// The polylines go first, because freeing them needs both the counts and the pointer array. The
// pointers are nulled afterwards so that a repeated call does not free the polylines again.
void free_polyline_arrays(ObjectApproxContext* c, std::uint32_t items) {
  if (c->polylines != nullptr) gapcu_free_face_polylines(items, c->polyline_counts, c->polylines);
  zt_mem_int_release("", 0, c->polylines);
  zt_mem_int_release("", 0, c->polyline_counts);
  c->polylines = nullptr;
  c->polyline_counts = nullptr;
}
}  // namespace

// Same contract as gapzt_access_face_list, including pins left held on failure, but the face list
// override plays no part and an instance tag is required.
int gapzt_access_spacecurve_list(ObjectApproxContext* c) {
  if (c->object == nullptr) return fail(61, "invalid spacecurve list");
  const ObjectSpaceCurvesPart& part = c->object->spacecurves;
  if (part.spacecurves == 0) return fail(62, "zero spacecurves in spacecurve_list");
  if (part.spacecurve_list == 0) return fail(63, "null tag for spacecurves");
  pin(part.spacecurve_list, &c->spacecurves);
  if (part.curves != 0 && part.curve_list == 0) return fail(64, "spacecurve: null tag for curves");
  if (part.curve_list != 0) pin(part.curve_list, &c->curves);
  if (part.specpoints != 0 && part.specpoint_list == 0) return fail(65, "spacecurve: null tag for special points");
  if (part.specpoint_list != 0) pin(part.specpoint_list, &c->specials);
  if (part.curve_scalars != 0 && part.curve_scalar_list == 0)
    return fail(66, "spacecurve: null tag for curve scalars");
  if (part.curve_scalar_list != 0) pin(part.curve_scalar_list, &c->curve_scalars);
  if (part.basis_list == 0) return fail(67, "spacecurve: null tag for basis list");
  pin(part.basis_list, &c->bases);
  if (c->instance_tag == 0) return fail(68, "spacecurve: null tag for instance");
  pin(c->instance_tag, &c->instance);
  return 1;
}

void gapzt_release_spacecurve_list(ObjectApproxContext* c) {
  if (c->object != nullptr) {
    const ObjectSpaceCurvesPart& part = c->object->spacecurves;
    unpin_if(c->spacecurves, part.spacecurve_list);
    unpin_if(c->curves, part.curve_list);
    unpin_if(c->specials, part.specpoint_list);
    unpin_if(c->curve_scalars, part.curve_scalar_list);
    unpin_if(c->bases, part.basis_list);
  }
  unpin_if(c->instance, c->instance_tag);
  gapzt_clear_item_pointers(c);
}

// For faces the count comes from the accessed list, which may be the override, and from the
// object's own part once face_list is null. Allocation and freeing must therefore see the same
// face_list, or their counts can differ.
std::uint32_t gapzt_object_items(const ObjectApproxContext* c) {
  if (c->object->kind == OBJECT_FACES) {
    const FaceListPart* list = c->face_list != nullptr ? c->face_list : &c->object->faces;
    return static_cast<std::uint32_t>(list->faces);
  }
  if (c->object->kind == OBJECT_SPACECURVES) return static_cast<std::uint32_t>(c->object->spacecurves.spacecurves);
  return 0;
}

void gapzt_alloc_object_arrays(ObjectApproxContext* c) {
  int kind = c->object->kind;
  if (kind != OBJECT_FACES && kind != OBJECT_SPACECURVES) {
    zt_nerror(69, "can only handle faces and spacecurves");
    return;
  }
  std::uint32_t items = gapzt_object_items(c);
  // At least one slot is requested, so an empty object does not lead to an allocation of zero
  // bytes.
  std::size_t slots = items ? items : 1;
  c->polyline_counts = static_cast<std::uint32_t*>(zt_mem_int_allocate("", 0, sizeof(std::uint32_t) * slots));
  c->polylines = static_cast<CurveApprox**>(zt_mem_int_allocate("", 0, sizeof(CurveApprox*) * slots));
  if (kind == OBJECT_FACES) {
    const FaceListPart* list = c->face_list != nullptr ? c->face_list : &c->object->faces;
    std::size_t curves = list->curves > 0 ? static_cast<std::size_t>(list->curves) : 1;
    c->curve_merge_flags = static_cast<std::int32_t*>(zt_mem_int_allocate("", 0, sizeof(std::int32_t) * curves));
  }
}

// Call this before the lists are released: the numbers of surfaces, curves and items are read from
// them again here.
void gapzt_free_object_arrays(ObjectApproxContext* c) {
  std::uint32_t items = gapzt_object_items(c);
  if (c->object->kind == OBJECT_FACES) {
    const FaceListPart* list = c->face_list != nullptr ? c->face_list : &c->object->faces;
    gapcu_free_bezier_forms(static_cast<std::uint32_t>(list->surfaces), &c->converted_surfaces);
    gapcu_free_bezier_forms(static_cast<std::uint32_t>(list->curves), &c->converted_curves);
    free_polyline_arrays(c, items);
    zt_mem_int_release("", 0, c->curve_merge_flags);
    zt_mem_int_release("", 0, c->displaced_faces);
    c->curve_merge_flags = nullptr;
    c->displaced_faces = nullptr;
  } else if (c->object->kind == OBJECT_SPACECURVES) {
    gapcu_free_bezier_forms(static_cast<std::uint32_t>(c->object->spacecurves.curves), &c->converted_curves);
    free_polyline_arrays(c, items);
  }
}

// Without a camera only view->camera is written and the other fields keep their values. The camera
// pointer is borrowed from the gap context, whose pin gapzt_end_instance gives back.
void gapzt_setup_view(Tag instance_tag, ApproxView* view) {
  const GapContext* gap = gapzt_context();
  view->camera = gap->camera;
  if (gap->camera == nullptr) return;
  // In object space the matrix joins the instance's local-to-world with the camera's
  // world-to-local; otherwise the identity is used.
  if (gap->object_space) {
    const auto* instance = static_cast<const SceneInstance*>(zt_db_access(instance_tag));
    zt_matrix_prod(view->matrix, instance->local_to_world, gap->camera_instance->world_to_local);
    zt_db_unpin(instance_tag);
  } else {
    zt_matrix_ident(view->matrix);
  }
  double first = row_length(view->matrix, 0), second = row_length(view->matrix, 1);
  // The longer of the first two rows sets the scale: lengths 2 and 4 give 0.25.
  view->scale = 1.0 / (first > second ? first : second);
  const SceneCamera& cam = *gap->camera;
  double f = cam.focal, a = cam.aperture, r = cam.aspect;
  // Half extents of the window at unit distance: aperture 1, focal 1 and aspect 2 give x from -0.5
  // to 0.5 and y from -0.25 to 0.25.
  view->x_max = a * 0.5 / f;
  view->x_min = -view->x_max;
  view->y_max = a * 0.5 / (f * r);
  view->y_min = -view->y_max;
  if (std::fabs(cam.x_offset) > kLensOffsetMin) {
    // The offset as a fraction of the resolution, times the window width a / f. An offset of 10 at
    // resolution 100 with a = f = 1 moves both ends by 0.1 and leaves the width unchanged.
    float shift = static_cast<float>(cam.x_offset * a / cam.x_resolution / f);
    view->x_min += shift;
    view->x_max += shift;
  }
  if (std::fabs(cam.y_offset) > kLensOffsetMin) {
    float shift = static_cast<float>(cam.y_offset * a / cam.y_resolution / (f * r));
    view->y_min += shift;
    view->y_max += shift;
  }
  widen(&view->x_min, &view->x_max);
  widen(&view->y_min, &view->y_max);
}

// The camera's tag is read from the camera instance, so the camera is unpinned first, while that
// record is still pinned. A set camera requires a set camera_instance. Nulling both makes a second
// call do nothing.
void gapzt_end_instance(Tag) {
  GapContext* gap = gapzt_context();
  if (gap->camera != nullptr) {
    const auto* instance = gap->camera_instance;
    zt_db_unpin(instance->item);
  }
  if (gap->camera_instance != nullptr) zt_db_unpin(gap->camera_instance_tag);
  gap->camera = nullptr;
  gap->camera_instance = nullptr;
}
