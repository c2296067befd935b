// Adjacency detection: the polylines of different faces are paired by a
// dual descent of their segment box trees; close, nearly parallel segment
// pairs give pieces that are joined across the tree splits, filtered, and
// emitted as connections, whose overlaps are then resolved, whose ends are
// extended to the corners of the neighbouring face and whose end points are
// made identical where consecutive connections meet.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "gap/gapad.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

constexpr double kParallelCosine = 0.906;    // about 25 degrees
constexpr double kParallelE = 1e-6;
// The slack and continuity values are in polyline positions, meaning segment index plus fraction,
// so 0.01 is a hundredth of a segment whatever its length. kCover is applied to such positions in
// filter_pieces and to curve parameters in resolve_pair, so changing it affects both steps.
// kShortest is a parameter length.
constexpr double kJoinSlack = 0.01;
constexpr double kContinuity = 0.02;
constexpr double kCover = 0.01;
constexpr double kShortest = 1e-5;
constexpr double kCornerCosine = -0.998477;  // about 176.8 degrees

// --- Segment box trees ---

double* node(double* nodes, std::uint32_t k) { return nodes + std::size_t{6} * k; }

// Fills node k with the box of the segments between points first and last. Children sit at 2k+1
// and 2k+2 as in a heap, and both halves share point mid, so no segment is lost: points 0 to 3
// split into 0..2 and 2..3. A leaf is a single segment, so last must exceed first, which the
// callers ensure by taking polylines of two or more points.
void build_tree(double* nodes, const ApproxPoint* p, std::uint32_t k, std::uint32_t first, std::uint32_t last) {
  double* box = node(nodes, k);
  if (last == first + 1) {
    const double a[3] = {p[first].x, p[first].y, p[first].z};
    const double b[3] = {p[last].x, p[last].y, p[last].z};
    for (int i = 0; i < 3; ++i) box[i] = std::min(a[i], b[i]), box[3 + i] = std::max(a[i], b[i]);
    return;
  }
  const std::uint32_t mid = first + (last - first + 1) / 2;
  build_tree(nodes, p, 2 * k + 1, first, mid);
  build_tree(nodes, p, 2 * k + 2, mid, last);
  const double* l = node(nodes, 2 * k + 1);
  const double* r = node(nodes, 2 * k + 2);
  for (int i = 0; i < 3; ++i) box[i] = std::min(l[i], r[i]), box[3 + i] = std::max(l[3 + i], r[3 + i]);
}

// True if some axis separates the boxes by more than d. Diagonal distance is not considered, so a
// false result means only that the pair has to be examined further. The test can prune but cannot
// confirm closeness.
bool boxes_apart(const double* a, const double* b, double d) {
  for (int i = 0; i < 3; ++i)
    if (a[i] > b[3 + i] + d || b[i] - d > a[3 + i]) return true;
  return false;
}

// --- Pieces ---

struct Search {
  const AdjacencyPart* a;
  const AdjacencyPart* b;
  double d;
  VarArray* pieces;
};

ProximityPiece* piece(const VarArray* pieces, std::uint32_t i) { return geozt_vararray_at<ProximityPiece>(pieces, i); }

// Segment a0 of A against segment b0 of B (the method of closest points of
// two lines, restricted to the stretch within distance d).
void test_segments(const Search& s, std::uint32_t a0, std::uint32_t b0) {
  const ApproxPoint& p0 = s.a->points[a0];
  const ApproxPoint& p1 = s.a->points[a0 + 1];
  const ApproxPoint& q0 = s.b->points[b0];
  const ApproxPoint& q1 = s.b->points[b0 + 1];
  const double a[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const double b[3] = {q1.x - q0.x, q1.y - q0.y, q1.z - q0.z};
  const double w[3] = {q0.x - p0.x, q0.y - p0.y, q0.z - p0.z};
  auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  // With s the fraction along A, the squared distance from that point to the line through B is
  // e*s*s + h*s + o, and its foot on B lies at fraction (s*g - beta)/c. Example with d = 2: A from
  // (0,0,0) to (10,0,0) and B from (4,1,0) to (14,1,0) give aa = c = g = 100, beta = 40, e = 0 and
  // o = 1. The whole of A is near enough, and clipping to B leaves 0.4..1 on A against 0..0.6 on
  // B.
  const double aa = dot(a, a), c = dot(b, b), g = dot(a, b), beta = dot(b, w);
  // Zero-length segments are rejected first because the formulas below divide by c. The absolute
  // value lets antiparallel segments through; their direction is recorded later from the sign of
  // g.
  if (aa * c == 0.0 || std::fabs(g) / std::sqrt(aa * c) < kParallelCosine) return;
  const double e = aa - g * g / c;
  const double h = -2 * (dot(a, w) - beta * g / c);
  const double o = dot(w, w) - beta * beta / c;
  const double d2 = s.d * s.d;
  double s0 = 0.0, s1 = 1.0;
  // For segments at an angle, the stretch within d lies between the roots of the quadratic. When e
  // is tiny the distance hardly changes along A, so dividing by 2e is avoided and the segment
  // qualifies whole or not at all, depending on o.
  if (e >= kParallelE) {
    const double disc = h * h - 4 * e * (o - d2);
    if (disc <= 0.0) return;
    const double root = std::sqrt(disc);
    s0 = std::max((-h - root) / (2 * e), 0.0);
    s1 = std::min((-h + root) / (2 * e), 1.0);
    if (s0 > s1) return;
  } else if (o - d2 >= 0.0) {
    return;
  }
  // After the swap, u grows from start to end even for antiparallel segments. Hence a piece has
  // b_start < b_end, and a reversed one runs downwards on A. The join functions and emit depend on
  // this convention.
  if (g < 0) std::swap(s0, s1);
  double u0 = (s0 * g - beta) / c, u1 = (s1 * g - beta) / c;
  // Clipping an end to segment B moves the matching end on A to the point whose foot is at u = 0
  // or u = 1, solved from u = (s*g - beta)/c. If the stretch misses B entirely, u0 and u1 end up
  // out of order and the next test drops it.
  if (u0 < 0) s0 = std::max(beta / g, 0.0), u0 = 0.0;
  if (u1 > 1) s1 = std::min((c + beta) / g, 1.0), u1 = 1.0;
  if (!(u0 < u1)) return;
  geozt_vararray_reserve(s.pieces, 1);
  ProximityPiece* out = piece(s.pieces, s.pieces->num++);
  *out = ProximityPiece{s.a, s.b, a0 + s0, a0 + s1, b0 + u0, b0 + u1, g < 0 ? 1 : 0, 0};
}

// Compares both floor and ceil so that a position exactly on a polyline point counts as part of
// either neighbouring segment: 2.0 and 2.9 match by floor, 2.1 and 3.0 by ceil. 2.9 and 3.1 do not
// match.
bool same_segment(double x, double y) { return std::floor(x) == std::floor(y) || std::ceil(x) == std::ceil(y); }

// Compacts in place and keeps the order. Entries before from are untouched, so start indices that
// search has noted for earlier groups stay valid.
void remove_deleted(VarArray* pieces, std::uint32_t from) {
  std::uint32_t kept = from;
  for (std::uint32_t i = from; i < pieces->num; ++i)
    if (!piece(pieces, i)->deleted) *piece(pieces, kept++) = *piece(pieces, i);
  pieces->num = kept;
}

// Joins the pieces [f0, s0) with [s0, end) that continue each other across
// point m of B.
void join_across_b(VarArray* pieces, std::uint32_t f0, std::uint32_t s0, double m) {
  for (std::uint32_t i = f0; i < s0; ++i) {
    ProximityPiece* f = piece(pieces, i);
    if (f->b_end + kJoinSlack < m) continue;
    for (std::uint32_t j = s0; j < pieces->num; ++j) {
      ProximityPiece* s = piece(pieces, j);
      if (s->deleted || s->reversed != f->reversed || s->b_start > m + kJoinSlack) continue;
      // The gap is measured in the direction of travel on A, so overlapping pieces give a negative
      // value and pass. A larger gap is still accepted inside one segment of A. The next test
      // skips a piece that would pull the end backwards.
      const double gap = f->reversed ? f->a_end - s->a_start : s->a_start - f->a_end;
      if (gap > kContinuity && !same_segment(f->a_end, s->a_start)) continue;
      if (f->reversed ? s->a_end > f->a_end : s->a_end < f->a_end) continue;
      f->a_end = s->a_end;
      f->b_end = s->b_end;
      s->deleted = 1;
    }
  }
  remove_deleted(pieces, s0);
}

// The same across point m of A.
void join_across_a(VarArray* pieces, std::uint32_t f0, std::uint32_t s0, double m) {
  for (std::uint32_t i = f0; i < s0; ++i) {
    ProximityPiece* f = piece(pieces, i);
    for (std::uint32_t j = s0; j < pieces->num; ++j) {
      ProximityPiece* s = piece(pieces, j);
      if (s->deleted || s->reversed != f->reversed) continue;
      if (!f->reversed) {
        if (f->a_end + kJoinSlack < m || s->a_start > m + kJoinSlack) continue;
        if (s->b_start - f->b_end > kContinuity && !same_segment(f->b_end, s->b_start)) continue;
        if (f->b_end > s->b_end) continue;
        f->a_end = s->a_end;
        f->b_end = s->b_end;
      } else {
        // A reversed piece runs down A, so the piece from the lower half touches m with its start
        // and is extended there. With m = 4, A 4..2, B 5..7 and A 6..4, B 3..5 become A 6..2, B
        // 3..7.
        if (f->a_start + kJoinSlack < m || s->a_end > m + kJoinSlack) continue;
        if (f->b_start - s->b_end > kContinuity && !same_segment(f->b_start, s->b_end)) continue;
        if (f->b_start < s->b_start) continue;
        f->a_start = s->a_start;
        f->b_start = s->b_start;
      }
      s->deleted = 1;
    }
  }
  remove_deleted(pieces, s0);
}

// Names a tree node together with the points it spans, which the boxes themselves do not store.
// mid() must split exactly as build_tree does, otherwise k would refer to the box of a different
// stretch.
struct TreeNode {
  std::uint32_t k, first, last;
  bool leaf() const { return last == first + 1; }
  std::uint32_t mid() const { return first + (last - first + 1) / 2; }
  TreeNode left() const { return {2 * k + 1, first, mid()}; }
  TreeNode right() const { return {2 * k + 2, mid(), last}; }
};

// Descends both trees at once and drops a pair of nodes as soon as their boxes are apart. Pieces
// are appended to one shared array, so the results of each sub-search form a contiguous group
// delimited by the element counts noted before and after it.
void search(const Search& s, TreeNode na, TreeNode nb) {
  if (boxes_apart(node(s.a->nodes, na.k), node(s.b->nodes, nb.k), s.d)) return;
  VarArray* pieces = s.pieces;
  if (na.leaf() && nb.leaf()) {
    test_segments(s, na.first, nb.first);
    return;
  }
  if (na.leaf()) {
    const std::uint32_t f0 = pieces->num;
    search(s, na, nb.left());
    const std::uint32_t s0 = pieces->num;
    search(s, na, nb.right());
    join_across_b(pieces, f0, s0, nb.mid());
    return;
  }
  if (nb.leaf()) {
    const std::uint32_t f0 = pieces->num;
    search(s, na.left(), nb);
    const std::uint32_t s0 = pieces->num;
    search(s, na.right(), nb);
    join_across_a(pieces, f0, s0, na.mid());
    return;
  }
  // With two inner nodes, the results are first joined across B within each half of A and then
  // across A. s0 has to be read after the first join, since that join may shorten the array.
  const std::uint32_t f0 = pieces->num;
  search(s, na.left(), nb.left());
  std::uint32_t split = pieces->num;
  search(s, na.left(), nb.right());
  join_across_b(pieces, f0, split, nb.mid());
  const std::uint32_t s0 = pieces->num;
  search(s, na.right(), nb.left());
  split = pieces->num;
  search(s, na.right(), nb.right());
  join_across_b(pieces, s0, split, nb.mid());
  join_across_a(pieces, f0, s0, na.mid());
}

// Whether the first range contains the second, with a tolerance at both ends and regardless of
// direction. Nearly equal ranges cover each other, so the order of the arguments decides which one
// goes: 2.005..5 covers 2..5 too.
bool covers(double p0, double p1, double q0, double q1) {
  return std::min(p0, p1) < std::min(q0, q1) + kCover && std::max(p0, p1) > std::max(q0, q1) - kCover;
}

// Removes pieces without length, then any piece whose stretch on one of its polylines is already
// covered by an earlier surviving piece. The earlier piece wins even if the later one is longer,
// so the result depends on the order in which search produced them.
void filter_pieces(VarArray* pieces) {
  for (std::uint32_t i = 0; i < pieces->num; ++i) {
    ProximityPiece* p = piece(pieces, i);
    if (p->a_start == p->a_end || p->b_start == p->b_end) p->deleted = 1;
  }
  for (std::uint32_t i = 0; i < pieces->num; ++i) {
    const ProximityPiece* p = piece(pieces, i);
    if (p->deleted) continue;
    for (std::uint32_t j = i + 1; j < pieces->num; ++j) {
      ProximityPiece* q = piece(pieces, j);
      if (q->deleted) continue;
      if ((p->a == q->a && covers(p->a_start, p->a_end, q->a_start, q->a_end)) ||
          (p->b == q->b && covers(p->b_start, p->b_end, q->b_start, q->b_end)) ||
          (p->a == q->b && covers(p->a_start, p->a_end, q->b_start, q->b_end)) ||
          (p->b == q->a && covers(p->b_start, p->b_end, q->a_start, q->a_end)))
        q->deleted = 1;
    }
  }
  remove_deleted(pieces, 0);
}

// --- Emission ---

struct Variant {
  bool polylines;  // finished polylines: snapped fractions, interpolated end points
};

// Moves a position that lies within eps of a whole number onto it, so 2.9999999 becomes 3 with eps
// 1e-6. The parameter then equals that of the polyline point exactly, which end_walk requires
// before it recognises a corner.
double snap(double x, double eps) {
  const double i = std::floor(x);
  const double f = x - i;
  if (f < eps) return i;
  if (f > 1 - eps) return i + 1;
  return x;
}

double to_parameter(const AdjacencyPart* part, double x, int below, double eps) {
  return gapad_polyline_parameter(part->points, part->count, eps > 0 ? snap(x, eps) : x, below);
}

void emit(const Variant& v, const ProximityPiece& p, VarArray* result) {
  const double start_eps = v.polylines ? 1e-6 : 0.0;
  const double end_eps = v.polylines ? 1e-9 : 0.0;
  DetectedConnection out{};
  FaceConnection& c = out.connection;
  c.instance[0] = p.a->instance;
  c.instance[1] = p.b->instance;
  c.surface[0] = p.a->face;
  c.surface[1] = p.b->face;
  c.curve[0] = p.a->curve;
  c.curve[1] = p.b->curve;
  // The flag tells the conversion from which side to read a position that falls exactly on a
  // polyline point, so that the segment inside the range is used. On A the lower and upper ends
  // trade places for a reversed piece; on B the start is the lower one.
  c.range1[0] = to_parameter(p.a, p.a_start, p.reversed, start_eps);
  c.range1[1] = to_parameter(p.a, p.a_end, !p.reversed, end_eps);
  c.range2[0] = to_parameter(p.b, p.b_start, 0, start_eps);
  c.range2[1] = to_parameter(p.b, p.b_end, 1, end_eps);
  // The parts travel with the connection because build_lists, end_walk and the later steps find
  // the polylines through them. detect clears these pointers before the parts are released.
  out.lists[0] = const_cast<AdjacencyPart*>(p.a);
  out.lists[1] = const_cast<AdjacencyPart*>(p.b);
  geozt_vararray_reserve(result, 1);
  *geozt_vararray_at<DetectedConnection>(result, result->num++) = out;
}

// Tests each unordered pair of parts once, with the earlier part as side 0. Polylines of the same
// face in the same instance are not paired, and comparing the root boxes avoids a descent for
// distant pairs. Setting num to zero reuses one buffer for the pieces of successive pairs.
void pair_search(const Variant& v, double d, AdjacencyPart* const* parts, std::uint32_t n, VarArray* result) {
  VarArray pieces;
  geozt_vararray_init(&pieces, sizeof(ProximityPiece));
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = i + 1; j < n; ++j) {
      const AdjacencyPart* a = parts[i];
      const AdjacencyPart* b = parts[j];
      if (a->instance == b->instance && a->face == b->face) continue;
      if (boxes_apart(a->nodes, b->nodes, d)) continue;
      pieces.num = 0;
      search(Search{a, b, d, &pieces}, TreeNode{0, 0, a->count - 1}, TreeNode{0, 0, b->count - 1});
      filter_pieces(&pieces);
      for (std::uint32_t k = 0; k < pieces.num; ++k) emit(v, *piece(&pieces, k), result);
    }
  }
  geozt_vararray_free(&pieces);
}

// --- Overlap resolution ---

DetectedConnection* connection_at(const VarArray* result, std::uint32_t i) {
  return geozt_vararray_at<DetectedConnection>(result, i);
}

double* side_range(DetectedConnection* c, int side) { return side == 0 ? c->connection.range1 : c->connection.range2; }

bool same_curve(const FaceConnection& j, int sj, const FaceConnection& k, int sk) {
  return j.instance[sj] == k.instance[sk] && j.surface[sj] == k.surface[sk] && j.curve[sj] == k.curve[sk];
}

// The range's minimum and maximum, as references into it.
struct RangeEnds {
  double* min;
  double* max;
  explicit RangeEnds(double* r) : min(r[0] <= r[1] ? r : r + 1), max(r[0] <= r[1] ? r + 1 : r) {}
};

enum class Overlap { kNone, kDropK, kDropJ };

Overlap resolve_pair(double* rj, double* rk) {
  RangeEnds j(rj), k(rk);
  if (!(*j.min < *k.max && *k.min < *j.max)) return Overlap::kNone;
  if (*j.min < *k.min + kCover && *j.max > *k.max - kCover) return Overlap::kDropK;
  if (*k.min < *j.min + kCover && *k.max > *j.max - kCover) return Overlap::kDropJ;
  if (*k.min > *j.min) {
    // Both ends receive the identical value m, which lets compute_end_points recognise by exact
    // comparison that the two connections meet.
    const double m = (*k.min + *j.max) / 2;
    *k.min = m, *j.max = m;
  } else if (*k.min < *j.min) {
    const double m = (*k.max + *j.min) / 2;
    *k.max = m, *j.min = m;
  }
  return Overlap::kNone;
}

void resolve_overlaps(VarArray* result, std::uint32_t from) {
  const std::uint32_t n = result->num - from;
  // Entries are read without having been set first, so this memory has to come back zeroed. The
  // extra byte keeps the request above zero when there are no connections.
  std::uint8_t* dropped = static_cast<std::uint8_t*>(zt_mem_int_allocate("", 0, n + 1));
  for (std::uint32_t i = 0; i < n; ++i) {
    DetectedConnection* c = connection_at(result, from + i);
    if (std::fabs(c->connection.range1[1] - c->connection.range1[0]) < kShortest ||
        std::fabs(c->connection.range2[1] - c->connection.range2[0]) < kShortest)
      dropped[i] = 1;
  }
  // The combination of side 0 of j with side 1 of k is left out. Connections are emitted in
  // growing order of the part on side 0, and the part on side 1 comes later still, so side 1 of k
  // lies behind side 0 of j in the part list.
  static constexpr int kPairs[3][2] = {{0, 0}, {1, 1}, {1, 0}};
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t k = j + 1; k < n && !dropped[j]; ++k) {
      if (dropped[k]) continue;
      DetectedConnection* cj = connection_at(result, from + j);
      DetectedConnection* ck = connection_at(result, from + k);
      for (const auto& pair : kPairs) {
        if (!same_curve(cj->connection, pair[0], ck->connection, pair[1])) continue;
        const Overlap o = resolve_pair(side_range(cj, pair[0]), side_range(ck, pair[1]));
        if (o == Overlap::kDropK) dropped[k] = 1;
        if (o == Overlap::kDropJ) dropped[j] = 1;
        if (o != Overlap::kNone) break;
      }
    }
  }
  std::uint32_t kept = from;
  for (std::uint32_t i = 0; i < n; ++i)
    if (!dropped[i]) *connection_at(result, kept++) = *connection_at(result, from + i);
  result->num = kept;
  zt_mem_int_release("", 0, dropped);
}

// --- Per-curve lists ---

double larger_end(const ConnectionSideRef& r) {
  const double* range = side_range(r.connection, r.side);
  return std::max(range[0], range[1]);
}

// Enters each connection in the lists of both its parts. The lists hold pointers into result, so
// from here on result must neither grow nor be compacted; overlaps are therefore resolved
// beforehand.
void build_lists(VarArray* result, std::uint32_t from) {
  for (std::uint32_t i = from; i < result->num; ++i) {
    DetectedConnection* c = connection_at(result, i);
    for (int side = 0; side < 2; ++side) {
      auto* part = static_cast<AdjacencyPart*>(c->lists[side]);
      geozt_vararray_reserve(&part->list, 1);
      *geozt_vararray_at<ConnectionSideRef>(&part->list, part->list.num++) = ConnectionSideRef{c, side};
    }
  }
}

// Since overlaps have been cut, ordering by the larger end gives the order along the polyline. The
// stored positions let end_walk find the neighbours of a connection directly.
void sort_list(AdjacencyPart* part) {
  auto* refs = static_cast<ConnectionSideRef*>(part->list.ar);
  std::stable_sort(refs, refs + part->list.num,
                   [](const ConnectionSideRef& x, const ConnectionSideRef& y) { return larger_end(x) < larger_end(y); });
  for (std::uint32_t i = 0; i < part->list.num; ++i) refs[i].connection->positions[refs[i].side] = i;
}

// --- End extension ---

double distance3(const ApproxPoint& p, const ApproxPoint& q) {
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

// Whether the polyline turns at point i by more than about 3 degrees.
bool turns_at(const AdjacencyPart* part, std::uint32_t i) {
  if (i == 0 || i + 1 >= part->count) return false;
  const ApproxPoint& q = part->points[i];
  const ApproxPoint& p = part->points[i - 1];
  const ApproxPoint& r = part->points[i + 1];
  const double l1 = distance3(p, q), l2 = distance3(r, q);
  if (l1 == 0.0 || l2 == 0.0) return false;
  const double cosine = ((p.x - q.x) * (r.x - q.x) + (p.y - q.y) * (r.y - q.y) + (p.z - q.z) * (r.z - q.z)) / (l1 * l2);
  // The cosine is taken between the directions from q to its two neighbours, so a straight run
  // gives -1 and a right angle gives 0. A bend of 2 degrees gives about -0.9994 and does not count
  // as a turn.
  return cosine > kCornerCosine;
}

// State of one range end that may be moved outwards. limit is the parameter it must not pass,
// point the nearest polyline point at or beyond the end, and corner tells whether the end already
// lies on a turn or on an end of the polyline.
struct EndWalk {
  AdjacencyPart* part;
  double* end;      // the range end being moved
  bool low;         // walking down
  double limit;
  std::uint32_t point;
  bool corner;
};

ConnectionSideRef* list_entry(AdjacencyPart* part, std::uint32_t i) {
  return geozt_vararray_at<ConnectionSideRef>(&part->list, i);
}

EndWalk end_walk(DetectedConnection* c, int side, int which) {
  EndWalk w{};
  w.part = static_cast<AdjacencyPart*>(c->lists[side]);
  double* range = side_range(c, side);
  w.end = range + which;
  w.low = range[which] < range[1 - which];
  const std::uint32_t position = c->positions[side];
  const ApproxPoint* p = w.part->points;
  const std::uint32_t n = w.part->count;
  // The limit is the near end of the neighbouring connection in the sorted list, or the end of the
  // polyline if there is none. With points at t = 0, 1, 2, 3 and an end at 1.4, walking down
  // starts from point 1 and walking up from point 2. Neighbours are read afresh, so ends moved
  // earlier are respected.
  if (w.low) {
    w.limit = p[0].t;
    if (position > 0) {
      const double* r = side_range(list_entry(w.part, position - 1)->connection, list_entry(w.part, position - 1)->side);
      w.limit = std::max(r[0], r[1]);
    }
    w.point = 0;
    for (std::uint32_t i = 0; i < n && p[i].t <= *w.end; ++i) w.point = i;
  } else {
    w.limit = p[n - 1].t;
    if (position + 1 < w.part->list.num) {
      const ConnectionSideRef* next = list_entry(w.part, position + 1);
      const double* r = side_range(next->connection, next->side);
      w.limit = std::min(r[0], r[1]);
    }
    w.point = n - 1;
    for (std::uint32_t i = n; i-- > 0 && p[i].t >= *w.end;) w.point = i;
  }
  const bool at_end = w.low ? w.point == 0 : w.point == n - 1;
  w.corner = *w.end == p[w.point].t && (at_end || turns_at(w.part, w.point));
  return w;
}

// Moves the end from point to point while the points stay within d of the corner, stopping at a
// turn or at the polyline's end. With the end at 1.4, points at 1 and 0.5 and a limit of 0.7, it
// goes to 1 and then to 0.7, where it meets the neighbour exactly. If the first point is too far
// away, the end stays put.
void walk_outward(EndWalk& w, const ApproxPoint& corner, double d) {
  const ApproxPoint* p = w.part->points;
  for (;;) {
    const ApproxPoint& q = p[w.point];
    if (distance3(q, corner) > d) return;
    *w.end = q.t;
    if (w.low ? q.t < w.limit : q.t > w.limit) {
      *w.end = w.limit;
      return;
    }
    if (turns_at(w.part, w.point)) return;
    if (w.low ? w.point == 0 : w.point + 1 == w.part->count) return;
    w.point = w.low ? w.point - 1 : w.point + 1;
  }
}

void extend_ends(VarArray* result, std::uint32_t from, double d) {
  for (std::uint32_t i = from; i < result->num; ++i) {
    DetectedConnection* c = connection_at(result, i);
    for (int which = 0; which < 2; ++which) {
      EndWalk w0 = end_walk(c, 0, which);
      EndWalk w1 = end_walk(c, 1, which);
      // Equal values of which denote matching ends on both sides, also for reversed connections. A
      // move is made only if exactly one of them is at a corner; with two corners or none there is
      // no target to extend to.
      if (w0.corner == w1.corner) continue;
      EndWalk& corner = w0.corner ? w0 : w1;
      EndWalk& other = w0.corner ? w1 : w0;
      walk_outward(other, corner.part->points[corner.point], d);
    }
  }
}

// --- End points ---

using PointAt = void (*)(const AdjacencyPart* part, double t, double out[3]);

void curve_point(const AdjacencyPart* part, double t, double out[3]) {
  // The cast relies on part being the first member of AdjacencyCurve and on this function being
  // passed only for such records. The point is found by evaluating the curve in the surface's
  // parameter plane and then the surface at the resulting uv.
  const auto* curve = reinterpret_cast<const AdjacencyCurve*>(part);
  std::uint32_t segment = 0;
  std::uint32_t segments[2] = {0, 0};
  double uv[2];
  const CurveEvalRecord& r = curve->curve;
  geoev_eval_curve2d(t, uv, r.coords, r.rational, r.degree, r.params, r.count, &segment);
  const SurfaceEvalRecord& s = curve->surface;
  geoev_eval_surface(uv, out, s.coords, s.rational, s.degree, s.params, s.counts, segments);
}

void polyline_point(const AdjacencyPart* part, double t, double out[3]) {
  const ApproxPoint* p = part->points;
  // Halves the index range until lo and hi bound one segment. With parameters 0, 1, 2, 4 and t = 3
  // this gives points 2 and 3 and f = 0.5. Clamping maps a t outside the polyline to its nearest
  // end, and a segment without parameter length yields its first point.
  std::uint32_t lo = 0, hi = part->count - 1;
  while (hi - lo > 1) {
    const std::uint32_t mid = (lo + hi) / 2;
    (p[mid].t <= t ? lo : hi) = mid;
  }
  const double span = p[hi].t - p[lo].t;
  const double f = span != 0.0 ? std::clamp((t - p[lo].t) / span, 0.0, 1.0) : 0.0;
  out[0] = (1 - f) * p[lo].x + f * p[hi].x;
  out[1] = (1 - f) * p[lo].y + f * p[hi].y;
  out[2] = (1 - f) * p[lo].z + f * p[hi].z;
}

// The stored point of the side's lower or higher parameter.
double* point_of(DetectedConnection* c, int side, bool higher) {
  const double* r = side_range(c, side);
  const bool increasing = r[0] <= r[1];
  return higher == increasing ? c->end : c->start;
}

// A connection is reached through both its parts but holds one start and one end point, so done
// makes the first visit compute them and the second only reconcile them with the neighbour. As the
// part of side 0 comes first in parts, evaluation takes place on side 0.
void compute_end_points(AdjacencyPart* const* parts, std::uint32_t n, PointAt at, std::uint8_t* done,
                        const DetectedConnection* base) {
  for (std::uint32_t i = 0; i < n; ++i) {
    AdjacencyPart* part = parts[i];
    for (std::uint32_t k = 0; k < part->list.num; ++k) {
      const ConnectionSideRef* ref = list_entry(part, k);
      DetectedConnection* c = ref->connection;
      const double* r = side_range(c, ref->side);
      const double lo = std::min(r[0], r[1]), hi = std::max(r[0], r[1]);
      DetectedConnection* prev = nullptr;
      int prev_side = 0;
      if (k > 0) {
        prev = list_entry(part, k - 1)->connection;
        prev_side = list_entry(part, k - 1)->side;
        const double* pr = side_range(prev, prev_side);
        if (std::max(pr[0], pr[1]) != lo) prev = nullptr;
      }
      std::uint8_t& computed = done[c - base];
      if (!computed) {
        computed = 1;
        if (prev != nullptr)
          std::memcpy(point_of(c, ref->side, false), point_of(prev, prev_side, true), 3 * sizeof(double));
        else
          at(part, lo, point_of(c, ref->side, false));
        at(part, hi, point_of(c, ref->side, true));
      } else if (prev != nullptr) {
        // On the second visit this connection's points already exist, so the shared point is
        // copied backwards into the preceding connection. The two then agree bit for bit, although
        // they were evaluated separately.
        std::memcpy(point_of(prev, prev_side, true), point_of(c, ref->side, false), 3 * sizeof(double));
      }
    }
  }
}

// --- The two variants ---

struct Gathered {
  AdjacencyPart** parts;
  std::uint32_t count;
  double* nodes;
};

bool face_has_sides(const ObjectApproxContext* c, const ztFace& face) {
  return face.curves == 0 || c->curves[face.first_curve].type != 0;
}

// Slots are counted first so that one block can serve every part, with six doubles per box. The
// block is released once by detect.
void build_trees(Gathered* g) {
  std::size_t slots = 0;
  for (std::uint32_t i = 0; i < g->count; ++i) slots += gapad_tree_slots(g->parts[i]->count);
  g->nodes = static_cast<double*>(zt_mem_int_allocate("", 0, std::max<std::size_t>(slots, 1) * 6 * sizeof(double)));
  slots = 0;
  for (std::uint32_t i = 0; i < g->count; ++i) {
    AdjacencyPart* part = g->parts[i];
    part->nodes = g->nodes + 6 * slots;
    geozt_vararray_init(&part->list, sizeof(ConnectionSideRef));
    build_tree(part->nodes, part->points, 0, 0, part->count - 1);
    slots += gapad_tree_slots(part->count);
  }
}

// The order of the steps matters: resolving compacts result before pointers into it are taken,
// sorting supplies the positions that extension needs, and end points are computed once the ranges
// are final. Work starts at the old end of result, so connections already there are left alone.
int detect(const Variant& v, double d, Gathered* g, VarArray* result, PointAt at) {
  if (g->count == 0) return 1;
  build_trees(g);
  const std::uint32_t from = result->num;
  pair_search(v, d, g->parts, g->count, result);
  resolve_overlaps(result, from);
  build_lists(result, from);
  for (std::uint32_t i = 0; i < g->count; ++i) sort_list(g->parts[i]);
  extend_ends(result, from, d);
  const std::uint32_t n = result->num - from;
  auto* done = static_cast<std::uint8_t*>(zt_mem_int_allocate("", 0, n + 1));
  compute_end_points(g->parts, g->count, at, done, connection_at(result, from));
  zt_mem_int_release("", 0, done);
  for (std::uint32_t i = from; i < result->num; ++i) {
    DetectedConnection* c = connection_at(result, i);
    c->lists[0] = c->lists[1] = nullptr;
  }
  for (std::uint32_t i = 0; i < g->count; ++i) geozt_vararray_free(&g->parts[i]->list);
  zt_mem_int_release("", 0, g->nodes);
  return 1;
}

// Detection over the n gathered records, which it releases.
template <typename Record>
int detect_records(const Variant& v, double d, Record* records, std::uint32_t n, VarArray* result, PointAt at) {
  auto** parts = static_cast<AdjacencyPart**>(zt_mem_int_allocate("", 0, sizeof(void*) * (n + 1)));
  // The pointers are taken after gathering has finished, because grow may move the records while
  // they are being collected.
  for (std::uint32_t i = 0; i < n; ++i) parts[i] = &records[i].part;
  Gathered g{parts, n, nullptr};
  const int ok = detect(v, d, &g, result, at);
  zt_mem_int_release("", 0, parts);
  if (records != nullptr) zt_mem_int_release("", 0, records);
  return ok;
}

template <typename Record>
Record* grow(Record* records, std::uint32_t count) {
  const std::size_t bytes = sizeof(Record) * (count + 1);
  return static_cast<Record*>(records == nullptr ? zt_mem_int_allocate("", 0, bytes)
                                                 : zt_mem_int_reallocate("", 0, records, bytes));
}

const SceneBasis* curve_basis(const ObjectApproxContext* c, const SceneCurve& curve) {
  if (c->bases == nullptr || curve.basis < 0 || curve.basis >= c->bases->bases) return nullptr;
  return &c->bases->basis[curve.basis];
}

}  // namespace

// Number of heap slots for a polyline of n points. Halving n - 1 segments gives a tree whose
// deepest level is the rounded-up binary logarithm, and a full tree of that depth is reserved: 6
// points have 5 segments, depth 3 and 15 slots.
std::uint32_t gapad_tree_slots(std::uint32_t n) {
  if (n < 3) return 1;
  std::uint32_t log = 0;
  while ((std::uint32_t{2} << log) <= n - 2) ++log;
  return (std::uint32_t{1} << (log + 2)) - 1;
}

std::uint32_t gapad_find_context(std::uint32_t count, const ObjectApproxContext* contexts, Tag instance) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (contexts[i].instance_tag == instance) return i;
  return ~std::uint32_t{0};
}

// Converts a position to a curve parameter by linear interpolation: 2.25 gives 0.75 of t[2] plus
// 0.25 of t[3]. With below set, 3.0 is read as the end of segment 2. Positions outside the
// polyline are held at its first or last point, which keeps i + 1 in range.
double gapad_polyline_parameter(const ApproxPoint* points, std::uint32_t count, double x, int below) {
  assert(count >= 2);
  double whole = std::floor(x);
  double f = x - whole;
  std::int64_t i = static_cast<std::int64_t>(whole);
  if (f == 0.0 && below && i > 0) i -= 1, f = 1.0;
  if (i >= static_cast<std::int64_t>(count) - 1) i = count - 2, f = 1.0;
  if (i < 0) i = 0, f = 0.0;
  return (1 - f) * points[i].t + f * points[i + 1].t;
}

int gapad_detect_adjacency(double distance, std::uint32_t count, ObjectApproxContext* contexts, VarArray* result) {
  ModuleScope scope(MOD_GAPAD);
  AdjacencyCurve* curves = nullptr;
  std::uint32_t n = 0;
  for (std::uint32_t o = 0; o < count; ++o) {
    const ObjectApproxContext* c = &contexts[o];
    if (c->curves == nullptr || c->polylines == nullptr) continue;
    const std::uint32_t faces = gapzt_object_items(c);
    for (std::uint32_t f = 0; f < faces; ++f) {
      const ztFace& face = c->faces[f];
      if ((c->displaced_faces != nullptr && c->displaced_faces[f] != 0) || c->polylines[f] == nullptr) continue;
      // On such a face the first four polylines do not correspond to entries of curves, so they
      // are skipped and p - offset counts from first_curve. The loop is bounded both by the
      // polylines present and by the number of curves of the face.
      const std::uint32_t offset = face_has_sides(c, face) ? 4 : 0;
      for (std::uint32_t p = offset; p < c->polyline_counts[f] && p - offset < std::uint32_t(face.curves); ++p) {
        const CurveApprox& polyline = c->polylines[f][p];
        if (polyline.points.num < 2) continue;
        curves = grow(curves, n);
        AdjacencyCurve* a = &curves[n++];
        *a = AdjacencyCurve{};
        // The part refers to the context's points without copying them, so the polylines must stay
        // in place until detection ends. curve is an index into the object's curves, which is what
        // gapad_mark_connection expects.
        a->part = AdjacencyPart{c->instance_tag, std::int32_t(f), face.first_curve + std::int32_t(p - offset),
                                static_cast<const ApproxPoint*>(polyline.points.ar), polyline.points.num,
                                nullptr, {}};
        gapcu_init_surface_eval(&a->surface, &c->surfaces[face.first_surface], c->surface_scalars,
                                c->converted_surfaces ? c->converted_surfaces[face.first_surface] : nullptr);
        const std::int32_t index = a->part.curve;
        const SceneCurve& curve = c->curves[index];
        gapcu_init_curve_eval(&a->curve, index, &curve, c->curve_scalars, curve_basis(c, curve),
                              c->specials ? c->specials + curve.first_specpoint : nullptr,
                              c->converted_curves ? c->converted_curves[index] : nullptr, nullptr);
      }
    }
  }
  return detect_records(Variant{false}, distance, curves, n, result, curve_point);
}

int gapad_detect_polyline_adjacency(double distance, std::uint32_t count, ObjectApproxContext* contexts,
                                    VarArray* result) {
  ModuleScope scope(MOD_GAPAD);
  AdjacencyPolyline* lines = nullptr;
  std::uint32_t n = 0;
  for (std::uint32_t o = 0; o < count; ++o) {
    const ObjectApproxContext* c = &contexts[o];
    if (c->polylines == nullptr || c->polyline_counts == nullptr) continue;
    const std::uint32_t faces = gapzt_object_items(c);
    for (std::uint32_t f = 0; f < faces; ++f) {
      if (c->polylines[f] == nullptr) continue;
      for (std::uint32_t p = 0; p < c->polyline_counts[f]; ++p) {
        const CurveApprox& polyline = c->polylines[f][p];
        if (polyline.points.num < 2) continue;
        lines = grow(lines, n);
        AdjacencyPolyline* a = &lines[n++];
        *a = AdjacencyPolyline{};
        // Here curve holds the index of the polyline within its face, including any leading ones,
        // and not an index into the object's curves as in gapad_detect_adjacency.
        a->part = AdjacencyPart{c->instance_tag, std::int32_t(f), std::int32_t(p),
                                static_cast<const ApproxPoint*>(polyline.points.ar), polyline.points.num,
                                nullptr, {}};
        a->polyline = polyline;
        a->index = p;
      }
    }
  }
  return detect_records(Variant{true}, distance, lines, n, result, polyline_point);
}

// Flags the curves on both sides of a connection for faces approximated in the Delaunay style;
// other faces are accepted without a flag. It returns 0 for an unknown instance or an index out of
// range. The sides are handled in turn, so the flag of side 0 may already be set when side 1
// fails.
int gapad_mark_connection(std::uint32_t count, ObjectApproxContext* contexts, const FaceConnection* connection) {
  for (int side = 0; side < 2; ++side) {
    const std::uint32_t i = gapad_find_context(count, contexts, connection->instance[side]);
    if (i == ~std::uint32_t{0}) return 0;
    ObjectApproxContext* c = &contexts[i];
    const std::int32_t f = connection->surface[side];
    const std::int32_t k = connection->curve[side];
    if (c->faces == nullptr || f < 0 || std::uint32_t(f) >= gapzt_object_items(c)) return 0;
    const ztFace& face = c->faces[f];
    if (k < face.first_curve || k >= face.first_curve + face.curves) return 0;
    if (face.surfaces > 0 && c->surfaces[face.first_surface].approx.style == APPROX_STYLE_DELAUNAY &&
        c->curve_merge_flags != nullptr)
      c->curve_merge_flags[k] = 1;
  }
  return 1;
}
