// Closest points on polylines, sub-polylines between fractional vertex
// positions, even subdivision of a segment and sampled polylines.

#include "core/closest.h"

#include <algorithm>
#include <cmath>

#include "algorithms/segments.h"
#include "core/paramlist.h"

namespace vjlib {

PointX Line::ClosestPoint(const Point& p, int segment) const {
  PointX result(p.Dimension());
  if (rows < 2) {
    static_cast<Point&>(result) = (*this)[0];
    return result;
  }
  if (segment < 0) {
    double best = 1e9;
    segment = 0;
    for (int i = 0; i + 1 < rows; ++i) {
      // Segments are ranked by the detour through p, the two end distances minus the segment
      // length, which is 0 for a point on the segment. It is not the perpendicular distance; on a
      // tie the earlier segment stays.
      const double e = std::fabs(p.DistanceTo((*this)[i]) + p.DistanceTo((*this)[i + 1]) -
                                 (*this)[i].DistanceTo((*this)[i + 1]));
      if (e < best) {
        best = e;
        segment = i;
      }
    }
  }
  const double L = (*this)[segment].DistanceTo((*this)[segment + 1]);
  double t = 0.0;
  if (L < 1e-6) {
    static_cast<Point&>(result) = (*this)[segment];
  } else {
    const Point A = dim == 4 ? (*this)[segment].ToCartesian() : Point((*this)[segment]);
    const Point B = dim == 4 ? (*this)[segment + 1].ToCartesian() : Point((*this)[segment + 1]);
    // Projects p onto the line A B as a fraction of its length, then clamps to the segment: with A
    // at 0, B at 4 and p at 5 along it, t = 1.25 becomes 1. The length test above keeps the
    // divisor away from zero.
    t = Vector(p - A).Dot(Vector(B - A)) / (L * L);
    t = std::clamp(t, 0.0, 1.0);
    static_cast<Point&>(result) = InterpolatePoints(A, B, t);
  }
  result.index1 = segment;
  result.param1 = t;
  result.index2 = 0;
  result.param2 = result.DistanceTo(p);
  return result;
}

// (segment, fraction) of vertex i: the last vertex is the end of the last segment.
static void VertexPosition(int i, int rows, int* segment, double* fraction) {
  *segment = i == rows - 1 && i > 0 ? i - 1 : i;
  *fraction = i == rows - 1 && i > 0 ? 1.0 : 0.0;
}

PointX ClosestPolylinePoints(const Line& a, const Line& b, int refine) {
  double best = 1e9;
  int bi = 0, bj = 0;
  // Compares every vertex pair, so the cost is the product of the row counts; the first of equal
  // pairs is kept.
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < b.rows; ++j) {
      const double d = a[i].DistanceTo(b[j]);
      if (d < best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  int sa, sb;
  double fa, fb;
  VertexPosition(bi, a.rows, &sa, &fa);
  VertexPosition(bj, b.rows, &sb, &fb);
  if (refine) {
    // Only the segments on either side of each nearest vertex are refined, and those beyond the
    // ends are skipped. The inner call passes refine 0, so the recursion stops after one level.
    for (int ka = bi - 1; ka <= bi; ++ka) {
      if (ka < 0 || ka > a.rows - 2) continue;
      const Line pa = a.SubdivideSegment(ka, 11);
      for (int kb = bj - 1; kb <= bj; ++kb) {
        if (kb < 0 || kb > b.rows - 2) continue;
        const PointX sub = ClosestPolylinePoints(pa, b.SubdivideSegment(kb, 11), 0);
        if (sub[0] < best) {
          best = sub[0];
          sa = ka;
          // Eleven points make ten steps, so a position in tenths maps back by 0.1: sample 3 gives
          // 0.3, and the last sample, reported as index 9 with fraction 1, gives 1.0.
          fa = 0.1 * (sub.index1 + sub.param1);
          sb = kb;
          fb = 0.1 * (sub.index2 + sub.param2);
        }
      }
    }
  }
  PointX result(3);
  result[0] = best;
  result.index1 = sa;
  result.param1 = fa;
  result.index2 = sb;
  result.param2 = fb;
  return result;
}

Line Line::Extract(double from, double to) const {
  const int c = rows - 1;
  from = std::max(from, 0.0);
  to = std::min(to, static_cast<double>(c));
  // A range that starts at the last vertex and runs backwards is read as starting at vertex 0.
  if (from > to && from == c) from = 0.0;
  if (from > to) {
    // A backward range on a closed polyline wraps through the seam, and join mode 1 merges the
    // duplicated end vertex. On an open polyline it runs to the last vertex instead.
    if ((*this)[0].DistanceTo((*this)[c]) <= 1e-5) {
      const Line first = Extract(from, c);
      if (to == 0.0) return first;
      return first.Join(Extract(0.0, to), 1, 0.0);
    }
    to = c;
  }
  const int i = static_cast<int>(std::floor(from));
  const double f = from - i;
  int k = static_cast<int>(std::floor(to));
  double g = to - k;
  // The last vertex has no segment of its own, so it becomes the end of the one before, keeping
  // row k + 1 valid below.
  if (k == c) {
    k = c - 1;
    g = 1.0;
  }
  if (k - i + 2 <= 0 || c < 1) return Line(0, dim);
  Line out(k - i + 2, dim, 0.0);
  int n = 0;
  out[n++] = InterpolatePoints((*this)[i], (*this)[std::min(i + 1, c)], f);
  // A start within 1e-8 of vertex i + 1 already stands for it, and an end with g near 0 is vertex
  // k, so neither is written twice. From 0.5 to 2 gives the start, vertex 1 and vertex 2.
  for (int v = f > 1 - 1e-8 ? i + 2 : i + 1; v <= k; ++v) out[n++] = (*this)[v];
  const Point end = InterpolatePoints((*this)[k], (*this)[k + 1], g);
  if (n == 1 || g > 1e-8) out[n++] = end;
  out.rows = n;
  return out;
}

Line Line::SubdivideSegment(int segment, int count) const {
  Line out(count, dim, 0.0);
  out[0] = (*this)[segment];
  if (count == 1) return out;
  const double step = 1.0 / (count - 1);
  double t = 0.0;
  // The step is summed up for inner points only; both ends are copied, so rounding cannot shift
  // them.
  for (int k = 1; k + 1 < count; ++k) {
    t += step;
    out[k] = InterpolatePoints((*this)[segment], (*this)[segment + 1], t);
  }
  out[count - 1] = (*this)[segment + 1];
  return out;
}

PointXArray& Line::Intersect(PointXArray& out, const Line& other, int coords, int type, double tol) const {
  PointXArray found = IntersectPolylines(*this, other, coords, type, tol);
  out = found;
  return out;
}

SampledPolyline::SampledPolyline(ParamPointList& samples) {
  // The first walk only counts, to size the arrays. The null that ends it also resets the cursor,
  // so the second walk starts at the first sample again.
  int n = 0;
  while (samples.Next()) ++n;
  points = new Line(n, 3, 0.0);
  params = new Vector(n, 0.0);
  for (int i = 0; i < n; ++i) {
    ParamPoint* s = samples.Next();
    points->Row(i)[0] = s->x;
    points->Row(i)[1] = s->y;
    points->Row(i)[2] = s->z;
    (*params)[i] = s->t;
  }
  samples.Next();  // ends the walk, clearing the cursor
}

SampledPolyline::~SampledPolyline() {
  delete points;
  delete params;
}

double SampledPolyline::ParameterAt(int i, double f) const {
  const Vector& t = *params;
  return i + 1 < t.Count() ? t[i] + f * (t[i + 1] - t[i]) : t[i];
}

void SampledPolyline::ResampleSegment(int count) {
  // The new points are read from the old ones, so the old buffer is deleted only afterwards.
  Line* resampled = new Line(points->SubdivideSegment(0, count));
  delete points;
  points = resampled;
  params->SetUniformParameters(count);
}

}  // namespace vjlib
