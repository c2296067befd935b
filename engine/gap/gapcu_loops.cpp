// Trimming loops of a face tessellated in several jobs: each loop's curves
// are joined into one closed polyline and clipped as a polygon, so that
// every job sees the same closed region. Also the insertion of a point into
// a polyline.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "gap/gapcu.h"
#include "gap/geoco.h"

namespace {

ApproxPoint* point_at(const VarArray* points, std::uint32_t i) { return geozt_vararray_at<ApproxPoint>(points, i); }

bool inside(const ApproxPoint& p, const double* rect) {
  return rect[0] <= p.u && p.u <= rect[1] && rect[2] <= p.v && p.v <= rect[3];
}

// 1 when every point lies on the far side of the line: `coordinate` 0 (u)
// or 1 (v) at most `bound` when `below`, else at least it.
bool all_beyond(const VarArray* points, int coordinate, double bound, bool below) {
  for (std::uint32_t i = 0; i < points->num; ++i) {
    const ApproxPoint& p = *point_at(points, i);
    const double value = coordinate == 0 ? p.u : p.v;
    if (below ? value > bound : value < bound) return false;
  }
  return true;
}

void append_copy_of_first(VarArray* points) {
  geozt_vararray_reserve(points, 1);
  *point_at(points, points->num) = *point_at(points, 0);
  ++points->num;
}

// The clip rectangle: the face's rectangle cut by the surface's range.
void clip_rect(const SurfaceEvalRecord* surface, const double* rect, double out[4]) {
  out[0] = std::max(rect[0], surface->params[0][0]);
  out[1] = std::min(rect[1], surface->params[0][surface->counts[0] - 1]);
  out[2] = std::max(rect[2], surface->params[1][0]);
  out[3] = std::min(rect[3], surface->params[1][surface->counts[1] - 1]);
}

// Joins, closes and clips the loop of entries [first, end) into `work`.
void join_loop(CurveApprox* entries, std::uint32_t first, std::uint32_t end, const double* box, VarArray* work) {
  work->num = 0;
  for (std::uint32_t e = first; e < end; ++e) {
    const VarArray& points = entries[e].points;
    if (points.num == 0) continue;
    geozt_vararray_reserve(work, points.num);
    std::memcpy(point_at(work, work->num), points.ar, sizeof(ApproxPoint) * points.num);
    work->num += points.num;
  }
  if (work->num == 0) return;
  if (gapcu_close_loop(work, box)) {
    geoco_clip_polyline(work, box[0], box[1], box[2], box[3], 1);
    return;
  }
  // Wholly outside: one point at the lower corner.
  work->num = 1;
  point_at(work, 0)->u = box[0];
  point_at(work, 0)->v = box[2];
}

void store_loop(CurveApprox* entries, std::uint32_t first, std::uint32_t end, const VarArray* work) {
  VarArray* target = &entries[first].points;
  gapcu_reset_points(target, work->num);
  std::memcpy(target->ar, work->ar, sizeof(ApproxPoint) * work->num);
  target->num = work->num;
  const ApproxPoint& last = *point_at(work, work->num - 1);
  for (std::uint32_t e = first + 1; e < end; ++e) {
    VarArray* points = &entries[e].points;
    if (points->num == 0) gapcu_reset_points(points, 1);
    points->num = 1;
    point_at(points, 0)->u = last.u;
    point_at(points, 0)->v = last.v;
  }
}

}  // namespace

int gapcu_close_loop(VarArray* points, const double* rect) {
  const std::uint32_t n = points->num;
  std::uint32_t first_inside = n;
  for (std::uint32_t i = 0; i < n && first_inside == n; ++i)
    if (inside(*point_at(points, i), rect)) first_inside = i;
  if (first_inside < n) {
    auto* begin = point_at(points, 0);
    std::rotate(begin, begin + first_inside, begin + n);
    append_copy_of_first(points);
    return 1;
  }
  if (all_beyond(points, 0, rect[0], true) || all_beyond(points, 0, rect[1], false) ||
      all_beyond(points, 1, rect[2], true) || all_beyond(points, 1, rect[3], false))
    return 0;
  append_copy_of_first(points);
  return 1;
}

void gapcu_join_and_clip_loops(CurveApprox* entries, std::uint32_t count, const SurfaceEvalRecord* surface,
                               const double* rect) {
  double box[4];
  clip_rect(surface, rect, box);
  VarArray work;
  geozt_vararray_init(&work, sizeof(ApproxPoint));
  std::uint32_t first = 0;
  while (first < count && entries[first].new_loop == 0) ++first;
  while (first < count) {
    std::uint32_t end = first + 1;
    while (end < count && entries[end].new_loop == 0) ++end;
    join_loop(entries, first, end, box, &work);
    if (work.num > 0) store_loop(entries, first, end, &work);
    first = end;
  }
  geozt_vararray_free(&work);
}

void gapcu_insert_point(ApproxPoint** p, ApproxPoint** q, ApproxPoint** r, double u, double v, int by_u,
                        VarArray* points) {
  auto* base = static_cast<ApproxPoint*>(points->ar);
  const std::ptrdiff_t f = *p - base, iq = *q - base, ir = *r - base;
  assert(f >= 0 && f + 1 < static_cast<std::ptrdiff_t>(points->num));
  geozt_vararray_reserve(points, 1);
  base = static_cast<ApproxPoint*>(points->ar);
  std::memmove(base + f + 2, base + f + 1, sizeof(ApproxPoint) * (points->num - f - 1));
  ++points->num;
  *p = base + f, *q = base + iq, *r = base + ir;
  const ApproxPoint& before = base[f];
  const ApproxPoint& after = base[f + 2];
  const double w = by_u != 0 ? (u - before.u) / (after.u - before.u) : (v - before.v) / (after.v - before.v);
  ApproxPoint* added = base + f + 1;
  *added = ApproxPoint{};
  added->u = u, added->v = v;
  added->uv_valid = 1;
  added->t = (1.0 - w) * before.t + w * after.t;
  added->t_valid = 1;
}
