// Curve evaluation and sampling: one-sided values across a knot, points at a
// row of parameters, chord flattening in space and through a surface, and the
// parameters where the curve is not smooth.

#include <cmath>

#include "algorithms/polyshape.h"
#include "algorithms/refine.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

// Gives the values at *t as seen from the neighbouring span. It works from the cached bounds lower
// and upper: *t must lie within 1e-6 of one of them, otherwise -1 is returned and the outputs stay
// untouched. A probe just beyond that bound selects the neighbour, whose bounds and span_rows
// replace the cached ones before Evaluate runs at the unshifted *t.
int QelNurbsCurve::EvaluateAcrossKnot(double* t, Point& p, Vector* d1, Vector* d2) {
  if (!Evaluable()) return -1;
  double probe;
  if (*t - lower <= 1e-6)
    probe = lower - 1e-6;
  else if (upper - *t <= 1e-6)
    probe = upper + 1e-6;
  else
    return -1;
  const int first = knots->LocateSpan(ord, probe, &lower, &upper);
  Matrix basis(ord, ord, 0.0);
  SpanBasis(first, basis);
  *span_rows = MultiplyRows(basis, *poles, first);
  ++span_rebuilds;
  Evaluate(*t, p, d1, d2);
  return 0;
}

Line QelNurbsCurve::PointsAt(const Vector& params) {
  Line out(params.Count(), 3, 0.0);
  for (int i = 0; i < params.Count(); ++i) {
    Point p(3, 0.0);
    Evaluate(params[i], p, nullptr, nullptr);
    out[i] = p;
  }
  return out;
}

// Cuts the curve into one Bezier piece per pair of distinct knots and flattens the pieces in order
// into out. A caller that already has the matrix leading to the Bezier poles can pass it to save
// BezierPoles; it must produce the same row layout.
ParamPointList& QelNurbsCurve::Polygonize(ParamPointList& out, double tol, Matrix* bezierRefinement) {
  out.Clear();
  if (!Evaluable()) return out;
  const Vector D = knots->DistinctKnots();
  if (D.Count() < 2) return out;
  const Line bezier = bezierRefinement ? ApplyRefinementMatrix(*poles, *bezierRefinement) : BezierPoles();
  for (int i = 0; i + 1 < D.Count(); ++i) {
    Line segment(ord, dim, 0.0);
    // Neighbouring pieces share their end pole, so piece i starts at row i * (ord - 1): with ord =
    // 4 the second piece uses rows 3 to 6.
    for (int r = 0; r < ord; ++r)
      for (int c = 0; c < dim; ++c) segment.Row(r)[c] = bezier.Row(i * (ord - 1) + r)[c];
    Vector range(2, 0.0);
    range[0] = D[i];
    range[1] = D[i + 1];
    segment.FlattenBezier(tol, range, out);
  }
  return out;
}

// The surface point of the parameter-plane curve at t.
static Point SurfaceSample(QelNurbsCurve& c, QelNurbsSurface& s, double t) {
  Point uv(3, 0.0), p(3, 0.0);
  c.Evaluate(t, uv, nullptr, nullptr);
  s.EvalPoint(uv[0], uv[1], p);
  return p;
}

int QelNurbsCurve::PolygonizeOnSurface(QelNurbsSurface& s, ParamPointList& out, const VjTolerance& tol) {
  constexpr int kStack = 10;
  const double a = tol.fit_tol, A = 10.0 * a;
  const Vector D = knots->DistinctKnots();
  // Shared by all spans: the very first point is appended once, and after that each chord adds
  // only what follows its start, so knots are not doubled.
  bool started = false;
  auto append = [&](const Point& p, double t) { out.AppendCopy(ParamPoint(p, t)); };
  for (int i = 0; i + 1 < D.Count(); ++i) {
    double t0 = D[i], t1 = D[i + 1];
    Point S = SurfaceSample(*this, s, t0), E = SurfaceSample(*this, s, t1);
    struct Pending {
      double t;
      Point p;
    } stack[kStack];
    int depth = 0;
    for (;;) {
      const double tm = 0.5 * (t0 + t1);
      const Point M = SurfaceSample(*this, s, tm);
      double radius = 0.0, angle = 0.0;
      const int kind = ClassifyChord(S, M, E, a, A, &radius, &angle);
      bool accept = false;
      if (kind == 1) {
        // On a long interval a midpoint lying on the chord proves little, since an S-shaped curve
        // can cross there. A second, off-centre sample must agree before the chord counts as
        // straight.
        if (t1 - t0 < 0.5) {
          accept = true;
        } else {
          const Point M2 = SurfaceSample(*this, s, 0.234567 * t1 + 0.765433 * t0);
          accept = ClassifyChord(S, M2, E, a, A, &radius, &angle) == 1;
        }
      } else if (kind == 2 && 2.0 * std::acos(1.0 - a / radius) >= angle / 3.0) {
        // An arc of the given radius may span 2 * acos(1 - a / radius) before it leaves its chord
        // by more than a. If a third of the angle fits, two inner points are enough: a = 0.01 and
        // radius = 1 allow about 0.283 per chord, so angles up to about 0.849 pass.
        if (!started) append(S, t0);
        started = true;
        append(SurfaceSample(*this, s, t0 + 0.3333 * (t1 - t0)), t0 + 0.3333 * (t1 - t0));
        append(SurfaceSample(*this, s, t0 + 0.6667 * (t1 - t0)), t0 + 0.6667 * (t1 - t0));
        accept = true;
      }
      // The right end waits on the stack while the left half is handled, which keeps the output in
      // ascending t. With ten ends waiting the chord is taken as it is, so the loop terminates.
      if (!accept && depth < kStack) {
        stack[depth].t = t1;
        stack[depth].p = E;
        ++depth;
        t1 = tm;
        E = M;
        continue;
      }
      if (!started) append(S, t0);
      started = true;
      append(E, t1);
      if (depth == 0) break;
      S = E;
      t0 = t1;
      --depth;
      t1 = stack[depth].t;
      E = stack[depth].p;
    }
  }
  return 0;
}

// The curvature |d1 x d2| / |d1|^3.
static double Curvature(const Vector& d1, const Vector& d2) {
  const double l = d1.Length();
  return CrossProduct(d1, d2).Length() / (l * l * l);
}

Vector QelNurbsCurve::GetBreakParameters(int level) {
  doubleArray breaks(num > 2 ? num : 2);
  const double zero = 0.0, one = 1.0;
  breaks.Append(&zero);
  // Every interior knot is examined, also when the first two poles coincide:
  // a collapsed first leg does not hide the corners further on.
  const Vector D = Evaluable() ? knots->DistinctKnots() : Vector();
  for (int i = 1; i + 1 < D.Count(); ++i) {
    double t = D[i];
    const int h = knots->MultiplicityOf(t);
    // A knot of multiplicity h leaves ord - h - 1 continuous derivatives. With ord = 4 a simple
    // knot gives 2 and is skipped at levels 0 and 1, a double knot is tested from level 1, a
    // triple one from level 0.
    if (level < ord - h - 1) continue;
    Point p(3, 0.0), q(3, 0.0);
    Vector d1(3, 0.0), d2(3, 0.0), e1(3, 0.0), e2(3, 0.0);
    Evaluate(t, p, &d1, &d2);
    // This has to follow the Evaluate call at the same t, as it steps over from the span then
    // cached; a refusal skips the knot.
    if (EvaluateAcrossKnot(&t, q, &e1, &e2) != 0) continue;
    const double l1 = d1.Length(), l2 = e1.Length();
    // The quotient is the sine of the angle between the two tangents. The length tests come first
    // and keep a vanishing tangent out of the division, here and in Curvature.
    bool isBreak = l1 <= 1e-6 || l2 <= 1e-6 || CrossProduct(d1, e1).Length() / (l1 * l2) > 0.01;
    if (!isBreak && level == 1) isBreak = std::fabs(Curvature(d1, d2) - Curvature(e1, e2)) > 1e-4;
    if (isBreak) breaks.Append(&t);
  }
  // A break that practically coincides with the end is snapped to 1.0, so the list closes with
  // exactly one end value.
  if (std::fabs(breaks.Get(breaks.count - 1) - 1.0) <= 1e-6)
    *breaks.At(breaks.count - 1) = 1.0;
  else
    breaks.Append(&one);
  return Vector(breaks);
}

}  // namespace vjlib
