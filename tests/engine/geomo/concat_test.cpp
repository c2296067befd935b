/*
 * Checks that trimmed segment curves are joined into a single curve, and that Bezier degree
 * elevation and homogenisation keep the shape. Segments loads the block and the ranges, a test may
 * then narrow ranges_, and Concatenate writes the result to out_. The concatenation also changes
 * count_, so allocated_ keeps the original size for the release.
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

class GeomoConcatTest : public RuntimeFixture {
 protected:
  void TearDown() override {
    zt_geomo_free_curves(segments_, allocated_);
    geomo_free_curve_arrays(&out_);
  }
  // Copies the curves into an engine block of segments (the form the
  // concatenation releases), with full trimming ranges.
  void Segments(const std::vector<GeomoCurve>& curves) {
    allocated_ = count_ = static_cast<int>(curves.size());
    segments_ = geomo_alloc<GeomoCurve>(count_);
    for (int i = 0; i < count_; ++i) {
      // The record is copied as it stands and nothing is freed through `curves`, so a test passes
      // its curves in and leaves their release to the block.
      segments_[i] = curves[i];
      // Start and end are stored in pairs, segment i at 2 * i and 2 * i + 1. They are appended, so
      // a second call in one test would leave the old pairs in front.
      ranges_.push_back(geomo_knots(&curves[i])[0]);
      ranges_.push_back(geomo_knots(&curves[i])[geomo_num_knots(&curves[i]) - 1]);
    }
  }
  int Concatenate() {
    ModuleScope scope(MOD_GEOMO);
    return geomo_concatenate_segment_curves(segments_, &count_, ranges_.data(), &out_);
  }
  GeomoCurve* segments_ = nullptr;
  int count_ = 0, allocated_ = 0;
  std::vector<double> ranges_;
  GeomoCurve out_ = {};
};

GeomoCurve Line(oracle::Point a, oracle::Point b, double k0 = 0, double k1 = 1) {
  std::vector<oracle::Point> pts;
  for (int i = 0; i < 4; ++i)
    pts.push_back({a[0] + (b[0] - a[0]) * i / 3, a[1] + (b[1] - a[1]) * i / 3, a[2] + (b[2] - a[2]) * i / 3, 1});
  return Make({k0, k0, k0, k0, k1, k1, k1, k1}, pts, 3);
}

TEST_F(GeomoConcatTest, OneSegmentIsCopiedCutToItsRange) {
  Segments({Make({0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}}, 3)});
  // A separate copy to compare with, because the concatenation may release the segments.
  GeomoCurve orig = Make(testcurve::Knots(segments_[0]), testcurve::Points(segments_[0]), 3);
  ranges_ = {0.2, 0.9};
  ASSERT_EQ(Concatenate(), 1);
  // A single segment keeps its own parameters, so the result starts at 0.2 and is not rescaled to
  // start at 0.
  EXPECT_EQ(geomo_knots(&out_)[0], 0.2);
  for (double u : {0.2, 0.5, 0.9})
    EXPECT_LT(oracle::distance(testcurve::At(out_, u), testcurve::At(orig, u)), 1e-12);
  geomo_free_curve_arrays(&orig);
}

TEST_F(GeomoConcatTest, SegmentsOutOfOrderChainIntoOneCurve) {
  // b runs backwards and comes first; c touches nothing at its turn.
  Segments({Line({0, 0, 0, 1}, {1, 0, 0, 1}, 0, 2), Line({3, 0, 0, 1}, {1, 0, 0, 1}, 0, 6),
            Line({9, 9, 9, 1}, {8, 8, 8, 1})});
  MessageCapture capture;
  ASSERT_EQ(Concatenate(), 1);
  // The index counts from 0, so this is the third line. Leaving it out does not fail the call,
  // which still returns 1.
  EXPECT_TRUE(capture.contains(" curve 2 not used "));
  EXPECT_EQ(geomo_knots(&out_)[0], 0.0);
  EXPECT_EQ(geomo_knots(&out_)[geomo_num_knots(&out_) - 1], 1.0);
  // Knot ranges 2 and 6: the joint at 0.25 (a straight line loses its copies).
  const auto at = testcurve::At(out_, 0.25);
  // The first line takes 2 / (2 + 6) of the range. The second is reversed to start at x = 1, which
  // puts x = 3 at the end.
  EXPECT_NEAR(at[0], 1.0, 1e-9);
  EXPECT_NEAR(testcurve::At(out_, 1.0)[0], 3.0, 1e-12);
}

TEST_F(GeomoConcatTest, JointKnotBeforeRemoval) {
  GeomoCurve a = Line({0, 0, 0, 1}, {1, 0, 0, 1}, 0, 2);
  GeomoCurve b = Make({0, 0, 0, 0, 6, 6, 6, 6}, {{1, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {2, 2, 0, 1}}, 3);
  // The joined curve comes back in a. The first line arrives along x and the second curve leaves
  // along y, so no copy of the joint knot can go without changing the shape.
  geomo_join_bspline_curve(&a, &b, 1, 1e-8);
  // An angle at the joint keeps all three copies of 0.25.
  EXPECT_EQ(testcurve::Knots(a), (Knots{0, 0, 0, 0, 0.25, 0.25, 0.25, 1, 1, 1, 1}));
  geomo_free_curve_arrays(&a);
  geomo_free_curve_arrays(&b);
}

TEST_F(GeomoConcatTest, SegmentChecksAndCollapsedRanges) {
  const double r2 = std::sqrt(0.5);
  // A plain cubic, a rational quadratic and another plain cubic: the second does not match the
  // first, and the third loses its range below.
  Segments({Line({0, 0, 0, 1}, {1, 0, 0, 1}), Make({0, 0, 0, 1, 1, 1}, {{1, 0, 0, 1}, {2, 1, 0, r2}, {3, 0, 0, 1}}, 2, true),
            Line({1, 0, 0, 1}, {2, 0, 0, 1})});
  MessageCapture capture;
  ranges_[4] = 0.7, ranges_[5] = 0.2;  // the third segment's range collapses
  EXPECT_EQ(Concatenate(), 1);
  EXPECT_TRUE(capture.has(4, msg_number(4, MOD_GEOMO, 17)));
  EXPECT_TRUE(capture.has(4, msg_number(4, MOD_GEOMO, 21)));
  EXPECT_EQ(count_, 1);
  // The result ends where the first segment ends, at x = 1, so neither of the other two was joined
  // on.
  EXPECT_NEAR(testcurve::At(out_, 1.0)[0], 1.0, 1e-12);
}

TEST_F(GeomoConcatTest, RationalSegmentsJoinOnTheirCircle) {
  // The square root of 1/2 is the cosine of 45 degrees, the middle weight that makes a quadratic
  // an exact quarter circle.
  const double r2 = std::sqrt(0.5);
  Segments({Make({0, 0, 0, 1, 1, 1}, {{1, 0, 0, 1}, {1, 1, 0, r2}, {0, 1, 0, 1}}, 2, true),
            Make({0, 0, 0, 1, 1, 1}, {{0, 1, 0, 1}, {-1, 1, 0, r2}, {-1, 0, 0, 1}}, 2, true)});
  ASSERT_EQ(Concatenate(), 1);
  EXPECT_EQ(out_.rat, 1);
  for (int s = 0; s <= 20; ++s) {
    // Checking only the radius makes the test independent of where the joint knot falls.
    const auto p = testcurve::At(out_, s / 20.0);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12);
  }
}

TEST_F(GeomoConcatTest, BezierElevationOfAThreeSegmentCubic) {
  GeomoCurve c = Make({0, 1, 2, 3}, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}, {4, -1, 0, 1},
                                     {5, -1, 0, 1}, {6, 0, 0, 1}, {7, 1, 0, 1}, {8, 1, 0, 1}, {9, 0, 0, 1}},
                      3, false, ztBASIS_BEZIER);
  // The same curve as a B-spline: inner breakpoints are repeated 3 times, as often as the degree,
  // so the Bezier control points serve unchanged.
  GeomoCurve orig = Make({0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3}, testcurve::Points(c), 3);
  ModuleScope scope(MOD_GEOMO);
  ASSERT_EQ(geomo_elevate_bezier_degree(&c, 4), 1);
  // Three segments share their end points, so 3 * 3 + 1 = 10 control points become 3 * 4 + 1 = 13.
  EXPECT_EQ(geomo_num_ctls(&c), 13);
  EXPECT_EQ(c.basis.degree, 4);
  GeomoCurve as_bspline = Make({0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3}, testcurve::Points(c), 4);
  for (int s = 0; s <= 30; ++s)
    EXPECT_LT(oracle::distance(testcurve::At(as_bspline, s / 10.0), testcurve::At(orig, s / 10.0)), 1e-12);
  for (auto* x : {&c, &orig, &as_bspline}) geomo_free_curve_arrays(x);
}

TEST_F(GeomoConcatTest, Homogenisation) {
  // A Bezier of 2 breakpoints with one of 4: the first gets its segments split.
  GeomoCurve curves[2] = {
      Make({0, 1}, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}}, 2, false, ztBASIS_BEZIER),
      Make({0, 1, 2, 3}, {{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 0, 1, 1}, {3, 1, 1, 1}, {4, 0, 1, 1}, {5, 1, 1, 1},
                          {6, 0, 1, 1}}, 2, false, ztBASIS_BEZIER)};
  // Taken before the call, which changes the curves in place.
  GeomoCurve before = Make({0, 0, 0, 1, 1, 1}, testcurve::Points(curves[0]), 2);
  ASSERT_EQ(zt_geomo_homogenize_curves(curves, 2), 1);
  EXPECT_EQ(geomo_num_knots(&curves[0]), 4);
  // Matching the other curve's 4 breakpoints takes three quadratic segments, 3 * 2 + 1 = 7 points.
  EXPECT_EQ(geomo_num_ctls(&curves[0]), 7);
  // Still the same parabola, now in three pieces.
  const auto pts = testcurve::Points(curves[0]);
  for (int s = 0; s <= 3; ++s) {
    const auto p = pts[2 * s];
    // Every second control point is a segment end and so lies on the curve. The original x is 2t,
    // so halving x gives back the parameter.
    const double t = p[0] / 2.0;
    EXPECT_NEAR(p[1], testcurve::At(before, t)[1], 1e-12);
  }
  // Different basis types: one curve left, result 0.
  GeomoCurve mixed[2] = {Line({0, 0, 0, 1}, {1, 0, 0, 1}),
                         Make({0, 1}, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}}, 2, false, ztBASIS_BEZIER)};
  MessageCapture capture;
  EXPECT_EQ(zt_geomo_homogenize_curves(mixed, 2), 0);
  EXPECT_TRUE(capture.has(4, msg_number(4, MOD_GEOMO, 20)));
  for (auto* x : {&curves[0], &curves[1], &before, &mixed[0], &mixed[1]}) geomo_free_curve_arrays(x);
}

}  // namespace
