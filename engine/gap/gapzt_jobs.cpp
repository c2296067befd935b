// The tessellation jobs of module GAPZT: their parameters, scheduling
// defaults, descriptions and clean-up, the rereference job that hands a box
// object's stored box through without copying, and the job creators.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gap/gapzt.h"
#include "kit/sds.h"
#include "runtime/lock.h"
#include "runtime/jobqueue.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_phen.h"

namespace {

constexpr int kNotSupported = 4;
constexpr std::size_t kInfoBytes = 80;

// Scheduling values a job of each kind starts with (JOB_INIT).
struct JobDefaults {
  std::int32_t queue_index;
  std::uint32_t placement;
  float cost, cost2;
  std::int32_t sched3, sched4;
  std::uint8_t flag;
};
constexpr JobDefaults kDefaults[] = {
    {},
    {0, 0, 1.0f, 10.0f, 1, 1, 1},    // box
    {0, 3, 1.0f, 10.0f, 0, 1, 1},    // split object
    {0, 0, 1.0f, 10.0f, 1, 1, 0},    // subdivision-surface region
    {0, 2, 0.01f, 0.1f, 1, 0, 0},    // rereference (master only)
    {0, 2, 0.01f, 0.1f, 1, 1, 1},    // geometry conversion (master only)
};

void set_defaults(JobRecord* job) {
  const JobDefaults& d = kDefaults[job->kind];
  job->queue_index = d.queue_index;
  job->placement = d.placement;
  job->cost = d.cost;
  job->cost2 = d.cost2;
  job->sched3 = d.sched3;
  job->sched4 = d.sched4;
  job->sched_flag = d.flag;
}

void describe(void* buffer, const char* format, Tag tag) {
  std::snprintf(static_cast<char*>(buffer), kInfoBytes, format, tag);
}

// Pins an object, and the real object behind a placeholder. Out: the real
// object's tag (0 for no placeholder). Result: the object to use, or null.
const SceneObject* pin_object(Tag object_tag, Tag* real_tag) {
  *real_tag = 0;
  const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
  return object != nullptr ? gapzt_follow_placeholder(object, real_tag) : nullptr;
}

void unpin_object(Tag object_tag, Tag real_tag) {
  if (real_tag != 0) zt_db_unpin(real_tag);
  zt_db_unpin(object_tag);
}

void delete_if_set(Tag tag) {
  if (tag != 0) zt_scene_delete(tag);
}

// Kind 4, execution: the object's stored box becomes the result as it is;
// the object, the real object and the box stay pinned while it is shared.
int rereference_exec(JobRecord* job, const ObjectJobParams* p) {
  Tag real_tag = 0;
  const SceneObject* object = pin_object(p->object, &real_tag);
  if (object == nullptr) return kNotSupported;
  const Tag box_tag = object->boxes.box;
  auto* box = static_cast<SceneNBox*>(zt_db_access(box_tag));
  if (box == nullptr) {
    unpin_object(p->object, real_tag);
    return kNotSupported;
  }
  if (!gapzt_box_absent(object->bbox_min, object->bbox_max)) {
    for (int k = 0; k < 3; ++k) {
      box->bbox[k] = object->bbox_min[k];
      box->bbox[3 + k] = object->bbox_max[k];
    }
  } else {
    gapzt_box_update(box_tag);
  }
  if (job_finished(job->job_tag)) {
    job_set_result_data(job->job_tag, box, static_cast<std::size_t>(zt_db_size(box_tag)));
    return 0;
  }
  zt_db_unpin(box_tag);
  unpin_object(p->object, real_tag);
  return 0;
}

// Kind 4, release: exactly the pins of the execution go, and those taken
// here to find them; a tag of 0 was never pinned.
void rereference_release(const ObjectJobParams* p) {
  Tag real_tag = 0;
  const SceneObject* object = pin_object(p->object, &real_tag);
  if (object == nullptr) return;
  zt_db_unpin(object->boxes.box);
  unpin_object(p->object, real_tag);
  unpin_object(p->object, real_tag);
}

// Kind 5, release: the face list's seven items go, and the list is cleared.
void conversion_release(SceneFaceList* list) {
  if (list == nullptr) return;
  for (Tag tag : {list->face_list, list->surface_list, list->curve_list, list->specpoint_list,
                  list->surface_scalar_list, list->curve_scalar_list, list->basis_list})
    delete_if_set(tag);
  *list = SceneFaceList{};
}

// Kind 5, execution: the converted face list, or an empty one.
int conversion_exec(JobRecord* job, const ObjectJobParams* p) {
  zt_vdebug("JOB_EXEC geometry conversion for object 0x%x", p->object);
  Tag result = gapzt_convert_face_geometry(p->object);
  if (result == 0) {
    zt_vdebug("JOB_EXEC failed");
    *static_cast<SceneFaceList*>(zt_db_create(&result, SCENE_FACE_LIST, sizeof(SceneFaceList))) = SceneFaceList{};
    zt_db_unpin(result);
  }
  auto* list = static_cast<SceneFaceList*>(zt_db_access(result));
  const std::size_t size = gapzt_face_list_booked_size(list);
  if (job_finished(job->job_tag)) {
    zt_db_unpin(result);
    job_set_result(job->job_tag, result, size, 0);
    return 0;
  }
  conversion_release(list);
  zt_db_unpin(result);
  zt_db_delete(result);
  return 0;
}

// Kind 2, deletion: the instance copy with its material copy, and the
// conversion job.
void split_delete(const SplitJobParams* p) {
  if (p->instance_copy != 0) {
    auto* copy = static_cast<SceneInstance*>(zt_db_access(p->instance_copy));
    if (copy != nullptr) {
      delete_if_set(copy->material);
      delete_if_set(copy->approx);
      copy->material = 0;
      copy->material_array_size = 0;
      copy->approx = 0;
      zt_db_unpin(p->instance_copy);
    }
  }
  delete_if_set(p->conversion_job);
  if (p->instance_copy != 0) zt_scene_delete_one(p->instance_copy);
}

// The stored box of the instance's object when it is a box object, which
// then hands that box through as its result; 0 for other objects.
Tag instance_own_box(Tag instance_tag) {
  const SceneInstance* instance = nullptr;
  const SceneObject* object = nullptr;
  Tag real = 0;
  Tag own = 0;
  if (gapzt_access_instance_object(instance_tag, &instance, &real, nullptr, &object) && object->kind == OBJECT_BOXES)
    own = object->boxes.box;
  gapzt_release_instance_object(instance_tag, instance, real);
  return own;
}

// Kind 1, hand-over: the object's own box is shared without a copy (and
// stays pinned until the release); any other result becomes the job's item.
// A result nobody wants is deleted, unless it is the object's own box.
void hand_over_box(JobRecord* job, Tag result, Tag own) {
  if (job_finished(job->job_tag)) {
    if (result == own) {
      job_set_result_data(job->job_tag, zt_db_access(result), static_cast<std::size_t>(zt_db_size(result)));
    } else {
      job_set_result(job->job_tag, result, 0, 0);
    }
  } else if (result != own) {
    zt_scene_delete(result);
  }
}

// Kind 1, execution: the instance's object (or the region of it) into one
// nbox; an aborted or failed job delivers an empty one.
int box_exec(JobRecord* job, const BoxJobParams* p) {
  zt_vdebug("JOB_EXEC box for item %x", p->instance);
  const int opened = phen_state_begin(p->state);
  TessStatistics stats;
  gapzt_context_begin_job(p->instance, p->camera_instance, p->options, p->face_list_override, 0, &stats,
                          p->render_kinds);
  Tag result = 0;
  if (!zt_par_aborted())
    result = gapzt_tessellate_item(p->instance, &stats, p->region, static_cast<std::uint32_t>(p->job_count));
  const Tag own = instance_own_box(p->instance);
  if (result != 0 && result == own && zt_par_aborted()) result = 0;  // never delete the object's own box
  if (result != 0 && zt_db_type(result) == SCENE_BOX) {
    gapzt_sort_box_triangles(p->instance, result);
    const Tag box = result;
    result = gapzt_box_to_nbox(box);
    zt_scene_delete(box);
  }
  gapzt_finish_result(p->instance, p->camera_instance, p->job_index, &stats, &result, job->result_count);
  if (opened) phen_state_end();
  hand_over_box(job, result, own);
  return 0;
}

// Kind 1, release of a shared object box: the pin kept since the execution.
void box_release(JobRecord* job, const BoxJobParams* p) {
  if (!job->external_result) return;
  const Tag own = instance_own_box(p->instance);
  if (own != 0) zt_db_unpin(own);
}

int box_job(void* data, int op, JobRecord* job) {
  const auto* p = static_cast<const BoxJobParams*>(job_parameters(job));
  switch (op) {
    case JOB_INIT: set_defaults(job); return 0;
    case JOB_INFO:
      zt_vdebug("JOB_INFO box for item %x", p->instance);
      describe(data, "tessellate leaf instance for item %x", p->instance);
      return 0;
    case JOB_SPLIT: zt_vdebug("JOB_SPLIT box for item %x", p->instance); return kNotSupported;
    case JOB_DELETE: delete_if_set(p->region); return 0;
    case JOB_EXEC: return box_exec(job, p);
    case JOB_RELEASE: box_release(job, p); return 0;
    default: return 0;
  }
}

// Kind 2, execution: the leaf instance's box list, or an empty one.
int split_exec(JobRecord* job, const SplitJobParams* p) {
  zt_vdebug("JOB_EXEC split object for item %x", p->instance_copy);
  const int opened = phen_state_begin(p->state);
  Tag result = gapzt_make_box_list(p->camera_instance, p->options, p->conversion_job, p->instance_copy, p->state);
  if (opened) phen_state_end();
  if (result == 0) {
    zt_vdebug("JOB_EXEC failed");
    static_cast<SceneSplitObject*>(zt_scene_create(&result, SCENE_SPLITOBJECT, 0))->count = 0;
    zt_scene_edit_end(result);
  }
  if (job_finished(job->job_tag)) {
    job_set_result(job->job_tag, result, 0, 0);
  } else {
    zt_scene_delete(result);
  }
  return 0;
}

int split_job(void* data, int op, JobRecord* job) {
  const auto* p = static_cast<const SplitJobParams*>(job_parameters(job));
  switch (op) {
    case JOB_INIT: set_defaults(job); return 0;
    case JOB_INFO:
      zt_vdebug("JOB_INFO split object for item %x", p->instance_copy);
      describe(data, "split object for item %x", p->instance_copy);
      return 0;
    case JOB_SPLIT: zt_vdebug("JOB_SPLIT split object for item %x", p->instance_copy); return kNotSupported;
    case JOB_DELETE: split_delete(p); return 0;
    case JOB_EXEC: return split_exec(job, p);
    default: return 0;
  }
}

// Kind 3, execution: the outside subdivision-surface support's box of one
// region, handed over as an nbox (an empty one when it made none).
int sds_region_exec(JobRecord* job, const SdsRegionJobParams* p) {
  const int opened = phen_state_begin(p->state);
  TessStatistics stats;
  gapzt_context_begin_job(p->instance, p->camera_instance, p->options, 0, 0, &stats, p->render_kinds);
  const SdsRegion region{p->region[0], p->region[1], {p->region[2], p->region[3]}, {p->region[4], p->region[5]}};
  Tag result = sds_tessellate_region(&gapzt_context()->state, p->instance, region);
  if (result != 0 && gapzt_displacement_required(0, p->instance, &gapzt_context()->options) &&
      std::getenv("ZT_GAP_DISPLACE") != nullptr)
    result = gapzt_displace_subdiv_surface(result, p->state, 0, p->instance, &stats);
  if (result != 0 && zt_db_type(result) == SCENE_BOX) {
    const Tag box = result;
    result = gapzt_box_to_nbox(box);
    zt_scene_delete(box);
  }
  gapzt_finish_result(p->instance, p->camera_instance, p->job_index, &stats, &result, job->result_count);
  if (opened) phen_state_end();
  if (job_finished(job->job_tag)) {
    job_set_result(job->job_tag, result, 0, 0);
  } else {
    zt_scene_delete(result);
  }
  return 0;
}

int sds_region_job(void* data, int op, JobRecord* job) {
  const auto* p = static_cast<const SdsRegionJobParams*>(job_parameters(job));
  switch (op) {
    case JOB_INIT: set_defaults(job); return 0;
    case JOB_INFO:
      std::snprintf(static_cast<char*>(data), kInfoBytes, "tessellate %s region sds tag %x",
                    p->region[1] != 0 ? "quad" : "triangle", p->region[0]);
      return 0;
    case JOB_SPLIT: return kNotSupported;
    case JOB_DELETE:
      delete_if_set(p->region[2]);
      delete_if_set(p->region[3]);
      return 0;
    case JOB_EXEC: return sds_region_exec(job, p);
    default: return 0;
  }
}

int rereference_job(void* data, int op, JobRecord* job) {
  const auto* p = static_cast<const ObjectJobParams*>(job_parameters(job));
  switch (op) {
    case JOB_INIT: set_defaults(job); return 0;
    case JOB_INFO: describe(data, "rereference box for object 0x%x", p->object); return 0;
    case JOB_SPLIT: return kNotSupported;
    case JOB_EXEC: return rereference_exec(job, p);
    case JOB_RELEASE: rereference_release(p); return 0;
    default: return 0;
  }
}

int conversion_job(void* data, int op, JobRecord* job) {
  const auto* p = static_cast<const ObjectJobParams*>(job_parameters(job));
  switch (op) {
    case JOB_INIT: set_defaults(job); return 0;
    case JOB_INFO: describe(data, "geometry conversion for object 0x%x", p->object); return 0;
    case JOB_SPLIT: return kNotSupported;
    case JOB_RELEASE: conversion_release(static_cast<SceneFaceList*>(data)); return 0;
    case JOB_EXEC: return conversion_exec(job, p);
    default: return 0;
  }
}

// Creates and queues a job; a job that cannot be queued is deleted.
Tag create_job(int result_type, GapJobKind kind, int length, const void* params, const char* layout) {
  const Tag tag = job_create(result_type, kind, MOD_GAPZT, length, params, layout);
  if (tag != 0 && job_enqueue(tag)) return tag;
  delete_if_set(tag);
  return 0;
}

}  // namespace

const SceneObject* gapzt_follow_placeholder(const SceneObject* object, Tag* real_tag) {
  *real_tag = 0;
  if (object->kind != OBJECT_PLACEHOLDER || object->placeholder.object == 0) return object;
  *real_tag = object->placeholder.object;
  const auto* real = static_cast<const SceneObject*>(zt_db_access(*real_tag));
  if (real == nullptr) *real_tag = 0;  // a failed access pinned nothing
  return real;
}

int gapzt_access_instance_object(Tag instance, const SceneInstance** instance_out, Tag* real_object,
                                 Tag* object_tag, const SceneObject** object) {
  *real_object = 0;
  *object = nullptr;
  *instance_out = static_cast<const SceneInstance*>(zt_db_access(instance));
  if (*instance_out == nullptr) return 0;
  const Tag item = (*instance_out)->item;
  if (object_tag != nullptr) *object_tag = item;
  if (item == 0) {
    zt_nerror(9, "invalid tag for object");
    return 0;
  }
  *object = pin_object(item, real_object);
  return *object != nullptr ? 1 : 0;
}

void gapzt_release_instance_object(Tag instance, const SceneInstance* instance_record, Tag real_object) {
  if (instance_record == nullptr) return;
  if (instance_record->item != 0) unpin_object(instance_record->item, real_object);
  zt_db_unpin(instance);
}

int gapzt_job_function(void* data, int op, JobRecord* job, void*) {
  ModuleScope scope(MOD_GAPZT);
  if (op > JOB_DELETE) return kNotSupported;
  switch (job->kind) {
    case GAPJOB_BOX: return box_job(data, op, job);
    case GAPJOB_SPLIT_OBJECT: return split_job(data, op, job);
    case GAPJOB_SDS_REGION: return sds_region_job(data, op, job);
    case GAPJOB_REREFERENCE: return rereference_job(data, op, job);
    case GAPJOB_CONVERSION: return conversion_job(data, op, job);
    default: return kNotSupported;
  }
}

Tag gapzt_create_box_job(Tag camera_instance, Tag options, Tag instance, Tag face_list_override, Tag region,
                         Tag state, std::int32_t job_index, std::int32_t job_count, std::uint8_t render_kinds) {
  ModuleScope scope(MOD_GAPZT);
  const BoxJobParams p{face_list_override, options, camera_instance, instance, region, state,
                       job_index,          job_count, render_kinds,   {0, 0, 0}};
  const Tag tag = create_job(SCENE_NBOX, GAPJOB_BOX, sizeof p, &p, kBoxJobLayout);
  if (tag == 0) delete_if_set(region);
  return tag;
}

namespace {
// The geometry-conversion job of the leaf's object when it is a face object
// that needs one; 0 otherwise.
Tag conversion_job_for(Tag leaf) {
  const auto* instance = static_cast<const SceneInstance*>(zt_db_access(leaf));
  if (instance == nullptr) return 0;
  const Tag item = instance->item;
  Tag job = 0;
  int type = 0;
  if (const auto* object = item ? static_cast<const SceneObject*>(zt_db_access_type(&type, item)) : nullptr) {
    if (type == SCENE_OBJECT && object->kind == OBJECT_FACES && gapzt_face_object_needs_conversion(object)) {
      const ObjectJobParams p{item};
      job = create_job(SCENE_FACE_LIST, GAPJOB_CONVERSION, sizeof p, &p, kObjectJobLayout);
    }
    zt_db_unpin(item);
  }
  zt_db_unpin(leaf);
  return job;
}

// A copy of the leaf instance that owns copies of its material and
// approximation items, so that the job outlives the leaf.
Tag copy_leaf(Tag leaf) {
  const Tag copy = zt_db_copy(leaf);
  if (copy == 0) return 0;
  auto* record = static_cast<SceneInstance*>(zt_db_access(copy));
  if (record->material != 0) record->material = zt_db_copy(record->material);
  if (record->approx != 0) record->approx = zt_db_copy(record->approx);
  zt_db_unpin(copy);
  return copy;
}
}  // namespace

Tag gapzt_create_split_job(Tag camera_instance, Tag options, Tag state, Tag leaf_instance) {
  const SplitJobParams p{conversion_job_for(leaf_instance), options, camera_instance, copy_leaf(leaf_instance),
                         state};
  const Tag tag = p.instance_copy != 0 ? create_job(SCENE_SPLITOBJECT, GAPJOB_SPLIT_OBJECT, sizeof p, &p,
                                                    kSplitJobLayout)
                                       : 0;
  if (tag == 0) split_delete(&p);
  return tag;
}

Tag gapzt_create_leaf_split_job(Tag state, Tag camera_instance, Tag options, Tag leaf_instance) {
  ModuleScope scope(MOD_GAPZT);
  return gapzt_create_split_job(camera_instance, options, state, leaf_instance);
}

Tag gapzt_create_rereference_job(Tag object) {
  ModuleScope scope(MOD_GAPZT);
  const ObjectJobParams p{object};
  return create_job(SCENE_NBOX, GAPJOB_REREFERENCE, sizeof p, &p, kObjectJobLayout);
}

Tag gapzt_create_sds_region_job(Tag camera_instance, Tag options, Tag instance, Tag state, std::int32_t job_index,
                                const std::uint32_t region[6], std::uint8_t render_kinds) {
  ModuleScope scope(MOD_GAPZT);
  SdsRegionJobParams p{};
  for (int k = 0; k < 6; ++k) p.region[k] = region[k];
  p.instance = instance;
  p.camera_instance = camera_instance;
  p.options = options;
  p.state = state;
  p.job_index = job_index;
  p.render_kinds = render_kinds;
  const Tag tag = create_job(SCENE_NBOX, GAPJOB_SDS_REGION, sizeof p, &p, kSdsRegionJobLayout);
  if (tag == 0) {
    delete_if_set(region[2]);
    delete_if_set(region[3]);
  }
  return tag;
}

namespace {
// The largest displacement of the instance's object: the options' value,
// else the object's own.
float instance_max_displace(const GapContext* c) {
  if (c->options.max_displace != 0) return c->options.max_displace;
  const SceneInstance* instance = nullptr;
  const SceneObject* object = nullptr;
  Tag real = 0;
  float margin = 0;
  if (gapzt_access_instance_object(c->instance_tag, &instance, &real, nullptr, &object)) margin = object->max_displace;
  gapzt_release_instance_object(c->instance_tag, instance, real);
  return margin;
}
}  // namespace

void gapzt_create_sds_region_jobs(VarArray* regions, GapContext* c, const ApproxView*, Tag state) {
  SdsRegion* list = nullptr;
  SdsRegionBox* boxes = nullptr;
  int count = 0;
  zt_lock(gapzt_module_lock());
  sds_list_regions(&c->state, c->instance_tag, &list, &boxes, &count);
  zt_unlock(gapzt_module_lock());
  const float margin = count > 0 ? instance_max_displace(c) : 0;
  for (int i = 0; i < count; ++i) {
    geozt_vararray_reserve(regions, 1);
    if (regions->num >= regions->size) break;  // the reserve failed and said so
    JobRegion& r = *geozt_vararray_at<JobRegion>(regions, regions->num++);
    r = JobRegion{};
    std::memcpy(r.box, boxes[i].box, sizeof r.box);
    std::memcpy(r.motion, boxes[i].box + 6, sizeof r.motion);
    for (int k = 0; k < 3; ++k) {
      r.box[k] -= margin;
      r.box[3 + k] += margin;
    }
    r.render_kinds = static_cast<std::uint8_t>(boxes[i].render_mask);
    const std::uint32_t record[6] = {list[i].surface,  list[i].quad,     list[i].items[0],
                                     list[i].items[1], list[i].extra[0], list[i].extra[1]};
    r.item = gapzt_create_sds_region_job(c->camera_instance_tag, c->options_tag, c->instance_tag, state, i, record,
                                         r.render_kinds);
  }
  std::free(list);
  std::free(boxes);
}

bool gapzt_subdiv_non_adaptive() {
  // A function-local static is initialised once, also with two threads.
  static const bool non_adaptive = std::getenv("ZT_SUBDIV_NON_ADAPTIVE") != nullptr;
  return non_adaptive;
}
