/*
 * Exercises the evaluation of curves, surfaces, derivatives, normals and the inverse of a texture
 * map, all given as Bernstein control points over breakpoints. The fixture fills the binomial and
 * monomial tables before each test, and the evaluators then take a point, the control arrays, a
 * rational flag, degrees, breakpoints and a segment index that is both starting guess and result.
 * Expected values come from small shapes with known formulas, such as u = 2 s². Outputs that a
 * call must leave alone, or must overwrite, are preset to marker values such as 7 or 9.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geoev.h"

namespace {

// Base of the warning numbers: a case with warning 7 expects message 92007.
constexpr int kGapWarning = 92000;

class GeoevTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    geoev_init_binomials();
    geoev_init_monomial_table();
  }
};

TEST_F(GeoevTest, TablesHoldBinomialsAndMonomialCoefficients) {
  // Binomials this size are integers that a double holds exactly, so plain equality is right. The
  // entry [3][5] has k > n and must be 0.
  EXPECT_EQ(geoev_binomials[21][10], 352716.0);
  EXPECT_EQ(geoev_binomials[4][2], 6.0);
  EXPECT_EQ(geoev_binomials[3][5], 0.0);
  // t = sum over m of T[2][1][m] B(m, 2)(t): coefficients 0, 1/2, 1.
  EXPECT_EQ(geoev_monomial_table[2][1][0], 0.0);
  EXPECT_EQ(geoev_monomial_table[2][1][1], 0.5);
  EXPECT_EQ(geoev_monomial_table[2][1][2], 1.0);
}

TEST_F(GeoevTest, SegmentSearchTable) {
  const double p[4] = {0, 1, 2, 3};
  struct Case {
    double t;
    std::uint32_t cache, segment;
    double local;
    int warning;
  };
  // A parameter on an inner breakpoint belongs to the segment above it, so t = 1 gives segment 1,
  // local 0; the last breakpoint has none above, so t = 3 gives segment 2, local 1. An overshoot
  // of 1e-12 is clamped silently, while -0.5 and 3.5 are clamped with warning 7 or 8. Cache 2 with
  // t = 0.5 makes the search walk back from a stale guess.
  const Case cases[] = {
      {1, 0, 1, 0, 0},     {3, 0, 2, 1, 0},   {2.5, 2, 2, 0.5, 0}, {-1e-12, 0, 0, 0, 0},
      {-0.5, 1, 0, 0, 7},  {3.5, 0, 2, 1, 8}, {0.5, 2, 0, 0.5, 0}, {1.25, 2, 1, 0.25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    MessageCapture capture;
    // The index goes in as the cached guess and comes back as the segment found.
    std::uint32_t segment = c.cache;
    double local, scale;
    zt_geoev_find_seg(c.t, p, 4, &segment, &local, &scale);
    EXPECT_EQ(segment, c.segment);
    EXPECT_DOUBLE_EQ(local, c.local);
    // The scale is the reciprocal of the segment length, and these segments all have length 1.
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(capture.messages().size(), c.warning == 0 ? 0u : 1u);
    if (c.warning != 0) {
      EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + c.warning));
      EXPECT_TRUE(capture.contains("zt_geoev_find_seg: parameter out of range"));
    }
  }
}

TEST_F(GeoevTest, InterpolationSearchFindsDistantSegments) {
  std::vector<double> p(11);
  for (int i = 0; i <= 10; ++i) p[i] = i * i;  // uneven segments
  // Restarting from segment 0 each time puts the target up to nine segments away from the guess.
  // The offset 0.5 stays inside even the narrowest segment, 0 to 1; for want = 9 the segment runs
  // from 81 to 100 and the scale is 1/19.
  for (std::uint32_t want = 0; want < 10; ++want) {
    std::uint32_t segment = 0;
    double local, scale;
    zt_geoev_find_seg(p[want] + 0.5, p.data(), 11, &segment, &local, &scale);
    EXPECT_EQ(segment, want);
    EXPECT_DOUBLE_EQ(scale, 1.0 / (p[want + 1] - p[want]));
  }
  std::uint32_t segment = 3;
  double local, scale;
  // NaN compares false with every breakpoint, so the search must still end. It keeps the cached
  // index 3, and the NaN passes through to the local parameter.
  zt_geoev_find_seg(NAN, p.data(), 11, &segment, &local, &scale);
  EXPECT_EQ(segment, 3u);
  EXPECT_TRUE(std::isnan(local));
}

TEST_F(GeoevTest, CurvePointsLinearRationalAndShared) {
  // Two quadratic segments over 0, 1, 3 sharing value 2.
  const double u[5] = {0, 1, 2, 4, 6}, v[5] = {0, 2, 0, 2, 0}, w[5] = {1, 1, 1, 1, 1};
  const double* coords[3] = {u, v, w};
  const double p[3] = {0, 1, 3};
  std::uint32_t segment = 0;
  double out[2], rational[2];
  for (double t : {0.0, 0.3, 1.0, 2.2, 3.0}) {
    geoev_eval_curve2d(t, out, coords, 0, 2, p, 3, &segment);
    geoev_eval_curve2d(t, rational, coords, 1, 2, p, 3, &segment);
    EXPECT_DOUBLE_EQ(out[0], rational[0]);
    EXPECT_DOUBLE_EQ(out[1], rational[1]);
  }
  geoev_eval_curve2d(1.0, out, coords, 0, 2, p, 3, &segment);
  EXPECT_EQ(out[0], 2);
  segment = 0;
  // Just below the breakpoint the point comes from the end of segment 0, where u = 2 t. It must
  // meet the value 2 that segment 1 starts with, up to rounding.
  geoev_eval_curve2d(1.0 - 1e-15, rational, coords, 0, 2, p, 3, &segment);
  EXPECT_NEAR(rational[0], 2, 1e-12);
  const double line[2] = {3, 7};
  EXPECT_DOUBLE_EQ(geoev_bernstein(0.25, line, 1, 1), 4);
}

TEST_F(GeoevTest, SurfaceVectorOnlyForSurfaceTypeOne) {
  const double a[4] = {1, 2, 3, 4};
  const double* coords[4] = {a, a, a, nullptr};
  const std::uint16_t degrees[2] = {1, 1};
  const double p[2] = {0, 1};
  const double* params[2] = {p, p};
  const std::uint32_t counts[2] = {2, 2};
  std::uint32_t segment[2] = {0, 0};
  const double uv[2] = {0.5, 0.5};
  // The 9s show that surface type 2 really writes zeros instead of leaving the output as it was.
  // Type 1 evaluates the net, whose centre is the mean of 1, 2, 3, 4, that is 2.5.
  double out[3] = {9, 9, 9};
  geoev_eval_surface_vector(uv, out, 2, coords, 0, degrees, params, counts, segment);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 0);
  geoev_eval_surface_vector(uv, out, 1, coords, 0, degrees, params, counts, segment);
  EXPECT_DOUBLE_EQ(out[1], 2.5);
}

// A bilinear-in-structure test surface of degrees (2, 1) on one patch.
struct Patch {
  double x[6], y[6], z[6], w[6];
  // These pointers refer to arrays inside the same object, so a copied Patch would still point
  // into the one it was copied from. Use it in place.
  const double* coords[4] = {x, y, z, w};
  std::uint16_t degrees[2] = {2, 1};
  double pu[2] = {0, 2}, pv[2] = {0, 1};
  const double* params[2] = {pu, pv};
  std::uint32_t counts[2] = {2, 2};
  std::uint32_t segment[2] = {0, 0};
};

TEST_F(GeoevTest, DerivativesScaleWithTheSegmentLength) {
  Patch s;
  const double xs[6] = {0, 1, 2, 0, 1, 2}, ys[6] = {0, 0, 0, 1, 1, 1}, zs[6] = {0, 1, 0, 0, 1, 0};
  for (int i = 0; i < 6; ++i) {
    s.x[i] = xs[i];
    s.y[i] = ys[i];
    s.z[i] = zs[i];
    // The first call passes 0 as rational flag and must ignore these weights; the second call
    // passes 1 and divides by them.
    s.w[i] = 2;
  }
  const double uv[2] = {1, 0.5};
  double P[3], Su[3], Suu[3], Sv[3], Svv[3], Suv[3];
  geoev_eval_surface_derivs(uv, P, Su, Suu, Sv, Svv, Suv, s.coords, 0, s.degrees, s.params, s.counts, s.segment);
  // x = 2 s over u in [0, 2] with s = u / 2: dx/du = 1; z = 2 s (1 − s): d2z/du2 = −4 / 4.
  EXPECT_DOUBLE_EQ(Su[0], 1);
  EXPECT_DOUBLE_EQ(Suu[2], -1);
  EXPECT_DOUBLE_EQ(Sv[1], 1);
  EXPECT_DOUBLE_EQ(Svv[1], 0);
  EXPECT_DOUBLE_EQ(Suv[0], 0);
  EXPECT_DOUBLE_EQ(P[2], 0.5);
  // Equal weights: the homogeneous data (all doubled) gives the same surface.
  for (int i = 0; i < 6; ++i) {
    s.x[i] *= 2;
    s.y[i] *= 2;
    s.z[i] *= 2;
  }
  double rP[3], rSu[3], rSuu[3], rSv[3], rSvv[3], rSuv[3];
  geoev_eval_surface_derivs(uv, rP, rSu, rSuu, rSv, rSvv, rSuv, s.coords, 1, s.degrees, s.params, s.counts,
                            s.segment);
  for (int i = 0; i < 3; ++i) {
    // A constant weight has zero derivatives, so the quotient rule reduces to a division by 2,
    // which undoes the doubling.
    EXPECT_NEAR(rP[i], P[i], 1e-15);
    EXPECT_NEAR(rSu[i], Su[i], 1e-15);
    EXPECT_NEAR(rSuu[i], Suu[i], 1e-15);
    EXPECT_NEAR(rSv[i], Sv[i], 1e-15);
    EXPECT_NEAR(rSuv[i], Suv[i], 1e-15);
  }
}

TEST_F(GeoevTest, NormalsAtCollapsedEdgesAndNarrowAngles) {
  // Bilinear patches over [0, 1]² whose row v = 0 collapses to a point: Su is
  // 0 on that edge, and the normal comes from 1e-4 inside.
  Patch s;
  // With degrees (1, 1) the patch reads just the first four entries of each array.
  s.degrees[0] = 1;
  s.pu[1] = 1;
  struct Case {
    double apex_x, far_y, u, v;
  };
  // far_y is small so that the two derivatives stay comparable after the step inside. In the first
  // case |Su| is 1e-4 there against |Sv| = 0.01, a ratio of 0.01; with far_y = 1 it would be 1e-4,
  // below the 0.0005 that yields a zero normal at the end of this test.
  const Case cases[] = {{0.5, 0.01, 0.5, 0}, {0, 0.001, 0, 0}};
  for (const Case& c : cases) {
    const double xs[4] = {c.apex_x, c.apex_x, 0, 1}, ys[4] = {0, 0, c.far_y, c.far_y};
    for (int i = 0; i < 4; ++i) {
      s.x[i] = xs[i];
      s.y[i] = ys[i];
      s.z[i] = 0;
    }
    double n[3], Su[3], Sv[3];
    const double at[2] = {c.u, c.v};
    geoev_eval_surface_first_derivs(at, Su, Sv, s.coords, 0, s.degrees, s.params, s.counts, s.segment);
    EXPECT_EQ(Su[0], 0);
    geoev_surface_normal(at, n, s.coords, 0, s.degrees, s.params, s.counts, s.segment);
    EXPECT_GT(std::fabs(n[2]), 0) << c.u;
  }
  double n[3];
  // A plane whose derivatives meet at a small angle a: zero below 1 degree.
  for (double degrees : {0.5, 2.0}) {
    double a = degrees * M_PI / 180;
    // A parallelogram with edge vectors (1, 0) and (cos a, sin a), so Su and Sv both have length 1
    // and the angle between them alone decides the result.
    const double px[4] = {0, 1, std::cos(a), 1 + std::cos(a)}, py[4] = {0, 0, std::sin(a), std::sin(a)};
    for (int i = 0; i < 4; ++i) {
      s.x[i] = px[i];
      s.y[i] = py[i];
    }
    const double inner[2] = {0.5, 0.5};
    geoev_surface_normal(inner, n, s.coords, 0, s.degrees, s.params, s.counts, s.segment);
    EXPECT_EQ(n[2] != 0, degrees > 1) << degrees;
  }
  // |Su| = 0.0005 |Sv| inside the domain: zero, no retry.
  const double qx[4] = {0, 0.0005, 0, 0.0005}, qy[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    s.x[i] = qx[i];
    s.y[i] = qy[i];
  }
  const double inner[2] = {0.5, 0.5};
  geoev_surface_normal(inner, n, s.coords, 0, s.degrees, s.params, s.counts, s.segment);
  EXPECT_EQ(n[2], 0);
}

TEST_F(GeoevTest, CurveDerivativesAndInverseJacobian) {
  // Quadratic over [0, 2]: u = 2 s², v = s with s = t / 2.
  const double u[3] = {0, 0, 2}, v[3] = {0, 0.5, 1};
  const double* coords[3] = {u, v, nullptr};
  const double p[2] = {0, 2};
  std::uint32_t segment = 0;
  double d1[2], d2[2];
  geoev_eval_curve2d_derivs(1, d1, d2, coords, 0, 2, p, 2, &segment);
  EXPECT_DOUBLE_EQ(d1[0], 1);    // du/dt = t
  EXPECT_DOUBLE_EQ(d1[1], 0.5);
  EXPECT_DOUBLE_EQ(d2[0], 1);
  EXPECT_DOUBLE_EQ(d2[1], 0);

  // Texture map a = u + v, b = 2 v on [0, 1]²; a map of u alone is singular.
  const double a[4] = {0, 1, 1, 2}, b[4] = {0, 0, 2, 2}, only_u[4] = {0, 1, 0, 1};
  const double* map[2] = {a, b};
  const std::uint16_t degrees[2] = {1, 1};
  const double unit[2] = {0, 1};
  const double* params[2] = {unit, unit};
  const std::uint32_t counts[2] = {2, 2};
  std::uint32_t cache[2] = {0, 0};
  const double uv[2] = {0.3, 0.3};
  double d_da[2] = {7, 7}, d_db[2];
  ASSERT_EQ(geoev_inverse_param_jacobian(uv, d_da, d_db, map, degrees, params, counts, cache), 1);
  EXPECT_DOUBLE_EQ(d_da[0], 1);
  EXPECT_DOUBLE_EQ(d_da[1], 0);
  EXPECT_DOUBLE_EQ(d_db[0], -0.5);
  EXPECT_DOUBLE_EQ(d_db[1], 0.5);
  // With both texture coordinates equal to u the determinant is 0. The call must return 0 and
  // leave d_da untouched, which the marker 7 proves.
  const double* singular[2] = {only_u, only_u};
  d_da[0] = 7;
  EXPECT_EQ(geoev_inverse_param_jacobian(uv, d_da, d_db, singular, degrees, params, counts, cache), 0);
  EXPECT_EQ(d_da[0], 7);
}

}  // namespace
