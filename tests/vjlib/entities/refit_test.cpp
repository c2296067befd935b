// Bicubic interpolation and refit of surfaces, and the bridge join.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/numarrays.h"
#include "entities/nurbssurface.h"
#include "entities/primitives.h"
#include "faces/bline.h"
#include "vjlib/support/surfaces.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Eval;
using vjtest::K;
using vjtest::Near;
using vjtest::Surface;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

doubleArray List(std::initializer_list<double> values) {
  doubleArray a;
  for (double x : values) a.Append(&x);
  return a;
}

const KnotVector kQuad = K({0, 0, 0, 1, 1, 1});

QelNurbsSurface Dome() {
  // The evenly spaced x and y poles make x = u and y = v, so only z is curved. At the centre z =
  // 0.4 * 0.5 + 0.3 * 0.5 = 0.35.
  return Surface(3, 3, kQuad, kQuad, 3, 3, [](int i, int j) {
    return std::vector<double>{0.5 * i, 0.5 * j, (i == 1 ? 0.4 : 0.0) + (j == 1 ? 0.3 : 0.0)};
  });
}

}  // namespace

TEST(BicubicRefit, InterpolationMeetsTheSourceOnItsGrid) {
  VjCylindricalSurface cylinder(P({0, 0, 0}), V({1, 0, 0}), V({0, 0, 1}), 1, 2, 0, std::numbers::pi);
  QelNurbsSurface rational;
  cylinder.ToNurbsSurface(rational);
  QelNurbsSurface dome = Dome();
  const doubleArray us = List({0, 0.3, 0.7, 1}), vs = List({0, 0.25, 0.5, 0.75, 1});
  // One polynomial source with dim 3 and one rational source with dim 4; the result is polynomial
  // in both cases, so the rational one is matched at the grid points and only approximated between
  // them.
  for (QelNurbsSurface* src : {&dome, &rational}) {
    SCOPED_TRACE(src->dim);
    QelNurbsSurface cubic(*src, us, vs);
    EXPECT_EQ(cubic.dim, 3);
    // A cubic through n points has n + 2 poles, the two extra ones coming from the end conditions:
    // 4 parameters give 6 and 5 give 7.
    EXPECT_EQ(cubic.num_u, 6);
    EXPECT_EQ(cubic.num_v, 7);
    for (int i = 0; i < us.count; ++i)
      for (int j = 0; j < vs.count; ++j)
        EXPECT_TRUE(Near(Values(Eval(cubic, us.Get(i), vs.Get(j))), Values(Eval(*src, us.Get(i), vs.Get(j))), 1e-9));
  }
  // The smallest grid, two parameters each way, gives a single cubic span with 4 poles. Its last
  // pole row, index 3, therefore meets row 2 of the quadratic dome.
  QelNurbsSurface corners(dome, List({0, 1}), List({0, 1}));
  EXPECT_EQ(corners.num_u, 4);
  EXPECT_TRUE(Near(Values((*corners.poles)(3, 0)), Values((*dome.poles)(2, 0)), 1e-12));
}

TEST(BicubicRefit, TheRefitKeepsOrientationTrimmingAndBorder) {
  QelNurbsSurface s = Dome();
  s.orientation = -1.0;
  s.trim_mode = 2;
  s.border->Set(0, new B_Line(vjtest::L({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}, {0.1, 0.1}})));
  s.SetOffset(0.0005, 0.0, 0);
  // The copy keeps the offset that the refit clears from s, so it serves as the reference for the
  // distances below.
  QelNurbsSurface original(s);
  ASSERT_EQ(s.RefitBicubic(1e-4), 0);
  // Once the offset is part of the poles it must be reset, or evaluation would apply it a second
  // time.
  EXPECT_EQ(s.offset_kind, 0);
  EXPECT_EQ(s.offset_distance, 0.0);
  EXPECT_EQ(s.orientation, -1.0);
  EXPECT_EQ(s.trim_mode, 2);
  ASSERT_EQ(s.border->count, 1);
  EXPECT_EQ(s.border->At(0)->rows, 4);
  // The offset is baked in: the refit lies on the offset surface.
  for (double u : {0.0, 0.4, 1.0})
    for (double v : {0.0, 0.55, 1.0}) EXPECT_LT(Eval(s, u, v).DistanceTo(Eval(original, u, v)), 1e-3);

  // An offset far beyond the tolerance needs approximations too long for a
  // refit here: the surface is then left as it is.
  QelNurbsSurface offset = Dome();
  offset.SetOffset(0.05, 0.0, 0);
  const std::vector<double> net = Values(*offset.poles);
  // A failed refit returns -1 and must not leave partial changes: poles and offset are compared
  // exactly with their values from before the call.
  EXPECT_EQ(offset.RefitBicubic(1e-4), -1);
  EXPECT_EQ(Values(*offset.poles), net);
  EXPECT_EQ(offset.offset_distance, 0.05);

  QelNurbsSurface bilinear = Surface(2, 2, K({0, 0, 1, 1}), K({0, 0, 1, 1}), 2, 2, [](int i, int j) {
    return std::vector<double>{double(i), double(j), 0.0};
  });
  doubleArray out;
  // A flat bilinear patch needs no refinement, so the three u parameters come back without
  // additions.
  EXPECT_EQ(bilinear.CollectRefitParameters(List({0, 0.5, 1}), List({0, 1}), 1e-3, out), 0);
  EXPECT_EQ(out.count, 3);
}

TEST(BicubicRefit, BridgeJoinConnectsTwoStripsTangentially) {
  const KnotVector linear = K({0, 0, 1, 1});
  QelNurbsSurface first = Surface(2, 2, linear, linear, 2, 2, [](int i, int j) {
    return std::vector<double>{double(i), double(j), 0.0};
  });
  const QelNurbsSurface second = Surface(2, 2, linear, linear, 2, 2, [](int i, int j) {
    return std::vector<double>{double(i), 3.0 + j, 0.0};
  });
  // The call rebuilds first in place and only reads second. Afterwards first covers both strips,
  // from y = 0 to the far end of second at y = 4, with v again on [0, 1].
  first.BridgeJoin(second, 0.5, 0.5);
  EXPECT_EQ(first.num_u, 2);
  EXPECT_DOUBLE_EQ(first.knots_v->First(), 0.0);
  EXPECT_DOUBLE_EQ(first.knots_v->Last(), 1.0);
  EXPECT_TRUE(Near(Values(Eval(first, 0, 0)), {0, 0, 0}, 1e-12));
  EXPECT_TRUE(Near(Values(Eval(first, 1, 1)), {1, 4, 0}, 1e-12));
  // The strip runs straight between the cut ends at y = 0.5 and y = 3.5.
  for (double v = 0.0; v <= 1.0; v += 0.05) {
    const Point p = Eval(first, 0.5, v);
    // Both strips lie in the plane z = 0 and point along y, so a tangential bridge has no reason
    // to leave the line x = 0.5.
    EXPECT_NEAR(p[0], 0.5, 1e-12);
    EXPECT_NEAR(p[2], 0.0, 1e-12);
  }
}
