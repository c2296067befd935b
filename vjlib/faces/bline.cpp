/*
 * Handles polylines whose rows are (u, v) points in a surface's unit parameter square. They can be
 * tested against points and against the square's border, rescaled between a sub-box and the full
 * square, joined end to end and carried onto a surface. B_Line does the work for one polyline, and
 * B_LineArray repeats or combines it over a set. Open pieces have to be joined before a
 * containment test, because a polyline with a gap between its ends contains no point.
 */
#include "faces/bline.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/vjarray.h"
#include "entities/augline.h"
#include "entities/nurbssurface.h"

namespace vjlib {

B_Line::B_Line(int n) : Line(n, 2) {}

B_Line::B_Line(const Line& line) : Line(line) {}

// When the source is shared, the copy takes the same two pointers; otherwise it gets its own Point
// objects. point_b is looked at only once point_a is known to be set.
B_Line::B_Line(const B_Line& other) : Line(other), value(other.value) {
  if (!other.point_a) return;
  if (other.shared == 1) {
    point_a = other.point_a;
    point_b = other.point_b;
    return;
  }
  point_a = new Point(*other.point_a);
  point_b = other.point_b ? new Point(*other.point_b) : nullptr;
}

// Copies source's coordinates into *target, making a copy when target is null.
static void AssignPoint(Point*& target, const Point* source) {
  if (!source) return;
  if (target) *target = *source;
  else target = new Point(*source);
}

// Existing Point objects are kept and overwritten in place. A source without point_a leaves both
// points here as they were, while its rows and value are still taken.
B_Line& B_Line::operator=(const B_Line& other) {
  if (this == &other) return *this;
  Line::operator=(other);
  if (other.point_a) {
    AssignPoint(point_a, other.point_a);
    AssignPoint(point_b, other.point_b);
  }
  value = other.value;
  return *this;
}

B_Line::~B_Line() {
  // With shared at 1 the points are not this object's to delete.
  if (shared == 1) return;
  delete point_a;
  delete point_b;
}

// Even-odd test: an odd number of crossings between the polyline and a ray from p means inside.
// Ends more than 0.001 apart make the polyline open, which gives 0 for any p.
int B_Line::ContainsPoint(const Point& p) const {
  if (rows < 2 || Point(Row(0), dim).DistanceTo(Point(Row(rows - 1), dim)) > 0.001) return 0;
  Line ray(2, dim);
  for (int c = 0; c < dim; ++c) {
    ray.Row(0)[c] = c < p.Dimension() ? p[c] : 0.0;
    ray.Row(1)[c] = 0.0;
  }
  // The far end is a fixed point, not an offset from p. From (0.5, 0.5) the ray runs almost along
  // v, drifting only about 0.001 in u per unit of v, so it is not parallel to an edge of constant
  // u.
  ray.Row(1)[0] = 1000.0;
  ray.Row(1)[1] = 999999.0;
  PointXArray crossings;
  Intersect(crossings, ray, dim, 0, 1e-5);
  return crossings.count % 2;
}

// The clamp is to 0..1, not to the range: with range {0.2, 0.6}, x = 0.5 gives 0.4, x = 1.5 gives
// 0.8 and x = 3 gives 1.
static double MapIntoRange(double x, const double range[2]) {
  return std::clamp(range[0] + (range[1] - range[0]) * x, 0.0, 1.0);
}

B_Line& B_Line::FromBoxParameters(const double u[2], const double v[2]) {
  for (int i = 0; i < rows; ++i) {
    Row(i)[0] = MapIntoRange(Row(i)[0], u);
    Row(i)[1] = MapIntoRange(Row(i)[1], v);
  }
  return *this;
}

// Unit left normal (-dv, du) of segment k (left as it is when not longer than 1e-6).
static Vector SegmentNormal(const Line& line, int k) {
  Vector n(2);
  n[0] = -(line.Row(k + 1)[1] - line.Row(k)[1]);
  n[1] = line.Row(k + 1)[0] - line.Row(k)[0];
  return n.Normalize();
}

static void InterpolateRows(const Line& line, int a, double f, Point& out) {
  for (int c = 0; c < 2; ++c) out[c] = line.Row(a)[c] + f * (line.Row(a + 1)[c] - line.Row(a)[c]);
}

void B_Line::PointAndNormalAt(const Vector& params, double t, Point& p, Vector& n, const Line* companion,
                              Point* cp) const {
  // The interval found for t must have a width above zero, as f divides by it. The companion is
  // read with the same segment and fraction, so its rows must match this polyline's one for one.
  assert(rows >= 2 && params.Count() == rows && p.Dimension() >= 2);
  const int a = params.FindInterval(t);
  const double f = (t - params[a]) / (params[a + 1] - params[a]);
  InterpolateRows(*this, a, f, p);
  if (companion && cp) InterpolateRows(*companion, a, f, *cp);
  // The normal turns linearly from the average with the previous segment's
  // normal to the average with the next one's, so it is continuous at vertices.
  const Vector here = SegmentNormal(*this, a);
  // At either end of the polyline the missing neighbour is replaced by the segment itself, so the
  // normal there is the segment's own.
  const Vector before = a > 0 ? SegmentNormal(*this, a - 1) : here;
  const Vector after = a + 2 < rows ? SegmentNormal(*this, a + 1) : here;
  if (n.Count() < 2) n = Vector(2);
  for (int c = 0; c < 2; ++c) {
    const double A = 0.5 * (before[c] + here[c]), B = 0.5 * (after[c] + here[c]);
    // The blend is not rescaled: at a right-angled corner the average of (0, 1) and (-1, 0) has
    // length about 0.71.
    n[c] = A + f * (B - A);
  }
}

// Ends count as closed here only within 1e-6, much tighter than the 0.001 in ContainsPoint. A
// polyline of two rows or fewer is open even if its ends coincide.
static bool IsOpenPiece(const Line& line) {
  return line.rows <= 2 || line[0].SquaredDistance(line[line.rows - 1]) > 1e-12;
}

// The nearest end pairing of open polyline i with a later open polyline.
struct EndMatch {
  int other = -1;             // index of the later polyline
  bool atFirstOfThis = false;  // the match is at polyline i's first point
  bool atFirstOfOther = false; // the other's first point is the nearer
  double squared = 1e9;
};

static EndMatch NearestLaterEnd(const B_LineArray& lines, int i) {
  EndMatch best;
  const B_Line& line = *lines.At(i);
  for (int end = 0; end < 2; ++end) {
    const Point p = line[end ? line.rows - 1 : 0];
    // Earlier polylines need no second look, since each has already been compared with this one in
    // its own turn.
    for (int k = i + 1; k < lines.count; ++k) {
      const B_Line& other = *lines.At(k);
      if (!IsOpenPiece(other)) continue;
      const double l = p.SquaredDistance(other[0]), o = p.SquaredDistance(other[other.rows - 1]);
      const double d = std::min(l, o);
      if (d >= best.squared) continue;
      best = {k, end == 0, l <= o, d};
    }
  }
  return best;
}

// Turns the pieces so that the matching ends meet, the last point of first and the first point of
// second. If both match at their first points, only first is reversed.
static void JoinPair(Line& first, Line& second, const EndMatch& m) {
  if (m.atFirstOfThis) first.Reverse();
  if (!m.atFirstOfOther) second.Reverse();
  first.JoinInPlace(second, 1, 0.0);
}

// One body for both kinds of companion array: the companion entries follow
// every reversal, join and removal of the polylines at the same indexes.
template <class Companions>
static void JoinOpenPiecesWith(B_LineArray& lines, Companions* parallel) {
  if (lines.count <= 1) return;
  for (int i = 0; i < lines.count; ++i) {
    if (!IsOpenPiece(*lines.At(i))) continue;
    const EndMatch m = NearestLaterEnd(lines, i);
    // The limit is on the squared distance, so ends closer than 0.001 are joined.
    if (m.other < 0 || m.squared >= 1e-6) continue;
    JoinPair(*lines.At(i), *lines.At(m.other), m);
    lines.Remove(m.other + 1, 1);
    if (parallel) {
      // The companions reuse the match found for the polylines; their own end points are not
      // compared.
      JoinPair(*parallel->At(i), *parallel->At(m.other), m);
      parallel->Remove(m.other + 1, 1);
    }
    --i;  // examine the grown polyline again
  }
}

B_LineArray& B_LineArray::JoinOpenPieces(LineArray* parallel) {
  JoinOpenPiecesWith(*this, parallel);
  return *this;
}

B_LineArray& B_LineArray::JoinOpenPieces(B_LineArray* parallel) {
  JoinOpenPiecesWith(*this, parallel);
  return *this;
}

B_LineArray& B_LineArray::FromBoxParameters(const double u[2], const double v[2]) {
  for (int i = 0; i < count; ++i)
    if (At(i)) At(i)->FromBoxParameters(u, v);
  return *this;
}


Line B_Line::MapToSurface(QelNurbsSurface& s) const {
  Line out(rows, 3);
  // The width of 3 matters: EvalPoint then writes Cartesian coordinates for a rational surface
  // too, whereas a point of width 4 would receive the homogeneous ones.
  Point p(3, 0.0);
  for (int i = 0; i < rows; ++i) {
    s.EvalPoint(Row(i)[0], Row(i)[1], p);
    for (int c = 0; c < 3; ++c) out.Row(i)[c] = p[c];
  }
  return out;
}

QelAugmentedLine B_Line::ToAugmentedLine(QelNurbsSurface& s) const {
  QelAugmentedLine out(rows);
  Point p(3, 0.0);
  Vector du(3), dv(3), n(3);
  for (int i = 0; i < rows; ++i) {
    s.EvalNormal(Row(i)[0], Row(i)[1], p, du, dv, n);
    // EvalNormal can leave a near-zero vector where the surface is degenerate; it is passed on
    // unscaled.
    if (n.Length() > 1e-6) n.Normalize();
    for (int c = 0; c < 3; ++c) {
      out.points->Row(i)[c] = p[c];
      (*out.vectors)(i, c) = n[c];
    }
  }
  return out;
}

// Both tests are one-sided, so a coordinate beyond the square also counts as on its edge.
static bool IsZero(double x) { return x <= 1e-6; }
static bool IsOne(double x) { return x >= 0.999999; }

// The edges of the unit square in walking order; each is left at the point
// that reaches the next one.
enum class SquareEdge { kV0, kU1, kV1, kU0 };

static bool OnEdge(const double* p, SquareEdge e) {
  switch (e) {
    case SquareEdge::kV0: return IsZero(p[1]);
    case SquareEdge::kU1: return IsOne(p[0]);
    case SquareEdge::kV1: return IsOne(p[1]);
    case SquareEdge::kU0: return IsZero(p[0]);
  }
  return false;
}

int B_Line::IsUnitSquareBoundary() const {
  if (rows < 2) return 0;
  const double* first = Row(0);
  const double* last = Row(rows - 1);
  if (!IsZero(first[0]) || !IsZero(first[1]) || !IsZero(last[0]) || !IsZero(last[1])) return 0;
  static const SquareEdge kCounterClockwise[] = {SquareEdge::kV0, SquareEdge::kU1, SquareEdge::kV1, SquareEdge::kU0};
  static const SquareEdge kClockwise[] = {SquareEdge::kU0, SquareEdge::kV1, SquareEdge::kU1, SquareEdge::kV0};
  // The second point picks the direction: leaving (0, 0) with u above zero means walking along v =
  // 0 first, hence counter-clockwise.
  const SquareEdge* walk = !IsZero(Row(1)[0]) ? kCounterClockwise : kClockwise;
  int edge = 0;
  for (int i = 1; i < rows - 1; ++i) {
    // A corner lies on two edges, and the walk moves on as soon as the next one is touched. For
    // (1, 0) counter-clockwise, edge goes from 0 to 1. A point on neither the current nor the next
    // edge ends the test.
    if (edge < 3 && OnEdge(Row(i), walk[edge + 1])) ++edge;
    if (!OnEdge(Row(i), walk[edge])) return 0;
  }
  return 1;
}

int B_Line::HasFoldBack() const {
  for (int i = 1; i + 1 < rows; ++i) {
    const double d1u = Row(i)[0] - Row(i - 1)[0], d1v = Row(i)[1] - Row(i - 1)[1];
    const double d2u = Row(i + 1)[0] - Row(i)[0], d2v = Row(i + 1)[1] - Row(i)[1];
    // Only turns sharper than a right angle go further. This also keeps zero-length steps away
    // from the division below, as their dot product is 0.
    if (d1u * d2u + d1v * d2v >= -1e-8) continue;
    const double ratio = std::hypot(d1u, d1v) / std::hypot(d2u, d2v);
    // Steps of very different length are let through: 0.1 forward and 0.05 back has ratio 2 and is
    // reported, 0.1 forward and 0.01 back has ratio 10 and is not.
    if (ratio > 0.25 && ratio < 4.0) return -1;
  }
  return 0;
}

// (x - range[0]) / the range's width, an empty range counting as width 1.
static double MapFromRange(double x, const double range[2]) {
  const double width = range[1] - range[0];
  return std::clamp((x - range[0]) / (width == 0.0 ? 1.0 : width), 0.0, 1.0);
}

// Undoes FromBoxParameters as long as nothing was clamped: with range {0.2, 0.6}, 0.4 goes back to
// 0.5, while 0.7 would give 1.25 and is cut to 1.
B_Line& B_Line::ToBoxParameters(const double u[2], const double v[2]) {
  for (int i = 0; i < rows; ++i) {
    Row(i)[0] = MapFromRange(Row(i)[0], u);
    Row(i)[1] = MapFromRange(Row(i)[1], v);
  }
  return *this;
}

// The swap mirrors each polyline about u = v, so a counter-clockwise loop becomes clockwise.
B_LineArray& B_LineArray::SwapUV() {
  for (int i = 0; i < count; ++i)
    if (B_Line* l = At(i); l && l->dim >= 2)
      for (int r = 0; r < l->rows; ++r) std::swap(l->Row(r)[0], l->Row(r)[1]);
  return *this;
}

static bool OutsideUnitSquare(double x) { return x < -1e-6 || x > 1.000001; }
static bool OnUnitSquareEdge(double x) { return std::fabs(x) <= 1e-6 || std::fabs(x - 1.0) <= 1e-6; }

int B_LineArray::ContainsPoint(const Point& p) const {
  int parity = 0;
  for (int i = 0; i < count; ++i) {
    const B_Line* l = At(i);
    if (!l) continue;
    if (l->IsUnitSquareBoundary()) {
      // On the square's border the answer is given directly, without counting crossings. The
      // outside test must come first, since (0, 5) has a u on an edge value yet lies outside.
      if (OutsideUnitSquare(p[0]) || OutsideUnitSquare(p[1])) return 0;
      if (OnUnitSquareEdge(p[0]) || OnUnitSquareEdge(p[1])) return 1;
    }
    // Each loop around p flips the result, so a point inside an outer loop and a hole within it
    // ends at 0.
    if (l->ContainsPoint(p)) parity ^= 1;
  }
  return parity;
}

LineArray B_LineArray::MapToSurface(QelNurbsSurface& s) const {
  // Results keep the index of their polyline; a null entry is skipped without shifting the later
  // ones.
  LineArray out(count, grow_by);
  for (int i = 0; i < count; ++i)
    if (At(i)) out.Set(i, new Line(At(i)->MapToSurface(s)));
  return out;
}

int B_LineArray::HasFoldBack() const {
  for (int i = 0; i < count; ++i)
    if (At(i) && At(i)->HasFoldBack()) return -1;
  return 0;
}

}  // namespace vjlib
