// Fit-point curves: interpolation, closure by meeting ends or on request,
// equal neighbours, coincident points, parameters about a chosen point, and
// the creation operations.
#include <gtest/gtest.h>

#include <initializer_list>

#include "curvekinds_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kernel/memory.h"
#include "kvfitpntcrv.h"

namespace {

using kvtest::Own;
using kvtest::PointAt;
using kvtest::RangeOf;
using kvtest::UnitTangentAt;

using FitPointCurve = kvtest::KernelBalanced;

// Points are appended in list order with repeats kept, so a test can pass equal neighbours or a
// last point that returns to the first.
PzArray<PzGePoint3d> Points(std::initializer_list<PzGePoint3d> list) {
  PzArray<PzGePoint3d> a;
  for (PzGePoint3d const& p : list) a.append(p);
  return a;
}

// The parameter of the curve point nearest to p.
double ParameterOf(KvCurve const& c, PzGePoint3d const& p) {
  double t = 0.0;
  PzGePoint3d foot;
  // InVert gives back both the parameter and the nearest point. Callers here evaluate at the
  // parameter themselves, so the foot is dropped.
  c.InVert(p, t, foot);
  return t;
}

TEST_F(FitPointCurve, ClosureByMeetingEndsOrOnRequest) {
  const PzArray<PzGePoint3d> loop = Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
  // The shared tangent is the normalized sum of the first and last chord directions: (1, 0, 0)
  // plus (-0.7071, -0.7071, 0) is (0.2929, -0.7071, 0), of length 0.7654, which gives (0.3827,
  // -0.9239, 0).
  const PzGeVector3d common(0.38268343, -0.92387953, 0);
  const KvFitPntCurve automatic(loop);
  ASSERT_TRUE(automatic.IsValid());
  EXPECT_EQ(automatic.IsClosed(), 1);
  EXPECT_EQ(kvtest::FlagReader::Periodic(automatic), 1);
  const kvtest::Range r = RangeOf(automatic);
  kvtest::ExpectNear(UnitTangentAt(automatic, r.lo), common, 1e-6, "start tangent");
  kvtest::ExpectNear(UnitTangentAt(automatic, r.hi), common, 1e-6, "end tangent");
  for (int k = 0; k < 4; ++k) kvtest::ExpectNear(PointAt(automatic, ParameterOf(automatic, loop[k])), loop[k], 1e-9);

  // The same points with an explicit 0 stay open although the ends meet, so the request wins over
  // the meeting ends.
  const KvFitPntCurve open(loop, 0);
  ASSERT_TRUE(open.IsValid());
  EXPECT_EQ(open.IsClosed(), 0);
  const kvtest::Range ro = RangeOf(open);
  // A free start must not pick up the shared tangent of the closed form; a difference above 0.1
  // tells the two apart.
  EXPECT_GT((UnitTangentAt(open, ro.lo) - common).length(), 0.1) << "free start";
  for (double t : {ro.lo, ro.hi}) {
    PzGePoint3d p;
    PzGeVector3d d1, d2;
    open.Evaluate(t, p, d1, d2);
    EXPECT_LT(d2.length(), 1e-6) << "a free end has no curvature, at " << t;
  }

  // Here the ends do not meet, so closing on request replaces (2,1,0) by (0,0,0) and the curve
  // runs out through (1,0,0) and back.
  const KvFitPntCurve forced(Points({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}), 1);
  ASSERT_TRUE(forced.IsValid());
  EXPECT_EQ(forced.IsClosed(), 1);
  const kvtest::Range rf = RangeOf(forced);
  kvtest::ExpectNear(PointAt(forced, rf.hi), {0, 0, 0}, 1e-9, "last point replaced by the first");
  EXPECT_GT(PointAt(forced, rf.lo + (rf.hi - rf.lo) * 0.5).distanceTo({2, 1, 0}), 0.1) << "(2,1,0) dropped";
}

TEST_F(FitPointCurve, ParametersFromChords) {
  // Equal neighbours: 100 knot tolerances apart.
  const KvFitPntCurve twice(Points({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}}));
  ASSERT_TRUE(twice.IsValid());
  std::vector<double> knots = kvtest::KnotsOf(twice);
  // Removing repeats leaves one knot per distinct parameter, so knots[1] and knots[2] belong to
  // the two equal points. std::unique drops adjacent repeats only, which is enough because knots
  // never decrease.
  knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
  ASSERT_GE(knots.size(), 4u);
  EXPECT_GT(knots[2] - knots[1], 0.0);
  EXPECT_LT(knots[2] - knots[1], 1e-3) << "the doubled point spans almost nothing";

  // About point 2 of five points 1 apart on a line.
  const PzArray<PzGePoint3d> row = Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  // The chosen point gets parameter 0 and the whole curve spans 1. Four chords of length 1 take
  // 0.25 each, so point 0 lies two chords back at -0.5 and point 4 at 0.5.
  const KvFitPntCurve anchored(2, row);
  ASSERT_TRUE(anchored.IsValid());
  const double expected[] = {-0.5, -0.25, 0.0, 0.25, 0.5};
  for (int k = 0; k < 5; ++k) kvtest::ExpectNear(PointAt(anchored, expected[k]), row[k], 1e-9, "anchored");
  // Valid indices for five points run from 0 to 4; these two lie just outside either end.
  for (int bad : {-1, 5}) EXPECT_FALSE(KvFitPntCurve(bad, row).IsValid()) << bad;
}

TEST_F(FitPointCurve, CoincidentPointsAndAddFitPoint) {
  const PzArray<PzGePoint3d> same = Points({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  EXPECT_FALSE(KvFitPntCurve(same).IsValid());
  EXPECT_FALSE(KvFitPntCurve(same, 1).IsValid());
  // The anchored form makes its segment of zero length, of which the kernel
  // makes no edge.
  const long edges = kernel_test::calls("api_mk_ed_bs3_curve");
  EXPECT_FALSE(KvFitPntCurve(0, same).IsValid());
  // Exactly one more call shows that the edge was tried and refused, not that the points were
  // turned down beforehand.
  EXPECT_EQ(kernel_test::calls("api_mk_ed_bs3_curve"), edges + 1);
  EXPECT_FALSE(KvFitPntCurve(Points({{1, 1, 1}})).IsValid());

  KvFitPntCurve curve(Points({{0, 0, 0}, {1, 2, 0}, {3, 1, 0}}));
  const kvtest::CurveState before = kvtest::StateOf(curve);
  // Success does not mean that a point was added: the state taken before the call must equal the
  // state after it.
  EXPECT_EQ(curve.AddFitPoint({9, 9, 9}), KvI::kSuccess);
  EXPECT_EQ(kvtest::StateOf(curve), before);
}

TEST_F(FitPointCurve, CreationOperations) {
  KvCurve* out = nullptr;
  const PzArray<PzGePoint3d> one = Points({{0, 0, 0}});
  // A single point is reported by its own error code, with or without a closure flag, and out
  // stays null.
  EXPECT_EQ(KvI::CreateCurveFromFitPoints(one, out), KvI::kTooFewFitPoints);
  EXPECT_EQ(KvI::CreateCurveFromFitPoints(one, 1, out), KvI::kTooFewFitPoints);
  EXPECT_EQ(out, nullptr);
  const PzArray<PzGePoint3d> same = Points({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  // Three points are enough by count, so coincident ones give the general failure instead of the
  // too-few code.
  EXPECT_EQ(KvI::CreateCurveFromFitPoints(same, out), KvI::kFailure);
  EXPECT_EQ(KvI::CreateCurveFromFitPoints(same, 0, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(KvI::CreateCurveFromFitPoints(Points({{0, 0, 0}, {1, 2, 0}}), out), KvI::kSuccess);
  EXPECT_EQ(Own(out)->Type(), KvI::kTypeFitPntCurve);
  ASSERT_EQ(KvI::CreateCurveFromFitPoints(Points({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}), 1, out), KvI::kSuccess);
  EXPECT_EQ(Own(out)->IsClosed(), 1);
  const std::unique_ptr<KvObject> empty(KvI::Factory(KvI::kTypeFitPntCurve));
  // The factory's curve has the right type but no fit points yet, so the cast succeeds while
  // IsValid is false.
  ASSERT_NE(KvFitPntCurve::Cast(empty.get()), nullptr);
  EXPECT_FALSE(KvFitPntCurve::Cast(empty.get())->IsValid());
}

}  // namespace
