#include "faces/bline.h"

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

}  // namespace vjlib
