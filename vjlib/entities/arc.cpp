// Circular arcs.

#include "entities/arc.h"

#include <cmath>

#include "core/grid.h"

namespace vjlib {

QelArc::QelArc(const Point& s, const Point& c, const Point& e, Vector n, double sweep, double r)
    : normal(std::move(n)), start(s), centre(c), end(e), sweepAngle(sweep), cosSweep(std::cos(sweep)), radius(r) {}

QelArc::QelArc(const Point& s, const Point& c, const Point& e, const Vector& n)
    : QelArc(s, c, e, n, AngleAtVertex(s, c, e, &n), s.DistanceTo(c)) {}

int QelArc::IsOpen(double /*tol*/) {
  for (int k = start.Dimension() - 1; k >= 0; --k)
    if (start[k] < end[k] - 1e-6 || start[k] > end[k] + 1e-6) return 1;
  return 0;
}

// The 3 x 3 determinant of m's linear block.
static double LinearDeterminant(const Matrix& m) {
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

void QelArc::Transform(const Matrix& m) {
  const Point tip = centre.ToCartesian() + normal;
  const Point s = start.Transformed(m), c = centre.Transformed(m), e = end.Transformed(m);
  Vector n(tip.Transformed(m).ToCartesian() - c.ToCartesian());
  if (n.Length() > 1e-6) n.Normalize();
  // A mirror reverses the turning sense: the negated normal keeps the arc
  // running from the new start to the new end through the images of its points.
  if (LinearDeterminant(m) < 0.0) n = n * -1.0;
  normal = n;
  start = s;
  centre = c;
  end = e;
  radius = centre.DistanceTo(start);
}

}  // namespace vjlib
