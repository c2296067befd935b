// 3-D B-spline curves: cubic approximation and enclosing boxes.
//
// The cubic fit interpolates the curve at uniformly spread parameters with
// its exact end derivatives (a C2 cubic), doubling the samples until the fit
// is within the tolerance at the quarter and middle points of every span.
#include <memory>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {

constexpr int kFirstSpans = 4;
constexpr int kMaxSpans = 1 << 14;

using CurveHolder = std::unique_ptr<bs3_curve_def, void (*)(bs3_curve_def*)>;

void delete_curve(bs3_curve_def* c) { bs3_curve_delete(c); }

// Interpolates c at `spans` + 1 uniform parameters over [a, b].
CurveHolder fit_cubic(bs3_curve c, double a, double b, int spans) {
  std::vector<position> pts(spans + 1);
  std::vector<double> params(spans + 1);
  vector dStart, dEnd;
  for (int i = 0; i <= spans; ++i) {
    params[i] = i == spans ? b : a + (b - a) * i / spans;
    bs3_curve_eval(params[i], c, pts[i], i == 0 ? &dStart : (i == spans ? &dEnd : nullptr));
  }
  return {bs3_curve_interp_knots(spans + 1, pts.data(), params.data(), dStart, dEnd), delete_curve};
}

bool within(bs3_curve fit, bs3_curve c, double a, double b, int spans, double tol) {
  for (int i = 0; i < spans; ++i) {
    for (double f : {0.25, 0.5, 0.75}) {
      const double t = a + (b - a) * (i + f) / spans;
      position p, q;
      bs3_curve_eval(t, fit, p);
      bs3_curve_eval(t, c, q);
      if ((p - q).len() > tol) return false;
    }
  }
  return true;
}

}  // namespace

bs3_curve bs3_curve_cub_fit_to_conic(bs3_curve c, double tol) {
  Geom_BSplineCurve const& g = geometry(c);
  const double limit = usable_tol(tol);
  const double a = g.FirstParameter(), b = g.LastParameter();
  // Start from at least one span per knot span of the curve.
  int spans = kFirstSpans;
  while (spans < 2 * (g.NbKnots() - 1)) spans *= 2;
  for (; spans <= kMaxSpans; spans *= 2) {
    CurveHolder fit = fit_cubic(c, a, b, spans);
    if (within(fit.get(), c, a, b, spans, limit)) {
      set_marks_from_ends(fit.get());
      return fit.release();
    }
  }
  raise(KERNEL_CONSTRUCTION_FAILED);
}

box bs3_curve_box(bs3_curve c, double /*tol*/) {
  // The convex hull property: the control polygon encloses the curve.
  Geom_BSplineCurve const& g = geometry(c);
  box b;
  for (int i = 1; i <= g.NbPoles(); ++i) b |= from_gp(g.Pole(i));
  return b;
}
