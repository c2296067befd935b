/*
 * Manages binary trees of cells over the rectangles of a (u, v) line grid: hands out cells from
 * blocks, finds the leaf holding a point and the leaves beyond its sides, and resets bounds from
 * the lines. A point query picks a row and column by binary search on the lines, then descends the
 * tree rooted there. Neighbour queries take that row, column and leaf, and enter another tree only
 * where a side lies on a grid line. geote_cell_list_start must run before the first take.
 */
#include "gap/geote.h"
#include "runtime/mem.h"

namespace {
// Step across a cell side in the neighbour search.
constexpr double kSideStep = 1e-9;

double line_value(const VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i)->value; }

// Climbs from `leaf` to the ancestor whose split made its side at s in
// `direction`: for the upper side the first split ≥ s, for the lower side
// the first split ≤ s; null when the leaf is a root.
const GridCell* side_ancestor(const GridCell* leaf, std::uint16_t direction, double s, bool upper_side) {
  for (const GridCell* node = leaf->parent; node != nullptr; node = node->parent) {
    if (node->direction != direction) continue;
    // Ancestors holding the leaf in their upper half split at or below its lower bound, so the
    // search for its upper side passes them. For a leaf from 2 to 4 under splits 2 and 4, side 4
    // skips split 2 and stops at split 4.
    if (upper_side ? node->split >= s : node->split <= s) return node;
  }
  return nullptr;
}

// The leaf across one side of `leaf`. `on_line`: the side lies on a grid
// line; `across`: the root beyond that line (null on the border).
GridCell* neighbour_across(const GridCell* leaf, std::uint16_t direction, double s, bool upper_side, bool on_line,
                           GridCell* across, double u, double v) {
  // geote_cell_leaf sends a coordinate equal to a split to the upper child, so a lookup at s
  // itself could not reach the lower side. The other coordinate is kept, which picks one leaf
  // where several touch the side.
  double step = upper_side ? kSideStep : -kSideStep;
  double nu = direction == 0 ? s + step : u;
  double nv = direction == 1 ? s + step : v;
  if (on_line) return across == nullptr ? nullptr : geote_cell_leaf(across, nu, nv);
  const GridCell* ancestor = side_ancestor(leaf, direction, s, upper_side);
  if (ancestor == nullptr) {
    // A root leaf whose side is not on its grid line searches its own tree.
    const GridCell* root = leaf;
    while (root->parent != nullptr) root = root->parent;
    return geote_cell_leaf(const_cast<GridCell*>(root), nu, nv);
  }
  return geote_cell_leaf(upper_side ? ancestor->upper : ancestor->lower, nu, nv);
}
}  // namespace

void geote_cell_list_start(CellGrid* grid) {
  auto* block = static_cast<GridCellBlock*>(zt_mem_int_allocate("", 0, sizeof(GridCellBlock)));
  block->next = nullptr;
  grid->first_block = block;
  grid->current_block = block;
  grid->used = 0;
}

// A full block is followed by a new one and never moved, so pointers between cells stay valid. No
// field of the cell is set here.
GridCell* geote_cell_list_take(CellGrid* grid) {
  if (grid->used == kGridCellsPerBlock) {
    auto* block = static_cast<GridCellBlock*>(zt_mem_int_allocate("", 0, sizeof(GridCellBlock)));
    block->next = nullptr;
    grid->current_block->next = block;
    grid->current_block = block;
    grid->used = 0;
  }
  return &grid->current_block->cells[grid->used++];
}

// The null lower child is what marks a leaf. Direction and bounds are left for the caller to set.
void geote_init_cell(GridCell* cell) {
  cell->lower = nullptr;
  cell->upper = nullptr;
  cell->parent = nullptr;
  cell->split = 0;
  cell->inside = 0;
}

// The owning grid's block pointers are not reset, so geote_cell_list_start must come before
// another take.
void geote_cell_list_free(GridCellBlock* first) {
  while (first != nullptr) {
    GridCellBlock* next = first->next;
    zt_mem_int_release("", 0, first);
    first = next;
  }
}

std::uint32_t geote_line_interval(double x, const VarArray* lines) {
  std::uint32_t n = lines->num;
  if (x == line_value(lines, n - 1)) return n - 1;
  // Binary search of the interval [L[mid], L[mid + 1]) holding x.
  std::int64_t lo = 0;
  std::int64_t hi = std::int64_t{n} - 1;
  for (;;) {
    std::int64_t mid = (lo + hi) / 2;
    if (x < line_value(lines, static_cast<std::uint32_t>(mid))) {
      hi = mid - 1;
    } else if (x >= line_value(lines, static_cast<std::uint32_t>(mid + 1))) {
      lo = mid + 1;
    } else {
      return static_cast<std::uint32_t>(mid);
    }
  }
}

GridCell* geote_cell_leaf(GridCell* root, double u, double v) {
  GridCell* node = root;
  while (node->lower != nullptr) {
    double coordinate = node->direction == 0 ? u : v;
    node = node->split <= coordinate ? node->upper : node->lower;
  }
  return node;
}

GridCell* geote_find_cell(double u, double v, const CellGrid* grid, GridCell* const* const* roots,
                          std::uint32_t* row, std::uint32_t* column) {
  *row = geote_line_interval(u, &grid->u_lines);
  *column = geote_line_interval(v, &grid->v_lines);
  return geote_cell_leaf(roots[*row][*column], u, v);
}

// The row and column must be those of the leaf's root, and (u, v) a point of the leaf. A null
// output skips its side; note that lower_v comes before upper_v.
void geote_cell_neighbours(double u, double v, std::uint32_t row, std::uint32_t column, const GridCell* leaf,
                           const CellGrid* grid, GridCell* const* const* roots, GridCell** upper_u,
                           GridCell** lower_u, GridCell** lower_v, GridCell** upper_v) {
  std::uint32_t n_u = grid->u_lines.num;
  std::uint32_t n_v = grid->v_lines.num;
  if (upper_u != nullptr) {
    double s = leaf->u_max;
    bool on_line = s == line_value(&grid->u_lines, row + 1);
    // The n_u lines bound n_u - 1 rows. With 4 lines, row 1 has row 2 beyond it, while row 2 is on
    // the border and yields null.
    GridCell* across = on_line && row + 2 < n_u ? roots[row + 1][column] : nullptr;
    *upper_u = neighbour_across(leaf, 0, s, true, on_line, across, u, v);
  }
  if (lower_u != nullptr) {
    double s = leaf->u_min;
    bool on_line = s == line_value(&grid->u_lines, row);
    GridCell* across = on_line && row > 0 ? roots[row - 1][column] : nullptr;
    *lower_u = neighbour_across(leaf, 0, s, false, on_line, across, u, v);
  }
  if (upper_v != nullptr) {
    double s = leaf->v_max;
    bool on_line = s == line_value(&grid->v_lines, column + 1);
    GridCell* across = on_line && column + 2 < n_v ? roots[row][column + 1] : nullptr;
    *upper_v = neighbour_across(leaf, 1, s, true, on_line, across, u, v);
  }
  if (lower_v != nullptr) {
    double s = leaf->v_min;
    bool on_line = s == line_value(&grid->v_lines, column);
    GridCell* across = on_line && column > 0 ? roots[row][column - 1] : nullptr;
    *lower_v = neighbour_across(leaf, 1, s, false, on_line, across, u, v);
  }
}

// Keeps the tree's shape and directions but moves each split to its cell's midpoint. A cell from 0
// to 8 in u splits at 4, and both children receive that same value, so their shared side matches
// exactly.
void geote_rebound_cell_tree(GridCell* cell, double u_min, double u_max, double v_min, double v_max) {
  cell->u_min = u_min;
  cell->u_max = u_max;
  cell->v_min = v_min;
  cell->v_max = v_max;
  if (cell->lower == nullptr) return;
  if (cell->direction == 0) {
    cell->split = (u_min + u_max) * 0.5;
    geote_rebound_cell_tree(cell->lower, u_min, cell->split, v_min, v_max);
    geote_rebound_cell_tree(cell->upper, cell->split, u_max, v_min, v_max);
  } else {
    cell->split = (v_min + v_max) * 0.5;
    geote_rebound_cell_tree(cell->lower, u_min, u_max, v_min, cell->split);
    geote_rebound_cell_tree(cell->upper, u_min, u_max, cell->split, v_max);
  }
}

void geote_rebound_grid_cells(GridCell* const* const* roots, const CellGrid* grid) {
  std::uint32_t n_u = grid->u_lines.num;
  std::uint32_t n_v = grid->v_lines.num;
  if (n_u == 1) return;
  for (std::uint32_t i = 0; i + 1 < n_u; ++i)
    for (std::uint32_t k = 0; k + 1 < n_v; ++k)
      geote_rebound_cell_tree(roots[i][k], line_value(&grid->u_lines, i), line_value(&grid->u_lines, i + 1),
                              line_value(&grid->v_lines, k), line_value(&grid->v_lines, k + 1));
}
