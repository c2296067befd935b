/*
 * Judges the shape of point sequences from chords, cross products and segment lengths. The
 * three-point functions work on loose points, while the Line members walk the rows of their own
 * polygon without changing it and report through output arguments or new objects. Four-component
 * rows are homogeneous, so the centroid is taken in Cartesian space and multiplied by each weight
 * when written back.
 */
#include "algorithms/polyshape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/numarrays.h"
#include "core/tolerance.h"

namespace vjlib {

// Circle through three points (Part of the arc test): the two perpendicular
// bisectors in the points' plane meet at the centre; solved by the normal
// equations of m1 + s d = m2 + r e.
int ClassifyChord(const Point& start, const Point& mid, const Point& end, double tol, double arcTol, double* radius,
                  double* angle) {
  Vector c(end - start);
  const double length = c.Length();
  const Vector f(mid - start);
  // A chord this short has no usable direction, so the piece counts as flat only if mid also lies
  // near start.
  if (length < tol) return f.Length() <= tol ? 1 : 0;
  c = c / length;
  Vector n = CrossProduct(f, c);
  // c has unit length, so h is the distance of mid from the line through start and end.
  const double h = n.Length();
  if (h <= tol) return 1;
  if (h >= arcTol) return 0;
  n = n / h;
  const Vector g(end - mid);
  const Vector d = CrossProduct(n, f);
  const Vector e = CrossProduct(n, g);
  const Point m1 = (start + mid) * 0.5;
  const Point m2 = (mid + end) * 0.5;
  const double de = d.Dot(e), ee = e.Dot(e), dd = d.Dot(d);
  const double D = de * de - ee * dd;
  // D vanishes when the two bisectors are parallel and no centre exists.
  if (std::fabs(D) < 1e-14) return 0;
  const Vector m21(m2 - m1);
  // For (0,0), (1,1), (2,0), D is -4 and s is 0.5, which puts the centre at (1,0) with radius 1.
  const double s = (m21.Dot(d) * -ee - m21.Dot(e) * -de) / D;
  const Point centre = m1 + d * s;
  *radius = centre.DistanceTo(start);
  const Vector a(start - centre), b(end - centre);
  *angle = a.Angle(b, &n);
  return 2;
}

void ThreePointTangent(const Point& p0, const Point& p1, const Point& p2, Vector& out) {
  Vector a(p1 - p0), b(p2 - p1);
  const double d = a.Length(), f = b.Length();
  a.Normalize();
  b.Normalize();
  if (std::fabs(d + f) < 1e-10) {
    for (int k = 0; k < out.Count(); ++k) out[k] = 0.0;
    return;
  }
  // Each unit direction is weighted by the other segment's length, so the shorter segment counts
  // more: lengths 1 and 3 give (3a + b) / 4.
  out = (a * f + b * d) / (d + f);
}

// The result is the number of points used per end, 2 or 3. The vectors are not normalized, so only
// their direction should be relied on.
int Line::EndTangents(Vector& start, Vector& end) const {
  const Line& P = *this;
  if (rows <= 2) {
    start = Vector(P[1] - P[0]);
    end = start;
    return 2;
  }
  const int n = rows;
  const double b = P[1].DistanceTo(P[0]), c = P[2].DistanceTo(P[1]);
  const double e = P[n - 2].DistanceTo(P[n - 3]), g = P[n - 1].DistanceTo(P[n - 2]);
  const double finest = DefaultVjTolerance.zero_tol;
  const Vector s1(P[1] - P[0]), s2(P[1] - P[2]);
  const Vector e1(P[n - 1] - P[n - 2]), e2(P[n - 3] - P[n - 2]);
  // The weights divide by c and e, so very short segments switch to the fixed weights 3 and 1,
  // which are also what equal segment lengths give.
  if (b >= finest && c >= finest && e >= finest && g >= finest) {
    start = s1 * ((2 * b + c) / c) + s2 * (b / c);
    end = e1 * ((2 * g + e) / e) + e2 * (g / e);
  } else {
    start = s1 * 3.0 + s2;
    end = e1 * 3.0 + e2;
  }
  return 3;
}

// Appends value to list unless it is there already.
static void AppendOnce(intArray& list, int value) {
  if (!list.Contains(value)) list.Append(&value);
}

// ends receives the inner points bounding a long segment, joints those between two long ones.
// Lengths 5, 1, 6, 7 with minLength 4 give ends 1, 2, 3 and joint 3.
int Line::FindLongSegments(double minLength, intArray& ends, intArray& joints) const {
  double prev = 0.0;
  for (int i = 0; i + 1 < rows; ++i) {
    const double len = (*this)[i + 1].DistanceTo((*this)[i]);
    if (minLength <= len) {
      if (i > 0) AppendOnce(ends, i);
      if (i + 1 < rows - 1) AppendOnce(ends, i + 1);
      if (minLength <= prev) AppendOnce(joints, i);
    }
    prev = len;
  }
  return rows - 1;
}

// A point is reported when the direction turns there by at least pi - angleTol; the first and last
// points are not tested. Mode 2 drops z, so the turn is judged in the x-y plane.
void Line::FindReversals(double angleTol, intArray& out, int mode) const {
  if (mode == 0) mode = dim;
  for (int i = 1; i + 1 < rows; ++i) {
    Vector q((*this)[i] - (*this)[i - 1]), p((*this)[i + 1] - (*this)[i]);
    if (q.Count() == 3 && mode == 2) q[2] = p[2] = 0.0;
    const Vector e = CrossProduct(q, p);
    if (std::numbers::pi - q.Angle(p, &e) <= angleTol) out.Append(&i);
  }
}

Point Line::Centroid() const {
  if (dim == 4) return ToCartesian().Centroid();
  Point sum(dim, 0.0);
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < dim; ++k) sum[k] += Row(i)[k];
  return sum / static_cast<double>(rows);
}

Line Line::CollapsedToCentroid() const {
  const Point centre = Centroid();
  Line out(rows, dim);
  for (int i = 0; i < rows; ++i) {
    const double w = dim == 4 ? Row(i)[3] : 1.0;
    // Homogeneous rows store coordinates times weight: centre (1, 2, 3) with w = 2 becomes (2, 4,
    // 6, 2).
    for (int k = 0; k < std::min<int>(dim, 3); ++k) out.Row(i)[k] = centre[k] * w;
    if (dim == 4) out.Row(i)[3] = w;
  }
  return out;
}

// Needs at least one row, since the sum is divided by rows.
double Line::MeanAbsoluteDeviation(int column, double x) const {
  double sum = 0.0;
  for (int i = 0; i < rows; ++i) sum += std::fabs(Row(i)[column] - x);
  return sum / rows;
}

}  // namespace vjlib
