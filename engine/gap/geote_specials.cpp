// Classifies a region's special curves once their crossings with the loops
// are known: a curve that crosses no loop lies wholly inside or wholly
// outside the region; a crossing curve changes sides at the loop vertices
// where it passes through, and only its inside runs are marked for the
// triangulation. Warnings carry the tag of the calling driver's module.
#include <cmath>

#include "gap/geoco.h"
#include "gap/geost.h"
#include "gap/geote_crossings.h"
#include "runtime/mem.h"
#include "runtime/msg.h"

namespace {

constexpr double kSamePlace = 1e-9;
constexpr double kOnLine = 1e10;  // a side value this much below the edge length puts the point on the line

LoopVertex* next_of(const LoopVertex* v) { return v->links->next; }
LoopVertex* prev_of(const LoopVertex* v) { return v->links->prev; }

// (b − a) × (x − a): positive when x lies left of a→b.
double side_of(const LoopVertex* a, const LoopVertex* b, const LoopVertex* x) {
  return (b->u - a->u) * (x->v - a->v) - (b->v - a->v) * (x->u - a->u);
}
double manhattan(const LoopVertex* a, const LoopVertex* b) { return std::fabs(a->u - b->u) + std::fabs(a->v - b->v); }
bool same_place(const LoopVertex* a, const LoopVertex* b) {
  return std::fabs(a->u - b->u) <= kSamePlace && std::fabs(a->v - b->v) <= kSamePlace;
}
bool clearly_off(const LoopVertex* a, const LoopVertex* b, const LoopVertex* x) {
  return std::fabs(side_of(a, b, x)) * kOnLine >= manhattan(a, b);
}

bool point_in_loop(const TrimLoop* loop, double u, double v) {
  double lo = loop->min_u->u, hi = loop->max_u->u;
  if (u < lo || u > hi || v < loop->min_v->v || v > loop->max_v->v) return false;
  return (geoco_loop_crossing_count(loop, u, v, u - lo > hi - u ? 1 : 0) & 1) != 0;
}

bool crosses_here(const LoopVertex* t) { return (t->flags & LV_CROSSING) != 0 && geote_vertex_crosses_loop(t); }

void drop_curve(TrimLoop* specials, std::uint32_t i, std::uint32_t* count) {
  TrimLoop dropped = specials[i];
  specials[i] = specials[*count - 1];
  specials[*count - 1] = dropped;
  --*count;
}

// 1 when the curve crosses a loop at one of its vertices.
bool crosses_a_loop(const TrimLoop* curve) {
  const LoopVertex* t = curve->first;
  for (std::uint32_t i = 0; i < curve->count && t != nullptr; ++i, t = next_of(t))
    if (crosses_here(t)) return true;
  return false;
}

// Marks the vertices whose following segment lies inside: the walk flips
// between inside and outside at every vertex where the curve crosses a
// loop, starting from the side of the vertex before the first such vertex.
void mark_inside_runs(const TrimLoop* trims, std::uint32_t trim_count, const TrimLoop* curve) {
  LoopVertex* r = curve->first;
  std::uint32_t before = 0;
  while (before < curve->count && !crosses_here(r)) {
    r = next_of(r);
    ++before;
  }
  const LoopVertex* p = prev_of(r);
  bool inside = geote_point_in_region(trims, trim_count, p->u, p->v) != 0;
  LoopVertex* x = curve->first;
  for (std::uint32_t i = 0; i < before; ++i, x = next_of(x))
    if (inside) x->flags |= LV_INSIDE_SPECIAL;
  for (std::uint32_t i = before; i < curve->count && x != nullptr; ++i, x = next_of(x)) {
    if (crosses_here(x)) inside = !inside;
    if (inside) x->flags |= LV_INSIDE_SPECIAL;
  }
}

void mark_all(const TrimLoop* curve) {
  LoopVertex* x = curve->first;
  for (std::uint32_t i = 0; i < curve->count && x != nullptr; ++i, x = next_of(x)) x->flags |= LV_INSIDE_SPECIAL;
}

}  // namespace

int geote_point_in_region(const TrimLoop* trims, std::uint32_t trim_count, double u, double v) {
  if (trim_count == 0 || !point_in_loop(&trims[0], u, v)) return 0;
  for (std::uint32_t h = 1; h < trim_count; ++h)
    if (point_in_loop(&trims[h], u, v)) return 0;
  return 1;
}

int geote_curve_crosses_at(const LoopVertex* t, const LoopVertex* s) {
  const LoopVertex* tp = prev_of(t);
  const LoopVertex* tn = next_of(t);
  if (tp == nullptr || tn == nullptr) return 0;
  const LoopVertex* sp = prev_of(s);
  const LoopVertex* sn = next_of(s);
  // The loop's outer side is left of its edges for the trimming loop
  // (clockwise) and right of them for a hole (counter-clockwise).
  double outer = (s->flags & LV_TRIM) != 0 ? 1.0 : -1.0;
  double straightness = (sp->u - sn->u) * (s->v - sn->v) - (sp->v - sn->v) * (s->u - sn->u);
  if (std::fabs(straightness) * kOnLine < manhattan(s, sp)) {
    double a = side_of(s, sn, tp), b = side_of(s, sn, tn);
    if (a * b < 0) return 1;
    if (a * b > 0) return 0;
    double deciding = clearly_off(s, sn, tp) ? a : b;
    return deciding * outer > 0;
  }
  auto in = [&](const LoopVertex* x) { return side_of(sp, s, x) * outer < 0 && side_of(s, sn, x) * outer < 0; };
  auto out = [&](const LoopVertex* x) { return side_of(sp, s, x) * outer > 0 || side_of(s, sn, x) * outer > 0; };
  bool p_in = in(tp), n_in = in(tn), p_out = out(tp), n_out = out(tn);
  if ((p_in && n_out) || (p_out && n_in)) return 1;
  if ((p_in && n_in) || (p_out && n_out)) return 0;
  bool p_decides = clearly_off(sp, s, tp) && clearly_off(s, sn, tp);
  return p_decides ? p_out : n_out;
}

int geote_vertex_crosses_loop(const LoopVertex* t) {
  for (int k = 0; k < 4; ++k) {
    const LoopVertex* x = t->links->neighbour[k];
    if (x == nullptr) continue;
    while ((x->flags & LV_CROSSING) != 0 && (x->flags & LV_SPECIAL_CURVE) != 0 && same_place(x, t) &&
           x->links->neighbour[k] != nullptr)
      x = x->links->neighbour[k];
    if ((x->flags & LV_CROSSING) != 0 && (x->flags & (LV_TRIM | LV_HOLE)) != 0 && same_place(x, t) &&
        geote_curve_crosses_at(t, x))
      return 1;
  }
  return 0;
}

void geote_insert_special_curves(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                                 std::uint32_t* special_count) {
  if (*special_count == 0) return;
  auto* crossing = static_cast<std::uint8_t*>(zt_mem_int_allocate("", 0, *special_count));
  for (std::uint32_t i = 0; i < *special_count;) {
    if (crosses_a_loop(&specials[i])) {
      crossing[i++] = 1;
    } else if (geote_point_in_region(trims, trim_count, specials[i].first->u, specials[i].first->v)) {
      ++i;
    } else {
      zt_nwarning(105, "special curve outside trimmed region");
      drop_curve(specials, i, special_count);
    }
  }
  for (std::uint32_t i = 0; i < *special_count; ++i) {
    if (crossing[i]) mark_inside_runs(trims, trim_count, &specials[i]);
    else mark_all(&specials[i]);
  }
  zt_mem_int_release("", 0, crossing);
}
