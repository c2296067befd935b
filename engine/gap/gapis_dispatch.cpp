// The switchboard of surface approximation: the style chooses the road
// (grid lines, cell trees or delaunay lines), the method the algorithm; the
// result is restricted to the part of parameter space the face (or the uv
// patch being tessellated) covers, and a failed face is reported once.
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scngeom.h"

namespace {
constexpr int kGridFailed = 24;
constexpr int kTreeFailed = 21;

void warn(int code, const char* text) {
  ModuleScope scope(MOD_GAPIS);
  zt_nwarning(code, "%s", text);
}

ParamRange face_range(const ztFace* face) { return {face->u_min, face->u_max, face->v_min, face->v_max}; }

// A uv patch of a displaced face (level above 1) keeps the surface's
// enclosing parameters, so its displaced neighbours match.
bool widened(int face_index, const ObjectApproxContext* context, int level) {
  // The null test comes first because a context without displaced_faces has no flags to index; no
  // face is widened then.
  return level > 1 && context->displaced_faces != nullptr && context->displaced_faces[face_index] != 0;
}

// A result of 1 means the lines were made. The parametric and regular methods return nothing and
// count as done, the next three pass on their own result, and a method without an algorithm here
// warns and gives 0.
int grid_method(const ztFace* face, ObjectApproxContext* context, ApproxRecord* approx,
                const SceneSurface* surface, const double* scalars, CellGrid* grid) {
  switch (approx->method) {
    case ztAPPROX_PARAMETRIC: gapis_parametric_lines(surface, scalars, approx, grid); return 1;
    case ztAPPROX_REGULAR: gapis_regular_lines(surface, scalars, approx, grid, 0, face, context); return 1;
    case ztAPPROX_REGULAR_PERCENT: gapis_regular_lines(surface, scalars, approx, grid, 1, face, context); return 1;
    case ztAPPROX_LENGTH: return gapis_grid_length(surface, scalars, approx, &context->view, grid);
    case ztAPPROX_DISTANCE_ANGLE: return gapis_grid_distance_angle(surface, scalars, approx, &context->view, grid);
    case ztAPPROX_LDA: return gapis_grid_lda(surface, scalars, approx, &context->view, grid);
    case ztAPPROX_ALGEBRAIC: warn(22, "algebraic surface approximation technique not yet implemented"); return 0;
    default: warn(23, "invalid surface approximation technique"); return 0;
  }
}

int tree_method(ObjectApproxContext* context, ApproxRecord* approx, const SceneSurface* surface,
                const double* scalars, CellGrid* grid, const ParamRange* box) {
  using TreeEntry = int (*)(const SceneSurface*, const double*, ApproxRecord*, const ApproxView*, CellGrid*,
                            const ParamRange*);
  // The three tree algorithms share one signature, so the switch only picks the entry and a single
  // call below serves them all.
  TreeEntry entry = nullptr;
  switch (approx->method) {
    case ztAPPROX_LENGTH: entry = gapis_tree_length; break;
    case ztAPPROX_DISTANCE_ANGLE: entry = gapis_tree_distance_angle; break;
    case ztAPPROX_LDA: entry = gapis_tree_lda; break;
    case ztAPPROX_ALGEBRAIC: warn(19, "algebraic surface approximation technique not yet implemented"); return 0;
    default: warn(20, "invalid surface approximation technique"); return 0;
  }
  // The cell list is started only once a method has been found; the two warning cases return
  // earlier and leave the grid as it was.
  geote_cell_list_start(grid);
  return entry(surface, scalars, approx, &context->view, grid, box);
}
}  // namespace

int ApproximateSurfaceGrid(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                           const SceneSurface* surface, const double* scalars, CellGrid* grid, int patch_level) {
  int result = grid_method(face, context, approx, surface, scalars, grid);
  // Any result other than 1 goes back unchanged after the face warning, and the lines stay
  // unclipped.
  if (result != 1) {
    gapis_face_warning(kGridFailed, context->object_tag, face_index);
    return result;
  }
  // The range is worked out only now because no grid algorithm takes it: it is applied afterwards,
  // by cutting the finished lines.
  ParamRange box = face_range(face);
  if (widened(face_index, context, patch_level)) geote_widen_range_to_params(face, surface, scalars, &box);
  gapis_clip_lines_to_range(grid, &box);
  return 1;
}

int ApproximateSurfaceTree(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                           const SceneSurface* surface, const double* scalars, CellGrid* grid, int job_kind,
                           int patch_level) {
  // Here the box must be ready before the method runs, since the tree algorithms take it as an
  // argument. The trim curves are consulted only when the box was not widened, so they cannot
  // alter a range meant to match displaced neighbours.
  ParamRange box = face_range(face);
  if (widened(face_index, context, patch_level)) geote_widen_range_to_params(face, surface, scalars, &box);
  else if (context->polylines != nullptr)
    geote_trim_curves_param_box(context->polyline_counts[face_index], context->polylines[face_index], &box);
  int result = tree_method(context, approx, surface, scalars, grid, &box);
  if (result != 1) {
    gapis_face_warning(kTreeFailed, context->object_tag, face_index);
    return result;
  }
  // Clipping has to come first: it moves the roots along with their lines, and the refinement then
  // walks the roots by the new line counts and skips leaves outside the same box. job_kind serves
  // as the clipping mode, where 11 selects a margin taken from the first two lines and other
  // values a fixed one.
  gapis_clip_cell_grid(grid, grid->roots, &box, job_kind);
  gapis_refine_cells_by_length(grid, grid->roots, surface, scalars, approx, &context->view, &box);
  return 1;
}

int ApproximateSurfaceStyle(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                            const SceneSurface* surface, const double* scalars, CellGrid* grid, int job_kind,
                            int patch_level) {
  switch (approx->style) {
    case APPROX_STYLE_GRID:
      return ApproximateSurfaceGrid(face, face_index, context, approx, surface, scalars, grid, patch_level);
    case APPROX_STYLE_DELAUNAY: {
      gapis_delaunay_lines(surface, scalars, grid);
      ParamRange box = face_range(face);
      // Clipping would put a line into an empty list, so a grid without lines in either direction
      // is left alone. The plain face range is used, without widening, and the result is 1 either
      // way.
      if (grid->u_lines.num != 0 && grid->v_lines.num != 0) gapis_clip_lines_to_range(grid, &box);
      return 1;
    }
    // Every style other than the two above takes the tree road, the only one that needs job_kind.
    default:
      return ApproximateSurfaceTree(face, face_index, context, approx, surface, scalars, grid, job_kind,
                                    patch_level);
  }
}
