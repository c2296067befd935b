/*
 * Bounding boxes in the (u, v) parameter plane. A curve's points are reduced to a box two at a
 * time, and the boxes of several curves are then merged into one.
 */
#include "gap/geote.h"

namespace {
// Widens `range` by the pair of values a, b of one coordinate: the two are
// compared with each other first, so two points cost three comparisons.
void widen_by_pair(double a, double b, double* low, double* high) {
  if (a > b) {
    double t = a;
    a = b;
    b = t;
  }
  if (a < *low) *low = a;
  if (b > *high) *high = b;
}
}  // namespace

void geote_points_param_box(const ApproxPoint* points, std::uint32_t count, ParamRange* out) {
  *out = {points[0].u, points[0].u, points[0].v, points[0].v};
  // Needs at least one point, since points[0] seeds the box. With 5 points the pairs are (1, 2)
  // and (3, 4); with 4 they are (0, 1) and (2, 3).
  for (std::uint32_t i = count % 2; i + 1 < count; i += 2) {
    widen_by_pair(points[i].u, points[i + 1].u, &out->u_min, &out->u_max);
    widen_by_pair(points[i].v, points[i + 1].v, &out->v_min, &out->v_max);
  }
}

void geote_param_range_union(const ParamRange* a, const ParamRange* b, ParamRange* out) {
  // Built in a local so that out may be the same object as a or b, as in the merge of the curve
  // boxes.
  ParamRange r;
  r.u_min = a->u_min < b->u_min ? a->u_min : b->u_min;
  r.u_max = a->u_max > b->u_max ? a->u_max : b->u_max;
  r.v_min = a->v_min < b->v_min ? a->v_min : b->v_min;
  r.v_max = a->v_max > b->v_max ? a->v_max : b->v_max;
  *out = r;
}

void geote_trim_curves_param_box(std::uint32_t count, const CurveApprox* curves, ParamRange* out) {
  bool started = false;
  ParamRange box{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const CurveApprox& curve = curves[i];
    // Skipping empty curves also keeps the seeding from points[0] valid.
    if (curve.kind != 0 || curve.points.num == 0) continue;
    ParamRange part;
    geote_points_param_box(static_cast<const ApproxPoint*>(curve.points.ar), curve.points.num, &part);
    if (started) {
      geote_param_range_union(&box, &part, &box);
    } else {
      box = part;
      started = true;
    }
  }
  // When no curve contributes, the caller's range is left untouched.
  if (started) *out = box;
}
