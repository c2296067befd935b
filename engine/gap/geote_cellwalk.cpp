// The walk of one loop segment through the leaves of a face's cell trees.
// After each side crossing the walk moves into the leaf beyond and works out
// where the segment leaves it: across the leaf's u exit side, its v exit
// side or a corner, whichever key comes first. A point on a grid or split
// line belongs to the cell above it, so a walk heading down or left looks
// 1e-9 beyond the side it crosses. A horizontal or vertical segment running
// along a lower side also leaves where the leaf below or beside ends.
#include <cassert>

#include "gap/geost.h"

namespace {

constexpr double kStep = 1e-9;

// The walk in terms of axes: 0 u, 1 v.
double low(const GridCell* c, int axis) { return axis == 0 ? c->u_min : c->v_min; }
double high(const GridCell* c, int axis) { return axis == 0 ? c->u_max : c->v_max; }
double of(const LoopVertex* x, int axis) { return axis == 0 ? x->u : x->v; }
double delta(const CellWalk* w, int axis) { return axis == 0 ? w->du : w->dv; }
int sign(const CellWalk* w, int axis) { return axis == 0 ? w->u_sign : w->v_sign; }
double& exit_key(CellWalk* w, int axis) { return axis == 0 ? w->u_exit : w->v_exit; }
bool rises(const CellWalk* w, int axis) { return delta(w, axis) > 0; }
bool falls(const CellWalk* w, int axis) { return delta(w, axis) < 0; }

GridCell*& neighbour(CellNeighbours* n, int axis, bool upper) {
  if (axis == 0) return upper ? n->upper_u : n->lower_u;
  return upper ? n->upper_v : n->lower_v;
}

// The exit coordinate of a leaf on an axis in the walk's direction, and
// whether `a` ends sooner than `b` (a missing leaf never does).
double ends(const GridCell* c, int axis, bool up) { return up ? high(c, axis) : low(c, axis); }
bool sooner(const GridCell* a, const GridCell* b, int axis, bool up) {
  if (a == nullptr) return false;
  return up ? ends(a, axis, up) < ends(b, axis, up) : ends(a, axis, up) > ends(b, axis, up);
}

struct Point {
  double at[2];
};
Point moved(Point p, int axis, double by) {
  p.at[axis] += by;
  return p;
}

// The grid cell of (u, v), the upper cell on a line; the last line belongs
// to the last cell. Result: false outside the grid.
bool grid_cell(const CellGrid* grid, double u, double v, std::uint32_t* row, std::uint32_t* column) {
  const VarArray* lines[2] = {&grid->u_lines, &grid->v_lines};
  double x[2] = {u, v};
  std::uint32_t* index[2] = {row, column};
  for (int a = 0; a < 2; ++a) {
    std::uint32_t n = lines[a]->num;
    double first = geozt_vararray_at<GridLine>(lines[a], 0)->value;
    double last = geozt_vararray_at<GridLine>(lines[a], n - 1)->value;
    if (x[a] < first || x[a] > last) return false;
    *index[a] = std::min(geote_line_interval(x[a], lines[a]), n - 2);
  }
  return true;
}

struct Lookup {
  const CellGrid* grid;
  GridCell* const* const* roots;

  GridCell* leaf_at(Point p) const {
    std::uint32_t row, column;
    if (!grid_cell(grid, p.at[0], p.at[1], &row, &column)) return nullptr;
    return geote_cell_leaf(roots[row][column], p.at[0], p.at[1]);
  }
  // Looks up the leaf's neighbours named in `which` (bit per side: 1 upper
  // u, 2 lower u, 4 upper v, 8 lower v) at point p.
  void neighbours(const GridCell* leaf, Point p, int which, CellNeighbours* n) const {
    std::uint32_t row, column;
    grid_cell(grid, leaf->u_min, leaf->v_min, &row, &column);
    geote_cell_neighbours(p.at[0], p.at[1], row, column, leaf, grid, roots, (which & 1) ? &n->upper_u : nullptr,
                          (which & 2) ? &n->lower_u : nullptr, (which & 8) ? &n->lower_v : nullptr,
                          (which & 4) ? &n->upper_v : nullptr);
  }
  void track(const GridCell* leaf, std::uint32_t* row, std::uint32_t* column) const {
    grid_cell(grid, leaf->u_min, leaf->v_min, row, column);
  }
};

int side_bit(int axis, bool upper) { return 1 << (axis * 2 + (upper ? 0 : 1)); }
constexpr int kAllSides = 15;

struct Step {
  const LoopVertex* start;
  const LoopVertex* end;
  CellWalk* walk;
  Lookup look;
  std::uint32_t* row;
  std::uint32_t* column;
  GridCell** leaf;
  CellNeighbours* n;
  const std::int32_t* along_in;
  std::int32_t* along_out;
};

void set_key(Step& s, int axis, double x) {
  exit_key(s.walk, axis) = geote_cell_walk_key(s.walk, axis, x, s.start, s.end);
}

// Makes `next` the current leaf, the old one its neighbour behind the
// crossed side, and looks up the neighbours named in `which` at p.
void enter(Step& s, GridCell* next, int axis, bool up, Point p, int which) {
  GridCell* old = *s.leaf;
  *s.leaf = next;
  neighbour(s.n, axis, !up) = old;
  s.look.neighbours(next, p, which, s.n);
  s.look.track(next, s.row, s.column);
}

// No leaf beyond: the segment cannot leave the grid, so it ends here.
void stop_here(Step& s) { s.walk->u_exit = s.walk->v_exit = s.walk->end_key; }

// A horizontal (crossed axis u) or vertical segment running along the lower
// side of the current leaf, shared with the leaf L below or beside it.
void cross_along_side(Step& s, int a, bool up, Point p) {
  int o = 1 - a;
  double beyond = up ? 0 : -kStep;
  GridCell* c = *s.leaf;
  GridCell* lower = neighbour(s.n, o, false);
  Point q = moved(p, a, beyond);
  GridCell* current = c;
  if (s.along_in[a] != 0) {
    lower = s.look.leaf_at(moved(q, o, -kStep));
    neighbour(s.n, o, false) = lower;
    s.look.neighbours(c, q, side_bit(o, true), s.n);
  } else {
    GridCell* next = neighbour(s.n, a, up);
    if (next == nullptr) return stop_here(s);
    int which = side_bit(a, up) | side_bit(o, true);
    if (lower != nullptr && !sooner(c, lower, a, up) && !sooner(lower, c, a, up)) {
      lower = s.look.leaf_at(moved(q, o, -kStep));
      which |= side_bit(o, false);
    }
    enter(s, next, a, up, q, which);
    neighbour(s.n, o, false) = lower;
    current = next;
  }
  bool lower_first = sooner(lower, current, a, up);
  if (lower_first) s.along_out[a] = 1;
  set_key(s, a, ends(lower_first ? lower : current, a, up));
}

// The segment crossed the current leaf's exit side on axis a.
void cross_side(Step& s, int a, bool up) {
  int o = 1 - a;
  CellWalk* w = s.walk;
  GridCell* c = *s.leaf;
  Point p{{w->cross_u, w->cross_v}};
  if (delta(w, o) == 0 && of(s.start, o) == low(c, o)) return cross_along_side(s, a, up, p);
  double beyond = up ? kStep : -kStep;
  Point q = moved(p, a, beyond);
  GridCell* next = s.look.leaf_at(q);
  if (next == nullptr) return stop_here(s);
  Point at = up ? p : q;
  bool o_changed = false;
  double o_exit = 0;
  if (falls(w, o) && low(next, o) != low(c, o)) {
    if (p.at[o] == low(next, o)) {
      q = moved(q, o, -kStep);
      at = moved(at, o, -kStep);
      next = s.look.leaf_at(q);
      if (next == nullptr) return stop_here(s);
    }
    o_exit = low(next, o);
    o_changed = true;
  } else if (rises(w, o) && high(next, o) != high(c, o)) {
    o_exit = high(next, o);
    o_changed = true;
  }
  double a_exit = ends(next, a, up);
  if (delta(w, o) == 0 && p.at[o] == low(next, o) && low(next, o) != low(c, o)) {
    GridCell* below = s.look.leaf_at(moved(moved(p, a, up ? 0 : -kStep), o, -kStep));
    if (sooner(below, next, a, up)) {
      a_exit = ends(below, a, up);
      s.along_out[a] = 1;
    }
  }
  enter(s, next, a, up, at, kAllSides & ~side_bit(a, !up));
  set_key(s, a, a_exit);
  if (o_changed) set_key(s, o, o_exit);
}

// The segment crossed a corner of the current leaf: the walk moves
// diagonally.
void cross_corner(Step& s, bool u_up, bool v_up) {
  CellWalk* w = s.walk;
  Point q{{w->cross_u - (u_up ? 0 : kStep), w->cross_v - (v_up ? 0 : kStep)}};
  GridCell* next = s.look.leaf_at(q);
  if (next == nullptr) return stop_here(s);
  *s.leaf = next;
  s.look.neighbours(next, q, kAllSides, s.n);
  s.look.track(next, s.row, s.column);
  set_key(s, 0, ends(next, 0, u_up));
  set_key(s, 1, ends(next, 1, v_up));
}

}  // namespace

double geote_cell_walk_key(const CellWalk* walk, int axis, double x, const LoopVertex* start,
                           const LoopVertex* end) {
  int o = 1 - axis;
  double d = delta(walk, axis);
  if (d == 0) return kGeoteFar;
  bool major = (axis == 0) == (walk->major_u != 0);
  if (major) return sign(walk, axis) * x;
  double key = sign(walk, o) * (of(start, o) + (x - of(start, axis)) / d * delta(walk, o));
  if (of(end, axis) == x) return walk->end_key;
  bool beyond_end = sign(walk, axis) * x > sign(walk, axis) * of(end, axis);
  if (beyond_end && key < walk->end_key) return walk->end_key;
  return key;
}

void geote_segment_corner_cells(int u_moved, int v_moved, const LoopVertex* start, const LoopVertex* end, double u,
                                double v, std::uint32_t row, std::uint32_t column, const CellGrid* grid,
                                GridCell* const* const* roots, GridCell** leaf, CellNeighbours* neighbours) {
  if (u_moved && v_moved) return;
  Lookup look{grid, roots};
  GridCell* c = *leaf;
  CellNeighbours* n = neighbours;
  double su = start->u, sv = start->v;
  bool u_falls = end->u < su, v_falls = end->v < sv;
  // Moves to the neighbour across the lower side of `axis`, the old leaf
  // becoming its upper neighbour; the other sides are looked up at p.
  auto step_down = [&](int axis, Point p) {
    GridCell* next = neighbour(n, axis, false);
    if (next == nullptr) return;
    *leaf = next;
    neighbour(n, axis, true) = c;
    look.neighbours(next, p, kAllSides & ~side_bit(axis, true), n);
  };
  if (u_moved) {
    if (sv == c->v_min && v_falls) step_down(1, Point{{u, sv - kStep}});
    return;
  }
  if (v_moved) {
    if (su == c->u_min && u_falls) step_down(0, Point{{su - kStep, v}});
    return;
  }
  if (su == c->u_min && u_falls) {
    bool lower_corner = sv == c->v_min || (n->lower_u != nullptr && sv == n->lower_u->v_min);
    if (v_falls && lower_corner) {
      // Not on a grid line (the driver would have moved the point): the
      // leaf lies in the same grid cell.
      Point p{{su - kStep, sv - kStep}};
      GridCell* next = geote_cell_leaf(roots[row][column], p.at[0], p.at[1]);
      *leaf = next;
      look.neighbours(next, p, kAllSides, n);
    } else {
      step_down(0, Point{{su - kStep, sv}});
    }
    return;
  }
  if (sv == c->v_min && v_falls) {
    step_down(1, Point{{su, sv - kStep}});
    return;
  }
  if (v_falls) {
    int which = 0;
    if (n->lower_u != nullptr && n->lower_u->v_min == sv) which |= side_bit(0, false);
    if (n->upper_u != nullptr && n->upper_u->v_min == sv) which |= side_bit(0, true);
    if (which != 0) look.neighbours(c, Point{{su, sv - kStep}}, which, n);
  }
  if (u_falls) {
    int which = 0;
    if (n->lower_v != nullptr && n->lower_v->u_min == su) which |= side_bit(1, false);
    if (n->upper_v != nullptr && n->upper_v->u_min == su) which |= side_bit(1, true);
    if (which != 0) look.neighbours(c, Point{{su - kStep, sv}}, which, n);
  }
}

void geote_insert_segment_in_cells(const LoopVertex* start, const LoopVertex* end, int u_up, int v_up,
                                   CellWalk* walk, const CellGrid* grid, GridCell* const* const* roots,
                                   std::uint32_t* row, std::uint32_t* column, GridCell** leaf,
                                   CellNeighbours* neighbours, const std::int32_t* along_in,
                                   std::int32_t* along_out) {
  assert(*leaf != nullptr);
  Step s{start, end, walk, Lookup{grid, roots}, row, column, leaf, neighbours, along_in, along_out};
  if (walk->u_exit < walk->v_exit) cross_side(s, 0, u_up != 0);
  else if (walk->v_exit < walk->u_exit) cross_side(s, 1, v_up != 0);
  else cross_corner(s, u_up != 0, v_up != 0);
}
