// Boundary polylines of triangulated regions: the loops of a region as the
// triangulation finally used them, with every point it inserted on them
// and their points in space, as closed polylines whose t is the running
// arc length. A region refined by displacement has its loops traced along
// the free edges of its refined mesh instead.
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

}  // namespace

void gapfa_trimloop_polyline(const TrimLoop* loop, CurveApprox* out) {
  out->points.num = 0;
  if (out->points.elsize == 0) geozt_vararray_init(&out->points, sizeof(ApproxPoint));
  geozt_vararray_reserve(&out->points, loop->count + 1);
  const LoopVertex* v = loop->first;
  for (std::uint32_t i = 0; i < loop->count && v != nullptr; ++i, v = v->links->next) append_point(&out->points, *v);
  if (loop->count != 0) append_point(&out->points, *loop->first);
}

void gapfa_loop_polylines(const TrimRegion* region, CurveApprox* out) {
  for (std::uint32_t k = 0; k < region->loop_count; ++k) {
    out[k].kind = k == 0 ? 0 : 1;
    out[k].new_loop = 1;
    gapfa_trimloop_polyline(&region->trim_loops[k], &out[k]);
  }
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
