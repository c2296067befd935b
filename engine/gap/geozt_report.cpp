/*
 * Reports a finished tessellation through two independent outputs: an info line with triangle
 * count and time, and a warning that displacement was clipped. The entry point first decides
 * whether either is due and only then looks up the instanced item in the scene database. That
 * lookup can also replace a displacement limit of 0, so the clipping test is made again after it.
 */
#include "gap/geozt.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scnhooks.h"

namespace {
constexpr std::uint32_t kLargeResult = 100000;
// Margin by which the largest displacement must pass the limit: with a limit of 0.5, a value of
// 0.500005 gives no warning.
constexpr float kDisplaceSlack = 0.00001f;

struct Named {
  const char* word;
  const char* plural;
  std::uint32_t count;
};

// The first non-zero of polygons, subdivision surfaces and free-form
// surfaces, or a null word.
Named first_kind(const TessStatistics* s) {
  if (s->polygons) return {"polygon", "polygons", s->polygons};
  if (s->subdivision_surfaces) return {"subdivision surface", "subdivision surfaces", s->subdivision_surfaces};
  if (s->freeform_surfaces) return {"free-form surface", "free-form surfaces", s->freeform_surfaces};
  return {nullptr, nullptr, 0};
}

// The name of the item the instance instances; its own max displace when
// `max_displace` is 0.
const char* instance_item_name(Tag instance, float* max_displace) {
  int type = 0;
  const auto* record = static_cast<const SceneInstance*>(zt_db_access_type(&type, instance));
  if (record == nullptr) return nullptr;
  // Copied while the record is pinned, because the record may not be read after the unpin below.
  Tag item = record->item;
  zt_db_unpin(instance);
  const char* name = scene_tag_name(item);
  if (*max_displace == 0 && item != 0) {
    const auto* object = static_cast<const SceneObject*>(zt_db_access_type(&type, item));
    if (object != nullptr && type == SCENE_OBJECT) *max_displace = object->max_displace;
    // The pin is dropped for an item of any type; the type only decides whether max_displace may
    // be read from it.
    if (object != nullptr) zt_db_unpin(item);
  }
  return name;
}

void report_triangles(const TessStatistics* s, const char* name, int job) {
  std::uint32_t n = s->triangles;
  const char* suffix = n == 1 ? " " : "s";
  // The record counts microseconds, the message milliseconds.
  double ms = s->time / 1000;
  Named kind = first_kind(s);
  if (kind.word != nullptr) {
    const char* word = kind.count == 1 ? kind.word : kind.plural;
    if (job < 0) {
      zt_info("%u tri%s in %.1f ms from %s with %u %s", n, suffix, ms, name, kind.count, word);
    } else {
      zt_info("%u tri%s in %.1f ms of %s [%d] with %u %s", n, suffix, ms, name, job, kind.count, word);
    }
  } else if (job < 0) {
    zt_info("%u tri%s in %.1f ms from %s", n, suffix, ms, name);
  } else {
    zt_info("%u tri%s in %.1f ms from %s [%d] ", n, suffix, ms, name, job);
  }
}

void report_clipping(const char* name, int job, double largest, double max_displace) {
  if (job < 0 && name != nullptr) {
    zt_nwarning(23, "object %s: displacement shader returned values up to %g, clipped to max displace %g", name,
                largest, max_displace);
  } else if (job < 0) {
    zt_nwarning(24, "displacement shader returned values up to %g, clipped to max displace %g", largest,
                max_displace);
  } else if (name != nullptr) {
    zt_nwarning(25, "object %s [%d]: displacement shader returned values up to %g, clipped to max displace %g", name,
                job, largest, max_displace);
  } else {
    zt_nwarning(26, "sub_object [%d]: displacement shader returned values up to %g, clipped to max displace %g", job,
                largest, max_displace);
  }
}
}  // namespace

void geozt_stats_report(const TessStatistics* stats, std::uint32_t instance, int job, float max_displace,
                        float largest) {
  ModuleScope scope(MOD_GEOZT);
  float limit = largest - kDisplaceSlack;
  bool large = stats->triangles >= kLargeResult || (zt_get_subverbosity(MOD_GEOZT) & MSGCAT_TESSELLATE) != 0;
  const char* name = nullptr;
  // The limit can still be 0 here. With 0 passed in, 0.5 on the object and a largest value of 0.3,
  // this test holds, the lookup raises max_displace to 0.5, and the later test then finds nothing
  // to warn about. Without an instance the name stays null and the limit stays as passed.
  if ((large || limit > max_displace) && instance != 0) name = instance_item_name(instance, &max_displace);
  if (large) report_triangles(stats, name != nullptr ? name : "", job);
  if (limit > max_displace) report_clipping(name, job, largest, max_displace);
}
