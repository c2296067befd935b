// Merging a connection into two tessellated (displaced) faces: each side's
// boundary along the connection gets the other side's parameter offsets as
// new boundary points, splitting the boundary triangles they fall on, and a
// strip of triangles from side 1's boundary to copies of side 0's boundary
// vertices closes the gap between the two displaced boundaries (the
// shorter-diagonal rule of contour stitching).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gap/gapad.h"
#include "gap/geoev.h"
#include "gap/geost.h"
#include "gap/geote.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

constexpr double kTolerance = 1e-6;
constexpr std::uint32_t kMergedFlags = LV_USED | LV_REFERENCED;

// One entry of the merged parameter list.
struct MergedOffset {
  double offset;
  std::int32_t source;  // 0 side 0, 1 side 1, 2 both
};

struct MeshSide {
  VarArray* points;     // the side's polyline points
  TrimRegion* region;
  ParamRange domain;    // the face's surface: first and last u and v
  double lo, hi;        // its range, fitted to the polyline
  bool reversed;        // the range runs towards smaller t
  bool marked[2];       // low and high end need a new boundary point
  std::uint32_t first;  // first point in the range
  std::uint32_t count;  // points in the range
  VarArray offsets;     // double
  VarArray boundary;    // LoopVertex*, in t order, after insertion
};

ApproxPoint* point(const VarArray* points, std::uint32_t i) { return geozt_vararray_at<ApproxPoint>(points, i); }

template <typename T>
void push(VarArray* array, const T& value) {
  geozt_vararray_reserve(array, 1);
  *geozt_vararray_at<T>(array, array->num++) = value;
}

std::uint32_t chunk_size() { return gapzt_context()->options.strips ? 32 : 512; }

// The parameter domain of face `f`'s surface, as its normals evaluate it.
ParamRange surface_domain(const ObjectApproxContext* context, std::uint32_t f) {
  const SceneSurface* surface;
  const double* scalars;
  gapzt_surface_source(context, context->faces[f].first_surface, &surface, &scalars);
  const SurfaceEvalRecord r = geoev_scene_surface_record(surface, scalars);
  return {r.params[0][0], r.params[0][r.counts[0] - 1], r.params[1][0], r.params[1][r.counts[1] - 1]};
}

// Step 1: the side's polyline and region. Result: 1, 0 for a missing
// instance, -1 for an invalid side.
int fetch(std::uint32_t count, ObjectApproxContext* contexts, const FaceConnection* c, int s, MeshSide* side) {
  const std::uint32_t index = gapad_find_context(count, contexts, c->instance[s]);
  if (index == ~std::uint32_t{0}) return 0;
  const ObjectApproxContext* context = &contexts[index];
  const std::int32_t f = c->surface[s];
  const std::int32_t p = c->curve[s];
  if (context->polylines == nullptr || f < 0 || std::uint32_t(f) >= gapzt_object_items(context) || p < 0 ||
      context->polylines[f] == nullptr || std::uint32_t(p) >= context->polyline_counts[f])
    return -1;
  VarArray* regions = gapad_face_regions(context, std::uint32_t(f));
  if (regions == nullptr) return -1;
  const std::uint32_t r = gapad_region_of_polyline(regions, std::uint32_t(p));
  if (r == ~std::uint32_t{0}) return -1;
  side->region = geozt_vararray_at<TrimRegion>(regions, r);
  side->points = &context->polylines[f][p].points;
  side->domain = surface_domain(context, std::uint32_t(f));
  const double* range = s == 0 ? c->range1 : c->range2;
  side->lo = std::min(range[0], range[1]);
  side->hi = std::max(range[0], range[1]);
  side->reversed = range[1] < range[0];
  const VarArray* points = side->points;
  if (points->num == 0 || !point(points, 0)->t_valid || !point(points, points->num - 1)->t_valid) return -1;
  if (side->hi < point(points, 0)->t || side->lo > point(points, points->num - 1)->t) return -1;
  return 1;
}

double span(const MeshSide& side) { return point(side.points, side.points->num - 1)->t - point(side.points, 0)->t; }

// Step 4: the points in the range; ends close to a point move onto it.
void fit_range(MeshSide* side, double tolerance) {
  const VarArray* points = side->points;
  std::uint32_t first = 0;
  while (first < points->num && point(points, first)->t < side->lo) ++first;
  std::uint32_t end = first;
  while (end < points->num && point(points, end)->t <= side->hi) ++end;
  side->first = first;
  side->count = end - first;
  if (side->count == 0) {
    side->marked[0] = first > 0;
    side->marked[1] = end < points->num;
    return;
  }
  const double t0 = point(points, first)->t, t1 = point(points, end - 1)->t;
  if (t0 - side->lo <= tolerance) side->lo = t0;
  else side->marked[0] = first > 0;
  if (side->hi - t1 <= tolerance) side->hi = t1;
  else side->marked[1] = end < points->num;
}

double offset_of(const MeshSide& side, double t) { return side.reversed ? side.hi - t : t - side.lo; }

// Step 5: the side's offsets from the connection's start.
void list_offsets(MeshSide* side, double gap) {
  geozt_vararray_init(&side->offsets, sizeof(double));
  push(&side->offsets, 0.0);
  for (std::uint32_t k = 0; k < side->count; ++k) {
    const std::uint32_t i = side->first + (side->reversed ? side->count - 1 - k : k);
    const double x = offset_of(*side, point(side->points, i)->t);
    if (x > *geozt_vararray_at<double>(&side->offsets, side->offsets.num - 1) + gap) push(&side->offsets, x);
  }
  const double length = side->hi - side->lo;
  if (length > *geozt_vararray_at<double>(&side->offsets, side->offsets.num - 1) + gap) push(&side->offsets, length);
}

// Step 6: both lists merged; empty when either spans nothing.
void merge_offsets(const MeshSide sides[2], double gap, VarArray* merged) {
  geozt_vararray_init(merged, sizeof(MergedOffset));
  const VarArray* lists[2] = {&sides[0].offsets, &sides[1].offsets};
  if (lists[0]->num < 2 || lists[1]->num < 2) return;
  push(merged, MergedOffset{0.0, 2});
  std::uint32_t next[2] = {1, 1};
  auto add = [&](double x, int source) {
    MergedOffset& last = *geozt_vararray_at<MergedOffset>(merged, merged->num - 1);
    if (x > last.offset + gap) push(merged, MergedOffset{x, source});
    else if (last.source != source) last.source = 2;
  };
  while (next[0] < lists[0]->num && next[1] < lists[1]->num) {
    const double a = *geozt_vararray_at<double>(lists[0], next[0]);
    const double b = *geozt_vararray_at<double>(lists[1], next[1]);
    const int source = b <= a ? 1 : 0;
    add(source == 1 ? b : a, source);
    ++next[source];
  }
  for (int s = 0; s < 2; ++s)
    if (next[s] < lists[s]->num) add(*geozt_vararray_at<double>(lists[s], next[s]), s);
}

// --- Region vertices and triangles ---

bool same_vertex(const LoopVertex& v, const ApproxPoint& p) {
  return (v.flags & LV_USED) != 0 && v.u == p.u && v.v == p.v && float(v.x) == float(p.x) &&
         float(v.y) == float(p.y) && float(v.z) == float(p.z);
}

LoopVertex* find_vertex(const TrimRegion* region, const ApproxPoint& p) {
  for (LoopVertexPool* pool = region->vertices; pool != nullptr; pool = pool->next) {
    auto* records = static_cast<LoopVertex*>(pool->records);
    for (std::uint32_t i = 0; i < pool->used; ++i)
      if (same_vertex(records[i], p)) return &records[i];
  }
  return nullptr;
}

OutputTriangle* find_triangle(const TrimRegion* region, const LoopVertex* a, const LoopVertex* b) {
  for (ChunkList* chunk = region->triangles; chunk != nullptr; chunk = chunk->next) {
    auto* triangles = static_cast<OutputTriangle*>(chunk->elements);
    for (std::uint32_t i = 0; i < chunk->used; ++i) {
      const OutputTriangle& t = triangles[i];
      if (t.vertex[0] == nullptr) continue;
      const bool has_a = t.vertex[0] == a || t.vertex[1] == a || t.vertex[2] == a;
      const bool has_b = t.vertex[0] == b || t.vertex[1] == b || t.vertex[2] == b;
      if (has_a && has_b) return &triangles[i];
    }
  }
  return nullptr;
}

LoopVertex* third_vertex(const OutputTriangle* t, const LoopVertex* a, const LoopVertex* b) {
  for (LoopVertex* v : t->vertex)
    if (v != a && v != b) return v;
  return nullptr;
}

LoopVertex* new_vertex(TrimRegion* region, const ApproxPoint& p) {
  LoopVertex* v = gapte_alloc_points(&region->vertices, 1);
  if (v == nullptr) return nullptr;
  v->u = p.u, v->v = p.v, v->x = p.x, v->y = p.y, v->z = p.z;
  v->flags = kMergedFlags | LV_XYZ_VALID;
  v->index = -1;
  return v;
}

// Splits the triangle over edge (a, b) at n. Result: the triangle that now
// holds edge (n, b), null on shortage.
OutputTriangle* split_triangle(TrimRegion* region, OutputTriangle* t, LoopVertex* a, LoopVertex* b, LoopVertex* n) {
  LoopVertex* c = third_vertex(t, a, b);
  int ia = 0;
  while (t->vertex[ia] != a) ++ia;
  const bool forward = t->vertex[(ia + 1) % 3] == b;
  LoopVertex* first = forward ? a : b;
  LoopVertex* second = forward ? b : a;
  for (LoopVertex* v : t->vertex) v->flags |= kMergedFlags;
  // (first, second, c) becomes (first, n, c) and the new (n, second, c).
  if (!geote_append_triangle(&region->triangles, chunk_size(), n, second, c)) return nullptr;
  t->vertex[0] = first, t->vertex[1] = n, t->vertex[2] = c;
  OutputTriangle* added = find_triangle(region, n, second);
  return forward ? added : t;
}

ApproxPoint interpolate(const ApproxPoint& p, const ApproxPoint& q, double t) {
  const double f = q.t != p.t ? (t - p.t) / (q.t - p.t) : 0.0;
  ApproxPoint r{};
  r.t = t;
  r.u = p.u + f * (q.u - p.u), r.v = p.v + f * (q.v - p.v);
  r.x = p.x + f * (q.x - p.x), r.y = p.y + f * (q.y - p.y), r.z = p.z + f * (q.z - p.z);
  r.t_valid = r.uv_valid = r.xyz_valid = 1;
  return r;
}

double t_of(const MeshSide& side, double offset) { return side.reversed ? side.hi - offset : side.lo + offset; }

// Step 8 for one side: the boundary from the point before a marked low end
// to the point after a marked high end, new points inserted where the
// merged list has the other side's offsets. Result: 1, or 0.
int insert_points(MeshSide* side, int self, const VarArray* merged) {
  const VarArray* points = side->points;
  // The old boundary in t order with its vertices.
  const std::uint32_t begin = side->first - (side->marked[0] ? 1 : 0);
  const std::uint32_t end = side->first + side->count + (side->marked[1] ? 1 : 0);
  VarArray sequence;  // ApproxPoint: the new boundary in t order
  geozt_vararray_init(&sequence, sizeof(ApproxPoint));
  geozt_vararray_init(&side->boundary, sizeof(LoopVertex*));
  // New parameters to insert, ascending t.
  VarArray wanted;
  geozt_vararray_init(&wanted, sizeof(double));
  if (side->marked[0]) push(&wanted, side->lo);
  for (std::uint32_t k = 0; k < merged->num; ++k) {
    const MergedOffset& m = *geozt_vararray_at<MergedOffset>(merged, k);
    const bool end_entry = k == 0 || k + 1 == merged->num;
    if (m.source == 1 - self && !end_entry) push(&wanted, t_of(*side, m.offset));
  }
  if (side->marked[1]) push(&wanted, side->hi);
  auto* ts = static_cast<double*>(wanted.ar);
  std::sort(ts, ts + wanted.num);
  int ok = 1;
  std::uint32_t w = 0;
  LoopVertex* previous = nullptr;
  for (std::uint32_t i = begin; ok && i < end; ++i) {
    const ApproxPoint& p = *point(points, i);
    LoopVertex* vertex = find_vertex(side->region, p);
    if (vertex == nullptr) {
      ok = 0;
      break;
    }
    if (previous != nullptr) {
      const ApproxPoint prior = *point(points, i - 1);
      OutputTriangle* t = find_triangle(side->region, previous, vertex);
      for (; ok && w < wanted.num && ts[w] < p.t; ++w) {
        if (ts[w] <= prior.t) continue;
        const ApproxPoint q = interpolate(prior, p, ts[w]);
        LoopVertex* n = new_vertex(side->region, q);
        t = (t != nullptr && n != nullptr) ? split_triangle(side->region, t, previous, vertex, n) : nullptr;
        if (t == nullptr) ok = 0;
        push(&sequence, q);
        if (q.t >= side->lo && q.t <= side->hi) push(&side->boundary, n);
        previous = n;
      }
    }
    while (w < wanted.num && ts[w] <= p.t) ++w;
    push(&sequence, p);
    if (p.t >= side->lo && p.t <= side->hi) push(&side->boundary, vertex);
    previous = vertex;
  }
  if (ok) {
    // The polyline's points between begin and end become the new sequence.
    VarArray* target = side->points;
    const std::uint32_t old = end - begin;
    const std::uint32_t grown = sequence.num - old;
    geozt_vararray_reserve(target, grown);
    auto* base = static_cast<ApproxPoint*>(target->ar);
    std::memmove(base + end + grown, base + end, sizeof(ApproxPoint) * (target->num - end));
    std::memcpy(base + begin, sequence.ar, sizeof(ApproxPoint) * sequence.num);
    target->num += grown;
  }
  geozt_vararray_free(&sequence);
  geozt_vararray_free(&wanted);
  return ok;
}

double distance(const LoopVertex* a, const LoopVertex* b) {
  return std::sqrt((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) + (a->z - b->z) * (a->z - b->z));
}

// The parameter point of copy `a` in side 1's space: the third vertex of
// the boundary triangle over (b0, b1) reflected across the edge's middle,
// scaled to the copy's distance.
void reflect_copy(const TrimRegion* region, const LoopVertex* b0, const LoopVertex* b1, LoopVertex* a) {
  const double mu = (b0->u + b1->u) / 2, mv = (b0->v + b1->v) / 2;
  LoopVertex middle{};
  middle.x = (b0->x + b1->x) / 2, middle.y = (b0->y + b1->y) / 2, middle.z = (b0->z + b1->z) / 2;
  a->u = mu, a->v = mv;
  const OutputTriangle* t = find_triangle(region, b0, b1);
  const LoopVertex* c = t != nullptr ? third_vertex(t, b0, b1) : nullptr;
  if (c == nullptr) return;
  const double to_third = distance(&middle, c);
  if (to_third == 0.0) return;
  const double scale = distance(&middle, a) / to_third;
  a->u = mu - (c->u - mu) * scale;
  a->v = mv - (c->v - mv) * scale;
}

// The reflection points out of the face; where the face ends at its
// surface's edge it is held to the surface's domain, beyond which the
// surface (and so the copy's normal) is not defined.
void place_copy(const MeshSide& side, const LoopVertex* b0, const LoopVertex* b1, LoopVertex* a) {
  reflect_copy(side.region, b0, b1, a);
  a->u = std::clamp(a->u, side.domain.u_min, side.domain.u_max);
  a->v = std::clamp(a->v, side.domain.v_min, side.domain.v_max);
}

// Squared sine of the angle below which a strip triangle counts as flat.
constexpr double kFlatSquared = 1e-12;

// A strip triangle whose corners lie on one line in space closes no gap
// (the two boundaries coincide there) and would have no normal.
bool flat(const LoopVertex* a, const LoopVertex* b, const LoopVertex* c) {
  const double p[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
  const double q[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
  const double n[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
  const double pp = p[0] * p[0] + p[1] * p[1] + p[2] * p[2], qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] <= kFlatSquared * pp * qq;
}

// Appends a strip triangle unless it is flat; its corners count as used.
int append_strip_triangle(TrimRegion* region, LoopVertex* a, LoopVertex* b, LoopVertex* c) {
  if (flat(a, b, c)) return 1;
  if (!geote_append_triangle(&region->triangles, chunk_size(), a, b, c)) return 0;
  for (LoopVertex* v : {a, b, c}) v->flags |= kMergedFlags;
  return 1;
}

// Step 9: the strip from side 1's boundary to copies of side 0's; a copy
// that no triangle takes stays unused.
int close_gap(MeshSide sides[2]) {
  auto sequence = [](MeshSide& s, std::uint32_t i) {
    const std::uint32_t n = s.boundary.num;
    return *geozt_vararray_at<LoopVertex*>(&s.boundary, s.reversed ? n - 1 - i : i);
  };
  const std::uint32_t na = sides[0].boundary.num, nb = sides[1].boundary.num;
  if (na == 0 || nb == 0) return 1;
  TrimRegion* region = sides[1].region;
  LoopVertex* copies = gapte_alloc_points(&region->vertices, na);
  if (copies == nullptr) return 0;
  for (std::uint32_t i = 0; i < na; ++i) {
    const LoopVertex* source = sequence(sides[0], i);
    copies[i].x = source->x, copies[i].y = source->y, copies[i].z = source->z;
    copies[i].flags = LV_XYZ_VALID;
    copies[i].index = -1;
  }
  auto edge_for = [&](std::uint32_t j) { return std::min(j, nb >= 2 ? nb - 2 : 0); };
  auto place = [&](std::uint32_t i, std::uint32_t j) {
    if (nb < 2) return;
    const std::uint32_t e = edge_for(j);
    place_copy(sides[1], sequence(sides[1], e), sequence(sides[1], e + 1), &copies[i]);
  };
  std::uint32_t i = 0, j = 0;
  place(0, 0);
  while (i + 1 < na || j + 1 < nb) {
    LoopVertex* a = &copies[i];
    LoopVertex* b = sequence(sides[1], j);
    bool advance_b;
    if (i + 1 == na) {
      advance_b = true;
    } else if (j + 1 == nb) {
      advance_b = false;
    } else {
      LoopVertex* a1 = &copies[i + 1];
      LoopVertex* b1 = sequence(sides[1], j + 1);
      advance_b = distance(a1, a) + distance(a1, b) > distance(b1, b) + distance(b1, a);
    }
    int ok;
    if (advance_b) {
      ok = append_strip_triangle(region, b, sequence(sides[1], j + 1), a);
      ++j;
    } else {
      place(i + 1, j);
      ok = append_strip_triangle(region, a, b, &copies[i + 1]);
      ++i;
    }
    if (!ok) return 0;
  }
  return 1;
}

void renumber(TrimRegion* region) {
  region->used_vertex_count = gapte_number_used_vertices(region->vertices);
  region->triangle_count = gapte_count_triangles(region->triangles);
}

void release(MeshSide sides[2]) {
  for (int s = 0; s < 2; ++s) {
    geozt_vararray_free(&sides[s].offsets);
    geozt_vararray_free(&sides[s].boundary);
  }
}

}  // namespace

std::uint32_t gapad_region_of_polyline(const VarArray* regions, std::uint32_t index) {
  std::uint64_t sum = 0;
  for (std::uint32_t r = 0; r < regions->num; ++r) {
    sum += geozt_vararray_at<TrimRegion>(regions, r)->loop_count;
    if (sum > index) return r;
  }
  return ~std::uint32_t{0};
}

int gapad_merge_mesh_connection(std::uint32_t count, ObjectApproxContext* contexts, const FaceConnection* connection) {
  ModuleScope scope(MOD_GAPAD);
  MeshSide sides[2] = {};
  for (int s = 0; s < 2; ++s) {
    const int fetched = fetch(count, contexts, connection, s, &sides[s]);
    if (fetched == 0) {
      zt_nerror(56, "retrieval of connection's geometry failed");
      return 0;
    }
    if (fetched < 0) {
      zt_nwarning(71, "invalid connection");
      return 0;
    }
  }
  if (sides[0].points == sides[1].points) {
    zt_nwarning(71, "invalid connection");
    return 0;
  }
  const double tolerance = std::max(span(sides[0]), span(sides[1])) * kTolerance;
  for (MeshSide& side : sides) fit_range(&side, tolerance);
  const double c = std::min(sides[0].hi - sides[0].lo, sides[1].hi - sides[1].lo);
  for (MeshSide& side : sides) list_offsets(&side, c * kTolerance);
  VarArray merged;
  merge_offsets(sides, c * kTolerance, &merged);
  int ok = 1;
  if (merged.num > 0) {
    ok = insert_points(&sides[0], 0, &merged) && insert_points(&sides[1], 1, &merged) && close_gap(sides);
    for (MeshSide& side : sides) renumber(side.region);
  }
  geozt_vararray_free(&merged);
  release(sides);
  return ok;
}
