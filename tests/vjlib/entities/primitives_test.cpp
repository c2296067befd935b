// Degenerate boundaries, clamping, surfaces of revolution and the analytic
// primitive surfaces with their exact NURBS forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "algorithms/transform.h"
#include "core/grid.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "entities/primitives.h"
#include "vjlib/support/surfaces.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Eval;
using vjtest::Near;
using vjtest::Surface;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

constexpr double kPi = std::numbers::pi;

const KnotVector kLinear = vjtest::K({0, 0, 1, 1});

// A bilinear patch over [0, 1] x [0, width].
QelNurbsSurface Strip(double width) {
  // The lambda receives pole indices, so j = 1 puts a pole at y = width. Both boundaries u = 0 and
  // u = 1 are therefore straight segments of length width, which makes the argument the one knob
  // for degeneracy.
  return Surface(2, 2, kLinear, kLinear, 2, 2, [width](int i, int j) {
    return std::vector<double>{double(i), width * j, 0.0};
  });
}

}  // namespace

TEST(DegenerateEdges, ShortBoundariesCollapseToTheirCentroid) {
  struct Case {
    double width;
    int collapsed;
  };
  // The widths bracket the limit of 0.001, and the comparison must be strict: 0.0005 counts as
  // degenerate, while a boundary of exactly 0.001 does not.
  for (const Case& c : {Case{0.0005, 1}, Case{0.001, 0}, Case{0.5, 0}}) {
    SCOPED_TRACE(c.width);
    QelNurbsSurface s = Strip(c.width);
    EXPECT_EQ(s.IsDegenerate(), c.collapsed);
    s.CollapseDegenerateEdges();
    // The boundaries u = 0 and u = 1 run across the strip.
    const double y = c.collapsed ? c.width / 2 : 0.0;
    // When collapsed, both ends of a boundary move to its midpoint, so width 0.0005 gives y =
    // 0.00025. Otherwise the pole with j = 0 stays at y = 0.
    EXPECT_TRUE(Near(Values((*s.poles)(0, 0)), {0, y, 0}));
    EXPECT_TRUE(Near(Values((*s.poles)(1, 0)), {1, y, 0}));
  }
}

TEST(DegenerateEdges, APoleRowIsLeftAndTrimmedOffByTheSubSurface) {
  const KnotVector quad = vjtest::K({0, 0, 0, 1, 1, 1});
  // Row 0 is one repeated point: the boundary u = 0 has length exactly 0.
  QelNurbsSurface s = Surface(3, 3, quad, quad, 3, 3, [](int i, int j) {
    return i == 0 ? std::vector<double>{0, 0, 0} : std::vector<double>{double(i), double(j) - 1, 0.2 * i * j};
  });
  // Taken before the collapse and the trim, because the later checks compare s with the shape it
  // had at this point.
  QelNurbsSurface original(s);
  EXPECT_EQ(s.IsDegenerate(), 1);
  s.CollapseDegenerateEdges();
  // The centroid of coincident points is that same point, so collapsing a row that is already one
  // point must not move any pole.
  EXPECT_TRUE(Near(Values(*s.poles), Values(*original.poles)));
  s.TrimDegenerateBorders(0);
  EXPECT_DOUBLE_EQ(s.knots_u->First(), 0.0);
  EXPECT_DOUBLE_EQ(s.knots_u->Last(), 1.0);
  // The trim cuts the original at u = 2e-6 and stretches the rest back to [0, 1]. Parameter u of
  // the trimmed surface thus matches ua + u * (1 - ua) of the original: 0 maps to 2e-6, 0.3 to
  // 0.3000014 and 1 to 1.
  const double ua = 2e-6;
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.6, 1.0}) {
      // Packs both parameters into one number for the failure message: u = 0.3 with v = 0.6 prints
      // as 6.3.
      SCOPED_TRACE(u + 10 * v);
      EXPECT_TRUE(Near(Values(Eval(s, u, v)), Values(Eval(original, ua + u * (1 - ua), v)), 1e-12));
    }

  // No boundary of the unit strip is short, so the trim must leave the poles alone.
  QelNurbsSurface plain = Strip(1.0);
  plain.TrimDegenerateBorders(0);
  EXPECT_TRUE(Near(Values(*plain.poles), Values(*Strip(1.0).poles)));
}

TEST(DegenerateEdges, ClampingKeepsTheShapeOverTheOldDomain) {
  // With order 4 and 4 poles, the valid domain runs only from knot 3 to knot 4, that is from 3/7
  // to 4/7. The knots outside it only shape the basis functions.
  const KnotVector uniform = vjtest::K({0, 1 / 7.0, 2 / 7.0, 3 / 7.0, 4 / 7.0, 5 / 7.0, 6 / 7.0, 1});
  QelNurbsSurface s = Surface(4, 2, uniform, kLinear, 4, 2, [](int i, int j) {
    return std::vector<double>{double(i), double(j), double(i * i) - j};
  });
  QelNurbsSurface original(s);
  // Clamping in u repeats the end knots to full multiplicity and also rescales the old domain to
  // [0, 1], keeping the pole count.
  s.Clamp(1, 0);
  EXPECT_EQ(s.num_u, 4);
  EXPECT_TRUE(Near(Values(*s.knots_u), {0, 0, 0, 0, 1, 1, 1, 1}, 1e-12));
  // Parameter t after clamping corresponds to (3 + t) / 7 before it; for example t = 0.5 is
  // compared with 3.5 / 7 = 0.5.
  for (double t : {0.0, 0.25, 0.5, 1.0})
    EXPECT_TRUE(Near(Values(Eval(s, t, 0.4)), Values(Eval(original, (3 + t) / 7, 0.4)), 1e-12));

  QelNurbsSurface shifted = Surface(2, 2, vjtest::K({0, 0, 2, 2}), vjtest::K({1, 1, 3, 3}), 2, 2,
                                    [](int i, int j) { return std::vector<double>{double(i), double(j), 0}; });
  // Even with both flags 0 the knots are shifted and scaled to [0, 1]: {0, 0, 2, 2} and {1, 1, 3,
  // 3} end up the same.
  shifted.Clamp(0, 0);
  EXPECT_TRUE(Near(Values(*shifted.knots_u), {0, 0, 1, 1}));
  EXPECT_TRUE(Near(Values(*shifted.knots_v), {0, 0, 1, 1}));
}

TEST(DegenerateEdges, NearKnotsAreSeparated) {
  // The two interior knots lie 5e-7 apart, which is less than the 1e-6 gap required below.
  QelNurbsSurface s = Surface(2, 2, vjtest::K({0, 0, 0.5, 0.5 + 5e-7, 1, 1}), kLinear, 4, 2,
                              [](int i, int j) { return std::vector<double>{double(i), double(j), 0}; });
  const std::vector<double> net = Values(*s.poles);
  s.SeparateNearKnots();
  EXPECT_GE((*s.knots_u)[3] - (*s.knots_u)[2], 1e-6);
  // Only knots may move. The exact comparison, without a tolerance, catches any recomputation of
  // the poles.
  EXPECT_EQ(Values(*s.poles), net);
  // The end knots here are exact repeats with a gap of 0. They express multiplicity and must not
  // be pulled apart.
  QelNurbsSurface apart = Strip(1.0);
  apart.SeparateNearKnots();
  EXPECT_EQ(Values(*apart.knots_u), Values(kLinear));
}

TEST(Revolution, ProfilePolesTurnAlongExactArcs) {
  // A vertical segment at distance 1 from the z axis. It becomes the u direction of the surface,
  // hence the two u poles, and v follows the rotation.
  const QelNurbsCurve line(P({1, 0, 0}), P({1, 0, 2}));
  struct Case {
    double a0, a1;
    int vPoles;
    double endAngle;  // where the v = 1 boundary lies
  };
  // Each quarter arc adds two poles to the first one: 3 for a quarter, 9 for a full turn. Swapped
  // angles give the same arc as ordered ones. An excess of 1e-6 over a full turn is still taken as
  // a full turn, but an excess of 0.1 or 0.5 wraps round and leaves just that small arc.
  for (const Case& c : {Case{0, kPi / 2, 3, kPi / 2}, Case{kPi / 2, 0, 3, kPi / 2}, Case{0, 2 * kPi, 9, 2 * kPi},
                        Case{0, 2 * kPi + 1e-6, 9, 2 * kPi + 1e-6}, Case{0, 2 * kPi + 0.1, 3, 0.1},
                        Case{0, 2 * kPi + 0.5, 3, 0.5}}) {
    SCOPED_TRACE(c.a1);
    QelNurbsSurface s(P({0, 0, 0}), V({0, 0, 1}), line, c.a0, c.a1);
    EXPECT_EQ(s.dim, 4);
    EXPECT_EQ(s.num_u, 2);
    EXPECT_EQ(s.num_v, c.vPoles);
    EXPECT_TRUE(Near(Values(*s.knots_u), {0, 0, 1, 1}));
    EXPECT_TRUE(Near(Values(Eval(s, 0, 0)), {1, 0, 0}, 1e-12));
    EXPECT_TRUE(Near(Values(Eval(s, 1, 1)), {std::cos(c.endAngle), std::sin(c.endAngle), 2}, 1e-12));
    // Rational arcs are exact circles, so points between the poles must also keep radius 1, up to
    // rounding.
    for (double v = 0; v <= 1; v += 0.1) EXPECT_NEAR(std::hypot(Eval(s, 0.5, v)[0], Eval(s, 0.5, v)[1]), 1, 1e-12);
  }
  QelNurbsSurface quarter(P({0, 0, 0}), V({0, 0, 1}), line, 0, kPi / 2);
  EXPECT_TRUE(Near(Values(*quarter.knots_v), {0, 0, 0, 1, 1, 1}));
}

TEST(Primitives, OffsetsAreRefusedBelowTheNumericZero) {
  VjCylindricalSurface cylinder(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 1, 2, 0, 2 * kPi);
  // A return of 1 means refused with the radius untouched, and 0 means applied. Here 1 - 1.5 would
  // be negative.
  EXPECT_EQ(cylinder.OffsetRadius(-1.5), 1);
  EXPECT_EQ(cylinder.radius, 1);
  EXPECT_EQ(cylinder.OffsetRadius(0.5), 0);
  EXPECT_EQ(cylinder.radius, 1.5);
  // The radius is 1.5 by now, so this leaves about 1e-8.
  EXPECT_EQ(cylinder.OffsetRadius(-1.5 + 1e-8), 0);  // radii in [1e-10, 1e-6) are accepted

  VjToroidalSurface torus(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 3, 1, 0, 2 * kPi);
  // A minor radius of 1 + 2 would reach the major radius of 3, so growth is refused as well.
  EXPECT_EQ(torus.OffsetRadius(2), 1);
  EXPECT_EQ(torus.minorRadius, 1);
  EXPECT_EQ(torus.OffsetRadius(0.5), 0);
  EXPECT_EQ(torus.minorRadius, 1.5);

  VjSphericalSurface sphere(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 2, 0, 2 * kPi);
  // The result would be exactly 0, which is refused too.
  EXPECT_EQ(sphere.OffsetRadius(-2), 1);
  EXPECT_EQ(sphere.radius, 2);

  for (double d : {0.25, -0.5}) {
    SCOPED_TRACE(d);
    VjConicalSurface cone(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 1, 1, 0, 0, 2 * kPi);
    // The wall falls from radius 1 to 0 over height 1, so its normal is tilted by 45 degrees and
    // an offset d moves it by d / sqrt(2) both outwards and upwards. For d = 0.25 that is about
    // 0.177; for d = -0.5 the top radius would become about -0.354, hence the refusal.
    const double x = d / std::sqrt(2.0);
    EXPECT_EQ(cone.OffsetRadius(d), d > 0 ? 0 : 1);
    if (d < 0) continue;
    EXPECT_DOUBLE_EQ(cone.baseRadius, 1 + x);
    EXPECT_DOUBLE_EQ(cone.topRadius, x);
    EXPECT_TRUE(Near(Values(cone.GetCentre()), {0, 0, x}, 1e-15));
  }
  // The arguments after the axes are base radius, height and top radius. With equal radii the
  // normal is horizontal, so both radii grow by the full 0.5 and the centre stays.
  VjConicalSurface straight(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 1, 2, 1, 0, 2 * kPi);
  EXPECT_EQ(straight.OffsetRadius(0.5), 0);
  EXPECT_EQ(straight.baseRadius, 1.5);
  EXPECT_EQ(straight.topRadius, 1.5);
  EXPECT_TRUE(Near(Values(straight.GetCentre()), {0, 0, 0}));
}

TEST(Primitives, TransformsRebuildRadiiAndDirections) {
  const Matrix scale = ScalingAboutPoint(P({0, 0, 0}), 2, 2, 2);
  const Matrix turn = RotationAboutPoint(nullptr, RotationMatrix3(V({0, 0, 1}), kPi / 2));
  VjConicalSurface cone(P({1, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 1, 3, 0.5, 0, kPi);
  cone.Transform(scale);
  EXPECT_DOUBLE_EQ(cone.baseRadius, 2);
  EXPECT_DOUBLE_EQ(cone.topRadius, 1);
  EXPECT_DOUBLE_EQ(cone.height, 6);
  EXPECT_TRUE(Near(Values(cone.GetCentre()), {2, 0, 0}));
  EXPECT_TRUE(Near(Values(cone.GetSecondAxis()), {0, 0, 1}));
  VjToroidalSurface torus(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 3, 1, 0, 2 * kPi);
  torus.Transform(turn);
  EXPECT_NEAR(torus.majorRadius, 3, 1e-15);
  EXPECT_NEAR(torus.minorRadius, 1, 1e-15);
  // The quarter turn takes x to y. For the torus the second axis is the turned x direction and the
  // first is the axis of revolution, whereas the cone above returns its axis of revolution as the
  // second.
  EXPECT_TRUE(Near(Values(torus.GetSecondAxis()), {0, 1, 0}, 1e-15));
  EXPECT_TRUE(Near(Values(torus.GetFirstAxis()), {0, 0, 1}, 1e-15));
  // The caller owns the clone, so it goes straight into a unique_ptr. Type code 4 is the torus,
  // which the static_cast below relies on.
  std::unique_ptr<VjPrimitiveSurface> copy(torus.Clone());
  EXPECT_EQ(copy->GetTypeCode(), 4);
  EXPECT_EQ(static_cast<VjToroidalSurface&>(*copy).majorRadius, torus.majorRadius);
}

TEST(Primitives, NurbsFormsLieAtTheAnalyticDistance) {
  const Point origin = P({0.5, -1, 2});
  const Vector x = V({1, 0, 0}), z = V({0, 0, 1});
  struct Case {
    std::shared_ptr<VjPrimitiveSurface> shape;
    int code;
    // Signed distance of a point from the analytic surface.
    std::function<double(const Point&)> offSurface;
  };
  auto radial = [origin](const Point& p) { return std::hypot(p[0] - origin[0], p[1] - origin[1]); };
  // Each function is zero exactly on its surface. The cone entry measures the horizontal gap to
  // the wall, whose radius at height h is 1 - h / 2, so 0.5 at h = 1.
  const std::vector<Case> cases = {
      {std::make_shared<VjSphericalSurface>(origin, x, z, 2, 0, 2 * kPi), 3,
       [origin](const Point& p) { return p.DistanceTo(origin) - 2; }},
      {std::make_shared<VjCylindricalSurface>(origin, x, z, 1.5, 2, 0.3, 2.0), 1,
       [radial](const Point& p) { return radial(p) - 1.5; }},
      {std::make_shared<VjToroidalSurface>(origin, x, z, 3, 1, 0, 2 * kPi), 4,
       [radial, origin](const Point& p) { return std::hypot(radial(p) - 3, p[2] - origin[2]) - 1; }},
      {std::make_shared<VjConicalSurface>(origin, x, z, 1, 2, 0, 0, 2 * kPi), 2,
       [radial, origin](const Point& p) { return radial(p) - (1 - (p[2] - origin[2]) / 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.shape->GetTypeCode(), c.code);
    QelNurbsSurface s;
    c.shape->ToNurbsSurface(s);
    EXPECT_EQ(s.dim, 4);
    // The grid includes both ends of each parameter, so the poles of the sphere and the rims of
    // the other shapes are covered.
    for (int i = 0; i <= 19; ++i)
      for (int j = 0; j <= 19; ++j) EXPECT_NEAR(c.offSurface(Eval(s, i / 19.0, j / 19.0)), 0, 1e-7);
  }

  VjSphericalSurface sphere(P({0, 0, 0}), x, z, 2, 0, 2 * kPi);
  QelNurbsSurface s;
  sphere.ToNurbsSurface(s);
  // The meridian is a half circle of two quarter arcs, giving 5 poles in u; the full turn in v
  // needs 9.
  EXPECT_EQ(s.ord_u, 3);
  EXPECT_EQ(s.num_u, 5);
  EXPECT_EQ(s.num_v, 9);
  EXPECT_TRUE(Near(Values(Eval(s, 0.5, 0)), {2, 0, 0}, 1e-12));
  // At u = 0 and u = 1 a whole boundary shrinks to one pole of the sphere, so the point must not
  // depend on v.
  for (double v : {0.0, 0.3, 0.8}) {
    EXPECT_TRUE(Near(Values(Eval(s, 0, v)), {0, 0, -2}, 1e-12));
    EXPECT_TRUE(Near(Values(Eval(s, 1, v)), {0, 0, 2}, 1e-12));
  }
}

TEST(PointInversion, NewtonFindsTheNearestSurfacePoint) {
  QelNurbsSurface flat = Surface(2, 2, kLinear, kLinear, 2, 2, [](int i, int j) {
    return std::vector<double>{2.0 * i, double(j), 0.1};
  });
  VjCylindricalSurface cylinder(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 1, 2, 0, kPi / 2);
  QelNurbsSurface round;
  cylinder.ToNurbsSurface(round);
  struct Case {
    QelNurbsSurface* s;
    std::vector<double> target, foot;
    double distance;
    bool withStart;
  };
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  // The flat patch lies at z = 0.1, so a target at z = 5 is 4.9 away. The round case puts the
  // target at radius 2 and 30 degrees, so its foot is at radius 1 at the same angle and height.
  for (const Case& k : {Case{&flat, {1.2, 0.3, 5}, {1.2, 0.3, 0.1}, 4.9, false},
                        Case{&flat, {1.2, 0.3, 5}, {1.2, 0.3, 0.1}, 4.9, true},
                        Case{&round, {2 * c, 2 * s, 1.5}, {c, s, 1.5}, 1.0, false}}) {
    SCOPED_TRACE(k.distance);
    // InvertPoint overwrites target with the foot point and writes the parameters into uv, so both
    // are built afresh for each case.
    Point target = P({k.target[0], k.target[1], k.target[2]}), uv(2, 0.0);
    const Point start = P({0.5, 0.5});
    double distance = 0.0;
    EXPECT_EQ(k.s->InvertPoint(target, uv, &distance, k.withStart ? &start : nullptr), 0);
    EXPECT_TRUE(Near(Values(target), k.foot, 1e-9));
    EXPECT_NEAR(distance, k.distance, 1e-9);
    // Evaluating at the returned parameters ties uv to the foot, which the checks on target and
    // distance alone would not do.
    EXPECT_TRUE(Near(Values(Eval(*k.s, uv[0], uv[1])), k.foot, 1e-9));
  }
}
