// Refinement rows, power-basis rows, polyline shape analysis and parameter lists.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "algorithms/paramlists.h"
#include "algorithms/polyshape.h"
#include "algorithms/refine.h"
#include "core/numarrays.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

std::vector<int> Ints(const intArray& a) { return {a.values, a.values + a.count}; }

// The first row sets the column count, so the list needs at least one row and no later row may be
// longer. A shorter row keeps the 0.0 fill in its remaining columns.
Matrix Rows(std::initializer_list<std::initializer_list<double>> rows) {
  const int cols = static_cast<int>(rows.begin()->size());
  Matrix m(static_cast<int>(rows.size()), cols, 0.0);
  int i = 0;
  for (const auto& row : rows) {
    int j = 0;
    for (double x : row) m(i, j++) = x;
    ++i;
  }
  return m;
}

// A refinement row holds the index of the first source pole, then the weights of the consecutive
// poles from there on. With {1, 0.5, 0.5}, poles 1 and 2 average to (2, 1, 0).
TEST(Refinement, MatricesApplyToPolygonsAndNets) {
  const Line poles = L({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  EXPECT_TRUE(Near(Values(ApplyRefinementMatrix(poles, Rows({{0, 1}, {1, 1}, {2, 1}}))), Values(poles)));
  // The row starting at -1 puts its full weight before the first pole and is expected to give the
  // origin, which is also where pole 0 lies.
  EXPECT_TRUE(Near(Values(ApplyRefinementMatrix(poles, Rows({{0, 0.5, 0.5}, {1, 0.5, 0.5}, {-1, 1, 0}}))),
                   {1, 0, 0, 2, 1, 0, 0, 0, 0}));

  PointMatrix net(2, 3, 2);
  // Numbering the doubles makes point (i, j) equal (6i + 2j, 6i + 2j + 1), so a mixed-up row and
  // column shows. Averaging rows 0 and 1 gives 3..8; averaging columns 0 and 1 gives (1, 2) and
  // (7, 8).
  for (int i = 0; i < 12; ++i) net.data[i] = i;
  const Matrix mid = Rows({{0, 0.5, 0.5}});
  const PointMatrix cols = ApplyRefinementMatrixToColumns(mid, net);
  EXPECT_EQ(cols.rows, 1);
  EXPECT_TRUE(Near({cols.data, cols.data + 6}, {3, 4, 5, 6, 7, 8}));
  const PointMatrix rows = ApplyRefinementMatrixToRows(net, mid);
  EXPECT_EQ(rows.cols, 1);
  EXPECT_TRUE(Near({rows.data, rows.data + 4}, {1, 2, 7, 8}));
}

TEST(Refinement, HornerRowsAndDerivatives) {
  // Rows are coefficients with the highest power first. At t = 3 the value is 9, the first
  // derivative 6 and the second 2; an order above the degree gives 0.
  const Line square = L({{1}, {0}, {0}});  // t^2
  EXPECT_TRUE(Near(Values(square.EvaluatePolynomial2(3)), {9, 6, 2}));
  EXPECT_TRUE(Near(Values(square.EvaluatePolynomial(3)), {9, 6}));
  EXPECT_TRUE(Near(Values(square.EvaluatePolynomialDerivative(3, 0)), {9}));
  EXPECT_TRUE(Near(Values(square.EvaluatePolynomialDerivative(3, 2)), {2}));
  EXPECT_TRUE(Near(Values(square.EvaluatePolynomialDerivative(3, 3)), {0}));
  EXPECT_TRUE(Near(Values(L({{4, 5}}).EvaluatePolynomial(2)), {4, 5, 0, 0}));
  // The 7s fill columns that must not reach the result: a four-column row yields its first column
  // and the weight, a three-column row just the first.
  const Line rational = L({{1, 7, 7, 2}, {3, 7, 7, 1}});  // x = t + 3, w = 2t + 1
  EXPECT_TRUE(Near(Values(rational.EvaluateScalarPolynomial(2, 0)), {5, 5}));
  EXPECT_TRUE(Near(Values(rational.EvaluateScalarPolynomial(2, 1)), {1, 2}));
  EXPECT_TRUE(Near(Values(L({{1, 7, 7}, {3, 7, 7}}).EvaluateScalarPolynomial(2, 0)), {5}));
}

TEST(PolylineShape, ClassifyChord) {
  double radius = 0, angle = 0;
  // The middle point lies 0.001 off the chord: within 0.01 this is a straight piece (1), beyond
  // 1e-4 an arc (2) of radius (1 + 0.001²) / 0.002, about 500. That radius passes a limit of 1, so
  // the fifth argument does not cap the radius; the half circle's angle of pi passes 10 and fails
  // 0.5.
  EXPECT_EQ(ClassifyChord(P({0, 0, 0}), P({1, 0.001, 0}), P({2, 0, 0}), 0.01, 1, &radius, &angle), 1);
  EXPECT_EQ(ClassifyChord(P({0, 0, 0}), P({1, 0.001, 0}), P({2, 0, 0}), 1e-4, 1, &radius, &angle), 2);
  EXPECT_NEAR(radius, 500.0, 0.01);
  EXPECT_NEAR(angle, 0.004, 1e-6);
  EXPECT_EQ(ClassifyChord(P({1, 0, 0}), P({0, 1, 0}), P({-1, 0, 0}), 0.01, 10, &radius, &angle), 2);
  EXPECT_NEAR(radius, 1.0, 1e-12);
  EXPECT_NEAR(angle, std::numbers::pi, 1e-12);
  EXPECT_EQ(ClassifyChord(P({1, 0, 0}), P({0, 1, 0}), P({-1, 0, 0}), 0.01, 0.5, &radius, &angle), 0);
  // The end returns to the start, so there is no chord to measure from. A middle point 1 away is
  // rejected, one within the tolerance still counts as straight.
  EXPECT_EQ(ClassifyChord(P({0, 0, 0}), P({1, 0, 0}), P({0, 0, 0}), 0.01, 10, &radius, &angle), 0);
  EXPECT_EQ(ClassifyChord(P({0, 0, 0}), P({0.005, 0, 0}), P({0, 0, 0}), 0.01, 10, &radius, &angle), 1);
}

TEST(PolylineShape, TangentsSegmentsReversalsAndCentroids) {
  // The 9.0 fill reveals a component that is left unwritten, also in the coincident case, where
  // the result must be zero.
  Vector out(3, 9.0);
  ThreePointTangent(P({0, 0, 0}), P({1, 0, 0}), P({3, 2, 0}), out);
  // Each unit chord direction is weighted by the length of the other chord: (1, 0, 0) by f, the
  // diagonal by 1, divided by 1 + f. The shorter chord therefore dominates, and the result is not
  // normalised.
  const double f = 2 * std::sqrt(2.0);
  EXPECT_TRUE(Near(Values(out), {(f + std::sqrt(0.5)) / (1 + f), std::sqrt(0.5) / (1 + f), 0}, 1e-12));
  ThreePointTangent(P({1, 1, 1}), P({1, 1, 1}), P({1, 1, 1}), out);
  EXPECT_TRUE(Near(Values(out), {0, 0, 0}));

  Vector start, end;
  // The tangents are not unit vectors: for these evenly spaced collinear points, as for two
  // points, they equal the whole chord.
  EXPECT_EQ(L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).EndTangents(start, end), 3);
  EXPECT_TRUE(Near(Values(start), {2, 0, 0}));
  EXPECT_TRUE(Near(Values(end), {2, 0, 0}));
  EXPECT_EQ(L({{0, 0, 0}, {1, 2, 0}}).EndTangents(start, end), 2);
  EXPECT_TRUE(Near(Values(end), {1, 2, 0}));

  intArray ends(0, 10), joints(0, 10);
  // The chords measure 0.5, 2, 2 and 0.5. Points 1, 2 and 3 bound those longer than 1, and point 2
  // joins two of them.
  const Line spaced = L({{0, 0, 0}, {0.5, 0, 0}, {2.5, 0, 0}, {4.5, 0, 0}, {5, 0, 0}});
  EXPECT_EQ(spaced.FindLongSegments(1, ends, joints), 4);
  EXPECT_EQ(Ints(ends), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Ints(joints), (std::vector<int>{2}));

  intArray reversals(0, 10);
  L({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}).FindReversals(0.0, reversals, 0);
  EXPECT_EQ(Ints(reversals), (std::vector<int>{1}));

  // The rows are homogeneous, so they stand for (1, 0, 0) and (0, 2, 0). Collapsing multiplies the
  // centroid by the weight 2 again and keeps the weights.
  const Line h = L({{2, 0, 0, 2}, {0, 4, 0, 2}});
  EXPECT_TRUE(Near(Values(h.Centroid()), {0.5, 1, 0}));
  EXPECT_TRUE(Near(Values(h.CollapsedToCentroid()), {1, 2, 0, 2, 1, 2, 0, 2}));
  EXPECT_DOUBLE_EQ(L({{1, 0}, {3, 0}}).MeanAbsoluteDeviation(0, 1), 1.0);
}

TEST(ParameterLists, MergeRemoveUniformSearchAndResample) {
  Vector ends = V({0, 1});
  // Values within a small tolerance of an existing parameter are dropped instead of doubling it,
  // and so is 2, which lies outside the range.
  EXPECT_TRUE(Near(Values(ends.MergeParameters(V({0.000001, 0.5, 0.999999, 2}))), {0, 0.5, 1}));
  Vector thirds = V({0, 0.5, 1});
  EXPECT_TRUE(Near(Values(thirds.MergeParameters(V({0.25, 0.75}))), {0, 0.25, 0.5, 0.75, 1}));
  Vector letters = V({1, 2, 3, 4, 5});
  // The values 2 and 3 go; a zero-based start index of 2 would have taken 3 and 4.
  EXPECT_TRUE(Near(Values(letters.Remove(2, 2)), {1, 4, 5}));
  Vector uniform;
  EXPECT_TRUE(Near(Values(uniform.SetUniformParameters(5)), {0, 0.25, 0.5, 0.75, 1}));
  // A single parameter has no spacing to divide by and must come out as 0.
  EXPECT_TRUE(Near(Values(uniform.SetUniformParameters(1)), {0}));
  // An inner breakpoint belongs to the interval on its left, so 0.5 gives 0, and a value below the
  // range gives the first interval.
  for (auto [x, want] : std::vector<std::pair<double, int>>{{0.5, 0}, {0.7, 1}, {1.0, 1}, {-3.0, 0}})
    EXPECT_EQ(V({0, 0.5, 1}).FindInterval(x), want) << x;

  // The target starts with 7 entries and must end with the count asked for, here 3. Asking for
  // more than the source holds copies its 5 values without interpolating.
  Vector dst(7, 0.0);
  V({0, 1, 2, 3, 4}).ResampleInto(dst, 3);
  EXPECT_TRUE(Near(Values(dst), {0, 2, 4}));
  Vector all(7, 0.0);
  V({0, 1, 2, 3, 4}).ResampleInto(all, 7);
  EXPECT_TRUE(Near(Values(all), {0, 1, 2, 3, 4}));
}

TEST(ParameterLists, IntervalIntersection) {
  auto list = [](std::initializer_list<std::pair<double, double>> intervals) {
    VectorArray a(0, 1);
    for (auto [s, e] : intervals) a.SetCopy(a.count, V({s, e}));
    return a;
  };
  auto flat = [](const VectorArray& a) {
    std::vector<double> v;
    for (int i = 0; i < a.count; ++i) v.insert(v.end(), a.At(i)->comps, a.At(i)->comps + 2);
    return v;
  };
  EXPECT_TRUE(Near(flat(IntersectIntervalLists(list({{0, 1}, {2, 3}}), list({{0.5, 2.5}}))), {0.5, 1, 2, 2.5}));
  // Intervals that merely touch still intersect, in an interval of zero length.
  EXPECT_TRUE(Near(flat(IntersectIntervalLists(list({{0, 1}}), list({{1, 2}}))), {1, 1}));
  EXPECT_EQ(VectorArrayContainsValue(2.5, list({{0, 1}, {2, 2.5}})), 1);
  // The search looks for stored end values, not for membership: 0.5 lies inside [0, 1] but is not
  // found.
  EXPECT_EQ(VectorArrayContainsValue(0.5, list({{0, 1}})), 0);
}

}  // namespace
