/*
 * Checks the functions that change a bs3 curve in place: knot insertion, moving control points,
 * reversal, linear reparametrisation, transforms and bending through a point. Nearly every test
 * keeps a second, unedited curve and compares samples, mapping the parameter or the point by the
 * rule the edit should follow. Refused edits must leave the curve exactly as it was, which is why
 * those comparisons demand a distance of 0 rather than a small tolerance.
 */
#include <cmath>
#include <functional>

#include "kernel/api.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

class Bs3EditTest : public KernelHeapTest {};

TEST_F(Bs3EditTest, AddKnotRaisesUpToTheMultiplicityAndKeepsTheShape) {
  Curve b(bezier_B());
  Curve original(bezier_B());
  // The result is the multiplicity the knot has afterwards. Each insertion adds one control point,
  // so the 4 of the cubic become 5.
  EXPECT_EQ(bs3_curve_add_knot(*b, 0.3, 1, resabs), 1);
  EXPECT_EQ(bs3_curve_num_ctlpts(*b), 5);
  for (double t : samples(interval(0, 1), 99)) EXPECT_LT(dist(at(*b, t), at(*original, t)), 1e-12) << t;
  // Already there: nothing changes.
  EXPECT_EQ(bs3_curve_add_knot(*b, 0.3, 1, resabs), 1);
  EXPECT_EQ(bs3_curve_num_ctlpts(*b), 5);
  // Up to 3 adds two more; the end knot is already full.
  EXPECT_EQ(bs3_curve_add_knot(*b, 0.3, 3, resabs), 3);
  // The third argument is a target, not an increment: going from 1 to 3 inserts twice, 5 + 2 = 7
  // points.
  EXPECT_EQ(bs3_curve_num_ctlpts(*b), 7);
  EXPECT_EQ(bs3_curve_add_knot(*b, 1.0, 4, resabs), 4);
  EXPECT_EQ(bs3_curve_num_ctlpts(*b), 7);
  // The last argument is a tolerance: a parameter 1e-9 away still finds the knot at 0.3, and one
  // with no knot nearby gives 0.
  EXPECT_EQ(bs3_curve_knot_mult(*b, 0.3 + 1e-9, 1e-6), 3);
  EXPECT_EQ(bs3_curve_knot_mult(*b, 0.0, 1e-6), 4);
  EXPECT_EQ(bs3_curve_knot_mult(*b, 0.5, 1e-6), 0);
  for (double t : samples(interval(0, 1), 99)) EXPECT_LT(dist(at(*b, t), at(*original, t)), 1e-12) << t;
  // A knot outside the range [0, 1] is refused rather than extending the curve.
  EXPECT_THROW(bs3_curve_add_knot(*b, 1.5, 1, resabs), acis_exception);
}

TEST_F(Bs3EditTest, SetControlPointMakesRationalAndNeverClears) {
  Curve b(bezier_B());
  // Weight 1 on a curve without weights leaves it without them; the first other weight, 2.0 below,
  // makes it rational.
  bs3_curve_set_ctrlpt(*b, 1, position(1, 3, 0), 1.0);
  EXPECT_FALSE(bs3_curve_rational(*b));
  EXPECT_LT(dist(at(*b, 0.0), position(0, 0, 0)), 1e-12);
  bs3_curve_set_ctrlpt(*b, 2, position(3, 2, 0), 2.0);
  EXPECT_TRUE(bs3_curve_rational(*b));
  bs3_curve_set_ctrlpt(*b, 2, position(3, 2, 0), 1.0);
  // Putting the weight back to 1 does not undo this, although all weights are then equal.
  EXPECT_TRUE(bs3_curve_rational(*b));
  bs3_curve_set_ctrlpt(*b, 3, position(5, 0, 0), 1.0);
  // The end of the curve is its last control point, so moving point 3 moves the end.
  EXPECT_LT(dist(bs3_curve_end(*b), position(5, 0, 0)), 1e-12);
  // Valid indices are 0 to 3. One past either end raises, and so does a zero weight at a valid
  // index.
  EXPECT_THROW(bs3_curve_set_ctrlpt(*b, 4, position(), 1.0), acis_exception);
  EXPECT_THROW(bs3_curve_set_ctrlpt(*b, -1, position(), 1.0), acis_exception);
  EXPECT_THROW(bs3_curve_set_ctrlpt(*b, 0, position(), 0.0), acis_exception);
}

TEST_F(Bs3EditTest, ReverseNegatesTheRange) {
  for (bs3_curve raw : {circle_O(), bezier_B(), polyline_P()}) {
    Curve c(raw);
    Curve original(bs3_curve_copy(*c));
    // Taken before the edit, because the range changes with it.
    const interval r = bs3_curve_range(*c);
    bs3_curve_reverse(*c);
    // The start becomes the negated old end and the reverse: [0, 1] turns into [-1, 0].
    EXPECT_EQ(bs3_curve_range(*c).start_pt(), -r.end_pt());
    EXPECT_EQ(bs3_curve_range(*c).end_pt(), -r.start_pt());
    EXPECT_EQ(bs3_curve_rational(*c), bs3_curve_rational(*original));
    // The point once at t now lies at -t, within rounding.
    for (double t : samples(r, 50)) EXPECT_LT(dist(at(*c, -t), at(*original, t)), 1e-12);
    bs3_curve_reverse(*c);
    EXPECT_EQ(bs3_curve_range(*c).start_pt(), r.start_pt());
    // Reversing twice must restore the curve exactly, with no rounding left over.
    for (double t : samples(r, 50)) EXPECT_EQ(dist(at(*c, t), at(*original, t)), 0.0);
  }
}

TEST_F(Bs3EditTest, ReparamMapsLinearly) {
  Curve b(bezier_B());
  Curve original(bezier_B());
  // Maps [0, 1] to [2, 6], so t goes to 2 + 4t and the middle moves from 0.5 to 4.
  bs3_curve_reparam(2.0, 6.0, *b);
  EXPECT_EQ(bs3_curve_range(*b).start_pt(), 2.0);
  EXPECT_EQ(bs3_curve_range(*b).end_pt(), 6.0);
  for (double t : samples(interval(0, 1), 20)) EXPECT_LT(dist(at(*b, 2.0 + 4.0 * t), at(*original, t)), 1e-12);
  // Equal ends would squeeze the range to a single parameter and are refused.
  EXPECT_THROW(bs3_curve_reparam(1.0, 1.0, *b), acis_exception);
}

TEST_F(Bs3EditTest, TransformMapsEverySampledPoint) {
  const transf shift = restore_transf(matrix(), vector(1, -2, 3), 1.0, FALSE, FALSE, FALSE);
  const transf turn =
      restore_transf(matrix(vector(0, 1, 0), vector(-1, 0, 0), vector(0, 0, 1)), vector(), 1.0, TRUE, FALSE, FALSE);
  // Negates x, doubles the size and shifts z by 1, so this case combines a change of handedness, a
  // scale and a shift.
  const transf mirror =
      restore_transf(matrix(vector(-1, 0, 0), vector(0, 1, 0), vector(0, 0, 1)), vector(0, 0, 1), 2.0, TRUE, FALSE,
                     FALSE);
  for (transf const& t : {shift, turn, mirror}) {
    Curve o(circle_O());
    Curve original(circle_O());
    bs3_curve_trans(*o, t);
    // The parameter s is the same on both sides: a transform moves points but must not shift them
    // along the curve, even a rational one.
    for (double s : samples(interval(0, 1), 40)) EXPECT_LT(dist(at(*o, s), at(*original, s) * t), 1e-12);
  }
}

TEST_F(Bs3EditTest, ModifyPassesThroughThePointAlongTheDirectionAtTheOldSpeed) {
  Curve b(bezier_B());
  position p;
  vector before;
  // Records the speed at 0.5 before the edit; p is only needed to make the call and is overwritten
  // later.
  bs3_curve_eval(0.5, *b, p, &before);
  ASSERT_TRUE(bs3_curve_modify(*b, position(2, 2, 0), unit_vector(0, 1, 0), 0.5));
  vector after;
  bs3_curve_eval(0.5, *b, p, &after);
  EXPECT_LT(dist(p, position(2, 2, 0)), 1e-9);
  // The direction passed in is a unit vector and says nothing about speed, so the length of the
  // derivative must stay what it was.
  EXPECT_NEAR(after.len(), before.len(), 1e-9);
  // The y part over the length is the cosine of the angle to +y; 1 means the same direction, not
  // the opposite one.
  EXPECT_NEAR(after.y() / after.len(), 1.0, 1e-9);
  // The bend happens inside the curve: both end points stay in place.
  EXPECT_LT(dist(bs3_curve_start(*b), position(0, 0, 0)), 1e-12);
  EXPECT_LT(dist(bs3_curve_end(*b), position(4, 0, 0)), 1e-12);
}

// An edit with a point, a transform or a range that is not finite raises a
// bad argument and leaves every point of the curve where it was.
TEST_F(Bs3EditTest, NonFiniteEditsRaiseAndLeaveTheCurve) {
  const double nan = std::nan("");
  const transf nanShift = restore_transf(matrix(), vector(nan, 0, 0), 1.0, FALSE, FALSE, FALSE);
  // The transform itself is finite, but the last control point has x = 4, and 4·1e308 is beyond
  // the largest double of about 1.8e308.
  const transf overflow = restore_transf(matrix(), vector(), 1e308, FALSE, FALSE, FALSE);
  struct Case {
    const char* what;
    // The curve is a parameter, not a capture, because the loop makes a fresh one for each case.
    std::function<void(bs3_curve)> edit;
  } cases[] = {
      {"control point", [&](bs3_curve c) { bs3_curve_set_ctrlpt(c, 1, position(nan, 2, 0), 1.0); }},
      {"transform with a NaN shift", [&](bs3_curve c) { bs3_curve_trans(c, nanShift); }},
      {"transform past the largest double", [&](bs3_curve c) { bs3_curve_trans(c, overflow); }},
      {"range longer than the largest double", [](bs3_curve c) { bs3_curve_reparam(-1e308, 1e308, c); }},
  };
  for (Case const& k : cases) {
    Curve b(bezier_B());
    Curve original(bezier_B());
    EXPECT_EQ(kernel_error_of([&] { k.edit(*b); }), KERNEL_BAD_ARGUMENT) << k.what;
    // Catches a reparametrisation that changed the range before noticing that its length of 2e308
    // overflows.
    EXPECT_EQ(bs3_curve_range(*b).end_pt(), 1.0) << k.what;
    // Exact equality rules out an edit applied to only some of the points; a NaN distance would
    // fail as well.
    for (double t : samples(interval(0, 1), 20)) EXPECT_EQ(dist(at(*b, t), at(*original, t)), 0.0) << k.what;
  }
}

TEST_F(Bs3EditTest, ModifyRefusesAPointOrParameterThatIsNotFinite) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    position p;
    double t;
  } cases[] = {{"NaN point", position(nan, 2, 0), 0.5},
               {"NaN parameter", position(2, 2, 0), nan},
               {"infinite parameter", position(2, 2, 0), HUGE_VAL}};
  for (Case const& k : cases) {
    Curve b(bezier_B());
    Curve original(bezier_B());
    // Unlike the edits above, modify reports a refusal by returning false instead of raising an
    // error.
    EXPECT_FALSE(bs3_curve_modify(*b, k.p, unit_vector(0, 1, 0), k.t)) << k.what;
    for (double t : samples(interval(0, 1), 20)) EXPECT_EQ(dist(at(*b, t), at(*original, t)), 0.0) << k.what;
  }
}

}  // namespace
