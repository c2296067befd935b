// 3-D B-spline curves: construction, extraction, marks and evaluation.
#include <TColStd_Array1OfReal.hxx>
#include <cmath>

#include "kernel/bs3_curve.h"
#include "kernel_eval.h"
#include "kernel_geom.h"

using namespace kernel_geom;

// Counts, pointers, points and weights are checked before anything is built
// from them; nothing is read beyond the counts given.
static bool consistent_data(int degree, logical rational, int n, position const* pts, double const* wts, int nknots,
                            double const* knots) {
  // A curve of degree d needs at least d + 1 control points, so a cubic needs four.
  if (degree < 1 || degree > Geom_BSplineCurve::MaxDegree() || n < degree + 1) return false;
  // The knots are counted with repeats: a cubic with 4 points needs 4 + 3 + 1 = 8. The sum is
  // taken in long long so that a huge n cannot overflow int.
  if (static_cast<long long>(nknots) != static_cast<long long>(n) + degree + 1) return false;
  if (!pts || !knots || (rational && !wts)) return false;
  for (int i = 0; i < n; ++i) {
    if (!finite_position(pts[i])) return false;
    // Negating the whole test also refuses a NaN weight, for which every comparison is false.
    if (rational && !(wts[i] > 0.0 && std::isfinite(wts[i]))) return false;
  }
  return true;
}

// Shared by the 3-D and the parameter-space constructors; flat drops the z of the points for the
// latter. A null handle reports data that give no curve, and callers must test for it before
// wrapping.
Handle(Geom_BSplineCurve) kernel_geom::build_from_ctrlpts(int degree, logical rational, int n, position const* pts,
                                                     double const* wts, int nknots, double const* knots,
                                                     double knot_tol, bool flat) {
  if (!consistent_data(degree, rational, n, pts, wts, nknots, knots)) return nullptr;
  KnotRuns runs;
  // A single distinct knot bounds no span, so at least two must remain after merging.
  if (!merge_knots(nknots, knots, knot_tol, runs) || runs.knots.size() < 2) return nullptr;
  SplineData data;
  data.degree = degree;
  for (int i = 0; i < n; ++i) data.poles.emplace_back(pts[i].x(), pts[i].y(), flat ? 0.0 : pts[i].z());
  // For a non-rational curve the weights stay empty, even if the caller passed some.
  if (rational) data.weights.assign(wts, wts + n);
  data.knots = runs.knots;
  data.mults = runs.mults;
  try {
    // Knots that leave the curve no span of its own (a range of one
    // parameter) give no curve either.
    Handle(Geom_BSplineCurve) curve = build(data);
    return curve->LastParameter() > curve->FirstParameter() ? curve : nullptr;
  } catch (Standard_Failure const&) {
    // Multiplicities the geometry cannot carry (an interior knot above the
    // degree): inconsistent data, no curve.
    return nullptr;
  }
}

bs3_curve bs3_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int n,
                                 position const* pts, double const* wts, double /*point_tol*/, int nknots,
                                 double const* knots, double knot_tol, int dim) {
  if (dim != 3) return nullptr;
  Handle(Geom_BSplineCurve) geometry = build_from_ctrlpts(degree, rational, n, pts, wts, nknots, knots, knot_tol, false);
  if (geometry.IsNull()) return nullptr;
  // The closed and periodic marks are taken from the caller as given; they are not worked out from
  // the points here.
  return wrap(geometry, rational != FALSE, closed != FALSE, periodic != FALSE);
}

// The arrays pass to the caller. The knots come out flat, each repeated by its multiplicity, in
// the layout that bs3_curve_from_ctrlpts takes.
void bs3_curve_to_array(bs3_curve c, int& dim, int& degree, logical& rational, int& n, position*& pts, double*& wts,
                        int& nknots, double*& knots) {
  Geom_BSplineCurve const& g = geometry(c);
  const int count = g.NbPoles();
  const int knotCount = count + g.Degree() + 1;
  // The arrays stay in these holders while the geometry is read. The output arguments are assigned
  // only afterwards, so an exception from the reading leaves them untouched.
  KernelArray<position> points(count);
  KernelArray<double> knotArray(knotCount);
  KernelArray<double> weights(c->rational ? count : 0);
  guarded([&] {
    for (int i = 0; i < count; ++i) {
      // Poles, weights and the knot sequence count from 1 in Open CASCADE, the output arrays from
      // 0.
      points[i] = from_gp(g.Pole(i + 1));
      if (c->rational) weights[i] = g.Weight(i + 1);
    }
    TColStd_Array1OfReal sequence(1, knotCount);
    g.KnotSequence(sequence);
    for (int i = 0; i < knotCount; ++i) knotArray[i] = sequence.Value(i + 1);
  });
  dim = 3;
  degree = g.Degree();
  rational = c->rational ? TRUE : FALSE;
  n = count;
  nknots = knotCount;
  pts = points.release();
  knots = knotArray.release();
  // A null wts goes with rational being FALSE, so callers must check before reading weights.
  wts = c->rational ? weights.release() : nullptr;
}

void bs3_curve_delete(bs3_curve& c) {
  delete c;
  c = nullptr;
}

bs3_curve bs3_curve_copy(bs3_curve c, double /*tol*/) {
  Geom_BSplineCurve const& g = geometry(c);
  // The geometry itself is duplicated, so the new curve does not share its handle with c.
  Handle(Geom_BSplineCurve) copy = guarded([&] { return Handle(Geom_BSplineCurve)::DownCast(g.Copy()); });
  return wrap(copy, c->rational, c->closed, c->periodic);
}

logical bs3_curve_rational(bs3_curve c) { return (geometry(c), c->rational) ? TRUE : FALSE; }
logical bs3_curve_closed(bs3_curve c) { return (geometry(c), c->closed) ? TRUE : FALSE; }
logical bs3_curve_periodic(bs3_curve c) { return (geometry(c), c->periodic) ? TRUE : FALSE; }

void bs3_curve_set_closed(bs3_curve c) {
  geometry(c);
  c->closed = true;
}

void bs3_curve_set_periodic(bs3_curve c) {
  geometry(c);
  // Periodic implies closed. The periodic mark is also handed to the evaluator by bs3_curve_eval,
  // so setting it is more than a label.
  c->closed = true;
  c->periodic = true;
}

void bs3_curve_set_open(bs3_curve c) {
  geometry(c);
  // Both marks are cleared, since a curve left periodic but not closed would break the rule kept
  // by bs3_curve_set_periodic.
  c->closed = false;
  c->periodic = false;
}

interval bs3_curve_range(bs3_curve c) {
  Geom_BSplineCurve const& g = geometry(c);
  return interval(g.FirstParameter(), g.LastParameter());
}

position bs3_curve_start(bs3_curve c) { return guarded([&] { return from_gp(geometry(c).StartPoint()); }); }

position bs3_curve_end(bs3_curve c) { return guarded([&] { return from_gp(geometry(c).EndPoint()); }); }

void bs3_curve_eval(double t, bs3_curve c, position& p, vector* d1, vector* d2) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!std::isfinite(t)) raise(KERNEL_BAD_ARGUMENT);
  gp_XYZ out[3];
  // The highest derivative wanted sets the order: d2 without d1 still asks for order 2, and out
  // has room for the point and both derivatives.
  bspline_eval_marked(g, c->periodic, t, d2 ? 2 : d1 ? 1 : 0, out);
  p = position(out[0].X(), out[0].Y(), out[0].Z());
  if (d1) *d1 = vector(out[1].X(), out[1].Y(), out[1].Z());
  if (d2) *d2 = vector(out[2].X(), out[2].Y(), out[2].Z());
}

vector bs3_curve_curvature(double t, bs3_curve c) {
  position p;
  vector d1, d2;
  bs3_curve_eval(t, c, p, &d1, &d2);
  const double speedSq = d1.len_sq();
  // Where the curve has no speed the formula would divide by zero, so the zero vector is returned;
  // the negated test catches a NaN as well.
  if (!(speedSq > 0.0)) return {};
  // κN = (C' × C'') × C' / |C'|⁴
  return ((d1 * d2) * d1) / (speedSq * speedSq);
}

int bs3_curve_degree(bs3_curve c) { return geometry(c).Degree(); }

int bs3_curve_num_ctlpts(bs3_curve c) { return geometry(c).NbPoles(); }
