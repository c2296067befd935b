// Line boxes of grid-style faces: instead of triangles a region of a
// space-curve object yields its loops and the pieces of one family of grid
// lines that lie inside its outer loop. The pieces are found by walking
// each line's chain, which loop insertion has already cut at the loop, and
// pairing the loop's crossings along it (an even-odd test along the line).
#include "gap/geost.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
constexpr std::uint32_t kLineMark = LV_USED | LV_REFERENCED;

double coord(const LoopVertex* v, int d) { return d == 0 ? v->u : v->v; }
double line_value(const VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i)->value; }

// Whether the loop through v, which lies on the line at `at` of the family
// measured by `across`, leaves, enters or passes across the line there.
bool crosses_line(const LoopVertex* v, int across, double at) {
  if ((v->flags & (LV_TRIM | LV_HOLE)) == 0 || v->links->prev == nullptr || v->links->next == nullptr) return false;
  double p = coord(v->links->prev, across) - at, n = coord(v->links->next, across) - at;
  if ((p == 0) != (n == 0)) return true;
  return (p < 0 && n > 0) || (p > 0 && n < 0);
}

// Marks one line from `start` up to the limit c: every vertex from a
// crossing up to and including the next one. Result 0 when the chain ends
// first.
bool mark_line(LoopVertex* start, int family, double at, double c) {
  // Family 0 runs along +v (neighbour 0) across u; family 1 along +u
  // (neighbour 1) across v.
  int step = family, along = 1 - family, across = family;
  bool inside = false;
  for (LoopVertex* v = start; coord(v, along) < c; v = v->links->neighbour[step]) {
    bool crossing = crosses_line(v, across, at);
    if (crossing || inside) v->flags |= kLineMark;
    if (crossing) inside = !inside;
    if (v->links->neighbour[step] == nullptr) return false;
  }
  return true;
}

// The loop vertex from which family d's lines are walked: the extreme
// vertex, moved along the loop onto the first line beyond it, then down the
// line to below the loop. Out: the index of that first line.
LoopVertex* line_box_start(const TrimLoop& loop, int d, const VarArray* lines, std::uint32_t* first) {
  LoopVertex* start = d == 0 ? loop.min_u : loop.min_v;
  std::uint32_t a = gapte_grid_line_index(coord(start, d), lines);
  if (coord(start, d) != line_value(lines, a)) {
    ++a;
    for (std::uint32_t n = 0; a < lines->num && coord(start, d) < line_value(lines, a) && n < loop.count; ++n)
      start = start->links->next;
  }
  *first = a;
  int down = d == 0 ? 2 : 3;
  double least = d == 0 ? loop.min_v->v : loop.min_u->u;
  while (coord(start, 1 - d) >= least && start->links->neighbour[down] != nullptr)
    start = start->links->neighbour[down];
  return start;
}

void fail(int code) {
  ModuleScope scope(MOD_GAPTE);
  zt_nerror(code, "surface approximation for line boxes failed");
}
}  // namespace

int gapte_mark_line_box_lines(std::uint32_t first, std::uint32_t last, std::uint32_t limit, int family,
                              const CellGrid* grid, LoopVertex* start) {
  const VarArray* own = family == 0 ? &grid->u_lines : &grid->v_lines;
  const VarArray* other = family == 0 ? &grid->v_lines : &grid->u_lines;
  double c = line_value(other, limit < other->num ? limit : other->num - 1);
  int next_line = family == 0 ? 1 : 0;
  for (std::uint32_t i = first; i <= last; ++i) {
    if (!mark_line(start, family, line_value(own, i), c)) return 0;
    if (i == last) break;
    start = start->links->neighbour[next_line];
    if (start == nullptr) return 0;
  }
  return 1;
}

int gapte_line_box_loops(TrimLoop* trims, std::uint32_t count, const CellGrid* grid) {
  const TrimLoop& outer = trims[0];
  const VarArray* u = &grid->u_lines;
  const VarArray* v = &grid->v_lines;
  std::uint32_t a = 0;
  LoopVertex* start = line_box_start(outer, 0, u, &a);
  std::uint32_t b = gapte_grid_line_index(outer.max_u->u, u);
  if (a <= b) {
    if (!gapte_mark_line_box_lines(a, b, gapte_grid_line_index(outer.max_v->v, v) + 1, 0, grid, start)) {
      fail(50);
      return 0;
    }
  } else {
    start = line_box_start(outer, 1, v, &a);
    b = gapte_grid_line_index(outer.max_v->v, v);
    if (a <= b && !gapte_mark_line_box_lines(a, b, gapte_grid_line_index(outer.max_u->u, u) + 1, 1, grid, start)) {
      fail(51);
      return 0;
    }
  }
  for (std::uint32_t l = 0; l < count; ++l) {
    LoopVertex* x = trims[l].first;
    for (std::uint32_t m = 0; m < trims[l].count && x != nullptr; ++m, x = x->links->next) x->flags |= kLineMark;
  }
  return 1;
}
