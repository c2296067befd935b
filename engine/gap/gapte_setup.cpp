// The approximation that applies to an item for the current instance and
// render kind, and the grouping of render kinds by identical approximations.
#include <cmath>
#include <cstring>

#include "gap/gapfa.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"

namespace {
// Resolves which approximation records apply to an item, given its own source records, an optional
// list, the options and the records of the current instance. gapte_setup_approximations does this
// for one render kind and also applies the rapid spacing, validates the result and converts pixel
// measures to camera units. gapte_render_kind_classes resolves all five kinds and groups those
// with equal results. Both pin the instance's records first and release them once resolving is
// done.
constexpr int kRenderKinds = 5;
constexpr int kInstanceRecords = 2 * kRenderKinds;  // surface records, then displacement records
constexpr std::uint8_t kVisible = 1, kTrace = 2, kShadow = 4, kCaustic = 8, kGlobillum = 16;
constexpr std::int32_t kNoTriangleLimit = 2147483647;

// What the item's records are resolved against: the instance's object kind,
// its approximation item (pinned) and whether that item is forced.
struct InstanceRecords {
  Tag instance = 0;
  const SceneInstance* record = nullptr;
  std::int32_t object_kind = -1;
  const ApproxRecord* records = nullptr;  ///< kInstanceRecords, or null
  bool forces = false;
};

// Without an instance the result keeps its defaults: no records, object kind -1 and nothing
// forced. An approximation item too small for all ten records is ignored and never pinned, so a
// non-null records pointer also tells the release what to unpin.
InstanceRecords pin_instance_records(Tag instance) {
  InstanceRecords r;
  r.instance = instance;
  r.record = instance ? static_cast<const SceneInstance*>(zt_db_access(instance)) : nullptr;
  if (r.record == nullptr) return r;
  gapzt_instance_object_kind(&r.object_kind, r.record);
  r.forces = r.record->approx_force != 0;
  if (r.record->approx != 0 &&
      zt_db_size(r.record->approx) >= static_cast<int>(kInstanceRecords * sizeof(ApproxRecord)))
    r.records = static_cast<const ApproxRecord*>(zt_db_access(r.record->approx));
  return r;
}

void release_instance_records(const InstanceRecords& r) {
  // The approximation item goes first, because its tag is read from the instance record, which
  // must still be pinned.
  if (r.records != nullptr) zt_db_unpin(r.record->approx);
  if (r.record != nullptr) zt_db_unpin(r.instance);
}

// The lowest render kind of the job's mask (0 visible ... 4 globillum).
int render_kind_index(std::uint8_t mask) {
  for (int i = 0; i < kRenderKinds; ++i)
    if (mask & (1u << i)) return i;
  return 0;
}

// Rapid scanline samples the visible kind at the rasterizer's spacing
// instead of the record's own criteria.
void substitute_rapid(ApproxRecord* r, const GapContext* c) {
  if (!(c->render_kinds & kVisible) || gapfa_fine_style(r->style) || c->rapid_spacing == 0) return;
  *r = {};
  r->method = 4;
  r->style = 4;
  r->render_kinds = kVisible;
  // Marks the spacing as a pixel measure, so the later scale_to_view converts it like any other
  // view-dependent constant.
  r->view_flags = 1;
  r->constants[0] = c->rapid_spacing;
  r->max_subdiv = 7;
  r->max_triangles = kNoTriangleLimit;
}

// View-dependent lengths and distances are given in pixels: convert them to
// unit-distance camera units by the diagonal of one pixel.
void scale_to_view(ApproxRecord* r, const SceneCamera* camera) {
  if (camera == nullptr || r->view_flags == 0 || r->method == 0) return;
  double a = camera->aperture;
  double px = a / camera->x_resolution, py = a / (camera->y_resolution * double(camera->aspect));
  double pixel = std::sqrt(px * px + py * py);
  if ((r->method == 2 || r->method == 4) && r->constants[0] > 0)
    r->constants[0] = static_cast<float>(r->constants[0] * pixel);
  if ((r->method == 3 || r->method == 4) && r->constants[1] > 0)
    r->constants[1] = static_cast<float>(r->constants[1] * pixel);
}

// Takes copies so that the render kinds can be cleared for the comparison without touching the
// caller's records. The rest must match byte for byte.
bool same_approximation(ApproxRecord a, ApproxRecord b) {
  a.render_kinds = b.render_kinds = 0;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Render kinds that the options switch off.
std::uint8_t switched_off_kinds(const SceneOptions& o) {
  std::uint8_t off = 0;
  if (!o.trace) off |= kTrace;
  // Shadows survive without tracing if shadow maps are on.
  if (!o.shadow || (!o.trace && !o.shadowmap)) off |= kShadow;
  if (!o.caustic) off |= kCaustic;
  if (!o.globillum) off |= kGlobillum;
  return off;
}
}  // namespace

void gapte_setup_approximations(ApproxRecord* surface_result, ApproxRecord* displacement_result, std::uint32_t list_tag,
                                const ApproxRecord* surface_source, const ApproxRecord* displacement_source,
                                GapContext* c, int overrides, int messages) {
  InstanceRecords inst = pin_instance_records(c->instance_tag);
  const auto* list = list_tag ? static_cast<const ApproxRecord*>(zt_db_access(list_tag)) : nullptr;
  const std::uint32_t count = list ? static_cast<std::uint32_t>(zt_db_size(list_tag)) / sizeof(ApproxRecord) : 0;
  int kind = render_kind_index(c->render_kinds);
  const ApproxRecord* own = inst.records;
  if (surface_result != nullptr) {
    gapzt_resolve_approximation(surface_result, surface_source, &c->options.approx[0], list, count, own, kind,
                                overrides, inst.forces, c);
    substitute_rapid(surface_result, c);
    gapzt_validate_approximation(surface_result, messages, 0, 1, inst.object_kind, 1);
  }
  // A rapid spacing keeps displacement active even where the options turn it off.
  bool displaced = displacement_result != nullptr && (!c->options.displace_off || c->rapid_spacing != 0);
  if (displaced) {
    gapzt_resolve_approximation(displacement_result, displacement_source, &c->options.approx[1], list, count,
                                own ? own + kRenderKinds : nullptr, kind, overrides, inst.forces, c);
    substitute_rapid(displacement_result, c);
    gapzt_validate_approximation(displacement_result, messages, 0, 1, inst.object_kind, 0);
  } else if (displacement_result != nullptr) {
    *displacement_result = {};
  }
  if (list != nullptr) zt_db_unpin(list_tag);
  release_instance_records(inst);
  gapzt_check_fine_displacement(surface_result, displaced ? displacement_result : nullptr, messages);
  // Scaling comes last, so validation and the fine displacement check still see pixel values.
  // Running it twice on a record would scale it twice.
  if (surface_result != nullptr) scale_to_view(surface_result, c->camera);
  if (displaced) scale_to_view(displacement_result, c->camera);
}

void gapte_render_kind_classes(std::uint8_t classes[5], const ApproxRecord* list, std::uint32_t count,
                               const ApproxRecord* surface_source, const ApproxRecord* displacement_source,
                               GapContext* c) {
  InstanceRecords inst = pin_instance_records(c->instance_tag);
  const ApproxRecord* own = inst.records;
  // Zeroed so that a missing source leaves five equal records, and the other source alone decides
  // the grouping.
  ApproxRecord surface[kRenderKinds] = {}, displacement[kRenderKinds] = {};
  for (int i = 0; i < kRenderKinds; ++i) {
    if (surface_source != nullptr)
      gapzt_resolve_approximation(&surface[i], surface_source, &c->options.approx[0], list, count, own, i, 1,
                                  inst.forces, c);
    if (displacement_source != nullptr)
      gapzt_resolve_approximation(&displacement[i], displacement_source, &c->options.approx[1], list, count,
                                  own ? own + kRenderKinds : nullptr, i, 1, inst.forces, c);
  }
  release_instance_records(inst);
  if (surface_source != nullptr && displacement_source != nullptr)
    for (int i = 0; i < kRenderKinds; ++i) gapzt_check_fine_displacement(&surface[i], &displacement[i], 1);
  for (int i = 0; i < kRenderKinds; ++i) classes[i] = static_cast<std::uint8_t>(1u << i);
  for (int i = 0; i < kRenderKinds; ++i)
    for (int j = i + 1; j < kRenderKinds; ++j)
      if (same_approximation(surface[i], surface[j]) && same_approximation(displacement[i], displacement[j])) {
        classes[j] |= static_cast<std::uint8_t>(1u << i);
        classes[i] |= static_cast<std::uint8_t>(1u << j);
      }
  std::uint8_t off = switched_off_kinds(c->options);
  for (int i = 0; i < kRenderKinds; ++i) {
    std::uint8_t own_bit = static_cast<std::uint8_t>(1u << i);
    std::uint8_t mask = classes[i] & static_cast<std::uint8_t>(~off);
    // The lowest kind still switched on carries the group's mask and the others get 0. If trace
    // and shadow match each other only, both start with mask 6 and the result is 6 for trace, 0
    // for shadow. With trace switched off the mask shrinks to 4, and shadow carries it instead.
    bool first_of_group = (mask & own_bit) && !(mask & (own_bit - 1));
    classes[i] = first_of_group ? mask : 0;
  }
}
