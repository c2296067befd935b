// Offset curves: the oriented plane normal, a circle's offset, a corner
// rounded by an arc, the corner evaluator's length, the flags of a closed
// source, and the sources and kernel refusals that give no offset.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "curvekinds_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kvcircle.h"
#include "kvoffsetcrv.h"

namespace {

using kvtest::Own;
using kvtest::PointAt;
using kvtest::Polyline;
using kvtest::RangeOf;

using OffsetCurve = kvtest::KernelBalanced;

// The largest distance from `point` to the curve, sampled at n + 1 points.
double FarthestFrom(KvCurve const& c, PzGePoint3d const& point, double& nearest, int n = 64) {
  const kvtest::Range r = RangeOf(c);
  double farthest = 0.0;
  nearest = 1e300;
  for (int i = 0; i <= n; ++i) {
    const double d = PointAt(c, r.lo + (r.hi - r.lo) * i / n).distanceTo(point);
    farthest = std::max(farthest, d);
    nearest = std::min(nearest, d);
  }
  return farthest;
}

TEST_F(OffsetCurve, PositiveDistanceGoesToTheSideOfZCrossT) {
  // The polygon's normal comes out -Z (clockwise) and is turned to +Z: the
  // first stretch, along +X, moves towards +Y.
  const KvControlVertex cvs[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, -1, 0, 1}, {3, -1, 0, 1}};
  const KvCVCurve wave(4, cvs, 0);
  ASSERT_LT(wave.AveragePlaneNormal().z, 0.0);
  const ProceeduralOffsetCurve evaluator(&wave, 0.5);
  PzGePoint3d p;
  evaluator.Evaluate(RangeOf(wave).lo, p);
  kvtest::ExpectNear(p, {0, 0.5, 0}, 1e-9, "offset start");
  KvCurve* out = nullptr;
  ASSERT_EQ(KvI::CreateOffsetCurve(&wave, 0.5, out), KvI::kSuccess);
  const auto offset = Own(out);
  EXPECT_EQ(offset->Type(), KvI::kTypeOffsetCurve);
  kvtest::ExpectNear(PointAt(*offset, RangeOf(*offset).lo), {0, 0.5, 0}, 1e-3, "fitted start");
}

TEST_F(OffsetCurve, CircleOffsetIsAConcentricCircle) {
  const KvCircle circle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 2.0, 0.0, 2 * std::numbers::pi);
  const KvOffsetCurve offset(&circle, 1.0);
  ASSERT_TRUE(offset.IsValid());
  double nearest = 0.0;
  const double farthest = FarthestFrom(offset, {0, 0, 0}, nearest);
  const double tolerance = 0.1;  // 0.001 of the circle's length, at most 0.1
  const double radius = farthest > 2.0 ? 3.0 : 1.0;
  EXPECT_NEAR(farthest, radius, tolerance);
  EXPECT_NEAR(nearest, radius, tolerance);
  EXPECT_EQ(offset.IsClosed(), 1);
}

TEST_F(OffsetCurve, CornerIsRoundedAboutTheCornerPoint) {
  // Along +X to (2, 0), then along +Y: the outer side is -Y / +X, where
  // N x T points for a negative distance (N = +Z).
  const KvCVCurve corner = Polyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  const KvOffsetCurve offset(&corner, -0.5);
  ASSERT_TRUE(offset.IsValid());
  const kvtest::Range r = RangeOf(offset);
  kvtest::ExpectNear(PointAt(offset, r.lo), {0, -0.5, 0}, 1e-3, "start");
  kvtest::ExpectNear(PointAt(offset, r.hi), {2.5, 2, 0}, 1e-3, "end");
  int onArc = 0;
  for (int i = 0; i <= 200; ++i) {
    const PzGePoint3d p = PointAt(offset, r.lo + (r.hi - r.lo) * i / 200);
    if (p.x > 2.0 + 1e-3 && p.y < -1e-3) {
      EXPECT_NEAR(p.distanceTo({2, 0, 0}), 0.5, 2e-3) << i;
      ++onArc;
    } else if (p.x <= 2.0 + 1e-3) {
      EXPECT_NEAR(p.y, -0.5, 1e-3) << "first stretch " << i;
    } else {
      EXPECT_NEAR(p.x, 2.5, 1e-3) << "second stretch " << i;
    }
  }
  EXPECT_GT(onArc, 0);
}

TEST_F(OffsetCurve, CornerEvaluatorLength) {
  const KvCVCurve corner = Polyline({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}});
  Tab<double> corners;
  corner.TangentDiscontinuities(corners);
  ASSERT_EQ(corners.count(), 1);
  for (double d : {0.5, 2.0, -0.5}) {
    const ProceeduralOffsetBlendCurve round(&corner, corners[0], d);
    double length = 0.0;
    EXPECT_EQ(round.ArcLength(length), KvI::kSuccess);
    EXPECT_EQ(length, d * 3.1415926535);
    for (double s : {0.0, 0.3, 1.0}) {
      PzGePoint3d p;
      round.Evaluate(s, p);
      EXPECT_NEAR(p.distanceTo({2, 0, 0}), std::fabs(d), 1e-12) << s;
    }
  }
}

TEST_F(OffsetCurve, ClosedSourceLendsItsFlags) {
  const KvCVCurve loop = kvtest::MakeQ(1);
  ASSERT_EQ(loop.IsClosed(), 1);
  const KvOffsetCurve offset(&loop, 0.1);
  ASSERT_TRUE(offset.IsValid());
  EXPECT_EQ(offset.IsClosed(), 1);
  EXPECT_EQ(kvtest::FlagReader::Periodic(offset), kvtest::FlagReader::Periodic(loop));
}

TEST_F(OffsetCurve, NoOffset) {
  const KvCVCurve straight = kvtest::Line({0, 0, 0}, {3, 0, 0});
  const KvCVCurve corner = Polyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  const KvCVCurve invalid;
  KvCurve* out = nullptr;
  EXPECT_EQ(KvI::CreateOffsetCurve(&straight, 1.0, out), KvI::kFailure) << "no plane";
  EXPECT_EQ(KvI::CreateOffsetCurve(nullptr, 1.0, out), KvI::kFailure);
  EXPECT_EQ(KvI::CreateOffsetCurve(&invalid, 1.0, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  kernel_test::fail_next("bs3_curve_connect");
  EXPECT_EQ(KvI::CreateOffsetCurve(&corner, 0.5, out), KvI::kFailure) << "a refused connection";
  EXPECT_EQ(out, nullptr);
}

}  // namespace
