#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"

namespace {
template <typename T>
void pin(Tag tag, const T** data) {
  *data = static_cast<const T*>(zt_db_access(tag));
}

void unpin_if(const void* data, Tag tag) {
  if (data != nullptr) zt_db_unpin(tag);
}

bool fail(int code, const char* text) {
  zt_nerror(code, "%s", text);
  return false;
}
}  // namespace

GapContext* gapzt_context() {
  ThreadState* state = trans_thread_state();
  if (state != nullptr && state->context_table != nullptr && state->context_table[MOD_GAPZT] != nullptr)
    return static_cast<GapContext*>(state->context_table[MOD_GAPZT]);
  return static_cast<GapContext*>(trans_get_context_area(MOD_GAPZT));
}

int gapzt_access_face_list(ObjectApproxContext* c) {
  Tag override_tag = gapzt_context()->face_list_override;
  const FaceListPart* list = nullptr;
  if (override_tag != 0) {
    list = static_cast<const FaceListPart*>(zt_db_access(override_tag));
  } else if (c->object != nullptr) {
    list = &c->object->faces;
  }
  c->face_list = list;
  if (list == nullptr) return fail(16, "invalid face list");
  if (list->faces == 0) return fail(17, "zero faces in face_list");
  if (list->face_list == 0) return fail(18, "null tag for faces");
  pin(list->face_list, &c->faces);
  if (list->surfaces == 0) return fail(19, "zero surfaces in face list");
  if (list->surface_list == 0) return fail(20, "null tag for surfaces");
  pin(list->surface_list, &c->surfaces);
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
  if (c->instance_tag != 0) pin(c->instance_tag, &c->instance);
  return 1;
}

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
  if (override_tag != 0 && list != nullptr) zt_db_unpin(override_tag);
  c->curve_scalars = c->surface_scalars = nullptr;
  c->curves = nullptr;
  c->specials = nullptr;
  c->bases = nullptr;
  c->surfaces = nullptr;
  c->faces = nullptr;
  c->instance = nullptr;
  c->face_list = nullptr;
}
