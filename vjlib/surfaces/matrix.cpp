// Minors, determinants and cofactor inverses of the small dense matrices of
// the surface library (3 x 3 systems and 4 x 4 frames).
#include <cassert>

#include "core/grid.h"

namespace vjlib {

Matrix Matrix::Minor(int row, int column) const {
  assert(rows > 1 && cols > 1);
  Matrix m(rows - 1, cols - 1, 0.0);
  for (int i = 0, r = 0; i < rows; ++i) {
    if (i == row) continue;
    for (int j = 0, c = 0; j < cols; ++j)
      if (j != column) m(r, c++) = (*this)(i, j);
    ++r;
  }
  return m;
}

// Laplace expansion along the first column; its cost grows factorially,
// which is why it serves only the 3 x 3 and 4 x 4 cases.
double Matrix::Determinant() const {
  assert(rows == cols && rows >= 2);
  if (rows < 3) return (*this)(0, 0) * (*this)(1, 1) - (*this)(1, 0) * (*this)(0, 1);
  double det = 0.0;
  for (int i = 0; i < rows; ++i) {
    const double a = (*this)(i, 0);
    if (a != 0.0) det += (i % 2 ? -a : a) * Minor(i, 0).Determinant();
  }
  return det;
}

// The adjugate over the determinant: C(i, j) = (-1)^(i+j) det(Minor(i, j)) / d,
// transposed.
Matrix Matrix::Inverse(int* singular) const {
  assert(rows == cols && rows >= 3);
  const double d = Determinant();
  const int isSingular = IsSingular(d);
  if (singular) *singular = isSingular;
  Matrix inverse(rows, cols, 0.0);
  if (isSingular) return inverse;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) inverse(j, i) = ((i + j) % 2 ? -1.0 : 1.0) * Minor(i, j).Determinant() / d;
  return inverse;
}

}  // namespace vjlib
