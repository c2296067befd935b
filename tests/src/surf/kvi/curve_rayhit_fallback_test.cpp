// The sampling fallback of the curve pick test: its sample count follows the
// curve's length and stays bounded whatever length the curve reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curve_fixtures.h"
#include "kvcurverayhitvj.h"
#include "pzge/linear.h"

namespace {
using kvtest::LineSpline;
using kvtest::TestCurve;

// L, answering a chosen arc length and counting its point evaluations.
class MeasuredCurve : public TestCurve {
 public:
  explicit MeasuredCurve(double reported) : TestCurve(LineSpline()), reported_(reported) {}
  using TestCurve::ArcLength;
  KvI::errCode ArcLength(double& length) const override {
    length = reported_;
    return KvI::kSuccess;
  }
  using TestCurve::Evaluate;
  KvI::errCode Evaluate(double t, PzGePoint3d& point) const override {
    ++evaluations;
    return TestCurve::Evaluate(t, point);
  }
  mutable int evaluations = 0;

 private:
  double reported_;
};

TEST(CurveRayHitFallback, SampleCountFollowsTheLengthAndStaysBounded) {
  const struct {
    double length;
    int samples;
  } cases[] = {
      {2.0, 101},                                     // short curves take the minimum
      {600.0, 200},                                   // a third of the length
      {std::numeric_limits<double>::quiet_NaN(), 101},  // no usable length: the minimum
      {-5.0, 101},
      {1e12, 1000000},                                // past the cap
  };
  for (const auto& c : cases) {
    MeasuredCurve curve(c.length);
    double t = -1;
    PzGePoint3d hit;
    EXPECT_EQ(CurveRayHitTestVj(curve, PzGeRay3d({1, -4, 3}, PzGeVector3d(0, 1, 0)), t, hit), KvI::kSuccess);
    EXPECT_EQ(curve.evaluations, c.samples + 1) << c.length;  // and the curve's mid point
  }
}

}  // namespace
