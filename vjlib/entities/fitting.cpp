// Curve fitting by reduction: a cubic interpolating a few samples of a
// reference curve (or of data points the reference interpolates), refined by
// halving every sample interval in which the fit strays beyond tol.

#include <algorithm>
#include <cmath>
#include <vector>

#include "algorithms/searches.h"
#include "core/numarrays.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

namespace {

struct Sample {
  double t;
  double p[3];
};
using Samples = std::vector<Sample>;

// Initial interval count from the size of the data.
int IntervalCount(int n) { return n <= 10 ? 2 : n <= 100 ? 4 : n <= 1000 ? 8 : 16; }

Point CartesianAt(const QelNurbsCurve& c, double t, Vector* d1 = nullptr) {
  Point p(3, 0.0);
  const_cast<QelNurbsCurve&>(c).Evaluate(t, p, d1, nullptr);  // writes only the span cache
  return p;
}

Sample SampleOf(double t, const Point& p) { return {t, {p[0], p[1], p[2]}}; }

// The cubic through the samples (knots from their parameters, normalised)
// with the two end tangents.
QelNurbsCurve FitThrough(const Samples& s, Vector& t0, Vector& t1) {
  Line points(static_cast<int>(s.size()), 3);
  doubleArray params;
  for (size_t i = 0; i < s.size(); ++i) {
    std::copy(s[i].p, s[i].p + 3, points.Row(static_cast<int>(i)));
    params.Append(&s[i].t);
  }
  KnotVector knots(params, 4);
  return QelNurbsCurve(points, 4, 3, &knots, &t0, &t1);
}

// Inserts the reference's point at the middle of each marked interval.
void InsertMidpoints(Samples& s, const std::vector<int>& intervals, const QelNurbsCurve& reference) {
  for (auto i = intervals.rbegin(); i != intervals.rend(); ++i) {
    const double m = 0.5 * (s[*i].t + s[*i + 1].t);
    s.insert(s.begin() + *i + 1, SampleOf(m, CartesianAt(reference, m)));
  }
}

int DistinctKnotCount(const QelNurbsCurve& c) { return c.knots->DistinctKnots().Count(); }

// Measures fit against reference at the thirds of each sample interval;
// marks for halving the intervals that stray beyond tol (when longer than 2e-6).
std::vector<int> MeasureAgainstReference(QelNurbsCurve& fit, const QelNurbsCurve& reference, const Samples& s,
                                         double tol, bool mayRefine, FitDeviation& dev) {
  std::vector<int> marked;
  const double p0 = s.front().t, span = s.back().t - s.front().t;
  QelNurbsCurve& ref = const_cast<QelNurbsCurve&>(reference);  // projection writes only the span cache
  dev.ClearDistances();
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const double a = s[i].t, b = s[i + 1].t;
    for (const double u : {a + (b - a) / 3.0, a + 2.0 * (b - a) / 3.0}) {
      const Point c = CartesianAt(fit, span > 0.0 ? (u - p0) / span : 0.0);
      double r = u, d = 0.0;
      ref.ProjectPoint(c, &r, &d, u);
      const Point q = CartesianAt(reference, r);
      d = q.DistanceTo(c);
      dev.Record(d, q.coords, c.coords);
      if (mayRefine && d > tol && b - a > 2e-6) {
        marked.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  return marked;
}

QelNurbsCurve ReduceFromSamples(const QelNurbsCurve& reference, double tol, Samples& s, FitDeviation& dev) {
  Vector t0(3, 0.0), t1(3, 0.0);
  CartesianAt(reference, s.front().t + 5e-7);
  CartesianAt(reference, s.front().t, &t0);
  CartesianAt(reference, s.back().t - 5e-7);
  CartesianAt(reference, s.back().t, &t1);
  for (;;) {
    QelNurbsCurve fit = FitThrough(s, t0, t1);
    // Dense enough to stop refining: the fit is still measured, so dev is true.
    const bool mayRefine = static_cast<int>(s.size()) < 10 * reference.num;
    const std::vector<int> marked = MeasureAgainstReference(fit, reference, s, tol, mayRefine, dev);
    if (marked.empty()) return fit;
    InsertMidpoints(s, marked, reference);
  }
}

Samples EvenSamples(const QelNurbsCurve& reference, int n) {
  Samples s;
  for (int i = 0; i <= n; ++i) s.push_back(SampleOf(double(i) / n, CartesianAt(reference, double(i) / n)));
  return s;
}

QelNurbsCurve ReduceCurve(const QelNurbsCurve& reference, double tol, FitDeviation& dev) {
  if (reference.dim == 3 && reference.ord == 4 && reference.num == 4) {
    dev.ClearDistances();
    return QelNurbsCurve(reference);
  }
  Samples s = EvenSamples(reference, IntervalCount(DistinctKnotCount(reference)));
  return ReduceFromSamples(reference, tol, s, dev);
}

// The sample at t of the points-and-reference reduction: a (u, v) point with
// a surface, else the reference's point.
Sample DataSample(const QelNurbsCurve& reference, double t) { return SampleOf(t, CartesianAt(reference, t)); }

QelNurbsCurve ReducePoints(const Line& points, const QelNurbsCurve& reference, double tol, FitDeviation& dev,
                           const QelNurbsSurface* surface) {
  const int N = points.rows;
  // Data point j belongs to the j-th distinct knot of an interpolant with one
  // knot per point; any other reference is searched from the chord parameters.
  Vector D = reference.knots->DistinctKnots();
  if (D.Count() != N) D = points.ChordParameters(0);
  const int s0 = IntervalCount(N);
  Vector T0(3, 0.0), T1(3, 0.0);
  CartesianAt(reference, 0.0, &T0);
  CartesianAt(reference, 1.0, &T1);
  auto referenceCopy = [&] {
    dev.ClearDistances();
    return QelNurbsCurve(reference);
  };
  Samples s;
  for (int i = 0; i <= s0; ++i) s.push_back(DataSample(reference, double(i) / s0));
  if (!surface) {
    std::copy(points.Row(0), points.Row(0) + 3, s.front().p);
    std::copy(points.Row(N - 1), points.Row(N - 1) + 3, s.back().p);
  }
  const double floor = 0.1 / D.Count();
  for (;;) {
    if (static_cast<int>(s.size()) >= N) return referenceCopy();
    QelNurbsCurve fit = FitThrough(s, T0, T1);
    dev.ClearDistances();
    std::vector<int> marked;
    int j = 1;
    for (size_t i = 0; i + 1 < s.size() && j <= N - 2; ++i) {
      const double a = s[i].t, b = s[i + 1].t;
      for (; j <= N - 2 && D[j] <= b; ++j) {
        if (D[j] < a) continue;
        const Point data(points.Row(j), 3);
        double t = D[j], d = 0.0;
        Point onFit(3, 0.0);
        if (surface) {
          ProjectPointOnCurveOnSurface(fit, data, *surface, D[j], &t, &d, DefaultVjTolerance);
          const Point uv = CartesianAt(fit, t);
          const_cast<QelNurbsSurface*>(surface)->EvalPoint(uv[0], uv[1], onFit);
        } else {
          fit.ProjectPoint(data, &t, &d, D[j]);
          onFit = CartesianAt(fit, t);
        }
        d = onFit.DistanceTo(data);
        dev.Record(d, data.coords, onFit.coords);
        if (d > tol && b - a > floor) {
          marked.push_back(static_cast<int>(i));
          ++j;
          break;
        }
      }
    }
    if (marked.empty()) return fit;
    for (auto i = marked.rbegin(); i != marked.rend(); ++i) {
      const double m = 0.5 * (s[*i].t + s[*i + 1].t);
      s.insert(s.begin() + *i + 1, DataSample(reference, m));
    }
  }
}

}  // namespace

QelNurbsCurve::QelNurbsCurve(const QelNurbsCurve& reference, double tol, ParamPointList& samples, FitDeviation* dev)
    : QelNurbsCurve() {
  FitDeviation local;
  Samples s;
  samples.cursor = nullptr;
  for (ParamPoint* p = samples.Next(); p; p = samples.Next()) s.push_back({p->t, {p->x, p->y, p->z}});
  if (s.size() < 2 || !reference.Evaluable()) {
    QelNurbsCurve copy(reference);
    TakeData(copy);
    return;
  }
  QelNurbsCurve fit = ReduceFromSamples(reference, tol, s, dev ? *dev : local);
  samples.Clear();
  for (const Sample& x : s) samples.AppendCopy(ParamPoint(Point(const_cast<double*>(x.p), 3), x.t));
  TakeData(fit);
}

QelNurbsCurve::QelNurbsCurve(const QelNurbsCurve& reference, double tol, FitDeviation* dev) : QelNurbsCurve() {
  FitDeviation local;
  QelNurbsCurve fit = reference.Evaluable() ? ReduceCurve(reference, tol, dev ? *dev : local) : QelNurbsCurve();
  TakeData(fit);
}

QelNurbsCurve::QelNurbsCurve(const QelNurbsCurve& reference, const doubleArray& params, double tol)
    : QelNurbsCurve() {
  FitDeviation dev;
  if (!reference.Evaluable()) return;
  if (params.count == 2 && params.Get(0) == 0.0 && params.Get(1) == 1.0) {
    QelNurbsCurve fit = ReduceCurve(reference, tol, dev);
    TakeData(fit);
    return;
  }
  Samples s;
  for (int i = 0; i < params.count; ++i) s.push_back(SampleOf(params.Get(i), CartesianAt(reference, params.Get(i))));
  QelNurbsCurve fit = s.size() >= 2 ? ReduceFromSamples(reference, tol, s, dev) : QelNurbsCurve(reference);
  TakeData(fit);
}

QelNurbsCurve::QelNurbsCurve(const Line& points, const QelNurbsCurve& reference, double tol, FitDeviation* dev,
                             const QelNurbsSurface* surface)
    : QelNurbsCurve() {
  FitDeviation local;
  FitDeviation& d = dev ? *dev : local;
  QelNurbsCurve fit = points.rows >= 2 && reference.Evaluable() ? ReducePoints(points, reference, tol, d, surface)
                                                                : QelNurbsCurve(reference);
  TakeData(fit);
}

QelNurbsCurve::QelNurbsCurve(const Line& points, double tol, FitDeviation* dev, const Vector* startTangent,
                             const Vector* endTangent)
    : QelNurbsCurve() {
  FitDeviation local;
  FitDeviation& d = dev ? *dev : local;
  const int mode = startTangent && endTangent ? 3 : startTangent ? 5 : endTangent ? 6 : 0;
  Vector t0 = startTangent ? *startTangent : Vector(3, 0.0), t1 = endTangent ? *endTangent : Vector(3, 0.0);
  QelNurbsCurve interpolant(points, 4, mode, nullptr, &t0, &t1);
  if (points.rows <= 2) {
    d.ClearDistances();
    TakeData(interpolant);
    return;
  }
  QelNurbsCurve fit(points, interpolant, tol, &d, nullptr);
  TakeData(fit);
}

}  // namespace vjlib
