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
  // The split edge joins a vertex on the side through c0 to one on the
  // opposite side: the left and right sides for a split at v, the bottom
  // and top for a split at u.
  int across = cell->direction;  // the join's neighbour direction
  int along = 1 - across;
  LoopVertex* a = side_vertex(t, c0, along, cell->split);
  LoopVertex* b = side_vertex(t, across == 1 ? c3 : c1, along, cell->split);
  a->links->neighbour[across] = b;
  b->links->neighbour[across + 2] = a;
  if (across == 1) {
    visit(t, cell->lower, c0, a, b, c3);
    visit(t, cell->upper, a, c1, c2, b);
  } else {
    visit(t, cell->lower, c0, c1, b, a);
    visit(t, cell->upper, a, b, c2, c3);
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
