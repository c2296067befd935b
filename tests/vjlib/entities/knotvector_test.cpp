// Knot vectors: queries, span search, basis, editing and refinement.
#include <gtest/gtest.h>

#include "entities/knotvector.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::K;
using vjtest::Near;
using vjtest::V;
using vjtest::Values;

namespace {

// For order 4 these eight knots carry four poles, and the nine of OneJoint carry five. Each call
// returns a new vector, so a test can edit its copy freely.
const KnotVector Bezier3() { return K({0, 0, 0, 0, 1, 1, 1, 1}); }
const KnotVector OneJoint() { return K({0, 0, 0, 0, 0.5, 1, 1, 1, 1}); }

TEST(KnotVector, ConstructionAndQueries) {
  // The argument order selects the inner multiplicity: breaks first repeats 0.5 order - 1 = 3
  // times, order first keeps an inner value single.
  EXPECT_TRUE(Near(Values(KnotVector(V({0, 0.5, 1}), 4)), {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_TRUE(Near(Values(KnotVector(4, V({0, 0.25, 1}))), {0, 0, 0, 0, 0.25, 1, 1, 1, 1}));
  doubleArray params(0, 10);
  for (double p : {2.0, 3.0, 6.0}) params.Append(&p);
  // The parameters are scaled to the unit interval: (3 - 2) / (6 - 2) = 0.25.
  EXPECT_TRUE(Near(Values(KnotVector(params, 3)), {0, 0, 0, 0.25, 1, 1, 1}));

  // 0.3000005 is only 5e-7 from 0.3 and merges into it. A joint for order 4 needs three equal
  // knots, so the simple knot 0.2 is left out.
  EXPECT_TRUE(Near(Values(K({0, 0, 0, 0, 0.3, 0.3000005, 1, 1, 1, 1}).DistinctKnots()), {0, 0.3, 1}));
  EXPECT_TRUE(Near(Values(K({0, 0, 0, 0, 0.2, 0.5, 0.5, 0.5, 1, 1, 1, 1}).JointParameters(4)), {0, 0.5, 1}));
  const KnotVector kv = OneJoint();
  EXPECT_EQ(kv.MultiplicityAt(0), 4);
  EXPECT_EQ(kv.MultiplicityOf(0.5), 1);
  EXPECT_EQ(kv.SpanCount(), 2);
  // Spans are counted from 0 and empty ones skipped; the result is the index of the knot that
  // starts the span. Asking past the last one gives -1.
  EXPECT_EQ(kv.FindNthSpan(1), 4);
  EXPECT_EQ(kv.FindNthSpan(2), -1);
  EXPECT_EQ(kv.SnapValue(0.5000009), 0.5);
  EXPECT_EQ(kv.SnapValue(0.6), 0.6);
  const double near = 0.4;
  // 0.4 is 0.1 from the joint at index 4. Without the joint, 0 is nearer than 1, and the first
  // knot of the run is reported.
  EXPECT_EQ(kv.NearestKnotIndex(&near, 1, 0.0), 4);
  EXPECT_EQ(Bezier3().NearestKnotIndex(&near, 1, 0.0), 0);
  EXPECT_EQ(kv.CheckSchoenbergWhitney(4, V({0, 0.2, 0.4, 0.7, 0.9, 1})), 1);
  EXPECT_EQ(kv.CheckSchoenbergWhitney(4, V({0, 0, 0.4, 0.7, 0.9, 1})), 0);
  // Each abscissa averages order - 1 = 3 neighbouring knots: (0 + 0 + 0.5) / 3 = 1/6. Two knots of
  // order 2 leave no poles, so the list is empty.
  EXPECT_TRUE(Near(Values(kv.GrevilleAbscissae(4)), {0, 1.0 / 6, 0.5, 5.0 / 6, 1}));
  EXPECT_EQ(K({0, 1}).GrevilleAbscissae(2).Count(), 0);

  const Line points = vjtest::L({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  // The caller sizes the vector first. The chord parameters are 0, 0.25, 0.75 and 1: this form
  // keeps both inner ones and needs eight knots, while averaging them to 0.5 needs seven.
  KnotVector fromPoints(8);
  fromPoints.SetFromPoints(3, points);
  EXPECT_TRUE(Near(Values(fromPoints), {0, 0, 0, 0.25, 0.75, 1, 1, 1}));
  KnotVector averaged(7);
  averaged.SetAveragedFromPoints(3, points);
  EXPECT_TRUE(Near(Values(averaged), {0, 0, 0, 0.5, 1, 1, 1}));
  KnotVector bezier(6);
  bezier.SetBezier(3);
  EXPECT_TRUE(Near(Values(bezier), {0, 0, 0, 1, 1, 1}));

  // Equal ends have no length to divide by, so the values stay as they are.
  KnotVector equalEnds = K({2, 2, 2});
  EXPECT_TRUE(Near(Values(equalEnds.Normalize()), {2, 2, 2}));
  EXPECT_TRUE(Near(Values(K({1, 2, 5}).Normalize()), {0, 0.25, 1}));
}

TEST(KnotVector, SpanSearch) {
  double a = -1, b = -1;
  // The right end belongs to the last nonempty span, and a value beyond it is treated the same
  // way.
  EXPECT_EQ(Bezier3().LocateSpan(4, 1.0, &a, &b), 0);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 1.0);
  EXPECT_EQ(Bezier3().LocateSpan(4, 2.0, &a, &b), 0);
  EXPECT_EQ(OneJoint().LocateSpan(4, 0.7, &a, &b), 1);
  EXPECT_EQ(a, 0.5);
  // FindSpan returns a knot index. A value 5e-7 below the joint already counts as on it, while
  // 2e-6 below stays in the span before.
  EXPECT_EQ(OneJoint().FindSpan(0.5 - 5e-7), 4);
  EXPECT_EQ(OneJoint().FindSpan(0.5 - 2e-6), 3);
}

TEST(KnotVector, BasisFunctionsAndSpanBasisMatrix) {
  // The filler 9 shows that every entry is written. Rows run from the cubic term down to the
  // constant: column 0 is (1 - u)^3 = -u^3 + 3u^2 - 3u + 1. A last argument of 1 transposes the
  // result.
  Matrix m(4, 4, 9.0);
  Bezier3().SpanBasisMatrix(4, 0, m, 0);
  const Vector col0 = V({m(0, 0), m(1, 0), m(2, 0), m(3, 0)});
  const Vector col3 = V({m(0, 3), m(1, 3), m(2, 3), m(3, 3)});
  EXPECT_TRUE(Near(Values(col0), {-1, 3, -3, 1}));
  EXPECT_TRUE(Near(Values(col3), {1, 0, 0, 0}));
  Matrix t(4, 4, 0.0);
  Bezier3().SpanBasisMatrix(4, 0, t, 1);
  EXPECT_TRUE(Near({t.values, t.values + 4}, {-1, 3, -3, 1}));

  // The power form of each span reproduces the basis values at any t of it.
  const KnotVector kv = K({0, 0, 0, 0.2, 0.5, 0.5, 1, 1, 1});
  for (double x : {0.05, 0.3, 0.49, 0.75}) {
    double lo, hi;
    const int first = kv.LocateSpan(3, x, &lo, &hi);
    Matrix s(3, 3, 0.0);
    kv.SpanBasisMatrix(3, first, s, 0);
    // LocateSpan gives the first basis function that is nonzero there; adding order - 1 = 2 turns
    // it into the knot index of the span.
    const Vector basis = kv.BasisFunctions(3, x, first + 2);
    // The power form is in x - lo, not scaled by the span length.
    const double u = x - lo;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(s(0, c) * u * u + s(1, c) * u + s(2, c), basis[c], 1e-12) << x;
    EXPECT_NEAR(basis[0] + basis[1] + basis[2], 1.0, 1e-14);
  }
}

TEST(KnotVector, InsertionSplitJoinAndElevation) {
  KnotVector out;
  // The value is within tolerance of 0.5, so the existing knot is repeated exactly and no near
  // duplicate appears.
  OneJoint().WithKnotInserted(out, 0.5000004);
  EXPECT_TRUE(Near(Values(out), {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
  // Splitting raises the knot to order - 1 = 3 copies; a second split finds them in place and adds
  // nothing.
  OneJoint().WithSplitKnot(out, 4, 0.5);
  EXPECT_TRUE(Near(Values(out), {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  KnotVector again = out;
  again.InsertSplitKnot(4, 0.5);
  EXPECT_TRUE(Near(Values(again), Values(out)));
  // Each part brings four copies of 0.5, of which the joined vector keeps three.
  K({0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5}).Join(out, K({0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_TRUE(Near(Values(out), {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_TRUE(Near(Values(K({0, 0, 1, 1}).DegreeElevated()), {0, 0, 0, 1, 1, 1}));
  // Knots 3 and 6, the fourth from either end, grow to four copies each while the outer knots
  // stay.
  EXPECT_TRUE(Near(Values(K({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}).ClampingRefinement(3)),
                   {0, 1, 2, 3, 3, 3, 3, 4, 5, 6, 6, 6, 6, 7, 8, 9}));
}

TEST(KnotVector, MergeSnapAndSeparate) {
  KnotVector a = OneJoint(), b = OneJoint();
  a.Merge(b, 1e-3);
  EXPECT_TRUE(Near(Values(a), Values(OneJoint())));
  // 0.5 and 0.5002 are closer than 1e-3, so both become their mean 0.5001, also in the third
  // argument, which is therefore changed by the merge. In the next case 0.25 has no partner and is
  // inserted.
  KnotVector near = K({0, 0, 0, 0, 0.5002, 1, 1, 1, 1});
  KnotVector merged;
  MergeKnotVectors(OneJoint(), merged, near, 1e-3);
  EXPECT_TRUE(Near(Values(merged), {0, 0, 0, 0, 0.5001, 1, 1, 1, 1}));
  EXPECT_TRUE(Near(Values(near), {0, 0, 0, 0, 0.5001, 1, 1, 1, 1}));
  KnotVector far = K({0, 0, 0, 0, 0.25, 0.5, 1, 1, 1, 1});
  MergeKnotVectors(OneJoint(), merged, far, 1e-3);
  EXPECT_TRUE(Near(Values(merged), {0, 0, 0, 0, 0.25, 0.5, 1, 1, 1, 1}));

  KnotVector snap = K({0, 0.2000004, 0.7, 1});
  snap.SnapToKnotsOf(K({0, 0.2, 0.5, 1}));
  EXPECT_TRUE(Near(Values(snap), {0, 0.2, 0.7, 1}));
  KnotVector ends = K({0, 5e-7, 0.5, 1 - 5e-7, 1});
  ends.SnapEndKnots(2);
  EXPECT_TRUE(Near(Values(ends), {0, 0, 0.5, 1, 1}));

  // The gap of 5e-7 is too small, so each knot moves 7.5e-7 outward and the gap becomes 2e-6.
  KnotVector close = K({0, 0, 0.5, 0.5000005, 1, 1});
  close.SeparateCloseKnots(0.0);
  EXPECT_TRUE(Near(Values(close), {0, 0, 0.5 - 7.5e-7, 0.5000005 + 7.5e-7, 1, 1}, 1e-15));

  KnotVector clean = OneJoint();
  EXPECT_EQ(clean.SpreadNearDuplicates(4), 0);
  EXPECT_TRUE(Near(Values(clean), Values(OneJoint())));
  // The return value tells whether anything was moved; the end knot must stay at exactly 1.
  KnotVector dup = K({0, 0, 0, 0.5, 0.5000004, 1, 1, 1});
  EXPECT_EQ(dup.SpreadNearDuplicates(3), 1);
  EXPECT_GT(dup[4] - dup[3], 1e-6);
  EXPECT_EQ(dup.Last(), 1.0);
}

TEST(KnotVector, DenseClusterSeparationEnds) {
  KnotVector dense(54);
  for (int i = 0; i < 2; ++i) dense[i] = 0.0, dense[52 + i] = 1.0;
  // Fifty knots only 1e-7 apart: widening one gap narrows the next, so the pass limit guarantees
  // an end and only the end knots are checked.
  for (int i = 0; i < 50; ++i) dense[2 + i] = 0.5 + i * 1e-7;
  dense.SeparateCloseKnots(0.0);  // returns: at most 100 passes
  EXPECT_EQ(dense.First(), 0.0);
  EXPECT_EQ(dense.Last(), 1.0);
}

TEST(KnotVector, MoveJoints) {
  KnotVector kv = K({0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1});
  // Neighbours follow in proportion: 0.25 becomes 0.25 * 0.6 / 0.5 = 0.3, and 0.75 becomes 1 -
  // 0.25 * 0.4 / 0.5 = 0.8. Both copies of the joint move together.
  kv.MoveJoint(4, 3, 0.6);
  EXPECT_TRUE(Near(Values(kv), {0, 0, 0, 0.3, 0.6, 0.6, 0.8, 1, 1, 1}));
  KnotVector at = K({0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1});
  intArray joints(0, 10);
  for (int j : {1, 4, 7}) joints.Append(&j);
  // The joint is named by its place in the list: entry 1 is knot index 4, the same joint as above.
  at.MoveJointAt(joints, 1, 3, 0.6);
  EXPECT_TRUE(Near(Values(at), {0, 0, 0, 0.3, 0.6, 0.6, 0.8, 1, 1, 1}));
}

TEST(KnotVector, RefinementMatrixOfOneInsertion) {
  Matrix m;
  BuildRefinementMatrix(m, Bezier3(), OneJoint(), 4);
  ASSERT_EQ(m.rows, 5);
  ASSERT_EQ(m.cols, 5);
  // Each row builds one of the five refined poles. Column 0 stays zero, and columns 1 to 4 weight
  // the four old poles, so the second row is half of each of the first two.
  EXPECT_TRUE(Near({m.values, m.values + 25}, {0, 1, 0, 0, 0,      //
                                              0, 0.5, 0.5, 0, 0,  //
                                              0, 0, 0.5, 0.5, 0,  //
                                              0, 0, 0, 0.5, 0.5,  //
                                              0, 0, 0, 0, 1}));
}

TEST(KnotVector, OwnershipAndAssignment) {
  KnotVector source = OneJoint();
  double* array = source.knots;
  // Marks the array for hand-over: the copy constructor then takes the pointer itself instead of
  // duplicating the knots.
  source.own = 1;
  {
    KnotVector taker(source);
    EXPECT_EQ(taker.knots, array);
    EXPECT_EQ(taker.own, -1);
  }
  // The array was handed over, so source lets go of it before its own destructor runs.
  source.knots = nullptr;

  KnotVector equal = Bezier3();
  double* kept = equal.knots;
  const KnotVector twos = K({0, 0, 0, 0, 2, 2, 2, 2});
  equal = twos;
  EXPECT_EQ(equal.knots, kept);  // equal counts write in place
  EXPECT_EQ(equal[7], 2.0);

  KnotVector other = Bezier3();
  other = OneJoint();
  EXPECT_EQ(other.count, 9);
  EXPECT_EQ(other.own, 0);

  KnotVector lender = OneJoint();
  lender.own = 1;
  KnotVector deep;
  deep = lender;  // a hand-over source is still copied deep
  EXPECT_NE(deep.knots, lender.knots);
  lender.own = 0;

  KnotVector self = OneJoint();
  const KnotVector& alias = self;
  // Assigning a vector to itself must not free the knots before they are copied.
  self = alias;
  EXPECT_TRUE(Near(Values(self), Values(OneJoint())));

  double borrowedKnots[4] = {0, 0, 1, 1};
  KnotVector borrowed;
  // The array lives on the stack, so freeing it would be undefined behaviour; own = 2 marks it as
  // borrowed. Its unchanged last value shows that the new knots went elsewhere.
  borrowed.count = 4, borrowed.knots = borrowedKnots, borrowed.own = 2;
  borrowed = OneJoint();  // the borrowed array is not freed
  EXPECT_EQ(borrowed.count, 9);
  EXPECT_EQ(borrowedKnots[3], 1.0);
}

}  // namespace
