// Point grids (control nets, span patches, sample grids) and dense matrices
// (basis, refinement and transform matrices). Transforms use row vectors:
// p' = p M, a 4 x 4 transform keeps its translation in row 3, and in a
// product A B, A applies first.
#pragma once

#include <cstddef>

#include "core/line.h"
#include "core/point.h"
#include "core/vector.h"
#include "core/vjarray.h"

namespace vjlib {

class Box;
class B_LineArray;
class PointMatrixArray;
class PointMatrixArrayArray;

/// rows x cols points of width dim, row after row. own: 0 or -1 owns, 1
/// hands its buffer to the next copy, 2 views another object's storage.
class PointMatrix {
 public:
  int rows = 0;           ///< rows (the u direction of a control net)
  int cols = 0;           ///< points per row (the v direction)
  short dim = 0;          ///< point width (4: homogeneous)
  double* data = nullptr; ///< rows x cols x dim values
  short own = 0;          ///< ownership state, as above

  /// An empty grid.
  PointMatrix() = default;
  /// rows x cols points of dim unset values.
  PointMatrix(int rows, int cols, int dim);
  /// A copy: takes other's buffer when other is marked 1 (this gets -1), else deep.
  PointMatrix(const PointMatrix& other);
  /// Steals other's buffer; other is left empty.
  PointMatrix(PointMatrix&& other) noexcept;
  /// Copies the values; an owning grid of another shape is reallocated.
  PointMatrix& operator=(const PointMatrix& other);
  /// A move: frees this grid's buffer and steals other's.
  PointMatrix& operator=(PointMatrix&& other) noexcept;
  /// Frees data when the grid owns it (own below 1).
  ~PointMatrix();

  /// Frees this grid's buffer and takes other's; other is left with no buffer,
  /// no rows, state 1.
  void Take(PointMatrix& other);
  /// A Point view of point (i, j).
  Point operator()(int i, int j) const { return Point(At(i, j), dim); }
  /// Pointer to the values of point (i, j).
  double* At(int i, int j) const { return data + static_cast<std::size_t>(dim) * (static_cast<std::size_t>(i) * cols + j); }
  /// A Line view of row i (cols rows of width dim, state 2).
  Line Row(int i) const { return Line::View(At(i, 0), cols, dim); }
  /// A new Line of the points (0, j), (1, j), ...
  Line GetColumn(int j) const;
  /// Moves later rows up over row i.
  void RemoveRow(int i);
  /// Drops column j, keeping the other points in order.
  void RemoveColumn(int j);
  /// A 4-wide copy of this 3-wide grid, every point (x, y, z, 1).
  PointMatrix ToHomogeneous() const;
  /// A 3-wide copy of this 4-wide grid, every point divided by its weight.
  PointMatrix ToCartesian() const;
  /// The coordinate-wise minimum and maximum over all points (Cartesian for
  /// width 4); the points must have room for that many coordinates.
  void Bounds(Point& minimum, Point& maximum) const;
  /// Replaces the grid by its transpose (point (i, j) becomes (j, i)). Result: this grid.
  PointMatrix& Transpose();
  /// A new grid of every point, read as m's cols values, times the square matrix m.
  PointMatrix Transformed(const Matrix& m) const;
  /// r(i, j) = sum over l below m's cols of m(i, l) g(l, j), coordinate by
  /// coordinate. Result: a new grid of m's rows and g's cols.
  static PointMatrix LeftMultiplied(const Matrix& m, const PointMatrix& g);
  /// r(i, j) = sum over l below g's cols of g(i, l) m(l, j). Result: a new
  /// grid of g's rows and m's cols.
  static PointMatrix RightMultiplied(const PointMatrix& g, const Matrix& m);

  /// Every point transformed by the 4 x 4 m (a 3-wide grid through weights
  /// 1 and back). Result: this grid.
  PointMatrix& Transform(const Matrix& m);
  /// Transform by the rotation about centre (null: the origin). Result: this grid.
  PointMatrix& Rotate(const Matrix& rotation, const Point* centre);
  /// The box of the (Cartesian) points.
  Box BoundingBox() const;
  /// (a, b, c, d) of the plane a x + b y + c z + d = 0 through the corners,
  /// normal to both diagonals; (0, 0, 0, 0) when the diagonals are parallel.
  Vector CornerPlane() const;
  /// 1 when a point lies farther than tol from the corner plane, or when the
  /// corners span no plane (the grid cannot be taken as flat); else 0.
  int DeviatesFromPlane(double tol) const;
  /// The position nearest p on the row and column polylines: row index and
  /// fraction in index1/param1, column index and fraction in index2/param2
  /// (the last row or column as the end of the one before).
  PointX NearestGridPoint(const Point& p) const;
  /// Splits this Bezier net at the parameter midpoints into out's four grids
  /// (0: u, v low; 1: u low, v high; 2: both high; 3: u high, v low); this
  /// grid's values are overwritten.
  void SplitIntoQuadrants(PointMatrixArray& out);
  /// Replaces this Bezier net by a quadrant: code 1 splits into the cache of
  /// level (made when level >= cachedLevels) and fills quadrantRects (4 x 4
  /// values) from rect, then takes quadrant 0; codes 2-8 take quadrant 0, 1,
  /// 1, 2, 2, 3, 3 of that level. rect becomes the quadrant's rectangle.
  void BezierQuadrant(PointMatrixArrayArray& cache, int level, int cachedLevels, double* rect,
                      double* quadrantRects, int code);
  /// Intersects this grid of 3-D surface samples (at uParams x vParams) with
  /// other's (at otherU x otherV) cell triangle by triangle; the segments go
  /// as parameter-space piece pairs into piecesOnThis and piecesOnOther,
  /// joined end to end, pieces ending inside both domains dropped. Result: 0.
  int IntersectSampleGrids(const Vector& uParams, const Vector& vParams, const PointMatrix& other,
                           const Vector& otherU, const Vector& otherV, B_LineArray& piecesOnThis,
                           B_LineArray& piecesOnOther) const;

  /// With alongRows 0, one point per row: the row's polynomial in the column
  /// variable at x (order 1: its derivative); with alongRows 1, one point per column.
  Line PartialEvaluate(double x, int order, int alongRows) const;
  /// Two Lines: the values and the first derivatives of PartialEvaluate.
  LineArray PartialEvaluateWithDerivative(double x, int alongRows) const;
  /// As PartialEvaluate on coordinate 0 and, for width 4, the weight.
  Line PartialEvaluateFirstAndWeight(double x, int order, int alongRows) const;

 private:
  void Allocate(int rows, int cols, int dim);
  void Release();
};

/// A dense rows x cols matrix, row-major. own: 0 or -1 owns, 1 hands its
/// values to the next copy, 2 views another object's storage.
class Matrix {
 public:
  int cols = 0;             ///< columns
  int rows = 0;             ///< rows
  double* values = nullptr; ///< rows x cols values
  int own = 0;              ///< ownership state, as above

  /// An empty matrix.
  Matrix() = default;
  /// rows x cols values, each fill.
  Matrix(int rows, int cols, double fill);
  /// A copy: takes other's values when other is marked 1 (this gets -1), else deep.
  Matrix(const Matrix& other);
  /// Steals other's values; other is left empty.
  Matrix(Matrix&& other) noexcept;
  /// Copies the values; an owning matrix of another shape is reallocated.
  Matrix& operator=(const Matrix& other);
  /// A move: frees this matrix's values and steals other's.
  Matrix& operator=(Matrix&& other) noexcept;
  /// Frees values when the matrix owns them (own below 1).
  ~Matrix();

  /// The n x n identity.
  static Matrix Identity(int n);
  /// Frees this matrix's values and takes other's; other is left with no
  /// values, no rows, state 1.
  void Take(Matrix& other);
  /// Element (i, j), row-major (no range check).
  double& operator()(int i, int j) { return values[static_cast<std::size_t>(i) * cols + j]; }
  double operator()(int i, int j) const { return values[static_cast<std::size_t>(i) * cols + j]; }
  /// A Vector view of row i.
  Vector Row(int i) const { return Vector::View(values + static_cast<std::size_t>(i) * cols, cols); }
  /// The transpose.
  Matrix Transposed() const;
  /// Replaces the square matrix by its inverse. Result: 0, or -1 when it is
  /// singular (|det| <= 1e-12 times the product of its row lengths), which
  /// leaves the zero matrix.
  int Invert();
  /// The (rows - 1) x (cols - 1) matrix of the values outside row and column,
  /// in their order.
  Matrix Minor(int row, int column) const;
  /// The determinant of this square matrix (at least 2 rows) by cofactor
  /// expansion along the first column (meant for 4 rows or fewer).
  double Determinant() const;
  /// A new inverse of this square matrix (at least 3 rows) by cofactors. A
  /// singular matrix (|det| <= 1e-12 times the product of its row lengths)
  /// gives the zero matrix and *singular (when given) 1; otherwise *singular 0.
  Matrix Inverse(int* singular = nullptr) const;
  /// This frame (rows are axes) turned by angle about its own row i. Result: this matrix.
  Matrix& RotateAboutRow(int i, double angle);

 private:
  void Allocate(int rows, int cols);
  void Release();
  /// 1 when det is negligible against the product of the row lengths.
  int IsSingular(double det) const;
};

/// The product a b (a's cols equal b's rows).
Matrix operator*(const Matrix& a, const Matrix& b);
/// The point p times m: m's cols coordinates (at most 4), summed over m's rows.
Point operator*(const Point& p, const Matrix& m);
/// Every row of l, read as m's cols values, times the square matrix m.
Line operator*(const Line& l, const Matrix& m);
/// The row vector v times m (m's cols components).
Vector operator*(const Vector& v, const Matrix& m);
/// Row i = sum over k < m's cols of m(i, k) l.row(first + k).
Line MultiplyRows(const Matrix& m, const Line& l, int first);
/// Row i = sum over k < l's rows of m(k, i) l.row(k).
Line TransposedMatrixTimesRows(const Line& l, const Matrix& m);
/// Sum over i of w_i l.row(first + i) (width at most 4).
Point WeightedRowSum(const Line& l, const Vector& w, int first);
/// The rotation turning dir onto coordinate axis 0, 1 or 2.
Matrix FrameMatrix(int axis, const Vector& dir);
/// T(translation) T(-centre) R T(centre) T(-scaleCentre) S T(scaleCentre):
/// translate, rotate by angle about the unit axis through centre, then scale
/// by (sx, sy, sz) about scaleCentre.
Matrix BuildTransformMatrix(const Vector& translation, const Point& centre, const Vector& axis, double angle,
                            const Point& scaleCentre, double sx, double sy, double sz);

/// Owning array of grids.
class PointMatrixArray : public VjArrayOf<PointMatrix> {
 public:
  using VjArrayOf<PointMatrix>::VjArrayOf;
};
/// Owning array of grid arrays.
class PointMatrixArrayArray : public VjArrayOf<PointMatrixArray> {
 public:
  using VjArrayOf<PointMatrixArray>::VjArrayOf;
};

}  // namespace vjlib
