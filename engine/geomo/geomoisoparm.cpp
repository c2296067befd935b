// Iso-parameter lines of a face's surface as straight curves in its
// parameter space, oriented so that the four border lines of the parameter
// rectangle circle it counter-clockwise.
#include "gap/geoev.h"
#include "geomo/geomoint.h"
#include "runtime/msg.h"

static const double kLineBreakpoints[2] = {0.0, 1.0};

void geomo_extract_isoparm(const SurfaceEvalRecord* surface, std::uint16_t direction, double value,
                           CurveEvalRecord* curve) {
  if (direction > 1) {
    zt_nwarning(3, "Invalid parameter direction. Will be set to the U direction.");
    direction = 0;
  }
  const int fixed = direction;
  const int free = 1 - direction;
  const double a = surface->params[fixed][0];
  const double b = surface->params[fixed][surface->counts[fixed] - 1];
  if (value < a) {
    zt_nwarning(1, "Isoparm value too small. Will be clipped to range");
    value = a;
  } else if (value > b) {
    zt_nwarning(2, "Isoparm value too big. Will be clipped to range");
    value = b;
  }
  const double c = surface->params[free][0];
  const double d = surface->params[free][surface->counts[free] - 1];
  const bool lower_half = value < (a + b) / 2;
  // u = const runs down in the lower half of u, v = const runs up in the lower half of v.
  const bool increasing = direction == 0 ? !lower_half : lower_half;
  auto* fixed_values = const_cast<double*>(curve->coords[fixed]);
  auto* free_values = const_cast<double*>(curve->coords[free]);
  fixed_values[0] = fixed_values[1] = value;
  free_values[0] = increasing ? c : d;
  free_values[1] = increasing ? d : c;
  curve->index = 0;
  curve->degree = 1;
  curve->dimension = 2;
  curve->rational = 0;
  curve->points = 2;
  curve->params = kLineBreakpoints;
  curve->count = 2;
}
