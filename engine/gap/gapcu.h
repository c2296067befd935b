// Curve approximation and basis conversion (module GAPCU): the point record
// of approximated curves, the approximated curve of a face, and the
// conversion of curves and surfaces into segment-wise Bezier form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gap/geoev.h"
#include "gap/geozt.h"
#include "scene/scngeom.h"

/// One point of an approximated curve; the layout of the scene's curve-point
/// records. (Also called CurvePolylinePoint.)
struct ApproxPoint {
  double x, y, z;           ///< point in object space
  double u, v;              ///< point in the surface's parameter space
  double t;                 ///< curve parameter
  std::uint16_t kind;       ///< point-kind bits (ApproxPointKind)
  std::uint16_t reserved;
  std::uint8_t t_valid;     ///< 1 when t is set
  std::uint8_t uv_valid;    ///< 1 when u, v are set
  std::uint8_t xyz_valid;   ///< 1 when x, y, z were evaluated
  std::uint8_t reserved2;
};
static_assert(sizeof(ApproxPoint) == 56);
static_assert(offsetof(ApproxPoint, t_valid) == 52);

/// Point-kind bits of an ApproxPoint.
enum ApproxPointKind : std::uint16_t {
  APPROX_MERGED_1 = 1,  ///< set by edge merging
  APPROX_MERGED_2 = 2,  ///< set by edge merging
  APPROX_SPECIAL = 4,   ///< special point of the curve
  APPROX_CORNER = 8,    ///< corner of a face-boundary loop
};

/// One approximated curve of a face. (Also called CurvePolyline.)
struct CurveApprox {
  std::int32_t kind;      ///< 0 trim, 1 hole, 2 special
  std::int32_t new_loop;  ///< non-zero when the curve begins a new loop
  VarArray points;        ///< ApproxPoint, ascending t
};

// --- Conversion into segment-wise Bezier form ---

struct ObjectApproxContext;
struct TessStatistics;

/// Most coordinate arrays one converted item holds.
inline constexpr int kBezierFormCoords = kBezierCoordSlots;

/// One converted curve or surface; owns every array it points to.
struct BezierForm {
  std::uint32_t points;                    ///< control points after conversion
  std::uint32_t counts[2];                 ///< breakpoints in u and v (a curve uses the first)
  double* coords[kBezierCoordSlots];       ///< one array per coordinate, the rest null
  double* params[2];                       ///< breakpoints in u and v
  SceneSurface surface;                    ///< surfaces made standalone: the record, counts and scalar index 0
  double* scalars;                         ///< surfaces made standalone: their own scalar array
};

/// The data a converter takes for one surface.
struct SurfaceBasisSetup {
  std::uint16_t degrees[2];
  std::uint32_t steps[2];                  ///< matrix bases: step sizes
  const double* matrices[2];               ///< matrix bases: (degree + 1)² values
  std::int32_t kind;                       ///< the basis kind of both directions
  int dimension;                           ///< coordinate arrays to convert
  int rational;
  std::uint32_t points;
  const double* coords[kBezierCoordSlots];
  int directions;                          ///< 2
  const double* params[2];
  std::uint32_t counts[2];
};

/// Converts `count` curves whose basis is not plain polynomial Bezier. Out:
/// `forms`, a new array of `count` forms (null entries need none), null on
/// failure. Result: 1, or 0 (the basis messages, or warning 8 for an unknown
/// basis), all forms released and `stats` untouched.
int gapcu_convert_curves(std::uint32_t count, const SceneCurve* curves, const SceneBasisList* bases,
                         const double* scalars, BezierForm*** forms, TessStatistics* stats);

/// The same for surfaces (warning 9 for differing u and v kinds, 10 for an
/// unknown basis, error 36 for more than 49 coordinates).
int gapcu_convert_surfaces(std::uint32_t count, const SceneSurface* surfaces, const double* scalars,
                           const SceneBasisList* bases, BezierForm*** forms, TessStatistics* stats);

/// Out: the converter's data for one surface. Result: 1, or 0 (with its
/// message) for an unknown basis, differing kinds or too many coordinates.
int gapcu_surface_basis_setup(const SceneSurface* surface, const double* scalars, const SceneBasisList* bases,
                              SurfaceBasisSetup* out);

/// Gives converted surface `index` of the context's face list its own record
/// and scalar array, so that it can stand for the scene surface.
void gapcu_make_surface_standalone(ObjectApproxContext* context, std::uint32_t index);

/// Makes every converted surface of the context standalone.
void gapcu_standalone_surfaces(ObjectApproxContext* context);

/// Releases `count` forms of `*forms` and the array; `*forms` becomes null.
void gapcu_free_bezier_forms(std::uint32_t count, BezierForm*** forms);

/// Converts the curves, then the surfaces of a pinned face list (errors 27,
/// 28, 29, 35). Result: true on success.
bool gapcu_convert_face_object(ObjectApproxContext* context, TessStatistics* stats);

/// Converts the curves of a pinned space-curve list (errors 69-72; an empty
/// list succeeds with nothing converted). Result: 1 or 0.
int gapcu_convert_spacecurve_object(ObjectApproxContext* context, TessStatistics* stats);

/// Out: the evaluation record of a surface, from its form or its scalars.
void gapcu_init_surface_eval(SurfaceEvalRecord* record, const SceneSurface* surface, const double* scalars,
                             const BezierForm* form);

/// Out: the evaluation record of curve `index`; `scalars` is the curve
/// scalar array, `basis` its basis entry, `specials` its first special
/// point, `user` kept in the record.
void gapcu_init_curve_eval(CurveEvalRecord* record, std::int32_t index, const SceneCurve* curve,
                           const double* scalars, const SceneBasis* basis, const ApproxPoint* specials,
                           const BezierForm* form, void* user);

/// An object-level error under the caller's module: `named_format` with the
/// name of `tag` when it has one, else `text` as error `code`.
void gapcu_object_error(Tag tag, int named_code, const char* named_format, int code, const char* text);

/// Releases the polylines of `count` items: each item's CurveApprox array
/// of counts[i] entries with their points.
void gapcu_free_face_polylines(std::uint32_t count, const std::uint32_t* counts, CurveApprox** polylines);

// --- Curve approximation techniques ---

struct ApproxRecord;
struct ApproxView;

/// The largest step count a technique takes from a scene constant.
inline constexpr double kCurveStepLimit = 65535.0;

/// A curve's Bezier form restricted to a parameter range; `buffer` owns the
/// copies (null when they point into the curve).
struct RestrictedCurve {
  const double* coords[4];
  const double* params;     ///< segment-end parameters
  std::uint32_t count;
  double t0, t1;            ///< the range used, ascending and clamped
  double* buffer;
};

/// Result: true for a space curve (dimension 3 not rational, or 4).
bool gapcu_is_space_curve(const CurveEvalRecord* curve);

/// Out: `curve` restricted to [t0, t1] (put in order and clamped, with the
/// range warnings). Release with gapcu_release_restricted.
void gapcu_restrict_curve(const CurveEvalRecord* curve, double t0, double t1, RestrictedCurve* out);
/// Releases a restricted form's buffer.
void gapcu_release_restricted(RestrictedCurve* restricted);

/// Result: floor(c + 0.5) computed in double, at least 1 and at most 65535.
std::uint32_t gapcu_step_count(double c);

/// Approximates `curve` over [t0, t1] into `points` (emptied, or set up for
/// ApproxPoint) by the technique of `approx`'s method; `surface` and `rect`
/// (u min, u max, v min, v max) serve parameter-space curves. Result: 1, or 0
/// with error 57 for a method without a technique.
int gapcu_approximate_curve(const CurveEvalRecord* curve, const ApproxRecord* approx, const ApproxView* view,
                            const SurfaceEvalRecord* surface, const double* rect, double t0, double t1,
                            VarArray* points);

/// Method 0: n = floor(degree × first constant + 0.5) steps per breakpoint
/// interval, knot-line crossings of parameter-space curves included.
void gapcu_approximate_parametric(const CurveEvalRecord* curve, const ApproxRecord* approx,
                                  const SurfaceEvalRecord* surface, const double* rect, double t0, double t1,
                                  VarArray* points);

/// Methods 1 and 8: n even steps over the whole range, n from the first
/// constant (or that percentage of the control points when `percent`).
void gapcu_approximate_regular(const CurveEvalRecord* curve, const ApproxRecord* approx,
                               const SurfaceEvalRecord* surface, const double* rect, double t0, double t1,
                               VarArray* points, int percent);

/// Appends to `out` (from index *count) the parameters at which segments of
/// a parameter-space curve cross the interior knots of `knots` in coordinate
/// `direction` (0 u, 1 v). In/out: `count`.
void gapcu_knot_crossings(int direction, const double* knots, std::uint32_t knot_count, const double* const* coords,
                          int dimension, std::uint16_t degree, const double* params, std::uint32_t ends, double* out,
                          std::uint32_t* count);

/// Out: the local parameters in (0, 1) where coordinate `coordinate` of one
/// Bezier segment (arrays at its first value; homogeneous when `dimension` is
/// 3) equals `level`, at most `degree` of them. Result: their number.
int gapcu_bezier_roots(const double* const* coords, int dimension, std::uint16_t degree, int coordinate,
                       double level, double* roots);

/// Appends the curve's special points (kind 4, evaluated at their t) and
/// sorts the polyline by t. Result: the number added.
std::uint32_t gapcu_add_special_points(const CurveEvalRecord* curve, VarArray* points);

/// Orders two ApproxPoint by t. Result: −1, 0 or 1.
int gapcu_compare_point_t(const void* a, const void* b);

/// Empties `points`, setting it up for ApproxPoint when it has no storage,
/// and reserves `n` elements.
void gapcu_reset_points(VarArray* points, std::uint32_t n);

/// Clips a parameter-space polyline to `rect` cut by the surface's range when
/// the object is tessellated in one job.
void gapcu_clip_to_surface(VarArray* points, const SurfaceEvalRecord* surface, const double* rect);

// --- Composition of trim curves with their surface ---

/// An object-space chain of Bezier pieces sharing their end points: the
/// image of a trim curve on its surface, or a copied space curve.
struct ComposedCurve {
  double* coords[4];          ///< x, y, z (and w): pieces × degree + 1 values each
  std::uint16_t coord_count;  ///< 3 or 4
  VarArray params;            ///< doubles: the curve parameter at every piece end
  VarArray flags;             ///< int32 per parameter: 1 where a bend may occur
};

/// Composes a parameter-space curve (arrays u, v and w when `trim_dimension`
/// is 3) with `surface`, flattening curves above degree 1 by `approx`'s
/// tolerance (errors 34, 58). Out: `degree`, the pieces' degree. Result: the
/// new record (release with gapcu_free_composed_curve).
ComposedCurve* gapcu_compose_trim_curve(const SurfaceEvalRecord* surface, const double* const* trim,
                                        int trim_dimension, std::uint16_t trim_degree, const double* trim_params,
                                        std::uint32_t trim_count, const ApproxRecord* approx,
                                        std::uint16_t* degree);

/// The record of a space curve: its arrays and parameters copied, all flags
/// 1. Out: `degree`. Result: the new record.
ComposedCurve* gapcu_copy_space_curve(const double* const* coords, int dimension, std::uint16_t degree,
                                      const double* params, std::uint32_t count, std::uint16_t* out_degree);

/// Releases a composed record and everything it owns; nothing for null.
void gapcu_free_composed_curve(ComposedCurve* curve);

/// Splits each row (`direction` 0) or column (1) of a patch of `n` arrays of
/// (du + 1)(dv + 1) values, u fastest, at 0.5. Out: `first`, `second`.
void gapcu_halve_patch(const double* const* patch, int n, const std::uint16_t degrees[2], int direction,
                       double* const* first, double* const* second);

/// Keeps the part [x, 1] (`gapcu_patch_keep_above`) or [0, x] (`..._below`)
/// of every row (direction 0) or column (1) of a patch, in place.
void gapcu_patch_keep_above(double* const* patch, int n, const std::uint16_t degrees[2], int direction, double x);
void gapcu_patch_keep_below(double* const* patch, int n, const std::uint16_t degrees[2], int direction, double x);

// --- Adaptive approximation ---

/// A refinement criterion over a run of `pieces` Bezier pieces of `degree`
/// sharing end points (`coord_count` 4: homogeneous). Result: 1 when fine.
using CurveCriterion = int (*)(const double* const* coords, int coord_count, int degree, int pieces,
                               const ApproxRecord* approx, const ApproxView* view);

/// The criterion of method 2, 3, 4 or 5.
CurveCriterion gapcu_method_criterion(int method);

int gapcu_criterion_length(const double* const* coords, int coord_count, int degree, int pieces,
                           const ApproxRecord* approx, const ApproxView* view);
int gapcu_criterion_distance_angle(const double* const* coords, int coord_count, int degree, int pieces,
                                   const ApproxRecord* approx, const ApproxView* view);
int gapcu_criterion_lda(const double* const* coords, int coord_count, int degree, int pieces,
                        const ApproxRecord* approx, const ApproxView* view);
int gapcu_criterion_chord(const double* const* coords, int coord_count, int degree, int pieces,
                          const ApproxRecord* approx, const ApproxView* view);

/// Result: 1 when the control polygon of `legs` legs is at most `length` long.
int gapcu_polygon_length_within(const double* const* coords, int coord_count, int legs, double length);
/// The distance (`distance` > 0) and angle (record's third constant > 0)
/// test of a control polygon of `legs` legs against its chord.
int gapcu_polygon_distance_angle_within(const double* const* coords, int coord_count, int legs, double distance,
                                        const ApproxRecord* approx);

/// Methods 2-4: subdivides the curve's pieces in object space until
/// `criterion` holds, into `points` in ascending t.
void gapcu_approximate_adaptive(CurveCriterion criterion, const CurveEvalRecord* curve, const ApproxRecord* approx,
                                const ApproxView* view, const SurfaceEvalRecord* surface, const double* rect,
                                double t0, double t1, VarArray* points);
/// Method 5: the adaptive approximation by chord distance, then surface
/// points for every parameter-space point.
void gapcu_approximate_chord_distance(const CurveEvalRecord* curve, const ApproxRecord* approx,
                                      const ApproxView* view, const SurfaceEvalRecord* surface, const double* rect,
                                      double t0, double t1, VarArray* points);
/// Fills `points` (emptied) from a composed curve of `degree`.
void gapcu_subdivide_composed(const ComposedCurve* curve, int degree, CurveCriterion criterion,
                              const ApproxRecord* approx, const ApproxView* view, VarArray* points);

// --- Trimming loops of a face ---

/// Joins each loop of a face's `count` entries (a run from an entry that
/// starts a loop) into one closed polyline, clipped to the face's rectangle
/// (u min, u max, v min, v max) cut by the surface's range. The result goes
/// to the loop's first entry; its further entries keep one point, the
/// result's last. Entries before the first loop start are left alone.
void gapcu_join_and_clip_loops(CurveApprox* entries, std::uint32_t count, const SurfaceEvalRecord* surface,
                               const double* rect);

/// Closes a loop for clipping to `rect`: rotated to start at its first
/// inside point (when it has one) and ended with a copy of its first point.
/// Result: 1, or 0 (unchanged) when it lies wholly beyond one side.
int gapcu_close_loop(VarArray* points, const double* rect);

/// Inserts a point (u, v) after the element *p points to, its t interpolated
/// between its neighbours by u (`by_u`) or v. In/out: p, q, r, element
/// pointers into `points`, re-based when the storage moves.
void gapcu_insert_point(ApproxPoint** p, ApproxPoint** q, ApproxPoint** r, double u, double v, int by_u,
                        VarArray* points);

// --- Curves of face and space-curve objects ---

struct UvPatchList;

/// Approximates the curves of every face of a face object (x > 0: for edge
/// merging at chord distance x / 2, displaced faces skipped), or only the
/// face of `piece` (face index and range) when it is not null. A face that
/// fails keeps no polylines (errors 1, 2).
void gapcu_approximate_object_curves(double x, ObjectApproxContext* context, TessStatistics* stats,
                                     const UvPatchList* piece, std::uint32_t job_count);

/// Approximates every space curve of a space-curve object.
void gapcu_approximate_spacecurve_object(double x, ObjectApproxContext* context, TessStatistics* stats);
/// The same for space curve `index` (nothing when out of range).
void gapcu_approximate_spacecurve(std::uint32_t index, double x, ObjectApproxContext* context,
                                  TessStatistics* stats);

/// Approximates `count` curves from `first_curve` into `entries` from
/// *entry_count on (in/out). `rect`, `surface` and `surface_record` are null
/// for space curves; `override_approx` replaces every curve's record when
/// not null. Result: 0, or 1 at the first failure (errors 32, 33).
int gapcu_approximate_curves(double x, ObjectApproxContext* context, std::int32_t first_curve, std::int32_t count,
                             const double* rect, const SurfaceEvalRecord* surface,
                             const SceneSurface* surface_record, const ApproxRecord* override_approx,
                             CurveApprox* entries, std::uint32_t* entry_count);

/// The four sides of a face's rectangle cut by its surface's range, into
/// entries from *entry_count on (in/out). Result: 0, or 1 (errors 30, 31).
int gapcu_approximate_face_boundary(double x, ObjectApproxContext* context, std::uint32_t face_index,
                                    const double* rect, const SurfaceEvalRecord* surface,
                                    const SceneSurface* surface_record, int piece, CurveApprox* entries,
                                    std::uint32_t* entry_count);

/// Out: the closed linear curve around `rect` ∩ the surface's range, in
/// `record` over `params` (5 values) and `data` (u, v: 5 values each).
/// Result: 1, or 0 when the intersection is empty.
int gapcu_face_boundary_curve(CurveEvalRecord* record, double* params, double* data, const double* rect,
                              const SurfaceEvalRecord* surface);

/// Result: 1 when every coordinate array, the counts and the parameters are
/// present.
int gapcu_curve_eval_complete(const CurveEvalRecord* record);

/// Marks the corners of a closed quadrilateral's polyline (kind bit 8).
void gapcu_mark_rectangle_corners(const CurveEvalRecord* record, CurveApprox* entry);

/// The polyline of a curve collapsed to a point: two points at t 0 and 1.
void gapcu_point_curve_polyline(const CurveEvalRecord* record, VarArray* points);

/// Out: the piece's range and face index; the range is widened to the
/// surface's parameter values for a displaced face tessellated in several
/// jobs.
void gapcu_split_piece_range(double* rect, std::uint32_t* face_index, const ObjectApproxContext* context,
                             const UvPatchList* piece, std::uint32_t job_count);
