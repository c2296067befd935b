// Parameter-space B-spline curves: construction, extraction, marks,
// evaluation and the exact conversions to and from 3-D curves (z = 0).
#include <cmath>
#include <memory>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel_eval.h"
#include "kernel_geom.h"

using namespace kernel_geom;

// The curve is built by the same routine as 3-D curves, with z forced to 0 by the last argument,
// and then converted to 2-D. Inconsistent data gives null, not an exception.
bs2_curve bs2_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int n,
                                 position const* pts, double const* wts, double /*point_tol*/, int nknots,
                                 double const* knots, double knot_tol) {
  Handle(Geom_BSplineCurve) flat = build_from_ctrlpts(degree, rational, n, pts, wts, nknots, knots, knot_tol, true);
  if (flat.IsNull()) return nullptr;
  return wrap(guarded([&] { return to_2d(*flat); }), rational != FALSE, closed != FALSE, periodic != FALSE);
}

bs3_curve bs2_curve_to_bs3_curve(bs2_curve c) {
  Geom2d_BSplineCurve const& g = geometry(c);
  return wrap(guarded([&] { return to_3d(g); }), c->rational, c->closed, c->periodic);
}

bs2_curve bs3_curve_to_bs2_curve(bs3_curve c) {
  Geom_BSplineCurve const& g = geometry(c);
  return wrap(guarded([&] { return to_2d(g); }), c->rational, c->closed, c->periodic);
}

// Reads the arrays from a temporary 3-D twin. The points are therefore full positions with z = 0,
// and only dim is corrected to 2.
void bs2_curve_to_array(bs2_curve c, int& dim, int& degree, logical& rational, int& n, position*& pts, double*& wts,
                        int& nknots, double*& knots) {
  std::unique_ptr<bs3_curve_def> lifted(bs2_curve_to_bs3_curve(c));
  bs3_curve_to_array(lifted.get(), dim, degree, rational, n, pts, wts, nknots, knots);
  dim = 2;
}

void bs2_curve_delete(bs2_curve& c) {
  delete c;
  c = nullptr;
}

bs2_curve bs2_curve_copy(bs2_curve c) {
  Geom2d_BSplineCurve const& g = geometry(c);
  // Copy returns a handle to the geometry base class, hence the downcast.
  Handle(Geom2d_BSplineCurve) copy = guarded([&] { return Handle(Geom2d_BSplineCurve)::DownCast(g.Copy()); });
  return wrap(copy, c->rational, c->closed, c->periodic);
}

// The comma operator runs geometry(c) first and drops its result; the answer is the stored mark,
// not a comparison of the end points.
logical bs2_curve_closed(bs2_curve c) { return (geometry(c), c->closed) ? TRUE : FALSE; }
logical bs2_curve_periodic(bs2_curve c) { return (geometry(c), c->periodic) ? TRUE : FALSE; }

void bs2_curve_set_closed(bs2_curve c) {
  geometry(c);
  c->closed = true;
}

void bs2_curve_set_periodic(bs2_curve c) {
  geometry(c);
  // A periodic curve also counts as closed, so both marks are set together.
  c->closed = true;
  c->periodic = true;
}

interval bs2_curve_range(bs2_curve c) {
  Geom2d_BSplineCurve const& g = geometry(c);
  return interval(g.FirstParameter(), g.LastParameter());
}

void bs2_curve_evaluate(double t, bs2_curve c, par_pos& uv, par_vec* derivs, int nderiv) {
  Geom2d_BSplineCurve const& g = geometry(c);
  // The limit of 3 matches out, which has room for the point and three derivatives. A null derivs
  // is accepted only when no derivatives are asked for.
  if (!std::isfinite(t) || nderiv < 0 || nderiv > 3 || (nderiv > 0 && !derivs)) raise(KERNEL_BAD_ARGUMENT);
  gp_XY out[4];
  bspline_eval_marked(g, c->periodic, t, nderiv, out);
  uv = par_pos(out[0].X(), out[0].Y());
  // Slot 0 of out is the point, so derivs[k] receives derivative k + 1.
  for (int k = 0; k < nderiv; ++k) derivs[k] = par_vec(out[k + 1].X(), out[k + 1].Y());
}

void bs2_curve_eval(double t, bs2_curve c, par_pos& uv, par_vec* d1, par_vec* d2) {
  par_vec derivs[2];
  // Asking for d2 alone still computes the first derivative, which stays in the local array.
  const int wanted = d2 ? 2 : (d1 ? 1 : 0);
  bs2_curve_evaluate(t, c, uv, derivs, wanted);
  if (d1) *d1 = derivs[0];
  if (d2) *d2 = derivs[1];
}

par_pos bs2_curve_position(double t, bs2_curve c) {
  par_pos uv;
  bs2_curve_evaluate(t, c, uv);
  return uv;
}

par_box bs2_curve_box(bs2_curve c, double /*tol*/) {
  // The convex hull property: the control polygon encloses the curve.
  std::unique_ptr<bs3_curve_def> lifted(bs2_curve_to_bs3_curve(c));
  // The box may be larger than the curve: a quadratic with control points (0,0), (1,2), (2,0),
  // equal weights and a single span reaches only v = 1, yet the box goes up to v = 2.
  const box b = bs3_curve_box(lifted.get());
  return {interval(b.low().x(), b.high().x()), interval(b.low().y(), b.high().y())};
}
