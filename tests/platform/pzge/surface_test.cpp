/*
 * Checks planes, the analytic and NURBS surfaces, curve boundaries and 2D curves, both for their
 * geometry and for who owns what. The ownership tests read the live entity and database block
 * counters before an inner scope and again after it, so every object made in between must be gone
 * by then. Curves handed out by a boundary live on the database heap and go back through pzdbFree,
 * while copies of surfaces are released with delete.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pzge/pzge.h"
#include "pzge/pzge_test_hooks.h"

namespace {

TEST(Plane, IntersectWithAndTheNearestPointToAChord) {
  const PzGePlane z0(PzGePoint3d(1, 0, 0), PzGeVector3d(0, 0, 1));
  const PzGePlane x0(PzGePoint3d(0, 0, 1), PzGeVector3d(1, 0, 0));
  PzGeLine3d line;
  ASSERT_TRUE(z0.intersectWith(x0, line));
  // The sign of the direction is left open, as both senses describe the same line.
  EXPECT_TRUE(line.direction().is_parallel_to(PzGeVector3d(0, 1, 0)));
  EXPECT_NEAR(line.pointOnLine().x, 0.0, 1e-15);
  EXPECT_NEAR(line.pointOnLine().z, 0.0, 1e-15);
  // The chord lies in the plane y = 0, so the nearest point on the y axis is the origin.
  const PzGeLine3d chord(PzGePoint3d(1, 0, 0), PzGePoint3d(0, 0, 1));
  PzGePoint3d onChord;
  EXPECT_TRUE(line.closestPointTo(chord, onChord).isEqualTo(PzGePoint3d(0, 0, 0)));

  // A normal of another length and opposite sense is still parallel, so there is no line and the
  // output must keep its value.
  const PzGePlane other(PzGePoint3d(0, 0, 5), PzGeVector3d(0, 0, -2));
  PzGeLine3d untouched(PzGePoint3d(7, 7, 7), PzGeVector3d(0, 0, 1));
  EXPECT_FALSE(z0.intersectWith(other, untouched));
  EXPECT_TRUE(untouched.pointOnLine().isEqualTo(PzGePoint3d(7, 7, 7)));

  PzGePoint3d o;
  PzGeVector3d u, v;
  z0.get(o, u, v);
  // The order of u and v matters: their cross product has to give the plane's normal and not its
  // reverse.
  EXPECT_TRUE(u.crossProduct(v).isEqualTo(PzGeVector3d(0, 0, 1)));
  EXPECT_EQ(z0.type(), PzGe::kPlanarEnt);
}

TEST(Entity, KindsOfCurvesAndSurfaces) {
  struct Case {
    const PzGeEntity3d* e;
    int type;
    bool curve;
  };
  const PzGeCircArc3d arc;
  // Braces are needed here: with parentheses this would declare a function instead of a curve.
  const PzGeNurbCurve3d nurb{PzGeEllipArc3d()};
  // The net is 2 by 2 and has neither weights nor knots, which is enough because only type and
  // kind are asked for.
  const PzGeNurbSurface surface(1, 1, 1, 1, 2, 2, [] {
    PzArray<PzGePoint3d> p;
    for (int i = 0; i < 4; ++i) p.append(PzGePoint3d(i / 2, i % 2, 0));
    return p;
  }(), PzArray<double>(), PzGeKnotVector(), PzGeKnotVector());
  const PzGeSphere sphere;
  const Case cases[] = {{&arc, 11, true}, {&nurb, 42, true}, {&surface, 49, false}, {&sphere, 29, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.e->type(), c.type);
    EXPECT_EQ(c.e->isKindOf(PzGe::kCurve3d), c.curve) << c.type;
    EXPECT_EQ(c.e->isKindOf(PzGe::kSurface), !c.curve) << c.type;
  }
}

TEST(Surfaces, EnvelopesAnglesAndClosure) {
  // Neither axis is given in its final form. The north axis is brought to length 1, and the
  // reference axis (1, 0, 1) loses its part along north, which leaves (1, 0, 0).
  const PzGeSphere fullSphere(2.0, PzGePoint3d(), PzGeVector3d(0, 0, 3), PzGeVector3d(1, 0, 1), 0.0, 2 * M_PI);
  const PzGeSphere halfSphere(2.0, PzGePoint3d(), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0), 0.0, M_PI);
  EXPECT_TRUE(fullSphere.isClosedInU());
  EXPECT_FALSE(halfSphere.isClosedInU());
  EXPECT_TRUE(fullSphere.northAxis().isEqualTo(PzGeVector3d(0, 0, 1)));
  EXPECT_TRUE(fullSphere.refAxis().isEqualTo(PzGeVector3d(1, 0, 0)));
  double a0 = 0, a1 = 0;
  halfSphere.getAnglesInU(a0, a1);
  EXPECT_EQ(a1, M_PI);

  const PzGeCylinder cylinder(1.0, PzGePoint3d(1, 0, 0), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0),
                              PzGeInterval(2.0, 5.0), 0.0, M_PI / 2);
  PzGeInterval h(1e-12), u(1e-12), v(1e-12);
  cylinder.getHeight(h);
  EXPECT_EQ(h.lowerBound(), 2.0);
  // For a cylinder u is the angle and v the height, so the upper bounds are M_PI / 2 and 5.
  cylinder.getEnvelope(u, v);
  EXPECT_EQ(u.upperBound(), M_PI / 2);
  EXPECT_EQ(v.upperBound(), 5.0);
  EXPECT_EQ(h.tolerance(), 1e-12);

  const PzGeCone cone(1.0, M_PI / 4, PzGePoint3d(), PzGeVector3d(0, 0, 1), PzGeVector3d(1, 0, 0),
                      PzGeInterval(0.0, 3.0), 0.0, 2 * M_PI);
  EXPECT_TRUE(cone.isClosedInU());
  const PzGeTorus torus;
  EXPECT_TRUE(torus.isClosedInU());
  EXPECT_TRUE(torus.isClosedInV());
}

TEST(Surfaces, NurbSurfaceKeepsItsFlags) {
  PzArray<PzGePoint3d> points;
  PzArray<double> weights;
  for (int i = 0; i < 4; ++i) {
    points.append(PzGePoint3d(i / 2, i % 2, 0));
    weights.append(1.0 + i);
  }
  const double k[] = {0, 0, 2, 2};
  // The property arguments differ on purpose, 1 | 8 for u and 2 for v, so mixing up the two
  // directions would show in the flag queries as well as in the values 9 and 2 read back below.
  const PzGeNurbSurface s(1, 1, 1 | 8, 2, 2, 2, points, weights, PzGeKnotVector(4, k), PzGeKnotVector(4, k));
  EXPECT_TRUE(s.isRationalInU());
  EXPECT_FALSE(s.isRationalInV());
  EXPECT_TRUE(s.isClosedInV());
  int du, dv, pu, pv, nu, nv;
  PzArray<PzGePoint3d> p;
  PzArray<double> w;
  PzGeKnotVector uk(1e-9), vk(1e-9);
  s.getDefinition(du, dv, pu, pv, nu, nv, p, w, uk, vk);
  EXPECT_EQ(pu, 9);
  EXPECT_EQ(pv, 2);
  EXPECT_EQ(nu * nv, p.logical_length());
  EXPECT_EQ(w[3], 4.0);
  EXPECT_EQ(uk[2], 2.0);
  EXPECT_EQ(uk.tolerance(), 1e-9);
  PzGeInterval u, v;
  s.getEnvelope(u, v);
  EXPECT_EQ(u.upperBound(), 2.0);
}

TEST(Surfaces, OffsetSurfacesCopyTheirBase) {
  const long before = pzge_test::live_entities();
  {
    PzGeSphere base;
    // With true the offset surface takes a copy, so base can stay on the stack and is not deleted
    // twice.
    const PzGeOffsetSurface offset(&base, 2.5, true);
    EXPECT_EQ(offset.offsetDist(), 2.5);
    PzGeSurface* construction = nullptr;
    // The construction surface is a fresh copy that belongs to the caller, hence the delete below.
    ASSERT_TRUE(offset.getConstructionSurface(construction));
    EXPECT_NE(construction, &base);
    EXPECT_EQ(construction->type(), PzGe::kSphere);
    delete construction;
    PzGeEntity3d* copy = offset.copy();
    delete copy;
    // With false the offset surface takes over the cylinder itself, so nothing here deletes it; a
    // missing release would show in the final count.
    const PzGeOffsetSurface adopted(new PzGeCylinder(), 1.0, false);
    EXPECT_TRUE(adopted.isClosedInU());
  }
  EXPECT_EQ(pzge_test::live_entities(), before);
}

TEST(CurveBoundary, ContoursAreFreedWithTheDatabaseHeap) {
  const long entities = pzge_test::live_entities(), blocks = pzge_test::live_db_blocks();
  {
    auto* boundaries = new PzGeCurveBoundary[2];
    // The second element has a parameter curve but no model curve, and the null has to survive
    // both the copy and getContour.
    PzGeEntity3d* model[2] = {new PzGeLineSeg3d(), nullptr};
    PzGeEntity2d* param[2] = {new PzGeLineSeg2d(), new PzGeCircArc2d()};
    const bool orient[2] = {true, false};
    // The boundary owns the curves from here on, so they must not be deleted through model or
    // param.
    boundaries[1] = PzGeCurveBoundary(2, model, param, orient, orient, 0);  // adopts, then copied into the slot
    EXPECT_EQ(boundaries[1].num_elements(), 2);

    int n = 0;
    PzGeEntity3d** models = nullptr;
    PzGeEntity2d** params = nullptr;
    bool *modelOrient = nullptr, *paramOrient = nullptr;
    boundaries[1].getContour(n, models, params, modelOrient, paramOrient);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(models[0]->type(), PzGe::kLineSeg3d);
    EXPECT_EQ(models[1], nullptr);
    EXPECT_EQ(params[1]->type(), PzGe::kCircArc2d);
    EXPECT_FALSE(paramOrient[1]);
    // The curves go first, because their pointers are read from the arrays freed after the loop.
    // models[1] is null, so pzdbFree has to accept null.
    for (int i = 0; i < n; ++i) {
      pzdbFree(models[i]);
      pzdbFree(params[i]);
    }
    pzdbFree(models);
    pzdbFree(params);
    pzdbFree(modelOrient);
    pzdbFree(paramOrient);
    pzdbFree(nullptr);
    delete[] boundaries;
  }
  EXPECT_EQ(pzge_test::live_entities(), entities);
  EXPECT_EQ(pzge_test::live_db_blocks(), blocks);
}

TEST(CurveBoundaryDeathTest, AForeignPointerIsAProgrammingError) {
  int local = 0;
  // In a build with NDEBUG this macro runs the statement in the test process without expecting it
  // to die, so the call must also return there without freeing the local.
  EXPECT_DEBUG_DEATH(pzdbFree(&local), "database heap");
  PzGeLineSeg3d* segment = new PzGeLineSeg3d();
  const long blocks = pzge_test::live_db_blocks();
  pzdb_adopt(segment);
  EXPECT_DEBUG_DEATH(pzdb_adopt(segment), "database heap already");
  // The repeated call must not register a second block, whichever way the death check ran.
  EXPECT_EQ(pzge_test::live_db_blocks(), blocks + 1);
  pzdbFree(segment);
  EXPECT_EQ(pzge_test::live_db_blocks(), blocks);
}

TEST(Curves2d, ArcsAndNurbs) {
  const PzGeCircArc2d arc(PzGePoint2d(1, 1), 2.0, 0.0, M_PI / 2);
  // From the centre (1, 1) with radius 2, angle 0 gives (3, 1) and M_PI / 2 gives (1, 3).
  EXPECT_TRUE(arc.startPoint().isEqualTo(PzGePoint2d(3, 1)));
  EXPECT_TRUE(arc.endPoint().isEqualTo(PzGePoint2d(1, 3), PzGeTol(1e-12, 1e-12)));
  const PzGeEllipArc2d ellipse(PzGePoint2d(), PzGeVector2d(0, 2), PzGeVector2d(-1, 0), 10, 4, 0, M_PI);
  // At a quarter turn only the minor axis counts: 4 times (-1, 0).
  EXPECT_NEAR(ellipse.eval_point(M_PI / 2).x, -4.0, 1e-12);
  PzArray<PzGePoint2d> pts;
  pts.append(PzGePoint2d(0, 0));
  pts.append(PzGePoint2d(2, 2));
  const double k[] = {0, 0, 1, 1};
  const PzGeNurbCurve2d line(1, PzGeKnotVector(4, k), pts);
  EXPECT_TRUE(line.eval_point(0.25).isEqualTo(PzGePoint2d(0.5, 0.5)));
  EXPECT_TRUE(line.isKindOf(PzGe::kSplineEnt2d));
  EXPECT_EQ(line.type(), 36);
}

}  // namespace
