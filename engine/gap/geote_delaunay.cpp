// The mesh operations of the constrained Delaunay triangulation: point
// location by a straight walk, vertex insertion into a triangle or onto an
// edge with Lawson's edge legalisation (Lawson 1977), hull growth around
// the ring of hull triangles, constraint edges by retriangulating the
// cavity they cross with ears on both sides (Anglada 1997), and the flood
// that marks the triangles outside the region. Deep walks run on explicit
// stacks so that no depth grows with the mesh.
#include <cassert>
#include <cmath>

#include "gap/geoco.h"
#include "gap/geote_delaunay.h"
#include "runtime/mem.h"

namespace {

constexpr double kCollinear = 1e10;
constexpr double kIncircle = 1e-9;
constexpr double kPi = 3.141592653589793;


// (a − p) × (b − p): positive when p lies left of a→b.
double orient(const LoopVertex* p, const LoopVertex* a, const LoopVertex* b) {
  return (a->u - p->u) * (b->v - p->v) - (a->v - p->v) * (b->u - p->u);
}
bool outside(const MeshTriangle* t) { return (t->edge_flags & kMeshOutside) != 0; }

// The triangle x's edge a→b faces `to` now. (Edges are told by their
// vertices: in a flat ring two hull triangles share two edges.)
void relink(MeshTriangle* x, const LoopVertex* a, const LoopVertex* b, MeshTriangle* to) {
  if (x == nullptr) return;
  for (int k = 0; k < 3; ++k)
    if (x->vertex[k] == a && x->vertex[geote_next_edge(k)] == b) x->neighbour[k] = to;
}
std::uint32_t kind_of(const MeshTriangle* t, int e) { return (t->edge_flags >> (2 * e)) & 3u; }
void set_kind(MeshTriangle* t, int e, std::uint32_t kind) {
  t->edge_flags = static_cast<std::uint8_t>((t->edge_flags & ~(3u << (2 * e))) | (kind << (2 * e)));
}

MeshTriangle* new_triangle(ChunkList** list, LoopVertex* a, LoopVertex* b, LoopVertex* c) {
  MeshTriangle* t = geote_new_triangle(list, a, b, c);
  if (t != nullptr) {
    t->queue_index = 0;
    t->queue_bucket = kMeshNoBucket;
  }
  return t;
}

// A growable stack of (triangle, edge) pairs with room for the common case
// on the call's own stack.
class EdgeStack {
 public:
  EdgeStack() = default;
  EdgeStack(const EdgeStack&) = delete;
  EdgeStack& operator=(const EdgeStack&) = delete;
  ~EdgeStack() {
    if (items_ != local_) zt_mem_int_release("", 0, items_);
  }
  void push(MeshTriangle* t, int e) {
    if (size_ == capacity_) grow();
    items_[size_++] = {t, e};
  }
  bool pop(MeshTriangle** t, int* e) {
    if (size_ == 0) return false;
    --size_;
    *t = items_[size_].t;
    *e = items_[size_].e;
    return true;
  }

 private:
  struct Item {
    MeshTriangle* t;
    int e;
  };
  void grow() {
    std::uint32_t capacity = capacity_ * 2;
    auto* items = static_cast<Item*>(zt_mem_int_allocate("", 0, capacity * sizeof(Item)));
    for (std::uint32_t i = 0; i < size_; ++i) items[i] = items_[i];
    if (items_ != local_) zt_mem_int_release("", 0, items_);
    items_ = items;
    capacity_ = capacity;
  }
  Item local_[64];
  Item* items_ = local_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 64;
};

MeshTriangle* flip(MeshTriangle* t, int a) { return geote_flip_edge(t, a, 0); }

}  // namespace

MeshTriangle* geote_flip_edge(MeshTriangle* t, int a, int one_bit) {
  MeshTriangle* q = t->neighbour[a];
  int j = geote_across_index(t, a);
  int a2 = geote_prev_edge(a), j2 = geote_prev_edge(j);
  LoopVertex* va = t->vertex[a];
  LoopVertex* vb = t->vertex[geote_next_edge(a)];
  LoopVertex* c = t->vertex[a2];
  LoopVertex* d = q->vertex[j2];
  MeshTriangle* t_ca = t->neighbour[a2];
  MeshTriangle* q_db = q->neighbour[j2];
  auto get = [one_bit](const MeshTriangle* x, int e) {
    return one_bit ? (x->edge_flags >> e) & 1u : kind_of(x, e);
  };
  auto put = [one_bit](MeshTriangle* x, int e, std::uint32_t k) {
    if (!one_bit) return set_kind(x, e, k);
    x->edge_flags = static_cast<std::uint8_t>((x->edge_flags & ~(1u << e)) | (k << e));
  };
  std::uint32_t k_ca = get(t, a2), k_db = get(q, j2);
  t->vertex[a] = d;
  q->vertex[j] = c;
  t->neighbour[a] = q_db;
  t->neighbour[a2] = q;
  q->neighbour[j] = t_ca;
  q->neighbour[j2] = t;
  relink(q_db, vb, d, t);
  relink(t_ca, va, c, q);
  put(t, a, k_db);
  put(t, a2, 0);
  put(q, j, k_ca);
  put(q, j2, 0);
  return q;
}

namespace {

// Lawson legalisation: each pending edge (opposite the new vertex) whose
// neighbour's far vertex lies in the triangle's circumcircle is flipped,
// and the two edges now opposite the new vertex follow.
void legalize(EdgeStack* pending, double u_scale) {
  MeshTriangle* t;
  int e;
  while (pending->pop(&t, &e)) {
    if (t == nullptr) continue;
    MeshTriangle* n = t->neighbour[e];
    if (n == nullptr || !geote_triangle_real(t) || !geote_triangle_real(n) || outside(t) || outside(n)) continue;
    int j = geote_across_index(t, e);
    if (!geote_incircle(t, n->vertex[geote_prev_edge(j)], u_scale)) continue;
    MeshTriangle* q = flip(t, e);
    pending->push(t, e);
    pending->push(q, geote_next_edge(j));
  }
}

// Grows the hull from the hull triangle `cur` = (p, null, x) (forward) or
// (x, null, p) (backward) while p sees the next hull edge from outside.
void extend_hull(MeshTriangle* cur, LoopVertex* p, bool forward, EdgeStack* pending) {
  for (;;) {
    MeshTriangle* next = cur->neighbour[forward ? 1 : 0];
    if (next == nullptr || geote_triangle_real(next) || geote_vertex_slot(next, p) >= 0) return;
    LoopVertex* x = forward ? cur->vertex[2] : cur->vertex[0];
    LoopVertex* z = forward ? next->vertex[2] : next->vertex[0];
    double side = forward ? orient(p, z, x) : orient(p, x, z);
    if (side <= 0) return;
    if ((x->u == p->u && p->u == z->u) || (x->v == p->v && p->v == z->v)) return;
    MeshTriangle* across_next = next->neighbour[2];
    MeshTriangle* across_cur = cur->neighbour[2];
    MeshTriangle* ring = cur->neighbour[forward ? 0 : 1];
    if (forward) {
      relink(ring, nullptr, p, next);
      relink(across_next, x, z, cur);
      // cur becomes the real (z, x, p), next the hull (p, null, z).
      cur->vertex[0] = z, cur->vertex[1] = x, cur->vertex[2] = p;
      cur->neighbour[0] = across_next, cur->neighbour[1] = across_cur, cur->neighbour[2] = next;
      next->vertex[0] = p, next->vertex[2] = z;
      next->neighbour[0] = ring, next->neighbour[2] = cur;
    } else {
      relink(ring, p, nullptr, next);
      relink(across_next, z, x, cur);
      // cur becomes the real (x, z, p), next the hull (z, null, p).
      cur->vertex[0] = x, cur->vertex[1] = z, cur->vertex[2] = p;
      cur->neighbour[0] = across_next, cur->neighbour[1] = next, cur->neighbour[2] = across_cur;
      next->vertex[0] = z, next->vertex[2] = p;
      next->neighbour[1] = ring, next->neighbour[2] = cur;
    }
    pending->push(cur, 0);
    cur = next;
  }
}

double scaled_angle(const LoopVertex* v, const LoopVertex* a, const LoopVertex* b, double s) {
  double au = (a->u - v->u) * s, av = a->v - v->v, bu = (b->u - v->u) * s, bv = b->v - v->v;
  double la = std::sqrt(au * au + av * av), lb = std::sqrt(bu * bu + bv * bv);
  if (la == 0 || lb == 0) return 0;
  double c = (au * bu + av * bv) / (la * lb);
  return std::acos(c < -1 ? -1 : c > 1 ? 1 : c);
}

// Whether flipping edge a of t (a strictly convex quad) makes its smallest
// angle larger, or the angles opposite the edge exceed pi.
bool flip_improves_angles(const MeshTriangle* t, int a, double s) {
  const MeshTriangle* n = t->neighbour[a];
  int j = geote_across_index(t, a);
  const LoopVertex* A = t->vertex[a];
  const LoopVertex* B = t->vertex[geote_next_edge(a)];
  const LoopVertex* C = t->vertex[geote_prev_edge(a)];
  const LoopVertex* D = n->vertex[geote_prev_edge(j)];
  if (!(orient(D, B, C) > 0 && orient(D, A, C) < 0)) return false;
  if (scaled_angle(C, A, B, s) + scaled_angle(D, B, A, s) > kPi) return true;
  double w = std::fmin(std::fmin(scaled_angle(C, D, A, s), scaled_angle(C, D, B, s)),
                       std::fmin(scaled_angle(D, C, A, s), scaled_angle(D, C, B, s)));
  double present = std::fmin(std::fmin(scaled_angle(A, B, C, s), scaled_angle(A, B, D, s)),
                             std::fmin(scaled_angle(B, A, C, s), scaled_angle(B, A, D, s)));
  return w > present;
}

// Flips free edges between real triangles while that improves the angles,
// going on with the two outer edges each flip brings in.
void improve_edges(EdgeStack* pending, double s, std::uint32_t limit) {
  MeshTriangle* t;
  int e;
  std::uint64_t steps = 0;
  while (pending->pop(&t, &e) && ++steps <= 2ull * limit + 16) {
    MeshTriangle* n = t->neighbour[e];
    if (n == nullptr || !geote_triangle_real(t) || !geote_triangle_real(n) || kind_of(t, e) != 0) continue;
    if (!flip_improves_angles(t, e, s)) continue;
    int j = geote_across_index(t, e);
    MeshTriangle* q = flip(t, e);
    pending->push(t, e);
    pending->push(q, j);
  }
}

// --- Constraint insertion ---

// A growable array, released on every path.
template <typename T>
struct Growing {
  T* items = nullptr;
  std::uint32_t count = 0, capacity = 0;
  Growing() = default;
  Growing(const Growing&) = delete;
  Growing& operator=(const Growing&) = delete;
  ~Growing() { zt_mem_int_release("", 0, items); }
  void push(const T& x) {
    if (count == capacity) {
      capacity = capacity == 0 ? 16 : capacity * 2;
      items = static_cast<T*>(zt_mem_int_reallocate("", 0, items, capacity * sizeof(T)));
    }
    items[count++] = x;
  }
};
using TriangleArray = Growing<MeshTriangle*>;

// One outer edge of the cavity, in the chain's direction from a to b: the
// triangle beyond it (which runs it from→to on the left chain, to→from on
// the right) and its kind.
struct ChainEdge {
  LoopVertex* from;
  LoopVertex* to;
  MeshTriangle* outer;
  std::uint32_t kind;
};
using Chain = Growing<ChainEdge>;

// The outer triangle's edge u→w faces `x` now.
void link_outer(MeshTriangle* outer, const LoopVertex* u, const LoopVertex* w, MeshTriangle* x) {
  if (outer == nullptr) return;
  for (int s = 0; s < 3; ++s)
    if (outer->vertex[s] == u && outer->vertex[geote_next_edge(s)] == w) outer->neighbour[s] = x;
}

ChainEdge chain_edge(MeshTriangle* t, int slot, bool left) {
  LoopVertex* a = t->vertex[slot];
  LoopVertex* b = t->vertex[geote_next_edge(slot)];
  // The cavity runs left-chain edges to→from and right-chain edges from→to.
  return left ? ChainEdge{b, a, t->neighbour[slot], kind_of(t, slot)}
              : ChainEdge{a, b, t->neighbour[slot], kind_of(t, slot)};
}

// Cuts ears off one side of the cavity until the segment is its one edge.
// Result: the triangle on the segment (or the outer one when the side was
// a single edge), null when the cuts exceed the limit.
MeshTriangle* fill_cavity(Chain* chain, bool left, TriangleArray* pool, std::uint32_t* used, std::uint64_t* steps,
                          std::uint64_t limit, TriangleArray* made) {
  while (chain->count > 1) {
    bool cut = false;
    for (std::uint32_t i = 0; i + 1 < chain->count && !cut; ++i) {
      if (++*steps >= limit) return nullptr;
      ChainEdge& e0 = chain->items[i];
      ChainEdge& e1 = chain->items[i + 1];
      if (e0.outer != nullptr && e0.outer == e1.outer) continue;
      LoopVertex *I = e0.from, *J = e0.to, *K = e1.to;
      bool ccw = left ? orient(J, I, K) > 0 : orient(K, I, J) > 0;
      if (!ccw || *used == pool->count) continue;
      MeshTriangle* x = pool->items[(*used)++];
      if (left) {
        // (I, K, J): edge 1 K→J and edge 2 J→I lie on the chain.
        x->vertex[0] = I, x->vertex[1] = K, x->vertex[2] = J;
        x->neighbour[0] = nullptr, x->neighbour[1] = e1.outer, x->neighbour[2] = e0.outer;
        set_kind(x, 1, e1.kind);
        set_kind(x, 2, e0.kind);
        link_outer(e1.outer, J, K, x);
        link_outer(e0.outer, I, J, x);
      } else {
        // (I, J, K): edge 0 I→J and edge 1 J→K lie on the chain.
        x->vertex[0] = I, x->vertex[1] = J, x->vertex[2] = K;
        x->neighbour[0] = e0.outer, x->neighbour[1] = e1.outer, x->neighbour[2] = nullptr;
        set_kind(x, 0, e0.kind);
        set_kind(x, 1, e1.kind);
        link_outer(e0.outer, J, I, x);
        link_outer(e1.outer, K, J, x);
      }
      made->push(x);
      e0 = {I, K, x, 0};
      for (std::uint32_t k = i + 1; k + 1 < chain->count; ++k) chain->items[k] = chain->items[k + 1];
      --chain->count;
      cut = true;
    }
    if (!cut && ++*steps >= limit) return nullptr;
  }
  return chain->items[0].outer;
}

// Walks the segment a→b from t across `edge`, marking the crossed
// triangles. Result: true when it reached a triangle holding b.
bool walk_segment(const LoopVertex* a, const LoopVertex* b, MeshTriangle* t, int edge, std::uint32_t limit,
                  TriangleArray* crossed, Growing<int>* entries) {
  t->edge_flags |= kMeshCrossed;
  crossed->push(t);
  MeshTriangle* cur = t;
  int exit = edge;
  for (std::uint32_t depth = 0; depth < limit; ++depth) {
    MeshTriangle* n = cur->neighbour[exit];
    if (n == nullptr) return false;
    int j = geote_across_index(cur, exit);
    n->edge_flags |= kMeshCrossed;
    crossed->push(n);
    entries->push(j);
    if (geote_vertex_slot(n, b) >= 0) return true;
    if (!geote_triangle_real(n)) return false;
    const LoopVertex* p = n->vertex[geote_next_edge(j)];
    const LoopVertex* q = n->vertex[geote_prev_edge(j)];
    exit = geoco_segments_intersect(a->u, a->v, b->u, b->v, p->u, p->v, q->u, q->v) ? geote_next_edge(j) : geote_prev_edge(j);
    cur = n;
  }
  return false;
}

}  // namespace

int geote_across_index(const MeshTriangle* t, int e) {
  const MeshTriangle* n = t->neighbour[e];
  if (n == nullptr) return -1;
  const LoopVertex* a = t->vertex[e];
  const LoopVertex* b = t->vertex[geote_next_edge(e)];
  for (int k = 0; k < 3; ++k)
    if (n->vertex[k] == b && n->vertex[geote_next_edge(k)] == a) return k;
  return -1;
}

void geote_eval_vertex(LoopVertex* p, const RegionSurface* surface) {
  if ((p->flags & LV_XYZ_VALID) != 0) return;
  double uv[2] = {p->u, p->v};
  double out[3];
  std::uint32_t segment[2] = {0, 0};
  const SurfaceEvalRecord& e = surface->eval;
  geoev_eval_surface(uv, out, e.coords, e.rational, e.degree, e.params, e.counts, segment);
  p->x = out[0], p->y = out[1], p->z = out[2];
  p->flags |= LV_XYZ_VALID;
}

int geote_collinear(const LoopVertex* p, const LoopVertex* a, const LoopVertex* b) {
  return std::fabs(orient(p, a, b)) * kCollinear < std::fabs(a->u - b->u) + std::fabs(a->v - b->v);
}

MeshTriangle* geote_locate_point(const LoopVertex* p, MeshTriangle* start, std::uint32_t limit) {
  MeshTriangle* t = start;
  for (std::uint32_t steps = 0;;) {
    if (!geote_triangle_real(t)) {
      if (orient(p, t->vertex[2], t->vertex[0]) > 0) return t;
      t = t->neighbour[2];
      if (!geote_triangle_real(t)) return t;
    }
    double s0 = orient(p, t->vertex[0], t->vertex[1]);
    double s1 = orient(p, t->vertex[1], t->vertex[2]);
    double s2 = orient(p, t->vertex[2], t->vertex[0]);
    if (s0 >= 0 && s1 >= 0 && s2 >= 0) return t;
    if (steps++ >= limit) return nullptr;
    t = t->neighbour[s0 < 0 ? 0 : s1 < 0 ? 1 : 2];
  }
}

MeshTriangle* geote_locate_point_tolerant(const LoopVertex* p, MeshTriangle* start, std::uint32_t limit) {
  MeshTriangle* t = start;
  for (std::uint32_t steps = 0; steps <= limit; ++steps) {
    if (!geote_triangle_real(t)) {
      MeshTriangle* real = t->neighbour[2];
      if (orient(p, t->vertex[2], t->vertex[0]) >= 0 || !geote_triangle_real(real)) return real;
      t = real;
      continue;
    }
    for (int e = 0; e < 3; ++e)
      if (geote_collinear(p, t->vertex[e], t->vertex[geote_next_edge(e)])) return t;
    for (int e = 0; e < 3; ++e)
      if (orient(p, t->vertex[e], t->vertex[geote_next_edge(e)]) < 0) {
        t = t->neighbour[e];
        break;
      }
  }
  return nullptr;
}

int geote_point_at_vertex(const LoopVertex* p, const MeshTriangle* t) {
  for (int k = 0; k < 3; ++k) {
    const LoopVertex* v = t->vertex[k];
    if (v != nullptr && v->u == p->u && v->v == p->v) return 1;
  }
  if (!geote_triangle_real(t)) return 0;
  int lines = 0;
  for (int e = 0; e < 3; ++e) lines += geote_collinear(p, t->vertex[e], t->vertex[geote_next_edge(e)]);
  return lines >= 2;
}

int geote_incircle(const MeshTriangle* t, const LoopVertex* p, double u_scale) {
  const LoopVertex *a = t->vertex[0], *b = t->vertex[1], *c = t->vertex[2];
  double s = u_scale;
  double adx = (a->u - p->u) * s, ady = a->v - p->v;
  double bdx = (b->u - p->u) * s, bdy = b->v - p->v;
  double cdx = (c->u - p->u) * s, cdy = c->v - p->v;
  double d = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
             (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  if (d > kIncircle) return 1;
  if (d < -kIncircle) return 0;
  double m = std::fabs(((b->u - a->u) * (c->v - a->v) - (b->v - a->v) * (c->u - a->u)) * s);
  return m > 0 && d / m > kIncircle;
}

MeshTriangle* geote_split_triangle_links(MeshTriangle* t, LoopVertex* p, ChunkList** list, MeshTriangle** made) {
  LoopVertex *a = t->vertex[0], *b = t->vertex[1], *c = t->vertex[2];
  MeshTriangle* r = new_triangle(list, a, b, p);
  MeshTriangle* s = r != nullptr ? new_triangle(list, p, b, c) : nullptr;
  if (s == nullptr) return nullptr;
  MeshTriangle *n0 = t->neighbour[0], *n1 = t->neighbour[1], *n2 = t->neighbour[2];
  t->vertex[1] = p;
  r->neighbour[0] = n0, r->neighbour[1] = s, r->neighbour[2] = t;
  s->neighbour[0] = r, s->neighbour[1] = n1, s->neighbour[2] = t;
  t->neighbour[0] = r, t->neighbour[1] = s, t->neighbour[2] = n2;
  relink(n0, b, a, r);
  relink(n1, c, b, s);
  r->edge_flags |= t->edge_flags & kMeshOutside;
  s->edge_flags |= t->edge_flags & kMeshOutside;
  *made = r;
  return s;
}

int geote_split_triangle(MeshTriangle* t, LoopVertex* p, ChunkList** list, double u_scale) {
  bool real = geote_triangle_real(t);
  MeshTriangle* r;
  MeshTriangle* s = geote_split_triangle_links(t, p, list, &r);
  if (s == nullptr) return 0;
  EdgeStack pending;
  pending.push(t, 2);
  if (real) {
    pending.push(r, 0);
    pending.push(s, 1);
  } else {
    extend_hull(s, p, true, &pending);
    extend_hull(r, p, false, &pending);
  }
  legalize(&pending, u_scale);
  return 1;
}

MeshTriangle* geote_split_edge_links(MeshTriangle* t, int edge, int back, LoopVertex* p, ChunkList** list,
                                     MeshTriangle** made) {
  MeshTriangle* n = t->neighbour[edge];
  assert(n != nullptr && n->neighbour[back] == t);
  int r1 = geote_next_edge(edge), r2 = geote_prev_edge(edge), c1 = geote_next_edge(back), c2 = geote_prev_edge(back);
  LoopVertex* a = t->vertex[edge];
  LoopVertex* b = t->vertex[r1];
  LoopVertex* t3 = t->vertex[r2];
  LoopVertex* n3 = n->vertex[c2];
  MeshTriangle* s = new_triangle(list, b, t3, p);
  MeshTriangle* p2 = s != nullptr ? new_triangle(list, a, n3, p) : nullptr;
  if (p2 == nullptr) return nullptr;
  MeshTriangle* t_out = t->neighbour[r1];
  MeshTriangle* n_out = n->neighbour[c1];
  t->vertex[r1] = p;
  n->vertex[c1] = p;
  s->neighbour[0] = t_out, s->neighbour[1] = t, s->neighbour[2] = n;
  p2->neighbour[0] = n_out, p2->neighbour[1] = n, p2->neighbour[2] = t;
  t->neighbour[edge] = p2, t->neighbour[r1] = s;
  n->neighbour[back] = s, n->neighbour[c1] = p2;
  relink(t_out, t3, b, s);
  relink(n_out, n3, a, p2);
  s->edge_flags |= t->edge_flags & kMeshOutside;
  p2->edge_flags |= n->edge_flags & kMeshOutside;
  *made = s;
  return p2;
}

int geote_split_edge(MeshTriangle* t, int edge, int back, LoopVertex* p, ChunkList** list, double u_scale) {
  MeshTriangle* n = t->neighbour[edge];
  MeshTriangle* s;
  MeshTriangle* p2 = geote_split_edge_links(t, edge, back, p, list, &s);
  if (p2 == nullptr) return 0;
  EdgeStack pending;
  pending.push(t, geote_prev_edge(edge));
  pending.push(s, 0);
  pending.push(n, geote_prev_edge(back));
  pending.push(p2, 0);
  legalize(&pending, u_scale);
  return 1;
}

void geote_mark_constraint_edge(const LoopVertex* a, const LoopVertex* b, MeshTriangle* t, std::uint32_t kind) {
  int i = t->vertex[0] == a ? 0 : t->vertex[1] == a ? 1 : 2;
  int e = t->vertex[geote_prev_edge(i)] == b ? geote_prev_edge(i) : i;
  set_kind(t, e, kind_of(t, e) | kind);
  MeshTriangle* n = t->neighbour[e];
  if (n == nullptr) return;
  int j = geote_across_index(t, e);
  if (j >= 0) set_kind(n, j, kind_of(n, j) | kind);
}

int geote_insert_constraint(const LoopVertex* a, const LoopVertex* b, MeshTriangle** t, int edge,
                            std::uint32_t kind, double u_scale, std::uint32_t limit) {
  TriangleArray crossed;
  Growing<int> entries;  // entry edge of each crossed triangle after the first
  if (!walk_segment(a, b, *t, edge, limit, &crossed, &entries)) return 0;
  for (std::uint32_t k = 0; k < crossed.count; ++k) crossed.items[k]->edge_flags &= static_cast<std::uint8_t>(~kMeshCrossed);
  if (crossed.count == 2) {
    MeshTriangle* first = crossed.items[0];
    flip(first, edge);
    geote_mark_constraint_edge(a, b, first, kind);
    *t = crossed.items[1];
    return 1;
  }
  // The cavity's outer edges as two chains from a to b.
  Chain left, right;
  MeshTriangle* first = crossed.items[0];
  left.push(chain_edge(first, geote_next_edge(edge), true));
  right.push(chain_edge(first, geote_prev_edge(edge), false));
  for (std::uint32_t k = 1; k + 1 < crossed.count; ++k) {
    MeshTriangle* m = crossed.items[k];
    int j = entries.items[k - 1];
    if (orient(m->vertex[geote_prev_edge(j)], a, b) > 0) left.push(chain_edge(m, geote_prev_edge(j), true));
    else right.push(chain_edge(m, geote_next_edge(j), false));
  }
  MeshTriangle* last = crossed.items[crossed.count - 1];
  int j = entries.items[crossed.count - 2];
  left.push(chain_edge(last, geote_prev_edge(j), true));
  right.push(chain_edge(last, geote_next_edge(j), false));
  for (bool on_left : {true, false}) {
    const Chain& c = on_left ? left : right;
    for (std::uint32_t k = 0; k < c.count; ++k) {
      const ChainEdge& e = c.items[k];
      relink(e.outer, on_left ? e.from : e.to, on_left ? e.to : e.from, nullptr);
    }
  }
  for (std::uint32_t k = 0; k < crossed.count; ++k) crossed.items[k]->edge_flags = 0;

  std::uint32_t used = 0;
  std::uint64_t steps = 0, step_limit = 2ull * limit;
  TriangleArray made_left, made_right;
  MeshTriangle* top = fill_cavity(&left, true, &crossed, &used, &steps, step_limit, &made_left);
  MeshTriangle* bottom = top != nullptr ? fill_cavity(&right, false, &crossed, &used, &steps, step_limit, &made_right)
                                        : nullptr;
  if (bottom == nullptr) return 0;
  LoopVertex* av = const_cast<LoopVertex*>(a);
  LoopVertex* bv = const_cast<LoopVertex*>(b);
  link_outer(top, av, bv, bottom);
  link_outer(bottom, bv, av, top);
  geote_mark_constraint_edge(a, b, top, kind);
  EdgeStack improve;
  for (std::uint32_t k = 0; k + 1 < made_left.count; ++k) improve.push(made_left.items[k], 0);
  for (std::uint32_t k = 0; k + 1 < made_right.count; ++k) improve.push(made_right.items[k], 2);
  improve_edges(&improve, u_scale, limit);
  *t = geote_vertex_slot(top, b) >= 0 ? top : bottom;
  return 1;
}

int geote_mark_outside(const LoopVertex* first, const LoopVertex* next, MeshTriangle* t, std::uint32_t kind,
                       std::uint32_t limit) {
  if (kind == MESH_SPECIAL_EDGE) return 1;
  // The trimming loop's outside lies beyond its edge next -> first as the
  // triangles run it; a hole's inside is the triangle running first -> next.
  const LoopVertex* from = kind == MESH_TRIM_EDGE ? next : first;
  const LoopVertex* to = kind == MESH_TRIM_EDGE ? first : next;
  MeshTriangle* start = nullptr;
  MeshTriangle* cur = t;
  for (std::uint32_t steps = 0; steps <= limit && cur != nullptr; ++steps) {
    int k = geote_vertex_slot(cur, first);
    if (k < 0) return 0;
    for (int e = 0; e < 3; ++e)
      if (cur->vertex[e] == from && cur->vertex[geote_next_edge(e)] == to) {
        start = kind == MESH_TRIM_EDGE ? cur->neighbour[e] : cur;
        break;
      }
    if (start != nullptr) break;
    cur = cur->neighbour[geote_prev_edge(k)];
    if (cur == t) return 0;
  }
  if (start == nullptr) return 0;
  EdgeStack flood;
  flood.push(start, 0);
  MeshTriangle* x;
  int unused;
  while (flood.pop(&x, &unused)) {
    if (x == nullptr || outside(x)) continue;
    x->edge_flags |= kMeshOutside;
    if (!geote_triangle_real(x)) {
      // Around the hull ring; across the hull edge unless a trimming-loop or
      // special-curve edge lies on it.
      flood.push(x->neighbour[0], 0);
      flood.push(x->neighbour[1], 0);
      if ((kind_of(x, 2) & 1u) == 0) flood.push(x->neighbour[2], 0);
      continue;
    }
    for (int e = 0; e < 3; ++e)
      if (kind_of(x, e) == 0) flood.push(x->neighbour[e], 0);
  }
  return 1;
}

void geote_finish_edge_kinds(ChunkList* list) {
  for (ChunkList* c = list; c != nullptr; c = c->next) {
    auto* triangles = static_cast<MeshTriangle*>(c->elements);
    for (std::uint32_t i = 0; i < c->used; ++i) {
      MeshTriangle* t = &triangles[i];
      if (!geote_triangle_real(t) || outside(t)) continue;
      std::uint8_t flags = t->edge_flags & 0xC0;
      for (int e = 0; e < 3; ++e)
        if (kind_of(t, e) != 0) flags |= static_cast<std::uint8_t>(1u << e);
      t->edge_flags = flags;
    }
  }
}
