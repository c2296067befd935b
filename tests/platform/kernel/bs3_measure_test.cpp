#include <chrono>
#include <cmath>
#include <vector>

#include "kernel/api.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

class Bs3MeasureTest : public KernelHeapTest {};

// The largest distance from the chords to the curve, densely sampled.
double chord_error(bs3_curve c, int count, position const* pts, double const* params) {
  double worst = 0;
  for (int i = 0; i + 1 < count; ++i) {
    for (int s = 1; s < 20; ++s) {
      const double t = params[i] + (params[i + 1] - params[i]) * s / 20.0;
      const position q = at(c, t);
      const vector chord = pts[i + 1] - pts[i];
      const double along = ((q - pts[i]) % chord) / chord.len_sq();
      worst = std::max(worst, dist(q, pts[i] + chord * std::clamp(along, 0.0, 1.0)));
    }
  }
  return worst;
}

TEST_F(Bs3MeasureTest, FacetWithinToleranceAndWithinTheBuffers) {
  Curve o(circle_O());
  std::vector<position> pts(2500);
  std::vector<double> params(2500);
  int count = 0;
  bs3_curve_facet(*o, 0.0, 1.0, 0.01, 2500, count, pts.data(), params.data());
  ASSERT_GE(count, 3);
  EXPECT_EQ(params[0], 0.0);
  EXPECT_EQ(params[count - 1], 1.0);
  EXPECT_EQ(dist(pts[0], at(*o, 0.0)), 0.0);
  EXPECT_EQ(dist(pts[count - 1], at(*o, 1.0)), 0.0);
  EXPECT_LE(chord_error(*o, count, pts.data(), params.data()), 0.01);

  bs3_curve_facet(*o, 0.1, 0.6, 0.0001, 5, count, pts.data(), params.data());
  EXPECT_LE(count, 5);
  EXPECT_EQ(params[0], 0.1);
  EXPECT_EQ(params[count - 1], 0.6);
  EXPECT_THROW(bs3_curve_facet(*o, 0.0, 1.0, 0.01, 1, count, pts.data(), params.data()), acis_exception);
}

TEST_F(Bs3MeasureTest, LengthAndLengthParam) {
  Curve o(circle_O());
  EXPECT_NEAR(bs3_curve_length(*o, interval(0, 1)), 4 * M_PI, 1e-9);
  EXPECT_NEAR(bs3_curve_length(*o, interval()), 4 * M_PI, 1e-9);
  EXPECT_NEAR(bs3_curve_length(*o, interval(0, 0.25)), M_PI, 1e-9);
  EXPECT_NEAR(bs3_curve_length_param(*o, 0.0, M_PI), 0.25, 1e-9);
  EXPECT_NEAR(bs3_curve_length_param(*o, 0.5, -M_PI), 0.25, 1e-9);

  // Beyond the ends the line goes on at its end speed (2 per unit).
  Curve l(line_L());
  EXPECT_NEAR(bs3_curve_length_param(*l, 0.5, 1.0), 1.0, 1e-12);
  EXPECT_NEAR(bs3_curve_length_param(*l, 0.5, 3.0), 2.0, 1e-12);
  EXPECT_NEAR(bs3_curve_length_param(*l, 0.5, -2.0), -0.5, 1e-12);
  position p;
  vector speed;
  bs3_curve_eval(1.0, *o, p, &speed);
  EXPECT_NEAR(bs3_curve_length_param(*o, 0.0, 4 * M_PI + 1.0), 1.0 + 1.0 / speed.len(), 1e-9);
}

TEST_F(Bs3MeasureTest, TestPointAndInversionOnTheCircle) {
  Curve o(circle_O());
  const position on = at(*o, 0.3);
  double found = -1;
  EXPECT_TRUE(bs3_curve_testpt(on, 1e-9, *o, 0.35, &found));
  EXPECT_NEAR(found, 0.3, 1e-9);
  const position off = on + vector(0, 0, 1e-3);
  EXPECT_FALSE(bs3_curve_testpt(off, 1e-4, *o, 0.3));
  EXPECT_TRUE(bs3_curve_testpt(off, 2e-3, *o, 0.3));
  // A poor guess still finds a point that is on the curve.
  EXPECT_TRUE(bs3_curve_testpt(on, 1e-9, *o, 0.9, &found));
  EXPECT_NEAR(found, 0.3, 1e-9);

  EXPECT_NEAR(bs3_curve_invert(position(1, 5, 0), resabs, *o), 0.25, 1e-9);
  // Outside the centre's far side of the line: the nearest point is an end.
  Curve l(line_L());
  EXPECT_EQ(bs3_curve_invert(position(-3, 1, 0), resabs, *l), 0.0);
  EXPECT_EQ(bs3_curve_invert(position(9, 1, 0), resabs, *l), 1.0);
  // At the seam both ends are nearest: the guess picks.
  const double nearEnd = 0.9;
  EXPECT_EQ(bs3_curve_invert(position(3, 1, 0), resabs, *o, &nearEnd), 1.0);
}

TEST_F(Bs3MeasureTest, BoxHoldsTheCurve) {
  for (bs3_curve raw : {circle_O(), bezier_B(), twisted_cubic()}) {
    Curve c(raw);
    const box b = bs3_curve_box(*c, resfit);
    for (double t : samples(bs3_curve_range(*c), 199)) EXPECT_TRUE(b.contains(at(*c, t)));
  }
}

TEST_F(Bs3MeasureTest, CubicFitOfTheQuarterArc) {
  Curve arc(quarter_arc());
  Curve cubic(bs3_curve_cub_fit_to_conic(*arc, 1e-4));
  ASSERT_NE(*cubic, nullptr);
  EXPECT_FALSE(bs3_curve_rational(*cubic));
  EXPECT_EQ(bs3_curve_degree(*cubic), 3);
  for (double t : samples(bs3_curve_range(*cubic), 200)) {
    EXPECT_NEAR(dist(at(*cubic, t), position(0, 0, 0)), 1.0, 1e-4);
  }
}

// A zero, negative or NaN tolerance (floored to a tiny one) on a large
// circle asks for far more points than the buffers hold: the max points
// spread along the curve come back at once, without first placing the
// millions of points the tiny tolerance would need. A polyline still gets
// exactly its corners.
TEST_F(Bs3MeasureTest, FacetWithAToleranceTooFineForTheBuffersEndsQuickly) {
  Curve big(circle({0, 0, 0}, 2e4));
  Curve p(polyline_P());
  std::vector<position> pts(100);
  std::vector<double> params(100);
  for (double tol : {0.0, -1.0, std::nan("")}) {
    int count = 0;
    const auto started = std::chrono::steady_clock::now();
    bs3_curve_facet(*big, 0.0, 1.0, tol, 100, count, pts.data(), params.data());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 5.0) << tol;
    ASSERT_EQ(count, 100) << tol;
    EXPECT_EQ(params[99], 1.0) << tol;
    for (int i = 0; i < count; ++i) EXPECT_NEAR(dist(pts[i], position(0, 0, 0)), 2e4, 1e-6) << tol << " #" << i;

    bs3_curve_facet(*p, 0.0, 4.0, tol, 100, count, pts.data(), params.data());
    ASSERT_EQ(count, 5) << tol;
    for (int i = 0; i < count; ++i) EXPECT_EQ(params[i], static_cast<double>(i)) << tol;
  }
}

}  // namespace
