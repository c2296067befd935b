// Curves fed parameters, rays and matrices that are not usable numbers, and
// their own geometry handed back to them: a clear code and nothing lost.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curve_fixtures.h"
#include "kvcurverayhitvj.h"
#include "pzge/linear.h"
#include "pzge/matrix3d.h"

namespace {

using kvtest::LineSpline;
using kvtest::Spline;
using kvtest::TestCurve;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CurveBadInput, ParametersThatAreNotFiniteAreNeverAnsweredAsSuccess) {
  TestCurve line(LineSpline());
  // NaN needs its own turn beside the infinities: every ordered comparison with it is false, so a
  // check written as "below the start or above the end" would let it through.
  for (double t : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(line.ParameterIsInRange(t), 0) << t;
    PzGePoint3d p;
    PzGeVector3d d1, d2, curvature;
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(line.Evaluate(t, p), KvI::kUVParameterOutOfRange) << t;
    EXPECT_EQ(line.Evaluate(t, p, d1), KvI::kUVParameterOutOfRange) << t;
    EXPECT_EQ(line.Evaluate(t, p, d1, d2), KvI::kUVParameterOutOfRange) << t;
    EXPECT_EQ(line.Evaluate(t, x, y, z), KvI::kUVParameterOutOfRange) << t;
    EXPECT_EQ(line.EvaluateCurvature(t, curvature), KvI::kUVParameterOutOfRange) << t;
    KvCurveEndId end;
    EXPECT_EQ(line.WhichEnd(t, end), KvI::kParameterOutOfRange) << t;
    EXPECT_EQ(end.CurveEndType(), KvCurveEndId::kNoEnd);

    // The preset 7.0 shows which outputs a failure writes. ArcLength must reset its result to 0,
    // whichever of its two bounds is bad, while PointAlong further down must leave its own alone.
    double length = 7.0;
    EXPECT_EQ(line.ArcLength(t, 0.5, length), KvI::kFailure) << t;
    EXPECT_EQ(length, 0.0);
    length = 7.0;
    EXPECT_EQ(line.ArcLength(0.5, t, length), KvI::kFailure) << t;
    EXPECT_EQ(length, 0.0);
    double along = 7.0;
    EXPECT_EQ(line.PointAlong(t, along), KvI::kFailure) << t;
    EXPECT_EQ(along, 7.0) << "no parameter for a length that is not finite";
  }
  // The curve itself is untouched and still answers.
  double length = 0.0;
  // This overload measures the whole curve: the line runs from x = 0 to x = 2, hence 2.
  EXPECT_EQ(line.ArcLength(length), KvI::kSuccess);
  EXPECT_NEAR(length, 2.0, 1e-9);
}

TEST(CurveBadInput, IntersectionNearAParameterThatIsNotFiniteIsRefused) {
  // y = x^2 - 1 and the x axis cross at x = -1 and x = 1.
  TestCurve parabola(Spline(2, {{-2, 3, 0}, {0, -5, 0}, {2, 3, 0}}, {-2, -2, -2, 2, 2, 2}));
  // x goes from -3 to 3 over parameters 0 to 1, so the crossings lie at 1/3 and 2/3 here, and at
  // -1 and 1 on the parabola. Since the curves do meet, a failure below can only come from the bad
  // starting parameter.
  TestCurve axis(Spline(1, {{-3, 0, 0}, {3, 0, 0}}, {0, 0, 1, 1}));
  // resabs is a global kernel tolerance. A refusal that left it altered would affect later kernel
  // calls, so it is compared after each case.
  const double saved = resabs;
  const struct {
    double near1, near2;
  } cases[] = {{kNaN, 0.5}, {0.9, kNaN}, {kInf, 0.5}, {0.9, -kInf}};
  for (const auto& c : cases) {
    // -5 and -6 lie outside both curves' ranges and differ from each other, so neither can be
    // mistaken for an answer or for the other output.
    KvCurveTrimPoint out1(-5.0, KvCurveTrimPoint::kStartSide), out2(-6.0, KvCurveTrimPoint::kStartSide);
    EXPECT_EQ(parabola.CurveCurveIntersect(&axis, KvCurveTrimPoint(c.near1, KvCurveTrimPoint::kNoDirection),
                                           KvCurveTrimPoint(c.near2, KvCurveTrimPoint::kNoDirection), out1, out2),
              KvI::kFailure)
        << c.near1 << " " << c.near2;
    EXPECT_EQ(out1.Parameter(), -5.0);
    EXPECT_EQ(out2.Parameter(), -6.0);
    EXPECT_EQ(resabs, saved);
  }
}

TEST(CurveBadInput, PickRaysThatPointNowhereAreRefused) {
  TestCurve line(LineSpline());
  // Each row spoils one part of a ray that would otherwise meet the line: from (1, -4, 0) along +y
  // it reaches (1, 0, 0). The last row is finite throughout but has a direction of zero length.
  const struct {
    PzGePoint3d origin;
    PzGeVector3d direction;
  } cases[] = {
      {{kNaN, -4, 0}, {0, 1, 0}},
      {{1, -kInf, 0}, {0, 1, 0}},
      {{1, -4, 0}, {0, kNaN, 0}},
      {{1, -4, 0}, {0, kInf, 0}},
      {{1, -4, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const PzGeRay3d pick(c.origin, c.direction);
    double t = 7.0;
    PzGePoint3d hit(7, 7, 7);
    EXPECT_EQ(line.RayHitTest(pick, t, hit), KvI::kFailure) << c.origin.x << " " << c.direction.y;
    // The fallback is called directly as well, since it has to refuse such rays by itself and
    // leave t and hit as they were.
    EXPECT_EQ(CurveRayHitTestVj(line, pick, t, hit), KvI::kFailure);
    EXPECT_EQ(t, 7.0);
    EXPECT_EQ(hit.x, 7.0);
  }
  // A usable ray still picks, through the kernel and through the fallback.
  const PzGeRay3d down({1, 0, 5}, PzGeVector3d(0, 0, -1));
  // The line covers x = 0 to 2 over parameters 0 to 1, so a ray down through x = 1 hits at t =
  // 0.5.
  double t = 0.0;
  PzGePoint3d hit;
  EXPECT_EQ(line.RayHitTest(down, t, hit), KvI::kSuccess);
  EXPECT_NEAR(t, 0.5, 1e-6);
  EXPECT_EQ(CurveRayHitTestVj(line, down, t, hit), KvI::kSuccess);
  EXPECT_NEAR(hit.x, 1.0, 1e-6);

  // A default curve has no geometry. The ray is the one that just succeeded, so the failure is due
  // to the curve.
  KvCurve none;
  EXPECT_EQ(CurveRayHitTestVj(none, down, t, hit), KvI::kFailure);
}

TEST(CurveBadInput, MatricesThatBreakOrCollapseTheCurveLeaveItUnchanged) {
  auto withEntry = [](int row, int col, double value) {
    PzGeMatrix3d m = PzGeMatrix3d::kIdentity;
    m(row, col) = value;
    return m;
  };
  // The translation stays while the diagonal becomes zero, so every point would land on (1, 2, 3).
  // All entries are finite, which means that a check for NaN and infinity alone would accept this
  // matrix.
  PzGeMatrix3d zeroBlock = PzGeMatrix3d::translation({1, 2, 3});
  for (int i = 0; i < 3; ++i) zeroBlock(i, i) = 0.0;
  const PzGeMatrix3d cases[] = {
      withEntry(0, 0, kNaN), withEntry(1, 2, kInf), withEntry(2, 3, -kInf), withEntry(3, 3, kNaN),
      withEntry(3, 3, 0.0),  // scales the curve down to a point
      zeroBlock,             // maps the curve onto one point
  };
  for (PzGeMatrix3d const& m : cases) {
    // A new line for each matrix, so that damage from one case cannot show up in the next.
    TestCurve line(LineSpline());
    EXPECT_EQ(line.TransformBy(m), KvI::kFailure);
    PzGePoint3d first, last;
    line.FirstPoint(first);
    line.LastPoint(last);
    EXPECT_EQ(first.x, 0.0);
    EXPECT_NEAR(last.x, 2.0, 1e-12);
    EXPECT_EQ(last.y, 0.0);
  }
  // A singular but not collapsing matrix (a projection onto a plane) is applied.
  TestCurve line(LineSpline());
  // Zeroing the y scale makes the determinant zero, yet the line lies along x and keeps its
  // length. Refusing every singular matrix would therefore be too strict.
  EXPECT_EQ(line.TransformBy(withEntry(1, 1, 0.0)), KvI::kSuccess);
}

TEST(CurveBadInput, ItsOwnBSplineCanBeInstalledAgain) {
  // A double interior knot, which regularising spreads: the B-spline the
  // curve hands out is replaced while the body that owns it goes.
  for (bool regularize : {true, false}) {
    TestCurve curve(Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}},
                           {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
    // The handle still belongs to the curve, so SetFromBs3Curve must take what it needs from it
    // before the old body is released. After the call own may be dangling and is not used again.
    bs3_curve own = curve.GetBs3Curve();
    EXPECT_TRUE(curve.SetFromBs3Curve(own, regularize)) << regularize;
    ASSERT_TRUE(curve.IsValid());
    PzGePoint3d first, last;
    curve.FirstPoint(first);
    curve.LastPoint(last);
    // The end knots are fourfold on a cubic, so the curve starts and ends on its outer control
    // points, (0, 0, 0) and (5, 1, 0). Spreading the inner double knot must not move them, so both
    // modes expect the same ends.
    EXPECT_EQ(first.x, 0.0);
    EXPECT_NEAR(last.x, 5.0, 1e-12);
    EXPECT_NEAR(last.y, 1.0, 1e-12);
  }
}

TEST(CurveBadInput, CoplanarWithAMissingCurveChangesNothing) {
  // The z values alternate between 0.0001 and 0.0002, so the points are slightly off a common
  // plane z = constant. Any flattening to one height would change the exact 0.0002 read back at
  // the end.
  TestCurve a(Spline(3, {{0, 0, 0.0001}, {1, 0, 0.0002}, {2, 1, 0.0001}, {3, 1, 0.0002}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(MakeCurvesCoplanar(&a, nullptr), 0);
  EXPECT_EQ(MakeCurvesCoplanar(nullptr, &a), 0);
  EXPECT_EQ(MakeCurvesCoplanar(nullptr, nullptr), 0);
  EXPECT_EQ(a.AllControlVertex(1).Point().z, 0.0002);
}

}  // namespace
