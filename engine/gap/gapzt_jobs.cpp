// The tessellation jobs of module GAPZT: their parameters, scheduling
// defaults, descriptions and clean-up, the rereference job that hands a box
// object's stored box through without copying, and the job creators.
#include <cstdio>
#include <cstdlib>

#include "gap/gapzt.h"
#include "runtime/jobqueue.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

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

bool has_stored_box(const SceneObject* object) {
  for (int k = 0; k < 3; ++k)
    if (object->bbox_min[k] != 0.0f || object->bbox_max[k] != 0.0f) return true;
  return false;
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
  if (has_stored_box(object)) {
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
      copy->material = 0;
      copy->material_array_size = 0;
      zt_db_unpin(p->instance_copy);
    }
  }
  delete_if_set(p->conversion_job);
  if (p->instance_copy != 0) zt_scene_delete_one(p->instance_copy);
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
    case JOB_EXEC: return kNotSupported;  // object tessellation: the rest of this module's jobs
    default: return 0;
  }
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
    case JOB_EXEC: return kNotSupported;  // the box list: the rest of this module's jobs
    default: return 0;
  }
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
    case JOB_EXEC: return kNotSupported;  // region tessellation: the rest of this module's jobs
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

bool gapzt_subdiv_non_adaptive() {
  // A function-local static is initialised once, also with two threads.
  static const bool non_adaptive = std::getenv("ZT_SUBDIV_NON_ADAPTIVE") != nullptr;
  return non_adaptive;
}
