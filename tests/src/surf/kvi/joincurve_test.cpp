// Joined curves: welding ends that meet with parallel tangents, the
// concatenated control polygons, the blend bridge, a join that closes on
// itself, trimmed inputs and the creation operations.
#include <gtest/gtest.h>

#include "curvekinds_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kernel/bs3_curve.h"

namespace {

using kvtest::Line;
using kvtest::Own;
using kvtest::PointAt;
using kvtest::RangeOf;

using JoinedCurve = kvtest::KernelBalanced;

KvCVCurve Cubic(std::vector<KvControlVertex> const& cvs) {
  return KvCVCurve(static_cast<int>(cvs.size()), cvs.data(), 0);
}

// Every point of `part`, sampled, lies on `whole` (within tol).
void ExpectCovered(KvCurve const& whole, KvCurve const& part, double tol, const char* what) {
  const kvtest::Range r = RangeOf(part);
  // Eleven samples include both ends. The check goes one way only: further pieces of `whole` that
  // are not in `part`, such as a bridge, do not fail it.
  for (int i = 0; i <= 10; ++i) {
    const PzGePoint3d p = PointAt(part, r.lo + (r.hi - r.lo) * i / 10);
    double t = 0.0;
    PzGePoint3d foot;
    whole.InVert(p, t, foot);
    EXPECT_LE(foot.distanceTo(p), tol) << what << " " << i;
  }
}

TEST_F(JoinedCurve, MeetingEndsAreWelded) {
  const KvCVCurve a = Cubic({{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}});
  // At (3,0,0) the first curve arrives along (1,-1,0) and the second leaves along (1,-1,0), so the
  // ends meet with parallel tangents and can be welded without a bridge.
  const KvCVCurve b = Cubic({{3, 0, 0, 1}, {4, -1, 0, 1}, {5, -1, 0, 1}, {6, 0, 0, 1}});
  const kvtest::Range ra = RangeOf(a), rb = RangeOf(b);
  KvCurve* out = nullptr;
  // The two parameters choose which ends are joined: the high end of a and the low end of b.
  ASSERT_EQ(KvI::CreateJoinedCurve(&a, &b, ra.hi, rb.lo, 0, out), KvI::kSuccess);
  const auto joined = Own(out);
  EXPECT_EQ(joined->Type(), KvI::kTypeCVCurve);
  // 4 + 4 - 1 vertices joined; the joint's triple knot is then lowered.
  EXPECT_EQ(joined->AllNumberOfCV(), 6);
  // Taking one of the three joint knots away also takes one vertex, from 7 to 6, and leaves a
  // double knot at the joint.
  EXPECT_EQ(joined->HighestKnotMultiplicity(), 2);
  ExpectCovered(*joined, a, 1e-6, "first");
  ExpectCovered(*joined, b, 1e-6, "second");
  EXPECT_EQ(joined->IsClosed(), 0);

  // Both starts joined: the first is reversed, then welded.
  const KvCVCurve c = Cubic({{0, 0, 0, 1}, {-1, -1, 0, 1}, {-2, -1, 0, 1}, {-3, 0, 0, 1}});
  // Both curves leave the origin, c along (-1,-1,0) and a along (1,1,0). Once c is reversed it
  // arrives along (1,1,0), so the weld again gives six vertices and the result runs from x = -3 to
  // x = 3.
  ASSERT_EQ(KvI::CreateJoinedCurve(&c, &a, RangeOf(c).lo, ra.lo, 0, out), KvI::kSuccess);
  const auto back = Own(out);
  EXPECT_EQ(back->AllNumberOfCV(), 6);
  const kvtest::Range rj = RangeOf(*back);
  kvtest::ExpectNear(PointAt(*back, rj.lo), {-3, 0, 0}, 1e-9, "starts at the first's far end");
  kvtest::ExpectNear(PointAt(*back, rj.hi), {3, 0, 0}, 1e-9, "ends at the second's far end");
  ExpectCovered(*back, c, 1e-6, "reversed first");
}

TEST_F(JoinedCurve, CornersMergeOrBridge) {
  const KvCVCurve a = Line({0, 0, 0}, {1, 0, 0});
  const KvCVCurve corner = Cubic({{1, 0, 0, 1}, {1, 1, 0, 1}, {1, 2, 0, 1}, {2, 3, 0, 1}});
  KvCurve* out = nullptr;
  // The line arrives along x and the corner curve leaves along y, so the tangents are not
  // parallel. With 1 as the fifth argument the control polygons are concatenated and no bridge is
  // made.
  ASSERT_EQ(KvI::CreateJoinedCurve(&a, &corner, RangeOf(a).hi, RangeOf(corner).lo, 1, out), KvI::kSuccess);
  const auto merged = Own(out);
  // The result takes the higher degree of the two inputs. Its 2 + 4 - 1 = 5 vertices need 5 + 3 +
  // 1 = 9 knots, which leaves a single inner knot at 0.5.
  EXPECT_EQ(merged->Degree(), 3);
  EXPECT_EQ(merged->AllNumberOfCV(), 5) << "the shared vertex once";
  const std::vector<double> knots = kvtest::KnotsOf(*merged);
  const std::vector<double> uniform = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  // The sizes must agree before the loop indexes both lists.
  ASSERT_EQ(knots.size(), uniform.size());
  for (std::size_t i = 0; i < knots.size(); ++i) EXPECT_NEAR(knots[i], uniform[i], 1e-12) << i;
  const std::vector<PzGePoint3d> polygon = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {2, 3, 0}};
  for (int i = 0; i < 5; ++i) kvtest::ExpectNear(merged->AllControlVertex(i).Point(), polygon[i], 1e-12);

  const KvCVCurve far = Line({11, 0, 0}, {12, 0, 0});
  ASSERT_EQ(KvI::CreateJoinedCurve(&a, &far, RangeOf(a).hi, RangeOf(far).lo, 0, out), KvI::kSuccess);
  const auto bridged = Own(out);
  ExpectCovered(*bridged, a, 1e-6, "first");
  ExpectCovered(*bridged, far, 1e-6, "second");
  // The gap runs from x = 1 to x = 11, so its middle is x = 6. The bound of 0.5 is wide because
  // the middle parameter need not fall exactly on the middle of the gap.
  kvtest::ExpectNear(PointAt(*bridged, (RangeOf(*bridged).lo + RangeOf(*bridged).hi) / 2), {6, 0, 0}, 0.5,
                     "the bridge between");
}

TEST_F(JoinedCurve, JoinClosingOnItselfIsMarkedInTheKernelOnly) {
  const KvCVCurve q = kvtest::MakeQ();
  const kvtest::Range r = RangeOf(q);
  KvCurve *first = nullptr, *second = nullptr;
  ASSERT_EQ(KvI::CreateCurvesFromBreak(&q, (r.lo + r.hi) / 2, first, second), KvI::kSuccess);
  const auto a = Own(first), b = Own(second);
  // Bridge the far ends back: the result starts and ends at the break.
  KvCurve* out = nullptr;
  // The joined ends are the start of a and the end of b. The result runs back along a from the
  // break, over the bridge, and back along b to the break.
  ASSERT_EQ(KvI::CreateJoinedCurve(a.get(), b.get(), RangeOf(*a).lo, RangeOf(*b).hi, 0, out), KvI::kSuccess);
  const auto loop = Own(out);
  EXPECT_TRUE(bs3_curve_closed(loop->GetBs3Curve()));
  EXPECT_TRUE(bs3_curve_periodic(loop->GetBs3Curve())) << "both ends leave the break along one tangent";
  // The kernel curve is closed and periodic while the object's own flags stay 0, so the two must
  // not be used in place of each other.
  EXPECT_EQ(loop->IsClosed(), 0);
  EXPECT_EQ(kvtest::FlagReader::Periodic(*loop), 0);
}

TEST_F(JoinedCurve, ShortFormCountsEndsUpToOneApartAsMeeting) {
  const KvCVCurve a = Line({0, 0, 0}, {1, 0, 0});
  // The gap is 0.9, below the short form's limit of 1. Welding moves both ends to their mean, (1 +
  // 1.9) / 2 = 1.45, so the result no longer keeps the original end points.
  const KvCVCurve b = Line({1.9, 0, 0}, {3, 0, 0});
  KvCurve* out = nullptr;
  ASSERT_EQ(KvI::CreateJoinedCurve(&a, &b, RangeOf(a).hi, RangeOf(b).lo, 0, out), KvI::kSuccess);
  const auto welded = Own(out);
  EXPECT_EQ(welded->AllNumberOfCV(), 3) << "welded at the mean vertex";
  kvtest::ExpectNear(welded->AllControlVertex(1).Point(), {1.45, 0, 0}, 1e-12);
  // The long form is given a tolerance of 0.5, which the gap of 0.9 exceeds, so the same ends are
  // bridged.
  ASSERT_EQ(KvI::CreateJoinedCurve(&a, &b, RangeOf(a).hi, RangeOf(b).lo, 0, 0.5, 1, 1, out), KvI::kSuccess);
  EXPECT_GT(Own(out)->AllNumberOfCV(), 3) << "bridged at a tighter tolerance";
}

TEST_F(JoinedCurve, TrimmedInputsJoinWithTheirKeptPart) {
  const KvCVCurve a = Line({0, 0, 0}, {4, 0, 0});
  const kvtest::Range ra = RangeOf(a);
  KvTrimmedCurve trimmed(a);
  // The trim sits a quarter along the line, at x = 1, and removes the end side, which leaves the
  // piece from x = 0 to x = 1.
  trimmed.AddATrimPoint({ra.lo + (ra.hi - ra.lo) * 0.25, KvCurveTrimPoint::kEndSide});
  const KvCVCurve b = Line({1, 0, 0}, {1, 1, 0});
  KvCurve* out = nullptr;
  // ra.hi lies in the part trimmed away, yet it still selects the high end: the join uses the kept
  // end at (1,0,0), where b starts.
  ASSERT_EQ(KvI::CreateJoinedCurve(&trimmed, &b, ra.hi, RangeOf(b).lo, 1, out), KvI::kSuccess);
  const auto joined = Own(out);
  kvtest::ExpectNear(PointAt(*joined, RangeOf(*joined).lo), {0, 0, 0}, 1e-9, "start");
  EXPECT_EQ(joined->AllNumberOfCV(), 3) << "the kept part's end shared with the second";
}

TEST_F(JoinedCurve, BadInputAndRefusedConnections) {
  const KvCVCurve a = Line({0, 0, 0}, {1, 0, 0});
  const KvCVCurve b = Line({1, 0, 0}, {2, 0, 0});
  const KvCVCurve invalid;
  KvCurve* out = nullptr;
  // Null and a default-constructed curve are tried in both positions, once with each value of the
  // join flag, and must leave out null.
  for (KvCurve const* bad : {static_cast<KvCurve const*>(nullptr), static_cast<KvCurve const*>(&invalid)}) {
    EXPECT_EQ(KvI::CreateJoinedCurve(bad, &a, 0, 0, 0, out), KvI::kFailure);
    EXPECT_EQ(KvI::CreateJoinedCurve(&a, bad, 0, 0, 1, out), KvI::kFailure);
    EXPECT_EQ(out, nullptr);
  }
  // These two lines meet in one direction and would otherwise be welded, so the failure comes from
  // the refused connection alone.
  kernel_test::fail_next("bs3_curve_connect");
  EXPECT_EQ(KvI::CreateJoinedCurve(&a, &b, RangeOf(a).hi, RangeOf(b).lo, 0, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
