// The U-loft: sections checked and repaired, brought to one degree and knot
// vector, optionally aligned, freed of duplicates, interpolated across, and
// freed of surplus knots along the sections.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "geomo/geomoint.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

// A knot vector counts as normalised when it runs from exactly 0 to exactly 1.
static bool knots_normalised(const GeomoCurve* c) {
  // Reads the first and last knot, so the curve must have at least one; geomo_check_loft_curves
  // skips empty sections before it asks.
  const int n = geomo_num_knots(c);
  return geomo_knots(c)[0] == 0.0 && geomo_knots(c)[n - 1] == 1.0;
}

// Accepts a clamped vector only: exactly degree + 1 equal knots at each end and inner knots
// repeated at most degree times, with t as the distance that separates two knots. For degree 3,
// the vector 0 0 0 0 1 1 1 1 passes: first_end is 4, the end run matches, and the inner loop has
// nothing to visit.
int geomo_check_knot_vector(const double* knot, int n, int degree, double t) {
  const int p = degree;
  if (n < 2 * (p + 1)) return 0;
  // The first run must end exactly at p + 1, so one repeat too many fails just like one too few.
  const int first_end = geomo_next_distinct_knot(knot, 0, n, t);
  if (first_end != p + 1 || !(knot[0] < knot[p + 1])) return 0;
  for (int i = n - p - 1; i <= n - 2; ++i)
    if (!(std::fabs(knot[i] - knot[n - 1]) < t)) return 0;
  // The knot just below the end run has to lie at least t away, which stops the end from having
  // more than p + 1 repeats.
  if (!(knot[n - 1] - knot[n - p - 2] >= t)) return 0;
  for (int i = first_end; i < n - p - 1;) {
    const int end = geomo_next_distinct_knot(knot, i, n, t);
    // The index is capped because a run that reaches the end of the vector gives an end of n, one
    // past the last knot.
    if (end - i > p || !(knot[i] < knot[std::min(end, n - 1)])) return 0;
    i = end;
  }
  return 1;
}

// Works on the section in place: it is first split into Bezier pieces, then clamped if its ends
// are not, and only then are knots moved apart. The number of knots can change in the first two
// steps, so it is read again before the shifting starts.
void geomo_repair_knot_vector(GeomoCurve* section, double epsilon) {
  geomo_to_piecewise_bezier(section, 1, 0);
  // The epsilon handed in is scaled for knots from 0 to 1; a vector in its own units is measured
  // with the plain 1e-7 instead.
  const double e = knots_normalised(section) ? epsilon : 1e-7;
  const int p = section->degree;
  double* knot = geomo_knots(section);
  if (!geomo_curve_is_clamped(section, e)) {
    const int n = geomo_num_knots(section);
    geomo_curve_segment(knot[p], knot[n - p - 1], section, e);
    // Cutting the segment rewrites the curve's knots, so the pointer taken earlier must not be
    // used any further.
    knot = geomo_knots(section);
  }
  const int n = geomo_num_knots(section);
  // Too small a gap after the start run is opened by moving all later knots up by 2e together,
  // which keeps their order and their mutual spacing.
  if (knot[p + 1] - knot[p] < e)
    for (int i = p + 1; i < n; ++i) knot[i] += 2 * e;
  for (int start = p + 1; start < n - p - 1;) {
    const int end = geomo_next_distinct_knot(knot, start, n, e);
    if (end - start <= p) {
      start = end;
      continue;
    }
    for (int i = start; i < n; ++i) knot[i] += 2 * e;
    ++start;
  }
}

// Validates the sections and also changes them: rat, tension and knots are rewritten in place, and
// close or clamp_to_surface may be cleared for the caller. A result of 0 means that no loft is
// possible; conditions that can be corrected are only reported, and the work goes on.
int geomo_check_loft_curves(GeomoCurve* sections, int count, int uv_loft, int* clamp_to_surface, int* close,
                            double epsilon) {
  if (count < 2) {
    zt_nwarning(7, "Need at least two curves for lofting.Loft will be degenerate.");
    *close = 0;
    *clamp_to_surface = 0;
  }
  if (count < 1) {
    zt_nerror(6, "Need at least one curve for lofting.");
    return 0;
  }
  if (*close && *clamp_to_surface) {
    zt_nwarning(8, "Can't be simultaneously closed and have edge tangency matching surface. Will be closed. ");
    *clamp_to_surface = 0;
  }
  // One weighted section makes the whole set rational, because the sections are later interpolated
  // together. Callers can therefore read the state of the set from sections[0].rat.
  int rational = 0;
  for (int i = 0; i < count; ++i) rational = rational || geomo_curve_has_weights(&sections[i]);
  for (int i = 0; i < count; ++i) sections[i].rat = rational;
  bool tension_warned = false;
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = &sections[i];
    // An empty section has no first or last knot for the tests below to read.
    if (geomo_num_knots(c) == 0) continue;
    if (c->basis.type != ztBASIS_BSPLINE) {
      zt_nerror(7, "Lofting only for bsplines.");
      return 0;
    }
    if (!geomo_curve_is_clamped(c, epsilon)) {
      zt_nerror(8, "Bsplines must all be clamped for lofting.");
      return 0;
    }
    const bool normalised = knots_normalised(c);
    if (!geomo_check_knot_vector(geomo_knots(c), geomo_num_knots(c), c->degree, normalised ? epsilon : 1e-7)) {
      // Reported as an error but not fatal: the section is repaired and the loop continues.
      zt_nerror(9, "Incorrect knot vector on input curve. Will be repaired");
      geomo_repair_knot_vector(c, epsilon);
    }
    // Tension is dropped for a UV loft and for a single section, which geomo_loft_sections
    // asserts. Two sections may keep it only when end tangents are in use.
    if (uv_loft || count < 2) {
      c->tension = 0.0;
    } else if (count == 2 && !*clamp_to_surface && c->tension != 0.0) {
      if (!tension_warned) zt_nwarning(9, "Need more than two curves for tension.");
      tension_warned = true;
      c->tension = 0.0;
    } else if (c->tension < 0.0) {
      zt_nwarning(10, "Tension values must be nonnegative.Will be set to zero.");
      c->tension = 0.0;
    }
    if (!normalised) geomo_normalize_knots(geomo_knots(c), geomo_num_knots(c), c->degree);
  }
  return 1;
}

// Turns a tolerance into a sample count per degree, the rounded-down reciprocal held between 1 and
// 1048576. A tolerance of 0.25 gives 4, and 5 gives 0, raised to 1. Zero, negative or NaN input
// takes the HUGE_VAL branch and ends at the upper limit; clamping comes before the cast because
// infinity does not fit an int.
int geomo_alignment_samples(double tolerance) {
  const double k = tolerance > 0.0 ? std::floor(1.0 / tolerance) : HUGE_VAL;
  return static_cast<int>(std::clamp(k, 1.0, static_cast<double>(1 << 20)));
}

// Evaluates the section at n + 1 evenly spaced parameters from 0 to 1. The section itself may
// change, since its knots are normalised in place to match that range. Parameters only rise, so
// the span index moves forward and is never searched for afresh.
void geomo_sample_curve_uniform(GeomoCurve* section, GeomoCurve* sample, int n) {
  const int nk = geomo_num_knots(section);
  if (!(geomo_knots(section)[0] >= 0.0 && geomo_knots(section)[nk - 1] <= 1.0) || !knots_normalised(section))
    geomo_normalize_knots(geomo_knots(section), nk, section->degree);
  geomo_reserve_curve(sample, n + 1, n + 1);
  sample->rat = section->rat;
  double* out[4];
  geomo_curve_net(sample, out);
  const double* knot = geomo_knots(section);
  // Caps the span so that t = 1, which equals every end knot, is still evaluated in the last real
  // span. With degree 3, five control points and knots 0 0 0 0 0.5 1 1 1 1, the span starts at 3,
  // moves to 4 at t = 0.5 and stays there.
  const int last_span = geomo_num_ctls(section) - 1;
  int span = section->degree;
  for (int i = 0; i <= n; ++i) {
    const double t = i < n ? static_cast<double>(i) / n : 1.0;
    while (span < last_span && knot[span + 1] <= t) ++span;
    geomo_curve_point(t, span, i, section, out);
    if (!section->rat) out[GeomoCurve::W][i] = 1.0;
    geomo_knots(sample)[i] = t;
  }
  geomo_set_num_ctls(sample, n + 1);
  // The sample is a polyline with one parameter per point, not a curve with a clamped knot vector;
  // geomo_thin_points relies on this pairing.
  geomo_set_count(&sample->parm, n + 1);
}

// Samples each curve either adaptively, where distance counts and k is ignored, or evenly, where k
// steps per degree are taken: k = 4 on a cubic gives 13 points. The caller owns the returned array
// and, if requested, the counts array.
GeomoCurve* geomo_sample_curves(GeomoCurve* const* curves, int count, int k, double distance, int adaptive,
                                int** counts, double epsilon) {
  auto* samples = geomo_alloc<GeomoCurve>(count);
  if (counts != nullptr)
    *counts = geomo_alloc<int>(count);
  for (int i = 0; i < count; ++i) {
    geomo_init_curve(&samples[i]);
    if (adaptive) {
      geomo_curve_to_polyline(curves[i], &samples[i], distance, epsilon);
    } else {
      geomo_reserve_curve(&samples[i], k * curves[0]->degree + 1, k * curves[0]->degree + 1);
      geomo_sample_curve_uniform(curves[i], &samples[i], k * curves[i]->degree);
    }
    if (counts != nullptr) (*counts)[i] = geomo_num_ctls(&samples[i]);
  }
  return samples;
}

// Brings the sections, and the two tangent curves when they are used, to one degree and one knot
// vector. Degree goes in as a minimum and comes out as the degree reached. Elevation comes first
// so that alignment and the merging of knots work on curves of equal degree.
void geomo_prepare_loft_curves(GeomoCurve* sections, int count, GeomoCurve* tangents, int* degree, [[maybe_unused]] int uv_loft,
                               int clamp_to_surface, int autoalign, double tolerance, double epsilon) {
  assert(!(uv_loft && (autoalign || clamp_to_surface)));
  const int d = std::max(geomo_max_curve_degree(sections, count), *degree);
  *degree = d;
  const bool with_tangents = clamp_to_surface && tangents != nullptr;
  geomo_elevate_curves(sections, count, d, epsilon);
  if (with_tangents) geomo_elevate_curves(tangents, 2, d, epsilon);
  if (autoalign) {
    // This branch does not normalise the sections explicitly, because geomo_sample_curve_uniform
    // does so while sampling.
    geomo_to_piecewise_bezier(sections, count, with_tangents);
    const int k = geomo_alignment_samples(tolerance);
    GeomoCurve** pointers = geomo_alloc<GeomoCurve*>(count);
    for (int i = 0; i < count; ++i) pointers[i] = &sections[i];
    GeomoCurve* samples = geomo_sample_curves(pointers, count, k, 0.0, 0, nullptr, epsilon);
    geomo_align_seams(sections, count, with_tangents, samples, epsilon);
    geomo_align_directions(sections, count, with_tangents, samples);
    zt_geomo_free_curves(samples, count);
    geomo_release(pointers);
  } else {
    geomo_normalize_curve_knots(sections, count);
    if (with_tangents) geomo_normalize_curve_knots(tangents, 2);
  }
  // The tangent curves join the same list so that their control points line up column by column
  // with those of the sections.
  const int all = count + (with_tangents ? 2 : 0);
  GeomoCurve** pointers = geomo_alloc<GeomoCurve*>(all + 1);
  for (int i = 0; i < count; ++i) pointers[i] = &sections[i];
  if (with_tangents) pointers[count] = &tangents[0], pointers[count + 1] = &tangents[1];
  geomo_make_curves_compatible(pointers, all, epsilon);
  geomo_release(pointers);
}

// Compares each section with its predecessor and flags the later one, so the first of a run of
// equals survives. In a closed loft the last pair wraps round: with four sections, i = 4 compares
// section 3 with section 0 and flags section 0. Flags must be zero on entry, or the removed count
// falls short.
void geomo_flag_duplicate_curves(const GeomoCurve* sections, int count, int close, int* flags, int* removed,
                                 double epsilon) {
  // With only two sections the wrapped pair would be the first pair again, and both sections would
  // be flagged.
  const int m = close && count > 2 ? count : count - 1;
  *removed = 0;
  for (int i = 1; i <= m; ++i)
    if (geomo_curves_equal(&sections[i - 1], &sections[i % count], epsilon)) {
      if (!flags[i % count]) ++*removed;
      flags[i % count] = 1;
      zt_nwarning(12, "Duplicate curve removed.");
    }
}

// Moves the unflagged sections forward in their old order. With flags 0 1 0 0, section 2 goes to
// slot 1 and section 3 to slot 2. Records behind the last filled slot are not touched and still
// hold their old contents.
void geomo_compact_curves(GeomoCurve* sections, int count, const int* flags) {
  int free_slot = 0;
  for (int i = 0; i < count; ++i) {
    if (flags[i]) continue;
    if (i != free_slot) {
      GeomoCurve* to = &sections[free_slot];
      // The target slot still has the arrays of its former section, so room is requested as the
      // difference in size before the copy.
      geomo_reserve_curve(to, geomo_num_ctls(&sections[i]) - geomo_num_ctls(to),
                          geomo_num_knots(&sections[i]) - geomo_num_knots(to));
      geomo_copy_curve(to, sections[i]);
    }
    ++free_slot;
  }
}

void geomo_remove_duplicate_curves(GeomoCurve* sections, int* count, int close, double epsilon) {
  if (*count < 2) return;
  int* flags = geomo_alloc<int>(*count);
  int removed = 0;
  geomo_flag_duplicate_curves(sections, *count, close, flags, &removed, epsilon);
  geomo_compact_curves(sections, *count, flags);
  geomo_release(flags);
  *count -= removed;
  if (*count < 2) zt_nwarning(11, "Too many curves removed. Loft will be  degenerate");
}

// An empty tangent record, or a copy of `from` when it has knots.
static void tangent_copy(const GeomoCurve* from, GeomoCurve* to) {
  // Initialising comes before the early return, so that even an empty record can be passed to
  // geomo_free_curve_arrays later.
  zt_geomo_init_tangent(to);
  if (from == nullptr || geomo_num_knots(from) == 0) return;
  geomo_reserve_curve(to, geomo_num_ctls(from), geomo_num_knots(from));
  geomo_copy_curve(to, *from);
}

// Control points across n sections of loft degree p.
static int points_across(int n, int p, int close, int uv_loft, int tension) {
  // Closing repeats the first section, so the tension count 3n - 2 becomes 3(n + 1) - 2 = 3n + 1.
  // For four sections of degree 3 the results are 7 closed and 6 open, the open case gaining two
  // points for the end tangents; with tension they are 13 and 10.
  if (close || n < 2) return tension ? 3 * n + 1 : n + p;
  if (tension) return 3 * n - 2;
  return !uv_loft && p > 1 ? n + 2 : n;
}

// Interpolates a surface through sections that already share degree and knots: parameters from
// chord lengths, then knots, then control points, and finally the removal of surplus knots along
// U. On success the caller owns the surface arrays. A mismatch found at the top returns before
// anything is allocated, and a later failure releases the arrays again.
int geomo_loft_sections(GeomoCurve* sections, int n, int q, GeomoSurface* surface, int clamp_to_surface,
                        int scale_tolerance, int uv_loft, const GeomoCurve* tangents, int close, double tolerance,
                        double epsilon) {
  // Sections without knots pass the checks untouched but cannot be made
  // compatible: their columns would not line up with the others'.
  for (int i = 0; i < n; ++i)
    if (geomo_num_knots(&sections[i]) == 0 || geomo_num_ctls(&sections[i]) != geomo_num_ctls(&sections[0]))
      return geomo_check_failed("curves[i].ctl_pnts[X].num == curves[0].ctl_pnts[X].num", "geomomodel");
  const int tension = geomo_any_curve_tension(sections, n);
  assert(n >= 2 || (!tension && !clamp_to_surface && !close));
  assert(!(uv_loft && (clamp_to_surface || tension)));
  // Outside a UV loft the degree is 3 from three sections on, or with end tangents, and otherwise
  // 1. A UV loft takes q but stays below the section count: q = 3 with three sections gives 2.
  const int p = !uv_loft && (n > 2 || clamp_to_surface) ? 3 : (n == 1 ? 1 : std::min(q, n - 1));
  const bool cubic_open = !uv_loft && !close && p == 3;
  const int m = points_across(n, p, close, uv_loft, tension);
  // A closed loft lists the first section again at the end, so that the chord lengths include the
  // closing stretch.
  const int no_points = close || n < 2 ? n + 1 : n;
  const int columns = geomo_num_ctls(&sections[0]);
  geomo_alloc_surface(sections[0], q, p, columns, m, surface);
  geomo_reserve_curve(geomo_v_curve(surface, 0), 0, 3 * no_points + 2 * p + 6);
  assert(surface->u_parm.size >= sections[0].parm.num);
  // Any section could supply the U knots, since geomo_prepare_loft_curves has made them all
  // compatible.
  std::memcpy(geomo_doubles(surface->u_parm), geomo_knots(&sections[0]), sizeof(double) * geomo_num_knots(&sections[0]));
  geomo_set_count(&surface->u_parm, geomo_num_knots(&sections[0]));
  auto** points = geomo_alloc<GeomoCurve*>(n + 1);
  for (int i = 0; i < no_points; ++i) points[i] = &sections[i % n];
  auto* parms = geomo_alloc<double>(no_points + 1);
  geomo_chord_length_params(points, no_points, 0, parms);
  GeomoCurve ends[2];
  tangent_copy(tangents != nullptr && clamp_to_surface ? &tangents[0] : nullptr, &ends[0]);
  tangent_copy(tangents != nullptr && clamp_to_surface ? &tangents[1] : nullptr, &ends[1]);
  if (cubic_open) geomo_estimate_end_tangents(sections, n, parms, &ends[0], &ends[1]);
  const int no_knots = geomo_interpolation_knots(surface, parms, no_points, p, close, uv_loft, tension);
  // A B-spline has as many knots as control points plus degree plus one, so this ties
  // points_across to the knot builder; a change to one needs the same change in the other. Four
  // open cubic sections give 6 points and 10 knots.
  assert(no_knots == p + m + 1);
  geomo_set_count(&geomo_v_curve(surface, 0)->parm, no_knots);
  int ok = geomo_interp_sections(sections, n, surface, parms, static_cast<std::uint16_t>(p), close, uv_loft, &ends[0],
                                 &ends[1]);
  for (auto& e : ends) geomo_free_curve_arrays(&e);
  if (ok && close) {
    // The limits are read before the loop because they come from column 0, which the loop itself
    // cuts and rescales. Only the range from knot p to knot m is the true domain of the closed
    // interpolant.
    const double lo = geomo_knots(geomo_v_curve(surface, 0))[p];
    const double hi = geomo_knots(geomo_v_curve(surface, 0))[m];
    for (int j = 0; j < columns; ++j) {
      GeomoCurve* v = geomo_v_curve(surface, j);
      geomo_curve_segment(lo, hi, v, epsilon);
      geomo_normalize_knots(geomo_knots(v), geomo_num_knots(v), v->degree);
    }
  }
  // When scaling is requested the tolerance is shared among the columns: 0.01 over ten columns
  // allows 0.001.
  if (ok) geomo_surface_remove_u_knots(surface, scale_tolerance ? tolerance / columns : tolerance);
  if (!ok) geomo_free_surface_arrays(surface);
  geomo_release(parms);
  geomo_release(points);
  return ok;
}

// Compacts the sample in place, dropping points whose distance to the last kept point is less than
// the fraction f of the whole polygon length. Only the three coordinates and the parameters are
// handled; the weight count is left to the caller.
void geomo_thin_points(GeomoCurve* sample, double f) {
  const double length = geomo_polygon_length(sample);
  const int n = geomo_num_ctls(sample);
  double* x = geomo_coords(sample, 0);
  double* y = geomo_coords(sample, 1);
  double* z = geomo_coords(sample, 2);
  double* t = geomo_knots(sample);
  int kept = 1;
  for (int i = 1; i < n; ++i) {
    const double dx = x[i] - x[kept - 1], dy = y[i] - y[kept - 1], dz = z[i] - z[kept - 1];
    // Guarantees two remaining points: with n = 3 the middle point may go, since 1 + 1 = 2, but
    // then the last one must stay, since 1 + 0 is less than 2. A polygon of zero length is not
    // thinned at all, which also avoids dividing by zero.
    const bool enough_left = kept + (n - i - 1) >= 2;
    if (enough_left && length > 0.0 && std::sqrt(dx * dx + dy * dy + dz * dz) / length < f) continue;
    x[kept] = x[i], y[kept] = y[i], z[kept] = z[i], t[kept] = t[i];
    ++kept;
  }
  for (int c = 0; c < 3; ++c) geomo_set_count(&sample->ctl_pnts[c], kept);
  geomo_set_count(&sample->parm, kept);
}

// Replaces the section by the plain interpolant of its thinned samples.
static int rebuild_section(GeomoCurve* section, GeomoCurve* sample, double epsilon) {
  geomo_thin_points(sample, 4 * epsilon);
  geomo_set_count(&sample->ctl_pnts[GeomoCurve::W], geomo_num_ctls(sample));
  sample->rat = 0;
  // Setting the counts to zero empties the section but keeps its arrays for the interpolation to
  // fill.
  for (auto& coord : section->ctl_pnts) geomo_set_count(&coord, 0);
  geomo_set_count(&section->parm, 0);
  GeomoCurve scratch;  // tangent output of the interpolation, not the loft's records
  zt_geomo_init_tangent(&scratch);
  // The degree must stay below the number of points, so three samples give a quadratic and two a
  // straight line.
  const int ok = geomo_interpolate_points(sample, 3, std::min(3, geomo_num_ctls(sample) - 1), section, &scratch);
  geomo_free_curve_arrays(&scratch);
  return ok;
}

// Second attempt, used when the first surface has weights that are not positive. Weighted sections
// are replaced by plain interpolants of adaptive samples, and then preparation, duplicate removal
// and lofting run again without weights. The count may shrink, which the caller sees through the
// pointer.
int geomo_loft_retry_nonrational(GeomoCurve* sections, int* count, int degree, int direction,
                                 GeomoCurve* crossings, int* no_crossings, GeomoSurface* surface,
                                 int clamp_to_surface, int uv_loft, const GeomoCurve* tangents, int close,
                                 double tolerance, double epsilon) {
  auto** pointers = geomo_alloc<GeomoCurve*>(*count + 1);
  for (int i = 0; i < *count; ++i) pointers[i] = &sections[i];
  GeomoCurve* samples = geomo_sample_curves(pointers, *count, 0, 10 * tolerance, 1, nullptr, epsilon);
  int ok = 1;
  // The curve's weights are examined here instead of rat, because geomo_check_loft_curves has set
  // rat alike on all sections.
  for (int i = 0; ok && i < *count; ++i)
    if (geomo_curve_has_weights(&sections[i])) ok = rebuild_section(&sections[i], &samples[i], epsilon);
  for (int i = 0; ok && i < *count; ++i) sections[i].rat = 0;
  if (ok) {
    int d = degree;
    // Autoalign is passed as 0, so seams and directions are not aligned a second time.
    geomo_prepare_loft_curves(sections, *count, const_cast<GeomoCurve*>(tangents), &d, uv_loft, clamp_to_surface, 0,
                              tolerance, epsilon);
    if (uv_loft) {
      geomo_remove_duplicate_curves_uv(sections, count, direction, crossings, no_crossings, epsilon);
    } else {
      int no_clamp = clamp_to_surface, no_close = close;
      geomo_remove_duplicate_curves(sections, count, close, epsilon);
      geomo_check_loft_curves(sections, *count, 0, &no_clamp, &no_close, epsilon);
    }
    // The rejected surface has to give up its arrays before geomo_loft_sections allocates new ones
    // into the same record.
    geomo_free_surface_arrays(surface);
    ok = geomo_loft_sections(sections, *count, d, surface, clamp_to_surface, 1, uv_loft, tangents, close, tolerance,
                             epsilon);
  }
  zt_geomo_free_curves(samples, *count);
  geomo_release(pointers);
  return ok;
}

// Stops at the first NaN or infinity in the knots or in any of the four coordinate arrays, weights
// included. An empty set of curves passes.
int geomo_curves_finite(const GeomoCurve* curves, int count, const char* source) {
  for (int i = 0; i < count; ++i) {
    const GeomoCurve* c = &curves[i];
    for (int j = 0; j < geomo_num_knots(c); ++j)
      if (!std::isfinite(geomo_knots(c)[j])) return geomo_check_failed("isfinite( curves[i].parm.ar[j] )", source);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < geomo_count(c->ctl_pnts[k]); ++j)
        if (!std::isfinite(geomo_coords(c, k)[j]))
          return geomo_check_failed("isfinite( curves[i].ctl_pnts[k].ar[j] )", source);
  }
  return 1;
}

// Runs last, while the knots still lie between 0 and 1: epsilon fits only that range, so the
// checks must precede the rescaling to 0..range. With a range of 10, a knot at 0.5 ends at 5. The
// division undoes the weighting applied to the sections before the loft.
void geomo_finish_loft_surface(GeomoSurface* surface, double epsilon, double range) {
  if (surface->rat) geomo_weights_divide(geomo_v_curve(surface, 0), geomo_count(surface->v_curves));
  assert(geomo_check_knot_vector(geomo_knots(geomo_v_curve(surface, 0)), geomo_num_knots(geomo_v_curve(surface, 0)),
                                 geomo_v_curve(surface, 0)->degree, epsilon));
  assert(geomo_check_knot_vector(geomo_doubles(surface->u_parm), geomo_count(surface->u_parm),
                                 surface->u_basis.degree, epsilon));
  (void)epsilon;
  geomo_rescale_curve_knots(geomo_v_curve(surface, 0), geomo_count(surface->v_curves), 0.0, range);
  geomo_rescale_knots(geomo_doubles(surface->u_parm), geomo_count(surface->u_parm), surface->u_basis.degree, 0.0,
                      range);
}

// Runs the whole U-loft and returns 1 with a filled surface, or 0. The sections serve as working
// storage and come back changed. Since count is passed by value, the caller does not learn how
// many duplicates were dropped.
int zt_geomo_u_loft(GeomoCurve* sections, int count, GeomoSurface* surface, int clamp_to_surface,
                    int scale_tolerance, GeomoCurve* tangents, int close, double tolerance, int autoalign) {
  ModuleScope scope(MOD_GEOMO);
  if (tangents == nullptr || (geomo_num_knots(&tangents[0]) == 0 && geomo_num_knots(&tangents[1]) == 0)) {
    clamp_to_surface = 0;
  } else if (count > 0) {
    // A tangent given at an end replaces the tension of the section there. The count test above
    // keeps the index count - 1 from becoming negative.
    if (geomo_num_knots(&tangents[0]) != 0) sections[0].tension = 0.0;
    if (geomo_num_knots(&tangents[1]) != 0) sections[count - 1].tension = 0.0;
  }
  // Comes before any arithmetic, because comparisons with NaN are false and would steer the later
  // checks wrongly.
  if (!geomo_curves_finite(sections, count, "geomomodel")) return 0;
  const double range = geomo_max_parameter_range(sections, count);
  // Expresses a distance of 1e-7 in the curves' own parameters on the 0..1 scale: a range of 10
  // gives 1e-8.
  const double epsilon = range > 0.0 ? 1e-7 / range : 1e-7;
  if (!geomo_check_loft_curves(sections, count, 0, &clamp_to_surface, &close, epsilon)) return 0;
  const bool rational = sections[0].rat != 0;
  // Elevation and interpolation are linear in the control points, so rational sections go through
  // them with coordinates already multiplied by their weights.
  if (rational) geomo_weights_multiply(sections, count);
  int degree = 0;
  geomo_prepare_loft_curves(sections, count, clamp_to_surface ? tangents : nullptr, &degree, 0, clamp_to_surface,
                            autoalign, tolerance, epsilon);
  const int before = count;
  geomo_remove_duplicate_curves(sections, &count, close, epsilon);
  // Fewer sections can rule out options accepted before: a single one left can be neither closed
  // nor clamped, and two without end tangents cannot keep tension.
  if (count < before) geomo_check_loft_curves(sections, count, 0, &clamp_to_surface, &close, epsilon);
  int ok = geomo_loft_sections(sections, count, degree, surface, clamp_to_surface, scale_tolerance, 0, tangents, close,
                               tolerance, epsilon);
  // Positive section weights do not ensure positive surface weights, since an interpolant can
  // swing below the values it passes through.
  if (ok && !geomo_surface_weights_positive(surface))
    ok = geomo_loft_retry_nonrational(sections, &count, degree, 0, nullptr, nullptr, surface, clamp_to_surface, 0,
                                      tangents, close, tolerance, epsilon);
  // After a retry rat is 0 and the sections carry no weights, so there is nothing to divide out.
  if (rational && sections[0].rat) geomo_weights_divide(sections, count);
  if (!ok) return 0;
  geomo_finish_loft_surface(surface, epsilon, range);
  return 1;
}
