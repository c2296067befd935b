// Planar predicates, clipping and basis checks (module GEOCO): point and
// segment tests, loop and ring orientation, polygon classification, the
// clipping of trim polylines to the parameter rectangle and the checks of
// curve and surface bases.
#pragma once

#include <cstdint>

#include "gap/gapcu.h"
#include "gap/gapte.h"
#include "gap/geozt.h"

/// Vertex of a polygon outline ring of the polygon triangulation.
/// (Also called PolyLoopVertex.)
struct PolygonRingVertex {
  std::int64_t vertex;       ///< polygon vertex number
  double x, y;               ///< coordinates in the polygon's plane
  PolygonRingVertex* next;   ///< closed ring
  PolygonRingVertex* prev;
  void* work[3];             ///< link words of the triangulation
};

/// One ring of a polygon with holes: its first vertex and vertex count.
struct PolygonRing {
  PolygonRingVertex* first;
  std::uint32_t count;
};

/// A flattened trim curve: parallel u and v arrays of doubles.
struct UvPolyline {
  VarArray u;
  VarArray v;
};

// --- Predicates ---

/// 1 when p lies on the closed segment a-b (sine tolerance 1e-9).
int geoco_point_on_segment_2d(double ax, double ay, double bx, double by, double px, double py);

/// 1 when p lies on the line a-b within the tolerance (factor × the smaller
/// squared length, or relative 1e-18 for factor 0) and not beyond b; p = b
/// gives 0, p = a gives 1.
int geoco_point_on_segment(double ax, double ay, double bx, double by, double px, double py, double factor);

/// 1 when the segments a-b and c-d intersect or touch.
int geoco_segments_intersect(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                             double dy);

/// Loop edges crossed by the half-line from (u, v) towards +u (direction
/// non-zero) or −u; 1 at once when the point is on a straddling edge. The
/// lowest bit is the inside test.
std::uint32_t geoco_loop_crossing_count(const TrimLoop* loop, double u, double v, int direction);

/// Signed angle sum of the loop's edges seen from the midpoint of its first
/// edge, from vertex `start` (0 or 1) on.
double geoco_loop_angle_sum(const TrimLoop* loop, int start);

/// −1 counter-clockwise, +1 clockwise, 0 undecided.
int geoco_loop_orientation(const TrimLoop* loop);

/// Makes the loop run in orientation `wanted` (+1 or −1). Result: 1, or 0
/// with warning 3 when undecided.
int geoco_orient_loop(TrimLoop* loop, int wanted);

/// Reverses a ring (next and previous exchanged at every vertex).
void geoco_reverse_ring(PolygonRingVertex* ring);

/// Reverses the ring when its turn at the least-x vertex disagrees with
/// `sense` (+1: clockwise). Result: 1 when reversed.
int geoco_orient_ring(PolygonRingVertex* ring, int sense);

/// Orients ring 0 with sense +1 and the others −1. Result: ring 0's.
int geoco_orient_rings(PolygonRing* rings, std::uint32_t count);

/// Classifies a ring. Out: `degenerate` 1 (warning 5 when all vertices
/// coincide), or `convex` 0, or `convex` 1 with `orientation` −1 or +1.
void geoco_classify_polygon(const PolygonRingVertex* ring, int* convex, int* degenerate, int* orientation);

/// Brings values within 0.001 outside [a, b] onto the bounds. Result: 1, or
/// 0 at the first value 0.001 or more outside.
int geoco_clamp_params(VarArray* values, double a, double b);

// --- Clipping to the parameter rectangle ---

/// Clips an ApproxPoint polyline in place to [u_min, u_max] × [v_min,
/// v_max]; mode 0 first snaps coordinates within 0.001 of the border, mode 1
/// leaves an inside polyline alone. Fewer than 2 points: warning 2.
void geoco_clip_polyline(VarArray* polyline, double u_min, double u_max, double v_min, double v_max, int mode);

/// Clips a UvPolyline with its parallel parameters (doubles) and break
/// flags (32-bit) in place.
void geoco_clip_uv_polyline(UvPolyline* polyline, double u_min, double u_max, double v_min, double v_max,
                            VarArray* params, VarArray* breaks);

/// Appends (u, v, t) with the other fields of `source`, unless it coincides
/// (1e-9) with the last point.
void geoco_append_clip_point(double u, double v, double t, const ApproxPoint* source, VarArray* polyline);

/// Appends (u, v) with parameter t and `break_flag`, unless it coincides
/// with the last point.
void geoco_append_clip_uv(double u, double v, double t, std::int32_t break_flag, UvPolyline* polyline,
                          VarArray* params, VarArray* breaks);

/// Removes interior points that double back along a side of the rectangle
/// with corners `lower` and `upper` (u, v each).
void geoco_prune_border_points(VarArray* polyline, const double lower[2], const double upper[2]);

/// The same for a UvPolyline and its parallel arrays.
void geoco_prune_border_uv(UvPolyline* polyline, const double lower[2], const double upper[2], VarArray* params,
                           VarArray* breaks);

// --- Basis checks (one entry per direction in every array, u first) ---

/// Bezier: degree, increasing breakpoints, (N − 1) d + 1 points per direction.
int geoco_check_bezier_basis(const std::uint16_t* degrees, std::uint32_t points, const double* const* params,
                             int directions, const std::uint32_t* counts);

/// B-spline: degree, knot count and order, m − d − 1 points per direction.
int geoco_check_bspline_basis(const std::uint16_t* degrees, std::uint32_t points, const double* const* knots,
                              int directions, const std::uint32_t* counts);

/// Cardinal: increasing parameters, N + 2 points per direction.
int geoco_check_cardinal_basis(std::uint32_t points, const double* const* params, int directions,
                               const std::uint32_t* counts);

/// Basis matrix: degree, step sizes, s (N − 2) + d + 1 points per direction.
int geoco_check_matrix_basis(const std::uint16_t* degrees, const std::uint32_t* steps, std::uint32_t points,
                             const double* const* params, int directions, const std::uint32_t* counts);

/// Taylor: degree, increasing parameters, (d + 1)(N − 1) points per direction.
int geoco_check_taylor_basis(const std::uint16_t* degrees, std::uint32_t points, const double* const* params,
                             int directions, const std::uint32_t* counts);
