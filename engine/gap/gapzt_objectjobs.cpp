// The split object of a leaf instance: one entry per region of its object,
// each with the job that tessellates it and the region's bounding boxes.
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

namespace {

bool takes_part(const JobRegion& r) { return r.item != 0 || r.whole_object != 0; }

const JobRegion& region_at(const VarArray* regions, std::uint32_t i) {
  return *geozt_vararray_at<JobRegion>(regions, i);
}

bool all_zero(const float* values, int n) {
  for (int k = 0; k < n; ++k)
    if (values[k] != 0.0f) return false;
  return true;
}

// The job of one region: a new box job, or the region's ready job tag.
Tag region_job(const JobRegion& r, const GapContext* c, std::int32_t index, std::uint32_t same_mask,
               bool every_region_a_job, Tag state) {
  if (!every_region_a_job && r.whole_object == 0) return r.item;
  return gapzt_create_box_job(c->camera_instance_tag, c->options_tag, c->instance_tag, c->face_list_override, r.item,
                              state, index, static_cast<std::int32_t>(same_mask), r.render_kinds);
}

}  // namespace

int gapzt_build_split_object(Tag* out, std::uint32_t* counters, const VarArray* regions, const GapContext* context,
                             const float motion[6], int every_region_a_job, Tag state) {
  std::uint32_t n = 0, only = 0;
  for (std::uint32_t i = 0; i < regions->num; ++i) {
    const JobRegion& r = region_at(regions, i);
    if (!takes_part(r)) continue;
    ++counters[r.render_kinds % kRenderKindMasks];
    ++n;
    only = i;
  }
  *out = 0;
  if (n == 0) return 0;
  if (every_region_a_job != 0 && n == 1) {
    // One region is not worth a split object: the object gets one job.
    const Tag item = region_at(regions, only).item;
    if (item != 0) zt_scene_delete(item);
    return 0;
  }
  auto* split = static_cast<SceneSplitObject*>(zt_scene_create(out, SCENE_SPLITOBJECT, n));
  const bool object_motion = !all_zero(motion, 6);
  std::int32_t index = 0, written = 0;
  for (std::uint32_t i = 0; i < regions->num; ++i) {
    const JobRegion& r = region_at(regions, i);
    if (!takes_part(r)) continue;
    const Tag job = region_job(r, context, index++, counters[r.render_kinds % kRenderKindMasks],
                               every_region_a_job != 0, state);
    if (job == 0) continue;  // never hand tag 0 to the traversal
    SceneSplitEntry& entry = split->entries[written++];
    entry = SceneSplitEntry{};
    for (int k = 0; k < 6; ++k) {
      entry.bbox[k] = r.box[k];
      entry.further[k] = object_motion ? motion[k] : r.motion[k];
    }
    entry.box = job;
    entry.bytes[1] = r.render_kinds;
  }
  split->count = written;
  zt_scene_edit_end(*out);
  return written;
}
