#include <cstring>

#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"

namespace {
constexpr std::int32_t kNoVector = -1;

// A point or vector through the 3 × 3 part of `matrix` (null: unchanged).
void linear(const float* matrix, const float in[3], float out[3]) {
  if (matrix == nullptr) {
    std::memcpy(out, in, sizeof(float) * 3);
    return;
  }
  for (int c = 0; c < 3; ++c) out[c] = in[0] * matrix[c] + in[1] * matrix[4 + c] + in[2] * matrix[8 + c];
}

void add_translation(Box6* box, const float* matrix) {
  if (matrix == nullptr) return;
  for (int c = 0; c < 3; ++c) {
    box->min[c] += matrix[12 + c];
    box->max[c] += matrix[12 + c];
  }
}

// Accumulates points into a box; a box that met no point stays zero.
struct BoxBuilder {
  Box6 box{};
  bool empty = true;
  void add(const float* matrix, const float p[3]) {
    float q[3];
    linear(matrix, p, q);
    gapzt_box_add_point(&box, q, &empty);
  }
};

bool box_absent(const float min[3], const float max[3]) {
  // Absent means all six values are +0.0 (bit for bit).
  static const float zero[3] = {0, 0, 0};
  return std::memcmp(min, zero, sizeof zero) == 0 && std::memcmp(max, zero, sizeof zero) == 0;
}
}  // namespace

int gapzt_polygon_object_box(const SceneObject* object, const float* matrix, ObjectBox* out) {
  *out = {};
  const ObjectPolygonsPart& part = object->polygons;
  if (part.polygons == 0 || part.vector_list == 0 || part.vertex_list == 0) return 1;
  const auto* lines = static_cast<const std::int32_t*>(zt_db_access(part.vertex_list));
  const auto* vectors = static_cast<const double*>(zt_db_access(part.vector_list));
  const BoxVertexContent& layout = part.layout;
  BoxBuilder bounds, motion;
  for (std::int32_t v = 0; v < part.vertices; ++v) {
    const std::int32_t* line = lines + std::size_t(v) * layout.line_size;
    const double* p = vectors + 3 * std::size_t(line[0]);
    const float point[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    bounds.add(matrix, point);
    for (int m = 0; layout.motion_offset != 0 && m < layout.motion_count; ++m) {
      std::int32_t index = line[layout.motion_offset + m];
      if (index == kNoVector) continue;
      const double* d = vectors + 3 * std::size_t(index);
      const float vector[3] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
      motion.add(matrix, vector);
    }
  }
  zt_db_unpin(part.vector_list);
  zt_db_unpin(part.vertex_list);
  add_translation(&bounds.box, matrix);
  out->bounds = bounds.box;
  out->motion = motion.box;
  return 1;
}

int gapzt_box_object_box(const SceneObject* object, const float* matrix, ObjectBox* out) {
  *out = {};
  Tag tag = object->boxes.box;
  if (tag == 0) return 1;
  const auto* nbox = static_cast<const SceneNBox*>(zt_db_access(tag));
  int vertices = nbox_vertex_count(nbox);
  const NBoxVertexInfo& info = nbox->info;
  const auto* lines = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(nbox) + kNBoxHeaderSize);
  BoxBuilder bounds, motion;
  for (int v = 0; v < vertices; ++v) {
    const float* line = lines + std::size_t(v) * info.line_size;
    bounds.add(matrix, line);
    for (int m = 0; m < info.motion_count; ++m) motion.add(matrix, line + info.motion_offset + 3 * m);
  }
  zt_db_unpin(tag);
  if (vertices > 0) add_translation(&bounds.box, matrix);
  out->bounds = bounds.box;
  out->motion = motion.box;
  return 1;
}

int gapzt_placeholder_object_box(const SceneObject* object, const float* matrix, ObjectBox* out) {
  if (matrix == nullptr) {
    zt_nerror(80, "can't calc bbox of placeholder object");
    return 0;
  }
  Box6 stored, stored_motion;
  std::memcpy(stored.min, object->bbox_min, sizeof stored.min);
  std::memcpy(stored.max, object->bbox_max, sizeof stored.max);
  std::memcpy(stored_motion.min, object->motion_min, sizeof stored_motion.min);
  std::memcpy(stored_motion.max, object->motion_max, sizeof stored_motion.max);
  gapzt_transform_box(&out->bounds, &stored, matrix, 0);
  out->motion = {};
  if (!box_absent(stored_motion.min, stored_motion.max)) gapzt_transform_box(&out->motion, &stored_motion, matrix, 1);
  return 1;
}

void gapzt_box_update(Tag nbox_tag) {
  auto* nbox = static_cast<SceneNBox*>(zt_scene_edit(nbox_tag));
  int vertices = nbox_vertex_count(nbox);
  if (vertices > 0) {
    const auto* lines = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(nbox) + kNBoxHeaderSize);
    BoxBuilder bounds;
    for (int v = 0; v < vertices; ++v) bounds.add(nullptr, lines + std::size_t(v) * nbox->info.line_size);
    std::memcpy(nbox->bbox, bounds.box.min, sizeof bounds.box.min);
    std::memcpy(nbox->bbox + 3, bounds.box.max, sizeof bounds.box.max);
  }
  zt_scene_edit_end(nbox_tag);
}
