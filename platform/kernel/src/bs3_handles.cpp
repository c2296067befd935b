// The B-spline handles of the kernel: wrapping, checking, marks and knots,
// shared by the 3-D and the parameter-space curves.
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>

#include <cmath>

#include "kernel_geom.h"

namespace kernel_geom {

// Guards, builds and converts the spline objects behind the kernel's curve handles. A curve passes
// the null check in geometry before its spline is used, and writable adds a private copy for
// callers that edit in place. Edits that restructure a curve instead take it apart with data_of,
// change the plain arrays and put it together again with build. The closed, periodic and rational
// marks live beside the spline in the handle, so code that replaces the spline must keep them in
// step itself.
void raise(int err) { throw acis_exception(err); }

Geom_BSplineCurve& geometry(bs3_curve c) {
  if (!c || c->curve.IsNull()) raise(KERNEL_BAD_ARGUMENT);
  return *c->curve;
}

Geom2d_BSplineCurve& geometry(bs2_curve c) {
  if (!c || c->curve.IsNull()) raise(KERNEL_BAD_ARGUMENT);
  return *c->curve;
}

// The caller owns the returned object. The rational mark may be set on a spline without weights,
// but a spline with weights is never marked non-rational; periodic implies closed.
template <class Def, class Handle>
static Def* wrap_def(Handle const& geometry, bool rational, bool closed, bool periodic) {
  Def* def = new Def;
  def->curve = geometry;
  def->rational = rational || geometry->IsRational();
  def->closed = closed || periodic;
  def->periodic = periodic;
  return def;
}

bs3_curve wrap(Handle(Geom_BSplineCurve) const& geometry, bool rational, bool closed, bool periodic) {
  return wrap_def<bs3_curve_def>(geometry, rational, closed, periodic);
}

bs2_curve wrap(Handle(Geom2d_BSplineCurve) const& geometry, bool rational, bool closed, bool periodic) {
  return wrap_def<bs2_curve_def>(geometry, rational, closed, periodic);
}

// Closed: the ends coincide within resfit; periodic: the unit end tangents
// agree within resabs as well.
template <class Def, class Point, class Vec>
static void mark_from_ends(Def* c) {
  auto const& g = *c->curve;
  Point p0, p1;
  Vec d0, d1;
  g.D1(g.FirstParameter(), p0, d0);
  g.D1(g.LastParameter(), p1, d1);
  c->closed = p0.Distance(p1) < fit_tol();
  c->periodic = false;
  // A zero end derivative has no direction to normalise, so such a curve can be closed but not
  // periodic.
  if (c->closed && d0.Magnitude() > 0.0 && d1.Magnitude() > 0.0) {
    c->periodic = (d0.Normalized() - d1.Normalized()).Magnitude() < abs_tol();
  }
}

void set_marks_from_ends(bs3_curve c) {
  geometry(c);
  guarded([&] { mark_from_ends<bs3_curve_def, gp_Pnt, gp_Vec>(c); });
}

void set_marks_from_ends(bs2_curve c) {
  geometry(c);
  guarded([&] { mark_from_ends<bs2_curve_def, gp_Pnt2d, gp_Vec2d>(c); });
}

// Wraps t by whole periods: on [1, 3], 3.5 gives 1.5 and 0.5 gives 2.5. A t already in range, the
// end value included, comes back unchanged, so last does not jump to first.
double evaluation_param(double t, double first, double last, bool periodic) {
  const double period = last - first;
  if (!periodic || !(period > 0.0) || (t >= first && t <= last) || !std::isfinite(t)) return t;
  double offset = std::fmod(t - first, period);
  // fmod keeps the sign of t - first, so values below the range need one more period.
  if (offset < 0.0) offset += period;
  return first + offset;
}

// On false, out may hold the runs gathered so far.
bool merge_knots(int count, double const* full, double tol, KnotRuns& out) {
  const double merge = usable_tol(tol);
  out.knots.clear();
  out.mults.clear();
  for (int i = 0; i < count; ++i) {
    const double k = full[i];
    if (!std::isfinite(k)) return false;
    if (!out.knots.empty()) {
      // Compared with the raw predecessor, not the run's knot, so a decrease inside a run is
      // caught too.
      if (k < full[i - 1]) return false;
      // Distance is measured from the first knot of the run, so close knots cannot chain: at a
      // merge distance of 0.1, 0, 0.06, 0.12 become 0 (twice) and 0.12.
      if (k - out.knots.back() < merge) {
        ++out.mults.back();
        continue;
      }
    }
    out.knots.push_back(k);
    out.mults.push_back(1);
  }
  return !out.knots.empty();
}

}  // namespace kernel_geom

namespace kernel_geom {

Geom_BSplineCurve& writable(bs3_curve c) {
  geometry(c);
  // Another handle shares the spline, so it is copied before editing. References taken earlier
  // from geometry(c) still point to the old one.
  if (c->curve->GetRefCount() > 1) c->curve = Handle(Geom_BSplineCurve)::DownCast(c->curve->Copy());
  return *c->curve;
}

SplineData data_of(Geom_BSplineCurve const& g, bool rational) {
  SplineData d;
  d.degree = g.Degree();
  for (int i = 1; i <= g.NbPoles(); ++i) {
    d.poles.push_back(g.Pole(i));
    if (rational) d.weights.push_back(g.Weight(i));
  }
  for (int i = 1; i <= g.NbKnots(); ++i) {
    d.knots.push_back(g.Knot(i));
    d.mults.push_back(g.Multiplicity(i));
  }
  return d;
}

// Poles must number the sum of the multiplicities less degree + 1: a cubic with multiplicities 4,
// 1, 4 needs 5. Empty weights select the non-rational form.
Handle(Geom_BSplineCurve) build(SplineData const& d) {
  const int n = static_cast<int>(d.poles.size());
  const int k = static_cast<int>(d.knots.size());
  TColgp_Array1OfPnt poles(1, n);
  TColStd_Array1OfReal knots(1, k);
  TColStd_Array1OfInteger mults(1, k);
  for (int i = 0; i < n; ++i) poles.SetValue(i + 1, d.poles[i]);
  for (int i = 0; i < k; ++i) {
    knots.SetValue(i + 1, d.knots[i]);
    mults.SetValue(i + 1, d.mults[i]);
  }
  if (d.weights.empty()) return new Geom_BSplineCurve(poles, knots, mults, d.degree);
  TColStd_Array1OfReal weights(1, n);
  for (int i = 0; i < n; ++i) weights.SetValue(i + 1, d.weights[i]);
  return new Geom_BSplineCurve(poles, weights, knots, mults, d.degree);
}

Handle(Geom_BSplineCurve) to_3d(Geom2d_BSplineCurve const& g) {
  TColgp_Array1OfPnt poles(1, g.NbPoles());
  for (int i = 1; i <= g.NbPoles(); ++i) poles.SetValue(i, gp_Pnt(g.Pole(i).X(), g.Pole(i).Y(), 0.0));
  if (g.IsRational()) return new Geom_BSplineCurve(poles, *g.Weights(), g.Knots(), g.Multiplicities(), g.Degree());
  return new Geom_BSplineCurve(poles, g.Knots(), g.Multiplicities(), g.Degree());
}

// Drops z without checking that it is 0.
Handle(Geom2d_BSplineCurve) to_2d(Geom_BSplineCurve const& g) {
  TColgp_Array1OfPnt2d poles(1, g.NbPoles());
  for (int i = 1; i <= g.NbPoles(); ++i) poles.SetValue(i, gp_Pnt2d(g.Pole(i).X(), g.Pole(i).Y()));
  if (g.IsRational()) return new Geom2d_BSplineCurve(poles, *g.Weights(), g.Knots(), g.Multiplicities(), g.Degree());
  return new Geom2d_BSplineCurve(poles, g.Knots(), g.Multiplicities(), g.Degree());
}

// Segment cuts at the ends of the parameter range, which raises the end knots to multiplicity
// degree + 1 (4 for a cubic). An already clamped curve skips it and keeps its poles and knots.
Handle(Geom_BSplineCurve) clamped_copy(Geom_BSplineCurve const& g) {
  Handle(Geom_BSplineCurve) copy = Handle(Geom_BSplineCurve)::DownCast(g.Copy());
  const int full = g.Degree() + 1;
  if (g.Multiplicity(g.FirstUKnotIndex()) < full || g.Multiplicity(g.LastUKnotIndex()) < full ||
      g.FirstUKnotIndex() != 1 || g.LastUKnotIndex() != g.NbKnots()) {
    copy->Segment(g.FirstParameter(), g.LastParameter());
  }
  return copy;
}

}  // namespace kernel_geom
