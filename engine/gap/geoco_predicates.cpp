/*
 * Answers geometric questions about segments, trim loops and polygon rings, mostly by the signs of
 * cross products, and reverses loops or rings that run the wrong way. Collinearity tolerances
 * scale with the lengths involved, while vertices are compared with an absolute one. A loop's
 * orientation comes from an angle sum, a ring's from the turn at one extreme vertex, and the
 * classification follows the turns around the ring until one decides. Walks rely on the lists
 * being closed and end by count or on returning to the first vertex.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gap/geoco.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
// Collinearity: squared cross product at most 1e-18 × the product of the
// squared lengths, i.e. the sine of the angle at most 1e-9.
constexpr double kCollinear = 1e-18;
constexpr double kRingCoincident = 1e-9;
constexpr double kClampReach = 0.001;

bool between(double x, double a, double b) { return a <= b ? a <= x && x <= b : b <= x && x <= a; }

LoopVertex* next_of(const LoopVertex* v) { return v->links->next; }
LoopVertex* prev_of(const LoopVertex* v) { return v->links->prev; }

// −1 for directions in the upper half plane (and +x), +1 otherwise.
int direction_class(double dx, double dy) { return dy > 0 || (dy == 0 && dx > 0) ? -1 : 1; }

struct ClassifyState {
  double ex, ey;
  int f;
  int flips = 0;
  int turn = 0;
  int convex = 1;
  int degenerate = 0;
};

// One turn step of the polygon classification with edge d. Result: false
// when the classification is decided (not convex, or degenerate).
bool classify_step(ClassifyState* s, double dx, double dy) {
  int c = direction_class(dx, dy);
  if (c == -s->f) ++s->flips;
  s->f = c;
  double k = s->ex * dy - s->ey * dx;
  if (k > 0) {
    if (s->turn == -1) {
      s->convex = 0;
      return false;
    }
    s->turn = 1;
  } else if (k < 0) {
    if (s->turn == 1) {
      s->convex = 0;
      return false;
    }
    s->turn = -1;
  } else {
    // The two edges are parallel. Doubling back makes the ring degenerate, while going straight on
    // counts as not convex, so a vertex in the middle of a side is enough to decide.
    bool opposite = (s->ex < 0 && 0 < dx) || (s->ex > 0 && 0 > dx) || (s->ey < 0 && 0 < dy) || (s->ey > 0 && 0 > dy);
    if (opposite) {
      s->degenerate = 1;
    } else {
      s->convex = 0;
    }
    return false;
  }
  s->ex = dx;
  s->ey = dy;
  return true;
}

bool is_short(double dx, double dy) { return std::fabs(dx) <= kRingCoincident && std::fabs(dy) <= kRingCoincident; }
}  // namespace

int geoco_point_on_segment_2d(double ax, double ay, double bx, double by, double px, double py) {
  double c = (ax - bx) * (by - py) - (ay - by) * (bx - px);
  double l_ab = (by - ay) * (by - ay) + (bx - ax) * (bx - ax);
  double l_ap = (py - ay) * (py - ay) + (px - ax) * (px - ax);
  // Here c is |ab| |ap| times the sine of the angle at a. Equality must pass, because at p = a
  // both sides are 0.
  if (c * c > kCollinear * l_ab * l_ap) return 0;
  return ax != bx ? between(px, ax, bx) : between(py, ay, by);
}

int geoco_point_on_segment(double ax, double ay, double bx, double by, double px, double py, double factor) {
  // The ends are settled first: at p = a both c and the tolerance are 0, which the strict test
  // below would refuse.
  if (px == bx && py == by) return 0;
  if (px == ax && py == ay) return 1;
  double dx = bx - ax;
  double dy = by - ay;
  double c = dy * (px - ax) - (py - ay) * dx;
  double l_ab = dx * dx + dy * dy;
  double l_ap = (py - ay) * (py - ay) + (px - ax) * (px - ax);
  double tolerance = factor > 0 ? factor * std::min(l_ab, l_ap) : kCollinear * l_ab * l_ap;
  if (!(c * c < tolerance)) return 0;
  // Only the far end is tested, along the longer axis. For a = (0, 0) and b = (2, 0), p = (3, 0)
  // gives 0 but p = (-1, 0) gives 1.
  if (std::fabs(dx) > std::fabs(dy)) return (bx > ax && px > bx) || (ax > bx && px < bx) ? 0 : 1;
  return (by > ay && py > by) || (ay > by && py < by) ? 0 : 1;
}

int geoco_segments_intersect(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                             double dy) {
  if (std::max(ax, bx) < std::min(cx, dx) || std::max(cx, dx) < std::min(ax, bx) ||
      std::max(ay, by) < std::min(cy, dy) || std::max(cy, dy) < std::min(ay, by))
    return 0;
  double o_c = (cy - by) * (ax - cx) - (cx - bx) * (ay - cy);
  double o_d = (dy - by) * (ax - dx) - (dx - bx) * (ay - dy);
  double o_a = (cx - ax) * (ay - dy) - (cy - ay) * (ax - dx);
  double o_b = (cx - bx) * (by - dy) - (cy - by) * (bx - dx);
  auto sq = [](double x, double y) { return x * x + y * y; };
  double l_ab = sq(bx - ax, by - ay), l_cd = sq(dx - cx, dy - cy);
  double l_ac = sq(cx - ax, cy - ay), l_ad = sq(dx - ax, dy - ay), l_bc = sq(cx - bx, cy - by);
  bool c_near = o_c * o_c <= kCollinear * l_ac * l_ab;
  bool d_near = o_d * o_d <= kCollinear * l_ad * l_ab;
  bool a_near = o_a * o_a <= kCollinear * l_ac * l_cd;
  bool b_near = o_b * o_b <= kCollinear * l_bc * l_cd;
  // With no end point near the other segment's line, a crossing needs the ends of each segment on
  // opposite sides of the other. Otherwise the segments can meet only where an end point touches,
  // so the four tests below decide.
  if (!c_near && !d_near && !a_near && !b_near) return (o_c > 0) != (o_d > 0) && (o_a > 0) != (o_b > 0);
  if (c_near && geoco_point_on_segment_2d(ax, ay, bx, by, cx, cy)) return 1;
  if (d_near && geoco_point_on_segment_2d(ax, ay, bx, by, dx, dy)) return 1;
  if (a_near && geoco_point_on_segment_2d(cx, cy, dx, dy, ax, ay)) return 1;
  if (b_near && geoco_point_on_segment_2d(cx, cy, dx, dy, bx, by)) return 1;
  return 0;
}

std::uint32_t geoco_loop_crossing_count(const TrimLoop* loop, double u, double v, int direction) {
  std::uint32_t crossings = 0;
  const LoopVertex* p = loop->first;
  for (std::uint32_t i = 0; i < loop->count; ++i, p = prev_of(p)) {
    const LoopVertex* q = prev_of(p);
    // A vertex exactly at height v counts as below, so passing through a vertex is counted once,
    // and merely touching the line there zero times or twice. Edges with equal v are skipped,
    // which keeps the division below from a zero divisor.
    if ((p->v > v) == (q->v > v)) continue;
    if (direction != 0) {
      if (p->u < u && q->u < u) continue;
      if (u >= std::min(p->u, q->u) && geoco_point_on_segment_2d(q->u, q->v, p->u, p->v, u, v)) return 1;
    } else {
      if (p->u > u && q->u > u) continue;
      if (u <= std::max(p->u, q->u) && geoco_point_on_segment_2d(q->u, q->v, p->u, p->v, u, v)) return 1;
    }
    double x = (p->u - q->u) * (v - q->v) / (p->v - q->v) + q->u;
    if (direction != 0 ? x > u : x < u) ++crossings;
  }
  return crossings;
}

double geoco_loop_angle_sum(const TrimLoop* loop, int start) {
  // This also catches an empty loop before its first vertex is used.
  if (start < 0 || static_cast<std::uint32_t>(start) >= loop->count) return 0;
  const LoopVertex* first = loop->first;
  double mu = (first->u + next_of(first)->u) * 0.5;
  double mv = (first->v + next_of(first)->v) * 0.5;
  const LoopVertex* r = start == 0 ? first : next_of(first);
  double sum = 0;
  for (std::uint32_t i = static_cast<std::uint32_t>(start); i < loop->count; ++i, r = next_of(r)) {
    const LoopVertex* s = next_of(r);
    double au = r->u - mu, av = r->v - mv, bu = s->u - mu, bv = s->v - mv;
    double c = au * bv - av * bu;
    // Skipping these edges also avoids 0 / 0 when an end coincides with the viewpoint.
    if (c == 0) continue;
    // Rounding can push the quotient above 1, where asin gives NaN. As asin reaches only 90
    // degrees, a dot product that is not positive selects the supplement.
    double t = std::min(1.0, std::fabs(c) / std::sqrt((au * au + av * av) * (bu * bu + bv * bv)));
    double angle = au * bu + av * bv > 0 ? std::asin(t) : std::numbers::pi - std::asin(t);
    sum += c > 0 ? angle : -angle;
  }
  return sum;
}

int geoco_loop_orientation(const TrimLoop* loop) {
  // Starting at 1 leaves out the first edge, on which the viewpoint lies. For a counter-clockwise
  // unit square the other edges give about 63.4 + 53.1 + 63.4 = 180 degrees, so the result is -1.
  double sum = geoco_loop_angle_sum(loop, 1);
  return sum > 0 ? -1 : sum < 0 ? 1 : 0;
}

int geoco_orient_loop(TrimLoop* loop, int wanted) {
  int current = geoco_loop_orientation(loop);
  if (current == 0) {
    ModuleScope scope(MOD_GEOCO);
    zt_nwarning(3, "loop cannot be oriented");
    return 0;
  }
  if (current == wanted) return 1;
  LoopVertex* vertex = loop->first;
  for (std::uint32_t i = 0; i < loop->count; ++i) {
    LoopVertexLinks* links = vertex->links;
    LoopVertex* old_next = links->next;
    links->next = links->prev;
    links->prev = old_next;
    vertex = old_next;
  }
  // The first vertex stays the same, so its former successor, now its predecessor, becomes the
  // last.
  loop->last = loop->first->links->prev;
  return 1;
}

void geoco_reverse_ring(PolygonRingVertex* ring) {
  PolygonRingVertex* vertex = ring;
  do {
    // Saved before the exchange, since the walk continues in the old direction.
    PolygonRingVertex* old_next = vertex->next;
    vertex->next = vertex->prev;
    vertex->prev = old_next;
    vertex = old_next;
  } while (vertex != ring);
}

int geoco_orient_ring(PolygonRingVertex* ring, int sense) {
  PolygonRingVertex* r = ring;
  for (PolygonRingVertex* v = ring->next; v != ring; v = v->next)
    if (v->x < r->x) r = v;
  // A ring that does not cross itself cannot bend inwards at its least-x vertex, so the turn there
  // gives its orientation. At (0, 0) with next (1, 0) and previous (0, 1), c = 1 means
  // counter-clockwise, and sense 1 reverses it. With c = 0 the ring is left alone.
  const PolygonRingVertex* n = r->next;
  const PolygonRingVertex* p = r->prev;
  double c = (n->x - r->x) * (p->y - r->y) - (p->x - r->x) * (n->y - r->y);
  if ((sense == 1 && c > 0) || (sense == -1 && c < 0)) {
    geoco_reverse_ring(ring);
    return 1;
  }
  return 0;
}

int geoco_orient_rings(PolygonRing* rings, std::uint32_t count) {
  // Ring 0 is read unconditionally, so count must be at least 1.
  int first = geoco_orient_ring(rings[0].first, 1);
  for (std::uint32_t i = 1; i < count; ++i) geoco_orient_ring(rings[i].first, -1);
  return first;
}

void geoco_classify_polygon(const PolygonRingVertex* ring, int* convex, int* degenerate, int* orientation) {
  *convex = 1;
  *degenerate = 0;
  *orientation = 0;
  const PolygonRingVertex* f = ring;
  const PolygonRingVertex* q = f->next;
  while (q != f && is_short(q->x - f->x, q->y - f->y)) q = q->next;
  if (q == f) {
    ModuleScope scope(MOD_GEOCO);
    zt_nwarning(5, "degenerate polygon");
    *degenerate = 1;
    return;
  }
  ClassifyState s;
  s.ex = q->x - f->x;
  s.ey = q->y - f->y;
  s.f = direction_class(s.ex, s.ey);
  bool going = true;
  for (const PolygonRingVertex* v = q; going; v = v->next) {
    const PolygonRingVertex* w = v->next;
    double dx = w->x - v->x, dy = w->y - v->y;
    if (!is_short(dx, dy)) going = classify_step(&s, dx, dy);
    if (w == f) break;
  }
  if (going) {
    double dx = f->next->x - f->x, dy = f->next->y - f->y;
    if (direction_class(dx, dy) == 1) going = classify_step(&s, dx, dy);
  }
  *degenerate = s.degenerate;
  *convex = s.convex;
  if (!going) return;
  // Equal turns alone do not prove convexity: a five-pointed star drawn in one stroke always turns
  // the same way but changes half plane more than twice.
  if (s.flips > 2) {
    *convex = 0;
    return;
  }
  *orientation = s.turn > 0 ? -1 : 1;
}

int geoco_clamp_params(VarArray* values, double a, double b) {
  auto* value = static_cast<double*>(values->ar);
  for (std::uint32_t i = 0; i < values->num; ++i) {
    if (value[i] < a) {
      // Values already moved onto a bound stay changed when a later one fails.
      if (a - value[i] >= kClampReach) return 0;
      value[i] = a;
    } else if (value[i] > b) {
      if (value[i] - b >= kClampReach) return 0;
      value[i] = b;
    }
  }
  return 1;
}
