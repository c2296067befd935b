// Point rows: a sequence of points of equal width stored row after row, used
// as polyline, control polygon, grid row and general row matrix.
#pragma once

#include "core/point.h"
#include "core/vector.h"

namespace vjlib {

class Box;
class Matrix;
class PointArray;
class PointMatrix;
class PointX;
class PointXArray;
class LineArrayArray;
class ParamPointList;
class intArray;
class QelNurbsCurveArray;

/// Rows x dim doubles, row-major. own: 0 owns, -1 owns a taken-over buffer,
/// 1 hands its buffer to the next copy, 2 views another object's storage.
class Line {
 public:
  int reserved = 0;       ///< per-polyline marker of the intersection code; copied along
  short dim = 0;          ///< row width (4: homogeneous rows)
  int rows = 0;           ///< number of rows
  double* data = nullptr; ///< rows x dim values
  short own = 0;          ///< ownership state, as above

  /// An empty line.
  Line() = default;
  /// rows x dim unset values (no buffer when either is 0).
  Line(int rows, int dim);
  /// rows x dim values, each value.
  Line(int rows, int dim, double value);
  /// A copy: takes other's buffer when other is marked 1 (this gets -1), else deep.
  Line(const Line& other);
  /// Steals other's buffer (a view stays a view); other is left empty.
  Line(Line&& other) noexcept;
  /// Two rows of a's width: a, then b's leading coordinates.
  Line(const Point& a, const Point& b);
  /// One row per point, dropping points within 1e-6 of their predecessor in
  /// the array; the last point is written over the last row kept.
  explicit Line(const PointArray& points);
  /// A view of rows x dim values at data (state 2).
  static Line View(double* data, int rows, int dim);
  /// Frees data when the line owns it (own below 1).
  virtual ~Line();

  /// Copies reserved and values. An owning line of another size is
  /// reallocated; a view of another size is left unchanged (asserts in debug).
  Line& operator=(const Line& other);
  /// A move: an owning target frees its buffer and steals other's; a view copies values.
  Line& operator=(Line&& other) noexcept;
  /// Frees this line's buffer and takes other's buffer and sizes; other is
  /// left with no buffer, 0 rows, state 1. A view's values are copied instead.
  void Take(Line& other);
  /// rows = points' count; row i = the first dim coordinates of point i.
  void SetFromPointArray(const PointArray& points);
  /// Reallocates to other's row count (this width) and copies its values.
  void CopyRowsFrom(const Line& other);
  /// Moves later rows up over row i (no reallocation).
  void RemoveRow(int i);
  /// Inserts p as row i (i < 0 or i > rows: appends).
  void InsertRow(int i, const Point& p);
  /// Reverses the row order in place.
  void Reverse();

  /// A Point view of row i.
  Point operator[](int i) const { return Point(data + i * dim, dim); }
  /// Pointer to row i.
  double* Row(int i) const { return data + i * dim; }
  /// The point at a fractional vertex position (a view at the ends).
  Point PointAtPosition(double s) const;

  /// From a 2-column line: mode 2 (x, y, value), 1 (x, value, y), other (value, x, y).
  Line LiftTo3D(double value, int mode) const;
  /// From a 2-column line: rows (x, y, z).
  Line LiftToZ(double z) const { return LiftTo3D(z, 2); }
  /// From a 4-column line: rows divided by their weight.
  Line ToCartesian() const;
  /// From a 3-column line: rows (x, y, z, 1).
  Line ToHomogeneous() const;
  /// Replaces this 3-column line by its homogeneous form.
  void MakeHomogeneous();

  /// Component-wise min and max (Cartesian 3 coordinates for width 4; the
  /// row width otherwise). The line has at least one row.
  void Bounds(Point& min, Point& max) const;
  /// out = the coordinate-wise minimum of the rows (4-wide rows divided by
  /// their weight: 3 coordinates).
  void LowerCorner(Point& out) const;
  /// out = the coordinate-wise maximum of the rows, as LowerCorner.
  void UpperCorner(Point& out) const;
  /// The Box of the rows (weights divided out).
  Box BoundingBox() const;
  /// Bounding-box diagonal / 10000.
  double DefaultTolerance() const;

  /// Total length (width 4 measured Cartesian).
  double Length() const;
  /// 1 when the total length is at most limit.
  int IsShorterThan(double limit) const;
  /// 1 when an interior row lies farther than tol from the chord (width 3 or 4).
  int DeviatesFromChord(double tol) const;
  /// Cumulative chord (mode 0) or centripetal (mode 1) parameters from 0 to 1.
  Vector ChordParameters(int mode) const;
  /// Area of the closed polygon (last row repeats the first); negative against normal.
  double PolygonArea(const Vector* normal) const;
  /// Normalised sum of the cross products of consecutive edges.
  Vector AverageNormal() const;
  /// 1 when the ends lie within tol (tol <= 0: DefaultTolerance).
  int IsClosed(double tol) const;
  /// Closes the polyline: near ends meet at their midpoint, else the first row
  /// is appended. Result: this line.
  Line& Close(double tol);
  /// Mean distance between corresponding rows over the smaller count.
  double MeanDistanceTo(const Line& other) const;

  /// Applies the 4 x 4 transform m in place (rows as points, translation in row 3).
  Line& Transform(const Matrix& m);
  /// Moves the rows by v (homogeneous rows by v times their weight).
  Line& Translate(const Vector& v);
  /// A translated copy.
  Line Translated(const Vector& v) const;
  /// Rotates in place by the 3 x 3 rotation r about centre (origin when null).
  Line& ApplyRotation(const Matrix& r, const Point* centre);
  /// A copy rotated as ApplyRotation.
  Line Rotated(const Matrix& r, const Point* centre) const;
  /// A copy expressed in the 3 x 3 frame (no translation).
  Line TransformedByFrame(const Matrix& frame) const;
  /// Rotates in place by angle about the unit axis through centre.
  Line& Rotate(const Point& centre, const Vector& axis, double angle);
  /// Scales in place about centre, uniformly or along dir only.
  Line& Scale(const Point& centre, double factor, const Vector* dir);

  /// Tangent estimates at both ends: 3 when three points were used, 2 for two rows.
  int EndTangents(Vector& start, Vector& end) const;
  /// Lists the inner vertices bordering segments of at least minLength in
  /// ends and those between two such segments in joints. Result: rows - 1.
  int FindLongSegments(double minLength, intArray& ends, intArray& joints) const;
  /// Appends to out the inner vertices where the polyline turns back within
  /// angleTol (mode 2: space rows seen in the xy plane).
  void FindReversals(double angleTol, intArray& out, int mode) const;
  /// Appends to out each segment whose midpoint lies farther than
  /// "JWSEGFITTOL" (0.01) from every curve; 99999999 turns the check off.
  void FindUnfittedSegments(const QelNurbsCurveArray& curves, intArray& out) const;
  /// The centroid (Cartesian for width 4).
  Point Centroid() const;
  /// A line of the same size whose every row is the centroid (weights kept).
  Line CollapsedToCentroid() const;
  /// Mean of |row[column] - x| over the rows.
  double MeanAbsoluteDeviation(int column, double x) const;

  /// The k-th derivative at t of the polynomial whose coefficients are the
  /// rows, highest power first (k = 0: the value).
  Point EvaluatePolynomialDerivative(const double& t, int k) const;
  /// Two rows: value and first derivative at t.
  Line EvaluatePolynomial(double t) const;
  /// Three rows: value, first and second derivative at t.
  Line EvaluatePolynomial2(double t) const;
  /// The k-th derivative of the first column, plus the last column for widths 2 and 4.
  Point EvaluateScalarPolynomial(double t, int k) const;

  /// De Casteljau split at the parameter midpoint: this line keeps the left
  /// half, right (same size) receives the right half. Result: this line.
  Line& SplitBezierMidpoint(Line& right);
  /// Flattens this Bezier polygon over range (t0, t1) within tol, appending
  /// (point, parameter) samples in parameter order (the first sample only into
  /// an empty list). This line and range are working storage and are
  /// overwritten: callers pass copies.
  void FlattenBezier(const double& tol, Vector& range, ParamPointList& samples);
  /// One halving step of the recursive Bezier intersection: code 1 splits
  /// this polygon into cache[level] (reused below levelsCached) and sets
  /// halves and range to the left half; other codes select a cached half
  /// (kind 1 or 2 names the polygon).
  void BezierSplitStep(LineArrayArray& cache, int level, int levelsCached, double range[2], double halves[4],
                       int code, int kind);
  /// This polygon followed by other: mode 0 all rows; mode 1 the joint rows
  /// merged into their midpoint; mode 2 also the arms aligned with length
  /// ratio; mode 3 or more the shorter arm turned onto the longer's direction.
  Line Join(const Line& other, int mode, double ratio) const;
  /// This line becomes Join(other, mode, ratio). Result: this line.
  Line& JoinInPlace(const Line& other, int mode, double ratio);

  /// The nearest point to p on segment (segment < 0: the best segment):
  /// index1 segment, param1 fraction, param2 distance.
  PointX ClosestPoint(const Point& p, int segment) const;
  /// The sub-polyline between positions from and to (segment + fraction);
  /// on a closed polyline from > to wraps around the seam.
  Line Extract(double from, double to) const;
  /// count evenly spaced rows on segment (its ends included).
  Line SubdivideSegment(int segment, int count) const;
  /// out = the intersection points of this polyline with other
  /// (IntersectPolylines). Result: out.
  PointXArray& Intersect(PointXArray& out, const Line& other, int coords, int type, double tol) const;
  /// Every segment of this polyline against the unbounded line of other's
  /// first segment (dims 2: in the plane; 0: this line's width).
  PointXArray IntersectWithLine(const Line& other, int dims, double tol) const;
  /// Intersects the chord of this polygon (first to last row) with the
  /// parallelogram of net's corners (0, 0), (0, last column), (last row, 0).
  /// Result: 1 with hit filled (the point; param1 u along a row of the net,
  /// param2 v down a column, param3 t on the chord) when all three lie in
  /// [0, 1]; 0 otherwise, also when the chord is parallel to the
  /// parallelogram (tested independently of scale).
  int IntersectFlatPatch(const PointMatrix& net, PointX& hit) const;

  /// Drops vertices on the chord of their neighbours (keepCollinear 0) and
  /// vertices within min(tol, 0.001) of the last kept one; params and
  /// companion (optional) follow. Result: this line.
  Line& Simplify(double tol, int keepCollinear, Vector* params, Line* companion);
  /// Removes vertices where the polyline turns back (dot of unit edges below
  /// -cosLimit) and rows within 1e-4 of their predecessor; companion follows.
  void RemoveReversals(Line* companion, double cosLimit);
  /// Writes into ends one past the last vertex of each piece between corners
  /// (turn above angleTol not explained by an arc within heightTol).
  /// Result: the number of pieces.
  int FindCorners(intArray& ends, double angleTol, double heightTol) const;

 private:
  void Allocate(int rows, int dim);
  void Release();
  bool Owns() const { return own < 1; }
};

}  // namespace vjlib
