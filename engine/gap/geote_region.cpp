// Extremes and special-point checks of a trimmed region (the driver's
// module: nothing is pushed here).
#include <cassert>
#include <cmath>
#include <utility>

#include "gap/geoco.h"

#include "gap/geost.h"
#include "gap/geote_region.h"
#include "runtime/msg.h"

namespace {

// Prepares the loops of a trimmed region: finds their extreme vertices, thins out their vertex
// rings, drops degenerate holes and special curves, and orients what is left. In geote_check_loops
// the extremes come first, because cleaning sizes its tolerances from them and the hole test
// compares them; cleaning finds them again if it removes one. Vertices are unlinked in place, with
// two flag bits serving as marks while a loop is cleaned. Entry 0 of the trims array is the outer
// loop and later entries are holes. Dropped entries stay in the array behind the reduced count.
constexpr double kPointReach = 1e-7;

// The comparison is strict, so a candidate that only equals the current extreme does not replace
// it.
void take_lower(LoopVertex* candidate, LoopVertex** extreme, double LoopVertex::*axis) {
  if (candidate->*axis < (*extreme)->*axis) *extreme = candidate;
}
void take_higher(LoopVertex* candidate, LoopVertex** extreme, double LoopVertex::*axis) {
  if (candidate->*axis > (*extreme)->*axis) *extreme = candidate;
}

// Of a pair, the smaller is a candidate for the lowest and the other for
// the highest: three comparisons per two vertices.
void take_pair(LoopVertex* a, LoopVertex* b, LoopVertex** lowest, LoopVertex** highest, double LoopVertex::*axis) {
  if (!(a->*axis < b->*axis)) std::swap(a, b);
  take_lower(a, lowest, axis);
  take_higher(b, highest, axis);
}

}  // namespace

void geote_loop_extremes(TrimLoop* loop) {
  assert(loop->count != 0);
  LoopVertex* first = loop->first;
  loop->min_u = loop->max_u = loop->min_v = loop->max_v = first;
  LoopVertex* p = first->links->next;
  std::uint32_t left = loop->count - 1;
  // Vertices after the first are taken two at a time. With 6 vertices, left starts at 5, two pairs
  // are handled, and the sixth vertex remains for the step below.
  for (; left >= 2; left -= 2, p = p->links->next->links->next) {
    LoopVertex* q = p->links->next;
    take_pair(p, q, &loop->min_u, &loop->max_u, &LoopVertex::u);
    take_pair(p, q, &loop->min_v, &loop->max_v, &LoopVertex::v);
  }
  if (left == 1) {
    // The odd vertex is paired with itself, which offers it for both the lowest and the highest.
    take_pair(p, p, &loop->min_u, &loop->max_u, &LoopVertex::u);
    take_pair(p, p, &loop->min_v, &loop->max_v, &LoopVertex::v);
  }
}

void geote_loops_extremes(TrimLoop* loops, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) geote_loop_extremes(&loops[i]);
}

int geote_check_special_points(const ParamRange* range, const LoopVertex* points, std::uint32_t count) {
  // The slack is relative to the width of the range: a u range of 0 to 10 accepts points up to
  // 1e-6 outside.
  double tu = kPointReach * (range->u_max - range->u_min), tv = kPointReach * (range->v_max - range->v_min);
  for (std::uint32_t i = 0; i < count; ++i) {
    const LoopVertex& p = points[i];
    if (p.u < range->u_min - tu || p.u > range->u_max + tu || p.v < range->v_min - tv || p.v > range->v_max + tv) {
      zt_nwarning(55, "special point outside surface parameter range");
      return 0;
    }
  }
  return 1;
}

namespace {

constexpr std::uint32_t kExamined = 0x400000;
constexpr std::uint32_t kOnBorder = 0x8000000;
constexpr std::uint32_t kHeldNear = LV_FIXED | LV_FIXED2 | LV_KEPT;

struct CleanTolerances {
  double au, av, tu, tv;
};

double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

// The wide tolerances are 0.5% of the loop's extent within fixed limits, the narrow ones a
// hundredth of that. An extent of 0.2 gives au = 0.001 and tu = 0.00001. The floors, 3e-7 and
// 2e-7, keep the narrow tolerance below the wide one even for tiny loops.
CleanTolerances clean_tolerances(const TrimLoop* loop) {
  CleanTolerances t;
  t.au = clamp(0.005 * (loop->max_u->u - loop->min_u->u), 3e-7, 0.005);
  t.av = clamp(0.005 * (loop->max_v->v - loop->min_v->v), 3e-7, 0.005);
  t.tu = std::fmax(0.01 * t.au, 2e-7);
  t.tv = std::fmax(0.01 * t.av, 2e-7);
  return t;
}

LoopVertex* next_of(const LoopVertex* v) { return v->links->next; }
LoopVertex* prev_of(const LoopVertex* v) { return v->links->prev; }
bool same_point(const LoopVertex* a, const LoopVertex* b) { return a->u == b->u && a->v == b->v; }
double dist2(const LoopVertex* a, const LoopVertex* b) {
  double du = a->u - b->u, dv = a->v - b->v;
  return du * du + dv * dv;
}

// Spike test: e on the line a-c within the tolerance and c not between.
bool spike(const LoopVertex* a, const LoopVertex* c, const LoopVertex* e, double k) {
  return geoco_point_on_segment(a->u, a->v, c->u, c->v, e->u, e->v, k) != 0;
}

bool crossing(const LoopVertex* a, const LoopVertex* b, const LoopVertex* c, const LoopVertex* d) {
  return geoco_segments_intersect(a->u, a->v, b->u, b->v, c->u, c->v, d->u, d->v) != 0;
}

// True when removing q untangles a small local fold.
bool fold(const LoopVertex* q, const LoopVertex* prev, const LoopVertex* next, double k) {
  // A zero-length side cannot cross anything usefully, so sides with coincident ends are left out
  // of both crossing tests.
  if (same_point(q, prev)) return false;
  // The side after next is tried against prev-q. With prev (0,0), q (2,0), next (1,1) and nn
  // (1,-2) they cross at (1,0); the squared distance prev-nn is 5 and q-next is 2, so q may go.
  const LoopVertex* nn = next_of(next);
  if (!same_point(next, nn) && crossing(next, nn, q, prev))
    return dist2(prev, nn) > dist2(q, next) || spike(next, q, prev, k);
  const LoopVertex* pp = prev_of(prev);
  if (same_point(prev, pp)) return false;
  if (crossing(prev, pp, q, next)) return dist2(next, pp) > dist2(q, prev) || spike(next, q, prev, k);
  return false;
}

// The comparison is exact. A corner such as (0,0) with neighbours (0,1) and (1,0) is held, while
// (0,0.5) between (0,0) and (0,1) is not, since removing it leaves the border line unchanged.
bool on_range_border(const LoopVertex* v, const ParamRange* r) {
  bool on_u = v->u == r->u_min || v->u == r->u_max, on_v = v->v == r->v_min || v->v == r->v_max;
  if (!on_u && !on_v) return false;
  const LoopVertex* p = prev_of(v);
  const LoopVertex* n = next_of(v);
  bool straight = p != nullptr && n != nullptr && ((p->u == v->u && n->u == v->u) || (p->v == v->v && n->v == v->v));
  return !straight;
}

struct Cleaner {
  TrimLoop* loop;
  // Number of vertices in the ring without the examined mark; each change of a mark or of the ring
  // must keep it in step, as the cleaning walk ends when it reaches 0.
  std::uint32_t left;
  bool extreme_removed;

  void unmark(LoopVertex* v) {
    if (v->flags & kExamined) {
      v->flags &= ~kExamined;
      ++left;
    }
  }
  // Unlinks x and puts both neighbours back to be examined, since their surroundings have changed.
  // The links of x itself are left as they were.
  void remove(LoopVertex* x) {
    if ((x->flags & kExamined) == 0) --left;
    LoopVertex* p = prev_of(x);
    LoopVertex* n = next_of(x);
    unmark(p);
    unmark(n);
    if (loop->first == x) loop->first = n;
    if (loop->last == x) loop->last = p;
    p->links->next = n;
    n->links->prev = p;
    --loop->count;
    // The loop still points at the removed vertex as an extreme, so the caller has to search for
    // the extremes again.
    extreme_removed |= x == loop->min_u || x == loop->max_u || x == loop->min_v || x == loop->max_v;
  }
  // One examination of q; nothing happens when q and both neighbours are done.
  void examine(LoopVertex* q, const CleanTolerances& t) {
    LoopVertex* prev = prev_of(q);
    LoopVertex* next = next_of(q);
    if ((q->flags & prev->flags & next->flags & kExamined) != 0) return;
    double du = std::fabs(q->u - next->u), dv = std::fabs(q->v - next->v);
    bool near = du < t.au && dv < t.av, very_near = du < t.tu && dv < t.tv;
    // An examined q counts as held, so a second visit caused by a changed neighbour removes it
    // only under the stricter rules. A corner is held against a next vertex that is not one, which
    // makes the plain vertex go instead.
    bool q_held = (q->flags & (kHeldNear | kExamined | kOnBorder)) != 0 ||
                  ((q->flags & LV_CORNER) != 0 && (next->flags & LV_CORNER) == 0);
    bool next_held = (next->flags & (kHeldNear | kOnBorder)) != 0;
    bool more_than_3 = loop->count > 3;
    LoopVertex* gone = nullptr;
    if (!q_held) {
      if (near || spike(next, q, prev, 0) || (more_than_3 && fold(q, prev, next, t.au * t.au + t.av * t.av))) gone = q;
    } else if (!next_held && near) {
      gone = next;
    } else if (very_near) {
      // Being very near implies being near, so next is held too when this branch is reached. One
      // of the two must go: next goes if LV_FIXED is its only hold, otherwise q.
      gone = (next->flags & (LV_FIXED2 | LV_KEPT | kOnBorder)) != 0 ? q : next;
    } else if (spike(next, q, prev, 0) ||
               (more_than_3 && (q->flags & kHeldNear) == 0 && fold(q, prev, next, t.tu * t.tu + t.tv * t.tv))) {
      gone = q;
    }
    if (gone != nullptr) {
      remove(gone);
    } else if ((q->flags & kExamined) == 0) {
      q->flags |= kExamined;
      --left;
    }
  }
};

}  // namespace

int geote_clean_loop(TrimLoop* loop, const ParamRange* range) {
  if (loop->first->flags & LV_OPEN_CURVE) return 1;
  CleanTolerances t = clean_tolerances(loop);
  for (LoopVertex* v = next_of(loop->first); v != loop->first; v = next_of(v)) {
    v->flags &= ~kExamined;
    if (on_range_border(v, range)) v->flags |= kOnBorder;
  }
  Cleaner c{loop, loop->count, false};
  for (LoopVertex* q = loop->first; c.left > 0 && loop->count >= 3;) {
    // The walk runs backwards, and prev is fetched before q may be unlinked. Only q or its next
    // can be removed, and with at least 3 vertices next differs from prev, so prev is still in the
    // ring.
    LoopVertex* prev = prev_of(q);
    c.examine(q, t);
    q = prev;
  }
  for (LoopVertex* v = next_of(loop->first); v != loop->first; v = next_of(v)) v->flags &= ~(kOnBorder | kExamined);
  loop->first->flags &= ~kExamined;
  if (loop->count < 3) return 0;
  LoopVertex* f = loop->first;
  // Three remaining vertices can still lie on one line, which encloses no area.
  if (loop->count == 3 && spike(next_of(f), f, prev_of(f), 0)) return 0;
  if (c.extreme_removed) geote_loop_extremes(loop);
  return 1;
}

namespace {

constexpr double kBorderReach = 1e-9;

bool near_border(const LoopVertex* v, const ParamRange* r) {
  return std::fabs(v->u - r->u_min) <= kBorderReach || std::fabs(v->u - r->u_max) <= kBorderReach ||
         std::fabs(v->v - r->v_min) <= kBorderReach || std::fabs(v->v - r->v_max) <= kBorderReach;
}

// Compares bounding boxes only, touching allowed. A hole that passes can still lie outside the
// outline of the trimming loop.
bool box_outside(const TrimLoop* hole, const TrimLoop* trim) {
  return hole->min_u->u < trim->min_u->u || hole->max_u->u > trim->max_u->u || hole->min_v->v < trim->min_v->v ||
         hole->max_v->v > trim->max_v->v;
}

// Moves a dropped entry behind the count: swapped with the last one, which
// is examined next in its place.
void drop_entry(TrimLoop* loops, std::uint32_t i, std::uint32_t* count) {
  --*count;
  std::swap(loops[i], loops[*count]);
}

}  // namespace

void geote_rotate_loop_start(TrimLoop* loop, const ParamRange* range) {
  if (!near_border(loop->first, range)) return;
  LoopVertex* v = next_of(loop->first);
  // The count bounds the walk, so a ring entirely on the border ends it with the start unchanged.
  for (std::uint32_t i = 1; i < loop->count; ++i, v = next_of(v)) {
    if (near_border(v, range)) continue;
    loop->first = v;
    loop->last = prev_of(v);
    return;
  }
}

// A bad outer loop fails the whole region, while bad holes and special curves are only dropped. A
// nonzero lenient suppresses the warnings and also moves the outer loop's start off the border.
int geote_check_loops(TrimLoop* trims, std::uint32_t* trim_count, TrimLoop* specials, std::uint32_t* special_count,
                      const ParamRange* range, int lenient) {
  assert(*trim_count != 0);
  TrimLoop* trim = &trims[0];
  bool sound = trim->count != 0;
  if (sound) geote_loop_extremes(trim);
  if (!sound || !geote_clean_loop(trim, range)) {
    if (!lenient) zt_nwarning(52, "degenerate trimming loop");
    return 0;
  }
  if (lenient) geote_rotate_loop_start(trim, range);
  // The index advances only when a hole is kept. If hole 1 of 3 entries is dropped, the count
  // becomes 2 and the former entry 2, now in slot 1, is examined next; the order of holes may
  // therefore change.
  for (std::uint32_t i = 1; i < *trim_count;) {
    TrimLoop* hole = &trims[i];
    bool keep = hole->count >= 3;
    if (keep) geote_loop_extremes(hole);
    keep = keep && !box_outside(hole, trim) && geote_clean_loop(hole, range);
    if (keep) {
      ++i;
      continue;
    }
    if (!lenient) zt_nwarning(53, "degenerate hole");
    drop_entry(trims, i, trim_count);
  }
  for (std::uint32_t i = 0; i < *special_count;) {
    TrimLoop* curve = &specials[i];
    // One vertex is enough here because open curves pass cleaning unchanged; a closed curve with
    // fewer than 3 is rejected there.
    bool keep = curve->count != 0;
    if (keep) geote_loop_extremes(curve);
    if (keep && geote_clean_loop(curve, range)) {
      ++i;
      continue;
    }
    if (!lenient) zt_nwarning(54, "degenerate special curve");
    drop_entry(specials, i, special_count);
  }
  return 1;
}

// Entry 0 gets the opposite direction to all others. A failure stops at once, leaving the earlier
// loops already oriented.
int geote_orient_loops(TrimLoop* loops, std::uint32_t count) {
  for (std::uint32_t l = 0; l < count; ++l)
    if (!geoco_orient_loop(&loops[l], l == 0 ? 1 : -1)) return 0;
  return 1;
}

void geote_loop_range(const TrimLoop* loop, ParamRange* out) {
  assert(loop->min_u != nullptr && loop->max_u != nullptr && loop->min_v != nullptr && loop->max_v != nullptr);
  *out = {loop->min_u->u, loop->max_u->u, loop->min_v->v, loop->max_v->v};
}

// The range is both an operand and the result, so it must hold valid bounds before the first loop
// is added.
void geote_range_add_loop(ParamRange* range, const TrimLoop* loop) {
  ParamRange box;
  geote_loop_range(loop, &box);
  geote_param_range_union(range, &box, range);
}
