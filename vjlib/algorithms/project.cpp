// Point projection on curves: a coarse sampled estimate, a chord-polyline
// estimate, the Newton search for the foot point, the closest approach of two
// curves and the orientation of two curves for chaining.

#include <algorithm>
#include <cmath>

#include "core/closest.h"
#include "core/paramlist.h"
#include "entities/nurbscurve.h"

namespace vjlib {

double QelNurbsCurve::CoarseNearestParameter(const Point& p) {
  if (!Evaluable()) return 0.0;
  const Vector D = knots->DistinctKnots();
  if (D.Count() < 2) return 0.0;
  double best = 1e9, result = 0.0;
  for (int i = 0; i + 1 < D.Count(); ++i) {
    // A span's right end is the next span's first sample, so only the last span takes a ninth; two
    // spans cost 17 evaluations.
    const int samples = i + 2 == D.Count() ? 9 : 8;
    for (int k = 0; k < samples; ++k) {
      const double t = D[i] + 0.125 * k * (D[i + 1] - D[i]);
      Point c(3, 0.0);
      Evaluate(t, c, nullptr, nullptr);
      const double d = c.SquaredDistance(p);
      if (d < best) {
        best = d;
        result = t;
      }
    }
  }
  return result;
}

double QelNurbsCurve::EstimateParameter(const Point& p) {
  const double L = Length();
  ParamPointList samples;
  // The tolerance follows the curve's size up to a cap: length 10 gives 0.01, length 100 gives
  // 0.025.
  Polygonize(samples, std::min(L / 1000.0, 0.025));
  const SampledPolyline s(samples);
  if (s.points->rows == 0) return 0.0;
  const PointX near = s.points->ClosestPoint(p, -1);
  return s.ParameterAt(near.index1, near.param1);
}

// Newton search for the zero of f = (p - C) · C', where the curve's tangent is perpendicular to
// the line to p. A negative start requests the coarse estimate as first guess. The result is 0
// once a step falls below 1e-6, else -1 with the best parameter met.
int QelNurbsCurve::ProjectPoint(const Point& p, double* t, double* dist, double start) {
  if (!Evaluable()) {
    *t = 0.0;
    *dist = 1e9;
    return -1;
  }
  const bool closed = poles->IsClosed(0.0) != 0;
  *t = start >= 0.0 ? start : CoarseNearestParameter(p);
  double best = 1e9, bestT = start;
  for (int step = 0; step < 50; ++step) {
    Point C(3, 0.0);
    Vector d1(3, 0.0), d2(3, 0.0);
    Evaluate(*t, C, &d1, &d2);
    const Vector r(p.ToCartesian() - C);
    *dist = r.Length();
    if (*dist < best) {
      best = *dist;
      bestT = *t;
    }
    // g is the derivative of f with respect to t, which is why the second derivative is needed.
    const double f = r.Dot(d1), g = r.Dot(d2) - d1.Dot(d1);
    const double delta = std::fabs(g) > 1e-8 ? -f / g : g;
    *t += 0.9 * delta;
    // On a closed curve a step past one end continues from the other. On an open curve t is held
    // at the end, so a foot point beyond it uses up the steps and returns -1.
    if (closed) {
      if (*t < 0.0) *t = 1.0;
      if (*t > 1.0) *t = 0.0;
    } else {
      *t = std::clamp(*t, 0.0, 1.0);
    }
    if (std::fabs(delta) < 1e-6) return 0;
  }
  *t = bestT;
  return -1;
}

void QelNurbsCurve::EstimateClosestParameters(const QelNurbsCurve& other, double* t, double* u) {
  QelNurbsCurve& second = const_cast<QelNurbsCurve&>(other);  // sampling writes only its span cache
  ParamPointList la, lb;
  Polygonize(la, 0.025);
  second.Polygonize(lb, 0.025);
  SampledPolyline a(la), b(lb);
  // A nearly straight curve may yield a single chord, so such short polylines are resampled before
  // the search.
  if (a.points->rows <= 2) a.ResampleSegment(11);
  if (b.points->rows <= 2) b.ResampleSegment(11);
  const PointX c = ClosestPolylinePoints(*a.points, *b.points, 1);
  *t = a.ParameterAt(c.index1, c.param1);
  *u = b.ParameterAt(c.index2, c.param2);
}

// Finds the closest pair of ends, then reverses a curve whose end in that pair is not the
// requested one; a nonzero flag asks for the last point.
void QelNurbsCurveArray::OrientForChaining(int i, int iEndMeets, int j, int jEndMeets) {
  QelNurbsCurve& A = *At(i);
  QelNurbsCurve& B = *At(j);
  const Point a0 = A.FirstPoint().ToCartesian(), a1 = A.LastPoint().ToCartesian();
  const Point b0 = B.FirstPoint().ToCartesian(), b1 = B.LastPoint().ToCartesian();
  const double d[4] = {a0.SquaredDistance(b0), a0.SquaredDistance(b1), a1.SquaredDistance(b0), a1.SquaredDistance(b1)};
  int pair = 0;
  for (int k = 1; k < 4; ++k)
    if (d[k] < d[pair]) pair = k;
  // d is ordered a0b0, a0b1, a1b0, a1b1, so the index encodes both ends. Pair 1 with iEndMeets 1
  // and jEndMeets 0 reverses both curves, after which A's last point meets B's first.
  const bool usesAFirst = pair < 2, usesBFirst = pair % 2 == 0;
  if (iEndMeets ? usesAFirst : !usesAFirst) A.Reverse();
  if (jEndMeets ? usesBFirst : !usesBFirst) B.Reverse();
}

}  // namespace vjlib
