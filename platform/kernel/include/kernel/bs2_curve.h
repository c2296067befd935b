// Kernel stand-in: parameter-space B-spline curves (x is u, y is v).
//
// The conventions of bs3_curve.h hold: results are new, inputs unchanged
// unless stated, failure a null result or an acis_exception.
#pragma once

#include "kernel/base.h"
#include "kernel/kernel_fwd.h"
#include "kernel/values.h"

// ---- construction, extraction, life ---------------------------------------

/// Builds a parameter-space curve as bs3_curve_from_ctrlpts does (the z of
/// the points is ignored). Result: the new curve, or null on inconsistent
/// data, reading nothing beyond the counts given.
bs2_curve bs2_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int n,
                                 position const* pts, double const* wts, double point_tol, int nknots,
                                 double const* knots, double knot_tol);

/// Extracts c as bs3_curve_to_array does, with dim 2 and points (u, v, 0).
void bs2_curve_to_array(bs2_curve c, int& dim, int& degree, logical& rational, int& n, position*& pts, double*& wts,
                        int& nknots, double*& knots);

/// Deletes c and sets it to null; a null curve is ignored.
void bs2_curve_delete(bs2_curve& c);

/// A new, independent copy of c with its marks.
bs2_curve bs2_curve_copy(bs2_curve c);

// ---- marks and queries -------------------------------------------------------

/// TRUE when c carries the closed (periodic) mark.
logical bs2_curve_closed(bs2_curve c);
logical bs2_curve_periodic(bs2_curve c);
/// Marks c closed; marks c periodic, and so closed.
void bs2_curve_set_closed(bs2_curve c);
void bs2_curve_set_periodic(bs2_curve c);

/// The parameter range of c.
interval bs2_curve_range(bs2_curve c);

/// Evaluates c at t: the point uv and the first nderiv (0 to 3) derivatives
/// into derivs. Outside the range a periodic curve wraps, any other
/// extrapolates its end span.
void bs2_curve_evaluate(double t, bs2_curve c, par_pos& uv, par_vec* derivs = nullptr, int nderiv = 0);
/// Evaluates c at t: the point uv, and the first and second derivatives when
/// d1, d2 are not null.
void bs2_curve_eval(double t, bs2_curve c, par_pos& uv, par_vec* d1 = nullptr, par_vec* d2 = nullptr);
/// The point of c at t.
par_pos bs2_curve_position(double t, bs2_curve c);

/// The box of c's control polygon, which encloses the curve (tol unused).
par_box bs2_curve_box(bs2_curve c, double tol = 0.0);

// ---- edits and pieces ----------------------------------------------------------

/// Reverses c in place: [a, b] becomes [−b, −a], the new curve at −t is the
/// old one at t.
void bs2_curve_reverse(bs2_curve c);

/// Splits c at t as bs3_curve_split does: returns the piece before t and
/// leaves the piece after t in c (null and c unchanged at or before the
/// start; the whole curve, c null, at or after the end).
bs2_curve bs2_curve_split(bs2_curve& c, double t, par_pos const& split_pt = par_pos(),
                          par_vec const& split_dir = par_vec(), bs2_curve after = nullptr);

/// The piece of c over r; null when r is empty or not inside the range
/// (within the knot tolerance). tol is unused.
bs2_curve bs2_curve_subset(bs2_curve c, interval const& r, double tol = 0.0);

/// Joins b after a when end(a) = start(b) within resfit; on success both are
/// consumed, on failure the result is null and both stay the caller's.
bs2_curve bs2_curve_join(bs2_curve a, bs2_curve b);

/// A cubic through n points at chord-length parameters on [0, 1]; a zero end
/// tangent is a free end, a nonzero one gives the direction there.
/// achieved is set to 0; fit_tol is unused.
bs2_curve bs2_curve_interp(int n, par_pos const* pts, par_vec const& start_tan, par_vec const& end_tan,
                           double fit_tol, double& achieved);

/// Applies t to c in place as a map of (u, v, 0), dropping z.
void bs2_curve_trans(bs2_curve c, transf const& t);

/// A new 3-D curve (u, v, 0) with c's marks.
bs3_curve bs2_curve_to_bs3_curve(bs2_curve c);
