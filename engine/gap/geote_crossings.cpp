// Intersections of a trimmed region's curves: every special curve against
// the trimming loop and the holes, against the later special curves and
// against itself. A crossing inside two segments becomes a new vertex of
// both curves; one at an existing vertex marks that vertex. The points go
// to the driver, which puts grid lines or leaf corners through them.
// (Runs under the driver's module.)
#include <algorithm>
#include <cassert>
#include <cmath>

#include "gap/geoco.h"
#include "gap/geost.h"
#include "gap/geote_crossings.h"
#include "runtime/mem.h"
#include "runtime/msg.h"

namespace {

constexpr std::uint64_t kFirstRecords = 512;
constexpr std::uint64_t kFirstPoints = 1024;

// The records of one pair of curves. It starts at min(m², 512) and doubles
// when full: a pair gives at most one record per pair of segments, so no
// crossing is ever lost, however many there are.
struct RecordBuffer {
  CrossingRecord* records;
  std::uint32_t count;
  std::uint32_t capacity;
};

enum Side { kFirstSide, kSecondSide, kSelf };

LoopVertex* next_of(const LoopVertex* v) { return v->links->next; }
bool closed(const TrimLoop* c) { return (c->first->flags & LV_OPEN_CURVE) == 0; }
std::uint32_t segment_count(const TrimLoop* c) {
  if (c->count == 0) return 0;
  return closed(c) ? c->count : c->count - 1;
}
double cross(double au, double av, double bu, double bv) { return au * bv - av * bu; }

void add_record(RecordBuffer* buffer, std::int32_t a, std::int32_t b, double u, double v) {
  if (buffer->count == buffer->capacity) {
    buffer->capacity *= 2;
    buffer->records = static_cast<CrossingRecord*>(
        zt_mem_int_reallocate("", 0, buffer->records, std::size_t{buffer->capacity} * sizeof(CrossingRecord)));
  }
  buffer->records[buffer->count++] = {a, b, u, v};
}

void add_point(CrossingPoints* points, double u, double v) {
  if (points->count == points->capacity) {
    points->capacity = std::max<std::uint32_t>(1, points->capacity * 2);
    points->uv = static_cast<double*>(
        zt_mem_int_reallocate("", 0, points->uv, std::size_t{points->capacity} * 2 * sizeof(double)));
  }
  points->uv[2 * points->count] = u;
  points->uv[2 * points->count + 1] = v;
  ++points->count;
}

void add_point_once(CrossingPoints* points, double u, double v) {
  for (std::uint32_t i = 0; i < points->count; ++i)
    if (points->uv[2 * i] == u && points->uv[2 * i + 1] == v) return;
  add_point(points, u, v);
}

bool strictly_between(double x, double a, double b) { return (a < x && x < b) || (b < x && x < a); }

// Overlapping parallel segments: the first end of one lying inside the
// other, compared along v for a segment of constant u, else along u.
void parallel_crossing(std::int32_t a, const LoopVertex* p1, const LoopVertex* p2, std::int32_t b,
                       const LoopVertex* q1, const LoopVertex* q2, RecordBuffer* buffer) {
  double LoopVertex::*axis = p1->u == p2->u ? &LoopVertex::v : &LoopVertex::u;
  if (strictly_between(q1->*axis, p1->*axis, p2->*axis)) add_record(buffer, a, -1, q1->u, q1->v);
  else if (strictly_between(q2->*axis, p1->*axis, p2->*axis)) add_record(buffer, a, -1, q2->u, q2->v);
  else if (strictly_between(p1->*axis, q1->*axis, q2->*axis)) add_record(buffer, -1, b, p1->u, p1->v);
  else if (strictly_between(p2->*axis, q1->*axis, q2->*axis)) add_record(buffer, -1, b, p2->u, p2->v);
}

// The crossing of segment a (p1-p2) with segment b (q1-q2), positions s
// along p and r along q as numerators over d by Cramer's rule. A crossing
// at an end of a segment is that vertex: it is marked and nothing is
// inserted into its curve.
void segment_crossing(std::int32_t a, LoopVertex* p1, LoopVertex* p2, std::int32_t b, LoopVertex* q1,
                      LoopVertex* q2, RecordBuffer* buffer, CrossingPoints* points) {
  double pu = p2->u - p1->u, pv = p2->v - p1->v;
  double qu = q2->u - q1->u, qv = q2->v - q1->v;
  double wu = q1->u - p1->u, wv = q1->v - p1->v;
  double d = cross(qu, qv, pu, pv);
  if (d == 0) {
    parallel_crossing(a, p1, p2, b, q1, q2, buffer);
    return;
  }
  double s_num = cross(qu, qv, wu, wv), r_num = cross(pu, pv, wu, wv);
  double s = 0;
  if (s_num != 0) {
    s = s_num / d;
    if (s < 0 || s > 1) {
      zt_nwarning(102, "Imprecise curve intersection.");
      s = std::clamp(s, 0.0, 1.0);
    }
  }
  if (r_num != 0 && (r_num / d < 0 || r_num / d > 1)) zt_nwarning(109, "Imprecise curve intersection.");
  bool r_at_end = r_num == 0 || r_num == d;
  LoopVertex* q_end = r_num == 0 ? q1 : q2;
  if (s_num == 0 || s_num == d) {
    LoopVertex* p_end = s_num == 0 ? p1 : p2;
    p_end->flags |= LV_CROSSING;
    if (r_at_end) q_end->flags |= LV_CROSSING;
    if (r_at_end) add_point_once(points, p_end->u, p_end->v);
    else add_record(buffer, -1, b, p_end->u, p_end->v);
  } else if (r_at_end) {
    q_end->flags |= LV_CROSSING;
    add_record(buffer, a, -1, q_end->u, q_end->v);
  } else {
    add_record(buffer, a, b, p1->u + s * pu, p1->v + s * pv);
  }
}

// A record at an existing vertex is dropped when a later record names the
// same segments at the same point: the vertex ends two segments.
void remove_duplicates(RecordBuffer* buffer) {
  if (buffer->count < 2) return;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < buffer->count; ++i) {
    const CrossingRecord& r = buffer->records[i];
    bool dropped = false;
    if (r.first_segment == -1 || r.second_segment == -1) {
      for (std::uint32_t j = i + 1; j < buffer->count && !dropped; ++j) {
        const CrossingRecord& l = buffer->records[j];
        dropped = l.first_segment == r.first_segment && l.second_segment == r.second_segment && l.u == r.u &&
                  l.v == r.v;
      }
    }
    if (!dropped) buffer->records[kept++] = r;
  }
  buffer->count = kept;
}

bool boxes_apart(const TrimLoop* a, const TrimLoop* b) {
  return b->min_u->u > a->max_u->u || a->min_u->u > b->max_u->u || b->min_v->v > a->max_v->v ||
         a->min_v->v > b->max_v->v;
}

void collect_pair(TrimLoop* a, TrimLoop* b, RecordBuffer* buffer, CrossingPoints* points) {
  buffer->count = 0;
  if (boxes_apart(a, b)) return;
  std::uint32_t na = segment_count(a), nb = segment_count(b);
  LoopVertex* p1 = a->first;
  for (std::uint32_t i = 0; i < na; ++i, p1 = next_of(p1)) {
    LoopVertex* p2 = next_of(p1);
    LoopVertex* q1 = b->first;
    for (std::uint32_t j = 0; j < nb; ++j, q1 = next_of(q1)) {
      LoopVertex* q2 = next_of(q1);
      if (geoco_segments_intersect(p1->u, p1->v, p2->u, p2->v, q1->u, q1->v, q2->u, q2->v))
        segment_crossing(static_cast<std::int32_t>(i), p1, p2, static_cast<std::int32_t>(j), q1, q2, buffer,
                         points);
    }
  }
  remove_duplicates(buffer);
}

void collect_self(TrimLoop* c, RecordBuffer* buffer, CrossingPoints* points) {
  buffer->count = 0;
  std::uint32_t n = segment_count(c);
  LoopVertex* p1 = c->first;
  for (std::uint32_t k = 0; k < n; ++k, p1 = next_of(p1)) {
    LoopVertex* p2 = next_of(p1);
    LoopVertex* q1 = p2;
    for (std::uint32_t j = k + 1; j < n; ++j, q1 = next_of(q1)) {
      LoopVertex* q2 = next_of(q1);
      if (j < k + 2 || q2 == p1) continue;
      if (geoco_segments_intersect(p1->u, p1->v, p2->u, p2->v, q1->u, q1->v, q2->u, q2->v))
        segment_crossing(static_cast<std::int32_t>(k), p1, p2, static_cast<std::int32_t>(j), q1, q2, buffer,
                         points);
    }
  }
  remove_duplicates(buffer);
}

std::uint32_t kind_mark(const TrimLoop* c) {
  std::uint32_t f = c->first->flags;
  if (f & LV_SPECIAL_CURVE) return LV_SPECIAL_CURVE;
  if (f & LV_TRIM) return LV_TRIM;
  return LV_HOLE;
}

// Where a crossing goes within a segment that already has crossings: before
// the first of them that lies beyond the point seen from the segment's
// start, else before the segment's end when the point lies up to it.
LoopVertex* insertion_place(LoopVertex* start, LoopVertex* end, std::uint32_t inserted, double u, double v) {
  if (inserted == 0) return start;
  double LoopVertex::*axis = u == start->u ? &LoopVertex::v : &LoopVertex::u;
  double x = axis == &LoopVertex::u ? u : v;
  double towards = x - start->*axis;
  for (LoopVertex* w = next_of(start); w != end; w = next_of(w))
    if ((w->*axis - x) * towards > 0) return w->links->prev;
  double last = end->links->prev->*axis;
  bool up_to_end = (last <= x && x <= end->*axis) || (end->*axis <= x && x <= last);
  return up_to_end ? end->links->prev : end;
}

// The record's index on this side of the curve, and whether taking it here
// lists its point.
std::int32_t side_index(const CrossingRecord& r, Side side, int pass) {
  if (side == kFirstSide) return r.first_segment;
  if (side == kSecondSide) return r.second_segment;
  return pass == 0 ? r.first_segment : r.second_segment;
}
bool lists_point(const CrossingRecord& r, Side side, int pass) {
  if (side == kFirstSide) return r.second_segment == -1;
  if (side == kSecondSide) return true;
  return pass == 0 || r.first_segment == -1;
}

// Inserts the buffer's crossings into one curve, segments from the last to
// the first so that the indices still to come stay valid.
void insert_crossings(TrimLoop* curve, const RecordBuffer* buffer, Side side, LoopVertexPool** vertices,
                      LoopVertexPool** links, CrossingPoints* points) {
  if (buffer->count == 0) return;
  std::uint32_t n = segment_count(curve);
  bool ring = closed(curve);
  if (ring) curve->last = curve->first->links->prev;
  std::uint32_t kind = kind_mark(curve) | LV_CROSSING;
  LoopVertex* start = ring ? curve->last : curve->last->links->prev;
  std::uint32_t added = 0;
  for (std::int64_t k = static_cast<std::int64_t>(n) - 1; k >= 0; --k, start = start->links->prev) {
    LoopVertex* end = next_of(start);
    std::uint32_t inserted = 0;
    for (int pass = 0; pass < (side == kSelf ? 2 : 1); ++pass) {
      for (std::uint32_t i = 0; i < buffer->count; ++i) {
        const CrossingRecord& r = buffer->records[i];
        if (side_index(r, side, pass) != k) continue;
        if (lists_point(r, side, pass)) add_point(points, r.u, r.v);
        LoopVertex* after = insertion_place(start, end, inserted, r.u, r.v);
        gapte_insert_loop_vertex(after, r.u, r.v, vertices, links, kind);
        ++inserted;
      }
    }
    added += inserted;
  }
  curve->count += added;
  if (ring) curve->last = curve->first->links->prev;
}

std::uint32_t largest_count(const TrimLoop* loops, std::uint32_t count, std::uint32_t m) {
  for (std::uint32_t i = 0; i < count; ++i) m = std::max(m, loops[i].count);
  return m;
}

}  // namespace

void geote_crossing_points_start(const TrimLoop* trims, std::uint32_t trim_count, const TrimLoop* specials,
                                 std::uint32_t special_count, CrossingPoints* points) {
  std::uint64_t n = 0;
  for (std::uint32_t i = 0; i < trim_count; ++i) n += trims[i].count;
  for (std::uint32_t i = 0; i < special_count; ++i) n += specials[i].count;
  points->capacity = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min(n * n, kFirstPoints)));
  points->count = 0;
  points->uv = static_cast<double*>(zt_mem_int_allocate("", 0, std::size_t{points->capacity} * 2 * sizeof(double)));
}

void geote_crossing_points_free(CrossingPoints* points) {
  zt_mem_int_release("", 0, points->uv);
  *points = {};
}

int geote_intersect_curves(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                           std::uint32_t special_count, LoopVertexPool** vertices, LoopVertexPool** links,
                           CrossingPoints* points) {
  std::uint64_t m = largest_count(specials, special_count, largest_count(trims, trim_count, 0));
  RecordBuffer buffer{nullptr, 0, static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min(m * m, kFirstRecords)))};
  buffer.records = static_cast<CrossingRecord*>(zt_mem_int_allocate("", 0, buffer.capacity * sizeof(CrossingRecord)));
  for (std::uint32_t i = 0; i < trim_count; ++i) {
    for (std::uint32_t j = 0; j < special_count; ++j) {
      collect_pair(&trims[i], &specials[j], &buffer, points);
      insert_crossings(&trims[i], &buffer, kFirstSide, vertices, links, points);
      insert_crossings(&specials[j], &buffer, kSecondSide, vertices, links, points);
    }
  }
  for (std::uint32_t s = 0; s < special_count; ++s) {
    collect_self(&specials[s], &buffer, points);
    insert_crossings(&specials[s], &buffer, kSelf, vertices, links, points);
    for (std::uint32_t t = s + 1; t < special_count; ++t) {
      collect_pair(&specials[s], &specials[t], &buffer, points);
      insert_crossings(&specials[s], &buffer, kFirstSide, vertices, links, points);
      insert_crossings(&specials[t], &buffer, kSecondSide, vertices, links, points);
    }
  }
  zt_mem_int_release("", 0, buffer.records);
  return points->count != 0;
}

namespace {

// Intersects the region's curves and hands every crossing point, in list
// order, to `take`. Result: the number of points.
template <typename Take>
std::uint32_t pass_crossings(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                             std::uint32_t special_count, LoopVertexPool** vertices, LoopVertexPool** links,
                             Take take) {
  if (special_count == 0) return 0;
  CrossingPoints points;
  geote_crossing_points_start(trims, trim_count, specials, special_count, &points);
  geote_intersect_curves(trims, trim_count, specials, special_count, vertices, links, &points);
  for (std::uint32_t i = 0; i < points.count; ++i) take(points.uv[2 * i], points.uv[2 * i + 1]);
  std::uint32_t found = points.count;
  geote_crossing_points_free(&points);
  return found;
}

}  // namespace

std::uint32_t geote_grid_curve_crossings(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                                         std::uint32_t special_count, CellGrid* grid, LoopVertexPool** vertices,
                                         LoopVertexPool** links) {
  return pass_crossings(trims, trim_count, specials, special_count, vertices, links,
                        [grid](double u, double v) { gapte_grid_line_through_point(grid, u, v); });
}

std::uint32_t geote_cell_curve_crossings(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                                         std::uint32_t special_count, CellGrid* grid, GridCell*** roots,
                                         LoopVertexPool** vertices, LoopVertexPool** links) {
  return pass_crossings(trims, trim_count, specials, special_count, vertices, links,
                        [grid, roots](double u, double v) { gapte_split_leaf_at_point(grid, roots, u, v); });
}
