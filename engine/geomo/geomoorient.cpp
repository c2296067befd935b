// Orientation of curves before lofting: crossing parameters of UV-loft
// networks follow every reversal and seam move of their curves.
#include <cassert>

#include "geomo/geomoint.h"

// The parameter of a crossing once its curve is reversed (t0 < 0) or starts at t0.
static double moved_parameter(double t, double t0) {
  assert(t >= 0.0);
  assert(t <= 1.0);
  if (t0 < 0.0) return 1.0 - t;
  if (t0 > t) return 1.0 - (t0 - t);
  return t - t0;
}

void geomo_update_crossing_parms(int direction, GeomoCrossParm* const* parms, int count, int index, double t0) {
  for (int k = 0; k < count; ++k) {
    double& t = direction == 0 ? parms[index][k].s : parms[k][index].t;
    t = moved_parameter(t, t0);
  }
}
