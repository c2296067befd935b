// Adaptive curve approximation: the curve's Bezier pieces, in object space
// (trim curves composed with their surface first), are subdivided until a
// criterion on each run's control polygon holds. Runs end at bends of more
// than one degree so that kinks survive as points.
#include <algorithm>
#include <cmath>

#include "gap/gapcu.h"
#include "gap/geote.h"
#include "scene/scngeom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// cos(1 degree): a sharper bend between pieces ends a smooth run.
constexpr double kSmoothJoint = 0.9998477;
// A squared length, so legs and chords shorter than 0.001 count as having no direction.
constexpr double kTinySquared = 1e-6;

// The subdivision's fixed inputs.
struct Subdivision {
  // Three for plain points, four when the last array holds weights.
  int coord_count;
  int degree;
  CurveCriterion criterion;
  const ApproxRecord* approx;
  const ApproxView* view;
  VarArray* points;
};

// Control point i, weight divided out.
void point(const double* const* coords, int coord_count, std::size_t i, double p[3]) {
  const double w = coord_count == 4 ? coords[3][i] : 1.0;
  for (int c = 0; c < 3; ++c) p[c] = coords[c][i] / w;
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void sub(const double a[3], const double b[3], double out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = a[c] - b[c];
}

// Adds the first control point of a piece, which lies on the curve, so nothing has to be
// evaluated. The end is left out because it is the start of the next piece;
// gapcu_subdivide_composed adds the very last one. xyz_valid stays 0, which
// gapcu_approximate_chord_distance relies on.
void emit_start(const Subdivision& s, const double* const* coords, double t) {
  geozt_vararray_reserve(s.points, 1);
  ApproxPoint* p = geozt_vararray_at<ApproxPoint>(s.points, s.points->num++);
  *p = ApproxPoint{};
  double xyz[3];
  point(coords, s.coord_count, 0, xyz);
  p->x = xyz[0], p->y = xyz[1], p->z = xyz[2];
  p->t = t;
  p->t_valid = 1;
}

// Turns a constant of the record into a length for this polygon; legs + 1 is its number of control
// points.
double view_tolerance(const double* const* coords, int coord_count, int legs, const ApproxRecord* approx,
                      const ApproxView* view, double value) {
  return geote_points_view_length(approx, view, coords, coord_count, static_cast<std::uint32_t>(legs + 1), 1, 0,
                                  value);
}

// Halves one Bezier piece until it is accepted, then emits its start. The depth starts at 1, so
// min_subdiv 2 forces two rounds of halving, or four pieces, before the criterion is asked. With
// max_subdiv 5 a piece at depth 6 is taken as it is, which caps one piece at 32 points.
void subdivide_piece(const Subdivision& s, const double* const* coords, double start, double end, int depth) {
  if (depth > s.approx->max_subdiv ||
      (depth > s.approx->min_subdiv && s.criterion(coords, s.coord_count, s.degree, 1, s.approx, s.view))) {
    emit_start(s, coords, start);
    return;
  }
  // These arrays belong to this level of the recursion, because both calls below read them. The
  // degree must not exceed kGeoevMaxComposedDegree.
  double left_values[4][kGeoevMaxComposedDegree + 1], right_values[4][kGeoevMaxComposedDegree + 1];
  double* left[4] = {left_values[0], left_values[1], left_values[2], left_values[3]};
  double* right[4] = {right_values[0], right_values[1], right_values[2], right_values[3]};
  geoev_bezier_halve(const_cast<double* const*>(coords), s.coord_count, static_cast<std::uint16_t>(s.degree), left,
                     right);
  // A cut at the middle of the Bezier piece matches the middle of its parameter interval, since
  // the parameter runs linearly over the piece.
  const double mid = 0.5 * (start + end);
  // Left goes before right so that points are appended in rising parameter order.
  subdivide_piece(s, left, start, mid, depth + 1);
  subdivide_piece(s, right, mid, end, depth + 1);
}

// Pieces from `params[0]`, their arrays at the run's first value.
void subdivide_run(const Subdivision& s, const double* const* coords, const double* params, int pieces) {
  // A run needs at least one piece: zero pieces would split into zero again without end. A single
  // piece starts at depth 1.
  if (pieces == 1) {
    subdivide_piece(s, coords, params[0], params[1], 1);
    return;
  }
  // A run of several pieces may collapse into one point only if no minimum subdivision is asked
  // for, as that minimum applies to the single pieces.
  if (s.approx->min_subdiv == 0 && s.criterion(coords, s.coord_count, s.degree, pieces, s.approx, s.view)) {
    emit_start(s, coords, params[0]);
    return;
  }
  // Splitting at a piece boundary needs no new control points. Five pieces become two and three,
  // and the three become one and two.
  const int first = pieces / 2;
  subdivide_run(s, coords, params, first);
  const double* rest[4];
  // Neighbouring pieces share a control point, so a piece advances by the degree and not by degree
  // + 1. Two cubic pieces move the start to index 6.
  for (int c = 0; c < s.coord_count; ++c) rest[c] = coords[c] + std::size_t(first) * s.degree;
  subdivide_run(s, rest, params + first, pieces - first);
}

// The pieces up to the first joint that bends by more than a degree.
int smooth_run_length(const double* const* coords, int coord_count, int degree, int remaining,
                      const std::int32_t* flags) {
  for (int i = 0; i + 1 < remaining; ++i) {
    if (flags != nullptr && flags[i] == 0) continue;
    // For cubics the first joint is control point 3, and points 2 and 4 give the directions on its
    // two sides.
    const std::size_t joint = std::size_t(i + 1) * degree;
    double before[3], at[3], after[3], a[3], b[3];
    point(coords, coord_count, joint - 1, before);
    point(coords, coord_count, joint, at);
    point(coords, coord_count, joint + 1, after);
    sub(at, before, a);
    sub(after, at, b);
    const double aa = dot(a, a), bb = dot(b, b);
    // A leg this short gives no usable direction, so the joint is treated as a kink and kept as a
    // point.
    if (aa < kTinySquared || bb < kTinySquared) return i + 1;
    // The cosine falls as the bend grows: a straight joint gives 1 and a right angle 0, so a value
    // below the limit ends the run after piece i.
    if (dot(a, b) / std::sqrt(aa * bb) < kSmoothJoint) return i + 1;
  }
  return remaining;
}

}  // namespace

// Adds up the legs and stops as soon as the sum passes the limit; a sum equal to it still fits.
// Legs of 5 and 12 against a limit of 10 fail at the second leg.
int gapcu_polygon_length_within(const double* const* coords, int coord_count, int legs, double length) {
  double sum = 0.0, a[3], b[3], d[3];
  point(coords, coord_count, 0, a);
  for (int j = 1; j <= legs; ++j) {
    point(coords, coord_count, j, b);
    sub(b, a, d);
    sum += std::sqrt(dot(d, d));
    if (sum > length) return 0;
    std::copy(b, b + 3, a);
  }
  return 1;
}

// Tests the polygon against its chord, both for distance and for the angle of its legs. A constant
// of zero or less turns its test off. Without `any` the first failure decides; with it, one
// enabled test that holds to the end is enough.
int gapcu_polygon_distance_angle_within(const double* const* coords, int coord_count, int legs, double distance,
                                        const ApproxRecord* approx) {
  const bool any = approx->any != 0;
  const bool distance_on = distance > 0.0;
  const double angle = approx->constants[2];
  const bool angle_on = angle > 0.0;
  const double cos_a = std::cos(angle * kPi / 180.0), d2 = distance * distance;
  double p0[3], pn[3], chord[3];
  point(coords, coord_count, 0, p0);
  point(coords, coord_count, legs, pn);
  sub(pn, p0, chord);
  const double c2 = dot(chord, chord);
  bool angle_failed = false, distance_failed = false;
  bool angle_tested = angle_on;
  if (angle_on && c2 < kTinySquared) {
    // A closed or tiny run: the angle test fails when some inner point lies
    // away from its start.
    for (int i = 1; i < legs && !angle_failed; ++i) {
      double q[3], d[3];
      point(coords, coord_count, i, q);
      sub(q, p0, d);
      angle_failed = dot(d, d) >= kTinySquared;
    }
    // Without `any` a tiny chord is settled here by the angle test alone, and the distance is not
    // looked at. With `any` the result is kept for the final line.
    if (!any && angle_failed) return 0;
    if (!any && !angle_failed) return 1;
    // The chord has no direction to compare legs with, so the loop below must leave angle_failed
    // as it was found here.
    angle_tested = false;
  }
  const double length = std::sqrt(c2);
  double tangent[3] = {0.0, 0.0, 0.0};
  if (length > 0.0)
    for (int c = 0; c < 3; ++c) tangent[c] = chord[c] / length;
  double previous[3];
  std::copy(p0, p0 + 3, previous);
  // The loop includes the last point because the last leg needs its angle test. The distance test
  // skips it, as it is the chord's own end.
  for (int i = 1; i <= legs; ++i) {
    double q[3], d[3];
    point(coords, coord_count, i, q);
    if (distance_on && i < legs && !distance_failed) {
      sub(q, p0, d);
      double deviation;
      if (c2 < kTinySquared) {
        deviation = dot(d, d);
      } else {
        // The squared cross product over the squared chord length is the squared distance to the
        // chord's line. For chord (4,0,0) and d (1,2,0) that is 64 / 16 = 4, a distance of 2.
        const double x[3] = {d[1] * chord[2] - d[2] * chord[1], d[2] * chord[0] - d[0] * chord[2],
                             d[0] * chord[1] - d[1] * chord[0]};
        deviation = dot(x, x) / c2;
      }
      distance_failed = deviation > d2;
    }
    if (angle_tested && !angle_failed) {
      double leg[3];
      sub(q, previous, leg);
      // The left side is the leg's length times the cosine of its angle to the chord, so no arc
      // cosine or division is needed. A leg of zero length compares 0 < 0 and passes.
      angle_failed = dot(leg, tangent) < std::sqrt(dot(leg, leg)) * cos_a;
    }
    if (!any && (distance_failed || angle_failed)) return 0;
    std::copy(q, q + 3, previous);
  }
  if (!any) return 1;
  // A test that is turned off has not failed either, so it must be excluded explicitly or it would
  // count as a success.
  return (angle_on && !angle_failed) || (distance_on && !distance_failed) ? 1 : 0;
}

int gapcu_criterion_length(const double* const* coords, int coord_count, int degree, int pieces,
                           const ApproxRecord* approx, const ApproxView* view) {
  const int legs = pieces * degree;
  const double l = view_tolerance(coords, coord_count, legs, approx, view, approx->constants[0]);
  return gapcu_polygon_length_within(coords, coord_count, legs, l);
}

// Only the distance goes through the view conversion; the angle is read from the record unchanged.
int gapcu_criterion_distance_angle(const double* const* coords, int coord_count, int degree, int pieces,
                                   const ApproxRecord* approx, const ApproxView* view) {
  const int legs = pieces * degree;
  const double d = view_tolerance(coords, coord_count, legs, approx, view, approx->constants[1]);
  return gapcu_polygon_distance_angle_within(coords, coord_count, legs, d, approx);
}

// Combines length, distance and angle, using whichever constants are positive. With `any` a
// fitting length is enough and the shape test is skipped; otherwise both must hold.
int gapcu_criterion_lda(const double* const* coords, int coord_count, int degree, int pieces,
                        const ApproxRecord* approx, const ApproxView* view) {
  const int legs = pieces * degree;
  const double l = approx->constants[0], d = approx->constants[1], a = approx->constants[2];
  const bool shape = d > 0.0 || a > 0.0;
  if (l > 0.0) {
    const double L = view_tolerance(coords, coord_count, legs, approx, view, l);
    const bool length_ok = gapcu_polygon_length_within(coords, coord_count, legs, L) != 0;
    if (!shape) return length_ok ? 1 : 0;
    // The distance shares the length's view factor.
    const double D = d > 0.0 ? L / l * d : 0.0;
    if (approx->any != 0)
      return length_ok || gapcu_polygon_distance_angle_within(coords, coord_count, legs, D, approx) ? 1 : 0;
    return length_ok && gapcu_polygon_distance_angle_within(coords, coord_count, legs, D, approx) ? 1 : 0;
  }
  // With no positive constant there is nothing to fail, so subdivision stops as soon as the
  // minimum depth allows.
  if (!shape) return 1;
  const double D = d > 0.0 ? view_tolerance(coords, coord_count, legs, approx, view, d) : 0.0;
  return gapcu_polygon_distance_angle_within(coords, coord_count, legs, D, approx);
}

// Compares each inner control point with the chord point at the same parameter, in object space
// and without the view. Refusing several pieces at once makes subdivide_run go down to single
// Bezier pieces. A piece of degree 1 has no inner points and passes.
int gapcu_criterion_chord(const double* const* coords, int coord_count, int degree, int pieces,
                          const ApproxRecord* approx, const ApproxView*) {
  if (pieces > 1) return 0;
  const double c = std::fabs(approx->constants[0]);
  double p0[3], pn[3];
  point(coords, coord_count, 0, p0);
  point(coords, coord_count, degree, pn);
  for (int i = 1; i < degree; ++i) {
    // The inner points of a cubic are measured against the chord at 1/3 and 2/3.
    const double s = static_cast<double>(i) / degree;
    double q[3], d[3];
    point(coords, coord_count, i, q);
    for (int k = 0; k < 3; ++k) d[k] = q[k] - ((1.0 - s) * p0[k] + s * pn[k]);
    if (std::sqrt(dot(d, d)) > c) return 0;
  }
  return 1;
}

CurveCriterion gapcu_method_criterion(int method) {
  switch (method) {
    case ztAPPROX_LENGTH: return gapcu_criterion_length;
    case ztAPPROX_DISTANCE_ANGLE: return gapcu_criterion_distance_angle;
    case ztAPPROX_LDA: return gapcu_criterion_lda;
    default: return gapcu_criterion_chord;
  }
}

// Cuts the curve into smooth runs and subdivides them one after another, replacing what `points`
// held. A run ends at a joint, and the next one emits that joint as its start, so a kink is kept
// whatever the criterion says.
void gapcu_subdivide_composed(const ComposedCurve* curve, int degree, CurveCriterion criterion,
                              const ApproxRecord* approx, const ApproxView* view, VarArray* points) {
  gapcu_reset_points(points, 0);
  const Subdivision s{curve->coord_count, degree, criterion, approx, view, points};
  const auto* params = static_cast<const double*>(curve->params.ar);
  const auto* flags = static_cast<const std::int32_t*>(curve->flags.ar);
  // Local copies are advanced, so the curve keeps the addresses it needs for its release.
  const double* coords[4] = {curve->coords[0], curve->coords[1], curve->coords[2], curve->coords[3]};
  int remaining = static_cast<int>(curve->params.num) - 1;
  while (remaining > 0) {
    const int c = smooth_run_length(coords, s.coord_count, degree, remaining, flags);
    subdivide_run(s, coords, params, c);
    for (int k = 0; k < s.coord_count; ++k) coords[k] += std::size_t(c) * degree;
    params += c;
    if (flags != nullptr) flags += c;
    remaining -= c;
  }
  // Pieces emit just their starts, so the end of the curve is added here. By now coords and params
  // have moved on to the last control point and parameter.
  geozt_vararray_reserve(points, 1);
  ApproxPoint* end = geozt_vararray_at<ApproxPoint>(points, points->num++);
  *end = ApproxPoint{};
  double xyz[3];
  point(coords, s.coord_count, 0, xyz);
  end->x = xyz[0], end->y = xyz[1], end->z = xyz[2];
  end->t = curve->params.num > 0 ? params[0] : 0.0;
  end->t_valid = 1;
}

// Builds the object-space Bezier pieces, subdivides them, and for a trim curve then fills in u and
// v. The restricted curve must live until those are evaluated, while the composed one can go
// earlier. Special points come after clipping, so they are not clipped.
void gapcu_approximate_adaptive(CurveCriterion criterion, const CurveEvalRecord* curve, const ApproxRecord* approx,
                                const ApproxView* view, const SurfaceEvalRecord* surface, const double* rect,
                                double t0, double t1, VarArray* points) {
  RestrictedCurve r;
  gapcu_restrict_curve(curve, t0, t1, &r);
  const bool space = gapcu_is_space_curve(curve);
  std::uint16_t degree = 0;
  ComposedCurve* composed =
      space ? gapcu_copy_space_curve(r.coords, curve->dimension, curve->degree, r.params, r.count, &degree)
            : gapcu_compose_trim_curve(surface, r.coords, curve->dimension, curve->degree, r.params, r.count, approx,
                                       &degree);
  gapcu_subdivide_composed(composed, degree, criterion, approx, view, points);
  gapcu_free_composed_curve(composed);
  if (!space) {
    std::uint32_t segment = 0;
    for (std::uint32_t i = 0; i < points->num; ++i) {
      ApproxPoint* p = geozt_vararray_at<ApproxPoint>(points, i);
      double uv[2];
      // u and v come from the trim curve itself at t, not from the flattened polyline used for the
      // composition.
      geoev_eval_curve2d(p->t, uv, r.coords, curve->rational, curve->degree, r.params, r.count, &segment);
      p->u = uv[0], p->v = uv[1];
      p->uv_valid = 1;
    }
    gapcu_clip_to_surface(points, surface, rect);
  }
  gapcu_release_restricted(&r);
  gapcu_add_special_points(curve, points);
  geozt_vararray_shrink(points);
}

// Runs the adaptive technique with the chord criterion, then replaces the positions of trim curve
// points by surface values at their u and v. The subdivided positions lie on the image of a
// flattened trim curve, which can differ slightly from the true one.
void gapcu_approximate_chord_distance(const CurveEvalRecord* curve, const ApproxRecord* approx,
                                      const ApproxView* view, const SurfaceEvalRecord* surface, const double* rect,
                                      double t0, double t1, VarArray* points) {
  gapcu_approximate_adaptive(gapcu_criterion_chord, curve, approx, view, surface, rect, t0, t1, points);
  if (gapcu_is_space_curve(curve)) return;
  std::uint32_t segment[2] = {0, 0};
  for (std::uint32_t i = 0; i < points->num; ++i) {
    ApproxPoint* p = geozt_vararray_at<ApproxPoint>(points, i);
    // Points already marked as having a valid position are left alone.
    if (p->xyz_valid != 0) continue;
    const double uv[2] = {p->u, p->v};
    double xyz[3];
    geoev_eval_surface(uv, xyz, surface->coords, surface->rational, surface->degree, surface->params,
                       surface->counts, segment);
    p->x = xyz[0], p->y = xyz[1], p->z = xyz[2];
    p->xyz_valid = 1;
  }
}
