// A B-spline from any curve equation over a parameter interval.
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <cmath>

#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "kernel_curve.h"
#include "kernel_geom.h"

namespace {
bs3_curve exact_segment(straight const& line, double t0, double t1) {
  const position pts[2] = {line.eval_position(t0), line.eval_position(t1)};
  // Each end knot is doubled, as degree 1 needs for the segment to start and end on its two
  // points, and the parameter runs from t0 to t1 as it does on the line.
  const double knots[4] = {t0, t0, t1, t1};
  return bs3_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, resabs, 4, knots, bs3_curve_knottol());
}

// Approximation within tol on the curve's own parameter (the curves that
// reach it, ellipses, share their parameter with their basis).
bs3_curve approximation(curve const& c, double t0, double t1, double tol, double& achieved) {
  return kernel_geom::guarded([&] {
    Handle(GeomAdaptor_Curve) adaptor =
        new GeomAdaptor_Curve(kernel_geom::basis_handle(c), c.basis_param(t0), c.basis_param(t1));
    GeomConvert_ApproxCurve approx(adaptor, kernel_detail::usable_tol(tol), GeomAbs_C2, 200, 8);
    if (!approx.HasResult()) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
    Handle(Geom_BSplineCurve) result = approx.Curve();
    // HasResult asks for a curve, not for one within tol, so the reported error is how a caller
    // learns what the fit reached.
    achieved = approx.MaxError();
    bs3_curve made = kernel_geom::wrap(result, result->IsRational(), false, false);
    kernel_geom::set_marks_from_ends(made);
    return made;
  });
}
}  // namespace

bs3_curve bs3_curve_make_cur(curve const& c, double t0, double t1, double tol, double& achieved) {
  achieved = 0.0;
  // Written as a negation so that a NaN bound is refused along with an empty or reversed interval.
  if (!(t1 > t0)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  if (auto const* ic = dynamic_cast<intcurve const*>(&c)) {
    const interval r = ic->param_range();
    const double knotTol = bs3_curve_knottol();
    // An interval that matches the whole range to within the knot tolerance takes a plain copy,
    // and achieved stays 0. Otherwise a sliver of a span could be cut at an end.
    if (std::abs(r.start_pt() - t0) <= knotTol && std::abs(r.end_pt() - t1) <= knotTol)
      return bs3_curve_copy(ic->cur());
    return bs3_curve_subset(ic->cur(), interval(t0, t1), tol, achieved);
  }
  if (auto const* line = dynamic_cast<straight const*>(&c)) return exact_segment(*line, t0, t1);
  return approximation(c, t0, t1, tol, achieved);
}
