/*
 * Builds bs3 surfaces from other data, by interpolating point grids, fitting callbacks, lofting,
 * ruling and filling four boundary curves, and compares the result with its source. The source is
 * a formula, the data points or the input curves, read at matching parameters where these are
 * known. Refusals come in two forms that the tests keep apart: the free interpolation and the
 * procedural fit return null, while bs3_surface_interp_knots, the loft and the four-curve patch
 * raise KERNEL_BAD_ARGUMENT. The procedural fit gets its shape through four callbacks and a data
 * pointer, and a callback that returns 0 makes it give up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "kernel/testing.h"
#include "platform/kernel/surface_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace surface_fixtures;

class Bs3SurfaceFitTest : public KernelHeapTest {};

TEST_F(Bs3SurfaceFitTest, InterpolationWithPartialsAndTwistsReproducesQ) {
  const std::vector<double> us = {0, 1.0 / 3, 2.0 / 3, 1}, vs = {0, 0.5, 1};
  Surface s(q_interpolant(us, vs));
  ASSERT_NE(*s, nullptr);
  // End partials add two rows to a cubic interpolant: 4 parameters in u give 6 rows, and 3 in v
  // give 5 columns.
  EXPECT_EQ(bs3_surface_ncu(*s), 6);
  EXPECT_EQ(bs3_surface_ncv(*s), 5);
  // Row 1 reads knot 1 + 3 = 4, counted from 0, which is the first one after the four copies of
  // the start knot.
  EXPECT_EQ(bs3_surface_ij_knu(*s, 1, 0), 1.0 / 3) << "the data parameters are the knots";
  for (double u : steps(interval(0, 1), 9))
    for (double v : steps(interval(0, 1), 9)) EXPECT_LT(dist(at(*s, u, v), q_point(u, v)), 1e-12);
  position p;
  vector d1[2], d2[3];
  bs3_surface_eval(par_pos(1, 0.5), *s, p, d1, d2);
  EXPECT_LT((d1[0] - q_du(1, 0.5)).len(), 1e-12);
  // d2[1] is the mixed partial. Its z is 3 all over Q, the same value as the corner twists (0, 0,
  // 3) used in the next test.
  EXPECT_NEAR(d2[1].z(), 3.0, 1e-10);
}

TEST_F(Bs3SurfaceFitTest, InterpolationReadsItsPointsUFastest) {
  const std::vector<double> us = {0, 1.0 / 3, 2.0 / 3, 1}, vs = {0, 0.5, 1};
  // Here v runs fastest, the reverse of what the interpolator reads. It takes entry 1 for the
  // point at u = 1/3, v = 0, but that entry holds q_point(0, 0.5).
  std::vector<position> rowMajor;
  for (double u : us)
    for (double v : vs) rowMajor.push_back(q_point(u, v));
  // The sizes follow the grid: du has one vector per v parameter at both u ends, 2 * 3 = 6, and dv
  // one per u parameter at both v ends, 2 * 4 = 8.
  std::vector<vector> du(6, q_du(0, 0)), dv(8, q_dv(0, 0));
  const vector twist[4] = {{0, 0, 3}, {0, 0, 3}, {0, 0, 3}, {0, 0, 3}};
  Surface s(bs3_surface_interp_knots(4, 3, rowMajor.data(), us.data(), vs.data(), du.data(), dv.data(), twist));
  EXPECT_GT(dist(at(*s, 1.0 / 3, 0), q_point(1.0 / 3, 0)), 0.1) << "row-major data make another surface";
  const double repeated[4] = {0, 0.5, 0.5, 1};
  EXPECT_EQ(kernel_error_of([&] {
              bs3_surface_interp_knots(4, 3, rowMajor.data(), repeated, vs.data(), du.data(), dv.data(), twist);
            }),
            KERNEL_BAD_ARGUMENT)
      << "parameters that stop increasing";
  EXPECT_EQ(kernel_error_of([&] {
              bs3_surface_interp_knots(1, 3, rowMajor.data(), us.data(), vs.data(), du.data(), dv.data(), twist);
            }),
            KERNEL_BAD_ARGUMENT);
}

TEST_F(Bs3SurfaceFitTest, FreeInterpolationThroughACylinderClosesWhereRowsRepeat) {
  Surface y(cylinder_Y());
  std::vector<position> pts;
  const int n = 5, m = 4;
  // The angles are 0, 1/3, 2/3 and 1 of a full turn, so the last row repeats the first and the fit
  // closes in v. The heights do not repeat, so u stays open.
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) pts.push_back(at(*y, i / 4.0, 2 * kPi * j / 3.0));
  Surface s(bs3_surface_intp(n, m, pts.data(), nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(*s, nullptr);
  EXPECT_TRUE(bs3_surface_closed_v(*s));
  EXPECT_FALSE(bs3_surface_closed_u(*s));
  for (position const& p : pts) {
    // No parameters were passed in, so the test looks each data point up by inversion instead of
    // assuming where it lies.
    const par_pos uv = bs3_surface_invert(p, *s);
    EXPECT_LT(dist(at(*s, uv.u, uv.v), p), 1e-9) << "the surface passes through its data";
  }
  EXPECT_LT(dist(at(*s, 0, 0), pts[0]), 1e-12);
  EXPECT_EQ(bs3_surface_intp(1, 4, pts.data()), nullptr);
  std::vector<position> flat(n * m, position(1, 1, 1));
  EXPECT_EQ(bs3_surface_intp(n, m, flat.data()), nullptr) << "coinciding rows";
}

// The procedural sources: the saddle and a quarter of the cylinder Y.
int saddle_pt(double u, double v, void*, position& out) {
  out = position(u, v, u * v);
  return 1;
}
int saddle_du(double, double v, void*, vector& out) {
  out = vector(1, 0, v);
  return 1;
}
int saddle_dv(double u, double, void*, vector& out) {
  out = vector(0, 1, u);
  return 1;
}
// The mixed partial of (u, v, u * v) is the same everywhere.
int saddle_twist(double, double, void*, vector& out) {
  out = vector(0, 0, 1);
  return 1;
}
// v is the angle and u a third of the height. The u partial (0, 0, 3) does not depend on v, which
// is why this source goes with zero_twist.
int quarter_pt(double u, double v, void*, position& out) {
  out = position(2 * std::cos(v), 2 * std::sin(v), 3 * u);
  return 1;
}
int quarter_du(double, double, void*, vector& out) {
  out = vector(0, 0, 3);
  return 1;
}
int quarter_dv(double, double v, void*, vector& out) {
  out = vector(-2 * std::sin(v), 2 * std::cos(v), 0);
  return 1;
}
int zero_twist(double, double, void*, vector& out) {
  out = vector();
  return 1;
}
// Fails once the fit has looked at more than *limit points.
int counting_pt(double u, double v, void* data, position& out) {
  // data must point to an int that outlives the fit, as the count is kept there between calls.
  // With 5, five points are delivered and the sixth call fails.
  int& left = *static_cast<int*>(data);
  if (--left < 0) return 0;
  return saddle_pt(u, v, nullptr, out);
}

// The four callbacks belong together: du, dv and twist are the exact derivatives of pt, over the
// ranges u and v.
struct ProcCase {
  const char* what;
  bs3_surface_point_fn pt;
  bs3_surface_vector_fn du, dv, twist;
  interval u, v;
};

TEST_F(Bs3SurfaceFitTest, ProceduralFitsLieWithinTolAndAreC1) {
  const ProcCase cases[] = {
      {"saddle", saddle_pt, saddle_du, saddle_dv, saddle_twist, interval(0, 1), interval(0, 1)},
      {"quarter cylinder", quarter_pt, quarter_du, quarter_dv, zero_twist, interval(0, 1), interval(0, 0.5 * kPi)},
  };
  const double tol = 1e-4;
  for (ProcCase const& c : cases) {
    Surface s(bs3_surface_proc(c.u, c.v, c.pt, c.du, c.dv, c.twist, nullptr, tol));
    ASSERT_NE(*s, nullptr) << c.what;
    for (double u : steps(c.u, 19))
      for (double v : steps(c.v, 19)) {
        position want;
        c.pt(u, v, nullptr, want);
        EXPECT_LT(dist(at(*s, u, v), want), tol) << c.what;
      }
    // Across every interior knot the partials agree from both sides.
    for (int i = 0; i < bs3_surface_ncu(*s); ++i) {
      const double k = bs3_surface_ij_knu(*s, i, 0);
      // At the ends of the range there is no second side to compare with.
      if (k <= c.u.start_pt() || k >= c.u.end_pt()) continue;
      position p;
      vector lo[2], hi[2];
      // A step of 1e-9 to either side puts the two evaluations in neighbouring spans. Where the
      // surface is smooth the partial barely changes over 2e-9, so a difference of 1e-6 would mean
      // a kink. The check covers the u partial at the middle of v.
      bs3_surface_eval(par_pos(k - 1e-9, c.v.mid_pt()), *s, p, lo);
      bs3_surface_eval(par_pos(k + 1e-9, c.v.mid_pt()), *s, p, hi);
      EXPECT_LT((lo[0] - hi[0]).len(), 1e-6) << c.what << " at u = " << k;
    }
  }
}

TEST_F(Bs3SurfaceFitTest, AFailingCallbackOrAnInjectedFailureGivesNull) {
  // The first grid asks for 9 nodes, then for the points between them.
  for (int calls : {5, 12}) {
    // counting_pt counts this down, so each run needs a fresh one. 5 runs out among the 9 nodes,
    // 12 three points after them.
    int left = calls;
    EXPECT_EQ(
        bs3_surface_proc(interval(0, 1), interval(0, 1), counting_pt, saddle_du, saddle_dv, saddle_twist, &left, 1e-12),
        nullptr);
  }
  // The same saddle at the same tolerance fits in the test above, so the null comes from the
  // injected failure.
  kernel_test::fail_next("bs3_surface_proc");
  EXPECT_EQ(
      bs3_surface_proc(interval(0, 1), interval(0, 1), saddle_pt, saddle_du, saddle_dv, saddle_twist, nullptr, 1e-4),
      nullptr);
  EXPECT_EQ(
      bs3_surface_proc(interval(1, 0), interval(0, 1), saddle_pt, saddle_du, saddle_dv, saddle_twist, nullptr, 1e-4),
      nullptr);
  // Clears the injection state so that it cannot reach a later test.
  kernel_test::reset();
}

TEST_F(Bs3SurfaceFitTest, LoftedCirclesAreTheLoftsIsoLines) {
  Curve c0(circle({0, 0, 0}, 1)), c1(circle({0, 0, 1}, 2)), c2(circle({0.5, 0, 2}, 1.5));
  const bs3_curve curves[3] = {*c0, *c1, *c2};
  const double params[3] = {0, 0.5, 1};
  Surface s(bs3_surface_loft_u_curves(3, curves, params));
  ASSERT_NE(*s, nullptr);
  // Three sections fix a parabola in v, hence degree 2.
  EXPECT_EQ(bs3_surface_degree_v(*s), 2);
  for (int k = 0; k < 3; ++k)
    for (double u : steps(interval(0, 1), 24)) EXPECT_LT(dist(at(*s, u, params[k]), at(curves[k], u)), 1e-12);
  EXPECT_TRUE(bs3_surface_closed_u(*s));
  Curve line(line_L());
  const bs3_curve mixed[2] = {*c0, *line};
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_loft_u_curves(2, mixed, params); }), KERNEL_BAD_ARGUMENT);
}

TEST_F(Bs3SurfaceFitTest, RuledSurfaceRunsStraightBetweenItsCurves) {
  Curve low(line_L());
  Curve high(bezier_B());
  bs3_curve_trans(*high, restore_transf(matrix(), vector(0, 0, 1), 1.0, FALSE, FALSE, FALSE));
  Surface s(bs3_surface_ruled(*low, *high));
  ASSERT_NE(*s, nullptr);
  EXPECT_EQ(bs3_surface_degree_v(*s), 1);
  for (double u : steps(interval(0, 1), 12)) {
    EXPECT_LT(dist(at(*s, u, 0), at(*low, u)), 1e-12);
    EXPECT_LT(dist(at(*s, u, 1), at(*high, u)), 1e-12);
    // With degree 1 in v, the point at v = 0.5 is the plain average of the two curve points at the
    // same u.
    const position mid = at(*low, u) + 0.5 * (at(*high, u) - at(*low, u));
    EXPECT_LT(dist(at(*s, u, 0.5), mid), 1e-12);
  }
  EXPECT_EQ(bs3_curve_degree(*low), 3) << "the inputs are unchanged";
}

TEST_F(Bs3SurfaceFitTest, CoonsPatchOfACirclesQuartersHasThemAsBoundaries) {
  Curve circleU(circle_U());
  double achieved = 0;
  Curve q1(bs3_curve_subset(*circleU, interval(0, 0.25), 0, achieved));
  Curve q2(bs3_curve_subset(*circleU, interval(0.25, 0.5), 0, achieved));
  Curve q3(bs3_curve_subset(*circleU, interval(0.5, 0.75), 0, achieved));
  Curve q4(bs3_curve_subset(*circleU, interval(0.75, 1), 0, achieved));
  // The quarters follow one another round the circle, but opposite sides of the patch must run the
  // same way. Reversing q3 and q4 makes them run from 0.75 to 0.5 and from 1 to 0.75, so that q1
  // and q3 both follow u, and q2 and q4 both follow v.
  bs3_curve_reverse(*q3);
  bs3_curve_reverse(*q4);
  Surface s(bs3_surface_4crv(*q1, *q2, *q3, *q4));
  ASSERT_NE(*s, nullptr);
  // Each side is checked against the circle at its own stretch of parameters. They agree at the
  // corners: c2 and c3 both reach 0.5 at t = 1.
  for (double t : steps(interval(0, 1), 20)) {
    EXPECT_LT(dist(at(*s, t, 0), at(*circleU, 0.25 * t)), 1e-12) << "c1 is v = 0";
    EXPECT_LT(dist(at(*s, 1, t), at(*circleU, 0.25 + 0.25 * t)), 1e-12) << "c2 is u = 1";
    EXPECT_LT(dist(at(*s, t, 1), at(*circleU, 0.75 - 0.25 * t)), 1e-12) << "c3 is v = 1, running as c1";
    EXPECT_LT(dist(at(*s, 0, t), at(*circleU, 1 - 0.25 * t)), 1e-12) << "c4 is u = 0";
  }
  // The circle's point at 0.75 is where the reversed q3 starts; had the build turned it round
  // again, the start would be the point at 0.5.
  EXPECT_LT(dist(at(*q3, bs3_curve_range(*q3).start_pt()), position(0, -1, 0)), 1e-12) << "the inputs are unchanged";
  // line_L runs from (0, 0, 0) to (2, 0, 0), so neither of its ends lies on a corner of the unit
  // circle's quarters.
  Curve off(line_L());
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_4crv(*q1, *q2, *q3, *off); }), KERNEL_BAD_ARGUMENT);
}

}  // namespace
