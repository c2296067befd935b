// 3-D B-spline curves: smoothness, planarity and tangent points.
#include <GProp_PEquation.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {
// The unit tangent on one side of the control point `joint` through which
// the curve passes at a knot of multiplicity >= degree: along the first
// control-polygon leg of nonzero length on that side (step -1 arriving,
// +1 leaving), at most degree legs away. The one-sided derivative runs
// along that leg, also where coincident control points make the nearer
// legs, and with them the derivative, vanish. Zero when the whole span is
// one point.
vector side_tangent(Geom_BSplineCurve const& g, int joint, int step) {
  const gp_Pnt at = g.Pole(joint);
  for (int k = 1; k <= g.Degree(); ++k) {
    const int i = joint + step * k;
    if (i < 1 || i > g.NbPoles()) break;
    const vector leg = vec_from_gp(gp_Vec(at, g.Pole(i))) * double(step);
    if (leg.len() > 0.0) return normalise(leg);
  }
  return {};
}
}  // namespace

void bs3_curve_check_smoothness(bs3_curve c, bs3_irregularity*& list, int& count, int level) {
  Geom_BSplineCurve const& g = geometry(c);
  if (level != 1) raise(KERNEL_NOT_SUPPORTED);
  std::vector<double> breaks;
  guarded([&] {
    // Poles before the knot's run; with multiplicity >= degree the curve
    // passes through the pole that ends it.
    int before = 0;
    for (int i = 1; i < g.FirstUKnotIndex(); ++i) before += g.Multiplicity(i);
    before += g.Multiplicity(g.FirstUKnotIndex());
    for (int i = g.FirstUKnotIndex() + 1; i < g.LastUKnotIndex(); ++i) {
      const int mult = g.Multiplicity(i);
      before += mult;
      if (mult < g.Degree()) continue;
      const int joint = before - g.Degree();
      const vector t0 = side_tangent(g, joint, -1);
      const vector t1 = side_tangent(g, joint, +1);
      if ((t0 - t1).len() > abs_tol()) breaks.push_back(g.Knot(i));
    }
  });
  count = static_cast<int>(breaks.size());
  list = nullptr;
  if (count == 0) return;
  KernelArray<bs3_irregularity> records(count);
  for (int i = 0; i < count; ++i) records[i] = {breaks[i], 1};
  list = records.release();
}

int bs3_curve_planar(bs3_curve c, vector& normal, double tol) {
  Geom_BSplineCurve const& g = geometry(c);
  return guarded([&] {
    TColgp_Array1OfPnt poles(1, g.NbPoles());
    g.Poles(poles);
    GProp_PEquation equation(poles, usable_tol(tol));
    if (equation.IsPoint() || equation.IsLinear()) return -1;
    if (!equation.IsPlanar()) return 0;
    normal = vec_from_gp(gp_Vec(equation.Plane().Axis().Direction()));
    return 1;
  });
}

namespace {

// f(t) = ((C(t) − p) × C′(t)) · dir vanishes where the tangent line at t
// passes through p as seen along dir; f′(t) = ((C − p) × C″) · dir.
struct TangentLineFunction {
  Geom_BSplineCurve const& g;
  gp_Pnt p;
  gp_Vec dir;

  double value(double t, double* slope = nullptr) const {
    gp_Pnt q;
    gp_Vec d1, d2;
    g.D2(t, q, d1, d2);
    const gp_Vec r(p, q);
    if (slope) *slope = r.Crossed(d2).Dot(dir);
    return r.Crossed(d1).Dot(dir);
  }

  // Safeguarded Newton inside [a, b], where f changes sign.
  double root(double a, double b, double fa) const {
    double t = 0.5 * (a + b);
    for (int iter = 0; iter < 100 && b - a > 1e-15 * (1.0 + std::fabs(a)); ++iter) {
      double slope = 0.0;
      const double f = value(t, &slope);
      if (f == 0.0) return t;
      if ((f < 0.0) == (fa < 0.0)) {
        a = t;
        fa = f;
      } else {
        b = t;
      }
      const double newton = slope != 0.0 ? t - f / slope : a - 1.0;
      t = (newton > a && newton < b) ? newton : 0.5 * (a + b);
    }
    return t;
  }
};

}  // namespace

int bs3_curve_line_tan_pt_crv(position const& p, bs3_curve c, unit_vector const& dir, int max, int& count,
                              position* out) {
  Geom_BSplineCurve const& g = geometry(c);
  count = 0;
  if (is_zero(dir) || !finite_position(p) || (max > 0 && !out)) raise(KERNEL_BAD_ARGUMENT);
  const TangentLineFunction f{g, to_gp(p), to_gp_vec(dir)};
  std::vector<double> roots;
  guarded([&] {
    // Sample every knot span; a sign change brackets a root.
    constexpr int kSamplesPerSpan = 16;
    double tPrev = g.FirstParameter();
    double fPrev = f.value(tPrev);
    if (fPrev == 0.0) roots.push_back(tPrev);
    for (int i = g.FirstUKnotIndex(); i < g.LastUKnotIndex(); ++i) {
      const double a = g.Knot(i), b = g.Knot(i + 1);
      for (int s = 1; s <= kSamplesPerSpan; ++s) {
        const double t = a + (b - a) * s / kSamplesPerSpan;
        const double ft = f.value(t);
        if (ft == 0.0) {
          roots.push_back(t);
        } else if (fPrev != 0.0 && (ft < 0.0) != (fPrev < 0.0)) {
          roots.push_back(f.root(tPrev, t, fPrev));
        }
        tPrev = t;
        fPrev = ft;
      }
    }
  });
  std::vector<position> points;
  for (double t : roots) {
    position q;
    bs3_curve_eval(t, c, q);
    if ((q - p).len() < abs_tol()) continue;
    // The seam of a closed curve is found at both ends: keep one.
    if (!points.empty() && (q - points.front()).len() < abs_tol()) continue;
    points.push_back(q);
  }
  const int found = static_cast<int>(points.size());
  count = std::min(found, std::max(max, 0));
  for (int i = 0; i < count; ++i) out[i] = points[i];
  return found > 0 ? 1 : 0;
}
