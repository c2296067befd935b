// Kernel stand-in: 3-D B-spline curves.
//
// A bs3_curve is an opaque handle. Unless a function says otherwise its
// result is new (the caller deletes it with bs3_curve_delete, arrays with
// acis_discard) and its inputs are left unchanged. Failure is a null result
// or an acis_exception; a null curve handed in raises KERNEL_BAD_ARGUMENT.
//
// Knot vectors are full: n + degree + 1 values for n control points. Closed
// and periodic are marks on a clamped curve whose seam point is stored twice;
// evaluation outside the range wraps for a periodic curve and extrapolates
// the end span otherwise.
#pragma once

#include "kernel/base.h"
#include "kernel/kernel_fwd.h"
#include "kernel/values.h"

// ---- construction, extraction, life ---------------------------------------

/// Builds a curve of the given degree from n control points pts, weights wts
/// (read only when rational; a rational curve stays rational even with unit
/// weights) and the full knot vector of nknots values; knots closer than
/// knot_tol are merged. closed and periodic are marks (periodic implies
/// closed); point_tol is accepted for the callers' sake; dim must be 3.
/// Result: the new curve, or null, reading nothing beyond the counts given,
/// when degree < 1, n < degree + 1, nknots != n + degree + 1, the knots
/// decrease or span nothing, a weight is <= 0, a value is not finite or a
/// needed pointer is null.
bs3_curve bs3_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int n,
                                 position const* pts, double const* wts, double point_tol, int nknots,
                                 double const* knots, double knot_tol, int dim = 3);

/// Extracts curve c: dim (3), degree, rational flag, n control points pts,
/// weights wts (null when not rational) and the nknots full knots. The
/// arrays come from acis_allocate; the caller frees them with acis_discard.
/// Passed back to bs3_curve_from_ctrlpts they rebuild c bit for bit.
void bs3_curve_to_array(bs3_curve c, int& dim, int& degree, logical& rational, int& n, position*& pts, double*& wts,
                        int& nknots, double*& knots);

/// Deletes curve c and sets it to null; a null curve is ignored.
void bs3_curve_delete(bs3_curve& c);

/// A new, independent copy of c with its marks; the tolerance is unused.
bs3_curve bs3_curve_copy(bs3_curve c, double tol = 0.0);

// ---- marks -----------------------------------------------------------------

/// TRUE when c is rational (also with unit weights).
logical bs3_curve_rational(bs3_curve c);
/// TRUE when c carries the closed mark.
logical bs3_curve_closed(bs3_curve c);
/// TRUE when c carries the periodic mark.
logical bs3_curve_periodic(bs3_curve c);
/// Marks c closed (the periodic mark is kept).
void bs3_curve_set_closed(bs3_curve c);
/// Marks c periodic, and so closed.
void bs3_curve_set_periodic(bs3_curve c);
/// Clears both the closed and the periodic mark of c.
void bs3_curve_set_open(bs3_curve c);

// ---- queries and evaluation -----------------------------------------------

/// The parameter range of c.
interval bs3_curve_range(bs3_curve c);
/// The points of c at the start and at the end of its range.
position bs3_curve_start(bs3_curve c);
position bs3_curve_end(bs3_curve c);
/// Evaluates c at t: position p, and the first and second derivatives when
/// d1, d2 are not null. Outside the range a periodic curve wraps, any other
/// extrapolates its end span.
void bs3_curve_eval(double t, bs3_curve c, position& p, vector* d1 = nullptr, vector* d2 = nullptr);
/// The curvature vector κN of c at t (zero where the speed vanishes).
vector bs3_curve_curvature(double t, bs3_curve c);
/// The degree of c.
int bs3_curve_degree(bs3_curve c);
/// The number of control points of c (the seam point of a closed curve
/// counts twice).
int bs3_curve_num_ctlpts(bs3_curve c);
