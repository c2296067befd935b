/*
 * Fills a cell grid's u and v lines, each a parameter value with a discontinuity flag, for a
 * surface in segment-wise Bezier form. The three entry points first view the surface's scalars as
 * a SurfaceNet, then append lines for both directions, and last have the kinks flagged. That order
 * matters because flagging looks up lines already in the grid. Lines are appended, so what the
 * arrays held before stays in front.
 */
#include <algorithm>
#include <cmath>

#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "scene/scngeom.h"

namespace {
// A count rounded from a scene float, at least 1 and at most
// kMaxLinesPerInterval: larger scene values must not wrap.
std::uint32_t line_count(float x) {
  // Rounds halves up: 2.4 gives 2 and 2.5 gives 3. Zero and negative values end as 1, and the
  // upper limit is tested while the value is still a double, before the cast.
  double n = std::floor(static_cast<double>(std::max(x, 0.0f)) + 0.5);
  if (n < 1.0) return 1;
  return n >= kMaxLinesPerInterval ? kMaxLinesPerInterval : static_cast<std::uint32_t>(n);
}

VarArray* lines_of(CellGrid* grid, int d) { return d == 0 ? &grid->u_lines : &grid->v_lines; }

// Appends a line; room is reserved by the caller.
void append_line(VarArray* lines, double value) {
  // The count is raised before geozt_vararray_at runs, so the new index already lies below num.
  GridLine* line = geozt_vararray_at<GridLine>(lines, lines->num++);
  line->value = value;
  line->discontinuity = 0;
}

// n lines per interval of the direction's parameters, then the last one.
void interval_lines(VarArray* lines, const double* p, std::uint32_t count, std::uint32_t n) {
  // Parameters 0, 1, 3 with n = 2 give (3 - 1) * 2 + 1 = 5 lines: 0, 0.5, 1, 2, 3.
  geozt_vararray_reserve(lines, (count - 1) * n + 1);
  // An interval leaves out its end, which the next one adds as its k = 0 line, so no breakpoint is
  // doubled. Parameter s lands at index s * n.
  for (std::uint32_t s = 0; s + 1 < count; ++s)
    for (std::uint32_t k = 0; k < n; ++k) append_line(lines, p[s] + k * (p[s + 1] - p[s]) / n);
  // Copied rather than computed, so it equals the end parameter exactly and the strict inside test
  // of the kink marking excludes it.
  append_line(lines, p[count - 1]);
}

// n lines evenly over [p[0], p[last]], then p[last].
void range_lines(VarArray* lines, const double* p, std::uint32_t count, std::uint32_t n) {
  // Inner breakpoints play no part here: parameters 0, 1, 4 with n = 2 give 0, 2, 4.
  geozt_vararray_reserve(lines, n + 1);
  for (std::uint32_t k = 0; k < n; ++k) append_line(lines, p[0] + k * (p[count - 1] - p[0]) / n);
  append_line(lines, p[count - 1]);
}

// Control points of direction d of an unconverted surface by its basis kind.
float control_points(const SceneBasis* basis, std::int32_t n) {
  // With degree 3 and n = 3, Bezier gives 3 * 2 + 1 = 7. For a B-spline n counts knots, so 10
  // knots of degree 3 give 6.
  std::int32_t g = basis->degree;
  switch (basis->type) {
    case ztBASIS_BEZIER: return static_cast<float>(g * (n - 1) + 1);
    case ztBASIS_BSPLINE: return static_cast<float>(n - g - 1);
    case ztBASIS_CARDINAL: return static_cast<float>(n + 2);
    case ztBASIS_MATRIX: return static_cast<float>((n - 2) * basis->step_size + 1 + g);
    case ztBASIS_TAYLOR: return static_cast<float>((g + 1) * (n - 1));
    default: return 0.0f;
  }
}

// The percent basis of direction d: the face's first surface as stored.
float percent_base(const ztFace* face, const ObjectApproxContext* context, int d) {
  const SceneSurface& s = context->surfaces[face->first_surface];
  std::int32_t index = d == 0 ? s.u_basis : s.v_basis;
  // A base of 0 makes the line count fall back to 1.
  if (context->bases == nullptr || index < 0 || index >= context->bases->bases) return 0.0f;
  return control_points(&context->bases->basis[index], d == 0 ? s.u_params : s.v_params);
}
}  // namespace

void gapis_surface_net(const SceneSurface* surface, const double* scalars, SurfaceNet* out) {
  // The scalars hold the u parameters, the v parameters, then one run of ctl_points values per
  // coordinate. The net only points into them, so it must not outlive them.
  const double* p = scalars + surface->first_scalar;
  out->counts[0] = static_cast<std::uint32_t>(surface->u_params);
  out->counts[1] = static_cast<std::uint32_t>(surface->v_params);
  out->params[0] = p;
  out->params[1] = p + surface->u_params;
  out->degrees[0] = static_cast<std::uint16_t>(surface->u_degree);
  out->degrees[1] = static_cast<std::uint16_t>(surface->v_degree);
  out->rational = geoev_surface_is_rational(surface->type, surface->ctl_dim);
  const double* c = out->params[1] + surface->v_params;
  for (int k = 0; k < 4; ++k) out->coords[k] = (k < 3 || out->rational) ? c + k * surface->ctl_points : nullptr;
}

void gapis_parametric_lines(const SceneSurface* surface, const double* scalars, const ApproxRecord* approx,
                            CellGrid* grid) {
  SurfaceNet net;
  gapis_surface_net(surface, scalars, &net);
  for (int d = 0; d < 2; ++d) {
    // A cubic with constant 1.5 gives 4.5, hence 5 lines per interval.
    float product = static_cast<float>(net.degrees[d]) * std::max(approx->constants[d], 0.0f);
    interval_lines(lines_of(grid, d), net.params[d], net.counts[d], line_count(product));
  }
  gapis_mark_grid_discontinuities(grid, &net);
}

void gapis_regular_lines(const SceneSurface* surface, const double* scalars, const ApproxRecord* approx,
                         CellGrid* grid, int percent, const ztFace* face, const ObjectApproxContext* context) {
  SurfaceNet net;
  gapis_surface_net(surface, scalars, &net);
  for (int d = 0; d < 2; ++d) {
    float x = approx->constants[d];
    // 50 percent of 7 control points is 3.5, hence 4 lines. Face and context are read only in this
    // case.
    if (percent) x = x / 100.0f * percent_base(face, context, d);
    range_lines(lines_of(grid, d), net.params[d], net.counts[d], line_count(x));
  }
  // Even spacing can miss a breakpoint, so a kink is flagged on the first line at or after it.
  gapis_mark_grid_discontinuities(grid, &net);
}

void gapis_delaunay_lines(const SceneSurface* surface, const double* scalars, CellGrid* grid) {
  SurfaceNet net;
  gapis_surface_net(surface, scalars, &net);
  // One line per interval makes line i coincide with parameter i, which the breakpoint marking
  // relies on when it indexes lines by i.
  for (int d = 0; d < 2; ++d) interval_lines(lines_of(grid, d), net.params[d], net.counts[d], 1);
  // One kink in either direction keeps the lines of both; without any, both arrays are freed.
  if (gapis_mark_breakpoint_discontinuities(grid, &net)) return;
  geozt_vararray_free(&grid->u_lines);
  geozt_vararray_free(&grid->v_lines);
}
