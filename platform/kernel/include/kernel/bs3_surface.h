// Kernel stand-in: 3-D B-spline surfaces and the iso-lines of surfaces.
//
// A bs3_surface is an opaque handle. Unless a function says otherwise its
// result is new (the caller deletes it with bs3_surface_delete, arrays with
// acis_discard) and its inputs are left unchanged. Failure is a null result
// or an acis_exception; a null surface handed in raises KERNEL_BAD_ARGUMENT.
//
// Control nets are row-major: the point of row i (the u index) and column j
// (the v index) of an nu × nv net stands at i × nv + j, weights likewise.
// Knot vectors are full: n + degree + 1 values per direction.
//
// Forms (0 open, 1 closed, 2 periodic) and poles (0 none, 1 at the low end
// of the range, 2 at the high end, 3 at both) are marks kept beside the
// geometry; periodic implies closed. Evaluation outside the range wraps in
// a periodic-marked direction and extrapolates the boundary span in any
// other. Constructions from points or curves set the marks from the net:
// closed where the boundary rows coincide within resfit, periodic where the
// seam's cross derivatives also agree as unit vectors within resabs, a pole
// where a boundary row collapses within resfit.
#pragma once

#include "kernel/base.h"
#include "kernel/kernel_fwd.h"
#include "kernel/values.h"

class straight;

// ---- construction, extraction, life ---------------------------------------

/// Builds a surface of degrees deg_u × deg_v from the nu × nv row-major net
/// pts, weights wts (read when rat_u or rat_v is set; the surface then stays
/// rational also with unit weights) and the full knot vectors ku (nku
/// values) and kv (nkv values); knots closer than knot_tol are merged. The
/// forms and poles are kept as marks; point_tol is accepted for the callers'
/// sake. Result: the new surface, or null, reading nothing beyond the counts
/// given, when a degree is < 1, a count is below degree + 1, a knot count is
/// not n + degree + 1, knots decrease or span nothing, a weight is <= 0, a
/// value is not finite, a form lies outside 0–2, a pole outside 0–3 or a
/// needed pointer is null.
bs3_surface bs3_surface_from_ctrlpts(int deg_u, logical rat_u, int form_u, int pole_u, int nu, int deg_v, logical rat_v,
                                     int form_v, int pole_v, int nv, position const* pts, double const* wts,
                                     double point_tol, int nku, double const* ku, int nkv, double const* kv,
                                     double knot_tol);

/// Extracts s: dim (3), the rational flags, forms and poles, the counts nu
/// and nv, the row-major net pts, the weights wts (null when rational in
/// neither direction), the degrees and the full knot vectors. The arrays
/// come from acis_allocate; the caller frees them with acis_discard. Passed
/// back to bs3_surface_from_ctrlpts they rebuild s bit for bit.
void bs3_surface_to_array(bs3_surface s, int& dim, logical& rat_u, logical& rat_v, int& form_u, int& form_v,
                          int& pole_u, int& pole_v, int& nu, int& nv, position*& pts, double*& wts, int& deg_u,
                          int& nku, double*& ku, int& deg_v, int& nkv, double*& kv);

/// Deletes s and sets it to null; a null surface is ignored.
void bs3_surface_delete(bs3_surface& s);

/// A new, independent copy of s with its marks.
bs3_surface bs3_surface_copy(bs3_surface s);

/// The parameter box of s, and its u and v ranges.
par_box bs3_surface_range(bs3_surface s);
interval bs3_surface_range_u(bs3_surface s);
interval bs3_surface_range_v(bs3_surface s);

// ---- evaluation and inversion ----------------------------------------------

/// Evaluates s at uv: the point p, and when asked for the first partials
/// d1[0] = Su, d1[1] = Sv and the second partials d2[0] = Suu, d2[1] = Suv,
/// d2[2] = Svv. A uv that is not finite raises KERNEL_BAD_ARGUMENT.
void bs3_surface_eval(par_pos const& uv, bs3_surface s, position& p, vector* d1 = nullptr, vector* d2 = nullptr);

/// The point of s at uv.
position bs3_surface_position(par_pos const& uv, bs3_surface s);

/// The unit normal Su × Sv of s at uv; the zero vector where the partials
/// are parallel or vanish (a pole, an apex), never NaN.
unit_vector bs3_surface_normal(par_pos const& uv, bs3_surface s);

/// The parameters of the point of s nearest p within the range (a periodic
/// direction searched whole), from guess when one is given; poles and seams
/// are handled. A p that is not finite raises KERNEL_BAD_ARGUMENT.
par_pos bs3_surface_invert(position const& p, bs3_surface s, par_pos const* guess = nullptr);

/// The box of the control net of s, widened by tol; it encloses s.
box bs3_surface_box(bs3_surface s, double tol = 0.0);

// ---- marks and counts --------------------------------------------------------

/// TRUE when s carries the closed (periodic) mark in u or v.
logical bs3_surface_closed_u(bs3_surface s);
logical bs3_surface_closed_v(bs3_surface s);
logical bs3_surface_periodic_u(bs3_surface s);
logical bs3_surface_periodic_v(bs3_surface s);
/// Marks s closed in u or v (a periodic mark is kept).
void bs3_surface_set_closed_u(bs3_surface s);
void bs3_surface_set_closed_v(bs3_surface s);
/// Marks s periodic, and so closed, in u or v.
void bs3_surface_set_periodic_u(bs3_surface s);
void bs3_surface_set_periodic_v(bs3_surface s);
/// Clears the closed and the periodic mark of s in u or v.
void bs3_surface_set_open_u(bs3_surface s);
void bs3_surface_set_open_v(bs3_surface s);
/// The pole marks of s in u and v (0 none, 1 low end, 2 high end, 3 both).
int bs3_surface_pole_u(bs3_surface s);
int bs3_surface_pole_v(bs3_surface s);
/// TRUE when s is rational in u or in v.
logical bs3_surface_rational_u(bs3_surface s);
logical bs3_surface_rational_v(bs3_surface s);

/// The kernel's control-point counts of s in u and v (seam rows counted
/// twice).
int bs3_surface_ncu(bs3_surface s);
int bs3_surface_ncv(bs3_surface s);
/// The degrees of s in u and v.
int bs3_surface_degree_u(bs3_surface s);
int bs3_surface_degree_v(bs3_surface s);

// ---- control points and knots ------------------------------------------------

/// Reads control point (i, j) of s into p and its weight into w (1 when s
/// is rational in neither direction); rational, when given, receives TRUE
/// when s is rational in either direction. An index outside the net raises
/// KERNEL_BAD_ARGUMENT.
void bs3_surface_ij_ctrlpt(bs3_surface s, int i, int j, position& p, double& w);
void bs3_surface_ij_ctrlpt(bs3_surface s, int i, int j, position& p, double& w, logical& rational);

/// Moves control point (i, j) of s to p with weight w (> 0), in place. A
/// weight other than 1 makes s rational in both directions. An index
/// outside the net, a bad weight or a point that is not finite raises
/// KERNEL_BAD_ARGUMENT; s is then unchanged.
void bs3_surface_set_ctrlpt(bs3_surface s, int i, int j, position const& p, double w);

/// The u (v) knot the kernel associates with control row i (column j): entry
/// i + degree (j + degree) of the full knot vector. The other index is not
/// used. An index outside the net raises KERNEL_BAD_ARGUMENT.
double bs3_surface_ij_knu(bs3_surface s, int i, int j);
double bs3_surface_ij_knv(bs3_surface s, int i, int j);

// ---- knot edits, pieces and joins --------------------------------------------

/// Inserts the knot par into s in direction dir (0 u, 1 v), keeping its
/// shape, until its multiplicity reaches mult (at most the degree inside the
/// range; end knots do not grow); knots within tol of par are par. A knot
/// already at mult or more is left alone; a new knot of multiplicity 1 adds
/// one row. Result: the multiplicity reached. Raises KERNEL_BAD_ARGUMENT for
/// par outside the range, a dir other than 0 or 1 or a mult below 1.
int bs3_surface_add_knot(double par, int mult, bs3_surface s, int dir, double tol);

/// Splits s at u (v): returns the piece below it and leaves the piece above
/// it in s. At or outside an end of the range nothing is split: null, s
/// unchanged. A parameter that is not finite raises KERNEL_BAD_ARGUMENT.
bs3_surface bs3_surface_split_u(bs3_surface& s, double u);
bs3_surface bs3_surface_split_v(bs3_surface& s, double v);

/// Maps the u (v) parameters of s linearly onto [a, b], in place. Raises
/// KERNEL_BAD_ARGUMENT, s unchanged, when b − a is not a finite positive
/// length.
void bs3_surface_reparam_u(double a, double b, bs3_surface s);
void bs3_surface_reparam_v(double a, double b, bs3_surface s);

/// Joins b after a in u: a's u-max row must meet b's u-min row within
/// resfit once their v knots are made equal. The result has the larger u
/// degree, a C0 junction knot of multiplicity that degree, and b's u range
/// shifted to follow a's. Both inputs are consumed always, also on failure
/// and when the other one is null. Result: the joined surface, or null.
bs3_surface bs3_surface_join_u(bs3_surface a, bs3_surface b);

/// Applies t to s in place, the full affine map (mirrors and shears
/// included). Raises KERNEL_BAD_ARGUMENT, s unchanged, only when a mapped
/// control point is not finite.
void bs3_surface_trans(bs3_surface s, transf const& t);

// ---- surfaces from points, callbacks and curves -----------------------------

/// The bicubic through the nu × nv grid pts, given u-fastest (point (i, j)
/// at i + nu × j), at the parameters uk[0..nu-1] and vk[0..nv-1] (strictly
/// increasing; exactly nu and nv values read). du holds 2·nv u-partials (the
/// one at umin for each v_j, then the one at umax), dv 2·nu v-partials (at
/// vmin for each u_i, then at vmax) and twist the four corner twists
/// (umin,vmin), (umax,vmin), (umin,vmax), (umax,vmax). Knots [u0 ×4, u1 …
/// u(nu−2), u(nu−1) ×4] and likewise in v, (nu + 2) × (nv + 2) poles.
/// Raises KERNEL_BAD_ARGUMENT for counts below 2, null arrays, parameters
/// that do not increase or values that are not finite.
bs3_surface bs3_surface_interp_knots(int nu, int nv, position const* pts, double const* uk, double const* vk,
                                     vector const* du, vector const* dv, vector const* twist);

/// The bicubic through the n × m grid pts (u-fastest: point (i, j) at
/// i + n × j) at averaged chord-length parameters on [0, 1]², free ends (the
/// end derivative arguments are accepted and must be null). Marks follow the
/// net: closed where the boundary rows repeat. Null when n or m is below 2,
/// pts is null, a point is not finite or rows of the grid coincide.
bs3_surface bs3_surface_intp(int n, int m, position const* pts, vector const* du_start = nullptr,
                             vector const* du_end = nullptr, vector const* dv_start = nullptr,
                             vector const* dv_end = nullptr);

/// Callbacks of bs3_surface_proc: evaluate the surface at (u, v) for data
/// into the result; 1 on success, 0 when the evaluation failed.
using bs3_surface_point_fn = int (*)(double u, double v, void* data, position& result);
using bs3_surface_vector_fn = int (*)(double u, double v, void* data, vector& result);

/// A C1 bicubic within tol of the surface the callbacks describe over
/// u × v: point pt, partials du and dv and twist at the nodes of a grid
/// refined until the surface lies within tol at the span midpoints. Result:
/// null when a callback returns 0, an interval is empty or not finite, or a
/// value is not finite.
bs3_surface bs3_surface_proc(interval const& u, interval const& v, bs3_surface_point_fn pt, bs3_surface_vector_fn du,
                             bs3_surface_vector_fn dv, bs3_surface_vector_fn twist, void* data, double tol);

/// The surface through the n >= 2 compatible curves (one degree, one knot
/// vector): curve k is the u-line at v = params[k] (strictly increasing),
/// the control points interpolated in v homogeneously with degree
/// min(3, n − 1). The curves are unchanged. Raises KERNEL_BAD_ARGUMENT for
/// incompatible curves, null arguments or parameters that do not increase.
bs3_surface bs3_surface_loft_u_curves(int n, bs3_curve const* curves, double const* params);

/// The ruled surface from c1 (v at its low end) to c2: u along the curves
/// (made compatible on copies; u over c1's range), v of degree 1 over
/// [0, 1]. The inputs are borrowed and unchanged.
bs3_surface bs3_surface_ruled(bs3_curve c1, bs3_curve c2);

/// The surface of revolution of profile about axis (right-handed about its
/// direction) from angle a0 to a1 (0 < a1 − a0 <= 2π): u along the profile,
/// v over [a0, a1], exact rational quadratic arcs in v. A full turn marks v
/// closed and periodic; a profile end on the axis sets the pole in u there.
/// req_tol is accepted; achieved is set to 0. Raises KERNEL_BAD_ARGUMENT for
/// an empty or too long angle range or a profile lying wholly on the axis.
bs3_surface bs3_surface_revolve_curve(bs3_curve profile, straight const& axis, double a0, double a1, double req_tol,
                                      double& achieved);

/// The bilinearly blended Coons patch of four boundary curves: c1 is the
/// boundary v = v0 and c3 the boundary v = v1, both running in u; c4 is
/// u = u0 and c2 u = u1, both running in v. The curves may have any ranges
/// (each is mapped onto [0, 1]) and must meet at the corners within resfit;
/// the patch is over [0, 1]². The inputs are unchanged. Raises
/// KERNEL_BAD_ARGUMENT when the corners do not meet.
bs3_surface bs3_surface_4crv(bs3_curve c1, bs3_curve c2, bs3_curve c3, bs3_curve c4);

// ---- iso-lines -----------------------------------------------------------------

/// The exact iso-curve S(u, v) of s at v, running in u over the u range.
bs3_curve bs3_curve_u_param_line(bs3_surface s, double v);
/// The exact iso-curve S(u, v) of s at u, running in v over the v range.
bs3_curve bs3_curve_v_param_line(bs3_surface s, double u);
/// The parameter-space line of degree 1 from (u0, v) to (u1, v) over the u
/// range of s, its parameter u.
bs2_curve bs2_curve_u_param_line(bs3_surface s, double v);
/// The parameter-space line of degree 1 from (u, v0) to (u, v1) over the v
/// range of s, its parameter v.
bs2_curve bs2_curve_v_param_line(bs3_surface s, double u);
