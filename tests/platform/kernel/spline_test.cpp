/*
 * Checks the spline surface and the offset spline built on it against fixture surfaces whose
 * points are known in closed form, so that expected values come from formulas and not from the
 * kernel. A raw bs3_surface goes straight from its fixture into a spline, which takes it over. A
 * test that still needs the original afterwards keeps it in a Surface and gives the spline a copy.
 * Exact comparisons mark values that must not change at all, and tolerances mark values that are
 * computed.
 */
#include "kernel/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "platform/kernel/surface_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace surface_fixtures;

class SplineTest : public KernelHeapTest {};

TEST_F(SplineTest, OwnsItsSurfaceAndCopiesDeep) {
  // No delete follows for s, since the spline owns it from the next line on.
  bs3_surface s = torus_T();
  auto sp = std::make_unique<spline>(s);
  EXPECT_EQ(sp->sur(), s) << "taken over, not copied";
  std::unique_ptr<surface> copy(sp->copy_surf());
  auto const& c = dynamic_cast<spline const&>(*copy);
  EXPECT_NE(c.sur(), s);
  // Taken from the copy before the original moves. An exact distance of 0 afterwards shows that
  // the two share no control points.
  const position before = c.eval_position(par_pos(0.2, 0.3));
  *sp *= restore_transf(matrix(), vector(0, 0, 9), 1.0, FALSE, FALSE, FALSE);
  EXPECT_EQ(dist(c.eval_position(par_pos(0.2, 0.3)), before), 0.0);
  EXPECT_NEAR(sp->eval_position(par_pos(0.2, 0.3)).z(), before.z() + 9, 1e-12);
  // With the original gone, a copy that still pointed at its surface would read freed memory here.
  sp.reset();
  EXPECT_EQ(c.eval_position(par_pos(0.2, 0.3)).x(), before.x());
  EXPECT_STREQ(c.type_name(), "spline");
  EXPECT_TRUE(is_spline(&c));
  const plane pl(position(), unit_vector(0, 0, 1));
  EXPECT_FALSE(is_spline(&pl));
  EXPECT_FALSE(is_spline(nullptr));
}

TEST_F(SplineTest, EvaluatesAndInvertsThroughItsSurface) {
  spline q(biquadratic_Q());
  position p;
  vector du, dv, duu, duv, dvv;
  q.eval(par_pos(0.4, 0.6), p, &du, &dv, &duu, &duv, &dvv);
  EXPECT_LT(dist(p, q_point(0.4, 0.6)), 1e-12);
  // For z = u² + 3uv + 2v² the second partials are the constants 2, 3 and 4, whatever the
  // parameters. The first partial in u at (0.4, 0.6) is 0.8 + 1.8 = 2.6.
  EXPECT_NEAR(duu.z(), 2, 1e-12);
  EXPECT_NEAR(duv.z(), 3, 1e-12);
  EXPECT_NEAR(dvv.z(), 4, 1e-12);
  EXPECT_NEAR(du.z(), 2 * 0.4 + 3 * 0.6, 1e-12);
  // Inversion starts from the point (0.25, 0.75, 1.75) and must find its parameters again, within
  // a wider tolerance than evaluation gets.
  const par_pos uv = q.param(q_point(0.25, 0.75));
  EXPECT_NEAR(uv.u, 0.25, 1e-9);
  EXPECT_NEAR(uv.v, 0.75, 1e-9);
}

TEST_F(SplineTest, PeriodsFollowTheMarksAndStopWhileLimited) {
  spline y(cylinder_Y());
  // v is the angle of the revolution and u runs along the axis, so v alone has a period. A period
  // of 0 means that the direction is not periodic.
  EXPECT_NEAR(y.param_period_v(), 2 * kPi, 1e-12);
  EXPECT_EQ(y.param_period_u(), 0.0);
  EXPECT_TRUE(y.periodic_v());
  EXPECT_TRUE(y.closed_v());
  const par_box whole = y.param_range();
  // This box is as wide as the surface's full range, so the period is lost through the limit
  // itself and not because less than a turn remains.
  y.limit(par_box(interval(0, 1), interval(0, 2 * kPi)));
  EXPECT_EQ(y.param_period_v(), 0.0);
  EXPECT_TRUE(y.limited());
  // 2π + 0.5 is the same angle as 0.5. The two points coincide only if the parameter is wrapped by
  // the period, which happens again after unlimit().
  const position outside = y.eval_position(par_pos(0.5, 2 * kPi + 0.5));
  EXPECT_GT(dist(outside, y.eval_position(par_pos(0.5, 0.5))), 1e-3) << "no wrapping while limited";
  y.unlimit();
  EXPECT_NEAR(y.param_period_v(), 2 * kPi, 1e-12);
  EXPECT_LT(dist(y.eval_position(par_pos(0.5, 2 * kPi + 0.5)), y.eval_position(par_pos(0.5, 0.5))), 1e-12);
  EXPECT_EQ(y.param_range().v_range().end_pt(), whole.v_range().end_pt());
}

TEST_F(SplineTest, SingularOnlyWhereAnIsoLineCollapses) {
  spline c(cone_C()), y(cylinder_Y());
  // At u = 0 every v gives the apex, while at u = 0.5 and u = 1 the line is a circle of radius 0.5
  // and 1. A line of constant v runs from the apex to the rim, so it keeps its length.
  EXPECT_TRUE(c.singular_u(0.0)) << "the apex side";
  EXPECT_FALSE(c.singular_u(1.0));
  EXPECT_FALSE(c.singular_u(0.5));
  EXPECT_FALSE(c.singular_v(0.0));
  EXPECT_FALSE(c.singular_v(1.0));
  EXPECT_FALSE(y.singular_u(0.0));
  // A bilinear patch with one collapsed interior row has no pole mark but
  // an iso-line that is a point.
  spline pinched(make(1, 1, 2, 3, {{0, 0, 0}, {0.5, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.5, 0, 1}, {1, 1, 0}}, {0, 0, 1, 1},
                      {0, 0, 0.5, 1, 1}));
  // Both rows have (0.5, 0, 1) as their middle point, so the line v = 0.5 is that one point. At v
  // = 0.25 the rows give (0.25, 0, 0.5) and (0.25, 0.5, 0.5), a line of length 0.5.
  EXPECT_TRUE(pinched.singular_v(0.5));
  EXPECT_FALSE(pinched.singular_v(0.25));
}

TEST_F(SplineTest, ParamLinesAreNewIntcurvesOnTheSpline) {
  spline t(torus_T());
  for (bool inU : {true, false}) {
    // u_param_line(0.3) holds v at 0.3 and runs along u, and v_param_line(0.3) does the reverse.
    std::unique_ptr<curve> line(inU ? t.u_param_line(0.3) : t.v_param_line(0.3));
    auto const& ic = dynamic_cast<intcurve const&>(*line);
    ASSERT_NE(ic.surf1(), nullptr);
    EXPECT_NE(ic.surf1(), &t) << "its own copy";
    EXPECT_TRUE(is_spline(ic.surf1()));
    ASSERT_NE(ic.pcur1(), nullptr);
    for (double s : steps(ic.param_range(), 50)) {
      const par_pos uv = inU ? par_pos(s, 0.3) : par_pos(0.3, s);
      EXPECT_LT(dist(ic.eval_position(s), t.eval_position(uv)), 1e-12);
      // The parameter curve must share the parameter of the space curve: at the same s it gives
      // the surface parameters of the same point.
      const par_pos onLine = bs2_curve_position(s, ic.pcur1());
      EXPECT_NEAR(onLine.u, uv.u, 1e-12);
      EXPECT_NEAR(onLine.v, uv.v, 1e-12);
    }
  }
}

TEST_F(SplineTest, OffsetSplineLiesAtItsDistance) {
  spline f(flat_F4());
  // Su × Sv of the flat patch is +z, so a distance of 0.5 puts the offset at z = 0.5.
  offset_spline off(f, 0.5);
  EXPECT_STREQ(off.type_name(), "offsur-spline");
  EXPECT_TRUE(is_spline(&off));
  EXPECT_EQ(off.offset_distance(), 0.5);
  EXPECT_STREQ(off.progenitor().type_name(), "spline");
  EXPECT_NE(&off.progenitor(), &f);
  for (double u : steps(interval(0, 1), 7))
    for (double v : steps(interval(0, 1), 7)) {
      // Evaluation is held to 1e-12, but the B-spline behind sur() only has to stay within resfit.
      EXPECT_LT(dist(off.eval_position(par_pos(u, v)), position(u, v, 0.5)), 1e-12);
      EXPECT_LT(dist(bs3_surface_position(par_pos(u, v), off.sur()), position(u, v, 0.5)), resfit);
    }
  // Copying through the base class must keep the derived type and its distance.
  std::unique_ptr<surface> copy(off.copy_surf());
  EXPECT_STREQ(copy->type_name(), "offsur-spline");
  EXPECT_EQ(dynamic_cast<offset_spline const&>(*copy).offset_distance(), 0.5);
}

// The revolution's normal Su × Sv points to the axis: the offset by 0.25
// lies at radius 1.75.
TEST_F(SplineTest, OffsetOfACurvedSurfaceApproximatesWithinTheFitTolerance) {
  spline y(cylinder_Y(0.5 * kPi));
  offset_spline off(y, 0.25);
  for (double u : steps(interval(0, 1), 9))
    for (double v : steps(interval(0, 0.5 * kPi), 13)) {
      const position exact = off.eval_position(par_pos(u, v));
      EXPECT_NEAR(std::hypot(exact.x(), exact.y()), 1.75, 1e-12);
      EXPECT_LT(dist(bs3_surface_position(par_pos(u, v), off.sur()), exact), resfit);
    }
  // A mirror turns Su × Sv round, so it points away from the axis afterwards. An offset that
  // ignored this would jump to radius 2.25.
  const transf mirror =
      restore_transf(matrix(vector(-1, 0, 0), vector(0, 1, 0), vector(0, 0, 1)), vector(), 1.0, FALSE, TRUE, FALSE);
  off *= mirror;
  const position moved = off.eval_position(par_pos(0.5, 0.3));
  EXPECT_NEAR(std::hypot(moved.x(), moved.y()), 1.75, 1e-12) << "a mirrored offset keeps its side";
  plane unbounded(position(), unit_vector(0, 0, 1));
  // The plane was given no limits, and the constructor refuses it with a kernel error.
  EXPECT_EQ(kernel_error_of([&] { offset_spline bad(unbounded, 1.0); }), KERNEL_BAD_ARGUMENT);
}

TEST_F(SplineTest, ExtensionReachesExactlyTheNewBoxAndKeepsTheOldPoints) {
  // The three boxes extend the upper end, the lower end and both ends.
  for (auto [lo, hi] : {std::pair{0.0, 15.0}, std::pair{-2.0, 10.0}, std::pair{-2.0, 15.0}}) {
    Surface original(flat_F4());
    // After this x = u / 10, so the new ends 15 and -2 must lie at x = 1.5 and x = -0.2.
    bs3_surface_reparam_u(0, 10, *original);
    bs3_surface s = bs3_surface_copy(*original);
    spline sp(s);
    extend_surface(sp, par_box(interval(lo, hi), interval(0, 1)));
    const interval ru = bs3_surface_range_u(sp.sur());
    // Compared exactly: the new range has to end on the very numbers asked for.
    EXPECT_EQ(ru.start_pt(), lo);
    EXPECT_EQ(ru.end_pt(), hi);
    EXPECT_EQ(bs3_surface_range_v(sp.sur()).end_pt(), 1.0);
    for (double u : steps(interval(0, 10), 10))
      for (double v : {0.0, 0.4, 1.0}) EXPECT_LT(dist(sp.eval_position(par_pos(u, v)), at(*original, u, v)), 1e-12);
    EXPECT_LT(dist(sp.eval_position(par_pos(hi, 0.5)), position(hi / 10.0, 0.5, 0)), 1e-12) << "continued span";
    EXPECT_LT(dist(sp.eval_position(par_pos(lo, 0.5)), position(lo / 10.0, 0.5, 0)), 1e-12);
  }
  Surface q(biquadratic_Q());
  spline sq(bs3_surface_copy(*q));
  extend_surface(sq, par_box(interval(0, 1), interval(-0.5, 1.5)));
  // Outside the old range the formula of Q still holds: at (0.3, 1.4) z is 0.09 + 1.26 + 3.92 =
  // 5.27.
  EXPECT_LT(dist(sq.eval_position(par_pos(0.3, 1.4)), q_point(0.3, 1.4)), 1e-12) << "a polynomial continues exactly";
  EXPECT_LT(dist(sq.eval_position(par_pos(0.3, -0.4)), q_point(0.3, -0.4)), 1e-12);
}

TEST_F(SplineTest, ExtensionRefusesPeriodicDirectionsAndShrinking) {
  spline y(cylinder_Y());
  const bs3_surface before = y.sur();
  // The end 7 lies beyond the full turn of about 6.28, in the periodic direction. The same surface
  // pointer afterwards shows that the refusal came before any replacement.
  EXPECT_EQ(kernel_error_of([&] { extend_surface(y, par_box(interval(0, 1), interval(0, 7))); }), KERNEL_NOT_SUPPORTED);
  EXPECT_EQ(y.sur(), before) << "nothing changed";
  // v keeps its own range, so only u grows. One unit of u is 3 in height, which puts u = -1 at z =
  // -3.
  extend_surface(y, par_box(interval(-1, 1), y.param_range().v_range()));
  EXPECT_EQ(bs3_surface_range_u(y.sur()).start_pt(), -1.0) << "the open direction extends";
  EXPECT_NEAR(y.eval_position(par_pos(-1, 0)).z(), -3.0, 1e-12);
  spline f(flat_F4());
  // A start of 0.2 lies inside the present range [0, 1] and would cut the surface.
  EXPECT_EQ(kernel_error_of([&] { extend_surface(f, par_box(interval(0.2, 1), interval(0, 1))); }),
            KERNEL_BAD_ARGUMENT);
}

}  // namespace
