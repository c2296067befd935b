// Tree-style patch approximation: every Bezier patch that meets the face's
// range is refined by recursive halving into a binary tree of grid cells,
// each halving decided by the method's test on the current sub-patch's
// control net. Directions alternate, so that a patch is refined evenly.
#include "gap/gapis.h"
#include "gap/gapis_net.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/scngeom.h"

namespace {
// Builds a grid of parameter lines with a cell tree for each patch between them.
// gapis_tree_patches sets up a TreeRun, refine_patches makes the root cells, and subdivide and
// split call each other down to the leaves. The run holds the shared settings, grid and net
// storage, while status and nets travel down as arguments. The lines are filled in after
// refinement, and close ones are merged together with their trees before tree_entry marks the
// discontinuities.
constexpr double kRangeSlack = 1e-9;
constexpr double kCloseLines = 1e-9;
constexpr int kRapidLevelBound = 20;
constexpr float kRapidLengthFactor = 10.0f;

struct TreeRun {
  TreeTest test;
  PatchTest patch;
  const ApproxRecord* approx;
  CellGrid* grid;
  NetStore nets;
  bool rapid;  ///< rapid spacing: the level bound replaces the maximum
};

struct Box {
  double lo[2], hi[2];  ///< u, v
};

bool outside_range(const ParamRange& r, const Box& box, int d) {
  double lo = d == 0 ? r.u_min : r.v_min, hi = d == 0 ? r.u_max : r.v_max;
  return hi + kRangeSlack < box.lo[d] || box.hi[d] < lo - kRangeSlack;
}

// Children of a root test v first; after two splits in one direction that
// direction is tested first again; otherwise the directions alternate.
int first_direction(const GridCell* node, int d) {
  const GridCell* p = node->parent;
  if (p == nullptr) return d;
  // split hands its children 1 - d, so after a root split in v the child arrives with 0 and is
  // turned back to 1.
  if (p->parent == nullptr) return (p->direction == 1 && d == 0) ? 1 : d;
  return (p->direction == 1 - d && p->parent->direction == 1 - d) ? 1 - d : d;
}

GridCell* new_cell(CellGrid* grid, GridCell* parent) {
  GridCell* cell = geote_cell_list_take(grid);
  geote_init_cell(cell);
  cell->parent = parent;
  return cell;
}

void subdivide(TreeRun* run, PatchNet object, PatchNet projected, const Box& box, int d, std::uint16_t status,
               GridCell* node, std::uint16_t* levels, int view_class, bool retest);

// Splits the node in d and refines both halves with the other direction.
void split(TreeRun* run, const PatchNet& object, const PatchNet& projected, const Box& box, int d,
           std::uint16_t status, GridCell* node, std::uint16_t* levels, int view_class, StepNets* nets) {
  // Set before the recursion, because first_direction and subdivide read it from the children
  // through parent.
  node->direction = static_cast<std::uint16_t>(d);
  if (node->lower == nullptr) {
    node->lower = new_cell(run->grid, node);
    node->upper = new_cell(run->grid, node);
  }
  // Counted for both halves and taken back at the end, so that siblings and the caller see their
  // own depth in the shared array.
  ++levels[d];
  // Just one net is halved and handed down, the object net if there is one; the child calls
  // gapis_net_project before its own test.
  bool carried_object = object.coord[0] != nullptr;
  PatchNet half[2] = {gapis_net_store_take(&run->nets, nets, 0), gapis_net_store_take(&run->nets, nets, 1)};
  std::uint32_t stride = run->patch.row_stride;
  gapis_split_patch(carried_object ? &object : &projected, run->patch.coords, run->patch.degree, d, stride, stride,
                    &half[0], &half[1]);
  double mid = (box.lo[d] + box.hi[d]) * 0.5;
  for (int a = 0; a < 2; ++a) {
    Box b = box;
    (a == 0 ? b.hi : b.lo)[d] = mid;
    PatchNet none{};
    subdivide(run, carried_object ? half[a] : none, carried_object ? none : half[a], b, 1 - d, status,
              a == 0 ? node->lower : node->upper, levels, gapis_net_view_class(&run->nets, half[a], view_class),
              false);
  }
  --levels[d];
}

// Whether the node stops in d without a test. Step 2 of the recursion.
bool stops_untested(TreeRun* run, const Box& box, int d, const std::uint16_t* levels) {
  const ApproxRecord* approx = run->approx;
  // Levels start at 1, so a maximum of 2 allows two halvings in d before this holds.
  if (!run->rapid && levels[d] > approx->max_subdiv) return true;
  // Rapid spacing bounds both directions together: the counts start at 1 and 1, so their sum
  // passes 20 after 19 halvings.
  if (run->rapid && levels[0] + levels[1] > kRapidLevelBound) {
    if (run->nets.buffered) {
      ModuleScope scope(MOD_GAPIS);
      zt_nwarning(135, "reached bound on number of triangles per patch");
    }
    return true;
  }
  return outside_range(run->patch.range, box, d);
}

// Tests one direction and splits if it fails; otherwise it tries the other direction once, through
// a second call with retest set. The nets come by value, so replacing one here leaves the caller's
// copies alone.
void subdivide(TreeRun* run, PatchNet object, PatchNet projected, const Box& box, int d, std::uint16_t status,
               GridCell* node, std::uint16_t* levels, int view_class, bool retest) {
  StepNets nets;
  if (!retest) d = first_direction(node, d);
  std::int32_t stop[2] = {0, 0};
  // Until the count passes the minimum, stop[d] remains 0 and the node splits untested; a minimum
  // of 1 forces one halving in d.
  if (levels[d] > run->approx->min_subdiv) {
    stop[d] = 1;
    if (!stops_untested(run, box, d, levels)) {
      // Projection gets the status with PS_CORNERS still in it, since the choice of nets depends
      // on that bit. The test gets it without, so this node's corners are judged anew.
      gapis_net_project(&run->nets, &nets, status, view_class, &object, &projected);
      status = run->test(object.coord[0] != nullptr ? &object : nullptr,
                         projected.coord[0] != nullptr ? &projected : nullptr, &run->patch, d,
                         static_cast<std::uint16_t>(status & ~PS_CORNERS), stop, view_class);
    }
  }
  if (stop[d] == 0) return split(run, object, projected, box, d, status, node, levels, view_class, &nets);
  const ParamRange& r = run->patch.range;
  // Decides whether the other direction is still open. If d is the one the parent was split in,
  // the other had already stopped higher up and stays stopped; a root begins with u and goes on to
  // v.
  bool again = node->parent == nullptr
                   ? d == 0 && box.lo[1] <= r.v_max + kRangeSlack && r.v_min - kRangeSlack <= box.hi[1]
                   : node->parent->direction != d;
  if (again && !retest) subdivide(run, object, projected, box, 1 - d, status, node, levels, view_class, true);
}

GridCell*** new_root_array(std::uint32_t nu, std::uint32_t nv) {
  auto* rows = static_cast<GridCell***>(zt_mem_int_allocate("", 0, (nu + 1) * sizeof(GridCell**)));
  for (std::uint32_t i = 0; i <= nu; ++i)
    rows[i] = static_cast<GridCell**>(zt_mem_int_allocate("", 0, (nv + 1) * sizeof(GridCell*)));
  return rows;
}

bool meets_range(const ParamRange& r, const Box& b) {
  return b.lo[0] < r.u_max + kRangeSlack && b.hi[0] > r.u_min - kRangeSlack && b.lo[1] < r.v_max + kRangeSlack &&
         b.hi[1] > r.v_min - kRangeSlack;
}

void refine_root(TreeRun* run, const SurfaceNet& net, std::uint32_t i, std::uint32_t j, GridCell* cell) {
  Box box{{net.params[0][i], net.params[1][j]}, {net.params[0][i + 1], net.params[1][j + 1]}};
  if (!meets_range(run->patch.range, box)) return;
  StepNets nets;
  PatchNet patch = gapis_net_root_patch(&run->nets, &nets, net, i, j);
  std::uint16_t levels[2] = {1, 1};
  subdivide(run, patch, PatchNet{}, box, 0, 0, cell, levels, gapis_net_view_class(&run->nets, patch, VC_PARTLY),
            false);
}

int refine_patches(TreeRun* run, const SurfaceNet& net) {
  std::uint32_t nu = net.counts[0], nv = net.counts[1];
  for (std::uint32_t i = 0; i <= nu; ++i) {
    if (zt_par_aborted()) return 0;
    for (std::uint32_t j = 0; j <= nv; ++j) {
      if (zt_par_aborted()) return 0;
      GridCell* cell = new_cell(run->grid, nullptr);
      run->grid->roots[i][j] = cell;
      // The roots array is larger than the number of patches: with 3 lines i runs from 0 to 3, but
      // just 0 and 1 have a line after them and are refined. The other entries stay plain leaves.
      if (i + 1 < nu && j + 1 < nv) refine_root(run, net, i, j, cell);
    }
  }
  return 1;
}

void fill_lines(VarArray* lines, const double* p, std::uint32_t n) {
  geozt_vararray_reserve(lines, n);
  for (std::uint32_t k = 0; k < n; ++k) *geozt_vararray_at<GridLine>(lines, lines->num++) = {p[k], 0};
}

void remove_line(VarArray* lines, std::uint32_t k) {
  for (std::uint32_t m = k + 1; m < lines->num; ++m)
    *geozt_vararray_at<GridLine>(lines, m - 1) = *geozt_vararray_at<GridLine>(lines, m);
  --lines->num;
}

// Moves the degenerate row (d 0) or column (d 1) `k` behind the last one.
void move_trees_behind(GridCell*** roots, int d, std::uint32_t k, std::uint32_t count, std::uint32_t across) {
  // Rotates the entries from k on, so four trees A B C D with k 1 become A C D B. The moved
  // pointer stays in the array, past the trees in use.
  for (std::uint32_t j = 0; j < across; ++j) {
    GridCell*& first = d == 0 ? roots[k][j] : roots[j][k];
    GridCell* saved = first;
    for (std::uint32_t m = k; m + 1 < count; ++m)
      (d == 0 ? roots[m][j] : roots[j][m]) = d == 0 ? roots[m + 1][j] : roots[j][m + 1];
    (d == 0 ? roots[count - 1][j] : roots[j][count - 1]) = saved;
  }
}

int tree_entry(const SceneSurface* surface, const double* scalars, ApproxRecord* approx, const ApproxView* view,
               CellGrid* grid, const ParamRange* range, TreeTest test) {
  SurfaceNet net;
  gapis_surface_net(surface, scalars, &net);
  if (!gapis_tree_patches(&net, test, approx, view, grid, range)) return 0;
  gapis_mark_tree_discontinuities(grid, &net);
  return 1;
}
}  // namespace

void gapis_merge_close_lines(CellGrid* grid, GridCell*** roots) {
  for (int d = 0; d < 2; ++d) {
    VarArray* lines = d == 0 ? &grid->u_lines : &grid->v_lines;
    VarArray* other = d == 0 ? &grid->v_lines : &grid->u_lines;
    std::uint32_t k = 1;
    while (k < lines->num) {
      double gap = geozt_vararray_at<GridLine>(lines, k)->value - geozt_vararray_at<GridLine>(lines, k - 1)->value;
      if (gap >= kCloseLines) {
        ++k;
        continue;
      }
      std::uint32_t count = lines->num;
      if (k + 1 < count && other->num != 0) move_trees_behind(roots, d, k - 1, count, other->num);
      // k stays as it is, so that the next line is compared with the same kept line.
      remove_line(lines, k);
    }
  }
}

int gapis_tree_patches(const SurfaceNet* net, TreeTest test, ApproxRecord* approx, const ApproxView* view,
                       CellGrid* grid, const ParamRange* range) {
  float saved_length = approx->constants[0];
  TreeRun run{};
  run.test = test;
  run.approx = approx;
  run.grid = grid;
  run.rapid = gapzt_context()->rapid_spacing != 0.0f;
  // The tests read the constant through the record pointer, so scaling it here reaches them. The
  // saved value has to be put back before returning, also after an abort.
  if (run.rapid) approx->constants[0] *= kRapidLengthFactor;
  gapis_init_net_test(&run.patch, view, net->degrees, net->degrees[0] + 1u, net->rational ? 4 : 3, approx);
  // gapis_init_net_test does not fill the range, and the recursion depends on it.
  run.patch.range = *range;
  gapis_net_store_open(&run.nets, &run.patch, approx, view);
  grid->roots = new_root_array(net->counts[0], net->counts[1]);
  int result = refine_patches(&run, *net);
  gapis_net_store_close(&run.nets);
  if (result) {
    fill_lines(&grid->u_lines, net->params[0], net->counts[0]);
    fill_lines(&grid->v_lines, net->params[1], net->counts[1]);
  }
  gapis_merge_close_lines(grid, grid->roots);
  approx->constants[0] = saved_length;
  return result;
}

// nu has to be the net's own line count, not the merged one: merging shortens the lines but not
// the array. The cells belong to the blocks, so the rows are released without visiting them.
void gapis_free_cell_roots(GridCell*** roots, GridCellBlock* cells, std::uint32_t nu) {
  geote_cell_list_free(cells);
  if (roots == nullptr) return;
  for (std::uint32_t i = 0; i <= nu; ++i) zt_mem_int_release("", 0, roots[i]);
  zt_mem_int_release("", 0, roots);
}

int gapis_tree_length(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                      const ApproxView* view, CellGrid* grid, const ParamRange* range) {
  // The length row test already has the form of a TreeTest, so it is passed without a wrapper.
  return tree_entry(surface, scalars, approx, view, grid, range, gapis_test_length_rows);
}

int gapis_tree_distance_angle(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                              const ApproxView* view, CellGrid* grid, const ParamRange* range) {
  return tree_entry(surface, scalars, approx, view, grid, range, gapis_tree_test_distance_angle);
}

int gapis_tree_lda(const SceneSurface* surface, const double* scalars, ApproxRecord* approx, const ApproxView* view,
                   CellGrid* grid, const ParamRange* range) {
  return tree_entry(surface, scalars, approx, view, grid, range, gapis_tree_test_lda);
}
