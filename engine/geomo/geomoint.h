// Internal operations of the modelling library (module GEOMO), shared by its
// sources and its tests. Coordinate nets are separate arrays of doubles, one
// per coordinate (x, y, z and, for rational curves, w); knot vectors are
// non-decreasing arrays with their counts.
#pragma once

#include <cstdint>

#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "geomo/geomo.h"
#include "runtime/mem.h"

/// A zero-filled engine block of n elements of T (at least one).
template <class T>
inline T* geomo_alloc(int n) {
  return static_cast<T*>(zt_mem_int_allocate("", 0, sizeof(T) * static_cast<std::size_t>(n > 0 ? n : 1)));
}

/// Releases a block of geomo_alloc; null is ignored.
inline void geomo_release(void* block) { zt_mem_int_release("", 0, block); }

/// Tolerance of the library's equality tests of points, weights and magnitudes.
inline constexpr double ztGEO_SCALAR_EPSILON = 1e-9;

/// Largest degree the fixed basis arrays hold (arrays of 22 entries).
inline constexpr int kGeomoMaxDegree = 21;

/// GEOMO error raised when a numerical check that input can reach fails
/// (a singular interpolation system); the text names the check and source.
inline constexpr int kGeomoErrCheck = 30;

/// Reports the failed check `text` of source `source` as GEOMO error
/// kGeomoErrCheck. Result: always 0, for `return geomo_check_failed(...)`.
int geomo_check_failed(const char* text, const char* source);

// ---------------------------------------------------------------------------
// Linear solvers (geomomatrix)

/// A dense matrix held as an array of separately allocated rows.
using RowMatrix = double**;

/// Allocates `rows` zero-filled rows of `columns` doubles into `*matrix`.
void geomo_matrix_alloc(RowMatrix* matrix, int rows, int columns);

/// Releases the `rows` rows of `matrix` and its row-pointer array; null is ignored.
void geomo_matrix_free(RowMatrix matrix, int rows);

/// LU factors of the order-n matrix `a` in place, computed only inside the
/// band of upper bandwidth p and lower bandwidth q (no pivoting).
/// Result: 1; 0 with error kGeomoErrCheck on a zero pivot.
int geomo_band_lu_decompose(RowMatrix a, int n, int p, int q);

/// Solves L U x = b with the factors of geomo_band_lu_decompose; b is kept
/// and may not overlap x. Result: 1; 0 with error kGeomoErrCheck on a zero diagonal.
int geomo_band_lu_solve(RowMatrix a, const double* b, int n, int p, int q, double* x);

/// LU factors of the row-permuted order-n matrix `a` in place (scaled
/// partial pivoting, rows swapped). `permutation` holds n 1-based row
/// numbers, the identity on entry; an entry is written for every swap.
/// Result: 1; 0 with error kGeomoErrCheck for a row or pivot below 1e-9.
int geomo_lu_decompose(RowMatrix a, std::uint16_t n, std::uint32_t* permutation);

/// Solves A x = b for the matrix A before geomo_lu_decompose; b is kept.
void geomo_lu_solve(RowMatrix a, const double* b, std::uint16_t n, const std::uint32_t* permutation,
                    double* x);

// ---------------------------------------------------------------------------
// Knot vectors (geomoknot; normalisation in geomobspline)

/// Index of the first knot after the run of equal knots (within `epsilon`)
/// that begins at `start`; `no_knots` when the run reaches the end.
int geomo_next_distinct_knot(const double* knot, int start, int no_knots, double epsilon);

/// Span s of u with knot[s] <= u < knot[s+1] for last control-point index n
/// and degree p; n when u >= knot[n+1]. The caller guarantees u >= knot[p].
int geomo_find_span(int n, int p, double u, const double* knot);

/// Clamped knot vector of degree p by averaging `no_parms` parameters in
/// [0, 1] into `knot` (no_parms + p + 1 values). Requires no_parms > p.
void geomo_knots_by_averaging(int no_parms, const double* parms, int degree, double* knot);

/// Clamped cubic vector whose interior knots are the m parameters' interior
/// ones, for interpolation with end derivatives: m + 6 values into `knot`.
void geomo_knots_cubic_end_derivs(int m, const double* parms, double* knot);

/// Periodic vector of degree p by averaging the m parameters of a closed
/// sequence (the last closes the loop): m + 2p values into `knot`.
void geomo_knots_periodic(const double* parms, int m, int degree, double* knot);

/// Periodic cubic vector with the m parameters as knots: m + 6 values.
void geomo_knots_periodic_cubic(const double* parms, int m, double* knot);

/// Knot vector of a loft's interpolation across m parameters into `knot`:
/// triple knots with `tension`, else periodic when `closed`, else averaged
/// (UV-loft or degree other than 3) or the cubic end-derivative vector.
/// Result: the knot count.
int geomo_interpolation_knot_vector(const double* parms, int m, int degree, int closed, int uv_loft,
                                    int tension, double* knot);

/// Merges two knot vectors run by run (runs within `epsilon`): every value of
/// either once with the larger multiplicity, the first vector's values kept.
/// `new_knot` (room for n1 + n2) may be `knot1`. Out: `*new_n`.
void geomo_merge_knot_vectors(const double* knot1, int n1, const double* knot2, int n2, double epsilon,
                              double* new_knot, int* new_n);

/// The knots `merged` has beyond `own` (which it must contain) into `out`.
/// Out: `*out_n` (0 when none).
void geomo_knot_vector_difference(const double* own, int n_own, const double* merged, int n_merged,
                                  double epsilon, double* out, int* out_n);

/// Inserts the `no_addtl_knots` sorted knots `new_knot` into the curve of N
/// control points and degree p (all at once, backwards). `out_knot` (room for
/// the sum of both counts) may be `knot`; `out_net` must not be `net`.
void geomo_refine_knot_vector(int no_ctls, int degree, const double* knot, double* const* net,
                              const double* new_knot, int no_addtl_knots, int no_coords, double* out_knot,
                              double* const* out_net);

/// Maps the clamped vector of `no_knots` knots of `degree` to [0, 1] in place.
void geomo_normalize_knots(double* knot, int no_knots, int degree);

/// Maps the clamped vector of `no_knots` knots of `degree` to [start, end] in place.
void geomo_rescale_knots(double* knot, int no_knots, int degree, double start, double end);

// ---------------------------------------------------------------------------
// B-spline basis and curve operations (geomobspline)

/// The p+1 non-zero basis functions of degree p at u in span `interval`
/// into `basis`, and their first derivatives into `derivs` when not null.
void geomo_basis_functions(int interval, double u, int degree, const double* knot, double* basis,
                           double* derivs);

/// First derivative of basis function k of degree p from the values of the
/// degree p-1 functions k (`lower`) and k+1 (`lower_next`) at the parameter;
/// a value of exactly 0 contributes 0 (its knot span may be empty).
double geomo_basis_derivative_term(int k, int degree, const double* knot, double lower, double lower_next);

/// Inserts u once into the curve of N control points in span `interval`, in
/// place; the arrays need room for one more point and knot.
void geomo_insert_knot(int no_ctls, int degree, double u, int interval, int no_coords, double* knot,
                       double* const* net);

/// Cuts the net and knots to [left_knot, right_knot] in place (knots not
/// renormalised); `*no_knots` updated. A segment shorter than `epsilon` becomes
/// a constant curve at the point of left over [left, left + 1].
void geomo_extract_segment(int degree, int no_coords, int* no_knots, double left_knot, double right_knot,
                           double* const* net, double* knot, double epsilon);

/// The net `out` of one copy fewer of the value whose run starts at index
/// `start` (left-to-right removal formula; exact where the value is surplus).
void geomo_remove_knot_once_left(double* const* net, const double* knot, int no_knots, int start, int degree,
                                 int no_coords, double* const* out, double epsilon);

/// Raises the degree of the net by one in place (Prautzsch and Piper's
/// averaging of knot-removed nets). The arrays need room for one point and one
/// knot more per distinct knot value. In/out: `*no_knots`.
void geomo_elevate_degree_once(double* const* net, double* knot, int* no_knots, int degree, int no_coords,
                               double epsilon);

/// Euclidean distance of point `col_a` of A and `col_b` of B; with 4
/// coordinates each point is divided by a weight that is not exactly 1.
double geomo_point_distance_3d(const double* const* a, const double* const* b, int no_coords, int col_a,
                               int col_b);

// ---------------------------------------------------------------------------
// Knot removal (geomoknot)

/// Euclidean distance of column `col_a` of A and `col_b` of B over
/// `no_coords` coordinates (the count is used modulo 65536).
double geomo_column_distance(const double* const* a, const double* const* b, int no_coords, int col_a,
                             int col_b);

/// Set-up of single knot removal: `*u` = knot[knot_index] (the last copy of
/// a run of `mult`), two work nets of the control-point count allocated into
/// `left` and `right`, and the removal tolerance `*tol` (1e-9, scaled by
/// wmin / (1 + pmax) for rational nets).
void geomo_knot_removal_setup(int no_knots, int knot_index, int num, int degree, int mult, int no_coords, int rat,
                              double* const* net, const double* knot, double* u, double** left, double** right,
                              double* tol, double epsilon);

/// Removes knot[knot_index] (multiplicity `mult`) up to `num` times while
/// the curve stays within the removal tolerance; net, knots and
/// `*no_knots` updated in place (the caller sets the point counts).
void geomo_remove_knot(int* no_knots, int knot_index, int num, int degree, int mult, int no_coords, int rat,
                       double* const* net, double* knot, double epsilon);

/// Removes every removable interior knot from all rows at once (one shared
/// decision; runs by exact equality). `rows[c]` holds coordinate c of row
/// curve k in row k; n is the last column index, m the last knot index.
/// Result: the number of knots removed; rows and knots compacted in place.
int geomo_remove_all_knots(const RowMatrix* rows, int no_coords, int n, int last_row, int degree, double* knot,
                           int m, int rat, double tolerance);

// ---------------------------------------------------------------------------
// Interpolation (geomointerp)

/// Collocation matrix of open global interpolation of `no_curves` points at
/// the parameters over `knot` of `degree` into the zeroed order-n `matrix`.
void geomo_open_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot, int degree);

/// Collocation matrix of closed (periodic) interpolation of `no_curves`
/// points: basis values past the last column wrap to the first ones.
/// Result: 1; 0 with error kGeomoErrCheck when a wrapped value meets another
/// (too few points for the degree).
int geomo_periodic_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot,
                               int degree);

/// Collocation matrix (order no_curves + 2) of global interpolation with
/// first-derivative conditions at both ends.
void geomo_end_deriv_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot,
                                 int degree);

// ---------------------------------------------------------------------------
// Polylines and network crossings (geomocross)

/// One node of a polyline's box tree: per coordinate the range of the points
/// of the node's index range. Node k has the children 2k + 1 and 2k + 2.
struct GeomoBoxNode {
  double min[4];
  double max[4];
};

/// Nodes of the box tree of a polyline of n points: 1 for n < 3, else
/// 4 x 2^k - 1 with k = floor(log2(n - 2)).
int geomo_box_tree_slots(int n);

/// Fills the subtree of node k over the points [lo, hi] of the coordinate
/// arrays `points` (`no_coords` of them); a range of two points is a leaf,
/// others split into [lo, mid] and [mid, hi], mid = lo + (hi - lo + 1) / 2.
void geomo_box_tree_build(const double* const* points, int lo, int hi, GeomoBoxNode* nodes, int no_coords, int k);

/// Bounds of the distances between the points of two boxes: out `*lower`,
/// `*upper`. Result: the mean of both, also stored in `*mean`.
double geomo_box_distance(const GeomoBoxNode* a, const GeomoBoxNode* b, int no_coords, double* mean, double* lower,
                          double* upper);

/// State of a closest-pair search between two polylines A and B.
struct GeomoPairSearch {
  int a0, a1, b0, b1;  ///< point ranges of A and B
  int node_a, node_b;  ///< their box-tree nodes
  double mean, lower, upper;
  double best;  ///< best distance so far and its two point indices
  int best_a, best_b;
};

/// Best of the four end-point pairs of two leaves into `s`.
void geomo_closest_pair_leaf(const double* const* pa, const double* const* pb, int no_coords, GeomoPairSearch* s);

/// Branch-and-bound search of the closest points of the ranges of `s`; the
/// best distance and its indices are written into `s`, `*bound` lowered.
void geomo_closest_pair_search(const double* const* pa, const double* const* pb, const GeomoBoxNode* nodes_a,
                               const GeomoBoxNode* nodes_b, int no_coords, double* bound, GeomoPairSearch* s);

// ---------------------------------------------------------------------------
// Curve orientation (geomoorient)

/// Parameters of one crossing of a UV-loft network: `s` on the first-family
/// curve, `t` on the second-family curve.
struct GeomoCrossParm {
  double s;
  double t;
};

/// Rewrites the crossing parameters of curve `index` of family `direction`
/// (0: parms[index][k].s, k < count; 1: parms[k][index].t, k < count) after
/// the curve was reversed (t0 < 0) or its seam moved to t0.
void geomo_update_crossing_parms(int direction, GeomoCrossParm* const* parms, int count, int index, double t0);

// ---------------------------------------------------------------------------
// Curve and surface records (geomoutils)


/// The doubles of array `a`.
inline double* geomo_doubles(const VarArray& a) { return reinterpret_cast<double*>(a.ar); }
/// The element count of array `a`.
inline int geomo_count(const VarArray& a) { return static_cast<int>(a.num); }
/// Sets the element count of array `a` to n.
inline void geomo_set_count(VarArray* a, int n) { a->num = static_cast<decltype(a->num)>(n); }

/// Coordinate array c of the curve's control points.
inline double* geomo_coords(const GeomoCurve* c, int coord) { return geomo_doubles(c->ctl_pnts[coord]); }
/// The curve's knots (or breakpoints).
inline double* geomo_knots(const GeomoCurve* c) { return geomo_doubles(c->parm); }
/// Number of control points (the X array's count stands for all four).
inline int geomo_num_ctls(const GeomoCurve* c) { return geomo_count(c->ctl_pnts[0]); }
/// Number of knots.
inline int geomo_num_knots(const GeomoCurve* c) { return geomo_count(c->parm); }
/// Coordinates per control point: 4 for a rational curve, else 3.
inline int geomo_num_coords(const GeomoCurve* c) { return c->rat ? 4 : 3; }
/// V curve i of the surface.
inline GeomoCurve* geomo_v_curve(const GeomoSurface* s, int i) {
  return reinterpret_cast<GeomoCurve*>(s->v_curves.ar) + i;
}

/// Sets `degree` and `basis.degree` together.
void geomo_set_degree(GeomoCurve* c, int degree);

/// Sets the counts of all four coordinate arrays to n.
void geomo_set_num_ctls(GeomoCurve* c, int n);

/// The four coordinate arrays of the curve into `net`.
void geomo_curve_net(const GeomoCurve* c, double** net);

/// Sets the five arrays up empty (element size 8) and the tension to 0.
void geomo_init_curve(GeomoCurve* c);

/// Room for n more control points (all four arrays) and m more knots.
void geomo_reserve_curve(GeomoCurve* c, int n, int m);

/// Copies the contents of `b` into `a`, whose arrays must have room.
void geomo_copy_curve(GeomoCurve* a, const GeomoCurve& b);

/// Reverses the curve in place: points in reverse order, knots k'[i] =
/// k[n-1] - k[n-1-i]. A curve without knots is left alone.
void geomo_reverse_curve(GeomoCurve* c);

/// Releases the curve's five arrays; null is allowed.
void geomo_free_curve_arrays(GeomoCurve* c);

/// Sets `surface` up with c v curves of room for d points each (v degree,
/// basis and rationality of `templ`, weights 1 for a plain template), u
/// degree `u_degree` and room for c + u_degree + 1 u knots; counts of points
/// and knots stay 0.
void geomo_alloc_surface(const GeomoCurve& templ, int u_degree, int v_degree, int c, int d, GeomoSurface* surface);

/// Releases the v curves and u knots of the surface; the record stays. Null is allowed.
void geomo_free_surface_arrays(GeomoSurface* surface);

/// Transforms the control points by the 4x4 float matrix (row vectors, single
/// precision); null leaves plain points as they are, rounded to float.
void geomo_transform_curve(GeomoCurve* c, const float* m);

/// Transforms the vectors of a tangent record by the matrix's 3x3 part.
void geomo_transform_curve_vectors(GeomoCurve* c, const float* m);

/// x, y, z of every curve multiplied by its weights (homogeneous form).
void geomo_weights_multiply(GeomoCurve* curves, int count);

/// x, y, z of every curve divided by its weights (Cartesian form).
void geomo_weights_divide(GeomoCurve* curves, int count);

/// 1 when a weight of the curve differs from 1.0 exactly.
int geomo_curve_has_weights(const GeomoCurve* c);

/// 1 when a weight of a v curve differs from 1.0 exactly.
int geomo_surface_has_weights(const GeomoSurface* s);

/// 1 when the surface is not rational or all its weights are above 0.
int geomo_surface_weights_positive(const GeomoSurface* s);

/// Largest degree of the curves (0 for none).
int geomo_max_curve_degree(const GeomoCurve* curves, int count);

/// Largest parameter range (last knot - first knot) of the curves; 0 for none.
double geomo_max_parameter_range(const GeomoCurve* curves, int count);

/// Knot tolerance of the curves: 1e-7 / the largest parameter range, 1e-7
/// when that is 0.
double geomo_parameter_tolerance(const GeomoCurve* curves, int count);

/// Length of the control polygon (the weight as fourth coordinate when rational).
double geomo_polygon_length(const GeomoCurve* c);

/// Sum of squared distances (first k coordinates) of point i of c1 and point
/// (s + i) mod n of c2 over the n points.
double geomo_ctl_distance_forward(const GeomoCurve* c1, const GeomoCurve* c2, int shift, int no_coords);

/// As geomo_ctl_distance_forward with c1 read backwards.
double geomo_ctl_distance_backward(const GeomoCurve* c1, const GeomoCurve* c2, int shift, int no_coords);

/// Squared distance of point i of curves[a] and point j of others[b] over k coordinates.
double geomo_column_distance_sq(const GeomoCurve* curves, int i, int a, const GeomoCurve* others, int j, int b,
                                int no_coords);

// ---------------------------------------------------------------------------
// Knot vectors and curve operations on records (geomoknot, geomobspline)

/// Writes the knot vector of a loft's interpolation across the m parameters
/// into the knots of the surface's first v curve (room made here); the
/// caller sets its count. Result: the knot count.
int geomo_interpolation_knots(GeomoSurface* surface, const double* parms, int m, int degree, int closed,
                              int uv_loft, int tension);

/// Refines every curve with knots to one common knot vector (all normalised
/// to [0, 1] first). Fewer than two curves: nothing is done.
void geomo_make_curves_compatible(GeomoCurve* const* curves, int count, double epsilon);

/// Maps the knots of every curve with knots to [0, 1].
void geomo_normalize_curve_knots(GeomoCurve* curves, int count);

/// Maps the knots of every curve with knots to [start, end].
void geomo_rescale_curve_knots(GeomoCurve* curves, int count, double start, double end);

/// 1 when the first and the last degree+1 knots agree within `epsilon`.
int geomo_curve_is_clamped(const GeomoCurve* c, double epsilon);

/// The curve point at u in `span` (as stored, no division by w) into column
/// `column` of the 3 or 4 arrays `out`.
void geomo_curve_point(double u, int span, int column, const GeomoCurve* c, double* const* out);

/// Cuts the curve to [left, right] (geomo_extract_segment); point counts =
/// knot count - degree - 1.
void geomo_curve_segment(double left, double right, GeomoCurve* c, double epsilon);

/// Raises the curve to `degree` (arrays grown, both degree fields set, new
/// weights 1 for a plain curve); nothing when it is already there.
void geomo_elevate_curve_degree(GeomoCurve* c, int degree, double epsilon);

/// 1 when both curves describe the same curve in either direction: same
/// degree and knots (within `epsilon`), points equal or reversed; two
/// collapsed curves are equal only at the same point.
int geomo_curves_equal(const GeomoCurve* c1, const GeomoCurve* c2, double epsilon);

// ---------------------------------------------------------------------------
// Interpolation across sections (geomointerp)

/// Averaged chord-length parameters of `count` curves into `parms`: across
/// the curves (`along` 0, count values) or along the first curve's points
/// (`along` 1, one value per point). Rows of length 0 are not counted.
void geomo_chord_length_params(GeomoCurve* const* curves, int count, int along, double* parms);

/// Every v curve gets the first v curve's knots, degree `degree` and point
/// counts (of `no_coords` arrays) = knots - degree - 1; u degree = `section_degree`.
void geomo_set_curve_knots(int section_degree, int degree, int no_coords, GeomoSurface* surface);

/// Degree-1 surface of zero width through the one section.
void geomo_interpolate_linear(const GeomoCurve* sections, int no_curves, int degree, GeomoSurface* surface);

/// Global interpolation of the section columns, open or closed (periodic,
/// `parms` then has no_curves + 1 values). Result: 1; 0 for a singular system.
int geomo_interpolate_global(const GeomoCurve* sections, int no_curves, const double* parms, int degree, int closed,
                             GeomoSurface* surface);

/// Global interpolation with end tangents (empty records give zero vectors).
/// Result: 1; 0 for a singular system.
int geomo_interpolate_end_derivs(const GeomoCurve* sections, int no_curves, const double* parms, int degree,
                                 const GeomoCurve* first_tangents, const GeomoCurve* last_tangents,
                                 GeomoSurface* surface);

/// Right-hand side of the end-derivative system for one column and coordinate.
void geomo_end_deriv_rhs(const GeomoCurve* sections, const GeomoCurve* first_tangents,
                         const GeomoCurve* last_tangents, int no_curves, const double* knot, int degree, int coord,
                         int column, double* out);

/// Open tangent matrix (order n) of the tension form.
void geomo_open_tangent_matrix(const GeomoCurve* sections, int n, const double* parms, RowMatrix matrix);

/// Its right-hand side for one column and coordinate.
void geomo_open_tangent_rhs(const GeomoCurve* sections, const GeomoCurve* first_tangents,
                            const GeomoCurve* last_tangents, int n, const double* parms, int coord, int column,
                            double* out);

/// Closed (cyclic) tangent matrix of order a of the tension form.
void geomo_closed_tangent_matrix(const GeomoCurve* sections, int a, const double* parms, RowMatrix matrix);

/// Its right-hand side for one column and coordinate.
void geomo_closed_tangent_rhs(const GeomoCurve* sections, int a, const double* parms, int coord, int column,
                              double* out);

/// Solves the closed tangent system into the per-column tangent records
/// (a + 1 tangents each, the last equal to the first). Result: 1; 0 for a
/// singular system.
int geomo_closed_tangents(const GeomoCurve* sections, int count, const double* parms, GeomoCurve* tangents);

/// v curves of the tension form: C1 cubic Bezier pieces from the section
/// points and the tangents.
void geomo_hermite_to_bezier_net(const GeomoCurve* sections, int count, const double* parms,
                                 const GeomoCurve* tangents, int closed, GeomoSurface* surface);

/// 1 when a curve has a tension above 0.
int geomo_any_curve_tension(const GeomoCurve* curves, int count);

/// Fills a missing end-tangent record from the parabola through the first
/// (last) three sections; with two sections a middle curve is built first.
void geomo_estimate_end_tangents(const GeomoCurve* sections, int count, const double* parms,
                                 GeomoCurve* first_tangents, GeomoCurve* last_tangents);

/// Middle curve of a two-section estimate: section 0 + T0 / 3, overridden by
/// section 1 - T1 / 3 when the last tangent is given. `mid` is set up here.
void geomo_tangent_mid_curve(const GeomoCurve* sections, const GeomoCurve* first_tangents,
                             const GeomoCurve* last_tangents, GeomoCurve* mid);

/// Derivative at the start (`at_end` 0) or end of the parabola through three
/// values p0, p1, p2 with spacings d0, d1.
double geomo_parabolic_end_tangents(double p0, double p1, double p2, double d0, double d1, int at_end);

/// Curve of `degree` through the control points of `points` (k coordinates),
/// into `out` (set up by the caller); a tangent record, when given, gets the
/// same knots and zero weights. Result: 1; 0 for a singular system.
int geomo_interpolate_points(const GeomoCurve* points, int no_coords, int degree, GeomoCurve* out,
                             GeomoCurve* tangents);

/// Tensor-product interpolation of the crossing grid (row i = crossing curve
/// of first-family curve i) of degree at most `degree_limit` into `surface`.
/// Result: 1; 0 for a singular system (nothing left allocated).
int geomo_interpolate_surface(const GeomoCurve* crossings, const GeomoCurve* first, int n_first,
                              const GeomoCurve* second, int n_second, int degree_limit, GeomoSurface* surface);

/// Chooses the interpolation across the n sections (linear, tension, global
/// or end tangents) and fills the v curves. Result: 1; 0 for a singular system.
int geomo_interp_sections(const GeomoCurve* sections, int n, GeomoSurface* surface, const double* parms,
                          std::uint16_t degree, int closed, int uv_loft, const GeomoCurve* first_tangents,
                          const GeomoCurve* last_tangents);

/// Piecewise cubic Hermite interpolation with tensions. Result: 1; 0 for a singular system.
int geomo_interp_tension(const GeomoCurve* sections, int n, const double* parms, const GeomoCurve* first_tangents,
                         const GeomoCurve* last_tangents, int closed, GeomoSurface* surface);

/// Solves the open tangent system for every column into `tangents`.
/// Result: 1; 0 for a singular system.
int geomo_interp_tension_open(const GeomoCurve* sections, int n, const double* parms,
                              const GeomoCurve* first_tangents, const GeomoCurve* last_tangents,
                              GeomoCurve* tangents);

/// Removes the removable u knots of the surface within `tolerance` and drops
/// its last v curves accordingly.
void geomo_surface_remove_u_knots(GeomoSurface* surface, double tolerance);

// ---------------------------------------------------------------------------
// Curve preparation (geomospcurve)

/// Raises every curve below `degree` to it (Bezier or B-spline). Result: 1;
/// 0 when a Bezier elevation fails (the remaining curves are not raised).
int geomo_elevate_curves(GeomoCurve* curves, int count, int degree, double epsilon);

/// Raises a piecewise Bezier curve (breakpoints in `parm`) to `degree`.
/// Result: 1; 0 when the elevation fails (its own errors).
int geomo_elevate_bezier_degree(GeomoCurve* c, int degree);

/// Drops the segments that cannot be concatenated (rationality other than
/// the first's, bad Bezier or B-spline data, other bases), with warnings
/// 17, 22, 21 and 19; in/out `*count`; their trimming ranges (two doubles
/// each, may be null) leave with them. Result: 1 when any remain.
int geomo_check_concat_curves(GeomoCurve* segments, int* count, double* ranges);

/// Cuts B-spline segments to their trimming ranges (two doubles per segment
/// in `ranges`); a segment whose range is cut to nothing is dropped with
/// warning 21, its range with it.
void geomo_clip_to_trim_range(GeomoCurve* segments, int* count, double* ranges, double epsilon);

/// 1 when point i of a and point j of b agree in x, y, z and w within 1e-9.
int geomo_points_equal(const GeomoCurve* a, int i, const GeomoCurve* b, int j);

/// Which ends of an accumulated curve and a segment meet.
enum GeomoJoint { kJointEndStart, kJointEndEnd, kJointStartEnd, kJointStartStart };

/// Tests the four end pairs of a and b in that order. Result: 1 and the
/// first that meets in `*joint`; 0 when none does.
int geomo_find_joint(const GeomoCurve* a, const GeomoCurve* b, GeomoJoint* joint);

/// Appends (`append` 1) or prepends the Bezier segment b to a; warning 18
/// and nothing changed when either is empty or they do not meet.
void geomo_join_bezier_curve(GeomoCurve* a, const GeomoCurve* b, int append);

/// Chains the segments into `out` (set up here): each joined where it meets
/// the chain so far (reversed when needed), warning 16 for one that meets
/// neither end.
void geomo_concatenate_segments(GeomoCurve* segments, int count, GeomoCurve* out, double epsilon);

/// The segments of one space curve (Cartesian, with their trimming ranges)
/// checked, clipped, raised to one degree and chained into `out`, which
/// comes back Cartesian. Result: 1; 0 when no segment can be used.
int geomo_concatenate_segment_curves(GeomoCurve* segments, int* count, double* ranges, GeomoCurve* out);

struct SceneSpaceCurve;
struct SceneCurve;
struct SceneBasisList;

/// The pinned lists of a space-curve object.
struct SpaceCurveContext {
  std::uint32_t lists[4];  ///< tags of the space curves, curves, scalars, bases (0: not pinned)
  const SceneSpaceCurve* spacecurves;
  const SceneCurve* curves;
  const double* scalars;
  const SceneBasisList* bases;
  int no_spacecurves;
};

/// One curve per segment of space curve `index` into a new block `*out` of
/// `*count` curves, with their trimming ranges in a new block `*ranges`.
/// Result: 1; 0 with warning 15 when there is no such space curve.
int geomo_copy_space_curve_segments(const SpaceCurveContext* ctx, int index, GeomoCurve** out, int* count,
                                    double** ranges);

/// Sum of the leg lengths of Bezier segment `segment` (points divided by
/// their weights when rational).
double geomo_bezier_segment_length(const GeomoCurve* c, int segment);

/// The last segment longer than segment 0; 0 when none is.
int geomo_pick_bezier_segment(const GeomoCurve* c);

/// Halves Bezier segment `segment` at its parameter midpoint.
void geomo_split_bezier_segment(GeomoCurve* c, int segment);

/// Splits the curves' segments until each has `breakpoints` breakpoints.
void geomo_equalize_bezier_segments(GeomoCurve* curves, int count, int breakpoints);

/// Appends (`append` 1) or prepends segment b to curve a, both B-splines of
/// one degree meeting at the joint: knots mapped to [0, 1] by their ranges,
/// the joint knot removed where the net allows.
void geomo_join_bspline_curve(GeomoCurve* a, GeomoCurve* b, int append, double epsilon);

/// Converts a B-spline in place to its piecewise Bezier form: all segment
/// points (joints shared), breakpoints in `parm`, basis type unchanged.
void geomo_bspline_to_bezier(GeomoCurve* c);

/// Replaces the breakpoints of a piecewise Bezier curve by chord-length ones
/// on [0, 1]; a polygon of length 0 gets equally spaced breakpoints.
void geomo_chord_length_breakpoints(GeomoCurve* c);

/// Re-knots the curves as piecewise Bezier B-splines with chord-length
/// breakpoints; with `tangents` set an end curve whose tangent record (after
/// the curves) has knots is kept. Each curve keeps its form (homogeneous or
/// Cartesian).
void geomo_to_piecewise_bezier(GeomoCurve* curves, int count, int tangents);

/// 1 when the first and last control points coincide (squared distance below 1e-9).
int geomo_curve_is_closed(const GeomoCurve* c);

/// 1 when all control points coincide (a single point counts).
int geomo_curve_is_degenerate(const GeomoCurve* c);

/// The closed curve starts at its former parameter t0 (0 < t0 < 1); knots on [0, 1].
void geomo_move_seam(GeomoCurve* c, double t0, double epsilon);

/// Turns the seams of later closed sections to the sample shift that best
/// matches the first closed section (reversing where that matches better).
void geomo_align_seams(GeomoCurve* sections, int count, int clamp_to_surface, GeomoCurve* samples, double epsilon);

/// Reverses every later open section (and its samples) that runs against the
/// first open section.
void geomo_align_directions(GeomoCurve* sections, int count, int clamp_to_surface, GeomoCurve* samples);

/// Samples the section at n + 1 equally spaced parameters of [0, 1] into
/// `sample` (points as stored, parameters in `parm`); knots normalised first.
void geomo_sample_curve_uniform(GeomoCurve* section, GeomoCurve* sample, int n);

/// Approximates the curve by a polyline of Cartesian points carrying their
/// parameters (chords below `tolerance`); spans shorter than `min_span` are
/// bridged. `polyline` must be initialised.
void geomo_curve_to_polyline(const GeomoCurve* c, GeomoCurve* polyline, double tolerance, double min_span);

/// Appends point `column` of the two-column work points and its parameter.
void geomo_polyline_add_point(const double* const* work, int column, int no_coords, double t, GeomoCurve* polyline);

/// Halves the piece [t0, t1] of span `span` until its chords are below the
/// tolerance, appending the start of every accepted piece.
void geomo_flatten_span(const double* const* work, int span, int no_coords, int degree, double t0, double t1,
                        double tolerance, const GeomoCurve* c, GeomoCurve* polyline, int depth);

/// One sample record per curve in one block: polylines (`adaptive`, counts
/// into `*counts` when not null) or k x degree uniform intervals. Release
/// with zt_geomo_free_curves(samples, count).
GeomoCurve* geomo_sample_curves(GeomoCurve* const* curves, int count, int k, double distance, int adaptive,
                                int** counts, double epsilon);

// ---------------------------------------------------------------------------
// U-loft (geomomodel)

/// Section check of a loft: counts, flags, basis, clamping, knot repair,
/// tensions and rationality. Result: 1 when the sections can be lofted.
int geomo_check_loft_curves(GeomoCurve* sections, int count, int uv_loft, int* clamp_to_surface, int* close,
                            double epsilon);

/// 1 when the knot vector of `degree` is valid within tolerance t.
int geomo_check_knot_vector(const double* knot, int n, int degree, double t);

/// Re-knots the section and spreads its knots so that its vector is valid.
void geomo_repair_knot_vector(GeomoCurve* section, double epsilon);

/// Raises the sections (and the tangent records, when given) to one degree
/// (in/out), optionally aligns them, and gives them one knot vector.
void geomo_prepare_loft_curves(GeomoCurve* sections, int count, GeomoCurve* tangents, int* degree, int uv_loft,
                               int clamp_to_surface, int autoalign, double tolerance, double epsilon);

/// Flags the sections equal to their predecessor (and, closed, the first when
/// it equals the last). Out: `*removed`.
void geomo_flag_duplicate_curves(const GeomoCurve* sections, int count, int close, int* flags, int* removed,
                                 double epsilon);

/// Moves the unflagged sections down over the flagged ones.
void geomo_compact_curves(GeomoCurve* sections, int count, const int* flags);

/// Removes consecutive duplicate sections; in/out `*count`.
void geomo_remove_duplicate_curves(GeomoCurve* sections, int* count, int close, double epsilon);

/// The lofting core: interpolation across the n sections of degree q.
/// Result: 1; 0 for a singular system (the surface released).
int geomo_loft_sections(GeomoCurve* sections, int n, int q, GeomoSurface* surface, int clamp_to_surface,
                        int scale_tolerance, int uv_loft, const GeomoCurve* tangents, int close, double tolerance,
                        double epsilon);

/// Drops samples closer than `f` x the polygon length to the last kept one,
/// keeping at least 2.
void geomo_thin_points(GeomoCurve* sample, double f);

/// Rebuilds the rational sections as plain interpolants of their polylines
/// and lofts again; the UV-loft passes its family `direction` and crossing
/// curves (count in/out) for the duplicate removal, the U-loft null.
/// Result as geomo_loft_sections.
int geomo_loft_retry_nonrational(GeomoCurve* sections, int* count, int degree, int direction,
                                 GeomoCurve* crossings, int* no_crossings, GeomoSurface* surface,
                                 int clamp_to_surface, int uv_loft, const GeomoCurve* tangents, int close,
                                 double tolerance, double epsilon);

/// Duplicate removal of one UV-loft family (0 u, 1 v) together with its
/// crossings; in/out `*count` and `*no_crossings`.
void geomo_remove_duplicate_curves_uv(GeomoCurve* curves, int* count, int family, GeomoCurve* crossings,
                                      int* no_crossings, double epsilon);

/// 1 when every knot and control point of the curves is finite; else 0 with
/// error kGeomoErrCheck (non-finite input would reach the solvers' checks).
int geomo_curves_finite(const GeomoCurve* curves, int count, const char* source);

/// Last steps of a loft: the result to Cartesian form, its knot vectors
/// checked and mapped to [0, range].
void geomo_finish_loft_surface(GeomoSurface* surface, double epsilon, double range);

/// Auto-alignment's sample count per degree: the integer part of 1 /
/// tolerance computed in double, at least 1, at most 2^20.
int geomo_alignment_samples(double tolerance);

// ---------------------------------------------------------------------------
// Network crossings and orientation (geomocross, geomoorient)

/// Crossings of a UV-loft network: per first-family curve i the crossing
/// points with every second-family curve (point j: with curve j) and their
/// parameter pairs.
struct GeomoCrossingTable {
  int count;               ///< crossing records in use (first-family curves)
  int allocated;           ///< crossing records allocated
  GeomoCurve* points;      ///< per record: the crossing points
  GeomoCrossParm** parms;  ///< per record: one (s, t) pair per crossing
};

/// Allocates the table for n_u x n_v crossings (records with room for n_v points).
void geomo_alloc_crossings(int n_u, int n_v, GeomoCrossingTable* table);

/// Releases the parameter arrays of the table.
void geomo_free_crossing_parms(GeomoCrossingTable* table);

/// Releases the whole table; null parts are allowed.
void geomo_free_crossings(GeomoCrossingTable* table);

/// Fills the table with the closest polyline points of every pair of curves
/// (their midpoint and parameters).
void geomo_intersect_network(const GeomoCurve* u_curves, int n_u, const GeomoCurve* v_curves, int n_v,
                             double tolerance, GeomoCrossingTable* table, double min_span);

/// 1 when the first and last crossing points of curve `index` of the family
/// coincide (the other family closes around it).
int geomo_crossing_ends_coincide(int index, int family, const GeomoCrossingTable* table);

/// 1 when the closed curve has too few distinct crossings to read its direction.
int geomo_is_ambiguous_closed(const GeomoCurve* curves, int index, int direction, const GeomoCrossingTable* table,
                              int n_u);

/// Orients one family of a UV-loft along its crossings (seams moved to the
/// first crossing, directions by increasing crossing parameter).
void geomo_orient_network_curves(GeomoCurve* curves, int count, int direction, GeomoCrossingTable* table, int n_u,
                                 double tolerance);

/// Orients the ambiguous closed curves of a family by control-point comparison.
void geomo_orient_ambiguous_curves(GeomoCurve* curves, int count, int direction, GeomoCrossingTable* table, int n_u,
                                   double tolerance, const int* ambiguous);

// ---------------------------------------------------------------------------
// UV-loft (geomouvloft)

/// Cuts open curves to the range of their crossing parameters (closed ones
/// around at least three crossings stay whole).
void geomo_trim_to_crossings(GeomoCurve* u_curves, int n_u, GeomoCurve* v_curves, int n_v,
                             const GeomoCrossingTable* table, double epsilon);

/// The surface with its directions swapped into `out` (set up here).
void geomo_transpose_surface(const GeomoSurface* surface, GeomoSurface* out);

/// Three compatible copies A, B, C of U, V and T in U's orientation (the
/// v curves of V and T are raised and refined in place on the way).
void geomo_make_surfaces_compatible(const GeomoSurface* u, GeomoSurface* v, GeomoSurface* t, GeomoSurface* a,
                                    GeomoSurface* b, GeomoSurface* c, double epsilon);

/// The Gordon surface A + B - C into `out` (set up here).
void geomo_gordon_combine(const GeomoSurface* a, const GeomoSurface* b, const GeomoSurface* c, GeomoSurface* out);

/// Rebuilds the families whose lofts are rational as plain curves and
/// combines again. Result: 1; 0 for a singular system.
int geomo_uv_loft_retry_nonrational(GeomoCurve* u_curves, int* n_u, GeomoCurve* v_curves, int* n_v, int degree,
                                    GeomoCrossingTable* table, GeomoSurface* u, GeomoSurface* v, GeomoSurface* t,
                                    GeomoSurface* surface, double tolerance, double epsilon);

// ---------------------------------------------------------------------------
// Blend surfaces over boundary curves (geomoblend, geomobndry, geomoqtstobs)

/// Most boundary curves of a blend, gap curves included.
inline constexpr int kBlendMaxCurves = 10;
/// Vertices and edges of a face.
inline constexpr int FACE_SIZE = 4;
/// Degree of gap curves and patch surfaces.
inline constexpr int CUBIC = 3;
/// Levels of the level table.
inline constexpr int kBlendLevels = 20;

struct BlendFace;

/// One point of a subdivision level.
struct BlendVertex {
  double position[3];
  std::int32_t valence;                  ///< edges at the vertex
  std::int32_t boundary;                 ///< 1: on a boundary curve
  BlendFace* faces[kBlendMaxCurves];     ///< faces around the vertex, by position
};

/// One quadrilateral of a subdivision level; edge k runs from vertex k to
/// vertex (k + 1) mod 4.
struct BlendFace {
  std::int32_t subface_index;  ///< position 0-3 in the parent; patch number at level 1
  std::int32_t patch;          ///< initial face it descends from
  std::int32_t e1_boundary;    ///< edge 1 lies on curve (patch - 1) mod N
  std::int32_t e2_boundary;    ///< edge 2 lies on curve patch
  BlendFace* children[FACE_SIZE];
  BlendFace* parent;
  BlendVertex* vertices[FACE_SIZE];
  BlendVertex* edge_points[FACE_SIZE];
  BlendVertex* face_point;
  BlendFace* neighbours[FACE_SIZE];  ///< across each edge; none across a boundary edge
  std::int32_t index;                ///< running number within the level
  std::int32_t depth;                ///< level, 1 for the initial faces
};

/// Per level and patch: the patch's first face of that level.
using BlendLevelTable = BlendFace* [kBlendLevels][kBlendMaxCurves];

/// The boundary of a blend: curves and cross-tangent records (references
/// into pools of 10), tangent weights and count.
struct BlendBoundary {
  GeomoCurve pool_curves[kBlendMaxCurves];
  GeomoCurve pool_tangents[kBlendMaxCurves];
  GeomoCurve* curves[kBlendMaxCurves];
  GeomoCurve* tangents[kBlendMaxCurves];
  double* weights;  ///< the caller's 10 tangent weights
  int count;
};

/// a mod |m|, never negative.
int geomo_mod(int a, int m);

/// Grid cell (x, y) of a face within its patch's 2^(d-1) square grid.
void geomo_face_grid_coords(const BlendFace* f, int* x, int* y);

/// Point (and cross tangent when `tangents` is not null) of a boundary curve at t in [0, 1].
void geomo_blend_eval_boundary(const GeomoCurve* c, const GeomoCurve* tangents, double t, double* position,
                               double* tangent);

/// Parameter interval [lo, hi] of boundary edge 1 or 2 of the face.
void geomo_blend_boundary_interval(const BlendFace* f, int boundary_index, double* lo, double* hi);

/// Level limit of a blend of N curves: at most `max_level` and 14, at least
/// 2, two levels of records within 2^30 bytes; 0 when none fits (or
/// `max_level` is 0).
int geomo_blend_level_limit(unsigned max_level, int n);

/// Sets up the N initial faces around the centre (gap warning 13 once).
void geomo_blend_initial_faces(BlendFace* faces, BlendVertex* vertices, int* next_available_vertex,
                               const BlendBoundary* b, double gap_tolerance);

/// 1 unless a boundary edge of the level is longer than `threshold`.
int geomo_blend_fine_enough(const BlendFace* faces, int no_faces, double threshold);

/// Creates the faces of level l+1 (children and their neighbours).
void geomo_blend_subdivide_faces(BlendFace* faces, int no_faces, int n, BlendLevelTable table, int level,
                                 BlendFace** new_faces, BlendVertex** new_vertices);

/// The face across edge `l` of a new child.
BlendFace* geomo_blend_child_neighbour(const BlendFace* face, int l, int n, BlendFace* level_faces);

/// The new point inside the face.
void geomo_blend_face_point(BlendFace* f, const BlendBoundary* b, BlendVertex* vertices, int* next);

/// The new point of edge e of the face (shared with its neighbour).
void geomo_blend_edge_point(BlendFace* f, int e, const BlendBoundary* b, BlendVertex* vertices, int* next);

/// The new position of corner k of the face (shared by the faces around it).
void geomo_blend_vertex_point(BlendFace* f, int k, BlendVertex* vertices, int* next);

/// Hermite lengths (out[0] for curve i's tangent at s, out[1] for curve j's
/// at t) for joining two boundary points.
void geomo_bndry_tangent_lengths(GeomoCurve* const* curves, GeomoCurve* const* tangents, int no_curves, int i,
                                 double s, int j, double t, double* out);

/// Orients the first two curves end to start (when they are near enough).
void geomo_bndry_orient_first_pair(BlendBoundary* b, double f0);

/// Inserts a cubic gap curve (tangent weight 0) after curve r.
void geomo_bndry_fill_gap(BlendBoundary* b, int r);

/// Links the curve just placed at position *i into the chain: orientation,
/// gap curves before it and, for the last one, the closing gap. Result: 1;
/// 0 with error 1 or 2 when more than 10 curves would be needed.
int geomo_bndry_link_curve(BlendBoundary* b, int* i);

/// The per-curve input of a blend (arrays of `no_curves` entries).
struct BlendInput {
  const int* objects;  ///< object or instance tags
  int no_curves;
  const int* faces;
  const int* curve_indices;
  const int* iso_flags;
  const std::uint16_t* iso_directions;
  const double* iso_values;
  const double* tensions;
};

/// Extracts the input curves with their cross tangents (scale -1, blend
/// mode) into `b` (zero-filled, weights set), linking each into the chain.
/// Result: 1; 0 when a curve cannot be extracted or more than 10 curves
/// would be needed (error 1 or 2). The pool records stay for the caller to
/// release in both cases.
int geomo_bndry_prepare_curves(const BlendInput& in, BlendBoundary* b, double tolerance);

/// Builds the N patch surfaces from the prepared boundary (levels of
/// subdivision, then patches). Result: 1; 0 with error 10 when no level fits.
int geomo_blend_build(BlendBoundary* b, double tolerance, unsigned max_level, GeomoSurface* const* surfaces);

/// The patch surfaces of the final level, merged.
void geomo_qts_to_bsplines(BlendLevelTable table, int n, int level, GeomoSurface* const* surfaces);

/// One patch's surface from its faces of the final level.
void geomo_qts_patch_to_surface(BlendLevelTable table, int patch, int level, GeomoSurface* surface);

/// Writes the face's corners into the patch grid.
void geomo_qts_add_face(const BlendFace* f, GeomoSurface* surface);

/// Extends every patch by its neighbours' layers and cuts it back, so that
/// the patches fit together and meet at one centre point.
void geomo_qts_merge_patches(GeomoSurface* const* surfaces, int n);

// ---------------------------------------------------------------------------
// Iso-parameter lines (geomoisoparm)

struct SurfaceEvalRecord;
struct CurveEvalRecord;

/// The parameter-space line of `direction` (0: u = value, 1: v = value) over
/// the surface's whole other range into `curve`, whose two coordinate arrays
/// the caller supplies; a bad direction (warning 3) becomes 0, a value
/// outside the range (warnings 1, 2) is clipped.
void geomo_extract_isoparm(const SurfaceEvalRecord* surface, std::uint16_t direction, double value,
                           CurveEvalRecord* curve);

// ---------------------------------------------------------------------------
// Curves on faces (geomoconvert)

/// What sampling a curve on a face needs: the object's approximation
/// context, the surface's evaluation record and the curve's Bezier segments
/// restricted to its range (or the iso-parameter line), and what the
/// set-up pinned or created.
struct GeomoFaceCurve {
  ObjectApproxContext context;
  Tag instance;       ///< the instance worked under
  Tag object;         ///< the face object (pinned while context.object is set)
  int temporary;      ///< the instance was created for the call
  int transform;      ///< the tag was an instance: results go through `matrix`
  float matrix[16];   ///< the instance's object-to-world matrix
  int face_index, curve_index, iso;
  const ztFace* face;
  const SceneSurface* surface_record;
  SurfaceEvalRecord surface;
  CurveEvalRecord curve;
  double rect[4];  ///< the surface's parameter rectangle: u min, u max, v min, v max
  const double* coords[4];  ///< u, v (w) of the segments to sample
  const double* breakpoints;
  std::uint32_t count;      ///< breakpoints
  std::uint16_t degree;
  int dimension, rational;
  double* buffer;           ///< storage of the restricted segments (null: none)
  double iso_values[2][2];  ///< u and v of the iso-parameter line
};

/// Set-up of a face curve (or, with `isoparm`, of the face surface's line
/// at `value` in `direction`) of face `face_index` of the face object `tag`
/// (or of an instance of it). Result: 1 with `fc` ready for sampling; 0 with
/// errors 3-5 or the conversions' messages. Release with
/// geomo_release_face_curve in both cases.
int geomo_setup_face_curve(Tag tag, int face_index, int curve_index, int isoparm, std::uint16_t direction,
                           double value, GeomoFaceCurve* fc);
/// Releases what geomo_setup_face_curve pinned, created and allocated.
void geomo_release_face_curve(GeomoFaceCurve* fc);

/// The closed trimming loop that holds the face curve, built into loop
/// vertices from the chains. Result: 1; 0 (warning 5) when no curve before
/// it starts a loop. An open loop is closed along the patch boundary when
/// the curve runs on it, else warning 4.
int geomo_build_curve_loop(GeomoFaceCurve* fc, TrimLoop* loop, LoopVertexPool** vertices, LoopVertexPool** links);
/// Joins the polylines end to start, reversing one that meets its
/// predecessor by its end. Result: 1 when the loop closes, else 0.
int geomo_connect_loop_polylines(CurveApprox* polylines, int count);
/// Cuts the polyline to its first run of points on the rectangle's border.
/// Result: 1, or 0 when no two consecutive points lie on it.
int geomo_cut_to_boundary_run(CurveApprox* polyline, const double* rect);
/// Closes a boundary run around the rectangle back to its first point.
void geomo_close_along_boundary(CurveApprox* polyline, const double* rect);
/// Appends the parameter point (u, v) to the polyline.
void geomo_polyline_append_uv(CurveApprox* polyline, double u, double v);

/// Samples the face curve on its surface at chords below `distance`, into
/// `samples` and, when not null, the cross tangents times `scale` into
/// `tangents`. Result: 1; 0 when a cross tangent vanishes (error 30).
int geomo_sample_curve_on_surface(const GeomoFaceCurve* fc, double scale, double distance, GeomoCurve* samples,
                                  GeomoCurve* tangents);
/// Appends the unit cross tangent of curve derivative d on the surface with
/// partials Su, Sv, times `scale`. Result: 1; 0 with error 30 when it
/// vanishes.
int geomo_append_cross_tangent(int index, const double d[2], const double Su[3], const double Sv[3],
                               GeomoCurve* tangents, double scale);

/// A face curve (or with `isoparm` an iso-parameter line, for the blend
/// only) as an interpolating cubic B-spline into `out`, with cross tangents
/// into `tangents` when it is not null and `scale` is not 0 or `blend` is
/// set. Result: 1, or 0 with `out` left empty.
int geomo_extract_face_curve(Tag tag, int face_index, int curve_index, int isoparm, std::uint16_t direction,
                             double value, double tolerance, double scale, int blend, GeomoCurve* out,
                             GeomoCurve* tangents);
