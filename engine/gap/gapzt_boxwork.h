// Walks and addressing shared by the writers of a region's surface box:
// the region's vertices in box order, its triangle slots, the box's vertex
// lines and vectors, and the duplicate lines of discontinuity vertices.
#pragma once

#include <cstdint>

#include "gap/gapte.h"
#include "gap/geost.h"
#include "scene/scnbox.h"

/// Continuity classes of the normal map: one normal, one per side of a u or
/// v line, four at a crossing.
enum VertexContinuityClass : std::int32_t { VC_CONTINUOUS = 1, VC_U_LINE = 2, VC_V_LINE = 3, VC_CROSSING = 4 };

/// Calls `f(vertex)` for every vertex of the chain in box order.
template <typename F>
void box_each_vertex(const TrimRegion* region, F f) {
  for (LoopVertexPool* c = region->vertices; c != nullptr; c = c->next) {
    auto* v = static_cast<LoopVertex*>(c->records);
    for (std::uint32_t i = 0; i < c->used; ++i) f(v[i]);
  }
}

/// Calls `f(vertex)` for every vertex written to the box, in box order.
template <typename F>
void box_each_output_vertex(const TrimRegion* region, F f) {
  box_each_vertex(region, [&](LoopVertex& v) {
    if (v.flags & LV_REFERENCED) f(v);
  });
}

/// Calls `f(slot, triangle)` for every triangle slot, empty ones included.
template <typename F>
void box_each_triangle_slot(const TrimRegion* region, F f) {
  std::uint32_t slot = 0;
  for (ChunkList* c = region->triangles; c != nullptr; c = c->next) {
    auto* t = static_cast<OutputTriangle*>(c->elements);
    for (std::uint32_t i = 0; i < c->used; ++i) f(slot++, t[i]);
  }
}

/// Calls `f(k, triangle)` for the k-th live triangle slot.
template <typename F>
void box_each_live_triangle(const TrimRegion* region, F f) {
  std::uint32_t k = 0;
  box_each_triangle_slot(region, [&](std::uint32_t, OutputTriangle& t) {
    if (t.vertex[0] != nullptr) f(k++, t);
  });
}

inline std::int32_t* box_line(SceneBox* box, std::int32_t line) {
  return box_vertex_lines(box) + static_cast<std::size_t>(line) * box->layout.line_size;
}

inline float* box_vector(SceneBox* box, std::int32_t index) { return box_vectors(box) + 3 * std::size_t(index); }

inline SceneBoxTriangle* box_triangle(SceneBox* box, std::uint32_t k) {
  return static_cast<SceneBoxTriangle*>(box_primitives(box)) + k;
}

/// Duplicate lines of a continuity class; -1 for an invalid class.
inline int box_duplicates(std::int32_t kind) {
  switch (kind) {
    case VC_CONTINUOUS:
      return 0;
    case VC_U_LINE:
    case VC_V_LINE:
      return 1;
    case VC_CROSSING:
      return 3;
    default:
      return -1;
  }
}

/// The vertex's continuity class and first duplicate, or class 1 without
/// a map.
inline std::int32_t box_class(const TrimRegion* region, const LoopVertex& v) {
  return region->normal_map != nullptr ? region->normal_map[2 * v.index] : VC_CONTINUOUS;
}
inline std::int32_t box_first_duplicate(const TrimRegion* region, const LoopVertex& v) {
  return region->normal_map[2 * v.index + 1];
}

/// 1 when the region's vertices carry displaced point records.
inline bool box_point_records(const TrimRegion* region) { return region->displaced != nullptr; }

/// The vertex's point in space: its point record's when the region has
/// them, else its own.
inline const double* box_point(const TrimRegion* region, const LoopVertex& v) {
  return box_point_records(region) && v.displaced != nullptr ? &v.displaced->x : &v.x;
}
