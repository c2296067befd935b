// The B-spline handles of the kernel: wrapping, checking, marks and knots,
// shared by the 3-D and the parameter-space curves.
#include <cmath>

#include "kernel_geom.h"

namespace kernel_geom {

void raise(int err) { throw acis_exception(err); }

Geom_BSplineCurve& geometry(bs3_curve c) {
  if (!c || c->curve.IsNull()) raise(KERNEL_BAD_ARGUMENT);
  return *c->curve;
}

Geom2d_BSplineCurve& geometry(bs2_curve c) {
  if (!c || c->curve.IsNull()) raise(KERNEL_BAD_ARGUMENT);
  return *c->curve;
}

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

double evaluation_param(double t, double first, double last, bool periodic) {
  const double period = last - first;
  if (!periodic || !(period > 0.0) || (t >= first && t <= last) || !std::isfinite(t)) return t;
  double offset = std::fmod(t - first, period);
  if (offset < 0.0) offset += period;
  return first + offset;
}

bool merge_knots(int count, double const* full, double tol, KnotRuns& out) {
  const double merge = usable_tol(tol);
  out.knots.clear();
  out.mults.clear();
  for (int i = 0; i < count; ++i) {
    const double k = full[i];
    if (!std::isfinite(k)) return false;
    if (!out.knots.empty()) {
      if (k < full[i - 1]) return false;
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
