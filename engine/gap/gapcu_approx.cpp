// Curve approximation techniques: the dispatch by approximation method, the
// parametric and regular techniques, the knot-line crossings of trim curves
// (interval Newton on the Bezier coefficients) and the special points.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "gap/geoco.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

// Both the interval width at which a root is accepted and the slack in the rejection tests, so
// that rounding does not drop a root at an interval's edge.
constexpr double kRootWidth = 1e-6;
// Enough for any search on coefficients of degree ≤ 21.
constexpr int kRootSearchSteps = 100000;

// A part of [0, 1] that may still hold a root.
struct Interval {
  double lo, hi;
};

// Value at s of a Bezier with `n` + 1 coefficients (de Casteljau).
double decasteljau(const double* c, int n, double s) {
  // The work array limits n to kGeoevMaxDegree and keeps the caller's coefficients intact.
  double work[kGeoevMaxDegree + 1];
  std::copy(c, c + n + 1, work);
  for (int r = 1; r <= n; ++r)
    for (int i = 0; i <= n - r; ++i) work[i] = (1.0 - s) * work[i] + s * work[i + 1];
  return work[0];
}

// Out: min and max of the coefficients of `c` cut down to [lo, hi].
void hodograph_bounds(const double* c, int n, double lo, double hi, double* m, double* M) {
  // A Bezier stays between its smallest and largest coefficient, so the pair brackets the slope on
  // [lo, hi]. The smaller the interval, the tighter the bracket.
  double work[kGeoevMaxDegree + 1];
  std::copy(c, c + n + 1, work);
  double* arrays[1] = {work};
  if (lo > 0.0) geoev_bezier_right(arrays, 1, static_cast<std::uint16_t>(n), lo, arrays);
  // After the first cut the array covers [lo, 1], so hi has to be expressed in that range: lo =
  // 0.2 and hi = 0.6 give 0.5. At lo = 1 the division would be by zero, hence the guard.
  if (hi < 1.0 && lo < 1.0) geoev_bezier_left(arrays, 1, static_cast<std::uint16_t>(n), (hi - lo) / (1.0 - lo), arrays);
  *m = *std::min_element(work, work + n + 1);
  *M = *std::max_element(work, work + n + 1);
}

// The Newton step from mid with slope g; mid itself at a root.
double newton(double mid, double f, double g) { return f == 0.0 ? mid : mid - f / g; }

// Interval Newton search for the roots of f on [0, 1], with hodograph d.
int interval_newton(const double* f, int n, const double* d, double* roots) {
  // Intervals still to be searched, used as a stack. The current one is in lo and hi.
  std::vector<Interval> pending;
  double lo = 0.0, hi = 1.0, m, M;
  hodograph_bounds(d, n - 1, lo, hi, &m, &M);
  int found = 0;
  for (int step = 0; step < kRootSearchSteps; ++step) {
    const double mid = 0.5 * (lo + hi);
    const double value = decasteljau(f, n, mid);
    // a is the slope bound that limits how soon a root can follow to the right of mid, b the one
    // that limits the left side; which is which depends on the sign of the value.
    const double a = value >= 0.0 ? m : M, b = value >= 0.0 ? M : m;
    bool dropped = false;
    // The slope keeps one sign here, so there is at most one root, and the two slope bounds narrow
    // the interval from both ends.
    if (m > 0.0 || M < 0.0) {
      const double s = a > 0.0 ? 1.0 : -1.0;
      // Even the steepest slope cannot bring the value to zero before hi, so the interval holds no
      // root.
      if ((hi + kRootWidth - mid) * std::fabs(a) < -s * value) {
        dropped = true;
      } else {
        lo = std::max(lo, newton(mid, value, a));
        if ((mid + kRootWidth - lo) * std::fabs(b) < s * value) dropped = true;
        else hi = std::min(hi, newton(mid, value, b));
      }
    } else {
      // The slope may vanish, so roots can lie on both sides of mid. The right part is put aside
      // and the left one is followed. A value of 1 with slopes from -4 to 8 at mid 0.5 leaves up
      // to 0.375 and from 0.75 on; the gap between cannot hold a root.
      if (std::fabs(value) <= (hi + kRootWidth - mid) * std::fabs(a))
        pending.push_back({std::max(lo, newton(mid, value, a)), hi});
      if ((mid + kRootWidth - lo) * std::fabs(b) < std::fabs(value)) dropped = true;
      else hi = std::min(hi, newton(mid, value, b));
    }
    if (dropped) {
      if (pending.empty()) return found;
      lo = pending.back().lo, hi = pending.back().hi;
      pending.pop_back();
    }
    // A loop, because the interval taken from the stack may itself be narrow enough already.
    while (hi - lo < kRootWidth) {
      const double root = 0.5 * (lo + hi);
      // Roots at 0 and 1 are left out, and the count is held to n, the size callers must provide
      // for.
      if (found < n && root > 0.0 && root < 1.0) roots[found++] = root;
      if (pending.empty()) return found;
      lo = pending.back().lo, hi = pending.back().hi;
      pending.pop_back();
    }
    // The slope bounds belong to one interval and must be renewed whenever lo or hi changes.
    hodograph_bounds(d, n - 1, lo, hi, &m, &M);
  }
  // When the step limit is reached, the roots found so far are returned.
  return found;
}

void report_no_technique() {
  ModuleScope scope(MOD_GAPCU);
  zt_nerror(57, "no valid curve approximation technique");
}

ApproxPoint* point_at(VarArray* points, std::uint32_t i) { return geozt_vararray_at<ApproxPoint>(points, i); }

// Appends a point at t (t-valid); the caller has reserved room.
void append_t(VarArray* points, double t) {
  ApproxPoint* p = point_at(points, points->num++);
  *p = ApproxPoint{};
  p->t = t;
  p->t_valid = 1;
}

// Evaluates every point of the polyline on the restricted curve.
void evaluate_points(const CurveEvalRecord* curve, const RestrictedCurve& r, VarArray* points) {
  // Carried from point to point so that the evaluator gets the previous segment with each call.
  std::uint32_t segment = 0;
  const bool space = gapcu_is_space_curve(curve);
  for (std::uint32_t i = 0; i < points->num; ++i) {
    ApproxPoint* p = point_at(points, i);
    p->kind = 0;
    if (space) {
      double xyz[3];
      geoev_eval_curve3d(p->t, xyz, r.coords, curve->rational, curve->degree, r.params, r.count, &segment);
      p->x = xyz[0], p->y = xyz[1], p->z = xyz[2];
      p->xyz_valid = 1;
    } else {
      double uv[2];
      geoev_eval_curve2d(p->t, uv, r.coords, curve->rational, curve->degree, r.params, r.count, &segment);
      p->u = uv[0], p->v = uv[1];
      p->uv_valid = 1;
    }
  }
}

// Steps 3-5 shared by the parametric and regular techniques.
void finish_points(const CurveEvalRecord* curve, const RestrictedCurve& r, const SurfaceEvalRecord* surface,
                   const double* rect, VarArray* points) {
  // The order matters: clipping works on u and v, so the points are evaluated first, and special
  // points are added last so that clipping does not remove them.
  evaluate_points(curve, r, points);
  if (!gapcu_is_space_curve(curve)) gapcu_clip_to_surface(points, surface, rect);
  gapcu_add_special_points(curve, points);
}

// Breakpoints of the parametric technique: the segment ends, and for
// parameter-space curves the crossings with the surface's interior knots.
std::uint32_t parametric_breakpoints(const CurveEvalRecord* curve, const RestrictedCurve& r,
                                     const SurfaceEvalRecord* surface, double** storage) {
  // An upper bound: a segment can cross a knot line at most `degree` times. With 4 segment ends,
  // degree 3 and knot counts 3 and 4 it is 4 + 3 * 3 * 3 = 31.
  std::size_t room = r.count;
  const bool crossings = !gapcu_is_space_curve(curve) && surface != nullptr;
  if (crossings) {
    // The counts are unsigned, so the surface must have at least two knots in both directions.
    const std::size_t interior = (surface->counts[0] - 2) + (surface->counts[1] - 2);
    room += interior * (r.count - 1) * curve->degree;
  }
  // The caller owns this array and releases it after use.
  auto* out = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * room));
  std::copy(r.params, r.params + r.count, out);
  std::uint32_t count = r.count;
  if (crossings) {
    for (int d = 0; d < 2; ++d)
      gapcu_knot_crossings(d, surface->params[d], surface->counts[d], r.coords, curve->dimension, curve->degree,
                           r.params, r.count, out, &count);
    // Crossings are appended behind the segment ends, out of order; without any of them the array
    // is already sorted.
    if (count > r.count) std::sort(out, out + count);
  }
  *storage = out;
  return count;
}

}  // namespace

// Three values without weight are x, y, z, and four are x, y, z with weight. Three values in a
// rational curve are u, v and weight, which makes it a trim curve.
bool gapcu_is_space_curve(const CurveEvalRecord* curve) {
  return (curve->dimension == 3 && curve->rational == 0) || curve->dimension == 4;
}

// Cuts the curve down to t0..t1. The range is passed by address and may come back changed, so
// callers go on with the limits in `out`. Ends with gapcu_release_restricted.
void gapcu_restrict_curve(const CurveEvalRecord* curve, double t0, double t1, RestrictedCurve* out) {
  *out = RestrictedCurve{};
  out->t0 = t0, out->t1 = t1;
  geoev_trim_range(curve->coords, curve->degree, curve->dimension, curve->params, curve->count, &out->t0, &out->t1,
                   out->coords, &out->params, &out->count, &out->buffer);
}

void gapcu_release_restricted(RestrictedCurve* restricted) {
  geoev_trim_range_free(restricted->buffer);
  restricted->buffer = nullptr;
}

// Rounds to the nearest count, with halves going up: 2.5 gives 3. Anything that rounds below 1
// gives 1, so callers can divide by the result.
std::uint32_t gapcu_step_count(double c) {
  const double n = std::floor(c + 0.5);
  if (!(n >= 1.0)) return 1;  // also NaN
  // The limit is applied before the cast, because converting a double too large for the integer
  // type is undefined.
  return static_cast<std::uint32_t>(std::min(n, kCurveStepLimit));
}

// Sets up an array not used before, recognised by its zero element size; otherwise empties it and
// reuses its storage.
void gapcu_reset_points(VarArray* points, std::uint32_t n) {
  if (points->elsize == 0) geozt_vararray_init(points, sizeof(ApproxPoint));
  points->num = 0;
  geozt_vararray_reserve(points, n);
}

// Cuts the polyline to the part of `rect` that lies inside the surface's parameter range, or to
// `rect` alone without a surface. Nothing is clipped without a rectangle or when the context has
// two or more jobs.
void gapcu_clip_to_surface(VarArray* points, const SurfaceEvalRecord* surface, const double* rect) {
  if (gapzt_context()->job_count >= 2 || rect == nullptr) return;
  double box[4] = {rect[0], rect[1], rect[2], rect[3]};
  if (surface != nullptr) {
    box[0] = std::max(box[0], surface->params[0][0]);
    box[1] = std::min(box[1], surface->params[0][surface->counts[0] - 1]);
    box[2] = std::max(box[2], surface->params[1][0]);
    box[3] = std::min(box[3], surface->params[1][surface->counts[1] - 1]);
  }
  geoco_clip_polyline(points, box[0], box[1], box[2], box[3], 0);
}

// Returns 1 once a technique has run. An unknown method reports an error and returns 0 with
// `points` untouched.
int gapcu_approximate_curve(const CurveEvalRecord* curve, const ApproxRecord* approx, const ApproxView* view,
                            const SurfaceEvalRecord* surface, const double* rect, double t0, double t1,
                            VarArray* points) {
  switch (approx->method) {
    case ztAPPROX_PARAMETRIC:
      gapcu_approximate_parametric(curve, approx, surface, rect, t0, t1, points);
      return 1;
    case ztAPPROX_REGULAR:
      gapcu_approximate_regular(curve, approx, surface, rect, t0, t1, points, 0);
      return 1;
    case ztAPPROX_REGULAR_PERCENT:
      gapcu_approximate_regular(curve, approx, surface, rect, t0, t1, points, 1);
      return 1;
    case ztAPPROX_LENGTH:
    case ztAPPROX_DISTANCE_ANGLE:
    case ztAPPROX_LDA:
      gapcu_approximate_adaptive(gapcu_method_criterion(approx->method), curve, approx, view, surface, rect, t0, t1,
                                 points);
      return 1;
    case ztAPPROX_CHORD:
      gapcu_approximate_chord_distance(curve, approx, view, surface, rect, t0, t1, points);
      return 1;
    default:
      report_no_technique();
      return 0;
  }
}

void gapcu_approximate_parametric(const CurveEvalRecord* curve, const ApproxRecord* approx,
                                  const SurfaceEvalRecord* surface, const double* rect, double t0, double t1,
                                  VarArray* points) {
  RestrictedCurve r;
  gapcu_restrict_curve(curve, t0, t1, &r);
  double* breaks = nullptr;
  const std::uint32_t count = parametric_breakpoints(curve, r, surface, &breaks);
  // Steps per interval between breakpoints: degree 3 and a constant of 2 give 6.
  const std::uint32_t n = gapcu_step_count(static_cast<double>(curve->degree) * approx->constants[0]);
  // append_t does not reserve room, so this must cover the steps of all intervals, the two ends
  // and the special points.
  gapcu_reset_points(points, (count - 1) * n + 2 + curve->special_count);
  append_t(points, r.t0);
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    const double p = breaks[i], q = breaks[i + 1];
    for (std::uint32_t k = 0; k < n; ++k) {
      // k = 0 yields the breakpoint p itself. q is left to the next interval, so shared
      // breakpoints are not doubled.
      const double t = p + k * (q - p) / n;
      // The limits are strict because t0 and t1 are appended separately, before and after the
      // loop.
      if (r.t0 < t && t < r.t1) append_t(points, t);
    }
  }
  append_t(points, r.t1);
  zt_mem_int_release("", 0, breaks);
  finish_points(curve, r, surface, rect, points);
  gapcu_release_restricted(&r);
}

void gapcu_approximate_regular(const CurveEvalRecord* curve, const ApproxRecord* approx,
                               const SurfaceEvalRecord* surface, const double* rect, double t0, double t1,
                               VarArray* points, int percent) {
  RestrictedCurve r;
  gapcu_restrict_curve(curve, t0, t1, &r);
  // As a percentage the constant scales the curve's point count: 50 percent of 20 points gives 10
  // steps.
  const double c = percent != 0 ? approx->constants[0] / 100.0 * curve->points : approx->constants[0];
  const std::uint32_t n = gapcu_step_count(c);
  gapcu_reset_points(points, n + 1 + curve->special_count);
  // The even grid spans the parameter array and ignores segment ends; values not strictly inside
  // t0..t1 are dropped below.
  const double first = r.params[0], last = r.params[r.count - 1];
  append_t(points, r.t0);
  for (std::uint32_t k = 1; k < n; ++k) {
    const double t = first + k * (last - first) / n;
    if (r.t0 < t && t < r.t1) append_t(points, t);
  }
  append_t(points, r.t1);
  finish_points(curve, r, surface, rect, points);
  gapcu_release_restricted(&r);
}

// Appends the curve parameters at which the segments cross the interior knots of one direction.
// `out` must have room for `degree` values per segment and knot, and *count is where writing
// continues.
void gapcu_knot_crossings(int direction, const double* knots, std::uint32_t knot_count, const double* const* coords,
                          int dimension, std::uint16_t degree, const double* params, std::uint32_t ends, double* out,
                          std::uint32_t* count) {
  double roots[kGeoevMaxDegree];
  for (std::uint32_t s = 0; s + 1 < ends; ++s) {
    const double* segment[3];
    for (int c = 0; c < dimension; ++c) segment[c] = coords[c] + std::size_t{s} * degree;
    // The first and last knots bound the surface and are not crossings.
    for (std::uint32_t k = 1; k + 1 < knot_count; ++k) {
      const int found = gapcu_bezier_roots(segment, dimension, degree, direction, knots[k], roots);
      // Maps the root from the segment's own [0, 1] to the curve: 0.25 between 2 and 4 gives 2.5.
      for (int i = 0; i < found; ++i) out[(*count)++] = (1.0 - roots[i]) * params[s] + roots[i] * params[s + 1];
    }
  }
}

int gapcu_bezier_roots(const double* const* coords, int dimension, std::uint16_t degree, int coordinate,
                       double level, double* roots) {
  const int n = degree;
  const bool rational = dimension == 3;
  const double* x = coords[coordinate];
  const double* w = rational ? coords[2] : nullptr;
  // e holds the true coordinates for the quick tests. f has the same zeros as the coordinate minus
  // the level but is free of the division by the weight, so it remains a Bezier polynomial that
  // can be differentiated.
  double e[kGeoevMaxDegree + 1], f[kGeoevMaxDegree + 1], d[kGeoevMaxDegree];
  for (int i = 0; i <= n; ++i) {
    e[i] = rational ? x[i] / w[i] : x[i];
    f[i] = rational ? x[i] - level * w[i] : x[i] - level;
  }
  if (n == 1) {
    // The ends must lie strictly on opposite sides, so an end exactly on the level gives no root.
    if ((e[1] - level) * (e[0] - level) < 0.0 && e[1] != e[0]) {
      roots[0] = (level - e[0]) / (e[1] - e[0]);
      return 1;
    }
    return 0;
  }
  const double low = *std::min_element(e, e + n + 1), high = *std::max_element(e, e + n + 1);
  // With the level not strictly between the smallest and largest control value the curve cannot
  // cross it. The negated form also rejects NaN.
  if (!((low - level) * (high - level) < 0.0)) return 0;
  // The derivative of a Bezier of degree n has the coefficients n times the differences, one fewer
  // than f.
  for (int j = 0; j < n; ++j) d[j] = n * (f[j + 1] - f[j]);
  const double dmin = *std::min_element(d, d + n), dmax = *std::max_element(d, d + n);
  // f is practically constant, and the slope bounds would give the search nothing to divide by.
  if (std::fabs(dmax) < 1e-6 && std::fabs(dmin) < 1e-6) return 0;
  return interval_newton(f, n, d, roots);
}

int gapcu_compare_point_t(const void* a, const void* b) {
  const double ta = static_cast<const ApproxPoint*>(a)->t, tb = static_cast<const ApproxPoint*>(b)->t;
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

// Evaluates the special points on the unrestricted curve, so it works after the restricted copy is
// released. They are appended and the whole array is sorted by t; qsort promises no order between
// points of equal t. Returns how many were added.
std::uint32_t gapcu_add_special_points(const CurveEvalRecord* curve, VarArray* points) {
  const std::uint32_t m = curve->special_count;
  if (m == 0) return 0;
  // Reserved here as well, since the adaptive technique does not plan room for them.
  geozt_vararray_reserve(points, m);
  const bool space = gapcu_is_space_curve(curve);
  std::uint32_t segment = 0;
  for (std::uint32_t i = 0; i < m; ++i) {
    ApproxPoint* p = point_at(points, points->num++);
    *p = ApproxPoint{};
    p->t = curve->specials[i].t;
    p->t_valid = 1;
    p->kind = APPROX_SPECIAL;
    if (space) {
      double xyz[3];
      geoev_eval_curve3d(p->t, xyz, curve->coords, curve->rational, curve->degree, curve->params, curve->count,
                         &segment);
      p->x = xyz[0], p->y = xyz[1], p->z = xyz[2];
      p->xyz_valid = 1;
    } else {
      double uv[2];
      geoev_eval_curve2d(p->t, uv, curve->coords, curve->rational, curve->degree, curve->params, curve->count,
                         &segment);
      p->u = uv[0], p->v = uv[1];
      p->uv_valid = 1;
    }
  }
  std::qsort(points->ar, points->num, sizeof(ApproxPoint), gapcu_compare_point_t);
  return m;
}
