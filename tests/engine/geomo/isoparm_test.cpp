/*
 * Checks that a line of constant u or v on a surface comes out as a degree 1 curve of two points
 * in the parameter plane, and that bad input is corrected with a warning.
 */
#include <gtest/gtest.h>

#include "engine/support/runtime_fixture.h"
#include "gap/geoev.h"
#include "geomo/geomoint.h"

namespace {

class GeomoIsoparmTest : public RuntimeFixture {};

TEST_F(GeomoIsoparmTest, LinesCircleTheParameterRectangle) {
  const double u[3] = {0, 2, 4}, v[2] = {0, 1};
  SurfaceEvalRecord s{};
  s.params[0] = u, s.params[1] = v;
  s.counts[0] = 3, s.counts[1] = 2;
  struct Case {
    std::uint16_t direction;
    double value;
    double from[2], to[2];
    int warning;
  };
  // Lines below the middle of the u range run towards lower v, the others towards higher v, so the
  // edges go round counterclockwise. Values outside are clamped (-1 to 0, 7 to 4), and direction 2
  // is treated as 0.
  const Case cases[] = {
      {0, 1, {1, 1}, {1, 0}, 0}, {0, 3, {3, 0}, {3, 1}, 0}, {0, 2, {2, 0}, {2, 1}, 0},
      {1, 0, {0, 0}, {4, 0}, 0}, {1, 1, {4, 1}, {0, 1}, 0}, {0, -1, {0, 1}, {0, 0}, 1},
      {0, 7, {4, 0}, {4, 1}, 2},  {2, 1, {1, 1}, {1, 0}, 3},
  };
  ModuleScope scope(MOD_GEOMO);
  for (const auto& c : cases) {
    double cu[2] = {}, cv[2] = {};
    CurveEvalRecord out{};
    out.coords[0] = cu, out.coords[1] = cv;
    // A new capture for each case keeps earlier warnings out of the empty check.
    MessageCapture capture;
    geomo_extract_isoparm(&s, c.direction, c.value, &out);
    EXPECT_EQ(cu[0], c.from[0]) << c.direction << " " << c.value;
    EXPECT_EQ(cv[0], c.from[1]) << c.direction << " " << c.value;
    EXPECT_EQ(cu[1], c.to[0]) << c.direction << " " << c.value;
    EXPECT_EQ(cv[1], c.to[1]) << c.direction << " " << c.value;
    EXPECT_EQ(out.degree, 1);
    EXPECT_EQ(out.dimension, 2);
    EXPECT_EQ(out.count, 2u);
    EXPECT_EQ(out.params[1], 1.0);
    if (c.warning != 0) {
      EXPECT_TRUE(capture.has(4, msg_number(4, MOD_GEOMO, c.warning))) << c.value;
    } else {
      EXPECT_TRUE(capture.messages().empty());
    }
  }
}

}  // namespace
