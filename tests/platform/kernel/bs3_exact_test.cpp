// Evaluation, arc length and inversion of B-spline curves against Open
// CASCADE and a Gauss-Legendre reference, on random curves and the cases
// where they used to go wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "platform/kernel/bs3_oracle.h"

namespace {
using namespace bs3_fixtures;
using namespace bs3_oracle;

class Bs3ExactTest : public KernelHeapTest {};

// Every degree from 1 to 5, rational and not.
std::vector<SplineSpec> random_specs(int perKind) {
  std::mt19937 rng(20261231);
  std::uniform_int_distribution<int> extra(0, 6);
  std::vector<SplineSpec> specs;
  for (int degree = 1; degree <= 5; ++degree)
    for (bool rational : {false, true})
      for (int k = 0; k < perKind; ++k) specs.push_back(random_spec(rng, degree, degree + 1 + extra(rng), rational));
  return specs;
}

TEST_F(Bs3ExactTest, EvaluationMatchesOpenCascadeInsideAndOutsideTheRange) {
  for (SplineSpec const& s : random_specs(4)) {
    Curve c(make(s));
    ASSERT_NE(*c, nullptr);
    Handle(Geom_BSplineCurve) g = occ_curve(s);
    const double size = pole_box_size(*g);
    const interval r = bs3_curve_range(*c);
    for (int i = -2; i <= 34; ++i) {
      const double t = r.start_pt() + r.length() * i / 32.0;
      position p;
      vector d1, d2;
      bs3_curve_eval(t, *c, p, &d1, &d2);
      gp_Pnt q;
      gp_Vec e1, e2;
      g->D2(t, q, e1, e2);
      // Outside the range both extend the end span, where rounding grows
      // with the distance.
      const double tol = (i < 0 || i > 32 ? 1e-9 : 1e-12) * size;
      EXPECT_LT(q.Distance(gp_Pnt(p.x(), p.y(), p.z())), tol) << s.degree << " at " << t;
      EXPECT_LT((e1 - gp_Vec(d1.x(), d1.y(), d1.z())).Magnitude(), tol * (1.0 + e1.Magnitude()));
      EXPECT_LT((e2 - gp_Vec(d2.x(), d2.y(), d2.z())).Magnitude(), tol * (1.0 + e2.Magnitude()));
      position only;
      bs3_curve_eval(t, *c, only);
      EXPECT_EQ(dist(only, p), 0.0) << "the point does not depend on the derivatives asked for";
    }
  }
}

TEST_F(Bs3ExactTest, EveryLengthPathMeetsTheReference) {
  std::vector<SplineSpec> specs = random_specs(3);
  specs.push_back({3, {{0, 0, 0}, {1, 2, 0}, {2, -2, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {}});
  // A tight turn inside a span, where the Gauss and Kronrod values of the
  // whole span agree by chance: the length was 1.07e-9 too long.
  const double k0 = -1.2382692389068235, k1 = 0.29985325054439915;
  specs.push_back({5,
                   {{1.6562381301344065, 9.0580785643148118, -3.50961858274212},
                    {-7.4653355474268803, -9.1857415855264364, 7.5079352205412526},
                    {6.3712334140767943, 7.4220196360801367, 2.8543909259222566},
                    {1.1982087338918177, 8.2085251990113548, -6.8831600666268855},
                    {-9.0664919593536037, -2.0939924187890488, -0.92854139337736719},
                    {-2.1889864359624776, -7.0290586270760373, 3.5988123955796283},
                    {0.66964252165684002, -4.9816603160377166, 2.7757821002301615}},
                   {k0, k0, k0, k0, k0, k0, -0.91297004516633429, k1, k1, k1, k1, k1, k1},
                   {}});
  // Short spans whose speed falls to near 0 at their end (a near-cusp by a
  // doubled knot): every estimate passed the span, 2.15e-9 and 1.24e-8 short.
  const double r0 = -1.0714178171621547, r1 = 0.21284724607046646, r2 = 0.21601942165278643,
               r3 = 0.73172359321306502;
  specs.push_back({3,
                   {{-1.3154215827295381, -9.3903128043857009, 9.265996129028899},
                    {-4.4687655863081135, -5.9387654341378262, -0.1455619885438697},
                    {8.33073985306401, -7.6158228859707933, 4.4630920008561183},
                    {-8.0665787710595751, -9.8256192644392915, -4.2790818597722327},
                    {3.8012614161164819, -9.0413734408366846, 6.9236090939947168},
                    {3.2851928423042516, -0.69540475652799394, 3.3410314002345167},
                    {6.662122047143729, 9.065633998238841, -0.6701765288683621},
                    {-2.9792909342148413, -4.8584771528863708, 3.2888733381161561},
                    {8.7443645106532628, -2.7177273594821134, -2.8621976156480811}},
                   {r0, r0, r0, r0, -0.74491657236360309, r1, r1, r2, r2, r3, r3, r3, r3},
                   {33.506494033483456, 91.863718972742276, 86.011827896242565, 89.385438299842477, 56.334276897990549,
                    22.364441006766928, 1.626060820610201, 53.874709391299866, 60.202076269104744}});
  const double q0 = -1.6992744243915845, q1 = -1.4504153923714544, q2 = -0.47701883999783401;
  specs.push_back({2,
                   {{5.3990622476250643, 3.8775533331327967, 1.0634187901364065},
                    {-1.8979252718734383, -3.5894040797286477, 8.0835149369998298},
                    {8.3744253285647261, 6.1453566935269244, -6.1708480489657243},
                    {-5.4953191326120665, -4.5324291821845577, -3.9642443970552419},
                    {-8.6318861946154435, -2.8783835195296357, -4.2855959335614413},
                    {-0.7684834968262173, -4.2206970446788965, 6.4115259772303226}},
                   {q0, q0, q0, q1, q1, -1.4496800111439156, q2, q2, q2},
                   {}});
  for (SplineSpec const& s : specs) {
    Curve c(make(s));
    ASSERT_NE(*c, nullptr);
    Handle(Geom_BSplineCurve) g = occ_curve(s);
    const intcurve ic(*c);
    const interval r = bs3_curve_range(*c);
    const double a = r.start_pt(), b = r.end_pt(), m = a + 0.37 * (b - a);
    const double whole = reference_length(*g, a, b), part = reference_length(*g, m, b);
    const double tol = 1e-10 * whole;
    EXPECT_NEAR(bs3_curve_length(*c, interval()), whole, tol) << s.degree;
    EXPECT_NEAR(bs3_curve_length(*c, interval(m, b)), part, tol);
    EXPECT_NEAR(ic.length(a, b), whole, tol);
    EXPECT_NEAR(ic.length(b, m), -part, tol);
    // The parameters at a length, checked by the reference length to them.
    for (double f : {0.1, 0.5, 0.9}) {
      EXPECT_NEAR(reference_length(*g, a, bs3_curve_length_param(*c, a, f * whole)), f * whole, tol) << f;
      EXPECT_NEAR(reference_length(*g, m, ic.length_param(m, f * part)), f * part, tol) << f;
    }
  }
}

// A point-symmetric curve has its middle at half its length; the straight
// segment with unequal weights is a unit length however it is weighted.
TEST_F(Bs3ExactTest, HalfTheLengthIsTheMiddleOfAPointSymmetricCurve) {
  Curve s(make(3, {{0, 0, 0}, {1, 2, 0}, {2, -2, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  const double whole = bs3_curve_length(*s, interval());
  EXPECT_NEAR(whole, 3.934066, 1e-6);
  EXPECT_NEAR(bs3_curve_length_param(*s, 0.0, 0.5 * whole), 0.5, 1e-12);
  EXPECT_NEAR(intcurve(*s).length_param(0.0, 0.5 * whole), 0.5, 1e-12);
  // Far apart weights move the curve within a sliver of its range, between
  // the quadrature's nodes.
  for (double w : {1e3, 1e4, 1e12, 1e18}) {
    Curve line(make(1, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 1, 1}, {1, w}));
    Curve reversed(make(1, {{1, 0, 0}, {0, 0, 0}}, {0, 0, 1, 1}, {w, 1}));
    EXPECT_NEAR(bs3_curve_length(*line, interval()), 1.0, 1e-10) << w;
    EXPECT_NEAR(bs3_curve_length(*reversed, interval()), 1.0, 1e-10) << w;
    if (w > 1e4) continue;  // the middle lies closer to the end than a parameter can tell
    const double half = bs3_curve_length_param(*line, 0.0, 0.5);
    EXPECT_NEAR(at(*line, half).x(), 0.5, 1e-10) << w;
  }
  // A weight near the smallest double: the speed at the start is vast, and
  // a node rounded onto the start used to count it over a whole node.
  const position p0(-9.86181640625, -1.476318359375, -3.476318359375), p1(-3.476806640625, -3.849365234375, -1.375);
  Curve tiny(make(1, {p0, p1}, {-11.601318359375, -10.023193359375, -10.007568359375, -9.991943359375},
                  {4.2205571245858906e-162, 97.25}));
  EXPECT_NEAR(bs3_curve_length(*tiny, interval()), (p1 - p0).len(), 1e-10);
}

// Speeds beyond 1e154 used to square to infinity, and the weighted sums of
// a rational curve overflowed before the division by the weight.
TEST_F(Bs3ExactTest, AHugeCurveHasAFiniteLength) {
  Curve c(make(1, {{0, -4e304, 0}, {0, 1, 0}}, {15.88, 15.88, 15.9, 15.9}));
  EXPECT_NEAR(bs3_curve_length(*c, interval()) / 4e304, 1.0, 1e-10);
  EXPECT_NEAR(intcurve(*c).length(15.88, 15.9) / 4e304, 1.0, 1e-10);
  Curve weighted(make(1, {{-2.9e304, 0, 0}, {-12, 0, 0}}, {-8.18, -8.18, -8.16, -8.16}, {15.25, 255.25}));
  EXPECT_NEAR(bs3_curve_length(*weighted, interval()) / 2.9e304, 1.0, 1e-10);
  Curve overflowing(make(1, {{-7.8e306, 0, 0}, {-11, 0, 0}}, {0, 0, 0.015625, 0.015625}));
  EXPECT_EQ(kernel_error_of([&] { bs3_curve_length(*overflowing, interval()); }), KERNEL_NO_SOLUTION)
      << "a speed beyond the largest double has no length to answer";
  EXPECT_DOUBLE_EQ(vector(3e200, 4e200, 0).len(), 5e200);
  EXPECT_DOUBLE_EQ(vector(3e-200, 4e-200, 0).len(), 5e-200);
}

TEST_F(Bs3ExactTest, LengthParamCrossesAStationaryStretch) {
  const position p0(0.0062, 0.0062, 0), q(-0.0009, -0.0009, 0);
  Curve c(make(1, {p0, q, q, q, q}, {-0.004, -0.004, -0.002, 0, 0.002, 0.004, 0.004}));
  // The first span runs at constant speed; the rest stands still at q.
  const double expected = -0.002 - 0.002 * 0.00502 / (p0 - q).len();
  EXPECT_NEAR(bs3_curve_length_param(*c, -0.002, -0.00502), expected, 1e-15);
  EXPECT_NEAR(intcurve(*c).length_param(-0.002, -0.00502), expected, 1e-15);
  EXPECT_NEAR(bs3_curve_length_param(*c, 0.004, -0.00502), expected, 1e-15) << "from the end, across the stretch";
}

// Where the curve moves faster than the parameter can tell, the answer is
// the double next to the length asked for; the search used to stop once a
// Newton step fell below a rounding step, many doubles away.
TEST_F(Bs3ExactTest, LengthParamEndsNextToTheLengthWhereTheCurveOutrunsTheParameter) {
  Curve c(make(1,
               {{-7.608642578125, -7.608642578125, -7.608642578125}, {15.937255859375, 15.4345703125, 15.636962890625}},
               {-7.608642578125, -3.686767578125, -3.436767578125, -3.421142578125}, {176.25, 10843961480320880.0}));
  // The second moves within 1e-226 of a start near 1e-284.
  Curve d(make(1, {{-11.236083984375, -9.361572265625, -9.73779296875}, {-15.312744140625, -2.6015625, 15.875}},
               {1.3449759017006885e-284, 1.3449759017006885e-284, 0.515625, 0.515625},
               {8.4425425152292461e-227, 2.25}));
  for (auto [curve, part] : {std::pair{*c, 27.720466916009549}, std::pair{*d, 21.776395359177826}}) {
    const double start = bs3_curve_range(curve).start_pt();
    const double t = bs3_curve_length_param(curve, start, part);
    const double tol = 1e-10 * part;
    EXPECT_LE(bs3_curve_length(curve, interval(start, std::max(start, std::nextafter(t, -INFINITY)))), part + tol);
    EXPECT_GE(bs3_curve_length(curve, interval(start, std::nextafter(t, INFINITY))), part - tol);
  }
}

TEST_F(Bs3ExactTest, ALengthOverARangeWithANonFiniteEndIsABadArgument) {
  Curve c(line_L());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (interval r : {interval(0.0, nan), interval(nan, 1.0), interval(nan, nan)})
    EXPECT_EQ(kernel_error_of([&] { bs3_curve_length(*c, r); }), KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(bs3_curve_length(*c, interval(1.0, 0.0)), 0.0) << "an empty range";
}

// Knots whose usable range holds a single parameter make no curve.
TEST_F(Bs3ExactTest, KnotsLeavingNoSpanMakeNoCurve) {
  const std::vector<position> pts = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
  EXPECT_EQ(make(2, pts, {0, 1, 2, 2, 3, 4}), nullptr);
  const double knots[6] = {0, 1, 2, 2, 3, 4};
  EXPECT_EQ(
      bs2_curve_from_ctrlpts(2, FALSE, FALSE, FALSE, 3, pts.data(), nullptr, resfit, 6, knots, bs2_curve_knottol()),
      nullptr);
  Curve unclamped(make(2, pts, {0, 1, 2, 3, 4, 5}));
  ASSERT_NE(*unclamped, nullptr) << "an unclamped curve with a span still makes one";
  EXPECT_EQ(bs3_curve_range(*unclamped).start_pt(), 2.0);
  EXPECT_EQ(bs3_curve_range(*unclamped).end_pt(), 3.0);
}

// Near an end the split hands over as documented on both sides: nothing
// before the start, the whole curve at the end.
TEST_F(Bs3ExactTest, SplittingNextToAnEndHandsOverAsDocumented) {
  for (double t : {5e-10, 1.0 - 5e-10, 1e-9, 1.0 - 1e-9, 2e-10, 1.0 - 2e-10}) {
    bs3_curve c = make(1, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 1, 1});
    bs3_curve before = nullptr;
    ASSERT_EQ(kernel_error_of([&] { before = bs3_curve_split(c, t); }), 0) << t;
    const double total =
        (before ? bs3_curve_length(before, interval()) : 0.0) + (c ? bs3_curve_length(c, interval()) : 0.0);
    EXPECT_NEAR(total, 1.0, 1e-12) << "the pieces make the curve once, at " << t;
    if (before) {
      EXPECT_EQ(bs3_curve_range(before).start_pt(), 0.0);
      if (c) {
        EXPECT_EQ(bs3_curve_range(before).end_pt(), bs3_curve_range(c).start_pt());
      }
    }
    bs3_curve_delete(before);
    bs3_curve_delete(c);
  }
}

// Nearest points against Open CASCADE's projection: random points about
// random curves, and the cases that mislead a search.
TEST_F(Bs3ExactTest, InversionIsNeverFartherThanTheOracle) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-15.0, 15.0);
  for (SplineSpec const& s : random_specs(3)) {
    Curve c(make(s));
    Handle(Geom_BSplineCurve) g = occ_curve(s);
    const double size = pole_box_size(*g);
    for (int k = 0; k < 200; ++k) {
      const gp_Pnt p(coord(rng), coord(rng), coord(rng));
      const double t = bs3_curve_invert(position(p.X(), p.Y(), p.Z()), 0.0, *c);
      EXPECT_LE(p.Distance(g->Value(t)), oracle_distance(g, p) + 1e-9 * size) << s.degree;
    }
  }
}

TEST_F(Bs3ExactTest, InversionFindsTheNearestPointInTheHardCases) {
  struct Case {
    const char* what;
    SplineSpec spec;
    position point;
  };
  const SplineSpec polyline{
      1,
      {{62000, 62000, 0}, {62000, -64000, -64000}, {55000, 53000, 0}, {62000, -30000, -16000}, {62000, 62000, 0}},
      {-500, -500, -325, -150, 25, 200, 200},
      {}};
  const SplineSpec arch{3, {{-2, 0, 0}, {-1, 3, 0}, {1, 3, 0}, {2, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {}};
  const SplineSpec cusp{3, {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {}};
  const SplineSpec weighted{2,
                            {{0, 0, 0}, {4, 6, 1}, {8, 0, 0}, {9, -5, 2}, {3, -1, 0}},
                            {0, 0, 0, 0.3, 0.6, 1, 1, 1},
                            {0.5, 100, 1, 40, 0.7}};
  const std::vector<Case> cases = {
      {"a polyline doubling back", polyline, {54000, 54000, -8000}},
      {"on the axis of symmetry", arch, {0, -1, 0}},
      {"at the centre of the arch", arch, {0, 1.5, 0}},
      {"near the cusp", cusp, {1.0, 1.49, 0}},
      {"far away", arch, {1e6, 3e6, -2e6}},
      {"heavy weights", weighted, {5, 5, 0}},
      {"heavy weights, below", weighted, {4, -3, 1}},
  };
  for (Case const& k : cases) {
    Curve c(make(k.spec));
    Handle(Geom_BSplineCurve) g = occ_curve(k.spec);
    const gp_Pnt p(k.point.x(), k.point.y(), k.point.z());
    const double t = bs3_curve_invert(k.point, 0.0, *c);
    EXPECT_LE(p.Distance(g->Value(t)), oracle_distance(g, p) + 1e-9 * pole_box_size(*g)) << k.what;
  }
  Curve c(make(polyline));
  const double t = bs3_curve_invert(position(54000, 54000, -8000), 0.0, *c);
  EXPECT_NEAR(t, -153.81, 0.01);
  EXPECT_NEAR(dist(at(*c, t), position(54000, 54000, -8000)), 7586.7, 0.1);
}

// The seam of a closed curve: both ends are the nearest point, and the
// guess chooses between them.
TEST_F(Bs3ExactTest, AtTheSeamTheGuessChoosesTheEnd) {
  Curve o(circle_O());
  const position seamSide(3.5, 1.0, 0);
  double near0 = 0.1, near1 = 0.9;
  EXPECT_NEAR(bs3_curve_invert(seamSide, 0.0, *o, &near0), 0.0, 1e-9);
  EXPECT_NEAR(bs3_curve_invert(seamSide, 0.0, *o, &near1), 1.0, 1e-9);
  EXPECT_NEAR(intcurve(*o).param(seamSide, &near1), 1.0, 1e-9);
}

}  // namespace
