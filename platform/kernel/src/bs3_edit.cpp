// 3-D B-spline curves: in-place edits of knots, control points, parameters
// and shape.
#include <TColStd_Array1OfReal.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

int bs3_curve_knot_mult(bs3_curve c, double knot, double tol) {
  Geom_BSplineCurve const& g = geometry(c);
  const double within = usable_tol(tol);
  int count = 0;
  for (int i = 1; i <= g.NbKnots(); ++i) {
    if (std::fabs(g.Knot(i) - knot) <= within) count += g.Multiplicity(i);
  }
  return count;
}

void bs3_curve_set_ctrlpt(bs3_curve c, int i, position const& p, double w) {
  Geom_BSplineCurve& g = writable(c);
  if (i < 0 || i >= g.NbPoles() || !(w > 0.0) || !std::isfinite(w) || !finite_position(p)) raise(KERNEL_BAD_ARGUMENT);
  guarded([&] {
    g.SetPole(i + 1, to_gp(p));
    if (w != 1.0 || g.IsRational()) g.SetWeight(i + 1, w);
  });
  if (w != 1.0) c->rational = true;
}

int bs3_curve_add_knot(bs3_curve c, double t, int mult, double tol) {
  Geom_BSplineCurve& g = writable(c);
  const double within = usable_tol(tol);
  if (!(t >= g.FirstParameter() - within && t <= g.LastParameter() + within)) raise(KERNEL_BAD_ARGUMENT);
  const int reached = bs3_curve_knot_mult(c, t, within);
  // Inside the range a knot carries at most the degree; the end knots are
  // already full.
  const int target = std::min(mult, g.Degree());
  if (reached >= target) return reached;
  guarded([&] { g.InsertKnot(t, target, within, Standard_False); });
  return bs3_curve_knot_mult(c, t, within);
}

void bs3_curve_reparam(double a, double b, bs3_curve c) {
  Geom_BSplineCurve& g = writable(c);
  if (!(a < b) || !std::isfinite(b - a)) raise(KERNEL_BAD_ARGUMENT);
  const double first = g.FirstParameter();
  const double last = g.LastParameter();
  const double scale = (b - a) / (last - first);
  TColStd_Array1OfReal knots(1, g.NbKnots());
  for (int i = 1; i <= g.NbKnots(); ++i) {
    const double k = g.Knot(i);
    // The ends map exactly; interior knots linearly.
    knots.SetValue(i, k == first ? a : (k == last ? b : a + (k - first) * scale));
  }
  guarded([&] { g.SetKnots(knots); });
}

void bs3_curve_reverse(bs3_curve c) {
  // Own reversal rather than Open CASCADE's, which keeps [a, b]: poles and
  // weights run backwards, knots are negated and reversed, so the range
  // becomes [−b, −a] exactly and reversing twice is the identity.
  SplineData d = data_of(geometry(c), c->rational);
  std::reverse(d.poles.begin(), d.poles.end());
  std::reverse(d.weights.begin(), d.weights.end());
  std::reverse(d.knots.begin(), d.knots.end());
  std::reverse(d.mults.begin(), d.mults.end());
  for (double& k : d.knots) k = -k;
  c->curve = guarded([&] { return build(d); });
}

void bs3_curve_trans(bs3_curve c, transf const& t) {
  Geom_BSplineCurve& g = writable(c);
  // Every pole is mapped before any is written, so that a map giving a
  // point that is not finite (a NaN entry, an overflow) changes nothing.
  std::vector<position> moved;
  for (int i = 1; i <= g.NbPoles(); ++i) {
    moved.push_back(from_gp(g.Pole(i)) * t);
    if (!finite_position(moved.back())) raise(KERNEL_BAD_ARGUMENT);
  }
  guarded([&] {
    for (int i = 1; i <= g.NbPoles(); ++i) g.SetPole(i, to_gp(moved[i - 1]));
  });
}

logical bs3_curve_modify(bs3_curve c, position const& p, unit_vector const& dir, double t) {
  Geom_BSplineCurve const& g = geometry(c);
  if (is_zero(dir) || !finite_position(p) || !std::isfinite(t)) return FALSE;
  gp_Pnt old;
  gp_Vec speed;
  guarded([&] { g.D1(t, old, speed); });
  const gp_Vec tangent = to_gp_vec(dir) * speed.Magnitude();
  // Work on a copy so that a refused change leaves the curve as it was.
  Handle(Geom_BSplineCurve) work;
  int status = 1;
  try {
    work = Handle(Geom_BSplineCurve)::DownCast(g.Copy());
    // The end points stay (condition 0); their tangents may turn.
    work->MovePointAndTangent(t, to_gp(p), tangent, abs_tol(), 0, 0, status);
  } catch (Standard_Failure const&) {
    status = 1;
  }
  if (status != 0) return FALSE;
  c->curve = work;
  return TRUE;
}
