// Least-squares curve fitting with fixed end points and optional end
// tangents: the span count doubles until the points lie within tolerance.

#include <algorithm>
#include <cmath>

#include "core/numarrays.h"
#include "entities/fitting.h"
#include "entities/nurbscurve.h"

namespace vjlib {

namespace {

// The clamped order-k knots on spans + 1 breakpoints taken from the chord
// parameters s at the evenly spaced fractional indices j (m - 1) / spans.
KnotVector BreakpointKnots(const Vector& s, int spans, int k) {
  doubleArray breaks;
  const int m = s.Count();
  for (int j = 0; j <= spans; ++j) {
    // With 6 points and 2 spans, j = 1 gives x = 2.5, halfway between s[2] and s[3]. Limiting i to
    // m - 2 lets the last break come out as s[m - 1] without reading past the end.
    const double x = double(j) * (m - 1) / spans;
    const int i = std::min(static_cast<int>(x), m - 2);
    const double b = s[i] + (x - i) * (s[i + 1] - s[i]);
    breaks.Append(&b);
  }
  return KnotVector(breaks, k);
}

// Largest and mean distance of the points from c, each searched from its chord parameter.
void MeasureFit(QelNurbsCurve& c, const Line& points, const Vector& s, FitDeviation& dev) {
  dev.ClearDistances();
  double sum = 0.0;
  for (int i = 0; i < points.rows; ++i) {
    const Point data = Point(points.Row(i), points.dim).ToCartesian();
    double t = s[i], d = 0.0;
    c.ProjectPoint(data, &t, &d, s[i]);
    // Three coordinates make Evaluate return a Cartesian point for a rational curve too, so it can
    // be compared with data. The distance is then measured afresh at the projected parameter.
    Point onCurve(3, 0.0);
    c.Evaluate(t, onCurve, nullptr, nullptr);
    d = onCurve.DistanceTo(data);
    sum += d;
    dev.Record(d, data.coords, onCurve.coords);
  }
  dev.meanDeviation = sum / points.rows;
}

void SetIdentityRow(Vector& band, int ord, int r) {
  const int w = 2 * ord - 1;
  // A row holds 2 ord - 1 band entries with the diagonal at offset ord - 1. Clearing the others
  // fixes pole r at the value stored in its row.
  for (int i = 0; i < w; ++i) band[r * w + i] = 0.0;
  band[r * w + ord - 1] = 1.0;
}

// pole = from + sign 0.4 |chord| unit tangent (first three coordinates).
void SetTangentPole(double* pole, const double* from, double chord, const Vector& t, double sign, int dim) {
  for (int c = 0; c < dim; ++c) pole[c] = from[c];
  for (int c = 0; c < 3 && c < t.Count(); ++c) pole[c] += sign * 0.4 * chord * t[c];
}

}  // namespace

int QelNurbsCurve::FitPolesLeastSquares(const Vector& params, const Line& points, const Vector& weights,
                                        Vector* startTangent, Vector* endTangent) {
  Vector band;
  WeightedNormalEquations(band, params, points, weights);
  const int m = points.rows;
  // These rows must be replaced after the normal equations have filled the band, otherwise the end
  // poles would be fitted instead of fixed.
  SetIdentityRow(band, ord, 0);
  SetIdentityRow(band, ord, num - 1);
  for (int c = 0; c < dim; ++c) {
    poles->Row(0)[c] = points.Row(0)[c];
    poles->Row(num - 1)[c] = points.Row(m - 1)[c];
  }
  if (startTangent) {
    // Normalises the caller's vector in place. Pole 1 builds on pole 0, which therefore has to be
    // set first.
    startTangent->Normalize();
    SetIdentityRow(band, ord, 1);
    SetTangentPole(poles->Row(1), poles->Row(0), points[1].DistanceTo(points[0]), *startTangent, 1.0, dim);
  }
  if (endTangent) {
    endTangent->Normalize();
    SetIdentityRow(band, ord, num - 2);
    SetTangentPole(poles->Row(num - 2), poles->Row(num - 1), points[m - 1].DistanceTo(points[m - 2]), *endTangent,
                   -1.0, dim);
  }
  InvalidateCache();
  return SolveBanded(band);
}

QelNurbsCurve::QelNurbsCurve(const Line& points, int k, double tol, int spans, KnotVector* given,
                             FitDeviation* report, Vector* startTangent, Vector* endTangent)
    : QelNurbsCurve() {
  FitDeviation local;
  FitDeviation& dev = report ? *report : local;
  const int m = points.rows;
  // Tells the interpolating constructor which tangents exist: 3 for both, 5 for the start only, 6
  // for the end only, 0 for none.
  const int mode = startTangent && endTangent ? 3 : startTangent ? 5 : endTangent ? 6 : 0;
  auto interpolate = [&](KnotVector* knotsToUse) {
    dev.ClearDistances();
    QelNurbsCurve c(points, k, mode, knotsToUse, startTangent, endTangent);
    TakeData(c);
  };
  // A fit on this many spans has k + spans - 1 poles; once that reaches the number of points,
  // interpolation takes over.
  if (m <= 2 || k >= m || k + spans - 1 >= m) {
    interpolate(given);
    return;
  }
  if (given) spans = given->DistinctKnots().Count() - 1;
  if (tol != 0.0) {
    // A requested span count wins over the tolerance: setting tol to 0 makes the loop accept its
    // first fit. Otherwise the search starts from one span, or two for a closed polyline, whose
    // single segment would have coinciding ends.
    if (spans != 0)
      tol = 0.0;
    else
      spans = k == 2 && points.IsClosed(1e-5) ? 2 : 1;
  } else if (spans == 0) {
    interpolate(nullptr);
    return;
  }
  const Vector s = points.ChordParameters(0);
  const Vector weights(m, 1.0);
  for (;;) {
    KnotVector knotsNow = given ? KnotVector(*given) : BreakpointKnots(s, spans, k);
    QelNurbsCurve fit(points.dim, k, knotsNow.count - k);
    *fit.knots = knotsNow;
    // A singular system has no fit: the interpolant stands in.
    if (fit.num < 2 || fit.FitPolesLeastSquares(s, points, weights, startTangent, endTangent) != 0) {
      interpolate(nullptr);
      return;
    }
    MeasureFit(fit, points, s, dev);
    if (tol <= 0.0 || dev.maxDeviation < tol) {
      TakeData(fit);
      return;
    }
    int grown = 2 * spans;
    // When doubling would need more poles than points, half the remaining room is added instead.
    // For m = 10 and k = 4 the spans run 1, 2, 4, 7, where 7 spans already use 10 poles; after
    // that the curve interpolates.
    if (m < k + grown - 1) grown = spans + (m - k + 1) / 2;
    if (m < k + grown - 1 || grown <= spans) {
      interpolate(nullptr);
      return;
    }
    spans = grown;
  }
}

}  // namespace vjlib
