// Tolerances, points and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/point.h"
#include "core/tolerance.h"
#include "core/vector.h"
#include "pzge/point3d.h"
#include "pzge/vector3d.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

constexpr double pi = std::numbers::pi;

TEST(Tolerance, VariablesAndWorkingCopies) {
  // Lookup is by exact upper-case name. The lower-case spelling and the empty name both yield
  // 0.01, and value starts at -1 so that a call that writes nothing would show up.
  for (auto [name, want] : std::vector<std::pair<const char*, double>>{
           {"JWVECAUG", 0.5}, {"jwvecaug", 0.01}, {"JWJOINGAP", 0.01}, {"", 0.01}}) {
    double value = -1.0;
    GetToleranceVariable(GetToleranceContext(), name, &value);
    EXPECT_EQ(value, want) << name;
  }
  EXPECT_EQ(CurveTolerance, 0.025);
  const double saved = CurveTolerance;
  CurveTolerance = 0.1;
  // The working copy takes its fit_tol from CurveTolerance at the moment of the call, here 0.1.
  // The global is put back right after, because later tests rely on 0.025.
  const VjTolerance work = WorkingTolerance();
  CurveTolerance = saved;
  EXPECT_EQ(work.fit_tol, 0.1);
  EXPECT_EQ(work.zero_tol, 1e-10);
  EXPECT_EQ(work.point_tol, 1e-6);
  EXPECT_EQ(work.param_tol, 1e-8);
  EXPECT_EQ(work.length_tol, 1e-7);
  EXPECT_EQ(work.angle_tol, 1e-6);
  EXPECT_EQ(DefaultVjTolerance.fit_tol, 0.001);
  EXPECT_EQ(VjCheckInterrupt(), 0);
}

TEST(Point, HomogeneousConventionAndConversions) {
  const Point h = P({2, 4, 6, 2});
  // The fourth coordinate is a weight, so (2, 4, 6, 2) stands for (1, 2, 3) and the distance is
  // zero.
  EXPECT_EQ(h.SquaredDistance(P({1, 2, 3})), 0.0);
  EXPECT_EQ(h.SquaredDistance(h), 0.0);
  // With different dimensions only the shared coordinates count: (3 - 2)^2 = 1, and the 100 is
  // ignored.
  EXPECT_EQ(P({1, 2}).SquaredDistance(P({1, 3, 100})), 1.0);
  // This conversion copies the first three coordinates as they are; only ToCartesian divides by
  // the weight.
  const PzGePoint3d g = h.ToPzGePoint3d();
  EXPECT_TRUE(Near({g.x, g.y, g.z}, {2, 4, 6}));
  EXPECT_TRUE(Near(Values(h.ToCartesian()), {1, 2, 3}));
  EXPECT_TRUE(Near(Values(P({1, 2, 3}).ToCartesian()), {1, 2, 3}));
  EXPECT_TRUE(Near(Values(Point(PzGePoint3d(1, 2, 3))), {1, 2, 3}));
  EXPECT_TRUE(Near(Values(P({1, 2, 3}) / 2), {0.5, 1, 1.5}));
  EXPECT_TRUE(Near(Values(P({1, 2, 3}) / 2.0), {0.5, 1, 1.5}));
  EXPECT_TRUE(Near(Values(2.0 * P({1, 2, 3, 1})), {2, 4, 6, 2}));
  // The result has the smaller of the two dimensions, so the 9 is dropped.
  EXPECT_TRUE(Near(Values(P({1, 2, 3}) + P({1, 1, 1, 9})), {2, 3, 4}));
  EXPECT_TRUE(Near(Values(P({1, 2, 3}) - V({1, 1})), {0, 1}));
  EXPECT_TRUE(Near(Values(InterpolatePoints(P({0, 0, 9}), P({2, 4}), 0.25)), {0.5, 1}));
  EXPECT_TRUE(Near(Values(P({1, -2, 0, 3}).Negated()), {-1, 2, 0, -3}));

  const PointX x(P({1, 2, 3}), 3, 0.25, 7, 0.5);
  const PointX copy(x);
  EXPECT_EQ(copy.Index1(), 3);
  EXPECT_EQ(copy.Param1(), 0.25);
  EXPECT_EQ(copy.index2, 7);
  EXPECT_EQ(copy.param2, 0.5);
  EXPECT_TRUE(Near(Values(copy), {1, 2, 3}));
}

TEST(Vector, MeasuresAndTests) {
  EXPECT_TRUE(Near(Values(V({3, 4, 0}).Normalize()), {0.6, 0.8, 0}));
  // A vector this short comes back as it is instead of being scaled up to unit length.
  EXPECT_TRUE(Near(Values(V({0, 0, 1e-7}).Normalize()), {0, 0, 1e-7}));
  const Vector x = V({1, 0, 0}), y = V({0, 1, 0});
  const Vector up = V({0, 0, 1}), down = V({0, 0, -1});
  EXPECT_DOUBLE_EQ(x.Angle(y), pi / 2);
  EXPECT_DOUBLE_EQ(x.Angle(y, &up), pi / 2);
  // With a reference vector the angle runs counter-clockwise about it up to a full turn, so
  // flipping the reference gives 2 pi - pi / 2.
  EXPECT_DOUBLE_EQ(x.Angle(y, &down), 3 * pi / 2);
  for (double s : {0.1, 0.3, 0.7, 1.1, 3.3}) {
    const Vector v = V({s, 0.7 * s, 0.3});
    // The bound is 1e-7 because the arc cosine magnifies rounding near 1: a cosine off by 1e-16
    // already gives about 1.5e-8.
    EXPECT_NEAR(v.Angle(v), 0.0, 1e-7) << s;  // never NaN when the cosine rounds above 1
  }
  EXPECT_EQ(x.IsParallel(V({-2, 0, 0})), 1);
  EXPECT_EQ(x.IsParallel(V({1, 0.01, 0})), 0);
  EXPECT_EQ(V({0.5, 0.5000005}).AllEqual(0.5), 1);
  EXPECT_EQ(V({0.5, 0.50001}).AllEqual(0.5), 0);
  EXPECT_DOUBLE_EQ(V({1, 1, 0}).PerpendicularLength(x), 1.0);

  // For two plane vectors the single value 1 * 1 - 0 * 0 = 1 goes into the first component of a
  // two-component result.
  EXPECT_TRUE(Near(Values(CrossProduct(V({1, 0}), V({0, 1}))), {1, 0}));
  EXPECT_TRUE(Near(Values(CrossProduct(x, y)), {0, 0, 1}));
  // Five components against three give a zero vector, not the product (0, 3, -2) of the leading
  // three.
  EXPECT_TRUE(Near(Values(CrossProduct(V({1, 2, 3, 4, 5}), x)), {0, 0, 0}));
  EXPECT_EQ(CrossProduct(x, V({0, 1, 0, 1})).Count(), 3);

  Vector three = V({1, 2, 3});
  three = V({4, 5});
  EXPECT_EQ(three.Count(), 2);
  EXPECT_TRUE(Near(Values(2.0 * V({1, -2})), {2, -4}));
  EXPECT_TRUE(Near(Values(V({2, 4, 6, 2}).ToCartesian()), {1, 2, 3}));
  EXPECT_TRUE(Near(Values(Vector(P({2, 4, 6, 2}))), {2, 4, 6, 2}));
  // The fourth component is dropped without dividing, unlike in ToCartesian above.
  const PzGeVector3d g = V({1, 2, 3, 9}).ToPzGeVector3d();
  EXPECT_TRUE(Near({g.x, g.y, g.z}, {1, 2, 3}));
}

}  // namespace
