// Surface approximation in parameter space (module GAPIS): the grid lines of
// the fixed-line styles, their tangent-discontinuity flags and clipping, and
// the messages of a face whose approximation failed.
#pragma once

#include <cstdint>

#include "gap/geote.h"
#include "scene/dbutil.h"

struct ApproxRecord;
struct ObjectApproxContext;
struct SceneSurface;
struct ztFace;

/// Largest line count per interval or direction: counts from scene floats
/// saturate here.
inline constexpr std::uint32_t kMaxLinesPerInterval = 65535;

/// Grid style, method parametric: per interval ⌊degree × constant + 0.5⌋
/// (at least 1) evenly spaced lines, then the last parameter, into the
/// grid's (empty, 16-byte) u and v lists; kinks flagged.
void gapis_parametric_lines(const SceneSurface* surface, const double* scalars, const ApproxRecord* approx,
                            CellGrid* grid);

/// Grid style, method regular (percent 0) or regular percent (1): n + 1
/// evenly spaced lines over the whole parameter range per direction; with
/// the percent flag n is the constant's percentage of the face's unconverted
/// control-point count. Kinks flagged.
void gapis_regular_lines(const SceneSurface* surface, const double* scalars, const ApproxRecord* approx,
                         CellGrid* grid, int percent, const ztFace* face, const ObjectApproxContext* context);

/// Delaunay style: the surface's own parameters with their kinks flagged;
/// both lists are freed (count 0) when the surface has no kink.
void gapis_delaunay_lines(const SceneSurface* surface, const double* scalars, CellGrid* grid);

/// The u and v parameter arrays, their counts, degrees and control-point
/// coordinate arrays of a surface in segment-wise Bezier form.
struct SurfaceNet {
  const double* params[2];
  std::uint32_t counts[2];
  std::uint16_t degrees[2];
  const double* coords[4];  ///< x, y, z, w (null unless rational)
  int rational;
};

/// Reads the net of `surface` out of its scalars.
void gapis_surface_net(const SceneSurface* surface, const double* scalars, SurfaceNet* out);

/// Tree style: flags line i for a kink at interior parameter i (u legs
/// referenced by the larger, v legs by the smaller squared distance).
void gapis_mark_tree_discontinuities(CellGrid* grid, const SurfaceNet* net);

/// Grid styles: flags the first line at or after each kinked parameter.
void gapis_mark_grid_discontinuities(CellGrid* grid, const SurfaceNet* net);

/// Delaunay style: flags line i for a kink at parameter i. Result 1 when a
/// line was flagged.
int gapis_mark_breakpoint_discontinuities(CellGrid* grid, const SurfaceNet* net);

/// Clips both line lists to `range`, keeping one line beyond each end (an
/// empty list becomes the single line min − 1).
void gapis_clip_lines_to_range(CellGrid* grid, const ParamRange* range);

/// Warning `number` (21, 24, 25, 82, 83) naming face `face` of the object
/// `object`; other numbers issue nothing.
void gapis_face_warning(int number, Tag object, int face);

/// Error `number` (11, 44, 133): the face's first surface is non-geometric;
/// other numbers issue nothing.
void gapis_face_error(int number, Tag object, int face);
