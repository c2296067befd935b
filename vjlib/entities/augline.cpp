// Augmented lines.

#include "entities/augline.h"

#include "core/grid.h"
#include "core/line.h"
#include "core/tolerance.h"

namespace vjlib {

QelAugmentedLine::QelAugmentedLine(int n) : points(new Line(n, 3)), vectors(new Matrix(n, 3, 0.0)), scale(0.5) {
  GetToleranceVariable(GetToleranceContext(), "JWVECAUG", &scale);
}

// shared is not in the list, so the copy starts with 0 and deletes its rows later, even those
// taken from a shared other.
QelAugmentedLine::QelAugmentedLine(const QelAugmentedLine& other)
    : QelEntity(other),
      points(other.shared ? other.points : new Line(*other.points)),
      vectors(other.shared ? other.vectors : new Matrix(*other.vectors)),
      scale(other.scale) {}

QelAugmentedLine::~QelAugmentedLine() {
  if (shared) return;
  delete vectors;
  delete points;
}

int QelAugmentedLine::IsOpen(double tol) {
  // A line without rows counts as closed, and the row test also keeps index -1 from being read.
  return points->rows > 0 && (*points)[0].DistanceTo((*points)[points->rows - 1]) > tol ? 1 : 0;
}

Point QelAugmentedLine::FirstPoint() { return (*points)[0]; }

Point QelAugmentedLine::LastPoint() { return (*points)[points->rows - 1]; }

void QelAugmentedLine::Transform(const Matrix& m) {
  points->Transform(m);
  const int n = points->rows;
  if (vectors->rows != n || vectors->cols != 3) *vectors = Matrix(n, 3, 0.0);
  for (int i = 0; i < n; ++i) {
    // All three components are read first because the loop below overwrites the row; only rows 0
    // to 2 of m enter, so a translation leaves the vectors alone.
    const double x = (*vectors)(i, 0), y = (*vectors)(i, 1), z = (*vectors)(i, 2);
    for (int c = 0; c < 3; ++c) (*vectors)(i, c) = x * m(0, c) + y * m(1, c) + z * m(2, c);
  }
}

}  // namespace vjlib
