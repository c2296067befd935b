// Wire bodies on exact geometry shared by the entity and topology tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kernel/api_topology.h"
#include "kernel/curve.h"
#include "kernel/testing.h"
#include "platform/kernel/bs3_fixtures.h"

namespace topology_fixtures {

/// A free edge over a copy of c; c is deleted.
inline EDGE* edge_from(bs3_curve c) {
  EDGE* e = nullptr;
  EXPECT_TRUE(api_mk_ed_bs3_curve(c, e).ok());
  bs3_curve_delete(c);
  return e;
}

/// A one-edge wire body over a copy of c; c is deleted.
inline BODY* wire_from(bs3_curve c) {
  EDGE* e = edge_from(c);
  BODY* b = nullptr;
  EXPECT_TRUE(api_make_ewire(1, &e, b).ok());
  return b;
}

/// The edge of a wire body's first coedge.
inline EDGE* first_edge(BODY* b) { return b->lump()->shell()->wire()->coedge()->edge(); }

/// The point of an edge's curve at t.
inline position edge_point(EDGE* e, double t) { return e->geometry()->equation().eval_position(t); }

/// The entities that get lists below e, in the list's order.
inline std::vector<ENTITY*> listed(outcome (*get)(ENTITY*, ENTITY_LIST&), ENTITY* e) {
  ENTITY_LIST list;
  EXPECT_TRUE(get(e, list).ok());
  std::vector<ENTITY*> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list[i]);
  return out;
}

/// Checks that a test leaves no entity and no kernel array behind.
class KernelEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_test::reset();
    entities_ = kernel_test::live_entities();
    blocks_ = kernel_test::outstanding_blocks();
  }
  void TearDown() override {
    EXPECT_EQ(kernel_test::live_entities(), entities_);
    EXPECT_EQ(kernel_test::outstanding_blocks(), blocks_);
  }

 private:
  long entities_ = 0;
  long blocks_ = 0;
};

}  // namespace topology_fixtures
