// Trimming loops of merge-group faces brought into the form the face's
// triangulation gives them: before faces are compared for shared edges,
// every loop gets a point wherever the face's surface grid (or, in tree
// style, a leaf of its cell trees) crosses it, so that the merged edge
// already holds the vertices the triangulation adds.
#include <cassert>
#include <cstring>

#include "gap/gapfa.h"
#include "gap/gapis.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/par.h"

namespace {
constexpr std::int32_t kTrim = 0, kHole = 1, kSpecial = 2;
constexpr int kUnknownCurveType = 25;

bool is_loop_entry(const CurveApprox& entry) {
  return (entry.kind == kTrim || entry.kind == kHole) && entry.points.num > 0;
}

void new_grid(CellGrid* grid) {
  std::memset(static_cast<void*>(grid), 0, sizeof(CellGrid));
  geozt_vararray_init(&grid->u_lines, sizeof(GridLine));
  geozt_vararray_init(&grid->v_lines, sizeof(GridLine));
}

// The copy takes the entry's kind and new-loop flag and an empty point array.
void start_copy(const CurveApprox& entry, CurveApprox* copy) {
  copy->kind = entry.kind;
  copy->new_loop = entry.new_loop;
  geozt_vararray_free(&copy->points);
  geozt_vararray_init(&copy->points, sizeof(ApproxPoint));
}

void append(VarArray* points, const ApproxPoint& p) {
  geozt_vararray_reserve(points, 1);
  *geozt_vararray_at<ApproxPoint>(points, points->num++) = p;
}

// A loop that one entry closes by itself; the others are curves of a loop
// of several and end where the next one begins.
int closes_itself(const CurveApprox* first, std::uint32_t count, std::uint32_t k) {
  return first[k].new_loop != 0 && (k + 1 == count || first[k + 1].new_loop != 0) ? 1 : 0;
}

// Copies of `count` entries, split at the grid's lines unless `grid` is null.
void copy_entries(const CurveApprox* first, CurveApprox* copies, std::uint32_t count, const CellGrid* grid) {
  for (std::uint32_t k = 0; k < count; ++k) {
    start_copy(first[k], &copies[k]);
    if (grid != nullptr)
      gapte_split_polyline_at_grid_lines(grid, &first[k], &copies[k].points);
    else
      gapte_copy_polyline(&first[k], &copies[k].points);
  }
}

// The tree-style working storage of one region.
struct TreeRegion {
  LoopVertexPool* vertices = nullptr;
  LoopVertexPool* links = nullptr;
  TrimLoop* loops = nullptr;
  std::uint32_t loop_count = 0;
  std::uint32_t special_count = 0;
  int* closed = nullptr;
  VarArray* params = nullptr;  ///< per loop, the curve parameter of each vertex
};

// Per loop its vertices' curve parameters, and each vertex's index locating
// its own among them (the cut walk keeps both in step).
void fill_params(const CurveApprox* first, std::uint32_t count, TreeRegion* r) {
  r->params =
      static_cast<VarArray*>(zt_mem_int_allocate("", 0, sizeof(VarArray) * (r->loop_count ? r->loop_count : 1)));
  std::uint32_t l = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (!is_loop_entry(first[k])) continue;
    VarArray* params = &r->params[l];
    const VarArray& points = first[k].points;
    geozt_vararray_init(params, sizeof(double));
    geozt_vararray_reserve(params, points.num);
    for (std::uint32_t j = 0; j < points.num; ++j)
      *geozt_vararray_at<double>(params, params->num++) = geozt_vararray_at<ApproxPoint>(&points, j)->t;
    ++l;
  }
}

// The leaves are split for the box of every loop (several entries forming
// one), as the triangulation splits them, and each loop is cut where it
// leaves a leaf.
void cut_loops_at_leaves(const CurveApprox* first, std::uint32_t count, CellGrid* grid, TreeRegion* r) {
  if (r->loop_count == 0) return;
  auto* heads = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * r->loop_count));
  for (std::uint32_t k = 0, l = 0; k < count; ++k)
    if (is_loop_entry(first[k])) heads[l++].new_loop = first[k].new_loop;
  gapte_tree_split_for_polyline_loops(heads, r->loops, r->loop_count, grid, grid->roots);
  zt_mem_int_release("", 0, heads);
  gapte_cut_polyline_loops_in_tree(grid, grid->roots, &r->vertices, &r->links, r->loops, r->loop_count, r->params,
                                   r->closed);
}

// One point per vertex of the cut loop from its first vertex. The entry's
// own points come back whole (their evaluated position and point kind
// included); a cut adds its u, v and interpolated t.
void copy_cut_loop(const CurveApprox& entry, const TrimLoop& loop, const VarArray& params, VarArray* out) {
  const LoopVertex* own = loop.first;
  std::uint32_t next_own = 0;
  const LoopVertex* v = loop.first;
  geozt_vararray_reserve(out, loop.count);
  for (std::uint32_t n = 0; n < loop.count; ++n, v = v->links->next) {
    ApproxPoint p{};
    if (next_own < entry.points.num && v == own + next_own)
      p = *geozt_vararray_at<ApproxPoint>(&entry.points, next_own++);
    p.u = v->u;
    p.v = v->v;
    p.uv_valid = 1;
    p.t = *geozt_vararray_at<double>(&params, static_cast<std::uint32_t>(v->index));
    p.t_valid = 1;
    append(out, p);
  }
}

void free_tree_region(TreeRegion* r) {
  ChunkList* no_triangles = nullptr;
  gapte_free_region_work(&r->vertices, &r->links, r->loops, nullptr, nullptr, nullptr, &no_triangles);
  for (std::uint32_t l = 0; r->params != nullptr && l < r->loop_count; ++l) geozt_vararray_free(&r->params[l]);
  if (r->params != nullptr) zt_mem_int_release("", 0, r->params);
  if (r->closed != nullptr) zt_mem_int_release("", 0, r->closed);
  *r = TreeRegion{};
}

void refine_tree_region(CellGrid* grid, ObjectApproxContext* context, int face_index, const CurveApprox* first,
                        CurveApprox* copies, std::uint32_t count) {
  TreeRegion r;
  gapfa_build_region_loops(context, face_index, first, count, &r.vertices, &r.links, &r.loops, &r.loop_count,
                           &r.special_count, &r.closed);
  fill_params(first, count, &r);
  cut_loops_at_leaves(first, count, grid, &r);
  for (std::uint32_t k = 0, l = 0; k < count; ++k) {
    start_copy(first[k], &copies[k]);
    if (first[k].kind == kSpecial) gapte_copy_polyline(&first[k], &copies[k].points);
    if (!is_loop_entry(first[k])) continue;
    copy_cut_loop(first[k], r.loops[l], r.params[l], &copies[k].points);
    ++l;
  }
  free_tree_region(&r);
}
}  // namespace

void gapfa_build_region_loops(ObjectApproxContext* context, int face_index, const CurveApprox* first,
                              std::uint32_t count, LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop** loops,
                              std::uint32_t* loop_count, std::uint32_t* special_count, int** closed) {
  std::uint32_t points = 0;
  *loop_count = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (first[k].kind == kSpecial)
      ++*special_count;
    else if (first[k].kind != kTrim && first[k].kind != kHole)
      gapis_face_warning(kUnknownCurveType, context->object_tag, face_index);
    if (!is_loop_entry(first[k])) continue;
    ++*loop_count;
    points += first[k].points.num;
  }
  *loops = nullptr;
  *closed = nullptr;
  if (*loop_count == 0) return;
  LoopVertex* next = gapte_alloc_loop_vertices(vertices, links, points);
  *loops = static_cast<TrimLoop*>(zt_mem_int_allocate("", 0, sizeof(TrimLoop) * *loop_count));
  *closed = static_cast<int*>(zt_mem_int_allocate("", 0, sizeof(int) * *loop_count));
  for (std::uint32_t k = 0, l = 0; k < count; ++k) {
    if (!is_loop_entry(first[k])) continue;
    TrimLoop* loop = &(*loops)[l];
    (*closed)[l++] = closes_itself(first, count, k);
    next = gapte_build_loop(&first[k], loop, next, first[k].kind == kTrim ? LV_TRIM : LV_HOLE, 1);
    LoopVertex* v = loop->first;
    for (std::uint32_t n = 0; n < loop->count; ++n, v = v->links->next) v->index = static_cast<std::int32_t>(n);
  }
}

void gapfa_refine_region_loops(CellGrid* grid, ObjectApproxContext* context, int face_index, const CurveApprox* first,
                               CurveApprox* copies, std::uint32_t count, int style) {
  if (style != APPROX_STYLE_GRID && style != APPROX_STYLE_DELAUNAY) {
    assert(grid->roots != nullptr && "a tree-style grid holds its cell trees");
    refine_tree_region(grid, context, face_index, first, copies, count);
    return;
  }
  const bool lines = grid->u_lines.num > 0 && grid->v_lines.num > 0;
  if (style == APPROX_STYLE_GRID) gapte_split_cells_for_polylines(first, count, grid);
  copy_entries(first, copies, count, style == APPROX_STYLE_GRID || lines ? grid : nullptr);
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
  // The face's triangulation reuses this grid in the style it maps a fine
  // style to: the loops must be refined in that style too.
  gapfa_coarse_style(&approx, 0);
  CellGrid local;
  CellGrid* used = grid != nullptr ? grid : &local;
  new_grid(used);
  const bool geometric = surface->type == 0 || surface->type == 1;
  if (!geometric) gapis_face_error(11, context->object_tag, face_index);
  const int result =
      geometric ? ApproximateSurfaceStyle(face, face_index, context, &approx, surface, scalars, used, 11, 0) : 0;
  const std::uint32_t count = context->polyline_counts[face_index];
  CurveApprox* entries = context->polylines[face_index];
  assert(loop_copies != nullptr && "the copies are the caller's");
  CurveApprox* copies = loop_copies[face_index];
  // A face whose surface could not be approximated keeps its loops as they
  // are: the copies replace them, and the face is still triangulated later.
  if (geometric && result != 1) copy_entries(entries, copies, count, nullptr);
  std::uint32_t start = 0;
  for (std::uint32_t j = 0; result == 1 && j < count; ++j) {
    if (!gapfa_region_ends_at(count, entries, j)) continue;
    if (zt_par_aborted()) break;
    gapfa_refine_region_loops(used, context, face_index, entries + start, copies + start, j + 1 - start, approx.style);
    start = j + 1;
  }
  if (grid == nullptr) gapfa_release_face_grid(&local, static_cast<std::uint32_t>(surface->u_params), nullptr, 1);
}

void gapfa_prepare_object_loops(ObjectApproxContext* context, VarArray* patches) {
  const std::uint32_t faces = gapzt_object_items(context);
  const std::size_t slots = faces != 0 ? faces : 1;
  auto* copies = static_cast<CurveApprox**>(zt_mem_int_allocate("", 0, sizeof(CurveApprox*) * slots));
  for (std::uint32_t i = 0; i < faces; ++i) {
    const std::uint32_t count = context->polyline_counts[i];
    copies[i] = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * (count ? count : 1)));
    for (std::uint32_t k = 0; k < count; ++k) geozt_vararray_init(&copies[i][k].points, sizeof(ApproxPoint));
  }
  if (patches != nullptr) geozt_vararray_init(patches, sizeof(CellGrid));
  std::uint32_t done = 0;
  for (; done < faces && !zt_par_aborted(); ++done) {
    CellGrid* grid = nullptr;
    if (patches != nullptr) {
      geozt_vararray_reserve(patches, 1);
      grid = geozt_vararray_at<CellGrid>(patches, patches->num++);
    }
    gapfa_prepare_face_loops(static_cast<int>(done), grid, context, copies);
  }
  // An abort leaves no half-prepared grids behind for the later passes.
  if (done < faces && patches != nullptr) {
    gapfa_release_patch_grids(context, patches, 0);
    geozt_vararray_free(patches);
  }
  gapcu_free_face_polylines(faces, context->polyline_counts, context->polylines);
  zt_mem_int_release("", 0, context->polylines);
  context->polylines = copies;
}
