// Displacement of a subdivision surface's box: the box becomes a temporary
// box object under a copy of the instance, which the polygon displacement
// roads tessellate like any displaced box object.
#include <cstring>
#include <vector>

#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "runtime/jobqueue.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {
constexpr std::uint8_t kAllRenderKinds = 31;

// The displacement record of surface `index` of a subdivision-surface
// object (its list holds the surfaces' tags; each surface record starts
// with its surface and its displacement record). Result: false without one.
bool surface_displacement(const SceneObject* object, int index, ApproxRecord* out) {
  const Tag list = object->subdiv.surface_list;
  const auto* tags = list != 0 ? static_cast<const Tag*>(zt_db_access(list)) : nullptr;
  if (tags == nullptr) return false;
  bool found = index >= 0 && index < object->subdiv.surfaces && tags[index] != 0;
  if (found) {
    const auto* records = static_cast<const ApproxRecord*>(zt_db_access(tags[index]));
    found = records != nullptr;
    if (found) {
      *out = records[1];
      zt_db_unpin(tags[index]);
    }
  }
  zt_db_unpin(list);
  return found;
}

// A box object standing for the surface's box, with the surface's
// displacement approximation resolved without view dependence.
Tag temporary_box_object(const SceneObject* object, Tag box, const ApproxRecord* displacement, GapContext* c) {
  Tag tag = 0;
  auto* temp = static_cast<SceneObject*>(zt_scene_create(&tag, SCENE_OBJECT));
  std::memcpy(temp, object, sizeof *temp);
  temp->kind = OBJECT_BOXES;
  temp->boxes = ObjectBoxesPart{};
  temp->boxes.box = box;
  temp->approx_list = 0;
  temp->tag_array = object->tag_array != 0 ? zt_db_copy(object->tag_array) : 0;
  const SceneCamera* camera = c->camera;
  c->camera = nullptr;
  gapte_setup_approximations(nullptr, &temp->boxes.approx, 0, nullptr, displacement, c, 1, 0);
  c->camera = camera;
  temp->boxes.approx.render_kinds = kAllRenderKinds;
  zt_scene_edit_end(tag);
  return tag;
}

Tag instance_copy_of(Tag instance, Tag object) {
  const Tag copy = zt_db_copy(instance);
  auto* record = static_cast<SceneInstance*>(zt_db_access(copy));
  record->item = object;
  record->approx_force = 0;
  zt_db_unpin(copy);
  return copy;
}

// The boxes of every entry of a box list, merged into one.
Tag merge_entry_boxes(Tag list_tag) {
  const auto* list = static_cast<const SceneSplitObject*>(zt_db_access(list_tag));
  std::vector<std::uint32_t> jobs;
  for (std::int32_t i = 0; i < list->count; ++i) jobs.push_back(list->entries[i].box);
  zt_db_unpin(list_tag);
  if (!jobs.empty()) job_advise(jobs.data(), static_cast<int>(jobs.size()));
  VarArray tags;
  geozt_vararray_init(&tags, sizeof(Tag));
  geozt_vararray_reserve(&tags, static_cast<std::uint32_t>(jobs.size()));
  for (std::uint32_t job : jobs)
    if (tags.num < tags.size) *geozt_vararray_at<Tag>(&tags, tags.num++) = job;
  const Tag merged = gapzt_merge_boxes(&tags);
  geozt_vararray_free(&tags);
  return merged;
}
}  // namespace

Tag gapzt_tessellate_displaced_box(GapContext* c, TessStatistics* stats, Tag state) {
  if (c->options.displace_off) return 0;
  const SceneInstance* instance = nullptr;
  const SceneObject* object = nullptr;
  Tag real = 0;
  Tag result = 0;
  if (gapzt_access_instance_object(c->instance_tag, &instance, &real, nullptr, &object) &&
      object->kind == OBJECT_BOXES && gapzt_displacement_required(0, c->instance_tag, &c->options)) {
    if (gapzt_box_absent(object->bbox_min, object->bbox_max))
      gapzt_tag_bounding_box(real != 0 ? real : instance->item, 0, nullptr, nullptr, nullptr);
    if (!zt_par_aborted()) {
      const Tag list = gapzt_create_object_jobs(object, SCENE_OBJECT, state);
      if (list != 0) {
        result = merge_entry_boxes(list);
        zt_scene_delete(list);
      } else {
        result = gapzt_tessellate_item(c->instance_tag, stats, 0, 0);
      }
    }
  }
  gapzt_release_instance_object(c->instance_tag, instance, real);
  return result;
}

Tag gapzt_displace_subdiv_surface(Tag box, Tag state, int surface, Tag instance, TessStatistics* stats) {
  GapContext* c = gapzt_context();
  const SceneInstance* record = nullptr;
  const SceneObject* object = nullptr;
  Tag real = 0;
  ApproxRecord displacement{};
  if (!gapzt_access_instance_object(instance, &record, &real, nullptr, &object) ||
      !surface_displacement(object, surface, &displacement)) {
    gapzt_release_instance_object(instance, record, real);
    zt_nwarning(18, "sds displacement failed");
    return box;
  }
  const Tag temp = temporary_box_object(object, box, &displacement, c);
  const Tag copy = instance_copy_of(instance, temp);
  const Tag saved_instance = c->instance_tag;
  c->instance_tag = copy;
  Tag result = gapzt_tessellate_displaced_box(c, stats, state);
  if (result == 0) {
    zt_nwarning(18, "sds displacement failed");
    static_cast<SceneObject*>(zt_db_access(temp))->boxes.box = 0;  // the given box outlives the object
    zt_db_unpin(temp);
    result = box;
  }
  zt_scene_delete(temp);
  zt_scene_delete_one(copy);
  c->instance_tag = saved_instance;
  gapzt_release_instance_object(instance, record, real);
  return result;
}
