#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"
#include "oracle.h"

namespace {

using Knots = std::vector<double>;
using Net = std::vector<std::vector<double>>;

class GeomoRemovalTest : public RuntimeFixture {};

std::vector<oracle::Point> Points(const Net& net, int count) {
  std::vector<oracle::Point> pts;
  for (int i = 0; i < count; ++i) pts.push_back({net[0][i], net[1][i], net[2][i], 1.0});
  return pts;
}

// Single removal: the junction of two pieces of one cubic loses all its
// copies; a junction with an angle keeps them.
TEST_F(GeomoRemovalTest, SingleKnotAtAJunction) {
  const Knots k0 = {0, 0, 0, 0, 1, 1, 1, 1};
  const Net bezier = {{0, 1, 3, 4}, {0, 2, 2, 0}, {0, 0, 1, 1}};
  // The same cubic with 0.5 inserted three times: one polynomial split.
  Knots k = k0;
  k.resize(16);
  Net net = bezier;
  for (auto& c : net) c.resize(16);
  double* p[3] = {net[0].data(), net[1].data(), net[2].data()};
  for (int t = 0; t < 3; ++t) geomo_insert_knot(4 + t, 3, 0.5, 3 + t, 3, k.data(), p);
  int nk = 11;
  geomo_remove_knot(&nk, 6, 3, 3, 3, 3, 0, p, k.data(), 1e-9);
  EXPECT_EQ(nk, 8);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(net[c][i], bezier[c][i], 1e-9);
  // An angle at the junction: nothing is removed.
  Knots kj = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
  Net joint = {{0, 1, 2, 3, 3, 3, 3}, {0, 0, 0, 0, 1, 2, 3}, {0, 0, 0, 0, 0, 0, 0}};
  double* q[3] = {joint[0].data(), joint[1].data(), joint[2].data()};
  int nj = 11;
  geomo_remove_knot(&nj, 6, 3, 3, 3, 3, 0, q, kj.data(), 1e-9);
  EXPECT_EQ(nj, 11);
}

struct Rows {
  RowMatrix m[3] = {};
  int rows, cols;
  Rows(const std::vector<Net>& curves, int cols) : rows(static_cast<int>(curves.size())), cols(cols) {
    for (int c = 0; c < 3; ++c) {
      geomo_matrix_alloc(&m[c], rows, cols);
      for (int r = 0; r < rows; ++r)
        for (int j = 0; j < cols; ++j) m[c][r][j] = curves[r][c][j];
    }
  }
  ~Rows() {
    for (auto& x : m) geomo_matrix_free(x, rows);
  }
};

TEST_F(GeomoRemovalTest, AllKnotsOfDegreeOneRows) {
  // Middle point on the segment: its knot goes; moved off it: it stays.
  for (double offset : {0.0, 1e-3}) {
    Knots k = {0, 0, 0.5, 1, 1};
    Rows rows({{{0, 1, 2}, {0, 1 + offset, 2}, {0, 0, 0}}}, 3);
    const int removed = geomo_remove_all_knots(rows.m, 3, 2, 0, 1, k.data(), 4, 0, 1e-6);
    EXPECT_EQ(removed, offset == 0.0 ? 1 : 0);
    if (removed == 1) {
      EXPECT_EQ(k[2], 1.0);
      EXPECT_EQ(rows.m[0][0][1], 2.0);
    }
  }
  // No interior knots: nothing to do.
  Knots bare = {0, 0, 1, 1};
  Rows two({{{0, 1}, {0, 1}, {0, 1}}}, 2);
  EXPECT_EQ(geomo_remove_all_knots(two.m, 3, 1, 0, 1, bare.data(), 3, 0, 1e-6), 0);
  // Knots a hair apart are separate runs: each is tried on its own.
  Knots close = {0, 0, 0.5, 0.5 + 1e-13, 1, 1};
  Rows line({{{0, 1, 1, 2}, {0, 1, 1, 2}, {0, 0, 0, 0}}}, 4);
  EXPECT_EQ(geomo_remove_all_knots(line.m, 3, 3, 0, 1, close.data(), 5, 0, 1e-6), 2);
}

// A refined cubic loses its surplus knots and stays within the tolerance;
// rows that need their knots keep them.
TEST_F(GeomoRemovalTest, AllKnotsOfRefinedCubicRows) {
  const Knots k0 = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
  const Net a = {{0, 1, 2, 3, 4}, {0, 2, -1, 2, 0}, {0, 0, 1, 1, 0}};
  const Knots add = {0.2, 0.4, 0.6, 0.8};
  Knots refined(13);
  Net ra(3, std::vector<double>(9));
  double* in[3] = {const_cast<double*>(a[0].data()), const_cast<double*>(a[1].data()),
                   const_cast<double*>(a[2].data())};
  double* out[3] = {ra[0].data(), ra[1].data(), ra[2].data()};
  geomo_refine_knot_vector(5, 3, k0.data(), in, add.data(), 4, 3, refined.data(), out);
  Rows rows({ra, ra}, 9);
  Knots k = refined;
  const int removed = geomo_remove_all_knots(rows.m, 3, 8, 1, 3, k.data(), 12, 0, 1e-7);
  EXPECT_EQ(removed, 4);
  k.resize(13 - removed);
  Net back(3, std::vector<double>(9 - removed));
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 9 - removed; ++j) back[c][j] = rows.m[c][1][j];
  EXPECT_LT(oracle::max_deviation(k0, Points(a, 5), 3, k, Points(back, 9 - removed), 3, false, 0, 1), 1e-7);
}

}  // namespace
