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
#include "kernel/intersect.h"  // bs3_curve_bs3_curve_int, declared with its records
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

// ---- knots and control points (in place) -----------------------------------

/// The number of entries of c's full knot vector within tol of knot.
int bs3_curve_knot_mult(bs3_curve c, double knot, double tol);

/// Moves control point i (0-based) of c to p with weight w (> 0). A weight
/// other than 1 makes c rational; the rational flag is never cleared.
/// Raises KERNEL_BAD_ARGUMENT for an index outside the curve, a bad weight
/// or a point that is not finite; c is then unchanged.
void bs3_curve_set_ctrlpt(bs3_curve c, int i, position const& p, double w);

/// Inserts the knot t into c, keeping its shape, until its multiplicity
/// reaches mult (at most the degree inside the range); knots within tol of t
/// are t. A knot already at mult or more is left alone; a new knot of
/// multiplicity 1 adds one control point. Result: the multiplicity reached.
/// Raises KERNEL_BAD_ARGUMENT for t outside the range.
int bs3_curve_add_knot(bs3_curve c, double t, int mult, double tol);

/// Maps the parameters of c linearly onto [a, b] (a < b), in place. Raises
/// KERNEL_BAD_ARGUMENT, c unchanged, when b − a is not a finite positive length.
void bs3_curve_reparam(double a, double b, bs3_curve c);

/// Reverses c in place: a range [a, b] becomes [−b, −a] and the reversed
/// curve at −t is the old curve at t.
void bs3_curve_reverse(bs3_curve c);

/// Applies the transform t to c in place (mirrors and shears included).
/// Raises KERNEL_BAD_ARGUMENT, c unchanged, when a mapped control point is
/// not finite (a transform with a NaN entry, an overflow).
void bs3_curve_trans(bs3_curve c, transf const& t);

/// Changes c in place so that it passes through p at parameter t with
/// tangent direction dir and the speed it had there; the end points stay.
/// Result: TRUE when the change was made, FALSE when c is left as it was
/// (also for a point or parameter that is not finite).
logical bs3_curve_modify(bs3_curve c, position const& p, unit_vector const& dir, double t);

// ---- pieces, joins, compatibility -----------------------------------------

/// Splits c at t: returns the piece before t and leaves the piece after t in
/// c. t at or before the start: null, c unchanged; t at or after the end: the
/// whole curve is returned and c becomes null. A t that is not finite
/// raises KERNEL_BAD_ARGUMENT. The trailing arguments are accepted for the
/// callers' sake and unused.
bs3_curve bs3_curve_split(bs3_curve& c, double t, position const& split_pt = position(),
                          vector const& split_dir = vector(), bs3_curve after = nullptr);

/// The piece of c over r, achieved set to 0. Null when r is empty or leaves
/// the range by more than the knot tolerance. fit_tol and the last argument
/// are unused.
bs3_curve bs3_curve_subset(bs3_curve c, interval const& r, double fit_tol, double& achieved,
                           bs3_curve unused = nullptr);

/// Joins b after a when the end of a and the start of b coincide within
/// resfit; b follows a's range. On success both inputs are consumed and the
/// joined curve is returned; on failure the result is null and both inputs
/// stay the caller's.
bs3_curve bs3_curve_join(bs3_curve a, bs3_curve b);

/// Joins a and b at whichever end control points coincide within resfit,
/// tried in this order and keeping a's direction and range: end(a)–start(b)
/// appends b; end(a)–end(b) appends b reversed; start(a)–end(b) puts b before
/// a; start(a)–start(b) puts b reversed before a. The degree is raised to the
/// larger, the junction knot has multiplicity degree. On success both inputs
/// are consumed; on failure the result is null and both stay the caller's.
bs3_curve bs3_curve_connect(bs3_curve a, bs3_curve b);

/// Makes a and b compatible in place: b mapped linearly onto a's range, both
/// of one degree and with one full knot vector, shapes kept.
void bs3_curve_compat(bs3_curve a, bs3_curve b);

// ---- interpolation and approximation --------------------------------------

/// The clamped cubic through pts[k] at params[k] (k < n, params strictly
/// increasing; exactly n values are read), knots [p0 ×4, p1 … p(n−2),
/// p(n−1) ×4] and n + 2 control points. A nonzero end vector is the first
/// derivative there; a zero one makes a free end (zero second derivative).
/// Raises KERNEL_BAD_ARGUMENT for n < 2, null arrays, parameters that do
/// not increase, or points or end vectors that are not finite.
bs3_curve bs3_curve_interp_knots(int n, position const* pts, double const* params, vector const& d_start,
                                 vector const& d_end);

/// A cubic on [0, 1] through n points at chord-length parameters. A nonzero
/// end direction fixes the end tangent, with magnitude the total chord
/// length; a zero one is a free end (two points, both free: the straight
/// segment). achieved is set to 0; fit_tol is unused. Raises
/// KERNEL_BAD_ARGUMENT for n < 2 or consecutive points that coincide.
bs3_curve bs3_curve_interp(int n, position const* pts, unit_vector const& start_dir, unit_vector const& end_dir,
                           double fit_tol, double& achieved);

/// The piecewise cubic Hermite curve through pts[k] with first derivative
/// derivs[k] at params[k] (n >= 2, params increasing): for two points the
/// exact cubic segment. Raises KERNEL_BAD_ARGUMENT for n < 2, null arrays,
/// parameters that do not increase, or points or derivatives that are not
/// finite, and KERNEL_CONSTRUCTION_FAILED when a control point overflows.
bs3_curve bs3_curve_hermite_interp(int n, position const* pts, vector const* derivs, double const* params);

/// A B-spline of curve c over [t0, t1]: an intcurve's own subset, a straight
/// line exactly, any other curve approximated within tol (achieved: the
/// error reached).
bs3_curve bs3_curve_make_cur(curve const& c, double t0, double t1, double tol, double& achieved);

/// A non-rational cubic within tol of c over its range.
bs3_curve bs3_curve_cub_fit_to_conic(bs3_curve c, double tol);

/// A box enclosing c (its control polygon's box; tol is unused).
box bs3_curve_box(bs3_curve c, double tol = 0.0);

// ---- analysis ----------------------------------------------------------------

/// An irregularity of a curve: its parameter and kind (1: a tangent break).
struct bs3_irregularity {
  double par;
  int kind;
};

/// Lists the irregularities of c up to level (only level 1, the tangent
/// breaks, is offered: interior knots of multiplicity >= degree where the
/// unit tangents on the two sides differ by more than resabs), by increasing
/// parameter. list comes from acis_allocate (null when count is 0); the
/// caller frees it with acis_discard. Other levels raise
/// KERNEL_NOT_SUPPORTED.
void bs3_curve_check_smoothness(bs3_curve c, bs3_irregularity*& list, int& count, int level = 1);

/// Judges c's control polygon within tol: 1 when planar (unit normal
/// written), −1 when straight or a point (normal untouched), 0 otherwise.
int bs3_curve_planar(bs3_curve c, vector& normal, double tol);

/// The points Q = c(t) other than p whose tangent line passes through p as
/// seen along dir, ((Q − p) × c′(t)) · dir = 0, by increasing t: at most max
/// of them are written to out and counted in count. Result: 1 when one
/// exists, else 0. A zero dir, a p that is not finite or a null out with
/// room asked for raises KERNEL_BAD_ARGUMENT.
int bs3_curve_line_tan_pt_crv(position const& p, bs3_curve c, unit_vector const& dir, int max, int& count,
                              position* out);

/// A fillet between c1 and c2 in the plane of normal: the centre X lies
/// off1 from c1 on the side where c2(t2) lies and off2 from c2 on the side
/// where c1(t1) lies, found by Newton's method from the start values t1, t2,
/// which come back as the feet of X. Result: the rational quadratic from
/// foot 1 over the meeting point of the two tangent lines to foot 2 (a
/// circular arc when off1 = off2), or null when no such X is found.
bs3_curve bs3_curve_fillet_curves(bs3_curve c1, double off1, double& t1, bs3_curve c2, double off2, double& t2,
                                  unit_vector const& normal);

// ---- measures ----------------------------------------------------------------

/// Linearises c from t0 to t1 into the caller's buffers of max (>= 2)
/// entries: count points pts at parameters params, the first at t0, the last
/// at t1, each chord within tol of the curve when max allows.
void bs3_curve_facet(bs3_curve c, double t0, double t1, double tol, int max, int& count, position* pts,
                     double* params);

/// TRUE when p lies within tol of c, searched from guess; found receives the
/// parameter of the nearest point found. A p or guess that is not finite
/// raises KERNEL_BAD_ARGUMENT.
logical bs3_curve_testpt(position const& p, double tol, bs3_curve c, double guess, double* found = nullptr);

/// The parameter of the point of c nearest p, ends included; among equally
/// near points the one nearest guess. A p or guess that is not finite
/// raises KERNEL_BAD_ARGUMENT.
double bs3_curve_invert(position const& p, double tol, bs3_curve c, double const* guess = nullptr);

/// The arc length of c over r (the whole range when r is unset), to 1e-10
/// relative. A range with an end that is not finite raises
/// KERNEL_BAD_ARGUMENT; a speed beyond the largest double raises
/// KERNEL_NO_SOLUTION.
double bs3_curve_length(bs3_curve c, interval const& r, logical approx = FALSE);

/// The parameter at signed arc length len from datum; beyond the ends the
/// curve is continued at its end speed (KERNEL_NO_SOLUTION where that is
/// 0 or the speed overflows).
double bs3_curve_length_param(bs3_curve c, double datum, double len);

/// A new parameter-space curve (x, y) of c, z dropped, with c's marks.
bs2_curve bs3_curve_to_bs2_curve(bs3_curve c);
