/*
 * Checks raytest_edge on a single straight edge: a hit needs the edge to lie within the ray's
 * radius and ahead of its start, and a ray through an end reports the vertex there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernel/ray.h"
#include "platform/kernel/topology_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace topology_fixtures;

class RayTest : public KernelEntityTest {};

TEST_F(RayTest, ARayHitsTheEdgeWithinItsRadiusAndAVertexThroughAnEnd) {
  EDGE* l = edge_from(line_L());
  // The ray passes 0.1 above the edge, so radius 0.2 hits and 0.05 below misses.
  ray pick(position(1.5, -5, 0.1), unit_vector(0, 1, 0), 0.2);
  hit* hits = raytest_edge(pick, l);
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(hits->entity_hit(), l);
  EXPECT_NEAR(hits->ray_param(), 5.0, 1e-9);
  EXPECT_EQ(hits->next(), nullptr);
  delete_hit_list(hits);

  pick.radius = 0.05;
  EXPECT_EQ(raytest_edge(pick, l), nullptr);

  ray throughEnd(position(2, -3, 0), unit_vector(0, 1, 0), 0.01);
  hits = raytest_edge(throughEnd, l);
  bool vertexHit = false;
  for (hit* h = hits; h; h = h->next()) {
    if (h->entity_hit() == l->end()) vertexHit = true;
    EXPECT_NEAR(h->ray_param(), 3.0, 1e-9);
  }
  EXPECT_TRUE(vertexHit);
  delete_hit_list(hits);
  // The miss with radius 0.05 is recorded too, in call order.
  EXPECT_EQ(kernel_test::ray_radii(), (std::vector<double>{0.2, 0.05, 0.01}));

  ray behind(position(1, 5, 0), unit_vector(0, 1, 0), 0.1);
  EXPECT_EQ(raytest_edge(behind, l), nullptr) << "a ray is a half-line";
  api_del_entity(l);
}

}  // namespace
