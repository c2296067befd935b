// Ordering of coincident crossings along a cell's side chains. The order of
// two curves crossing a side at one point is decided by the slope at which
// each enters the cell, measured against the side: ascending keys put the
// curves in the order in which the side's walk meets them inside the cell.
#include <cmath>
#include <utility>

#include "gap/geote_coincident.h"
#include "runtime/msg.h"

namespace {

constexpr double kCoincident = 1e-9;
constexpr std::uint32_t kCurveMarks = 0xFFFFFF;
constexpr int kLongestRun = 20;

int dir(int k) { return k & 3; }
LoopVertex*& link(LoopVertex* v, int k) { return v->links->neighbour[dir(k)]; }

bool is_partner(const LoopVertex* x, const LoopVertex* p) {
  if (p == nullptr || (p->flags & LV_CROSSING) == 0 || (p->flags & LV_ON_EDGE) == 0) return false;
  return std::fabs(p->u - x->u) < kCoincident && std::fabs(p->v - x->v) < kCoincident;
}

bool is_corner(const LoopVertex* v) { return (v->flags & LV_ON_NODE) != 0; }

// 1 when `n` lies strictly on the cell's side of side line k.
bool inside_side(const LoopVertex* n, int k, const double* r) {
  if (n == nullptr) return false;
  switch (k) {
    case 0: return n->u > r[0];
    case 1: return n->v < r[1];
    case 2: return n->u < r[2];
    default: return n->v > r[3];
  }
}

// Replaces `from` by `to` among the four links.
void redirect(LoopVertex* const (&links)[4], LoopVertex* (&out)[4], const LoopVertex* from, LoopVertex* to) {
  for (int d = 0; d < 4; ++d) out[d] = links[d] == from ? to : links[d];
}

// Sorts a run of adjacent coincident crossings along k by slope key
// (bubble passes until one makes no swap). Result: the run's last vertex.
LoopVertex* sort_run(LoopVertex** run, double* keys, int length, int k, LoopVertex** start) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < length; ++i) {
      if (keys[i] <= keys[i + 1]) continue;
      geote_swap_side_vertices(run[i], run[i + 1], k, start);
      std::swap(run[i], run[i + 1]);
      std::swap(keys[i], keys[i + 1]);
      swapped = true;
    }
  }
  return run[length - 1];
}

// Orders the crossing s met inside side k's walk with its partners.
// Result: the last vertex of the group handled.
LoopVertex* order_at(LoopVertex* s, int k, const double* r, LoopVertex** start) {
  if (is_corner(s) && is_partner(s, link(s, k + 3))) return geote_move_coincident_crossing(s, k + 3, k, r, start);
  LoopVertex* p = link(s, k);
  if (!is_partner(s, p)) return s;
  zt_debug("intersecting curves");
  LoopVertex* run[kLongestRun] = {s, p};
  int length = 2;
  for (LoopVertex* n = link(p, k); length < kLongestRun && is_partner(s, n); n = link(n, k)) run[length++] = n;
  double keys[kLongestRun];
  if (length > 2) zt_nwarning(104, "more than two edges intersect at a point");
  for (int i = 0; i < length; ++i) keys[i] = geote_crossing_slope(run[i], k, r);
  return sort_run(run, keys, length, k, start);
}

}  // namespace

int geote_coincident_crossing_side(const LoopVertex* vertex) {
  if ((vertex->flags & LV_CROSSING) == 0 || (vertex->flags & LV_ON_EDGE) == 0) return -1;
  for (int k = 0; k < 4; ++k) {
    const LoopVertex* p = vertex->links->neighbour[k];
    if (is_partner(vertex, p) && (p->flags & kCurveMarks) != 0) return k;
  }
  return -1;
}

void geote_skip_coincident_start(LoopVertex** start) {
  LoopVertex* s = *start;
  if ((s->flags & LV_CROSSING) == 0 || (s->flags & (LV_GRID_NODE | LV_ON_NODE)) != 0) return;
  int k = geote_coincident_crossing_side(s);
  if (k >= 0) *start = s->links->neighbour[k];
}

double geote_crossing_slope(const LoopVertex* x, int k, const double* rectangle) {
  const LoopVertex* next = x->links->next;
  const LoopVertex* prev = x->links->prev;
  bool next_in = inside_side(next, k, rectangle), prev_in = inside_side(prev, k, rectangle);
  if (next_in && prev_in) {
    zt_nwarning(103, "curve intersections at vertices");
    return 0;
  }
  if (!next_in && !prev_in) return static_cast<double>(1.0e36f);
  const LoopVertex* n = next_in ? next : prev;
  double du = n->u - x->u, dv = n->v - x->v;
  return k % 2 == 0 ? dv / du : -du / dv;
}

void geote_swap_side_vertices(LoopVertex* x, LoopVertex* y, int k, LoopVertex** start) {
  (void)k;  // the exchange below holds for any direction the two are linked in
  LoopVertex* const old_x[4] = {link(x, 0), link(x, 1), link(x, 2), link(x, 3)};
  LoopVertex* const old_y[4] = {link(y, 0), link(y, 1), link(y, 2), link(y, 3)};
  // Each takes the other's place: its links, with the link between them reversed.
  redirect(old_y, x->links->neighbour, x, y);
  redirect(old_x, y->links->neighbour, y, x);
  for (int d = 0; d < 4; ++d) {
    if (LoopVertex* n = link(x, d); n != nullptr && n != y) link(n, d + 2) = x;
    if (LoopVertex* n = link(y, d); n != nullptr && n != x) link(n, d + 2) = y;
  }
  constexpr std::uint32_t kPlace = LV_ON_NODE | LV_ON_EDGE;
  std::uint32_t place_x = x->flags & kPlace;
  x->flags = (x->flags & ~kPlace) | (y->flags & kPlace);
  y->flags = (y->flags & ~kPlace) | place_x;
  if (*start == x) *start = y; else if (*start == y) *start = x;
}

LoopVertex* geote_move_coincident_crossing(LoopVertex* x, int j, int k, const double* rectangle,
                                           LoopVertex** start) {
  LoopVertex* s = link(x, j);
  LoopVertex* beyond = link(s, j);
  link(x, j) = beyond;
  if (beyond != nullptr) link(beyond, j + 2) = x;
  link(s, j) = link(s, j + 2) = nullptr;
  LoopVertex* after = link(x, k);
  link(s, k) = after;
  if (after != nullptr) link(after, k + 2) = s;
  link(x, k) = s;
  link(s, k + 2) = x;
  if (geote_crossing_slope(x, k, rectangle) <= geote_crossing_slope(s, k, rectangle)) return s;
  geote_swap_side_vertices(x, s, k, start);
  return x;
}

LoopVertex* geote_order_crossing_pair(LoopVertex* x, int k, const double* rectangle, LoopVertex** start) {
  LoopVertex* p = link(x, k);
  if (is_partner(x, p)) {
    if (geote_crossing_slope(x, k, rectangle) <= geote_crossing_slope(p, k, rectangle)) return p;
    geote_swap_side_vertices(x, p, k, start);
    return x;
  }
  if (is_partner(x, link(x, k + 1))) return x;
  for (int j : {k + 2, k + 3})
    if (is_partner(x, link(x, j))) return geote_move_coincident_crossing(x, dir(j), k, rectangle, start);
  zt_nwarning(106, "failed to triangulate at loop crossing");
  return x;
}

void geote_order_cell_crossings(const double* rectangle, LoopVertex** start) {
  LoopVertex* first = *start;
  for (int k = 0; k < 4; ++k) {
    LoopVertex* v = first;
    if (v->flags & LV_CROSSING) v = geote_order_crossing_pair(v, k, rectangle, start);
    // The side's first place may now hold the partner: the next side begins
    // where this walk ends.
    for (;;) {
      LoopVertex* next = link(v, k);
      if (next == nullptr) break;
      v = next;
      if (is_corner(v) && v != first && link(v, k + 1) != nullptr) break;
      if (v->flags & LV_CROSSING) v = order_at(v, k, rectangle, start);
    }
    first = v;
  }
}
