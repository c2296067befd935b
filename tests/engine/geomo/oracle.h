// Test-side B-spline evaluator, independent of the library: de Boor's
// algorithm on a clamped knot vector; rational curves through their
// homogeneous form.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace oracle {

using Point = std::array<double, 4>;  // x, y, z, w (w 1 for plain points)

/// Point of the curve of `degree` at u; `pts` Cartesian with weights in [3]
/// when `rational`, the result Cartesian.
inline Point de_boor(const std::vector<double>& knot, const std::vector<Point>& pts, int degree, double u,
                     bool rational) {
  const int n = static_cast<int>(pts.size()) - 1;
  int span = degree;
  while (span < n && u >= knot[span + 1]) ++span;
  std::vector<Point> d(degree + 1);
  for (int j = 0; j <= degree; ++j) {
    Point q = pts[span - degree + j];
    const double w = rational ? q[3] : 1.0;
    d[j] = {q[0] * w, q[1] * w, q[2] * w, w};
  }
  for (int r = 1; r <= degree; ++r)
    for (int j = degree; j >= r; --j) {
      const int i = span - degree + j;
      const double den = knot[i + degree - r + 1] - knot[i];
      const double a = den > 0.0 ? (u - knot[i]) / den : 0.0;
      for (int c = 0; c < 4; ++c) d[j][c] = (1.0 - a) * d[j - 1][c] + a * d[j][c];
    }
  Point out = d[degree];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3], 1.0};
}

inline double distance(const Point& a, const Point& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/// Largest distance of two curves sampled at `samples` + 1 parameters of [a, b].
inline double max_deviation(const std::vector<double>& k1, const std::vector<Point>& p1, int d1,
                            const std::vector<double>& k2, const std::vector<Point>& p2, int d2, bool rational,
                            double a, double b, int samples = 200) {
  double worst = 0.0;
  for (int s = 0; s <= samples; ++s) {
    const double u = a + (b - a) * s / samples;
    worst = std::fmax(worst, distance(de_boor(k1, p1, d1, u, rational), de_boor(k2, p2, d2, u, rational)));
  }
  return worst;
}

}  // namespace oracle
