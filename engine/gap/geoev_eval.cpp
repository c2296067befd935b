/*
 * Evaluates points on piecewise Bezier curves and surfaces. A parameter is first turned into a
 * segment index and a local parameter in 0..1, from which the offset of the control values
 * follows; Bernstein sums are then taken there and divided by the weight if the shape is rational.
 * The segment index belongs to the caller and doubles as a cache, so evaluating nearby parameters
 * in turn mostly avoids a search. It must be valid on entry, for instance 0.
 */
#include <cassert>
#include <cmath>

#include "gap/geoev.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
// An absolute tolerance: a parameter beyond the ends is clamped in any case, and a warning is
// given when it is out by more than this.
constexpr double kRangeSlack = 1e-9;

void report_out_of_range(int code) {
  ModuleScope scope(MOD_GEOEV);
  zt_nwarning(code, "zt_geoev_find_seg: parameter out of range");
}

// Interpolation search for the segment of t between lo and hi, where
// p[lo + 1] ≤ t < p[hi] holds, starting from the guess g.
std::uint32_t interpolation_search(double t, const double* p, std::uint32_t lo, std::uint32_t hi, std::uint32_t g) {
  // t stays at or above p[lo + 1] and below p[hi], so at least one index lies strictly between.
  // With p = 0, 1, 2, 3, 4, 20, t = 2.5 and guess 0, the guess is raised to 1, lo becomes 1, the
  // next guess is 1 + int(1.5 / 3 * 3) = 2, and 2 is returned.
  for (;;) {
    // Keeping g strictly inside the range makes each round return or narrow it, so the loop ends;
    // it also keeps p[g + 1] within bounds.
    if (g <= lo) {
      g = lo + 1;
    } else if (g >= hi) {
      g = hi - 1;
    }
    if (t < p[g]) {
      hi = g;
    } else if (t < p[g + 1]) {
      return g;
    } else {
      lo = g;
    }
    // The divisor is positive, since p[lo] <= t < p[hi] holds for ascending breakpoints.
    g = lo + static_cast<std::uint32_t>((t - p[lo]) / (p[hi] - p[lo]) * (hi - lo));
  }
}

// The n coordinates of a surface point from the patch at `offset`.
void patch_point(double s, double t, std::size_t offset, double* out, const double* const* coords, int n,
                 int rational, const std::uint16_t degrees[2], std::uint32_t row) {
  for (int i = 0; i < n; ++i) out[i] = geoev_bernstein_patch(s, t, coords[i] + offset, degrees[0], degrees[1], row);
  if (!rational) return;
  // The weights follow the n coordinate arrays, which hold coordinate times weight.
  double w = geoev_bernstein_patch(s, t, coords[n] + offset, degrees[0], degrees[1], row);
  for (int i = 0; i < n; ++i) out[i] /= w;
}

void curve_point(double t, double* out, int n, const double* const* coords, int rational, std::uint16_t degree,
                 const double* breakpoints, std::uint32_t count, std::uint32_t* segment) {
  double local, scale;
  zt_geoev_find_seg(t, breakpoints, count, segment, &local, &scale);
  std::size_t offset = std::size_t{degree} * *segment;
  for (int i = 0; i < n; ++i) out[i] = geoev_bernstein(local, coords[i] + offset, degree, 1);
  if (!rational) return;
  double w = geoev_bernstein(local, coords[n] + offset, degree, 1);
  for (int i = 0; i < n; ++i) out[i] /= w;
}
}  // namespace

// Tries the cached segment, its two neighbours, the ends, and then a search. Segments are
// half-open, except that the last one includes the final breakpoint. For p = 0, 2, 5 and t = 3 the
// segment is 1, scale 1/3 and local 1/3.
void zt_geoev_find_seg(double t, const double* p, std::uint32_t count, std::uint32_t* segment, double* local,
                       double* scale) {
  assert(count >= 2 && *segment + 1 < count);
  std::uint32_t s = *segment;
  std::uint32_t last = count - 2;
  if (std::isnan(t)) {
    // A NaN parameter would never settle in the search; the cached segment
    // stays and the NaN carries into the result.
  } else if (p[s] <= t && t < p[s + 1]) {
  } else if (s < last && p[s + 1] <= t && t < p[s + 2]) {
    // The test against last keeps p[s + 2] inside the array.
    s = s + 1;
  } else if (s > 0 && p[s - 1] <= t && t < p[s]) {
    s = s - 1;
  } else if (t < p[1]) {
    // Clamping t and not just the index keeps local from going below 0.
    s = 0;
    if (t < p[0]) {
      if (t < p[0] - kRangeSlack) report_out_of_range(7);
      t = p[0];
    }
  } else if (t >= p[last]) {
    s = last;
    if (t > p[count - 1]) {
      if (t > p[count - 1] + kRangeSlack) report_out_of_range(8);
      t = p[count - 1];
    }
  } else {
    // The two end tests have established p[1] <= t < p[last], which the search relies on.
    s = interpolation_search(t, p, 0, last, s);
  }
  *segment = s;
  *scale = 1.0 / (p[s + 1] - p[s]);
  *local = (t - p[s]) * *scale;
}

GeoevPatchPlace geoev_locate_patch(const double uv[2], const std::uint16_t degrees[2],
                                   const double* const breakpoints[2], const std::uint32_t counts[2],
                                   std::uint32_t segment[2]) {
  GeoevPatchPlace place;
  zt_geoev_find_seg(uv[0], breakpoints[0], counts[0], &segment[0], &place.s, &place.scale_u);
  zt_geoev_find_seg(uv[1], breakpoints[1], counts[1], &segment[1], &place.t, &place.scale_v);
  // Shared end values give segments * degree + 1 values per row: 3 breakpoints and degree 3 make
  // 7. Patch (1, 1) with degree 2 in v then starts at 3 + 2 * 7 = 17.
  place.row = (counts[0] - 1) * degrees[0] + 1;
  place.offset = std::size_t{degrees[0]} * segment[0] + std::size_t{degrees[1]} * segment[1] * place.row;
  return place;
}

double geoev_bernstein(double t, const double* c, std::uint16_t degree, int stride) {
  // Nested multiplication: sum of C(n, i) t^i u^(n−i) c[i] without powers.
  assert(degree >= 1 && degree <= kGeoevMaxDegree);
  const double* binomial = geoev_binomials[degree];
  double u = 1.0 - t;
  double r = u * c[0];
  double e = 1.0;
  for (int i = 1; i < degree; ++i) {
    // e holds t^i, and the factor u applied in each round supplies the missing powers of u. For
    // values 0, 1, 4 at t = 0.5, r becomes (0.5 * 2 * 1 + 0) * 0.5 = 0.5 and the result is 0.25 *
    // 4 + 0.5 = 1.5.
    e *= t;
    r = (e * binomial[i] * c[i * stride] + r) * u;
  }
  return e * t * c[degree * stride] + r;
}

double geoev_bernstein_patch(double s, double t, const double* values, std::uint16_t degree_u,
                             std::uint16_t degree_v, std::uint32_t row_stride) {
  double rows[kGeoevMaxDegree + 1];
  // Rows are reduced along u first; their results are the control values in v. Both degrees must
  // be at least 1.
  for (int j = 0; j <= degree_v; ++j) rows[j] = geoev_bernstein(s, values + std::size_t{row_stride} * j, degree_u, 1);
  return geoev_bernstein(t, rows, degree_v, 1);
}

void geoev_eval_curve2d(double t, double out[2], const double* const* coords, int rational, std::uint16_t degree,
                        const double* breakpoints, std::uint32_t count, std::uint32_t* segment) {
  curve_point(t, out, 2, coords, rational, degree, breakpoints, count, segment);
}

void geoev_eval_curve3d(double t, double out[3], const double* const* coords, int rational, std::uint16_t degree,
                        const double* breakpoints, std::uint32_t count, std::uint32_t* segment) {
  curve_point(t, out, 3, coords, rational, degree, breakpoints, count, segment);
}

// out receives n values, and coords needs one more array, the weights, when rational is set.
void geoev_eval_surface_coords(const double uv[2], double* out, const double* const* coords, std::uint16_t n,
                               int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                               const std::uint32_t counts[2], std::uint32_t segment[2]) {
  const GeoevPatchPlace place = geoev_locate_patch(uv, degrees, breakpoints, counts, segment);
  patch_point(place.s, place.t, place.offset, out, coords, n, rational, degrees, place.row);
}

void geoev_eval_surface(const double uv[2], double out[3], const double* const* coords, int rational,
                        const std::uint16_t degrees[2], const double* const breakpoints[2],
                        const std::uint32_t counts[2], std::uint32_t segment[2]) {
  geoev_eval_surface_coords(uv, out, coords, 3, rational, degrees, breakpoints, counts, segment);
}

void geoev_eval_surface_vector(const double uv[2], double out[3], int surface_type, const double* const* coords,
                               int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                               const std::uint32_t counts[2], std::uint32_t segment[2]) {
  // Other types yield a zero vector and leave the cached segment as it was.
  if (surface_type != 1) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  geoev_eval_surface_coords(uv, out, coords, 3, rational, degrees, breakpoints, counts, segment);
}
