#include <cstring>

#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/scncall1.h"

namespace {
constexpr std::int16_t kDefaultMaxSubdiv = 7;
constexpr std::int32_t kNoTriangleLimit = 2147483647;

// The fine default: length/distance/angle by a view-dependent length 0.25.
ApproxRecord fine_default() {
  ApproxRecord r{};
  r.method = 4;
  r.style = 4;
  r.constants[0] = 0.25f;
  r.render_kinds = 31;
  r.view_flags = 1;
  r.max_subdiv = kDefaultMaxSubdiv;
  r.max_triangles = kNoTriangleLimit;
  return r;
}

ApproxRecord plain_default() {
  ApproxRecord r{};
  r.method = 0;
  r.style = 2;
  r.max_subdiv = 5;
  r.max_triangles = kNoTriangleLimit;
  return r;
}

// Outcome of the method check: the record stays, is bad, or is replaced
// (with repair) and validation ends.
enum class MethodCheck { kKeep, kBad, kDefaultEnd };

MethodCheck check_method(ApproxRecord* r, bool messages, bool indirect, bool repair) {
  float* c = r->constants;
  auto warn = [messages](int code, const char* text) {
    if (messages) zt_nwarning(code, "%s", text);
  };
  switch (r->method) {
    case 2:
      if (repair) c[1] = c[2] = 0;
      if (c[0] > 0) return MethodCheck::kKeep;
      warn(7, "invalid approximation of method length: creating defaults");
      return MethodCheck::kDefaultEnd;
    case 3:
      if (repair) c[0] = 0;
      if (c[1] > 0 || c[2] > 0) return MethodCheck::kKeep;
      warn(10, "invalid approximation of method distance or angle: creating defaults");
      return MethodCheck::kDefaultEnd;
    case 4:
      if (c[0] > 0 || c[1] > 0 || c[2] > 0) return MethodCheck::kKeep;
      warn(8, "invalid approximation of method length/distance/angle: creating defaults");
      return MethodCheck::kDefaultEnd;
    case 9:
      if (indirect) return MethodCheck::kKeep;
      warn(6, "cannot process an indirect approximation directly: creating defaults");
      return MethodCheck::kDefaultEnd;
    case 5:
    case 6:
    case 7:
      return MethodCheck::kKeep;
    case 0:
    case 1:
    case 8:
      if (repair) {
        c[2] = 0;
        if (!gapfa_fine_style(r->style)) r->style = 1;
      }
      if (c[0] >= 0 && c[1] >= 0) return MethodCheck::kKeep;
      warn(9, "invalid approximation of method (regular)parametric: creating defaults");
      return MethodCheck::kDefaultEnd;
    default:
      warn(13, "unknown approximation method: creating defaults");
      return MethodCheck::kBad;
  }
}
}  // namespace

void gapzt_default_approximation(ApproxRecord* record) {
  *record = gapfa_fine_style(record->style) ? fine_default() : plain_default();
}

void gapzt_validate_approximation(ApproxRecord* r, int messages, int indirect, int repair, int object_kind,
                                  int keep_max_subdiv) {
  if (r->style == 0) {
    zt_nwarning(1, "found invalid approximation: creating defaults");
    *r = plain_default();
    return;
  }
  bool bad = false;
  bool subdiv = object_kind != OBJECT_SUBDIV;
  if (subdiv && r->max_subdiv > kDefaultMaxSubdiv) {
    if (messages) zt_nwarning(2, "specified max subdivision limit of %d exceeds default %d", r->max_subdiv,
                              kDefaultMaxSubdiv);
    if (repair && !keep_max_subdiv) {
      r->max_subdiv = kDefaultMaxSubdiv;
      if (messages) zt_nwarning(12, "max subdivision limit reduced to %d", kDefaultMaxSubdiv);
    }
  }
  if (r->max_subdiv < r->min_subdiv) {
    if (messages)
      zt_nwarning(3, "invalid subdivision limits in approximation: min = %d, max = %d", r->min_subdiv, r->max_subdiv);
    bad = true;
  }
  if (subdiv && gapfa_fine_style(r->style)) {
    r->min_subdiv = 0;
    if (r->method != 0 && r->method != 2 && r->method != 4) {
      if (messages) zt_nwarning(4, "invalid fine approximation: only length and parametric are admissible");
      bad = true;
    }
  }
  if (r->any && r->method != 4) {
    if (messages) zt_nwarning(5, "ANY approximation only works for LDA method: creating defaults");
    bad = true;
  }
  if (r->view_flags != 0 && (r->view_flags & 1) == 0) {
    if (messages) zt_nwarning(14, "OFFSCREEN approximation only works in combination with VIEW");
    r->view_flags = 0;
  }
  MethodCheck method = check_method(r, messages != 0, indirect != 0, repair != 0);
  if (method == MethodCheck::kDefaultEnd) {
    if (repair) gapzt_default_approximation(r);
    return;
  }
  if ((bad || method == MethodCheck::kBad) && repair) gapzt_default_approximation(r);
}

void gapzt_check_fine_displacement(ApproxRecord* surface, ApproxRecord* displacement, int messages) {
  if (displacement == nullptr || !gapfa_fine_style(displacement->style)) return;
  if ((displacement->method != 2 && displacement->method != 4) || !(displacement->constants[0] > 0)) {
    *displacement = fine_default();
    if (messages) zt_nwarning(11, "only 'length' is admissible for fine displacement: creating defaults");
  }
  if (surface == nullptr) return;
  std::int32_t s = surface->style;
  if (s == 1 || s == 2 || gapfa_fine_style(s)) return;
  *surface = {};
  surface->style = 1;
  surface->constants[0] = surface->constants[1] = 5;
}

void gapzt_resolve_approximation(ApproxRecord* result, const ApproxRecord* source, const ApproxRecord* options,
                                 const ApproxRecord* list, std::uint32_t list_count,
                                 const ApproxRecord* instance_records, int kind_index,
                                 int overrides, int instance_forces, GapContext* context) {
  if (result == nullptr) return;
  if (source == nullptr) {
    *result = plain_default();
    return;
  }
  *result = {};
  if (source->method == 9 && list != nullptr) {
    // An index outside the list leaves the indirect record, which the
    // validation then replaces by defaults.
    std::int32_t index;
    std::memcpy(&index, &source->constants[kind_index], sizeof index);
    if (index >= 0 && static_cast<std::uint32_t>(index) < list_count) source = &list[index];
  }
  *result = *source;
  if (overrides) {
    if (options != nullptr && options->style != 0) {
      *result = *options;
    } else if (instance_forces || result->style == 0) {
      *result = instance_records != nullptr ? instance_records[kind_index] : plain_default();
    }
  }
  if (gapfa_fine_style(result->style) && context != nullptr) context->fine_approximation = 1;
}

int gapzt_instance_object_kind(std::int32_t* kind, const SceneInstance* instance) {
  int type = 0;
  Tag tag = instance->item;
  if (tag == 0) return 0;
  const auto* object = static_cast<const SceneObject*>(zt_db_access_type(&type, tag));
  if (object == nullptr) return 0;
  if (type == SCENE_OBJECT && object->kind == OBJECT_PLACEHOLDER && object->placeholder.object != 0) {
    Tag real = object->placeholder.object;
    zt_db_unpin(tag);
    tag = real;
    object = static_cast<const SceneObject*>(zt_db_access_type(&type, tag));
    if (object == nullptr) return 0;
  }
  bool found = type == SCENE_OBJECT;
  if (found) *kind = object->kind;
  zt_db_unpin(tag);
  return found ? 1 : 0;
}
