#include <cstring>

#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnhooks.h"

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

}  // namespace

bool gapzt_box_absent(const float min[3], const float max[3]) {
  static const float zero[3] = {0, 0, 0};
  return std::memcmp(min, zero, sizeof zero) == 0 && std::memcmp(max, zero, sizeof zero) == 0;
}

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
  if (!gapzt_box_absent(stored_motion.min, stored_motion.max)) gapzt_transform_box(&out->motion, &stored_motion, matrix, 1);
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

namespace {
// Widens the box by the points of one coordinate group of every surface
// control point; `divide` by the weight array when set.
void surface_group_box(BoxBuilder* builder, const SurfaceEvalRecord& r, const double* const* group,
                       const double* weight, const float* matrix) {
  if (r.points == 0) return;
  Box6 box;
  gapzt_points_box(r.points, group[0], group[1], group[2], weight, weight != nullptr, &box, matrix);
  builder->add(nullptr, box.min);
  builder->add(nullptr, box.max);
}

bool needs_surface_conversion(const ObjectApproxContext& c) {
  if (gapzt_context()->face_list_override != 0) return false;
  for (std::int32_t i = 0; i < c.face_list->surfaces; ++i) {
    const SceneSurface& s = c.surfaces[i];
    if (geoev_surface_is_rational(s.type, s.ctl_dim)) return true;
    for (std::int32_t b : {s.u_basis, s.v_basis})
      if (b < 0 || b >= c.bases->bases || c.bases->basis[b].type != ztBASIS_BEZIER) return true;
  }
  return false;
}

const char* name_or_empty(Tag tag) {
  const char* name = tag != 0 ? scene_tag_name(tag) : nullptr;
  return name != nullptr ? name : "";
}
}  // namespace

int gapzt_face_object_box(const SceneObject* object, Tag tag, const float* matrix, ObjectBox* out) {
  *out = {};
  const ObjectFacesPart& part = object->faces;
  if (part.face_list == 0 || part.surface_list == 0 || part.surface_scalar_list == 0 || part.basis_list == 0) return 1;
  ObjectApproxContext c{};
  c.object = object;
  c.object_tag = tag;
  if (!gapzt_access_face_list(&c)) {
    gapzt_release_face_list(&c);
    return 0;
  }
  if (needs_surface_conversion(c)) {
    if (!gapcu_convert_surfaces(static_cast<std::uint32_t>(c.face_list->surfaces), c.surfaces, c.surface_scalars,
                                c.bases, &c.converted_surfaces, nullptr)) {
      zt_nerror(78, "surface conversion of object %s failed", name_or_empty(tag));
      gapzt_release_face_list(&c);
      return 0;
    }
    gapcu_standalone_surfaces(&c);
  }
  BoxBuilder bounds, motion;
  for (std::int32_t f = 0; f < c.face_list->faces; ++f) {
    std::int32_t index = c.faces[f].first_surface;
    const BezierForm* form = c.converted_surfaces != nullptr ? c.converted_surfaces[index] : nullptr;
    const SceneSurface& s = form != nullptr ? form->surface : c.surfaces[index];
    SurfaceEvalRecord r = geoev_scene_surface_record(&s, form != nullptr ? form->scalars : c.surface_scalars);
    // Converted data are homogeneous; scene data are Cartesian.
    const double* weight = r.rational && form != nullptr ? r.coords[3] : nullptr;
    surface_group_box(&bounds, r, r.coords, weight, matrix);
    if (s.type != 1) continue;
    const double* first = r.params[1] + r.counts[1] + std::size_t{r.points} * r.dimension;
    for (int v = 0; v < s.ctl_dim / 3 - 1; ++v) {
      const double* group[3] = {first + std::size_t{r.points} * (3 * v), first + std::size_t{r.points} * (3 * v + 1),
                                first + std::size_t{r.points} * (3 * v + 2)};
      surface_group_box(&motion, r, group, weight, matrix);
    }
  }
  gapcu_free_bezier_forms(static_cast<std::uint32_t>(c.face_list->surfaces), &c.converted_surfaces);
  gapzt_release_face_list(&c);
  add_translation(&bounds.box, matrix);
  out->bounds = bounds.box;
  out->motion = motion.box;
  return 1;
}

int gapzt_spacecurve_object_box(const SceneObject* object, const float* matrix, ObjectBox* out) {
  *out = {};
  const ObjectSpaceCurvesPart& part = object->spacecurves;
  if (part.curves == 0 || part.curve_scalars == 0 || part.curve_list == 0 || part.basis_list == 0) {
    zt_nerror(82, "error when accessing space curves");
    return 0;
  }
  ObjectApproxContext c{};
  c.object = object;
  c.curves = static_cast<const SceneCurve*>(zt_db_access(part.curve_list));
  c.curve_scalars = static_cast<const double*>(zt_db_access(part.curve_scalar_list));
  c.bases = static_cast<const SceneBasisList*>(zt_db_access(part.basis_list));
  bool convert = false;
  for (std::int32_t i = 0; i < part.curves; ++i) {
    const SceneCurve& curve = c.curves[i];
    std::int32_t b = curve.basis;
    bool plain = b >= 0 && b < c.bases->bases &&
                 (c.bases->basis[b].type == ztBASIS_BEZIER || c.bases->basis[b].type == ztBASIS_BSPLINE);
    if (curve.ctl_dim == (curve.type == 3 ? 4 : 3) || !plain) convert = true;
  }
  int ok = !convert || gapcu_convert_spacecurve_object(&c, nullptr);
  BoxBuilder bounds;
  for (std::int32_t i = 0; ok && i < part.curves; ++i) {
    const SceneCurve& curve = c.curves[i];
    const BezierForm* form = c.converted_curves != nullptr ? c.converted_curves[i] : nullptr;
    bool rational = curve.ctl_dim == (curve.type == 3 ? 4 : 3);
    std::uint32_t points = form != nullptr ? form->points : static_cast<std::uint32_t>(curve.ctl_points);
    const double* coords[4] = {};
    for (int k = 0; k < 4 && k < curve.ctl_dim; ++k) {
      coords[k] = form != nullptr ? form->coords[k]
                                  : c.curve_scalars + curve.first_scalar + curve.params + std::size_t(curve.ctl_points) * k;
    }
    Box6 box;
    gapzt_points_box(points, coords[0], coords[1], coords[2], coords[3], rational && form != nullptr, &box, matrix);
    if (points > 0) {
      bounds.add(nullptr, box.min);
      bounds.add(nullptr, box.max);
    }
  }
  gapcu_free_bezier_forms(static_cast<std::uint32_t>(part.curves), &c.converted_curves);
  zt_db_unpin(part.basis_list);
  zt_db_unpin(part.curve_scalar_list);
  zt_db_unpin(part.curve_list);
  if (!ok) return 0;
  add_translation(&bounds.box, matrix);
  out->bounds = bounds.box;
  return 1;
}

int gapzt_object_kind_box(const SceneObject* object, Tag tag, const float* matrix, ObjectBox* out) {
  switch (object->kind) {
    case OBJECT_POLYGONS: return gapzt_polygon_object_box(object, matrix, out);
    case OBJECT_FACES: return gapzt_face_object_box(object, tag, matrix, out);
    case OBJECT_BOXES: return gapzt_box_object_box(object, matrix, out);
    case OBJECT_SPACECURVES: return gapzt_spacecurve_object_box(object, matrix, out);
    case OBJECT_PLACEHOLDER: return gapzt_placeholder_object_box(object, matrix, out);
    default:
      // Subdivision surfaces and hair are never made here; like any other
      // kind they have no box.
      zt_nwarning(35, "invalid object type");
      return 0;
  }
}

void gapzt_camera_box(Box6* out, const Box6* box, const ApproxView* view) {
  *out = {};
  double near_clip = view->camera->near_clip;
  if (box->min[2] > -near_clip) return;
  Box6 clipped = *box;
  if (clipped.max[2] > -near_clip) clipped.max[2] = static_cast<float>(-near_clip);
  float corners[8][3];
  gapzt_box_corners(corners, &clipped, nullptr, 0);
  bool empty = true;
  for (float* p : corners) {
    if (!view->camera->orthographic) {
      // x' = x, y' = y, z' = 1, w' = −z: unit-distance x, y and 1 / depth.
      float w = -p[2];
      p[0] /= w;
      p[1] /= w;
      p[2] = 1 / w;
    }
    gapzt_box_add_point(out, p, &empty);
  }
}
