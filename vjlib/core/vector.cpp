/*
 * Implements an array of doubles whose own flag decides who frees the buffer, together with the
 * algebra on it. Below 1 the vector frees its buffer; 1 marks a source whose buffer the next copy
 * adopts; 2 and up is a view that writes through to storage held elsewhere. Replacing a buffer
 * means Release first, then Allocate or a pointer steal. The arithmetic operators build new
 * vectors, whereas assignment and Normalize work in place.
 */
#include "core/vector.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "core/numarrays.h"
#include "core/paramlist.h"
#include "core/point.h"
#include "core/tolerance.h"
#include "pzge/vector3d.h"

namespace vjlib {

// Overwrites the fields without freeing, so a vector that already holds a buffer must go through
// Release first.
void Vector::Allocate(int n) {
  count = n;
  own = 0;
  comps = n > 0 ? new double[n] : nullptr;
}

void Vector::Release() {
  if (own < 1) delete[] comps;
  comps = nullptr;
  count = 0;
  own = 0;
}

Vector::Vector(int n, double value) {
  Allocate(n);
  std::fill(comps, comps + count, value);
}

Vector::Vector(double x, double y, double z) {
  Allocate(3);
  comps[0] = x;
  comps[1] = y;
  comps[2] = z;
}

Vector::Vector(const Vector& other) {
  // The source keeps its pointer and its mark 1, so its destructor leaves the buffer alone and
  // this copy, at -1, frees it. A marked source must therefore be copied just once, and its
  // components are valid only while the copy keeps the buffer.
  if (other.own == 1) {
    comps = other.comps;
    count = other.count;
    own = -1;
    return;
  }
  Allocate(other.count);
  std::copy(other.comps, other.comps + count, comps);
}

Vector::Vector(Vector&& other) noexcept : comps(other.comps), count(other.count), own(other.own == 1 ? -1 : other.own) {
  if (own >= 2) return;  // a moved view stays the same view
  other.comps = nullptr;
  other.count = 0;
  other.own = 0;
}

Vector::Vector(const PzGeVector3d& v) : Vector(v.x, v.y, v.z) {}

Vector::Vector(const Point& p) {
  Allocate(p.Dimension());
  std::copy(p.coords, p.coords + count, comps);
}

Vector::Vector(const doubleArray& a) {
  Allocate(a.count);
  std::copy(a.values, a.values + count, comps);
}

Vector::Vector(ParamPointList& list) {
  int n = 0;
  list.cursor = nullptr;
  while (list.Next()) ++n;
  Allocate(n);
  // The counting pass ended on a null from Next(); this pass relies on the following call starting
  // at the first sample again.
  for (int i = 0; i < n; ++i) comps[i] = list.Next()->t;
  list.cursor = nullptr;
}

Vector Vector::View(double* data, int n) {
  Vector v;
  v.comps = data;
  v.count = n;
  v.own = 2;
  return v;
}

Vector::~Vector() { Release(); }

Vector& Vector::operator=(const Vector& other) {
  if (this == &other) return *this;
  if (count != other.count) {
    if (own >= 2) {
      assert(!"a vector view is assigned a vector of another count");
      return *this;
    }
    Release();
    Allocate(other.count);
  }
  std::copy(other.comps, other.comps + count, comps);
  return *this;
}

Vector& Vector::operator=(Vector&& other) noexcept {
  if (this == &other) return *this;
  // A pointer steal is wrong when either side is a view, because the storage on that side belongs
  // to another object; the values are copied instead.
  if (own >= 2 || other.own >= 2) return *this = static_cast<const Vector&>(other);
  Take(other);
  other.own = 0;
  return *this;
}

Vector& Vector::operator=(const PzGeVector3d& v) {
  const double xyz[3] = {v.x, v.y, v.z};
  for (int k = 0; k < std::min(count, 3); ++k) comps[k] = xyz[k];
  return *this;
}

void Vector::Take(Vector& other) {
  if (this == &other) return;
  Release();
  comps = other.comps;
  count = other.count;
  own = other.own == 1 ? -1 : other.own;
  other.comps = nullptr;
  other.count = 0;
  other.own = 1;
}

PzGeVector3d Vector::ToPzGeVector3d() const {
  PzGeVector3d v(0.0, 0.0, 0.0);
  double* xyz[3] = {&v.x, &v.y, &v.z};
  for (int k = 0; k < std::min(count, 3); ++k) *xyz[k] = comps[k];
  return v;
}

Point Vector::ToPoint() const {
  assert(count <= 4);
  Point p(count, 0.0);
  std::copy(comps, comps + count, p.coords);
  return p;
}

Vector Vector::ToHomogeneous() const {
  Vector h(4, 1.0);
  std::copy(comps, comps + 3, h.comps);
  return h;
}

Vector Vector::ToCartesian() const {
  Vector c(3, 0.0);
  // The fourth component is a weight and must not be 0: (2, 4, 6, 2) gives scale 0.5 and the
  // result (1, 2, 3).
  const double scale = count == 4 ? 1.0 / comps[3] : 1.0;
  for (int k = 0; k < 3; ++k) c[k] = comps[k] * scale;
  return c;
}

Vector Vector::Negated() const { return *this * -1.0; }

doubleArray Vector::ToDoubleArray() const {
  doubleArray a(count, 10);
  for (int i = 0; i < count; ++i) a.Append(&comps[i]);
  return a;
}

double Vector::Dot(const Vector& other) const {
  double sum = 0.0;
  for (int k = 0; k < std::min(count, other.count); ++k) sum += comps[k] * other.comps[k];
  return sum;
}

double Vector::Length() const { return std::sqrt(Dot(*this)); }

Vector& Vector::Normalize() {
  const double length = Length();
  if (length > 1e-6) {
    const double inv = 1.0 / length;
    for (int k = 0; k < count; ++k) comps[k] *= inv;
  }
  return *this;
}

int Vector::AllEqual(double value) const {
  for (int k = 0; k < count; ++k)
    if (std::fabs(comps[k] - value) > 1e-6) return 0;
  return 1;
}

int Vector::IsParallel(const Vector& other) const {
  // With angle_tol 1e-6 the limit is an angle of about 0.0014 radians. A zero-length operand gives
  // 0 / 0, and comparing that NaN yields the result 0.
  const double cosine = std::fabs(Dot(other)) / (Length() * other.Length());
  return cosine > 1.0 - DefaultVjTolerance.angle_tol ? 1 : 0;
}

double Vector::Angle(const Vector& other, const Vector* normal) const {
  const double x = Dot(other) / (other.Length() * Length());
  // Rounding can push x slightly past 1 or -1, where acos would return NaN.
  double angle = x > 1.0 ? 0.0 : (x < -1.0 ? std::numbers::pi : std::acos(x));
  // From (1, 0, 0) to (0, -1, 0) about (0, 0, 1) the cross product is (0, 0, -1), so pi / 2
  // becomes 3 pi / 2.
  if (normal && CrossProduct(*this, other).Dot(*normal) < 0.0) angle = 2.0 * std::numbers::pi - angle;
  return angle;
}

double Vector::PerpendicularLength(const Vector& dir) const {
  assert(count <= 4 && dir.count >= count);
  double d = 0.0;
  // d is the projection only for a dir of unit length: (3, 4, 0) along (1, 0, 0) gives d = 3, the
  // remainder (0, 4, 0) and the distance 4.
  for (int k = 0; k < count; ++k) d += comps[k] * dir[k];
  double sum = 0.0;
  for (int k = 0; k < count; ++k) {
    const double r = comps[k] - d * dir[k];
    sum += r * r;
  }
  return std::sqrt(sum);
}

Vector CrossProduct(const Vector& a, const Vector& b) {
  const int na = a.Count(), nb = b.Count();
  if (na < 2 || na > 4 || nb < 2 || nb > 4) return Vector(3, 0.0);
  const int c = std::min(na, nb);
  if (c == 2) {
    Vector r(2, 0.0);
    r[0] = a[0] * b[1] - a[1] * b[0];
    return r;
  }
  // Two 4-component operands give a fourth component of 0; their own fourth components are not
  // used.
  Vector r(c, 0.0);
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
  return r;
}

// Every operator builds a fresh owning result of the first operand's count, so
// an operand marked for hand-over keeps its buffer.
template <class Combine>
static Vector Combined(const Vector& v, Combine combine) {
  Vector r(v.count, 0.0);
  for (int k = 0; k < r.count; ++k) r[k] = combine(k, v[k]);
  return r;
}

// b is indexed up to a's count, so it must have at least that many components.
Vector operator+(const Vector& a, const Vector& b) {
  return Combined(a, [&](int k, double x) { return x + b[k]; });
}
Vector operator-(const Vector& a, const Vector& b) {
  return Combined(a, [&](int k, double x) { return x - b[k]; });
}
Vector operator*(const Vector& v, double s) {
  return Combined(v, [&](int, double x) { return x * s; });
}
Vector operator*(double s, const Vector& v) { return v * s; }
Vector operator/(const Vector& v, double s) {
  return Combined(v, [&](int, double x) { return x / s; });
}
Vector operator-(const Vector& v, const Point& p) {
  return Combined(v, [&](int k, double x) { return x - p[k]; });
}

}  // namespace vjlib
