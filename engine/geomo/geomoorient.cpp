// Orientation of curves before lofting: crossing parameters of UV-loft
// networks follow every reversal and seam move of their curves.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "geomo/geomoint.h"

// The parameter of a crossing once its curve is reversed (t0 < 0) or starts at t0.
static double moved_parameter(double t, double t0) {
  // Mirroring and wrapping both rely on a parameter range of length 1, so crossing parameters have
  // to be normalised to 0..1 before they get here.
  assert(t >= 0.0);
  assert(t <= 1.0);
  if (t0 < 0.0) return 1.0 - t;
  // The seam has moved past this crossing, so it wraps round to the end of the new range: with t0
  // = 0.3, t = 0.1 becomes 0.8, while t = 0.7 drops to 0.4 on the line below. A crossing exactly
  // at t0 becomes 0, not 1.
  if (t0 > t) return 1.0 - (t0 - t);
  return t - t0;
}

// In direction 0 the curve is record `index` and its s values change; otherwise it is column
// `index` across the records and its t values change. Call it together with the reversal or seam
// move of the curve itself, or the table no longer describes the curve.
void geomo_update_crossing_parms(int direction, GeomoCrossParm* const* parms, int count, int index, double t0) {
  for (int k = 0; k < count; ++k) {
    double& t = direction == 0 ? parms[index][k].s : parms[k][index].t;
    t = moved_parameter(t, t0);
  }
}

// An empty curve counts as open and a single point as closed, because the point is compared with
// itself. The tolerance applies to the squared distance.
int geomo_curve_is_closed(const GeomoCurve* c) {
  const int n = geomo_num_ctls(c);
  return n > 0 && geomo_column_distance_sq(c, 0, 0, c, n - 1, 0, geomo_num_coords(c)) < ztGEO_SCALAR_EPSILON;
}

// Sums the squared legs between successive points, so a loop with real extent is not degenerate
// although its ends meet.
int geomo_curve_is_degenerate(const GeomoCurve* c) {
  const int k = geomo_num_coords(c);
  double sum = 0.0;
  for (int i = 1; i < geomo_num_ctls(c); ++i) sum += geomo_column_distance_sq(c, i, 0, c, i - 1, 0, k);
  return geomo_num_ctls(c) < 2 || sum < ztGEO_SCALAR_EPSILON;
}

// A curve record with room for the points and knots of `c`, holding a copy.
static void copy_of(const GeomoCurve* c, GeomoCurve* out) {
  geomo_init_curve(out);
  geomo_reserve_curve(out, geomo_num_ctls(c), geomo_num_knots(c));
  geomo_copy_curve(out, *c);
}

void geomo_move_seam(GeomoCurve* c, double t0, double epsilon) {
  const int n = geomo_num_knots(c);
  if (n == 0) return;
  if (geomo_knots(c)[0] != 0.0 || geomo_knots(c)[n - 1] != 1.0) geomo_normalize_knots(geomo_knots(c), n, c->degree);
  GeomoCurve tail;
  // Both pieces are cut from the whole curve, so the copy has to be taken before c itself is
  // shortened.
  copy_of(c, &tail);
  geomo_curve_segment(t0, 1.0, &tail, epsilon);
  geomo_curve_segment(0.0, t0, c, epsilon);
  geomo_join_bspline_curve(c, &tail, 0, epsilon);
  geomo_normalize_knots(geomo_knots(c), geomo_num_knots(c), c->degree);
  geomo_free_curve_arrays(&tail);
}

// Section j, and with tangent records the last section's record with it.
static void move_section_seam(GeomoCurve* sections, int count, int clamp, int j, double t0, double epsilon) {
  geomo_move_seam(&sections[j], t0, epsilon);
  if (clamp && j == count - 1) geomo_move_seam(&sections[count + 1], t0, epsilon);
}

static void reverse_section(GeomoCurve* sections, int count, int clamp, int j) {
  geomo_reverse_curve(&sections[j]);
  if (clamp && j == count - 1) geomo_reverse_curve(&sections[count + 1]);
}

// The first closed section with real extent is the fixed reference, and later closed sections are
// matched against its samples, not against their predecessor. The samples serve for measuring; the
// seam moves and reversals go to the sections.
void geomo_align_seams(GeomoCurve* sections, int count, int clamp_to_surface, GeomoCurve* samples, double epsilon) {
  int ref = 0;
  while (ref < count - 1 && !(geomo_curve_is_closed(&sections[ref]) && !geomo_curve_is_degenerate(&sections[ref])))
    ++ref;
  if (ref >= count - 1) return;
  const GeomoCurve* fixed_c = &samples[ref];
  const int k = geomo_num_coords(fixed_c);
  for (int j = ref + 1; j < count; ++j) {
    if (!geomo_curve_is_closed(&sections[j])) continue;
    const int no_points = geomo_num_ctls(&samples[j]);
    assert(no_points == static_cast<int>(fixed_c->ctl_pnts[0].num));
    double best = geomo_ctl_distance_forward(fixed_c, &samples[j], 0, k);
    int best_shift = 0;
    bool reverse = false;
    // A closed sample repeats its first point at the end, so shift no_points - 1 would repeat
    // shift 0. Five points give shifts 0 to 3.
    for (int shift = 0; shift <= no_points - 2; ++shift) {
      const double f = geomo_ctl_distance_forward(fixed_c, &samples[j], shift, k);
      const double b = geomo_ctl_distance_backward(fixed_c, &samples[j], shift, k);
      const double m = std::min(f, b);
      // The strict test keeps the earliest of equally good shifts, and leaves a section alone when
      // nothing beats the forward match at shift 0.
      if (best > m) {
        reverse = b <= f;
        best = m;
        best_shift = shift;
      }
    }
    // The sample's knot at the chosen shift is the parameter of the new seam. It belongs to the
    // unreversed curve, so the seam has to move before the reversal.
    if (best_shift != 0)
      move_section_seam(sections, count, clamp_to_surface, j, geomo_knots(&samples[j])[best_shift], epsilon);
    if (reverse) reverse_section(sections, count, clamp_to_surface, j);
  }
}

void geomo_align_directions(GeomoCurve* sections, int count, int clamp_to_surface, GeomoCurve* samples) {
  int ref = 0;
  while (ref < count - 1 && geomo_curve_is_closed(&sections[ref])) ++ref;
  if (ref >= count - 1) return;
  for (int j = ref + 1; j < count; ++j) {
    if (geomo_curve_is_closed(&sections[j])) continue;
    const int k = geomo_num_coords(&samples[j]);
    if (geomo_ctl_distance_forward(&samples[ref], &samples[j], 0, k) >
        geomo_ctl_distance_backward(&samples[ref], &samples[j], 0, k)) {
      reverse_section(sections, count, clamp_to_surface, j);
      // The sample is turned with its section, so the two still run the same way on return.
      geomo_reverse_curve(&samples[j]);
    }
  }
}

// Crossing count, k-th crossing parameter and k-th crossing point of curve
// `index` of a family (0: the table's record index, 1: its column index).
static int crossing_count(int direction, const GeomoCrossingTable* table, int n_u) {
  return direction == 0 ? geomo_num_ctls(&table->points[0]) : n_u;
}

static double& crossing_parm(int direction, GeomoCrossingTable* table, int index, int k) {
  return direction == 0 ? table->parms[index][k].s : table->parms[k][index].t;
}

// Squared distance from crossing point k of the curve to its control point `ctl`.
static double crossing_to_control(int direction, const GeomoCrossingTable* table, int index, int k,
                                  const GeomoCurve* c, int ctl) {
  // A curve of family 0 has its crossing points along one record; a curve of family 1 finds them
  // in the same column of successive records.
  const GeomoCurve* rec = direction == 0 ? &table->points[index] : &table->points[k];
  const int col = direction == 0 ? k : index;
  double sum = 0.0;
  for (int j = 0; j < geomo_num_coords(c); ++j) {
    const double d = geomo_coords(rec, j)[col] - geomo_coords(c, j)[ctl];
    sum += d * d;
  }
  return sum;
}

int geomo_crossing_ends_coincide(int index, int family, const GeomoCrossingTable* table) {
  const int k = table->points[0].rat ? 4 : 3;
  if (family == 0) {
    const GeomoCurve* rec = &table->points[index];
    return geomo_column_distance_sq(rec, 0, 0, rec, geomo_num_ctls(rec) - 1, 0, k) < ztGEO_SCALAR_EPSILON;
  }
  return geomo_column_distance_sq(table->points, index, 0, table->points, index, table->count - 1, k) <
         ztGEO_SCALAR_EPSILON;
}

int geomo_is_ambiguous_closed(const GeomoCurve* curves, int index, int direction, const GeomoCrossingTable* table,
                              int n_u) {
  if (!geomo_curve_is_closed(&curves[index])) return 0;
  const int c = crossing_count(direction, table, n_u);
  // Two distinct crossings on a loop do not tell which way it runs. Three crossings with
  // coinciding ends are just two distinct points, so they are ambiguous too.
  return c < 3 || (c == 3 && geomo_crossing_ends_coincide(index, direction, table));
}

// Snaps the first crossing parameter to 0 (1 when the curve is about to be
// reversed) and, when the crossing ends coincide, the last to the other
// value; then reverses the curve when asked, its parameters with it.
static void snap_and_reverse(GeomoCurve* curves, int index, int direction, GeomoCrossingTable* table, int n_u,
                             bool reverse) {
  const int count = crossing_count(direction, table, n_u);
  crossing_parm(direction, table, index, 0) = reverse ? 1.0 : 0.0;
  if (geomo_crossing_ends_coincide(index, direction, table))
    crossing_parm(direction, table, index, count - 1) = reverse ? 0.0 : 1.0;
  if (!reverse) return;
  geomo_reverse_curve(&curves[index]);
  // The mirroring turns the snapped 1 and 0 back into 0 at the first crossing and 1 at a
  // coinciding last one. Parameters 0, 0.7, 0.3 are snapped to 1, 0.7, 0.3 and end as 0, 0.3, 0.7.
  geomo_update_crossing_parms(direction, table->parms, count, index, -1.0);
}

void geomo_orient_network_curves(GeomoCurve* curves, int count, int direction, GeomoCrossingTable* table, int n_u,
                                 double tolerance) {
  if (count == 0) return;
  // Only entries of ambiguous curves are written below, so the code relies on geomo_alloc handing
  // out zeroed memory.
  int* ambiguous = geomo_alloc<int>(count);
  bool any_ambiguous = false;
  const int crossings = crossing_count(direction, table, n_u);
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = &curves[i];
    if (!geomo_curve_is_closed(c)) {
      const int n = geomo_num_ctls(c);
      // An open curve should start at its first crossing, so it is reversed when that crossing
      // lies nearer to its last control point.
      if (crossing_to_control(direction, table, i, 0, c, 0) > crossing_to_control(direction, table, i, 0, c, n - 1)) {
        geomo_reverse_curve(c);
        geomo_update_crossing_parms(direction, table->parms, crossings, i, -1.0);
      }
      continue;
    }
    if (geomo_curve_is_degenerate(c)) continue;
    const double g = crossing_parm(direction, table, i, 0);
    const double* knot = geomo_knots(c);
    // A first crossing at either end of the range already sits on the seam. Otherwise the seam
    // moves there, and the same g passed to the table turns the first parameter into 0.
    if (std::fabs(g - knot[0]) > tolerance && std::fabs(knot[geomo_num_knots(c) - 1] - g) > tolerance) {
      geomo_move_seam(c, g, tolerance);
      geomo_update_crossing_parms(direction, table->parms, crossings, i, g);
    }
    if (geomo_is_ambiguous_closed(curves, i, direction, table, n_u)) {
      ambiguous[i] = 1;
      any_ambiguous = true;
      continue;
    }
    // With the seam at crossing 0, crossings 1 and 2 must follow in rising order; 0.7 before 0.3
    // means that the curve runs backwards.
    const bool reverse = crossing_parm(direction, table, i, 1) > crossing_parm(direction, table, i, 2);
    snap_and_reverse(curves, i, direction, table, n_u, reverse);
  }
  // Ambiguous curves take their direction from neighbours, so they wait until the unambiguous ones
  // are settled.
  if (any_ambiguous) geomo_orient_ambiguous_curves(curves, count, direction, table, n_u, tolerance, ambiguous);
  geomo_release(ambiguous);
}

// 1 when `curve` runs against `reference` (control points compared both ways).
static bool runs_against(const GeomoCurve* reference, const GeomoCurve* curve) {
  const int k = geomo_num_coords(curve);
  return geomo_ctl_distance_forward(reference, curve, 0, k) > geomo_ctl_distance_backward(reference, curve, 0, k);
}

// Directions spread outwards from the first curve that is neither ambiguous nor degenerate. With
// five curves and curve 2 decided first, the forward pass can turn 3 and 4, and the backward pass
// then settles 1 from 2 and 0 from 1.
void geomo_orient_ambiguous_curves(GeomoCurve* curves, int count, int direction, GeomoCrossingTable* table, int n_u,
                                   double tolerance, const int* ambiguous) {
  int degree = 0;
  geomo_prepare_loft_curves(curves, count, nullptr, &degree, 1, 0, 0, tolerance, tolerance);
  bool decided = false;
  // If no curve is decided, the search for a reference starts at the last curve, which keeps its
  // own direction unless it is degenerate.
  int first_decided = count - 1;
  for (int i = 0; i < count; ++i) {
    const bool degenerate = geomo_curve_is_degenerate(&curves[i]);
    bool reverse = false;
    if (!ambiguous[i] && !degenerate) {
      if (!decided) first_decided = i;
      decided = true;
    } else if (!degenerate && decided) {
      // Degenerate curves have no direction to compare with, so the search steps back over them.
      // It ends at first_decided at the latest, which is not degenerate here.
      int m = i - 1;
      while (geomo_curve_is_degenerate(&curves[m]) && m > first_decided) --m;
      reverse = runs_against(&curves[m], &curves[i]);
    }
    snap_and_reverse(curves, i, direction, table, n_u, reverse);
  }
  int n = first_decided;
  while (n != 0 && geomo_curve_is_degenerate(&curves[n])) --n;
  // Going downwards means that curve h has its final direction before curve i is compared with it.
  for (int i = n - 1; i >= 0; --i) {
    int h = i + 1;
    while (geomo_curve_is_degenerate(&curves[h]) && h < n) ++h;
    snap_and_reverse(curves, i, direction, table, n_u, runs_against(&curves[h], &curves[i]));
  }
}
