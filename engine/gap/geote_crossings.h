// Curve intersections of a trimmed region beyond the shared interface
// (geost.h): the crossing records and the list of crossing points that the
// grid and tree drivers turn into grid lines or leaf splits.
#pragma once

#include <cstdint>

#include "gap/gapte.h"

/// One crossing of two curves: the segment of each curve that gets a new
/// vertex there (−1 when the crossing is an existing vertex of that curve)
/// and its parameter point.
struct CrossingRecord {
  std::int32_t first_segment;
  std::int32_t second_segment;
  double u, v;
};
static_assert(sizeof(CrossingRecord) == 24);

/// The region's crossing points: (u, v) pairs, owned by the caller.
struct CrossingPoints {
  double* uv;
  std::uint32_t count;
  std::uint32_t capacity;
};

/// Out: an empty list sized min(N², 1024) for the region's N vertices.
void geote_crossing_points_start(const TrimLoop* trims, std::uint32_t trim_count, const TrimLoop* specials,
                                 std::uint32_t special_count, CrossingPoints* points);

/// Releases the list's storage.
void geote_crossing_points_free(CrossingPoints* points);

/// Inserts every crossing of a special curve with a loop, with another
/// special curve or with itself as a new vertex of the curves concerned
/// (LV_CROSSING), marks crossings at existing vertices, and lists each
/// crossing point once in `points`. Loops are not intersected with each
/// other. The extremes must be set. Result: 1 when `points` is not empty.
int geote_intersect_curves(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                           std::uint32_t special_count, LoopVertexPool** vertices, LoopVertexPool** links,
                           CrossingPoints* points);

/// 1 when (u, v) lies in the trimming loop (entry 0) and in none of the
/// holes; a point on a loop counts as inside that loop.
int geote_point_in_region(const TrimLoop* trims, std::uint32_t trim_count, double u, double v);

/// 1 when the special curve through t passes from one side of the loop
/// through s (a vertex of a trimming loop or hole at t's place) to the
/// other; 0 at an open curve's end.
int geote_curve_crosses_at(const LoopVertex* t, const LoopVertex* s);

/// 1 when a loop vertex reached from t along one of its side links (over
/// special-curve crossing vertices at the same place) is crossed there by
/// t's curve.
int geote_vertex_crosses_loop(const LoopVertex* t);
