/*
 * Exercises the helpers that work on a single curve or surface record: parameter tolerance,
 * reversal, copying, weight tests, matrix transforms and the homogeneous form. Curves are built by
 * Make from knots, weighted points and a degree, changed in place, and read back through
 * geomo_coords, where rows 0 to 2 are coordinates and GeomoCurve::W is the weight row. The tests
 * own the arrays and free them at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "geomo/geomo.h"
#include "geomo/geomoint.h"
#include "runtime/mem.h"

namespace {

using testcurve::Make;
using Knots = std::vector<double>;

class GeomoRecordsTest : public RuntimeFixture {};

TEST_F(GeomoRecordsTest, ParameterTolerance) {
  GeomoCurve c[2] = {Make({0, 0, 1, 1}, {{0, 0, 0, 1}, {1, 0, 0, 1}}, 1),
                     Make({0, 0, 0.5, 0.5}, {{0, 0, 0, 1}, {1, 0, 0, 1}}, 1)};
  // The results fit 1e-7 divided by the longest parameter range: ranges 1 and 0.5 give 1e-7, range
  // 10 gives 1e-8, and an empty list gives 1e-7.
  EXPECT_DOUBLE_EQ(geomo_parameter_tolerance(c, 2), 1e-7);
  GeomoCurve wide = Make({0, 0, 10, 10}, {{0, 0, 0, 1}, {1, 0, 0, 1}}, 1);
  EXPECT_DOUBLE_EQ(geomo_parameter_tolerance(&wide, 1), 1e-8);
  EXPECT_DOUBLE_EQ(geomo_parameter_tolerance(nullptr, 0), 1e-7);
  for (auto& x : c) geomo_free_curve_arrays(&x);
  geomo_free_curve_arrays(&wide);
}

TEST_F(GeomoRecordsTest, ReverseAndCopy) {
  GeomoCurve c = Make({0, 0, 0, 2, 5, 5, 5}, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}}, 2);
  c.tension = 0.7;
  geomo_reverse_curve(&c);
  // Reversal mirrors knots within their range, k to 0 + 5 - k, so the interior 2 becomes 3.
  EXPECT_EQ(testcurve::Knots(c), (Knots{0, 0, 0, 3, 5, 5, 5}));
  EXPECT_EQ(geomo_coords(&c, 0)[0], 3.0);
  GeomoCurve copy{};
  geomo_init_curve(&copy);
  geomo_reserve_curve(&copy, 4, 7);
  geomo_copy_curve(&copy, c);
  EXPECT_EQ(copy.tension, 0.7);
  EXPECT_EQ(geomo_count(copy.ctl_pnts[GeomoCurve::W]), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(geomo_coords(&copy, GeomoCurve::W)[i], 1.0);
  EXPECT_EQ(testcurve::Knots(copy), testcurve::Knots(c));
  geomo_free_curve_arrays(&c);
  geomo_free_curve_arrays(&copy);
  // Null records are accepted even with a nonzero count; returning at all is the check.
  geomo_free_curve_arrays(nullptr);
  zt_geomo_free_curves(nullptr, 3);
  zt_geomo_free_surface(nullptr);
}

TEST_F(GeomoRecordsTest, WeightTests) {
  GeomoCurve c = Make({0, 0, 1, 1}, {{0, 0, 0, 1}, {1, 0, 0, 1}}, 1);
  EXPECT_EQ(geomo_curve_has_weights(&c), 0);
  geomo_coords(&c, GeomoCurve::W)[1] = 1.0000001;
  EXPECT_EQ(geomo_curve_has_weights(&c), 1);
  GeomoSurface s{};
  geomo_alloc_surface(c, 1, 1, 2, 2, &s);
  for (int i = 0; i < 2; ++i) geomo_set_num_ctls(geomo_v_curve(&s, i), 2);
  geomo_coords(geomo_v_curve(&s, 1), GeomoCurve::W)[0] = 0.0;
  EXPECT_EQ(geomo_surface_weights_positive(&s), 1);  // not rational: zeros do not count
  s.rat = 1;
  EXPECT_EQ(geomo_surface_weights_positive(&s), 0);
  geomo_free_surface_arrays(&s);
  geomo_free_curve_arrays(&c);
}

TEST_F(GeomoRecordsTest, TransformByInstanceMatrix) {
  GeomoCurve c = Make({0, 0, 1, 1}, {{0.1, 0.2, 0.3, 1}, {1.0 / 3, 0, 0, 1}}, 1);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  geomo_transform_curve(&c, identity);
  // Results pass through float, so even the identity rounds 0.1 to 0.1f.
  EXPECT_EQ(geomo_coords(&c, 0)[0], static_cast<double>(0.1f));
  EXPECT_EQ(geomo_coords(&c, 0)[1], static_cast<double>(1.0f / 3));
  // A projective matrix divides plain points by w'; the weights stay.
  const float scale_w[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 2};
  geomo_transform_curve(&c, scale_w);
  // Elements 12 to 15 hold the translation and w': x' = 0.1 + 2, w' = 2, giving 1.05.
  EXPECT_FLOAT_EQ(static_cast<float>(geomo_coords(&c, 0)[0]), (0.1f + 2) / 2);
  EXPECT_EQ(geomo_coords(&c, GeomoCurve::W)[0], 1.0);
  const float move[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1};
  geomo_transform_curve_vectors(&c, move);  // rotation only, no translation
  // The rotation takes x to y, so y is now the former x of 1.05; a translation would have made it
  // 6.05.
  EXPECT_FLOAT_EQ(static_cast<float>(geomo_coords(&c, 1)[0]), (0.1f + 2) / 2);
  geomo_free_curve_arrays(&c);
}

TEST_F(GeomoRecordsTest, HomogeneousFormRoundTrip) {
  GeomoCurve c = Make({0, 0, 1, 1}, {{1, 2, 3, 2}, {4, 5, 6, 0.5}}, 1, true);
  geomo_weights_multiply(&c, 1);
  // 1 * 2 = 2 and 6 * 0.5 = 3; weights that are powers of two make the round trip exact.
  EXPECT_EQ(geomo_coords(&c, 0)[0], 2.0);
  EXPECT_EQ(geomo_coords(&c, 2)[1], 3.0);
  geomo_weights_divide(&c, 1);
  EXPECT_EQ(geomo_coords(&c, 0)[0], 1.0);
  EXPECT_EQ(geomo_coords(&c, 2)[1], 6.0);
  geomo_free_curve_arrays(&c);
}

}  // namespace
