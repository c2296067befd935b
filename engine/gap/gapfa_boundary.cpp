// Boundary polylines of triangulated regions: the loops of a region as the
// triangulation finally used them, with every point it inserted on them
// and their points in space, as closed polylines whose t is the running
// arc length. A region refined by displacement has its loops traced along
// the free edges of its refined mesh instead.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "gap/gapcu.h"
#include "gap/gapdi.h"
#include "gap/gapfa.h"
#include "gap/geost.h"
#include "runtime/mem.h"

namespace {

// Appends the vertex as the next point of `out`, t the running arc length.
void append_point(VarArray* out, const LoopVertex& v) {
  geozt_vararray_reserve(out, 1);
  ApproxPoint* points = static_cast<ApproxPoint*>(out->ar);
  ApproxPoint& p = points[out->num];
  p = {};
  p.x = v.x;
  p.y = v.y;
  p.z = v.z;
  p.u = v.u;
  p.v = v.v;
  p.t = 0;
  if (out->num > 0) {
    const ApproxPoint& q = points[out->num - 1];
    p.t = q.t + std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
  }
  p.t_valid = p.uv_valid = p.xyz_valid = 1;
  ++out->num;
}

// Relative distance from a loop edge within which a vertex lies on it.
constexpr double kOnEdge = 1e-9;

// The triangulation's vertices that are not loop vertices (they have no
// link record): Delaunay refinement splits encroached loop edges at such
// vertices without linking them into the loop. Sorted by u, so that the
// ones on an edge are found by the edge's u range.
struct SplitCandidates {
  VarArray vertices;  // const LoopVertex*
};

void collect_candidates(const TrimRegion* region, SplitCandidates* c) {
  geozt_vararray_init(&c->vertices, sizeof(const LoopVertex*));
  for (const ChunkList* chunk = region->triangles; chunk != nullptr; chunk = chunk->next) {
    const auto* triangles = static_cast<const OutputTriangle*>(chunk->elements);
    geozt_vararray_reserve(&c->vertices, 3 * chunk->used);
    auto* out = static_cast<const LoopVertex**>(c->vertices.ar);
    for (std::uint32_t i = 0; i < chunk->used; ++i) {
      if (triangles[i].vertex[0] == nullptr) continue;
      for (const LoopVertex* v : triangles[i].vertex)
        if (v->links == nullptr) out[c->vertices.num++] = v;
    }
  }
  auto* first = static_cast<const LoopVertex**>(c->vertices.ar);
  const auto last = first + c->vertices.num;
  std::sort(first, last,
            [](const LoopVertex* a, const LoopVertex* b) { return a->u < b->u || (a->u == b->u && a < b); });
  c->vertices.num = static_cast<std::uint32_t>(std::unique(first, last) - first);
}

// Appends the candidates strictly inside the loop edge a–b in (u, v), in
// order from a; `found` is scratch.
void append_edge_splits(const SplitCandidates& c, const LoopVertex& a, const LoopVertex& b, VarArray* found,
                        VarArray* out) {
  const double du = b.u - a.u, dv = b.v - a.v, length2 = du * du + dv * dv;
  if (c.vertices.num == 0 || length2 == 0.0) return;
  const double length = std::sqrt(length2), reach = kOnEdge * length;
  const double lo = std::min(a.u, b.u) - reach, hi = std::max(a.u, b.u) + reach;
  auto* first = static_cast<const LoopVertex* const*>(c.vertices.ar);
  const auto begin = std::lower_bound(first, first + c.vertices.num, lo,
                                      [](const LoopVertex* v, double u) { return v->u < u; });
  found->num = 0;
  for (auto it = begin; it != first + c.vertices.num && (*it)->u <= hi; ++it) {
    const LoopVertex* p = *it;
    const double s = ((p->u - a.u) * du + (p->v - a.v) * dv) / length2;
    const double off = std::fabs((p->u - a.u) * dv - (p->v - a.v) * du) / length;
    if (s <= 0.0 || s >= 1.0 || off > reach) continue;
    geozt_vararray_reserve(found, 1);
    *geozt_vararray_at<std::pair<double, const LoopVertex*>>(found, found->num++) = {s, p};
  }
  auto* splits = static_cast<std::pair<double, const LoopVertex*>*>(found->ar);
  std::sort(splits, splits + found->num);
  for (std::uint32_t i = 0; i < found->num; ++i) append_point(out, *splits[i].second);
}

// The loop as n + 1 points, with the candidates that split its edges
// (none without `c`).
void append_loop(const TrimLoop* loop, const SplitCandidates* c, CurveApprox* out) {
  out->points.num = 0;
  if (out->points.elsize == 0) geozt_vararray_init(&out->points, sizeof(ApproxPoint));
  geozt_vararray_reserve(&out->points, loop->count + 1);
  VarArray found;
  geozt_vararray_init(&found, sizeof(std::pair<double, const LoopVertex*>));
  const LoopVertex* v = loop->first;
  for (std::uint32_t i = 0; i < loop->count && v != nullptr; ++i, v = v->links->next) {
    append_point(&out->points, *v);
    const LoopVertex* next = i + 1 < loop->count ? v->links->next : loop->first;
    if (c != nullptr && next != nullptr) append_edge_splits(*c, *v, *next, &found, &out->points);
  }
  if (loop->count != 0) append_point(&out->points, *loop->first);
  geozt_vararray_free(&found);
}

}  // namespace

void gapfa_trimloop_polyline(const TrimLoop* loop, CurveApprox* out) { append_loop(loop, nullptr, out); }

void gapfa_loop_polylines(const TrimRegion* region, CurveApprox* out) {
  SplitCandidates candidates;
  collect_candidates(region, &candidates);
  for (std::uint32_t k = 0; k < region->loop_count; ++k) {
    out[k].kind = k == 0 ? 0 : 1;
    out[k].new_loop = 1;
    append_loop(&region->trim_loops[k], &candidates, &out[k]);
  }
  geozt_vararray_free(&candidates.vertices);
}

// --- Loops traced along the boundary of a refined mesh ---

namespace {

// The triangle across edge `e` from `t`; null on the mesh's boundary.
DisplaceMeshTriangle* across(const DisplaceMeshEdge* e, const DisplaceMeshTriangle* t) {
  return e->first_side == t ? e->second_side : e->first_side;
}

bool is_free(const DisplaceMeshEdge* e, const DisplaceMeshTriangle* t) { return across(e, t) == nullptr; }

bool touches(const DisplaceMeshEdge* e, const DisplaceMeshVertex* v) { return e->start == v || e->end == v; }

const DisplaceMeshVertex* other_end(const DisplaceMeshEdge* e, const DisplaceMeshVertex* v) {
  return e->start == v ? e->end : e->start;
}

// The edge of `t` at `v` other than `e`; null in a degenerate triangle.
DisplaceMeshEdge* other_edge_at(const DisplaceMeshTriangle* t, const DisplaceMeshEdge* e,
                                const DisplaceMeshVertex* v) {
  for (DisplaceMeshEdge* g : t->edge)
    if (g != e && touches(g, v)) return g;
  return nullptr;
}

void append_edge(BoundaryTrace* trace, const DisplaceMeshEdge* e) {
  geozt_vararray_reserve(trace->current, 1);
  static_cast<const DisplaceMeshEdge**>(trace->current->ar)[trace->current->num++] = e;
}

std::uint32_t triangle_index(const BoundaryTrace* trace, const DisplaceMeshTriangle* t) {
  return gapfa_pool_position(&trace->mesh->triangles, t);
}

// Loop k is stored when the region has it; a further loop is traced into
// the scratch loop and dropped.
void start_loop(BoundaryTrace* trace) {
  trace->current = trace->loop_number < trace->loop_count ? &trace->loops[trace->loop_number] : &trace->loops[trace->loop_count];
  trace->current->num = 0;
}

}  // namespace

void gapfa_append_edge_pair(BoundaryTrace* trace, const DisplaceMeshTriangle* t, int j) {
  const DisplaceMeshEdge* first = t->edge[(j + 1) % 3];
  const DisplaceMeshEdge* second = t->edge[j];
  if (trace->current->num != 0 && !touches(first, trace->end)) std::swap(first, second);
  gapfa_append_two_edges(trace, first, second);
}

void gapfa_append_two_edges(BoundaryTrace* trace, const DisplaceMeshEdge* first, const DisplaceMeshEdge* second) {
  const DisplaceMeshVertex* shared = touches(second, first->start) ? first->start : first->end;
  append_edge(trace, first);
  append_edge(trace, second);
  trace->end = other_end(second, shared);
}

const DisplaceMeshTriangle* gapfa_next_boundary_triangle(const DisplaceMeshTriangle* t, const DisplaceMeshEdge** e,
                                                         const DisplaceMeshVertex* v, std::uint32_t limit) {
  for (std::uint32_t step = 0; step <= limit; ++step) {
    DisplaceMeshEdge* g = other_edge_at(t, *e, v);
    if (g == nullptr) return nullptr;
    if (is_free(g, t)) {
      *e = g;
      return t;
    }
    t = across(g, t);
    *e = g;
  }
  return nullptr;
}

void gapfa_walk_boundary(BoundaryTrace* trace, const DisplaceMeshTriangle* t) {
  const std::uint32_t triangles = geozt_pool_count(&trace->mesh->triangles);
  const auto* edges = static_cast<const DisplaceMeshEdge* const*>(trace->current->ar);
  const DisplaceMeshEdge* e = edges[trace->current->num - 1];
  // Every step appends an edge, and a mesh has at most three per triangle.
  for (std::uint32_t steps = 0; steps < 3 * triangles; ++steps) {
    const DisplaceMeshEdge* free_edge = e;
    t = gapfa_next_boundary_triangle(t, &free_edge, trace->end, triangles);
    if (t == nullptr) return;
    const std::uint32_t i = triangle_index(trace, t);
    if (trace->visited[i] != 0) return;
    trace->visited[i] = 1;
    append_edge(trace, free_edge);
    trace->end = other_end(free_edge, trace->end);
    e = free_edge;
    const DisplaceMeshEdge* next = other_edge_at(t, e, trace->end);
    if (next != nullptr && is_free(next, t)) {
      append_edge(trace, next);
      trace->end = other_end(next, trace->end);
      e = next;
    }
  }
}

void gapfa_trace_boundary(BoundaryTrace* trace, const DisplaceMeshTriangle* t, std::uint32_t i) {
  int free_edges = 0;
  for (const DisplaceMeshEdge* e : t->edge) free_edges += is_free(e, t) ? 1 : 0;
  if (free_edges == 0) return;
  start_loop(trace);
  trace->visited[i] = 1;
  if (free_edges == 3) {
    for (const DisplaceMeshEdge* e : t->edge) append_edge(trace, e);
    ++trace->loop_number;
    return;
  }
  if (free_edges == 1) {
    for (int k = 0; k < 3; ++k)
      if (is_free(t->edge[k], t)) {
        append_edge(trace, t->edge[k]);
        // Walked against the triangle's run: the edge ends at corner k.
        trace->end = t->edge[k]->second_side == t ? t->edge[k]->start : t->edge[k]->end;
      }
  } else {
    int j = 0;
    while (!(is_free(t->edge[j], t) && is_free(t->edge[(j + 1) % 3], t))) ++j;
    gapfa_append_edge_pair(trace, t, j);
  }
  gapfa_walk_boundary(trace, t);
  ++trace->loop_number;
}

void gapfa_edge_loop_polyline(const VarArray* loop, CurveApprox* out) {
  out->points.num = 0;
  if (out->points.elsize == 0) geozt_vararray_init(&out->points, sizeof(ApproxPoint));
  out->new_loop = 1;
  const std::uint32_t n = loop->num;
  if (n == 0) return;
  const auto* edges = static_cast<const DisplaceMeshEdge* const*>(loop->ar);
  geozt_vararray_reserve(&out->points, n + 1);
  const LoopVertex* first = nullptr;
  for (std::uint32_t i = 0; i < n; ++i) {
    const DisplaceMeshEdge* e = edges[i];
    const DisplaceMeshEdge* f = edges[(i + 1) % n];
    const DisplaceMeshVertex* shared = touches(f, e->start) ? e->start : e->end;
    append_point(&out->points, *shared->vertex);
    if (i == 0) first = shared->vertex;
  }
  append_point(&out->points, *first);
}

void gapfa_boundary_polylines(const DisplaceSubdivision* record, const VarArray* patches, CurveApprox* out) {
  const TrimRegion* region = record->region;
  const ApproxRecord& a = record->approx;
  const bool refines = a.constants[0] > 0 || a.constants[1] > 0 || a.constants[2] > 0 || a.min_subdiv != 0 ||
                       a.max_subdiv != 0;
  if (!refines || patches->num == 0) return;
  const auto* mesh = geozt_vararray_at<DisplacePatchMesh>(patches, patches->num - 1);
  const std::uint32_t triangles = geozt_pool_count(&mesh->triangles);
  BoundaryTrace trace{};
  trace.mesh = mesh;
  trace.loop_count = region->loop_count;
  trace.visited = static_cast<std::uint8_t*>(zt_mem_int_allocate("", 0, triangles + 1));
  std::memset(trace.visited, 0, triangles + 1);
  trace.loops = static_cast<VarArray*>(zt_mem_int_allocate("", 0, sizeof(VarArray) * (region->loop_count + 1)));
  for (std::uint32_t k = 0; k <= region->loop_count; ++k) geozt_vararray_init(&trace.loops[k], sizeof(void*));
  for (std::uint32_t i = 0; i < triangles; ++i)
    if (trace.visited[i] == 0)
      gapfa_trace_boundary(&trace, static_cast<const DisplaceMeshTriangle*>(geozt_pool_element(&mesh->triangles, i)),
                           i);
  for (std::uint32_t k = 0; k < region->loop_count; ++k) gapfa_edge_loop_polyline(&trace.loops[k], &out[k]);
  for (std::uint32_t k = 0; k <= region->loop_count; ++k) geozt_vararray_free(&trace.loops[k]);
  zt_mem_int_release("", 0, trace.loops);
  zt_mem_int_release("", 0, trace.visited);
}
