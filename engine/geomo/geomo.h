// The engine's modelling library (module GEOMO): B-spline and Bezier curves
// and surfaces held as coordinate arrays, and the exported operations the
// geometry shaders call. Rational control points are stored Cartesian
// (x, y, z, w); only the loft, concatenation and homogenisation work on the
// homogeneous form (x·w, y·w, z·w, w) internally.
#pragma once

#include <cstdint>

#include "gap/geozt.h"
#include "scene/scngeom.h"  // ztBASIS_BEZIER (parm: breakpoints), ztBASIS_BSPLINE (parm: knots)

/// One curve: one array of doubles per coordinate of its control points (the
/// four grow together), its knots or breakpoints, degree and basis. A curve
/// whose `parm.num` is 0 is empty ("no tangent given" for tangent records).
struct GeomoCurve {
  enum { X, Y, Z, W };   ///< indices of `ctl_pnts`
  VarArray ctl_pnts[4];  ///< x, y, z, w of every control point
  VarArray parm;         ///< knot vector, or the breakpoints of a Bezier curve
  std::uint16_t degree;  ///< degree (always equal to basis.degree)
  std::int32_t rat;      ///< 1: rational, the W array holds the weights
  struct {
    std::int32_t type;    ///< ztBASIS_BEZIER or ztBASIS_BSPLINE
    std::int32_t degree;  ///< equals `degree`
  } basis;
  double tension;  ///< tension of the section in a U-loft (0 none)
};

/// A lofted surface: one v curve per control point of its sections, all of
/// one degree and knot vector; control point (i, j) is point j of v curve i.
struct GeomoSurface {
  VarArray v_curves;  ///< GeomoCurve elements across the sections
  VarArray u_parm;    ///< knot vector along the sections
  struct {
    std::int32_t type;     ///< basis type along the sections
    std::uint16_t degree;  ///< degree along the sections
  } u_basis;
  std::int32_t rat;  ///< 1: rational
};

/// Sets `curve` up as an empty tangent record: arrays empty, degree 0, not
/// rational, B-spline basis, tension 0.
void zt_geomo_init_tangent(GeomoCurve* curve);

/// Releases the arrays of the `n` curves of `curves` and then the block;
/// null is allowed.
void zt_geomo_free_curves(GeomoCurve* curves, int n);

/// Releases the arrays of `surface` and then the record; null is allowed.
void zt_geomo_free_surface(GeomoSurface* surface);

/// U-loft: a B-spline surface through the `count` sections (followed in the
/// array by two tangent records when `tangents` points at them). Flags:
/// `clamp_to_surface` (end tangents from the records), `scale_tolerance`
/// (knot removal tolerance divided by the v-curve count), `close`,
/// `autoalign`; `tolerance` in model units. Both parameter directions of the
/// result span [0, R], R the sections' largest parameter range.
/// Result: 1 and `surface` filled; 0 on failure (nothing left in `surface`).
/// The sections come back Cartesian, with their degrees and knots prepared.
int zt_geomo_u_loft(GeomoCurve* sections, int count, GeomoSurface* surface, int clamp_to_surface,
                    int scale_tolerance, GeomoCurve* tangents, int close, double tolerance, int autoalign);

/// UV-loft: the Gordon surface through a network of `n_u` u curves and `n_v`
/// v curves that cross each other; `tolerance` bounds the crossing search
/// (each loft step uses half of it). Result: 1 and `surface` filled; 0 when
/// either family fails the section check or a system is singular (nothing
/// left in `surface`). The curves come back Cartesian, oriented and prepared.
int zt_geomo_uv_loft(GeomoCurve* u_curves, int n_u, GeomoCurve* v_curves, int n_v, GeomoSurface* surface,
                     double tolerance);

/// Brings the curves to the first curve's basis (others released with
/// warning 20, later ones moving down), one degree and one knot structure,
/// in place. Result: 1 when at least two curves remain; 0 otherwise.
int zt_geomo_homogenize_curves(GeomoCurve* curves, int count);

/// Concatenates the segments of space curve `index` of the space-curves
/// object `tag` (or of the object an instance `tag` instances, then
/// transformed by the instance's object-to-world matrix) into `out`, which
/// is set up here. Result: 1; 0 on failure (errors 11-14, warnings 15-22).
int zt_geomo_concatenate_curves(std::uint32_t tag, GeomoCurve* out, int index);

/// The curve `curve_index` (counted from the face's first curve) of face
/// `face_index` of the face object `tag` (or of an instance of it, then
/// transformed by its object-to-world matrix), sampled on its surface at
/// 10 × `tolerance` and interpolated, into `out`. With `tangents` not null
/// and `scale` not 0 the cross tangents (unit, times `scale`, turned for a
/// clockwise trimming loop) are written there. Result: 1; 0 on failure
/// (errors 3-5, `out` left empty).
int zt_geomo_extract_and_convert_curve(std::uint32_t tag, int face_index, int curve_index, double tolerance,
                                       double scale, GeomoCurve* out, GeomoCurve* tangents);

/// N-sided blend: one cubic B-spline surface per boundary curve filling the
/// loop of `no_curves` (3 to 10) face curves or iso-parameter lines (per
/// curve: object or instance tag, face, curve index, iso flag, direction
/// 0 u / 1 v, value, tension), meeting the faces with their cross tangents
/// weighted by `weights` (10 entries, updated when gap curves are
/// inserted). `tolerance` is the conversion and gap tolerance; 10 × it the
/// edge length that ends the subdivision at most at `max_level`. Out:
/// `no_surfaces` and the records `surfaces[0 .. no_surfaces - 1]`.
/// Result: 1, or 0 on failure (nothing left in the records).
int zt_geomo_blend_surfaces(const int* objects, int no_curves, const int* faces, const int* curve_indices,
                            const int* iso_flags, const std::uint16_t* iso_directions, const double* iso_values,
                            const double* tensions, double* weights, double tolerance, unsigned max_level,
                            unsigned* no_surfaces, GeomoSurface* const* surfaces);
