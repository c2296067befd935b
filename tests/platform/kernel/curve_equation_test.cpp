/*
 * Checks curve, surface and parameter-space curve classes against closed formulas: a radius 2
 * circle about (1, 1, 0), a cubic Bezier, straight lines, ellipses and planes. Tests build an
 * object from a fixture curve or a literal, evaluate it at sampled parameters, and compare the
 * points with the formula or with a second object that must agree. Several destroy or transform
 * the source first, to show that what was built from it stands alone. Bad input is expected to
 * raise a kernel error, and a refused change must leave the object as it was.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>

#include "kernel/bs2_curve.h"
#include "kernel/curve.h"
#include "platform/kernel/topology_fixtures.h"

namespace {
using namespace bs3_fixtures;

class CurveEquationTest : public KernelHeapTest {};

const position kCentreO(1, 1, 0);

intcurve circle_curve() {
  Curve o(circle_O());
  return intcurve(*o);
}

// The parameter-space line (0.2, 0.1) -> (0.8, 0.7) on [0, 1].
bs2_curve uv_line() {
  // With knots 0, 0, 1, 1 the curve is u = 0.2 + 0.6t, v = 0.1 + 0.6t, so t = 0.5 gives (0.5,
  // 0.4). The tests below rely on these values.
  const position pts[2] = {{0.2, 0.1, 0}, {0.8, 0.7, 0}};
  const double knots[4] = {0, 0, 1, 1};
  return bs2_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, resabs, 4, knots, bs2_curve_knottol());
}

TEST_F(CurveEquationTest, IntcurveMeasuresTheCircleExactly) {
  const intcurve o = circle_curve();
  EXPECT_TRUE(o.closed());
  EXPECT_TRUE(o.periodic());
  EXPECT_EQ(o.type_name(), std::string("intcurve"));
  EXPECT_TRUE(is_intcurve(&o));
  // The circumference is 2 * pi * 2 = 4 * pi. Length is signed, so swapping the limits negates it.
  EXPECT_NEAR(o.length(0.0, 1.0), 4.0 * M_PI, 1e-9);
  EXPECT_NEAR(o.length(1.0, 0.0), -4.0 * M_PI, 1e-9);
  for (double t : samples(interval(0, 1), 10)) {
    const vector k = o.eval_curvature(t);
    EXPECT_NEAR(k.len(), 0.5, 1e-9);
    // The curvature vector has length 1/r = 0.5, so scaling it by r squared = 4 gives a step of
    // length 2, which lands on the centre only if the vector points inwards.
    EXPECT_LT(((o.eval_position(t) + 2.0 * 2.0 * k) - kCentreO).len(), 1e-9) << "points to the centre";
    // Parameters 0 and 1 share one point on a closed curve, so there the point alone cannot decide
    // the answer and the guess has to.
    double guess = t;
    EXPECT_NEAR(o.param(o.eval_position(t), &guess), t == 1.0 ? 1.0 : t, 1e-9);
  }
  EXPECT_LT((o.eval_position(1.25) - o.eval_position(0.25)).len(), 1e-12) << "a periodic curve wraps";
  // The circle has constant speed 4 * pi, so a length of pi covers a quarter of the parameter
  // range.
  const double quarter = o.length_param(0.0, M_PI);
  EXPECT_NEAR(quarter, 0.25, 1e-7);
  struct Walk {
    double datum, len, expected;
  };
  // The expected value is datum + len / (4 * pi), not wrapped back into [0, 1]: 0.5 + 5/4 = 1.75,
  // and 0.25 - 1/2 = -0.25. Walks may pass the seam in either direction or start beyond it.
  for (Walk w :
       {Walk{0.5, 5 * M_PI, 1.75}, Walk{0.5, -M_PI, 0.25}, Walk{0.25, -2 * M_PI, -0.25}, Walk{1.5, M_PI, 1.75}})
    EXPECT_NEAR(o.length_param(w.datum, w.len), w.expected, 1e-7)
        << "periodic walk from " << w.datum << " by " << w.len;
}

TEST_F(CurveEquationTest, LengthParamExtrapolatesAtTheEndSpeed) {
  Curve b(bezier_B());
  const intcurve bez(*b);
  position p;
  vector d1;
  bez.eval(1.0, p, &d1);
  const double whole = bez.length(0.0, 1.0);
  // Past the end, the leftover length is divided by the speed at the end. The last Bezier leg runs
  // from (3, 2) to (4, 0), so that speed is 3 * sqrt(5), about 6.71, and 2 units of length add
  // about 0.298 to the parameter.
  EXPECT_NEAR(bez.length_param(0.0, whole + 2.0), 1.0 + 2.0 / d1.len(), 1e-7);
  bez.eval(0.0, p, &d1);
  // Before the start the speed at t = 0 applies, which is why d1 is evaluated again there; a
  // negative length walks backwards.
  EXPECT_NEAR(bez.length_param(0.0, -1.0), -1.0 / d1.len(), 1e-7);
  // At constant start speed, the parameter gap from -0.5 to 0 is worth exactly 0.5 * |d1| of
  // length.
  EXPECT_NEAR(bez.length_param(-0.5, 0.5 * d1.len()), 0.0, 1e-7) << "from a datum before the start";
  // Inside the range the speed varies, so the result is checked by measuring: the length up to the
  // answer less the length up to the datum must give back 1.5.
  EXPECT_NEAR(bez.length(0.0, bez.length_param(0.2, 1.5)) - bez.length(0.0, 0.2), 1.5, 1e-7);
}

// Positions outside the range follow the cubic itself, unlike length_param in the test above,
// which goes on at constant speed there.
TEST_F(CurveEquationTest, AnOpenCurveExtendsItsEndSpansOutsideTheRange) {
  Curve b(bezier_B());
  const intcurve bez(*b);
  // B(t) = (1-t)^3 P0 + 3t(1-t)^2 P1 + 3t^2(1-t) P2 + t^3 P3 holds on the whole line.
  for (double t : {-0.5, 1.25, 2.0}) {
    const double s = 1 - t;
    // P0 is the origin, so its term drops out. For t = 2, s is -1 and the point is (6 - 36 + 32,
    // 12 - 24, 0) = (2, -12, 0).
    const position expected(3 * t * s * s * 1 + 3 * t * t * s * 3 + t * t * t * 4,
                            3 * t * s * s * 2 + 3 * t * t * s * 2, 0);
    EXPECT_LT((bez.eval_position(t) - expected).len(), 1e-12) << t;
  }
}

TEST_F(CurveEquationTest, CopiesAndTransformsAreDeepAndExact) {
  const intcurve o = circle_curve();
  std::unique_ptr<curve> copy(o.copy_curve());
  // Maps (x, y, z) to (-x, y, z + 5), so a copy that shared data with the original would visibly
  // drag it along.
  const transf mirror = restore_transf(matrix(vector(-1, 0, 0), vector(0, 1, 0), vector(0, 0, 1)), vector(0, 0, 5), 1.0,
                                       FALSE, FALSE, FALSE);
  *copy *= mirror;
  for (double t : samples(interval(0, 1), 8)) {
    // Comparing at equal t also shows that the transform keeps the parametrisation, not just the
    // shape.
    EXPECT_LT((copy->eval_position(t) - o.eval_position(t) * mirror).len(), 1e-12);
    EXPECT_NEAR((o.eval_position(t) - kCentreO).len(), 2.0, 1e-12) << "the original is untouched";
  }
}

TEST_F(CurveEquationTest, AnEmptyIntcurveRaisesOnEveryUse) {
  const intcurve empty(bs3_curve{nullptr});
  // Reading the null curve back is allowed; the calls below, which need geometry, raise instead.
  EXPECT_EQ(empty.cur(), nullptr);
  EXPECT_EQ(kernel_error_of([&] { empty.param_range(); }), KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(kernel_error_of([&] { empty.eval_position(0.0); }), KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(kernel_error_of([&] { empty.length(0.0, 1.0); }), KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(kernel_error_of([&] { std::unique_ptr<curve> copy(empty.copy_curve()); }), KERNEL_BAD_ARGUMENT);
}

TEST_F(CurveEquationTest, StraightAndEllipseFollowTheirFormulas) {
  // The direction is normalised and the last argument scales the parameter, so the point is (1, 2,
  // 3 + 2t): t = 1.5 gives z = 6.
  const straight line(position(1, 2, 3), unit_vector(0, 0, 2), 2.0);
  EXPECT_LT((line.eval_position(1.5) - position(1, 2, 6)).len(), 1e-15);
  // A point off the line gets the parameter of its foot on the line: (7 - 3) / 2 = 2.
  EXPECT_NEAR(line.param(position(5, 5, 7)), 2.0, 1e-15);
  EXPECT_NEAR(line.length(0, 1), 2.0, 1e-15);
  // The length is divided by the parameter scale: 1 + (-4) / 2 = -1.
  EXPECT_NEAR(line.length_param(1.0, -4.0), -1.0, 1e-15);
  EXPECT_EQ(line.eval_curvature(0.3).len(), 0.0);
  // Starts at a value no fit error can have, so the zero expected below must have been written by
  // the call. A line needs no approximation, hence zero exactly.
  double achieved = -1;
  Curve segment(bs3_curve_make_cur(line, 0.5, 2.0, 1e-6, achieved));
  ASSERT_NE(*segment, nullptr);
  EXPECT_EQ(achieved, 0.0);
  EXPECT_EQ(bs3_curve_degree(*segment), 1);
  for (double t : samples(interval(0.5, 2.0), 6)) EXPECT_LT(dist(at(*segment, t), line.eval_position(t)), 1e-15);

  // The major radius is 2 along x and the ratio 0.5 makes the minor radius 1 along y, so a quarter
  // turn reaches (0, 1, 1).
  const ellipse e(position(0, 0, 1), unit_vector(0, 0, 1), vector(2, 0, 0), 0.5);
  EXPECT_TRUE(e.closed());
  EXPECT_TRUE(e.periodic());
  EXPECT_FALSE(is_intcurve(&e));
  EXPECT_LT((e.eval_position(M_PI / 2) - position(0, 1, 1)).len(), 1e-12);
  EXPECT_NEAR(e.param_range().end_pt(), 2 * M_PI, 1e-15);
  Curve fitted(bs3_curve_make_cur(e, 0.0, 2 * M_PI, 1e-5, achieved));
  ASSERT_NE(*fitted, nullptr);
  // The achieved error must keep within the requested tolerance, and the samples below test that
  // independently.
  EXPECT_LE(achieved, 1e-5);
  for (double t : samples(interval(0, 2 * M_PI), 40)) EXPECT_LT(dist(at(*fitted, t), e.eval_position(t)), 1e-5);
  EXPECT_TRUE(bs3_curve_closed(*fitted));
  // The major axis is parallel to the normal here, so no ellipse plane exists and the constructor
  // must throw.
  EXPECT_THROW(ellipse(position(), unit_vector(0, 0, 1), vector(0, 0, 1), 0.5), acis_exception);
}

TEST_F(CurveEquationTest, MakeCurOfAnIntcurveIsItsSubset) {
  const intcurve o = circle_curve();
  double achieved = -1;
  Curve piece(bs3_curve_make_cur(o, 0.25, 0.5, 1e-6, achieved));
  ASSERT_NE(*piece, nullptr);
  // The piece keeps the parameters of its parent instead of restarting at 0, so both can be
  // compared at the same t.
  EXPECT_NEAR(bs3_curve_range(*piece).start_pt(), 0.25, 1e-12);
  for (double t : samples(interval(0.25, 0.5), 5)) EXPECT_LT(dist(at(*piece, t), o.eval_position(t)), 1e-12);
}

TEST_F(CurveEquationTest, PlaneIsARightHandedUnboundedSurface) {
  const plane z0(position(0, 0, 2), unit_vector(0, 0, 1));
  position p;
  vector du, dv, duu;
  z0.eval(par_pos(1.5, -2), p, &du, &dv, &duu);
  // The product of two vectors is the cross product; du, dv and the normal must form a
  // right-handed set.
  EXPECT_LT(((du * dv) - vector(0, 0, 1)).len(), 1e-15);
  EXPECT_EQ(duu.len(), 0.0);
  const par_pos back = z0.param(p);
  EXPECT_NEAR(back.u, 1.5, 1e-15);
  EXPECT_NEAR(back.v, -2.0, 1e-15);
  // An unset range stands for unbounded here.
  EXPECT_TRUE(z0.param_range().u_range().unset());
  EXPECT_FALSE(z0.periodic_u() || z0.closed_v() || z0.singular_u(0));
  EXPECT_LT((z0.point_perp(position(3, 4, 9)) - position(3, 4, 2)).len(), 1e-15);
  // The parameter line runs in u while v stays at 1, so its own parameter 0.5 is the surface point
  // (0.5, 1). The caller owns the returned curve.
  std::unique_ptr<curve> iso(z0.u_param_line(1.0));
  EXPECT_LT((iso->eval_position(0.5) - z0.eval_position(par_pos(0.5, 1.0))).len(), 1e-15);
}

TEST_F(CurveEquationTest, PcurveTakesItsCurveAndCopiesItsSurface) {
  std::unique_ptr<plane> z0(new plane(position(), unit_vector(0, 0, 1)));
  pcurve pc(uv_line(), 1e-6, *z0);
  // The plane is destroyed before the pcurve is used, so the evaluations below must not depend on
  // it.
  z0.reset();
  par_pos uv;
  par_vec d1;
  pc.eval(0.5, uv, &d1);
  EXPECT_NEAR(uv.u, 0.5, 1e-15);
  EXPECT_NEAR(uv.v, 0.4, 1e-15);
  pc.set_offset(par_vec(1, 0));
  pc.set_reversed(TRUE);
  // Reversal negates the parameter, turning the range [0, 1] into [-1, 0].
  EXPECT_NEAR(pc.param_range().start_pt(), -1.0, 1e-15);
  pc.eval(-0.25, uv, &d1);
  // Parameter -0.25 reads the stored line at 0.25: 0.2 + 0.6 * 0.25 = 0.35, plus the offset 1. The
  // derivative changes sign with the reversal.
  EXPECT_NEAR(uv.u, 1.35, 1e-15) << "reversed and offset";
  EXPECT_NEAR(d1.du, -0.6, 1e-15);
  const par_box b = pc.bound();
  // The bounding box includes the offset: u starts at 0.2 + 1, while v, with no offset, still ends
  // at 0.7.
  EXPECT_NEAR(b.u_range().start_pt(), 1.2, 1e-15);
  EXPECT_NEAR(b.v_range().end_pt(), 0.7, 1e-15);
  EXPECT_THROW(pcurve(nullptr, 0, plane(position(), unit_vector(0, 0, 1))), acis_exception);
}

TEST_F(CurveEquationTest, CurvesOnSurfacesKeepTheirOwnCopies) {
  std::unique_ptr<plane> z0(new plane(position(0, 0, 1), unit_vector(0, 0, 1)));
  std::unique_ptr<intcurve> fitted;
  {
    pcurve pc(uv_line(), 1e-6, *z0);
    par_int_interp interp(pc, 35, interval(), 1e-6, 1);
    fitted.reset(new intcurve(interp));
  }
  // This line runs over [0, 2] and, at its middle, passes through (0.5, 0.5) where the
  // parameter-space line gives (0.5, 0.4). The difference shows below which of the two is
  // evaluated and that its range is mapped.
  Curve space(make(1, {{0, 0, 1}, {1, 1, 1}}, {0, 0, 2, 2}));
  std::unique_ptr<intcurve> given(new intcurve(new par_int_cur(bs3_curve_copy(*space), 1e-6, *z0, uv_line(), 1)));
  // From here on both curves have to rely on their own surface, since the plane they were built
  // with is gone.
  z0.reset();
  for (intcurve const* c : {fitted.get(), given.get()}) {
    ASSERT_NE(c->surf1(), nullptr);
    ASSERT_NE(c->pcur1(), nullptr);
    EXPECT_NEAR(c->param_range().end_pt(), 1.0, 1e-12) << "the range of the parameter-space curve";
    // Each call hands over a pcurve that the caller must delete; the second surface slot is empty
    // and gives null.
    std::unique_ptr<pcurve> pc(c->pcur(1));
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(c->pcur(2), nullptr);
    par_pos uv;
    pc->eval(1.0, uv);
    EXPECT_LT((c->surf1()->eval_position(uv) - position(0.8, 0.7, 1)).len(), 1e-12);
  }
  for (double t : samples(interval(0, 1), 20))
    EXPECT_LT((fitted->eval_position(t) - position(0.2 + 0.6 * t, 0.1 + 0.6 * t, 1)).len(), 1e-6);
  // Parameter 0.5 of [0, 1] corresponds to 1.0 of the line's own [0, 2], its middle.
  EXPECT_LT((given->eval_position(0.5) - position(0.5, 0.5, 1)).len(), 1e-12) << "mapped onto [0, 1]";
  std::unique_ptr<curve> copy(given->copy_curve());
  given.reset();
  EXPECT_NE(dynamic_cast<intcurve*>(copy.get())->surf1(), nullptr);
}

// The fitted curve and its parameter-space curve describe one curve, also
// when the pcurve it was fitted to runs reversed or carries an offset.
TEST_F(CurveEquationTest, AFittedCurvesParameterCurveFollowsTheSpaceCurve) {
  const plane z1(position(0, 0, 1), unit_vector(0, 0, 1));
  struct Case {
    const char* what;
    par_vec offset;
    logical reversed;
  } cases[] = {{"plain", par_vec(), FALSE},
               {"offset", par_vec(0.5, -0.25), FALSE},
               {"reversed and offset", par_vec(1, 2), TRUE}};
  for (Case const& k : cases) {
    pcurve pc(uv_line(), 1e-6, z1);
    // Offset and reversal are set before the fit is made, so the fitted curve must reflect them.
    // In the last case t = -1 reads the line's end (0.8, 0.7) and shifts it to (1.8, 2.7).
    pc.set_offset(k.offset);
    pc.set_reversed(k.reversed);
    par_int_interp interp(pc, 35, interval(), 1e-6, 1);
    const intcurve fitted(interp);
    std::unique_ptr<pcurve> own(fitted.pcur(1));
    ASSERT_NE(own, nullptr) << k.what;
    const interval r = fitted.param_range();
    EXPECT_EQ(r.start_pt(), pc.param_range().start_pt()) << k.what;
    for (double t : samples(r, 10)) {
      par_pos given, kept;
      pc.eval(t, given);
      own->eval(t, kept);
      // First the two parameter-space curves must agree almost exactly; then the kept one, lifted
      // onto the surface, must meet the space curve within the fit tolerance.
      EXPECT_LT(std::hypot(given.u - kept.u, given.v - kept.v), 1e-12) << k.what << " at " << t;
      EXPECT_LT((fitted.surf1()->eval_position(kept) - fitted.eval_position(t)).len(), 1e-6) << k.what << " at " << t;
    }
  }
}

// A line, an ellipse or a plane on a root, a centre or an axis that is not
// finite, or a plane asked about such a point or parameter, is a bad
// argument, never geometry that evaluates to NaN.
TEST_F(CurveEquationTest, NonFiniteRootsRaiseBadArgument) {
  const double nan = std::nan("");
  const plane z1(position(0, 0, 1), unit_vector(0, 0, 1));
  struct Case {
    const char* what;
    // Each entry only runs inside kernel_error_of below. The lambdas capture nan and z1 by
    // reference, so both have to outlive the table.
    std::function<void()> make;
  } cases[] = {
      {"straight root", [&] { straight(position(nan, 0, 0), unit_vector(1, 0, 0)); }},
      {"ellipse centre", [&] { ellipse(position(0, HUGE_VAL, 0), unit_vector(0, 0, 1), vector(2, 0, 0), 0.5); }},
      {"ellipse axis", [&] { ellipse(position(), unit_vector(0, 0, 1), vector(HUGE_VAL, 0, 0), 0.5); }},
      {"plane root", [&] { plane(position(0, 0, nan), unit_vector(0, 0, 1)); }},
      {"plane eval", [&] { z1.eval_position(par_pos(nan, 0)); }},
      {"plane param", [&] { z1.param(position(0, HUGE_VAL, 0)); }},
      {"plane foot", [&] { z1.point_perp(position(nan, 0, 0)); }},
  };
  for (Case const& k : cases) {
    EXPECT_EQ(kernel_error_of(k.make), KERNEL_BAD_ARGUMENT) << k.what;
  }
}

// A transform a curve cannot take (a NaN shift, a map that flattens its
// surface) raises a kernel error and leaves the curve where it was.
TEST_F(CurveEquationTest, ARefusedTransformLeavesTheCurve) {
  const transf nanShift = restore_transf(matrix(), vector(0, std::nan(""), 0), 1.0, FALSE, FALSE, FALSE);
  // Sends (x, y, z) to (0, 0, z), which collapses the plane z = 1 to a single point and leaves no
  // surface for the curve to lie on.
  const transf flatten =
      restore_transf(matrix(vector(), vector(), vector(0, 0, 1)), vector(), 1.0, FALSE, FALSE, FALSE);
  const plane z1(position(0, 0, 1), unit_vector(0, 0, 1));
  pcurve pc(uv_line(), 1e-6, z1);
  par_int_interp interp(pc, 35, interval(), 1e-6, 1);
  const intcurve fitted(interp);
  const intcurve circle = circle_curve();
  const straight line(position(1, 2, 3), unit_vector(1, 0, 0));
  const ellipse oval(position(0, 0, 1), unit_vector(0, 0, 1), vector(2, 0, 0), 0.5);
  struct Case {
    const char* what;
    curve const& original;
    transf const& t;
  } cases[] = {{"line, NaN shift", line, nanShift},
               {"ellipse, NaN shift", oval, nanShift},
               {"circle, NaN shift", circle, nanShift},
               {"curve on a plane, flattened", fitted, flatten}};
  for (Case const& k : cases) {
    std::unique_ptr<curve> moved(k.original.copy_curve());
    EXPECT_THROW(*moved *= k.t, acis_exception) << k.what;
    // The straight line has an unset range, which cannot be sampled, so [0, 1] stands in for it.
    const interval r = k.original.param_range().unset() ? interval(0, 1) : k.original.param_range();
    // The difference must be exactly zero: even a transform applied and then undone could leave
    // rounding behind.
    for (double t : samples(r, 8))
      EXPECT_EQ((moved->eval_position(t) - k.original.eval_position(t)).len(), 0.0) << k.what << " at " << t;
  }
}

// However many samples the interpolator asks for, the fit takes at most
// 4097: the count sizes the sample arrays.
TEST_F(CurveEquationTest, AHugeSampleCountIsCapped) {
  const plane z1(position(0, 0, 1), unit_vector(0, 0, 1));
  pcurve pc(uv_line(), 1e-6, z1);
  par_int_interp interp(pc, INT_MAX, interval(), 1e-6, 1);
  const intcurve fitted(interp);
  // The bound allows two control points beyond the 4097 samples, 4099 in all.
  EXPECT_LE(bs3_curve_num_ctlpts(fitted.cur()), 4097 + 2);
  EXPECT_LT((fitted.eval_position(0.5) - position(0.5, 0.4, 1)).len(), 1e-6);
}

// A circle turned, tilted or scaled stays a circle at every angle (its two
// radii may come out an ulp apart); a stretch that makes the minor radius
// outgrow the major one is still refused.
TEST_F(CurveEquationTest, ACircleTakesEveryRigidTurn) {
  for (int k = 0; k < 360; ++k) {
    // The added 0.1234 keeps the angles off exact multiples of 90 degrees, where sines and cosines
    // near 0 or 1 would hide rounding differences between the radii.
    const double a = k * M_PI / 180.0 + 0.1234;
    const double c = std::cos(a), s = std::sin(a);
    const transf turn = restore_transf(matrix(vector(c, s, 0), vector(-s, c, 0), vector(0, 0, 1)), vector(1, 2, 3), 1.0,
                                       TRUE, FALSE, FALSE);
    // Turns about the x axis and scales by 3, so the radius becomes 6 and the normal leaves the z
    // axis.
    const transf tilt =
        restore_transf(matrix(vector(1, 0, 0), vector(0, c, s), vector(0, -s, c)), vector(), 3.0, TRUE, FALSE, FALSE);
    for (transf const& t : {turn, tilt}) {
      // The major axis starts at a different angle for each k, so the rounding of both radii
      // varies as well.
      const ellipse circle(position(1, 1, 0), unit_vector(0, 0, 1),
                           vector(2 * std::cos(0.3 * k), 2 * std::sin(0.3 * k), 0), 1.0);
      std::unique_ptr<curve> moved(circle.copy_curve());
      ASSERT_NO_THROW(*moved *= t) << "angle " << a;
      // Equal parameters must still match after the move, so the start of the circle has to turn
      // along with it.
      for (double u : {0.0, 1.0, 2.5})
        EXPECT_LT((moved->eval_position(u) - circle.eval_position(u) * t).len(), 1e-12) << "angle " << a;
    }
  }
  // The radii are 2 along x and 1 along y. Stretching y by 3 makes the minor radius 3, a ratio of
  // 1.5, which is refused.
  ellipse oval(position(), unit_vector(0, 0, 1), vector(2, 0, 0), 0.5);
  const transf stretch =
      restore_transf(matrix(vector(1, 0, 0), vector(0, 3, 0), vector(0, 0, 1)), vector(), 1.0, FALSE, FALSE, TRUE);
  EXPECT_EQ(kernel_error_of([&] { oval *= stretch; }), KERNEL_NOT_SUPPORTED)
      << "the stretched minor radius outgrew the major one";
}

}  // namespace
