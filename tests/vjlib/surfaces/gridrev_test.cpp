// Bicubic surfaces through point grids and surfaces of revolution.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::K;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// Fits surfaces through regular point grids and turns straight profiles about the z axis, then
// checks knots, poles and evaluated points. In a grid surface u follows the rows, which carry y,
// and v the columns, which carry x. In a surface of revolution u follows the profile and v the
// angle. A grid that cannot be fitted is reported through a negative dim, so dim is checked before
// other fields are read.
PointMatrix Grid(int rows, int cols, double raise) {
  PointMatrix g(rows, cols, 3);
  for (int i = 0; i < rows; ++i)
    for (int c = 0; c < cols; ++c) {
      g.At(i, c)[0] = c, g.At(i, c)[1] = i;
      // Integer division picks the raised point, row 2 and column 2 in a grid of 4 x 5.
      g.At(i, c)[2] = i == rows / 2 && c == cols / 2 ? raise : 0.0;
    }
  return g;
}

TEST(GridSurface, FlatGridGivesTheSquareThroughAllPoints) {
  QelNurbsSurface s(Grid(3, 3, 0.0));
  ASSERT_GT(s.dim, 0);
  // The inner parameter 0.5 is a double knot, so 10 knots of order 4 leave 6 poles in each
  // direction.
  EXPECT_TRUE(Near(Values(*s.knots_u), {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_TRUE(Near(Values(*s.knots_v), {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
  ASSERT_EQ(s.num_u, 6);
  // Each cubic span of length 1 has its poles at thirds. The pole at 1 is not stored because of
  // the double knot, so the list steps from 2/3 straight to 4/3.
  const double thirds[6] = {0, 1.0 / 3, 2.0 / 3, 4.0 / 3, 5.0 / 3, 2};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(s.GetControlPoint(2, k)[0], thirds[k], 1e-12);
    EXPECT_NEAR(s.GetControlPoint(k, 2)[1], thirds[k], 1e-12);
  }
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(Near(Values(vjtest::Eval(s, i / 2.0, c / 2.0)), {1.0 * c, 1.0 * i, 0}, 1e-12));
}

TEST(GridSurface, PassesThroughEveryPointOfABumpedGrid) {
  const PointMatrix g = Grid(4, 5, 0.7);
  QelNurbsSurface s(g);
  ASSERT_GT(s.dim, 0);
  // The parameters are the mean chord parameters; recover them from the knots.
  std::vector<double> r{0}, t{0};
  // Skips the four equal knots at each end and steps by 2 over the double inner ones. Four rows
  // give 12 knots, so only k = 4 and 6 are read.
  for (int k = 4; k + 4 < s.knots_u->count; k += 2) r.push_back((*s.knots_u)[k]);
  for (int k = 4; k + 4 < s.knots_v->count; k += 2) t.push_back((*s.knots_v)[k]);
  r.push_back(1), t.push_back(1);
  ASSERT_EQ(r.size(), 4u);
  ASSERT_EQ(t.size(), 5u);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 5; ++c)
      EXPECT_TRUE(Near(Values(vjtest::Eval(s, r[static_cast<size_t>(i)], t[static_cast<size_t>(c)])), Values(g(i, c)), 1e-12));
  // A grid of 4 x 5 gives 8 x 10 poles, and the last one is the last grid point.
  EXPECT_TRUE(Near(Values(s.GetControlPoint(7, 9)), {4, 3, 0}));

  QelNurbsSurface tooSmall(Grid(2, 3, 0.0));
  EXPECT_LT(tooSmall.dim, 0);
}

QelNurbsSurface Revolve(double a0, double a1, const Point& bottom) {
  const QelNurbsCurve profile(bottom, P({1, 0, 2}));
  return QelNurbsSurface(P({0, 0, 0}), Vector(0, 0, 1), profile, a0, a1);
}

TEST(Revolution, QuarterCylinderAndAngleRules) {
  QelNurbsSurface quarter = Revolve(0, M_PI / 2, P({1, 0, 0}));
  EXPECT_EQ(quarter.num_u, 2);
  EXPECT_EQ(quarter.num_v, 3);
  EXPECT_TRUE(Near(Values(*quarter.knots_u), {0, 0, 1, 1}));
  EXPECT_TRUE(Near(Values(*quarter.knots_v), {0, 0, 0, 1, 1, 1}));
  for (double u : {0.0, 0.4, 1.0})
    for (double v : {0.0, 0.3, 0.7, 1.0}) {
      // A radius of 1 between the ends as well shows that the arc is exact, not a polynomial
      // approximation.
      const vjlib::Point p = vjtest::Eval(quarter, u, v);
      EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12);
    }
  struct Case {
    // Swapped angles give the same surface as ordered ones, and a sweep of more than a full turn
    // loses that turn: 2 * pi + 0.5 acts as 0.5.
    double a0, a1, b0, b1;
  } same[] = {{M_PI / 2, 0, 0, M_PI / 2}, {0, 2 * M_PI + 0.5, 0, 0.5}};
  for (const Case& c : same) {
    QelNurbsSurface a = Revolve(c.a0, c.a1, P({1, 0, 0})), b = Revolve(c.b0, c.b1, P({1, 0, 0}));
    EXPECT_TRUE(Near(Values(*a.poles), Values(*b.poles), 1e-12));
  }
  QelNurbsSurface full = Revolve(0, 2 * M_PI, P({1, 0, 0}));
  EXPECT_TRUE(Near(Values(vjtest::Eval(full, 0.5, 0)), Values(vjtest::Eval(full, 0.5, 1)), 1e-12));
}

TEST(Revolution, AProfilePoleOnTheAxisGivesCoincidentPoles) {
  QelNurbsSurface cone = Revolve(0, M_PI, P({0, 0, 0}));
  EXPECT_EQ(cone.poles->cols, cone.num_v);
  for (int j = 0; j < cone.num_v; ++j) {
    // Row 0 holds the profile's lower end, which is on the axis and stays put at every angle. The
    // poles carry weights, so they are compared after conversion to Cartesian form.
    const vjlib::Point p = Point(cone.poles->operator()(0, j)).ToCartesian();
    EXPECT_TRUE(Near(Values(p), {0, 0, 0}, 1e-12));
  }
}

}  // namespace
