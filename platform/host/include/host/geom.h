// Host SDK: single-precision geometry values.
//
// Matrix3 is a 4 x 3 matrix acting on row vectors: p x M = x r0 + y r1 + z r2
// + r3. A * B applies A first: p * (A * B) = (p * A) * B.
//
// Names the library calls: Point3, Length, Normalize, Matrix3,
// Matrix3::IdentityMatrix, Matrix3::GetColumn, Inverse, VectorTransform,
// Box3, Box3::Init, AColor.
// Names of this layer: Point2, IPoint2, Point4, wide_length, GetRow, SetRow, IsEmpty,
// the arithmetic operators.
#pragma once

#include <cmath>

/// A pair of floats.
struct Point2 {
  float x = 0.0f, y = 0.0f;
};

/// A pair of ints.
struct IPoint2 {
  int x = 0, y = 0;
};

/// A point or vector of three floats.
class Point3 {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Point3() = default;
  /// The point (x, y, z).
  Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}
  Point3(double px, double py, double pz)
      : x(static_cast<float>(px)), y(static_cast<float>(py)), z(static_cast<float>(pz)) {}

  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  Point3 operator+(const Point3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  Point3 operator-(const Point3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  Point3 operator-() const { return {-x, -y, -z}; }
  Point3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Point3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Point3& operator+=(const Point3& b) { return *this = *this + b; }
  Point3& operator-=(const Point3& b) { return *this = *this - b; }
  bool operator==(const Point3& b) const { return x == b.x && y == b.y && z == b.z; }
  /// Euclidean length, taken in double: the float squares of large or tiny
  /// components would overflow to infinity or underflow to zero.
  float Length() const { return static_cast<float>(wide_length()); }
  /// The Euclidean length in double.
  double wide_length() const { return std::hypot(double{x}, double{y}, double{z}); }
};

/// The unit vector of v; the zero vector stays zero. The division is in
/// double, so that huge and tiny vectors keep their direction.
inline Point3 Normalize(const Point3& v) {
  const double len = v.wide_length();
  return len > 0.0 ? Point3(v.x / len, v.y / len, v.z / len) : v;
}

/// Four floats (a matrix column: rows 0 to 3).
struct Point4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

/// A colour with alpha.
struct AColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

/// The frames points and vectors are transformed between.
enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

/// A 4 x 3 transformation on row vectors: p x M = x r0 + y r1 + z r2 + r3.
class Matrix3 {
 public:
  /// The identity.
  Matrix3() { IdentityMatrix(); }
  /// Sets the identity.
  void IdentityMatrix() {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] = (r == c) ? 1.0f : 0.0f;
  }
  /// Row i (0..3); row 3 is the translation.
  Point3 GetRow(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
  /// Sets row i (0..3).
  void SetRow(int i, const Point3& p) {
    m[i][0] = p.x;
    m[i][1] = p.y;
    m[i][2] = p.z;
  }
  /// Column c (0..2) over the four rows.
  Point4 GetColumn(int c) const { return {m[0][c], m[1][c], m[2][c], m[3][c]}; }
  /// The product applying this matrix first, then b.
  Matrix3 operator*(const Matrix3& b) const;
  Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }

  float m[4][3];
};

/// p x M: the point transformed by M, translation included.
inline Point3 operator*(const Point3& p, const Matrix3& M) {
  return M.GetRow(0) * p.x + M.GetRow(1) * p.y + M.GetRow(2) * p.z + M.GetRow(3);
}

/// The vector v transformed by M without its translation.
inline Point3 VectorTransform(const Matrix3& M, const Point3& v) {
  return M.GetRow(0) * v.x + M.GetRow(1) * v.y + M.GetRow(2) * v.z;
}

/// The inverse of M; a singular M (|det| <= 1e-30 of its linear part) gives
/// the identity, so that callers keep finite values.
Matrix3 Inverse(const Matrix3& M);

/// An axis-aligned box of floats; empty when pmin exceeds pmax.
class Box3 {
 public:
  Point3 pmin, pmax;
  /// An empty box.
  Box3() { Init(); }
  /// The box from pmin to pmax.
  Box3(const Point3& lo, const Point3& hi) : pmin(lo), pmax(hi) {}
  /// Makes the box empty.
  void Init() {
    pmin = Point3(1e30f, 1e30f, 1e30f);
    pmax = Point3(-1e30f, -1e30f, -1e30f);
  }
  /// 1 when the box holds no point.
  int IsEmpty() const { return pmin.x > pmax.x ? 1 : 0; }
  /// Grows the box to hold p.
  Box3& operator+=(const Point3& p) {
    pmin = Point3(std::fmin(pmin.x, p.x), std::fmin(pmin.y, p.y), std::fmin(pmin.z, p.z));
    pmax = Point3(std::fmax(pmax.x, p.x), std::fmax(pmax.y, p.y), std::fmax(pmax.z, p.z));
    return *this;
  }
  /// Grows the box to hold b; an empty b changes nothing.
  Box3& operator+=(const Box3& b) {
    if (!b.IsEmpty()) {
      *this += b.pmin;
      *this += b.pmax;
    }
    return *this;
  }
};

/// The box around the eight corners of b transformed by M; empty stays empty.
Box3 operator*(const Box3& b, const Matrix3& M);
