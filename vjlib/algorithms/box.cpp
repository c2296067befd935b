/*
 * Keeps the two corner points of a box on the heap: each constructor allocates its own pair and
 * the destructor frees it, so boxes never share corners. Assignment therefore writes coordinates
 * into the existing points. Overlap test and union go coordinate by coordinate and read both boxes
 * at the same index, so the other box needs as many coordinates.
 */
#include "algorithms/box.h"

#include <algorithm>

#include "core/vector.h"

namespace vjlib {

Box::Box(int dim) : minimum(new Point(dim, 0.0)), maximum(new Point(dim, 0.0)) {}

Box::Box(const Point& min, const Point& max) : minimum(new Point(min)), maximum(new Point(max)) {}

Box::Box(const Box& other) : minimum(new Point(*other.minimum)), maximum(new Point(*other.maximum)) {}

Box::~Box() {
  delete minimum;
  delete maximum;
}

Box& Box::operator=(const Box& other) {
  *minimum = *other.minimum;
  *maximum = *other.maximum;
  return *this;
}

int Box::Overlaps(const Box& other, int n) const {
  constexpr double slack = 1e-5;
  if (n < 1) n = minimum->Dimension();
  for (int i = 0; i < n; ++i) {
    // Boxes separated by less than the slack still overlap, such as [0, 1] and [1.000005, 2].
    if ((*other.minimum)[i] >= (*maximum)[i] + slack) return 0;
    if ((*minimum)[i] - slack >= (*other.maximum)[i]) return 0;
  }
  return 1;
}

Box& Box::Unite(const Box& other) {
  for (int i = 0; i < minimum->Dimension(); ++i) {
    (*minimum)[i] = std::min((*minimum)[i], (*other.minimum)[i]);
    (*maximum)[i] = std::max((*maximum)[i], (*other.maximum)[i]);
  }
  return *this;
}

double Box::DiagonalLength(double divisor) const { return Vector(*maximum - *minimum).Length() / divisor; }

}  // namespace vjlib
