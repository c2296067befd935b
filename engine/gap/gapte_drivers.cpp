// The triangulation drivers of trimmed regions, one per approximation
// style. Each turns the region's polylines into loops, checks them, adapts
// the grid (or the cell trees) so that every loop meets it, lays the loops
// in, triangulates cell by cell (or by delaunay insertion), evaluates the
// points in space and stores the result in the region. A failing step
// releases everything the region holds and gives 0.
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scngeom.h"

namespace {
// The working storage of one region while a driver runs.
struct RegionWork {
  // A driver owns all of this until store hands it to the region or give_up releases it. There is
  // no destructor, so each return has to go through one of the two.
  LoopVertexPool* vertices = nullptr;
  LoopVertexPool* links = nullptr;
  LoopVertexPool* displaced = nullptr;
  TrimLoop* trims = nullptr;
  TrimLoop* specials = nullptr;
  std::uint32_t trim_count = 0, special_count = 0;
  LoopVertex* points = nullptr;
  std::uint32_t point_count = 0;
  // Indexed by u line, then v line; stays null in the delaunay style, which makes no grid
  // vertices.
  LoopVertex*** nodes = nullptr;
  std::int32_t** parity = nullptr;
  ChunkList* triangles = nullptr;
  void* strips = nullptr;
};

// May be called after any step, because fields not reached yet still hold their null or zero
// initial values. Returns 0 so that a driver can clean up and fail in one statement.
int give_up(RegionWork* w) {
  gapte_free_pool(&w->displaced);
  zt_mem_int_release("", 0, w->strips);
  gapte_free_region_work(&w->vertices, &w->links, w->trims, w->specials, w->nodes, w->parity, &w->triangles);
  *w = RegionWork{};
  return 0;
}

void warn(int code, const char* text) {
  ModuleScope scope(MOD_GAPTE);
  zt_nwarning(code, "%s", text);
}

// Steps common to every style: the region's loops, their checks and the
// check of the special points against the face's range.
bool start_region(const ztFace* face, const SceneSurface* surface, const ObjectApproxContext* context,
                  TrimRegion* region, RegionWork* w) {
  const GapContext* gc = gapzt_context();
  int divided = gc->job_count > 1;
  if (!gapte_build_region(surface, context->specials, region, &w->vertices, &w->links, &w->trims, &w->trim_count,
                          &w->specials, &w->special_count, &w->points, &w->point_count, divided))
    return false;
  ParamRange range{face->u_min, face->u_max, face->v_min, face->v_max};
  // The check gets both counts by address and may change them, so later steps must read them from
  // w and not from earlier copies.
  if (!geote_check_loops(w->trims, &w->trim_count, w->specials, &w->special_count, &range,
                         gc->fine_approximation != 0 || divided))
    return false;
  return geote_check_special_points(&range, w->points, w->point_count) != 0;
}

// Displacement when the face's material calls a shader, then the points in
// space of the vertices used.
void evaluate(const ztFace* face, const SceneSurface* surface, const double* scalars, ObjectApproxContext* context,
              RegionWork* w) {
  DisplaceSetup setup{};
  bool displaced = geote_face_displace_shader(face, context, &setup) != 0;
  // The storage must exist before the evaluation, which passes each used vertex's displaced
  // pointer on to the displacement.
  if (displaced) gapte_alloc_displaced_vertices(w->vertices, &w->displaced);
  // A null setup selects plain surface evaluation. This runs after the triangulation because the
  // LV_USED flags decide which vertices get a point.
  gapte_evaluate_vertices(w->vertices, displaced ? &setup : nullptr, surface, scalars, face, context);
}

// Passes ownership to the region. The matrices only point at vertices, which live on in the pool,
// so they can go once the triangles are made.
int store(TrimRegion* region, RegionWork* w) {
  gapte_free_matrix(w->nodes);
  gapte_free_matrix(w->parity);
  region->vertices = w->vertices;
  region->links = w->links;
  region->displaced = w->displaced;
  region->triangles = w->triangles;
  region->strips = w->strips;
  region->trim_loops = w->trims;
  region->special_loops = w->specials;
  region->loop_count = w->trim_count;
  region->special_loop_count = w->special_count;
  return 1;
}
}  // namespace

// The order matters: the refinement and the snapping of special points may insert lines, while
// nodes and parity are sized and indexed by line number, so no line may be added once they exist.
int gapte_triangulate_grid_region(const ztFace* face, const SceneSurface* surface, const double* scalars,
                                  CellGrid* grid, ObjectApproxContext* context, TrimRegion* region) {
  const GapContext* gc = gapzt_context();
  RegionWork w;
  if (!start_region(face, surface, context, region, &w)) return give_up(&w);
  if (!gapte_grid_refine_for_trims(w.trims, w.trim_count, grid)) return give_up(&w);
  gapte_grid_refine_for_specials(w.specials, w.special_count, grid);
  gapte_snap_special_points(w.points, w.point_count, grid);
  // Only whether this is zero matters later: the cell triangulation turns the count into a 0 or 1
  // flag.
  std::uint32_t crossings =
      geote_grid_curve_crossings(w.trims, w.trim_count, w.specials, w.special_count, grid, &w.vertices, &w.links);
  {
    ModuleScope scope(MOD_GAPTE);
    zt_debug("number of curve intersections %u", crossings);
  }
  gapte_snap_loops(w.trims, w.trim_count, w.specials, w.special_count, grid);
  w.nodes = gapte_make_grid_vertices(grid, &w.vertices, &w.links);
  // With a space curve object the region yields line loops and no triangles, so parity stays null
  // and the insertion gets that null.
  bool lines = gc->spacecurve_object != 0;
  if (!lines) w.parity = gapte_make_cell_parity(grid);
  gapte_link_special_points(w.points, w.point_count, w.nodes, grid);
  if (!gapte_insert_region_loops(grid, &w.vertices, &w.links, w.nodes, w.parity, w.trims, w.trim_count, w.specials,
                                 w.special_count))
    return give_up(&w);
  geote_insert_special_curves(w.trims, w.trim_count, w.specials, &w.special_count);
  if (lines) {
    if (!gapte_line_box_loops(w.trims, w.trim_count, grid)) return give_up(&w);
  } else {
    // Must follow the loop insertion, which is given the matrix to mark; the running XOR then
    // turns those marks into an inside value for each cell.
    gapte_accumulate_cell_parity(w.parity, grid);
    if (!gapte_triangulate_grid_cells(&w.triangles, gc->options.strips != 0 ? &w.strips : nullptr, w.nodes,
                                      w.parity, grid, crossings))
      return give_up(&w);
  }
  evaluate(face, surface, scalars, context, &w);
  return store(region, &w);
}

int gapte_triangulate_delaunay_region(const ztFace* face, const ApproxRecord* approx, const SceneSurface* surface,
                                      const double* scalars, CellGrid* grid, ObjectApproxContext* context,
                                      TrimRegion* region) {
  const GapContext* gc = gapzt_context();
  // Options this style does not support only warn; the region still gets its plain triangle list.
  if (gc->spacecurve_object != 0) warn(80, "line boxes for triangle meshes not implemented");
  if (gc->options.strips != 0) warn(81, "strip output for triangle meshes not implemented");
  RegionWork w;
  if (!start_region(face, surface, context, region, &w)) return give_up(&w);
  // The grid style gets this from gapte_grid_refine_for_trims; no such refinement runs here, so
  // the loops are oriented directly.
  if (!geote_orient_loops(w.trims, w.trim_count)) return give_up(&w);
  // Kept outside w, so give_up does not know it and a failed triangulation has to free it
  // separately.
  ChunkList* delaunay = nullptr;
  if (!geote_delaunay_region(&w.vertices, &w.links, w.trims, w.trim_count, w.specials, w.special_count, w.points,
                             w.point_count, surface, scalars, &delaunay, approx, grid, context)) {
    geote_chunk_list_free(&delaunay);
    return give_up(&w);
  }
  // The conversion frees the chunks as it goes, and the remaining ones when it fails, so no
  // delaunay list is left to release here.
  if (!gapte_convert_delaunay_triangles(&delaunay, &w.triangles)) return give_up(&w);
  // Reads the LV_USED flags, so it has to come after the triangulation. One missing curve point or
  // special point is enough to drop the region.
  if (!gapte_check_triangulated_vertices(w.trims, w.trim_count, w.specials, w.special_count, w.points,
                                         w.point_count))
    return give_up(&w);
  evaluate(face, surface, scalars, context, &w);
  return store(region, &w);
}

// Follows the sequence of the grid style, but refines and snaps against the leaves of the cell
// trees. Linking the special points can fail here, unlike in the grid style.
int gapte_triangulate_tree_region(const ztFace* face, const SceneSurface* surface, const double* scalars,
                                  CellGrid* grid, ObjectApproxContext* context, TrimRegion* region) {
  const GapContext* gc = gapzt_context();
  GridCell*** roots = grid->roots;
  RegionWork w;
  if (!start_region(face, surface, context, region, &w)) return give_up(&w);
  if (!gapte_tree_refine_for_trims(w.trims, w.trim_count, grid, roots)) return give_up(&w);
  gapte_tree_refine_for_specials(w.specials, w.special_count, grid, roots);
  gapte_tree_snap_special_points(w.points, w.point_count, grid, roots);
  std::uint32_t crossings = geote_cell_curve_crossings(w.trims, w.trim_count, w.specials, w.special_count, grid,
                                                       roots, &w.vertices, &w.links);
  gapte_tree_snap_loops(w.trims, w.trim_count, w.specials, w.special_count, grid, roots);
  w.nodes = gapte_make_tree_vertices(grid, roots, &w.vertices, &w.links);
  if (!gapte_link_tree_special_points(w.points, w.point_count, w.nodes, grid, roots)) return give_up(&w);
  // Takes the place of the parity matrix: each leaf is triangulated with its own inside value, so
  // w.parity stays null.
  geote_mark_inside_cells(w.trims, w.trim_count, grid, roots);
  if (!gapte_insert_region_loops_in_tree(grid, roots, &w.vertices, &w.links, w.nodes, w.trims, w.trim_count,
                                         w.specials, w.special_count))
    return give_up(&w);
  geote_insert_special_curves(w.trims, w.trim_count, w.specials, &w.special_count);
  if (!gapte_triangulate_tree_cells(&w.triangles, gc->options.strips != 0 ? &w.strips : nullptr, grid, roots,
                                    crossings))
    return give_up(&w);
  evaluate(face, surface, scalars, context, &w);
  // Both loop counts are stored, as the other styles do: the output walks
  // the trimming loops up to this count.
  return store(region, &w);
}
