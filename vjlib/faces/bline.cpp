#include "faces/bline.h"

#include <algorithm>
#include <cassert>

#include "core/vjarray.h"

namespace vjlib {

B_Line::B_Line(int n) : Line(n, 2) {}

B_Line::B_Line(const Line& line) : Line(line) {}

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
  if (shared == 1) return;
  delete point_a;
  delete point_b;
}

int B_Line::ContainsPoint(const Point& p) const {
  if (rows < 2 || Point(Row(0), dim).DistanceTo(Point(Row(rows - 1), dim)) > 0.001) return 0;
  Line ray(2, dim);
  for (int c = 0; c < dim; ++c) {
    ray.Row(0)[c] = c < p.Dimension() ? p[c] : 0.0;
    ray.Row(1)[c] = 0.0;
  }
  ray.Row(1)[0] = 1000.0;
  ray.Row(1)[1] = 999999.0;
  PointXArray crossings;
  Intersect(crossings, ray, dim, 0, 1e-5);
  return crossings.count % 2;
}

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
  assert(rows >= 2 && params.Count() == rows && p.Dimension() >= 2);
  const int a = params.FindInterval(t);
  const double f = (t - params[a]) / (params[a + 1] - params[a]);
  InterpolateRows(*this, a, f, p);
  if (companion && cp) InterpolateRows(*companion, a, f, *cp);
  // The normal turns linearly from the average with the previous segment's
  // normal to the average with the next one's, so it is continuous at vertices.
  const Vector here = SegmentNormal(*this, a);
  const Vector before = a > 0 ? SegmentNormal(*this, a - 1) : here;
  const Vector after = a + 2 < rows ? SegmentNormal(*this, a + 1) : here;
  if (n.Count() < 2) n = Vector(2);
  for (int c = 0; c < 2; ++c) {
    const double A = 0.5 * (before[c] + here[c]), B = 0.5 * (after[c] + here[c]);
    n[c] = A + f * (B - A);
  }
}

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
    if (m.other < 0 || m.squared >= 1e-6) continue;
    JoinPair(*lines.At(i), *lines.At(m.other), m);
    lines.Remove(m.other + 1, 1);
    if (parallel) {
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

}  // namespace vjlib
