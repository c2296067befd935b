/*
 * Keeps rows of doubles in one block, owned or borrowed, and builds polyline editing and measuring
 * on it. Owned blocks start in Allocate and end in Release, while the own flag decides whether a
 * copy, move or Take duplicates values, passes the pointer on or leaves a view as it is. InsertRow
 * and MakeHomogeneous build a second line and move its buffer in, whereas RemoveRow closes the gap
 * in place. Bounds, Length, PolygonArea and AverageNormal first divide 4-wide rows by their
 * weights, then call themselves on the 3-wide result.
 */
#include "core/line.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "algorithms/box.h"
#include "core/vjarray.h"

namespace vjlib {

// Overwrites data without freeing it, so a line that already holds a buffer must go through
// Release first.
void Line::Allocate(int r, int d) {
  rows = r;
  dim = static_cast<short>(d);
  own = 0;
  data = r > 0 && d > 0 ? new double[static_cast<size_t>(r) * d] : nullptr;
}

// Ends as an empty owner; a view or a line in state 1 merely forgets its pointer. dim keeps its
// value.
void Line::Release() {
  if (Owns()) delete[] data;
  data = nullptr;
  rows = 0;
  own = 0;
}

Line::Line(int r, int d) { Allocate(r, d); }

Line::Line(int r, int d, double value) {
  Allocate(r, d);
  if (data) std::fill(data, data + static_cast<size_t>(r) * d, value);
}

Line::Line(const Line& other) : reserved(other.reserved) {
  if (other.own == 1) {
    dim = other.dim;
    rows = other.rows;
    data = other.data;
    // other stays in state 1 and so never frees the buffer; this line, at -1, does.
    own = -1;
    return;
  }
  Allocate(other.rows, other.dim);
  if (data) std::copy(other.data, other.data + static_cast<size_t>(rows) * dim, data);
}

Line::Line(Line&& other) noexcept
    : reserved(other.reserved), dim(other.dim), rows(other.rows), data(other.data),
      own(other.own == 1 ? short(-1) : other.own) {
  if (own >= 2) return;  // a moved view stays the same view
  other.data = nullptr;
  other.rows = 0;
  other.own = 0;
}

Line::Line(const Point& a, const Point& b) {
  Allocate(2, a.Dimension());
  (*this)[0] = a;
  std::copy(b.coords, b.coords + dim, data + dim);
}

Line::Line(const PointArray& points) {
  const int n = points.count;
  if (n == 0 || !points.At(0)) return;
  Allocate(n, points.At(0)->Dimension());
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const Point* p = points.At(i);
    // The bound is the square of 1e-6. Point 0 skips the test, so at least one row is kept and
    // Row(kept - 1) below is valid.
    if (i > 0 && p->SquaredDistance(*points.At(i - 1)) <= 1e-12) continue;
    std::copy(p->coords, p->coords + dim, Row(kept++));
  }
  // For points A, B, C with C almost on B, C's row was dropped, and this write turns the rows A, B
  // into A, C.
  std::copy(points.At(n - 1)->coords, points.At(n - 1)->coords + dim, Row(kept - 1));
  rows = kept;
}

Line Line::View(double* values, int r, int d) {
  Line view;
  view.data = values;
  view.rows = r;
  view.dim = static_cast<short>(d);
  view.own = 2;
  return view;
}

Line::~Line() { Release(); }

Line& Line::operator=(const Line& other) {
  if (this == &other) return *this;
  // Equal sizes reuse the present buffer, which is how assigning to a view writes through to the
  // storage it looks at.
  if (dim != other.dim || rows != other.rows) {
    if (own >= 2) {
      assert(!"a line view is assigned a line of another size");
      return *this;
    }
    // A line marked for hand-over may have lent its buffer to a copy already:
    // it is dropped, never freed.
    if (own == 1) data = nullptr;
    Release();
    Allocate(other.rows, other.dim);
  }
  reserved = other.reserved;
  if (data) std::copy(other.data, other.data + static_cast<size_t>(rows) * dim, data);
  return *this;
}

Line& Line::operator=(Line&& other) noexcept {
  if (this == &other) return *this;
  if (own >= 1 || other.own >= 2) return *this = static_cast<const Line&>(other);
  reserved = other.reserved;
  Take(other);
  // Take left other in state 1; 0 makes it an ordinary empty line again.
  other.own = 0;
  return *this;
}

void Line::Take(Line& other) {
  if (this == &other) return;
  assert(own < 2 && "a view cannot take a buffer");
  if (other.own >= 2) {
    // The copy constructor duplicates a view's values into an owned buffer, so the nested call
    // takes the normal path and the recursion ends there.
    Line copy(other);
    Take(copy);
    return;
  }
  Release();
  dim = other.dim;
  rows = other.rows;
  data = other.data;
  own = 0;
  other.data = nullptr;
  other.rows = 0;
  other.own = 1;
}

// An empty array only zeroes rows and keeps the buffer. Otherwise a new buffer of the same width
// is made, so a view lets go of the foreign storage and becomes an owner. Each point needs at
// least dim coordinates.
void Line::SetFromPointArray(const PointArray& points) {
  const int n = points.count;
  if (n < 1) {
    rows = 0;
    return;
  }
  const short width = dim;
  Release();
  Allocate(n, width);
  for (int i = 0; i < n; ++i) std::copy(points.At(i)->coords, points.At(i)->coords + dim, Row(i));
}

void Line::CopyRowsFrom(const Line& other) {
  if (this == &other) return;
  const short width = dim;
  Release();
  Allocate(other.rows, width);
  // The values go over as one flat run, so other must have this line's width for its rows to line
  // up.
  if (data) std::copy(other.data, other.data + static_cast<size_t>(rows) * dim, data);
}

void Line::RemoveRow(int i) {
  assert(i >= 0 && i < rows);
  // A forward copy suits this overlap because the destination lies before the source; for the last
  // row it copies nothing.
  std::copy(Row(i + 1), Row(rows), Row(i));
  --rows;
}

void Line::InsertRow(int i, const Point& p) {
  assert(own < 2 && p.Dimension() <= dim);
  if (i < 0 || i > rows) i = rows;
  // The old buffer lives until the final move, so p may lie in one of this line's own rows. The
  // zero fill covers the columns beyond p's width.
  Line grown(rows + 1, dim, 0.0);
  grown.reserved = reserved;
  std::copy(data, data + static_cast<size_t>(i) * dim, grown.data);
  std::copy(p.coords, p.coords + p.Dimension(), grown.Row(i));
  std::copy(Row(i), Row(rows), grown.Row(i + 1));
  *this = std::move(grown);
}

void Line::Reverse() {
  for (int i = 0, j = rows - 1; i < j; ++i, --j) std::swap_ranges(Row(i), Row(i) + dim, Row(j));
}

Point Line::PointAtPosition(double s) const {
  if (s <= 0.0) return (*this)[0];
  if (s >= rows - 1) return (*this)[rows - 1];
  // s = 2.25 gives i = 2 and fraction 0.25 between rows 2 and 3. The checks above keep i at or
  // below rows - 2, so row i + 1 exists.
  const int i = static_cast<int>(std::floor(s));
  return InterpolatePoints((*this)[i], (*this)[i + 1], s - i);
}

Line Line::LiftTo3D(double value, int mode) const {
  Line lifted(rows, 3);
  for (int i = 0; i < rows; ++i) {
    const double x = Row(i)[0], y = Row(i)[1];
    double* out = lifted.Row(i);
    if (mode == 2) {
      out[0] = x, out[1] = y, out[2] = value;
    } else if (mode == 1) {
      out[0] = x, out[1] = value, out[2] = y;
    } else {
      out[0] = value, out[1] = x, out[2] = y;
    }
  }
  return lifted;
}

Line Line::ToCartesian() const {
  Line cart(rows, 3);
  for (int i = 0; i < rows; ++i) {
    const double inv = 1.0 / Row(i)[3];
    for (int k = 0; k < 3; ++k) cart.Row(i)[k] = Row(i)[k] * inv;
  }
  return cart;
}

Line Line::ToHomogeneous() const {
  Line hom(rows, 4);
  for (int i = 0; i < rows; ++i) {
    std::copy(Row(i), Row(i) + 3, hom.Row(i));
    hom.Row(i)[3] = 1.0;
  }
  return hom;
}

void Line::MakeHomogeneous() {
  Line hom = ToHomogeneous();
  // hom is left without a buffer, so its destructor frees nothing. Take asserts that this line is
  // not a view.
  Take(hom);
}

void Line::Bounds(Point& min, Point& max) const {
  assert(rows > 0);
  if (dim == 4) {
    const Line cart = ToCartesian();
    cart.Bounds(min, max);
    return;
  }
  min = (*this)[0];
  max = (*this)[0];
  for (int i = 1; i < rows; ++i)
    for (int k = 0; k < dim; ++k) {
      min[k] = std::min(min[k], Row(i)[k]);
      max[k] = std::max(max[k], Row(i)[k]);
    }
}

Box Line::BoundingBox() const {
  // Bounds delivers 3 coordinates for homogeneous rows, so the box is made 3 wide to match.
  Box box(dim == 4 ? 3 : dim);
  Bounds(*box.minimum, *box.maximum);
  return box;
}

double Line::DefaultTolerance() const { return BoundingBox().DiagonalLength(10000.0); }

// Euclidean distance between rows i and j over every column.
static double RowDistance(const Line& line, int i, int j) {
  double sum = 0.0;
  for (int k = 0; k < line.dim; ++k) {
    const double d = line.Row(i)[k] - line.Row(j)[k];
    sum += d * d;
  }
  return std::sqrt(sum);
}

double Line::Length() const {
  if (dim == 4) return ToCartesian().Length();
  double length = 0.0;
  for (int i = 1; i < rows; ++i) length += RowDistance(*this, i - 1, i);
  return length;
}

int Line::IsShorterThan(double limit) const {
  double sum = 0.0;
  for (int i = 1; i < rows; ++i) {
    const double squared = (*this)[i - 1].SquaredDistance((*this)[i]);
    // One overlong edge settles the answer before any root is taken. With limit 5 and edges 3 and
    // 4, both pass this test (9 and 16 against 25), and the sum 7 then fails the next one.
    if (squared > limit * limit) return 0;
    sum += std::sqrt(squared);
    if (sum > limit) return 0;
  }
  return 1;
}

int Line::DeviatesFromChord(double tol) const {
  assert(dim == 3 || dim == 4);
  if (rows <= 2) return 0;
  const Point first = (*this)[0].ToCartesian();
  Vector chord((*this)[rows - 1].ToCartesian() - first);
  const double length = chord.Length();
  for (int i = 1; i < rows - 1; ++i) {
    const Point p = (*this)[i].ToCartesian();
    // A chord shorter than tol gives no reliable direction to measure against, so distance from
    // the first row is used instead.
    if (tol > length) {
      if (p.DistanceTo(first) > tol) return 1;
    } else if (Vector(p - first).PerpendicularLength(chord / length) > tol) {
      return 1;
    }
  }
  return 0;
}

Vector Line::ChordParameters(int mode) const {
  assert(rows >= 2 && (mode == 0 || mode == 1));
  Vector d(rows, 0.0);
  double total = 0.0;
  for (int i = 1; i < rows; ++i) {
    const double chord = (*this)[i - 1].DistanceTo((*this)[i]);
    d[i] = mode == 1 ? std::sqrt(chord) : chord;
    total += d[i];
  }
  Vector v(rows, 0.0);
  // Chords 1 and 4 give 0, 0.2, 1 in mode 0; mode 1 uses their roots 1 and 2 and gives 0, 1/3, 1.
  // When all rows nearly coincide, even steps avoid dividing by a tiny total.
  for (int i = 1; i < rows; ++i) v[i] = v[i - 1] + (total < 1e-8 ? 1.0 / (rows - 1) : d[i] / total);
  // Rounding in the running sum could otherwise leave the end slightly off 1.
  v[rows - 1] = 1.0;
  return v;
}

double Line::PolygonArea(const Vector* normal) const {
  if (dim == 4) return ToCartesian().PolygonArea(normal);
  if (rows < 4) return 0.0;
  const Point p0 = (*this)[0];
  Vector sum(dim == 2 ? 2 : 3, 0.0);
  // Fans triangles out from row 0, each cross product being twice a triangle's area. The loop
  // stops at rows - 3 because the last row repeats row 0: a unit square has 5 rows, two triangles,
  // a sum of length 2 and area 1.
  for (int i = 1; i <= rows - 3; ++i) sum = sum + CrossProduct(Vector((*this)[i] - p0), Vector((*this)[i + 1] - (*this)[i]));
  const double area = sum.Length() / 2.0;
  return normal && sum.Dot(*normal) < 0.0 ? -area : area;
}

Vector Line::AverageNormal() const {
  assert(dim == 3 || dim == 4);
  if (dim == 4) return ToCartesian().AverageNormal();
  Vector n(3, 0.0);
  // The products are summed unnormalised, so corners between long edges weigh more and collinear
  // edges add nothing.
  for (int b = 1; b < rows - 1; ++b)
    n = n + CrossProduct(Vector((*this)[b] - (*this)[b - 1]), Vector((*this)[b + 1] - (*this)[b]));
  return n.Normalize();
}

int Line::IsClosed(double tol) const {
  if (tol <= 0.0) tol = DefaultTolerance();
  return (*this)[0].DistanceTo((*this)[rows - 1]) <= tol ? 1 : 0;
}

Line& Line::Close(double tol) {
  if (IsClosed(tol)) {
    // The midpoint is computed before either end is overwritten, so both ends receive identical
    // coordinates.
    const Point mid = ((*this)[0] + (*this)[rows - 1]) * 0.5;
    (*this)[rows - 1] = mid;
    (*this)[0] = mid;
  } else {
    InsertRow(rows, Point((*this)[0]));
  }
  return *this;
}

double Line::MeanDistanceTo(const Line& other) const {
  // Extra rows of the longer line are ignored. Row 0 is read in any case, so both lines need at
  // least one row.
  const int n = std::max(1, std::min(rows, other.rows));
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += (*this)[i].DistanceTo(other[i]);
  return sum / n;
}

}  // namespace vjlib
