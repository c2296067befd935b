// Crossings of curve networks: implicit box trees over polylines and a
// branch-and-bound search for the closest pair of points of two polylines.
#include <algorithm>
#include <cmath>

#include "geomo/geomoint.h"

int geomo_box_tree_slots(int n) {
  if (n < 3) return 1;
  int k = 0;
  for (int m = n - 2; m > 1; m /= 2) ++k;
  return 4 * (1 << k) - 1;
}

static int split_point(int lo, int hi) { return lo + (hi - lo + 1) / 2; }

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
      c = *s;
      c.a0 = ha.lo[i], c.a1 = ha.hi[i], c.node_a = ha.node[i];
      c.b0 = hb.lo[j], c.b1 = hb.hi[j], c.node_b = hb.node[j];
      geomo_box_distance(&nodes_a[c.node_a], &nodes_b[c.node_b], no_coords, &c.mean, &c.lower, &c.upper);
    }
  for (int i = 1; i < 4; ++i)  // stable insertion by lower bound
    for (int j = i; j > 0 && cand[j].lower < cand[j - 1].lower; --j) std::swap(cand[j], cand[j - 1]);
  for (int i = 0; i < 4; ++i) {
    GeomoPairSearch& c = cand[i];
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
