// Extremes and special-point checks of a trimmed region (the driver's
// module: nothing is pushed here).
#include <cassert>
#include <utility>

#include "gap/geost.h"
#include "gap/geote_region.h"
#include "runtime/msg.h"

namespace {

constexpr double kPointReach = 1e-7;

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
  for (; left >= 2; left -= 2, p = p->links->next->links->next) {
    LoopVertex* q = p->links->next;
    take_pair(p, q, &loop->min_u, &loop->max_u, &LoopVertex::u);
    take_pair(p, q, &loop->min_v, &loop->max_v, &LoopVertex::v);
  }
  if (left == 1) {
    take_pair(p, p, &loop->min_u, &loop->max_u, &LoopVertex::u);
    take_pair(p, p, &loop->min_v, &loop->max_v, &LoopVertex::v);
  }
}

void geote_loops_extremes(TrimLoop* loops, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) geote_loop_extremes(&loops[i]);
}

int geote_check_special_points(const ParamRange* range, const LoopVertex* points, std::uint32_t count) {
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
