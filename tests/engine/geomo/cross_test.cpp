/*
 * Checks the search for the closest points of two sampled curves, and the crossing parameters that
 * change when a curve is reversed or its start moves. Points go into a tree of bounding boxes, box
 * distances give bounds, and the pair search takes two such trees and a starting bound. Polyline
 * and Search prepare that input, and a scan over all pairs gives the reference distance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"

namespace {

class GeomoCrossTest : public RuntimeFixture {};

TEST_F(GeomoCrossTest, BoxTreeSlots) {
  // The counts fit a full binary tree over the n - 1 segments, with the leaves rounded up to a
  // power of two: 10 points give 9 segments, 16 leaves and 31 slots.
  const int table[][2] = {{1, 1}, {2, 1}, {3, 3}, {4, 7}, {5, 7}, {10, 31}};
  for (const auto& row : table) EXPECT_EQ(geomo_box_tree_slots(row[0]), row[1]) << row[0];
}

// Tree nodes bound their points: every node of the tree is filled, and the
// root box is the bounding box of all points.
TEST_F(GeomoCrossTest, BoxTreeCoversPoints) {
  const int n = 10;
  std::vector<double> x(n), y(n), z(n, 0.0);
  for (int i = 0; i < n; ++i) {
    x[i] = i;
    y[i] = std::sin(i);
  }
  const double* pts[3] = {x.data(), y.data(), z.data()};
  std::vector<GeomoBoxNode> nodes(geomo_box_tree_slots(n));
  geomo_box_tree_build(pts, 0, n - 1, nodes.data(), 3, 0);
  EXPECT_EQ(nodes[0].min[0], 0.0);
  EXPECT_EQ(nodes[0].max[0], 9.0);
  EXPECT_NEAR(nodes[0].min[1], std::sin(5.0), 1e-15);
  EXPECT_NEAR(nodes[0].max[1], std::sin(8.0), 1e-15);
  double mean, lower, upper;
  GeomoBoxNode a{{0, 0, 0}, {1, 1, 0}}, b{{3, 0, 0}, {4, 1, 0}};
  // The nearest faces are 3 - 1 = 2 apart and the farthest corners differ by (4, 1, 0), hence
  // sqrt(17); the result is the average of both.
  EXPECT_DOUBLE_EQ(geomo_box_distance(&a, &b, 3, &mean, &lower, &upper), (2.0 + std::sqrt(17.0)) / 2);
  EXPECT_DOUBLE_EQ(lower, 2.0);
  EXPECT_DOUBLE_EQ(upper, std::sqrt(17.0));
}

struct Polyline {
  std::vector<double> c[3];
  const double* p[3];
  std::vector<GeomoBoxNode> nodes;
  Polyline(int n, double (*fx)(double), double (*fy)(double), double z) {
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / (n - 1);
      c[0].push_back(fx(t));
      c[1].push_back(fy(t));
      c[2].push_back(z);
    }
    // Taken only once c is full, since push_back may move the storage these pointers refer to.
    for (int k = 0; k < 3; ++k) p[k] = c[k].data();
    nodes.resize(geomo_box_tree_slots(n));
    geomo_box_tree_build(p, 0, n - 1, nodes.data(), 3, 0);
  }
  int size() const { return static_cast<int>(c[0].size()); }
};

GeomoPairSearch Search(const Polyline& a, const Polyline& b) {
  GeomoPairSearch s{0, a.size() - 1, 0, b.size() - 1, 0, 0, 0, 0, 0, 0, 0, 0};
  // Seeds the search with the pair (0, 0), matching the zero indices above, so the record holds a
  // real pair even if nothing improves on it.
  s.best = s.lower = s.upper = s.mean = geomo_point_distance_3d(a.p, b.p, 3, 0, 0);
  double bound = s.best;
  geomo_closest_pair_search(a.p, b.p, a.nodes.data(), b.nodes.data(), 3, &bound, &s);
  return s;
}

// Two polylines crossing at (0.3, 0.6) (and a parallel pair a height apart)
// meet at their closest points, as a full scan finds them.
TEST_F(GeomoCrossTest, ClosestPairOfCrossingPolylines) {
  for (double height : {0.0, 0.5}) {
    // Steps of 1/40 and 1/20 put the crossing on a sample of each line, index 12 in both, so the
    // closest pair is the same at either height.
    Polyline a(41, [](double t) { return t; }, [](double) { return 0.6; }, 0.0);
    Polyline b(21, [](double) { return 0.3; }, [](double t) { return t; }, height);
    const GeomoPairSearch s = Search(a, b);
    double best = 1e300;
    for (int i = 0; i < a.size(); ++i)
      for (int j = 0; j < b.size(); ++j) best = std::fmin(best, geomo_point_distance_3d(a.p, b.p, 3, i, j));
    EXPECT_NEAR(s.best, best, 1e-12) << height;
    EXPECT_NEAR(a.c[0][s.best_a], 0.3, 1e-12);
    EXPECT_NEAR(b.c[1][s.best_b], 0.6, 1e-12);
  }
  // Touching at the first points: (0, 0) and nothing better.
  Polyline c(9, [](double t) { return t; }, [](double t) { return t * t; }, 0.0);
  Polyline d(9, [](double t) { return -t; }, [](double t) { return t; }, 0.0);
  const GeomoPairSearch s = Search(c, d);
  EXPECT_EQ(s.best, 0.0);
  EXPECT_EQ(s.best_a, 0);
  EXPECT_EQ(s.best_b, 0);
}

TEST_F(GeomoCrossTest, CrossingParametersFollowReversalAndSeamMoves) {
  std::vector<GeomoCrossParm> row = {{0.2, 0.0}, {0.5, 0.0}, {0.9, 0.0}};
  GeomoCrossParm* parms[1] = {row.data()};
  // Here -1.0 asks for a reversal, which turns s into 1 - s.
  geomo_update_crossing_parms(0, parms, 3, 0, -1.0);
  EXPECT_NEAR(row[0].s, 0.8, 1e-15);
  EXPECT_NEAR(row[1].s, 0.5, 1e-15);
  EXPECT_NEAR(row[2].s, 0.1, 1e-15);
  row = {{0.2, 0.0}, {0.5, 0.0}, {0.9, 0.0}};
  // A value of 0.3 moves the start there: s becomes s - 0.3, plus 1 when negative, so 0.2 turns
  // into 0.9.
  geomo_update_crossing_parms(0, parms, 3, 0, 0.3);
  EXPECT_NEAR(row[0].s, 0.9, 1e-15);
  EXPECT_NEAR(row[1].s, 0.2, 1e-15);
  EXPECT_NEAR(row[2].s, 0.6, 1e-15);
  // The second family reads the t of column `index` of every row.
  std::vector<GeomoCrossParm> r0 = {{0, 0.25}, {0, 0.5}}, r1 = {{0, 0.75}, {0, 1.0}};
  GeomoCrossParm* table[2] = {r0.data(), r1.data()};
  geomo_update_crossing_parms(1, table, 2, 1, -1.0);
  EXPECT_EQ(r0[1].t, 0.5);
  EXPECT_EQ(r1[1].t, 0.0);
  EXPECT_EQ(r0[0].t, 0.25);
}

}  // namespace
