/*
 * Checks point, range, inversion, length and tangent queries of curves against values that can be
 * worked out by hand, then two adapters that answer the same queries for a parameter-space curve
 * on a plane and for an ordinary curve. Tests compare return codes together with output arguments,
 * because several outputs are written even when the code reports a failure. Two splines recur: a
 * line with x = 2t on [0, 1], and a straight Bezier of length 3 on [0, 2] whose uneven speed keeps
 * parameter and arc length apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "curve_fixtures.h"
#include "kernel/bs2_curve.h"
#include "kernel/curve.h"
#include "kernel/testing.h"
#include "kvproceedural.h"

namespace {

using kvtest::BezierSpline;
using kvtest::LineSpline;
using kvtest::Spline;
using kvtest::TestCurve;

TEST(CurveEvaluation, RangeTestIsWidenedByResabs) {
  TestCurve line(LineSpline());
  const double r = resabs;
  // The cases lie half a resabs and two resabs beyond both ends of [0, 1], so they bracket the
  // tolerance: -0.5 * r still passes, -2 * r does not.
  struct Case {
    double t;
    KvI::errCode code;
  } cases[] = {{-0.5 * r, KvI::kSuccess}, {1 + 0.5 * r, KvI::kSuccess}, {-2 * r, KvI::kUVParameterOutOfRange},
               {1 + 2 * r, KvI::kUVParameterOutOfRange}, {0.5, KvI::kSuccess}};
  for (const Case& c : cases) {
    // Starting at 9 exposes a call that leaves its outputs alone. Outside the range the line is
    // simply continued, so x = 2t still holds there.
    PzGePoint3d p(9, 9, 9);
    PzGeVector3d d1, d2;
    double x = 9, y = 9, z = 9;
    EXPECT_EQ(line.ParameterIsInRange(c.t), c.code == KvI::kSuccess ? 1 : 0) << c.t;
    EXPECT_EQ(line.Evaluate(c.t, p), c.code) << c.t;
    EXPECT_NEAR(p.x, 2 * c.t, 1e-12) << "written also out of range";
    EXPECT_EQ(line.Evaluate(c.t, p, d1, d2), c.code);
    EXPECT_NEAR(d1.x, 2.0, 1e-9);
    EXPECT_EQ(line.Evaluate(c.t, x, y, z), c.code);
    EXPECT_NEAR(x, 2 * c.t, 1e-12);
    EXPECT_EQ(y, 0.0);
  }
}

TEST(CurveEvaluation, EndsAndMiddle) {
  TestCurve bezier(BezierSpline());
  PzGePoint3d p;
  EXPECT_EQ(bezier.MidPoint(p), KvI::kSuccess);
  EXPECT_NEAR(p.x, 0.4875, 1e-12) << "the mid parameter, not the middle by length";
  bezier.FirstPoint(p);
  EXPECT_EQ(p.x, 0.0);
  bezier.LastPoint(p);
  EXPECT_NEAR(p.x, 3.0, 1e-12);
  // Nearness goes by parameter, and the tie at the middle counts as the start. By length, 1.01
  // would still belong to the start, as x(1) is just 0.4875 of 3.
  EXPECT_EQ(bezier.PointNearestToStart(1.0), 1);
  EXPECT_EQ(bezier.PointNearestToStart(1.01), 0);

  // B runs slowly at first: its arc-length middle lies at u with x(u) = 1.5.
  double middle = 0.0;
  bezier.PointAlong(1.5, middle);
  // WhichEnd splits by arc length instead, so the answer flips at middle, where 1.5 of the length
  // 3 has been covered, and not at parameter 1.
  struct Case {
    double t;
    KvI::errCode code;
    KvCurveEndId::EndType end;
  } cases[] = {{0.0, KvI::kSuccess, KvCurveEndId::kStart},  {2.0, KvI::kSuccess, KvCurveEndId::kEnd},
               {middle + 1e-6, KvI::kSuccess, KvCurveEndId::kEnd}, {middle - 1e-6, KvI::kSuccess, KvCurveEndId::kStart},
               {2.1, KvI::kParameterOutOfRange, KvCurveEndId::kNoEnd}};
  for (const Case& c : cases) {
    KvCurveEndId id;
    // Preset to kEnd so that the out-of-range case has to overwrite it with kNoEnd.
    id.SetCurveEndType(KvCurveEndId::kEnd);
    EXPECT_EQ(bezier.WhichEnd(c.t, id), c.code) << c.t;
    EXPECT_EQ(id.CurveEndType(), c.end) << c.t;
  }
  PzGeVector3d curvature;
  EXPECT_EQ(bezier.EvaluateCurvature(1.0, curvature), KvI::kSuccess);
  EXPECT_NEAR(curvature.length(), 0.0, 1e-9) << "a straight curve";
}

TEST(CurveInversion, FeetAndCodes) {
  TestCurve line(LineSpline());
  double t = 0.0;
  PzGePoint3d foot;
  EXPECT_EQ(line.InVert({0.5, 0, 0}, t, foot), KvI::kSuccess);
  EXPECT_NEAR(t, 0.25, 1e-9);
  EXPECT_NEAR(foot.x, 0.5, 1e-9);
  // The foot is (1.5, 0, 0), so t = 1.5 / 2 = 0.75; lying 0.2 off the curve is no failure.
  EXPECT_EQ(line.InVert({1.5, 0.2, 0}, t, foot, 0.7), KvI::kSuccess);
  EXPECT_NEAR(t, 0.75, 1e-9);
  // Beyond the end the foot is the end point, not perpendicular: 36.
  EXPECT_EQ(line.InVert({3, 1, 0}, t, foot), KvI::kInversionFailed);
  EXPECT_NEAR(t, 1.0, 1e-9);
  EXPECT_NEAR(foot.x, 2.0, 1e-9);
}

TEST(CurveLength, ArcLengthsAndPointAlong) {
  TestCurve bezier(BezierSpline());
  double whole = 0, ab = 0, ba = 0, none = 1;
  bezier.ArcLength(whole);
  EXPECT_NEAR(whole, 3.0, 1e-9);
  bezier.ArcLength(0.3, 1.2, ab);
  bezier.ArcLength(1.2, 0.3, ba);
  EXPECT_EQ(ab, ba);
  EXPECT_GT(ab, 0.0);
  // Equal parameters must write 0 over the initial 1.
  bezier.ArcLength(0.8, 0.8, none);
  EXPECT_EQ(none, 0.0);
  double t = -1;
  EXPECT_EQ(bezier.PointAlong(0.0, t), KvI::kSuccess);
  EXPECT_NEAR(t, 0.0, 1e-9);
  bezier.PointAlong(whole, t);
  EXPECT_NEAR(t, 2.0, 1e-7);
}

TEST(CurveTangentPoints, ArrayIsEmptiedAlsoOnFailure) {
  TestCurve line(LineSpline());
  PzArray<PzGePoint3d> out;
  // A leftover point shows whether the failing call empties the array. The line runs along x and
  // never points at (1, 1, 0), so no tangent exists.
  out.append(PzGePoint3d(1, 1, 1));
  EXPECT_EQ(line.FindTangentPoints({1, 1, 0}, {0, 0, 1}, out), KvI::kFailure);
  EXPECT_EQ(out.logical_length(), 0);
  // Seen from above, the tangent lines of a circle through (2, 0, 0) touch
  // it twice.
  const double w = std::sqrt(0.5);
  TestCurve circle(Spline(2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}},
                          {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, {1, w, 1, w, 1, w, 1, w, 1}));
  EXPECT_EQ(circle.FindTangentPoints({2, 0, 0}, {0, 0, 1}, out), KvI::kSuccess);
  ASSERT_EQ(out.logical_length(), 2);
  // Both touch points have x = radius² / distance = 1 / 2 and differ in y, so their order does not
  // matter.
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(out[i].x, 0.5, 1e-6);
}

// A line of speed 2 in the parameter space of the plane z = 0.
TEST(EvaluatorAdapters, CurveOnAPlaneHasAUnitTangent) {
  const position pts[] = {{0, 0, 0}, {2, 0, 0}};
  const double knots[] = {0, 0, 1, 1};
  bs2_curve pc = bs2_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, resfit, 4, knots, 1e-10);
  plane xy(position(0, 0, 0), unit_vector(0, 0, 1));
  ProceeduralCurveOnSurface lifted(pc, &xy);
  double a = 0, b = 0, length = 0;
  EXPECT_EQ(lifted.ParameterRange(a, b), KvI::kSuccess);
  EXPECT_EQ(b, 1.0);
  PzGePoint3d p;
  PzGeVector3d tangent;
  EXPECT_EQ(lifted.Evaluate(0.5, p, tangent), KvI::kSuccess);
  EXPECT_NEAR(tangent.length(), 1.0, 1e-12) << "speed 2, unit tangent";
  EXPECT_NEAR((p - PzGePoint3d(0, 0, 0)).length(), 1.0, 1e-12);
  // Length uses the true speed: 2 over a range of 1 gives 2, although Evaluate hands out a unit
  // tangent.
  lifted.ArcLength(length);
  EXPECT_NEAR(length, 2.0, 1e-12);
  bs2_curve_delete(pc);
}

TEST(EvaluatorAdapters, KvCurveAdapterAnswersAsTheCurve) {
  TestCurve bezier(BezierSpline());
  ProceeduralKvCurve adapter(&bezier);
  double a1 = 0, b1 = 0, a2 = 0, b2 = 0, l1 = 0, l2 = 0;
  EXPECT_EQ(adapter.ParameterRange(a1, b1), bezier.ParameterRange(a2, b2));
  EXPECT_EQ(b1, b2);
  PzGePoint3d p1, p2;
  PzGeVector3d d1, d2;
  EXPECT_EQ(adapter.Evaluate(3.0, p1, d1), KvI::kUVParameterOutOfRange) << "the curve's code";
  bezier.Evaluate(3.0, p2, d2);
  EXPECT_EQ(p1.x, p2.x);
  EXPECT_EQ(d1.x, d2.x);
  EXPECT_EQ(adapter.Evaluate(1.0, p1), KvI::kSuccess);
  adapter.ArcLength(l1);
  bezier.ArcLength(l2);
  EXPECT_EQ(l1, l2);
  // A default-constructed curve has nothing to evaluate, and the adapter passes that on as a
  // failure code.
  KvCurve none;
  ProceeduralKvCurve empty(&none);
  EXPECT_EQ(empty.Evaluate(0.0, p1), KvI::kFailure);
}

}  // namespace
