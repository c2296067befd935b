// Grid-style patch subdivision: every Bezier patch is refined by the same
// tests as in the tree style, but the halvings are recorded in one binary
// tree per parameter interval and direction, shared by every patch of the
// interval's row or column. A halving one patch needs thus becomes a grid
// line across the whole surface.
#include "gap/gapis.h"
#include "gap/gapis_net.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/scngeom.h"

namespace {
constexpr std::uint64_t kNodeLimit = std::uint64_t{1} << 26;  // nodes per direction
constexpr std::uint32_t kNodesPerBlock = 4096;
// Lines nearer than this to the last kept line are dropped, in parameter units.
constexpr double kCloseLines = 1e-9;

// One direction's interval trees: the roots, then the children in the order
// they are taken.
struct IntervalTrees {
  // One root per parameter interval, so a direction with n parameters has n - 1 of them; only the
  // children come from the pool.
  IntervalNode* roots;
  BlockPool pool;
};

// State of one surface's subdivision shared by every recursion step.
struct GridRun {
  GridTest test;
  PatchTest patch;
  const ApproxRecord* approx;
  const ApproxView* view;
  // Index 0 holds the u trees and index 1 the v trees, matching the direction index d used
  // throughout.
  IntervalTrees trees[2];
  NetStore nets;
};

// A binary tree halved max times everywhere has 2^(max + 1) - 1 nodes, 15 for max = 3. From max =
// 39 on the largest 64-bit value stands in, which exceeds any limit and keeps the shift in range.
std::uint64_t nodes_per_interval(int max) {
  return max + 1 >= 40 ? ~std::uint64_t{0} : (std::uint64_t{1} << (max + 1)) - 1;
}

// Lowers the maximum subdivision until one direction's trees fit the node
// limit. Result 0 after error 75.
int fit_node_limit(ApproxRecord* approx, std::uint32_t n) {
  // The division needs n of at least 2, which gapis_grid_patches checks beforehand. With n = 1025
  // each of the 1024 intervals may have 65536 nodes, so a max_subdiv of 20 drops to 15 (65535
  // nodes), provided min_subdiv allows it. The record itself is changed, so the second direction
  // starts from the lowered value.
  std::uint64_t limit = kNodeLimit / (n - 1);
  if (limit >= nodes_per_interval(approx->max_subdiv)) return 1;
  while (approx->max_subdiv > approx->min_subdiv && limit < nodes_per_interval(approx->max_subdiv))
    --approx->max_subdiv;
  ModuleScope scope(MOD_GAPIS);
  // The loop stops at min_subdiv even if the trees are still too large; only then is it an error.
  if (approx->max_subdiv <= approx->min_subdiv && limit < nodes_per_interval(approx->max_subdiv)) {
    zt_nerror(75, "integer overflow");
    return 0;
  }
  zt_nwarning(88, "max subdivision level reduced to %d", approx->max_subdiv);
  return 1;
}

// Both children are made together, so a null `lower` alone marks a leaf, and the tree walks test
// nothing else.
void split_node(IntervalTrees* trees, IntervalNode* node) {
  for (IntervalNode** child : {&node->lower, &node->upper}) {
    geozt_pool_reserve(&trees->pool, 1);
    auto* fresh = static_cast<IntervalNode*>(geozt_pool_next_slot(&trees->pool));
    geozt_pool_commit(&trees->pool);
    *fresh = {nullptr, nullptr};
    *child = fresh;
  }
}

void subdivide(GridRun* run, PatchNet object, PatchNet projected, std::uint16_t status, IntervalNode* node_u,
               IntervalNode* node_v, std::uint16_t level, int view_class);

// Recurses into a halved net; the halves replace the carried net.
void recurse(GridRun* run, bool carried_object, const PatchNet& half, std::uint16_t status, IntervalNode* node_u,
             IntervalNode* node_v, std::uint16_t level, int view_class) {
  PatchNet none{};
  subdivide(run, carried_object ? half : none, carried_object ? none : half, status, node_u, node_v, level,
            view_class);
}

// One step for one patch: decide which directions to halve, make sure the shared nodes have
// children, then descend into the halves. The object net is carried down when there is one,
// otherwise the projected net.
void subdivide(GridRun* run, PatchNet object, PatchNet projected, std::uint16_t status, IntervalNode* node_u,
               IntervalNode* node_v, std::uint16_t level, int view_class) {
  StepNets nets;
  std::int32_t stop[2] = {0, 0};
  const ApproxRecord* approx = run->approx;
  // Up to min_subdiv both directions are halved without a test. With min_subdiv 2 and max_subdiv
  // 4, levels 1 and 2 always halve, levels 3 and 4 ask the test, and level 5 returns at once.
  if (level > approx->min_subdiv) {
    if (level > approx->max_subdiv) return;
    // The test receives 1 for an interval that is still whole and 0 for one that another patch, or
    // this one, has already halved. A direction left at 0 is halved for this patch as well.
    stop[0] = node_u->lower == nullptr ? 1 : 0;
    stop[1] = node_v->lower == nullptr ? 1 : 0;
    gapis_net_project(&run->nets, &nets, status, view_class, &object, &projected);
    status = run->test(object.coord[0] != nullptr ? &object : nullptr,
                       projected.coord[0] != nullptr ? &projected : nullptr, &run->patch,
                       static_cast<std::uint16_t>(status & ~PS_CORNERS), stop, view_class);
    if (stop[0] == 1 && stop[1] == 1) return;
  }
  IntervalNode* nodes[2] = {node_u, node_v};
  // Children made by an earlier patch of the same row or column are reused; replacing them would
  // lose its halvings.
  for (int d = 0; d < 2; ++d)
    if (stop[d] == 0 && nodes[d]->lower == nullptr) split_node(&run->trees[d], nodes[d]);

  bool carried_object = object.coord[0] != nullptr;
  const PatchNet& carried = carried_object ? object : projected;
  std::uint32_t stride = run->patch.row_stride;
  auto halve = [&](const PatchNet& in, int d, int slot, PatchNet* lower, PatchNet* upper) {
    *lower = gapis_net_store_take(&run->nets, &nets, slot);
    *upper = gapis_net_store_take(&run->nets, &nets, slot + 1);
    gapis_split_patch(&in, run->patch.coords, run->patch.degree, d, stride, stride, lower, upper);
  };
  auto next = static_cast<std::uint16_t>(level + 1);
  if (stop[0] == 0 && stop[1] == 0) {
    PatchNet u_half[2];
    // The u halves stay in slots 0 and 1 while slots 2 and 3 take the quarters of one half at a
    // time, so the second half is still intact when its turn comes.
    halve(carried, 0, 0, &u_half[0], &u_half[1]);
    for (int a = 0; a < 2; ++a) {
      int u_class = gapis_net_view_class(&run->nets, u_half[a], view_class);
      PatchNet quarter[2];
      halve(u_half[a], 1, 2, &quarter[0], &quarter[1]);
      IntervalNode* u_child = a == 0 ? node_u->lower : node_u->upper;
      for (int b = 0; b < 2; ++b)
        recurse(run, carried_object, quarter[b], status, u_child, b == 0 ? node_v->lower : node_v->upper, next,
                gapis_net_view_class(&run->nets, quarter[b], u_class));
    }
    return;
  }
  // Only one direction is halved: the other node is handed down unchanged, yet the level still
  // rises, so max_subdiv bounds the steps of both directions together.
  int d = stop[0] == 0 ? 0 : 1;
  PatchNet half[2];
  halve(carried, d, 0, &half[0], &half[1]);
  for (int a = 0; a < 2; ++a) {
    IntervalNode* child = a == 0 ? nodes[d]->lower : nodes[d]->upper;
    recurse(run, carried_object, half[a], status, d == 0 ? child : node_u, d == 1 ? child : node_v, next,
            gapis_net_view_class(&run->nets, half[a], view_class));
  }
}

VarArray* lines_of(CellGrid* grid, int d) { return d == 0 ? &grid->u_lines : &grid->v_lines; }

void append_line(VarArray* lines, double value) {
  *geozt_vararray_at<GridLine>(lines, lines->num++) = {value, 0};
}

// Writes the leaves from left to right, giving only the lower end of each so that a shared border
// appears once. For 0 to 1 with the lower half split again, the lines are 0, 0.25 and 0.5. The
// upper end is left to the next interval or to the closing line in write_lines.
void append_leaf_starts(const IntervalNode* node, double lo, double hi, VarArray* lines) {
  while (node->lower != nullptr) {
    double mid = (lo + hi) * 0.5;
    append_leaf_starts(node->lower, lo, mid, lines);
    node = node->upper;
    lo = mid;
  }
  append_line(lines, lo);
}

void write_lines(const IntervalTrees& trees, const double* p, std::uint32_t n, VarArray* lines) {
  // append_line does not grow the list, so the leaves are counted first and space is reserved for
  // all of them plus the closing line.
  std::uint32_t leaves = 0;
  for (std::uint32_t s = 0; s + 1 < n; ++s) leaves += gapis_count_leaf_intervals(&trees.roots[s]);
  geozt_vararray_reserve(lines, leaves + 1);
  for (std::uint32_t s = 0; s + 1 < n; ++s) append_leaf_starts(&trees.roots[s], p[s], p[s + 1], lines);
  append_line(lines, p[n - 1]);
}

// Each line is compared with the last one kept, not with its direct predecessor, so a run of tiny
// steps cannot vanish whole: of 0, 4e-10, 8e-10 and 1.2e-9, the first and last remain. Repeated
// parameters collapse into one line here.
void remove_close_lines(VarArray* lines) {
  std::uint32_t kept = lines->num == 0 ? 0 : 1;
  for (std::uint32_t k = 1; k < lines->num; ++k) {
    GridLine* line = geozt_vararray_at<GridLine>(lines, k);
    if (line->value - geozt_vararray_at<GridLine>(lines, kept - 1)->value < kCloseLines) continue;
    *geozt_vararray_at<GridLine>(lines, kept++) = *line;
  }
  lines->num = kept;
}

void free_trees(IntervalTrees* trees) {
  // The roots are still null for a direction that was never set up, because fit_node_limit failed
  // before its allocation.
  if (trees->roots != nullptr) zt_mem_int_release("", 0, trees->roots);
  geozt_pool_free(&trees->pool);
}

// Refines every patch; the result is 0 on an abort.
int refine_patches(GridRun* run, const SurfaceNet& net) {
  for (std::uint32_t i = 0; i + 1 < net.counts[0]; ++i) {
    if (zt_par_aborted()) return 0;
    for (std::uint32_t j = 0; j + 1 < net.counts[1]; ++j) {
      if (zt_par_aborted()) return 0;
      StepNets nets;
      PatchNet patch = gapis_net_root_patch(&run->nets, &nets, net, i, j);
      int view_class = gapis_net_view_class(&run->nets, patch, VC_PARTLY);
      // Patch (i, j) works on u tree i and v tree j, which is how its halvings reach the rest of
      // its row and column. Patches already done are not visited again when a later one deepens a
      // shared tree.
      subdivide(run, patch, PatchNet{}, 0, &run->trees[0].roots[i], &run->trees[1].roots[j], 1, view_class);
    }
  }
  return 1;
}
}  // namespace

// An interval that was never halved counts as one leaf.
std::uint32_t gapis_count_leaf_intervals(const IntervalNode* node) {
  if (node->lower == nullptr) return 1;
  return gapis_count_leaf_intervals(node->lower) + gapis_count_leaf_intervals(node->upper);
}

int gapis_grid_patches(const SurfaceNet* net, GridTest test, ApproxRecord* approx, const ApproxView* view,
                       CellGrid* grid) {
  // A direction without an interval has nothing to subdivide.
  if (net->counts[0] < 2 || net->counts[1] < 2) return 0;
  GridRun run{};
  run.test = test;
  run.approx = approx;
  run.view = view;
  int coords = net->rational ? 4 : 3;
  gapis_init_net_test(&run.patch, view, net->degrees, net->degrees[0] + 1u, coords, approx);
  int result = 1;
  // Both directions are fitted before any patch is refined, since the second may lower max_subdiv
  // further and the recursion reads it for both.
  for (int d = 0; d < 2 && result; ++d) {
    if (!fit_node_limit(approx, net->counts[d])) {
      result = 0;
      break;
    }
    std::uint32_t roots = net->counts[d] - 1;
    run.trees[d].roots = static_cast<IntervalNode*>(zt_mem_int_allocate("", 0, roots * sizeof(IntervalNode)));
    geozt_pool_init(&run.trees[d].pool, kNodesPerBlock, sizeof(IntervalNode));
  }
  if (result) {
    gapis_net_store_open(&run.nets, &run.patch, approx, view);
    result = refine_patches(&run, *net);
    gapis_net_store_close(&run.nets);
  }
  // Lines are written only after every patch has been refined, when the shared trees are final.
  // After an error or an abort the grid's lists are not touched, but the trees are freed all the
  // same.
  for (int d = 0; d < 2 && result; ++d) {
    write_lines(run.trees[d], net->params[d], net->counts[d], lines_of(grid, d));
    remove_close_lines(lines_of(grid, d));
  }
  for (IntervalTrees& t : run.trees) free_trees(&t);
  return result;
}

namespace {
int grid_entry(const SceneSurface* surface, const double* scalars, ApproxRecord* approx, const ApproxView* view,
               CellGrid* grid, GridTest test) {
  SurfaceNet net;
  gapis_surface_net(surface, scalars, &net);
  if (!gapis_grid_patches(&net, test, approx, view, grid)) return 0;
  // Marking needs the finished lines, so it follows the subdivision and is skipped when that
  // fails.
  gapis_mark_grid_discontinuities(grid, &net);
  return 1;
}
}  // namespace

// The three entries differ only in the test that decides where a patch stops; the subdivision and
// the line writing are shared.
int gapis_grid_length(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                      const ApproxView* view, CellGrid* grid) {
  return grid_entry(surface, scalars, approx, view, grid, gapis_grid_test_length);
}

int gapis_grid_distance_angle(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                              const ApproxView* view, CellGrid* grid) {
  return grid_entry(surface, scalars, approx, view, grid, gapis_grid_test_distance_angle);
}

int gapis_grid_lda(const SceneSurface* surface, const double* scalars, ApproxRecord* approx, const ApproxView* view,
                   CellGrid* grid) {
  return grid_entry(surface, scalars, approx, view, grid, gapis_grid_test_lda);
}
