#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "curve_fixtures.h"
#include "kernel/testing.h"
#include "kvlock.h"

namespace {

using kvtest::LineSpline;
using kvtest::Spline;
using kvtest::TestCurve;

// y = x^2 - 1 over x in [-2, 2] (parameter x), crossing the x axis at -1 and 1.
bs3_curve Parabola() {
  return Spline(2, {{-2, 3, 0}, {0, -5, 0}, {2, 3, 0}}, {-2, -2, -2, 2, 2, 2});
}

bs3_curve Segment(position a, position b) { return Spline(1, {a, b}, {0, 0, 1, 1}); }

// A curve whose whole-length queries throw once it has answered `before`
// of them: a kernel error or a plain exception, from the same place.
class ThrowingCurve : public TestCurve {
 public:
  ThrowingCurve(bs3_curve c, int before, bool kernelError)
      : TestCurve(c), before_(before), kernelError_(kernelError) {}
  using TestCurve::ArcLength;
  KvI::errCode ArcLength(double& length) const override {
    if (calls_++ == before_) {
      if (kernelError_) throw acis_exception(KERNEL_NO_SOLUTION);
      throw std::runtime_error("not the kernel");
    }
    return TestCurve::ArcLength(length);
  }

 private:
  int before_;
  bool kernelError_;
  mutable int calls_ = 0;
};

TEST(CurveIntersection, NearestCrossingAndItsSide) {
  TestCurve parabola(Parabola());
  TestCurve axis(Segment({-3, 0, 0}, {3, 0, 0}));
  const double saved = resabs;
  KvCurveTrimPoint out1, out2;
  EXPECT_EQ(parabola.CurveCurveIntersect(&axis, KvCurveTrimPoint(0.9, KvCurveTrimPoint::kNoDirection),
                                         KvCurveTrimPoint(0.6, KvCurveTrimPoint::kStartSide), out1, out2),
            KvI::kSuccess);
  EXPECT_NEAR(out1.Parameter(), 1.0, 1e-6) << "the crossing near the given parameters";
  EXPECT_NEAR(out2.Parameter(), 4.0 / 6.0, 1e-6);
  EXPECT_EQ(out1.Direction(), KvCurveTrimPoint::kEndSide) << "above the near parameter";
  EXPECT_EQ(out2.Direction(), KvCurveTrimPoint::kStartSide) << "the near point's own";
  EXPECT_EQ(resabs, saved);

  // A near point with direction 0 exactly at the crossing gets side 2.
  const KvCurveTrimPoint nearAxis(1.0 / 3, KvCurveTrimPoint::kNoDirection);
  EXPECT_EQ(parabola.CurveCurveIntersect(&axis, KvCurveTrimPoint(-0.9, KvCurveTrimPoint::kNoDirection), nearAxis,
                                         out1, out2),
            KvI::kSuccess);
  EXPECT_NEAR(out1.Parameter(), -1.0, 1e-6);
  const double crossing = out1.Parameter();
  EXPECT_EQ(parabola.CurveCurveIntersect(&axis, KvCurveTrimPoint(crossing, KvCurveTrimPoint::kNoDirection), nearAxis,
                                         out1, out2),
            KvI::kSuccess);
  EXPECT_EQ(out1.Parameter(), crossing);
  EXPECT_EQ(out1.Direction(), KvCurveTrimPoint::kEndSide);
}

TEST(CurveIntersection, NoCrossingLeavesTheOutputs) {
  TestCurve parabola(Parabola());
  TestCurve far(Segment({-3, 5, 0}, {3, 5, 0}));
  // The narrow curve's range [-0.5, 0.5] holds neither crossing.
  TestCurve narrow(Parabola());
  narrow.NarrowRange(-0.5, 0.5);
  TestCurve axis(Segment({-3, 0, 0}, {3, 0, 0}));
  const std::pair<KvCurve const*, KvCurve const*> pairs[] = {{&parabola, &far}, {&narrow, &axis}};
  for (const auto& [a, b] : pairs) {
    KvCurveTrimPoint out1(7.0, KvCurveTrimPoint::kStartSide), out2(8.0, KvCurveTrimPoint::kEndSide);
    EXPECT_EQ(a->CurveCurveIntersect(b, KvCurveTrimPoint(), KvCurveTrimPoint(), out1, out2), KvI::kNoIntersection);
    EXPECT_EQ(out1.Parameter(), 7.0);
    EXPECT_EQ(out1.Direction(), KvCurveTrimPoint::kStartSide);
    EXPECT_EQ(out2.Parameter(), 8.0);
  }
}

TEST(CurveIntersection, ToleranceIsRestoredOnEveryPath) {
  TestCurve axis(Segment({-3, 0, 0}, {3, 0, 0}));
  const double saved = resabs;
  const long entities = kernel_test::live_entities();
  // The third whole length is taken after the tolerance was changed.
  for (bool kernelError : {true, false}) {
    {
      ThrowingCurve parabola(Parabola(), 1, kernelError);
      KvCurveTrimPoint out1, out2;
      if (kernelError) {
        EXPECT_EQ(parabola.CurveCurveIntersect(&axis, out1, out2, out1, out2), KvI::kNoIntersection)
            << "the block ends with the result it held";
      } else {
        EXPECT_THROW(parabola.CurveCurveIntersect(&axis, out1, out2, out1, out2), std::runtime_error);
      }
      EXPECT_EQ(resabs, saved);
      EXPECT_EQ(KvKernelLockHeld(), 0);
    }
    EXPECT_EQ(kernel_test::live_entities(), entities) << "the edge copies were deleted";
  }
}

TEST(CurveRayHit, RadiiWidenThenTheFallbackAnswers) {
  kernel_test::reset();
  // A segment of extent 10 along x; a ray far above it along x misses every test.
  TestCurve segment(Segment({0, 0, 0}, {10, 0, 0}));
  double t = -1;
  PzGePoint3d hit;
  EXPECT_EQ(segment.RayHitTest(PzGeRay3d({-5, 50, 0}, PzGeVector3d(1, 0, 0)), t, hit), KvI::kSuccess);
  const std::vector<double> radii = kernel_test::ray_radii();
  const double expected[] = {0.4, 0.5, 10.0 / 15, 1.0, 2.0, 0.4};
  ASSERT_EQ(radii.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(radii[i], expected[i], 1e-6) << i;  // the box holds a margin
  // The fallback: the curve point nearest the ray's line (all of it is).
  EXPECT_NEAR(hit.y, 0.0, 1e-9);
  EXPECT_GE(t, 0.0);
  EXPECT_LE(t, 1.0);
  EXPECT_EQ(kernel_test::query_block_leaks(), 0);
}

TEST(CurveRayHit, ARayThroughTheCurveHitsIt) {
  TestCurve line(LineSpline());
  double t = -1;
  PzGePoint3d hit;
  EXPECT_EQ(line.RayHitTest(PzGeRay3d({1.5, 0, 5}, PzGeVector3d(0, 0, -2)), t, hit), KvI::kSuccess);
  EXPECT_NEAR(t, 0.75, 1e-6);
  EXPECT_NEAR(hit.x, 1.5, 1e-6);
  EXPECT_NEAR(hit.z, 0.0, 1e-9);
}

TEST(CurveRayHit, TheFallbackFindsTheNearestPointOfASkewRay) {
  TestCurve line(LineSpline());
  double t = -1;
  PzGePoint3d hit;
  // Passing 3 above the line at x = 0.5, crossing it in direction y: no
  // kernel test reaches it.
  EXPECT_EQ(line.RayHitTest(PzGeRay3d({0.5, -4, 3}, PzGeVector3d(0, 1, 0)), t, hit), KvI::kSuccess);
  EXPECT_NEAR(hit.x, 0.5, 0.05);
  EXPECT_NEAR(hit.y, 0.0, 1e-9);
}

}  // namespace
