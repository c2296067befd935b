// Loop vertices linked into the edge structure of a tree-style face's leaf
// corners, so that every leaf's boundary can be walked through its corners,
// the loop vertices on its sides and its neighbours' split points. A vertex
// arriving where another loop's vertex already holds a corner means the
// loops touch or one crosses itself: it takes the corner's place and the
// object is named once per loop walk. Vertices made at computed crossings
// of the region's curves are shared by design and sit side by side.
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scnelem.h"
#include "scene/scnhooks.h"

namespace {
constexpr std::uint32_t kLoopKinds = LV_SPECIAL_CURVE | LV_TRIM | LV_HOLE;

struct Link {
  LoopVertex* vertex;
  int* warn;
  const GapContext* context;
  int warning;  ///< number of the touching warning at this position
};

bool same_place(const LoopVertex* a, const LoopVertex* b) { return a->u == b->u && a->v == b->v; }

const char* instanced_name(Tag instance) {
  if (instance == 0) return "";
  Tag item = static_cast<const SceneInstance*>(zt_db_access(instance))->item;
  zt_db_unpin(instance);
  const char* name = scene_tag_name(item);
  return name != nullptr ? name : "";
}

void touching(const Link& l, const LoopVertex* occupant) {
  if (*l.warn == 0 || l.context->fine_approximation != 0 || (occupant->flags & kLoopKinds) == 0) return;
  ModuleScope scope(MOD_GAPTE);
  zt_nwarning(l.warning, "touching or self-intersecting loops in object %s", instanced_name(l.context->instance_tag));
  *l.warn = 0;
}

// Chains v right after c in the first direction in which c has a neighbour.
void chain_after(LoopVertex* v, LoopVertex* c) {
  for (int d = 0; d < 4; ++d) {
    LoopVertex* n = c->links->neighbour[d];
    if (n == nullptr) continue;
    v->links->neighbour[d] = n;
    v->links->neighbour[(d + 2) % 4] = c;
    n->links->neighbour[(d + 2) % 4] = v;
    c->links->neighbour[d] = v;
    break;
  }
  v->flags |= LV_ON_EDGE;
}

// v takes c's four links, and c's neighbours point at v.
void take_place(LoopVertex* v, const LoopVertex* c) {
  for (int d = 0; d < 4; ++d) {
    LoopVertex* n = c->links->neighbour[d];
    v->links->neighbour[d] = n;
    if (n != nullptr) n->links->neighbour[(d + 2) % 4] = v;
  }
  v->flags |= LV_ON_NODE;
}

// A vertex at the leaf's corner. Result: whether it took the corner.
bool at_corner(const Link& l, GridCell* leaf) {
  LoopVertex* c = leaf->start;
  if ((c->flags & LV_CROSSING) != 0) {
    chain_after(l.vertex, c);
    return false;
  }
  touching(l, c);
  take_place(l.vertex, c);
  leaf->start = l.vertex;
  return true;
}

// A vertex on the leaf's left side (d 0, walked in v) or bottom side (d 1,
// walked in u), beside whatever already lies there.
void on_side(const Link& l, const GridCell* leaf, int d, bool warn) {
  LoopVertex* v = l.vertex;
  auto at = [d](const LoopVertex* x) { return d == 0 ? x->v : x->u; };
  LoopVertex* a = leaf->start;
  LoopVertex* c = a->links->neighbour[d];
  while (c != nullptr && at(c) < at(v)) {
    a = c;
    c = c->links->neighbour[d];
  }
  bool shared = c != nullptr && same_place(c, v) &&
                ((c->flags & LV_GRID_NODE) != 0 || (c->flags & (LV_CROSSING | LV_ON_NODE)) == (LV_CROSSING | LV_ON_NODE));
  if (shared && (c->flags & LV_CROSSING) != 0) {
    chain_after(v, c);
  } else if (shared) {
    if (warn) touching(l, c);
    take_place(v, c);
  } else {
    v->links->neighbour[d] = c;
    v->links->neighbour[d + 2] = a;
    a->links->neighbour[d] = v;
    if (c != nullptr) c->links->neighbour[d + 2] = v;
    v->flags |= LV_ON_EDGE;
  }
}

bool flagged(const VarArray* lines, std::uint32_t i) {
  return geozt_vararray_at<GridLine>(lines, i)->discontinuity != 0;
}
}  // namespace

int gapte_link_tree_vertex(LoopVertex* vertex, std::uint32_t i, std::uint32_t k, const CellGrid* grid,
                           GridCell*** roots, LoopVertex*** nodes, int* warn, const GapContext* context) {
  GridCell* leaf = geote_cell_leaf(roots[i][k], vertex->u, vertex->v);
  if (leaf->start == nullptr) return 0;
  double U = geozt_vararray_at<GridLine>(&grid->u_lines, i)->value;
  double V = geozt_vararray_at<GridLine>(&grid->v_lines, k)->value;
  bool on_u = vertex->u == U, on_v = vertex->v == V;
  bool left = vertex->u == leaf->u_min, bottom = vertex->v == leaf->v_min;
  std::uint32_t seams = (on_u && flagged(&grid->u_lines, i) ? LV_U_SEAM : 0u) |
                        (on_v && flagged(&grid->v_lines, k) ? LV_V_SEAM : 0u);
  Link l{vertex, warn, context, 0};
  if (on_u && on_v) {
    l.warning = 102;
    if (at_corner(l, leaf)) nodes[i][k] = vertex;
  } else if (on_u || on_v) {
    l.warning = on_u ? 103 : 104;
    if (left && bottom) {
      at_corner(l, leaf);
      return 1;
    }
    if (on_v) l.warning = 105;
    on_side(l, leaf, on_u ? 0 : 1, on_v);
  } else if (left && bottom) {
    l.warning = 106;
    at_corner(l, leaf);
  } else if (left || bottom) {
    l.warning = left ? 107 : 108;
    on_side(l, leaf, left ? 0 : 1, true);
  }
  vertex->flags |= seams;
  return 1;
}

int gapte_link_tree_special_points(LoopVertex* points, std::uint32_t count, LoopVertex*** nodes,
                                   const CellGrid* grid, GridCell*** roots) {
  int off = 0;
  const GapContext* context = gapzt_context();
  for (std::uint32_t p = 0; p < count; ++p) {
    std::uint32_t i, k;
    gapte_tree_leaf(grid, roots, points[p].u, points[p].v, &i, &k);
    if (!gapte_link_tree_vertex(&points[p], i, k, grid, roots, nodes, &off, context)) return 0;
  }
  return 1;
}
