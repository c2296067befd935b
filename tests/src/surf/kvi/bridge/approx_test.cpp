// Host tessellation settings into engine approximations.
#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

// The fields down to scale are the input of a case; those from method on are the expected engine
// record.
struct ApproxCase {
  const char* what;
  int type, style, view_dependent;
  int view;  ///< 0 none, 1 perspective, 2 orthographic
  float size, scale;
  int method, engine_style, view_flags;
  float c0, c1, c2;
  int min_subdiv, max_subdiv, max_triangles;
};

// The lengths, angle and limits are the same for every case, so differences in the results come
// from type, style, view, size and scale alone.
TessApprox settings_of(const ApproxCase& c) {
  TessApprox s;
  s.type = c.type;
  s.style = c.style;
  s.view_dependent = c.view_dependent;
  s.u_steps = 4;
  s.v_steps = 6;
  s.edge_length = 2.0f;
  s.distance = 5.0f;
  s.angle = 30.0f;
  s.min_subdivision = 1;
  s.max_subdivision = 3;
  s.max_triangles = 5000;
  return s;
}

TEST(ApproxSettings, EveryTypeAndStyleMapsOntoItsMethodAndConstants) {
  constexpr int kAll = 0x7fffffff;
  // Lengths are multiplied by the scale: 2 * 0.5 = 1. Distances count in thousandths of the size:
  // 5 / 1000 * 200 = 1, but stay 5 when view-dependent. Styles 0 and 1 take the subdivision limits
  // 1 and 3, the others keep 0 and 5, and only style 2 takes the triangle limit.
  const ApproxCase cases[] = {
      {"length, tree", 3, 0, 0, 0, 10, 1, 2, 2, 0, 2.0f, 0, 0, 1, 3, kAll},
      {"length, world twice the object", 3, 1, 0, 0, 10, 0.5f, 2, 1, 0, 1.0f, 0, 0, 1, 3, kAll},
      {"distance in thousandths of the size", 4, 0, 0, 0, 200, 1, 3, 2, 0, 0, 1.0f, 30, 1, 3, kAll},
      {"view-dependent distance", 4, 0, 1, 1, 200, 1, 3, 2, 1, 0, 5.0f, 30, 1, 3, kAll},
      {"orthographic views are not view-dependent", 4, 0, 1, 2, 200, 1, 3, 2, 0, 0, 1.0f, 30, 1, 3, kAll},
      {"no size: no distance, the angle stays", 4, 0, 0, 0, 0, 1, 3, 2, 0, 0, 0, 30, 1, 3, kAll},
      {"Delaunay", 5, 2, 0, 0, 200, 1, 4, 3, 0, 2.0f, 1.0f, 30, 0, 5, 5000},
      {"parametric ignores the style", 1, 2, 0, 0, 10, 1, 0, 1, 0, 4, 6, 0, 0, 5, kAll},
      {"regular", 6, 0, 0, 0, 10, 1, 1, 1, 0, 4, 6, 0, 0, 5, kAll},
      {"unknown style keeps the defaults", 3, 7, 0, 0, 10, 1, 2, 2, 0, 2.0f, 0, 0, 0, 5, kAll},
      {"unknown type", 9, 0, 0, 0, 10, 1, 0, 2, 0, 0, 0, 0, 0, 5, kAll},
  };
  View perspective, orthographic;
  orthographic.projection_type = 1;
  for (const ApproxCase& c : cases) {
    SCOPED_TRACE(c.what);
    TheGaplibRequest().view = c.view == 1 ? &perspective : c.view == 2 ? &orthographic : nullptr;
    // A fresh record for each case, so a field that the conversion leaves alone shows its default
    // and not the value of the case before.
    ApproxRecord out;
    TessApproxToZtApprox(out, settings_of(c), c.size, c.scale);
    EXPECT_EQ(out.method, c.method);
    EXPECT_EQ(out.style, c.engine_style);
    EXPECT_EQ(out.view_flags, c.view_flags);
    EXPECT_FLOAT_EQ(out.constants[0], c.c0);
    EXPECT_FLOAT_EQ(out.constants[1], c.c1);
    EXPECT_FLOAT_EQ(out.constants[2], c.c2);
    EXPECT_EQ(out.constants[3], 0.0f);
    EXPECT_EQ(out.min_subdiv, c.min_subdiv);
    EXPECT_EQ(out.max_subdiv, c.max_subdiv);
    EXPECT_EQ(out.max_triangles, c.max_triangles);
    EXPECT_EQ(out.sharp, 0);
    EXPECT_EQ(out.grading, 0.0f);
  }
  // The request is shared between tests and still points at a local view, so it is cleared before
  // that view goes out of scope.
  TheGaplibRequest().view = nullptr;
}

TEST(ApproxSettings, SizeAndScaleOfAnObjectBox) {
  Matrix3 twice;
  for (int i = 0; i < 3; ++i) twice.m[i][i] = 2.0f;
  float size = 0, scale = 0;
  // The size is the diagonal in object space, sqrt(9 + 16) = 5. The matrix doubles it to 10 in the
  // world, and the scale is object over world, 5 / 10 = 0.5.
  GaplibObjectScale(Box3(Point3(0.0f, 0.0f, 0.0f), Point3(3.0f, 4.0f, 0.0f)), twice, size, scale);
  EXPECT_FLOAT_EQ(size, 5.0f);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  // A box of one point has no diagonal in the world either: scale 1.
  GaplibObjectScale(Box3(Point3(1.0f, 1.0f, 1.0f), Point3(1.0f, 1.0f, 1.0f)), twice, size, scale);
  EXPECT_EQ(size, 0.0f);
  EXPECT_EQ(scale, 1.0f);
}

}  // namespace
}  // namespace bridgetest
