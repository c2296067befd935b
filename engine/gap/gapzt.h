// The tessellation driver (module GAPZT): bounding boxes of scene objects
// and the small box operations of the uv-patch splitting and the
// displacement bounds.
#pragma once

#include <cstdint>

/// Half of an ObjectBox: minimum x, y, z, then maximum x, y, z.
struct Box6 {
  float min[3];
  float max[3];
};

/// Bounding box, then motion box (the box of the motion vectors).
struct ObjectBox {
  Box6 bounds;
  Box6 motion;
};
static_assert(sizeof(ObjectBox) == 12 * sizeof(float));

/// Out: the union of two boxes; `out` may be `a` or `b`. (Also called bbox union.)
void gapzt_box_union(Box6* out, const Box6* a, const Box6* b);

/// Out: the eight corners of `box` ((x0, y0, z0), (x1, y0, z0), (x1, y1, z0),
/// (x0, y1, z0), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1), (x1, y0, z1)),
/// through `matrix` when not null: as vectors by its 3 × 3 part, as points
/// with translation and division by w' unless w' is 0 or 1.
void gapzt_box_corners(float out[8][3], const Box6* box, const float* matrix, int as_vectors);

/// Out: the box of the eight corners of `box` taken through `matrix`.
void gapzt_transform_box(Box6* out, const Box6* box, const float* matrix, int as_vectors);

/// Out: the box of `count` control points of coordinate arrays x, y, z (and
/// w when `rational`: divided in double, then single precision), through the
/// 3 × 3 part of `matrix` when not null (the caller adds the translation);
/// a zero box for no points.
void gapzt_points_box(std::uint32_t count, const double* x, const double* y, const double* z, const double* w,
                      int rational, Box6* out, const float* matrix);

/// Widens `box` by the point `p` (the first point initialises it when
/// `*empty`, which is then cleared).
void gapzt_box_add_point(Box6* box, const float p[3], bool* empty);
