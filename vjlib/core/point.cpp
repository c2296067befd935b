/*
 * Implements points whose coords pointer leads either to their own four doubles or to storage of
 * another object, the latter marked by a negative dim. Copies and arithmetic results own their
 * values, while assignment writes into whatever storage the target already uses, so assigning to a
 * view changes the viewed object. Four coordinates mean a weighted point: the distance functions
 * and ToCartesian divide by the weight, but interpolation and the operators treat it as a plain
 * coordinate.
 */
#include "core/point.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/vector.h"
#include "pzge/point3d.h"

namespace vjlib {

Point::Point(int count, double value) : local_coords{0.0, 0.0, 0.0, 0.0}, coords(local_coords), dim(count) {
  assert(count >= 0 && count <= 4);
  for (int k = 0; k < count; ++k) local_coords[k] = value;
}

Point::Point(double* data, int count) : local_coords{0.0, 0.0, 0.0, 0.0}, coords(data), dim(count > 0 ? -count : count) {}

// coords must point at this object's own array; a memberwise copy would leave it pointing into
// other's storage.
Point::Point(const Point& other) : local_coords{0.0, 0.0, 0.0, 0.0}, coords(local_coords), dim(other.Dimension()) {
  assert(dim <= 4);
  std::copy(other.coords, other.coords + dim, local_coords);
}

Point::Point(const PzGePoint3d& p) : local_coords{p.x, p.y, p.z, 0.0}, coords(local_coords), dim(3) {}

Point& Point::operator=(const Point& other) {
  if (this == &other) return *this;
  const int n = other.Dimension();
  // A view does not know how much room it has, so the caller must make sure that n values fit.
  assert(IsView() || n <= 4);
  std::copy(other.coords, other.coords + n, coords);
  // The sign is kept, so a view stays a view and goes on writing to the same storage.
  dim = IsView() ? -n : n;
  return *this;
}

PzGePoint3d Point::ToPzGePoint3d() const {
  const int n = std::min(Dimension(), 3);
  PzGePoint3d p(0.0, 0.0, 0.0);
  for (int k = 0; k < n; ++k) p[k] = coords[k];
  return p;
}

Point Point::ToHomogeneous() const {
  Point h(4, 1.0);
  // The first three values are taken without division: (2, 4, 6, 2) gives (2, 4, 6, 1). A view
  // must have three readable values.
  for (int k = 0; k < 3; ++k) h[k] = coords[k];
  return h;
}

Point Point::ToCartesian() const {
  Point c(3, 0.0);
  const double scale = Dimension() == 4 ? 1.0 / coords[3] : 1.0;
  for (int k = 0; k < 3; ++k) c[k] = coords[k] * scale;
  return c;
}

Point Point::Negated() const {
  Point n(*this);
  for (int k = 0; k < n.dim; ++k) n[k] = -n[k];
  return n;
}

double Point::SquaredDistance(const Point& other) const {
  const int n = Dimension(), m = other.Dimension();
  const double wp = n == 4 ? coords[3] : 1.0;
  const double wq = m == 4 ? other.coords[3] : 1.0;
  int terms;
  // With two weights the fourth term is 1 - 1 = 0. With one, the unweighted point sets the count:
  // (2, 4, 6, 2) against (1, 2, 5) gives 0 + 0 + (3 - 5)^2 = 4.
  if (n == 4 && m == 4) terms = 4;
  else if (n == 4) terms = m;
  else if (m == 4) terms = n;
  else terms = std::min(n, m);
  double sum = 0.0;
  for (int k = 0; k < terms; ++k) {
    const double d = coords[k] / wp - other.coords[k] / wq;
    sum += d * d;
  }
  return sum;
}

double Point::DistanceTo(const Point& other) const { return std::sqrt(SquaredDistance(other)); }

// index1 shares storage with param3, so it is written last to be the member in use.
PointX::PointX(int count) : Point(count, 0.0), param1(0.0), param2(0.0), param3(0.0), index2(0) { index1 = 0; }

PointX::PointX(const PointX& other) : Point(other), param1(other.param1), param2(other.param2), index2(other.index2) {
  CopyIndexOrParam(other);
}

// index1 and param3 share storage: copy the bytes, whichever one is in use.
void PointX::CopyIndexOrParam(const PointX& other) { std::memcpy(&param3, &other.param3, sizeof param3); }

PointX::PointX(const Point& p) : Point(p), param1(0.0), param2(0.0), param3(0.0), index2(0) { index1 = 0; }

PointX::PointX(const Point& p, int i1, double p1, int i2, double p2)
    : Point(p), param1(p1), param2(p2), param3(0.0), index2(i2) {
  index1 = i1;
}

PointX& PointX::operator=(const PointX& other) {
  Point::operator=(other);
  param1 = other.param1;
  param2 = other.param2;
  CopyIndexOrParam(other);
  index2 = other.index2;
  return *this;
}

// t is not clamped, so values outside 0 to 1 extrapolate.
Point InterpolatePoints(const Point& a, const Point& b, const double& t) {
  const int n = std::min(a.Dimension(), b.Dimension());
  Point r(n, 0.0);
  for (int k = 0; k < n; ++k) r[k] = (1.0 - t) * a[k] + t * b[k];
  return r;
}

double AngleAtVertex(const Point& a, const Point& vertex, const Point& b, const Vector* normal) {
  const Vector va(a - vertex), vb(b - vertex);
  return va.Angle(vb, normal);
}

// The point-vector and point-point operators share one loop: result count n,
// each coordinate combined from the two operands' coordinates.
template <class Combine>
static Point Combined(const Point& p, const double* q, int n, Combine combine) {
  // There is no range check: both operands must hold at least n coordinates.
  Point r(n, 0.0);
  for (int k = 0; k < n; ++k) r[k] = combine(p[k], q[k]);
  return r;
}

// The vector sets the count: a four-coordinate p plus a three-component v gives three coordinates,
// without the weight.
Point operator+(const Point& p, const Vector& v) {
  return Combined(p, v.comps, v.Count(), [](double a, double b) { return a + b; });
}
Point operator-(const Point& p, const Vector& v) {
  return Combined(p, v.comps, v.Count(), [](double a, double b) { return a - b; });
}
Point operator+(const Point& p, const Point& q) {
  return Combined(p, q.coords, p.Dimension(), [](double a, double b) { return a + b; });
}
Point operator-(const Point& p, const Point& q) {
  return Combined(p, q.coords, p.Dimension(), [](double a, double b) { return a - b; });
}

Point operator*(const Point& p, double s) {
  Point r(p);
  for (int k = 0; k < r.dim; ++k) r[k] *= s;
  return r;
}
Point operator*(double s, const Point& p) { return p * s; }
Point operator/(const Point& p, double s) { return p * (1.0 / s); }
// Divides each coordinate, where the double overload multiplies by a reciprocal; the last bit of
// the results can differ.
Point operator/(const Point& p, int i) {
  Point r(p);
  for (int k = 0; k < r.dim; ++k) r[k] /= static_cast<double>(i);
  return r;
}

}  // namespace vjlib
