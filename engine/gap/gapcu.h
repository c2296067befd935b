// Curve approximation and basis conversion (module GAPCU): the point record
// of approximated curves and the approximated curve of a face.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gap/geozt.h"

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
