// Arithmetic of the kernel's value types.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "kernel/values.h"
#include "kernel_tolerance.h"

// Does the arithmetic of positions, vectors, parameter pairs, intervals, boxes, matrices and
// transforms. Points and vectors are rows multiplied from the left, so in a product of matrices or
// transforms the left factor acts first. A transform applies its matrix, then its scaling, then
// its translation. Intervals and boxes carry a state besides their bounds, and their operators
// test it before they read the bounds.
double kernel_detail::Triple::get(int i) const {
  assert(i >= 0 && i < 3);
  return xyz_[i];
}

void kernel_detail::Triple::set(int i, double value) {
  assert(i >= 0 && i < 3);
  xyz_[i] = value;
}

// The plain sum of squares overflows for components beyond about 1e154
// and underflows below about 1e-154; hypot scales them there.
double vector::len() const {
  const double sq = len_sq();
  // A zero vector also fails the lower test and gets its 0 from hypot. For (3e200, 4e200, 0) the
  // sum is infinite and hypot gives 5e200.
  if (sq < std::numeric_limits<double>::infinity() && sq > std::numeric_limits<double>::min()) return std::sqrt(sq);
  return std::hypot(x(), y(), z());
}

unit_vector::unit_vector(double x, double y, double z) {
  double length = std::sqrt(x * x + y * y + z * z);
  // Written as a negation so that a NaN length enters the branch as well.
  if (!(length > 0.0) || !std::isfinite(length)) {
    // The squares left the range of double (a very long or very short
    // input): scale by the largest component first. A zero or non-finite
    // input is a free direction: keep it zero.
    const double largest = std::max({std::abs(x), std::abs(y), std::abs(z)});
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    // For (3e200, 4e200, 0) this gives (0.75, 1, 0) with length 1.25, and so the direction (0.6,
    // 0.8, 0).
    x /= largest;
    y /= largest;
    z /= largest;
    length = std::sqrt(x * x + y * y + z * z);
  }
  set_component(0, x / length);
  set_component(1, y / length);
  set_component(2, z / length);
}

unit_vector normalise(vector const& v) { return unit_vector(v.x(), v.y(), v.z()); }

vector operator+(vector const& a, vector const& b) { return {a.x() + b.x(), a.y() + b.y(), a.z() + b.z()}; }
vector operator-(vector const& a, vector const& b) { return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z()}; }
vector operator-(vector const& a) { return {-a.x(), -a.y(), -a.z()}; }
vector operator*(double s, vector const& v) { return {s * v.x(), s * v.y(), s * v.z()}; }
vector operator*(vector const& v, double s) { return s * v; }
vector operator/(vector const& v, double s) { return {v.x() / s, v.y() / s, v.z() / s}; }
// Between two vectors % is the dot product and * the cross product; swapping the operands of *
// flips the sign.
double operator%(vector const& a, vector const& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }
vector operator*(vector const& a, vector const& b) {
  return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}
position operator+(position const& p, vector const& v) { return {p.x() + v.x(), p.y() + v.y(), p.z() + v.z()}; }
position operator+(vector const& v, position const& p) { return p + v; }
position operator-(position const& p, vector const& v) { return {p.x() - v.x(), p.y() - v.y(), p.z() - v.z()}; }
vector operator-(position const& a, position const& b) { return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z()}; }

// The test is strict: a vector exactly as long as the tolerance is not zero.
logical is_zero(vector const& v) { return v.len() < kernel_detail::abs_tol() ? TRUE : FALSE; }

par_pos operator+(par_pos const& p, par_vec const& d) { return {p.u + d.du, p.v + d.dv}; }
par_vec operator-(par_pos const& a, par_pos const& b) { return {a.u - b.u, a.v - b.v}; }
par_vec operator*(double s, par_vec const& d) { return {s * d.du, s * d.dv}; }

// An unset interval contains nothing, which is why classify_face_point asks unset() first when it
// means an unlimited range.
logical interval::contains(double t, double tol) const {
  if (state_ != kBounded) return FALSE;
  return (t >= lo_ - tol && t <= hi_ + tol) ? TRUE : FALSE;
}

// Unset means no restriction and gives way to the other operand, while empty wins over everything.
// Two bounded intervals keep their overlap: [0, 2] and [1, 5] give [1, 2].
interval& interval::operator&=(interval const& other) {
  if (other.state_ == kUnset || state_ == kEmpty) return *this;
  if (state_ == kUnset || other.state_ == kEmpty) return *this = other;
  *this = interval(std::max(lo_, other.lo_), std::min(hi_, other.hi_));
  return *this;
}

// Unset and empty both add nothing here. The result spans any gap: [0, 1] and [3, 4] give [0, 4].
interval& interval::operator|=(interval const& other) {
  if (other.state_ != kBounded) return *this;
  if (state_ != kBounded) return *this = other;
  *this = interval(std::min(lo_, other.lo_), std::max(hi_, other.hi_));
  return *this;
}

// The corners may come in any order; sorting each axis sets up the lo_ <= hi_ that contains relies
// on.
box::box(position const& lo, position const& hi)
    : lo_(std::min(lo.x(), hi.x()), std::min(lo.y(), hi.y()), std::min(lo.z(), hi.z())),
      hi_(std::max(lo.x(), hi.x()), std::max(lo.y(), hi.y()), std::max(lo.z(), hi.z())),
      set_(true) {}

box& box::operator|=(box const& other) {
  if (!other.set_) return *this;
  if (!set_) return *this = other;
  *this |= other.lo_;
  return *this |= other.hi_;
}

box& box::operator|=(position const& p) {
  // The first point makes a box of zero size; the loop below would otherwise mix in the bounds of
  // an unset box.
  if (!set_) return *this = box(p, p);
  for (int i = 0; i < 3; ++i) {
    lo_.set_coordinate(i, std::min(lo_.coordinate(i), p.coordinate(i)));
    hi_.set_coordinate(i, std::max(hi_.coordinate(i), p.coordinate(i)));
  }
  return *this;
}

logical box::contains(position const& p, double tol) const {
  if (!set_) return FALSE;
  for (int i = 0; i < 3; ++i) {
    // The tolerance widens each axis on its own, so a point off a corner by tol on all three axes
    // still counts as inside.
    if (p.coordinate(i) < lo_.coordinate(i) - tol || p.coordinate(i) > hi_.coordinate(i) + tol) return FALSE;
  }
  return TRUE;
}

vector const& matrix::row(int i) const {
  assert(i >= 0 && i < 3);
  return rows_[i];
}

double matrix::element(int i, int j) const { return row(i).component(j); }

vector operator*(vector const& v, matrix const& m) { return v.x() * m.row(0) + v.y() * m.row(1) + v.z() * m.row(2); }

// Each row of a is carried through b, so v * (a * b) equals (v * a) * b up to rounding.
matrix operator*(matrix const& a, matrix const& b) { return {a.row(0) * b, a.row(1) * b, a.row(2) * b}; }

logical transf::identity() const {
  const matrix unit;
  for (int i = 0; i < 3; ++i) {
    // Matrix and scaling are judged by their product, so a matrix of twice the unit with scaling
    // 0.5 passes. The comparison has no tolerance, and the flags are not consulted.
    if ((affine_.row(i) * scaling_ - unit.row(i)).len_sq() != 0.0) return FALSE;
  }
  return translation_.len_sq() == 0.0 ? TRUE : FALSE;
}

// The parts are stored as given: nothing checks that the flags agree with the matrix, so the
// caller must pass a matching set.
transf restore_transf(matrix const& affine, vector const& translation, double scaling, logical rotation,
                      logical reflection, logical shear) {
  transf t;
  t.affine_ = affine;
  t.translation_ = translation;
  t.scaling_ = scaling;
  t.rotate_ = rotation ? TRUE : FALSE;
  t.reflect_ = reflection ? TRUE : FALSE;
  t.shear_ = shear ? TRUE : FALSE;
  return t;
}

transf operator*(transf const& a, transf const& b) {
  // (p·Aa·sa + ta)·Ab·sb + tb = p·(Aa·Ab)·(sa·sb) + (ta·Ab·sb + tb)
  transf t;
  t.affine_ = a.affine_ * b.affine_;
  t.scaling_ = a.scaling_ * b.scaling_;
  // The first translation goes through the second transform: a shift by (1, 0, 0) followed by a
  // pure scaling of 2 gives (2, 0, 0).
  t.translation_ = (a.translation_ * b.affine_) * b.scaling_ + b.translation_;
  t.rotate_ = (a.rotate_ || b.rotate_) ? TRUE : FALSE;
  // Two reflections cancel, hence the inequality. Rotation and shear are only accumulated, so a
  // rotation followed by its inverse still has its flag set.
  t.reflect_ = (a.reflect_ != b.reflect_) ? TRUE : FALSE;
  t.shear_ = (a.shear_ || b.shear_) ? TRUE : FALSE;
  return t;
}

position operator*(position const& p, transf const& t) {
  const vector mapped = (vector(p.x(), p.y(), p.z()) * t.affine()) * t.scaling() + t.translation();
  return {mapped.x(), mapped.y(), mapped.z()};
}

// No translation here: a vector is a difference of positions, in which it cancels. The scaling
// still changes the length.
vector operator*(vector const& v, transf const& t) { return (v * t.affine()) * t.scaling(); }
