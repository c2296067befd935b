// Stand-in definitions of the loop services of the triangulation engine
// that the grid refinement calls. They are weak: the engine's own
// definitions replace them.
#include <algorithm>

#include "gap/geoco.h"
#include "gap/geost.h"

#define KV_WEAK __attribute__((weak))

KV_WEAK int geote_orient_loops(TrimLoop* loops, std::uint32_t count) {
  for (std::uint32_t l = 0; l < count; ++l)
    if (!geoco_orient_loop(&loops[l], l == 0 ? 1 : -1)) return 0;
  return 1;
}

KV_WEAK void geote_loop_range(const TrimLoop* loop, ParamRange* out) {
  const LoopVertex* v = loop->first;
  *out = {v->u, v->u, v->v, v->v};
  for (std::uint32_t i = 0; i < loop->count && v != nullptr; ++i, v = v->links->next) {
    out->u_min = std::min(out->u_min, v->u);
    out->u_max = std::max(out->u_max, v->u);
    out->v_min = std::min(out->v_min, v->v);
    out->v_max = std::max(out->v_max, v->v);
  }
}
