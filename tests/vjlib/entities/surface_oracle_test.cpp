// NURBS surface evaluation and iso-curves against an independent B-spline
// implementation (Open CASCADE's Geom_BSplineSurface).
#include <gtest/gtest.h>

#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

using namespace vjlib;

namespace {

struct Direction {
  int ord;
  std::vector<double> distinct;
  std::vector<int> mults;
  // The knot count is the pole count plus the order, so multiplicities {3, 1, 3} with order 3 give
  // 7 - 3 = 4 poles.
  int Num() const {
    int n = 0;
    for (int m : mults) n += m;
    return n - ord;
  }
};

Direction RandomDirection(std::mt19937& rng) {
  std::uniform_int_distribution<int> order(2, 5), interior(0, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Direction d;
  d.ord = order(rng);
  std::vector<double> cuts;
  for (int i = interior(rng); i > 0; --i) cuts.push_back(0.05 + 0.9 * unit(rng));
  // The filter below compares a cut only with the last one kept, so the cuts must be in ascending
  // order.
  std::sort(cuts.begin(), cuts.end());
  d.distinct = {0.0};
  for (double c : cuts)
    if (c - d.distinct.back() > 0.05) d.distinct.push_back(c);
  // Cuts stay below 0.95, so the last span is also longer than 0.05 and no span becomes tiny.
  d.distinct.push_back(1.0);
  // Full multiplicity at both ends clamps the surface to its boundary poles; the loop below then
  // replaces the interior entries.
  d.mults.assign(d.distinct.size(), d.ord);
  // At most order - 1, which is the degree, so the surface stays continuous across an interior
  // knot.
  std::uniform_int_distribution<int> mult(1, d.ord - 1);
  for (size_t i = 1; i + 1 < d.distinct.size(); ++i) d.mults[i] = mult(rng);
  return d;
}

struct RandomSurface {
  Direction u, v;
  std::vector<double> xyz, weights;
  bool rational;

  RandomSurface(std::mt19937& rng, bool isRational) : u(RandomDirection(rng)), v(RandomDirection(rng)), rational(isRational) {
    std::uniform_real_distribution<double> coord(-3.0, 3.0), weight(0.5, 2.0);
    for (int i = 0; i < u.Num() * v.Num(); ++i) {
      for (int k = 0; k < 3; ++k) xyz.push_back(coord(rng));
      // Weights between 0.5 and 2 keep the rational denominator positive. In the polynomial case
      // they are all 1, and no random number is drawn for them.
      weights.push_back(rational ? weight(rng) : 1.0);
    }
  }

  // Writes each distinct knot as often as its multiplicity says, so k must already hold pole count
  // plus order entries.
  static void Fill(KnotVector& k, const Direction& d) {
    int n = 0;
    for (size_t i = 0; i < d.distinct.size(); ++i)
      for (int m = 0; m < d.mults[i]; ++m) k[n++] = d.distinct[i];
  }

  QelNurbsSurface Ours() const {
    const int dim = rational ? 4 : 3;
    QelNurbsSurface s(dim, u.ord, v.ord, u.Num(), v.Num());
    Fill(*s.knots_u, u);
    Fill(*s.knots_v, v);
    for (int i = 0; i < u.Num(); ++i)
      for (int j = 0; j < v.Num(); ++j) {
        const size_t n = static_cast<size_t>(i * v.Num() + j);
        double* p = s.poles->At(i, j);
        // The library stores homogeneous poles (w * x, w * y, w * z, w), so the coordinates are
        // multiplied by the weight here, while Oracle passes them unweighted with the weights in a
        // separate array. Both use the flat index i * v.Num() + j and must agree on it.
        for (int k = 0; k < 3; ++k) p[k] = xyz[3 * n + k] * (rational ? weights[n] : 1.0);
        if (rational) p[3] = weights[n];
      }
    return s;
  }

  static void Knots(const Direction& d, TColStd_Array1OfReal& k, TColStd_Array1OfInteger& m) {
    for (size_t i = 0; i < d.distinct.size(); ++i) {
      // Open CASCADE arrays start at 1 here, hence the shift.
      k.SetValue(static_cast<int>(i) + 1, d.distinct[i]);
      m.SetValue(static_cast<int>(i) + 1, d.mults[i]);
    }
  }

  Handle(Geom_BSplineSurface) Oracle() const {
    TColgp_Array2OfPnt poles(1, u.Num(), 1, v.Num());
    TColStd_Array2OfReal w(1, u.Num(), 1, v.Num());
    for (int i = 0; i < u.Num(); ++i)
      for (int j = 0; j < v.Num(); ++j) {
        const size_t n = static_cast<size_t>(i * v.Num() + j);
        poles.SetValue(i + 1, j + 1, gp_Pnt(xyz[3 * n], xyz[3 * n + 1], xyz[3 * n + 2]));
        w.SetValue(i + 1, j + 1, weights[n]);
      }
    const int nu = static_cast<int>(u.distinct.size()), nv = static_cast<int>(v.distinct.size());
    TColStd_Array1OfReal ku(1, nu), kv(1, nv);
    TColStd_Array1OfInteger mu(1, nu), mv(1, nv);
    Knots(u, ku, mu);
    Knots(v, kv, mv);
    // Open CASCADE takes degrees, one less than the orders, and distinct knots with multiplicities
    // in place of a repeated knot vector.
    return new Geom_BSplineSurface(poles, w, ku, kv, mu, mv, u.ord - 1, v.ord - 1);
  }
};

void ExpectNear(const double* got, const gp_XYZ& want, const char* what) {
  // The tolerance grows with the expected length, since derivatives over short spans can be large:
  // a vector of length 99 is allowed 1e-7. A failed ASSERT leaves only this helper, so the calling
  // test carries on.
  const double tol = 1e-9 * (1.0 + want.Modulus());
  for (int k = 0; k < 3; ++k) ASSERT_NEAR(got[k], want.Coord(k + 1), tol) << what;
}

}  // namespace

class SurfaceOracle : public ::testing::TestWithParam<bool> {};

TEST_P(SurfaceOracle, EvaluationAndIsoCurvesMatch) {
  // Fixed seeds make each run repeatable. The generator is shared by all trials, so adding or
  // removing a draw changes every surface and parameter after it.
  std::mt19937 rng(GetParam() ? 31 : 17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE(trial);
    const RandomSurface r(rng, GetParam());
    QelNurbsSurface ours = r.Ours();
    const auto oracle = r.Oracle();
    for (int i = 0; i < 100; ++i) {
      const double a = unit(rng), b = unit(rng);
      gp_Pnt P;
      gp_Vec Du, Dv, Duu, Dvv, Duv;
      oracle->D2(a, b, P, Du, Dv, Duu, Dvv, Duv);
      Point p(3, 0.0);
      Vector du(3, 0.0), dv(3, 0.0), duv(3, 0.0), duu(3, 0.0), dvv(3, 0.0), n(3, 0.0);
      // The mixed derivative comes before the pure second derivatives here, while D2 returns it
      // last.
      ours.EvalPointDerivs2(a, b, p, du, dv, duv, duu, dvv);
      ExpectNear(p.coords, P.XYZ(), "point");
      ExpectNear(du.comps, Du.XYZ(), "du");
      ExpectNear(dv.comps, Dv.XYZ(), "dv");
      ExpectNear(duu.comps, Duu.XYZ(), "duu");
      ExpectNear(dvv.comps, Dvv.XYZ(), "dvv");
      ExpectNear(duv.comps, Duv.XYZ(), "duv");
      ours.EvalNormal(a, b, p, du, dv, n);
      // The expected normal is the unit vector along du x dv, in that order, so the check covers
      // its direction as well as its length.
      const gp_Vec N = Du.Crossed(Dv).Normalized();
      ExpectNear(n.comps, N.XYZ(), "normal");
    }
    for (double t : {0.0, unit(rng), unit(rng), 1.0}) {
      QelNurbsCurve inU, inV;
      // Selector 0 gives the curve that runs in u at fixed v = t, which is VIso in Open CASCADE,
      // and selector 1 gives the one that runs in v, matching UIso.
      ours.GetIsoCurve(inU, 0, 0, t);
      ours.GetIsoCurve(inV, 1, 0, t);
      const Handle(Geom_Curve) vIso = oracle->VIso(t), uIso = oracle->UIso(t);
      for (int i = 0; i <= 10; ++i) {
        Point p(3, 0.0);
        inU.Evaluate(i / 10.0, p, nullptr, nullptr);
        ExpectNear(p.coords, vIso->Value(i / 10.0).XYZ(), "v iso");
        inV.Evaluate(i / 10.0, p, nullptr, nullptr);
        ExpectNear(p.coords, uIso->Value(i / 10.0).XYZ(), "u iso");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PolynomialAndRational, SurfaceOracle, ::testing::Bool());

TEST(SurfaceOracle, RationalCylinderKeepsItsRadius) {
  // A quarter cylinder of radius 1: a quadratic arc in u times a line in v.
  QelNurbsSurface s(4, 3, 2, 3, 2);
  // Knot counts are poles plus order: 3 + 3 in u and 2 + 2 in v.
  const double knotsU[6] = {0, 0, 0, 1, 1, 1}, knotsV[4] = {0, 0, 1, 1};
  for (int i = 0; i < 6; ++i) (*s.knots_u)[i] = knotsU[i];
  for (int i = 0; i < 4; ++i) (*s.knots_v)[i] = knotsV[i];
  // The middle weight of a quarter arc is cos(45 degrees) = sqrt(0.5). At u = 0.5 this gives x = y
  // = 0.6036 / 0.8536 = 0.7071, which lies on the unit circle.
  const double w = std::sqrt(0.5);
  // Each row holds x, y and weight; the coordinates are multiplied by the weight when the poles
  // are filled.
  const double arc[3][3] = {{1, 0, 1}, {1, 1, w}, {0, 1, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      double* p = s.poles->At(i, j);
      p[0] = arc[i][0] * arc[i][2];
      p[1] = arc[i][1] * arc[i][2];
      p[2] = 2.0 * j * arc[i][2];
      p[3] = arc[i][2];
    }
  for (int i = 0; i <= 50; ++i) {
    Point p(3, 0.0);
    // While u sweeps the arc, i % 7 cycles v through 0, 1/6, ..., 1, so both straight ends are
    // reached as well.
    s.EvalPoint(i / 50.0, (i % 7) / 6.0, p);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-9);
  }
}
