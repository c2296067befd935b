/*
 * Stores point grids and dense matrices in single row-major buffers, and multiplies points, lines
 * and vectors by those matrices. Both classes share one ownership scheme: Allocate and Release
 * manage the buffer, own decides who frees it, and copies, moves and Take pass it on or duplicate
 * it. A view keeps its shape and is written through, never given a new buffer. The line transforms
 * at the end reduce rotating and scaling to one 4 x 4 matrix handed to Transform, whose factors
 * apply from left to right because points are row vectors.
 */
#include "core/grid.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "algorithms/transform.h"

namespace vjlib {

// ---- PointMatrix ----

void PointMatrix::Allocate(int r, int c, int d) {
  // Overwrites the fields without freeing, so an existing buffer has to be released first. A zero
  // size leaves data null, which the copying code tests for; the new values are unset.
  rows = r;
  cols = c;
  dim = static_cast<short>(d);
  own = 0;
  const size_t n = static_cast<size_t>(r) * c * d;
  data = r > 0 && c > 0 && d > 0 ? new double[n] : nullptr;
}

void PointMatrix::Release() {
  // States 1 and 2 do not own the buffer, so it is only forgotten. The state returns to 0, making
  // whatever is allocated next owned.
  if (own < 1) delete[] data;
  data = nullptr;
  rows = cols = 0;
  own = 0;
}

static size_t ValueCount(const PointMatrix& g) { return static_cast<size_t>(g.rows) * g.cols * g.dim; }

PointMatrix::PointMatrix(int r, int c, int d) { Allocate(r, c, d); }

PointMatrix::PointMatrix(const PointMatrix& other) {
  // The marked source keeps its pointer but will not free it, while this copy, at -1, will. Such a
  // source may therefore be copied only once. A view, by contrast, is copied deep.
  if (other.own == 1) {
    rows = other.rows, cols = other.cols, dim = other.dim, data = other.data, own = -1;
    return;
  }
  Allocate(other.rows, other.cols, other.dim);
  if (data) std::copy(other.data, other.data + ValueCount(other), data);
}

PointMatrix::PointMatrix(PointMatrix&& other) noexcept
    : rows(other.rows), cols(other.cols), dim(other.dim), data(other.data),
      own(other.own == 1 ? short(-1) : other.own) {
  // Moving from a view yields a second view of the same storage and leaves the source intact,
  // since there is no ownership to hand over.
  if (own >= 2) return;
  other.data = nullptr;
  other.rows = other.cols = 0;
  other.own = 0;
}

PointMatrix& PointMatrix::operator=(const PointMatrix& other) {
  if (this == &other) return *this;
  if (rows != other.rows || cols != other.cols || dim != other.dim) {
    // A view cannot change the shape of storage it does not own; with assertions off the
    // assignment leaves it unchanged.
    if (own >= 2) {
      assert(!"a grid view is assigned a grid of another shape");
      return *this;
    }
    if (own == 1) data = nullptr;  // possibly lent to a copy: dropped, never freed
    Release();
    Allocate(other.rows, other.cols, other.dim);
  }
  if (data) std::copy(other.data, other.data + ValueCount(other), data);
  return *this;
}

PointMatrix& PointMatrix::operator=(PointMatrix&& other) noexcept {
  if (this == &other) return *this;
  // Stealing is wrong when either side is a view: a target view must write into the storage it
  // refers to, and a source view has no buffer to give. Such cases copy the values.
  if (own >= 1 || other.own >= 2) return *this = static_cast<const PointMatrix&>(other);
  Take(other);
  other.own = 0;
  return *this;
}

PointMatrix::~PointMatrix() { Release(); }

void PointMatrix::Take(PointMatrix& other) {
  if (this == &other) return;
  // A view's storage belongs to another object, so a deep copy is made and taken instead.
  if (other.own >= 2) {
    PointMatrix copy(other);
    Take(copy);
    return;
  }
  Release();
  rows = other.rows, cols = other.cols, dim = other.dim, data = other.data;
  other.data = nullptr;
  other.rows = other.cols = 0;
  // State 1 with a null buffer; the move assignment resets it to 0 so that the source can be
  // reused as an ordinary empty grid.
  other.own = 1;
}

Line PointMatrix::GetColumn(int j) const {
  Line column(rows, dim);
  for (int i = 0; i < rows; ++i) std::copy(At(i, j), At(i, j) + dim, column.Row(i));
  return column;
}

void PointMatrix::RemoveRow(int i) {
  assert(i >= 0 && i < rows);
  // The destination lies before the source, so the forward copy is valid in place. The buffer
  // keeps its size; only the row count shrinks.
  std::copy(At(i + 1, 0), At(rows, 0), At(i, 0));
  --rows;
}

void PointMatrix::RemoveColumn(int j) {
  assert(j >= 0 && j < cols);
  double* out = data;
  for (int i = 0; i < rows; ++i)
    for (int c = 0; c < cols; ++c)
      if (c != j) {
        // Moving forward in place never overwrites a point not yet read.
        std::copy(At(i, c), At(i, c) + dim, out);
        out += dim;
      }
  // Reduced only after the loop, because At uses cols as its stride. Dropping column 1 of a 2 x 3
  // grid moves points 0, 2, 3, 5 into the first four places.
  --cols;
}

PointMatrix PointMatrix::ToHomogeneous() const {
  PointMatrix h(rows, cols, 4);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      std::copy(At(i, j), At(i, j) + 3, h.At(i, j));
      h.At(i, j)[3] = 1.0;
    }
  return h;
}

PointMatrix PointMatrix::ToCartesian() const {
  PointMatrix c(rows, cols, 3);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      // The weight must be nonzero.
      const double inv = 1.0 / At(i, j)[3];
      for (int k = 0; k < 3; ++k) c.At(i, j)[k] = At(i, j)[k] * inv;
    }
  return c;
}

void PointMatrix::Bounds(Point& minimum, Point& maximum) const {
  const int n = dim == 4 ? 3 : dim;
  // A Point marks a view by a negative dim, so the sign is kept while the width is set.
  minimum.dim = minimum.IsView() ? -n : n;
  maximum.dim = maximum.IsView() ? -n : n;
  for (int k = 0; k < n; ++k) {
    // An empty grid leaves these start values, with the minimum above the maximum.
    minimum[k] = HUGE_VAL;
    maximum[k] = -HUGE_VAL;
  }
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const double* p = At(i, j);
      const double inv = dim == 4 ? 1.0 / p[3] : 1.0;
      for (int k = 0; k < n; ++k) {
        minimum[k] = std::min(minimum[k], p[k] * inv);
        maximum[k] = std::max(maximum[k], p[k] * inv);
      }
    }
}

PointMatrix& PointMatrix::Transpose() {
  PointMatrix t(cols, rows, dim);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) std::copy(At(i, j), At(i, j) + dim, t.At(j, i));
  // A view has to receive the result in its own storage, whose row and column counts are fixed, so
  // only a square one can be transposed.
  if (own >= 2) {
    assert(rows == cols && "a grid view can only be transposed when square");
    if (rows == cols) std::copy(t.data, t.data + ValueCount(t), data);
    return *this;
  }
  Take(t);
  return *this;
}

PointMatrix PointMatrix::Transformed(const Matrix& m) const {
  // The size of m sets the width read and written: a 3 x 3 matrix on a 4-wide grid gives 3-wide
  // points from the first three values, without dividing by the weight.
  const int n = m.cols;
  assert(m.rows == n && dim >= n);
  PointMatrix out(rows, cols, n);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      for (int c = 0; c < n; ++c) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += At(i, j)[k] * m(k, c);
        out.At(i, j)[c] = sum;
      }
  return out;
}

// ---- Matrix ----

void Matrix::Allocate(int r, int c) {
  rows = r;
  cols = c;
  own = 0;
  values = r > 0 && c > 0 ? new double[static_cast<size_t>(r) * c] : nullptr;
}

void Matrix::Release() {
  if (own < 1) delete[] values;
  values = nullptr;
  rows = cols = 0;
  own = 0;
}

Matrix::Matrix(int r, int c, double fill) {
  Allocate(r, c);
  if (values) std::fill(values, values + static_cast<size_t>(r) * c, fill);
}

Matrix::Matrix(const Matrix& other) {
  // As for grids, a source marked 1 hands over its values and may be copied only once.
  if (other.own == 1) {
    rows = other.rows, cols = other.cols, values = other.values, own = -1;
    return;
  }
  Allocate(other.rows, other.cols);
  if (values) std::copy(other.values, other.values + static_cast<size_t>(rows) * cols, values);
}

Matrix::Matrix(Matrix&& other) noexcept
    : cols(other.cols), rows(other.rows), values(other.values), own(other.own == 1 ? -1 : other.own) {
  if (own >= 2) return;
  other.values = nullptr;
  other.rows = other.cols = 0;
  other.own = 0;
}

Matrix& Matrix::operator=(const Matrix& other) {
  if (this == &other) return *this;
  if (rows != other.rows || cols != other.cols) {
    if (own >= 2) {
      assert(!"a matrix view is assigned a matrix of another shape");
      return *this;
    }
    if (own == 1) values = nullptr;  // possibly lent to a copy: dropped, never freed
    Release();
    Allocate(other.rows, other.cols);
  }
  if (values) std::copy(other.values, other.values + static_cast<size_t>(rows) * cols, values);
  return *this;
}

Matrix& Matrix::operator=(Matrix&& other) noexcept {
  if (this == &other) return *this;
  // Views on either side are handled by copying values, as in the grid's move assignment.
  if (own >= 1 || other.own >= 2) return *this = static_cast<const Matrix&>(other);
  Take(other);
  other.own = 0;
  return *this;
}

Matrix::~Matrix() { Release(); }

Matrix Matrix::Identity(int n) {
  Matrix m(n, n, 0.0);
  for (int i = 0; i < n; ++i) m(i, i) = 1.0;
  return m;
}

void Matrix::Take(Matrix& other) {
  if (this == &other) return;
  if (other.own >= 2) {
    Matrix copy(other);
    Take(copy);
    return;
  }
  Release();
  rows = other.rows, cols = other.cols, values = other.values;
  other.values = nullptr;
  other.rows = other.cols = 0;
  other.own = 1;
}

Matrix Matrix::Transposed() const {
  Matrix t(cols, rows, 0.0);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) t(j, i) = (*this)(i, j);
  return t;
}

// Gauss-Jordan elimination with partial pivoting; the determinant is the
// signed product of the pivots. Singularity is judged against Hadamard's
// bound (the product of the row lengths), so a uniform scale of any size
// inverts while a rank-deficient matrix does not.
int Matrix::IsSingular(double det) const {
  double bound = 1.0;
  for (int i = 0; i < rows; ++i) bound *= Row(i).Length();
  // The strict comparison makes a zero row singular, since det and bound are then both 0; a NaN
  // det counts as singular too. A diagonal of three values 1e-5 has det and bound 1e-15 and
  // passes.
  return std::fabs(det) > 1e-12 * bound ? 0 : 1;
}

int Matrix::Invert() {
  assert(rows == cols);
  const int n = rows;
  Matrix a(n, n, 0.0);
  // Assigned rather than copy-constructed, because copying a matrix in state 1 would take over its
  // buffer. Working on a copy also leaves the original rows for IsSingular to measure.
  a = static_cast<const Matrix&>(*this);
  Matrix inv = Identity(n);
  double det = 1.0;
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a(r, c)) > std::fabs(a(pivot, c))) pivot = r;
    // Each row swap flips the sign of the determinant: rows (0, 2) and (3, 0) swap once and give
    // -1 x 3 x 2 = -6.
    if (pivot != c) {
      for (int k = 0; k < n; ++k) {
        std::swap(a(c, k), a(pivot, k));
        std::swap(inv(c, k), inv(pivot, k));
      }
      det = -det;
    }
    det *= a(c, c);
    // The pivot is the largest remaining entry of its column, so zero means the matrix has no
    // inverse. det is already 0 here, which leads to the singular branch below.
    if (a(c, c) == 0.0) break;
    const double scale = 1.0 / a(c, c);
    for (int k = 0; k < n; ++k) {
      a(c, k) *= scale;
      inv(c, k) *= scale;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c || a(r, c) == 0.0) continue;
      // Saved by value, because the loop clears a(r, c) while the factor is still needed. Clearing
      // above and below the pivot turns a into the identity and inv into the inverse.
      const double f = a(r, c);
      for (int k = 0; k < n; ++k) {
        a(r, k) -= f * a(c, k);
        inv(r, k) -= f * inv(c, k);
      }
    }
  }
  if (IsSingular(det)) {
    std::fill(values, values + static_cast<size_t>(n) * n, 0.0);
    return -1;
  }
  std::copy(inv.values, inv.values + static_cast<size_t>(n) * n, values);
  return 0;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
  assert(a.cols == b.rows);
  Matrix p(a.rows, b.cols, 0.0);
  for (int i = 0; i < a.rows; ++i)
    for (int k = 0; k < a.cols; ++k) {
      const double f = a(i, k);
      for (int j = 0; j < b.cols; ++j) p(i, j) += f * b(k, j);
    }
  return p;
}

Point operator*(const Point& p, const Matrix& m) {
  assert(m.cols <= 4 && p.Dimension() >= m.rows);
  Point r(m.cols, 0.0);
  for (int i = 0; i < m.cols; ++i)
    for (int k = 0; k < m.rows; ++k) r[i] += p[k] * m(k, i);
  return r;
}

Line operator*(const Line& l, const Matrix& m) {
  const int n = m.cols;
  assert(m.rows == n && l.dim >= n);
  Line out(l.rows, n);
  for (int i = 0; i < l.rows; ++i)
    for (int c = 0; c < n; ++c) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += l.Row(i)[k] * m(k, c);
      out.Row(i)[c] = sum;
    }
  return out;
}

Vector operator*(const Vector& v, const Matrix& m) {
  Vector r(m.cols, 0.0);
  for (int j = 0; j < m.cols; ++j)
    for (int i = 0; i < m.rows; ++i) r[j] += v[i] * m(i, j);
  return r;
}

Line MultiplyRows(const Matrix& m, const Line& l, int first) {
  // Uses a window of m.cols consecutive rows of l starting at first, which must lie wholly inside
  // l.
  assert(first >= 0 && first + m.cols <= l.rows);
  Line out(m.rows, l.dim, 0.0);
  for (int i = 0; i < m.rows; ++i) {
    double* row = out.Row(i);
    for (int k = 0; k < m.cols; ++k) {
      const double f = m(i, k);
      const double* src = l.Row(first + k);
      for (int c = 0; c < l.dim; ++c) row[c] += f * src[c];
    }
  }
  return out;
}

Line TransposedMatrixTimesRows(const Line& l, const Matrix& m) {
  assert(m.rows == l.rows);
  Line out(m.cols, l.dim, 0.0);
  for (int i = 0; i < m.cols; ++i)
    for (int k = 0; k < l.rows; ++k) {
      // Reads m with its indices swapped, so no transposed matrix has to be built.
      const double f = m(k, i);
      for (int c = 0; c < l.dim; ++c) out.Row(i)[c] += f * l.Row(k)[c];
    }
  return out;
}

Point WeightedRowSum(const Line& l, const Vector& w, int first) {
  assert(l.dim <= 4 && first + w.Count() <= l.rows);
  Point sum(l.dim, 0.0);
  for (int i = 0; i < w.Count(); ++i)
    for (int c = 0; c < l.dim; ++c) sum[c] += w[i] * l.Row(first + i)[c];
  return sum;
}

Matrix FrameMatrix(int axis, const Vector& dir) { return AlignAxisMatrix(axis, dir, nullptr); }

Matrix BuildTransformMatrix(const Vector& translation, const Point& centre, const Vector& axis, double angle,
                            const Point& scaleCentre, double sx, double sy, double sz) {
  Matrix rotation = Matrix::Identity(4);
  const Matrix r3 = RotationMatrix3(axis, angle);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation(i, j) = r3(i, j);
  Matrix scale = Matrix::Identity(4);
  scale(0, 0) = sx, scale(1, 1) = sy, scale(2, 2) = sz;
  const Point origin(3, 0.0);
  // The leftmost factor acts first, so centre is a position after the translation and scaleCentre
  // one after the rotation. With no translation or rotation, scaleCentre x = 1 and sx = 2 take x =
  // 3 to 2, 4 and then 5.
  return TranslationMatrix(translation) * TranslationMatrix(Vector(origin - centre)) * rotation *
         TranslationMatrix(Vector(centre)) * TranslationMatrix(Vector(origin - scaleCentre)) * scale *
         TranslationMatrix(Vector(scaleCentre));
}

// ---- transforms of point rows ----

Line& Line::Transform(const Matrix& m) {
  if (dim == 4) {
    Line moved = *this * m;
    *this = moved;
    return *this;
  }
  if (dim > 3) return *this;
  // A full row of results is gathered before it is stored, since each coordinate needs all the old
  // ones. Width 3 or less implies weight 1: row 3 of m is added as the translation and column 3 is
  // ignored.
  double r[3];
  for (int i = 0; i < rows; ++i) {
    double* row = Row(i);
    for (int j = 0; j < dim; ++j) {
      r[j] = m(3, j);
      for (int l = 0; l < dim; ++l) r[j] += row[l] * m(l, j);
    }
    std::copy(r, r + dim, row);
  }
  return *this;
}

Line& Line::Translate(const Vector& v) {
  assert(dim == 3 || dim == 4);
  for (int i = 0; i < rows; ++i) {
    double* row = Row(i);
    const double w = dim == 4 ? row[3] : 1.0;
    // Homogeneous rows store coordinates times weight, so the shift is scaled too: (2, 0, 0, 2)
    // moved by 3 in x becomes (8, 0, 0, 2), which is x = 1 going to 4.
    for (int k = 0; k < 3; ++k) row[k] += v[k] * w;
  }
  return *this;
}

Line Line::Translated(const Vector& v) const {
  Line copy(rows, dim);
  copy = *this;
  copy.Translate(v);
  return copy;
}

Line& Line::ApplyRotation(const Matrix& r, const Point* centre) { return Transform(RotationAboutPoint(centre, r)); }

Line Line::Rotated(const Matrix& r, const Point* centre) const {
  Line copy(rows, dim);
  copy = *this;
  copy.ApplyRotation(r, centre);
  return copy;
}

Line Line::TransformedByFrame(const Matrix& frame) const { return Rotated(frame, nullptr); }

Line& Line::Rotate(const Point& centre, const Vector& axis, double angle) {
  const Point origin(3, 0.0);
  // Zero translation and unit scale reduce the general matrix to the rotation alone.
  return Transform(BuildTransformMatrix(Vector(3, 0.0), centre, axis, angle, origin, 1.0, 1.0, 1.0));
}

Line& Line::Scale(const Point& centre, double factor, const Vector* dir) {
  if (!dir) return Transform(ScalingAboutPoint(centre, factor, factor, factor));
  const Matrix frame = FrameMatrix(0, *dir);
  const Point c = centre.Transformed(frame);
  const double one = 1.0;
  // Turns dir onto axis 0, scales that axis about the centre expressed in the same frame, and
  // turns back; the transpose serves as the inverse because the frame is a rotation. Factor 2
  // along z about the origin takes (1, 0, 3) to (1, 0, 6).
  return Transform(frame * ScalingAboutPoint(c, factor, one, one) * frame.Transposed());
}

}  // namespace vjlib
