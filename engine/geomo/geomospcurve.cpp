// Curve preparation: degree raising of curve lists, joining B-spline
// segments at a C0 joint with removal of the joint knot, and re-knotting as
// piecewise Bezier B-splines with chord-length breakpoints.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "geomo/geomoint.h"
#include "runtime/mem.h"

// Run tolerance that separates any two different knot values.
static constexpr double kExact = std::numeric_limits<double>::min();

// The knot vector of a piecewise Bezier curve of `degree` over its
// breakpoints: inner breakpoints `inner` times, the ends one time more.
static int knots_from_breakpoints(const double* bp, int n, int inner, double* knot) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int copies = (i == 0 || i == n - 1) ? inner + 1 : inner;
    for (int k = 0; k < copies; ++k) knot[count++] = bp[i];
  }
  return count;
}

int geomo_elevate_bezier_degree(GeomoCurve* c, int degree) {
  const int p = c->degree;
  const int breaks = geomo_num_knots(c);
  if (breaks < 2 || geomo_num_ctls(c) != (breaks - 1) * p + 1) return 0;
  // As a B-spline with every breakpoint p times, raising keeps the joints
  // at full multiplicity, so the raised net is the Bezier net.
  double* knot = geomo_alloc<double>(breaks * (degree + 1) + 2);
  int no_knots = knots_from_breakpoints(geomo_knots(c), breaks, p, knot);
  geomo_reserve_curve(c, (breaks - 1) * (degree - p), 0);
  double* net[4];
  geomo_curve_net(c, net);
  for (int q = p; q < degree; ++q)
    geomo_elevate_degree_once(net, knot, &no_knots, q, geomo_num_coords(c), ztGEO_SCALAR_EPSILON);
  geomo_release(knot);
  const int no_ctls = (breaks - 1) * degree + 1;
  geomo_set_num_ctls(c, no_ctls);
  if (!c->rat) std::fill(net[GeomoCurve::W], net[GeomoCurve::W] + no_ctls, 1.0);
  geomo_set_degree(c, degree);
  return 1;
}

int geomo_elevate_curves(GeomoCurve* curves, int count, int degree, double epsilon) {
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = &curves[i];
    if (c->degree >= degree) continue;
    if (c->basis.type == ztBASIS_BEZIER) {
      if (!geomo_elevate_bezier_degree(c, degree)) return 0;
    } else {
      geomo_elevate_curve_degree(c, degree, epsilon);
    }
  }
  return 1;
}

// Moves the points of c up by `by` places (room made by the caller).
static void shift_points(GeomoCurve* c, int by) {
  for (int k = 0; k < 4; ++k) {
    double* pts = geomo_coords(c, k);
    std::memmove(pts + by, pts, sizeof(double) * geomo_count(c->ctl_pnts[k]));
  }
}

void geomo_join_bspline_curve(GeomoCurve* a, GeomoCurve* b, int append, double epsilon) {
  const int p = a->degree;
  assert(a->degree == b->degree);
  const int na = geomo_num_knots(a), nb = geomo_num_knots(b);
  const int pa = geomo_num_ctls(a), pb = geomo_num_ctls(b);
  const double l1 = geomo_knots(a)[na - 1] - geomo_knots(a)[0];
  const double l2 = geomo_knots(b)[nb - 1] - geomo_knots(b)[0];
  assert(l1 > 0.0);
  assert(l2 > 0.0);
  geomo_reserve_curve(a, pb - 1, nb - p - 2);
  double* ka = geomo_knots(a);
  double* kb = geomo_knots(b);
  const double split = (append ? l1 : l2) / (l1 + l2);
  geomo_rescale_knots(append ? ka : kb, append ? na : nb, p, 0.0, split);
  geomo_rescale_knots(append ? kb : ka, append ? nb : na, p, split, 1.0);
  int joint;
  if (append) {
    for (int k = 0; k < 4; ++k) std::memcpy(geomo_coords(a, k) + pa, geomo_coords(b, k) + 1, sizeof(double) * (pb - 1));
    std::memcpy(ka + na - 1, kb + p + 1, sizeof(double) * (nb - p - 1));
    joint = na - 2;
  } else {
    shift_points(a, pb - 1);
    for (int k = 0; k < 4; ++k) std::memcpy(geomo_coords(a, k), geomo_coords(b, k), sizeof(double) * (pb - 1));
    std::memmove(ka + nb - p - 1, ka + 1, sizeof(double) * (na - 1));
    std::memcpy(ka, kb, sizeof(double) * (nb - p - 1));
    joint = nb - 2;
  }
  int no_knots = na + nb - p - 2;
  double* net[4];
  geomo_curve_net(a, net);
  geomo_remove_knot(&no_knots, joint, p, p, p, geomo_num_coords(a), a->rat, net, ka, epsilon);
  geomo_set_count(&a->parm, no_knots);
  const int no_ctls = no_knots - p - 1;
  geomo_set_num_ctls(a, no_ctls);
  if (!a->rat) std::fill(net[GeomoCurve::W], net[GeomoCurve::W] + no_ctls, 1.0);
}

void geomo_bspline_to_bezier(GeomoCurve* c) {
  const int p = c->degree;
  const int n = geomo_num_knots(c);
  const double* knot = geomo_knots(c);
  // Every interior value is raised to multiplicity p.
  double* add = geomo_alloc<double>(n * p + 1);
  double* breaks = geomo_alloc<double>(n + 1);
  int no_add = 0, no_breaks = 0;
  for (int i = 0; i < n; i = geomo_next_distinct_knot(knot, i, n, kExact)) {
    const int end = geomo_next_distinct_knot(knot, i, n, kExact);
    breaks[no_breaks++] = knot[i];
    if (i > 0 && end < n)
      for (int k = end - i; k < p; ++k) add[no_add++] = knot[i];
  }
  const int no_ctls = geomo_num_ctls(c);
  if (no_add > 0) {
    geomo_reserve_curve(c, no_add, no_add);
    double* net[4];
    double* work[4];
    geomo_curve_net(c, net);
    for (int k = 0; k < 4; ++k) {
      work[k] = geomo_alloc<double>(no_ctls);
      std::memcpy(work[k], net[k], sizeof(double) * no_ctls);
    }
    geomo_refine_knot_vector(no_ctls, p, geomo_knots(c), work, add, no_add, geomo_num_coords(c), geomo_knots(c), net);
    for (auto* w : work) geomo_release(w);
  }
  geomo_set_num_ctls(c, no_ctls + no_add);
  if (!c->rat) std::fill(geomo_coords(c, GeomoCurve::W), geomo_coords(c, GeomoCurve::W) + no_ctls + no_add, 1.0);
  std::memcpy(geomo_knots(c), breaks, sizeof(double) * no_breaks);
  geomo_set_count(&c->parm, no_breaks);
  geomo_release(add);
  geomo_release(breaks);
}

// Length of the control-polygon legs of Bezier segment `segment` (w as a
// fourth coordinate when rational).
static double segment_polygon_length(const GeomoCurve* c, int segment) {
  const int k = geomo_num_coords(c);
  double length = 0.0;
  for (int i = segment * c->degree + 1; i <= (segment + 1) * c->degree; ++i) {
    assert(i < static_cast<int>(c->ctl_pnts[GeomoCurve::X].num));
    length += std::sqrt(geomo_column_distance_sq(c, i, 0, c, i - 1, 0, k));
  }
  return length;
}

void geomo_chord_length_breakpoints(GeomoCurve* c) {
  const int n = geomo_num_knots(c);
  double* bp = geomo_knots(c);
  const double length = geomo_polygon_length(c);
  bp[0] = 0.0;
  for (int i = 1; i < n; ++i)
    bp[i] = bp[i - 1] + (length > 0.0 ? segment_polygon_length(c, i - 1) / length : 1.0 / (n - 1));
  assert(std::fabs(bp[n - 1] - 1.0) < ztGEO_SCALAR_EPSILON);
  bp[n - 1] = 1.0;
}

void geomo_to_piecewise_bezier(GeomoCurve* curves, int count, int tangents) {
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = &curves[i];
    if (tangents && i == 0 && geomo_num_knots(&curves[count]) != 0) continue;
    if (tangents && i == count - 1 && geomo_num_knots(&curves[count + 1]) != 0) continue;
    const int n = geomo_num_knots(c);
    if (geomo_knots(c)[0] != 0.0 || geomo_knots(c)[n - 1] != 1.0) geomo_normalize_knots(geomo_knots(c), n, c->degree);
    geomo_bspline_to_bezier(c);
    geomo_chord_length_breakpoints(c);
    c->basis.type = ztBASIS_BSPLINE;
    const int breaks = geomo_num_knots(c);
    double* bp = geomo_alloc<double>(breaks);
    std::memcpy(bp, geomo_knots(c), sizeof(double) * breaks);
    geomo_reserve_curve(c, 0, breaks * c->degree + 2);
    geomo_set_count(&c->parm, knots_from_breakpoints(bp, breaks, c->degree, geomo_knots(c)));
    geomo_release(bp);
  }
}
