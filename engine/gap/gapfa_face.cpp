// Per-face approximation and the face entry points: each face gets its
// material and effective approximations, its first surface is
// approximated into a cell grid (or parameter lines), and its trimmed
// regions are triangulated and written as boxes. A face that fails is
// reported and the next face goes on; an abort stops before the next face.
#include <cmath>
#include <cstring>

#include "gap/gapcu.h"
#include "gap/gapdi.h"
#include "gap/gapfa.h"
#include "gap/gapis.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scngeom.h"
#include "scene/zt_phen.h"

namespace {

// Turns the faces of an object, one chosen face or one uv patch into boxes. For each face a
// FaceStart gathers the inputs, the approximations are resolved and fine styles made coarse, a
// CellGrid is filled, and a triangulator takes the grid and the region list to add box tags to the
// results. The patch road narrows a copy of the face first and may cut the grid along the patch
// borders. Grid and regions are released together after each face, on failure too. The entry
// points then merge the tags into one or append them to the caller's list.
constexpr double kOnGridLine = 1e-7;

// The face's effective surface and displacement approximations.
void face_approximations(const SceneSurface* surface, const ObjectApproxContext* context, bool displaced, int messages,
                         ApproxRecord* approx, ApproxRecord* displacement) {
  // An undisplaced face passes null for both displacement records, so the caller's displacement
  // record keeps the zeros it was created with.
  gapte_setup_approximations(approx, displaced ? displacement : nullptr, context->object->approx_list, &surface->approx,
                             displaced ? &surface->displace_approx : nullptr, gapzt_context(), 1, messages);
}

// What every face road starts from: the face, whether it is displaced, an
// empty region list and its first surface.
// The face is displaced when its material's displacement shader was
// prepared.
struct FaceStart {
  const ztFace* face;
  DisplaceOutput output{};
  bool displaced;
  // Nothing in this struct frees the list; gapfa_release_face_grid does that unless the caller
  // asks to keep the regions.
  VarArray regions;
  const SceneSurface* surface;
  const double* scalars;
  FaceStart(const ObjectApproxContext* context, int face_index) : face(&context->faces[face_index]) {
    const SceneMaterial* record = nullptr;
    // The outcome is read from output.shader below: zero means the face goes down the undisplaced
    // road.
    gapdi_prepare_displace_shader(&record, &output, gapzt_face_material(face, context->object->tagged, context));
    output.tagged = context->object->tagged;
    displaced = output.shader != 0;
    geozt_vararray_init(&regions, sizeof(TrimRegion));
    gapzt_surface_source(context, face->first_surface, &surface, &scalars);
  }
};

void new_grid(CellGrid* grid) {
  // The zeroed pointers matter later: the release and the cell splitting both test roots for null.
  // The line arrays are set up after the wipe because it would erase their element size.
  std::memset(static_cast<void*>(grid), 0, sizeof(CellGrid));
  geozt_vararray_init(&grid->u_lines, sizeof(GridLine));
  geozt_vararray_init(&grid->v_lines, sizeof(GridLine));
}

// Approximates the surface into a fresh grid by the style. Result 1 or the
// failure.
int approximate_into_grid(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                          const SceneSurface* surface, const double* scalars, CellGrid* grid) {
  new_grid(grid);
  if (approx->style == 1) return ApproximateSurfaceGrid(face, face_index, context, approx, surface, scalars, grid, 0);
  if (approx->style == 3) {
    gapis_delaunay_lines(surface, scalars, grid);
    // This style yields lines only, no cell tree. Clipping is skipped when either direction has no
    // lines, and the result still counts as success.
    if (grid->u_lines.num != 0 && grid->v_lines.num != 0) {
      const ParamRange range{face->u_min, face->u_max, face->v_min, face->v_max};
      gapis_clip_lines_to_range(grid, &range);
    }
    return 1;
  }
  // Style 2 and any style not handled above end here, with the cell tree.
  return ApproximateSurfaceTree(face, face_index, context, approx, surface, scalars, grid, 7, 0);
}

void add_results(VarArray* results, const VarArray* boxes) {
  for (std::uint32_t i = 0; i < boxes->num; ++i) {
    geozt_vararray_reserve(results, 1);
    *geozt_vararray_at<Tag>(results, results->num++) = *geozt_vararray_at<Tag>(boxes, i);
  }
}

// One tag for the boxes of a call: the only one, or all merged into one.
Tag single_result(VarArray* boxes) {
  // The tag stays 0 when no face produced a box. The function also uses up the list: it is freed
  // on each path, and after a merge the separate boxes are deleted as well.
  Tag result = 0;
  if (boxes->num == 1)
    result = *geozt_vararray_at<Tag>(boxes, 0);
  else if (boxes->num > 1) {
    result = gapzt_merge_boxes(boxes);
    gapzt_delete_boxes(boxes);
  }
  geozt_vararray_free(boxes);
  return result;
}

// The index of the grid line at or below x.
std::uint32_t line_below(const VarArray* lines, double x) { return gapte_grid_line_index(x, lines); }

double line_value(const VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i)->value; }

void insert_line_after(VarArray* lines, std::uint32_t i, double x) {
  geozt_vararray_reserve(lines, 1);
  // Entries move from the end downwards so that none is overwritten before it has been copied.
  // Inserting 0.5 after index 0 of {0, 1, 2} moves 2 to slot 3 and 1 to slot 2, then writes 0.5
  // into slot 1.
  for (std::uint32_t m = lines->num; m > i + 1; --m)
    *geozt_vararray_at<GridLine>(lines, m) = *geozt_vararray_at<GridLine>(lines, m - 1);
  *geozt_vararray_at<GridLine>(lines, i + 1) = {x, 0};
  ++lines->num;
}

// Splits the tree cells crossed by the line `at` (in direction d: 1 a v
// line, 0 a u line) from `from` to `to` along the other direction.
void split_tree_cells(double from, double to, double at, int d, CellGrid* grid) {
  // The lists swap roles with d. For a v line, `at` is located once among the v lines, while the
  // walk below runs over u.
  const VarArray* across = d == 1 ? &grid->v_lines : &grid->u_lines;
  const VarArray* along = d == 1 ? &grid->u_lines : &grid->v_lines;
  const std::uint32_t k = line_below(across, at);
  // A cut on an existing line would only make slivers. Just the line below is tested here; the
  // upper side is covered leaf by leaf through hi.
  if (std::fabs(at - line_value(across, k)) <= kOnGridLine) return;
  for (double x = from; x < to;) {
    // The column is looked up anew at each step because x may have crossed into the next root
    // cell.
    const std::uint32_t i = line_below(along, x);
    GridCell* root = d == 1 ? grid->roots[i][k] : grid->roots[k][i];
    GridCell* leaf = d == 1 ? geote_cell_leaf(root, x, at) : geote_cell_leaf(root, at, x);
    const double lo = d == 1 ? leaf->v_min : leaf->u_min, hi = d == 1 ? leaf->v_max : leaf->u_max;
    // A leaf that already has a border at this value is left whole, and the walk simply passes it.
    // This also makes repeating the same cut harmless.
    if (std::fabs(at - lo) > kOnGridLine && std::fabs(at - hi) > kOnGridLine) {
      // The leaf is read and written after both cells are taken, so the list must hand out new
      // cells without moving old ones.
      GridCell* lower = geote_cell_list_take(grid);
      GridCell* upper = geote_cell_list_take(grid);
      *lower = *leaf;
      *upper = *leaf;
      // Both halves began as full copies of the leaf, so the parent and child links have to be set
      // again; only the bound at the cut differs. A leaf with v from 0 to 1 cut at 0.3 gives 0 to
      // 0.3 and 0.3 to 1.
      lower->parent = upper->parent = leaf;
      lower->lower = lower->upper = upper->lower = upper->upper = nullptr;
      (d == 1 ? lower->v_max : lower->u_max) = at;
      (d == 1 ? upper->v_min : upper->u_min) = at;
      // From here the old leaf is an inner node. It keeps its full bounds, which the step to the
      // next x still reads.
      leaf->split = at;
      leaf->direction = static_cast<std::uint16_t>(d);
      leaf->lower = lower;
      leaf->upper = upper;
    }
    const double next = d == 1 ? leaf->u_max : leaf->v_max;
    // Stops the walk if the leaf does not reach beyond x; otherwise the same cell would be visited
    // forever.
    if (!(next > x)) break;
    x = next;
  }
}

void split_cells(double from, double to, double at, int d, const ApproxRecord* approx, CellGrid* grid) {
  // Only a cell tree can be cut over part of its width. In the other case from and to are ignored,
  // and the new line runs across the whole grid.
  if (approx->style == 2 && grid->roots != nullptr) {
    split_tree_cells(from, to, at, d, grid);
    return;
  }
  VarArray* lines = d == 1 ? &grid->v_lines : &grid->u_lines;
  const std::uint32_t i = gapte_grid_line_index(at, lines);
  if (std::fabs(at - line_value(lines, i)) <= kOnGridLine) return;
  // Both neighbours must be tested, as the index gives the line below. With lines at 0 and 1, a
  // value of 0.99999999 is far from 0 but within 1e-7 of 1, so nothing is inserted.
  if (i + 1 < lines->num && std::fabs(at - line_value(lines, i + 1)) <= kOnGridLine) return;
  insert_line_after(lines, i, at);
}

}  // namespace

bool gapfa_fine_style(std::int32_t style) { return style >= 4 && style <= 6; }

// A fine style becomes grid for the parametric methods, tree otherwise.
void gapfa_coarse_style(ApproxRecord* approx, int uv_road) {
  if (!gapfa_fine_style(approx->style)) return;
  // The uv road sends the regular methods to the tree, so style 5 with ztAPPROX_REGULAR becomes 1
  // for a whole face but 2 for a patch. The parametric method becomes 1 on both.
  const bool grid = approx->method == ztAPPROX_PARAMETRIC ||
                    (!uv_road && (approx->method == ztAPPROX_REGULAR || approx->method == ztAPPROX_REGULAR_PERCENT));
  approx->style = grid ? 1 : 2;
}

// The range is given in u and the position in v; gapfa_split_cells_at_u takes them the other way
// round.
void gapfa_split_cells_at_v(double u_from, double u_to, double v, const ApproxRecord* approx, CellGrid* grid) {
  split_cells(u_from, u_to, v, 1, approx, grid);
}

void gapfa_split_cells_at_u(double v_from, double v_to, double u, const ApproxRecord* approx, CellGrid* grid) {
  split_cells(v_from, v_to, u, 0, approx, grid);
}

void gapfa_insert_patch_borders(const ztFace* patch, const ApproxRecord* approx, CellGrid* grid) {
  const double ulo = patch->u_min, uhi = patch->u_max, vlo = patch->v_min, vhi = patch->v_max;
  gapfa_split_cells_at_v(ulo, uhi, vlo, approx, grid);
  gapfa_split_cells_at_v(ulo, uhi, vhi, approx, grid);
  gapfa_split_cells_at_u(vlo, vhi, ulo, approx, grid);
  gapfa_split_cells_at_u(vlo, vhi, uhi, approx, grid);
  // Both line lists need at least one entry here, because the last index is num - 1.
  const double u_first = line_value(&grid->u_lines, 0), u_last = line_value(&grid->u_lines, grid->u_lines.num - 1);
  const double v_first = line_value(&grid->v_lines, 0), v_last = line_value(&grid->v_lines, grid->v_lines.num - 1);
  // Besides its own borders the patch gets a surrounding ring one patch wide, clamped to the grid.
  // A patch from 0.4 to 0.6 in a grid from 0 to 1 gets ring lines at 0.2 and 0.8.
  const double ua = std::fmax(u_first, ulo - (uhi - ulo)), ub = std::fmin(u_last, uhi + (uhi - ulo));
  const double va = std::fmax(v_first, vlo - (vhi - vlo)), vb = std::fmin(v_last, vhi + (vhi - vlo));
  // When the patch begins at the grid's end the clamp makes ua equal to ulo, and the strict test
  // leaves out the needless cut. The other three sides work alike.
  if (ulo > ua) gapfa_split_cells_at_u(va, vb, ua, approx, grid);
  if (uhi < ub) gapfa_split_cells_at_u(va, vb, ub, approx, grid);
  if (vlo > va) gapfa_split_cells_at_v(ua, ub, va, approx, grid);
  if (vhi < vb) gapfa_split_cells_at_v(ua, ub, vb, approx, grid);
}

void gapfa_free_region(TrimRegion* region) {
  // Adopted chunks must go first. Their records point into blocks of the displacement pools, and
  // the general release below must not meet them while they still head the vertex and displaced
  // chains.
  gapfa_release_adopted_chunks(region);
  gapfa_free_region_output(region);
  gapte_free_region_work(&region->vertices, &region->links, region->trim_loops, region->special_loops, nullptr, nullptr,
                         &region->triangles);
  gapte_free_pool(&region->displaced);
  if (region->strips != nullptr) zt_mem_int_release("", 0, region->strips);
  // Cleared pointers keep a second call from releasing the strips or loops again.
  region->strips = nullptr;
  region->trim_loops = region->special_loops = nullptr;
}

void gapfa_free_regions(VarArray* regions) {
  for (std::uint32_t r = 0; r < regions->num; ++r) gapfa_free_region(geozt_vararray_at<TrimRegion>(regions, r));
  geozt_vararray_free(regions);
}

void gapfa_release_face_grid(CellGrid* grid, std::uint32_t u_params, VarArray* regions, int keep) {
  geozt_vararray_free(&grid->u_lines);
  geozt_vararray_free(&grid->v_lines);
  // Grids made of lines alone have no roots, so there is nothing more to free for them.
  if (grid->roots != nullptr && grid->first_block != nullptr)
    gapis_free_cell_roots(grid->roots, grid->first_block, u_params);
  grid->roots = nullptr;
  grid->first_block = grid->current_block = nullptr;
  // With keep set the regions outlive the grid and remain for whoever holds them.
  if (keep == 0 && regions != nullptr) gapfa_free_regions(regions);
}

// Every face object's boxes carry the material resolved through the
// instance, so the bridge need not look materials up by tag.
void gapfa_object_requirements(ObjectApproxContext* context, ObjectRequirements* requirements) {
  context->materials_from_instance = 1;
  *requirements = {};
  // Without an object tag the requirements stay at their defaults.
  if (context->object_tag != 0) zt_phen_obj_requirements(context->object_tag, context->instance_tag, requirements);
}

int ApproximateFace(int face_index, CellGrid* grid, ObjectApproxContext* context,
                    const ObjectRequirements* requirements, CurveApprox** loop_copies, int keep,
                    std::uint32_t* loop_counts, VarArray* results) {
  FaceStart f(context, face_index);
  ApproxRecord approx{}, displacement{};
  face_approximations(f.surface, context, f.displaced, 1, &approx, &displacement);
  gapfa_coarse_style(&approx, 0);
  CellGrid local;
  // A grid passed in is used as it stands, and the surface is not approximated again. It is also
  // released at the end like the local one, so a prepared grid serves a single call.
  CellGrid* used = grid != nullptr ? grid : &local;
  int result = 0;
  // Surface types other than 0 and 1 are reported and leave the result at 0, which the callers
  // turn into a warning.
  if (f.surface->type != 0 && f.surface->type != 1) {
    gapis_face_error(44, context->object_tag, face_index);
    // The release at the end reads the grid in every case, so a local one that was never filled
    // must at least be blank.
    if (grid == nullptr) new_grid(&local);
  } else if (grid != nullptr || (result = approximate_into_grid(f.face, face_index, context, &approx, f.surface,
                                                                f.scalars, &local)) == 1) {
    // Keeping is tested before displacement, so the kept road handles both kinds of face and
    // receives the displacement data too. It writes no boxes, as it is not given the result list.
    if (keep != 0)
      result = gapfa_triangulate_face_kept(f.face, face_index, used, context, &f.regions, f.surface, f.scalars, &approx,
                                           &displacement, loop_copies, &f.output, loop_counts);
    else if (f.displaced)
      result = gapfa_triangulate_displaced_face(results, f.face, face_index, used, context, &f.regions, f.surface,
                                                f.scalars, &approx, &displacement, requirements, &f.output);
    else
      result = gapfa_triangulate_face(results, f.face, face_index, used, context, &f.regions, f.surface, f.scalars,
                                      &approx, requirements);
  }
  gapfa_release_face_grid(used, static_cast<std::uint32_t>(f.surface->u_params), &f.regions, keep);
  return result;
}

int gapfa_approximate_face_patch(int face_index, ObjectApproxContext* context, const ObjectRequirements* requirements,
                                 const UvPatchList* patch, int level, VarArray* results) {
  FaceStart f(context, face_index);
  // Fine styles tessellate elsewhere: their approximation messages would
  // only repeat.
  const ApproxRecord* options = gapzt_context()->options.approx;
  // A nonzero style in the global options overrides the surface's own. The same holds for
  // displacement on the next line, but that style only counts if the face is displaced.
  const std::int32_t style = options[0].style != 0 ? options[0].style : f.surface->approx.style;
  const std::int32_t displace_style = options[1].style != 0 ? options[1].style : f.surface->displace_approx.style;
  const int messages = gapfa_fine_style(style) || (f.displaced && gapfa_fine_style(displace_style)) ? 0 : 1;
  ApproxRecord approx{}, displacement{};
  face_approximations(f.surface, context, f.displaced, messages, &approx, &displacement);
  gapfa_coarse_style(&approx, 1);
  CellGrid grid;
  new_grid(&grid);
  int result = 0;
  if (f.surface->type != 0 && f.surface->type != 1) {
    gapis_face_error(133, context->object_tag, face_index);
  } else {
    // The range is narrowed on a copy because the face itself belongs to the context and is used
    // for other patches as well.
    ztFace copy = *f.face;
    copy.u_min = patch->range[0];
    copy.u_max = patch->range[1];
    copy.v_min = patch->range[2];
    copy.v_max = patch->range[3];
    result = ApproximateSurfaceStyle(&copy, face_index, context, &approx, f.surface, f.scalars, &grid, 7, level);
    // Border lines are added only above level 1, and only to a grid that was filled, since they
    // are placed relative to its first and last lines.
    if (result == 1 && level > 1) gapfa_insert_patch_borders(&copy, &approx, &grid);
    const GapContext* gap = gapzt_context();
    // A global displacement bound of 0 means unset, and the object's own bound applies.
    const float bound = gap->options.max_displace != 0.0f ? gap->options.max_displace : context->object->max_displace;
    if (result == 1 && f.displaced)
      result =
          gapfa_triangulate_displaced_patch(results, &copy, face_index, &grid, context, &f.regions, f.surface,
                                            f.scalars, &approx, &displacement, requirements, &f.output, level, bound);
    else if (result == 1)
      result = gapfa_triangulate_face(results, &copy, face_index, &grid, context, &f.regions, f.surface, f.scalars,
                                      &approx, requirements);
  }
  gapfa_release_face_grid(&grid, static_cast<std::uint32_t>(f.surface->u_params), &f.regions, 0);
  return result;
}

Tag gapfa_approximate_object(ObjectApproxContext* context, TessStatistics* stats, int job_kind, VarArray* patches) {
  ModuleScope scope(MOD_GAPFA);
  const std::uint32_t faces = gapzt_object_items(context);
  if (job_kind == 7 && stats != nullptr)
    stats->freeform_surfaces += static_cast<std::uint32_t>(context->object->faces.surfaces);
  // This job only prepares the loops. It makes no boxes and returns tag 0 before any requirements
  // are gathered.
  if (job_kind == 11) {
    gapfa_prepare_object_loops(context, patches);
    return 0;
  }
  ObjectRequirements requirements;
  gapfa_object_requirements(context, &requirements);
  VarArray boxes;
  geozt_vararray_init(&boxes, sizeof(Tag));
  for (std::uint32_t i = 0; i < faces; ++i) {
    // An abort leaves the loop but not the function, so boxes from the faces already done still
    // reach the result.
    if (zt_par_aborted()) break;
    if (ApproximateFace(static_cast<int>(i), nullptr, context, &requirements, nullptr, 0, nullptr, &boxes) == 0)
      gapis_face_warning(82, context->object_tag, static_cast<int>(i));
  }
  return single_result(&boxes);
}

void gapfa_approximate_face_index(ObjectApproxContext* context, VarArray* patches, std::uint32_t face,
                                  TessStatistics* stats, VarArray* results) {
  ModuleScope scope(MOD_GAPFA);
  // The index is checked before anything is counted or allocated, so a bad one leaves the
  // statistics and results untouched.
  if (face >= gapzt_object_items(context)) {
    zt_nwarning(84, "invalid face index");
    return;
  }
  if (stats != nullptr) stats->freeform_surfaces += static_cast<std::uint32_t>(context->object->faces.surfaces);
  ObjectRequirements requirements;
  gapfa_object_requirements(context, &requirements);
  // A face beyond the end of the prepared grids gets null, which makes ApproximateFace build its
  // own grid.
  CellGrid* grid = patches != nullptr && face < patches->num ? geozt_vararray_at<CellGrid>(patches, face) : nullptr;
  VarArray boxes;
  geozt_vararray_init(&boxes, sizeof(Tag));
  if (ApproximateFace(static_cast<int>(face), grid, context, &requirements, nullptr, 0, nullptr, &boxes) == 0)
    gapis_face_warning(83, context->object_tag, static_cast<int>(face));
  // Only the tags are copied, without merging. The list is then freed, while the boxes live on
  // through the caller's results.
  add_results(results, &boxes);
  geozt_vararray_free(&boxes);
}

Tag gapfa_approximate_uv_patch(ObjectApproxContext* context, TessStatistics* stats, Tag region, std::uint32_t) {
  ModuleScope scope(MOD_GAPFA);
  const auto* patch = static_cast<const UvPatchList*>(zt_db_access(region));
  // The first value selects the face, and the second, passed on below, is the refinement level.
  const int face = patch->values[0];
  if (stats != nullptr) stats->freeform_surfaces += static_cast<std::uint32_t>(context->faces[face].surfaces);
  ObjectRequirements requirements;
  gapfa_object_requirements(context, &requirements);
  VarArray boxes;
  geozt_vararray_init(&boxes, sizeof(Tag));
  gapfa_approximate_face_patch(face, context, &requirements, patch, patch->values[1], &boxes);
  // The patch record is read through the pinned pointer during the whole approximation, so the pin
  // may only be dropped here.
  zt_db_unpin(region);
  return single_result(&boxes);
}
