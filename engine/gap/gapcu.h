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

/// Releases the polylines of `count` items: each item's CurveApprox array
/// of counts[i] entries with their points.
void gapcu_free_face_polylines(std::uint32_t count, const std::uint32_t* counts, CurveApprox** polylines);
