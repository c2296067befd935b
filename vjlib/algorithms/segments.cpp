// Segment and polyline intersection: plane and space primitives, the
// polyline intersections with box pruning, the midpoint of two nearly meeting
// lines, the distance of a parameter step to the rectangle's boundary, and the
// clean-up of intersection lists.

#include "algorithms/segments.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vjlib {

// The two bits are independent: t1 = 1.2 with t2 = 0.5 gives 1, both outside give 3.
static int OutsideCode(double t1, double t2) {
  return (t1 < 0.0 || t1 > 1.0 ? 1 : 0) + (t2 < 0.0 || t2 > 1.0 ? 2 : 0);
}

// Eliminates the second segment's parameter to get a, then puts a back to get b. For (0,0)-(2,2)
// against (0,2)-(2,0) the second branch runs with den = 4, a = 2 / 4 = 0.5 and b = -1 / -2 = 0.5,
// so the point is (1,1) and the code 0. On codes 4 to 6 the outputs are not written.
int IntersectSegments2d(const double* p0, const double* p1, const double* q0, const double* q1, double* t1,
                        double* t2, double* point) {
  if (std::fabs(p0[0] - p1[0]) + std::fabs(p0[1] - p1[1]) <= 0.0) return 5;
  if (std::fabs(q0[0] - q1[0]) + std::fabs(q0[1] - q1[1]) <= 0.0) return 6;
  const double dx = q1[0] - q0[0], dy = q1[1] - q0[1];
  double a, b;
  // Dividing by the larger component keeps the slope within -1 and 1. It cannot be zero, because a
  // point-like second segment has already returned.
  if (std::fabs(dx) > std::fabs(dy)) {
    const double den = (p1[1] - p0[1]) - (p1[0] - p0[0]) * (dy / dx);
    // den grows with the length of the first segment, so the limit is a length across the second
    // segment's direction, not an angle.
    if (std::fabs(den) <= 1e-7) return 4;
    a = ((dy / dx) * (p0[0] - q0[0]) + (q0[1] - p0[1])) / den;
    b = ((p1[0] - p0[0]) * a + p0[0] - q0[0]) / dx;
  } else {
    const double den = (p1[0] - p0[0]) - (p1[1] - p0[1]) * (dx / dy);
    if (std::fabs(den) <= 1e-7) return 4;
    a = ((dx / dy) * (p0[1] - q0[1]) + (q0[0] - p0[0])) / den;
    b = ((p1[1] - p0[1]) * a + p0[1] - q0[1]) / dy;
  }
  *t1 = a;
  *t2 = b;
  for (int k = 0; k < 2; ++k) point[k] = p0[k] + a * (p1[k] - p0[k]);
  return OutsideCode(a, b);
}

int IntersectSegments3d(const double* p0, const double* p1, const double* q0, const double* q1, double* t1,
                        double* t2, double* point, double tol) {
  double d1[3], d2[3], D[3];
  for (int k = 0; k < 3; ++k) {
    d1[k] = p1[k] - p0[k];
    d2[k] = q1[k] - q0[k];
    D[k] = q0[k] - p0[k];
  }
  auto length = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  if (length(d1) <= 0.0) return 6;
  if (length(d2) <= 0.0) return 7;
  // These are, up to sign, the components of the cross product of the directions. The largest one
  // names the coordinate plane in which the projected lines cross most clearly, and a and b are
  // solved there. If several are equal, the last matching test below decides.
  const double Dxy = d2[0] * d1[1] - d2[1] * d1[0];
  const double Dxz = d1[2] * d2[0] - d2[2] * d1[0];
  const double Dyz = d1[2] * d2[1] - d2[2] * d1[1];
  if (Dxy == 0.0 && Dxz == 0.0 && Dyz == 0.0) return 5;
  const double axy = std::fabs(Dxy), axz = std::fabs(Dxz), ayz = std::fabs(Dyz);
  int plane = 0;
  if (axy >= axz && axy >= ayz) plane = 0;
  if (axz >= axy && axz >= ayz) plane = 1;
  if (ayz >= axy && ayz >= axz) plane = 2;
  double a, b;
  if (plane == 0) {
    a = (D[1] * d2[0] - D[0] * d2[1]) / Dxy;
    b = (D[1] * d1[0] - D[0] * d1[1]) / Dxy;
  } else if (plane == 1) {
    a = (D[2] * d2[0] - D[0] * d2[2]) / Dxz;
    b = (D[2] * d1[0] - D[0] * d1[2]) / Dxz;
  } else {
    a = (D[2] * d2[1] - D[1] * d2[2]) / Dyz;
    b = (D[2] * d1[1] - D[1] * d1[2]) / Dyz;
  }
  *t1 = a;
  *t2 = b;
  // In the chosen plane P and Q agree, so gap is the offset along the remaining axis. It is never
  // smaller than the shortest distance between the lines: an x-directed line at z = 0 and a
  // y-directed one at z = 0.5 give 0.5.
  double P[3], Q[3], gap[3];
  for (int k = 0; k < 3; ++k) {
    P[k] = p0[k] + a * d1[k];
    Q[k] = q0[k] + b * d2[k];
    gap[k] = P[k] - Q[k];
  }
  if (length(gap) >= tol) return 4;
  for (int k = 0; k < 3; ++k) point[k] = 0.5 * (P[k] + Q[k]);
  return OutsideCode(a, b);
}

// One segment pair in the plane (dims 2) or in space.
static int IntersectPair(const double* p0, const double* p1, const double* q0, const double* q1, int dims, double tol,
                         double* t1, double* t2, Point& point) {
  // The fresh zero point gives plane results a third coordinate of 0.
  point = Point(3, 0.0);
  return dims == 2 ? IntersectSegments2d(p0, p1, q0, q1, t1, t2, point.coords)
                   : IntersectSegments3d(p0, p1, q0, q1, t1, t2, point.coords, tol);
}

// Finds the closest points of the line through this point and a1 and the line through b0 and b1,
// and writes their midpoint over b1. s and t solve the two conditions that the connection is
// perpendicular to both directions. For nearly parallel lines, where G vanishes, the midpoint of
// a1 and the old b1 is used instead.
void Point::LineLineMidpoint(const Point& a1, const Point& b0, Point& b1) const {
  const int n = std::min({Dimension(), a1.Dimension(), b0.Dimension(), b1.Dimension()});
  double uu = 0, vv = 0, uv = 0, wu = 0, wv = 0;
  for (int k = 0; k < n; ++k) {
    const double u = a1[k] - coords[k], v = b1[k] - b0[k], w = b0[k] - coords[k];
    uu += u * u;
    vv += v * v;
    uv += u * v;
    wu += w * u;
    wv += w * v;
  }
  const double G = uu * vv - uv * uv;
  if (std::fabs(G) < 1e-8) {
    for (int k = 0; k < n; ++k) b1[k] = 0.5 * (a1[k] + b1[k]);
    return;
  }
  const double s = (wu * vv - wv * uv) / G, t = (wu * uv - wv * uu) / G;
  // b1 is input and output at once; each coordinate is read before it is replaced, and s and t are
  // already fixed.
  for (int k = 0; k < n; ++k) {
    const double onA = coords[k] + s * (a1[k] - coords[k]);
    const double onB = b0[k] + t * (b1[k] - b0[k]);
    b1[k] = 0.5 * (onA + onB);
  }
}

// Distance from b to the rectangle's border, measured along the step from this point to b. *side
// becomes 1 for a u border and 0 for a v border. From (0.5, 0.5) to (0.95, 0.5) in the unit square
// the step meets the right edge at t1 = 1.11, giving 0.05 and side 1.
double Point::StepBoundaryDistance(const Point& b, const double* umin, const double* vmin, const double* umax,
                                   const double* vmax, int* side) const {
  const double corners[4][2] = {{*umin, *vmin}, {*umax, *vmin}, {*umax, *vmax}, {*umin, *vmax}};
  double best = 1e9;
  int winner = -1;
  for (int e = 0; e < 4; ++e) {
    double t1, t2, x[2];
    const int code = IntersectSegments2d(coords, b.coords, corners[e], corners[(e + 1) % 4], &t1, &t2, x);
    // The hit has to lie on the edge itself, while the step may be prolonged. Hits behind the step
    // or in its first nine tenths do not count.
    if ((code != 0 && code != 1) || t1 < 0.9) continue;
    const double d = std::hypot(x[0] - b[0], x[1] - b[1]);
    if (d < best) {
      best = d;
      winner = e;
    }
  }
  if (winner >= 0) {
    *side = winner % 2 == 1 ? 1 : 0;
    return best;
  }
  // No edge was met, so the larger component of the step picks the axis and the nearer of its two
  // borders gives the distance.
  if (std::fabs(coords[1] - b[1]) > std::fabs(coords[0] - b[0])) {
    *side = 0;
    const double lo = std::fabs(b[1] - *vmin), hi = std::fabs(b[1] - *vmax);
    return lo < hi ? lo : hi;
  }
  *side = 1;
  const double lo = std::fabs(b[0] - *umin), hi = std::fabs(b[0] - *umax);
  return lo < hi ? lo : hi;
}

// Treats the first segment of other as an endless line, which is why code 2 counts as a hit; other
// needs two rows. Results come in order of this polyline's segments.
PointXArray Line::IntersectWithLine(const Line& other, int dims, double tol) const {
  const Line& line = *this;
  if (dims == 0) dims = line.dim;
  PointXArray out(line.rows, 1);
  for (int i = 0; i + 1 < line.rows; ++i) {
    double t1, t2;
    Point x;
    const int code = IntersectPair(line.Row(i), line.Row(i + 1), other.Row(0), other.Row(1), dims, tol, &t1, &t2, x);
    if (code == 0 || code == 2) {
      out.Set(out.count, new PointX(x, i, t1, 0, t2));
    } else if (dims == 3 && (code == 1 || code == 3)) {
      // Multiplying by the segment length turns the overshoot into a distance comparable with tol:
      // t1 = 1.001 on a segment of length 5 misses by 0.005. Such hits are moved to the segment's
      // end, so a line passing just by a vertex is not lost.
      const double L = line[i].DistanceTo(line[i + 1]);
      if (t1 < 0.0 && std::fabs(t1 * L) < tol) out.Set(out.count, new PointX(x, i, 0.0, 0, t2));
      if (t1 > 1.0 && std::fabs((t1 - 1.0) * L) < tol) out.Set(out.count, new PointX(x, i, 1.0, 0, t2));
    }
  }
  if (dims == 2)
    for (int i = 0; i < out.count; ++i) (*out.At(i))[2] = 0.0;
  // A crossing at a vertex is found by both adjoining segments; one entry is kept.
  out.RemoveNearDuplicates(0, 1e-9);
  return out;
}

namespace {

struct Extent {
  double lo[3], hi[3];
};

Extent SegmentExtent(const Line& l, int i, int dims) {
  Extent e;
  for (int k = 0; k < dims; ++k) {
    e.lo[k] = std::min(l.Row(i)[k], l.Row(i + 1)[k]);
    e.hi[k] = std::max(l.Row(i)[k], l.Row(i + 1)[k]);
  }
  return e;
}

Extent LineExtent(const Line& l, int dims) {
  Extent e;
  for (int k = 0; k < dims; ++k) {
    e.lo[k] = e.hi[k] = l.Row(0)[k];
    for (int r = 1; r < l.rows; ++r) {
      e.lo[k] = std::min(e.lo[k], l.Row(r)[k]);
      e.hi[k] = std::max(e.hi[k], l.Row(r)[k]);
    }
  }
  return e;
}

// Boxes that merely touch are not apart, and tol widens the test so that near misses still reach
// the exact intersection.
bool Apart(const Extent& a, const Extent& b, int dims, double tol) {
  for (int k = 0; k < dims; ++k)
    if (a.lo[k] - tol > b.hi[k] || b.lo[k] > a.hi[k] + tol) return true;
  return false;
}

}  // namespace

PointXArray IntersectPolylines(const Line& a, const Line& b, int dims, int mode, double tol) {
  if (dims == 0) dims = a.dim;
  // Extent holds three coordinates, and a fourth, such as a weight, takes no part.
  dims = std::min(dims, 3);
  if (mode == 1) {
    PointXArray out(1, 1);
    double t1, t2;
    Point x;
    // Codes 0 to 3 pass, so the two segments act as endless lines here.
    if (IntersectPair(a.Row(0), a.Row(1), b.Row(0), b.Row(1), dims, tol, &t1, &t2, x) < 4)
      out.Set(0, new PointX(x, 0, t1, 0, t2));
    return out;
  }
  if (mode == 2) return a.IntersectWithLine(b, dims, tol);
  if (a.rows < 2 || b.rows < 2) return PointXArray(0, 1);
  // Pruning goes from coarse to fine: whole against whole, each segment of a against the whole of
  // b, then segment against segment. The boxes of b's segments are built only when a first segment
  // of a survives the second test.
  const Extent whole = LineExtent(b, dims);
  if (Apart(LineExtent(a, dims), whole, dims, tol)) return PointXArray(0, 1);
  PointXArray out(a.rows, b.rows);
  std::vector<Extent> boxes;
  for (int i = 0; i + 1 < a.rows; ++i) {
    const Extent seg = SegmentExtent(a, i, dims);
    if (Apart(seg, whole, dims, tol)) continue;
    if (boxes.empty())
      for (int j = 0; j + 1 < b.rows; ++j) boxes.push_back(SegmentExtent(b, j, dims));
    for (int j = 0; j + 1 < b.rows; ++j) {
      if (Apart(seg, boxes[static_cast<size_t>(j)], dims, tol)) continue;
      double t1, t2;
      Point x;
      if (IntersectPair(a.Row(i), a.Row(i + 1), b.Row(j), b.Row(j + 1), dims, tol, &t1, &t2, x) == 0)
        out.Set(out.count, new PointX(x, i, t1, j, t2));
    }
  }
  out.RemoveNearDuplicates(0, 1e-9);
  return out;
}

// Keeps the earliest entry of each group and compares points only, not parameters. Remove counts
// from 1, hence j + 1, and j stays put after a removal because the next entry has moved into its
// place.
PointXArray& PointXArray::RemoveNearDuplicates(int /*mode*/, double tol) {
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count;) {
      if (std::sqrt(At(i)->SquaredDistance(*At(j))) <= tol)
        Remove(j + 1, 1);
      else
        ++j;
    }
  return *this;
}

// Sorts by segment index plus fraction, so segment 3 at 0.25 has the key 3.25; a nonzero which
// takes the first polyline, zero the second.
PointXArray& PointXArray::SortByParameter(int which) {
  auto key = [&](int i) { return which ? At(i)->index1 + At(i)->param1 : At(i)->index2 + At(i)->param2; };
  for (int i = 0; i + 1 < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (key(i) > key(j)) Swap(i, j);
  return *this;
}

}  // namespace vjlib
