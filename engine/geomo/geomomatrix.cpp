// Dense solvers of the interpolation systems: Doolittle elimination inside a
// band for the open systems, and Crout's method with implicit partial
// pivoting (the Numerical Recipes formulation) for the periodic systems,
// whose corner entries lie outside any band.
#include <algorithm>
#include <cmath>

#include "geomo/geomoint.h"
#include "runtime/mem.h"

static const char kSource[] = "geomomatrix";

void geomo_matrix_alloc(RowMatrix* matrix, int rows, int columns) {
  auto* row_pointers = geomo_alloc<double*>(rows);
  for (int i = 0; i < rows; ++i)
    row_pointers[i] = geomo_alloc<double>(columns);
  *matrix = row_pointers;
}

void geomo_matrix_free(RowMatrix matrix, int rows) {
  if (matrix == nullptr) return;
  for (int i = 0; i < rows; ++i) geomo_release(matrix[i]);
  geomo_release(matrix);
}

int geomo_band_lu_decompose(RowMatrix a, int n, int p, int q) {
  for (int k = 0; k < n - 1; ++k) {
    const int last_row = std::min(k + q, n - 1);
    for (int i = k + 1; i <= last_row; ++i) {
      if (!(std::fabs(a[k][k]) > 0.0)) return geomo_check_failed("fabs(matrix[k][k]) > 0.0", kSource);
      a[i][k] = a[i][k] / a[k][k];
    }
    const int last_column = std::min(k + p, n - 1);
    for (int j = k + 1; j <= last_column; ++j)
      for (int i = k + 1; i <= last_row; ++i) a[i][j] = a[i][j] - a[k][j] * a[i][k];
  }
  return 1;
}

int geomo_band_lu_solve(RowMatrix a, const double* b, int n, int p, int q, double* x) {
  std::copy(b, b + n, x);
  for (int k = 0; k < n; ++k) {
    const int last_row = std::min(k + q, n - 1);
    for (int i = k + 1; i <= last_row; ++i) x[i] = x[i] - x[k] * a[i][k];
  }
  // Back substitution by columns keeps to the upper band.
  for (int i = n - 1; i >= 0; --i) {
    if (!(std::fabs(a[i][i]) > 0.0)) return geomo_check_failed("fabs( matrix[j][j] ) > 0.0", kSource);
    x[i] = x[i] / a[i][i];
    for (int r = std::max(0, i - p); r < i; ++r) x[r] = x[r] - a[r][i] * x[i];
  }
  return 1;
}

// Largest magnitude of each row, inverted: the implicit scaling of the pivot search.
static int row_scales(RowMatrix a, int n, double* scale) {
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a[i][j]));
    if (!(std::fabs(big) >= ztGEO_SCALAR_EPSILON))
      return geomo_check_failed("fabs( big ) >= ztGEO_SCALAR_EPSILON", kSource);
    scale[i] = 1.0 / big;
  }
  return 1;
}

// Column j of Crout's method (0-based): U above the diagonal, then the
// candidates on and below it. Result: the pivot row, a later row winning ties.
static int crout_column(RowMatrix a, int n, int j, const double* scale) {
  for (int i = 0; i < j; ++i) {
    double sum = a[i][j];
    for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
    a[i][j] = sum;
  }
  double best = 0.0;
  int pivot = j;
  for (int i = j; i < n; ++i) {
    double sum = a[i][j];
    for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
    a[i][j] = sum;
    const double candidate = scale[i] * std::fabs(sum);
    if (candidate >= best) {
      best = candidate;
      pivot = i;
    }
  }
  return pivot;
}

int geomo_lu_decompose(RowMatrix a, std::uint16_t n, std::uint32_t* permutation) {
  auto* scale = geomo_alloc<double>(n + 1);
  int ok = row_scales(a, n, scale);
  for (int j = 0; ok && j < n; ++j) {
    const int pivot = crout_column(a, n, j, scale);
    if (pivot != j) {
      std::swap(a[pivot], a[j]);
      scale[pivot] = scale[j];
      permutation[j] = static_cast<std::uint32_t>(pivot + 1);
    }
    if (!(std::fabs(a[j][j]) > ztGEO_SCALAR_EPSILON)) {
      ok = geomo_check_failed("fabs( matrix[j - 1][j - 1] ) > ztGEO_SCALAR_EPSILON", kSource);
      break;
    }
    for (int i = j + 1; i < n; ++i) a[i][j] = a[i][j] / a[j][j];
  }
  geomo_release(scale);
  return ok;
}

void geomo_lu_solve(RowMatrix a, const double* b, std::uint16_t n, const std::uint32_t* permutation,
                    double* x) {
  std::copy(b, b + n, x);
  int first = -1;  // first non-zero entry of the permuted right-hand side
  for (int i = 0; i < n; ++i) {
    const int swapped = static_cast<int>(permutation[i]) - 1;
    double s = x[swapped];
    x[swapped] = x[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) s -= a[i][j] * x[j];
    } else if (s != 0.0) {
      first = i;
    }
    x[i] = s;
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = x[i];
    for (int j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
    x[i] = s / a[i][i];
  }
}
