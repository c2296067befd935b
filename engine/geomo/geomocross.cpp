// Crossings of curve networks: implicit box trees over polylines and a
// branch-and-bound search for the closest pair of points of two polylines.
#include <algorithm>
#include <cmath>

#include "geomo/geomoint.h"

// Finds, for each pair of a u curve and a v curve, the place where they come closest and stores
// the midpoint and both parameters. The curves are first flattened to polylines whose knots hold
// the parameter of each point. Each polyline then gets a tree of boxes stored in one array, and
// the search walks two trees together, skipping pairs of boxes that cannot beat the best distance
// so far. The table must be allocated for the same curve counts before the network is intersected.
int geomo_box_tree_slots(int n) {
  if (n < 3) return 1;
  int k = 0;
  for (int m = n - 2; m > 1; m /= 2) ++k;
  // Sized for a full tree of the depth the splitting reaches: n = 5 gives k = 1 and 7 slots, which
  // are four segments, two inner nodes and the root.
  return 4 * (1 << k) - 1;
}

// Lies strictly inside a range of two or more segments, so both halves get shorter: 0 to 4 splits
// at 2, 2 to 5 at 4. The build and the search must split alike, or node numbers and ranges would
// no longer match.
static int split_point(int lo, int hi) { return lo + (hi - lo + 1) / 2; }

// Node k has its children at 2k + 1 and 2k + 2. Both halves include the point mid, so the segments
// on either side of it are covered. A range of one point gives a box without extent.
void geomo_box_tree_build(const double* const* points, int lo, int hi, GeomoBoxNode* nodes, int no_coords, int k) {
  GeomoBoxNode* node = &nodes[k];
  if (hi <= lo + 1) {
    for (int c = 0; c < no_coords; ++c) {
      node->min[c] = std::min(points[c][lo], points[c][hi]);
      node->max[c] = std::max(points[c][lo], points[c][hi]);
    }
    return;
  }
  const int mid = split_point(lo, hi);
  geomo_box_tree_build(points, lo, mid, nodes, no_coords, 2 * k + 1);
  geomo_box_tree_build(points, mid, hi, nodes, no_coords, 2 * k + 2);
  for (int c = 0; c < no_coords; ++c) {
    node->min[c] = std::min(nodes[2 * k + 1].min[c], nodes[2 * k + 2].min[c]);
    node->max[c] = std::max(nodes[2 * k + 1].max[c], nodes[2 * k + 2].max[c]);
  }
}

// Bounds the distance between points of the two boxes from both sides. In one coordinate, [0, 1]
// and [3, 5] give a gap of 2 and a spread of 5. Boxes that touch or overlap have gap 0 there, and
// the coordinates are combined as squares.
double geomo_box_distance(const GeomoBoxNode* a, const GeomoBoxNode* b, int no_coords, double* mean, double* lower,
                          double* upper) {
  double gap_sq = 0.0, spread_sq = 0.0;
  for (int c = 0; c < no_coords; ++c) {
    const double d1 = std::fabs(a->max[c] - b->min[c]);
    const double d2 = std::fabs(b->max[c] - a->min[c]);
    const bool overlap = a->min[c] <= b->max[c] && b->min[c] <= a->max[c];
    const double gap = overlap ? 0.0 : std::min(d1, d2);
    const double spread = std::max(d1, d2);
    gap_sq += gap * gap;
    spread_sq += spread * spread;
  }
  *lower = std::sqrt(gap_sq);
  *upper = std::sqrt(spread_sq);
  *mean = (*lower + *upper) / 2.0;
  return *mean;
}

static double pair_distance(const double* const* pa, const double* const* pb, int no_coords, int i, int j) {
  return geomo_point_distance_3d(pa, pb, no_coords, i, j);
}

void geomo_closest_pair_leaf(const double* const* pa, const double* const* pb, int no_coords, GeomoPairSearch* s) {
  const int pairs[4][2] = {{s->a1, s->b1}, {s->a1, s->b0}, {s->a0, s->b1}, {s->a0, s->b0}};
  for (int k = 0; k < 4; ++k) {
    const double d = pair_distance(pa, pb, no_coords, pairs[k][0], pairs[k][1]);
    // The first pair replaces the inherited distance, so the result is the leaf's own minimum; on
    // a tie the earlier pair stays.
    if (k == 0 || d < s->best) {
      s->best = d;
      s->best_a = pairs[k][0];
      s->best_b = pairs[k][1];
    }
  }
}

static bool is_leaf(int lo, int hi) { return hi <= lo + 1; }

// The two halves of a range and their nodes; a leaf is its own two halves.
struct RangeHalves {
  int lo[2], hi[2], node[2];
};

static RangeHalves halves(int lo, int hi, int node) {
  if (is_leaf(lo, hi)) return {{lo, lo}, {hi, hi}, {node, node}};
  const int mid = split_point(lo, hi);
  return {{lo, mid}, {mid, hi}, {2 * node + 1, 2 * node + 2}};
}

// Splits both ranges, rates the four combinations by their boxes and descends into the promising
// ones. The bound is shared by the whole recursion, while the best pair travels back through s.
void geomo_closest_pair_search(const double* const* pa, const double* const* pb, const GeomoBoxNode* nodes_a,
                               const GeomoBoxNode* nodes_b, int no_coords, double* bound, GeomoPairSearch* s) {
  if (is_leaf(s->a0, s->a1) && is_leaf(s->b0, s->b1)) {
    // Leaves after the first share their start points with the leaves before.
    if (s->a0 != 0 && s->b0 != 0) {
      s->best = pair_distance(pa, pb, no_coords, s->a1, s->b1);
      s->best_a = s->a1;
      s->best_b = s->b1;
    } else {
      geomo_closest_pair_leaf(pa, pb, no_coords, s);
    }
    return;
  }
  const RangeHalves ha = halves(s->a0, s->a1, s->node_a);
  const RangeHalves hb = halves(s->b0, s->b1, s->node_b);
  GeomoPairSearch cand[4];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      GeomoPairSearch& c = cand[2 * i + j];
      // The copy inherits the best pair so far, so a candidate that finds nothing closer changes
      // nothing when it is compared afterwards.
      c = *s;
      c.a0 = ha.lo[i], c.a1 = ha.hi[i], c.node_a = ha.node[i];
      c.b0 = hb.lo[j], c.b1 = hb.hi[j], c.node_b = hb.node[j];
      geomo_box_distance(&nodes_a[c.node_a], &nodes_b[c.node_b], no_coords, &c.mean, &c.lower, &c.upper);
    }
  for (int i = 1; i < 4; ++i)  // stable insertion by lower bound
    for (int j = i; j > 0 && cand[j].lower < cand[j - 1].lower; --j) std::swap(cand[j], cand[j - 1]);
  for (int i = 0; i < 4; ++i) {
    GeomoPairSearch& c = cand[i];
    // Nothing in these boxes can be closer than the lower bound. Nearer boxes come first, so the
    // bound has often shrunk by the time the later ones are tested.
    if (c.lower >= std::min(*bound, s->best)) continue;
    if (c.a0 == c.a1 || c.b0 == c.b1) continue;
    bool dominated = false;
    for (int j = 0; j < 4; ++j) dominated = dominated || (j != i && c.lower >= cand[j].upper);
    if (dominated) continue;
    geomo_closest_pair_search(pa, pb, nodes_a, nodes_b, no_coords, bound, &c);
    if (c.best < s->best) {
      s->best = c.best;
      s->best_a = c.best_a;
      s->best_b = c.best_b;
    }
    *bound = std::min(*bound, c.best);
  }
}

// Deepest halving of one knot span: bounds the polyline of a span at 2^16
// pieces whatever the tolerance (a tolerance of 0 would never stop).
static constexpr int kMaxFlattenDepth = 16;

// Each point brings one knot with its curve parameter, so point i and knot i belong together and
// the search result can be turned back into a parameter. Weighted coordinates are divided out
// here, and the stored weight is 1.
void geomo_polyline_add_point(const double* const* work, int column, int no_coords, double t, GeomoCurve* polyline) {
  geomo_reserve_curve(polyline, 1, 1);
  const int i = geomo_num_ctls(polyline);
  const double w = no_coords == 4 ? work[3][column] : 1.0;
  for (int c = 0; c < 3; ++c) geomo_coords(polyline, c)[i] = work[c][column] / w;
  geomo_coords(polyline, GeomoCurve::W)[i] = 1.0;
  geomo_set_num_ctls(polyline, i + 1);
  geomo_knots(polyline)[geomo_num_knots(polyline)] = t;
  geomo_set_count(&polyline->parm, geomo_num_knots(polyline) + 1);
}

// Column 0 of work is the start of the interval and column 1 its end. Each kept interval adds only
// its start. An evenly run span of length 1 with tolerance 0.3 is halved twice and adds the points
// at 0, 0.25, 0.5 and 0.75. Depth 0 is halved without a test, as a closed span has no chord.
void geomo_flatten_span(const double* const* work, int span, int no_coords, int degree, double t0, double t1,
                        double tolerance, const GeomoCurve* c, GeomoCurve* polyline, int depth) {
  if (depth > 0) {
    const double chord = geomo_point_distance_3d(work, work, no_coords, 0, 1);
    if (chord < ztGEO_SCALAR_EPSILON) return;
    if (chord < tolerance || depth >= kMaxFlattenDepth) {
      geomo_polyline_add_point(work, 0, no_coords, t0, polyline);
      return;
    }
  }
  const double x = (t0 + t1) / 2.0;
  double left[4][2], right[4][2];
  double* lp[4] = {left[0], left[1], left[2], left[3]};
  double* rp[4] = {right[0], right[1], right[2], right[3]};
  for (int k = 0; k < no_coords; ++k) {
    left[k][0] = work[k][0];
    right[k][1] = work[k][1];
  }
  geomo_curve_point(x, span, 1, c, lp);
  for (int k = 0; k < no_coords; ++k) right[k][0] = left[k][1];
  geomo_flatten_span(lp, span, no_coords, degree, t0, x, tolerance, c, polyline, depth + 1);
  geomo_flatten_span(rp, span, no_coords, degree, x, t1, tolerance, c, polyline, depth + 1);
}

void geomo_curve_to_polyline(const GeomoCurve* c, GeomoCurve* polyline, double tolerance, double min_span) {
  polyline->rat = c->rat;
  const int k = geomo_num_coords(c);
  const double* knot = geomo_knots(c);
  double work[4][2] = {};
  double* wp[4] = {work[0], work[1], work[2], work[3]};
  bool started = false;
  double t0 = 0.0;
  for (int i = 0; i + 1 < geomo_num_knots(c); ++i) {
    if (knot[i + 1] - knot[i] < min_span) continue;
    if (!started) {
      t0 = knot[i];
      geomo_curve_point(t0, i, 0, c, wp);
      started = true;
    } else {
      // The end of the previous span becomes the start of this one without a new evaluation, also
      // when short spans were skipped in between.
      for (int j = 0; j < k; ++j) work[j][0] = work[j][1];
    }
    const double t1 = knot[i + 1];
    geomo_curve_point(t1, i, 1, c, wp);
    geomo_flatten_span(wp, i, k, c->degree, t0, t1, tolerance, c, polyline, 0);
    t0 = t1;
  }
  if (!started) geomo_curve_point(knot[c->degree], c->degree, 1, c, wp);  // no span long enough: one point
  geomo_polyline_add_point(wp, 1, k, started ? t0 : knot[c->degree], polyline);
  // A second copy gives the polyline one segment; the search passes over ranges of a single point.
  if (geomo_num_ctls(polyline) == 1) geomo_polyline_add_point(wp, 1, k, geomo_knots(polyline)[0], polyline);
}

void geomo_alloc_crossings(int n_u, int n_v, GeomoCrossingTable* table) {
  table->count = n_u;
  table->allocated = n_u;
  table->points = geomo_alloc<GeomoCurve>(n_u);
  table->parms =
      geomo_alloc<GeomoCrossParm*>(n_u);
  for (int i = 0; i < n_u; ++i) {
    geomo_init_curve(&table->points[i]);
    geomo_reserve_curve(&table->points[i], n_v, 0);
    table->parms[i] =
        geomo_alloc<GeomoCrossParm>(n_v);
  }
}

// Clears the pointer after the release, so the parameters can be freed early and
// geomo_free_crossings still be called later.
void geomo_free_crossing_parms(GeomoCrossingTable* table) {
  if (table->parms == nullptr) return;
  for (int i = 0; i < table->allocated; ++i) geomo_release(table->parms[i]);
  geomo_release(table->parms);
  table->parms = nullptr;
}

void geomo_free_crossings(GeomoCrossingTable* table) {
  geomo_free_crossing_parms(table);
  if (table->points == nullptr) return;
  for (int i = 0; i < table->allocated; ++i) geomo_free_curve_arrays(&table->points[i]);
  geomo_release(table->points);
  table->points = nullptr;
}

// Polylines of a family (adaptive samples).
static GeomoCurve* family_polylines(const GeomoCurve* curves, int n, double tolerance, double min_span) {
  auto** pointers = geomo_alloc<GeomoCurve*>(n);
  for (int i = 0; i < n; ++i) pointers[i] = const_cast<GeomoCurve*>(&curves[i]);
  GeomoCurve* lines = geomo_sample_curves(pointers, n, 0, tolerance, 1, nullptr, min_span);
  geomo_release(pointers);
  return lines;
}

static GeomoBoxNode* polyline_tree(const GeomoCurve* line, int no_coords) {
  const int n = geomo_num_ctls(line);
  auto* nodes = geomo_alloc<GeomoBoxNode>(geomo_box_tree_slots(n));
  double* pts[4];
  geomo_curve_net(line, pts);
  geomo_box_tree_build(pts, 0, n - 1, nodes, no_coords, 0);
  return nodes;
}

void geomo_intersect_network(const GeomoCurve* u_curves, int n_u, const GeomoCurve* v_curves, int n_v,
                             double tolerance, GeomoCrossingTable* table, double min_span) {
  GeomoCurve* u_lines = family_polylines(u_curves, n_u, tolerance, min_span);
  GeomoCurve* v_lines = family_polylines(v_curves, n_v, tolerance, min_span);
  const int k = u_curves[0].rat ? 4 : 3;
  auto** u_trees = geomo_alloc<GeomoBoxNode*>(n_u);
  auto** v_trees = geomo_alloc<GeomoBoxNode*>(n_v);
  for (int i = 0; i < n_u; ++i) u_trees[i] = polyline_tree(&u_lines[i], k);
  for (int j = 0; j < n_v; ++j) v_trees[j] = polyline_tree(&v_lines[j], k);
  for (int i = 0; i < n_u; ++i) {
    GeomoCurve* cross = &table->points[i];
    double* pa[4];
    double* out[4];
    geomo_curve_net(&u_lines[i], pa);
    geomo_curve_net(cross, out);
    for (int j = 0; j < n_v; ++j) {
      double* pb[4];
      geomo_curve_net(&v_lines[j], pb);
      // Both ranges start as whole polylines at the root nodes, with the pair of first points as
      // the best so far. That pair stays if nothing is closer, for example when the curves start
      // at the same point.
      GeomoPairSearch s{0, geomo_num_ctls(&u_lines[i]) - 1, 0, geomo_num_ctls(&v_lines[j]) - 1, 0, 0, 0, 0, 0, 0, 0, 0};
      s.best = s.lower = s.upper = s.mean = geomo_point_distance_3d(pa, pb, k, 0, 0);
      double bound = s.best;
      geomo_closest_pair_search(pa, pb, u_trees[i], v_trees[j], k, &bound, &s);
      // The two nearest points need not coincide, so the crossing is set halfway: heights 0 and
      // 0.2 give 0.1. Both weights are 1 and average to 1.
      for (int c = 0; c < 4; ++c) out[c][j] = (pa[c][s.best_a] + pb[c][s.best_b]) / 2.0;
      table->parms[i][j] = {geomo_knots(&u_lines[i])[s.best_a], geomo_knots(&v_lines[j])[s.best_b]};
    }
    geomo_set_num_ctls(cross, n_v);
    geomo_set_degree(cross, u_curves[i].degree);
    cross->rat = u_curves[i].rat;
    cross->basis = u_curves[i].basis;
    cross->basis.degree = u_curves[i].degree;
  }
  for (int i = 0; i < n_u; ++i) geomo_release(u_trees[i]);
  for (int j = 0; j < n_v; ++j) geomo_release(v_trees[j]);
  geomo_release(u_trees);
  geomo_release(v_trees);
  zt_geomo_free_curves(u_lines, n_u);
  zt_geomo_free_curves(v_lines, n_v);
}
