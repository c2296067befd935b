/*
 * Checks the foundations of bs3 curves: building them from arrays and reading them back, refusing
 * bad data, evaluation inside and outside the range, the closed and periodic marks, and copying.
 * Bad construction data gives a null curve, while a null curve or a non-finite argument in a later
 * call raises an error. Curve owns a curve and Extracted owns the arrays read from one, so both
 * are released even when an ASSERT ends a test early.
 */
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <cmath>
#include <cstring>
#include <functional>

#include "kernel/api.h"
#include "kernel/curve.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

class Bs3CoreTest : public KernelHeapTest {};

// Reads a curve into arrays on construction and frees them on destruction. The weights stay null
// for a curve that is not rational.
struct Extracted {
  int dim = 0, degree = 0, n = 0, nknots = 0;
  logical rational = FALSE;
  position* pts = nullptr;
  double* wts = nullptr;
  double* knots = nullptr;
  explicit Extracted(bs3_curve c) { bs3_curve_to_array(c, dim, degree, rational, n, pts, wts, nknots, knots); }
  ~Extracted() {
    acis_discard(pts);
    acis_discard(wts);
    acis_discard(knots);
  }
};

TEST_F(Bs3CoreTest, RoundTripThroughArraysIsBitExact) {
  for (bs3_curve raw : {line_L(), circle_O(), twisted_cubic(), polyline_P()}) {
    // Takes ownership before the first check can leave the loop body.
    Curve c(raw);
    ASSERT_NE(*c, nullptr);
    Extracted a(*c);
    EXPECT_EQ(a.dim, 3);
    // A B-spline has one knot more than points plus degree: the circle with 9 points of degree 2
    // has 12.
    EXPECT_EQ(a.nknots, a.n + a.degree + 1);
    Curve back(bs3_curve_from_ctrlpts(a.degree, a.rational, bs3_curve_closed(*c), bs3_curve_periodic(*c), a.n, a.pts,
                                      a.wts, resfit, a.nknots, a.knots, bs3_curve_knottol(), a.dim));
    ASSERT_NE(*back, nullptr);
    Extracted b(*back);
    // The sizes must agree before the byte comparisons below, which would otherwise read past the
    // shorter array.
    ASSERT_EQ(a.n, b.n);
    ASSERT_EQ(a.nknots, b.nknots);
    // Compares bytes, not values, so even a change from 0.0 to -0.0 would show.
    EXPECT_EQ(std::memcmp(a.pts, b.pts, sizeof(position) * a.n), 0);
    EXPECT_EQ(std::memcmp(a.knots, b.knots, sizeof(double) * a.nknots), 0);
    // Both curves must have weights or both lack them; only then may either pointer be used.
    ASSERT_EQ(a.wts == nullptr, b.wts == nullptr);
    if (a.wts) {
      EXPECT_EQ(std::memcmp(a.wts, b.wts, sizeof(double) * a.n), 0);
    }
  }
}

TEST_F(Bs3CoreTest, WeightsFollowTheRationalFlag) {
  Curve plain(line_L());
  EXPECT_FALSE(bs3_curve_rational(*plain));
  // The temporary frees its arrays at the end of the statement, which is enough as only the
  // pointer is compared with null.
  EXPECT_EQ(Extracted(*plain).wts, nullptr);
  // Rational with unit weights stays rational and hands its weights out.
  Curve unit(make(3, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1}));
  EXPECT_TRUE(bs3_curve_rational(*unit));
  Extracted e(*unit);
  // Stops here if there are no weights, since the loop reads through the pointer.
  ASSERT_NE(e.wts, nullptr);
  for (int i = 0; i < e.n; ++i) EXPECT_EQ(e.wts[i], 1.0);
}

TEST_F(Bs3CoreTest, CloseKnotsMergeIntoOneValue) {
  // Six points of degree 3 take ten knots. The two interior ones differ by only 1e-11 and must
  // merge into the first, so entries 4 and 5 both read exactly 0.5.
  Curve c(make(3, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}, {5, 0, 0}},
               {0, 0, 0, 0, 0.5, 0.5 + 1e-11, 1, 1, 1, 1}));
  ASSERT_NE(*c, nullptr);
  Extracted e(*c);
  EXPECT_EQ(e.knots[4], 0.5);
  EXPECT_EQ(e.knots[5], 0.5);
}

TEST_F(Bs3CoreTest, InconsistentDataGivesNoCurve) {
  const position pts[4] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
  // Together with pts this makes a valid cubic, 4 + 3 + 1 = 8 knots, from which cases depart.
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const double falling[8] = {0, 0, 0, 0.6, 0.4, 1, 1, 1};
  // All knots are equal, so the range has no length and there is nothing to evaluate.
  const double flat[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // A single zero weight is enough for a refusal.
  const double wts[4] = {1, 0, 1, 1};
  // Apart from the "knot count" case, nknots equals n + degree + 1, so the count alone is no
  // ground for refusal. For degree 0, for example, it is 4 + 0 + 1 = 5.
  struct Case {
    const char* what;
    int degree;
    logical rational;
    int n;
    position const* pts;
    double const* wts;
    int nknots;
    double const* knots;
  } cases[] = {
      {"degree 0", 0, FALSE, 4, pts, nullptr, 5, knots},
      {"too few points", 3, FALSE, 3, pts, nullptr, 7, knots},
      {"knot count", 3, FALSE, 4, pts, nullptr, 7, knots},
      {"decreasing knots", 2, FALSE, 4, pts, nullptr, 7, falling},
      {"no span", 3, FALSE, 4, pts, nullptr, 8, flat},
      {"weight zero", 3, TRUE, 4, pts, wts, 8, knots},
      {"no weights", 3, TRUE, 4, pts, nullptr, 8, knots},
      {"no points", 3, FALSE, 4, nullptr, nullptr, 8, knots},
      {"no knots", 3, FALSE, 4, pts, nullptr, 8, nullptr},
      {"interior knot above the degree", 1, FALSE, 4, pts, nullptr, 6, falling + 1},
  };
  for (Case const& k : cases) {
    EXPECT_EQ(bs3_curve_from_ctrlpts(k.degree, k.rational, FALSE, FALSE, k.n, k.pts, k.wts, resfit, k.nknots, k.knots,
                                     bs3_curve_knottol()),
              nullptr)
        << k.what;
  }
  // The data are the valid cubic again; only the last argument, the dimension, is 2 instead of 3.
  EXPECT_EQ(bs3_curve_from_ctrlpts(3, FALSE, FALSE, FALSE, 4, pts, nullptr, resfit, 8, knots, bs3_curve_knottol(), 2),
            nullptr);
}

TEST_F(Bs3CoreTest, NullCurveRaisesBadArgument) {
  position p;
  // kernel_error_of runs the call and yields its error code, so this line checks which error is
  // raised; the two below check only that one is.
  EXPECT_EQ(kernel_error_of([&] { bs3_curve_eval(0.5, nullptr, p); }), KERNEL_BAD_ARGUMENT);
  EXPECT_THROW(bs3_curve_range(nullptr), acis_exception);
  EXPECT_THROW(bs3_curve_copy(nullptr), acis_exception);
  // Delete sets its argument to null, as CopyIsIndependent shows, so it is given a variable rather
  // than a literal.
  bs3_curve none = nullptr;
  bs3_curve_delete(none);  // null is fine
}

// A parameter or point that is not finite is a bad argument, never a
// silent NaN result or a piece cut at NaN.
TEST_F(Bs3CoreTest, NonFiniteInputRaisesBadArgument) {
  const double nan = std::nan("");
  // HUGE_VAL is positive infinity for IEEE doubles.
  const double inf = HUGE_VAL;
  Curve o(circle_O());
  const intcurve ic(*o);
  const straight line(position(), unit_vector(1, 0, 0));
  // A plain handle to the curve that o owns; it must not be deleted through c.
  const bs3_curve c = *o;
  struct Case {
    const char* what;
    // Wrapping each call delays it until the loop, where kernel_error_of can catch the error. The
    // captured references stay valid because the table lives no longer than the test's locals.
    std::function<void()> call;
  } cases[] = {
      {"eval",
       [&] {
         position p;
         bs3_curve_eval(nan, c, p);
       }},
      {"split",
       [&] {
         // Split may change the handle it is given, so it gets a local copy and c goes on naming
         // the curve.
         bs3_curve piece = c;
         bs3_curve_split(piece, nan);
       }},
      {"testpt point", [&] { bs3_curve_testpt(position(nan, 0, 0), 1e-6, c, 0.5); }},
      {"testpt guess", [&] { bs3_curve_testpt(position(3, 1, 0), 1e-6, c, inf); }},
      {"invert", [&] { bs3_curve_invert(position(0, inf, 0), 1e-6, c); }},
      {"length to infinity", [&] { bs3_curve_length(c, interval(0.0, inf)); }},
      {"length from minus infinity", [&] { bs3_curve_length(c, interval(-inf, 0.5)); }},
      {"tangent points",
       [&] {
         int n = 0;
         position out[2];
         bs3_curve_line_tan_pt_crv(position(nan, 0, 0), c, unit_vector(0, 0, 1), 2, n, out);
       }},
      {"intcurve eval", [&] { ic.eval_position(nan); }},
      {"intcurve param", [&] { ic.param(position(nan, 0, 0)); }},
      {"intcurve length", [&] { ic.length(0.0, inf); }},
      {"intcurve length_param", [&] { ic.length_param(nan, 1.0); }},
      {"straight eval", [&] { line.eval_position(inf); }},
      {"straight param", [&] { line.param(position(0, nan, 0)); }},
      {"straight length_param", [&] { line.length_param(0.0, nan); }},
  };
  for (Case const& k : cases) {
    EXPECT_EQ(kernel_error_of(k.call), KERNEL_BAD_ARGUMENT) << k.what;
  }
  // The cases share one curve, so an edit by the refused split would show here as a different
  // number of points.
  EXPECT_EQ(bs3_curve_num_ctlpts(c), 9) << "the split left the curve whole";
}

TEST_F(Bs3CoreTest, CircleEvaluatesOnItsCircleWithCurvatureTowardsTheCentre) {
  Curve o(circle_O());
  const position centre(1, 1, 0);
  EXPECT_EQ(bs3_curve_degree(*o), 2);
  EXPECT_EQ(bs3_curve_num_ctlpts(*o), 9);
  EXPECT_EQ(bs3_curve_range(*o).start_pt(), 0.0);
  EXPECT_EQ(bs3_curve_range(*o).end_pt(), 1.0);
  EXPECT_LT(dist(bs3_curve_start(*o), bs3_curve_end(*o)), 1e-12);
  for (double t : samples(bs3_curve_range(*o), 40)) {
    position p;
    vector d1, d2;
    bs3_curve_eval(t, *o, p, &d1, &d2);
    // The exact circle has radius 2 about (1, 1, 0), so points are held to a tighter tolerance
    // than derivatives.
    EXPECT_NEAR(dist(p, centre), 2.0, 1e-12);
    EXPECT_NEAR((p - centre) % d1, 0.0, 1e-9);  // tangent
    // Curvature is a vector of length 1 / radius = 0.5. Dividing its dot product with the way to
    // the centre by both lengths gives a cosine, and 1 means it points straight at the centre.
    const vector k = bs3_curve_curvature(t, *o);
    EXPECT_NEAR(k.len(), 0.5, 1e-9);
    EXPECT_NEAR((k % (centre - p)) / (k.len() * 2.0), 1.0, 1e-9);
  }
}

TEST_F(Bs3CoreTest, MarksAreMarksOnly) {
  Curve o(circle_O());
  EXPECT_TRUE(bs3_curve_closed(*o));
  EXPECT_TRUE(bs3_curve_periodic(*o));
  // Opening clears both marks but keeps all 9 points: the geometry is not touched.
  bs3_curve_set_open(*o);
  EXPECT_FALSE(bs3_curve_closed(*o));
  EXPECT_FALSE(bs3_curve_periodic(*o));
  EXPECT_EQ(bs3_curve_num_ctlpts(*o), 9);
  // Closed does not imply periodic, but periodic implies closed, as the next two steps show.
  bs3_curve_set_closed(*o);
  EXPECT_TRUE(bs3_curve_closed(*o));
  EXPECT_FALSE(bs3_curve_periodic(*o));
  bs3_curve_set_periodic(*o);
  EXPECT_TRUE(bs3_curve_closed(*o));
  EXPECT_TRUE(bs3_curve_periodic(*o));
  // A copy carries the marks and the rational flag, not just the shape.
  Curve copy(bs3_curve_copy(*o));
  EXPECT_TRUE(bs3_curve_periodic(*copy));
  EXPECT_TRUE(bs3_curve_rational(*copy));
}

TEST_F(Bs3CoreTest, OutsideTheRangePeriodicWrapsOthersExtrapolate) {
  Curve o(circle_O());
  // A periodic curve takes the parameter modulo its period of 1, so 1.25 reads as 0.25 and -0.25
  // as 0.75.
  EXPECT_LT(dist(at(*o, 1.25), at(*o, 0.25)), 1e-12);
  EXPECT_LT(dist(at(*o, -0.25), at(*o, 0.75)), 1e-12);
  Curve l(line_L());
  // The line runs from x = 0 to x = 2 over [0, 1] and goes on at the same speed: 1.5 gives x = 3
  // and -0.5 gives x = -1.
  EXPECT_LT(dist(at(*l, 1.5), position(3, 0, 0)), 1e-12);
  EXPECT_LT(dist(at(*l, -0.5), position(-1, 0, 0)), 1e-12);
}

TEST_F(Bs3CoreTest, CopyIsIndependent) {
  Curve l(line_L());
  // Held raw because the test deletes it itself and then looks at the handle.
  bs3_curve copy = bs3_curve_copy(*l);
  bs3_curve_delete(copy);
  EXPECT_EQ(copy, nullptr);
  // Had the copy shared its data with the original, this evaluation would read freed memory.
  EXPECT_LT(dist(at(*l, 0.5), position(1, 0, 0)), 1e-12);
}

// Open CASCADE as an independent oracle of the twisted cubic.
TEST_F(Bs3CoreTest, TwistedCubicMatchesItsFormula) {
  Curve c(twisted_cubic());
  for (double t : samples(interval(0, 1), 20)) {
    position p;
    vector d1;
    bs3_curve_eval(t, *c, p, &d1);
    // The curve is (t, t², t³); at t = 0.5 that is (0.5, 0.25, 0.125) with derivative (1, 1,
    // 0.75).
    EXPECT_LT(dist(p, position(t, t * t, t * t * t)), 1e-12);
    EXPECT_LT((d1 - vector(1, 2 * t, 3 * t * t)).len(), 1e-12);
  }
}

}  // namespace
