#include "gap/geote.h"
#include "scene/scngeom.h"

namespace {
// Moves each bound of [*low, *high] that lies inside the parameter span
// outward to the nearest parameter value strictly beyond it.
void widen(const double* p, std::uint32_t m, double* low, double* high) {
  if (m <= 1) return;
  std::uint32_t i = 0;
  while (i < m - 1 && !(*low <= p[i])) ++i;
  std::uint32_t j = m - 1;
  while (j > 0 && !(p[j] <= *high)) --j;
  double new_low = i > 0 ? p[i - 1] : *low;
  double new_high = j < m - 1 ? p[j + 1] : *high;
  *low = new_low;
  *high = new_high;
}
}  // namespace

void geote_widen_range_to_params(const ztFace* face, const SceneSurface* surface, const double* scalars,
                                 ParamRange* out) {
  *out = {face->u_min, face->u_max, face->v_min, face->v_max};
  auto n_u = static_cast<std::uint32_t>(surface->u_params);
  auto n_v = static_cast<std::uint32_t>(surface->v_params);
  const double* u = scalars + surface->first_scalar;
  widen(u, n_u, &out->u_min, &out->u_max);
  widen(u + n_u, n_v, &out->v_min, &out->v_max);
}
