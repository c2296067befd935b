// 3-D B-spline curves: linearisation, point tests, inversion and arc length.
#include <Bnd_Box.hxx>
#include <Extrema_LocateExtPC.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GCPnts_QuasiUniformAbscissa.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>

#include <cmath>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {

// Relative accuracy asked of the arc-length integration.
constexpr double kLengthAccuracy = 1e-13;

double distance_at(Geom_BSplineCurve const& g, gp_Pnt const& p, double t) { return g.Value(t).Distance(p); }

// The parameter of the point of g nearest p, the ends included; among
// points equally near (within resabs) the one nearest guess.
double nearest_param(Geom_BSplineCurve const& g, Handle(Geom_BSplineCurve) const& h, gp_Pnt const& p,
                     double const* guess) {
  std::vector<double> candidates = {g.FirstParameter(), g.LastParameter()};
  GeomAPI_ProjectPointOnCurve projection(p, h);
  for (int i = 1; i <= projection.NbPoints(); ++i) candidates.push_back(projection.Parameter(i));
  double best = candidates.front();
  double bestDistance = distance_at(g, p, best);
  for (double t : candidates) {
    const double d = distance_at(g, p, t);
    const bool tie = std::fabs(d - bestDistance) < abs_tol();
    if ((!tie && d < bestDistance) || (tie && guess && std::fabs(t - *guess) < std::fabs(best - *guess))) {
      best = t;
      bestDistance = std::min(d, bestDistance);
    }
  }
  return best;
}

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

double speed_at(Geom_BSplineCurve const& g, double t) {
  gp_Pnt p;
  gp_Vec d1;
  g.D1(t, p, d1);
  return d1.Magnitude();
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
      t = nearest_param(g, c->curve, point, &guess);
    }
    if (found) *found = t;
    return distance_at(g, point, t) <= within ? TRUE : FALSE;
  });
}

double bs3_curve_invert(position const& p, double /*tol*/, bs3_curve c, double const* guess) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!finite_position(p) || (guess && !std::isfinite(*guess))) raise(KERNEL_BAD_ARGUMENT);
  return guarded([&] { return nearest_param(g, c->curve, to_gp(p), guess); });
}

double bs3_curve_length(bs3_curve c, interval const& r, logical /*approx*/) {
  Geom_BSplineCurve const& g = geometry(c);
  if (r.empty()) return 0.0;
  const double a = r.unset() ? g.FirstParameter() : r.start_pt();
  const double b = r.unset() ? g.LastParameter() : r.end_pt();
  if (!std::isfinite(a) || !std::isfinite(b)) raise(KERNEL_BAD_ARGUMENT);
  return guarded([&] {
    GeomAdaptor_Curve adaptor(c->curve);
    return GCPnts_AbscissaPoint::Length(adaptor, a, b, kLengthAccuracy);
  });
}

double bs3_curve_length_param(bs3_curve c, double datum, double len) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!std::isfinite(datum) || !std::isfinite(len)) raise(KERNEL_BAD_ARGUMENT);
  const double first = g.FirstParameter();
  const double last = g.LastParameter();
  return guarded([&] {
    GeomAdaptor_Curve adaptor(c->curve);
    // Arc length measured from the start, continued beyond the ends at the
    // end speeds.
    const double total = GCPnts_AbscissaPoint::Length(adaptor, first, last, kLengthAccuracy);
    const double startSpeed = speed_at(g, first);
    const double endSpeed = speed_at(g, last);
    auto arc = [&](double t) {
      if (t < first) return (t - first) * startSpeed;
      if (t > last) return total + (t - last) * endSpeed;
      return GCPnts_AbscissaPoint::Length(adaptor, first, t, kLengthAccuracy);
    };
    const double target = arc(datum) + len;
    if (target < 0.0 || target > total) {
      const double speed = target < 0.0 ? startSpeed : endSpeed;
      if (!(speed > 0.0)) raise(KERNEL_NO_SOLUTION);
      return target < 0.0 ? first + target / speed : last + (target - total) / speed;
    }
    // Inside the range: measure from the datum when it lies inside too.
    const bool inside = datum >= first && datum <= last;
    GCPnts_AbscissaPoint along(kLengthAccuracy, adaptor, inside ? len : target, inside ? datum : first);
    if (!along.IsDone()) raise(KERNEL_NO_SOLUTION);
    return along.Parameter();
  });
}
