/*
 * Builds surfaces from networks of crossing u and v curves and compares them with shapes known in
 * closed form. Most networks are cut from Patch, so the expected point at any (s, t) is computed
 * directly; the others are a bilinear quadrilateral and a quarter cylinder. Tests fill u_ and v_,
 * then Loft passes them with their counts to zt_geomo_uv_loft, which may alter the curves in
 * place. One test calls the crossing and duplicate-removal steps on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "geomo/geomo.h"
#include "geomo/geomoint.h"

namespace {

using testcurve::Make;
using Knots = std::vector<double>;

// A patch linear in s and cubic in t, whose network crossings lie on
// polyline vertices, so that the Gordon surface can reproduce it exactly.
oracle::Point Patch(double s, double t) { return {s + 0.2 * s * t, t, std::pow(t - 0.5, 3) + 0.3 * s, 1.0}; }

// The u curve at t: the patch's line in s as a cubic with quarter knots
// (points at the Greville abscissae).
GeomoCurve UCurve(double t) {
  const Knots k = {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1};
  std::vector<oracle::Point> pts;
  // Averaging three successive knots gives the parameter of each control point, for example (0 + 0
  // + 0.25) / 3 = 1/12 for the second. A function linear in s is then reproduced exactly, so the
  // curve at s equals Patch(s, t).
  for (int i = 0; i < 7; ++i) pts.push_back(Patch((k[i + 1] + k[i + 2] + k[i + 3]) / 3, t));
  return Make(k, pts, 3);
}

// The v curve at s: the patch's cubic in t in Bezier form.
GeomoCurve VCurve(double s) {
  // Bezier coefficients of (t - 0.5)^3: products of three factors, each -0.5 or 0.5, with k
  // factors positive. For k = 1 that is (-0.5)(-0.5)(0.5) = 0.125.
  const double z[4] = {-0.125, 0.125, -0.125, 0.125};
  std::vector<oracle::Point> pts;
  for (int k = 0; k < 4; ++k) pts.push_back({s + 0.2 * s * k / 3.0, k / 3.0, z[k] + 0.3 * s, 1.0});
  return Make({0, 0, 0, 0, 1, 1, 1, 1}, pts, 3);
}

class GeomoUVLoftTest : public RuntimeFixture {
 protected:
  void TearDown() override {
    for (auto& c : u_) geomo_free_curve_arrays(&c);
    for (auto& c : v_) geomo_free_curve_arrays(&c);
    geomo_free_surface_arrays(&surface_);
  }
  int Loft(double tolerance = 0.01) {
    return zt_geomo_uv_loft(u_.data(), static_cast<int>(u_.size()), v_.data(), static_cast<int>(v_.size()), &surface_,
                            tolerance);
  }
  std::vector<GeomoCurve> u_, v_;
  GeomoSurface surface_ = {};
};

TEST_F(GeomoUVLoftTest, NetworkOnAPatchReproducesIt) {
  for (double t : {0.0, 0.5, 1.0}) u_.push_back(UCurve(t));
  for (double s : {0.0, 0.25, 0.75, 1.0}) v_.push_back(VCurve(s));
  ASSERT_EQ(Loft(), 1);
  for (int a = 0; a <= 8; ++a)
    for (int b = 0; b <= 8; ++b) {
      const double s = a / 8.0, t = b / 8.0;
      EXPECT_LT(oracle::distance(testcurve::SurfaceAt(surface_, s, t), Patch(s, t)), 1e-9) << s << " " << t;
    }
  // Every network curve lies on the surface.
  for (double t : {0.0, 0.5, 1.0})
    for (int a = 0; a <= 16; ++a) {
      const auto want = testcurve::At(UCurve(t), a / 16.0);
      EXPECT_LT(oracle::distance(testcurve::SurfaceAt(surface_, a / 16.0, t), want), 1e-6);
    }
}

TEST_F(GeomoUVLoftTest, QuadrilateralGivesBilinearPartialLofts) {
  const Knots line = {0, 0, 1, 1};
  u_.push_back(Make(line, {{0, 0, 0, 1}, {1, 0, 0, 1}}, 1));
  u_.push_back(Make(line, {{0, 1, 0, 1}, {1, 1, 1, 1}}, 1));
  v_.push_back(Make(line, {{0, 0, 0, 1}, {0, 1, 0, 1}}, 1));
  v_.push_back(Make(line, {{1, 0, 0, 1}, {1, 1, 1, 1}}, 1));
  ASSERT_EQ(Loft(), 1);
  EXPECT_EQ(surface_.u_basis.degree, 1);
  EXPECT_EQ(geomo_v_curve(&surface_, 0)->degree, 1);
  EXPECT_EQ(geomo_count(surface_.v_curves), 2);
  for (double s : {0.0, 0.3, 1.0})
    for (double t : {0.0, 0.6, 1.0}) {
      const auto p = testcurve::SurfaceAt(surface_, s, t);
      EXPECT_NEAR(p[0], s, 1e-12);
      EXPECT_NEAR(p[1], t, 1e-12);
      // The corner heights are 0, 0, 0 and 1, and their bilinear blend is s * t.
      EXPECT_NEAR(p[2], s * t, 1e-12);
    }
}

TEST_F(GeomoUVLoftTest, DuplicateVCurveLeavesWithItsCrossings) {
  for (double t : {0.0, 0.5, 1.0}) u_.push_back(UCurve(t));
  for (double s : {0.0, 0.25, 0.25, 0.75, 1.0}) v_.push_back(VCurve(s));
  MessageCapture capture;
  ASSERT_EQ(Loft(), 1);
  EXPECT_TRUE(capture.has(4, msg_number(4, MOD_GEOMO, 12)));
  // Compared away from the network curves, where a crossing left in the wrong column would distort
  // the surface.
  for (double s : {0.1, 0.6})
    for (double t : {0.2, 0.9}) EXPECT_LT(oracle::distance(testcurve::SurfaceAt(surface_, s, t), Patch(s, t)), 1e-9);
}

TEST_F(GeomoUVLoftTest, CrossingTableAndDuplicateRemovalWithCrossings) {
  for (double t : {0.0, 0.5, 1.0}) u_.push_back(UCurve(t));
  for (double s : {0.0, 0.25, 0.25, 1.0}) v_.push_back(VCurve(s));
  GeomoCrossingTable table;
  // Three u curves by four v curves: the first index of the table selects the u curve, the second
  // the v curve.
  geomo_alloc_crossings(3, 4, &table);
  geomo_intersect_network(u_.data(), 3, v_.data(), 4, 0.01, &table, 1e-7);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(table.parms[i][1].s, 0.25, 1e-12);
    EXPECT_NEAR(table.parms[i][3].s, 1.0, 1e-12);
    EXPECT_NEAR(table.parms[i][1].t, i * 0.5, 1e-12);
  }
  int n_v = 4, rows = 3;
  ModuleScope scope(MOD_GEOMO);
  MessageCapture capture;
  geomo_remove_duplicate_curves_uv(v_.data(), &n_v, 1, table.points, &rows, 1e-7);
  EXPECT_EQ(n_v, 3);
  for (int i = 0; i < 3; ++i) {
    // Each row must lose the crossing of the removed v curve, leaving 3 of 4.
    EXPECT_EQ(geomo_num_ctls(&table.points[i]), 3);
    // The crossing at s = 1 moves from index 3 to 2. Its x is 1 + 0.2 t, so the rows hold 1, 1.1
    // and 1.2.
    EXPECT_NEAR(geomo_coords(&table.points[i], 0)[2], Patch(1.0, i * 0.5)[0], 1e-12);
  }
  geomo_free_crossings(&table);
}

TEST_F(GeomoUVLoftTest, RationalUCurvesMakeTheVCurvesRational) {
  const double r2 = std::sqrt(0.5);
  // Quarter circles of radius 1, whose middle weight sqrt(0.5) is the cosine of half the 90 degree
  // arc.
  for (double z : {0.0, 1.0}) u_.push_back(Make({0, 0, 0, 1, 1, 1}, {{1, 0, z, 1}, {1, 1, z, r2}, {0, 1, z, 1}}, 2, true));
  v_.push_back(Make({0, 0, 1, 1}, {{1, 0, 0, 1}, {1, 0, 1, 1}}, 1));
  v_.push_back(Make({0, 0, 1, 1}, {{0, 1, 0, 1}, {0, 1, 1, 1}}, 1));
  ASSERT_EQ(Loft(), 1);
  // The caller's own v curve is converted, so that both families share the rational form.
  EXPECT_EQ(v_[0].rat, 1);
  EXPECT_EQ(surface_.rat, 1);
  for (double s : {0.0, 0.3, 0.7, 1.0})
    for (double t : {0.0, 0.5, 1.0}) {
      const auto p = testcurve::SurfaceAt(surface_, s, t);
      // Unlike in a loft through differing arcs, the radius must hold between the curves too, as
      // the target is a cylinder.
      EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-9) << s << " " << t;
      EXPECT_NEAR(p[2], t, 1e-9);
    }
}

}  // namespace
