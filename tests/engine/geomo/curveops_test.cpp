/*
 * Checks operations that rewrite a curve record in place: cutting out a segment, raising the
 * degree, reversing, and bringing several curves to one knot vector. Because the input is
 * overwritten, each shape test builds a second, untouched record and compares points of both at
 * the same parameters. Every record made here owns arrays that the test frees at its end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"

namespace {

using testcurve::Make;
using Knots = std::vector<double>;

class GeomoCurveOpsTest : public RuntimeFixture {};

const std::vector<oracle::Point> kPts = {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 1, 1}, {3, 2, 1, 1}, {4, 0, 0, 1}};
// Nine knots for five points at degree 3, with 0.4 as the one interior knot, so the curve has two
// spans.
const Knots kKnots = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};

TEST_F(GeomoCurveOpsTest, SegmentAndDegreeRaisingKeepTheCurve) {
  GeomoCurve c = Make(kKnots, kPts, 3);
  GeomoCurve orig = Make(kKnots, kPts, 3);
  geomo_curve_segment(0.1, 0.8, &c, 1e-9);
  EXPECT_EQ(geomo_num_ctls(&c), geomo_num_knots(&c) - 4);
  EXPECT_EQ(geomo_count(c.ctl_pnts[GeomoCurve::W]), geomo_num_ctls(&c));
  // The segment keeps the parameters of the full curve instead of being rescaled to 0..1, so both
  // records are evaluated at the same u.
  for (double u : {0.1, 0.3, 0.5, 0.8})
    EXPECT_LT(oracle::distance(testcurve::At(c, u), testcurve::At(orig, u)), 1e-12);
  geomo_elevate_curve_degree(&orig, 5, 1e-9);
  EXPECT_EQ(orig.degree, 5);
  EXPECT_EQ(orig.basis.degree, 5);
  // Each degree step adds one control point per span: two steps over two spans take 5 points to 9.
  EXPECT_EQ(geomo_num_ctls(&orig), 5 + 2 * 2);
  GeomoCurve again = Make(kKnots, kPts, 3);
  for (int s = 0; s <= 20; ++s)
    EXPECT_LT(oracle::distance(testcurve::At(orig, s / 20.0), testcurve::At(again, s / 20.0)), 1e-12);
  // The weights of a non-rational curve must stay exactly 1.0, so no tolerance is allowed.
  for (int i = 0; i < geomo_num_ctls(&orig); ++i) EXPECT_EQ(geomo_coords(&orig, GeomoCurve::W)[i], 1.0);
  for (auto* x : {&c, &orig, &again}) geomo_free_curve_arrays(x);
}

TEST_F(GeomoCurveOpsTest, CurveEquality) {
  GeomoCurve a = Make(kKnots, kPts, 3);
  GeomoCurve reversed = Make(kKnots, kPts, 3);
  geomo_reverse_curve(&reversed);
  // Direction does not count: the reversed copy, whose interior knot lies at 0.6, is still equal.
  EXPECT_EQ(geomo_curves_equal(&a, &reversed, 1e-7), 1);
  // The same points over other knots describe another curve.
  GeomoCurve other = Make({0, 0, 0, 0, 0.7, 1, 1, 1, 1}, kPts, 3);
  EXPECT_EQ(geomo_curves_equal(&a, &other, 1e-7), 0);
  // Collapsed curves are equal only at the same point.
  GeomoCurve p1 = Make({0, 0, 1, 1}, {{1, 1, 1, 1}, {1, 1, 1, 1}}, 1);
  GeomoCurve p2 = Make({0, 0, 1, 1}, {{5, 1, 1, 1}, {5, 1, 1, 1}}, 1);
  GeomoCurve p3 = Make({0, 0, 1, 1}, {{1, 1, 1, 1}, {1, 1, 1, 1}}, 1);
  EXPECT_EQ(geomo_curves_equal(&p1, &p2, 1e-7), 0);
  EXPECT_EQ(geomo_curves_equal(&p1, &p3, 1e-7), 1);
  for (auto* x : {&a, &reversed, &other, &p1, &p2, &p3}) geomo_free_curve_arrays(x);
}

TEST_F(GeomoCurveOpsTest, CompatibleCurvesShareKnotsAndKeepShapes) {
  GeomoCurve single = Make(kKnots, kPts, 3);
  GeomoCurve* one[1] = {&single};
  geomo_make_curves_compatible(one, 1, 1e-9);
  EXPECT_EQ(testcurve::Knots(single), kKnots);
  GeomoCurve a = Make(kKnots, kPts, 3);
  GeomoCurve b = Make({2, 2, 2, 2, 3.5, 4.1, 5, 5, 5, 5}, {{0, 1, 0, 1}, {1, 1, 0, 1}, {2, 3, 1, 1}, {3, 1, 1, 1},
                                                           {4, 1, 0, 1}, {5, 0, 0, 1}}, 3);
  GeomoCurve a0 = Make(kKnots, kPts, 3);
  // The reference for b has its range 2..5 mapped to 0..1, so 3.5 becomes 0.5 and 4.1 becomes 0.7.
  // Its points must be copied before the call below changes b.
  GeomoCurve b0 = Make({0, 0, 0, 0, 0.5, 0.7, 1, 1, 1, 1}, testcurve::Points(b), 3);
  GeomoCurve* both[2] = {&a, &b};
  geomo_make_curves_compatible(both, 2, 1e-9);
  // The two vectors must match bit for bit; only the comparison with the expected values allows
  // for rounding.
  EXPECT_EQ(testcurve::Knots(a), testcurve::Knots(b));
  const Knots want = {0, 0, 0, 0, 0.4, 0.5, 0.7, 1, 1, 1, 1};
  ASSERT_EQ(testcurve::Knots(a).size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(testcurve::Knots(a)[i], want[i], 1e-15);
  for (int s = 0; s <= 20; ++s) {
    EXPECT_LT(oracle::distance(testcurve::At(a, s / 20.0), testcurve::At(a0, s / 20.0)), 1e-12);
    EXPECT_LT(oracle::distance(testcurve::At(b, s / 20.0), testcurve::At(b0, s / 20.0)), 1e-12);
  }
  for (auto* x : {&single, &a, &b, &a0, &b0}) geomo_free_curve_arrays(x);
}

}  // namespace
