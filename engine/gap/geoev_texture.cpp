/*
 * Interpolates degree-1 texture surfaces whose coordinates may jump from 1 back to 0 between
 * neighbouring points. geoev_eval_texture_bilinear finds the segment in each direction and has
 * geoev_texture_patch_value compute every coordinate. Where two values differ by more than
 * kSeamJump, the line of a neighbouring span is extended instead and the result brought back into
 * 0 to 1. A direction with only two breakpoints has no such neighbour and is interpolated plainly.
 */
#include <cmath>

#include "gap/geoev.h"

namespace {
// Texture coordinates differing by more than this jump across the 1-0 seam.
constexpr double kSeamJump = 0.5;

// Shifts by one at most, so x must lie within -1 to 2 to end up in the unit range.
double into_unit(double x) { return x < 0 ? x + 1 : x > 1 ? x - 1 : x; }

// Plain linear interpolation at x between values[0] and values[stride].
double lerp(double x, const double* values, std::uint32_t stride) {
  return geoev_bernstein(x, values, 1, static_cast<int>(stride));
}

// One row of a degree-1 patch interpolated at s along u.
double row_value(double s, const double* row, int wrap_u, std::uint32_t n_u) {
  return n_u > 2 ? geoev_lerp_wrapped(s, row, wrap_u, 1) : lerp(s, row, 1);
}
}  // namespace

double geoev_lerp_wrapped(double x, const double* values, int wrap, int stride) {
  double a = values[0], b = values[stride];
  // Values 0.9, 0.1, 0.3 with wrap 1 jump by 0.8; at x = 0 the line through 0.1 and 0.3 gives
  // -0.1, which becomes 0.9 and so still meets the first value.
  if (std::fabs(a - b) <= kSeamJump) return a + x * (b - a);
  // The span jumps across the seam: take the neighbouring span's line.
  double result = wrap == 1 ? b - (values[2 * stride] - b) * (1 - x) : a + x * (a - values[-stride]);
  return into_unit(result);
}

double geoev_texture_patch_value(double s, double t, const double* values, const std::uint16_t degrees[2],
                                 std::uint32_t row_stride, const int wrap[2], const std::uint32_t counts[2]) {
  std::uint32_t n_u = counts[0], n_v = counts[1];
  if (n_v > 2) {
    double d = row_value(s, values, wrap[0], n_u);
    double e = row_value(s, values + row_stride, wrap[0], n_u);
    if (std::fabs(d - e) <= kSeamJump) return d + t * (e - d);
    if (wrap[1] == 1) {
      double g = row_value(s, values + 2 * std::size_t{row_stride}, wrap[0], n_u);
      return into_unit(e - (g - e) * (1 - t));
    }
    double f = row_value(s, values - row_stride, wrap[0], n_u);
    return into_unit(d + t * (d - f));
  }
  if (n_u > 2) {
    // Columns interpolated plainly in v, then combined across the seam in u.
    double columns[3];
    const double* first = wrap[0] == 1 ? values : values - 1;
    for (int c = 0; c < 3; ++c) columns[c] = lerp(t, first + c, row_stride);
    // With wrap 0 the columns start one point early, so columns + 1 leaves the previous span's
    // value at index -1.
    return wrap[0] == 1 ? geoev_lerp_wrapped(s, columns, 1, 1) : geoev_lerp_wrapped(s, columns + 1, 0, 1);
  }
  return geoev_bernstein_patch(s, t, values, degrees[0], degrees[1], row_stride);
}

void geoev_eval_texture_bilinear(const double uv[2], double* out, const double* const* coords, std::uint16_t n,
                                 int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                                 const std::uint32_t counts[2], std::uint32_t segment[2]) {
  double s, t, scale;
  zt_geoev_find_seg(uv[0], breakpoints[0], counts[0], &segment[0], &s, &scale);
  zt_geoev_find_seg(uv[1], breakpoints[1], counts[1], &segment[1], &t, &scale);
  // The first segment borrows from the next span and later ones from the previous, which keeps the
  // reads inside the arrays.
  const int wrap[2] = {segment[0] == 0 ? 1 : 0, segment[1] == 0 ? 1 : 0};
  // At degree 1 each breakpoint has one point: with 4 u breakpoints, segment (2, 1) starts at 1 *
  // 4 + 2 = 6.
  std::size_t first = std::size_t{segment[1]} * counts[0] + segment[0];
  for (int i = 0; i < n; ++i)
    out[i] = geoev_texture_patch_value(s, t, coords[i] + first, degrees, counts[0], wrap, counts);
  if (!rational) return;
  double w = geoev_texture_patch_value(s, t, coords[n] + first, degrees, counts[0], wrap, counts);
  for (int i = 0; i < n; ++i) out[i] /= w;
}
