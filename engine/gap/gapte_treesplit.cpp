// The cell trees of a tree-style face adapted to its loops before they are
// laid in, in the manner of the grid lines of grid-style faces: a loop
// lying inside one leaf splits it, open special-curve ends, special points
// and curve crossings get a leaf corner or side of their own, and loop
// vertices within 1e-7 of a leaf side move onto it where that does not
// fold the loop.
#include <cmath>

#include "gap/geoco.h"
#include "gap/geost.h"

namespace {
constexpr double kOnSide = 1e-7;
constexpr double kAcross = 1e-9;  // probe distance to the leaf across a side

double line(const VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i)->value; }
bool flagged(const VarArray* lines, std::uint32_t i) {
  return geozt_vararray_at<GridLine>(lines, i)->discontinuity != 0;
}

GridCell* leaf_at(const CellGrid* grid, GridCell*** roots, double u, double v, std::uint32_t* i = nullptr,
                  std::uint32_t* k = nullptr) {
  std::uint32_t row, column;
  GridCell* leaf = gapte_tree_leaf(grid, roots, u, v, &row, &column);
  if (i != nullptr) *i = row;
  if (k != nullptr) *k = column;
  return leaf;
}

// Splits a leaf at s in `direction` (0: a u value) into two new leaves.
void split_leaf(CellGrid* grid, GridCell* leaf, int direction, double s) {
  GridCell* lower = geote_cell_list_take(grid);
  GridCell* upper = geote_cell_list_take(grid);
  for (GridCell* c : {lower, upper}) {
    geote_init_cell(c);
    c->u_min = leaf->u_min, c->u_max = leaf->u_max, c->v_min = leaf->v_min, c->v_max = leaf->v_max;
    c->direction = 0;
    c->parent = leaf;
  }
  if (direction == 0) lower->u_max = upper->u_min = s;
  else lower->v_max = upper->v_min = s;
  leaf->split = s;
  leaf->direction = static_cast<std::uint16_t>(direction);
  leaf->lower = lower;
  leaf->upper = upper;
}

// Moves coordinate d of v onto `target` when it is within 1e-7 and the move
// is allowed. Result: whether it moved.
bool snap(LoopVertex* v, int d, double target) {
  double& x = d == 0 ? v->u : v->v;
  if (x == target || std::fabs(x - target) >= kOnSide) return false;
  if (!(d == 0 ? gapte_tree_move_allowed(v, target, v->v) : gapte_tree_move_allowed(v, v->u, target)))
    return false;
  x = target;
  return true;
}

// Snaps coordinate d onto grid line `index` or `index + 1`; 1 for the first,
// 2 for the second, 0 for none. Flagged lines mark the vertex.
int snap_to_lines(LoopVertex* v, int d, const VarArray* lines, std::uint32_t index) {
  for (std::uint32_t j = index; j <= index + 1 && j < lines->num; ++j) {
    double x = d == 0 ? v->u : v->v;
    if (std::fabs(x - line(lines, j)) >= kOnSide) continue;
    if (!snap(v, d, line(lines, j)) && x != line(lines, j)) return 0;
    if (flagged(lines, j)) v->flags |= d == 0 ? LV_U_SEAM : LV_V_SEAM;
    return static_cast<int>(j - index) + 1;
  }
  return 0;
}
}  // namespace

GridCell* gapte_tree_leaf(const CellGrid* grid, GridCell*** roots, double u, double v, std::uint32_t* row,
                          std::uint32_t* column) {
  std::uint32_t i = geote_line_interval(u, &grid->u_lines), k = geote_line_interval(v, &grid->v_lines);
  if (i + 1 >= grid->u_lines.num && i > 0) --i;
  if (k + 1 >= grid->v_lines.num && k > 0) --k;
  *row = i;
  *column = k;
  return geote_cell_leaf(roots[i][k], u, v);
}

int gapte_tree_move_allowed(const LoopVertex* vertex, double u, double v) {
  const LoopVertex* n = vertex->links->next;
  const LoopVertex* p = vertex->links->prev;
  const LoopVertex* nn = n != nullptr ? n->links->next : nullptr;
  const LoopVertex* pp = p != nullptr ? p->links->prev : nullptr;
  if (nn != nullptr && geoco_point_on_segment_2d(n->u, n->v, nn->u, nn->v, u, v)) return 0;
  if (p != nullptr && n != nullptr && geoco_point_on_segment_2d(u, v, n->u, n->v, p->u, p->v)) return 0;
  if (pp != nullptr && geoco_point_on_segment_2d(p->u, p->v, u, v, pp->u, pp->v)) return 0;
  return 1;
}

void gapte_split_leaf_for_box(const ParamRange* box, CellGrid* grid, GridCell*** roots) {
  std::uint32_t i, k;
  GridCell* leaf = leaf_at(grid, roots, box->u_min, box->v_min, &i, &k);
  if (i + 1 >= grid->u_lines.num || k + 1 >= grid->v_lines.num) return;
  if (box->u_max > line(&grid->u_lines, i + 1) || box->v_max > line(&grid->v_lines, k + 1)) return;
  GridCell* far = leaf_at(grid, roots, box->u_max, box->v_max);
  bool on_upper_u = box->u_max == leaf->u_max && box->v_max >= leaf->v_min && box->v_max <= leaf->v_max;
  bool on_upper_v = box->v_max == leaf->v_max && box->u_max >= leaf->u_min && box->u_max <= leaf->u_max;
  if (far != leaf && !on_upper_u && !on_upper_v) return;
  if (box->u_max - box->u_min >= box->v_max - box->v_min) split_leaf(grid, leaf, 0, (box->u_min + box->u_max) / 2);
  else split_leaf(grid, leaf, 1, (box->v_min + box->v_max) / 2);
}

void gapte_split_leaf_at_point(CellGrid* grid, GridCell*** roots, double u, double v) {
  GridCell* leaf = leaf_at(grid, roots, u, v);
  double du = std::fmin(u - leaf->u_min, leaf->u_max - u);
  double dv = std::fmin(v - leaf->v_min, leaf->v_max - v);
  if (du <= kOnSide || dv <= kOnSide) return;
  if (du >= dv) split_leaf(grid, leaf, 0, u);
  else split_leaf(grid, leaf, 1, v);
}

void gapte_tree_snap_special_point(LoopVertex* point, CellGrid* grid, GridCell*** roots) {
  std::uint32_t i = gapte_grid_line_index(point->u, &grid->u_lines);
  std::uint32_t k = gapte_grid_line_index(point->v, &grid->v_lines);
  bool moved_u = false;
  for (std::uint32_t j = i; j <= i + 1 && j < grid->u_lines.num && !moved_u; ++j)
    if (std::fabs(point->u - line(&grid->u_lines, j)) < kOnSide) {
      point->u = line(&grid->u_lines, j);
      moved_u = true;
    }
  for (std::uint32_t j = k; j <= k + 1 && j < grid->v_lines.num; ++j)
    if (std::fabs(point->v - line(&grid->v_lines, j)) < kOnSide) {
      point->v = line(&grid->v_lines, j);
      return;
    }
  if (moved_u) return;
  // Across the parent's split, so that the leaf does not grow thinner in
  // the direction it was last cut; never along a side it already has.
  GridCell* leaf = leaf_at(grid, roots, point->u, point->v);
  int direction = leaf->parent != nullptr && leaf->parent->direction == 0 ? 1 : 0;
  double s = direction == 0 ? point->u : point->v;
  double lo = direction == 0 ? leaf->u_min : leaf->v_min, hi = direction == 0 ? leaf->u_max : leaf->v_max;
  if (s > lo && s < hi) split_leaf(grid, leaf, direction, s);
}

void gapte_tree_snap_special_points(LoopVertex* points, std::uint32_t count, CellGrid* grid, GridCell*** roots) {
  for (std::uint32_t p = 0; p < count; ++p) gapte_tree_snap_special_point(&points[p], grid, roots);
}

int gapte_tree_refine_for_trims(TrimLoop* loops, std::uint32_t count, CellGrid* grid, GridCell*** roots) {
  if (!geote_orient_loops(loops, count)) return 0;
  for (std::uint32_t l = 0; l < count; ++l) {
    ParamRange box;
    geote_loop_range(&loops[l], &box);
    gapte_split_leaf_for_box(&box, grid, roots);
  }
  return 1;
}

void gapte_tree_refine_for_specials(TrimLoop* loops, std::uint32_t count, CellGrid* grid, GridCell*** roots) {
  for (std::uint32_t l = 0; l < count; ++l) {
    ParamRange box;
    geote_loop_range(&loops[l], &box);
    gapte_split_leaf_for_box(&box, grid, roots);
    if ((loops[l].first->flags & LV_OPEN_CURVE) == 0) continue;
    gapte_split_leaf_at_point(grid, roots, loops[l].first->u, loops[l].first->v);
    gapte_split_leaf_at_point(grid, roots, loops[l].last->u, loops[l].last->v);
  }
}

void gapte_tree_split_for_polyline_loops(const CurveApprox* curves, TrimLoop* loops, std::uint32_t count,
                                         CellGrid* grid, GridCell*** roots) {
  geote_loops_extremes(loops, count);
  ParamRange box{};
  for (std::uint32_t l = 0; l < count; ++l) {
    ParamRange b;
    geote_loop_range(&loops[l], &b);
    if (l == 0 || curves[l].new_loop != 0) box = b;
    else geote_param_range_union(&box, &b, &box);
    if (l + 1 == count || curves[l + 1].new_loop != 0) gapte_split_leaf_for_box(&box, grid, roots);
  }
}

void gapte_tree_snap_loop_vertex(LoopVertex* vertex, const CellGrid* grid, GridCell*** roots) {
  std::uint32_t i, k;
  GridCell* leaf = leaf_at(grid, roots, vertex->u, vertex->v, &i, &k);
  const VarArray* ul = &grid->u_lines;
  const VarArray* vl = &grid->v_lines;
  int on = snap_to_lines(vertex, 0, ul, i);
  if (on == 2) ++i;
  if (on == 0 && vertex->u != line(ul, i) && !snap(vertex, 0, leaf->u_min)) snap(vertex, 0, leaf->u_max);
  // On the leaf's left side the leaf across it may be shorter: its corners
  // bound the v range the vertex may snap to.
  double v_min = leaf->v_min, v_max = leaf->v_max;
  if ((vertex->u == line(ul, i) && i > 0) || vertex->u == leaf->u_min) {
    GridCell* left = leaf_at(grid, roots, vertex->u - kAcross, vertex->v);
    v_min = std::fmax(v_min, left->v_min);
    v_max = std::fmin(v_max, left->v_max);
  }
  if (snap_to_lines(vertex, 1, vl, k) == 0 && vertex->v != line(vl, k) && !snap(vertex, 1, v_min))
    snap(vertex, 1, v_max);
  bool on_bottom = vertex->v == line(vl, k) || vertex->v == leaf->v_min;
  if (!on_bottom || vertex->u == leaf->u_min || (vertex->v == line(vl, k) && k == 0)) return;
  GridCell* below = leaf_at(grid, roots, vertex->u, vertex->v - kAcross);
  if (!snap(vertex, 0, std::fmax(leaf->u_min, below->u_min))) snap(vertex, 0, std::fmin(leaf->u_max, below->u_max));
}

void gapte_tree_snap_loops(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                           std::uint32_t special_count, const CellGrid* grid, GridCell*** roots) {
  for (TrimLoop* loops : {trims, specials}) {
    std::uint32_t count = loops == trims ? trim_count : special_count;
    for (std::uint32_t l = 0; l < count; ++l) {
      LoopVertex* v = loops[l].first;
      for (std::uint32_t m = 0; m < loops[l].count && v != nullptr; ++m, v = v->links->next)
        gapte_tree_snap_loop_vertex(v, grid, roots);
    }
  }
}
