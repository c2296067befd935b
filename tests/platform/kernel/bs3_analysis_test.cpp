/*
 * Checks the functions that answer questions about a bs3 curve, namely where it has corners,
 * whether it is planar and where tangents from a point touch it, and the one that builds a fillet
 * between two curves. Inputs are simple shapes whose answers can be worked out by hand. Several
 * functions report through reference arguments, so tests preset these with values that a correct
 * call must overwrite or, on refusal, must leave alone.
 */
#include <cmath>
#include <vector>

#include "kernel/api.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

class Bs3AnalysisTest : public KernelHeapTest {};

TEST_F(Bs3AnalysisTest, CheckSmoothnessListsTheCornersInOrder) {
  Curve p(polyline_P());
  bs3_irregularity* list = nullptr;
  // Starts at an impossible count, so a call that never writes it fails the check.
  int count = -1;
  bs3_curve_check_smoothness(*p, list, count);
  ASSERT_EQ(count, 3);
  // The corners sit at the interior parameters 1, 2 and 3, and must be listed in that order.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].par, i + 1.0);
    EXPECT_EQ(list[i].kind, 1);
  }
  // The list belongs to the caller once the call returns.
  acis_discard(list);

  Curve b(bezier_B());
  bs3_curve_check_smoothness(*b, list, count);
  // A smooth curve resets both outputs: the count to 0 and the list to null, which also replaces
  // the pointer freed above.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  // A full-multiplicity knot where the tangent goes on is no break.
  bs3_curve_add_knot(*b, 0.4, 3, resabs);
  bs3_curve_check_smoothness(*b, list, count);
  EXPECT_EQ(count, 0);
  // The optional last argument is refused with an exception when it is 2.
  EXPECT_THROW(bs3_curve_check_smoothness(*b, list, count, 2), acis_exception);
}

// Quadratics with a double knot at 0.5 whose joint control point is
// repeated: the derivative vanishes there, the direction of travel does not.
TEST_F(Bs3AnalysisTest, CheckSmoothnessJudgesTheDirectionWhereTheSpeedVanishes) {
  // With degree 2 and the double knot, poles 0 to 2 shape the first span and 2 to 4 the second.
  // Where a neighbouring pole coincides with pole 2, the direction comes from the next distinct
  // one. In the first case the curve arrives along +x and leaves along +y, a break; in the second
  // it arrives and leaves along +x, none.
  struct Case {
    const char* what;
    std::vector<position> poles;
    int breaks;
  } cases[] = {
      {"stops and turns", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 2, 0}}, 1},
      {"stops and goes on", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}}, 0},
      {"stops before a turn", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 1},
  };
  for (Case const& k : cases) {
    Curve c(make(2, k.poles, {0, 0, 0, 0.5, 0.5, 1, 1, 1}));
    ASSERT_NE(*c, nullptr) << k.what;
    bs3_irregularity* list = nullptr;
    int count = -1;
    bs3_curve_check_smoothness(*c, list, count);
    EXPECT_EQ(count, k.breaks) << k.what;
    // The list is read only when it holds one entry; otherwise the count check above has already
    // recorded the outcome.
    if (count == 1) {
      EXPECT_EQ(list[0].par, 0.5) << k.what;
    }
    acis_discard(list);
  }
}

TEST_F(Bs3AnalysisTest, PlanarStraightOrNeither) {
  // The result is 1 for a planar curve, -1 for a straight one and 0 for neither. The odd start
  // value shows whether the normal was written.
  vector normal(7, 7, 7);
  Curve o(circle_O());
  EXPECT_EQ(bs3_curve_planar(*o, normal, resabs), 1);
  // Either sign is accepted, as a plane has two unit normals.
  EXPECT_NEAR(std::fabs(normal.z()), 1.0, 1e-12);
  Curve l(line_L());
  vector untouched(7, 7, 7);
  EXPECT_EQ(bs3_curve_planar(*l, untouched, resabs), -1);
  // A straight line lies in many planes, so no normal is chosen and the argument keeps its value.
  EXPECT_EQ(untouched.x(), 7);
  Curve twisted(twisted_cubic());
  EXPECT_EQ(bs3_curve_planar(*twisted, normal, resabs), 0);
}

TEST_F(Bs3AnalysisTest, TangentPointsSeenFromOutsideTheCircle) {
  Curve u(circle_U());
  position out[4];
  int count = 0;
  // From distance 2 to a circle of radius 1, the touching points lie at the angle whose cosine is
  // 1/2, hence x = 0.5 and y = ±√3/2.
  EXPECT_EQ(bs3_curve_line_tan_pt_crv(position(2, 0, 0), *u, unit_vector(0, 0, 1), 4, count, out), 1);
  ASSERT_EQ(count, 2);
  // Increasing parameter: the upper point comes first.
  EXPECT_LT(dist(out[0], position(0.5, std::sqrt(3.0) / 2, 0)), 1e-9);
  EXPECT_LT(dist(out[1], position(0.5, -std::sqrt(3.0) / 2, 0)), 1e-9);
  // With room for one point, the count gives the points stored, not the two that exist.
  EXPECT_EQ(bs3_curve_line_tan_pt_crv(position(2, 0, 0), *u, unit_vector(0, 0, 1), 1, count, out), 1);
  EXPECT_EQ(count, 1);
  // From the centre no tangent line passes.
  EXPECT_EQ(bs3_curve_line_tan_pt_crv(position(0, 0, 0), *u, unit_vector(0, 0, 1), 4, count, out), 0);
  EXPECT_EQ(count, 0);
}

// c1 runs (−5,0,0) → (0,0,0) into the corner, c2 (0,0,0) → (0,5,0) away
// from it; X lies off1 above c1 and off2 left of c2.
TEST_F(Bs3AnalysisTest, FilletOfTwoLinesTouchesBothAtTheFeetOfTheCentre) {
  Curve c1(make(1, {{-5, 0, 0}, {0, 0, 0}}, {0, 0, 1, 1}));
  Curve c2(make(1, {{0, 0, 0}, {0, 5, 0}}, {0, 0, 1, 1}));
  struct Case {
    const char* what;
    double start1, start2, off1, off2;
    unit_vector normal;
  } cases[] = {
      {"start values at the corner", 1.0, 0.0, 1.0, 1.0, unit_vector(0, 0, 1)},
      {"start values inside", 0.5, 0.5, 1.0, 1.0, unit_vector(0, 0, 1)},
      {"normal turned over", 0.5, 0.5, 1.0, 1.0, unit_vector(0, 0, -1)},
      {"different offsets", 0.9, 0.1, 1.0, 2.0, unit_vector(0, 0, 1)},
  };
  for (Case const& k : cases) {
    // t1 and t2 go in as start values and come back as the parameters of the feet. For offsets 1
    // and 1 they end at 0.8 on c1, where -5 + 5·0.8 = -1, and at 0.2 on c2.
    double t1 = k.start1, t2 = k.start2;
    Curve arc(bs3_curve_fillet_curves(*c1, k.off1, t1, *c2, k.off2, t2, k.normal));
    ASSERT_NE(*arc, nullptr) << k.what;
    // The offsets cross over: the distance from c2 fixes how far back the foot lies on c1, and the
    // distance from c1 how far up the foot lies on c2.
    const position foot1(-k.off2, 0, 0), foot2(0, k.off1, 0), centre(-k.off2, k.off1, 0);
    EXPECT_LT(dist(at(*c1, t1), foot1), 1e-9) << k.what;
    EXPECT_LT(dist(at(*c2, t2), foot2), 1e-9) << k.what;
    EXPECT_LT(dist(bs3_curve_start(*arc), foot1), 1e-9) << k.what;
    EXPECT_LT(dist(bs3_curve_end(*arc), foot2), 1e-9) << k.what;
    // With offsets 1 and 2 the feet lie at different distances from the centre, so the arc is no
    // circle about it and the radius is checked only for equal offsets.
    if (k.off1 == k.off2) {
      for (double t : samples(bs3_curve_range(*arc), 30)) EXPECT_NEAR(dist(at(*arc, t), centre), 1.0, 1e-12);
    }
    // Tangent to c1 at the start, leaving along its direction; tangent to
    // c2 at the end, arriving along its direction.
    position p;
    vector d;
    bs3_curve_eval(0.0, *arc, p, &d);
    EXPECT_NEAR(d.y(), 0.0, 1e-12) << k.what;
    EXPECT_GT(d.x(), 0.0) << k.what;
    bs3_curve_eval(1.0, *arc, p, &d);
    EXPECT_NEAR(d.x(), 0.0, 1e-12) << k.what;
    EXPECT_GT(d.y(), 0.0) << k.what;
  }
}

TEST_F(Bs3AnalysisTest, FilletOfParallelLinesGivesNone) {
  Curve c1(make(1, {{0, 0, 0}, {5, 0, 0}}, {0, 0, 1, 1}));
  Curve c2(make(1, {{0, 3, 0}, {5, 3, 0}}, {0, 0, 1, 1}));
  double t1 = 0.5, t2 = 0.5;
  // The lines y = 0 and y = 3, each moved sideways by 1, never meet, so there is no centre. The
  // result is null and the start value is kept.
  EXPECT_EQ(bs3_curve_fillet_curves(*c1, 1.0, t1, *c2, 1.0, t2, unit_vector(0, 0, 1)), nullptr);
  EXPECT_EQ(t1, 0.5);
}

}  // namespace
