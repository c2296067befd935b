#include "faces/bline.h"

#include <algorithm>

#include "core/vjarray.h"

namespace vjlib {

B_Line::B_Line(int n) : Line(n, 2) {}

B_Line::B_Line(const Line& line) : Line(line) {}

B_Line::B_Line(const B_Line& other) : Line(other), value(other.value) {
  if (!other.point_a) return;
  if (other.shared == 1) {
    point_a = other.point_a;
    point_b = other.point_b;
    return;
  }
  point_a = new Point(*other.point_a);
  point_b = other.point_b ? new Point(*other.point_b) : nullptr;
}

// Copies source's coordinates into *target, making a copy when target is null.
static void AssignPoint(Point*& target, const Point* source) {
  if (!source) return;
  if (target) *target = *source;
  else target = new Point(*source);
}

B_Line& B_Line::operator=(const B_Line& other) {
  if (this == &other) return *this;
  Line::operator=(other);
  if (other.point_a) {
    AssignPoint(point_a, other.point_a);
    AssignPoint(point_b, other.point_b);
  }
  value = other.value;
  return *this;
}

B_Line::~B_Line() {
  if (shared == 1) return;
  delete point_a;
  delete point_b;
}

int B_Line::ContainsPoint(const Point& p) const {
  if (rows < 2 || Point(Row(0), dim).DistanceTo(Point(Row(rows - 1), dim)) > 0.001) return 0;
  Line ray(2, dim);
  for (int c = 0; c < dim; ++c) {
    ray.Row(0)[c] = c < p.Dimension() ? p[c] : 0.0;
    ray.Row(1)[c] = 0.0;
  }
  ray.Row(1)[0] = 1000.0;
  ray.Row(1)[1] = 999999.0;
  PointXArray crossings;
  Intersect(crossings, ray, dim, 0, 1e-5);
  return crossings.count % 2;
}

static double MapIntoRange(double x, const double range[2]) {
  return std::clamp(range[0] + (range[1] - range[0]) * x, 0.0, 1.0);
}

B_Line& B_Line::FromBoxParameters(const double u[2], const double v[2]) {
  for (int i = 0; i < rows; ++i) {
    Row(i)[0] = MapIntoRange(Row(i)[0], u);
    Row(i)[1] = MapIntoRange(Row(i)[1], v);
  }
  return *this;
}

B_LineArray& B_LineArray::FromBoxParameters(const double u[2], const double v[2]) {
  for (int i = 0; i < count; ++i)
    if (At(i)) At(i)->FromBoxParameters(u, v);
  return *this;
}

}  // namespace vjlib
