/*
 * Converts B-spline, cardinal, Taylor and rational Bezier data to piecewise Bezier form and checks
 * the result against OCCT curves and surfaces or hand-computed points. The fixture fills the
 * binomial and monomial tables first, then each conversion writes coordinate arrays, breakpoints
 * and counts into the fixture's members. Those arrays are allocated by the conversion, so a test
 * that converts again frees them in between and TearDown releases the last set. The random tests
 * use fixed seeds, build the same shape on both sides, and compare points and derivatives over the
 * whole domain.
 */
#include <gtest/gtest.h>

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <cmath>
#include <random>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geoev.h"

namespace {

using Doubles = std::vector<double>;

class ConvertTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    // The tables have to be filled before a test converts or evaluates anything.
    geoev_init_binomials();
    geoev_init_monomial_table();
  }
  // Tests that free their arrays in a loop get here with nothing left to release, so both calls
  // have to cope with slots that were already freed.
  void TearDown() override {
    geoev_free_coord_arrays(coords_);
    geoev_free_param_arrays(params_);
  }
  // Converts a curve of `arrays` (weights last when rational).
  int ConvertCurve(std::uint16_t degree, const std::vector<Doubles>& arrays, int rational, const Doubles& knots) {
    std::vector<const double*> in;
    for (const Doubles& a : arrays) in.push_back(a.data());
    const double* k[1] = {knots.data()};
    const std::uint32_t counts[1] = {static_cast<std::uint32_t>(knots.size())};
    const std::uint16_t degrees[1] = {degree};
    // The length of the first array is passed as the point count for all of them, so the arrays
    // must be equally long and there must be at least one.
    return convert_bspl_bez(degrees, in.data(), static_cast<int>(arrays.size()),
                            static_cast<std::uint32_t>(arrays[0].size()), rational, k, 1, counts, coords_, &points_,
                            params_, counts_);
  }
  // One slot per converted input array, in the same order; a slot without an input stays null.
  double* coords_[kBezierCoordSlots] = {};
  double* params_[2] = {};
  // Number of breakpoints per direction after the conversion. Repeated knots collapse, so it is
  // usually smaller than the knot count passed in.
  std::uint32_t counts_[2] = {};
  std::uint32_t points_ = 0;
};

// OCCT knots and multiplicities of a flat knot vector.
void SplitKnots(const Doubles& flat, TColStd_Array1OfReal** knots, TColStd_Array1OfInteger** mults) {
  Doubles values;
  std::vector<int> counts;
  for (double k : flat) {
    // Exact comparison is enough, because repeated knots are copies of one value. The flat vector
    // 0, 0, 0, 0, 1, 2, 2, 2, 2 becomes knots 0, 1, 2 with multiplicities 4, 1, 4.
    if (!values.empty() && values.back() == k) {
      ++counts.back();
    } else {
      values.push_back(k);
      counts.push_back(1);
    }
  }
  *knots = new TColStd_Array1OfReal(1, static_cast<int>(values.size()));
  *mults = new TColStd_Array1OfInteger(1, static_cast<int>(values.size()));
  // OCCT arrays start at 1. The caller owns both arrays and deletes them.
  for (std::size_t i = 0; i < values.size(); ++i) {
    (*knots)->SetValue(static_cast<int>(i) + 1, values[i]);
    (*mults)->SetValue(static_cast<int>(i) + 1, counts[i]);
  }
}

// A clamped random knot vector: interior knots with multiplicities up to p.
Doubles RandomKnots(std::mt19937* rng, int p, int* poles) {
  // Multiplicity stops at p because p + 1 equal interior knots would break the curve apart.
  std::uniform_int_distribution<int> interior(0, 4), mult(1, p);
  // Steps of at least 0.2 keep neighbouring knots distinct, so SplitKnots does not merge them.
  std::uniform_real_distribution<double> step(0.2, 1.5);
  Doubles knots(p + 1, 0.0);
  double t = 0;
  for (int i = interior(*rng); i > 0; --i) {
    t += step(*rng);
    for (int m = mult(*rng); m > 0; --m) knots.push_back(t);
  }
  t += step(*rng);
  // Closes with p + 1 equal knots, as at the start. For p = 2 and one double interior knot that
  // makes 3 + 2 + 3 = 8 knots and 8 - 2 - 1 = 5 poles.
  for (int i = 0; i <= p; ++i) knots.push_back(t);
  *poles = static_cast<int>(knots.size()) - p - 1;
  return knots;
}

void ExpectClose(double got, double want, const char* what) {
  // The bound is absolute for values up to 1 and relative above: 1e-10 for 0.5, but 2e-8 for 200.
  EXPECT_LE(std::fabs(got - want), 1e-10 * std::fmax(1.0, std::fabs(want))) << what << ": " << got << " vs " << want;
}

TEST_F(ConvertTest, ClampedCubicKeepsItsValues) {
  const Doubles knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  const Doubles u = {0, 1, 3, 4, 6}, v = {0, 2, -1, 2, 0};
  ASSERT_EQ(ConvertCurve(3, {u, v}, 0, knots), 1);
  ASSERT_EQ(counts_[0], 3u);
  EXPECT_EQ(params_[0][0], 0);
  EXPECT_EQ(params_[0][1], 1);
  EXPECT_EQ(params_[0][2], 2);
  // Three breakpoints bound two cubic segments that share their joint, so 2 * 3 + 1 = 7 points.
  EXPECT_EQ(points_, 7u);
  TColStd_Array1OfReal* k;
  TColStd_Array1OfInteger* m;
  SplitKnots(knots, &k, &m);
  TColgp_Array1OfPnt2d poles(1, 5);
  for (int i = 0; i < 5; ++i) poles.SetValue(i + 1, gp_Pnt2d(u[i], v[i]));
  Geom2d_BSplineCurve oracle(poles, *k, *m, 3);
  // Without weights the third array is null and the rational argument is 0.
  const double* c[3] = {coords_[0], coords_[1], nullptr};
  std::uint32_t segment = 0;
  // The step 0.125 is exact in binary, so the loop really reaches the domain end 2.0.
  for (double t = 0; t <= 2.0; t += 0.125) {
    double out[2];
    geoev_eval_curve2d(t, out, c, 0, 3, params_[0], counts_[0], &segment);
    gp_Pnt2d want = oracle.Value(t);
    ExpectClose(out[0], want.X(), "u");
    ExpectClose(out[1], want.Y(), "v");
  }
  delete k;
  delete m;
}

TEST_F(ConvertTest, UnclampedQuadraticKeepsItsDomain) {
  const Doubles u = {0, 1, 3}, v = {1, 2, 0};
  ASSERT_EQ(ConvertCurve(2, {u, v}, 0, {0, 1, 2, 3, 4, 5}), 1);
  ASSERT_EQ(counts_[0], 2u);
  // A degree 2 knot vector is valid from its third knot to its third from last. For 0 to 5 that is
  // the single interval from 2 to 3, hence one segment of 3 points.
  EXPECT_EQ(params_[0][0], 2);
  EXPECT_EQ(params_[0][1], 3);
  EXPECT_EQ(points_, 3u);
  // At the domain start the B-spline is the midpoint of its first two points.
  EXPECT_DOUBLE_EQ(coords_[0][0], 0.5);
  // The end is the midpoint of the last two points, (1 + 3) / 2.
  EXPECT_DOUBLE_EQ(coords_[0][2], 2);
}

TEST_F(ConvertTest, RandomRationalCurvesMatchTheOracle) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.5, 2);
  for (int round = 0; round < 12; ++round) {
    // Rounds cycle through degrees 1, 2, 3 and 5.
    int p = round % 4 == 3 ? 5 : 1 + round % 4;
    int n;
    Doubles knots = RandomKnots(&rng, p, &n);
    std::vector<Doubles> arrays(3, Doubles(n));
    TColgp_Array1OfPnt2d poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) {
      arrays[0][i] = coordinate(rng);
      arrays[1][i] = coordinate(rng);
      // Weights stay between 0.5 and 2, so the denominator of the rational curve cannot vanish.
      arrays[2][i] = weight(rng);
      poles.SetValue(i + 1, gp_Pnt2d(arrays[0][i], arrays[1][i]));
      weights.SetValue(i + 1, arrays[2][i]);
    }
    SCOPED_TRACE(round);
    ASSERT_EQ(ConvertCurve(static_cast<std::uint16_t>(p), arrays, 1, knots), 1);
    TColStd_Array1OfReal* k;
    TColStd_Array1OfInteger* m;
    SplitKnots(knots, &k, &m);
    Geom2d_BSplineCurve oracle(poles, weights, *k, *m, p);
    const double* c[3] = {coords_[0], coords_[1], coords_[2]};
    std::uint32_t segment = 0;
    for (int s = 0; s <= 40; ++s) {
      // Covers the domain from 0 to the last knot in 41 samples, both ends included.
      double t = knots.back() * s / 40;
      double point[2], d1[2], d2[2];
      geoev_eval_curve2d(t, point, c, 1, static_cast<std::uint16_t>(p), params_[0], counts_[0], &segment);
      geoev_eval_curve2d_derivs(t, d1, d2, c, 1, static_cast<std::uint16_t>(p), params_[0], counts_[0], &segment);
      gp_Pnt2d want;
      gp_Vec2d w1, w2;
      oracle.D2(t, want, w1, w2);
      ExpectClose(point[0], want.X(), "u");
      ExpectClose(point[1], want.Y(), "v");
      ExpectClose(d1[0], w1.X(), "du");
      ExpectClose(d1[1], w1.Y(), "dv");
      if (p >= 2) ExpectClose(d2[1], w2.Y(), "d2v");
    }
    delete k;
    delete m;
    // The next round overwrites these pointers, so the arrays have to go first.
    geoev_free_coord_arrays(coords_);
    geoev_free_param_arrays(params_);
  }
}

TEST_F(ConvertTest, RandomRationalSurfacesMatchTheOracle) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.5, 2);
  for (int round = 0; round < 6; ++round) {
    // The degrees run against each other, (1, 3), (2, 2), (3, 1), so a mix-up of the two
    // directions shows.
    int pu = 1 + round % 3, pv = 3 - round % 3, nu, nv;
    Doubles ku = RandomKnots(&rng, pu, &nu), kv = RandomKnots(&rng, pv, &nv);
    std::vector<Doubles> arrays(4, Doubles(nu * nv));
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        // The index in u runs fastest. With nu = 4, the pole i = 1, j = 2 is at 2 * 4 + 1 = 9,
        // while OCCT addresses it as (2, 3).
        int k = j * nu + i;
        for (int c = 0; c < 3; ++c) arrays[c][k] = coordinate(rng);
        arrays[3][k] = weight(rng);
        poles.SetValue(i + 1, j + 1, gp_Pnt(arrays[0][k], arrays[1][k], arrays[2][k]));
        weights.SetValue(i + 1, j + 1, arrays[3][k]);
      }
    SCOPED_TRACE(round);
    const double* in[4] = {arrays[0].data(), arrays[1].data(), arrays[2].data(), arrays[3].data()};
    const double* knots[2] = {ku.data(), kv.data()};
    const std::uint32_t counts[2] = {static_cast<std::uint32_t>(ku.size()), static_cast<std::uint32_t>(kv.size())};
    const std::uint16_t degrees[2] = {static_cast<std::uint16_t>(pu), static_cast<std::uint16_t>(pv)};
    ASSERT_EQ(convert_bspl_bez(degrees, in, 4, nu * nv, 1, knots, 2, counts, coords_, &points_, params_, counts_), 1);
    // Each direction shares the points at its joints: degree 2 over 3 breakpoints has 5 and degree
    // 3 over 2 breakpoints has 4, which makes 20 for the surface.
    EXPECT_EQ(points_, ((counts_[0] - 1) * pu + 1) * ((counts_[1] - 1) * pv + 1));
    TColStd_Array1OfReal *uk, *vk;
    TColStd_Array1OfInteger *um, *vm;
    SplitKnots(ku, &uk, &um);
    SplitKnots(kv, &vk, &vm);
    Geom_BSplineSurface oracle(poles, weights, *uk, *vk, *um, *vm, pu, pv);
    const double* c[4] = {coords_[0], coords_[1], coords_[2], coords_[3]};
    const double* bp[2] = {params_[0], params_[1]};
    std::uint32_t segment[2] = {0, 0};
    for (int a = 0; a <= 8; ++a)
      for (int b = 0; b <= 8; ++b) {
        const double uv[2] = {ku.back() * a / 8, kv.back() * b / 8};
        double P[3], Su[3], Suu[3], Sv[3], Svv[3], Suv[3];
        // The outputs alternate first and second derivatives (Su, Suu, Sv, Svv, Suv), whereas D2
        // below returns both first derivatives before the second ones.
        geoev_eval_surface_derivs(uv, P, Su, Suu, Sv, Svv, Suv, c, 1, degrees, bp, counts_, segment);
        gp_Pnt want;
        gp_Vec wu, wv, wuu, wvv, wuv;
        oracle.D2(uv[0], uv[1], want, wu, wv, wuu, wvv, wuv);
        for (int i = 0; i < 3; ++i) {
          ExpectClose(P[i], want.Coord(i + 1), "point");
          ExpectClose(Su[i], wu.Coord(i + 1), "Su");
          ExpectClose(Sv[i], wv.Coord(i + 1), "Sv");
          ExpectClose(Suv[i], wuv.Coord(i + 1), "Suv");
          // Second derivatives in one direction are compared from degree 2 upwards; the mixed one
          // is compared for each degree.
          if (pu >= 2) ExpectClose(Suu[i], wuu.Coord(i + 1), "Suu");
          if (pv >= 2) ExpectClose(Svv[i], wvv.Coord(i + 1), "Svv");
        }
      }
    delete uk;
    delete vk;
    delete um;
    delete vm;
    geoev_free_coord_arrays(coords_);
    geoev_free_param_arrays(params_);
  }
}

TEST_F(ConvertTest, CardinalTaylorAndRationalBezierCurves) {
  const Doubles p = {0, 1, 2};
  const Doubles x = {0, 1, 3, 4, 6};
  const double* in[1] = {x.data()};
  const double* params[1] = {p.data()};
  const std::uint32_t counts[1] = {3};
  // Three parameters take 3 + 2 = 5 input points and give two cubic segments, so 7 points come
  // out. The outer inputs 0 and 6 shape the tangents and are not reached.
  ASSERT_EQ(geoev_convert_cardinal(in, 1, 0, params, 1, counts, coords_, &points_, params_, counts_), 1);
  EXPECT_EQ(points_, 7u);
  EXPECT_DOUBLE_EQ(coords_[0][0], 1);  // the segment between P1 and P2 runs from P1
  EXPECT_DOUBLE_EQ(coords_[0][3], 3);  // to P2
  EXPECT_DOUBLE_EQ(coords_[0][6], 4);
  geoev_free_coord_arrays(coords_);
  geoev_free_param_arrays(params_);

  const Doubles a = {2, 4, 6};  // a0, a1, a2
  const Doubles unit = {0, 1};
  const double* taylor[1] = {a.data()};
  const double* unit_params[1] = {unit.data()};
  const std::uint32_t two[1] = {2};
  const std::uint16_t degree[1] = {2};
  ASSERT_EQ(geoev_convert_taylor(degree, taylor, 1, 0, unit_params, 1, two, coords_, &points_, params_, counts_), 1);
  // On the unit interval the Bezier points are a0 = 2, a0 + a1 / 2 = 4 and a0 + a1 + a2 = 12.
  EXPECT_DOUBLE_EQ(coords_[0][0], 2);
  EXPECT_DOUBLE_EQ(coords_[0][1], 4);
  EXPECT_DOUBLE_EQ(coords_[0][2], 12);
  geoev_free_coord_arrays(coords_);
  geoev_free_param_arrays(params_);

  const Doubles u = {1, 2, 3}, w = {2, 1, 4};
  const double* rational[2] = {u.data(), w.data()};
  // Holds 2 despite its name: the number of breakpoints in unit. The 3 control points are passed
  // separately.
  const std::uint32_t three[1] = {2};
  ASSERT_EQ(geoev_convert_rational_bezier(rational, 2, 3, unit_params, 1, three, coords_, &points_, params_, counts_),
            1);
  // The coordinate comes back multiplied by its weight, 3 * 4 = 12, while the weight array keeps
  // its plain 4.
  EXPECT_DOUBLE_EQ(coords_[0][2], 12);
  EXPECT_DOUBLE_EQ(coords_[1][2], 4);
}

TEST_F(ConvertTest, RationalCardinalSurfaceWeightsAllButArrayThree) {
  const Doubles p = {0, 1};
  const double* params[2] = {p.data(), p.data()};
  const std::uint32_t counts[2] = {2, 2};
  std::vector<Doubles> arrays(5, Doubles(16, 1.0));
  // Array 3 is the weight here although another array follows it, unlike the curve conversions
  // above, where the weight is last.
  for (int k = 0; k < 16; ++k) arrays[3][k] = 2;
  const double* in[5];
  for (int i = 0; i < 5; ++i) in[i] = arrays[i].data();
  ASSERT_EQ(geoev_convert_cardinal(in, 5, 1, params, 2, counts, coords_, &points_, params_, counts_), 1);
  EXPECT_EQ(points_, 16u);
  // Constant inputs stay constant in Bezier form, so an interior point shows the rule directly: 1
  // * 2 = 2 for the weighted arrays, and 2 rather than 4 for the weight itself.
  for (int i : {0, 1, 2, 4}) EXPECT_NEAR(coords_[i][5], 2, 1e-14) << i;
  EXPECT_NEAR(coords_[3][5], 2, 1e-14);
  EXPECT_EQ(coords_[5], nullptr);
}

TEST_F(ConvertTest, OverflowingPlansFailWithoutArrays) {
  MessageCapture capture;
  const Doubles p = {0, 1};
  const double* params[2] = {p.data(), p.data()};
  // With 2^31 breakpoints a single direction already needs more than 2^32 points. The input arrays
  // hold just one or two values, so the call must fail on the counts before it reads them.
  const std::uint32_t counts[2] = {0x80000000u, 0x80000000u};
  const std::uint16_t degrees[2] = {3, 3};
  const Doubles x = {0};
  const double* in[1] = {x.data()};
  EXPECT_EQ(geoev_convert_taylor(degrees, in, 1, 0, params, 2, counts, coords_, &points_, params_, counts_), 0);
  EXPECT_TRUE(capture.contains("error in converting to Bezier: integer overflow"));
  EXPECT_EQ(coords_[0], nullptr);
  EXPECT_EQ(params_[0], nullptr);
}

}  // namespace
