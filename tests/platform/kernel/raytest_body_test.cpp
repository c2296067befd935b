/*
 * Fires rays at sheet bodies with raytest_body and checks which entities are hit, in what order
 * and at what ray parameter. down_through shoots straight down from z = 1 and passes the hit list
 * to read_hits, which copies it into a Hits value and frees it. Tests that need the hit entity
 * itself keep the raw list and free it on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/ray.h"
#include "platform/kernel/sheet_fixtures.h"

namespace {
using namespace sheet_fixtures;
using namespace topology_fixtures;

class RayBodyTest : public KernelEntityTest {};

// The kinds of the entities hit, in list order, and their ray parameters.
struct Hits {
  std::vector<std::string> kinds;
  std::vector<double> params;
};

// Takes over the list: the hits are gone on return, so callers must not touch them again. A null
// list gives an empty Hits.
Hits read_hits(hit* list) {
  Hits out;
  for (hit* h = list; h; h = h->next()) {
    out.kinds.emplace_back(h->entity_hit()->type_name());
    out.params.push_back(h->ray_param());
  }
  delete_hit_list(list);
  return out;
}

// The start at z = 1 makes the ray parameter 1 on a sheet at z = 0. With wanted left at 0 several
// hits can come back.
Hits down_through(BODY* b, double x, double y, double radius, int wanted = 0) {
  return read_hits(raytest_body(ray(position(x, y, 1), unit_vector(0, 0, -1), radius, wanted), b));
}

using Kinds = std::vector<std::string>;

TEST_F(RayBodyTest, ARayDownOntoTheSquareHitsItsFaceEdgesAndVertices) {
  BODY* f4 = f4_sheet();
  const Hits centre = down_through(f4, 0.5, 0.5, 0.001);
  EXPECT_EQ(centre.kinds, Kinds{"face"});
  ASSERT_EQ(centre.params.size(), 1u);
  EXPECT_NEAR(centre.params[0], 1.0, 1e-12);

  // The ray passes 0.01 inside the side y = 1, within the radius 0.02, so the edge is hit along
  // with the face. At y = 1.01 below it is as near the edge but off the face.
  const Hits nearSide = down_through(f4, 0.5, 0.99, 0.02);
  EXPECT_EQ(nearSide.kinds, (Kinds{"face", "edge"}));
  for (double t : nearSide.params) EXPECT_NEAR(t, 1.0, 1e-9);

  EXPECT_EQ(down_through(f4, 0.5, 1.01, 0.02).kinds, Kinds{"edge"});

  const Hits corner = down_through(f4, 1, 1, 0.001);
  EXPECT_EQ(std::count(corner.kinds.begin(), corner.kinds.end(), "vertex"), 1);
  EXPECT_EQ(std::count(corner.kinds.begin(), corner.kinds.end(), "face"), 1);

  EXPECT_EQ(down_through(f4, 1, 1, 0.001, 1).kinds.size(), 1u) << "hits_wanted 1 keeps the nearest only";
  EXPECT_EQ(raytest_body(ray(position(5, 5, 1), unit_vector(0, 0, -1), 0.1), f4), nullptr);
  EXPECT_EQ(raytest_body(ray(position(0.5, 0.5, -1), unit_vector(0, 0, -1), 0.1), f4), nullptr)
      << "a ray is a half-line";
  api_del_entity(f4);
}

TEST_F(RayBodyTest, HitsComeInRayOrderAndTheNearestIsKeptFirst) {
  BODY* low = f4_sheet();
  BODY* high = f4_sheet();
  api_apply_transf(high, shift(vector(0, 0, 0.5)));
  // Moving 0.1 in x and y per unit of descent, the ray meets the raised sheet at (0.45, 0.45, 0.5)
  // and the lower one at (0.5, 0.5, 0), inside both squares.
  ray slanted(position(0.3, 0.3, 2), unit_vector(0.1, 0.1, -1), 0.001);
  hit* first = raytest_body(slanted, high);
  hit* second = raytest_body(slanted, low);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_LT(first->ray_param(), second->ray_param());
  EXPECT_EQ(first->entity_hit(), face_of(high));
  delete_hit_list(first);
  delete_hit_list(second);
  api_del_entity(low);
  api_del_entity(high);
}

TEST_F(RayBodyTest, ARayThroughAHoleMissesTheFace) {
  BODY* f4h = f4h_sheet();
  EXPECT_EQ(down_through(f4h, 0.5, 0.5, 0.001).kinds, Kinds{});
  // The hole's side is at y = 0.6, so this ray meets the face 0.01 away from that edge.
  EXPECT_EQ(down_through(f4h, 0.5, 0.61, 0.02).kinds, (Kinds{"face", "edge"}));
  api_del_entity(f4h);
}

TEST_F(RayBodyTest, ARayAcrossTheCylinderHitsItTwiceInOrder) {
  BODY* y = sheet_from(surface_fixtures::cylinder_Y());
  const Hits across = read_hits(raytest_body(ray(position(-5, 0.5, 1.5), unit_vector(1, 0, 0), 0.001), y));
  EXPECT_EQ(across.kinds, (Kinds{"face", "face"}));
  ASSERT_EQ(across.params.size(), 2u);
  // Half the chord that y = 0.5 cuts from the circle of radius 2, about 1.936. Starting at x = -5,
  // the ray enters at 3.064 and leaves at 6.936.
  const double half = std::sqrt(4.0 - 0.25);
  EXPECT_NEAR(across.params[0], 5 - half, 1e-9);
  EXPECT_NEAR(across.params[1], 5 + half, 1e-9);
  api_del_entity(y);
}

TEST_F(RayBodyTest, TheTestIsCountedRecordsItsRadiusAndCanBeMadeToFail) {
  BODY* f4 = f4_sheet();
  down_through(f4, 0.5, 0.5, 0.25);
  kernel_test::fail_next("raytest_body");
  EXPECT_EQ(raytest_body(ray(position(0.5, 0.5, 1), unit_vector(0, 0, -1), 0.5), f4), nullptr);
  // The call that was made to fail is counted and its radius recorded as well.
  EXPECT_EQ(kernel_test::calls("raytest_body"), 2);
  EXPECT_EQ(kernel_test::ray_radii(), (std::vector<double>{0.25, 0.5}));
  EXPECT_EQ(raytest_body(ray(position(0.5, 0.5, 1), unit_vector(0, 0, -1), 0.5), nullptr), nullptr);
  api_del_entity(f4);
}

}  // namespace
