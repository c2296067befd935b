// The delaunay-style triangulation of one trimmed region: the mesh starts
// from the trimming loop's first three vertices, takes every loop, curve
// and special-point vertex by incremental insertion, then every loop and
// curve segment as a constraint edge, and the outside of the region is
// flooded. Delaunay geometry runs in (u × u_scale, v) so that parameter
// distances follow distances on the surface.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "gap/gapcu.h"
#include "gap/geost.h"
#include "gap/geote_delaunay.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/par.h"

namespace {

constexpr double kCollinear = 1e10;
constexpr double kScaleBand = 1.1;
constexpr double kTiny = 1e-9;

double cross_at(const LoopVertex* p, const LoopVertex* a, const LoopVertex* b) {
  return (a->u - p->u) * (b->v - p->v) - (a->v - p->v) * (b->u - p->u);
}
double manhattan(const LoopVertex* a, const LoopVertex* b) { return std::fabs(a->u - b->u) + std::fabs(a->v - b->v); }
bool equal(const LoopVertex* a, const LoopVertex* b) { return a->u == b->u && a->v == b->v; }
bool open_curve(const TrimLoop* c) { return (c->first->flags & LV_OPEN_CURVE) != 0; }

struct Mesh {
  RegionSurface* surface;
  ChunkList** list;
  std::uint32_t count;  // triangles made so far: the step limit of every walk
};

MeshTriangle* newest_first(ChunkList* list) {
  return list != nullptr && list->used != 0 ? static_cast<MeshTriangle*>(list->elements) : nullptr;
}

// The vertex of t that p coincides with by the per-vertex rules, or null.
LoopVertex* coincident_vertex(const LoopVertex* p, const MeshTriangle* t) {
  for (int k = 0; k < 3; ++k) {
    LoopVertex* v = t->vertex[k];
    if (v == nullptr) continue;
    if (equal(p, v)) return v;
    if (!geote_triangle_real(t)) continue;
    const LoopVertex* before = t->vertex[(k + 2) % 3];
    const LoopVertex* after = t->vertex[(k + 1) % 3];
    if (geote_collinear(p, before, v) && geote_collinear(p, v, after)) return v;
  }
  return nullptr;
}

bool within_edge(const LoopVertex* p, const LoopVertex* a, const LoopVertex* b) {
  return p->u >= std::fmin(a->u, b->u) && p->u <= std::fmax(a->u, b->u) && p->v >= std::fmin(a->v, b->v) &&
         p->v <= std::fmax(a->v, b->v);
}

// --- The start of the mesh ---

void link(MeshTriangle* t, MeshTriangle* a, MeshTriangle* b, MeshTriangle* c) {
  t->neighbour[0] = a, t->neighbour[1] = b, t->neighbour[2] = c;
}

int start_triangle(Mesh& m, LoopVertex* a, LoopVertex* b, LoopVertex* c) {
  MeshTriangle* t = geote_new_triangle(m.list, a, b, c);
  MeshTriangle* ha = t != nullptr ? geote_new_triangle(m.list, a, nullptr, b) : nullptr;
  MeshTriangle* hb = ha != nullptr ? geote_new_triangle(m.list, b, nullptr, c) : nullptr;
  MeshTriangle* hc = hb != nullptr ? geote_new_triangle(m.list, c, nullptr, a) : nullptr;
  if (hc == nullptr) return 0;
  link(t, ha, hb, hc);
  link(ha, hc, hb, t);
  link(hb, ha, hc, t);
  link(hc, hb, ha, t);
  return 1;
}

// Collinear first vertices: a closed ring of four hull triangles over the
// vertices sorted along the line. Out: the ring's triangles ending at the
// lowest and at the highest vertex.
int start_flat(Mesh& m, LoopVertex* a, LoopVertex* b, LoopVertex* c, bool along_u, MeshTriangle** low_end,
               MeshTriangle** high_end) {
  double LoopVertex::*axis = along_u ? &LoopVertex::u : &LoopVertex::v;
  LoopVertex *p = a, *q = b, *r = c;
  if (q->*axis < p->*axis) std::swap(p, q);
  if (r->*axis < q->*axis) std::swap(q, r);
  if (q->*axis < p->*axis) std::swap(p, q);
  MeshTriangle* s1 = geote_new_triangle(m.list, q, nullptr, p);
  MeshTriangle* s2 = s1 != nullptr ? geote_new_triangle(m.list, p, nullptr, q) : nullptr;
  MeshTriangle* s3 = s2 != nullptr ? geote_new_triangle(m.list, q, nullptr, r) : nullptr;
  MeshTriangle* s4 = s3 != nullptr ? geote_new_triangle(m.list, r, nullptr, q) : nullptr;
  if (s4 == nullptr) return 0;
  link(s1, s4, s2, s2);
  link(s2, s1, s3, s1);
  link(s3, s2, s4, s4);
  link(s4, s3, s1, s3);
  *low_end = s1;
  *high_end = s3;
  return 1;
}

// Appends x beyond the ring's end vertex: `end` = (y, null, e) is followed
// around the ring by (e, null, y). Result: the new end triangle, null
// without storage.
MeshTriangle* extend_flat(Mesh& m, MeshTriangle* end, LoopVertex* x) {
  LoopVertex* e = end->vertex[2];
  MeshTriangle* after = end->neighbour[1];
  MeshTriangle* u1 = geote_new_triangle(m.list, e, nullptr, x);
  MeshTriangle* u2 = u1 != nullptr ? geote_new_triangle(m.list, x, nullptr, e) : nullptr;
  if (u2 == nullptr) return nullptr;
  end->neighbour[1] = u1;
  link(u1, end, u2, u2);
  link(u2, u1, after, u1);
  after->neighbour[0] = u2;
  m.count += 2;
  return u1;
}

// --- Point insertion ---

enum Inserted { kFailed = 0, kInserted = 1, kAtVertex = 2 };

// Inserts p into the mesh from *start (in/out). Result: kInserted,
// kAtVertex (out `existing`: the vertex it coincides with, null when no
// per-vertex rule names one) or kFailed.
Inserted insert_point(Mesh& m, LoopVertex* p, LoopVertex** existing, MeshTriangle** start) {
  *existing = nullptr;
  MeshTriangle* t = geote_locate_point(p, *start, m.count);
  if (t == nullptr) return kFailed;
  if (geote_point_at_vertex(p, t)) {
    *existing = coincident_vertex(p, t);
    return kAtVertex;
  }
  geote_eval_vertex(p, m.surface);
  int edge = -1;
  if (geote_triangle_real(t)) {
    for (int e = 0; e < 3 && edge < 0; ++e)
      if (geote_collinear(p, t->vertex[e], t->vertex[(e + 1) % 3])) edge = e;
  } else if (geote_collinear(p, t->vertex[2], t->vertex[0]) && within_edge(p, t->vertex[2], t->vertex[0])) {
    edge = 2;
  }
  double s = m.surface->u_scale;
  int ok = edge >= 0 ? geote_split_edge(t, edge, geote_across_index(t, edge), p, m.list, s)
                     : geote_split_triangle(t, p, m.list, s);
  if (!ok) return kFailed;
  m.count += 2;
  *start = t;
  return kInserted;
}

// Inserts the vertices of one curve; the first curve starts the mesh.
int insert_curve_points(Mesh& m, TrimLoop* curve) {
  if (curve->count == 0) return 1;
  LoopVertex* v = curve->first;
  MeshTriangle* start = newest_first(*m.list);
  if (m.count == 0) {
    if (curve->count < 3) return 0;
    LoopVertex* a = v;
    LoopVertex* b = a->links->next;
    LoopVertex* c = b->links->next;
    for (LoopVertex* x : {a, b, c}) geote_eval_vertex(x, m.surface);
    if (cross_at(c, a, b) < 0) std::swap(a, c);
    m.count = 4;
    v = curve->first->links->next->links->next->links->next;
    if (std::fabs(cross_at(c, a, b)) * kCollinear >= manhattan(a, b)) {
      if (!start_triangle(m, a, b, c)) return 0;
    } else {
      bool along_u = std::fabs(a->u - b->u) >= std::fabs(a->v - b->v);
      MeshTriangle *low, *high;
      if (!start_flat(m, a, b, c, along_u, &low, &high)) return 0;
      double LoopVertex::*axis = along_u ? &LoopVertex::u : &LoopVertex::v;
      const LoopVertex* f = curve->first;
      const LoopVertex* g = f->links->next;
      for (; v != nullptr && v != curve->first && std::fabs(cross_at(v, f, g)) * kCollinear < manhattan(f, g);
           v = v->links->next) {
        MeshTriangle** end = v->*axis < low->vertex[2]->*axis ? &low : v->*axis > high->vertex[2]->*axis ? &high
                                                                                                           : nullptr;
        if (end == nullptr) break;  // between the ends: an ordinary edge split
        geote_eval_vertex(v, m.surface);
        *end = extend_flat(m, *end, v);
        if (*end == nullptr) return 0;
      }
    }
    start = newest_first(*m.list);
    if (v == nullptr || v == curve->first) return 1;
  }
  for (std::uint32_t i = 0; v != nullptr && i < curve->count; ++i, v = v->links->next) {
    if (i > 0 && v == curve->first) break;
    LoopVertex* existing;
    if (insert_point(m, v, &existing, &start) == kFailed) return 0;
  }
  return 1;
}

// --- Constraints ---

struct Exit {
  MeshTriangle* triangle;
  int edge;      // the edge opposite a the segment leaves through
  bool exists;   // a–b is an edge of `triangle`
  bool blocked;  // a vertex lies on the segment
};

// Where the segment a→b leaves a, turning around a from t.
bool segment_exit(LoopVertex* a, LoopVertex* b, MeshTriangle* t, std::uint32_t limit, Exit* out) {
  *out = {t, -1, false, false};
  MeshTriangle* cur = t;
  for (std::uint32_t steps = 0; steps <= limit + 1 && cur != nullptr; ++steps) {
    int k = geote_vertex_slot(cur, a);
    if (k < 0) return false;
    LoopVertex* s = cur->vertex[(k + 1) % 3];
    LoopVertex* p = cur->vertex[(k + 2) % 3];
    out->triangle = cur;
    if (s == b || p == b) {
      out->exists = true;
      return true;
    }
    if (s != nullptr && p != nullptr && cross_at(b, a, s) > 0 && cross_at(b, p, a) > 0) {
      out->edge = (k + 1) % 3;
      return true;
    }
    for (LoopVertex* x : {s, p}) {
      if (x == nullptr) continue;
      if (std::fabs(cross_at(x, a, b)) * kCollinear < manhattan(a, x) && within_edge(x, a, b)) {
        out->blocked = true;
        return false;
      }
    }
    cur = cur->neighbour[k];
    if (cur == t) return false;
  }
  return false;
}

MeshTriangle* triangle_with(ChunkList* list, const LoopVertex* v) {
  for (ChunkList* c = list; c != nullptr; c = c->next) {
    auto* triangles = static_cast<MeshTriangle*>(c->elements);
    for (std::uint32_t i = 0; i < c->used; ++i)
      for (const LoopVertex* x : triangles[i].vertex)
        if (x == v) return &triangles[i];
  }
  return nullptr;
}

// The triangle at mesh vertex v, found from `from`; null when v itself is
// not in the mesh (it coincided with a vertex of another curve).
MeshTriangle* holding(const LoopVertex* v, MeshTriangle* from, std::uint32_t limit) {
  MeshTriangle* t = geote_locate_point(v, from, limit);
  if (t == nullptr) return nullptr;
  for (const LoopVertex* x : t->vertex)
    if (x == v) return t;
  return nullptr;
}

// A segment that cannot be an edge: a special curve loses it; a loop that
// runs through another curve's vertex is refused.
int left_out(std::uint32_t kind) {
  if (kind == MESH_SPECIAL_EDGE) return 1;
  zt_nwarning(96, "intersecting or touching curves");
  return 0;
}

int insert_curve_constraints(Mesh& m, TrimLoop* curve, std::uint32_t kind, std::uint32_t limit) {
  if (curve->count < 2) return 1;
  MeshTriangle* t = triangle_with(*m.list, curve->first);
  if (t == nullptr && !left_out(kind)) return 0;
  std::uint32_t segments = open_curve(curve) ? curve->count - 1 : curve->count;
  LoopVertex* a = curve->first;
  for (std::uint32_t i = 0; i < segments; ++i, a = a->links->next) {
    LoopVertex* b = a->links->next;
    MeshTriangle* at_b = holding(b, t != nullptr ? t : newest_first(*m.list), m.count);
    Exit exit{};
    bool found = t != nullptr && at_b != nullptr && segment_exit(a, b, t, limit, &exit);
    if (!found) {
      if (!left_out(kind)) return 0;
      t = at_b;
      continue;
    }
    t = exit.triangle;
    if (exit.exists) geote_mark_constraint_edge(a, b, t, kind);
    else if (!geote_insert_constraint(a, b, &t, exit.edge, kind, m.surface->u_scale, limit)) return 0;
  }
  if (t == nullptr) return kind == MESH_SPECIAL_EDGE;
  return geote_mark_outside(curve->first, curve->first->links->next, t, kind, limit);
}

// --- C1-discontinuity lines ---

bool has_lines(const CellGrid* grid) { return grid != nullptr && grid->u_lines.num != 0 && grid->v_lines.num != 0; }
double along(const LoopVertex* v, int d) { return d == 0 ? v->u : v->v; }
const VarArray* lines_of(const CellGrid* grid, int d) { return d == 0 ? &grid->u_lines : &grid->v_lines; }

// The loop and curve vertices on discontinuity lines u = const (0, by u
// then v) and v = const (1, by v then u).
struct LineVertices {
  LoopVertex** items[2] = {nullptr, nullptr};
  std::uint32_t count[2] = {0, 0};
  LineVertices() = default;
  LineVertices(const LineVertices&) = delete;
  LineVertices& operator=(const LineVertices&) = delete;
  ~LineVertices() { release(); }
  void release() {
    for (LoopVertex**& a : items) {
      zt_mem_int_release("", 0, a);
      a = nullptr;
    }
  }
};

template <typename Visit>
void for_each_curve_vertex(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                           std::uint32_t special_count, Visit visit) {
  for (TrimLoop* group : {trims, specials}) {
    std::uint32_t n = group == trims ? trim_count : special_count;
    for (std::uint32_t l = 0; l < n; ++l) {
      LoopVertex* v = group[l].first;
      for (std::uint32_t i = 0; i < group[l].count && v != nullptr; ++i, v = v->links->next) visit(v);
    }
  }
}

void sort_line_vertices(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count,
                        LineVertices* out) {
  std::uint64_t total = 0;
  for_each_curve_vertex(trims, trim_count, specials, special_count, [&](LoopVertex*) { ++total; });
  for (LoopVertex**& a : out->items)
    a = static_cast<LoopVertex**>(zt_mem_int_allocate("", 0, (total + 1) * sizeof(LoopVertex*)));
  for_each_curve_vertex(trims, trim_count, specials, special_count, [&](LoopVertex* v) {
    if ((v->flags & LV_U_SEAM) != 0) out->items[0][out->count[0]++] = v;
    if ((v->flags & LV_V_SEAM) != 0) out->items[1][out->count[1]++] = v;
  });
  for (int d = 0; d < 2; ++d)
    std::sort(out->items[d], out->items[d] + out->count[d], [d](const LoopVertex* a, const LoopVertex* b) {
      return along(a, d) < along(b, d) || (along(a, d) == along(b, d) && along(a, 1 - d) < along(b, 1 - d));
    });
}

// Entries the chains of both directions can take: per chained line a point
// at each line of the other direction from the third on and a separator,
// and every sorted line vertex once.
std::uint64_t chain_bound(const CellGrid* grid, const LineVertices& sorted) {
  std::uint64_t bound = std::uint64_t{sorted.count[0]} + sorted.count[1];
  for (int d = 0; d < 2; ++d) {
    std::int64_t lines = lines_of(grid, d)->num, other = lines_of(grid, 1 - d)->num;
    if (lines > 4) bound += std::uint64_t(lines - 4) * std::uint64_t(std::max<std::int64_t>(other - 2, 0) + 1);
  }
  return bound;
}

struct Chains {
  LoopVertex** items;
  std::uint32_t fill;
};

// The chain of every flagged line of direction d from the third to the
// third-last: its crossings with the other direction's lines from the third
// on, inserted as points, with the curve vertices that lie on it.
int line_chain(Mesh& m, int d, const CellGrid* grid, const LineVertices& sorted, Chains* chains,
               LoopVertexPool** pool, MeshTriangle** start) {
  const VarArray* lines = lines_of(grid, d);
  const VarArray* other = lines_of(grid, 1 - d);
  if (lines->num <= 4) return 1;
  LoopVertex* const* on_line = sorted.items[d];
  std::uint32_t count = sorted.count[d], next = 0;
  LoopVertex* spare = nullptr;
  for (std::uint32_t i = 2; i + 3 <= lines->num; ++i) {
    const GridLine* line = geozt_vararray_at<GridLine>(lines, i);
    if (line->discontinuity != 0) {
      double x = line->value;
      while (next < count && along(on_line[next], d) < x) ++next;
      for (std::uint32_t j = 2; other->num > 2 && j < other->num; ++j) {
        double y = geozt_vararray_at<GridLine>(other, j)->value;
        if (spare == nullptr) spare = gapte_alloc_points(pool, 1);
        spare->u = d == 0 ? x : y;
        spare->v = d == 0 ? y : x;
        spare->flags = d == 0 ? LV_U_SEAM : LV_V_SEAM;
        LoopVertex* existing;
        Inserted result = insert_point(m, spare, &existing, start);
        if (result == kFailed) return 0;
        if (result == kAtVertex) {
          // A point at a vertex no rule names adds nothing to the chain.
          if (existing == nullptr) continue;
          chains->items[chains->fill++] = existing;
          if (next < count && on_line[next] == existing) ++next;
          continue;
        }
        while (next < count && along(on_line[next], d) == x && along(on_line[next], 1 - d) < y)
          chains->items[chains->fill++] = on_line[next++];
        chains->items[chains->fill++] = spare;
        spare = nullptr;
      }
    }
    chains->items[chains->fill++] = nullptr;
  }
  return 1;
}

// The pieces of the discontinuity lines between their points become
// constraint edges of kind 3.
int insert_discontinuity_edges(Mesh& m, const CellGrid* grid, LineVertices* sorted, LoopVertexPool** pool) {
  if (!has_lines(grid)) return 1;
  std::uint64_t bound = chain_bound(grid, *sorted);
  Chains chains{static_cast<LoopVertex**>(zt_mem_int_allocate("", 0, (bound + 1) * sizeof(LoopVertex*))), 0};
  MeshTriangle* start = newest_first(*m.list);
  int ok = line_chain(m, 0, grid, *sorted, &chains, pool, &start) &&
           line_chain(m, 1, grid, *sorted, &chains, pool, &start);
  assert(chains.fill <= bound);
  sorted->release();
  MeshTriangle* t = newest_first(*m.list);
  for (std::uint32_t k = 1; ok && k < chains.fill; ++k) {
    LoopVertex* a = chains.items[k - 1];
    LoopVertex* b = chains.items[k];
    if (a == nullptr || b == nullptr) continue;
    MeshTriangle* at_a = holding(a, t, m.count);
    if (at_a == nullptr) continue;
    Exit exit{};
    bool found = segment_exit(a, b, at_a, m.count, &exit);
    if (exit.blocked) continue;
    t = exit.triangle;
    if (found && exit.exists) {
      geote_mark_constraint_edge(a, b, t, MESH_SPECIAL_EDGE);
    } else if (!found || !geote_insert_constraint(a, b, &t, exit.edge, MESH_SPECIAL_EDGE, m.surface->u_scale,
                                                  m.count)) {
      zt_nwarning(107, "insertion of edge along C1-discontinuity failed; region skipped");
      ok = 0;
    }
  }
  zt_mem_int_release("", 0, chains.items);
  return ok;
}

int cut_at_lines(CellGrid* grid, LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop* trims,
                 std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count) {
  for (std::uint32_t i = 0; i < trim_count; ++i)
    if (!gapte_insert_loop_in_grid(grid, nullptr, nullptr, vertices, links, &trims[i], i == 0 ? LV_TRIM : LV_HOLE))
      return 0;
  for (std::uint32_t i = 0; i < special_count; ++i)
    if (!gapte_insert_loop_in_grid(grid, nullptr, nullptr, vertices, links, &specials[i], LV_SPECIAL_CURVE))
      return 0;
  return 1;
}

}  // namespace

double geote_uscale_factor(const SurfaceEvalRecord* e) {
  std::uint32_t nu = e->counts[0], nv = e->counts[1];
  std::uint32_t per_row = (nu - 1) * e->degree[0] + 1, rows = (nv - 1) * e->degree[1] + 1;
  auto length = [&](std::uint32_t i, std::uint32_t j) {
    double d2 = 0;
    for (int c = 0; c < 3; ++c) d2 += (e->coords[c][j] - e->coords[c][i]) * (e->coords[c][j] - e->coords[c][i]);
    return std::sqrt(d2);
  };
  double along_u = 0, along_v = 0;
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t k = 0; k + 1 < per_row; ++k) along_u += length(r * per_row + k, r * per_row + k + 1);
  for (std::uint32_t k = 0; k < per_row; ++k)
    for (std::uint32_t r = 0; r + 1 < rows; ++r) along_v += length(r * per_row + k, (r + 1) * per_row + k);
  double lu = nu > 1 ? along_u / (double(rows) * (nu - 1)) : 0;
  double lv = nv > 1 ? along_v / (double(per_row) * (nv - 1)) : 0;
  double g = lu > 0 ? lv / lu : lv;
  if (lu <= kTiny || g <= kTiny) return 1;
  double u_range = e->params[0][nu - 1] - e->params[0][0];
  double v_range = e->params[1][nv - 1] - e->params[1][0];
  if (nv <= 1 || u_range <= 0) return 1;
  double t = (double(nu - 1) * v_range) / (double(nv - 1) * u_range);
  if (!(t > 0)) return 1;
  double f = t / g;
  return f > kScaleBand || f < 1 / kScaleBand ? f : 1;
}

int geote_delaunay_region(LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop* trims,
                          std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count,
                          LoopVertex* points, std::uint32_t point_count, const SceneSurface* surface,
                          const double* scalars, ChunkList** out, const ApproxRecord* approx, CellGrid* grid,
                          ObjectApproxContext* object) {
  RegionSurface rs;
  gapcu_init_surface_eval(&rs.eval, surface, scalars, nullptr);
  rs.u_scale = geote_uscale_factor(&rs.eval);
  LineVertices sorted;
  if (has_lines(grid)) {
    if (!cut_at_lines(grid, vertices, links, trims, trim_count, specials, special_count)) return 0;
    sort_line_vertices(trims, trim_count, specials, special_count, &sorted);
  }
  Mesh m{&rs, out, 0};
  for (std::uint32_t i = 0; i < trim_count; ++i) insert_curve_points(m, &trims[i]);
  for (std::uint32_t i = 0; i < special_count; ++i) insert_curve_points(m, &specials[i]);
  if (m.count == 0) return 0;
  for (std::uint32_t i = 0; i < point_count; ++i) {
    MeshTriangle* start = newest_first(*out);
    LoopVertex* existing;
    insert_point(m, &points[i], &existing, &start);
  }
  if (!insert_discontinuity_edges(m, grid, &sorted, vertices)) return 0;
  std::uint32_t limit = m.count;
  for (std::uint32_t i = 0; i < trim_count; ++i)
    if (!insert_curve_constraints(m, &trims[i], i == 0 ? MESH_TRIM_EDGE : MESH_HOLE_EDGE, limit)) return 0;
  for (std::uint32_t i = 0; i < special_count; ++i)
    if (!insert_curve_constraints(m, &specials[i], MESH_SPECIAL_EDGE, limit)) return 0;
  geote_finish_edge_kinds(*out);
  if (zt_par_aborted()) return 1;
  return geote_refine_and_grade(vertices, &rs, out, approx, object);
}
