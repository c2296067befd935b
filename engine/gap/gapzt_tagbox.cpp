// Bounding boxes of scene items: objects (stored once computed), instances,
// groups and object-shaped lights, optionally under a transformation and
// widened by the largest displacement.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gap/gapzt.h"
#include "runtime/matrix.h"
#include "runtime/threadstate.h"
#include "scene/scncall1.h"

namespace {
constexpr int kLightShapedByObject = 5;

void copy_box(Box6* out, const float min[3], const float max[3]) {
  std::memcpy(out->min, min, sizeof out->min);
  std::memcpy(out->max, max, sizeof out->max);
}

// The displacement margin along each axis: (d, d, d) through the 3 × 3
// part of the matrix, in absolute value.
void displacement_margin(float h[3], float d, const float* matrix) {
  for (int k = 0; k < 3; ++k) h[k] = matrix ? std::fabs(d * (matrix[k] + matrix[4 + k] + matrix[8 + k])) : d;
}

// Computes and stores a missing box of the object; the motion box is stored
// too unless the scene gave one, which then marks the object as moving.
// The pinned object is written in place, as an edit would mark the object
// changed and drop its cached tessellation.
int store_object_box(SceneObject* object, Tag tag, ObjectBox* box) {
  if (!gapzt_object_kind_box(object, tag, nullptr, box)) return 0;
  std::memcpy(object->bbox_min, box->bounds.min, sizeof object->bbox_min);
  std::memcpy(object->bbox_max, box->bounds.max, sizeof object->bbox_max);
  if (gapzt_box_absent(object->motion_min, object->motion_max)) {
    std::memcpy(object->motion_min, box->motion.min, sizeof object->motion_min);
    std::memcpy(object->motion_max, box->motion.max, sizeof object->motion_max);
    object->motion_box = 0;
  } else {
    object->motion_box = 1;
  }
  const ThreadState* thread = trans_thread_state();
  if (thread != nullptr && thread->host_number == 0) zt_db_flush(tag);
  return 1;
}

int object_box(SceneObject* object, Tag tag, Tag instance, const SceneOptions* options, const float* matrix,
               ObjectBox* out) {
  bool identity = matrix == nullptr || zt_matrix_isident(matrix);
  ObjectBox box{};
  if (!identity) {
    if (!gapzt_object_kind_box(object, tag, matrix, &box)) return 0;
  } else if (!gapzt_box_absent(object->bbox_min, object->bbox_max)) {
    copy_box(&box.bounds, object->bbox_min, object->bbox_max);
    copy_box(&box.motion, object->motion_min, object->motion_max);
  } else if (!store_object_box(object, tag, &box)) {
    return 0;
  }
  if (out == nullptr) return 1;
  const float* m = identity ? nullptr : matrix;
  float d = options->max_displace != 0 ? options->max_displace : object->max_displace;
  if (d != 0 && (instance == 0 || gapzt_displacement_required(tag, instance, options))) {
    float h[3];
    displacement_margin(h, d, m);
    for (int k = 0; k < 3; ++k) {
      box.bounds.min[k] -= h[k];
      box.bounds.max[k] += h[k];
    }
  }
  if (object->motion_box) {
    Box6 stored;
    copy_box(&stored, object->motion_min, object->motion_max);
    if (m != nullptr) {
      gapzt_transform_box(&box.motion, &stored, m, 1);
    } else {
      box.motion = stored;
    }
  }
  *out = box;
  return 1;
}

// Merges both corners of `add`'s boxes into `into`.
void merge_boxes(ObjectBox* into, const ObjectBox& add) {
  bool empty = false;
  gapzt_box_add_point(&into->bounds, add.bounds.min, &empty);
  gapzt_box_add_point(&into->bounds, add.bounds.max, &empty);
  gapzt_box_add_point(&into->motion, add.motion.min, &empty);
  gapzt_box_add_point(&into->motion, add.motion.max, &empty);
}

int group_box(Tag tag, const SceneOptions* options, const float* matrix, ObjectBox* out) {
  const auto* group = static_cast<const SceneGroup*>(zt_db_access(tag));
  if (group == nullptr) return 0;
  const Tag* kids = reinterpret_cast<const Tag*>(group + 1);
  if (out != nullptr) *out = {};
  bool first = true;
  for (std::int32_t k = 0; k < group->kid_count; ++k) {
    ObjectBox member{};
    if (!gapzt_tag_bounding_box(kids[k], 0, options, matrix, out ? &member : nullptr) || out == nullptr) continue;
    if (first) {
      *out = member;
      first = false;
    } else {
      merge_boxes(out, member);
    }
  }
  zt_db_unpin(tag);
  return 1;
}

int light_box(Tag tag) {
  const auto* light = static_cast<const SceneLight*>(zt_db_access(tag));
  if (light == nullptr) return 1;
  Tag shape = light->area_type == kLightShapedByObject ? light->area.object_instance : 0;
  zt_db_unpin(tag);
  if (shape != 0) gapzt_tag_bounding_box(shape, 0, nullptr, nullptr, nullptr);
  return 1;
}
}  // namespace

int gapzt_tag_bounding_box(Tag tag, Tag instance, const SceneOptions* options, const float* matrix, ObjectBox* out) {
  if (matrix != nullptr && out == nullptr) return 0;
  if (options == nullptr) options = &gapzt_context()->options;
  int type = tag != 0 ? zt_db_type(tag) : -1;
  switch (type) {
    case SCENE_OBJECT: {
      auto* object = static_cast<SceneObject*>(zt_db_access(tag));
      if (object == nullptr) return 0;
      int result = object_box(object, tag, instance, options, matrix, out);
      zt_db_unpin(tag);
      return result;
    }
    case SCENE_INSTANCE: {
      const auto* record = static_cast<const SceneInstance*>(zt_db_access(tag));
      if (record == nullptr) return 0;
      Tag item = record->item;
      zt_db_unpin(tag);
      return item != 0 ? gapzt_tag_bounding_box(item, tag, options, matrix, out) : 0;
    }
    case SCENE_GROUP:
      return group_box(tag, options, matrix, out);
    case SCENE_LIGHT:
      return light_box(tag);
    default:
      return 0;
  }
}
