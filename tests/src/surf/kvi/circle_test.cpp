// Circles and ellipses: flags and kernel marks of full turns and arcs, the
// arc carried through transformation, copies and assignment, the empty
// factory circle and the control-vertex copy of a circle.
#include <gtest/gtest.h>

#include <numbers>

#include "curvekinds_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvcircle.h"

namespace {

using kvtest::Own;
using kvtest::PointAt;
using kvtest::RangeOf;

using CircleCurve = kvtest::KernelBalanced;

constexpr double kPi = std::numbers::pi;

// Every circle built here has its centre at (1, 2, 3) and radius 2. The tests below repeat these
// as literals: the distance 2.0 from {1, 2, 3}, and the centre {2, 2, 3} after a shift by one in
// x. Change them together.
KvCircle UnitCircle(PzGeVector3d const& normal, PzGeVector3d const& ref, double start, double end) {
  return KvCircle({1, 2, 3}, normal, ref, 2.0, start, end);
}

TEST_F(CircleCurve, FullTurnsAreClosedAndPeriodicArcsAreOpen) {
  struct Case {
    const char* what;
    PzGeVector3d normal, ref;
    double start, end;
    // One number serves both kinds of check: IsClosed and Periodic must equal it exactly, while
    // the kernel marks are only compared as true or false. The row ending at 6.283185307 falls
    // about 1.8e-10 short of 2 * kPi and still expects 1, so closedness has to be decided with a
    // tolerance. The tilted row starts at 0.5, so it is the sweep that counts and not the angles
    // themselves.
    int flags;
  } cases[] = {
      {"full turn, z", {0, 0, 1}, {1, 0, 0}, 0.0, 2 * kPi, 1},
      {"full turn, tilted", {1, 1, 1}, {1, -1, 0}, 0.5, 0.5 + 2 * kPi, 1},
      {"the default end angle", {0, 0, 1}, {1, 0, 0}, 0.0, 6.283185307, 1},
      {"quarter arc", {0, 0, 1}, {1, 0, 0}, 0.0, kPi / 2, 0},
      {"three quarters, x", {1, 0, 0}, {0, 1, 0}, kPi / 4, 7 * kPi / 4, 0},
  };
  for (const Case& c : cases) {
    const KvCircle circle = UnitCircle(c.normal, c.ref, c.start, c.end);
    ASSERT_TRUE(circle.IsValid()) << c.what;
    EXPECT_EQ(circle.IsClosed(), c.flags) << c.what;
    EXPECT_EQ(kvtest::FlagReader::Periodic(circle), c.flags) << c.what;
    bs3_curve bs = circle.GetBs3Curve();
    EXPECT_EQ(bs3_curve_closed(bs) != 0, c.flags == 1) << c.what;
    EXPECT_EQ(bs3_curve_periodic(bs) != 0, c.flags == 1) << c.what;
    // The samples are placed by the range the curve reports, so nothing here assumes that curve
    // parameters equal arc angles.
    const kvtest::Range r = RangeOf(circle);
    kvtest::ExpectNear(PointAt(circle, r.lo), circle.GetArc().startPoint(), resabs, c.what);
    kvtest::ExpectNear(PointAt(circle, r.hi), circle.GetArc().endPoint(), resabs, c.what);
    // Installing the arc spreads its double knots, which moves it by less
    // than resfit.
    for (int i = 0; i <= 8; ++i)
      EXPECT_NEAR(PointAt(circle, r.lo + (r.hi - r.lo) * i / 8).distanceTo({1, 2, 3}), 2.0, resfit) << c.what;
  }
}

TEST_F(CircleCurve, ArcFollowsTransformationAndCopiesOwnTheirArc) {
  KvCircle circle = UnitCircle({0, 0, 1}, {1, 0, 0}, 0.0, kPi / 2);
  // Read before the transformation, as the reference for the moved curve: the arc starts at centre
  // plus radius times ref, (3, 2, 3), and must end up at (4, 2, 3).
  const PzGePoint3d first = PointAt(circle, RangeOf(circle).lo);
  const PzGeMatrix3d shift = PzGeMatrix3d::translation({1, 0, 0});
  EXPECT_EQ(circle.TransformBy(shift), KvI::kSuccess);
  kvtest::ExpectNear(PointAt(circle, RangeOf(circle).lo), first + PzGeVector3d(1, 0, 0), 1e-9, "curve moved");
  // The spline and the analytic arc are separate representations of one shape. Both are checked
  // because a transformation that moved just one of them would leave the other check passing.
  kvtest::ExpectNear(circle.GetArc().center(), {2, 2, 3}, 1e-12, "arc moved");

  const std::unique_ptr<KvObject> copied(circle.Copy());
  // Cast gives a second pointer to the same object; copied remains the owner.
  KvCircle* copy = KvCircle::Cast(copied.get());
  ASSERT_NE(copy, nullptr);
  // The copy is shifted a second time, so its centre goes from x = 2 to 3. If the two objects
  // shared one arc, the source would read 3 as well.
  copy->TransformBy(shift);
  kvtest::ExpectNear(circle.GetArc().center(), {2, 2, 3}, 1e-12, "source arc after moving the copy");
  kvtest::ExpectNear(copy->GetArc().center(), {3, 2, 3}, 1e-12, "copy's arc");

  KvCircle assigned;
  assigned = circle;
  kvtest::ExpectNear(assigned.GetArc().center(), {2, 2, 3}, 1e-12, "assigned");
  EXPECT_NE(&assigned.GetArc(), &circle.GetArc());
  const kvtest::CurveState before = kvtest::StateOf(assigned);
  // Self-assignment must not release the arc or the curve before reading them. The state is
  // captured first, so that any loss shows in the comparison.
  assigned = *&assigned;
  EXPECT_EQ(kvtest::StateOf(assigned), before);
  kvtest::ExpectNear(assigned.GetArc().center(), {2, 2, 3}, 1e-12, "self-assigned");

  KvEllipse ellipse({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 1.0, 0.0, kPi);
  // Copied before the move, so its centre has to stay at the origin. The moved ellipse starts at
  // its major radius along x, 3, plus the shift of 1, which gives (4, 0, 0).
  const KvEllipse ellipseCopy(ellipse);
  ellipse.TransformBy(shift);
  kvtest::ExpectNear(ellipseCopy.GetArc().center(), {0, 0, 0}, 1e-12, "ellipse copy");
  kvtest::ExpectNear(PointAt(ellipse, RangeOf(ellipse).lo), {4, 0, 0}, 1e-9, "moved ellipse");
}

TEST_F(CircleCurve, FactoryCircleIsEmpty) {
  const std::unique_ptr<KvObject> made(KvI::Factory(KvI::kTypeCircle));
  KvCircle* circle = KvCircle::Cast(made.get());
  ASSERT_NE(circle, nullptr);
  EXPECT_FALSE(circle->IsValid());
  // An empty circle still answers GetArc, with the radius of a default arc. Comparing with a fresh
  // PzGeCircArc3d avoids fixing that default here.
  EXPECT_EQ(circle->GetArc().radius(), PzGeCircArc3d().radius());
  EXPECT_EQ(KvI::Factory(KvI::kTypeEllipse), nullptr);
}

TEST_F(CircleCurve, ControlVertexCopyIsACubicFit) {
  const KvCircle circle = UnitCircle({0, 0, 1}, {1, 0, 0}, 0.0, 2 * kPi);
  const KvCVCurve copy(static_cast<KvCurve const*>(&circle));
  ASSERT_TRUE(copy.IsValid());
  EXPECT_EQ(copy.Degree(), 3);
  // A cubic keeps a continuous first derivative across a double knot, but a triple one would allow
  // a corner.
  EXPECT_LE(copy.HighestKnotMultiplicity(), 2) << "multiple knots merged";
  const kvtest::Range r = RangeOf(copy);
  // The copy is an approximation, so the 41 samples may miss the radius by 0.005 * 4.0 = 0.02, one
  // percent of 2.
  for (int i = 0; i <= 40; ++i)
    EXPECT_NEAR(PointAt(copy, r.lo + (r.hi - r.lo) * i / 40).distanceTo({1, 2, 3}), 2.0, 0.005 * 4.0) << i;
}

TEST_F(CircleCurve, CreationOperations) {
  KvCurve* out = nullptr;
  ASSERT_EQ(KvI::CreateCircle({0, 0, 0}, 1.5, out), KvI::kSuccess);
  const auto circle = Own(out);
  EXPECT_EQ(circle->Type(), KvI::kTypeCircle);
  // The overload without angles ends at exactly this rounded value, not at 2 * kPi, and the curve
  // must still count as closed and periodic.
  EXPECT_EQ(KvCircle::Cast(circle.get())->GetArc().endAng(), 6.283185307);
  EXPECT_EQ(circle->IsClosed(), 1);
  EXPECT_EQ(kvtest::FlagReader::Periodic(*circle), 1);

  ASSERT_EQ(KvI::CreateCircle({0, 0, 0}, 1.5, {0, 1, 0}, {0, 0, 1}, 0.0, kPi, out), KvI::kSuccess);
  const auto arc = Own(out);
  EXPECT_EQ(KvCircle::Cast(arc.get())->GetArc().radius(), 1.5);
  EXPECT_EQ(arc->IsClosed(), 0);

  ASSERT_EQ(KvI::CreateEllipseCurve({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 1.0, 0.0, 2 * kPi, out), KvI::kSuccess);
  const auto ellipse = Own(out);
  EXPECT_EQ(ellipse->Type(), KvI::kTypeEllipse);
  EXPECT_EQ(ellipse->IsClosed(), 1);
  EXPECT_EQ(kvtest::FlagReader::Periodic(*ellipse), 1);

  // A construction the kernel refuses is deleted.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  // Until this call out still holds the ellipse's address, so the null afterwards proves that a
  // failed creation clears its output.
  EXPECT_EQ(KvI::CreateCircle({0, 0, 0}, 1.0, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
