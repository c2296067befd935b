/*
 * Checks the tangent, partial, twist and length defaults that the evaluator base classes build
 * from a derived class's parameter range and point evaluation. The two local evaluators supply
 * just those functions, for shapes whose derivatives are known exactly, and record how they are
 * called. The tests compare the results with the exact values and, for curves, the sampled
 * parameters with the expected difference rule. Ranges that are empty or not finite must give
 * kFailure and zero vectors where a derivative is asked for. The last test pins the virtual table
 * layout of both interfaces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "curve_fixtures.h"
#include "kvproceedural.h"

namespace {

// A curve evaluator that records the parameters its point Evaluate is asked
// for; the point is o + t d (or, with a circle, the unit half circle).
class RecordingCurve : public KvProceeduralCurve {
 public:
  RecordingCurve(double lo, double hi, bool circle = false) : lo_(lo), hi_(hi), circle_(circle) {}
  using KvProceeduralCurve::Evaluate;
  KvI::errCode ParameterRange(double& s, double& e) const override {
    s = lo_;
    e = hi_;
    return KvI::kSuccess;
  }
  KvI::errCode Evaluate(double t, PzGePoint3d& p) const override {
    asked.push_back(t);
    p = circle_ ? PzGePoint3d(std::cos(t), std::sin(t), 0.0) : PzGePoint3d(1.0 + 2.0 * t, -t, 0.5 * t);
    return KvI::kSuccess;
  }
  // Evaluate is const, so the log has to be mutable. It keeps the order of the calls, which tells
  // one difference rule from another.
  mutable std::vector<double> asked;

 private:
  double lo_, hi_;
  bool circle_;
};

TEST(ProceeduralCurveDefaults, TangentRuleDependsOnWhereTLies) {
  // The step h is 0.00001 and the lists are in calling order. Away from the ends the rule samples
  // t - h and t + h, then t for the point. Within one step of an end it samples t and then one and
  // two steps inwards, so no sample leaves [0, 1]. At t = 0.99999, which is b - h, the rule is
  // still the backward one.
  struct Case {
    double t;
    std::vector<double> expected;
  } cases[] = {
      {0.5, {0.49999, 0.50001, 0.5}},   // central
      {0.0, {0.0, 0.00001, 0.00002}},   // forward at the start
      {1e-5, {1e-5, 2e-5, 3e-5}},       // still forward: not beyond a + h
      {1.0, {1.0, 0.99999, 0.99998}},   // backward at the end
      {0.99999, {0.99999, 0.99998, 0.99997}},
  };
  for (const Case& c : cases) {
    RecordingCurve line(0.0, 1.0);
    PzGePoint3d p;
    PzGeVector3d d;
    EXPECT_EQ(line.Evaluate(c.t, p, d), KvI::kSuccess);
    ASSERT_EQ(line.asked.size(), c.expected.size()) << c.t;
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(line.asked[i], c.expected[i], 1e-12) << c.t;
    // A straight line gives its direction exactly at every parameter.
    EXPECT_NEAR(d.x, 2.0, 1e-9);
    EXPECT_NEAR(d.y, -1.0, 1e-9);
    EXPECT_NEAR(d.z, 0.5, 1e-9);
    // The point comes from Evaluate without any division, so it is held to 1e-15. The tangent
    // divides by the step, which enlarges rounding errors by about 1e5, and gets 1e-9.
    EXPECT_NEAR(p.x, 1.0 + 2.0 * c.t, 1e-15);
  }
}

TEST(ProceeduralCurveDefaults, EmptyRangeGivesFailureAndFiniteZeroTangent) {
  RecordingCurve empty(0.3, 0.3);
  PzGePoint3d p;
  // The tangent starts at 7 in each component, so a failure path that left it unwritten would
  // show.
  PzGeVector3d d(7, 7, 7);
  EXPECT_EQ(empty.Evaluate(0.3, p, d), KvI::kFailure);
  EXPECT_EQ(d.x, 0.0);
  EXPECT_EQ(d.y, 0.0);
  EXPECT_EQ(d.z, 0.0);
  // The point is valid in spite of the failure: 1 + 2 * 0.3 = 1.6.
  EXPECT_DOUBLE_EQ(p.x, 1.6);
  double length = -1.0;
  // An empty range is a failure for the tangent only. For the length, all samples coincide and 0
  // is a proper result.
  EXPECT_EQ(empty.ArcLength(length), KvI::kSuccess);
  EXPECT_EQ(length, 0.0);
}

TEST(ProceeduralCurveDefaults, RangeWithAnEndThatIsNotFiniteGivesFailureAndZeroTangent) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    // An infinite end still passes a test such as lo < hi, while NaN makes that test false, so
    // both kinds are tried at either end.
    double lo, hi;
  } cases[] = {{0.0, kInf}, {-kInf, 1.0}, {-kInf, kInf}, {std::nan(""), 1.0}, {0.0, std::nan("")}};
  for (const auto& c : cases) {
    RecordingCurve unbounded(c.lo, c.hi);
    PzGePoint3d p;
    PzGeVector3d d(7, 7, 7);
    EXPECT_EQ(unbounded.Evaluate(0.5, p, d), KvI::kFailure) << c.lo << " " << c.hi;
    EXPECT_EQ(d.lengthSqrd(), 0.0);
    EXPECT_DOUBLE_EQ(p.x, 2.0) << "the point is still evaluated";
  }
}

TEST(ProceeduralCurveDefaults, ArcLengthIsTheNineChordPolygon) {
  RecordingCurve line(0.0, 3.0);
  double length = 0.0;
  EXPECT_EQ(line.ArcLength(length), KvI::kSuccess);
  // Nine chords share their inner end points, so ten evaluations are enough. The line covers
  // sqrt(5.25) = 2.2913 per unit of t, which makes 6.8739 over [0, 3].
  EXPECT_EQ(line.asked.size(), 10u);
  EXPECT_NEAR(length, 3.0 * std::sqrt(4.0 + 1.0 + 0.25), 1e-12);
  RecordingCurve half(0.0, M_PI, true);
  half.ArcLength(length);
  // Each chord spans pi / 9 of the unit circle and is 2 sin(pi / 18) long. Nine of them give
  // 3.12567, a little less than the true arc length pi.
  EXPECT_NEAR(length, 18.0 * std::sin(M_PI / 18.0), 1e-12);
  EXPECT_NEAR(length, 3.12567, 1e-5);
}

// P(u, v) = a + b u + c v + d u v over [0, 2] x [1, vmax].
class Bilinear : public KvProceeduralSurface {
 public:
  // Only the end of the v range can be set, so a test can make v empty or unbounded while u stays
  // usable.
  explicit Bilinear(double vmax = 3.0) : vmax_(vmax) {}
  using KvProceeduralSurface::Evaluate;
  KvI::errCode ParameterRange(double& umin, double& umax, double& vmin, double& vmax) const override {
    umin = 0.0;
    umax = 2.0;
    vmin = 1.0;
    vmax = vmax_;
    return KvI::kSuccess;
  }
  KvI::errCode Evaluate(double u, double v, PzGePoint3d& p) const override {
    ++calls;
    // Here a = (1, 0, 5), b = (2, -1, 0), c = (3, 0.5, 0) and d = (4, -2, 1). The u partial is b +
    // d v, the v partial is c + d u, and the twist is d everywhere.
    p = PzGePoint3d(1 + 2 * u + 3 * v + 4 * u * v, -u + 0.5 * v - 2 * u * v, 5 + u * v);
    return KvI::kSuccess;
  }
  mutable int calls = 0;

 private:
  double vmax_;
};

TEST(ProceeduralSurfaceDefaults, PartialsAndTwistOfABilinearPatch) {
  // One inner point and three corners of the domain. At a corner both directions need one-sided
  // differences.
  const double where[][2] = {{1.0, 2.0}, {0.0, 1.0}, {2.0, 3.0}, {0.0, 3.0}};
  for (const auto& uv : where) {
    Bilinear s;
    PzGeVector3d du, dv, twist;
    EXPECT_EQ(s.Evaluate(uv[0], uv[1], du, dv), KvI::kSuccess);
    const double u = uv[0], v = uv[1];
    EXPECT_NEAR(du.x, 2 + 4 * v, 1e-7);
    EXPECT_NEAR(du.y, -1 - 2 * v, 1e-7);
    EXPECT_NEAR(dv.x, 3 + 4 * u, 1e-7);
    EXPECT_NEAR(dv.z, u, 1e-7);
    EXPECT_EQ(s.Evaluate(uv[0], uv[1], twist), KvI::kSuccess);
    // The twist is a mixed second derivative and divides by a step in both directions, so rounding
    // costs more digits than in the partials: 1e-4 here against 1e-7.
    EXPECT_NEAR(twist.x, 4.0, 1e-4);
    EXPECT_NEAR(twist.y, -2.0, 1e-4);
    EXPECT_NEAR(twist.z, 1.0, 1e-4);
  }
  Bilinear inside;
  PzGeVector3d du, dv;
  inside.Evaluate(1.0, 2.0, du, dv);
  // Two samples along u and two along v make the four calls.
  EXPECT_EQ(inside.calls, 4) << "central differences need no centre point";
}

TEST(ProceeduralSurfaceDefaults, EmptyDirectionGivesFailureAndZeroVectors) {
  // With vmax equal to vmin the v range is the single value 1. The u partial is still 2 + 4 * 1 =
  // 6 in x.
  Bilinear flat(1.0);
  PzGeVector3d du, dv(9, 9, 9), twist(9, 9, 9);
  EXPECT_EQ(flat.Evaluate(1.0, 1.0, du, dv), KvI::kFailure);
  EXPECT_NEAR(du.x, 6.0, 1e-7) << "the u direction is still differentiated";
  EXPECT_EQ(dv.lengthSqrd(), 0.0);
  EXPECT_EQ(flat.Evaluate(1.0, 1.0, twist), KvI::kFailure);
  EXPECT_EQ(twist.lengthSqrd(), 0.0);
}

TEST(ProceeduralSurfaceDefaults, DirectionWithAnEndThatIsNotFiniteGivesFailureAndZeroVectors) {
  for (double vmax : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    Bilinear unbounded(vmax);
    PzGeVector3d du, dv(9, 9, 9), twist(9, 9, 9);
    EXPECT_EQ(unbounded.Evaluate(1.0, 2.0, du, dv), KvI::kFailure) << vmax;
    // Only vmax is bad, so the u partial at v = 2 keeps its exact value 2 + 4 * 2 = 10.
    EXPECT_NEAR(du.x, 10.0, 1e-7) << "the u direction is still differentiated";
    EXPECT_EQ(dv.lengthSqrd(), 0.0);
    EXPECT_EQ(unbounded.Evaluate(1.0, 2.0, twist), KvI::kFailure);
    EXPECT_EQ(twist.lengthSqrd(), 0.0);
  }
}

// Host evaluators are called through these tables: four slots each, no
// destructor among them, no data, and no deletion through the interface.
TEST(ProceeduralInterfaces, SlotOrderWithoutADestructor) {
  static_assert(!std::has_virtual_destructor_v<KvProceeduralCurve>);
  static_assert(!std::has_virtual_destructor_v<KvProceeduralSurface>);
  static_assert(!std::is_destructible_v<KvProceeduralCurve>, "protected destructor");
  static_assert(!std::is_destructible_v<KvProceeduralSurface>, "protected destructor");
  // A size of one pointer leaves room for the virtual table pointer and nothing else.
  static_assert(sizeof(KvProceeduralCurve) == sizeof(void*) && sizeof(KvProceeduralSurface) == sizeof(void*));
#if !defined(__GXX_ABI_VERSION)
  GTEST_SKIP() << "slot numbers are read in the Itanium ABI only";
#else
  using kvtest::VirtualSlot;
  using Code = KvI::errCode;
  using C = KvProceeduralCurve;
  using S = KvProceeduralSurface;
  // The order of the entries is the required slot order, since the loop below compares each slot
  // with its index. The casts pick one overload of Evaluate each, as the bare name would be
  // ambiguous.
  const std::ptrdiff_t curve[] = {
      VirtualSlot(&C::ParameterRange),
      VirtualSlot(static_cast<Code (C::*)(double, PzGePoint3d&, PzGeVector3d&) const>(&C::Evaluate)),
      VirtualSlot(static_cast<Code (C::*)(double, PzGePoint3d&) const>(&C::Evaluate)),
      VirtualSlot(&C::ArcLength),
  };
  const std::ptrdiff_t surface[] = {
      VirtualSlot(&S::ParameterRange),
      VirtualSlot(static_cast<Code (S::*)(double, double, PzGeVector3d&) const>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(double, double, PzGeVector3d&, PzGeVector3d&) const>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(double, double, PzGePoint3d&) const>(&S::Evaluate)),
  };
  for (std::ptrdiff_t i = 0; i < 4; ++i) {
    EXPECT_EQ(curve[i], i);
    EXPECT_EQ(surface[i], i);
  }
#endif
}

}  // namespace
