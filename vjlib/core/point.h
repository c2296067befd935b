// Points: up to four coordinates held inline, or a view of coordinates that
// belong to another object (a row of a Line, an element of a PointMatrix).
// A point of exactly four coordinates is homogeneous (x w, y w, z w, w).
#pragma once

class PzGePoint3d;

namespace vjlib {

class Vector;
class Matrix;

/// A coordinate tuple of at most four values, owning (dim > 0) or a view (dim < 0).
class Point {
 public:
  double local_coords[4];  ///< storage of an owning point
  double* coords;          ///< the coordinates: local_coords or viewed storage
  int dim;                 ///< coordinate count; negative for a view

  /// An owning point of dim (0 to 4) coordinates, each set to value.
  explicit Point(int dim = 0, double value = 0.0);
  /// A view of count coordinates at data (count may be given negative); writes go to data.
  Point(double* data, int count);
  /// An owning copy of other's coordinates (a view's copy owns its values).
  Point(const Point& other);
  /// The owning 3-coordinate point (p.x, p.y, p.z).
  explicit Point(const PzGePoint3d& p);
  /// Frees nothing (a view never owns its storage).
  virtual ~Point() = default;

  /// Copies other's coordinates into this point's storage (its own or the viewed
  /// one, which must have room); the count becomes other's. Result: this point.
  Point& operator=(const Point& other);

  /// Coordinate i (no range check).
  double& operator[](int i) { return coords[i]; }
  double operator[](int i) const { return coords[i]; }
  /// The coordinate count (magnitude of dim).
  int Dimension() const { return dim < 0 ? -dim : dim; }
  /// 1 when this point views another object's storage.
  bool IsView() const { return dim < 0; }

  /// Host 3-D point of the first min(count, 3) coordinates as stored (no division).
  PzGePoint3d ToPzGePoint3d() const;
  /// (x, y, z, 1) from the first three coordinates.
  Point ToHomogeneous() const;
  /// Three coordinates: divided by the weight for a 4-coordinate point, else as stored.
  Point ToCartesian() const;
  /// A new owning point with every coordinate (weight included) negated.
  Point Negated() const;
  /// Squared distance under the homogeneous convention (weights divided out).
  double SquaredDistance(const Point& other) const;
  /// Euclidean distance under the homogeneous convention.
  double DistanceTo(const Point& other) const;

  /// The point transformed by the 4 x 4 m: a 4-coordinate point directly, a
  /// 3-coordinate one through (x, y, z, 1) and back to Cartesian.
  Point Transformed(const Matrix& m) const;
  /// Replaces this point by Transformed(m). Result: this point.
  Point& Transform(const Matrix& m);
  /// Takes other's Cartesian position, keeping this point's weight when it has
  /// four coordinates. Result: this point.
  Point& SetCartesian(const Point& other);
  /// With this point a0: b1 becomes the midpoint of the mutually closest
  /// points of lines a0-a1 and b0-b1 ((a1 + b1) / 2 when nearly parallel).
  void LineLineMidpoint(const Point& a1, const Point& b0, Point& b1) const;
  /// How far b, the end of the parameter step from this point, lies from the
  /// boundary of [umin, umax] x [vmin, vmax] along the step; *side 1 for an
  /// edge of constant u, 0 for constant v. Result: the distance.
  double StepBoundaryDistance(const Point& b, const double* umin, const double* vmin, const double* umax,
                              const double* vmax, int* side) const;
};

/// An intersection or closest-point result: a point with two parameters and two indices.
class PointX : public Point {
 public:
  double param1;  ///< parameter on the first object
  double param2;  ///< parameter on the second object, or a distance
  union {
    int index1;     ///< index on the first object
    double param3;  ///< third parameter, stored here by some intersection results
  };
  int index2;  ///< index on the second object

  /// dim coordinates set to 0, parameters 0.0, indices 0.
  explicit PointX(int dim = 0);
  /// A copy of coordinates and the four fields.
  PointX(const PointX& other);
  /// An owning copy of p's coordinates; parameters 0.0, indices 0.
  explicit PointX(const Point& p);
  /// An owning copy of p with the given indices and parameters.
  PointX(const Point& p, int index1, double param1, int index2, double param2);
  /// Copies the coordinates and the four fields. Result: this point.
  PointX& operator=(const PointX& other);
  ~PointX() override = default;

  /// The index and parameter on the first and on the second object.
  int Index1() const { return index1; }
  double Param1() const { return param1; }
  int Index2() const { return index2; }
  double Param2() const { return param2; }

 private:
  void CopyIndexOrParam(const PointX& other);
};

/// (1 - t) a + t b over min(count a, count b) coordinates, weights included.
Point InterpolatePoints(const Point& a, const Point& b, const double& t);
/// Angle between a - vertex and b - vertex (Vector::Angle with the optional normal).
double AngleAtVertex(const Point& a, const Point& vertex, const Point& b, const Vector* normal);

/// p + v over the vector's count.
Point operator+(const Point& p, const Vector& v);
/// p - v over the vector's count.
Point operator-(const Point& p, const Vector& v);
/// p / i over the point's count.
Point operator/(const Point& p, int i);
/// Coordinate-wise sum over p's count (a weight is added like any coordinate).
Point operator+(const Point& p, const Point& q);
/// Coordinate-wise difference over p's count.
Point operator-(const Point& p, const Point& q);
/// Every coordinate (weight included) times s.
Point operator*(const Point& p, double s);
/// Every coordinate (weight included) times s.
Point operator*(double s, const Point& p);
/// Every coordinate times 1 / s.
Point operator/(const Point& p, double s);
/// out = p with every coordinate multiplied by factor. Result: out.
Point& ScaledPoint(Point& out, const Point& p, int factor);

}  // namespace vjlib
