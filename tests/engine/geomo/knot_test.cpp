/*
 * Checks the knot vector routines: finding runs and spans, building vectors for interpolation,
 * merging, subtracting, refining and rescaling. Knots closer than a tolerance count as one value,
 * and multiplicity matters throughout. Several routines may write over their own input, which the
 * tests exercise with arrays that have room for the longer result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"
#include "oracle.h"

namespace {

using Knots = std::vector<double>;

class GeomoKnotTest : public RuntimeFixture {};

void ExpectKnots(const Knots& got, const Knots& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "knot " << i;
}

TEST_F(GeomoKnotTest, RunsAndSpans) {
  const Knots k = {0, 0, 0, 0.5, 1, 1};
  // The result is the index where the next run starts, or the knot count when the run reaches the
  // end, as in the next check.
  EXPECT_EQ(geomo_next_distinct_knot(k.data(), 0, 6, 1e-9), 3);
  EXPECT_EQ(geomo_next_distinct_knot(k.data(), 4, 6, 1e-9), 6);
  // A chain of steps below the tolerance is one run.
  const Knots chain = {0, 0.5e-9, 1e-9, 1.5e-9, 1};
  EXPECT_EQ(geomo_next_distinct_knot(chain.data(), 0, 5, 1e-9), 4);
  const Knots cubic = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1};  // n = 5
  // Here n is the last control point index, not the count. The end parameter 1.0 belongs to the
  // last non-empty span, 5, and a parameter on the double knot 0.5 takes the later copy.
  EXPECT_EQ(geomo_find_span(5, 3, 1.0, cubic.data()), 5);
  EXPECT_EQ(geomo_find_span(5, 3, 0.5, cubic.data()), 5);
  EXPECT_EQ(geomo_find_span(5, 3, 0.25, cubic.data()), 3);
  EXPECT_EQ(geomo_find_span(5, 3, 0.0, cubic.data()), 3);
}

TEST_F(GeomoKnotTest, InterpolationKnotVectors) {
  const Knots t4 = {0, 0.25, 0.5, 1};
  Knots k(7);
  geomo_knots_by_averaging(4, t4.data(), 2, k.data());
  // The interior knot is the mean of the two inner parameters, (0.25 + 0.5) / 2 = 0.375.
  ExpectKnots(k, {0, 0, 0, 0.375, 1, 1, 1});
  const Knots t3 = {0, 0.4, 1};
  Knots triple(11);
  // With the last flag set, the inner parameter appears three times, as often as the degree.
  // Without it, as below, it appears once, giving 9 knots and so 5 control points for 3
  // parameters.
  EXPECT_EQ(geomo_interpolation_knot_vector(t3.data(), 3, 3, 0, 0, 1, triple.data()), 11);
  ExpectKnots(triple, {0, 0, 0, 0, 0.4, 0.4, 0.4, 1, 1, 1, 1});
  Knots ends(9);
  EXPECT_EQ(geomo_interpolation_knot_vector(t3.data(), 3, 3, 0, 0, 0, ends.data()), 9);
  ExpectKnots(ends, {0, 0, 0, 0, 0.4, 1, 1, 1, 1});
  // Periodic vectors repeat the spacings of the closed parameters on both sides.
  const Knots closed = {0, 0.2, 0.5, 0.7, 1};
  Knots cubic(11);
  EXPECT_EQ(geomo_interpolation_knot_vector(closed.data(), 5, 3, 1, 0, 0, cubic.data()), 11);
  // The steps are 0.2, 0.3, 0.2, 0.3. Going down from 0 they are taken from the end (-0.3, -0.5,
  // -0.8), and going up from 1 from the start (1.2, 1.5, 1.7).
  ExpectKnots(cubic, {-0.8, -0.5, -0.3, 0, 0.2, 0.5, 0.7, 1, 1.2, 1.5, 1.7});
  Knots quad(9);
  EXPECT_EQ(geomo_interpolation_knot_vector(closed.data(), 5, 2, 1, 0, 0, quad.data()), 9);
  for (int i = 1; i < 9; ++i) EXPECT_LT(quad[i - 1], quad[i]);
  // One period (four parameter steps) spans the parameter range.
  EXPECT_NEAR(quad[7] - quad[3], 1.0, 1e-12);
}

TEST_F(GeomoKnotTest, MergeAndDifference) {
  const Knots a = {0, 0, 0, 0.5, 1, 1, 1};
  const Knots b = {0, 0, 0, 0.5, 0.5, 0.7, 1, 1, 1};
  Knots merged(16);
  int n = 0;
  geomo_merge_knot_vectors(a.data(), 7, b.data(), 9, 1e-9, merged.data(), &n);
  merged.resize(n);
  // A shared knot keeps the higher of its two multiplicities: 0.5 occurs once in a and twice in b,
  // so it stays double, not triple.
  ExpectKnots(merged, b);
  Knots diff(16);
  int nd = 0;
  geomo_knot_vector_difference(a.data(), 7, merged.data(), n, 1e-9, diff.data(), &nd);
  diff.resize(nd);
  // Subtraction counts copies too, so the second 0.5 remains.
  ExpectKnots(diff, {0.5, 0.7});
  // Values within the tolerance keep the first vector's; the output may be the input.
  Knots c = {0, 0, 0.3, 1, 1, 0, 0, 0, 0};
  const Knots d = {0, 0, 0.3 + 1e-12, 0.3 + 1e-12, 1, 1};
  geomo_merge_knot_vectors(c.data(), 5, d.data(), 6, 1e-9, c.data(), &n);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(c[2], 0.3);
  EXPECT_EQ(c[3], 0.3 + 1e-12);
}

// Refinement keeps the curve: the refined net evaluates like the original.
TEST_F(GeomoKnotTest, RefinementKeepsTheCurve) {
  const Knots k = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
  std::vector<std::vector<double>> pts = {{0, 1, 2, 3, 4}, {0, 2, -1, 2, 0}, {0, 0, 1, 1, 0}};
  double* net[3] = {pts[0].data(), pts[1].data(), pts[2].data()};
  // Together with the curve's own 0.4 this makes a near-triple knot with gaps of about 1e-12. The
  // finite check below would catch a division by a vanishing gap.
  const Knots add = {0.2, 0.4, 0.4 + 1e-12, 0.7};
  Knots out_knot(13);
  std::vector<std::vector<double>> out(3, std::vector<double>(9));
  double* out_net[3] = {out[0].data(), out[1].data(), out[2].data()};
  geomo_refine_knot_vector(5, 3, k.data(), net, add.data(), 4, 3, out_knot.data(), out_net);
  std::vector<oracle::Point> p1, p2;
  for (int i = 0; i < 5; ++i) p1.push_back({pts[0][i], pts[1][i], pts[2][i], 1});
  for (int i = 0; i < 9; ++i) {
    p2.push_back({out[0][i], out[1][i], out[2][i], 1});
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(out[c][i]));
  }
  EXPECT_LT(oracle::max_deviation(k, p1, 3, out_knot, p2, 3, false, 0, 1), 1e-11);
  // In place on the knot array.
  Knots in_place = k;
  in_place.resize(13);
  geomo_refine_knot_vector(5, 3, in_place.data(), net, add.data(), 4, 3, in_place.data(), out_net);
  ExpectKnots(in_place, out_knot);
}

TEST_F(GeomoKnotTest, Rescaling) {
  Knots k = {0, 0, 0.5, 1, 1};
  geomo_rescale_knots(k.data(), 5, 1, 0, 4);
  ExpectKnots(k, {0, 0, 2, 4, 4});
  Knots m = {2, 2, 2, 3, 5, 5, 5};
  // The range 2..5 maps to 0..1, so 3 becomes 1/3.
  geomo_normalize_knots(m.data(), 7, 2);
  ExpectKnots(m, {0, 0, 0, 1.0 / 3, 1, 1, 1});
}

}  // namespace
