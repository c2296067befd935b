// Trimming loops laid into the leaf edges of a tree-style face. Every
// segment is followed from leaf to leaf and cut where it leaves one; the
// loop's own vertices and the cuts are linked into the leaf sides, so that
// each leaf's boundary can be walked through its corners and the loop. A
// segment running along a leaf side is also cut where a leaf across that
// side ends (a T-junction). The same walk without linking cuts the curve
// polylines of merge-group faces, keeping each point's curve parameter in
// step.
#include <cmath>

#include "gap/gapzt.h"
#include "gap/geost.h"

namespace {
constexpr double kAcross = 1e-9;  // probe distance into the next leaf

struct TreeWalk {
  CellGrid* grid;
  GridCell*** roots;
  LoopVertexPool** vertices;
  LoopVertexPool** links;
  std::uint32_t kind;
  LoopVertex*** nodes;  ///< null when cutting polylines
  int warn;
  const GapContext* context;
  VarArray* params;  ///< curve parameters when cutting polylines
  std::uint32_t inserted;
};

bool link(TreeWalk& w, LoopVertex* v) {
  if (w.nodes == nullptr) return true;
  std::uint32_t i, k;
  gapte_tree_leaf(w.grid, w.roots, v->u, v->v, &i, &k);
  return gapte_link_tree_vertex(v, i, k, w.grid, w.roots, w.nodes, &w.warn, w.context) != 0;
}

// The segment parameter at which it leaves [lo, hi] moving by `delta` from
// `from`; beyond 1 when it stays.
double leave(double from, double delta, double lo, double hi) {
  if (delta > 0) return (hi - from) / delta;
  if (delta < 0) return (lo - from) / delta;
  return 2;
}

GridCell* leaf_at(const TreeWalk& w, double u, double v) {
  std::uint32_t i, k;
  return gapte_tree_leaf(w.grid, w.roots, u, v, &i, &k);
}

// The parameter where p -> p + t·d leaves the leaf; along its lower or left
// side the leaf across it may end first.
double exit_parameter(const TreeWalk& w, const GridCell* leaf, const double p[2], const double d[2], double reached,
                      double at[2], bool take[2]) {
  double t[2] = {leave(p[0], d[0], leaf->u_min, leaf->u_max), leave(p[1], d[1], leaf->v_min, leaf->v_max)};
  double side[2] = {d[0] > 0 ? leaf->u_max : leaf->u_min, d[1] > 0 ? leaf->v_max : leaf->v_min};
  for (int a = 0; a < 2; ++a) {  // a: the coordinate that stays on the side
    int m = 1 - a;
    double here = a == 0 ? leaf->u_min : leaf->v_min;
    if (d[a] != 0 || p[a] != here || d[m] == 0) continue;
    double ahead = p[m] + reached * d[m] + (d[m] > 0 ? kAcross : -kAcross);
    const GridCell* across = a == 0 ? leaf_at(w, p[0] - kAcross, ahead) : leaf_at(w, ahead, p[1] - kAcross);
    double lo = m == 0 ? across->u_min : across->v_min, hi = m == 0 ? across->u_max : across->v_max;
    double ta = leave(p[m], d[m], lo, hi);
    if (ta < t[m]) {
      t[m] = ta;
      side[m] = d[m] > 0 ? hi : lo;
    }
  }
  double s = std::fmin(t[0], t[1]);
  for (int c = 0; c < 2; ++c) {
    take[c] = t[c] <= s;
    at[c] = take[c] ? side[c] : p[c] + s * d[c];
  }
  return s;
}

// The curve parameter of a vertex inserted after `a` (its index locates a's
// parameter), measured along the walk's coordinate; later indices move up.
void insert_parameter(TreeWalk& w, LoopVertex* a, LoopVertex* made, int measured) {
  LoopVertex* b = made->links->next;
  auto j = static_cast<std::uint32_t>(a->index);
  double ta = *geozt_vararray_at<double>(w.params, j);
  double tb = *geozt_vararray_at<double>(w.params, j + 1 < w.params->num ? j + 1 : 0);
  double span = measured == 0 ? b->u - a->u : b->v - a->v;
  double f = span != 0 ? ((measured == 0 ? made->u - a->u : made->v - a->v) / span) : 0;
  geozt_vararray_reserve(w.params, 1);
  auto* values = geozt_vararray_at<double>(w.params, 0);
  for (std::uint32_t m = w.params->num; m > j + 1; --m) values[m] = values[m - 1];
  values[j + 1] = (1 - f) * ta + f * tb;
  ++w.params->num;
  made->index = static_cast<std::int32_t>(j + 1);
  for (LoopVertex* v = b; v != nullptr && v->index > static_cast<std::int32_t>(j); v = v->links->next) ++v->index;
}

bool walk_segment(TreeWalk& w, LoopVertex* p, LoopVertex* q) {
  if (!link(w, p)) return false;
  double start[2] = {p->u, p->v}, d[2] = {q->u - p->u, q->v - p->v};
  int measured = std::fabs(d[0]) <= std::fabs(d[1]) ? 1 : 0;
  auto probe = [&](const double x[2]) {
    return leaf_at(w, x[0] + (d[0] > 0 ? kAcross : d[0] < 0 ? -kAcross : 0),
                   x[1] + (d[1] > 0 ? kAcross : d[1] < 0 ? -kAcross : 0));
  };
  GridCell* leaf = probe(start);
  LoopVertex* after = p;
  double reached = 0;
  for (;;) {
    double at[2];
    bool take[2];
    double s = exit_parameter(w, leaf, start, d, reached, at, take);
    if (s >= 1 || s <= reached) return true;  // Q lies in this leaf, or no progress is left
    reached = s;
    for (int c = 0; c < 2; ++c) {
      double lo = c == 0 ? leaf->u_min : leaf->v_min, hi = c == 0 ? leaf->u_max : leaf->v_max;
      at[c] = std::fmin(std::fmax(at[c], lo), hi);
    }
    LoopVertex* made = gapte_insert_loop_vertex(after, at[0], at[1], w.vertices, w.links, w.kind);
    gapte_take_nearer_fixed_point(made, p, q);
    if (w.params != nullptr) insert_parameter(w, after, made, measured);
    if (!link(w, made)) return false;
    ++w.inserted;
    after = made;
    leaf = probe(at);
  }
}

int walk_loop(TreeWalk& w, TrimLoop* loop, bool open) {
  std::uint32_t segments = open ? loop->count - 1 : loop->count;
  LoopVertex* p = loop->first;
  for (std::uint32_t s = 0; s < segments; ++s) {
    LoopVertex* q = p->links->next;
    if (!walk_segment(w, p, q)) return 0;
    p = q;
  }
  if (open && !link(w, p)) return 0;
  if (!open) loop->last = loop->first->links->prev;
  loop->count += w.inserted;
  return 1;
}
}  // namespace

int gapte_insert_loop_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices, LoopVertexPool** links,
                              LoopVertex*** nodes, TrimLoop* loop, std::uint32_t kind) {
  TreeWalk w{grid, roots, vertices, links, kind, nodes, 1, gapzt_context(), nullptr, 0};
  return walk_loop(w, loop, (loop->first->flags & LV_OPEN_CURVE) != 0);
}

int gapte_insert_region_loops_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                      LoopVertexPool** links, LoopVertex*** nodes, TrimLoop* trims,
                                      std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count) {
  for (std::uint32_t l = 0; l < trim_count; ++l)
    if (!gapte_insert_loop_in_tree(grid, roots, vertices, links, nodes, &trims[l], l == 0 ? LV_TRIM : LV_HOLE))
      return 0;
  for (std::uint32_t l = 0; l < special_count; ++l)
    if (!gapte_insert_loop_in_tree(grid, roots, vertices, links, nodes, &specials[l], LV_SPECIAL_CURVE)) return 0;
  return 1;
}

int gapte_cut_polyline_loop_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                    LoopVertexPool** links, TrimLoop* loop, std::uint32_t kind, VarArray* params,
                                    int closed) {
  TreeWalk w{grid, roots, vertices, links, kind, nullptr, 0, nullptr, params, 0};
  return walk_loop(w, loop, closed == 0);
}

int gapte_cut_polyline_loops_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                     LoopVertexPool** links, TrimLoop* loops, std::uint32_t count, VarArray* params,
                                     const int* closed) {
  for (std::uint32_t l = 0; l < count; ++l)
    gapte_cut_polyline_loop_in_tree(grid, roots, vertices, links, &loops[l], l == 0 ? LV_TRIM : LV_HOLE, &params[l],
                                    closed[l]);
  return 1;
}
