/*
 * Cuts bs3 curves apart and puts them together again, then checks that no point has moved. A test
 * takes a curve from a fixture, edits it and samples it against an untouched twin or a known
 * formula, mostly to 1e-12. Raw bs3_curve handles are used where a call takes its argument over or
 * changes the handle; the Curve wrapper holds what the test keeps to its end. Split leaves the
 * high piece in the handle passed in and returns the low one, and join and connect consume both
 * inputs when they succeed.
 */
#include <cmath>

#include "kernel/api.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

class Bs3PiecesTest : public KernelHeapTest {};

TEST_F(Bs3PiecesTest, SplitAndJoinRestoreTheCircle) {
  Curve original(circle_O());
  bs3_curve rest = circle_O();
  // After the call rest names the [0.5, 1] piece and before the [0, 0.5] one, so together they
  // cover the old range without overlap.
  bs3_curve before = bs3_curve_split(rest, 0.5);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(bs3_curve_range(before).start_pt(), 0.0);
  EXPECT_EQ(bs3_curve_range(before).end_pt(), 0.5);
  EXPECT_EQ(bs3_curve_range(rest).start_pt(), 0.5);
  EXPECT_EQ(bs3_curve_range(rest).end_pt(), 1.0);
  EXPECT_FALSE(bs3_curve_closed(before));
  for (double t : samples(interval(0, 0.5), 20)) EXPECT_LT(dist(at(before, t), at(*original, t)), 1e-12);
  for (double t : samples(interval(0.5, 1), 20)) EXPECT_LT(dist(at(rest, t), at(*original, t)), 1e-12);

  Curve joined(bs3_curve_join(before, rest));  // consumes both
  ASSERT_NE(*joined, nullptr);
  // The outer ends meet again at parameters 0 and 1, so the join has to set the closed mark that
  // the low piece had lost, and the periodic one with it.
  EXPECT_TRUE(bs3_curve_closed(*joined));
  EXPECT_TRUE(bs3_curve_periodic(*joined));
  EXPECT_EQ(bs3_curve_range(*joined).end_pt(), 1.0);
  for (double t : samples(interval(0, 1), 80)) EXPECT_LT(dist(at(*joined, t), at(*original, t)), 1e-12);
}

// A cut at an end divides nothing. At 0 there is no low piece, so null comes back and keep still
// names the curve; at 1 the whole curve is the low piece, so it is returned and keep becomes null.
TEST_F(Bs3PiecesTest, SplitAtTheEnds) {
  Curve c(circle_O());
  // keep and whole are aliases of the curve that c holds, so neither is deleted here.
  bs3_curve keep = *c;
  EXPECT_EQ(bs3_curve_split(keep, 0.0), nullptr);
  EXPECT_EQ(keep, *c);
  EXPECT_EQ(bs3_curve_num_ctlpts(keep), 9);
  bs3_curve whole = bs3_curve_split(keep, 1.0);
  EXPECT_EQ(whole, *c);
  EXPECT_EQ(keep, nullptr);
}

TEST_F(Bs3PiecesTest, SubsetInsideTheRangeOnly) {
  Curve o(circle_O());
  // Starting from -1 shows that subset writes the value: an exact piece reports 0.
  double achieved = -1;
  Curve piece(bs3_curve_subset(*o, interval(0.2, 0.7), resfit, achieved));
  ASSERT_NE(*piece, nullptr);
  EXPECT_EQ(achieved, 0.0);
  EXPECT_EQ(bs3_curve_range(*piece).start_pt(), 0.2);
  for (double t : samples(interval(0.2, 0.7), 20)) EXPECT_LT(dist(at(*piece, t), at(*o, t)), 1e-12);
  // A range that reaches past 1, a default-built one and one of zero length give null; subset does
  // not clamp the first to [0.2, 1].
  EXPECT_EQ(bs3_curve_subset(*o, interval(0.2, 1.5), resfit, achieved), nullptr);
  EXPECT_EQ(bs3_curve_subset(*o, interval(), resfit, achieved), nullptr);
  EXPECT_EQ(bs3_curve_subset(*o, interval(0.3, 0.3), resfit, achieved), nullptr);
}

TEST_F(Bs3PiecesTest, JoinFailureLeavesBothInputs) {
  bs3_curve a = line_L();
  bs3_curve b = make(1, {{3, 0, 0}, {3, 5, 0}}, {0, 0, 1, 1});  // starts 1 from a's end
  // A refusal takes over neither curve, so the same pair can go on to the next call and the test
  // must delete both at the end.
  EXPECT_EQ(bs3_curve_join(a, b), nullptr);
  EXPECT_EQ(bs3_curve_connect(a, b), nullptr);
  EXPECT_LT(dist(bs3_curve_end(a), position(2, 0, 0)), 1e-12);
  EXPECT_LT(dist(bs3_curve_start(b), position(3, 0, 0)), 1e-12);
  bs3_curve_delete(a);
  bs3_curve_delete(b);
}

// a runs (0,0,0) → (2,0,0); b is a segment meeting one of a's ends. The
// result keeps a's direction and range and passes b's far end.
TEST_F(Bs3PiecesTest, ConnectHandlesAllFourMeetings) {
  // b0 and b1 are b's poles in its own direction; start and end are the ends the result should
  // have. The name gives a's meeting end first, then b's: in "start-end" a's start meets b's end.
  struct Case {
    const char* what;
    position b0, b1;
    position start, end;
  } cases[] = {
      {"end-start", {2, 0, 0}, {2, 3, 0}, {0, 0, 0}, {2, 3, 0}},
      {"end-end", {2, 3, 0}, {2, 0, 0}, {0, 0, 0}, {2, 3, 0}},
      {"start-end", {0, 3, 0}, {0, 0, 0}, {0, 3, 0}, {2, 0, 0}},
      {"start-start", {0, 0, 0}, {0, 3, 0}, {0, 3, 0}, {2, 0, 0}},
  };
  for (Case const& k : cases) {
    bs3_curve a = line_L();
    bs3_curve b = make(1, {k.b0, k.b1}, {0, 0, 1, 1});
    Curve joined(bs3_curve_connect(a, b));
    ASSERT_NE(*joined, nullptr) << k.what;
    EXPECT_LT(dist(bs3_curve_start(*joined), k.start), 1e-12) << k.what;
    EXPECT_LT(dist(bs3_curve_end(*joined), k.end), 1e-12) << k.what;
    // line_L is cubic and b linear, so the result takes the higher degree.
    EXPECT_EQ(bs3_curve_degree(*joined), 3) << k.what;
    // a's part keeps its parameters: a(0.5) = (1, 0, 0).
    EXPECT_LT(dist(at(*joined, 0.5), position(1, 0, 0)), 1e-12) << k.what;
    // A start off the x axis means that b runs before a. The junction then lies at a's start, 0,
    // and the range is [-1, 1]; otherwise it lies at a's end, 1, and the range is [0, 2].
    const bool bFirst = k.start.y() != 0;
    const double junction = bFirst ? 0.0 : 1.0;
    // Multiplicity 3 in a cubic leaves the curve merely C0 at the knot, which the right-angled
    // corner needs.
    EXPECT_EQ(bs3_curve_knot_mult(*joined, junction, 1e-9), 3) << k.what;
    const interval r = bs3_curve_range(*joined);
    EXPECT_NEAR(r.length(), 2.0, 1e-12) << k.what;
    EXPECT_FALSE(bs3_curve_closed(*joined));
  }
}

TEST_F(Bs3PiecesTest, ConnectSnapsWithinTheFitTolerance) {
  bs3_curve a = line_L();
  bs3_curve b = make(3, {{2, 0, 1e-6}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
  Curve joined(bs3_curve_connect(a, b));
  ASSERT_NE(*joined, nullptr);
  // b starts 1e-6 above a's end. The junction must land on a's end itself: meeting halfway would
  // leave it 5e-7 off, far over the bound.
  EXPECT_LT(dist(at(*joined, 1.0), position(2, 0, 0)), 1e-15);
}

TEST_F(Bs3PiecesTest, ConnectingARationalArcKeepsBothShapes) {
  // connect consumes arc, so a second arc is built as the reference.
  Curve arcCopy(quarter_arc());
  bs3_curve arc = quarter_arc();
  bs3_curve tail = make(1, {{0, 1, 0}, {-2, 1, 0}}, {0, 0, 1, 1});
  Curve joined(bs3_curve_connect(arc, tail));
  ASSERT_NE(*joined, nullptr);
  EXPECT_TRUE(bs3_curve_rational(*joined));
  for (double t : samples(interval(0, 1), 20)) EXPECT_LT(dist(at(*joined, t), at(*arcCopy, t)), 1e-12);
  // The straight tail gains the arc's degree and weights, yet it must stay on the line y = 1.
  for (double t : samples(interval(1, 2), 20)) EXPECT_NEAR(at(*joined, t).y(), 1.0, 1e-12);
}

TEST_F(Bs3PiecesTest, CompatGivesOneDegreeAndKnotVectorKeepingShapes) {
  Curve l(line_L());
  Curve b(bezier_B());
  // The extra knot and the range [0, 5] make b differ from l before compat runs. b0 is copied
  // after both changes, so it keeps the [0, 5] range as the reference.
  bs3_curve_add_knot(*b, 0.3, 1, resabs);
  bs3_curve_reparam(0.0, 5.0, *b);
  Curve b0(bs3_curve_copy(*b));
  Curve p(polyline_P());
  Curve p0(polyline_P());
  bs3_curve_compat(*l, *b);
  bs3_curve_compat(*l, *p);
  // compat edits both of its curves. The second call may give l knots from p that b lacks, so b is
  // matched to l once more; l has nothing left to gain, and p still agrees with it.
  bs3_curve_compat(*l, *b);
  EXPECT_EQ(bs3_curve_degree(*l), 3);
  EXPECT_EQ(bs3_curve_degree(*b), 3);
  EXPECT_EQ(bs3_curve_degree(*p), 3);
  int dim, deg, n[3], nk[3];
  logical rat;
  position* pts[3];
  double* wts[3];
  double* knots[3];
  bs3_curve cs[3] = {*l, *b, *p};
  for (int i = 0; i < 3; ++i) bs3_curve_to_array(cs[i], dim, deg, rat, n[i], pts[i], wts[i], nk[i], knots[i]);
  for (int i = 1; i < 3; ++i) {
    // The counts must agree before the loop reads every vector up to nk[0].
    ASSERT_EQ(nk[i], nk[0]);
    for (int k = 0; k < nk[0]; ++k) EXPECT_EQ(knots[i][k], knots[0][k]);
  }
  for (int i = 0; i < 3; ++i) {
    acis_discard(pts[i]);
    acis_discard(wts[i]);
    acis_discard(knots[i]);
  }
  // The curves now share l's range [0, 1], so the references are read at scaled parameters: t =
  // 0.5 reads b0 at 2.5 and p0 at 2.
  for (double t : samples(interval(0, 1), 40)) {
    EXPECT_LT(dist(at(*l, t), position(2 * t, 0, 0)), 1e-12);
    EXPECT_LT(dist(at(*b, t), at(*b0, 5.0 * t)), 1e-12);
    EXPECT_LT(dist(at(*p, t), at(*p0, 4.0 * t)), 1e-12);
  }
}

}  // namespace
