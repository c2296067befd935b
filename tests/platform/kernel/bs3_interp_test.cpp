/*
 * Builds cubics through given points and checks them by evaluating the result at the parameters
 * where the data must reappear. The parameters come from the caller for the knot and Hermite
 * routines, while bs3_curve_interp derives its own from chord lengths over 0 to 1. End conditions
 * are read back as derivatives: a given vector must return as the first derivative, a zero one as
 * a vanishing second derivative. Unusable data must raise a kernel error instead of yielding a
 * curve.
 */
#include <cmath>
#include <functional>
#include <vector>

#include "kernel/api.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

// The inherited block count is compared after the test body ends, so curves must be owned by
// locals of that body.
class Bs3InterpTest : public KernelHeapTest {};

// The tolerance is absolute and the comparison strict; a NaN length fails too.
void expect_vector(vector const& a, vector const& b, double tol) { EXPECT_LT((a - b).len(), tol); }

TEST_F(Bs3InterpTest, InterpKnotsThroughPointsOfTheCircle) {
  Curve o(circle_O());
  std::vector<position> pts;
  const std::vector<double> params = {0.0, 0.2, 0.45, 0.7, 1.0};
  for (double t : params) pts.push_back(at(*o, t));
  // Neither vector is the circle's own derivative, and dEnd is not even tangent to it, so matching
  // them shows that the arguments were used.
  const vector dStart(0, 3, 0), dEnd(-1, 2, 0);
  for (bool freeEnds : {false, true}) {
    // A zero vector leaves that end free, which the checks below expect as a zero second
    // derivative.
    const vector s = freeEnds ? vector() : dStart;
    const vector e = freeEnds ? vector() : dEnd;
    Curve c(bs3_curve_interp_knots(5, pts.data(), params.data(), s, e));
    ASSERT_NE(*c, nullptr);
    // Five points plus one condition at each end give 5 + 2 = 7 control points, with free ends as
    // well.
    EXPECT_EQ(bs3_curve_num_ctlpts(*c), 7);
    EXPECT_EQ(bs3_curve_degree(*c), 3);
    EXPECT_FALSE(bs3_curve_rational(*c));
    for (size_t k = 0; k < pts.size(); ++k) EXPECT_LT(dist(at(*c, params[k]), pts[k]), 1e-12) << k;
    position p;
    vector d1, d2;
    bs3_curve_eval(0.0, *c, p, &d1, &d2);
    if (freeEnds) {
      EXPECT_LT(d2.len(), 1e-9);
    } else {
      expect_vector(d1, dStart, 1e-9);
    }
    bs3_curve_eval(1.0, *c, p, &d1, &d2);
    if (freeEnds) {
      EXPECT_LT(d2.len(), 1e-9);
    } else {
      expect_vector(d1, dEnd, 1e-9);
    }
  }
}

TEST_F(Bs3InterpTest, InterpKnotsReadsExactlyNParameters) {
  // A heap array of exactly n values: reading one more would be caught.
  const int n = 40;
  std::vector<position> pts;
  auto* params = new double[n];
  for (int i = 0; i < n; ++i) {
    params[i] = i * 0.25;
    pts.emplace_back(i * 0.25, std::sin(i * 0.25), 0);
  }
  Curve c(bs3_curve_interp_knots(n, pts.data(), params, vector(), vector()));
  // Freed before the curve is evaluated, so the curve must not depend on the caller's array.
  // Multiples of 0.25 are exact in double, so the loop below evaluates at the very same
  // parameters.
  delete[] params;
  ASSERT_NE(*c, nullptr);
  EXPECT_EQ(bs3_curve_num_ctlpts(*c), n + 2);
  for (int i = 0; i < n; ++i) EXPECT_LT(dist(at(*c, i * 0.25), pts[i]), 1e-12);
}

TEST_F(Bs3InterpTest, BadInputRaisesWithoutOpenCascadeFailures) {
  const position same[2] = {{1, 1, 0}, {1, 1, 0}};
  const double flat[2] = {0.5, 0.5};
  double achieved = 0;
  // Coincident points leave no chord length to derive parameters from. The calls below add equal
  // parameters, a single point and missing derivatives; an exception of another type would fail
  // the test.
  EXPECT_THROW(bs3_curve_interp(2, same, unit_vector(), unit_vector(), 0.0, achieved), acis_exception);
  EXPECT_THROW(bs3_curve_interp_knots(2, same, flat, vector(), vector()), acis_exception);
  EXPECT_THROW(bs3_curve_interp_knots(1, same, flat, vector(), vector()), acis_exception);
  EXPECT_THROW(bs3_curve_hermite_interp(2, same, nullptr, flat), acis_exception);
}

TEST_F(Bs3InterpTest, InterpOfTwoPointsWithFreeEndsIsStraight) {
  const position pts[2] = {{1, 0, 0}, {4, 4, 0}};
  // Starts at -1 so that the 0.0 expected below proves the call wrote it.
  double achieved = -1;
  Curve c(bs3_curve_interp(2, pts, unit_vector(), unit_vector(), 0.0, achieved));
  ASSERT_NE(*c, nullptr);
  EXPECT_EQ(achieved, 0.0);
  for (double t : samples(interval(0, 1), 20)) {
    // The speed must be uniform as well as the path straight: t = 0.5 has to give (2.5, 2, 0).
    EXPECT_LT(dist(at(*c, t), pts[0] + (pts[1] - pts[0]) * t), 1e-12);
  }
}

TEST_F(Bs3InterpTest, InterpStartDirectionHasTheChordLength) {
  const position pts[3] = {{0, 0, 0}, {3, 4, 0}, {6, 0, 0}};  // chords 5 and 5
  double achieved = 0;
  Curve c(bs3_curve_interp(3, pts, unit_vector(1, 0, 0), unit_vector(), 0.0, achieved));
  position p;
  vector d1;
  bs3_curve_eval(0.0, *c, p, &d1);
  // The unit direction is scaled by the total chord length, 5 + 5 = 10. The middle point falls at
  // 5 / 10 = 0.5.
  expect_vector(d1, vector(10, 0, 0), 1e-9);
  EXPECT_LT(dist(at(*c, 0.5), pts[1]), 1e-12);
  EXPECT_LT(dist(at(*c, 1.0), pts[2]), 1e-12);
}

TEST_F(Bs3InterpTest, HermiteMatchesPointsAndDerivatives) {
  const position pts[3] = {{0, 0, 0}, {2, 1, 1}, {3, 3, 0}};
  const vector derivs[3] = {{1, 0, 0}, {0, 2, -1}, {4, 1, 0}};
  const double params[3] = {0.0, 1.0, 1.5};
  // With n = 2 the third entries stay unread; n = 3 adds a span of 0.5 after one of 1.0, so
  // unequal spacing is covered.
  for (int n : {2, 3}) {
    Curve c(bs3_curve_hermite_interp(n, pts, derivs, params));
    ASSERT_NE(*c, nullptr);
    for (int k = 0; k < n; ++k) {
      position p;
      vector d1;
      bs3_curve_eval(params[k], *c, p, &d1);
      EXPECT_LT(dist(p, pts[k]), 1e-12);
      // At an inner knot the one-sided derivatives agree: test just inside.
      if (k + 1 < n) {
        // Stepping 1e-9 inside shifts the derivative slightly, hence 1e-6 here against 1e-12 at
        // the last point. This overwrites p, so the position is checked first.
        bs3_curve_eval(params[k] + 1e-9, *c, p, &d1);
        expect_vector(d1, derivs[k], 1e-6);
      } else {
        expect_vector(d1, derivs[k], 1e-12);
      }
    }
  }
}

// Points, derivatives or end vectors that are not finite are bad arguments,
// never a curve through NaN.
TEST_F(Bs3InterpTest, NonFiniteDataRaisesBadArgument) {
  const double nan = std::nan("");
  const position good[2] = {{0, 0, 0}, {1, 1, 0}};
  const position badPoint[2] = {{0, 0, 0}, {nan, 1, 0}};
  const position farPoint[2] = {{0, 0, 0}, {HUGE_VAL, 1, 0}};
  const vector derivs[2] = {{1, 0, 0}, {1, 0, 0}};
  const vector badDerivs[2] = {{1, 0, 0}, {HUGE_VAL, 0, 0}};
  const double params[2] = {0, 1};
  double achieved = 0;
  struct Case {
    const char* what;
    // Deferring the call lets it run inside kernel_error_of, which catches the error and gives its
    // number.
    std::function<bs3_curve()> make;
  } cases[] = {
      {"interp_knots point", [&] { return bs3_curve_interp_knots(2, badPoint, params, vector(), vector()); }},
      {"interp_knots start vector",
       [&] { return bs3_curve_interp_knots(2, good, params, vector(HUGE_VAL, 0, 0), vector()); }},
      {"interp_knots end vector", [&] { return bs3_curve_interp_knots(2, good, params, vector(), vector(0, nan, 0)); }},
      {"interp NaN point", [&] { return bs3_curve_interp(2, badPoint, unit_vector(), unit_vector(), 0.0, achieved); }},
      {"interp infinite point",
       [&] { return bs3_curve_interp(2, farPoint, unit_vector(), unit_vector(), 0.0, achieved); }},
      {"hermite point", [&] { return bs3_curve_hermite_interp(2, badPoint, derivs, params); }},
      {"hermite derivative", [&] { return bs3_curve_hermite_interp(2, good, badDerivs, params); }},
  };
  for (Case const& k : cases) {
    // Should a call wrongly succeed, made frees the curve and the number is 0, so the test fails
    // without also leaking.
    EXPECT_EQ(kernel_error_of([&] { Curve made(k.make()); }), KERNEL_BAD_ARGUMENT) << k.what;
  }
}

// Finite data whose curve would leave the range of double (a vast span, a
// huge derivative) fail to construct instead of giving a curve through
// infinity.
TEST_F(Bs3InterpTest, DataThatOverflowFailToConstruct) {
  const position pts[3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  // Finite alone, but scaled by the span of 10 it passes the largest double, about 1.8e308.
  const vector derivs[2] = {{1e308, 0, 0}, {1, 0, 0}};
  const vector unit[2] = {{1, 0, 0}, {1, 0, 0}};
  const double span10[2] = {0, 10};
  // Each step is a finite 1e308, yet the whole range of 2e308 overflows. In vastSpan the single
  // step already does.
  const double vast[3] = {-1e308, 0, 1e308};
  const double vastSpan[2] = {-1e308, 1e308};
  struct Case {
    const char* what;
    std::function<bs3_curve()> make;
  } cases[] = {
      {"hermite, huge derivative", [&] { return bs3_curve_hermite_interp(2, pts, derivs, span10); }},
      {"hermite, vast span", [&] { return bs3_curve_hermite_interp(2, pts, unit, vastSpan); }},
      {"interp_knots, vast span", [&] { return bs3_curve_interp_knots(3, pts, vast, vector(), vector()); }},
  };
  for (Case const& k : cases) {
    // The inputs are finite, so the error expected is failed construction, not a bad argument.
    EXPECT_EQ(kernel_error_of([&] { Curve made(k.make()); }), KERNEL_CONSTRUCTION_FAILED) << k.what;
  }
}

}  // namespace
