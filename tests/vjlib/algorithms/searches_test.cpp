// The meeting point of two curves, the projection of a point onto a curve
// lying on a surface, and cross directions along such a curve.
#include <gtest/gtest.h>

#include <cmath>

#include "algorithms/searches.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// The plane (2u, 3v, 0) as a bilinear surface.
QelNurbsSurface ScaledPlane() {
  QelNurbsSurface s(3, 2, 2, 2, 2);
  // Order 2 with two poles in each direction takes four knots, 0, 0, 1, 1, which makes the surface
  // parameters run over [0, 1].
  for (int i = 0; i < 4; ++i) {
    (*s.knots_u)[i] = i < 2 ? 0.0 : 1.0;
    (*s.knots_v)[i] = i < 2 ? 0.0 : 1.0;
  }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // The first pole index goes with u and the second with v. The image of (u, v) is then (2u,
      // 3v, 0), from which the expected values below can be worked out by hand.
      double* p = s.poles->At(i, j);
      p[0] = 2.0 * i;
      p[1] = 3.0 * j;
      p[2] = 0.0;
    }
  return s;
}

}  // namespace

TEST(MeetingPoint, CrossingSkewAndDegenerateCurves) {
  struct Case {
    const char* name;
    Point a0, a1, b0, b1;
    double t1, t2;  // start parameters (t1 < 0: estimated)
    double wantT1, wantT2, wantDistance;
    std::vector<double> wantPoint;
  };
  const Case cases[] = {
      {"crossing", P({-0.3, 0, 0}), P({0.7, 0, 0}), P({0, -0.6, 0}), P({0, 0.4, 0}), 0.5, 0.5, 0.3, 0.6, 0.0, {0, 0, 0}},
      {"crossing, estimated start", P({-0.3, 0, 0}), P({0.7, 0, 0}), P({0, -0.6, 0}), P({0, 0.4, 0}), -1.0, 0.9, 0.3,
       0.6, 0.0, {0, 0, 0}},
      {"skew", P({-1, 0, 0}), P({1, 0, 0}), P({0, -1, 0.5}), P({0, 1, 0.5}), 0.2, 0.7, 0.5, 0.5, 0.5, {0, 0, 0.25}},
      {"meeting beyond an end", P({0, 0, 0}), P({1, 0, 0}), P({2, -1, 0}), P({2, 1, 0}), 0.5, 0.5, 1.0, 0.5, 1.0,
       {1.5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QelNurbsCurve a(c.a0, c.a1), b(c.b0, c.b1);
    const PointX m = CurveCurveMeetingPoint(a, b, c.t1, c.t2);
    EXPECT_NEAR(m.param1, c.wantT1, 1e-6);
    EXPECT_NEAR(m.param2, c.wantT2, 1e-6);
    EXPECT_NEAR(m.param3, c.wantDistance, 1e-6);
    EXPECT_TRUE(Near(Values(m), c.wantPoint, 1e-6));
  }
}

TEST(MeetingPoint, AVanishingDerivativeIsAFailureNotAMeeting) {
  // Both ends coincide, so the derivative is zero and gives no direction to step in. This must be
  // reported by param1 = -1 and an infinite distance, with a given start as well as an estimated
  // one.
  const QelNurbsCurve point(P({1, 1, 1}), P({1, 1, 1}));
  const QelNurbsCurve line(P({0, 0, 0}), P({2, 2, 2}));
  for (const double t1 : {0.5, -1.0}) {
    const PointX m = CurveCurveMeetingPoint(point, line, t1, 0.5);
    EXPECT_EQ(m.param1, -1.0);
    EXPECT_TRUE(std::isinf(m.param3));
  }
  const QelNurbsCurve empty;
  EXPECT_TRUE(std::isinf(CurveCurveMeetingPoint(empty, line, 0.5, 0.5).param3));
}

TEST(CurveOnSurface, ProjectionAndItsEstimate) {
  const QelNurbsSurface plane = ScaledPlane();
  const QelNurbsCurve uv(P({0.1, 0.2, 0}), P({0.9, 0.6, 0}));  // image (0.2, 0.6, 0) .. (1.8, 1.8, 0)
  const VjTolerance tol = WorkingTolerance();
  struct Case {
    const char* name;
    Point p;
    double start;
    int wantResult;
    double wantT, wantDistance;
  };
  // The image point at t is (0.2 + 1.6t, 0.6 + 1.2t, 0), so t = 0.25 gives (0.6, 0.9, 0). The last
  // point lies (0.8, 0.6) past the end, hence distance 1. Result 1 still delivers the clamped
  // parameter and its distance.
  const Case cases[] = {
      {"on the image", P({0.6, 0.9, 0}), 0.5, 0, 0.25, 0.0},
      {"above the image", P({0.6, 0.9, 0.5}), 0.0, 0, 0.25, 0.5},
      {"estimated start", P({1.4, 1.5, -0.25}), -1.0, 0, 0.75, 0.25},
      {"beyond the end: clamped, the step never shrinks", P({2.6, 2.4, 0}), 0.5, 1, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start values that no case expects, so an output left unwritten fails the checks.
    double t = -5.0, distance = -5.0;
    EXPECT_EQ(ProjectPointOnCurveOnSurface(uv, c.p, plane, c.start, &t, &distance, tol), c.wantResult);
    EXPECT_NEAR(t, c.wantT, 1e-6);
    EXPECT_NEAR(distance, c.wantDistance, 1e-6);
  }
  double t = -1.0;
  QelNurbsCurve estimateOn(uv);
  // The height of 3 above the plane must not shift the estimate: (1.0, 1.2) is the image at t =
  // 0.5. Being an estimate, it is held to a looser tolerance than the projection.
  EXPECT_EQ(estimateOn.EstimateParameterOnSurface(P({1.0, 1.2, 3.0}), plane, &t, tol), 0);
  EXPECT_NEAR(t, 0.5, 1e-3);
}

TEST(CurveOnSurface, CrossDirectionsBisectWideSpans) {
  const QelNurbsSurface plane = ScaledPlane();  // 2 x 2 poles: spans narrower than 0.5
  struct Case {
    const char* name;
    QelNurbsCurve uv;
    std::vector<double> wantT;
  };
  // The poles sit at u = 0, 0.3 and 1, matching the knots, so u equals t on both spans.
  QelNurbsCurve twoSpans(3, 2, 3);
  *twoSpans.poles = vjtest::L({{0, 0.5, 0}, {0.3, 0.5, 0}, {1, 0.5, 0}});
  *twoSpans.knots = vjtest::K({0, 0, 0.3, 1, 1});
  // Spans are halved until they are narrower than 0.5. [0, 1] needs two rounds because its halves
  // are exactly 0.5 wide; [0, 0.3] stays whole and [0.3, 1] is split once, at 0.65.
  Case cases[] = {
      {"one span", QelNurbsCurve(P({0, 0.5, 0}), P({1, 0.5, 0})), {0, 0.25, 0.5, 0.75, 1}},
      {"two spans", twoSpans, {0, 0.3, 0.65, 1}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamPointList out;
    EXPECT_EQ(c.uv.SampleCrossDirections(plane, out, DefaultVjTolerance), 0);
    std::vector<double> ts;
    // Next both starts the walk and advances it, returning null at the end.
    for (ParamPoint* p = out.Next(); p; p = out.Next()) {
      ts.push_back(p->t);
      // The curve runs along +x and the surface normal is +z, so the unit direction is tangent
      // cross normal, (0, -1, 0).
      EXPECT_TRUE(Near({p->x, p->y, p->z}, {0, -1, 0}, 1e-12));
    }
    EXPECT_TRUE(Near(ts, c.wantT, 1e-12));
  }
}
