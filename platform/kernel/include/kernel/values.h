// Kernel stand-in: the value types of positions, directions, parameters,
// ranges, boxes and transforms. All are trivially copyable.
//
// Transforms act on row vectors: a position p maps to p·A·scaling + t, a
// vector v to v·A·scaling, where A is the 3 x 3 affine matrix.
#pragma once

#include "kernel/base.h"
#include "kernel/kernel_fwd.h"

/// Sense of an entity relative to its geometry.
enum REVERSED_t : int { FORWARD = 0, REVERSED = 1 };

/// Convexity of an edge, an integer code (9: unknown, the usual default).
using EDGE_cvty = int;

namespace kernel_detail {
/// Three doubles x, y, z: the storage shared by positions and vectors.
class Triple {
 public:
  constexpr Triple() = default;
  constexpr Triple(double x, double y, double z) : xyz_{x, y, z} {}
  /// The three values.
  constexpr double x() const { return xyz_[0]; }
  constexpr double y() const { return xyz_[1]; }
  constexpr double z() const { return xyz_[2]; }

 protected:
  /// Value i (0 x, 1 y, 2 z), read and written.
  double get(int i) const;
  void set(int i, double value);

 private:
  double xyz_[3] = {0.0, 0.0, 0.0};
};
}  // namespace kernel_detail

/// A displacement or direction in model space.
class vector : public kernel_detail::Triple {
 public:
  /// The zero vector, or the vector (x, y, z).
  using Triple::Triple;
  /// Component i (0 x, 1 y, 2 z).
  double component(int i) const { return get(i); }
  /// Sets component i (0 x, 1 y, 2 z) to value.
  void set_component(int i, double value) { set(i, value); }
  /// Euclidean length.
  double len() const;
  /// Squared length.
  constexpr double len_sq() const { return x() * x() + y() * y() + z() * z(); }
};

/// A vector of unit length: the constructor normalises its input, also one
/// whose length squared leaves the range of double. A zero input or one
/// that is not finite gives the zero vector (a free direction), never NaN.
class unit_vector : public vector {
 public:
  /// The zero direction.
  constexpr unit_vector() = default;
  /// The direction of (x, y, z), normalised; zero for a zero input.
  unit_vector(double x, double y, double z);
};

/// Makes a unit vector from v (zero for a zero vector).
unit_vector normalise(vector const& v);

/// A point in model space.
class position : public kernel_detail::Triple {
 public:
  /// The origin, or the point (x, y, z).
  using Triple::Triple;
  /// Coordinate i (0 x, 1 y, 2 z).
  double coordinate(int i) const { return get(i); }
  /// Sets coordinate i (0 x, 1 y, 2 z) to value.
  void set_coordinate(int i, double value) { set(i, value); }
};

/// Sum, difference and negation of vectors, componentwise.
vector operator+(vector const& a, vector const& b);
vector operator-(vector const& a, vector const& b);
vector operator-(vector const& a);
/// The vector scaled by s (divided by s).
vector operator*(double s, vector const& v);
vector operator*(vector const& v, double s);
vector operator/(vector const& v, double s);
/// Dot product.
double operator%(vector const& a, vector const& b);
/// Cross product.
vector operator*(vector const& a, vector const& b);
/// The point p moved by v (by −v).
position operator+(position const& p, vector const& v);
position operator+(vector const& v, position const& p);
position operator-(position const& p, vector const& v);
/// The vector from b to a.
vector operator-(position const& a, position const& b);

/// TRUE when v is shorter than resabs.
logical is_zero(vector const& v);

/// A point of a surface's parameter space.
class par_pos {
 public:
  /// The origin, or the point (u, v).
  constexpr par_pos() = default;
  constexpr par_pos(double u, double v) : u(u), v(v) {}
  double u = 0.0;
  double v = 0.0;
};

/// A displacement in a surface's parameter space.
class par_vec {
 public:
  /// The zero step, or the step (du, dv).
  constexpr par_vec() = default;
  constexpr par_vec(double du, double dv) : du(du), dv(dv) {}
  double du = 0.0;
  double dv = 0.0;
};

/// The parameter point p moved by d; the step from b to a; d scaled by s.
par_pos operator+(par_pos const& p, par_vec const& d);
par_vec operator-(par_pos const& a, par_pos const& b);
par_vec operator*(double s, par_vec const& d);

/// A closed range of parameters [start_pt, end_pt]. Default-made it is
/// unset (for an edge: "take the curve's range"); an intersection of
/// disjoint ranges is empty.
class interval {
 public:
  /// The unset range.
  constexpr interval() = default;
  /// The range [lo, hi]; lo > hi gives an empty range.
  constexpr interval(double lo, double hi) : lo_(lo), hi_(hi), state_(lo <= hi ? kBounded : kEmpty) {}
  /// Ends of the range as given (0 when unset).
  constexpr double start_pt() const { return lo_; }
  constexpr double end_pt() const { return hi_; }
  /// end_pt − start_pt (0 when unset or empty).
  constexpr double length() const { return state_ == kBounded ? hi_ - lo_ : 0.0; }
  /// Midpoint of the range.
  constexpr double mid_pt() const { return 0.5 * (lo_ + hi_); }
  /// TRUE for a default-made range.
  constexpr logical unset() const { return state_ == kUnset ? TRUE : FALSE; }
  /// TRUE for an empty range.
  constexpr logical empty() const { return state_ == kEmpty ? TRUE : FALSE; }
  /// TRUE when t lies in the range widened by tol at each end.
  logical contains(double t, double tol = 0.0) const;
  /// Intersection; an unset range leaves the other unchanged.
  interval& operator&=(interval const& other);
  /// Union (the smallest range holding both); unset or empty ranges add
  /// nothing.
  interval& operator|=(interval const& other);

 private:
  enum State : unsigned char { kUnset, kBounded, kEmpty };
  double lo_ = 0.0;
  double hi_ = 0.0;
  State state_ = kUnset;
};

/// A rectangle of parameter space, a u range by a v range.
class par_box {
 public:
  /// Unset ranges, or the rectangle u by v.
  constexpr par_box() = default;
  constexpr par_box(interval const& u, interval const& v) : u_(u), v_(v) {}
  /// The u and the v range.
  constexpr interval const& u_range() const { return u_; }
  constexpr interval const& v_range() const { return v_; }

 private:
  interval u_;
  interval v_;
};

/// An axis-aligned box in model space. Default-made it is unset and holds
/// nothing.
class box {
 public:
  /// The unset box.
  constexpr box() = default;
  /// The box with corners lo and hi (coordinates sorted per axis).
  box(position const& lo, position const& hi);
  /// The corners (the origin when unset).
  constexpr position const& low() const { return lo_; }
  constexpr position const& high() const { return hi_; }
  /// TRUE for a default-made box.
  constexpr logical unset() const { return set_ ? FALSE : TRUE; }
  /// Grows the box to hold other.
  box& operator|=(box const& other);
  /// Grows the box to hold p.
  box& operator|=(position const& p);
  /// TRUE when p lies inside the box widened by tol.
  logical contains(position const& p, double tol = 0.0) const;

 private:
  position lo_;
  position hi_;
  bool set_ = false;
};

/// A 3 x 3 matrix made of three rows; default the identity.
class matrix {
 public:
  /// The identity.
  constexpr matrix() : rows_{vector(1, 0, 0), vector(0, 1, 0), vector(0, 0, 1)} {}
  /// The matrix with rows r0, r1, r2.
  constexpr matrix(vector const& r0, vector const& r1, vector const& r2) : rows_{r0, r1, r2} {}
  /// Row i (0..2).
  vector const& row(int i) const;
  /// Element at row i, column j.
  double element(int i, int j) const;

 private:
  vector rows_[3];
};

/// The row vector v times m.
vector operator*(vector const& v, matrix const& m);
/// The matrix product a·b.
matrix operator*(matrix const& a, matrix const& b);

/// An affine transform of model space: p·A·scaling + translation. Default
/// the identity. The affine matrix is applied exactly as given, including
/// mirrors and shears; the flags only describe it.
class transf {
 public:
  /// The identity.
  constexpr transf() = default;
  /// The 3 x 3 affine matrix.
  constexpr matrix const& affine() const { return affine_; }
  /// The translation.
  constexpr vector const& translation() const { return translation_; }
  /// The uniform scale factor applied after the affine matrix.
  constexpr double scaling() const { return scaling_; }
  /// The flags given when the transform was made (composition combines
  /// them: rotation or shear of either, reflection of exactly one).
  constexpr logical rotate() const { return rotate_; }
  constexpr logical reflect() const { return reflect_; }
  constexpr logical shear() const { return shear_; }
  /// TRUE when the transform maps every point onto itself.
  logical identity() const;

  friend transf restore_transf(matrix const& affine, vector const& translation, double scaling, logical rotation,
                               logical reflection, logical shear);
  friend transf operator*(transf const& a, transf const& b);

 private:
  matrix affine_;
  vector translation_;
  double scaling_ = 1.0;
  logical rotate_ = FALSE;
  logical reflect_ = FALSE;
  logical shear_ = FALSE;
};

/// Builds the transform p·affine·scaling + translation with the given flags.
transf restore_transf(matrix const& affine, vector const& translation, double scaling, logical rotation,
                      logical reflection, logical shear);
/// The transform "a, then b": p * (a * b) = (p * a) * b.
transf operator*(transf const& a, transf const& b);
/// p·A·scaling + translation.
position operator*(position const& p, transf const& t);
/// v·A·scaling (no translation).
vector operator*(vector const& v, transf const& t);
