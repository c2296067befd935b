// Triangulation of one leaf of a face's cell grid. The leaf's boundary is
// walked clockwise from its lower-left corner; wherever a curve enters the
// leaf the polygon follows the curve until it leaves again and goes on
// along the boundary, so that every polygon lies on the region's side (the
// right) of its curves. Polygons of three and four vertices are split
// directly; larger ones are cut into pieces monotone in v by diagonals from
// their reflex extrema (a plane sweep in v) and each piece is triangulated
// with a stack (de Berg et al., Computational Geometry, chapter 3).
// Triangles are emitted counter-clockwise, the reverse of their polygon.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "gap/gapzt.h"
#include "gap/geost.h"
#include "gap/geote_coincident.h"
#include "runtime/mem.h"
#include "runtime/msg.h"

namespace {

constexpr double kCoincident = 1e-9;
constexpr std::uint32_t kTraceMarks[3] = {0, 0x400, 0x800};  // forward, backward
constexpr std::uint32_t kPieceMember = 0x1000;
constexpr std::uint32_t kReflexMax = 0x10000;
constexpr std::uint32_t kReflexMin = 0x20000;
constexpr std::uint32_t kNoTraceStart = LV_SPECIAL_POINT;
constexpr std::uint32_t kCornerMarks = LV_GRID_NODE | LV_ON_NODE;
constexpr std::uint32_t kStripChunk = 32;
constexpr std::uint32_t kPlainChunk = 512;

enum Trace { kNone = 0, kForward = 1, kBackward = 2 };

// One leaf in work: its bounds in walk order (u min, v max, u max, v min),
// the output and the sort buffer.
struct Leaf {
  double bound[4];
  ChunkList** triangles;
  std::uint32_t chunk;
  std::uint32_t* count;
  void** buffer;
  std::uint32_t* capacity;
  bool traced;
};

LoopVertexLinks* links_of(const LoopVertex* v) { return v->links; }
LoopVertex* side_link(const LoopVertex* v, int k) { return v->links->neighbour[k & 3]; }
double coord(const LoopVertex* v, int side) { return (side & 1) == 0 ? v->u : v->v; }
bool on_line(const Leaf& f, const LoopVertex* v, int side) { return coord(v, side) == f.bound[side & 3]; }
bool within(const Leaf& f, const LoopVertex* v) {
  return v->u >= f.bound[0] && v->u <= f.bound[2] && v->v >= f.bound[3] && v->v <= f.bound[1];
}
// Strictly on the leaf's side of side k's line.
bool inside_of(const Leaf& f, const LoopVertex* v, int k) {
  switch (k & 3) {
    case 0: return v->u > f.bound[0];
    case 1: return v->v < f.bound[1];
    case 2: return v->u < f.bound[2];
    default: return v->v > f.bound[3];
  }
}
bool on_boundary(const LoopVertex* v) { return (v->flags & (LV_ON_NODE | LV_ON_EDGE)) != 0; }
bool is_corner(const LoopVertex* v) { return (v->flags & kCornerMarks) != 0; }

// (b − a) × (c − b): negative when a, b, c turn clockwise.
double turn(const LoopVertex* a, const LoopVertex* b, const LoopVertex* c) {
  return (b->u - a->u) * (c->v - b->v) - (b->v - a->v) * (c->u - b->u);
}
double cross(double au, double av, double bu, double bv) { return au * bv - av * bu; }

int emit(Leaf& f, LoopVertex* a, LoopVertex* b, LoopVertex* c) {
  return geote_append_triangle(f.triangles, f.chunk, a, b, c);
}

// --- Polygons from the boundary and the curves ---

bool segment_enters(const Leaf& f, const LoopVertex* c, const LoopVertex* n, int side) {
  if (on_line(f, n, side)) return false;
  for (int s : {side + 1, side + 3})
    if (on_line(f, c, s) && on_line(f, n, s)) return false;
  return within(f, n);
}

// Whether a boundary vertex on side `side` starts a trace into the leaf.
Trace classify(const Leaf& f, const LoopVertex* c, int side) {
  if ((c->flags & (LV_GRID_NODE | kNoTraceStart)) != 0) return kNone;
  const LoopVertex* n = links_of(c)->next;
  bool loop_or_free = (c->flags & (LV_TRIM | LV_HOLE | LV_INSIDE_SPECIAL)) != 0;
  if (n != nullptr && (c->flags & kTraceMarks[kForward]) == 0 && loop_or_free && segment_enters(f, c, n, side))
    return kForward;
  n = links_of(c)->prev;
  if ((c->flags & LV_SPECIAL_CURVE) != 0 && (c->flags & kTraceMarks[kBackward]) == 0 && n != nullptr &&
      (n->flags & LV_INSIDE_SPECIAL) != 0 && segment_enters(f, c, n, side))
    return kBackward;
  return kNone;
}

LoopVertex* along(const LoopVertex* v, Trace t) { return t == kForward ? links_of(v)->next : links_of(v)->prev; }

int first_side_through(const Leaf& f, const LoopVertex* s) {
  for (int k = 0; k < 3; ++k)
    if (on_line(f, s, k)) return k;
  return 3;
}

// The side along which the boundary walk goes on from s where a curve
// leaves the leaf.
int side_after(const Leaf& f, const LoopVertex* s) {
  if ((s->flags & LV_ON_NODE) != 0) {
    bool low_u = s->u == f.bound[0], high_v = s->v == f.bound[1];
    int starts = low_u ? (high_v ? 1 : 0) : (high_v ? 2 : 3);
    if (side_link(s, starts) != nullptr) return starts;
    return first_side_through(f, s);
  }
  int k = geote_coincident_crossing_side(s);
  if (k >= 0) return on_line(f, s, k + 2) ? (k + 2) & 3 : k;
  return first_side_through(f, s);
}

void set_edge_line(LoopVertex* a, const LoopVertex* b) {
  if (a->v == b->v) return;
  links_of(a)->slope = (b->u - a->u) / (b->v - a->v);
  links_of(a)->offset = a->u - links_of(a)->slope * a->v;
}

int triangulate_polygon(Leaf& f, LoopVertex* o);

// Builds the polygon that a trace from o opens, following curves inside the
// leaf and the boundary between them, and triangulates it.
int trace_polygon(Leaf& f, LoopVertex* o, Trace trace) {
  f.traced = true;
  o->flags |= kTraceMarks[trace];
  LoopVertex* x = o;
  int side = -1;  // -1: on a curve
  // A polygon visits a vertex at most twice; more steps mean broken links.
  for (std::uint64_t steps = 0; steps < (1u << 24); ++steps) {
    LoopVertex* y = side < 0 ? along(x, trace) : side_link(x, side);
    if (y == nullptr) break;
    links_of(x)->poly_next = y;
    if (y == o) return triangulate_polygon(f, o);
    if (side < 0) {
      if (on_boundary(y)) {
        LoopVertex* p = along(y, trace);
        int b = side_after(f, y);
        if (p != nullptr && inside_of(f, p, b) && turn(x, y, p) < 0) y->flags |= kTraceMarks[trace];
        else side = b;
      }
    } else {
      if (is_corner(y) && side_link(y, side + 1) != nullptr) side = (side + 1) & 3;
      Trace t = classify(f, y, side);
      if (t != kNone) {
        trace = t;
        side = -1;
        y->flags |= kTraceMarks[trace];
      }
    }
    x = y;
  }
  zt_nwarning(73, "failed to triangulate surface");
  return 0;
}

// --- Triangulation of a closed polygon ---

bool same_crossing(const LoopVertex* a, const LoopVertex* b) {
  return (a->flags & LV_CROSSING) != 0 && (b->flags & LV_CROSSING) != 0 && std::fabs(a->u - b->u) <= kCoincident &&
         std::fabs(a->v - b->v) <= kCoincident;
}

// Drops the later of consecutive coincident crossings and sets the previous
// links. Result: the vertex count.
std::uint32_t close_polygon(LoopVertex* o) {
  std::uint32_t n = 1;
  LoopVertex* x = o;
  while (links_of(x)->poly_next != o) {
    LoopVertex* y = links_of(x)->poly_next;
    if (same_crossing(x, y)) {
      links_of(x)->poly_next = links_of(y)->poly_next;
      continue;
    }
    links_of(y)->poly_prev = x;
    x = y;
    ++n;
  }
  if (n > 1 && same_crossing(x, o)) {
    x = links_of(x)->poly_prev;
    links_of(x)->poly_next = o;
    --n;
  }
  links_of(o)->poly_prev = x;
  return n;
}

// A quad a, b, c, d is split along a–c when b turns clockwise, unless d is
// reflex: then only b–d lies inside.
int quad(Leaf& f, LoopVertex* a) {
  LoopVertex* b = links_of(a)->poly_next;
  LoopVertex* c = links_of(b)->poly_next;
  LoopVertex* d = links_of(c)->poly_next;
  if (turn(a, b, c) < 0 && turn(c, d, a) <= 0) return emit(f, a, c, b) && emit(f, a, d, c);
  return emit(f, a, d, b) && emit(f, b, d, c);
}

int small_polygon(Leaf& f, LoopVertex* a, std::uint32_t n) {
  if (n < 3) {
    zt_nwarning(57, "triangulation error: less than three vertices");
    return 0;
  }
  if (n == 3) return emit(f, a, links_of(links_of(a)->poly_next)->poly_next, links_of(a)->poly_next);
  return quad(f, a);
}

// The sweep order of the general decomposition: v descending, then u
// ascending. The merge order of monotone pieces is its exact reverse.
bool sweeps_before(const LoopVertex* a, const LoopVertex* b) { return a->v > b->v || (a->v == b->v && a->u < b->u); }

LoopVertex** reserve_buffer(Leaf& f, std::uint32_t n) {
  std::uint32_t need = 2 * n + 2;
  if (*f.capacity < need) {
    zt_mem_int_release("", 0, *f.buffer);
    *f.buffer = zt_mem_int_allocate("", 0, std::size_t{need} * sizeof(LoopVertex*));
    *f.capacity = need;
  }
  return static_cast<LoopVertex**>(*f.buffer);
}

// +1 when v grows along a → b (or, level, u falls).
int rising(const LoopVertex* a, const LoopVertex* b) { return b->v > a->v || (b->v == a->v && b->u < a->u) ? 1 : -1; }

// Marks x as a reflex maximum or minimum in v of its polygon, or clears it.
// Result: 1 when marked.
bool mark_extremum(LoopVertex* x) {
  const LoopVertex* p = links_of(x)->poly_prev;
  const LoopVertex* n = links_of(x)->poly_next;
  x->flags &= ~(kReflexMax | kReflexMin);
  int in = rising(p, x), out = rising(x, n);
  if (in == out || turn(p, x, n) < 0) return false;
  x->flags |= in > 0 ? kReflexMax : kReflexMin;
  return true;
}

// Step through a monotone piece with the stack, in the order of `sorted`.
int triangulate_monotone(Leaf& f, LoopVertex* first, LoopVertex** sorted, std::uint32_t n, LoopVertex** stack) {
  std::uint32_t size = 1;
  for (LoopVertex* x = links_of(first)->poly_next; x != first; x = links_of(x)->poly_next) ++size;
  if (size <= 4) return small_polygon(f, first, size);
  LoopVertex* x = first;
  do {
    x->flags |= kPieceMember;
    x = links_of(x)->poly_next;
  } while (x != first);
  int ok = 1;
  std::uint32_t i = 1, top = 0;
  while (i <= n && (sorted[i]->flags & kPieceMember) == 0) ++i;
  if (i > n) {
    zt_nwarning(63, "failed to triangulate monotone polygon");
    ok = 0;
  } else {
    stack[top++] = sorted[i++];
    while (i <= n && (sorted[i]->flags & kPieceMember) == 0) ++i;
    if (i > n) {
      zt_nwarning(64, "failed to triangulate monotone polygon");
      ok = 0;
    } else {
      stack[top++] = sorted[i++];
    }
  }
  auto adjacent = [](const LoopVertex* a, const LoopVertex* b) { return links_of(a)->poly_next == b || links_of(a)->poly_prev == b; };
  auto fan = [&](LoopVertex* h) {
    bool next_is_bottom = links_of(h)->poly_next == stack[0];
    for (std::uint32_t k = 0; ok && k + 1 < top; ++k)
      ok = next_is_bottom ? emit(f, h, stack[k + 1], stack[k]) : emit(f, h, stack[k], stack[k + 1]);
  };
  for (; ok && i <= n; ++i) {
    LoopVertex* h = sorted[i];
    if ((h->flags & kPieceMember) == 0) continue;
    bool bottom = adjacent(h, stack[0]), at_top = adjacent(h, stack[top - 1]);
    if (bottom && !at_top) {
      fan(h);
      stack[0] = stack[top - 1];
      stack[1] = h;
      top = 2;
    } else if (at_top && !bottom) {
      bool successor = links_of(h)->poly_next == stack[top - 1];
      while (ok && top >= 2) {
        LoopVertex* t = stack[top - 1];
        LoopVertex* e = stack[top - 2];
        if (successor ? cross(e->u - h->u, e->v - h->v, t->u - e->u, t->v - e->v) <= 0
                      : cross(t->u - h->u, t->v - h->v, e->u - t->u, e->v - t->v) <= 0)
          break;
        ok = successor ? emit(f, h, e, t) : emit(f, h, t, e);
        --top;
      }
      stack[top++] = h;
    } else {
      fan(h);  // the last vertex, where both chains meet
      break;
    }
  }
  x = first;
  do {
    x->flags &= ~kPieceMember;
    x = links_of(x)->poly_next;
  } while (x != first);
  return ok;
}

// The nearest edges left and right of m at its level, found among the
// piece's edges not incident to m.
struct SideEdges {
  LoopVertex* left;
  LoopVertex* right;
  double left_u, right_u;
};

bool level_hit(const LoopVertex* a, const LoopVertex* c, double y, bool maximum, double* u) {
  if ((a->v - y) * (c->v - y) < 0) {
    *u = links_of(a)->slope * y + links_of(a)->offset;
    return true;
  }
  auto beyond = [&](const LoopVertex* w) { return maximum ? w->v > y : w->v < y; };
  if (a->v == y && beyond(c)) *u = a->u;
  else if (c->v == y && beyond(a)) *u = c->u;
  else return false;
  return true;
}

bool find_side_edges(LoopVertex* m, bool maximum, SideEdges* s) {
  *s = {nullptr, nullptr, 0, 0};
  for (LoopVertex* a = links_of(m)->poly_next; links_of(a)->poly_next != m; a = links_of(a)->poly_next) {
    LoopVertex* c = links_of(a)->poly_next;
    double u;
    if (!level_hit(a, c, m->v, maximum, &u) || u == m->u) continue;
    if (u < m->u && (s->left == nullptr || u > s->left_u || (u == s->left_u && a->u > s->left->u))) {
      s->left = a;
      s->left_u = u;
    } else if (u > m->u && (s->right == nullptr || u < s->right_u || (u == s->right_u && a->u < s->right->u))) {
      s->right = a;
      s->right_u = u;
    }
  }
  return s->left != nullptr && s->right != nullptr;
}

LoopVertex* far_end(LoopVertex* edge, bool maximum) {
  LoopVertex* c = links_of(edge)->poly_next;
  return (maximum ? c->v > edge->v : c->v < edge->v) ? c : edge;
}

double edge_u_at(const LoopVertex* edge, double v) { return links_of(edge)->slope * v + links_of(edge)->offset; }

// The vertex the diagonal from m goes to: the first vertex of the piece in
// sweep order beyond m and before the nearer far end of the side edges that
// lies strictly between them; else that far end.
LoopVertex* diagonal_target(LoopVertex* m, bool maximum, const SideEdges& s, LoopVertex** sorted,
                            std::uint32_t n) {
  LoopVertex* a = far_end(s.left, maximum);
  LoopVertex* b = far_end(s.right, maximum);
  LoopVertex* limit = (maximum ? a->v < b->v : a->v > b->v) ? a : b;
  double lo = std::min({s.left->u, links_of(s.left)->poly_next->u, s.right->u, links_of(s.right)->poly_next->u});
  double hi = std::max({s.left->u, links_of(s.left)->poly_next->u, s.right->u, links_of(s.right)->poly_next->u});
  auto slot = static_cast<LoopVertex**>(links_of(m)->sorted_slot);
  std::int64_t i = slot - sorted, step = maximum ? -1 : 1;
  for (i += step; i >= 1 && i <= static_cast<std::int64_t>(n); i += step) {
    LoopVertex* x = sorted[i];
    if (x->v == m->v) continue;
    if (maximum ? x->v >= limit->v : x->v <= limit->v) break;
    if ((x->flags & kPieceMember) == 0 || x->u <= lo || x->u >= hi) continue;
    if (x->u > edge_u_at(s.left, x->v) && x->u < edge_u_at(s.right, x->v)) return x;
  }
  return limit;
}

void mark_piece(LoopVertex* first, bool on) {
  LoopVertex* x = first;
  do {
    if (on) x->flags |= kPieceMember;
    else x->flags &= ~kPieceMember;
    x = links_of(x)->poly_next;
  } while (x != first);
}

int decompose(Leaf& f, LoopVertex* first, LoopVertex** sorted, std::uint32_t n, LoopVertex** stack);

// Puts back the marks x had before a split; the output marks that the
// pieces' triangles set on x in the meantime stay.
void restore_flags(LoopVertex* x, std::uint32_t saved) {
  x->flags = saved | (x->flags & (LV_USED | LV_REFERENCED));
}

// Joins b (upper) and l (lower) by a diagonal and decomposes the two
// pieces in turn, restoring every link, line and mark afterwards.
int split_at_diagonal(Leaf& f, LoopVertex* b, LoopVertex* l, LoopVertex* target, LoopVertex** sorted,
                      std::uint32_t n, LoopVertex** stack) {
  LoopVertexLinks saved_b = *links_of(b), saved_l = *links_of(l);
  LoopVertex* b_next = links_of(b)->poly_next;
  LoopVertex* l_next = links_of(l)->poly_next;
  LoopVertex* b_prev = links_of(b)->poly_prev;
  LoopVertex* l_prev = links_of(l)->poly_prev;
  std::uint32_t target_flags = target->flags;
  bool reclassify = (target->flags & (kReflexMax | kReflexMin)) != 0;

  links_of(b)->poly_next = l;
  links_of(l)->poly_prev = b;
  set_edge_line(b, l);
  if (reclassify) mark_extremum(target);
  int ok = decompose(f, l, sorted, n, stack);
  links_of(b)->poly_next = b_next;
  links_of(l)->poly_prev = l_prev;
  links_of(b)->slope = saved_b.slope;
  links_of(b)->offset = saved_b.offset;

  if (ok) {
    links_of(l)->poly_next = b;
    links_of(b)->poly_prev = l;
    set_edge_line(l, b);
    restore_flags(target, target_flags);
    if (reclassify) mark_extremum(target);
    ok = decompose(f, b, sorted, n, stack);
  }
  *links_of(b) = saved_b;
  *links_of(l) = saved_l;
  links_of(b)->poly_prev = b_prev;
  links_of(l)->poly_next = l_next;
  restore_flags(target, target_flags);
  return ok;
}

int decompose(Leaf& f, LoopVertex* first, LoopVertex** sorted, std::uint32_t n, LoopVertex** stack) {
  LoopVertex* m = first;
  std::uint32_t steps = 0;
  while ((m->flags & (kReflexMax | kReflexMin)) == 0) {
    m = links_of(m)->poly_next;
    if (++steps > n) {
      zt_nwarning(70, "triangulation error: intersecting curve segments");
      return 0;
    }
    if (m == first) return triangulate_monotone(f, first, sorted, n, stack);
  }
  bool maximum = (m->flags & kReflexMax) != 0;
  SideEdges sides;
  if (!find_side_edges(m, maximum, &sides)) {
    if (maximum) zt_nwarning(59, "triangulation error: intersecting curve segments");
    else zt_nwarning(61, "triangulation error: intersecting curve segments");
    return 0;
  }
  mark_piece(m, true);
  LoopVertex* target = diagonal_target(m, maximum, sides, sorted, n);
  mark_piece(m, false);
  std::uint32_t m_flags = m->flags;
  m->flags &= ~(kReflexMax | kReflexMin);
  target->flags &= ~(maximum ? kReflexMin : kReflexMax);
  int ok = maximum ? split_at_diagonal(f, target, m, target, sorted, n, stack)
                   : split_at_diagonal(f, m, target, target, sorted, n, stack);
  restore_flags(m, m_flags);
  return ok;
}

// Puts a monotone polygon into merge order (v ascending, level u
// descending) by merging its two chains from the lowest to the highest
// vertex.
void merge_order(LoopVertex* first, std::uint32_t n, LoopVertex** sorted) {
  LoopVertex* low = first;
  for (LoopVertex* x = links_of(first)->poly_next; x != first; x = links_of(x)->poly_next)
    if (sweeps_before(low, x)) low = x;
  sorted[0] = sorted[n + 1] = nullptr;
  sorted[1] = low;
  LoopVertex* a = links_of(low)->poly_next;
  LoopVertex* b = links_of(low)->poly_prev;
  for (std::uint32_t i = 2; i <= n; ++i) {
    if (a == b || sweeps_before(b, a)) {
      sorted[i] = a;
      a = links_of(a)->poly_next;
    } else {
      sorted[i] = b;
      b = links_of(b)->poly_prev;
    }
  }
}

void general_order(LoopVertex* first, std::uint32_t n, LoopVertex** sorted) {
  sorted[0] = sorted[n + 1] = nullptr;
  LoopVertex* x = first;
  for (std::uint32_t i = 1; i <= n; ++i, x = links_of(x)->poly_next) sorted[i] = x;
  std::sort(sorted + 1, sorted + n + 1, sweeps_before);
  for (std::uint32_t i = 1; i <= n; ++i) links_of(sorted[i])->sorted_slot = &sorted[i];
}

// A closed polygon (polygon next links from o) of n vertices into
// triangles; polygons larger than four vertices go through the sweep.
int triangulate_closed(Leaf& f, LoopVertex* o, std::uint32_t n) {
  if (n >= 3 && f.count != nullptr) *f.count += n - 2;
  if (n <= 4) return small_polygon(f, o, n);
  LoopVertex** sorted = reserve_buffer(f, n);
  LoopVertex** stack = sorted + n + 2;
  bool monotone = true;
  LoopVertex* x = o;
  do {
    set_edge_line(x, links_of(x)->poly_next);
    if (mark_extremum(x)) monotone = false;
    x = links_of(x)->poly_next;
  } while (x != o);
  if (monotone) {
    merge_order(o, n, sorted);
    return triangulate_monotone(f, o, sorted, n, stack);
  }
  general_order(o, n, sorted);
  int ok = decompose(f, o, sorted, n, stack);
  x = o;
  do {
    x->flags &= ~(kReflexMax | kReflexMin);
    x = links_of(x)->poly_next;
  } while (x != o);
  return ok;
}

int triangulate_polygon(Leaf& f, LoopVertex* o) { return triangulate_closed(f, o, close_polygon(o)); }

// --- The leaf ---

// The next vertex of the boundary walk along `side`, turning at a corner
// that opens the next side. Out: the side the vertex belongs to.
bool opens_side(const LoopVertex* v, int side) { return is_corner(v) && side_link(v, side + 1) != nullptr; }

int scan_boundary(Leaf& f, LoopVertex* start) {
  LoopVertex* c = start;
  for (int side = 0; side < 4; ++side) {
    std::uint32_t guard = 0;
    while (c != nullptr && ++guard < (1u << 24)) {
      for (int pass = 0; pass < 2; ++pass) {
        Trace t = classify(f, c, side);
        if (t != kNone && !trace_polygon(f, c, t)) return 0;
      }
      LoopVertex* n = side_link(c, side);
      if (n == nullptr) break;
      c = n;
      if (opens_side(c, side)) break;
    }
  }
  return 1;
}

// A leaf that no curve enters: its boundary polygon.
int fill_leaf(Leaf& f, LoopVertex* start) {
  std::uint32_t n = 0;
  LoopVertex* apex = nullptr;
  LoopVertex* x = start;
  int side = 0;
  do {
    LoopVertex* y = side_link(x, side);
    if (y == nullptr) {
      zt_nwarning(73, "failed to triangulate surface");
      return 0;
    }
    links_of(x)->poly_next = y;
    links_of(y)->poly_prev = x;
    ++n;
    bool turns = opens_side(y, side);
    if (turns) side = (side + 1) & 3;
    if (!turns && apex == nullptr && y != start) apex = y;
    x = y;
  } while (x != start && n < (1u << 24));
  if (n > 5) return triangulate_polygon(f, start);
  if (n < 3) {
    zt_nwarning(58, "triangulation error: less than three vertices");
    return 0;
  }
  if (f.count != nullptr) *f.count += n - 2;
  LoopVertex* o = n == 5 && apex != nullptr ? apex : start;
  for (LoopVertex* a = links_of(o)->poly_next; links_of(a)->poly_next != o; a = links_of(a)->poly_next)
    if (!emit(f, o, links_of(a)->poly_next, a)) return 0;
  return 1;
}

bool plainly_covered(LoopVertex* a) {
  LoopVertex* b = side_link(a, 0);
  LoopVertex* c = b != nullptr ? side_link(b, 1) : nullptr;
  LoopVertex* d = c != nullptr ? side_link(c, 2) : nullptr;
  return d != nullptr && side_link(d, 3) == a && (a->flags & b->flags & c->flags & d->flags & LV_GRID_NODE) != 0;
}

}  // namespace

int geost_triangulate_cell(ChunkList** triangles, std::uint32_t* triangle_count, LoopVertex** corner, int inside,
                           double u_min, double v_min, double u_max, double v_max, void** sort_buffer,
                           std::uint32_t* sort_capacity, int order_crossings) {
  assert(corner != nullptr && *corner != nullptr);
  Leaf f{{u_min, v_max, u_max, v_min},
         triangles,
         gapzt_context()->options.strips != 0 ? kStripChunk : kPlainChunk,
         triangle_count,
         sort_buffer,
         sort_capacity,
         false};
  LoopVertex* a = *corner;
  if (plainly_covered(a)) {
    if (!inside) return 1;
    LoopVertex* b = side_link(a, 0);
    LoopVertex* c = side_link(b, 1);
    LoopVertex* d = side_link(c, 2);
    if (triangle_count != nullptr) *triangle_count += 2;
    return emit(f, a, c, b) && emit(f, a, d, c);
  }
  if (order_crossings) {
    geote_skip_coincident_start(corner);
    geote_order_cell_crossings(f.bound, corner);
  }
  if (!scan_boundary(f, *corner)) return 0;
  if (!f.traced && inside) return fill_leaf(f, *corner);
  return 1;
}
