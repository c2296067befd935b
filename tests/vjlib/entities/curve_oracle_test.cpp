// NURBS evaluation and the shape-keeping conversions against an independent
// B-spline implementation (Open CASCADE's Geom_BSplineCurve).
#include <gtest/gtest.h>

#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <random>
#include <vector>

#include "algorithms/refine.h"
#include "entities/nurbscurve.h"

using namespace vjlib;

namespace {

// A random clamped curve: order 2-6, interior knots with multiplicities up
// to order - 1, optionally rational (weights in [0.5, 2]).
struct RandomCurve {
  // The order is the degree plus one; Oracle passes ord - 1 as the degree.
  int ord;
  std::vector<double> distinct;  // distinct knots from 0 to 1
  // Runs parallel to distinct: mults[i] is the number of times distinct[i] appears in the full
  // knot vector.
  std::vector<int> mults;
  // The poles are Cartesian triples without the weight multiplied in, which is the form the oracle
  // takes. Ours multiplies the weights in itself.
  std::vector<double> xyz, weights;

  RandomCurve(std::mt19937& rng, bool rational) {
    std::uniform_int_distribution<int> order(2, 6), interior(0, 4);
    std::uniform_real_distribution<double> unit(0.0, 1.0), coord(-5.0, 5.0), weight(0.5, 2.0);
    ord = order(rng);
    const int inner = interior(rng);
    distinct = {0.0};
    std::vector<double> cuts;
    // Cuts lie between 0.05 and 0.95, which keeps them clear of both ends. Cuts within 0.02 of the
    // last one kept are then dropped, so there may be fewer interior knots than drawn.
    for (int i = 0; i < inner; ++i) cuts.push_back(0.05 + 0.9 * unit(rng));
    std::sort(cuts.begin(), cuts.end());
    for (double c : cuts)
      if (c - distinct.back() > 0.02) distinct.push_back(c);
    distinct.push_back(1.0);
    // Every knot first gets the full multiplicity, which clamps the ends; the loop below replaces
    // the interior values.
    mults.assign(distinct.size(), ord);
    // At most order - 1 repeats keep the curve connected at an interior knot, and the oracle
    // accepts no more than the degree there.
    std::uniform_int_distribution<int> mult(1, ord - 1);
    for (size_t i = 1; i + 1 < distinct.size(); ++i) mults[i] = mult(rng);
    int knots = 0;
    for (int m : mults) knots += m;
    // A knot vector has order more entries than there are poles. Order 3 with multiplicities {3,
    // 2, 3} has 8 knots and so 5 poles.
    const int num = knots - ord;
    for (int i = 0; i < 3 * num; ++i) xyz.push_back(coord(rng));
    for (int i = 0; i < num; ++i) weights.push_back(rational ? weight(rng) : 1.0);
  }

  int Num() const { return static_cast<int>(weights.size()); }
  bool Rational() const { return std::any_of(weights.begin(), weights.end(), [](double w) { return w != 1.0; }); }

  QelNurbsCurve Ours() const {
    // A fourth coordinate is used only when some weight differs from 1, so polynomial curves go
    // through the three-dimensional path.
    const int dim = Rational() ? 4 : 3;
    QelNurbsCurve c(dim, ord, Num());
    int k = 0;
    // Writes out the repeats, so {0, 0.4, 1} with multiplicities {3, 2, 3} becomes {0, 0, 0, 0.4,
    // 0.4, 1, 1, 1}.
    for (size_t i = 0; i < distinct.size(); ++i)
      for (int m = 0; m < mults[i]; ++m) (*c.knots)[k++] = distinct[i];
    for (int i = 0; i < Num(); ++i) {
      double* pole = c.poles->Row(i);
      const double w = weights[static_cast<size_t>(i)];
      // Rational poles are stored in homogeneous form, (wx, wy, wz, w).
      for (int j = 0; j < 3; ++j) pole[j] = xyz[static_cast<size_t>(3 * i + j)] * (dim == 4 ? w : 1.0);
      if (dim == 4) pole[3] = w;
    }
    return c;
  }

  Handle(Geom_BSplineCurve) Oracle() const {
    // Open CASCADE arrays are declared here with bounds starting at 1, hence the i + 1 in every
    // SetValue.
    TColgp_Array1OfPnt poles(1, Num());
    TColStd_Array1OfReal w(1, Num());
    for (int i = 0; i < Num(); ++i) {
      poles.SetValue(i + 1, gp_Pnt(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
      w.SetValue(i + 1, weights[static_cast<size_t>(i)]);
    }
    TColStd_Array1OfReal knots(1, static_cast<int>(distinct.size()));
    TColStd_Array1OfInteger m(1, static_cast<int>(distinct.size()));
    for (size_t i = 0; i < distinct.size(); ++i) {
      knots.SetValue(static_cast<int>(i) + 1, distinct[i]);
      m.SetValue(static_cast<int>(i) + 1, mults[i]);
    }
    return new Geom_BSplineCurve(poles, w, knots, m, ord - 1);
  }
};

// An absolute 1e-9 near zero that grows with the size of the value, because derivatives over short
// knot spans can be very large.
double Tol(const gp_XYZ& v) { return 1e-9 * (1.0 + v.Modulus()); }

// Point, first and second derivative of ours against the oracle at t.
void ExpectSameAt(QelNurbsCurve& ours, const Handle(Geom_BSplineCurve) & oracle, double t, bool derivatives) {
  gp_Pnt P;
  gp_Vec D1, D2;
  oracle->D2(t, P, D1, D2);
  Point p(3, 0.0);
  Vector d1(3, 0.0), d2(3, 0.0);
  // Null pointers ask for the position alone; d1 and d2 then stay zero and are not compared below.
  ours.Evaluate(t, p, derivatives ? &d1 : nullptr, derivatives ? &d2 : nullptr);
  const gp_XYZ want[3] = {P.XYZ(), D1.XYZ(), D2.XYZ()};
  const double* got[3] = {p.coords, d1.comps, d2.comps};
  // A failed ASSERT leaves only this helper, so the calling loop goes on. The scoped trace names
  // the trial it came from.
  for (int r = 0; r < (derivatives ? 3 : 1); ++r)
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(got[r][k], want[r].Coord(k + 1), Tol(want[r])) << "t " << t << " row " << r;
}

class CurveOracle : public ::testing::TestWithParam<bool> {};

TEST_P(CurveOracle, EvaluationMatches) {
  // Fixed seeds make the random curves repeat from run to run, with a different sequence for each
  // kind of curve.
  std::mt19937 rng(GetParam() ? 11 : 7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    const RandomCurve r(rng, GetParam());
    QelNurbsCurve ours = r.Ours();
    const auto oracle = r.Oracle();
    for (int i = 0; i < 200; ++i) ExpectSameAt(ours, oracle, unit(rng), true);
    // The distribution draws from [0, 1) and so does not give 1.0. The ends are checked
    // separately, by position only.
    ExpectSameAt(ours, oracle, 1.0, false);
    ExpectSameAt(ours, oracle, 0.0, false);
  }
}

TEST_P(CurveOracle, ConversionsKeepTheShape) {
  std::mt19937 rng(GetParam() ? 23 : 5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    const RandomCurve r(rng, GetParam());
    // The original stays const, so each conversion starts from the same curve and is held against
    // the same oracle.
    const QelNurbsCurve original = r.Ours();
    const auto oracle = r.Oracle();

    // Knot insertion through the refinement matrix.
    KnotVector inserted;
    original.knots->WithKnotInserted(inserted, unit(rng));
    Matrix m;
    BuildRefinementMatrix(m, *original.knots, inserted, original.ord);
    // One more knot at the same order means one more pole: inserted.count - ord.
    QelNurbsCurve refined(original.dim, original.ord, inserted.count - original.ord);
    *refined.poles = ApplyRefinementMatrix(*original.poles, m);
    *refined.knots = inserted;

    QelNurbsCurve raised = original.RaiseOrder();
    QelNurbsCurve self = original;
    // This curve may differ in order from the first and only lends its knots. Merging can add
    // poles but must not remove any.
    RandomCurve other(rng, false);
    QelNurbsCurve merged = self.RefinedToMergedKnots(other.Ours());
    EXPECT_GE(merged.num, original.num);

    // Points are compared at equal t, so a conversion has to keep the parametrization as well as
    // the shape.
    for (int i = 0; i < 50; ++i) {
      const double t = unit(rng);
      ExpectSameAt(refined, oracle, t, false);
      ExpectSameAt(raised, oracle, t, false);
      ExpectSameAt(merged, oracle, t, false);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PolynomialAndRational, CurveOracle, ::testing::Bool());

TEST(CurveOracle, ClampingAnUnclampedCurveKeepsItsDomain) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0), coord(-5.0, 5.0);
  for (int ord = 2; ord <= 5; ++ord) {
    const int num = ord + 3;
    QelNurbsCurve c(3, ord, num);
    // Evenly spaced knots without repeats leave both ends unclamped.
    for (int i = 0; i < ord + num; ++i) (*c.knots)[i] = i / double(ord + num - 1);
    for (int i = 0; i < 3 * num; ++i) c.poles->data[i] = coord(rng);
    // An unclamped curve is only defined from knot ord - 1 to knot num. For order 2 with 5 poles
    // and knots i / 6 that is [1/6, 5/6].
    const double a = (*c.knots)[ord - 1], b = (*c.knots)[num];
    QelNurbsCurve clamped = c;
    clamped.Clamp();
    EXPECT_EQ(clamped.knots->MultiplicityAt(0), ord);
    for (int i = 0; i < 20; ++i) {
      const double s = unit(rng);
      Point before(3, 0.0), after(3, 0.0);
      // Clamping also rescales the domain to [0, 1], so s on the clamped curve matches a + s * (b
      // - a) on the original. With the domain [1/6, 5/6], s = 0.25 matches 1/3.
      c.Evaluate(a + s * (b - a), before, nullptr, nullptr);
      clamped.Evaluate(s, after, nullptr, nullptr);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-9) << ord;
    }
  }
}

}  // namespace
