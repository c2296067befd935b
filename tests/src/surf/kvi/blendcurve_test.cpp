// Blend curves: the ends chosen by parameters and by end ids, tensions,
// coincident ends, trimmed inputs and the creation operations.
#include <gtest/gtest.h>

#include "curvekinds_fixtures.h"
#include "kvblendcrv.h"

namespace {

using kvtest::DerivativeAt;
using kvtest::Line;
using kvtest::Own;
using kvtest::PointAt;

using BlendCurve = kvtest::KernelBalanced;

KvCurveEndId EndId(KvCurveEndId::EndType type) {
  KvCurveEndId id;
  id.SetCurveEndType(type);
  return id;
}

TEST_F(BlendCurve, EndsAndDerivatives) {
  const KvCVCurve a = Line({0, 0, 0}, {1, 0, 0});  // over [0, 1]
  const KvCVCurve b = Line({3, 0, 0}, {4, 0, 0});
  const kvtest::Range ra = kvtest::RangeOf(a), rb = kvtest::RangeOf(b);
  const KvCurveEndId start = EndId(KvCurveEndId::kStart), end = EndId(KvCurveEndId::kEnd),
                     none = EndId(KvCurveEndId::kNoEnd);
  // Each end derivative is the tension times the distance between the ends, along the direction in
  // which the blend leaves or enters the curve. From x = 1 to x = 3 that is 1 * 2 = 2. Leaving the
  // first curve at its start means going backwards, hence -3 over a gap of 3, and entering the
  // second at its end gives -3 as well.
  struct Case {
    const char* what;
    KvBlendCurve blend;
    PzGePoint3d p0, p1;
    PzGeVector3d d0, d1;
  } cases[] = {
      {"end to start, tensions 1",
       KvBlendCurve(&a, &b, ra.hi, rb.lo, 1, 1),
       {1, 0, 0},
       {3, 0, 0},
       {2, 0, 0},
       {2, 0, 0}},
      {"tensions 0", KvBlendCurve(&a, &b, ra.hi, rb.lo, 0, 0), {1, 0, 0}, {3, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"from the first's start", KvBlendCurve(&a, &b, ra.lo, rb.lo, 1, 1), {0, 0, 0}, {3, 0, 0}, {-3, 0, 0}, {3, 0, 0}},
      {"halfway picks the end",
       KvBlendCurve(&a, &b, (ra.lo + ra.hi) / 2, rb.lo, 1, 1),
       {1, 0, 0},
       {3, 0, 0},
       {2, 0, 0},
       {2, 0, 0}},
      {"end ids", KvBlendCurve(&a, &b, end, start, 1, 1), {1, 0, 0}, {3, 0, 0}, {2, 0, 0}, {2, 0, 0}},
      {"end id 0 is the end", KvBlendCurve(&a, &b, none, end, 1, 1), {1, 0, 0}, {4, 0, 0}, {3, 0, 0}, {-3, 0, 0}},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.blend.IsValid()) << c.what;
    // The blend has its own range of exactly 0 to 1, whatever the ranges of its inputs.
    const kvtest::Range r = kvtest::RangeOf(c.blend);
    EXPECT_EQ(r.lo, 0.0) << c.what;
    EXPECT_EQ(r.hi, 1.0) << c.what;
    kvtest::ExpectNear(PointAt(c.blend, 0), c.p0, 1e-9, c.what);
    kvtest::ExpectNear(PointAt(c.blend, 1), c.p1, 1e-9, c.what);
    // Installing the cubic pulls coincident control points a few resfit
    // apart, which gives zero derivatives a trace of length.
    kvtest::ExpectNear(DerivativeAt(c.blend, 0), c.d0, 1e-3, c.what);
    kvtest::ExpectNear(DerivativeAt(c.blend, 1), c.d1, 1e-3, c.what);
  }
  // Coincident ends make a blend of zero length, of which the kernel makes
  // no edge.
  EXPECT_FALSE(KvBlendCurve(&a, &a, ra.hi, ra.hi, 1, 1).IsValid());
  // Halfway, a cubic with these end values is at (p0 + p1) / 2 + (d0 - d1) / 8. Equal end
  // derivatives cancel, so both blends pass (1 + 3) / 2 = 2, whatever the tension.
  kvtest::ExpectNear(PointAt(cases[0].blend, 0.5), {2, 0, 0}, 1e-9, "uniform segment");
  kvtest::ExpectNear(PointAt(cases[1].blend, 0.5), {2, 0, 0}, 1e-9, "zero tensions");
}

TEST_F(BlendCurve, TrimmedInputBlendsFromItsKeptPart) {
  const KvCVCurve a = Line({0, 0, 0}, {1, 0, 0});
  const kvtest::Range ra = kvtest::RangeOf(a);
  KvTrimmedCurve trimmed(a);
  // This cuts away the upper half, leaving x from 0 to 0.5. The parameter ra.hi used below lies in
  // the removed part and must resolve to the kept end at 0.5, not to the end of the base curve.
  trimmed.AddATrimPoint({ra.lo + (ra.hi - ra.lo) * 0.5, KvCurveTrimPoint::kEndSide});
  const KvCVCurve b = Line({3, 0, 0}, {4, 0, 0});
  const KvBlendCurve blend(&trimmed, &b, ra.hi, kvtest::RangeOf(b).lo, 1, 1);
  kvtest::ExpectNear(PointAt(blend, 0), {0.5, 0, 0}, 1e-9, "kept end");
}

TEST_F(BlendCurve, CreationOperations) {
  const KvCVCurve a = Line({0, 0, 0}, {1, 0, 0});
  const KvCVCurve invalid;
  const KvCurveEndId end = EndId(KvCurveEndId::kEnd);
  KvCurve* out = nullptr;
  // Both inputs may be the same curve as long as the ends differ: 0.0 picks its start and 1.0 its
  // end, one unit apart.
  ASSERT_EQ(KvI::CreateBlendCurve(&a, &a, 0.0, 1.0, 1, 1, out), KvI::kSuccess);
  EXPECT_EQ(Own(out)->Type(), KvI::kTypeBlendCurve);
  EXPECT_EQ(KvI::CreateBlendCurve(&a, &a, end, end, 1, 1, out), KvI::kFailure) << "coincident ends";
  // A failing creation clears the out pointer, so a caller cannot mistake an earlier result for a
  // new one.
  EXPECT_EQ(out, nullptr);
  // A null and an invalid curve are refused alike, tried as first input in the parameter form and
  // as second in the end id form.
  for (KvCurve const* bad : {static_cast<KvCurve const*>(nullptr), static_cast<KvCurve const*>(&invalid)}) {
    EXPECT_EQ(KvI::CreateBlendCurve(bad, &a, 0.0, 1.0, 1, 1, out), KvI::kFailure);
    EXPECT_EQ(KvI::CreateBlendCurve(&a, bad, end, end, 1, 1, out), KvI::kFailure);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(KvBlendCurve(bad, &a, 0.0, 1.0, 1, 1).IsValid());
  }
}

}  // namespace
