// Curve intersections in the plane, against an independent implementation
// (Open CASCADE's Geom2dAPI_InterCurveCurve), self-intersections, end
// contacts and overlapping curves.
#include <gtest/gtest.h>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>

#include <algorithm>
#include <vector>

#include "algorithms/intersect.h"
#include "entities/nurbscurve.h"
#include "vjlib/support/curves.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::At;
using vjtest::K;
using vjtest::L;

namespace {

// A cubic Bezier curve through four (x, y) poles.
QelNurbsCurve Cubic(std::initializer_list<std::initializer_list<double>> xy) {
  QelNurbsCurve c(3, 4, 4);
  int i = 0;
  for (const auto& p : xy) {
    c.poles->Row(i)[0] = *p.begin();
    c.poles->Row(i)[1] = *(p.begin() + 1);
    c.poles->Row(i++)[2] = 0.0;
  }
  *c.knots = K({0, 0, 0, 0, 1, 1, 1, 1});
  return c;
}

Handle(Geom2d_BSplineCurve) Oracle(const QelNurbsCurve& c) {
  TColgp_Array1OfPnt2d poles(1, c.num);
  for (int i = 0; i < c.num; ++i) poles.SetValue(i + 1, gp_Pnt2d(c.poles->Row(i)[0], c.poles->Row(i)[1]));
  TColStd_Array1OfReal knots(1, 2);
  TColStd_Array1OfInteger mults(1, 2);
  knots.SetValue(1, 0.0);
  knots.SetValue(2, 1.0);
  mults.SetValue(1, c.ord);
  mults.SetValue(2, c.ord);
  return new Geom2d_BSplineCurve(poles, knots, mults, c.ord - 1);
}

std::vector<std::pair<double, double>> Sorted(const PointXArray& hits) {
  std::vector<std::pair<double, double>> out;
  for (int k = 0; k < hits.count; ++k) out.emplace_back(hits.At(k)->param1, hits.At(k)->param2);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(CurveIntersections, CubicCrossingsMatchTheOracle) {
  struct Case {
    QelNurbsCurve a, b;
  };
  const std::vector<std::pair<QelNurbsCurve, QelNurbsCurve>> cases = {
      {Cubic({{0, 0}, {1, 2}, {2, -1}, {3, 1}}), Cubic({{0, 0.5}, {1, -1}, {2, 2}, {3, 0.2}})},
      {Cubic({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), Cubic({{1.5, -1}, {1.5, 0}, {1.5, 0.5}, {1.5, 1}})},
      {Cubic({{0, 0}, {3, 3}, {-1, 3}, {2, 0}}), Cubic({{-1, 1}, {1, 1.5}, {2, 0.5}, {4, 1.2}})},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(n);
    const QelNurbsCurve& a = cases[n].first;
    const QelNurbsCurve& b = cases[n].second;
    int status = -1;
    const PointXArray hits = IntersectCurves(a, b, 0, &status);
    EXPECT_EQ(status, kCurvesSearched);
    Geom2dAPI_InterCurveCurve oracle(Oracle(a), Oracle(b), 1e-12);
    std::vector<std::pair<double, double>> want;
    for (int k = 1; k <= oracle.NbPoints(); ++k) {
      const Geom2dAPI_InterCurveCurve& o = oracle;
      want.emplace_back(o.Intersector().Point(k).ParamOnFirst(), o.Intersector().Point(k).ParamOnSecond());
    }
    std::sort(want.begin(), want.end());
    const auto got = Sorted(hits);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GT(got.size(), 0u);
    // The polish accepts a crossing once the curves are within 1e-6 of each
    // other there, and takes 0.9 of each Newton step, so the parameters agree
    // to that order.
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].first, want[k].first, 2e-6);
      EXPECT_NEAR(got[k].second, want[k].second, 2e-6);
    }
  }
  EXPECT_EQ(IntersectCurves(Cubic({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), Cubic({{0, 5}, {1, 5}, {2, 6}, {3, 5}}), 0).count,
            0);
}

TEST(CurveIntersections, ACrossingAtAKnotIsKeptOnceUnlessDuplicatesAreKept) {
  QelNurbsCurve bent = vjtest::Polyline({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, K({0, 0, 0.5, 1, 1}));
  const QelNurbsCurve across = vjtest::Polyline({{1, -1, 0}, {1, 1, 0}}, K({0, 0, 1, 1}));
  // The segment's crossing lies off the knot; a vertical line through the knot
  // meets both neighbouring segments there.
  EXPECT_EQ(IntersectCurves(bent, across, 0).count, 1);
  EXPECT_EQ(IntersectCurves(bent, across, 1).count, 2);
}

TEST(CurveIntersections, EndsTouchingTheOtherCurve) {
  const QelNurbsCurve base = vjtest::Polyline({{0, 0, 0}, {2, 0, 0}}, K({0, 0, 1, 1}));
  // A T-junction whose stem stops 5e-6 short of the base.
  const QelNurbsCurve stem = vjtest::Polyline({{0.5, 1, 0}, {0.5, 5e-6, 0}}, K({0, 0, 1, 1}));
  EXPECT_EQ(IntersectCurves(base, stem, 0).count, 0);
  const PointXArray touch = FindEndTouchPoints(base, stem, 0);
  ASSERT_EQ(touch.count, 1);
  EXPECT_NEAR(touch.At(0)->param1, 0.25, 1e-5);
  EXPECT_EQ(touch.At(0)->param2, 1.0);
  // Two ends that meet at a corner.
  const QelNurbsCurve leg = vjtest::Polyline({{2, 0, 0}, {3, 1, 0}}, K({0, 0, 1, 1}));
  const PointXArray corner = FindEndTouchPoints(base, leg, 0);
  ASSERT_GE(corner.count, 1);
  EXPECT_EQ(corner.At(0)->param1, 1.0);
  EXPECT_EQ(corner.At(0)->param2, 0.0);
  const QelNurbsCurve apart = vjtest::Polyline({{5, 5, 0}, {6, 6, 0}}, K({0, 0, 1, 1}));
  EXPECT_EQ(FindEndTouchPoints(base, apart, 0).count, 0);
}

TEST(CurveIntersections, AFigureEightCrossesItselfOnce) {
  // From the lower left up through the middle, round a loop on the right
  // and back through the middle to the upper left.
  QelNurbsCurve eight(3, 4, 6);
  *eight.poles = L({{-2, -2, 0}, {0, 0, 0}, {3, 2, 0}, {3, -2, 0}, {0, 0, 0}, {-2, 2, 0}});
  *eight.knots = K({0, 0, 0, 0, 1 / 3.0, 2 / 3.0, 1, 1, 1, 1});
  const PointXArray hits = eight.SelfIntersect();
  ASSERT_EQ(hits.count, 1);
  const double e = hits.At(0)->param1, f = hits.At(0)->param2;
  EXPECT_GT(f - e, 0.1);
  EXPECT_LT(At(eight, e).DistanceTo(At(eight, f)), 1e-7);
  // A smooth arc has none, its joints included.
  QelNurbsCurve arc(3, 3, 4);
  *arc.poles = L({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
  *arc.knots = K({0, 0, 0, 0.5, 1, 1, 1});
  EXPECT_EQ(arc.SelfIntersect().count, 0);
}

TEST(CurveIntersections, OverlappingCurvesReportOverlapNotNoHit) {
  const QelNurbsCurve a = Cubic({{0, 0}, {1, 2}, {2, -1}, {3, 1}});
  const QelNurbsCurve b = a.SubCurve(0.1, 0.9);
  Line pa = *a.poles, pb = *b.poles;
  int status = -1;
  const PointXArray raw = IntersectBezierPolygons(pa, pb, &status);
  EXPECT_EQ(status, kCurvesOverlap);
  EXPECT_GT(raw.count, 0);
  IntersectCurves(a, b, 0, &status);
  EXPECT_EQ(status, kCurvesOverlap);
}
