/*
 * Tests the bs3 surface itself: building it from arrays and reading it back, moving poles,
 * evaluation, normals, inversion, the net's box, closure marks, revolution, parameter lines and
 * transforms. The fixtures have known geometry, so results are compared with the formulas of a
 * sphere, torus, cylinder or polynomial, or with an untouched copy. Extract carries the round
 * trip: it unpacks a surface into arrays, passes them back to bs3_surface_from_ctrlpts and frees
 * them. A bad net gives null, while a bad argument to a call on an existing surface raises
 * KERNEL_BAD_ARGUMENT, and a refused edit must leave the surface as it was.
 */
#include "kernel/bs3_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "platform/kernel/surface_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace surface_fixtures;

class Bs3SurfaceTest : public KernelHeapTest {};

// Everything bs3_surface_to_array hands out, freed at the end.
struct Extract {
  int dim = 0, form_u = 0, form_v = 0, pole_u = 0, pole_v = 0, nu = 0, nv = 0, du = 0, nku = 0, dv = 0, nkv = 0;
  logical ru = FALSE, rv = FALSE;
  // The arrays belong to this object through plain pointers, so an Extract must not be copied:
  // both copies would free the same memory.
  position* pts = nullptr;
  // Null when neither direction is rational, so it has to be tested before it is read.
  double* wts = nullptr;
  double* ku = nullptr;
  double* kv = nullptr;
  explicit Extract(bs3_surface s) {
    bs3_surface_to_array(s, dim, ru, rv, form_u, form_v, pole_u, pole_v, nu, nv, pts, wts, du, nku, ku, dv, nkv, kv);
  }
  ~Extract() {
    acis_discard(pts);
    acis_discard(wts);
    acis_discard(ku);
    acis_discard(kv);
  }
  // Hands the counts, marks and arrays back just as they were read. The new surface goes to the
  // caller, while the arrays stay with the Extract.
  bs3_surface rebuild() const {
    return bs3_surface_from_ctrlpts(du, ru, form_u, pole_u, nu, dv, rv, form_v, pole_v, nv, pts, wts, resfit, nku, ku,
                                    nkv, kv, bs3_surface_knottol());
  }
};

// Stricter than ==, since it tells 0.0 from -0.0, and it also lets a NaN match an identical NaN.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(Bs3SurfaceTest, ToArrayRebuildsTheSurfaceBitForBit) {
  // The three differ in what has to survive: F4 has no weights, the torus is periodic both ways,
  // and the cone has a pole in u.
  for (bs3_surface raw : {flat_F4(), torus_T(), cone_C()}) {
    Surface s(raw);
    Extract a(*s);
    EXPECT_EQ(a.dim, 3);
    Surface back(a.rebuild());
    ASSERT_NE(*back, nullptr);
    Extract b(*back);
    // These counts are asserted because the loops below index b's arrays by a's counts.
    ASSERT_EQ(a.nu * a.nv, b.nu * b.nv);
    ASSERT_EQ(a.nku, b.nku);
    ASSERT_EQ(a.nkv, b.nkv);
    EXPECT_EQ(std::make_tuple(a.ru, a.rv, a.form_u, a.form_v, a.pole_u, a.pole_v, a.du, a.dv),
              std::make_tuple(b.ru, b.rv, b.form_u, b.form_v, b.pole_u, b.pole_v, b.du, b.dv));
    for (int k = 0; k < a.nu * a.nv; ++k) {
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(a.pts[k].coordinate(c), b.pts[k].coordinate(c)));
      if (a.wts) {
        EXPECT_TRUE(same_bits(a.wts[k], b.wts[k]));
      }
    }
    for (int k = 0; k < a.nku; ++k) EXPECT_TRUE(same_bits(a.ku[k], b.ku[k]));
    for (int k = 0; k < a.nkv; ++k) EXPECT_TRUE(same_bits(a.kv[k], b.kv[k]));
  }
}

TEST_F(Bs3SurfaceTest, EitherRationalFlagKeepsTheWeightsAndNeitherDropsThem) {
  std::vector<position> pts;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) pts.emplace_back(i, j, 0);
  // With weights of 1 the shape is the same either way, so the flags alone decide whether an array
  // of weights comes back.
  const double ones[4] = {1, 1, 1, 1}, k[4] = {0, 0, 1, 1};
  for (auto [ru, rv] : {std::pair{TRUE, FALSE}, std::pair{FALSE, TRUE}, std::pair{FALSE, FALSE}}) {
    Surface s(bs3_surface_from_ctrlpts(1, ru, 0, 0, 2, 1, rv, 0, 0, 2, pts.data(), ones, resfit, 4, k, 4, k,
                                       bs3_surface_knottol()));
    ASSERT_NE(*s, nullptr);
    Extract a(*s);
    EXPECT_EQ(a.ru, ru);
    EXPECT_EQ(a.rv, rv);
    EXPECT_EQ(a.wts != nullptr, ru || rv);
  }
}

// Each case keeps every array exactly as long as its counts say, so that
// ASan catches a read past them.
TEST_F(Bs3SurfaceTest, BadNetsGiveNullWithoutReadingPastTheCounts) {
  // Most rows start from a linear patch of 2 by 2 poles and spoil one thing. knot1 replaces the
  // second u knot and weight0 the first weight.
  struct Case {
    const char* what;
    int du, form_u, pole_u, nu, nku;
    bool rational, weights, points;
    double knot1, weight0;
  };
  // In "too few points", degree 2 needs 3 poles and gets 2, while its 5 knots fit the rule 2 + 2 +
  // 1, so the pole count alone is at fault.
  const Case cases[] = {
      {"degree 0", 0, 0, 0, 2, 4, false, false, true, 0, 1},
      {"too few points", 2, 0, 0, 2, 5, false, false, true, 0, 1},
      {"knot count", 1, 0, 0, 2, 5, false, false, true, 0, 1},
      {"form 3", 1, 3, 0, 2, 4, false, false, true, 0, 1},
      {"form -1", 1, -1, 0, 2, 4, false, false, true, 0, 1},
      {"pole 4", 1, 0, 4, 2, 4, false, false, true, 0, 1},
      {"pole -1", 1, 0, -1, 2, 4, false, false, true, 0, 1},
      {"decreasing knots", 1, 0, 0, 2, 4, false, false, true, -1, 1},
      {"no weights", 1, 0, 0, 2, 4, true, false, true, 0, 1},
      {"zero weight", 1, 0, 0, 2, 4, true, true, true, 0, 0},
      {"NaN weight", 1, 0, 0, 2, 4, true, true, true, 0, std::nan("")},
      {"no points", 1, 0, 0, 2, 4, false, false, false, 0, 1},
      {"negative count", 1, 0, 0, -2, 4, false, false, true, 0, 1},
  };
  for (Case const& c : cases) {
    // v has 2 poles throughout, hence the factor. A count of -2 is taken as 0 here, so that it
    // cannot size an array, and still goes to the builder as it stands.
    const int count = std::max(c.nu, 0) * 2;
    auto pts = std::make_unique<position[]>(count > 0 ? count : 1);
    auto wts = std::make_unique<double[]>(count > 0 ? count : 1);
    for (int k = 0; k < count; ++k) {
      pts[k] = position(k / 2, k % 2, 0);
      wts[k] = k == 0 ? c.weight0 : 1.0;
    }
    auto ku = std::make_unique<double[]>(c.nku);
    // The first half is 0 and the rest 1: 4 knots give 0, 0, 1, 1 and 5 give 0, 0, 1, 1, 1.
    // Setting knot 1 to -1 then makes the vector decrease.
    for (int k = 0; k < c.nku; ++k) ku[k] = k < c.nku / 2 ? 0.0 : 1.0;
    if (c.nku > 1) ku[1] = c.knot1;
    const double kv[4] = {0, 0, 1, 1};
    bs3_surface s = bs3_surface_from_ctrlpts(c.du, c.rational ? TRUE : FALSE, c.form_u, c.pole_u, c.nu, 1, FALSE, 0, 0,
                                             2, c.points ? pts.get() : nullptr, c.weights ? wts.get() : nullptr, resfit,
                                             c.nku, ku.get(), 4, kv, bs3_surface_knottol());
    EXPECT_EQ(s, nullptr) << c.what;
    // s is null when the check holds; the delete matters if a net is accepted after all, so that
    // this failure does not also leak.
    bs3_surface_delete(s);
  }
}

TEST_F(Bs3SurfaceTest, ControlPointsAndKnotsReadAndMoveOnePole) {
  Surface s(flat_F4());
  position p;
  double w = 0;
  // Starts as TRUE so that the check below proves the call wrote FALSE.
  logical rational = TRUE;
  bs3_surface_ij_ctrlpt(*s, 2, 1, p, w, rational);
  EXPECT_LT(dist(p, position(2 / 3.0, 1 / 3.0, 0)), 1e-15);
  EXPECT_EQ(w, 1.0);
  EXPECT_FALSE(rational);
  // F4's u knots are four zeros and four ones. Row i reads knot i + 3, so row 0 gives the last
  // zero and the other rows give ones.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bs3_surface_ij_knu(*s, i, 0), i == 0 ? 0.0 : 1.0) << "knot i + degree";
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_ij_knu(*s, 4, 0); }), KERNEL_BAD_ARGUMENT);

  const position before = at(*s, 0.5, 0.5);
  // The pole keeps its x and y and only rises, so x at the centre must come out exactly as before.
  bs3_surface_set_ctrlpt(*s, 1, 1, position(1 / 3.0, 1 / 3.0, 1.0), 1.0);
  EXPECT_GT(at(*s, 0.5, 0.5).z(), 0.0);
  EXPECT_EQ(at(*s, 0.5, 0.5).x(), before.x());
  // At the corner (1, 1) the last pole alone has any influence, so z is exactly 0.
  EXPECT_EQ(at(*s, 1.0, 1.0).z(), 0.0) << "a far pole did not move";
  EXPECT_FALSE(bs3_surface_rational_u(*s));
  // One weight of 2 makes the whole net rational, in both directions.
  bs3_surface_set_ctrlpt(*s, 0, 0, position(0, 0, 0), 2.0);
  EXPECT_TRUE(bs3_surface_rational_u(*s) && bs3_surface_rational_v(*s)) << "a weight other than 1";
  // Taken after the last accepted edit. The refusals that follow are a row past the end, a
  // negative column, a negative weight and a NaN coordinate; an exact match at the end shows that
  // none of them wrote anything.
  const position kept = at(*s, 0.3, 0.6);
  for (auto bad : {std::pair{4, 0}, std::pair{0, -1}})
    EXPECT_EQ(kernel_error_of([&] { bs3_surface_set_ctrlpt(*s, bad.first, bad.second, position(), 1.0); }),
              KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_set_ctrlpt(*s, 1, 1, position(), -1.0); }), KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_set_ctrlpt(*s, 1, 1, position(std::nan(""), 0, 0), 1.0); }),
            KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(dist(at(*s, 0.3, 0.6), kept), 0.0) << "a refused edit changes nothing";
}

TEST_F(Bs3SurfaceTest, DerivativesOfTheQuadraticAndTheSaddle) {
  Surface q(biquadratic_Q()), h(saddle_H());
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.7}) {
      position p;
      vector d1[2], d2[3];
      bs3_surface_eval(par_pos(u, v), *q, p, d1, d2);
      EXPECT_LT(dist(p, q_point(u, v)), 1e-12);
      // Q is quadratic, so the z parts of its second partials, uu, uv and vv, are the same 2, 3
      // and 4 at every sample.
      EXPECT_NEAR(d2[0].z(), 2.0, 1e-12);
      EXPECT_NEAR(d2[1].z(), 3.0, 1e-12);
      EXPECT_NEAR(d2[2].z(), 4.0, 1e-12);
      // Without a d2 argument the call gives the point and first partials. The saddle is (u, v, u
      // * v), which makes them (1, 0, v) and (0, 1, u).
      bs3_surface_eval(par_pos(u, v), *h, p, d1);
      EXPECT_LT((d1[0] - vector(1, 0, v)).len(), 1e-12);
      EXPECT_LT((d1[1] - vector(0, 1, u)).len(), 1e-12);
    }
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_position(par_pos(std::nan(""), 0), *q); }), KERNEL_BAD_ARGUMENT);
}

TEST_F(Bs3SurfaceTest, CylinderWrapsAndFlatPatchExtrapolates) {
  Surface y(cylinder_Y()), f(flat_F4());
  for (double u : {0.0, 0.4, 1.0})
    for (double v : steps(bs3_surface_range_v(*y), 16)) {
      const position p = at(*y, u, v);
      // The cylinder has radius 2 and rises by 3 over u in [0, 1], whatever the angle.
      EXPECT_NEAR(std::hypot(p.x(), p.y()), 2.0, 1e-12);
      EXPECT_NEAR(p.z(), 3.0 * u, 1e-12);
    }
  const interval rv = bs3_surface_range_v(*y);
  const double quarter = 0.25 * rv.length();
  // v is periodic, so a parameter past the end must give the point at the same offset from the
  // start. 1.3 quarters goes beyond the first quarter turn.
  for (double v : {0.1, 1.3})
    EXPECT_LT(dist(at(*y, 0.5, rv.end_pt() + v * quarter), at(*y, 0.5, rv.start_pt() + v * quarter)), 1e-12);
  // F4 is open, so nothing wraps: its polynomial simply runs on, and (1.5, -0.5) maps to itself.
  EXPECT_LT(dist(at(*f, 1.5, -0.5), position(1.5, -0.5, 0)), 1e-12) << "the end spans continue";
}

TEST_F(Bs3SurfaceTest, NormalsAreUnitOrZeroNeverNaN) {
  Surface f(flat_F4()), c(cone_C()), sp(sphere_Sp()), y(cylinder_Y());
  EXPECT_LT((bs3_surface_normal(par_pos(0.3, 0.8), *f) - vector(0, 0, 1)).len(), 1e-12);
  // At an apex or pole a whole row of the net shrinks to one point, so the v partial vanishes and
  // the cross product has no direction. The result is then a vector of length exactly 0, whatever
  // v leads to the point.
  for (double v : {0.0, 1.0, 4.0}) {
    EXPECT_EQ(bs3_surface_normal(par_pos(0.0, v), *c).len(), 0.0) << "apex";
    EXPECT_EQ(bs3_surface_normal(par_pos(0.0, v), *sp).len(), 0.0) << "south pole";
    EXPECT_EQ(bs3_surface_normal(par_pos(1.0, v), *sp).len(), 0.0) << "north pole";
    const unit_vector n = bs3_surface_normal(par_pos(0.5, v), *y);
    EXPECT_NEAR(n.len(), 1.0, 1e-12);
    // The axis is z, so a normal of the cylinder is horizontal.
    EXPECT_NEAR(n.z(), 0.0, 1e-12);
  }
}

TEST_F(Bs3SurfaceTest, InversionFindsTheFootAtPolesAndSeams) {
  Surface f(flat_F4()), sp(sphere_Sp()), y(cylinder_Y());
  // The point lies 1 above the patch, so its foot is straight below, at u = v = 0.5.
  const par_pos mid = bs3_surface_invert(position(0.5, 0.5, 1.0), *f);
  EXPECT_NEAR(mid.u, 0.5, 1e-12);
  EXPECT_NEAR(mid.v, 0.5, 1e-12);
  for (double z : {-1.01, 1.01}) {
    // Near the axis v has almost no influence on the point, so it is not checked by itself. The
    // true foot lies about 2.2e-4 from the pole, within the 1e-3 allowed.
    const par_pos pole = bs3_surface_invert(position(1e-4, 2e-4, z), *sp);
    EXPECT_NEAR(pole.u, z < 0 ? 0.0 : 1.0, 1e-3) << "near the pole the foot is the pole's u";
    EXPECT_LT(dist(at(*sp, pole.u, pole.v), position(0, 0, z < 0 ? -1 : 1)), 1e-3);
  }
  const interval rv = bs3_surface_range_v(*y);
  // The seam lies at angle 0. An angle of 1e-7 has its foot just after the start of the v range,
  // and -1e-7 just before its end.
  for (double eps : {1e-7, -1e-7}) {
    const double angle = eps;
    // The point is at radius 3, 1 outside the cylinder, so its foot has the same angle and height
    // at radius 2.
    const position p(3 * std::cos(angle), 3 * std::sin(angle), 1.5);
    const position foot(2 * std::cos(angle), 2 * std::sin(angle), 1.5);
    // The guesses start at either end of v and almost opposite the foot. A search that stopped at
    // the end of the range would miss a foot just across the seam.
    const par_pos guesses[] = {par_pos(0.5, rv.start_pt()), par_pos(0.5, rv.end_pt()), par_pos(0.2, 3.0)};
    EXPECT_LT(dist(at(*y, bs3_surface_invert(p, *y).u, bs3_surface_invert(p, *y).v), foot), 1e-9);
    for (par_pos const& g : guesses) {
      const par_pos uv = bs3_surface_invert(p, *y, &g);
      EXPECT_TRUE(rv.contains(uv.v));
      EXPECT_LT(dist(at(*y, uv.u, uv.v), foot), 1e-9);
    }
  }
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_invert(position(std::nan(""), 0, 0), *f); }), KERNEL_BAD_ARGUMENT);
}

TEST_F(Bs3SurfaceTest, TheNetBoxEnclosesTheSurface) {
  Surface t(torus_T());
  // With positive weights a surface lies within the hull of its poles, so their box encloses it.
  // The second argument widens the box on each side.
  const box b = bs3_surface_box(*t), wide = bs3_surface_box(*t, 0.5);
  for (double u : steps(bs3_surface_range_u(*t), 12))
    for (double v : steps(bs3_surface_range_v(*t), 12)) EXPECT_TRUE(b.contains(at(*t, u, v), 1e-12));
  // The tube has radius 1, so the top is at z = 1, and at 1.5 with the margin of 0.5.
  EXPECT_NEAR(b.high().z(), 1.0, 1e-12);
  EXPECT_NEAR(wide.high().z(), 1.5, 1e-12);
  EXPECT_NEAR(wide.low().x(), b.low().x() - 0.5, 1e-12);
}

TEST_F(Bs3SurfaceTest, MarksFollowTheNetAndMoveNoPoint) {
  Surface y(cylinder_Y()), yq(cylinder_Y(0.5 * kPi)), c(cone_C()), sp(sphere_Sp()), t(torus_T());
  EXPECT_TRUE(bs3_surface_periodic_v(*y) && bs3_surface_closed_v(*y));
  EXPECT_FALSE(bs3_surface_closed_u(*y));
  EXPECT_FALSE(bs3_surface_closed_v(*yq));
  // The mark is 1 for a pole at the start of u, as at the cone's apex, 3 for poles at both ends,
  // as on the sphere, and 0 for none.
  EXPECT_EQ(bs3_surface_pole_u(*c), 1);
  EXPECT_EQ(bs3_surface_pole_u(*sp), 3);
  EXPECT_EQ(bs3_surface_pole_u(*y), 0);
  EXPECT_TRUE(bs3_surface_periodic_u(*t) && bs3_surface_periodic_v(*t));
  const position before = at(*yq, 0.3, 0.2);
  // The u ends of this quarter cylinder do not meet, yet the mark can be set: the call records
  // what the queries report and leaves the poles alone, as the exact comparison at the end shows.
  bs3_surface_set_periodic_u(*yq);
  EXPECT_TRUE(bs3_surface_closed_u(*yq) && bs3_surface_periodic_u(*yq));
  bs3_surface_set_closed_u(*yq);
  EXPECT_TRUE(bs3_surface_periodic_u(*yq)) << "closing keeps periodic";
  bs3_surface_set_open_u(*yq);
  EXPECT_FALSE(bs3_surface_closed_u(*yq) || bs3_surface_periodic_u(*yq));
  EXPECT_EQ(dist(at(*yq, 0.3, 0.2), before), 0.0);
}

TEST_F(Bs3SurfaceTest, RevolutionIsExactAndSweepsRightHanded) {
  Surface sp(sphere_Sp()), t(torus_T()), yq(cylinder_Y(0.5 * kPi));
  for (double u : steps(bs3_surface_range_u(*sp), 8))
    for (double v : steps(bs3_surface_range_v(*sp), 12)) {
      EXPECT_NEAR((at(*sp, u, v) - position()).len(), 1.0, 1e-12);
      const position p = at(*t, u, v);
      // hypot(x, y) - 3 is the distance, measured in the plane, from the tube's centre circle of
      // radius 3. Combined with z it must give the tube's radius, 1.
      EXPECT_NEAR(std::hypot(std::hypot(p.x(), p.y()) - 3.0, p.z()), 1.0, 1e-12);
    }
  EXPECT_LT(dist(at(*yq, 0.0, 0.5 * kPi), position(0, 2, 0)), 1e-12) << "a quarter turn about +z ends on +y";
  EXPECT_EQ(bs3_surface_range_v(*yq).end_pt(), 0.5 * kPi);
  double achieved = 1;
  // A curve lying on the axis sweeps out no surface.
  Curve onAxis(make(1, {{0, 0, 0}, {0, 0, 1}}, {0, 0, 1, 1}));
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_revolve_curve(*onAxis, z_axis(), 0, 1, 0, achieved); }),
            KERNEL_BAD_ARGUMENT);
  Curve line(make(1, {{1, 0, 0}, {1, 0, 1}}, {0, 0, 1, 1}));
  // Equal angles sweep nothing, and 7 is more than a full turn of about 6.283.
  for (auto [a0, a1] : {std::pair{1.0, 1.0}, std::pair{0.0, 7.0}})
    EXPECT_EQ(kernel_error_of([&] { bs3_surface_revolve_curve(*line, z_axis(), a0, a1, 0, achieved); }),
              KERNEL_BAD_ARGUMENT);
}

TEST_F(Bs3SurfaceTest, IsoLinesAreExactAndParameterLinesStraight) {
  Surface t(torus_T()), q(biquadratic_Q());
  for (bs3_surface s : {*t, *q}) {
    const interval ru = bs3_surface_range_u(s), rv = bs3_surface_range_v(s);
    // Uneven fractions keep both lines off the ends and the middle of the ranges, where symmetry
    // could hide a mistake.
    const double v = rv.start_pt() + 0.37 * rv.length(), u = ru.start_pt() + 0.61 * ru.length();
    // A u line runs along u at a fixed v, so it takes v as its argument, and the v line takes u.
    // Each keeps the surface's own parameter along its length.
    Curve ul(bs3_curve_u_param_line(s, v)), vl(bs3_curve_v_param_line(s, u));
    for (double x : steps(ru, 49)) EXPECT_LT(dist(bs3_fixtures::at(*ul, x), at(s, x, v)), 1e-12);
    for (double y : steps(rv, 49)) EXPECT_LT(dist(bs3_fixtures::at(*vl, y), at(s, u, y)), 1e-12);
    bs2_curve l2 = bs2_curve_u_param_line(s, v);
    int dim = 0, degree = 0, n = 0, nk = 0;
    logical rational = FALSE;
    position* pts = nullptr;
    double *wts = nullptr, *knots = nullptr;
    bs2_curve_to_array(l2, dim, degree, rational, n, pts, wts, nk, knots);
    EXPECT_EQ(degree, 1);
    EXPECT_EQ(n, 2);
    // The bs2 line lives in the parameter plane, where x holds u and y holds v. Its two poles are
    // therefore (start of u, v) and (end of u, v).
    EXPECT_EQ(pts[0].x(), ru.start_pt());
    EXPECT_EQ(pts[1].x(), ru.end_pt());
    EXPECT_EQ(pts[0].y(), v);
    acis_discard(pts);
    acis_discard(wts);
    acis_discard(knots);
    bs2_curve_delete(l2);
    bs2_curve l3 = bs2_curve_v_param_line(s, u);
    // The v line is parametrised by v itself, so the middle of the v range must give (u, middle of
    // v).
    const par_pos mid = bs2_curve_position(rv.mid_pt(), l3);
    EXPECT_NEAR(mid.u, u, 1e-15);
    EXPECT_NEAR(mid.v, rv.mid_pt(), 1e-12);
    bs2_curve_delete(l3);
  }
}

TEST_F(Bs3SurfaceTest, TransformsMapSamplesExactly) {
  // A translation, a quarter turn about z and a mirror in x. The turn and the mirror each set
  // their own flag to TRUE.
  const transf moves[] = {
      restore_transf(matrix(), vector(1, -2, 3), 1.0, FALSE, FALSE, FALSE),
      restore_transf(matrix(vector(0, 1, 0), vector(-1, 0, 0), vector(0, 0, 1)), vector(), 1.0, TRUE, FALSE, FALSE),
      restore_transf(matrix(vector(-1, 0, 0), vector(0, 1, 0), vector(0, 0, 1)), vector(), 1.0, FALSE, TRUE, FALSE),
  };
  for (transf const& t : moves) {
    Surface s(torus_T()), original(torus_T());
    bs3_surface_trans(*s, t);
    // Moving the poles of a rational surface by such a map moves its points by the same map, so
    // both orders must agree.
    for (double u : steps(bs3_surface_range_u(*s), 6))
      for (double v : steps(bs3_surface_range_v(*s), 6)) EXPECT_LT(dist(at(*s, u, v), at(*original, u, v) * t), 1e-12);
  }
  Surface s(flat_F4());
  // The NaN sits in the translation. The last check shows that the refused transform left the
  // poles in place.
  const transf bad = restore_transf(matrix(), vector(std::nan(""), 0, 0), 1.0, FALSE, FALSE, FALSE);
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_trans(*s, bad); }), KERNEL_BAD_ARGUMENT);
  EXPECT_LT(dist(at(*s, 0.2, 0.3), position(0.2, 0.3, 0)), 1e-15);
}

}  // namespace
