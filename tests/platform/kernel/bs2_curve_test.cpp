/*
 * Checks the planar spline functions by building curves, changing them and comparing sampled
 * points with an untouched twin or with a worked value. Most tests start from circle_O2, which
 * lowers a bs3 circle into the plane and frees the source. Curve2 owns a result so that a failing
 * ASSERT still releases it. Handles that split or join may change or take over stay raw, and the
 * test deletes those it still holds.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/api.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

class Bs2CurveTest : public KernelHeapTest {};

// Sole owner of one curve. Copying is disabled because two owners would delete the same curve
// twice.
struct Curve2 {
  bs2_curve c = nullptr;
  explicit Curve2(bs2_curve curve) : c(curve) {}
  Curve2(const Curve2&) = delete;
  Curve2& operator=(const Curve2&) = delete;
  ~Curve2() { bs2_curve_delete(c); }
  bs2_curve operator*() const { return c; }
};

// Takes over c: it is deleted as soon as the conversion is done, so a caller can pass a freshly
// made curve straight in and owns only the result.
bs2_curve lowered(bs3_curve c) {
  bs2_curve out = bs3_curve_to_bs2_curve(c);
  bs3_curve_delete(c);
  return out;
}

/// O in the parameter plane: the circle of radius 2 about (1, 1).
bs2_curve circle_O2() { return lowered(circle_O()); }

double dist2(par_pos const& a, par_pos const& b) { return std::hypot(a.u - b.u, a.v - b.v); }

par_pos at2(bs2_curve c, double t) { return bs2_curve_position(t, c); }

TEST_F(Bs2CurveTest, ControlPointsRoundTripWithZIgnored) {
  // Three of the z values are non-zero on purpose, so the check for z = 0 below proves that they
  // were dropped.
  const position pts[4] = {{0, 0, 5}, {1, 2, -1}, {3, 2, 0}, {4, 0, 9}};
  const double wts[4] = {1, 0.5, 2, 1};
  // Degree 3 with 4 points needs 4 + 3 + 1 = 8 knots.
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  Curve2 c(bs2_curve_from_ctrlpts(3, TRUE, FALSE, FALSE, 4, pts, wts, resfit, 8, knots, bs2_curve_knottol()));
  ASSERT_NE(*c, nullptr);
  int dim, degree, n, nknots;
  logical rational;
  position* out;
  double *w, *k;
  // The three arrays are handed to the caller, who frees each with acis_discard.
  bs2_curve_to_array(*c, dim, degree, rational, n, out, w, nknots, k);
  EXPECT_EQ(dim, 2);
  EXPECT_EQ(degree, 3);
  EXPECT_TRUE(rational);
  // Stops the test on a wrong count, because the loop below indexes four entries.
  ASSERT_EQ(n, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].x(), pts[i].x());
    EXPECT_EQ(out[i].y(), pts[i].y());
    EXPECT_EQ(out[i].z(), 0.0);
    EXPECT_EQ(w[i], wts[i]);
  }
  EXPECT_EQ(std::memcmp(k, knots, sizeof knots), 0);
  acis_discard(out);
  acis_discard(w);
  acis_discard(k);
  // Seven knots instead of eight: inconsistent data gives a null result, whereas the null curve
  // below raises an exception.
  EXPECT_EQ(bs2_curve_from_ctrlpts(3, FALSE, FALSE, FALSE, 4, pts, nullptr, resfit, 7, knots, bs2_curve_knottol()),
            nullptr);
  EXPECT_THROW(bs2_curve_range(nullptr), acis_exception);
}

TEST_F(Bs2CurveTest, ConversionsAreExactAndKeepMarks) {
  Curve o(circle_O());
  Curve2 o2(bs3_curve_to_bs2_curve(*o));
  EXPECT_TRUE(bs2_curve_closed(*o2));
  EXPECT_TRUE(bs2_curve_periodic(*o2));
  Curve back(bs2_curve_to_bs3_curve(*o2));
  EXPECT_TRUE(bs3_curve_rational(*back));
  EXPECT_TRUE(bs3_curve_periodic(*back));
  // The comparisons are exact, not within a tolerance. The trip through two dimensions loses z,
  // which costs nothing here because the circle lies in z = 0.
  for (double t : samples(interval(0, 1), 40)) {
    EXPECT_EQ(dist(at(*back, t), at(*o, t)), 0.0);
    const par_pos uv = at2(*o2, t);
    EXPECT_EQ(uv.u, at(*o, t).x());
    EXPECT_EQ(uv.v, at(*o, t).y());
  }
}

TEST_F(Bs2CurveTest, EvalIsEvaluate) {
  Curve2 o(circle_O2());
  // 1.4 lies beyond the range [0, 1]; the point must still be on the circle, at distance 2 from
  // (1, 1).
  for (double t : {0.0, 0.3, 0.99, 1.4}) {
    par_pos a, b;
    par_vec d1, d2, derivs[2];
    // One call takes a pointer for each derivative, the other fills an array in which derivs[0] is
    // the first derivative and derivs[1] the second.
    bs2_curve_eval(t, *o, a, &d1, &d2);
    bs2_curve_evaluate(t, *o, b, derivs, 2);
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.v, b.v);
    EXPECT_EQ(d1.du, derivs[0].du);
    EXPECT_EQ(d2.dv, derivs[1].dv);
    EXPECT_NEAR(dist2(a, par_pos(1, 1)), 2.0, 1e-12);
  }
  par_pos uv;
  // Asking for one derivative without an array to hold it raises.
  EXPECT_THROW(bs2_curve_evaluate(0.5, *o, uv, nullptr, 1), acis_exception);
}

TEST_F(Bs2CurveTest, ReverseAndTheRetryOfSubset) {
  Curve2 o(circle_O2());
  Curve2 original(circle_O2());
  bs2_curve_reverse(*o);
  // Reversal negates the range, [0, 1] to [-1, 0], so the point once at t is now found at -t.
  EXPECT_EQ(bs2_curve_range(*o).start_pt(), -1.0);
  EXPECT_EQ(bs2_curve_range(*o).end_pt(), 0.0);
  for (double t : samples(interval(0, 1), 20)) EXPECT_LT(dist2(at2(*o, -t), at2(*original, t)), 1e-12);
  // [0.2, 0.6] belongs to the range before the reversal and gives null, even on a periodic curve.
  // The negated interval below succeeds, and the piece keeps the parameters of its parent.
  EXPECT_EQ(bs2_curve_subset(*o, interval(0.2, 0.6)), nullptr);
  Curve2 piece(bs2_curve_subset(*o, interval(-0.6, -0.2)));
  ASSERT_NE(*piece, nullptr);
  for (double t : samples(interval(-0.6, -0.2), 20)) EXPECT_LT(dist2(at2(*piece, t), at2(*o, t)), 1e-12);
}

TEST_F(Bs2CurveTest, SplitAndJoin) {
  Curve2 original(circle_O2());
  // Raw handles, because split rewrites the one it is given: it returns the part before 0.5 and
  // leaves the part after it in rest.
  bs2_curve rest = circle_O2();
  bs2_curve before = bs2_curve_split(rest, 0.5);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(bs2_curve_range(rest).start_pt(), 0.5);
  EXPECT_EQ(bs2_curve_range(before).end_pt(), 0.5);
  // A successful join takes both pieces, so neither is deleted here, unlike after the failed join
  // below.
  Curve2 joined(bs2_curve_join(before, rest));
  ASSERT_NE(*joined, nullptr);
  EXPECT_TRUE(bs2_curve_closed(*joined));
  for (double t : samples(interval(0, 1), 40)) EXPECT_LT(dist2(at2(*joined, t), at2(*original, t)), 1e-12);

  bs2_curve keep = circle_O2();
  // At the start there is nothing to cut off: the result is null and keep still holds the curve.
  EXPECT_EQ(bs2_curve_split(keep, 0.0), nullptr);
  ASSERT_NE(keep, nullptr);
  // At the end the whole curve moves to the result and keep becomes null, so only whole is left to
  // delete.
  bs2_curve whole = bs2_curve_split(keep, 1.0);
  EXPECT_EQ(keep, nullptr);
  bs2_curve_delete(whole);

  bs2_curve a = circle_O2();
  // This line starts at (9, 9), away from the circle, so the two cannot be joined. Both must
  // survive the refusal and still belong to the test.
  bs2_curve b = lowered(make(1, {{9, 9, 0}, {9, 5, 0}}, {0, 0, 1, 1}));
  EXPECT_EQ(bs2_curve_join(a, b), nullptr);
  EXPECT_NEAR(dist2(at2(a, 0.25), par_pos(1, 3)), 0.0, 1e-12);
  EXPECT_NEAR(dist2(at2(b, 0.0), par_pos(9, 9)), 0.0, 1e-12);
  bs2_curve_delete(a);
  bs2_curve_delete(b);
}

TEST_F(Bs2CurveTest, InterpThroughFourPoints) {
  const par_pos pts[4] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  double achieved = -1;
  Curve2 free(bs2_curve_interp(4, pts, par_vec(), par_vec(), 0.0, achieved));
  ASSERT_NE(*free, nullptr);
  Curve2 directed(bs2_curve_interp(4, pts, par_vec(0, 5), par_vec(0, -1), 0.0, achieved));
  // Chord-length parameters: chords √5, 2, √5.
  const double total = 2 * std::sqrt(5.0) + 2;
  // Each parameter is the chord length so far over the total: about 0, 0.345, 0.655 and 1, since
  // √5 / 6.472 ≈ 0.345.
  const double params[4] = {0.0, std::sqrt(5.0) / total, (std::sqrt(5.0) + 2) / total, 1.0};
  for (bs2_curve c : {*free, *directed}) {
    for (int i = 0; i < 4; ++i) EXPECT_LT(dist2(at2(c, params[i]), pts[i]), 1e-12) << i;
  }
  par_pos uv;
  par_vec d1;
  bs2_curve_eval(0.0, *directed, uv, &d1);
  // Only the direction (0, 5) is checked, not its length: no u part and a positive v part.
  EXPECT_NEAR(d1.du, 0.0, 1e-12);
  EXPECT_GT(d1.dv, 0.0);
}

TEST_F(Bs2CurveTest, BoxAndTransform) {
  Curve2 o(circle_O2());
  const par_box b = bs2_curve_box(*o);
  for (double t : samples(interval(0, 1), 100)) {
    const par_pos p = at2(*o, t);
    EXPECT_TRUE(b.u_range().contains(p.u) && b.v_range().contains(p.v));
  }
  Curve2 moved(circle_O2());
  // A quarter turn about z with a shift. The shift's z part of 7 has no counterpart in the plane
  // and must not disturb the result.
  const transf t = restore_transf(matrix(vector(0, 1, 0), vector(-1, 0, 0), vector(0, 0, 1)), vector(1, 2, 7), 1.0,
                                  TRUE, FALSE, FALSE);
  bs2_curve_trans(*moved, t);
  for (double s : samples(interval(0, 1), 40)) {
    const par_pos p = at2(*o, s);
    // The expected point is found in space: lift to z = 0, transform, then keep x and y.
    const position q = position(p.u, p.v, 0) * t;
    EXPECT_LT(dist2(at2(*moved, s), par_pos(q.x(), q.y())), 1e-12);
  }
  EXPECT_TRUE(bs2_curve_periodic(*moved));
}

}  // namespace
