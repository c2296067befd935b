// Interpolation across sections: the collocation systems of global
// interpolation (The NURBS Book, A9.1 and section 9.2.2), open, periodic and
// with end derivatives.
#include <cassert>

#include "geomo/geomoint.h"

static const char kSource[] = "geomointerp";

// Basis row of parameter u (span over last control index n) into `row`,
// starting at the span's first column.
static void basis_row(double* row, double u, int n, const double* knot, int degree) {
  const int span = geomo_find_span(n, degree, u, knot);
  geomo_basis_functions(span, u, degree, knot, row + span - degree, nullptr);
}

void geomo_open_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot, int degree) {
  for (int k = 0; k < no_curves; ++k) basis_row(matrix[k], parms[k], no_curves - 1, knot, degree);
}

int geomo_periodic_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot,
                               int degree) {
  const int n = no_curves;
  double basis[kGeomoMaxDegree + 1];
  for (int row = 0; row < n; ++row) {
    int s = 0;
    while (knot[s + 1] <= parms[row]) ++s;
    // Spans before the first full one are evaluated one period later.
    const bool later = s < degree;
    const int span = later ? s + n : s;
    geomo_basis_functions(span, later ? parms[row] + 1.0 : parms[row], degree, knot, basis, nullptr);
    for (int r = 0; r <= degree; ++r) {
      if (basis[r] == 0.0) continue;
      const int c = span - degree + r;
      if (c < n) {
        matrix[row][c] = basis[r];
      } else {
        const int m_col = c - n;
        if (matrix[row][m_col] != 0.0) return geomo_check_failed("matrix[row][m_col] == 0.0", kSource);
        matrix[row][m_col] = basis[r];
      }
    }
  }
  return 1;
}

void geomo_end_deriv_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot,
                                 int degree) {
  const int n = no_curves;
  for (int k = 0; k < n; ++k) {
    const int row = k == 0 ? 0 : (k == n - 1 ? n + 1 : k + 1);
    basis_row(matrix[row], parms[k], n + 1, knot, degree);
  }
  matrix[1][0] = -1.0;
  matrix[1][1] = 1.0;
  matrix[n][n] = -1.0;
  matrix[n][n + 1] = 1.0;
}
