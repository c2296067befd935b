// 3-D B-spline curves: linearisation, point tests, inversion and arc length.
#include <Bnd_Box.hxx>
#include <Extrema_LocateExtPC.hxx>
#include <GCPnts_QuasiUniformAbscissa.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <cmath>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel_eval.h"
#include "kernel_geom.h"
#include "kernel_length.h"

using namespace kernel_geom;

namespace {

double distance_at(Geom_BSplineCurve const& g, gp_Pnt const& p, double t) { return g.Value(t).Distance(p); }

// The parameters of chords within tol over the adaptor's range, or none
// when that takes more than max points. The tolerance is refined from about
// the curve's size down to tol, so that a tiny tol (a floored zero) stops
// soon after the count passes max instead of placing every point it asks.
std::vector<double> deflection_params(Geom_BSplineCurve const& g, GeomAdaptor_Curve const& adaptor, double tol,
                                      int max) {
  Bnd_Box polygon;
  for (int i = 1; i <= g.NbPoles(); ++i) polygon.Add(g.Pole(i));
  const double size = std::sqrt(polygon.SquareExtent());
  std::vector<double> tolerances{tol};
  while (tolerances.back() < size && tolerances.size() < 64) tolerances.push_back(tolerances.back() * 16.0);
  for (auto it = tolerances.rbegin(); it != tolerances.rend(); ++it) {
    GCPnts_QuasiUniformDeflection deflection(adaptor, *it, adaptor.FirstParameter(), adaptor.LastParameter());
    if (!deflection.IsDone()) continue;
    if (deflection.NbPoints() > max) return {};
    if (*it != tol) continue;
    if (deflection.NbPoints() < 2) return {};
    std::vector<double> ts;
    for (int i = 1; i <= deflection.NbPoints(); ++i) ts.push_back(deflection.Parameter(i));
    return ts;
  }
  return {};
}

// The arc length of source's curve over [a, b] (its range, or beyond it
// along the end spans).
ArcLength arc_of(SplineLength const& source, double a, double b) {
  const std::vector<double> breaks = source.breaks();
  return ArcLength(source.curve(), breaks.data(), static_cast<int>(breaks.size()), a, b);
}

}  // namespace

void bs3_curve_facet(bs3_curve c, double t0, double t1, double tol, int max, int& count, position* pts,
                     double* params) {
  Geom_BSplineCurve const& g = geometry(c);
  count = 0;
  const double knotTol = bs3_curve_knottol();
  if (max < 2 || !pts || !params || !(t0 < t1) || t0 < g.FirstParameter() - knotTol ||
      t1 > g.LastParameter() + knotTol) {
    raise(KERNEL_BAD_ARGUMENT);
  }
  guarded([&] {
    GeomAdaptor_Curve adaptor(c->curve, std::max(t0, g.FirstParameter()), std::min(t1, g.LastParameter()));
    std::vector<double> ts = deflection_params(g, adaptor, usable_tol(tol), max);
    if (ts.empty()) {
      // Too many points for the buffers: max points spread evenly by arc
      // length, as close as max allows.
      GCPnts_QuasiUniformAbscissa spread(adaptor, max, adaptor.FirstParameter(), adaptor.LastParameter());
      if (!spread.IsDone()) raise(KERNEL_CONSTRUCTION_FAILED);
      for (int i = 1; i <= spread.NbPoints() && i <= max; ++i) ts.push_back(spread.Parameter(i));
    }
    ts.front() = t0;
    ts.back() = t1;
    count = static_cast<int>(ts.size());
    for (int i = 0; i < count; ++i) {
      params[i] = ts[i];
      bs3_curve_eval(ts[i], c, pts[i]);
    }
  });
}

logical bs3_curve_testpt(position const& p, double tol, bs3_curve c, double guess, double* found) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!finite_position(p) || !std::isfinite(guess)) raise(KERNEL_BAD_ARGUMENT);
  const double within = usable_tol(tol);
  const gp_Pnt point = to_gp(p);
  return guarded([&] {
    GeomAdaptor_Curve adaptor(c->curve);
    double t = guess;
    Extrema_LocateExtPC local(point, adaptor, std::min(std::max(guess, g.FirstParameter()), g.LastParameter()),
                              kernel_detail::kToleranceFloor);
    if (local.IsDone() && local.IsMin() && std::sqrt(local.SquareDistance()) <= within) {
      t = local.Point().Parameter();
    } else {
      t = bspline_nearest(g, point.XYZ(), &guess);
    }
    if (found) *found = t;
    return distance_at(g, point, t) <= within ? TRUE : FALSE;
  });
}

double bs3_curve_invert(position const& p, double /*tol*/, bs3_curve c, double const* guess) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!finite_position(p) || (guess && !std::isfinite(*guess))) raise(KERNEL_BAD_ARGUMENT);
  return guarded([&] { return bspline_nearest(g, to_gp(p).XYZ(), guess); });
}

double bs3_curve_length(bs3_curve c, interval const& r, logical /*approx*/) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!r.unset() && (!std::isfinite(r.start_pt()) || !std::isfinite(r.end_pt()))) raise(KERNEL_BAD_ARGUMENT);
  if (r.empty()) return 0.0;
  const double a = r.unset() ? g.FirstParameter() : r.start_pt();
  const double b = r.unset() ? g.LastParameter() : r.end_pt();
  return guarded([&] {
    const SplineLength source(g);
    return arc_of(source, a, b).total();
  });
}

double bs3_curve_length_param(bs3_curve c, double datum, double len) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!std::isfinite(datum) || !std::isfinite(len)) raise(KERNEL_BAD_ARGUMENT);
  return guarded([&] {
    const SplineLength source(g);
    const ArcLength arc = arc_of(source, g.FirstParameter(), g.LastParameter());
    return arc.param_at(arc.from_start(datum) + len);
  });
}
