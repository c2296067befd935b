// Partial evaluation of a span patch: a grid of power-form coefficient points
// (row 0 and column 0 hold the highest powers) evaluated in one variable by
// Horner's scheme, leaving the coefficient rows of a polynomial in the other.

#include <algorithm>
#include <cassert>

#include "core/grid.h"

namespace vjlib {

// Reads coefficient j of polynomial i: along rows (alongRows 0) polynomial i
// is row i, along columns it is column i.
static const double* Coefficient(const PointMatrix& g, int i, int j, int alongRows) {
  return alongRows ? g.At(j, i) : g.At(i, j);
}

// One Horner pass over each polynomial for the coordinates listed in coords,
// order 0 (value) or 1 (derivative), written to out's columns 0 .. n - 1.
static Line HornerPass(const PointMatrix& g, double x, int order, int alongRows, const int* coords, int n) {
  const int polys = alongRows ? g.cols : g.rows;
  const int m = alongRows ? g.rows : g.cols;
  Line out(polys, n, 0.0);
  if (order >= m) return out;
  for (int i = 0; i < polys; ++i) {
    double* p = out.Row(i);
    for (int j = 0; j < m - order; ++j) {
      const double f = order == 1 ? m - 1 - j : 1.0;
      const double* c = Coefficient(g, i, j, alongRows);
      for (int k = 0; k < n; ++k) p[k] = x * p[k] + f * c[coords[k]];
    }
  }
  return out;
}

static const int kAllCoords[4] = {0, 1, 2, 3};

Line PointMatrix::PartialEvaluate(double x, int order, int alongRows) const {
  assert(order == 0 || order == 1);
  return HornerPass(*this, x, order, alongRows, kAllCoords, dim);
}

LineArray PointMatrix::PartialEvaluateWithDerivative(double x, int alongRows) const {
  const int polys = alongRows ? cols : rows;
  const int m = alongRows ? rows : cols;
  Line* values = new Line(polys, dim, 0.0);
  Line* derivs = new Line(polys, dim, 0.0);
  for (int i = 0; i < polys; ++i) {
    double* p = values->Row(i);
    double* d = derivs->Row(i);
    std::copy(Coefficient(*this, i, 0, alongRows), Coefficient(*this, i, 0, alongRows) + dim, p);
    for (int j = 1; j < m; ++j) {
      const double* c = Coefficient(*this, i, j, alongRows);
      for (int k = 0; k < dim; ++k) {
        d[k] = x * d[k] + p[k];
        p[k] = x * p[k] + c[k];
      }
    }
  }
  LineArray pair(2, 1);
  pair.Set(0, values);
  pair.Set(1, derivs);
  return pair;
}

Line PointMatrix::PartialEvaluateFirstAndWeight(double x, int order, int alongRows) const {
  assert(order == 0 || order == 1);
  const int firstAndWeight[2] = {0, 3};
  return HornerPass(*this, x, order, alongRows, firstAndWeight, dim == 4 ? 2 : 1);
}

Vector operator*(int k, const Vector& v) { return v * static_cast<double>(k); }

}  // namespace vjlib
