/*
 * Tests lofting a sheet through the coedges of several wires. Each wire is wrapped in a section
 * record, the records go to the API in order, and the resulting spline surface is sampled, with v
 * running from the first section to the last. The records only borrow their coedges, so the wires
 * must outlive them, and the test frees both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs3_surface.h"
#include "kernel/spline.h"
#include "platform/kernel/sheet_fixtures.h"

namespace {
using namespace sheet_fixtures;
using namespace topology_fixtures;

class LoftTest : public KernelEntityTest {};

// A section record as the loft's callers fill it: one coedge, the options
// they pass.
Loft_Connected_Coedge_List section_of(BODY* wire) {
  Loft_Connected_Coedge_List r{};
  r.n_list = 1;
  // The array is allocated here and released by the test with delete[]; the coedge in it still
  // belongs to the wire.
  r.coedge_list = new COEDGE*[1]{wire->lump()->shell()->wire()->coedge()};
  r.coedge_orientation = 1;
  return r;
}

bs3_surface sheet_surface(BODY* b) {
  // The cast is unchecked, so the body's face must lie on a spline surface.
  return static_cast<spline const&>(face_of(b)->geometry()->equation()).sur();
}

TEST_F(LoftTest, ThreeCirclesLoftIntoAPeriodicSheetThroughEachOfThem) {
  const double heights[3] = {0, 1, 3};
  std::vector<BODY*> wires;
  std::vector<Loft_Connected_Coedge_List> sections;
  for (double z : heights) {
    wires.push_back(wire_from(bs3_fixtures::circle(position(0, 0, z), 2)));
    sections.push_back(section_of(wires.back()));
  }
  BODY* body = nullptr;
  ASSERT_TRUE(api_loft_coedges(3, sections.data(), body, 0, 0, 0, 0, 1, 0, 1).ok());
  ASSERT_NE(body, nullptr);
  bs3_surface s = sheet_surface(body);
  EXPECT_TRUE(bs3_surface_periodic_u(s));
  const interval ru = bs3_surface_range_u(s);
  // The gaps of 1 and 2 add up to 3, which puts the middle section at v = 1/3, not 1/2.
  const double vs[3] = {0, 1.0 / 3, 1};  // chord lengths 1 and 2
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i <= 8; ++i) {
      const position p = bs3_surface_position(par_pos(ru.start_pt() + ru.length() * i / 8, vs[k]), s);
      EXPECT_NEAR(std::hypot(p.x(), p.y()), 2.0, 1e-9);
      EXPECT_NEAR(p.z(), heights[k], 1e-9);
    }
  for (double v : {0.1, 0.5, 0.8}) {
    const position p = bs3_surface_position(par_pos(ru.mid_pt(), v), s);
    EXPECT_NEAR(std::hypot(p.x(), p.y()), 2.0, 1e-9);
  }
  // The loft must leave the wires alone: each edge still points to its own coedge.
  for (auto const& r : sections) EXPECT_EQ(r.coedge_list[0]->edge()->coedge(), r.coedge_list[0]);
  api_del_entity(body);

  EXPECT_FALSE(api_loft_coedges(1, sections.data(), body).ok());
  EXPECT_EQ(body, nullptr);
  sections[1].n_list = 0;
  EXPECT_FALSE(api_loft_coedges(3, sections.data(), body).ok());
  EXPECT_FALSE(api_loft_coedges(2, nullptr, body).ok());
  kernel_test::fail_next("api_loft_coedges");
  // Restores the valid count first, so that the forced failure is the sole reason for the next
  // call to fail.
  sections[1].n_list = 1;
  EXPECT_FALSE(api_loft_coedges(3, sections.data(), body).ok());
  for (auto& r : sections) delete[] r.coedge_list;
  for (BODY* w : wires) api_del_entity(w);
}

TEST_F(LoftTest, AReversedCoedgeLoftsItsCurveBackwards) {
  BODY* low = segment_wire({0, 0, 0}, {1, 0, 0});
  BODY* high = segment_wire({0, 0, 1}, {1, 0, 1});
  std::vector<Loft_Connected_Coedge_List> sections = {section_of(low), section_of(high)};
  // With this coedge reversed, the surface at v = 1 starts at (1, 0, 1) instead of (0, 0, 1).
  sections[1].coedge_list[0]->set_sense(REVERSED);
  BODY* body = nullptr;
  ASSERT_TRUE(api_loft_coedges(2, sections.data(), body).ok());
  bs3_surface s = sheet_surface(body);
  const interval ru = bs3_surface_range_u(s);
  const position start = bs3_surface_position(par_pos(ru.start_pt(), 1), s);
  EXPECT_NEAR((start - position(1, 0, 1)).len(), 0.0, 1e-12);
  api_del_entity(body);
  for (auto& r : sections) delete[] r.coedge_list;
  api_del_entity(low);
  api_del_entity(high);
}

}  // namespace
