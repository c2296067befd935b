// The vertices of a tree-style face's cell trees: one at every leaf corner,
// chained along the leaf sides through the four neighbour links, so that
// each leaf's boundary can be walked from its lower-left corner like a grid
// cell's. The grid nodes come first; each inner node then adds the two
// ends of its split edge, reusing a vertex a neighbouring tree has already
// put on a shared side.
#include "gap/geost.h"

namespace {
struct TreeVertices {
  CellGrid* grid;
  LoopVertexPool** vertices;
  LoopVertexPool** links;
  std::uint32_t i, k;  ///< the grid cell being visited
};

// Seam flags of a corner on a flagged grid line at the cell's sides.
std::uint32_t seams(const TreeVertices& t, double u, double v) {
  std::uint32_t flags = 0;
  for (std::uint32_t j : {t.i, t.i + 1}) {
    const GridLine& g = *geozt_vararray_at<GridLine>(&t.grid->u_lines, j);
    if (g.value == u && g.discontinuity != 0) flags |= LV_U_SEAM;
  }
  for (std::uint32_t j : {t.k, t.k + 1}) {
    const GridLine& g = *geozt_vararray_at<GridLine>(&t.grid->v_lines, j);
    if (g.value == v && g.discontinuity != 0) flags |= LV_V_SEAM;
  }
  return flags;
}

// The vertex at coordinate s on the side chain running from `from` along
// neighbour d (0: +v, 1: +u): the one already there, else a new one
// spliced into the chain.
LoopVertex* side_vertex(TreeVertices& t, LoopVertex* from, int d, double s) {
  auto at = [d](const LoopVertex* v) { return d == 0 ? v->v : v->u; };
  LoopVertex* a = from;
  while (a->links->neighbour[d] != nullptr && at(a->links->neighbour[d]) < s) a = a->links->neighbour[d];
  LoopVertex* b = a->links->neighbour[d];
  if (at(a) == s) return a;
  if (b != nullptr && at(b) == s) return b;
  LoopVertex* v = gapte_alloc_loop_vertices(t.vertices, t.links, 1);
  v->u = d == 0 ? from->u : s;
  v->v = d == 0 ? s : from->v;
  v->flags = LV_GRID_NODE | LV_ON_NODE | seams(t, v->u, v->v);
  v->coincident = v;
  *v->links = LoopVertexLinks{};
  v->links->neighbour[d] = b;
  v->links->neighbour[d + 2] = a;
  a->links->neighbour[d] = v;
  if (b != nullptr) b->links->neighbour[d + 2] = v;
  return v;
}

// Corners c0 (u min, v min), c1 (u min, v max), c2 (u max, v max) and c3
// (u max, v min) of `cell`.
void visit(TreeVertices& t, GridCell* cell, LoopVertex* c0, LoopVertex* c1, LoopVertex* c2, LoopVertex* c3) {
  if (cell->lower == nullptr) {
    cell->start = c0;
    return;
  }
  double s = cell->split;
  GridCell* lower = cell->lower;
  GridCell* upper = cell->upper;
  if (cell->direction == 1) {
    LoopVertex* left = side_vertex(t, c0, 0, s);
    LoopVertex* right = side_vertex(t, c3, 0, s);
    left->links->neighbour[1] = right;
    right->links->neighbour[3] = left;
    visit(t, lower, c0, left, right, c3);
    visit(t, upper, left, c1, c2, right);
  } else {
    LoopVertex* top = side_vertex(t, c1, 1, s);
    LoopVertex* bottom = side_vertex(t, c0, 1, s);
    bottom->links->neighbour[0] = top;
    top->links->neighbour[2] = bottom;
    visit(t, lower, c0, c1, top, bottom);
    visit(t, upper, bottom, top, c2, c3);
  }
}
}  // namespace

LoopVertex*** gapte_make_tree_vertices(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                       LoopVertexPool** links) {
  LoopVertex*** nodes = gapte_make_grid_vertices(grid, vertices, links);
  TreeVertices t{grid, vertices, links, 0, 0};
  for (t.i = 0; t.i + 1 < grid->u_lines.num; ++t.i)
    for (t.k = 0; t.k + 1 < grid->v_lines.num; ++t.k)
      visit(t, roots[t.i][t.k], nodes[t.i][t.k], nodes[t.i][t.k + 1], nodes[t.i + 1][t.k + 1], nodes[t.i + 1][t.k]);
  return nodes;
}
