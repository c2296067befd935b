// The split object of a leaf instance: one entry per region of its object,
// each with the job that tessellates it and the region's bounding boxes.
#include <cstring>

#include "gap/gapzt.h"
#include "runtime/libtime.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_api.h"

namespace {

// Both passes of gapzt_build_split_object use this test, so the number counted in the first bounds
// the entries written in the second.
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
  // Ready jobs are passed through by their tag. A region standing for the whole object has no such
  // job and gets a new one in either mode.
  if (!every_region_a_job && r.whole_object == 0) return r.item;
  return gapzt_create_box_job(c->camera_instance_tag, c->options_tag, c->instance_tag, c->face_list_override, r.item,
                              state, index, static_cast<std::int32_t>(same_mask), r.render_kinds);
}

}  // namespace

// Works in two passes: the first counts the regions that take part and the second creates their
// jobs and entries. The result is the number of entries written. When it returns early, the result
// and the tag in out are both 0. The counters are added to, so the caller passes them in zeroed.
int gapzt_build_split_object(Tag* out, std::uint32_t* counters, const VarArray* regions, const GapContext* context,
                             const float motion[6], int every_region_a_job, Tag state) {
  std::uint32_t n = 0, only = 0;
  for (std::uint32_t i = 0; i < regions->num; ++i) {
    const JobRegion& r = region_at(regions, i);
    if (!takes_part(r)) continue;
    // This count must be complete before any job is created, because each job is told how many
    // regions fall in its bucket. If three regions share one, all three jobs are given 3.
    ++counters[r.render_kinds % kRenderKindMasks];
    ++n;
    only = i;
  }
  *out = 0;
  if (n == 0) return 0;
  // A lone region with a ready job does not take this way out, since its split entry is what hands
  // the job's tag on.
  if (every_region_a_job != 0 && n == 1) {
    // One region is not worth a split object: the object gets one job.
    const Tag item = region_at(regions, only).item;
    // No job will take over the region's item, so it is deleted here.
    if (item != 0) zt_scene_delete(item);
    return 0;
  }
  // Room is made for n entries, which is an upper limit because regions without a job are left out
  // below.
  auto* split = static_cast<SceneSplitObject*>(zt_scene_create(out, SCENE_SPLITOBJECT, n));
  // Motion of the object as a whole, if any of its six values is non-zero, replaces the motion of
  // every region.
  const bool object_motion = !all_zero(motion, 6);
  std::int32_t index = 0, written = 0;
  for (std::uint32_t i = 0; i < regions->num; ++i) {
    const JobRegion& r = region_at(regions, i);
    if (!takes_part(r)) continue;
    // The index advances even if no job results, so it numbers the regions taking part and not the
    // entries.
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
  // Entries are packed without gaps, and the count is set to those really filled.
  split->count = written;
  zt_scene_edit_end(*out);
  return written;
}

namespace {
constexpr std::uint32_t kSubverbosityProgress = 2;

// Regions of the instance's object or merge group, by the producer of its
// kind. Result: whether every region gets a job of its own (all producers
// but the subdivision-surface one, whose regions carry ready jobs).
bool produce_regions(VarArray* regions, GapContext* c, const void* record, int item_type, const ApproxView* view,
                     Tag state) {
  // The item type decides what the untyped record is cast to, so it has to describe the record
  // truly.
  if (item_type == SCENE_GROUP) {
    gapfa_group_regions(regions, c, static_cast<const SceneGroup*>(record));
    return true;
  }
  // Other item types add no regions, which later leads to a split tag of 0.
  if (item_type != SCENE_OBJECT) return true;
  const auto* object = static_cast<const SceneObject*>(record);
  switch (object->kind) {
    case OBJECT_POLYGONS:
    case OBJECT_BOXES: gappo_polygon_object_regions(regions, c, object, view); return true;
    case OBJECT_FACES: gapfa_face_object_regions(regions, c, object, view); return true;
    // Jobs are created right here, which is why this producer needs the state. The false result
    // makes region_job use their tags as they are.
    case OBJECT_SUBDIV: gapzt_create_sds_region_jobs(regions, c, view, state); return false;
    default: return true;
  }
}

void report_jobs(int written, Tag instance, float start) {
  // A single job, or none, is not reported, and the name lookup is spared when progress messages
  // are off.
  if (written <= 1 || !(zt_get_subverbosity(MOD_GAPZT) & kSubverbosityProgress)) return;
  const char* name = nullptr;
  if (const auto* i = static_cast<const SceneInstance*>(zt_db_access(instance))) {
    name = zt_api_tag_lookup(i->item);
    zt_db_unpin(instance);
  }
  float ms = (msg_cpu_seconds() - start) * 1000.0f;
  zt_info("created %d tessellation jobs from object %s in %8.3f ms", written, name ? name : "", ms > 0 ? ms : 0.0f);
}
}  // namespace

// Collects the regions of an object or group and turns them into a split object. A result of 0
// means there is none, and gapzt_tessellate_displaced_box then tessellates the instance as one
// item.
Tag gapzt_create_object_jobs(const void* record, int item_type, Tag state) {
  const float start = msg_cpu_seconds();
  GapContext* c = gapzt_context();
  ApproxView view;
  gapzt_setup_view(c->instance_tag, &view);
  VarArray regions;
  geozt_vararray_init(&regions, sizeof(JobRegion));
  float motion[6] = {};
  const auto* object = static_cast<const SceneObject*>(record);
  // The item type is tested first because the record may be a group, whose fields must not be read
  // as an object's.
  if (item_type == SCENE_OBJECT && object->motion_box) {
    std::memcpy(motion, object->motion_min, sizeof(float) * 3);
    std::memcpy(motion + 3, object->motion_max, sizeof(float) * 3);
  }
  bool every_region_a_job = produce_regions(&regions, c, record, item_type, &view, state);
  Tag split = 0;
  int written = 0;
  // After an abort no split object is built, but the region array is still freed below.
  if (!zt_par_aborted()) {
    std::uint32_t counters[kRenderKindMasks] = {};
    written = gapzt_build_split_object(&split, counters, &regions, c, motion, every_region_a_job ? 1 : 0, state);
  }
  geozt_vararray_free(&regions);
  report_jobs(written, c->instance_tag, start);
  return split;
}

void gapzt_add_object_region(VarArray* regions, const SceneObject* object, const GapContext* c) {
  // A non-zero displacement limit in the options takes precedence over the object's own.
  float margin = c->options.max_displace != 0 ? c->options.max_displace : object->max_displace;
  geozt_vararray_reserve(regions, 1);
  if (regions->num >= regions->size) return;  // the reserve failed and said so
  JobRegion& r = *geozt_vararray_at<JobRegion>(regions, regions->num++);
  r = JobRegion{};
  std::memcpy(r.box, object->bbox_min, sizeof(float) * 3);
  std::memcpy(r.box + 3, object->bbox_max, sizeof(float) * 3);
  std::memcpy(r.motion, object->motion_min, sizeof(float) * 3);
  std::memcpy(r.motion + 3, object->motion_max, sizeof(float) * 3);
  // Displacement can move the surface outside its stored box, so the box grows by the margin on
  // both sides: 0 to 2 with margin 0.5 becomes -0.5 to 2.5.
  if (margin != 0 && gapzt_displacement_required(0, c->instance_tag, &c->options)) {
    for (int k = 0; k < 3; ++k) {
      r.box[k] -= margin;
      r.box[3 + k] += margin;
    }
  }
  // The region was cleared and has no item, so this flag is what makes takes_part accept it.
  r.whole_object = 1;
  // Taken from the context, so a producer that wants other kinds has to set them there before the
  // call, as gappo_polygon_object_regions does.
  r.render_kinds = c->render_kinds;
}
