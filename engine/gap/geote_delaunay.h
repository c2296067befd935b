// Constrained Delaunay triangulation of a trimmed region in (u, v) (module
// GEOTE, run under the driver's GAPTE): point location, splits, flips with
// Lawson legalisation, constraint edges, the outside flood. The mesh is
// closed by hull triangles whose vertex 1 is null; for them edge 2 is the
// hull edge and neighbours 0 and 1 run around the hull ring.
#pragma once

#include <cstdint>

#include "gap/geoev.h"
#include "gap/geote.h"
#include "gap/geozt.h"
#include "scene/scngeom.h"

/// The surface a delaunay-style region evaluates new vertices on, and the
/// factor by which every angle, incircle and circumcentre computation
/// scales u differences (1: none).
struct RegionSurface {
  SurfaceEvalRecord eval;
  double u_scale;
};

/// Edge kinds while the mesh is built (two bits per edge): trimming loop,
/// hole, special curve or discontinuity line.
enum MeshEdgeKind : std::uint32_t { MESH_TRIM_EDGE = 1, MESH_HOLE_EDGE = 2, MESH_SPECIAL_EDGE = 3 };
inline constexpr std::uint8_t kMeshOutside = 0x40;
inline constexpr std::uint8_t kMeshCrossed = 0x80;

/// The edge (or vertex slot) after and before k around a triangle.
inline int geote_next_edge(int k) { return k == 2 ? 0 : k + 1; }
inline int geote_prev_edge(int k) { return k == 0 ? 2 : k - 1; }

/// The slot of v in t, −1 when v is not a vertex of t.
inline int geote_vertex_slot(const MeshTriangle* t, const LoopVertex* v) {
  for (int k = 0; k < 3; ++k)
    if (t->vertex[k] == v) return k;
  return -1;
}

/// 1 for a real triangle (not a hull triangle).
inline bool geote_triangle_real(const MeshTriangle* t) { return t->vertex[1] != nullptr; }

/// The index of t's edge e in the triangle across it (−1 without one).
int geote_across_index(const MeshTriangle* t, int e);

/// 1 when p lies on the line a–b within the relative tolerance 1e-10.
int geote_collinear(const LoopVertex* p, const LoopVertex* a, const LoopVertex* b);

/// The triangle holding p, a hull triangle when p lies outside the hull,
/// null after `limit` steps.
MeshTriangle* geote_locate_point(const LoopVertex* p, MeshTriangle* start, std::uint32_t limit);

/// The first triangle on the walk towards p one of whose edge lines passes
/// through p (never a hull triangle); null after `limit` steps.
MeshTriangle* geote_locate_point_tolerant(const LoopVertex* p, MeshTriangle* start, std::uint32_t limit);

/// 1 when p is a vertex of t: exactly, or within the tolerance of two of its
/// edge lines.
int geote_point_at_vertex(const LoopVertex* p, const MeshTriangle* t);

/// 1 when p lies strictly inside t's circumcircle in (u × u_scale, v).
int geote_incircle(const MeshTriangle* t, const LoopVertex* p, double u_scale);

/// Evaluates p's point on the surface unless it has one (LV_XYZ_VALID).
void geote_eval_vertex(LoopVertex* p, const RegionSurface* surface);

/// Flips edge a of t = (A, B, C) with its neighbour (B, A, D): t becomes
/// (D, B, C) and the neighbour (C, A, D) in their own slots; the outer
/// edges' kinds (two bits, or one bit when `one_bit`) move with them.
/// Result: the neighbour.
MeshTriangle* geote_flip_edge(MeshTriangle* t, int a, int one_bit);

/// The relinking of an edge split at p (no legalisation): t's edge `edge`
/// and its neighbour's edge `back` now end at p; out `made` the new
/// triangle beside t. Result: the new triangle beside the neighbour, null
/// without storage.
MeshTriangle* geote_split_edge_links(MeshTriangle* t, int edge, int back, LoopVertex* p, ChunkList** list,
                                     MeshTriangle** made);

/// The relinking of a split of t = (A, B, C) at p (no legalisation): t
/// becomes (A, p, C); out `made` the new (A, B, p). Result: the new (p, B,
/// C), null without storage.
MeshTriangle* geote_split_triangle_links(MeshTriangle* t, LoopVertex* p, ChunkList** list, MeshTriangle** made);

/// Splits t at p inside it (or beyond its hull edge, growing the hull) and
/// legalises the edges around p. Result 1, 0 without storage.
int geote_split_triangle(MeshTriangle* t, LoopVertex* p, ChunkList** list, double u_scale);

/// Splits edge `edge` of t, whose neighbour holds t at index `back`, at p on
/// it and legalises the four outer edges. Result 1, 0 without storage.
int geote_split_edge(MeshTriangle* t, int edge, int back, LoopVertex* p, ChunkList** list, double u_scale);

/// ORs `kind` into the edge a–b of t and of the triangle across it.
void geote_mark_constraint_edge(const LoopVertex* a, const LoopVertex* b, MeshTriangle* t, std::uint32_t kind);

/// Makes the segment a–b an edge of kind `kind`, starting at *t (in/out: the
/// triangle at b afterwards) whose edge `edge` the segment leaves a
/// through. Result 1, or 0 when the segment cannot be followed.
int geote_insert_constraint(const LoopVertex* a, const LoopVertex* b, MeshTriangle** t, int edge,
                            std::uint32_t kind, double u_scale, std::uint32_t limit);

/// Floods the outside of a trimming loop (kind 1) or the inside of a hole
/// (kind 2) from its edge first -> next at a triangle holding `first`;
/// nothing for kind 3. Result 1, or 0 when the edge is not found.
int geote_mark_outside(const LoopVertex* first, const LoopVertex* next, MeshTriangle* t, std::uint32_t kind,
                       std::uint32_t limit);

/// Turns the two-bit kinds of every real inside triangle into one bit per
/// constrained edge (bit i for edge i).
void geote_finish_edge_kinds(ChunkList* list);

/// The factor that makes u distances of the surface's control net
/// comparable with v distances: the ratio of the average v parameter step
/// to the average u step over that of the control polygons' span lengths;
/// 1 within a tenth of 1 or for a degenerate net.
double geote_uscale_factor(const SurfaceEvalRecord* surface);

/// Refines a finished constrained triangulation (edge kinds converted):
/// every constrained edge a vertex encroaches is split at its midpoint, then
/// triangles beyond the record's length, distance or angle tolerance get
/// their circumcentre (or centroid) inserted, worst first, and with a
/// grading angle triangles with a smaller angle get their circumcentre,
/// smallest first; all up to the record's maximum number of triangles
/// (warning 85 when the mesh has them already). Measures are taken through
/// `object`'s view when the record is view-dependent (null: none). New
/// vertices come from `pool`. Result 1, or 0 when a split fails.
int geote_refine_and_grade(LoopVertexPool** pool, const RegionSurface* surface, ChunkList** list,
                           const ApproxRecord* approx, const ObjectApproxContext* object);

// --- Triangle error measures ---

/// Bit 7 of a converted triangle: never measured, queued or refined again.
inline constexpr std::uint8_t kMeshGivenUp = 0x80;
/// `queue_bucket` of a triangle in no bucket.
inline constexpr std::uint16_t kMeshNoBucket = 64;

/// (shorter / longer of the edges from vertex 0) × twice the area, in
/// unscaled (u, v); 0 for a zero-length edge.
double geote_shape_measure(const MeshTriangle* t);

/// Out `points`: the midpoints of edges 0, 1, 2 and the centroid of t, each
/// evaluated on `surface`. With `check`, a triangle whose shape measure is
/// below 0.005 counts as degenerate. Result 1, or 0 when degenerate.
int geote_sample_points(LoopVertex points[4], const MeshTriangle* t, const RegionSurface* surface, int check);

/// The longest 3-D edge of t's surface points; view-dependent: the longest
/// projected edge times the focal length (0 when t is not visible).
double geote_length_error(const MeshTriangle* t, const ApproxView* view, const ApproxRecord* approx);

/// The largest distance of t's four sample points from the plane of its
/// surface points (on the screen when view-dependent); 0 for a surface of
/// degree 1 in u and v or a degenerate triangle.
double geote_distance_error(const MeshTriangle* t, const RegionSurface* surface, const ApproxView* view,
                            const ApproxRecord* approx);

/// 1 − the largest cosine between t's normal and the normal of a real
/// inside neighbour; 0 without one or for a degenerate t.
double geote_angle_error(const MeshTriangle* t, const ApproxView* view, const ApproxRecord* approx);

/// t's smallest angle in degrees in (u × u_scale, v); 180 for a triangle
/// that is not visible in a view-dependent approximation.
double geote_min_angle(const MeshTriangle* t, const RegionSurface* surface, const ApproxView* view,
                       const ApproxRecord* approx);

// --- Refinement and grading queues ---

/// A queued triangle and its length, distance and angle errors; an error
/// within its tolerance is 0. Its criterion is the first nonzero error
/// (angle when all are 0). Grading keeps the smallest angle in error[0].
struct RefineEntry {
  MeshTriangle* triangle;
  double error[3];
};

/// The place a triangle would take: its bucket (64: none), criterion and
/// that criterion's error.
struct RefineKey {
  std::uint16_t bucket;
  int criterion;
  double error;
};

/// 64 buckets of the worst triangles first (bucket 0), each a max-heap of
/// RefineEntry from index 1, ordered by criterion (length above distance
/// above angle), then by error. Grading uses the same record with plain
/// stacks, bucket n holding smallest angles of n whole degrees.
struct RefineQueue {
  const ApproxRecord* approx;
  double tolerance[3];
  double excess_range[3];
  std::uint32_t count;
  VarArray bucket[64];
  const RegionSurface* surface;
  const ApproxView* view;
};
using GradeQueue = RefineQueue;

/// Sets up q for `approx` (tolerances from constants 0-2, the angle's as
/// 1 − cos) and measures and queues every real, inside, not given-up
/// triangle of `list`.
void geote_fill_refine_buckets(RefineQueue* q, const ApproxRecord* approx, const RegionSurface* surface,
                               const ApproxView* view, ChunkList* list);

/// The key t takes now (bucket 64 for an outside, given-up or hull
/// triangle, or one within the tolerances).
RefineKey geote_refine_key(const RefineQueue* q, const MeshTriangle* t);

/// Re-measures t and moves, adds or removes its entry.
void geote_queue_update(RefineQueue* q, MeshTriangle* t);

/// The worst queued triangle (null when the queue is empty).
MeshTriangle* geote_refine_top(const RefineQueue* q);

/// Removes t's entry, if it has one.
void geote_heap_remove(RefineQueue* q, MeshTriangle* t);

/// Sets up q as a grading queue for `grading` degrees (at most 30) and
/// queues every real, inside, not given-up triangle with a smaller angle.
void geote_fill_grade_buckets(GradeQueue* q, const ApproxRecord* grading, const RegionSurface* surface,
                              const ApproxView* view, ChunkList* list);

/// Re-measures t's smallest angle: the entry is replaced in its bucket or a
/// new one appended to the bucket of the new angle (the old one goes stale).
void geote_grade_queue_update(GradeQueue* q, MeshTriangle* t);

/// The triangle of the last current entry of the first non-empty bucket,
/// dropping stale entries; null when none is left.
MeshTriangle* geote_grade_top(GradeQueue* q);

/// Drops the entry that `geote_grade_top` returned.
void geote_grade_pop(GradeQueue* q);

/// Releases the buckets of either queue.
void geote_queue_free(RefineQueue* q);
