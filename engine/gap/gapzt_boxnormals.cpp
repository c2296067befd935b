// Vertex normals of a region's surface box. A normal comes from the
// surface's partial derivatives; a vertex on a C0 line of the surface gets
// one normal per side on duplicate vertex lines, and each triangle corner
// there is pointed at the line of its triangle's side. Where the
// derivatives vanish (poles) the area-weighted normals of the surrounding
// triangles stand in; a displaced region corrects the surface normals by
// the change the displacement made to the mesh normals.
#include <array>
#include <cmath>

#include "gap/gapdi.h"
#include "gap/gapzt.h"
#include "gap/gapzt_boxwork.h"
#include "gap/geoev.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"

namespace {

constexpr double kSideOffset = 1e-4;  // parameter step to a side of a C0 line
constexpr double kZeroNormal = 1e-9;

// The surface data of one normal pass with its segment hint.
struct NormalSurface {
  SurfaceEvalRecord eval;
  std::uint32_t segment[2] = {0, 0};
  double range[2][2];  // first and last u, first and last v
  NormalSurface(const SceneSurface* surface, const double* scalars)
      : eval(geoev_scene_surface_record(surface, scalars)) {
    for (int d = 0; d < 2; ++d) {
      range[d][0] = eval.params[d][0];
      range[d][1] = eval.params[d][eval.counts[d] - 1];
    }
  }
  void normal(double u, double v, double out[3]) {
    const double uv[2] = {u, v};
    geoev_surface_normal(uv, out, eval.coords, eval.rational, eval.degree, eval.params, eval.counts, segment);
  }
  double minus(int d, double x) const { return std::fmax(x - kSideOffset, range[d][0]); }
  double plus(int d, double x) const { return std::fmin(x + kSideOffset, range[d][1]); }
};

std::int32_t vertex_count(const TrimRegion* region) { return static_cast<std::int32_t>(region->used_vertex_count); }
std::int32_t normal_count(const TrimRegion* region) {
  return vertex_count(region) + static_cast<std::int32_t>(region->extra_normal_count);
}
bool has_duplicates(const TrimRegion* region) {
  return region->normal_map != nullptr && region->extra_normal_count != 0;
}

std::int32_t normal_base(const SceneBox* box, const TrimRegion* region) {
  return gapzt_box_section(box, region, BOX_NORMALS);
}

// The normal vector a vertex line addresses, or -1.
std::int32_t line_normal(SceneBox* box, std::int32_t line) {
  if (line < 0 || line >= box->vertex_lines) return -1;
  return box_line(box, line)[box->layout.normal_offset];
}

// Calls `f(vector index)` for each normal of `v` (main line, then its
// duplicate lines).
template <typename F>
void each_normal(SceneBox* box, const TrimRegion* region, const LoopVertex& v, F f) {
  if (v.index < 0) return;
  const std::int32_t main = line_normal(box, v.index);
  if (main >= 0) f(main);
  const int duplicates = has_duplicates(region) ? box_duplicates(box_class(region, v)) : 0;
  for (int d = 0; d < duplicates; ++d) {
    const std::int32_t n = line_normal(box, box_first_duplicate(region, v) + d);
    if (n >= 0) f(n);
  }
}

// Writes `n` as normal vector `index` for vertex line `line`.
void set_normal(SceneBox* box, std::int32_t line, std::int32_t index, const double* n) {
  float* out = box_vector(box, index);
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(n[c]);
  box_line(box, line)[box->layout.normal_offset] = index;
  ++box->sizes.normals;
}

void add(float* to, const double* v) {
  for (int c = 0; c < 3; ++c) to[c] = static_cast<float>(to[c] + v[c]);
}

// Normalises vector `index`; result: true when it was too short (then zero).
bool normalize(float* n) {
  const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
  if (length < kZeroNormal) {
    n[0] = n[1] = n[2] = 0;
    return true;
  }
  for (int c = 0; c < 3; ++c) n[c] = static_cast<float>(n[c] / length);
  return false;
}

void triangle_normal(const double* p0, const double* p1, const double* p2, double out[3]) {
  const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void unit(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0) return;
  for (int c = 0; c < 3; ++c) v[c] /= length;
}

// The duplicate a corner at `v` takes by the side of its triangle: 0 the
// main line, else 1 + the duplicate's ordinal; -1 for an invalid class.
int corner_side(const OutputTriangle& t, int c, std::int32_t kind) {
  const LoopVertex& v = *t.vertex[c];
  const LoopVertex& a = *t.vertex[(c + 1) % 3];
  const LoopVertex& b = *t.vertex[(c + 2) % 3];
  const bool above_u = a.u >= v.u && b.u >= v.u, above_v = a.v >= v.v && b.v >= v.v;
  switch (kind) {
    case VC_CONTINUOUS:
      return 0;
    case VC_U_LINE:
      return above_u ? 1 : 0;
    case VC_V_LINE:
      return above_v ? 1 : 0;
    case VC_CROSSING:
      return above_u && above_v ? 2 : above_u ? 1 : above_v ? 3 : 0;
    default:
      return -1;
  }
}

// Shared walk of both relinkings: `first(v)` is the line of v's first
// duplicate.
template <typename First>
void relink(SceneBox* box, const TrimRegion* region, First first) {
  box_each_live_triangle(region, [&](std::uint32_t k, const OutputTriangle& t) {
    if (k >= static_cast<std::uint32_t>(box->primitives)) return;
    for (int c = 0; c < 3; ++c) {
      const LoopVertex& v = *t.vertex[c];
      const int side = corner_side(t, c, box_class(region, v));
      if (side < 0) zt_debug("vertex of UNDEFined (dis)continuity");
      if (side > 0) box_triangle(box, k)->vertex[c] = first(v) + side - 1;
    }
  });
}

void normalize_all(SceneBox* box, const TrimRegion* region, std::uint8_t* zero_flags) {
  const std::int32_t base = normal_base(box, region), n = normal_count(region);
  for (std::int32_t i = 0; i < n; ++i) {
    const bool zero = normalize(box_vector(box, base + i));
    if (zero_flags != nullptr) zero_flags[i] = zero ? 1 : 0;
  }
}

bool vertex_flagged(SceneBox* box, const TrimRegion* region, const LoopVertex& v, const std::uint8_t* flags) {
  const std::int32_t base = normal_base(box, region);
  bool flagged = false;
  each_normal(box, region, v, [&](std::int32_t n) { flagged = flagged || flags[n - base] != 0; });
  return flagged;
}

// Steps 2 and 3 of the substitution: flagged normals take the sum of the
// triangles around their vertex and their coincident vertex's normal.
void substitute(SceneBox* box, const TrimRegion* region, const std::uint8_t* flags) {
  box_each_live_triangle(region, [&](std::uint32_t, const OutputTriangle& t) {
    bool touches = false;
    for (const LoopVertex* v : t.vertex) touches = touches || vertex_flagged(box, region, *v, flags);
    if (!touches) return;
    double n[3];
    triangle_normal(box_point(region, *t.vertex[0]), box_point(region, *t.vertex[1]), box_point(region, *t.vertex[2]),
                    n);
    for (const LoopVertex* v : t.vertex) {
      const LoopVertex* target = v->coincident != nullptr ? v->coincident : v;
      gapzt_add_substitute_normal(box, n, flags, target, region);
    }
  });
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    if (v.coincident == nullptr || v.coincident == &v) return;
    const std::int32_t other = line_normal(box, v.coincident->index);
    if (other < 0) return;
    const float* f = box_vector(box, other);
    const double n[3] = {f[0], f[1], f[2]};
    gapzt_add_substitute_normal(box, n, flags, &v, region);
  });
}

}  // namespace

void gapzt_write_box_normals(SceneBox* box, int tagged, const ztFace* face, ObjectApproxContext* context,
                             TrimRegion* region) {
  if (region->normals != nullptr) {
    gapzt_copy_precomputed_normals(box, region);
    return;
  }
  const SceneSurface* surface;
  const double* scalars;
  gapzt_surface_source(context, face->first_surface, &surface, &scalars);
  const Tag material = gapzt_face_material(face, tagged, context);
  DisplaceOutput output{};
  const SceneMaterial* record = nullptr;
  gapdi_prepare_displace_shader(&record, &output, material);
  if (material != 0 && output.shader != 0) {
    gapzt_displaced_vertex_normals(box, surface, scalars, context, region);
    gapzt_normalize_box_normals(box, region);
    return;
  }
  gapzt_eval_vertex_normals(box, surface, scalars, region);
  gapzt_substitute_zero_normals(box, region);
}

void gapzt_eval_vertex_normals(SceneBox* box, const SceneSurface* surface, const double* scalars,
                               const TrimRegion* region) {
  NormalSurface s(surface, scalars);
  const std::int32_t base = normal_base(box, region);
  const bool duplicates = has_duplicates(region);
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    double n[3];
    const std::int32_t kind = duplicates ? box_class(region, v) : VC_CONTINUOUS;
    const int count = box_duplicates(kind);
    if (count < 0) {
      box_line(box, v.index)[box->layout.normal_offset] = -1;
      zt_debug("vertex of UNDEFined (dis)continuity");
      return;
    }
    const std::int32_t first = count > 0 ? box_first_duplicate(region, v) : 0;
    for (int d = 0; d < count; ++d) {
      const std::int32_t* from = box_line(box, v.index);
      std::int32_t* to = box_line(box, first + d);
      for (int k = 0; k < box->layout.line_size; ++k) to[k] = from[k];
    }
    // The sides of the lines, in the order main, duplicate 0, 1, 2.
    const double um = s.minus(0, v.u), up = s.plus(0, v.u), vm = s.minus(1, v.v), vp = s.plus(1, v.v);
    const double sides[5][2][4] = {
        {}, {{v.u}, {v.v}}, {{um, up}, {v.v, v.v}}, {{v.u, v.u}, {vm, vp}}, {{um, up, up, um}, {vm, vm, vp, vp}}};
    for (int side = 0; side <= count; ++side) {
      s.normal(sides[kind][0][side], sides[kind][1][side], n);
      const std::int32_t line = side == 0 ? v.index : first + side - 1;
      set_normal(box, line, base + line, n);
    }
  });
}

void gapzt_substitute_zero_normals(SceneBox* box, const TrimRegion* region) {
  const std::int32_t n = normal_count(region), base = normal_base(box, region);
  auto* flags = static_cast<std::uint8_t*>(zt_mem_int_allocate("", 0, std::size_t(n > 0 ? n : 1)));
  normalize_all(box, region, flags);
  bool any = false;
  for (std::int32_t i = 0; i < n; ++i) any = any || flags[i] != 0;
  if (any) {
    substitute(box, region, flags);
    for (std::int32_t i = 0; i < n; ++i)
      if (flags[i] != 0 && normalize(box_vector(box, base + i))) zt_debug("zero substitute normal");
  }
  zt_mem_int_release("", 0, flags);
  if (has_duplicates(region)) gapzt_relink_discontinuity_corners(box, region);
}

void gapzt_displaced_vertex_normals(SceneBox* box, const SceneSurface* surface, const double* scalars,
                                    const ObjectApproxContext* context, const TrimRegion* region) {
  gapzt_eval_vertex_normals(box, surface, scalars, region);
  gapzt_substitute_zero_normals(box, region);
  if (context->normal_offsets != 0) {
    box_each_vertex(region, [&](const LoopVertex& v) {
      if (v.flags & LV_USED) gapzt_add_normal_offset(box, &v.x, &v, region);
    });
    return;
  }
  // Per vertex the unit sums of the displaced and of the undisplaced
  // triangle normals; their difference turns the surface normal with the
  // displacement.
  const std::size_t V = static_cast<std::size_t>(box->sizes.points > 0 ? box->sizes.points : 1);
  auto* sums = static_cast<double*>(zt_mem_int_allocate("", 0, 6 * V * sizeof(double)));
  double* displaced = sums;
  double* undisplaced = sums + 3 * V;
  for (std::size_t i = 0; i < 6 * V; ++i) sums[i] = 0;
  NormalSurface s(surface, scalars);
  auto* surface_points = static_cast<double*>(zt_mem_int_allocate("", 0, 3 * V * sizeof(double)));
  const bool records = box_point_records(region);
  box_each_vertex(region, [&](const LoopVertex& v) {
    if ((v.flags & LV_USED) == 0 || v.index < 0 || records) return;
    const double uv[2] = {v.u, v.v};
    geoev_eval_surface(uv, surface_points + 3 * v.index, s.eval.coords, s.eval.rational, s.eval.degree, s.eval.params,
                       s.eval.counts, s.segment);
  });
  auto undisplaced_point = [&](const LoopVertex& v) { return records ? &v.x : surface_points + 3 * v.index; };
  box_each_live_triangle(region, [&](std::uint32_t, const OutputTriangle& t) {
    double d[3], u[3];
    triangle_normal(box_point(region, *t.vertex[0]), box_point(region, *t.vertex[1]), box_point(region, *t.vertex[2]),
                    d);
    triangle_normal(undisplaced_point(*t.vertex[0]), undisplaced_point(*t.vertex[1]), undisplaced_point(*t.vertex[2]),
                    u);
    for (const LoopVertex* v : t.vertex)
      for (int c = 0; c < 3; ++c) {
        displaced[3 * v->index + c] += d[c];
        undisplaced[3 * v->index + c] += u[c];
      }
  });
  box_each_vertex(region, [&](const LoopVertex& v) {
    if ((v.flags & LV_USED) == 0 || v.index < 0) return;
    double* a = displaced + 3 * v.index;
    double* b = undisplaced + 3 * v.index;
    unit(a);
    unit(b);
    const double change[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    gapzt_add_normal_offset(box, change, &v, region);
  });
  zt_mem_int_release("", 0, surface_points);
  zt_mem_int_release("", 0, sums);
}

void gapzt_normalize_box_normals(SceneBox* box, const TrimRegion* region) {
  normalize_all(box, region, nullptr);
  if (has_duplicates(region)) gapzt_relink_discontinuity_corners(box, region);
}

void gapzt_copy_precomputed_normals(SceneBox* box, const TrimRegion* region) {
  const std::int32_t base = normal_base(box, region), V = vertex_count(region);
  const bool duplicates = has_duplicates(region);
  std::int32_t next = V;
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    if ((v.flags & LV_USED) == 0) return;
    auto normal_at = [&](std::int32_t i) {
      const float* f = region->normals + 3 * std::size_t(i);
      return std::array<double, 3>{f[0], f[1], f[2]};
    };
    set_normal(box, v.index, base + v.index, normal_at(v.index).data());
    const int count = duplicates ? box_duplicates(box_class(region, v)) : 0;
    for (int d = 0; d < count; ++d) {
      const std::int32_t* from = box_line(box, v.index);
      std::int32_t* to = box_line(box, next);
      for (int k = 0; k < box->layout.line_size; ++k) to[k] = from[k];
      set_normal(box, next, base + next, normal_at(box_first_duplicate(region, v) + d).data());
      ++next;
    }
  });
  if (duplicates) gapzt_relink_precomputed_corners(box, region);
}

void gapzt_relink_discontinuity_corners(SceneBox* box, const TrimRegion* region) {
  relink(box, region, [region](const LoopVertex& v) { return box_first_duplicate(region, v); });
}

void gapzt_relink_precomputed_corners(SceneBox* box, const TrimRegion* region) {
  const std::int32_t V = vertex_count(region);
  relink(box, region,
         [region, V](const LoopVertex& v) { return region->duplicate_ordinals[box_first_duplicate(region, v)] + V; });
}

void gapzt_add_substitute_normal(SceneBox* box, const double* vector, const std::uint8_t* zero_flags,
                                 const LoopVertex* vertex, const TrimRegion* region) {
  const std::int32_t base = normal_base(box, region);
  each_normal(box, region, *vertex, [&](std::int32_t n) {
    if (zero_flags[n - base] != 0) add(box_vector(box, n), vector);
  });
}

void gapzt_add_normal_offset(SceneBox* box, const double* vector, const LoopVertex* vertex, const TrimRegion* region) {
  each_normal(box, region, *vertex, [&](std::int32_t n) { add(box_vector(box, n), vector); });
}
