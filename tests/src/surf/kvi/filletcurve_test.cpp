// Fillet and chamfer curves: the corner of two lines, the sides to cut, the
// refused tries and how they move the start values, curves in different
// planes and the inputs left unchanged.
#include <gtest/gtest.h>

#include <cmath>

#include "curvekinds_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kvfilletcrv.h"

namespace {

using kvtest::Line;
using kvtest::Own;
using kvtest::PointAt;
using kvtest::RangeOf;

using CornerCurve = kvtest::KernelBalanced;

// The first line runs into the corner at the origin, the second away from it.
struct Corner {
  KvCVCurve first = Line({-5, 0, 0}, {0, 0, 0});
  KvCVCurve second = Line({0, 0, 0}, {0, 5, 0});
  kvtest::Range r1 = RangeOf(first), r2 = RangeOf(second);
  // Picks in the middle of each line.
  KvCurveTrimPoint Pick1(KvCurveTrimPoint::TrimDirection d = KvCurveTrimPoint::kNoDirection) const {
    return {(r1.lo + r1.hi) / 2, d};
  }
  KvCurveTrimPoint Pick2(KvCurveTrimPoint::TrimDirection d = KvCurveTrimPoint::kNoDirection) const {
    return {(r2.lo + r2.hi) / 2, d};
  }
};

TEST_F(CornerCurve, FilletIsTheQuarterArcAndNamesTheSidesToCut) {
  const Corner c;
  KvCurveTrimPoint trim1, trim2;
  KvCurve* out = nullptr;
  ASSERT_EQ(KvI::CreateFilletCurve(&c.first, &c.second, 1.0, c.Pick1(), c.Pick2(), trim1, trim2, out), KvI::kSuccess);
  const auto fillet = Own(out);
  EXPECT_EQ(fillet->Type(), KvI::kTypeFilletCurve);
  const kvtest::Range r = RangeOf(*fillet);
  kvtest::ExpectNear(PointAt(*fillet, r.lo), {-1, 0, 0}, 1e-6, "start");
  kvtest::ExpectNear(PointAt(*fillet, r.hi), {0, 1, 0}, 1e-6, "end");
  for (int i = 0; i <= 8; ++i)
    EXPECT_NEAR(PointAt(*fillet, r.lo + (r.hi - r.lo) * i / 8).distanceTo({-1, 1, 0}), 1.0, 1e-4) << i;
  EXPECT_EQ(trim1.Direction(), KvCurveTrimPoint::kEndSide);
  EXPECT_EQ(trim2.Direction(), KvCurveTrimPoint::kStartSide);
  kvtest::ExpectNear(PointAt(c.first, trim1.Parameter()), {-1, 0, 0}, 1e-6, "contact on the first");
  kvtest::ExpectNear(PointAt(c.second, trim2.Parameter()), {0, 1, 0}, 1e-6, "contact on the second");
}

TEST_F(CornerCurve, ChamferCutsStraightWithCrossedDistances) {
  const Corner c;
  KvCurveTrimPoint trim1, trim2;
  KvCurve* out = nullptr;
  ASSERT_EQ(KvI::CreateChamferCurve(&c.first, &c.second, 1.0, 2.0, c.Pick1(), c.Pick2(), trim1, trim2, out),
            KvI::kSuccess);
  const auto chamfer = Own(out);
  EXPECT_EQ(chamfer->Type(), KvI::kTypeChamferCurve);
  const kvtest::Range r = RangeOf(*chamfer);
  kvtest::ExpectNear(PointAt(*chamfer, r.lo), {-1, 0, 0}, 1e-6, "start");
  kvtest::ExpectNear(PointAt(*chamfer, r.hi), {0, 2, 0}, 1e-6, "end");
  kvtest::ExpectNear(PointAt(*chamfer, (r.lo + r.hi) / 2), {-0.5, 1, 0}, 1e-6, "straight");
}

TEST_F(CornerCurve, RefusedTriesBuildNothingAndKeepTheParameters) {
  const Corner c;
  const kvtest::CurveState first = kvtest::StateOf(c.first), second = kvtest::StateOf(c.second);
  for (bool chamfer : {false, true}) {
    KvCurveTrimPoint trim1(0.123, KvCurveTrimPoint::kNoDirection), trim2(0.456, KvCurveTrimPoint::kNoDirection);
    KvCurve* out = &const_cast<KvCVCurve&>(c.first);
    const KvCurveTrimPoint pick1 = c.Pick1(KvCurveTrimPoint::kStartSide);
    const KvI::errCode result =
        chamfer ? KvI::CreateChamferCurve(&c.first, &c.second, 1, 1, pick1, c.Pick2(), trim1, trim2, out)
                : KvI::CreateFilletCurve(&c.first, &c.second, 1, pick1, c.Pick2(), trim1, trim2, out);
    EXPECT_EQ(result, KvI::kFailure) << chamfer;
    EXPECT_EQ(out, nullptr) << chamfer;
    EXPECT_EQ(trim1.Parameter(), 0.123) << chamfer;
    EXPECT_EQ(trim2.Parameter(), 0.456) << chamfer;
    EXPECT_EQ(trim1.Direction(), KvCurveTrimPoint::kStartSide) << chamfer;
  }
  EXPECT_EQ(kvtest::StateOf(c.first), first);
  EXPECT_EQ(kvtest::StateOf(c.second), second);
}

TEST_F(CornerCurve, RefusedTriesMoveTheStartValues) {
  // Two crossing lines: the fillet lies in the quadrant of the start values.
  // A first pick that demands the other side of the crossing is refused
  // until its start value has walked past the crossing, a tenth of the
  // range per try: up for the start side, down for the end side.
  const KvCVCurve first = Line({-5, 0, 0}, {5, 0, 0});
  const KvCVCurve second = Line({0, -5, 0}, {0, 5, 0});
  const kvtest::Range r1 = RangeOf(first), r2 = RangeOf(second);
  auto at = [](kvtest::Range const& r, double share) { return r.lo + (r.hi - r.lo) * share; };
  struct Case {
    KvCurveTrimPoint::TrimDirection demand;
    double startShare;  // of the first line's range
    double contactX;
  } cases[] = {{KvCurveTrimPoint::kStartSide, 0.25, 1.0}, {KvCurveTrimPoint::kEndSide, 0.75, -1.0}};
  for (const Case& c : cases) {
    KvCurveTrimPoint trim1, trim2;
    const KvFilletCurve fillet(&first, &second, {at(r1, c.startShare), c.demand},
                               {at(r2, 0.7), KvCurveTrimPoint::kNoDirection}, trim1, trim2, 1.0);
    ASSERT_TRUE(fillet.IsValid()) << c.demand;
    EXPECT_EQ(trim1.Direction(), c.demand);
    kvtest::ExpectNear(PointAt(first, trim1.Parameter()), {c.contactX, 0, 0}, 1e-6, "contact on the first");
    kvtest::ExpectNear(PointAt(second, trim2.Parameter()), {0, 1, 0}, 1e-6, "contact on the second");
  }
  // A radius too large for the lines: the contacts fall outside them, so no
  // side is ever named and nothing is built.
  KvCurveTrimPoint trim1, trim2;
  const KvFilletCurve tooLarge(&first, &second, {at(r1, 0.25), KvCurveTrimPoint::kNoDirection},
                               {at(r2, 0.7), KvCurveTrimPoint::kNoDirection}, trim1, trim2, 100.0);
  EXPECT_FALSE(tooLarge.IsValid());
  EXPECT_EQ(trim1.Direction(), KvCurveTrimPoint::kNoDirection);
  EXPECT_EQ(trim2.Direction(), KvCurveTrimPoint::kNoDirection);
}

TEST_F(CornerCurve, CurvesInDifferentPlanesAndBadInput) {
  const Corner c;
  const KvCVCurve skew = Line({0, 0, 1}, {0, 5, 3});
  const KvCVCurve invalid;
  KvCurveTrimPoint trim1, trim2;
  KvCurve* out = nullptr;
  const long fillets = kernel_test::calls("bs3_curve_fillet_curves");
  EXPECT_EQ(KvI::CreateFilletCurve(&c.first, &skew, 1, c.Pick1(), c.Pick2(), trim1, trim2, out), KvI::kNotCoplanar);
  EXPECT_EQ(KvI::CreateChamferCurve(&c.first, &skew, 1, 1, c.Pick1(), c.Pick2(), trim1, trim2, out), KvI::kNotCoplanar);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(kernel_test::calls("bs3_curve_fillet_curves"), fillets) << "nothing built";
  for (KvCurve const* bad : {static_cast<KvCurve const*>(nullptr), static_cast<KvCurve const*>(&invalid)}) {
    EXPECT_EQ(KvI::CreateFilletCurve(bad, &c.second, 1, c.Pick1(), c.Pick2(), trim1, trim2, out), KvI::kFailure);
    EXPECT_EQ(KvI::CreateChamferCurve(&c.first, bad, 1, 1, c.Pick1(), c.Pick2(), trim1, trim2, out), KvI::kFailure);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(KvFilletCurve(&c.first, bad, c.Pick1(), c.Pick2(), trim1, trim2, 1).IsValid());
  }
}

TEST_F(CornerCurve, NearlyCoplanarInputsStayUnchanged) {
  const KvCVCurve first = Line({-5, 0, 1e-4}, {0, 0, 0});
  const KvCVCurve second = Line({0, 0, 0}, {0, 5, -1e-4});
  const kvtest::CurveState s1 = kvtest::StateOf(first), s2 = kvtest::StateOf(second);
  KvCurveTrimPoint trim1, trim2;
  const kvtest::Range r1 = RangeOf(first), r2 = RangeOf(second);
  const KvFilletCurve fillet(&first, &second, {(r1.lo + r1.hi) / 2, KvCurveTrimPoint::kNoDirection},
                             {(r2.lo + r2.hi) / 2, KvCurveTrimPoint::kNoDirection}, trim1, trim2, 1.0);
  EXPECT_TRUE(fillet.IsValid());
  EXPECT_EQ(kvtest::StateOf(first), s1);
  EXPECT_EQ(kvtest::StateOf(second), s2);
}

}  // namespace
