// Refinement of a delaunay-style region's constrained triangulation: every
// constrained edge that a vertex encroaches (lies in its diametral circle)
// is split at its midpoint, and the splits it causes follow from a stack,
// as in Ruppert's refinement (Ruppert 1995). The mesh stays Delaunay by
// Lawson flips of unconstrained edges.
#include "gap/geote_delaunay.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "runtime/par.h"

namespace {

constexpr std::uint8_t kGivenUp = 0x80;
constexpr std::uint32_t kHoldMarks = LV_FIXED | LV_FIXED2;

bool outside(const MeshTriangle* t) { return (t->edge_flags & kMeshOutside) != 0; }
bool constrained(const MeshTriangle* t, int e) { return (t->edge_flags & (1u << e)) != 0; }
LoopVertex* opposite(const MeshTriangle* t, int e) { return t->vertex[geote_prev_edge(e)]; }

// Both ends hold (marks 2 or 4) and follow each other on their loop.
bool held(const MeshTriangle* t, int e) {
  const LoopVertex* a = t->vertex[e];
  const LoopVertex* b = t->vertex[geote_next_edge(e)];
  if (a == nullptr || b == nullptr || (a->flags & kHoldMarks) == 0 || (b->flags & kHoldMarks) == 0) return false;
  if (a->links == nullptr || b->links == nullptr) return false;
  return (a->links->next == b && b->links->prev == a) || (b->links->next == a && a->links->prev == b);
}

// p lies in or on the circle with diameter a–b in (u × u_scale, v).
bool encroaches(const LoopVertex* p, const LoopVertex* a, const LoopVertex* b, double s) {
  if (p == nullptr || a == nullptr || b == nullptr) return false;
  return (a->u - p->u) * s * (b->u - p->u) * s + (a->v - p->v) * (b->v - p->v) <= 0;
}

struct Pending {
  MeshTriangle* t;
  int e;
};

struct Refinement {
  LoopVertexPool** pool;
  const RegionSurface* surface;
  ChunkList** list;
  std::uint32_t inside, total, limit;
  VarArray stack;  // Pending: constrained edges that may be encroached

  double scale() const { return surface->u_scale; }
  void push(MeshTriangle* t, int e) {
    geozt_vararray_reserve(&stack, 1);
    *geozt_vararray_at<Pending>(&stack, stack.num++) = {t, e};
  }
  void push_if_encroached(MeshTriangle* t, int e) {
    if (constrained(t, e) && encroaches(opposite(t, e), t->vertex[e], t->vertex[geote_next_edge(e)], scale())) push(t, e);
  }
};

// Lawson flips of unconstrained edges; each flip brings the edges now
// opposite the new vertex and pushes constrained ones their vertex
// encroaches.
void legalize(Refinement* r, MeshTriangle* first[], const int edges[], int count) {
  VarArray pending;
  geozt_vararray_init(&pending, sizeof(Pending));
  for (int i = 0; i < count; ++i) {
    geozt_vararray_reserve(&pending, 1);
    *geozt_vararray_at<Pending>(&pending, pending.num++) = {first[i], edges[i]};
  }
  while (pending.num != 0) {
    Pending p = *geozt_vararray_at<Pending>(&pending, --pending.num);
    MeshTriangle* t = p.t;
    MeshTriangle* n = t != nullptr ? t->neighbour[p.e] : nullptr;
    if (n == nullptr || constrained(t, p.e) || !geote_triangle_real(t) || !geote_triangle_real(n) || outside(n))
      continue;
    int j = geote_across_index(t, p.e);
    if (!geote_incircle(t, n->vertex[geote_prev_edge(j)], r->scale())) continue;
    MeshTriangle* q = geote_flip_edge(t, p.e, 1);
    for (Pending next : {Pending{t, p.e}, Pending{q, geote_next_edge(j)}}) {
      MeshTriangle* across = next.t->neighbour[next.e];
      if (across != nullptr && outside(across)) continue;
      geozt_vararray_reserve(&pending, 1);
      *geozt_vararray_at<Pending>(&pending, pending.num++) = next;
    }
    r->push_if_encroached(t, p.e);
    r->push_if_encroached(t, geote_next_edge(p.e));
    r->push_if_encroached(q, j);
    r->push_if_encroached(q, geote_next_edge(j));
  }
  geozt_vararray_free(&pending);
}

// Pushes every constrained edge opposite p around p that p encroaches.
int collect_encroached_around(Refinement* r, MeshTriangle* t, LoopVertex* p) {
  int k = geote_vertex_slot(t, p);
  if (k < 0) {
    t = geote_locate_point_tolerant(p, t, r->total);
    if (t == nullptr) {
      zt_nwarning(94, "point could not be located in triangulation");
      return 0;
    }
    k = geote_vertex_slot(t, p);
    if (k < 0) return 0;
  }
  MeshTriangle* cur = t;
  for (std::uint32_t steps = 0; steps <= r->total; ++steps) {
    int e = geote_next_edge(k);
    if (!outside(cur) && geote_triangle_real(cur) && constrained(cur, e) &&
        encroaches(p, cur->vertex[e], cur->vertex[geote_next_edge(e)], r->scale()))
      r->push(cur, e);
    cur = cur->neighbour[k];
    if (cur == t) return 1;
    k = geote_vertex_slot(cur, p);
    if (k < 0) {
      zt_nwarning(100, "point could not be located in triangulation");
      return 0;
    }
  }
  return 1;
}

// Splits constrained edge `edge` of t at p: the halves stay constrained and
// the edges beyond t and its neighbour keep their bits.
int refine_split_edge(Refinement* r, MeshTriangle* t, int edge, LoopVertex* p) {
  MeshTriangle* n = t->neighbour[edge];
  int back = geote_across_index(t, edge);
  bool n_outside = outside(n);
  int r1 = geote_next_edge(edge), c1 = geote_next_edge(back);
  bool t_next = constrained(t, r1), n_next = constrained(n, c1), split = constrained(t, edge);
  MeshTriangle* s;
  MeshTriangle* p2 = geote_split_edge_links(t, edge, back, p, r->list, &s);
  if (p2 == nullptr) return 0;
  t->edge_flags = static_cast<std::uint8_t>(t->edge_flags & ~(1u << r1));
  n->edge_flags = static_cast<std::uint8_t>(n->edge_flags & ~(1u << c1));
  if (t_next) s->edge_flags |= 1;
  if (n_next) p2->edge_flags |= 1;
  if (split) {
    s->edge_flags |= 4;
    p2->edge_flags |= 4;
  }
  r->total += 2;
  r->inside += n_outside ? 1 : 2;
  MeshTriangle* first[4] = {s, t, p2, n};
  int edges[4] = {0, geote_prev_edge(edge), 0, geote_prev_edge(back)};
  legalize(r, first, edges, n_outside ? 2 : 4);
  // The halves themselves may be encroached from either side.
  for (MeshTriangle* x : {t, s, n, p2})
    for (int e = 0; e < 3; ++e)
      if (!outside(x) && (x->vertex[e] == p || x->vertex[geote_next_edge(e)] == p)) r->push_if_encroached(x, e);
  return collect_encroached_around(r, t, p);
}

// Splits edge i of t at its midpoint unless the midpoint would encroach one
// of t's other constrained edges: then t is given up. Result 0 on failure.
int split_segment_at_midpoint(Refinement* r, MeshTriangle* t, int i) {
  LoopVertex mid{};
  const LoopVertex* a = t->vertex[i];
  const LoopVertex* b = t->vertex[geote_next_edge(i)];
  mid.u = 0.5 * (a->u + b->u);
  mid.v = 0.5 * (a->v + b->v);
  for (int e : {geote_next_edge(i), geote_prev_edge(i)})
    if (constrained(t, e) && encroaches(&mid, t->vertex[e], t->vertex[geote_next_edge(e)], r->scale())) {
      t->edge_flags |= kGivenUp;
      return 1;
    }
  LoopVertex* p = gapte_alloc_points(r->pool, 1);
  p->u = mid.u;
  p->v = mid.v;
  geote_eval_vertex(p, r->surface);
  return refine_split_edge(r, t, i, p);
}

int split_encroached_pending(Refinement* r) {
  while (r->stack.num != 0 && r->inside + 1 < r->limit) {
    Pending p = *geozt_vararray_at<Pending>(&r->stack, --r->stack.num);
    MeshTriangle* t = p.t;
    if (outside(t) || !constrained(t, p.e) || held(t, p.e)) continue;
    if (!encroaches(opposite(t, p.e), t->vertex[p.e], t->vertex[geote_next_edge(p.e)], r->scale())) continue;
    if (!split_segment_at_midpoint(r, t, p.e)) return 0;
  }
  return 1;
}

bool encroached(const Refinement* r, const MeshTriangle* t, int i) {
  const LoopVertex* a = t->vertex[i];
  const LoopVertex* b = t->vertex[geote_next_edge(i)];
  if (encroaches(opposite(t, i), a, b, r->scale())) return true;
  const MeshTriangle* n = t->neighbour[i];
  if (n == nullptr || outside(n) || !geote_triangle_real(n)) return false;
  return encroaches(n->vertex[geote_prev_edge(geote_across_index(t, i))], a, b, r->scale());
}

// Stage 1: every encroached constrained edge of the triangles present at
// the start is split.
int split_encroached_edges(Refinement* r) {
  ChunkList* head = *r->list;
  for (ChunkList* c = head; c != nullptr; c = c->next) {
    auto* triangles = static_cast<MeshTriangle*>(c->elements);
    for (std::uint32_t k = 0; k < c->used && r->inside < r->limit; ++k) {
      MeshTriangle* t = &triangles[k];
      if (!geote_triangle_real(t) || outside(t) || (t->edge_flags & kGivenUp) != 0) continue;
      for (int i = 0; i < 3; ++i) {
        if (!constrained(t, i) || held(t, i) || !encroached(r, t, i)) continue;
        if (!split_segment_at_midpoint(r, t, i) || !split_encroached_pending(r)) return 0;
      }
    }
  }
  geozt_vararray_shrink(&r->stack);
  return 1;
}

}  // namespace

int geote_refine_and_grade(LoopVertexPool** pool, const RegionSurface* surface, ChunkList** list,
                           const ApproxRecord* approx) {
  Refinement r{pool, surface, list, 0, 0, static_cast<std::uint32_t>(approx->max_triangles), {}};
  for (ChunkList* c = *list; c != nullptr; c = c->next) {
    auto* triangles = static_cast<MeshTriangle*>(c->elements);
    for (std::uint32_t k = 0; k < c->used; ++k)
      r.inside += geote_triangle_real(&triangles[k]) && !outside(&triangles[k]);
    r.total += c->used;
  }
  if (approx->max_triangles < 0 || r.inside >= r.limit) {
    zt_nwarning(85, "Number of triangles exceeded before mesh refinement.");
    return 1;
  }
  geozt_vararray_init(&r.stack, sizeof(Pending));
  int ok = split_encroached_edges(&r);
  geozt_vararray_free(&r.stack);
  return ok;
}
