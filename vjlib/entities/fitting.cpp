// Curve fitting by reduction: a cubic interpolating a few samples of a
// reference curve (or of data points the reference interpolates), refined by
// halving every sample interval in which the fit strays beyond tol.

#include <algorithm>
#include <cmath>
#include <vector>

#include "algorithms/polyshape.h"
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
  // Runs from the last interval back, so an insertion never shifts an index still to be used. For
  // intervals 0 and 2 the new samples enter at positions 3 and 1. The indexes must ascend without
  // repeats.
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
      // The fit's knots are normalised, so u is rescaled: with samples from 0.2 to 0.6, u = 0.3 is
      // read at 0.25 on the fit. A zero span reads the start.
      const Point c = CartesianAt(fit, span > 0.0 ? (u - p0) / span : 0.0);
      double r = u, d = 0.0;
      // Distance is taken to the nearest reference point found from u, so a mere difference in
      // parametrisation does not count as deviation.
      ref.ProjectPoint(c, &r, &d, u);
      const Point q = CartesianAt(reference, r);
      d = q.DistanceTo(c);
      dev.Record(d, q.coords, c.coords);
      // The 2e-6 limit lets refinement end even when tol cannot be met. One stray third marks the
      // interval, and the break may leave the other unmeasured; a pass that marks nothing has
      // measured them all.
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
  // This point is discarded; the evaluation affects only the span cache, just before the end
  // tangent is taken.
  CartesianAt(reference, s.front().t + 5e-7);
  CartesianAt(reference, s.front().t, &t0);
  CartesianAt(reference, s.back().t - 5e-7);
  CartesianAt(reference, s.back().t, &t1);
  for (;;) {
    QelNurbsCurve fit = FitThrough(s, t0, t1);
    // Dense enough to stop refining: the fit is still measured, so dev is true.
    const bool mayRefine = static_cast<int>(s.size()) < 10 * reference.num;
    // A reference with 12 poles allows halving while there are fewer than 120 samples. From then
    // on nothing is marked and the fit is returned even if it exceeds tol, so the caller must read
    // dev to know.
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

// Samples come from the reference, but the deviation is measured at the data points: each inner
// one is projected onto the fit, and an interval holding a stray one gets a new sample at its
// middle.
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
    // Without a surface the end samples are replaced by the outer data points, so the fit ends on
    // the data even where the reference does not. With one, the samples are (u, v) and cannot take
    // 3D coordinates.
    std::copy(points.Row(0), points.Row(0) + 3, s.front().p);
    std::copy(points.Row(N - 1), points.Row(N - 1) + 3, s.back().p);
  }
  // Intervals no longer than this are not halved, which bounds the refinement; with 50 parameters
  // it is 0.002.
  const double floor = 0.1 / D.Count();
  for (;;) {
    // As many samples as data points would reduce nothing. Three points start with two intervals,
    // hence three samples, and get the reference back at once.
    if (static_cast<int>(s.size()) >= N) return referenceCopy();
    QelNurbsCurve fit = FitThrough(s, T0, T1);
    dev.ClearDistances();
    std::vector<int> marked;
    // j runs on across the intervals, which works because both D and the samples ascend. The first
    // and last data points are not measured.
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
  // In this case samples and dev are left as they came, so dev does not describe the copy.
  if (s.size() < 2 || !reference.Evaluable()) {
    QelNurbsCurve copy(reference);
    TakeData(copy);
    return;
  }
  QelNurbsCurve fit = ReduceFromSamples(reference, tol, s, dev ? *dev : local);
  // The list is rewritten with the refined set, so afterwards it holds the parameters and points
  // the fit was drawn through.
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
  // The bare pair 0, 1 lets ReduceCurve choose the samples. Any other list of two or more becomes
  // the starting samples and should ascend, since neighbours are treated as intervals.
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
  // The mode tells the interpolating constructor which tangents count: 3 both, 5 the start, 6 the
  // end, 0 neither. The zero vectors only fill the unused places.
  const int mode = startTangent && endTangent ? 3 : startTangent ? 5 : endTangent ? 6 : 0;
  Vector t0 = startTangent ? *startTangent : Vector(3, 0.0), t1 = endTangent ? *endTangent : Vector(3, 0.0);
  QelNurbsCurve interpolant(points, 4, mode, nullptr, &t0, &t1);
  if (points.rows <= 2) {
    d.ClearDistances();
    TakeData(interpolant);
    return;
  }
  // The interpolant through all points now serves as the reference, which the reduction tries to
  // follow with fewer samples.
  QelNurbsCurve fit(points, interpolant, tol, &d, nullptr);
  TakeData(fit);
}

// Judges a segment by its midpoint alone: for (0, 0, 0) to (2, 0, 0) that is (1, 0, 0), and the
// segment is reported when no curve comes within tol of it. With no curves every segment is
// reported.
void Line::FindUnfittedSegments(const QelNurbsCurveArray& curves, intArray& out) const {
  double tol = 0.01;
  GetToleranceVariable(GetToleranceContext(), "JWSEGFITTOL", &tol);
  // This value switches the check off: out stays as it was, so the fitter does no refit.
  if (tol == 99999999.0) return;
  QelNurbsCurveArray& search = const_cast<QelNurbsCurveArray&>(curves);  // projection writes only span caches
  for (int e = 0; e + 1 < rows; ++e) {
    Point mid(3, 0.0);
    for (int c = 0; c < 3; ++c) mid[c] = 0.5 * (Row(e)[c] + Row(e + 1)[c]);
    double nearest = 1e300;
    for (int i = 0; i < search.count; ++i) {
      double t = 0.0, d = 0.0;
      search.At(i)->ProjectPoint(mid, &t, &d, -1.0);
      nearest = std::fmin(nearest, d);
    }
    if (nearest > tol) out.Append(&e);
  }
}

namespace {

Vector Difference(const Line& P, int a, int b) { return Vector(Point(P[a]) - Point(P[b])); }

Vector ThreePoint(const Line& P, int a, int b, int c) {
  Vector t(3, 0.0);
  ThreePointTangent(P[a], P[b], P[c], t);
  return t;
}

// The end tangents of the piece P_o .. P_t (hasStart/hasEnd false: none).
struct PieceTangents {
  Vector start{3, 0.0}, end{3, 0.0};
  bool hasStart = false, hasEnd = false;
};

}  // namespace

// Walks the vertices with o at the start of the current piece and cuts at corners, smooth breaks
// and the last vertex. Neighbouring pieces share the cut vertex: a corner at 3 of 6 points gives
// 0..3 and 3..5.
FitReport FitPolylinePieces(const Line& P, double tol, int spans, int closed, const intArray& S, const intArray& C,
                            double longSegment, const Vector* startTangent, const Vector* endTangent,
                            QelNurbsCurveArray& out) {
  FitReport report;
  report.smoothBreaks = S.count;
  report.corners = C.count;
  const int n = P.rows;
  if ((startTangent || endTangent) && n == 2 && P.Length() >= longSegment) startTangent = endTangent = nullptr;
  for (int o = 0, t = 1; t < n; ++t) {
    const bool last = t == n - 1, smoothBreak = S.Contains(t) != 0;
    if (!last && !smoothBreak && !C.Contains(t)) continue;
    Line piece(t - o + 1, P.dim);
    for (int r = o; r <= t; ++r) std::copy(P.Row(r), P.Row(r) + P.dim, piece.Row(r - o));
    const bool continued = o > 0 && S.Contains(o);
    PieceTangents g;
    if (continued) {
      // If a long segment runs from vertex 4 to 5, the piece ending at 4 and the one starting at 5
      // both take P[5] - P[4] as tangent, so the joined curve keeps its direction across.
      g.start = Difference(P, o, o - 1);
      g.hasStart = true;
    } else if (o == 0 && closed) {
      // On a closed polyline the last vertex stands for the first, so n - 2 is the neighbour
      // before vertex 0. The end tangent normally uses the same three points, so both ends agree.
      g.start = ThreePoint(P, n - 2, 0, 1);
      g.hasStart = true;
    } else if (o == 0 && startTangent) {
      g.start = *startTangent;
      g.hasStart = true;
    }
    if (smoothBreak && !last) {
      g.end = Difference(P, t + 1, t);
      g.hasEnd = true;
    } else if (last && closed) {
      std::copy(P.Row(0), P.Row(0) + P.dim, piece.Row(piece.rows - 1));
      const bool straightStart = P[1].DistanceTo(P[0]) >= longSegment;
      g.end = continued && straightStart ? Difference(P, 1, 0) : ThreePoint(P, n - 2, 0, 1);
      g.hasEnd = true;
    } else if (last && endTangent) {
      g.end = *endTangent;
      g.hasEnd = true;
    }
    // A long segment between two smooth breaks would otherwise get the directions of its
    // neighbours, P[4] - P[3] and P[6] - P[5] in the case of 4 to 5, and bow; without tangents it
    // stays straight.
    if (continued && piece.rows == 2 && piece.Length() >= longSegment) g.hasStart = g.hasEnd = false;
    if (!continued && smoothBreak && !last && piece.rows == 2) g.hasEnd = false;
    FitDeviation dev;
    QelNurbsCurve curve(piece, 4, tol, spans, nullptr, &dev, g.hasStart ? &g.start : nullptr,
                        g.hasEnd ? &g.end : nullptr);
    if (continued && out.count > 0)
      out.At(out.count - 1)->Append(curve);
    else
      out.Set(out.count, new QelNurbsCurve(std::move(curve)));
    if (dev.maxDeviation > report.maxDeviation) report.Record(dev.maxDeviation, dev.dataPoint, dev.curvePoint);
    // Keeps the worst of the piece means, not a mean over all points.
    report.meanDeviation = std::fmax(report.meanDeviation, dev.meanDeviation);
    o = t;
  }
  return report;
}

// Makes both inner ends of each reported segment corners.
static void AddCorners(const intArray& segments, int vertexCount, intArray& corners) {
  // Segment 2 of a 6-vertex polyline adds vertices 2 and 3. The two outer vertices are skipped
  // because pieces begin and end there anyway.
  for (int i = 0; i < segments.count; ++i) {
    const int e = segments.Get(i), next = e + 1;
    if (e != 0 && !corners.Contains(e)) corners.Append(&e);
    if (next != vertexCount - 1 && !corners.Contains(next)) corners.Append(&next);
  }
}

FitReport FitCurvesToPolylineWithTangents(const Line& polyline, double tol, int poleCount, double longSegment,
                                          double cornerAngle, int closed, const Vector* startTangent,
                                          const Vector* endTangent, QelNurbsCurveArray& out) {
  intArray corners, smooth;
  if (cornerAngle > 0.0) polyline.FindReversals(cornerAngle, corners, 0);
  if (longSegment > 0.0) polyline.FindLongSegments(longSegment, smooth, corners);
  // A clamped cubic with k spans has k + 3 poles, so 7 poles give 4 spans. Zero leaves the count
  // open.
  const int spans = poleCount >= 4 ? poleCount - 3 : 0;
  QelNurbsCurveArray curves;
  auto fit = [&] {
    return FitPolylinePieces(polyline, tol, spans, closed, smooth, corners, longSegment, startTangent, endTangent,
                             curves);
  };
  FitReport report = fit();
  // Each round only adds corners; the smooth breaks stay as found. Curves from the second refit
  // are accepted without another check.
  for (int refit = 0; refit < 2; ++refit) {
    intArray unfitted;
    polyline.FindUnfittedSegments(curves, unfitted);
    if (unfitted.count == 0) break;
    AddCorners(unfitted, polyline.rows, corners);
    curves.RemoveAll();
    report = fit();
  }
  // Handed over only now, so RemoveAll above cannot touch curves the caller already had in out.
  out.TakeAll(curves);
  return report;
}

FitReport FitCurvesToPolyline(const Line& polyline, double tol, int poleCount, double longSegment, double cornerAngle,
                              int closed, QelNurbsCurveArray& out) {
  return FitCurvesToPolylineWithTangents(polyline, tol, poleCount, longSegment, cornerAngle, closed, nullptr, nullptr,
                                         out);
}

}  // namespace vjlib
