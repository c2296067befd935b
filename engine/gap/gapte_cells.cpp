// Cell-by-cell triangulation of a region laid into its grid: each grid
// cell (or each leaf of a cell's tree) is handed to the cell triangulation
// with the vertex at its lower-left corner, from which its boundary is
// walked through the linked loop vertices. With strip output every grid
// cell collects its triangles in a slot of its own, and the strip builder
// joins the slots into strips across the cells.
#include "gap/geost.h"
#include "runtime/mem.h"

namespace {
// Triangle lists per grid cell (row u cell, column v cell) for strip
// output, and the scratch buffer the cell triangulation grows.
struct CellOutput {
  ChunkList** triangles;
  ChunkList** slots;  ///< null without strip output
  std::uint32_t columns;
  std::uint32_t strip_size;
  void* scratch;
  std::uint32_t scratch_size;
  int crossings;
};

CellOutput open_output(ChunkList** triangles, bool strips, const CellGrid* grid, std::uint32_t crossings) {
  CellOutput out{triangles, nullptr, grid->v_lines.num - 1, 0, nullptr, 0, crossings != 0 ? 1 : 0};
  if (strips) {
    std::size_t cells = std::size_t{grid->u_lines.num - 1} * out.columns;
    out.slots = static_cast<ChunkList**>(zt_mem_int_allocate("", 0, cells * sizeof(ChunkList*)));
    for (std::size_t c = 0; c < cells; ++c) out.slots[c] = nullptr;
  }
  return out;
}

bool triangulate(CellOutput* out, std::uint32_t i, std::uint32_t k, LoopVertex** corner, int inside, double u0,
                 double v0, double u1, double v1) {
  ChunkList** list = out->slots != nullptr ? &out->slots[std::size_t{i} * out->columns + k] : out->triangles;
  std::uint32_t* count = out->slots != nullptr ? &out->strip_size : nullptr;
  return geost_triangulate_cell(list, count, corner, inside, u0, v0, u1, v1, &out->scratch, &out->scratch_size,
                                out->crossings) != 0;
}

// Joins the slots into strips (when there are slots), then releases them
// and the scratch buffer. Result: `ok` and the strip step's success.
bool close_output(CellOutput* out, bool ok, void** strips, const CellGrid* grid, int tree) {
  if (out->slots != nullptr) {
    std::uint32_t size = 0;
    if (ok) ok = geost_strip_grid_cells(out->slots, out->triangles, strips, &size, grid, tree) != 0;
    std::size_t cells = std::size_t{grid->u_lines.num - 1} * out->columns;
    for (std::size_t c = 0; c < cells; ++c) geote_chunk_list_free(&out->slots[c]);
    zt_mem_int_release("", 0, out->slots);
  }
  zt_mem_int_release("", 0, out->scratch);
  return ok;
}

double line(const VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i)->value; }

// Leaves of one tree, lower child before upper child.
bool triangulate_leaves(CellOutput* out, std::uint32_t i, std::uint32_t k, GridCell* cell) {
  if (cell->lower != nullptr)
    return triangulate_leaves(out, i, k, cell->lower) && triangulate_leaves(out, i, k, cell->upper);
  return triangulate(out, i, k, &cell->start, cell->inside, cell->u_min, cell->v_min, cell->u_max, cell->v_max);
}
}  // namespace

int gapte_triangulate_grid_cells(ChunkList** triangles, void** strips, LoopVertex*** nodes, std::int32_t** parity,
                                 const CellGrid* grid, std::uint32_t crossings) {
  CellOutput out = open_output(triangles, strips != nullptr, grid, crossings);
  bool ok = true;
  const VarArray* u = &grid->u_lines;
  const VarArray* v = &grid->v_lines;
  for (std::uint32_t k = 0; ok && k + 1 < v->num; ++k)
    for (std::uint32_t i = 0; ok && i + 1 < u->num; ++i)
      ok = triangulate(&out, i, k, &nodes[i][k], parity[i][k], line(u, i), line(v, k), line(u, i + 1),
                       line(v, k + 1));
  return close_output(&out, ok, strips, grid, 0) ? 1 : 0;
}

int gapte_triangulate_tree_cells(ChunkList** triangles, void** strips, const CellGrid* grid, GridCell*** roots,
                                 std::uint32_t crossings) {
  CellOutput out = open_output(triangles, strips != nullptr, grid, crossings);
  bool ok = true;
  for (std::uint32_t k = 0; ok && k + 1 < grid->v_lines.num; ++k)
    for (std::uint32_t i = 0; ok && i + 1 < grid->u_lines.num; ++i) ok = triangulate_leaves(&out, i, k, roots[i][k]);
  return close_output(&out, ok, strips, grid, 1) ? 1 : 0;
}
