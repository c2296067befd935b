/*
 * Checks the bookkeeping around topology entities: lists that refer to them, deletion through
 * shared links, and named attributes chained to an owner. Creating an attribute with an owner
 * attaches it, so tests drop the pointer and look it up again by name. Copying, splitting and
 * transforming then treat the chain differently, depending on the operation and the attribute's
 * copy action. Tests delete their entities through the API at the end.
 */
#include <gtest/gtest.h>

#include "kernel/api_topology.h"
#include "kernel/entity.h"
#include "platform/kernel/topology_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace topology_fixtures;

class EntityTest : public KernelEntityTest {};

// Follows the first link at each level without null checks, so the body must hold a wire.
COEDGE* first_coedge(BODY* b) { return b->lump()->shell()->wire()->coedge(); }

TEST_F(EntityTest, ListsKeepFirstOrderIgnoreDuplicatesAndOwnNothing) {
  auto* a = new APOINT(0, 0, 0);
  auto* b = new APOINT(1, 0, 0);
  ENTITY_LIST list;
  // The return value is the index of the entity: a duplicate gives its first index, and null is
  // not stored and gives -1.
  EXPECT_EQ(list.add(a), 0);
  EXPECT_EQ(list.add(b), 1);
  EXPECT_EQ(list.add(a), 0);
  EXPECT_EQ(list.add(nullptr), -1);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list[0], a);
  // An index outside the list yields null instead of failing, on either side.
  EXPECT_EQ(list[2], nullptr);
  EXPECT_EQ(list[-1], nullptr);
  // Rewinds the cursor that next() advances; next() returns null once the list is used up.
  list.init();
  EXPECT_EQ(list.next(), a);
  EXPECT_EQ(list.next(), b);
  EXPECT_EQ(list.next(), nullptr);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  // Clearing the list did not delete its entities, so they are still there to be deleted here.
  EXPECT_TRUE(api_del_entity(a).ok());
  EXPECT_TRUE(api_delent(b).ok());
  EXPECT_TRUE(api_del_entity(nullptr).ok());
}

TEST_F(EntityTest, DeletionReachesASharedEdgeOnce) {
  EDGE* edge = edge_from(line_L());
  auto* forward = new COEDGE(edge, FORWARD);
  auto* backward = new COEDGE(edge, REVERSED);
  // Both coedges refer to one edge, so deletion reaches it by two paths and must free it a single
  // time.
  forward->set_next(backward);
  backward->set_previous(forward);
  auto* body = new BODY(new LUMP(new SHELL(new WIRE(forward))));
  // The wire was given only the first coedge, so it must have followed the chain to claim the
  // second.
  EXPECT_EQ(backward->wire(), forward->wire());
  EXPECT_EQ(edge->coedge(), forward);
  EXPECT_TRUE(api_del_entity(body).ok());
}

TEST_F(EntityTest, NamedIntegerAttributeIsFoundAndReadThroughItsType) {
  BODY* body = wire_from(line_L());
  COEDGE* coedge = first_coedge(body);
  new ATTRIB_GEN_NAME(coedge, "OldCoedgeIdentifier", 2, 1, 1, 2);
  new ATTRIB_GEN_INTEGER(coedge, "EdgeIdAttribute", 3, 0, 1, 1, 2);
  ATTRIB_GEN_NAME* found = find_named_attrib(coedge, "EdgeIdAttribute");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->owner(), coedge);
  // The lookup goes by name and returns the base type; the cast tells whether the attribute holds
  // an integer, and gives null for the plain named one.
  auto* id = dynamic_cast<ATTRIB_GEN_INTEGER*>(found);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->value(), 3);
  EXPECT_EQ(dynamic_cast<ATTRIB_GEN_INTEGER*>(find_named_attrib(coedge, "OldCoedgeIdentifier")), nullptr);
  EXPECT_EQ(find_named_attrib(coedge, "Missing"), nullptr);
  EXPECT_EQ(find_named_attrib(nullptr, "EdgeIdAttribute"), nullptr);

  // Removes the attribute from the chain of its owner, leaving the integer one as both head and
  // tail.
  find_named_attrib(coedge, "OldCoedgeIdentifier")->lose();
  EXPECT_EQ(find_named_attrib(coedge, "OldCoedgeIdentifier"), nullptr);
  EXPECT_EQ(coedge->attrib(), id) << "the other attribute stays";
  EXPECT_EQ(id->next(), nullptr);
  EXPECT_TRUE(api_del_entity(body).ok());
}

TEST_F(EntityTest, CopiesKeepCopyActionTwoAttributesAndTransformsKeepAll) {
  BODY* body = wire_from(line_L());
  COEDGE* coedge = first_coedge(body);
  new ATTRIB_GEN_INTEGER(coedge, "EdgeIdAttribute", 3, 0, 1, 1, 2);
  // Differs from the attribute above in its last argument, the copy action: 0 instead of 2. That
  // is why it is missing from the copied body.
  new ATTRIB_GEN_INTEGER(coedge, "Scratch", 7, 0, 1, 1, 0);
  // Has copy action 2, yet the edge copy made below must still come without it, so the rule for
  // body copies does not extend to api_edge.
  new ATTRIB_GEN_NAME(first_edge(body), "EdgeMark", 2, 1, 1, 2);

  BODY* copy = nullptr;
  ASSERT_TRUE(api_copy_body(body, copy).ok());
  auto* copied = dynamic_cast<ATTRIB_GEN_INTEGER*>(find_named_attrib(first_coedge(copy), "EdgeIdAttribute"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->value(), 3);
  EXPECT_EQ(copied->copy_action(), 2);
  EXPECT_EQ(find_named_attrib(first_coedge(copy), "Scratch"), nullptr);

  // Moving a body works on the entities in place, so the attribute must survive.
  ASSERT_TRUE(api_apply_transf(copy, restore_transf(matrix(), vector(1, 2, 3), 1.0, FALSE, FALSE, FALSE)).ok());
  EXPECT_NE(find_named_attrib(first_coedge(copy), "EdgeIdAttribute"), nullptr);

  EDGE* free = nullptr;
  ASSERT_TRUE(api_edge(first_edge(body), free).ok());
  EXPECT_EQ(free->attrib(), nullptr) << "an edge copy carries no attributes";
  EXPECT_EQ(free->coedge(), nullptr);
  // The three are independent, so each needs its own delete. The casts give the list one common
  // element type.
  for (ENTITY* e : {static_cast<ENTITY*>(body), static_cast<ENTITY*>(copy), static_cast<ENTITY*>(free)})
    EXPECT_TRUE(api_del_entity(e).ok());
}

TEST_F(EntityTest, SplitPiecesGetEveryAttribute) {
  auto* a = new APOINT(0, 0, 0);
  auto* b = new APOINT(1, 0, 0);
  // Copy action 0 would keep this from a copy, but a split hands it on regardless, with its value.
  new ATTRIB_GEN_INTEGER(a, "EdgeIdAttribute", 5, 0, 1, 1, 0);
  a->split_attribs_to(b);
  auto* moved = dynamic_cast<ATTRIB_GEN_INTEGER*>(find_named_attrib(b, "EdgeIdAttribute"));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->value(), 5);
  api_del_entity(a);
  api_del_entity(b);
}

TEST_F(EntityTest, LoftRecordIsPlainData) {
  // The record can be copied bytewise only because it owns nothing: a copy shares the pointer to
  // the coedge array.
  static_assert(std::is_trivially_copyable_v<Loft_Connected_Coedge_List>);
  BODY* body = wire_from(line_L());
  Loft_Connected_Coedge_List record{1, new COEDGE* [1] {first_coedge(body) }, 0, 1.0, nullptr, 1, 0, unit_vector()};
  const Loft_Connected_Coedge_List copy = record;
  EXPECT_EQ(copy.coedge_list[0]->edge(), first_edge(body));
  EXPECT_EQ(copy.direction.len(), 0.0);
  // Frees the array once for both records; the coedge in it belongs to the body and goes with
  // that.
  delete[] record.coedge_list;
  api_del_entity(body);
}

// Copying an entity's attributes onto the entity itself copies each once
// (a walk over the growing chain would never end); a null target gets none.
TEST_F(EntityTest, AttributesCopiedOntoTheirOwnEntityAreCopiedOnce) {
  struct Case {
    const char* what;
    // A pointer to member lets both operations run through the same steps.
    void (ENTITY::*copy)(ENTITY*) const;
    // Two attributes are there at the start. Copying adds only the one with copy action 2, making
    // 3; splitting adds both, making 4.
    int expected;
  } cases[] = {{"copy", &ENTITY::copy_attribs_to, 3}, {"split", &ENTITY::split_attribs_to, 4}};
  for (Case const& k : cases) {
    auto* point = new APOINT(0, 0, 0);
    new ATTRIB_GEN_NAME(point, "Kept", 0, 1, 1, 2);
    new ATTRIB_GEN_INTEGER(point, "Scratch", 3, 0, 1, 1, 0);
    (point->*k.copy)(point);
    (point->*k.copy)(nullptr);
    int count = 0;
    // Counted after the call with the null target as well, so that call must not have changed the
    // chain.
    for (ATTRIB_GEN_NAME* a = point->attrib(); a; a = a->next()) ++count;
    EXPECT_EQ(count, k.expected) << k.what;
    api_del_entity(point);
  }
}

}  // namespace
