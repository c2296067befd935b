// Evaluation of segment-wise Bezier curves and surfaces (module GEOEV): the
// coefficient tables, the segment search, points, derivatives and normals,
// texture surfaces, conversion from the other bases, and range trimming,
// splitting, reversal and degree elevation of Bezier segments.
//
// Per direction the form has N ≥ 2 strictly increasing breakpoints and a
// degree d (1..21); a curve has (N − 1) d + 1 values per coordinate, segment
// s using the d + 1 from index s d. A surface net has R = (N_u − 1) d_u + 1
// columns, stored row by row; patch (s_u, s_v) starts at s_u d_u + s_v d_v R.
// Rational data is homogeneous (x w, y w, z w and w): for surfaces the
// weight is array 3, for curves the last array. Every evaluator takes the
// caller's segment index per direction as a cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gap/geozt.h"

struct ApproxPoint;

/// Largest degree the tables hold.
inline constexpr int kGeoevMaxDegree = 21;
/// Largest degree of a trim curve composed with a patch (d_u + d_v).
inline constexpr int kGeoevMaxComposedDegree = 2 * kGeoevMaxDegree;
/// Coordinate slots of a converted form.
inline constexpr int kBezierCoordSlots = 49;

/// C(n, k) for 0 ≤ k ≤ n ≤ 21, 0 for k > n; filled at gap module start.
extern double geoev_binomials[kGeoevMaxDegree + 1][kGeoevMaxDegree + 1];
/// T[n][j][m] = C(m, j) / C(n, j) for j ≤ m ≤ n (0 for m < j): t^j as a sum
/// of Bernstein polynomials of degree n; filled at gap module start.
extern double geoev_monomial_table[kGeoevMaxDegree + 1][kGeoevMaxDegree + 1][kGeoevMaxDegree + 1];

/// Fills geoev_binomials (Pascal's triangle).
void geoev_init_binomials();
/// Fills geoev_monomial_table from geoev_binomials.
void geoev_init_monomial_table();

/// Evaluation record of a surface in Bezier form; points into data it does
/// not own.
struct SurfaceEvalRecord {
  std::uint16_t degree[2];     ///< u, v
  const double* coords[4];     ///< x, y, z, and w when rational
  std::uint16_t dimension;     ///< 3, or 4 when rational
  std::int32_t rational;
  std::uint32_t points;        ///< length of every coordinate array
  const double* params[2];     ///< u and v breakpoints
  std::uint32_t counts[2];     ///< N_u, N_v
};

/// Evaluation record of a curve in Bezier form.
struct CurveEvalRecord {
  std::int32_t index;          ///< the curve's index in its object
  std::uint16_t degree;
  const double* coords[4];     ///< u, v (w) for parameter-space curves; x, y, z (w) for space curves
  std::uint16_t dimension;
  std::int32_t rational;
  std::uint32_t points;
  const double* params;
  std::uint32_t count;
  const ApproxPoint* specials; ///< the curve's first special point
  std::uint32_t special_count;
  void* user;                  ///< kept for the caller
};

// --- Segment search and points ---

/// Finds the segment holding t (clamped to the breakpoints, warning 7 below
/// and 8 above beyond 1e-9). In/out: `segment`. Out: `local` in [0, 1] and
/// `scale` = 1 / segment length. A NaN t keeps the cached segment.
void zt_geoev_find_seg(double t, const double* breakpoints, std::uint32_t count, std::uint32_t* segment,
                       double* local, double* scale);

/// Where a surface parameter falls: local (s, t) in the patch, the scales
/// 1 / segment length in u and v, the patch's first value and the row length.
struct GeoevPatchPlace {
  double s, t, scale_u, scale_v;
  std::size_t offset;
  std::uint32_t row;
};

/// The patch place of `uv`, found as zt_geoev_find_seg does in each direction.
/// In/out: `segment`.
GeoevPatchPlace geoev_locate_patch(const double uv[2], const std::uint16_t degrees[2],
                                   const double* const breakpoints[2], const std::uint32_t counts[2],
                                   std::uint32_t segment[2]);

/// Value at t of a Bezier of `degree` (≥ 1) whose values lie `stride` apart.
double geoev_bernstein(double t, const double* values, std::uint16_t degree, int stride);

/// One coordinate of a Bezier patch at local (s, t); rows `row_stride` apart.
double geoev_bernstein_patch(double s, double t, const double* values, std::uint16_t degree_u,
                             std::uint16_t degree_v, std::uint32_t row_stride);

/// Out: (u, v) of a parameter-space curve; coords u, v, weight.
void geoev_eval_curve2d(double t, double out[2], const double* const* coords, int rational, std::uint16_t degree,
                        const double* breakpoints, std::uint32_t count, std::uint32_t* segment);

/// Out: the point of a space curve; coords x, y, z, weight.
void geoev_eval_curve3d(double t, double out[3], const double* const* coords, int rational, std::uint16_t degree,
                        const double* breakpoints, std::uint32_t count, std::uint32_t* segment);

/// Out: `n` coordinates of a surface point; the weight array follows the n
/// coordinates.
void geoev_eval_surface_coords(const double uv[2], double* out, const double* const* coords, std::uint16_t n,
                               int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                               const std::uint32_t counts[2], std::uint32_t segment[2]);

/// Out: the point of a surface (three coordinates, weight array 3).
void geoev_eval_surface(const double uv[2], double out[3], const double* const* coords, int rational,
                        const std::uint16_t degrees[2], const double* const breakpoints[2],
                        const std::uint32_t counts[2], std::uint32_t segment[2]);

/// Out: the further 3-vector of a surface of `surface_type` 1 (coords: the
/// vector's three arrays, then the surface's weight); zero for other types.
void geoev_eval_surface_vector(const double uv[2], double out[3], int surface_type, const double* const* coords,
                               int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                               const std::uint32_t counts[2], std::uint32_t segment[2]);

// --- Derivatives and normals (outputs may be null unless said otherwise) ---

/// Local value and derivatives at t of a Bezier of degree n, values
/// `stride` apart.
void geoev_decasteljau_derivs(double t, const double* values, std::uint16_t degree, std::uint16_t stride,
                              double* value, double* d1, double* d2);

/// Local value and first derivative; n + 1 contiguous values.
void geoev_decasteljau_d1(double t, const double* values, std::uint16_t degree, double* value, double* d1);

/// One coordinate of a patch and its local partial derivatives.
void geoev_patch_derivs(double s, double t, const double* values, std::uint16_t degree_u, std::uint16_t degree_v,
                        std::uint32_t row_stride, double* S, double* Su, double* Suu, double* Sv, double* Svv,
                        double* Suv);

/// One coordinate of a patch and its local first partial derivatives.
void geoev_patch_first_derivs(double s, double t, const double* values, std::uint16_t degree_u,
                              std::uint16_t degree_v, std::uint32_t row_stride, double* S, double* Su, double* Sv);

/// Out: d1 (required) and d2 (optional) of a parameter-space curve, in its
/// own parameter.
void geoev_eval_curve2d_derivs(double t, double d1[2], double* d2, const double* const* coords, int rational,
                               std::uint16_t degree, const double* breakpoints, std::uint32_t count,
                               std::uint32_t* segment);

/// Out: any selection of point and partial derivatives of a surface.
void geoev_eval_surface_derivs(const double uv[2], double* point, double* Su, double* Suu, double* Sv, double* Svv,
                               double* Suv, const double* const* coords, int rational,
                               const std::uint16_t degrees[2], const double* const breakpoints[2],
                               const std::uint32_t counts[2], std::uint32_t segment[2]);

/// Out: Su and Sv (both required) of a surface.
void geoev_eval_surface_first_derivs(const double uv[2], double Su[3], double Sv[3], const double* const* coords,
                                     int rational, const std::uint16_t degrees[2],
                                     const double* const breakpoints[2], const std::uint32_t counts[2],
                                     std::uint32_t segment[2]);

/// On a domain border or corner where Su or Sv is short (below 0.001 of the
/// other), re-evaluates both 1e-4 of the range inside. In/out: Su, Sv.
void geoev_fix_degenerate_derivs(const double uv[2], double Su[3], double Sv[3], const double* const* coords,
                                 int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                                 const std::uint32_t counts[2], std::uint32_t segment[2]);

/// Out: the unnormalised normal Su × Sv, zero where degenerate (below 1
/// degree, or one derivative short).
void geoev_surface_normal(const double uv[2], double normal[3], const double* const* coords, int rational,
                          const std::uint16_t degrees[2], const double* const breakpoints[2],
                          const std::uint32_t counts[2], std::uint32_t segment[2]);

/// Out: derivatives of (u, v) by the map's coordinates a and b (polynomial
/// arrays). Result: 1, or 0 (outputs untouched) for a singular Jacobian.
int geoev_inverse_param_jacobian(const double uv[2], double d_da[2], double d_db[2], const double* const* coords,
                                 const std::uint16_t degrees[2], const double* const breakpoints[2],
                                 const std::uint32_t counts[2], std::uint32_t segment[2]);

// --- Conversion to Bezier form (outputs allocated; 1 success, 0 failure) ---

/// B-spline to Bezier by knot insertion. Out: coords (n arrays), point
/// count, breakpoints and their counts per direction. Errors 25-28.
int convert_bspl_bez(const std::uint16_t* degrees, const double* const* coords, int n, std::uint32_t points,
                     int rational, const double* const* knots, int directions, const std::uint32_t* knot_counts,
                     double** out_coords, std::uint32_t* out_points, double** out_params,
                     std::uint32_t* out_counts);

/// Rational Bezier to homogeneous form (copies). Always 1.
int geoev_convert_rational_bezier(const double* const* coords, int n, std::uint32_t points,
                                  const double* const* params, int directions, const std::uint32_t* counts,
                                  double** out_coords, std::uint32_t* out_points, double** out_params,
                                  std::uint32_t* out_counts);

/// Basis-matrix family: `matrices` are (d + 1)² row-major per direction,
/// consecutive segments `steps` control points apart. Error 29.
int geoev_convert_matrix_basis(const std::uint16_t* degrees, const double* const* matrices,
                               const std::uint32_t* steps, const double* const* coords, int n, int rational,
                               const double* const* params, int directions, const std::uint32_t* counts,
                               double** out_coords, std::uint32_t* out_points, double** out_params,
                               std::uint32_t* out_counts);

/// Basis kind 4: the item's own matrices and steps.
int geoev_convert_basis_matrix(const std::uint16_t* degrees, const double* const* matrices,
                               const std::uint32_t* steps, const double* const* coords, int n, int rational,
                               const double* const* params, int directions, const std::uint32_t* counts,
                               double** out_coords, std::uint32_t* out_points, double** out_params,
                               std::uint32_t* out_counts);

/// Basis kind 5: power coefficients per segment.
int geoev_convert_taylor(const std::uint16_t* degrees, const double* const* coords, int n, int rational,
                         const double* const* params, int directions, const std::uint32_t* counts,
                         double** out_coords, std::uint32_t* out_points, double** out_params,
                         std::uint32_t* out_counts);

/// Basis kind 3: cubic cardinal spline, step 1.
int geoev_convert_cardinal(const double* const* coords, int n, int rational, const double* const* params,
                           int directions, const std::uint32_t* counts, double** out_coords,
                           std::uint32_t* out_points, double** out_params, std::uint32_t* out_counts);

/// The cardinal basis matrix (4 × 4, rows by control point, columns by power).
extern const double geoev_cardinal_matrix[16];

/// Releases the 49 coordinate slots of a form (null slots allowed); slots
/// become null.
void geoev_free_coord_arrays(double** slots);
/// Releases a form's two parameter slots; slots become null.
void geoev_free_param_arrays(double** slots);

// --- Segment operations (arrays point at the segment's first value) ---

/// Out: the part of the segment from local x to 1; in and out may coincide.
void geoev_bezier_right(double* const* in, int n, std::uint16_t degree, double x, double* const* out);
/// Out: the part from 0 to x; in and out may coincide.
void geoev_bezier_left(double* const* in, int n, std::uint16_t degree, double x, double* const* out);
/// Out: both halves at 0.5 (outputs distinct from the input); degrees up to
/// kGeoevMaxComposedDegree.
void geoev_bezier_halve(double* const* in, int n, std::uint16_t degree, double* const* left, double* const* right);
/// Reverses the segment's values in place. (Also called reverse point arrays.)
void geoev_bezier_reverse(double* const* arrays, int n, std::uint16_t degree);
/// Raises one segment from degree d to q in place (room for q + 1 values).
void geoev_bezier_elevate(double* const* arrays, int n, std::uint16_t degree, std::uint16_t new_degree);

/// Raises a curve (1 direction) or surface (2) of at most 4 arrays to
/// `new_degrees`; `counts` are the breakpoint counts. Out: four slots, the
/// new point count. Result: 1, or 0 with errors 33/34 and nothing allocated.
int geoev_elevate_degree(const std::uint16_t* degrees, const std::uint16_t* new_degrees,
                         const double* const* coords, int n, int directions, const std::uint32_t* counts,
                         double** out_slots, std::uint32_t* out_points);
/// Releases the four slots of geoev_elevate_degree.
void geoev_elevate_free(double** slots);

/// Restricts a curve to [lo, hi] (in/out: the range used; warnings 10-12).
/// Out: n array pointers, the breakpoints and their count, and the buffer
/// that holds them (null when they point into the input).
void geoev_trim_range(const double* const* coords, std::uint16_t degree, int n, const double* breakpoints,
                      std::uint32_t count, double* lo, double* hi, const double** out_coords,
                      const double** out_breakpoints, std::uint32_t* out_count, double** buffer);
/// Releases a trim buffer (null does nothing).
void geoev_trim_range_free(double* buffer);

// --- Texture surfaces ---

/// Out: n texture coordinates of a degree-1 net with seam wrap handling.
void geoev_eval_texture_bilinear(const double uv[2], double* out, const double* const* coords, std::uint16_t n,
                                 int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                                 const std::uint32_t counts[2], std::uint32_t segment[2]);

/// One coordinate of a degree-1 patch at local (s, t), wrapped across the
/// 1-0 seam; `wrap` per direction: 1 first segment, 0 otherwise.
double geoev_texture_patch_value(double s, double t, const double* values, const std::uint16_t degrees[2],
                                 std::uint32_t row_stride, const int wrap[2], const std::uint32_t counts[2]);

/// Interpolation at x between values[0] and values[stride], taken on the
/// neighbouring span's line when they differ by more than 0.5.
double geoev_lerp_wrapped(double x, const double* values, int wrap, int stride);

// --- Scene surface records (the texture surfaces of a face) ---

struct SceneSurface;

/// 1 when a surface of `type` with control-point dimension `dimension` is
/// rational: dimension 4 and type 0, 2, 3, 5 or 6, or type 1 with a
/// dimension above 3 that is 1 modulo 3.
int geoev_surface_is_rational(int type, int dimension);

/// The evaluation data of a scene surface read straight from its scalars:
/// u and v breakpoints from its scalar index, then the coordinate arrays
/// (x, y, z, and w when rational), each control-point count long.
SurfaceEvalRecord geoev_scene_surface_record(const SceneSurface* surface, const double* scalars);

/// Out: the texture vector at the textured surface's (u, v): degree-1 nets
/// of types 2 and 5 with seam wrapping, others as ordinary surfaces; (u, v,
/// 0) without a scalar array.
void geoev_eval_texture_surface(const double uv[2], double out[3], const SceneSurface* texture,
                                const double* scalars, std::uint32_t segment[2]);

/// Out: derivatives of the surface point by the texture's first two
/// coordinates, from Su, Sv; zero vectors for a singular texture map.
void geoev_texture_space_derivs(const double uv[2], const double Su[3], const double Sv[3], double dP_da[3],
                                double dP_db[3], const SceneSurface* texture, const double* scalars,
                                std::uint32_t segment[2]);

// --- Displacement at single points (module GEOEV) ---

struct BoxVertexContent;
struct DisplacedPoint;
struct ObjectApproxContext;
struct ShaderState;
struct ztFace;

/// Kinds of displaced primitive a shader can learn about through the state.
enum DisplacePrimitiveKind : std::int32_t { DISPLACE_VERTEX = 0, DISPLACE_SURFACE_POINT = 1 };

/// What the displacement shader can learn about the point through the
/// state's extension. Kind 1 fills u, v, context and first_surface; kind 0
/// fills vertex, polygon_context and entries (three 64-bit words each,
/// emptied before every call).
struct DisplacePrimitive {
  std::int32_t kind;
  double u, v;
  const ObjectApproxContext* context;
  std::int32_t first_surface;
  DisplacedPoint* vertex;
  void* polygon_context;
  VarArray entries;
};

/// What the displacement of a polygon or mesh vertex reads of its caller:
/// the vertex layout of the polygon list, the material value of the
/// triangle in work and the kind-0 primitive handed to the shader.
struct PolygonDisplaceContext {
  const BoxVertexContent* layout;
  std::int32_t material;
  DisplacePrimitive primitive;
};

/// Error 31 is raised beyond this many texture surfaces of a face.
inline constexpr int kDisplaceTextureLimit = 64;

// geoev_displace_surface_point, the displacement of a face's surface
// point, is declared with the region drivers that call it (gap/geost.h).


/// Displaces a polygon vertex: `line` indexes `vectors` (three doubles
/// each; slot 0 the position) by the context's layout; the normal is the
/// layout's normal slot when it has one, else `given_normal` (may be null).
/// Out: `out`, the displaced position and the motion. A NaN gives warning 27.
void geoev_displace_polygon_vertex(DisplacedPoint* out, ShaderState* state, std::uint32_t shader,
                                   PolygonDisplaceContext* context, const std::int32_t* line, const double* vectors,
                                   const double* given_normal, float bound, float* excess);

/// As geoev_displace_polygon_vertex, but `given_normal` goes before the
/// normal slot, and a NaN gives warning 28.
void geoev_displace_mesh_vertex(DisplacedPoint* out, ShaderState* state, std::uint32_t shader,
                                PolygonDisplaceContext* context, const std::int32_t* line, const double* vectors,
                                const double* given_normal, float bound, float* excess);

/// Fills `state` for the surface point `point` with unit normal `normal`
/// (derivatives `Su`, `Sv`): the face's texture vectors (error 31 when more
/// than 64 texture surfaces; `texture_hints` two segment numbers per
/// texture surface), material value, the kind-1 `primitive`.
void geoev_setup_surface_state(ShaderState* state, const double uv[2], const double point[3], const double Su[3],
                               const double Sv[3], const double normal[3], float derivs[2][3],
                               std::uint32_t* texture_hints, const ztFace* face, const ObjectApproxContext* context,
                               DisplacePrimitive* primitive);

/// Fills `state` for a polygon or mesh vertex whose float normal (already in
/// the state) has length `normal_length`: position, texture vectors,
/// derivatives by the layout, and the context's kind-0 primitive.
void geoev_setup_vertex_state(ShaderState* state, DisplacedPoint* vertex, PolygonDisplaceContext* context,
                              const std::int32_t* line, const double* vectors, float derivs[2][3],
                              float normal_length);

