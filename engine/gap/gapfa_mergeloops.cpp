// Trimming loops of merge-group faces brought into the form the face's
// triangulation gives them: before faces are compared for shared edges,
// every loop gets a point wherever the face's surface grid crosses it, so
// that the merged edge already holds the vertices the triangulation adds.
#include <cstring>

#include "gap/gapfa.h"
#include "gap/gapis.h"
#include "gap/gapte.h"
#include "gap/geost.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/par.h"

namespace {

void new_grid(CellGrid* grid) {
  std::memset(static_cast<void*>(grid), 0, sizeof(CellGrid));
  geozt_vararray_init(&grid->u_lines, sizeof(GridLine));
  geozt_vararray_init(&grid->v_lines, sizeof(GridLine));
}

void copy_entry(const CurveApprox& entry, CurveApprox* copy, const CellGrid* grid, bool split) {
  copy->kind = entry.kind;
  copy->new_loop = entry.new_loop;
  geozt_vararray_free(&copy->points);
  geozt_vararray_init(&copy->points, sizeof(ApproxPoint));
  if (split) gapte_split_polyline_at_grid_lines(grid, &entry, &copy->points);
  else gapte_copy_polyline(&entry, &copy->points);
}

int approximate_surface(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                        const SceneSurface* surface, const double* scalars, CellGrid* grid) {
  if (approx->style == APPROX_STYLE_GRID)
    return ApproximateSurfaceGrid(face, face_index, context, approx, surface, scalars, grid, 0);
  if (approx->style == APPROX_STYLE_DELAUNAY) {
    gapis_delaunay_lines(surface, scalars, grid);
    if (grid->u_lines.num > 0 && grid->v_lines.num > 0) {
      const ParamRange range{face->u_min, face->u_max, face->v_min, face->v_max};
      gapis_clip_lines_to_range(grid, &range);
    }
    return 1;
  }
  return ApproximateSurfaceTree(face, face_index, context, approx, surface, scalars, grid, 11, 0);
}

}  // namespace

void gapfa_refine_region_loops(CellGrid* grid, ObjectApproxContext*, int, const CurveApprox* first, CurveApprox* copies,
                               std::uint32_t count, int style) {
  const bool lines = grid->u_lines.num > 0 && grid->v_lines.num > 0;
  const bool split = style == APPROX_STYLE_GRID || (style == APPROX_STYLE_DELAUNAY && lines);
  if (split && style == APPROX_STYLE_GRID) gapte_split_cells_for_polylines(first, count, grid);
  for (std::uint32_t k = 0; k < count; ++k) copy_entry(first[k], &copies[k], grid, split);
}

void gapfa_prepare_face_loops(int face_index, CellGrid* grid, ObjectApproxContext* context, CurveApprox** loop_copies) {
  const ztFace* face = &context->faces[face_index];
  const bool displaced = context->displaced_faces != nullptr && context->displaced_faces[face_index] != 0;
  const SceneSurface* surface = nullptr;
  const double* scalars = nullptr;
  gapzt_surface_source(context, face->first_surface, &surface, &scalars);
  ApproxRecord approx{}, displacement{};
  gapte_setup_approximations(&approx, displaced ? &displacement : nullptr, context->object->approx_list,
                             &surface->approx, displaced ? &surface->displace_approx : nullptr, gapzt_context(), 1, 1);
  CellGrid local;
  CellGrid* used = grid != nullptr ? grid : &local;
  new_grid(used);
  const std::uint32_t count = context->polyline_counts[face_index];
  CurveApprox* entries = context->polylines[face_index];
  // Without copies of the caller's, the face's own polylines are replaced.
  CurveApprox* copies = loop_copies != nullptr ? loop_copies[face_index] : nullptr;
  const bool own = copies == nullptr && entries != nullptr && count > 0;
  if (own) {
    copies = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * count));
    std::memset(static_cast<void*>(copies), 0, sizeof(CurveApprox) * count);
  }
  int result = 0;
  if (surface->type != 0 && surface->type != 1) {
    gapis_face_error(11, context->object_tag, face_index);
  } else if (entries != nullptr && copies != nullptr) {
    result = approximate_surface(face, face_index, context, &approx, surface, scalars, used);
  }
  std::uint32_t start = 0;
  for (std::uint32_t j = 0; result == 1 && j < count; ++j) {
    if (!gapfa_region_ends_at(count, entries, j)) continue;
    if (zt_par_aborted()) {
      result = 0;
      break;
    }
    gapfa_refine_region_loops(used, context, face_index, entries + start, copies + start, j + 1 - start, approx.style);
    start = j + 1;
  }
  if (own && result == 1) {
    gapcu_free_face_polylines(1, &context->polyline_counts[face_index], &context->polylines[face_index]);
    context->polylines[face_index] = copies;
  } else if (own) {
    for (std::uint32_t k = 0; k < count; ++k) geozt_vararray_free(&copies[k].points);
    zt_mem_int_release("", 0, copies);
  }
  if (grid == nullptr) gapfa_release_face_grid(&local, static_cast<std::uint32_t>(surface->u_params), nullptr, 1);
}
