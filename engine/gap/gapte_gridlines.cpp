// The parameter grid of a grid-style face adapted to its loops before they
// are laid in: every loop crosses a grid line, the ends of open special
// curves and the special points lie on lines, and loop vertices within 1e-7
// of a line move onto it where that does not fold the loop. Also the grid's
// own vertices and the cell parity matrix.
#include <cmath>

#include "gap/geost.h"
#include "runtime/mem.h"

namespace {
constexpr double kOnLine = 1e-7;

GridLine* line_at(const VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i); }
double value(const VarArray* lines, std::uint32_t i) { return line_at(lines, i)->value; }

void insert_line(VarArray* lines, std::uint32_t k, double x) {
  geozt_vararray_reserve(lines, 1);
  for (std::uint32_t m = lines->num; m > k; --m) *line_at(lines, m) = *line_at(lines, m - 1);
  *line_at(lines, k) = {x, 0};
  ++lines->num;
}

// Cuts the cell's longer side: a u line at u when it is at least as wide as
// tall, else a v line at v.
void cut_cell(CellGrid* grid, std::uint32_t i, std::uint32_t k, bool u_cut, double u, double v) {
  // The cut lies between lines i and i + 1, so inserting it after the lower one keeps the lines
  // ascending, as the binary search needs.
  if (u_cut) insert_line(&grid->u_lines, i + 1, u);
  else insert_line(&grid->v_lines, k + 1, v);
}

void box_of_points(const CurveApprox& c, ParamRange* box, bool restart) {
  ParamRange b;
  geote_points_param_box(geozt_vararray_at<ApproxPoint>(&c.points, 0), c.points.num, &b);
  if (restart) *box = b;
  else geote_param_range_union(box, &b, box);
}

// The line a coordinate snaps to: line i, or line i + 1 unless it is the
// last. Result: its index, or -1.
int snap_line(const VarArray* lines, std::uint32_t i, double x) {
  // A coordinate exactly on a line is not matched to it, as there is nothing to move.
  double a = value(lines, i);
  if (x != a && std::fabs(x - a) < kOnLine) return static_cast<int>(i);
  if (i + 2 < lines->num) {
    double b = value(lines, i + 1);
    if (x != b && std::fabs(x - b) < kOnLine) return static_cast<int>(i + 1);
  }
  return -1;
}

template <typename T>
T** new_matrix(std::uint32_t rows, std::uint32_t columns) {
  // The rows point into one block, so rows[0] is also the block's address for gapte_free_matrix;
  // there must be at least one row.
  auto** r = static_cast<T**>(zt_mem_int_allocate("", 0, rows * sizeof(T*)));
  auto* block = static_cast<T*>(zt_mem_int_allocate("", 0, std::size_t{rows} * columns * sizeof(T)));
  for (std::uint32_t i = 0; i < rows; ++i) r[i] = block + std::size_t{i} * columns;
  return r;
}
}  // namespace

std::uint32_t gapte_grid_line_index(double x, const VarArray* lines) {
  std::uint32_t n = lines->num;
  if (x == value(lines, 0)) return 0;
  if (x == value(lines, n - 1)) return n - 1;
  // Signed, because hi drops to -1 when x lies below the first line.
  std::int64_t lo = 0, hi = n - 1;
  while (lo <= hi) {
    std::int64_t mid = (lo + hi) / 2;
    if (x < value(lines, static_cast<std::uint32_t>(mid))) hi = mid - 1;
    else if (mid + 1 < n && x >= value(lines, static_cast<std::uint32_t>(mid + 1))) lo = mid + 1;
    else return static_cast<std::uint32_t>(mid);
  }
  return static_cast<std::uint32_t>(lo > 0 ? lo - 1 : 0);
}

void gapte_split_cell_for_box(const ParamRange* box, CellGrid* grid) {
  std::uint32_t i = gapte_grid_line_index(box->u_min, &grid->u_lines);
  std::uint32_t k = gapte_grid_line_index(box->v_min, &grid->v_lines);
  if (i + 1 >= grid->u_lines.num || k + 1 >= grid->v_lines.num) return;
  if (box->u_max > value(&grid->u_lines, i + 1) || box->v_max > value(&grid->v_lines, k + 1)) return;
  bool u_cut = box->u_max - box->u_min >= box->v_max - box->v_min;
  cut_cell(grid, i, k, u_cut, (box->u_min + box->u_max) / 2, (box->v_min + box->v_max) / 2);
}

// One line through the point is enough, so nothing is added within kOnLine of a side of its cell.
// Otherwise the direction with the farther nearest line is cut, which avoids thin cells: in a unit
// cell, u = 0.5, v = 0.1 gives du = 0.5, dv = 0.1 and a u line at 0.5.
void gapte_grid_line_through_point(CellGrid* grid, double u, double v) {
  std::uint32_t i = gapte_grid_line_index(u, &grid->u_lines);
  std::uint32_t k = gapte_grid_line_index(v, &grid->v_lines);
  if (i + 1 >= grid->u_lines.num || k + 1 >= grid->v_lines.num) return;
  double du = std::fmin(std::fabs(u - value(&grid->u_lines, i)), std::fabs(value(&grid->u_lines, i + 1) - u));
  double dv = std::fmin(std::fabs(v - value(&grid->v_lines, k)), std::fabs(value(&grid->v_lines, k + 1) - v));
  if (du <= kOnLine || dv <= kOnLine) return;
  cut_cell(grid, i, k, du >= dv, u, v);
}

void gapte_split_cells_for_polylines(const CurveApprox* curves, std::uint32_t count, CellGrid* grid) {
  ParamRange box{};
  for (std::uint32_t j = 0; j < count; ++j) {
    if (curves[j].points.num == 0) continue;
    // Pieces up to the next one with new_loop set share a box, so a loop of several polylines is
    // cut once, by its whole extent.
    box_of_points(curves[j], &box, curves[j].new_loop != 0 || j == 0);
    if (j + 1 == count || curves[j + 1].new_loop != 0) gapte_split_cell_for_box(&box, grid);
  }
}

int gapte_grid_refine_for_trims(TrimLoop* loops, std::uint32_t count, CellGrid* grid) {
  if (!geote_orient_loops(loops, count)) return 0;
  // Each loop sees the lines added for the ones before it, so a loop that an earlier cut already
  // crosses adds nothing.
  for (std::uint32_t l = 0; l < count; ++l) {
    ParamRange box;
    geote_loop_range(&loops[l], &box);
    gapte_split_cell_for_box(&box, grid);
  }
  return 1;
}

void gapte_grid_refine_for_specials(TrimLoop* loops, std::uint32_t count, CellGrid* grid) {
  for (std::uint32_t l = 0; l < count; ++l) {
    ParamRange box;
    geote_loop_range(&loops[l], &box);
    gapte_split_cell_for_box(&box, grid);
    // A closed curve needs no more than a line crossing it; an open one also needs a line at both
    // ends.
    if ((loops[l].first->flags & LV_OPEN_CURVE) == 0) continue;
    gapte_grid_line_through_point(grid, loops[l].first->u, loops[l].first->v);
    gapte_grid_line_through_point(grid, loops[l].last->u, loops[l].last->v);
  }
}

// Tries u and v separately, so a point near a crossing of two lines moves onto the node. Only when
// neither matches is a line put through the point, at its own coordinate, so that it lies exactly
// on it.
void gapte_snap_special_point(LoopVertex* point, CellGrid* grid) {
  std::uint32_t i = gapte_grid_line_index(point->u, &grid->u_lines);
  std::uint32_t k = gapte_grid_line_index(point->v, &grid->v_lines);
  bool snapped_u = false;
  for (std::uint32_t line : {i, i + 1}) {
    if (line >= grid->u_lines.num || std::fabs(point->u - value(&grid->u_lines, line)) >= kOnLine) continue;
    point->u = value(&grid->u_lines, line);
    snapped_u = true;
    break;
  }
  for (std::uint32_t line : {k, k + 1}) {
    if (line >= grid->v_lines.num || std::fabs(point->v - value(&grid->v_lines, line)) >= kOnLine) continue;
    point->v = value(&grid->v_lines, line);
    return;
  }
  if (snapped_u || i + 1 >= grid->u_lines.num || k + 1 >= grid->v_lines.num) return;
  double width = value(&grid->u_lines, i + 1) - value(&grid->u_lines, i);
  double height = value(&grid->v_lines, k + 1) - value(&grid->v_lines, k);
  cut_cell(grid, i, k, width > height, point->u, point->v);
}

void gapte_snap_special_points(LoopVertex* points, std::uint32_t count, CellGrid* grid) {
  for (std::uint32_t p = 0; p < count; ++p) gapte_snap_special_point(&points[p], grid);
}

void gapte_snap_loop_vertex(LoopVertex* vertex, CellGrid* grid) {
  std::uint32_t i = gapte_grid_line_index(vertex->u, &grid->u_lines);
  std::uint32_t k = gapte_grid_line_index(vertex->v, &grid->v_lines);
  int line = snap_line(&grid->u_lines, i, vertex->u);
  if (line >= 0 && gapte_tree_move_allowed(vertex, value(&grid->u_lines, line), vertex->v)) {
    vertex->u = value(&grid->u_lines, line);
    if (line_at(&grid->u_lines, line)->discontinuity != 0) vertex->flags |= LV_U_SEAM;
  }
  line = snap_line(&grid->v_lines, k, vertex->v);
  // Tested with the u already snapped, so the check sees the position where the vertex would
  // really end up.
  if (line >= 0 && gapte_tree_move_allowed(vertex, vertex->u, value(&grid->v_lines, line))) {
    vertex->v = value(&grid->v_lines, line);
    if (line_at(&grid->v_lines, line)->discontinuity != 0) vertex->flags |= LV_V_SEAM;
  }
}

void gapte_snap_loops(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count,
                      CellGrid* grid) {
  for (TrimLoop* loops : {trims, specials}) {
    std::uint32_t count = loops == trims ? trim_count : special_count;
    for (std::uint32_t l = 0; l < count; ++l) {
      LoopVertex* v = loops[l].first;
      for (std::uint32_t m = 0; m < loops[l].count && v != nullptr; ++m, v = v->links->next)
        gapte_snap_loop_vertex(v, grid);
    }
  }
}

LoopVertex*** gapte_make_grid_vertices(CellGrid* grid, LoopVertexPool** vertices, LoopVertexPool** links) {
  std::uint32_t nu = grid->u_lines.num, nv = grid->v_lines.num;
  LoopVertex*** matrix = new_matrix<LoopVertex*>(nu, nv);
  LoopVertex* v = gapte_alloc_loop_vertices(vertices, links, nu * nv);
  // All pointers are set before the second pass, which reads nodes ahead of the current one. With
  // nv = 4, node (2, 1) is v[9].
  for (std::uint32_t i = 0; i < nu; ++i)
    for (std::uint32_t k = 0; k < nv; ++k) matrix[i][k] = &v[i * nv + k];
  for (std::uint32_t i = 0; i < nu; ++i)
    for (std::uint32_t k = 0; k < nv; ++k) {
      LoopVertex* x = matrix[i][k];
      x->u = value(&grid->u_lines, i);
      x->v = value(&grid->v_lines, k);
      x->flags = LV_GRID_NODE | LV_ON_NODE;
      if (line_at(&grid->u_lines, i)->discontinuity != 0) x->flags |= LV_U_SEAM;
      if (line_at(&grid->v_lines, k)->discontinuity != 0) x->flags |= LV_V_SEAM;
      x->coincident = x;
      LoopVertexLinks* l = x->links;
      l->next = l->prev = nullptr;
      // Neighbours 0 to 3 lie up v, up u, down v and down u, with null at the grid's border.
      l->neighbour[0] = k + 1 < nv ? matrix[i][k + 1] : nullptr;
      l->neighbour[1] = i + 1 < nu ? matrix[i + 1][k] : nullptr;
      l->neighbour[2] = k > 0 ? matrix[i][k - 1] : nullptr;
      l->neighbour[3] = i > 0 ? matrix[i - 1][k] : nullptr;
    }
  return matrix;
}

std::int32_t** gapte_make_cell_parity(const CellGrid* grid) {
  return new_matrix<std::int32_t>(grid->u_lines.num, grid->v_lines.num);
}

// Works in place from low to high u, so parity[i - 1][k] already holds the XOR of the cells before
// it. Marks 1, 0, 1, 0 along u become 1, 1, 0, 0: inside from the first mark up to the cell before
// the second.
void gapte_accumulate_cell_parity(std::int32_t** parity, const CellGrid* grid) {
  for (std::uint32_t k = 0; k + 1 < grid->v_lines.num; ++k)
    for (std::uint32_t i = 1; i + 1 < grid->u_lines.num; ++i) parity[i][k] ^= parity[i - 1][k];
}

// Fits only matrices built by new_matrix, whose row 0 starts the block. Null is accepted because
// the drivers leave nodes or parity null in some styles.
void gapte_free_matrix(void* matrix) {
  if (matrix == nullptr) return;
  auto** rows = static_cast<void**>(matrix);
  zt_mem_int_release("", 0, rows[0]);
  zt_mem_int_release("", 0, rows);
}
