// de Boor's evaluation of a NURBS curve, shared by the 2-D and 3-D curves.
#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "pzge/knots.h"

namespace pzge_detail {

/// The homogeneous point (x w, y w, z w, w) at t of the curve of degree p with
/// n control points; homogeneous(j) gives control point j in that form.
/// t is clamped into the parameter range [low, high]. A definition that does
/// not hold together (a negative degree, n <= p, a knot count other than
/// n + p + 1) has no point there: all four values are NaN. (The Nurbs Book,
/// algorithm A2.1 and the triangular scheme of section 3.2.)
template <class Homogeneous>
std::array<double, 4> de_boor(int p, int n, const PzGeKnotVector& knots, double t, double low, double high,
                              Homogeneous homogeneous) {
  if (p < 0 || n <= p || knots.length() != n + p + 1) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  t = std::min(std::max(t, low), high);
  int k = p;  // the span with knot k <= t < knot k+1; the last span at the end
  while (k < n - 1 && knots[k + 1] <= t) ++k;
  std::vector<std::array<double, 4>> d(static_cast<std::size_t>(p + 1));
  for (int j = 0; j <= p; ++j) d[static_cast<std::size_t>(j)] = homogeneous(k - p + j);
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const int i = k - p + j;
      const double denom = knots[i + p - r + 1] - knots[i];
      const double alpha = denom > 0.0 ? (t - knots[i]) / denom : 0.0;
      for (int c = 0; c < 4; ++c)
        d[static_cast<std::size_t>(j)][c] =
            (1.0 - alpha) * d[static_cast<std::size_t>(j - 1)][c] + alpha * d[static_cast<std::size_t>(j)][c];
    }
  return d[static_cast<std::size_t>(p)];
}

}  // namespace pzge_detail
