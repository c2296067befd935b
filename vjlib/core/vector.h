// Vectors: variable-length arrays of doubles with vector algebra, used as
// directions (3), homogeneous tangents (4), parameter lists and weight rows.
#pragma once

class PzGeVector3d;

namespace vjlib {

class Point;
class doubleArray;
class ParamPointList;

/// A heap array of doubles. own: 0 or -1 owns comps, 1 hands comps over to its
/// next copy, 2 views another object's storage (never freed).
class Vector {
 public:
  double* comps = nullptr;  ///< the components; null when count is 0
  int count = 0;            ///< number of components
  int own = 0;              ///< ownership state, as above

  /// An empty vector.
  Vector() = default;
  /// n components, each value.
  explicit Vector(int n, double value = 0.0);
  /// The three components (x, y, z).
  Vector(double x, double y, double z);
  /// A copy: takes other's buffer when other is marked 1 (this gets -1), else a deep copy.
  Vector(const Vector& other);
  /// Steals other's buffer (a view stays a view); other is left empty.
  Vector(Vector&& other) noexcept;
  /// The three components of the host vector.
  explicit Vector(const PzGeVector3d& v);
  /// One component per coordinate of p as stored (a weight included).
  explicit Vector(const Point& p);
  /// One component per stored value of a.
  explicit Vector(const doubleArray& a);
  /// One component per sample of list, its parameter t, in list order; the cursor ends cleared.
  explicit Vector(ParamPointList& list);
  /// A view of n components at data: writes go to data, nothing is freed.
  static Vector View(double* data, int n);
  /// Frees comps when the vector owns them (own below 1).
  virtual ~Vector();

  /// Copies other's components. An owning vector of another count is reallocated;
  /// a view of another count is left unchanged (asserts in debug builds).
  Vector& operator=(const Vector& other);
  /// A move: an owning target frees its buffer and steals other's; a view copies the values.
  Vector& operator=(Vector&& other) noexcept;
  /// Sets the first min(count, 3) components from v; the count is unchanged.
  Vector& operator=(const PzGeVector3d& v);
  /// Frees this vector's buffer and takes other's; other is left empty, marked 1.
  void Take(Vector& other);

  /// Component i (no range check).
  double& operator[](int i) { return comps[i]; }
  double operator[](int i) const { return comps[i]; }
  /// The component count.
  int Count() const { return count; }

  /// Host vector of the first min(count, 3) components as stored.
  PzGeVector3d ToPzGeVector3d() const;
  /// An owning point of the same components (at most 4).
  Point ToPoint() const;
  /// (x, y, z, 1) from the first three components.
  Vector ToHomogeneous() const;
  /// Three components, divided by the fourth when the vector has 4.
  Vector ToCartesian() const;
  /// The components negated.
  Vector Negated() const;
  /// A doubleArray (grow step 10) holding the components.
  doubleArray ToDoubleArray() const;

  /// Dot product over the smaller count.
  double Dot(const Vector& other) const;
  /// Euclidean length over all components.
  double Length() const;
  /// Scales to length 1 when the length exceeds 1e-6. Result: this vector.
  Vector& Normalize();
  /// 1 when every component lies within 1e-6 of value (1 for an empty vector).
  int AllEqual(double value) const;
  /// 1 when the two directions are parallel or opposite within angle_tol.
  int IsParallel(const Vector& other) const;
  /// Angle to other in [0, pi]; with a normal, measured about it in [0, 2 pi).
  double Angle(const Vector& other, const Vector* normal = nullptr) const;
  /// Distance of this point from the line through the origin along unit dir.
  double PerpendicularLength(const Vector& dir) const;
  /// Angle from this 2-D unit vector to other, counter-clockwise, in [0, 2 pi).
  double AngleTo2d(const Vector& other) const;
  /// Turns this vector by angle about axis. Result: this vector.
  Vector& Rotate(const Vector& axis, double angle);

  /// Adds the values of the ascending list other lying more than 1e-5 inside
  /// one of this ascending list's intervals. Result: this vector.
  Vector& MergeParameters(const Vector& other);
  /// Removes n values from the 1-based position i. Result: this vector.
  Vector& Remove(int i, int n);
  /// n values k / (n - 1); n = 1 gives the single value 0. Result: this vector.
  Vector& SetUniformParameters(int n);
  /// Index of the interval of this ascending list holding x (ends clamp).
  int FindInterval(double x) const;
  /// Writes n values sampled evenly in index along this list into dst (which
  /// has room); a list shorter than n is copied whole.
  void ResampleInto(Vector& dst, int n) const;

 private:
  void Allocate(int n);
  void Release();
};

/// Cross product: 3 components for counts 3/4, (a0 b1 - a1 b0, 0) for 2,
/// (0, 0, 0) when a count lies outside 2..4.
Vector CrossProduct(const Vector& a, const Vector& b);

/// Component-wise sum over a's count.
Vector operator+(const Vector& a, const Vector& b);
/// Component-wise difference over a's count.
Vector operator-(const Vector& a, const Vector& b);
/// Components times s.
Vector operator*(const Vector& v, double s);
/// Components times s.
Vector operator*(double s, const Vector& v);
/// Components times the integer k.
Vector operator*(int k, const Vector& v);
/// Components divided by s.
Vector operator/(const Vector& v, double s);
/// v_k - p_k over v's count.
Vector operator-(const Vector& v, const Point& p);

}  // namespace vjlib
