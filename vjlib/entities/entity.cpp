/*
 * Supplies what an entity does when its kind overrides nothing: the printed text is the only sign
 * of failure, since a zero length or origin point looks like a real result. Curves do better: they
 * get both end points by passing the ends of their stored range to the PointAt of the concrete
 * kind.
 */
#include "entities/entity.h"

#include <iostream>

namespace vjlib {

// The entity header's path as the diagnostics name it.
static const char kEntitySource[] = "vjlib/entity";

int QelEntity::IsOpen(double tol) {
  std::cout << "QEL-> \"" << kEntitySource << "\", line " << 90 << ": error: "
            << "****Cannot find base entity IsOpen with tol = " << tol << std::endl;
  return 0;
}

Point QelEntity::FirstPoint() {
  std::cout << "cannot get the first point of base entity" << std::endl;
  return Point(3, 0.0);
}

Point QelEntity::LastPoint() {
  std::cout << "cannot get the last point of  the base entity" << std::endl;
  return Point(3, 0.0);
}

double QelEntity::Length() {
  std::cout << "cannot calculate the length of base entity" << std::endl;
  return 0.0;
}

void QelEntity::Transform(const Matrix& /*m*/) {
  std::cout << "QEL-> \"" << kEntitySource << "\", line " << 104 << ": error: "
            << "Base entity can't be transformed" << std::endl;
}

Point VjCurve::StartPoint() {
  Point p(space_dim, 0.0);
  PointAt(range_start, p);
  return p;
}

Point VjCurve::EndPoint() {
  Point p(space_dim, 0.0);
  PointAt(range_end, p);
  return p;
}

}  // namespace vjlib
