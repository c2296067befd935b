// Refinement of a delaunay-style region's constrained triangulation after
// Ruppert's Delaunay refinement (Ruppert 1995): every constrained edge that a
// vertex encroaches (lies in its diametral circle) is split at its midpoint,
// then the triangles beyond the approximation's tolerances, and those below
// the grading angle, get their circumcentre inserted, worst first. A
// circumcentre that would encroach a constrained edge splits that edge
// instead. The splits an insertion causes follow from a stack; the mesh
// stays Delaunay by Lawson flips of unconstrained edges, and every changed
// triangle is re-keyed in the stage's queue.
#include <algorithm>

#include "gap/gapzt.h"
#include "gap/geote_delaunay.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "runtime/par.h"

namespace {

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

// The queue a stage keeps in order while it changes the mesh.
enum QueueMode { kNoQueue, kRefineQueue, kGradeQueue };

struct Refinement {
  LoopVertexPool** pool;
  const RegionSurface* surface;
  ChunkList** list;
  std::uint32_t inside, total, limit;
  VarArray stack;  // Pending: constrained edges that may be encroached
  const ApproxRecord* approx;
  const ApproxView* view;
  RefineQueue* queue;
  QueueMode mode;

  double scale() const { return surface->u_scale; }
  void push(MeshTriangle* t, int e) {
    geozt_vararray_reserve(&stack, 1);
    *geozt_vararray_at<Pending>(&stack, stack.num++) = {t, e};
  }
  void push_if_encroached(MeshTriangle* t, int e) {
    if (constrained(t, e) && encroaches(opposite(t, e), t->vertex[e], t->vertex[geote_next_edge(e)], scale())) push(t, e);
  }
};

bool live(const MeshTriangle* t) {
  return t != nullptr && geote_triangle_real(t) && (t->edge_flags & (kMeshOutside | kMeshGivenUp)) == 0;
}

// Re-keys a changed triangle; the angle error also reads the neighbours'
// normals, so with that criterion they are re-keyed too.
void changed(Refinement* r, MeshTriangle* t) {
  if (r->mode == kGradeQueue) {
    geote_grade_queue_update(r->queue, t);
    return;
  }
  if (r->mode != kRefineQueue) return;
  geote_queue_update(r->queue, t);
  if (r->approx->constants[2] <= 0) return;
  for (MeshTriangle* n : t->neighbour)
    if (live(n)) geote_queue_update(r->queue, n);
}

void give_up(Refinement* r, MeshTriangle* t) {
  t->edge_flags |= kMeshGivenUp;
  changed(r, t);
}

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
    changed(r, t);
    changed(r, q);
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
  for (MeshTriangle* x : {t, s, n, p2}) changed(r, x);
  MeshTriangle* first[4] = {s, t, p2, n};
  int edges[4] = {0, geote_prev_edge(edge), 0, geote_prev_edge(back)};
  legalize(r, first, edges, n_outside ? 2 : 4);
  // The halves themselves may be encroached from either side.
  for (MeshTriangle* x : {t, s, n, p2})
    for (int e = 0; e < 3; ++e)
      if (!outside(x) && (x->vertex[e] == p || x->vertex[geote_next_edge(e)] == p)) r->push_if_encroached(x, e);
  return collect_encroached_around(r, t, p);
}

// A vertex of the mesh at (u, v) of `at`, evaluated on the surface.
LoopVertex* new_vertex(Refinement* r, const LoopVertex& at) {
  LoopVertex* p = gapte_alloc_points(r->pool, 1);
  p->u = at.u;
  p->v = at.v;
  geote_eval_vertex(p, r->surface);
  return p;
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
      give_up(r, t);
      return 1;
    }
  return refine_split_edge(r, t, i, new_vertex(r, mid));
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
      if (!geote_triangle_real(t) || outside(t) || (t->edge_flags & kMeshGivenUp) != 0) continue;
      for (int i = 0; i < 3; ++i) {
        if (!constrained(t, i) || held(t, i) || !encroached(r, t, i)) continue;
        if (!split_segment_at_midpoint(r, t, i) || !split_encroached_pending(r)) return 0;
      }
    }
  }
  geozt_vararray_shrink(&r->stack);
  return 1;
}


// Splits t = (A, B, C) at p inside it: t's constrained bits of A-B and B-C
// move to the new triangles on those edges.
int refine_split_triangle(Refinement* r, MeshTriangle* t, LoopVertex* p) {
  std::uint8_t bits = t->edge_flags;
  MeshTriangle* a;
  MeshTriangle* b = geote_split_triangle_links(t, p, r->list, &a);
  if (b == nullptr) return 0;
  t->edge_flags = static_cast<std::uint8_t>(bits & ~3u);
  a->edge_flags |= bits & 1u;
  b->edge_flags |= bits & 2u;
  r->total += 2;
  r->inside += 2;
  for (MeshTriangle* x : {t, a, b}) changed(r, x);
  MeshTriangle* first[3] = {t, a, b};
  int edges[3] = {2, 0, 1};
  legalize(r, first, edges, 3);
  for (int k = 0; k < 3; ++k) r->push_if_encroached(first[k], edges[k]);
  return 1;
}

// The circumcentre of t in (u × s, v), false for a degenerate triangle.
bool circumcenter(const MeshTriangle* t, double s, LoopVertex* out) {
  const LoopVertex* a = t->vertex[0];
  double bu = (t->vertex[1]->u - a->u) * s, bv = t->vertex[1]->v - a->v;
  double cu = (t->vertex[2]->u - a->u) * s, cv = t->vertex[2]->v - a->v;
  double d = 2 * (bu * cv - bv * cu);
  if (d == 0) return false;
  double b2 = bu * bu + bv * bv, c2 = cu * cu + cv * cv;
  *out = LoopVertex{};
  out->u = a->u + (cv * b2 - bv * c2) / d / s;
  out->v = a->v + (bu * c2 - cu * b2) / d;
  return true;
}

bool in_parameter_range(const Refinement* r, const LoopVertex& m) {
  const SurfaceEvalRecord& e = r->surface->eval;
  return m.u >= e.params[0][0] && m.u <= e.params[0][e.counts[0] - 1] && m.v >= e.params[1][0] &&
         m.v <= e.params[1][e.counts[1] - 1];
}

// A constrained edge that m would encroach, searched from edge e of t
// across the unconstrained edges m encroaches; false for none.
bool find_encroached_edge(const Refinement* r, const LoopVertex& m, MeshTriangle* t, int e, int depth,
                          Pending* out) {
  const LoopVertex* a = t->vertex[e];
  const LoopVertex* b = t->vertex[geote_next_edge(e)];
  if (depth > 64 || !encroaches(&m, a, b, r->scale()) || held(t, e)) return false;
  MeshTriangle* n = t->neighbour[e];
  if (constrained(t, e)) {
    if ((t->edge_flags & kMeshGivenUp) != 0 || (n != nullptr && (n->edge_flags & kMeshGivenUp) != 0)) return false;
    if (live(t) || n == nullptr || !geote_triangle_real(n)) *out = {t, e};
    else *out = {n, geote_across_index(t, e)};
    return true;
  }
  if (n == nullptr || !geote_triangle_real(n)) return false;
  int j = geote_across_index(t, e);
  return find_encroached_edge(r, m, n, geote_next_edge(j), depth + 1, out) ||
         find_encroached_edge(r, m, n, geote_prev_edge(j), depth + 1, out);
}

bool on_edge(const LoopVertex& m, const MeshTriangle* w, int e) {
  const LoopVertex* a = w->vertex[e];
  const LoopVertex* b = w->vertex[geote_next_edge(e)];
  return geote_collinear(&m, a, b) && m.u >= std::min(a->u, b->u) && m.u <= std::max(a->u, b->u) &&
         m.v >= std::min(a->v, b->v) && m.v <= std::max(a->v, b->v);
}

// The constrained edge m would encroach; none when m lies on a constrained
// edge of w, which its insertion splits.
bool find_blocking_edge(const Refinement* r, const LoopVertex& m, MeshTriangle* w, Pending* out) {
  for (int e = 0; e < 3; ++e)
    if (constrained(w, e) && on_edge(m, w, e)) return false;
  for (int e = 0; e < 3; ++e)
    if (find_encroached_edge(r, m, w, e, 0, out)) return true;
  return false;
}

// Splits edge e of t at its midpoint unless it is held or the midpoint is
// a vertex. Result 1 split, 0 nothing, −1 failed.
int split_edge_at_midpoint(Refinement* r, MeshTriangle* t, int e) {
  if (held(t, e)) return 0;
  LoopVertex mid{};
  mid.u = 0.5 * (t->vertex[e]->u + t->vertex[geote_next_edge(e)]->u);
  mid.v = 0.5 * (t->vertex[e]->v + t->vertex[geote_next_edge(e)]->v);
  if (geote_point_at_vertex(&mid, t)) return 0;
  return refine_split_edge(r, t, e, new_vertex(r, mid)) ? 1 : -1;
}

// Where a circumcentre m of e may go: inside the parameter range, in a
// real inside triangle, off the held loop edges. Out: its triangle.
// The first two acceptance steps: the parameter range, then the surface
// point and the triangle holding m.
bool locate(Refinement* r, MeshTriangle* e, LoopVertex* m, MeshTriangle** w) {
  if (!in_parameter_range(r, *m)) return false;
  geote_eval_vertex(m, r->surface);
  *w = geote_locate_point(m, e, r->total);
  if (*w == nullptr) {
    zt_debug("point could not be located in triangulation");
    return false;
  }
  return true;
}

bool accept(Refinement* r, MeshTriangle* e, LoopVertex* m, MeshTriangle** w) {
  if (!locate(r, e, m, w)) return false;
  if (!geote_triangle_real(*w) || outside(*w)) return false;
  for (int k = 0; k < 3; ++k)
    if (held(*w, k) && geote_collinear(m, (*w)->vertex[k], (*w)->vertex[geote_next_edge(k)]) &&
        !geote_point_at_vertex(m, *w))
      return false;
  return true;
}

// The circumcentre m of e and its triangle w, when it can be placed.
bool place_circumcentre(Refinement* r, MeshTriangle* e, LoopVertex* m, MeshTriangle** w) {
  return circumcenter(e, r->scale(), m) && accept(r, e, m, w);
}

// A stage goes on until the job is aborted or the mesh has its maximum.
bool may_go_on(const Refinement* r) { return !zt_par_aborted() && r->inside < r->limit; }

// Inserts m (in w) for e, or the midpoint of the constrained edge m would
// encroach, then the splits that causes. Result 0 when a split failed.
int insert_point(Refinement* r, MeshTriangle* e, const LoopVertex& m, MeshTriangle* w) {
  if (geote_point_at_vertex(&m, w)) {
    give_up(r, e);
    return 1;
  }
  Pending blocking;
  if (find_blocking_edge(r, m, w, &blocking)) {
    int split = split_edge_at_midpoint(r, blocking.t, blocking.e);
    return split >= 0 && split_encroached_pending(r);
  }
  int done = -1;
  for (int k = 0; k < 3 && done < 0; ++k) {
    if (!geote_collinear(&m, w->vertex[k], w->vertex[geote_next_edge(k)])) continue;
    if (held(w, k)) {
      give_up(r, w);
      return 1;
    }
    done = refine_split_edge(r, w, k, new_vertex(r, m));
  }
  if (done < 0) done = refine_split_triangle(r, w, new_vertex(r, m));
  return done && split_encroached_pending(r);
}

// Every vertex of the inside triangles gets its surface point, which the
// measures read.
void evaluate_vertices(Refinement* r) {
  for (ChunkList* c = *r->list; c != nullptr; c = c->next) {
    auto* triangles = static_cast<MeshTriangle*>(c->elements);
    for (std::uint32_t k = 0; k < c->used; ++k)
      if (geote_triangle_real(&triangles[k]) && !outside(&triangles[k]))
        for (LoopVertex* v : triangles[k].vertex) geote_eval_vertex(v, r->surface);
  }
}

// Stage 2: the triangle beyond a tolerance by most gets its circumcentre,
// or its centroid when the circumcentre cannot be placed.
int refine_mesh(Refinement* r) {
  if (r->inside > r->limit) {
    zt_nwarning(99, "Maximum number of triangles exceeded before mesh refinement.");
    return 1;
  }
  evaluate_vertices(r);
  RefineQueue q;
  geote_fill_refine_buckets(&q, r->approx, r->surface, r->view, *r->list);
  r->queue = &q;
  r->mode = kRefineQueue;
  int ok = 1;
  // After a rejected circumcentre, later ones are only located and then
  // sent to the fallback, until a fallback point has been taken.
  bool fallback_pending = false;
  while (ok && may_go_on(r)) {
    MeshTriangle* e = geote_refine_top(&q);
    if (e == nullptr) break;
    std::uint32_t before = r->inside;
    LoopVertex m;
    MeshTriangle* w = nullptr;
    bool placed = circumcenter(e, r->scale(), &m);
    if (placed) placed = fallback_pending ? (locate(r, e, &m, &w), false) : accept(r, e, &m, &w);
    if (!placed) {
      fallback_pending = true;
      zt_debug("new point outside when splitting triangle %d %d", e->queue_bucket,
               static_cast<int>(q.bucket[e->queue_bucket].num - 1));
      LoopVertex samples[4];
      if (!geote_sample_points(samples, e, r->surface, 1)) {
        zt_debug("triangle too small or degenerate");
        give_up(r, e);
        continue;
      }
      fallback_pending = false;
      m = samples[3];
      w = e;
    }
    ok = insert_point(r, e, m, w);
    // Nothing changed for e: it leaves the queue so that the loop moves on.
    if (ok && r->inside == before && geote_refine_top(&q) == e) geote_heap_remove(&q, e);
  }
  if (r->inside >= r->limit) zt_nwarning(86, "triangle limit reached");
  r->queue = nullptr;
  r->mode = kNoQueue;
  geote_queue_free(&q);
  return ok;
}

// Stage 3: triangles with an angle below the grading angle (at most 30
// degrees) get their circumcentre, smallest angles first.
int grade_mesh(Refinement* r) {
  if (r->inside > r->limit) {
    zt_nwarning(90, "Maximum number of triangles exceeded before mesh grading.");
    return 1;
  }
  ApproxRecord grading = *r->approx;
  grading.constants[0] = grading.constants[1] = grading.constants[2] = 0;
  grading.grading = std::min(grading.grading, 30.0f);
  evaluate_vertices(r);
  GradeQueue q;
  geote_fill_grade_buckets(&q, &grading, r->surface, r->view, *r->list);
  const ApproxRecord* approx = r->approx;
  r->approx = &grading;
  r->queue = &q;
  r->mode = kGradeQueue;
  int ok = 1;
  while (ok && may_go_on(r)) {
    MeshTriangle* e = geote_grade_top(&q);
    if (e == nullptr) break;
    std::uint32_t before = r->inside;
    LoopVertex m;
    MeshTriangle* w = nullptr;
    if (!place_circumcentre(r, e, &m, &w)) {
      zt_debug("new point outside or duplicate when splitting triangle %d %d", e->queue_bucket,
               static_cast<int>(e->queue_index));
      give_up(r, e);
      continue;
    }
    ok = insert_point(r, e, m, w);
    if (ok && r->inside == before && geote_grade_top(&q) == e) geote_grade_pop(&q);
  }
  if (r->inside >= r->limit) zt_nwarning(91, "triangle limit reached");
  r->approx = approx;
  r->queue = nullptr;
  r->mode = kNoQueue;
  geote_queue_free(&q);
  return ok;
}

}  // namespace

int geote_refine_and_grade(LoopVertexPool** pool, const RegionSurface* surface, ChunkList** list,
                           const ApproxRecord* approx, const ObjectApproxContext* object) {
  ApproxView view{};
  if (object != nullptr) view = object->view;
  Refinement r{pool, surface, list, 0, 0, static_cast<std::uint32_t>(approx->max_triangles), {}, approx, &view,
               nullptr, kNoQueue};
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
  if (ok && !zt_par_aborted()) ok = refine_mesh(&r);
  if (ok && approx->grading > 0) ok = grade_mesh(&r);
  geozt_vararray_free(&r.stack);
  return ok;
}
