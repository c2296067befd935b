// Curve fitting by reduction and compatibility of curve sets; fitted curves
// are measured independently by Open CASCADE's GeomAPI_ProjectPointOnCurve.
#include <gtest/gtest.h>

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <cmath>
#include <random>
#include <vector>

#include "core/numarrays.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "core/vjlib_test_hooks.h"
#include "entities/fitting.h"
#include "entities/nurbscurve.h"
#include "vjlib/support/curves.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::At;
using vjtest::K;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// The same curve in Open CASCADE's form (rational or not).
Handle(Geom_BSplineCurve) Oracle(const QelNurbsCurve& c) {
  // A four-column pole row stores x, y and z already multiplied by the weight in its last column,
  // while gp_Pnt takes plain positions. Dividing by w undoes that; with w = 1 for a three-column
  // curve it changes nothing.
  const bool rational = c.dim == 4;
  // Open CASCADE arrays here run from 1 to num, hence the i + 1 in each SetValue while the poles
  // are read from row 0.
  TColgp_Array1OfPnt poles(1, c.num);
  TColStd_Array1OfReal weights(1, c.num);
  for (int i = 0; i < c.num; ++i) {
    const double* p = c.poles->Row(i);
    const double w = rational ? p[3] : 1.0;
    poles.SetValue(i + 1, gp_Pnt(p[0] / w, p[1] / w, p[2] / w));
    weights.SetValue(i + 1, w);
  }
  std::vector<double> values;
  std::vector<int> mults;
  // Geom_BSplineCurve wants strictly rising knots with separate multiplicities, so runs in the
  // sorted knot list are folded: {0, 0, 0.5, 1, 1} gives values {0, 0.5, 1} and counts {2, 1, 2}.
  // Knots closer than 1e-12 count as one, and the first of them supplies the value.
  for (int i = 0; i < c.knots->count; ++i) {
    const double k = (*c.knots)[i];
    if (values.empty() || k > values.back() + 1e-12) {
      values.push_back(k);
      mults.push_back(1);
    } else {
      ++mults.back();
    }
  }
  TColStd_Array1OfReal knots(1, static_cast<int>(values.size()));
  TColStd_Array1OfInteger multiplicities(1, static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    knots.SetValue(static_cast<int>(i) + 1, values[i]);
    multiplicities.SetValue(static_cast<int>(i) + 1, mults[i]);
  }
  // Open CASCADE takes the degree, which is one less than the order. The returned handle counts
  // references, so callers never delete the curve.
  return new Geom_BSplineCurve(poles, weights, knots, multiplicities, c.ord - 1);
}

// The projection finds perpendicular feet only, and a point beyond a curve end may have none.
// LowerDistance would throw then, so 1e9 is returned instead, which makes every bound in these
// tests fail visibly.
double OracleDistance(const Handle(Geom_BSplineCurve) & curve, const double* p) {
  GeomAPI_ProjectPointOnCurve projection(gp_Pnt(p[0], p[1], p[2]), curve);
  return projection.NbPoints() > 0 ? projection.LowerDistance() : 1e9;
}

// The largest distance of 500 samples of reference from fit.
double SampledDistance(QelNurbsCurve& reference, const QelNurbsCurve& fit) {
  // Converting once outside the loop lets all 500 projections share one curve. Dividing by 499
  // makes the samples include both ends, t = 0 and t = 1.
  const Handle(Geom_BSplineCurve) oracle = Oracle(fit);
  double worst = 0.0;
  for (int i = 0; i < 500; ++i) worst = std::fmax(worst, OracleDistance(oracle, At(reference, i / 499.0).coords));
  return worst;
}

// Two full turns of radius 1 rising by 0.3 per radian, about 3.77 in total. n must be at least 2
// because of the division by n - 1.
QelNurbsCurve Helix(int n) {
  Line points(n, 3);
  for (int i = 0; i < n; ++i) {
    const double a = 4.0 * M_PI * i / (n - 1);
    points.Row(i)[0] = std::cos(a);
    points.Row(i)[1] = std::sin(a);
    points.Row(i)[2] = 0.3 * a;
  }
  return QelNurbsCurve(points, 4, 1);
}

}  // namespace

TEST(Fitting, ReducedCurvesStayWithinTolerance) {
  const double tol = 1e-3;
  struct Case {
    const char* name;
    QelNurbsCurve reference;
  };
  Case cases[] = {{"circle", QelNurbsCurve(P({1, 0, 0}), P({0, 0, 0}), Vector(0, 0, 1))}, {"helix", Helix(60)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitDeviation dev;
    const QelNurbsCurve fit(c.reference, tol, &dev);
    // Three columns mean a fit without weights, so Oracle gives all its poles weight 1.
    ASSERT_EQ(fit.dim, 3);
    EXPECT_LE(dev.maxDeviation, tol);
    EXPECT_LT(fit.num, c.reference.num + 40);
    // These 500 samples need not be the points behind dev.maxDeviation, so the independent bound
    // is looser, 1.5e-3 against 1e-3.
    EXPECT_LE(SampledDistance(c.reference, fit), 1.5 * tol);
    // The recorded worst point is where the fit really lies that far from the reference.
    EXPECT_NEAR(OracleDistance(Oracle(c.reference), dev.curvePoint), dev.maxDeviation, 1e-7);
  }
}

TEST(Fitting, DenseSamplesAreStillMeasured) {
  QelNurbsCurve reference = Helix(12);
  ParamPointList samples;
  // 10 * num + 1 samples, evenly spaced and including both ends, each paired with its own
  // parameter on the reference.
  for (int i = 0; i <= 10 * reference.num; ++i) samples.AppendCopy(ParamPoint(At(reference, i / (10.0 * reference.num)), i / (10.0 * reference.num)));
  FitDeviation dev;
  // An impossible starting value: if the constructor left the record alone, the upper bound below
  // would fail.
  dev.maxDeviation = 123.0;
  // The tolerance of 1e-12 is not expected to be met; what counts is that the record holds a real,
  // nonzero error whose worst point can be checked against the reference.
  const QelNurbsCurve fit(reference, 1e-12, samples, &dev);
  EXPECT_LT(dev.maxDeviation, 1e-3);
  EXPECT_GT(dev.maxDeviation, 0.0);
  EXPECT_NEAR(OracleDistance(Oracle(reference), dev.curvePoint), dev.maxDeviation, 1e-7);
}

TEST(Fitting, NoisyPointsAndTheSimpleCases) {
  // The fixed seed repeats the same generator sequence on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-2e-3, 2e-3);
  Line points(80, 3);
  for (int i = 0; i < 80; ++i) {
    const double x = i / 79.0;
    points.Row(i)[0] = 3.0 * x;
    // Noise of at most 2e-3 in y and in z moves a point by no more than about 2.83e-3, well under
    // the tolerance of 0.01, so a smooth curve can satisfy it.
    points.Row(i)[1] = std::sin(3.0 * x) + noise(rng);
    points.Row(i)[2] = noise(rng);
  }
  const double tol = 0.01;
  FitDeviation dev;
  const QelNurbsCurve fit(points, tol, &dev, nullptr, nullptr);
  EXPECT_LE(dev.maxDeviation, tol);
  const Handle(Geom_BSplineCurve) oracle = Oracle(fit);
  double worst = 0.0;
  // Only the 78 inner points are measured. An end point may have no perpendicular foot on the
  // curve, and OracleDistance would then answer 1e9 and swamp the maximum.
  for (int i = 1; i + 1 < 80; ++i) worst = std::fmax(worst, OracleDistance(oracle, points.Row(i)));
  EXPECT_NEAR(worst, dev.maxDeviation, 1e-7);
  // Fewer than half as many poles as the 80 points shows that the data was reduced and not
  // interpolated.
  EXPECT_LT(fit.num, 40);

  // Two points: the straight interpolant and a cleared record.
  FitDeviation two;
  // Seeding both fields with 5 tells a cleared record from one that was never written; the checks
  // for 0.0 are exact.
  two.maxDeviation = two.meanDeviation = 5.0;
  QelNurbsCurve straight(L({{0, 0, 0}, {2, 0, 0}}), tol, &two, nullptr, nullptr);
  EXPECT_EQ(two.maxDeviation, 0.0);
  EXPECT_EQ(two.meanDeviation, 0.0);
  for (double t : {0.25, 0.5}) EXPECT_TRUE(Near(Values(At(straight, t)), {2 * t, 0, 0}, 1e-12));

  // A polynomial cubic Bezier segment comes back unchanged.
  QelNurbsCurve bezier(3, 4, 4);
  *bezier.poles = L({{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 0}});
  *bezier.knots = K({0, 0, 0, 0, 1, 1, 1, 1});
  // One cubic span leaves nothing to reduce. The deviation record is optional, as the null pointer
  // here shows.
  const QelNurbsCurve same(bezier, 1e-6, nullptr);
  EXPECT_EQ(same.IsEqual(bezier), 1);
}

namespace {

// Takes a plain function pointer, so only lambdas without captures fit. The x values include 0 and
// length, and n must be at least 2.
Line Sampled(int n, double (*y)(double), double length) {
  Line l(n, 3);
  for (int i = 0; i < n; ++i) {
    const double x = length * i / (n - 1);
    l.Row(i)[0] = x;
    l.Row(i)[1] = y(x);
    l.Row(i)[2] = 0.0;
  }
  return l;
}

// Repeated knots count once, so {0, 0, 0, 0, 0.5, 1, 1, 1, 1} has three distinct knots and two
// spans.
int SpanCount(const QelNurbsCurve& c) { return c.knots->DistinctKnots().Count() - 1; }

// Restores the tolerance variables after a test that sets them.
struct ToleranceVariables : ::testing::Test {
  // Tolerance variables outlive a single test. Resetting in the destructor also covers a test that
  // leaves early through a failed ASSERT.
  ~ToleranceVariables() override { vjlib_test::reset_all(); }
};

}  // namespace

TEST(LeastSquares, SpanGrowthFixedSpansTangentsAndFallbacks) {
  FitDeviation dev;
  const Line straight = Sampled(20, [](double x) { return 0.5 * x; }, 2.0);
  // With 0 as the fourth argument the span count follows from the tolerance; a straight line needs
  // no more than the first span.
  const QelNurbsCurve one(straight, 4, 0.01, 0, nullptr, &dev, nullptr, nullptr);
  EXPECT_EQ(SpanCount(one), 1);
  EXPECT_LT(dev.maxDeviation, 0.01);

  const Line wave = Sampled(30, [](double x) { return std::sin(3 * x); }, 3.0);
  // A nonzero fourth argument fixes the span count: exactly three are expected, whatever the
  // tolerance of 0.5 would have accepted.
  const QelNurbsCurve fixed(wave, 4, 0.5, 3, nullptr, &dev, nullptr, nullptr);
  EXPECT_EQ(SpanCount(fixed), 3);
  const Handle(Geom_BSplineCurve) oracle = Oracle(fixed);
  double worst = 0.0, sum = 0.0;
  // Both statistics are recomputed from all 30 points, ends included, so the sum is divided by
  // wave.rows to match the recorded mean.
  for (int i = 0; i < wave.rows; ++i) {
    const double d = OracleDistance(oracle, wave.Row(i));
    worst = std::fmax(worst, d);
    sum += d;
  }
  EXPECT_NEAR(dev.maxDeviation, worst, 1e-7);
  EXPECT_NEAR(dev.meanDeviation, sum / wave.rows, 1e-7);

  // Deliberately not a unit vector: the fit normalizes the caller's tangent in place, so it reads
  // (1, 0, 0) afterwards.
  Vector start(2, 0, 0);
  const QelNurbsCurve tangent(wave, 4, 0.0, 2, nullptr, &dev, &start, nullptr);
  EXPECT_TRUE(Near(Values(start), {1, 0, 0}));
  // The wave starts at the origin, so the second pole lies on the x axis at 0.4 times the first
  // chord. That chord is about 0.322 long, which puts the pole near x = 0.129.
  const double chord = wave[1].DistanceTo(wave[0]);
  EXPECT_TRUE(Near(Values((*tangent.poles)[1]), {0.4 * chord, 0, 0}, 1e-12));

  // Seven points at tol 1e-9: spans 1, 2, 4; four spans have seven poles and interpolate.
  const Line seven = Sampled(7, [](double x) { return x * x * x - x; }, 2.0);
  const QelNurbsCurve through(seven, 4, 1e-9, 0, nullptr, &dev, nullptr, nullptr);
  EXPECT_EQ(through.num, 7);
  EXPECT_LT(dev.maxDeviation, 1e-9);

  // The stale 3.0 must be replaced by zero, since two points with order 2 give two poles and an
  // exact line.
  dev.maxDeviation = 3.0;
  const QelNurbsCurve two(L({{0, 0, 0}, {1, 1, 0}}), 2, 0.01, 0, nullptr, &dev, nullptr, nullptr);
  EXPECT_EQ(two.num, 2);
  EXPECT_EQ(dev.maxDeviation, 0.0);
}

TEST_F(ToleranceVariables, PolylineFittingCornersSpansAndTheSegmentCheck) {
  // Must come before the first two parts, whose results would otherwise mix with the segment
  // check; reset_all further down switches the check back on for the last part.
  vjlib_test::SetToleranceVariable("JWSEGFITTOL", 99999999);
  // An L of 21 points turning by a right angle at vertex 10.
  Line corner(21, 3);
  // Vertex 10 is (1, 0), the end of the first leg, and vertex 11 is (1, 0.1), so the legs share
  // one point and no vertex is doubled.
  for (int i = 0; i < 21; ++i) {
    corner.Row(i)[0] = i <= 10 ? i / 10.0 : 1.0;
    corner.Row(i)[1] = i <= 10 ? 0.0 : (i - 10) / 10.0;
    corner.Row(i)[2] = 0.0;
  }
  // The right angle is about 1.571 radians. It lies below the limit 2.0 and splits the polyline
  // into two curves at one corner; it lies above 1.0, so one curve runs through it.
  for (const double angle : {2.0, 1.0}) {
    SCOPED_TRACE(angle);
    QelNurbsCurveArray out;
    const FitReport r = FitCurvesToPolyline(corner, 0.001, 0, 0.0, angle, 0, out);
    EXPECT_EQ(out.count, angle == 2.0 ? 2 : 1);
    EXPECT_EQ(r.corners, angle == 2.0 ? 1 : 0);
  }

  const Line wave = Sampled(40, [](double x) { return std::sin(3 * x); }, 3.0);
  QelNurbsCurveArray coarse;
  // With 6 as the third argument the fit stops at three spans, even though 1e-6 is out of reach
  // for them.
  FitCurvesToPolyline(wave, 1e-6, 6, 0.0, 0.0, 0, coarse);
  ASSERT_EQ(coarse.count, 1);  // the segment check is off: no refit
  EXPECT_EQ(SpanCount(*coarse.At(0)), 3);

  // With the check on, the segments the 3-span curve misses become corners.
  vjlib_test::reset_all();
  QelNurbsCurveArray refit;
  FitCurvesToPolyline(wave, 1e-6, 6, 0.0, 0.0, 0, refit);
  EXPECT_GT(refit.count, 1);
  // The span limit holds for each piece too: accuracy has to come from more curves, not from more
  // spans.
  for (int i = 0; i < refit.count; ++i) EXPECT_LE(SpanCount(*refit.At(i)), 3);
}

TEST(PolylineFitting, ACirclePolylineStaysWithinTolerance) {
  // 73 points make 72 steps of 5 degrees, so the last point repeats the first up to rounding and
  // the polyline is closed.
  Line circle(73, 3);
  for (int i = 0; i < 73; ++i) {
    const double a = 2 * M_PI * i / 72;
    circle.Row(i)[0] = std::cos(a);
    circle.Row(i)[1] = std::sin(a);
    circle.Row(i)[2] = 0.0;
  }
  QelNurbsCurveArray out;
  const double tol = 1e-3;
  const FitReport r = FitCurvesToPolyline(circle, tol, 0, 0.0, 0.5, 1, out);
  ASSERT_GE(out.count, 1);
  EXPECT_LE(r.maxDeviation, tol);
  double worst = 0.0;
  for (int c = 0; c < out.count; ++c) {
    const Handle(Geom_BSplineCurve) oracle = Oracle(*out.At(c));
    // Every vertex is measured against every output curve, so the bound below holds only if each
    // curve by itself covers the whole circle; a partial arc would be far from the vertices it
    // leaves out.
    for (int i = 0; i < circle.rows; ++i) worst = std::fmax(worst, OracleDistance(oracle, circle.Row(i)));
  }
  EXPECT_LE(worst, r.maxDeviation + 1e-7);
  // Closed: one tangent direction at the closing point.
  QelNurbsCurve& whole = *out.At(0);
  Point p(3, 0.0);
  Vector d0(3, 0.0), d1(3, 0.0);
  // The second call overwrites p, as only the derivatives matter. Comparing their angle allows
  // different speeds at the two ends.
  whole.Evaluate(0.0, p, &d0, nullptr);
  whole.Evaluate(1.0, p, &d1, nullptr);
  EXPECT_LT(d0.Angle(d1), 1e-6);
}

namespace {

// The knot list must hold as many values as poles plus order: four poles of order 3 need seven
// knots. Three columns make the curve nonrational.
QelNurbsCurve Curve(int ord, std::initializer_list<std::initializer_list<double>> poles, KnotVector knots) {
  const Line l = L(poles);
  QelNurbsCurve c(3, ord, l.rows);
  *c.poles = l;
  *c.knots = knots;
  return c;
}

// Copies the values out, so they survive the in-place changes of MakeCompatible.
std::vector<std::vector<double>> Samples(QelNurbsCurve& c) {
  std::vector<std::vector<double>> out;
  for (int i = 0; i <= 20; ++i) out.push_back(Values(At(c, i / 20.0)));
  return out;
}

// Compares at the same 21 parameters that Samples used, so a changed parametrization fails just
// like a changed shape.
void ExpectShape(QelNurbsCurve& c, const std::vector<std::vector<double>>& before) {
  for (int i = 0; i <= 20; ++i) EXPECT_TRUE(Near(Values(At(c, i / 20.0)), before[static_cast<size_t>(i)], 1e-9)) << i;
}

}  // namespace

TEST(Compatibility, PairsBecomeOneOrderKnotVectorAndForm) {
  QelNurbsCurve a = Curve(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, K({0, 0, 0, 0.5, 1, 1, 1}));
  QelNurbsCurve b = Curve(4, {{0, 0, 1}, {1, 2, 1}, {2, -1, 1}, {3, 1, 1}, {4, 0, 1}}, K({0, 0, 0, 0, 0.3, 1, 1, 1, 1}));
  // Both curves are sampled first because the call changes its argument as well as the object
  // itself.
  const auto sa = Samples(a), sb = Samples(b);
  a.MakeCompatible(b);
  EXPECT_EQ(a.ord, 4);
  EXPECT_EQ(b.ord, 4);
  EXPECT_TRUE(Near(Values(*a.knots), Values(*b.knots)));
  EXPECT_EQ(a.knots->MultiplicityOf(0.3), 1);
  // Raising a from order 3 to 4 also raises the multiplicity of its own knot 0.5, so only a lower
  // bound is checked here, while 0.3 comes from b as a simple knot.
  EXPECT_GE(a.knots->MultiplicityOf(0.5), 1);
  ExpectShape(a, sa);
  ExpectShape(b, sb);

  QelNurbsCurve polynomial(P({0, 0, 0}), P({1, 0, 0}));
  QelNurbsCurve rational(P({1, 0, 0}), P({0, 0, 0}), P({0, 1, 0}), M_PI / 2);
  const auto sp = Samples(polynomial);
  polynomial.MakeCompatible(rational);
  EXPECT_EQ(polynomial.dim, 4);
  // A fourth coordinate of 1 leaves every point where it was, so the line takes the rational form
  // without moving.
  for (int i = 0; i < polynomial.num; ++i) EXPECT_EQ(polynomial.poles->Row(i)[3], 1.0);
  ExpectShape(polynomial, sp);
}

TEST(Compatibility, ArraysExactlyOrRefitted) {
  // Each call builds new curves because MakeCompatible works in place. Orders 3, 4 and 2 with
  // inner knots 0.5, 0.3 and 0.7 make the set disagree in both respects.
  auto three = [] {
    QelNurbsCurveArray curves;
    curves.Set(0, new QelNurbsCurve(Curve(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, K({0, 0, 0, 0.5, 1, 1, 1}))));
    curves.Set(1, new QelNurbsCurve(Curve(4, {{0, 0, 1}, {1, 2, 1}, {2, -1, 1}, {3, 1, 1}, {4, 0, 1}},
                                          K({0, 0, 0, 0, 0.3, 1, 1, 1, 1}))));
    curves.Set(2, new QelNurbsCurve(Curve(2, {{0, 0, 2}, {1, 1, 2}, {3, 0, 2}}, K({0, 0, 0.7, 1, 1}))));
    return curves;
  };
  QelNurbsCurveArray exact = three();
  std::vector<std::vector<std::vector<double>>> before;
  for (int i = 0; i < 3; ++i) before.push_back(Samples(*exact.At(i)));
  exact.MakeCompatible(0, 3, 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Near(Values(*exact.At(i)->knots), Values(*exact.At(0)->knots)));
    EXPECT_EQ(exact.At(i)->ord, 4);
    ExpectShape(*exact.At(i), before[static_cast<size_t>(i)]);
  }
  // Agreeing curves: modes 0 and 1 leave them alone, mode 2 refits.
  const std::vector<double> agreed = Values(*exact.At(1)->poles);
  exact.MakeCompatible(0, 3, 1);
  EXPECT_TRUE(Near(Values(*exact.At(1)->poles), agreed));

  QelNurbsCurveArray refit = three();
  // The marker shows that a refitted curve keeps the tag of the curve it replaces.
  refit.At(1)->tag = 17;
  refit.MakeCompatible(0, 3, 1);
  EXPECT_EQ(refit.At(1)->tag, 17);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Near(Values(*refit.At(i)->knots), Values(*refit.At(0)->knots)));
    EXPECT_EQ(refit.At(i)->ord, refit.At(0)->ord);
    // The refitted set no longer holds the input curves, so a new set serves as reference.
    // Refitting may move a curve by up to 0.01, unlike the exact mode, which is held to 1e-9.
    QelNurbsCurveArray original = three();
    EXPECT_LE(SampledDistance(*original.At(i), *refit.At(i)), 0.01 + 1e-6);
  }
}

TEST(Compatibility, PolylinesAndCornersKeepTheirBreaks) {
  QelNurbsCurveArray lines;
  lines.Set(0, new QelNurbsCurve(Curve(2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, K({0, 0, 0.5, 1, 1}))));
  lines.Set(1, new QelNurbsCurve(Curve(2, {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 1, 1}}, K({0, 0, 0.2, 0.8, 1, 1}))));
  lines.MakeCompatible(0, 2, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lines.At(i)->ord, 2);
    // Knot count is poles plus order, here 2; this ties the two arrays together after knots were
    // added.
    EXPECT_EQ(lines.At(i)->num, lines.At(i)->knots->count - 2);
    EXPECT_TRUE(Near(Values(*lines.At(i)->knots), Values(*lines.At(0)->knots)));
  }
  // The breaks 0.2, 0.5 and 0.8 together would give five poles; the check asks only for more than
  // the three that the first line began with.
  EXPECT_GE(lines.At(0)->num, 4);

  // Cubics with a corner at 0.5 each: the corner stays a knot of multiplicity 3.
  QelNurbsCurveArray corners;
  // Pole 3, at (1, 0), is the joint: the curve arrives along (0.3, -0.1) and leaves along (0.2,
  // 0.5). The two curves differ in height and in their last pole.
  for (int i = 0; i < 2; ++i) {
    QelNurbsCurve c = Curve(4, {{0, 0, double(i)}, {0.3, 0.2, double(i)}, {0.7, 0.1, double(i)}, {1, 0, double(i)},
                                {1.2, 0.5, double(i)}, {1.1, 1, double(i)}, {1, 1.5 + i, double(i)}},
                            K({0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
    corners.Set(i, new QelNurbsCurve(c));
  }
  // Both curves already share order and knots, so modes 0 and 1 would change nothing; mode 2
  // forces the refit that could lose the corner.
  corners.MakeCompatible(0, 2, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The multiplicity is compared with c.ord - 1 and not with 3, so the check follows whatever
    // order the refit chose. End knots are excluded.
    const QelNurbsCurve& c = *corners.At(i);
    bool cornerKept = false;
    for (int k = 0; k < c.knots->count; ++k)
      if (c.knots->MultiplicityAt(k) == c.ord - 1 && (*c.knots)[k] > 0 && (*c.knots)[k] < 1) cornerKept = true;
    EXPECT_TRUE(cornerKept);
    EXPECT_TRUE(Near(Values(*c.knots), Values(*corners.At(0)->knots)));
  }
}
