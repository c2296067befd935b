// Curve preparation: degree raising of curve lists, joining B-spline
// segments at a C0 joint with removal of the joint knot, and re-knotting as
// piecewise Bezier B-splines with chord-length breakpoints.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "gap/geoco.h"
#include "gap/geoev.h"
#include "geomo/geomoint.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"
#include "runtime/mem.h"

// Run tolerance that separates any two different knot values.
static constexpr double kExact = std::numeric_limits<double>::min();

// The knot vector of a piecewise Bezier curve of `degree` over its
// breakpoints: inner breakpoints `inner` times, the ends one time more.
static int knots_from_breakpoints(const double* bp, int n, int inner, double* knot) {
  // Breakpoints 0, 0.4, 1 with `inner` 3 give four zeros, three times 0.4 and four ones, 11 knots
  // for the 7 points of two cubic segments. `knot` must not overlap `bp`, because the output
  // outgrows the input while it is still being read.
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int copies = (i == 0 || i == n - 1) ? inner + 1 : inner;
    for (int k = 0; k < copies; ++k) knot[count++] = bp[i];
  }
  return count;
}

// Curves already at or above the degree stay as they are. A failing Bezier elevation ends the loop
// at once, so earlier curves may already be raised when the result is 0.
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
    // Source and target overlap, hence memmove. The point counts still hold the old values here;
    // the caller sets them after the join.
    std::memmove(pts + by, pts, sizeof(double) * geomo_count(c->ctl_pnts[k]));
  }
}

// Joins b behind a (append) or in front of it, with the result in a. Both curves need the same
// degree, clamped ends and a shared point at the joint. The knots of b are rescaled in place, so b
// is altered as well, but it keeps its arrays and the caller still frees them.
void geomo_join_bspline_curve(GeomoCurve* a, GeomoCurve* b, int append, double epsilon) {
  const int p = a->degree;
  assert(a->degree == b->degree);
  const int na = geomo_num_knots(a), nb = geomo_num_knots(b);
  const int pa = geomo_num_ctls(a), pb = geomo_num_ctls(b);
  const double l1 = geomo_knots(a)[na - 1] - geomo_knots(a)[0];
  const double l2 = geomo_knots(b)[nb - 1] - geomo_knots(b)[0];
  assert(l1 > 0.0);
  assert(l2 > 0.0);
  // The shared point is stored once, which leaves pb - 1 new points. Joining two cubics of 4
  // points and 8 knots gives 7 points and 8 + 8 - 3 - 2 = 11 knots.
  geomo_reserve_curve(a, pb - 1, nb - p - 2);
  double* ka = geomo_knots(a);
  double* kb = geomo_knots(b);
  // The piece that comes first gets a share of 0..1 in proportion to its own knot range. With l1 =
  // 1 and l2 = 3, appending splits at 0.25 and prepending at 0.75.
  const double split = (append ? l1 : l2) / (l1 + l2);
  geomo_rescale_knots(append ? ka : kb, append ? na : nb, p, 0.0, split);
  geomo_rescale_knots(append ? kb : ka, append ? nb : na, p, split, 1.0);
  int joint;
  if (append) {
    for (int k = 0; k < 4; ++k) std::memcpy(geomo_coords(a, k) + pa, geomo_coords(b, k) + 1, sizeof(double) * (pb - 1));
    // The last knot of a is overwritten and the first p + 1 knots of b are skipped, so the joint
    // value remains p times. For two cubics these are entries 4 to 6, and `joint` = 8 - 2 = 6 is
    // the last of them.
    std::memcpy(ka + na - 1, kb + p + 1, sizeof(double) * (nb - p - 1));
    joint = na - 2;
  } else {
    shift_points(a, pb - 1);
    for (int k = 0; k < 4; ++k) std::memcpy(geomo_coords(a, k), geomo_coords(b, k), sizeof(double) * (pb - 1));
    // The knots of a have to move up before those of b are written over their old place. Its first
    // knot is dropped, which again leaves the joint value p times.
    std::memmove(ka + nb - p - 1, ka + 1, sizeof(double) * (na - 1));
    std::memcpy(ka, kb, sizeof(double) * (nb - p - 1));
    joint = nb - 2;
  }
  int no_knots = na + nb - p - 2;
  double* net[4];
  geomo_curve_net(a, net);
  // The removal lowers no_knots by the number of joint knots it could take out within epsilon, so
  // the knot and point counts are set from the returned value. If none goes, the joint knot keeps
  // multiplicity p.
  geomo_remove_knot(&no_knots, joint, p, p, p, geomo_num_coords(a), a->rat, net, ka, epsilon);
  geomo_set_count(&a->parm, no_knots);
  const int no_ctls = no_knots - p - 1;
  geomo_set_num_ctls(a, no_ctls);
  if (!a->rat) std::fill(net[GeomoCurve::W], net[GeomoCurve::W] + no_ctls, 1.0);
}

// Afterwards the points form Bezier segments that share their end points, and the knot array holds
// the distinct breakpoints instead of a full knot vector. The basis type is not changed here, so
// the caller has to bring type and knots back into agreement.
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
    // The first and last value are left out. For a cubic with 0 four times, 0.5 once and 1 four
    // times, 0.5 is added twice: 5 points become 7, and the breakpoints are 0, 0.5, 1.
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
      // The refinement writes its result into the arrays of the curve, so it reads the old points
      // from copies.
      work[k] = geomo_alloc<double>(no_ctls);
      std::memcpy(work[k], net[k], sizeof(double) * no_ctls);
    }
    geomo_refine_knot_vector(no_ctls, p, geomo_knots(c), work, add, no_add, geomo_num_coords(c), geomo_knots(c), net);
    for (auto* w : work) geomo_release(w);
  }
  geomo_set_num_ctls(c, no_ctls + no_add);
  if (!c->rat) std::fill(geomo_coords(c, GeomoCurve::W), geomo_coords(c, GeomoCurve::W) + no_ctls + no_add, 1.0);
  // The breakpoints were collected before the refinement, and they now replace the refined knots.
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
  // Neighbouring segments share a point: cubic segment 1 uses points 3 to 6, so its legs end at
  // points 4, 5 and 6.
  for (int i = segment * c->degree + 1; i <= (segment + 1) * c->degree; ++i) {
    assert(i < static_cast<int>(c->ctl_pnts[GeomoCurve::X].num));
    length += std::sqrt(geomo_column_distance_sq(c, i, 0, c, i - 1, 0, k));
  }
  return length;
}

// Expects breakpoints in the knot array, as geomo_bspline_to_bezier leaves them. Segments of
// length 1 and 3 give 0, 0.25, 1; a curve without length gets evenly spaced breakpoints, which
// avoids a division by zero.
void geomo_chord_length_breakpoints(GeomoCurve* c) {
  const int n = geomo_num_knots(c);
  double* bp = geomo_knots(c);
  const double length = geomo_polygon_length(c);
  bp[0] = 0.0;
  for (int i = 1; i < n; ++i)
    bp[i] = bp[i - 1] + (length > 0.0 ? segment_polygon_length(c, i - 1) / length : 1.0 / (n - 1));
  assert(std::fabs(bp[n - 1] - 1.0) < ztGEO_SCALAR_EPSILON);
  // Rounding in the running sum may miss 1 slightly, while geomo_to_piecewise_bezier tests the end
  // knot for exactly 1.
  bp[n - 1] = 1.0;
}

void geomo_to_piecewise_bezier(GeomoCurve* curves, int count, int tangents) {
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = &curves[i];
    // curves[count] and curves[count + 1] are the tangent records of the first and last curve. A
    // curve whose record is filled keeps its knots, since the record would not be re-knotted with
    // it.
    if (tangents && i == 0 && geomo_num_knots(&curves[count]) != 0) continue;
    if (tangents && i == count - 1 && geomo_num_knots(&curves[count + 1]) != 0) continue;
    const int n = geomo_num_knots(c);
    if (geomo_knots(c)[0] != 0.0 || geomo_knots(c)[n - 1] != 1.0) geomo_normalize_knots(geomo_knots(c), n, c->degree);
    geomo_bspline_to_bezier(c);
    geomo_chord_length_breakpoints(c);
    c->basis.type = ztBASIS_BSPLINE;
    const int breaks = geomo_num_knots(c);
    // The knot array is both source and target of the expansion, so the breakpoints are read from
    // a copy.
    double* bp = geomo_alloc<double>(breaks);
    std::memcpy(bp, geomo_knots(c), sizeof(double) * breaks);
    // The full vector has breaks * degree + 2 entries: three breakpoints of a cubic need 3 * 3 + 2
    // = 11.
    geomo_reserve_curve(c, 0, breaks * c->degree + 2);
    geomo_set_count(&c->parm, knots_from_breakpoints(bp, breaks, c->degree, geomo_knots(c)));
    geomo_release(bp);
  }
}

// ---------------------------------------------------------------------------
// Concatenation of the segments of one space curve and homogenisation.

// Releases segment i and moves the later ones down; the freed last slot is
// left empty, so that releasing the whole block stays sound.
static void drop_segment(GeomoCurve* segments, int* count, int i) {
  geomo_free_curve_arrays(&segments[i]);
  std::memmove(&segments[i], &segments[i + 1], sizeof(GeomoCurve) * (*count - i - 1));
  // The memmove copied the records with their array pointers, so without this the last two slots
  // would own the same arrays.
  geomo_init_curve(&segments[*count - 1]);
  --*count;
}

// The basis test of a segment: T1's Bezier or B-spline data check.
static int segment_data_ok(const GeomoCurve* c) {
  const std::uint16_t degree = c->degree;
  const double* params = geomo_knots(c);
  const std::uint32_t count = c->parm.num;
  if (c->basis.type == ztBASIS_BEZIER) return geoco_check_bezier_basis(&degree, c->ctl_pnts[0].num, &params, 1, &count);
  return geoco_check_bspline_basis(&degree, c->ctl_pnts[0].num, &params, 1, &count);
}

// Drops segment i and its trimming range.
static void drop_segment_and_range(GeomoCurve* segments, int* count, double* ranges, int i) {
  // The ranges have to move first, because drop_segment lowers *count, which gives the length of
  // this move.
  if (ranges != nullptr) std::memmove(ranges + 2 * i, ranges + 2 * i + 2, sizeof(double) * 2 * (*count - i - 1));
  drop_segment(segments, count, i);
}

// Survivors are packed at the front, with their ranges moved along. The index advances just for a
// kept segment, since after a drop the next one slides into slot i. Rationality is taken from the
// first segment on entry and still decides if that segment is dropped itself.
int geomo_check_concat_curves(GeomoCurve* segments, int* count, double* ranges) {
  const int rat = *count > 0 ? segments[0].rat : 0;
  for (int i = 0; i < *count;) {
    const GeomoCurve* c = &segments[i];
    if (c->rat != rat) {
      zt_nwarning(17, "Can't match non-rational with rational curves.");
    } else if (c->basis.type == ztBASIS_BEZIER) {
      if (segment_data_ok(c)) {
        ++i;
        continue;
      }
      zt_nwarning(22, " Bezier input incorrect. This curve will not be concatenated. ");
    } else if (c->basis.type != ztBASIS_BSPLINE) {
      zt_nwarning(19, "Only Bezier or b-spline allowed ");
    } else {
      if (segment_data_ok(c)) {
        ++i;
        continue;
      }
      zt_nwarning(21, " B-spline input incorrect. This curve will not be concatenated ");
    }
    drop_segment_and_range(segments, count, ranges, i);
  }
  return *count > 0;
}

void geomo_clip_to_trim_range(GeomoCurve* segments, int* count, double* ranges, double epsilon) {
  for (int i = 0; i < *count;) {
    GeomoCurve* c = &segments[i];
    assert(c->basis.type == ztBASIS_BSPLINE);
    const int p = c->degree;
    // A B-spline is defined between knot p and the p-th knot before the last. A cubic over the
    // knots 0, 1, ..., 7 has the range 3..4.
    const double a = geomo_knots(c)[p];
    const double b = geomo_knots(c)[geomo_num_knots(c) - p - 1];
    const double lo = std::max(a, ranges[2 * i]);
    const double hi = std::min(b, ranges[2 * i + 1]);
    // An unclamped curve is cut even when its trimming range covers it, because the join counts on
    // clamped ends. A clamped curve inside its range is left as it is.
    if (!geomo_curve_is_clamped(c, epsilon) || ranges[2 * i] > a || ranges[2 * i + 1] < b) {
      // A range cut to nothing leaves no curve to join.
      if (!(hi - lo >= epsilon)) {
        // The negated test also catches a range that is not a number.
        zt_nwarning(21, " B-spline input incorrect. This curve will not be concatenated ");
        drop_segment_and_range(segments, count, ranges, i);
        continue;
      }
      geomo_curve_segment(lo, hi, c, epsilon);
    }
    ++i;
  }
}

// Compares x, y, z and w one by one, so the same place with a different weight does not match.
int geomo_points_equal(const GeomoCurve* a, int i, const GeomoCurve* b, int j) {
  for (int k = 0; k < 4; ++k)
    if (!(std::fabs(geomo_coords(a, k)[i] - geomo_coords(b, k)[j]) < ztGEO_SCALAR_EPSILON)) return 0;
  return 1;
}

// The end of a is tried before its start, so a segment that fits at both places is appended. The
// first half of the joint name refers to a, the second to b; without a match *joint is not
// written.
int geomo_find_joint(const GeomoCurve* a, const GeomoCurve* b, GeomoJoint* joint) {
  const int la = geomo_num_ctls(a) - 1, lb = geomo_num_ctls(b) - 1;
  if (geomo_points_equal(a, la, b, 0)) *joint = kJointEndStart;
  else if (geomo_points_equal(a, la, b, lb)) *joint = kJointEndEnd;
  else if (geomo_points_equal(a, 0, b, lb)) *joint = kJointStartEnd;
  else if (geomo_points_equal(a, 0, b, 0)) *joint = kJointStartStart;
  else return 0;
  return 1;
}

// Here the knot arrays hold breakpoints, which are shifted and not rescaled as in the B-spline
// join. The stored joint point comes from b in both cases.
void geomo_join_bezier_curve(GeomoCurve* a, const GeomoCurve* b, int append) {
  const int na = geomo_num_ctls(a), nb = geomo_num_ctls(b);
  const int ka = geomo_num_knots(a), kb = geomo_num_knots(b);
  if (na == 0 || nb == 0 || !(append ? geomo_points_equal(a, na - 1, b, 0) : geomo_points_equal(a, 0, b, nb - 1))) {
    zt_nwarning(18, "Curve will not be copied ");
    return;
  }
  geomo_reserve_curve(a, nb - 1, kb - 1);
  double* bpa = geomo_knots(a);
  const double* bpb = geomo_knots(b);
  if (append) {
    const double last = bpa[ka - 1];
    // The breakpoints of b continue from the last one of a: 0, 1 followed by 2, 5 gives 0, 1, 4.
    // The absolute value keeps them rising even if those of b fall.
    for (int k = 1; k < kb; ++k) bpa[ka - 1 + k] = std::fabs(bpb[k] - bpb[0]) + last;
    for (int c = 0; c < 4; ++c) std::memcpy(geomo_coords(a, c) + na - 1, geomo_coords(b, c), sizeof(double) * nb);
  } else {
    const double first = bpa[0];
    // Runs downwards so that no breakpoint is overwritten before it is read. With a at 0, 1 and b
    // at 0, 2 the result is 0, 2, 3.
    for (int k = ka - 1; k >= 1; --k) bpa[kb - 1 + k] = std::fabs(bpa[k] - first) + bpb[kb - 1];
    std::memcpy(bpa, bpb, sizeof(double) * kb);
    for (int c = 0; c < 4; ++c) {
      double* pts = geomo_coords(a, c);
      std::memmove(pts + nb - 1, pts, sizeof(double) * na);
      std::memcpy(pts, geomo_coords(b, c), sizeof(double) * nb);
    }
  }
  geomo_set_num_ctls(a, na + nb - 1);
  geomo_set_count(&a->parm, ka + kb - 1);
}

// Grows `out` from segment 0 at either end and needs at least one segment. The segments are tried
// once, in order: one that touches neither end at its turn is skipped, even if a later one would
// have closed the gap.
void geomo_concatenate_segments(GeomoCurve* segments, int count, GeomoCurve* out, double epsilon) {
  geomo_init_curve(out);
  geomo_reserve_curve(out, geomo_num_ctls(&segments[0]), geomo_num_knots(&segments[0]));
  geomo_copy_curve(out, segments[0]);
  const bool bezier = segments[0].basis.type == ztBASIS_BEZIER;
  for (int i = 1; i < count; ++i) {
    GeomoCurve* seg = &segments[i];
    GeomoJoint joint;
    if (!geomo_find_joint(out, seg, &joint)) {
      zt_nwarning(16, " curve %d not used ", i);
      continue;
    }
    // Where like ends meet, the segment is turned first. If `out` ends at P and the segment runs
    // from Q to P, it becomes P to Q and is appended.
    if (joint == kJointEndEnd || joint == kJointStartStart) geomo_reverse_curve(seg);
    const int append = joint == kJointEndStart || joint == kJointEndEnd;
    if (bezier)
      geomo_join_bezier_curve(out, seg, append);
    else
      geomo_join_bspline_curve(out, seg, append, epsilon);
  }
}

// Checks, clips, elevates and joins in that order, since the joins need valid segments of equal
// degree. On 0 there is no joined curve. *count may have dropped, so the caller must remember the
// allocated size.
int geomo_concatenate_segment_curves(GeomoCurve* segments, int* count, double* ranges, GeomoCurve* out) {
  if (!geomo_check_concat_curves(segments, count, ranges)) return 0;
  // Stored now because clipping may drop the remaining segments, and the weights still have to be
  // divided out at the end.
  const bool rational = segments[0].rat != 0;
  if (rational) geomo_weights_multiply(segments, *count);
  const double t = geomo_parameter_tolerance(segments, *count);
  if (segments[0].basis.type == ztBASIS_BSPLINE) geomo_clip_to_trim_range(segments, count, ranges, t);
  int ok = *count > 0 && geomo_elevate_curves(segments, *count, geomo_max_curve_degree(segments, *count), t);
  if (ok) geomo_concatenate_segments(segments, *count, out, t);
  if (rational) {
    if (*count > 0) geomo_weights_divide(segments, *count);
    if (ok) geomo_weights_divide(out, 1);
  }
  return ok;
}

int geomo_elevate_bezier_degree(GeomoCurve* c, int degree) {
  const std::uint16_t from = c->degree, to = static_cast<std::uint16_t>(degree);
  // Raising the degree keeps the breakpoints and changes just the number of points: three
  // breakpoints mean two segments, so going from degree 2 to 3 turns 5 points into 7.
  const std::uint32_t breaks = c->parm.num;  // breakpoints per direction, not control points
  const int k = geomo_num_coords(c);
  const double* coords[4] = {geomo_coords(c, 0), geomo_coords(c, 1), geomo_coords(c, 2), geomo_coords(c, 3)};
  double* slots[4] = {};
  std::uint32_t points = 0;
  // On failure c is still untouched. On success the new points arrive in `slots`, which must be
  // given back with geoev_elevate_free.
  if (!geoev_elevate_degree(&from, &to, coords, k, 1, &breaks, slots, &points)) return 0;
  const int no_ctls = static_cast<int>(points);
  geomo_reserve_curve(c, no_ctls - geomo_num_ctls(c), 0);
  for (int d = 0; d < k; ++d) std::memcpy(geomo_coords(c, d), slots[d], sizeof(double) * no_ctls);
  if (!c->rat) std::fill(geomo_coords(c, GeomoCurve::W), geomo_coords(c, GeomoCurve::W) + no_ctls, 1.0);
  geomo_set_num_ctls(c, no_ctls);
  geomo_set_degree(c, degree);
  geoev_elevate_free(slots);
  return 1;
}

// Unlike segment_polygon_length this divides by the weights and measures the polygon in space. It
// therefore expects coordinates multiplied by nonzero weights, as they are while
// zt_geomo_homogenize_curves runs.
double geomo_bezier_segment_length(const GeomoCurve* c, int segment) {
  const int p = c->degree;
  double length = 0.0;
  for (int i = segment * p + 1; i <= (segment + 1) * p; ++i) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double wa = c->rat ? geomo_coords(c, 3)[i] : 1.0, wb = c->rat ? geomo_coords(c, 3)[i - 1] : 1.0;
      const double d = geomo_coords(c, k)[i] / wa - geomo_coords(c, k)[i - 1] / wb;
      sum += d * d;
    }
    length += std::sqrt(sum);
  }
  return length;
}

int geomo_pick_bezier_segment(const GeomoCurve* c) {
  const double first = geomo_bezier_segment_length(c, 0);
  int pick = 0;
  for (int i = 1; i <= geomo_num_knots(c) - 2; ++i)
    if (geomo_bezier_segment_length(c, i) > first) pick = i;
  return pick;
}

// Replaces one segment by its two halves, which keeps the shape and adds p points and one
// breakpoint. The degree may not exceed kGeomoMaxDegree, which sizes the local buffer.
void geomo_split_bezier_segment(GeomoCurve* c, int segment) {
  assert(c->basis.type == ztBASIS_BEZIER);
  const int p = c->degree;
  const int k = geomo_num_coords(c);
  const int n = geomo_num_ctls(c);
  geomo_reserve_curve(c, p, 1);
  double* first[4];
  double* left[4];
  double* right[4];
  double halves[4][2 * (kGeomoMaxDegree + 1)];
  for (int d = 0; d < k; ++d) {
    first[d] = geomo_coords(c, d) + segment * p;
    left[d] = halves[d];
    right[d] = halves[d] + p + 1;
  }
  geoev_bezier_halve(first, k, static_cast<std::uint16_t>(p), left, right);
  for (int d = 0; d < 4; ++d) {
    double* pts = geomo_coords(c, d);
    // Makes room for p points, starting with the end point of the segment. Splitting segment 0 of
    // a cubic with 7 points moves points 3..6 to 6..9; the halves then fill 0..3 and 3..6 and
    // share point 3.
    std::memmove(pts + (segment + 1) * p + p, pts + (segment + 1) * p, sizeof(double) * (n - (segment + 1) * p));
    if (d < k) {
      std::memcpy(pts + segment * p, left[d], sizeof(double) * (p + 1));
      std::memcpy(pts + segment * p + p, right[d], sizeof(double) * (p + 1));
    } else {
      std::fill(pts + segment * p, pts + segment * p + 2 * p + 1, 1.0);
    }
  }
  double* bp = geomo_knots(c);
  const int nb = geomo_num_knots(c);
  std::memmove(bp + segment + 2, bp + segment + 1, sizeof(double) * (nb - segment - 1));
  // After the move, entry segment + 2 holds the old end of the segment, so 0, 1 becomes 0, 0.5, 1.
  bp[segment + 1] = (bp[segment] + bp[segment + 2]) / 2;
  geomo_set_num_ctls(c, n + p);
  geomo_set_count(&c->parm, nb + 1);
}

// One split adds one breakpoint, so the loop runs `missing` times. This equalises the number of
// breakpoints, not their values.
void geomo_equalize_bezier_segments(GeomoCurve* curves, int count, int breakpoints) {
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = &curves[i];
    const int missing = breakpoints - geomo_num_knots(c);
    if (missing <= 0) continue;
    geomo_reserve_curve(c, missing * c->degree, missing);
    while (geomo_num_knots(c) < breakpoints) geomo_split_bezier_segment(c, geomo_pick_bezier_segment(c));
  }
}

// Brings the curves to a common degree and then to equal segment counts (Bezier) or compatible
// knots (B-spline). Curves with another basis than curve 0 are dropped. `count` is a local copy,
// so the caller does not learn the new number; the slots freed at the end are empty records.
int zt_geomo_homogenize_curves(GeomoCurve* curves, int count) {
  ModuleScope scope(MOD_GEOMO);
  for (int i = 1; i < count;) {
    if (curves[i].basis.type == curves[0].basis.type) {
      ++i;
      continue;
    }
    zt_nwarning(20, "Must be same basis to be homogenized ");
    drop_segment(curves, &count, i);
  }
  if (count < 2) return 0;
  const bool rational = curves[0].rat != 0;
  if (rational) geomo_weights_multiply(curves, count);
  const double t = geomo_parameter_tolerance(curves, count);
  geomo_elevate_curves(curves, count, geomo_max_curve_degree(curves, count), t);
  if (curves[0].basis.type == ztBASIS_BEZIER) {
    int most = 0;
    for (int i = 0; i < count; ++i) most = std::max(most, geomo_num_knots(&curves[i]));
    geomo_equalize_bezier_segments(curves, count, most);
  } else {
    geomo_normalize_curve_knots(curves, count);
    GeomoCurve** pointers = geomo_alloc<GeomoCurve*>(count);
    for (int i = 0; i < count; ++i) pointers[i] = &curves[i];
    geomo_make_curves_compatible(pointers, count, t);
    geomo_release(pointers);
  }
  // Undoes the multiplication above, which let elevation, splitting and knot insertion work on
  // homogeneous coordinates.
  if (rational) geomo_weights_divide(curves, count);
  return 1;
}

// Clears the tags as it goes, so it can be called after a failed pin_lists or twice in a row.
static void unpin_lists(SpaceCurveContext* ctx) {
  for (Tag& t : ctx->lists)
    if (t != 0) zt_db_unpin(t), t = 0;
}

// Pins the object's lists. Result: 1; 0 with errors 11-13 for missing ones.
static int pin_lists(const SceneObject* object, SpaceCurveContext* ctx) {
  const ObjectSpaceCurvesPart& part = object->spacecurves;
  if (part.spacecurves == 0 || part.spacecurve_list == 0) {
    zt_nerror(11, "no spacecurves in  spacecurve list");
    return 0;
  }
  if (part.curves == 0 || part.curve_list == 0) {
    zt_nerror(12, "no curves in spacecurve list");
    return 0;
  }
  if (part.curve_scalars == 0 || part.curve_scalar_list == 0) {
    zt_nerror(13, "no curve scalars in spacecurve list");
    return 0;
  }
  // The checks above come before the first pin, so a failure leaves nothing to unpin. Each tag is
  // stored in `lists` as it is pinned, for unpin_lists to find.
  ctx->no_spacecurves = part.spacecurves;
  ctx->spacecurves = static_cast<const SceneSpaceCurve*>(zt_db_access(ctx->lists[0] = part.spacecurve_list));
  ctx->curves = static_cast<const SceneCurve*>(zt_db_access(ctx->lists[1] = part.curve_list));
  ctx->scalars = static_cast<const double*>(zt_db_access(ctx->lists[2] = part.curve_scalar_list));
  if (part.basis_list != 0) ctx->bases = static_cast<const SceneBasisList*>(zt_db_access(ctx->lists[3] = part.basis_list));
  return 1;
}

// On success the caller owns *out and *ranges. A bad index returns before either is written.
int geomo_copy_space_curve_segments(const SpaceCurveContext* ctx, int index, GeomoCurve** out, int* count,
                                    double** ranges) {
  if (index >= ctx->no_spacecurves || index < 0) {
    zt_nwarning(15, "Attempt to extract curves from  nonexistent spacecurve ");
    return 0;
  }
  const SceneSpaceCurve& sc = ctx->spacecurves[index];
  *count = sc.curves;
  *out = geomo_alloc<GeomoCurve>(sc.curves);
  *ranges = geomo_alloc<double>(2 * sc.curves);
  for (int i = 0; i < sc.curves; ++i) {
    const SceneCurve& s = ctx->curves[sc.first_curve + i];
    GeomoCurve* c = &(*out)[i];
    geomo_init_curve(c);
    c->rat = s.ctl_dim == 4;
    geomo_reserve_curve(c, s.ctl_points, s.params);
    const double* scalars = ctx->scalars + s.first_scalar;
    std::memcpy(geomo_knots(c), scalars, sizeof(double) * s.params);
    geomo_set_count(&c->parm, s.params);
    for (int k = 0; k < 4; ++k) {
      // The scalars of a curve hold its parameters first, then the x values, the y values and so
      // on in blocks. With 8 parameters and 4 points, z of point 2 is at 8 + 2 * 4 + 2 = 18.
      if (k < 3 || c->rat)
        std::memcpy(geomo_coords(c, k), scalars + s.params + k * s.ctl_points, sizeof(double) * s.ctl_points);
      else
        std::fill(geomo_coords(c, k), geomo_coords(c, k) + s.ctl_points, 1.0);
    }
    geomo_set_num_ctls(c, s.ctl_points);
    // The basis list is optional; without it the degree comes from the curve record.
    const SceneBasis* basis = ctx->bases != nullptr ? &ctx->bases->basis[s.basis] : nullptr;
    geomo_set_degree(c, basis != nullptr ? basis->degree : s.degree);
    c->basis.type = basis != nullptr ? basis->type : 0;
    (*ranges)[2 * i] = s.range_min;
    (*ranges)[2 * i + 1] = s.range_max;
  }
  return 1;
}

int zt_geomo_concatenate_curves(Tag tag, GeomoCurve* out, int index) {
  ModuleScope scope(MOD_GEOMO);
  // Done before the first return, so the caller gets a valid empty curve even on failure.
  geomo_init_curve(out);
  Tag instance = 0, object_tag = tag;
  const float* matrix = nullptr;
  if (zt_db_type(tag) == SCENE_INSTANCE) {
    instance = tag;
    const auto* inst = static_cast<const SceneInstance*>(zt_db_access(instance));
    object_tag = inst->item;
    // The matrix points into the instance record, so the instance has to stay pinned until the
    // curve is transformed.
    matrix = inst->local_to_world;
    if (object_tag == 0 || zt_db_type(object_tag) != SCENE_OBJECT) {
      zt_db_unpin(instance);
      return 0;
    }
  } else if (zt_db_type(tag) != SCENE_OBJECT) {
    return 0;
  }
  const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
  int ok = 0;
  SpaceCurveContext ctx{};
  GeomoCurve* segments = nullptr;
  double* ranges = nullptr;
  int count = 0;
  if (object->kind != OBJECT_SPACECURVES) {
    zt_nerror(14, "Expected object to be a spacecurve");
  } else if (pin_lists(object, &ctx) && geomo_copy_space_curve_segments(&ctx, index, &segments, &count, &ranges)) {
    // `count` shrinks when segments are dropped, but the whole block has to be freed.
    const int allocated = count;
    ok = geomo_concatenate_segment_curves(segments, &count, ranges, out);
    // The segments are joined in object space, and the finished curve is transformed once.
    if (ok && matrix != nullptr) geomo_transform_curve(out, matrix);
    zt_geomo_free_curves(segments, allocated);
    geomo_release(ranges);
  }
  unpin_lists(&ctx);
  zt_db_unpin(object_tag);
  if (instance != 0) zt_db_unpin(instance);
  return ok;
}
