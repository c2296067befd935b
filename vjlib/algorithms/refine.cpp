/*
 * Forms new control polygons and nets whose points are weighted sums of old points, and evaluates
 * polynomials held as coefficient rows. The row and column versions split a net into lines, pass
 * each through ApplyRefinementMatrix and copy the result back, so the weighting rule lives in one
 * place. The polynomial methods run Horner's scheme per coordinate and give either one chosen
 * derivative or the value together with its lowest derivatives. Nothing is kept between calls.
 */
#include "algorithms/refine.h"

#include <algorithm>
#include <cassert>

namespace vjlib {

Line ApplyRefinementMatrix(const Line& poles, const Matrix& r) {
  Line out(r.rows, poles.dim, 0.0);
  const int weights = r.cols - 1;
  for (int i = 0; i < r.rows; ++i) {
    const int s = static_cast<int>(r(i, 0));
    if (s < 0) continue;
    double* row = out.Row(i);
    // Weights that would reach past the last pole are dropped, so a matrix row may run over the
    // end of the polygon without reading beyond it.
    for (int q = 0; q < weights && s + q < poles.rows; ++q) {
      const double w = r(i, q + 1);
      if (w == 0.0) continue;
      const double* src = poles.Row(s + q);
      for (int c = 0; c < poles.dim; ++c) row[c] += w * src[c];
    }
  }
  return out;
}

PointMatrix ApplyRefinementMatrixToColumns(const Matrix& r, const PointMatrix& net) {
  PointMatrix out(r.rows, net.cols, net.dim);
  for (int j = 0; j < net.cols; ++j) {
    const Line refined = ApplyRefinementMatrix(net.GetColumn(j), r);
    for (int i = 0; i < r.rows; ++i) std::copy(refined.Row(i), refined.Row(i) + net.dim, out.At(i, j));
  }
  return out;
}

PointMatrix ApplyRefinementMatrixToRows(const PointMatrix& net, const Matrix& r) {
  PointMatrix out(net.rows, r.rows, net.dim);
  for (int i = 0; i < net.rows; ++i) {
    const Line refined = ApplyRefinementMatrix(net.Row(i), r);
    std::copy(refined.data, refined.data + static_cast<size_t>(r.rows) * net.dim, out.At(i, 0));
  }
  return out;
}

// Horner's scheme on coefficient rows, highest power first. The k-th
// derivative multiplies coefficient i by the falling factorial of its power.
static double DerivativeFactor(int n, int i, int k) {
  double f = 1.0;
  // With n = 4 rows, i = 0 and k = 2 the row belongs to t^3, and the factor is 3 * 2 = 6.
  for (int j = 0; j < k; ++j) f *= n - 1 - i - j;
  return f;
}

Point Line::EvaluatePolynomialDerivative(const double& t, int k) const {
  assert(dim <= 4 && k >= 0);
  Point v(dim, 0.0);
  if (k >= rows) return v;
  for (int i = 0; i < rows - k; ++i) {
    const double f = DerivativeFactor(rows, i, k);
    for (int c = 0; c < dim; ++c) v[c] = t * v[c] + f * Row(i)[c];
  }
  return v;
}

Line Line::EvaluatePolynomial(double t) const {
  Line out(2, dim, 0.0);
  double* v = out.Row(0);
  double* d = out.Row(1);
  std::copy(Row(0), Row(0) + dim, v);
  for (int i = 1; i < rows; ++i)
    for (int c = 0; c < dim; ++c) {
      // The derivative has to be advanced first, because it needs v from before this step.
      d[c] = t * d[c] + v[c];
      v[c] = t * v[c] + Row(i)[c];
    }
  return out;
}

Line Line::EvaluatePolynomial2(double t) const {
  Line out(3, dim, 0.0);
  double* v = out.Row(0);
  double* d = out.Row(1);
  double* e = out.Row(2);
  std::copy(Row(0), Row(0) + dim, v);
  for (int i = 1; i < rows; ++i)
    for (int c = 0; c < dim; ++c) {
      e[c] = t * e[c] + d[c];
      d[c] = t * d[c] + v[c];
      v[c] = t * v[c] + Row(i)[c];
    }
  // The recurrence yields half the second derivative: for the rows 1, 0, 0 (t^2) it ends with e =
  // 1, doubled here to 2.
  for (int c = 0; c < dim; ++c) e[c] *= 2.0;
  return out;
}

Point Line::EvaluateScalarPolynomial(double t, int k) const {
  const bool withWeight = dim == 2 || dim == 4;
  Point v(withWeight ? 2 : 1, 0.0);
  if (k >= rows) return v;
  for (int i = 0; i < rows - k; ++i) {
    const double f = DerivativeFactor(rows, i, k);
    v[0] = t * v[0] + f * Row(i)[0];
    if (withWeight) v[1] = t * v[1] + f * Row(i)[dim - 1];
  }
  return v;
}

}  // namespace vjlib
