// Trimming loops laid into the parameter grid of a grid-style face. Every
// segment is cut where it crosses a grid line and every loop vertex on a
// line is chained into that line, so that a cell's boundary can be walked
// through grid nodes and loop vertices alike. While the trimming and hole
// loops are walked, the crossings of each cell row's centre line are
// counted into the parity matrix (a scan-line inside test: after the
// running exclusive-or of gapte_accumulate_cell_parity a cell is inside when
// an odd number of crossings lies left of its centre). In marking mode the
// walk only cuts the loop at flagged lines and touches no matrix.
#include <algorithm>
#include <cmath>

#include "gap/geost.h"

namespace {
struct GridWalk {
  const VarArray* lines[2];
  LoopVertex*** nodes;    ///< null in marking mode
  std::int32_t** parity;  ///< null: no inside counting
  LoopVertexPool** vertices;
  LoopVertexPool** links;
  std::uint32_t kind;
  std::int64_t cell[2];  ///< i, k
  double delta[2];
  int sign[2];
  int ahead[2];
  int measured;
  double target;
  double cross[2];
  double centre_v;  ///< the parity centre line of cell row k, or below the segment once counted
  double centre_u;  ///< the segment's u on it
};

double coord(const LoopVertex* p, int d) { return d == 0 ? p->u : p->v; }
bool has_line(const GridWalk& w, int d, std::int64_t i) {
  return i >= 0 && i < static_cast<std::int64_t>(w.lines[d]->num);
}
const GridLine& line_at(const GridWalk& w, int d, std::int64_t i) {
  return *geozt_vararray_at<GridLine>(w.lines[d], static_cast<std::uint32_t>(i));
}
double line(const GridWalk& w, int d, std::int64_t i) { return line_at(w, d, i).value; }
bool on_flagged_line(const GridWalk& w, int d, std::int64_t i, double x) {
  return has_line(w, d, i) && line(w, d, i) == x && line_at(w, d, i).discontinuity != 0;
}

// Splices `vertex` into the chain that runs from `start` towards +v (d 0)
// or +u (d 1), in front of the first vertex not below it.
void splice_into_line(LoopVertex* vertex, LoopVertex* start, int d) {
  LoopVertex* a = start;
  while (a->links->neighbour[d] != nullptr && coord(vertex, 1 - d) > coord(a->links->neighbour[d], 1 - d))
    a = a->links->neighbour[d];
  LoopVertex* b = a->links->neighbour[d];
  vertex->links->neighbour[d] = b;
  vertex->links->neighbour[d + 2] = a;
  a->links->neighbour[d] = vertex;
  if (b != nullptr) b->links->neighbour[d + 2] = vertex;
}

void mark_seams(const GridWalk& w, LoopVertex* p, std::int64_t i, std::int64_t k) {
  if (on_flagged_line(w, 0, i, p->u)) p->flags |= LV_U_SEAM;
  if (on_flagged_line(w, 1, k, p->v)) p->flags |= LV_V_SEAM;
}

void link_or_mark(GridWalk& w, LoopVertex* p, std::int64_t i, std::int64_t k, const CellGrid* grid) {
  if (w.nodes != nullptr)
    gapte_link_grid_vertex(p, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k), grid, w.nodes);
  else mark_seams(w, p, i, k);
}

// The next crossing of family d's lines in the walk's signed measure. A
// crossing of the other family that rounding puts before the target while
// the segment never reaches that line is raised to the target.
double crossing(const GridWalk& w, int d, const LoopVertex* p, const LoopVertex* q) {
  std::int64_t index = w.cell[d] + w.ahead[d];
  if (!has_line(w, d, index)) return kGeoteFar;
  double x = line(w, d, index);
  int m = w.measured;
  if (d == m) return w.sign[m] * x;
  if (w.delta[d] == 0.0) return kGeoteFar;
  if (coord(q, d) == x) return w.target;
  double c = w.sign[m] * (coord(p, m) + (x - coord(p, d)) / w.delta[d] * w.delta[m]);
  bool reaches = w.sign[d] > 0 ? coord(q, d) >= x : coord(q, d) <= x;
  return !reaches && c < w.target ? w.target : c;
}

void renew_centre(GridWalk& w, const LoopVertex* p) {
  std::int64_t k = w.cell[1];
  if (w.parity == nullptr || w.delta[1] == 0.0 || !has_line(w, 1, k + 1)) return;
  w.centre_v = (line(w, 1, k) + line(w, 1, k + 1)) * 0.5;
  w.centre_u = p->u + (w.centre_v - p->v) / w.delta[1] * w.delta[0];
}

// Counts the segment's crossing of the current row's centre line once, in
// the cell of the walk that holds it; the upper end of a segment counts,
// the lower does not.
void count_crossing(GridWalk& w, const LoopVertex* p, const LoopVertex* q) {
  if (w.parity == nullptr || w.delta[1] == 0.0) return;
  double lo = std::min(p->v, q->v), hi = std::max(p->v, q->v), y = w.centre_v;
  std::int64_t i = w.cell[0];
  if (y < lo || y > hi || (y == p->v && w.delta[1] > 0) || (y == q->v && w.delta[1] < 0)) return;
  if (!has_line(w, 0, i + 1) || w.centre_u < line(w, 0, i) || w.centre_u > line(w, 0, i + 1)) return;
  bool right = w.centre_u >= (line(w, 0, i) + line(w, 0, i + 1)) * 0.5;
  w.parity[right ? i + 1 : i][w.cell[1]] ^= 1;
  w.centre_v = lo - 1;
}

// The point where the walk leaves the current cell: on the taken line in
// each family that is taken, else on the segment, clamped into the cell (a
// clamp onto the line ahead takes that line as well).
void exit_point(const GridWalk& w, const LoopVertex* p, bool take[2], double at[2], std::int64_t index[2]) {
  for (int d = 0; d < 2; ++d) {
    int o = 1 - d;
    std::int64_t ahead = w.cell[d] + w.ahead[d];
    index[d] = w.cell[d];
    if (take[d]) {
      at[d] = line(w, d, ahead);
      index[d] = ahead;
      continue;
    }
    at[d] = coord(p, d) + (line(w, o, w.cell[o] + w.ahead[o]) - coord(p, o)) / w.delta[o] * w.delta[d];
    if (has_line(w, d, w.cell[d]) && at[d] <= line(w, d, w.cell[d])) {
      at[d] = line(w, d, w.cell[d]);
    } else if (has_line(w, d, w.cell[d] + 1) && at[d] >= line(w, d, w.cell[d] + 1)) {
      at[d] = line(w, d, w.cell[d] + 1);
      index[d] = w.cell[d] + 1;
    }
    if (has_line(w, d, ahead) && at[d] == line(w, d, ahead)) take[d] = true;
  }
}

void walk_segment(GridWalk& w, LoopVertex* p, LoopVertex* q, const CellGrid* grid, std::uint32_t* inserted) {
  link_or_mark(w, p, w.cell[0], w.cell[1], grid);
  for (int d = 0; d < 2; ++d) {
    if (w.cell[d] > 0 && coord(p, d) == line(w, d, w.cell[d]) && coord(q, d) < coord(p, d)) --w.cell[d];
    w.delta[d] = coord(q, d) - coord(p, d);
    w.sign[d] = w.delta[d] >= 0 ? 1 : -1;
    w.ahead[d] = w.delta[d] >= 0 ? 1 : 0;
  }
  w.measured = std::fabs(w.delta[0]) <= std::fabs(w.delta[1]) ? 1 : 0;
  w.target = w.sign[w.measured] * coord(q, w.measured);
  w.cross[0] = crossing(w, 0, p, q);
  w.cross[1] = crossing(w, 1, p, q);
  renew_centre(w, p);
  LoopVertex* after = p;
  while (w.cross[0] < w.target || w.cross[1] < w.target) {
    count_crossing(w, p, q);
    bool take[2] = {w.cross[0] <= w.cross[1], w.cross[1] <= w.cross[0]};
    double at[2];
    std::int64_t index[2];
    exit_point(w, p, take, at, index);
    bool linking = w.nodes != nullptr;
    if (linking || on_flagged_line(w, 0, index[0], at[0]) || on_flagged_line(w, 1, index[1], at[1])) {
      after = gapte_insert_loop_vertex(after, at[0], at[1], w.vertices, w.links, w.kind);
      gapte_take_nearer_fixed_point(after, p, q);
      link_or_mark(w, after, index[0], index[1], grid);
      ++*inserted;
    }
    for (int d = 0; d < 2; ++d) {
      if (!take[d]) continue;
      w.cell[d] += w.sign[d];
      w.cross[d] = crossing(w, d, p, q);
      if (d == 1) renew_centre(w, p);
    }
  }
  count_crossing(w, p, q);
  for (int d = 0; d < 2; ++d) {
    std::int64_t ahead = w.cell[d] + w.ahead[d];
    if (has_line(w, d, ahead) && coord(q, d) == line(w, d, ahead)) w.cell[d] = ahead;
  }
}
}  // namespace

void gapte_take_nearer_fixed_point(LoopVertex* vertex, const LoopVertex* p, const LoopVertex* q) {
  if ((p->flags & q->flags & (LV_FIXED | LV_FIXED2)) == 0) return;
  double dp = (vertex->u - p->u) * (vertex->u - p->u) + (vertex->v - p->v) * (vertex->v - p->v);
  double dq = (vertex->u - q->u) * (vertex->u - q->u) + (vertex->v - q->v) * (vertex->v - q->v);
  const LoopVertex* nearer = dp < dq ? p : q;
  vertex->x = nearer->x;
  vertex->y = nearer->y;
  vertex->z = nearer->z;
  vertex->coincident = const_cast<LoopVertex*>(nearer);
  vertex->flags |= LV_XYZ_VALID | LV_FIXED;
}

void gapte_link_grid_vertex(LoopVertex* vertex, std::uint32_t i, std::uint32_t k, const CellGrid* grid,
                            LoopVertex*** nodes) {
  const GridLine& ul = *geozt_vararray_at<GridLine>(&grid->u_lines, i);
  const GridLine& vl = *geozt_vararray_at<GridLine>(&grid->v_lines, k);
  bool on_u = vertex->u == ul.value, on_v = vertex->v == vl.value;
  if (on_u && on_v) {
    LoopVertex* node = nodes[i][k];
    for (int d = 0; d < 4; ++d) {
      LoopVertex* n = node->links->neighbour[d];
      vertex->links->neighbour[d] = n;
      if (n != nullptr) n->links->neighbour[(d + 2) % 4] = vertex;
    }
    vertex->flags |= LV_ON_NODE;
    nodes[i][k] = vertex;
  } else if (on_u || on_v) {
    splice_into_line(vertex, nodes[i][k], on_u ? 0 : 1);
    vertex->flags |= LV_ON_EDGE;
  } else {
    return;
  }
  if (on_u && ul.discontinuity != 0) vertex->flags |= LV_U_SEAM;
  if (on_v && vl.discontinuity != 0) vertex->flags |= LV_V_SEAM;
}

void gapte_link_special_points(LoopVertex* points, std::uint32_t count, LoopVertex*** nodes, const CellGrid* grid) {
  for (std::uint32_t p = 0; p < count; ++p)
    gapte_link_grid_vertex(&points[p], gapte_grid_line_index(points[p].u, &grid->u_lines),
                           gapte_grid_line_index(points[p].v, &grid->v_lines), grid, nodes);
}

int gapte_insert_loop_in_grid(CellGrid* grid, LoopVertex*** grid_vertices, std::int32_t** parity,
                              LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop* loop,
                              std::uint32_t kind) {
  GridWalk w{};
  w.lines[0] = &grid->u_lines;
  w.lines[1] = &grid->v_lines;
  w.nodes = grid_vertices;
  w.parity = grid_vertices != nullptr ? parity : nullptr;
  w.vertices = vertices;
  w.links = links;
  w.kind = kind;
  LoopVertex* p = loop->first;
  w.cell[0] = gapte_grid_line_index(p->u, &grid->u_lines);
  w.cell[1] = gapte_grid_line_index(p->v, &grid->v_lines);
  bool open = (p->flags & LV_OPEN_CURVE) != 0;
  std::uint32_t segments = open ? loop->count - 1 : loop->count;
  std::uint32_t inserted = 0;
  for (std::uint32_t s = 0; s < segments; ++s) {
    LoopVertex* q = p->links->next;
    walk_segment(w, p, q, grid, &inserted);
    p = q;
  }
  if (open) link_or_mark(w, p, w.cell[0], w.cell[1], grid);
  else loop->last = loop->first->links->prev;
  loop->count += inserted;
  return 1;
}

int gapte_insert_region_loops(CellGrid* grid, LoopVertexPool** vertices, LoopVertexPool** links,
                              LoopVertex*** grid_vertices, std::int32_t** parity, TrimLoop* trims,
                              std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count) {
  for (std::uint32_t l = 0; l < trim_count; ++l)
    if (!gapte_insert_loop_in_grid(grid, grid_vertices, parity, vertices, links, &trims[l],
                                   l == 0 ? LV_TRIM : LV_HOLE))
      return 0;
  for (std::uint32_t l = 0; l < special_count; ++l)
    if (!gapte_insert_loop_in_grid(grid, grid_vertices, nullptr, vertices, links, &specials[l], LV_SPECIAL_CURVE))
      return 0;
  return 1;
}
