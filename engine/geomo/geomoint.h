// Internal operations of the modelling library (module GEOMO), shared by its
// sources and its tests. Coordinate nets are separate arrays of doubles, one
// per coordinate (x, y, z and, for rational curves, w); knot vectors are
// non-decreasing arrays with their counts.
#pragma once

#include <cstdint>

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
