/*
 * Builds sheets through two crossing families of wires with api_net_wires and checks them against
 * shapes known in closed form, a flat unit square and a quarter cylinder. A Wires object holds
 * each family's bodies until scope end, while a sheet that was made is deleted by the test itself.
 * farthest_from measures how far the wires' curves lie from the finished surface. The last test
 * covers calls that have to fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs3_surface.h"
#include "kernel/spline.h"
#include "platform/kernel/sheet_fixtures.h"

namespace {
using namespace surface_fixtures;
using namespace sheet_fixtures;
using namespace topology_fixtures;

class NetTest : public KernelEntityTest {};

// Owns the wire bodies of a net.
struct Wires {
  std::vector<BODY*> bodies;
  Wires() = default;
  Wires(const Wires&) = delete;
  Wires& operator=(const Wires&) = delete;
  // Runs on the early return of a failed ASSERT too. Copying is disabled because a copy would
  // delete the same bodies again.
  ~Wires() {
    for (BODY* b : bodies) api_del_entity(b);
  }
  BODY** data() { return bodies.data(); }
  int count() const { return static_cast<int>(bodies.size()); }
};

// The quarter circle of radius r at height z from (r, 0, z) to (0, r, z).
bs3_curve quarter(double r, double z) {
  // The middle pole is where the end tangents meet, and its weight √½ = cos 45° makes the arc an
  // exact circle: at t = 0.5, x = r(1 + √2)/(2 + √2) = 0.7071r.
  return bs3_fixtures::make(2, {{r, 0, z}, {r, r, z}, {0, r, z}}, {0, 0, 0, 1, 1, 1}, {1, kHalfRoot2, 1});
}

// The distance from each of the wires' curves, sampled, to the sheet's
// surface.
double farthest_from(BODY* sheet, Wires const& wires) {
  surface const& s = face_of(sheet)->geometry()->equation();
  double worst = 0.0;
  for (BODY* w : wires.bodies) {
    EDGE* e = first_edge(w);
    const interval r = e->param_range();
    for (int k = 0; k <= 16; ++k) {
      const position p = edge_point(e, r.start_pt() + r.length() * k / 16);
      // param projects p to (u, v) and eval_position maps that back, so the length is the gap at
      // p; the 17 samples include both ends.
      worst = std::max(worst, (s.eval_position(s.param(p)) - p).len());
    }
  }
  return worst;
}

TEST_F(NetTest, TwoByTwoLinesMakeTheFlatSquare) {
  Wires u, v;
  u.bodies = {segment_wire({0, 0, 0}, {1, 0, 0}), segment_wire({0, 1, 0}, {1, 1, 0})};
  v.bodies = {segment_wire({0, 0, 0}, {0, 1, 0}), segment_wire({1, 0, 0}, {1, 1, 0})};
  BODY* sheet = nullptr;
  ASSERT_TRUE(api_net_wires(2, u.data(), 2, v.data(), sheet, 0, 0, std::sqrt(2.0)).ok());
  surface const& s = face_of(sheet)->geometry()->equation();
  const par_box b = s.param_range();
  for (double fu : {0.0, 0.3, 1.0})
    for (double fv : {0.0, 0.6, 1.0}) {
      // The fractions are scaled to the surface's own range, so the test does not depend on which
      // parameter interval the net is given.
      const position p = s.eval_position(par_pos(b.u_range().start_pt() + fu * b.u_range().length(),
                                                 b.v_range().start_pt() + fv * b.v_range().length()));
      EXPECT_NEAR(p.z(), 0.0, 1e-12);
      EXPECT_NEAR(p.x(), fu, 1e-9);
      EXPECT_NEAR(p.y(), fv, 1e-9);
    }
  api_del_entity(sheet);
}

TEST_F(NetTest, QuarterCirclesAndVerticalLinesMakeASheetThroughEveryCurveAtAnyScale) {
  for (double scale : {1.0, 10.0}) {
    Wires u, v;
    for (double z : {0.0, 1.5, 3.0}) u.bodies.push_back(wire_from(quarter(2 * scale, z * scale)));
    for (double angle : {0.0, kPi / 4, kPi / 2}) {
      const position foot(2 * scale * std::cos(angle), 2 * scale * std::sin(angle), 0);
      v.bodies.push_back(segment_wire(foot, foot + vector(0, 0, 3 * scale)));
    }
    // The diagonal of a 2 × 2 × 3 box times scale, about 4.12 and 41.2; the tolerances below grow
    // with it.
    const double size = scale * std::sqrt(2 * 2 + 2 * 2 + 3 * 3);
    BODY* sheet = nullptr;
    ASSERT_TRUE(api_net_wires(u.count(), u.data(), v.count(), v.data(), sheet, 0, 0, size).ok());
    EXPECT_LE(farthest_from(sheet, u), 1e-6 * size);
    EXPECT_LE(farthest_from(sheet, v), 1e-6 * size);
    surface const& s = face_of(sheet)->geometry()->equation();
    const par_box b = s.param_range();
    const position mid = s.eval_position(par_pos(b.u_range().mid_pt(), b.v_range().mid_pt()));
    EXPECT_NEAR(std::hypot(mid.x(), mid.y()), 2 * scale, 1e-6 * size);
    EXPECT_NEAR(mid.z(), 1.5 * scale, 1e-6 * size);
    api_del_entity(sheet);
  }
}

TEST_F(NetTest, FamiliesThatDoNotMeetFail) {
  Wires u, v;
  u.bodies = {segment_wire({0, 0, 0}, {1, 0, 0}), segment_wire({0, 1, 0}, {1, 1, 0})};
  // These lines run 0.5 above the first family, so no curve of one meets a curve of the other.
  v.bodies = {segment_wire({0, 0, 0.5}, {0, 1, 0.5}), segment_wire({1, 0, 0.5}, {1, 1, 0.5})};
  BODY* sheet = nullptr;
  EXPECT_FALSE(api_net_wires(2, u.data(), 2, v.data(), sheet, 0, 0, 1.5).ok());
  EXPECT_EQ(sheet, nullptr);
  EXPECT_FALSE(api_net_wires(1, u.data(), 2, v.data(), sheet, 0, 0, 1.5).ok());
  // Arms a failure for the next api_net_wires call, so it has to stand directly before that call.
  kernel_test::fail_next("api_net_wires");
  EXPECT_FALSE(api_net_wires(2, u.data(), 2, u.data(), sheet, 0, 0, 1.5).ok());
}

}  // namespace
