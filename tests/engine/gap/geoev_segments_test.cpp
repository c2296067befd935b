/*
 * Checks operations that rewrite Bernstein segments without changing the shape they describe:
 * halving, cutting at a parameter, reversing, raising the degree and trimming to a range. Most
 * tests compare the curve or surface before and after at matching parameters; others compare
 * control points, counts and message numbers. Raising the degree hands back arrays that the caller
 * frees with geoev_elevate_free. Trimming hands back either pointers into the input or a buffer
 * for geoev_trim_range_free.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geoev.h"

namespace {

constexpr int kGapWarning = 92000;

class SegmentTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    geoev_init_binomials();
  }
};

TEST_F(SegmentTest, HalvingSplittingReversingAndElevatingOneSegment) {
  double in[3] = {0, 2, 4}, left[3], right[3];
  double* ins[1] = {in};
  double* lefts[1] = {left};
  double* rights[1] = {right};
  // Evenly spaced control points describe a straight line, so both halves are evenly spaced as
  // well and share the middle value 2.
  geoev_bezier_halve(ins, 1, 2, lefts, rights);
  EXPECT_EQ(std::vector<double>(left, left + 3), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(std::vector<double>(right, right + 3), (std::vector<double>{2, 3, 4}));

  double curve[3] = {0, 1, 5};
  double* c[1] = {curve};
  double value = geoev_bernstein(0.75, curve, 2, 1);
  // Input and output are the same array, so the cuts must work in place. Keeping the right part
  // maps 0.75 of the old curve to (0.75 - 0.5) / 0.5 = 0.5 of the new one. Cutting there again
  // puts that value at the end, and reversing moves it to the front.
  geoev_bezier_right(c, 1, 2, 0.5, c);
  EXPECT_DOUBLE_EQ(geoev_bernstein(0.5, curve, 2, 1), value);
  geoev_bezier_left(c, 1, 2, 0.5, c);
  EXPECT_DOUBLE_EQ(curve[2], value);
  geoev_bezier_reverse(c, 1, 2);
  EXPECT_DOUBLE_EQ(curve[0], value);

  // The array holds four values although a line needs two, because raising the degree from 1 to 3
  // writes the extra control points in place.
  double line[4] = {0, 3};
  double* l[1] = {line};
  geoev_bezier_elevate(l, 1, 1, 3);
  EXPECT_EQ(std::vector<double>(line, line + 4), (std::vector<double>{0, 1, 2, 3}));
}

TEST_F(SegmentTest, ElevatedCurvesAndSurfacesDescribeTheSameShape) {
  const double x[5] = {0, 2, 1, -1, 3};
  const double bp[3] = {0, 1, 2};
  const double* in[1] = {x};
  const std::uint16_t degree[1] = {2}, raised[1] = {3};
  const std::uint32_t counts[1] = {3};
  double* out[4];
  std::uint32_t points;
  ASSERT_EQ(geoev_elevate_degree(degree, raised, in, 1, 1, counts, out, &points), 1);
  // Two cubic segments with a shared end point: 2 * 3 + 1 = 7.
  EXPECT_EQ(points, 7u);
  EXPECT_EQ(out[1], nullptr);
  std::uint32_t s1 = 0, s2 = 0;
  for (double t = 0; t <= 2; t += 0.1) {
    double a[2], b[2];
    // The curve evaluator works on two coordinates, so the single one is passed twice.
    const double* two[3] = {x, x, nullptr};
    const double* two_after[3] = {out[0], out[0], nullptr};
    geoev_eval_curve2d(t, a, two, 0, 2, bp, 3, &s1);
    geoev_eval_curve2d(t, b, two_after, 0, 3, bp, 3, &s2);
    EXPECT_NEAR(a[0], b[0], 1e-13);
  }
  // The arrays must be released before out is filled again below, or they would leak.
  geoev_elevate_free(out);

  // A surface of degrees (1, 2), two u segments, raised to (3, 3).
  const std::uint16_t sd[2] = {1, 2}, sq[2] = {3, 3};
  const std::uint32_t sc[2] = {3, 2};
  double z[9];
  for (int k = 0; k < 9; ++k) z[k] = (k * 7 % 5) - 2.0;
  const double* sz[4] = {z, z, z, nullptr};
  ASSERT_EQ(geoev_elevate_degree(sd, sq, sz, 3, 2, sc, out, &points), 1);
  // Per direction the count is segments * degree + 1: 2 * 3 + 1 = 7 along u and 1 * 3 + 1 = 4
  // along v.
  EXPECT_EQ(points, 7u * 4u);
  const double* raised_coords[4] = {out[0], out[1], out[2], nullptr};
  const double u_bp[3] = {0, 1, 2}, v_bp[2] = {0, 1};
  const double* params[2] = {u_bp, v_bp};
  std::uint32_t seg_a[2] = {0, 0}, seg_b[2] = {0, 0};
  for (double u = 0; u <= 2; u += 0.25)
    for (double v = 0; v <= 1; v += 0.25) {
      const double uv[2] = {u, v};
      double a[3], b[3];
      geoev_eval_surface(uv, a, sz, 0, sd, params, sc, seg_a);
      geoev_eval_surface(uv, b, raised_coords, 0, sq, params, sc, seg_b);
      EXPECT_NEAR(a[2], b[2], 1e-13) << u << ", " << v;
    }
  geoev_elevate_free(out);
}

TEST_F(SegmentTest, ElevationCountOverflowAllocatesNothing) {
  MessageCapture capture;
  const std::uint16_t degree[1] = {1}, raised[1] = {4};
  // 2^30 breakpoints at degree 4 ask for (2^30 - 1) * 4 + 1 = 4294967293 points. The input array
  // has one value, so the call must refuse before it reads the points.
  const std::uint32_t counts[1] = {0x40000000u};
  const double x[1] = {0};
  const double* in[1] = {x};
  double* out[4] = {};
  std::uint32_t points = 0;
  EXPECT_EQ(geoev_elevate_degree(degree, raised, in, 1, 1, counts, out, &points), 0);
  EXPECT_TRUE(capture.has(MSG_ERROR, 91033));
  EXPECT_EQ(out[0], nullptr);
}

TEST_F(SegmentTest, TrimmingTable) {
  // The linear curve u = t over breakpoints 0..3.
  const double u[4] = {0, 1, 2, 3};
  const double* coords[1] = {u};
  const double bp[4] = {0, 1, 2, 3};
  struct Case {
    double lo, hi;
    std::vector<double> breakpoints;
    bool shared;
    std::vector<int> warnings;
  };
  // Reversed limits are swapped without a warning. A limit past the end is clamped with warning
  // 10, one before the start with 11, and a range of zero length gives 12; {5, 6} clamps to {3, 3}
  // and so gives 10, then 12. A range that ends on breakpoints shares the input arrays, except
  // when its length is zero: {1, 1} gets a buffer of its own.
  const Case cases[] = {
      {1, 2, {1, 2}, true, {}},
      {2, 1, {1, 2}, true, {}},
      {0.5, 2.5, {0.5, 1, 2, 2.5}, false, {}},
      {5, 6, {3, 3}, false, {10, 12}},
      {-1, 1, {0, 1}, true, {11}},
      {1.5, 1.5, {1.5, 1.5}, false, {12}},
      {1, 1, {1, 1}, false, {12}},
      {2, 2, {2, 2}, false, {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ", " << c.hi);
    MessageCapture capture;
    // The limits are passed by address, so the call works on copies and the case table stays
    // const.
    double lo = c.lo, hi = c.hi;
    const double* out[1];
    const double* out_bp;
    std::uint32_t count;
    double* buffer;
    geoev_trim_range(coords, 1, 1, bp, 4, &lo, &hi, out, &out_bp, &count, &buffer);
    ASSERT_EQ(count, c.breakpoints.size());
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_DOUBLE_EQ(out_bp[i], c.breakpoints[i]);
    EXPECT_EQ(buffer == nullptr, c.shared);
    // The trimmed curve still evaluates to u = t at its ends.
    EXPECT_DOUBLE_EQ(out[0][0], out_bp[0]);
    ASSERT_EQ(capture.messages().size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i)
      EXPECT_EQ(capture.messages()[i].number, kGapWarning + c.warnings[i]);
    // Shared results have a null buffer, so this call also runs with null.
    geoev_trim_range_free(buffer);
  }
}

}  // namespace
