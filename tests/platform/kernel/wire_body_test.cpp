/*
 * Exercises the topology calls on wire bodies: making edges and wires, walking from a body to its
 * curve, copying, transforming, measuring and deleting. A test makes edges over exact curves and
 * hands them to api_make_ewire, after which the body owns them and deleting the body deletes them
 * too. A call that fails has to leave its input as it was, so the tests look at the geometry, the
 * pointers and the entity counts afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/curve.h"
#include "platform/kernel/topology_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace topology_fixtures;

// The inherited TearDown compares entity and block counts with those from SetUp, so each test must
// delete what it made, and copies need a deletion of their own.
class WireBodyTest : public KernelEntityTest {};

TEST_F(WireBodyTest, TheCurveWalkReachesTheEdgesOwnBSpline) {
  for (bs3_curve raw : {line_L(), circle_O()}) {
    Curve source(raw);
    EDGE* edge = nullptr;
    ASSERT_TRUE(api_mk_ed_bs3_curve(*source, edge).ok());
    BODY* body = nullptr;
    // The wire takes the edge itself and not a copy, as the pointer comparison further down shows.
    ASSERT_TRUE(api_make_ewire(1, &edge, body).ok());
    EXPECT_EQ(body->transform(), nullptr);
    COEDGE* coedge = body->lump()->shell()->wire()->coedge();
    EXPECT_EQ(coedge->sense(), FORWARD);
    EXPECT_EQ(coedge->partner(), nullptr);
    EXPECT_EQ(coedge->loop(), nullptr);
    EXPECT_EQ(coedge->edge(), edge);
    auto const& ic = dynamic_cast<intcurve const&>(edge->geometry()->equation());
    bs3_curve own = ic.cur(-1.0, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, *source) << "the edge holds a copy";
    for (double t : samples(bs3_curve_range(*source), 16)) EXPECT_LT(dist(at(own, t), at(*source, t)), 1e-12);
    EXPECT_EQ(edge->param_range().start_pt(), bs3_curve_range(*source).start_pt());
    EXPECT_EQ(edge->param_range().end_pt(), bs3_curve_range(*source).end_pt());
    // One flag drives two expectations: a closed curve has one vertex at both ends and a coedge
    // that is its own next, while an open one has neither.
    const bool closed = bs3_curve_closed(*source);
    EXPECT_EQ(edge->start() == edge->end(), closed) << "one shared vertex exactly for the closed curve";
    EXPECT_LT(dist(edge->start()->geometry()->coords(), bs3_curve_start(*source)), 1e-12);
    EXPECT_EQ(closed, coedge->next() == coedge) << "a closed one-edge wire links to itself";
    // Deleting the body also takes the edge, its curve and its vertices, so the edge needs no call
    // of its own.
    EXPECT_TRUE(api_del_entity(body).ok());
  }
}

TEST_F(WireBodyTest, TheEdgeOutlivesTheCallersCurve) {
  bs3_curve c = circle_O();
  EDGE* edge = nullptr;
  ASSERT_TRUE(api_mk_ed_bs3_curve(c, edge).ok());
  bs3_curve_delete(c);
  // The circle has centre (1, 1, 0) and radius 2, so each of its points is 2 away from the centre
  // at any parameter.
  EXPECT_NEAR(dist(edge_point(edge, 0.3), position(1, 1, 0)), 2.0, 1e-12);
  EXPECT_TRUE(api_del_entity(edge).ok());
}

TEST_F(WireBodyTest, BadInputFailsWithoutThrowingAndLeavesNothing) {
  // The output starts as a non-null value that points nowhere, so finding null afterwards proves
  // that the failed call cleared it.
  EDGE* edge = reinterpret_cast<EDGE*>(1);
  EXPECT_EQ(api_mk_ed_bs3_curve(nullptr, edge).error_number(), KERNEL_BAD_ARGUMENT);
  EXPECT_EQ(edge, nullptr);
  // Both ends are the same point, so the line has no length and cannot become an edge.
  Curve point(make(1, {{1, 1, 1}, {1, 1, 1}}, {0, 0, 1, 1}));
  EXPECT_FALSE(api_mk_ed_bs3_curve(*point, edge).ok());
  EXPECT_EQ(edge, nullptr);

  BODY* body = nullptr;
  EXPECT_FALSE(api_make_ewire(0, nullptr, body).ok());
  EDGE* twice[2] = {edge_from(line_L()), nullptr};
  // One edge listed twice must be refused. It has to come out without a coedge, because it is
  // still a free edge that this test deletes at the end.
  twice[1] = twice[0];
  EXPECT_FALSE(api_make_ewire(2, twice, body).ok());
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(twice[0]->coedge(), nullptr) << "a failed wire takes nothing";

  ENTITY_LIST list;
  ENTITY* owner = nullptr;
  EDGE* copy = nullptr;
  BODY* bodyCopy = nullptr;
  // Each call reports null input through its outcome, and none of them throws.
  EXPECT_FALSE(api_edge(nullptr, copy).ok());
  EXPECT_FALSE(api_copy_body(nullptr, bodyCopy).ok());
  EXPECT_FALSE(api_apply_transf(nullptr, transf()).ok());
  EXPECT_FALSE(api_get_edges(nullptr, list).ok());
  EXPECT_FALSE(api_get_coedges(nullptr, list).ok());
  EXPECT_FALSE(api_get_faces(nullptr, list).ok());
  EXPECT_FALSE(api_get_loops(nullptr, list).ok());
  EXPECT_FALSE(api_get_owner(nullptr, owner).ok());
  position lo, hi;
  // The list is still empty here, and no entities means no box.
  EXPECT_FALSE(api_get_entity_box(list, nullptr, lo, hi).ok());
  EXPECT_TRUE(api_del_entity(twice[0]).ok());
}

TEST_F(WireBodyTest, AnInjectedFailureStopsTheCall) {
  // The failure is armed by the name of the call and is used up by the first one, so the same call
  // with the same curve then succeeds. Both calls are counted.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  Curve c(line_L());
  EDGE* edge = nullptr;
  EXPECT_EQ(api_mk_ed_bs3_curve(*c, edge).error_number(), KERNEL_INJECTED_FAILURE);
  EXPECT_EQ(edge, nullptr);
  EXPECT_TRUE(api_mk_ed_bs3_curve(*c, edge).ok());
  EXPECT_EQ(kernel_test::calls("api_mk_ed_bs3_curve"), 2);
  api_del_entity(edge);
}

TEST_F(WireBodyTest, ChainedEdgesListInOneOrderOnTheBodyAndOnItsCopy) {
  // The first two edges meet at (1, 1, 0), but the circle starts at (3, 1, 0) and touches neither.
  // The coedges are still linked one after another in the order given, and the chain is open at
  // both ends.
  EDGE* edges[3] = {edge_from(make(1, {{1, 0, 0}, {1, 1, 0}}, {0, 0, 1, 1})),
                    edge_from(make(1, {{1, 1, 0}, {2, 1, 0}}, {0, 0, 1, 1})), edge_from(circle_O())};
  BODY* body = nullptr;
  ASSERT_TRUE(api_make_ewire(3, edges, body).ok());
  const std::vector<ENTITY*> edgeList = listed(api_get_edges, body);
  // The list holds the very edges passed in, in the same order.
  EXPECT_EQ(edgeList, std::vector<ENTITY*>(edges, edges + 3));
  EXPECT_EQ(listed(api_get_edges, body), edgeList) << "stable while the body is unchanged";
  const std::vector<ENTITY*> coedges = listed(api_get_coedges, body);
  ASSERT_EQ(coedges.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    auto* c = static_cast<COEDGE*>(coedges[i]);
    EXPECT_EQ(c->edge(), edges[i]);
    EXPECT_EQ(c->next(), i < 2 ? coedges[i + 1] : nullptr);
    EXPECT_EQ(c->previous(), i > 0 ? coedges[i - 1] : nullptr);
  }
  // A wire has no faces or loops, and asking for them succeeds with an empty list.
  EXPECT_TRUE(listed(api_get_faces, body).empty());
  EXPECT_TRUE(listed(api_get_loops, body).empty());
  ENTITY* owner = nullptr;
  // The search for an owner climbs from the edge up to the body at the top.
  ASSERT_TRUE(api_get_owner(edges[1], owner).ok());
  EXPECT_EQ(owner, body);

  BODY* copy = nullptr;
  ASSERT_TRUE(api_copy_body(body, copy).ok());
  // The original goes first, so that a pointer the copy still shared with it would show in the
  // checks below.
  EXPECT_TRUE(api_del_entity(body).ok());
  const std::vector<ENTITY*> copied = listed(api_get_edges, copy);
  ASSERT_EQ(copied.size(), 3u);
  // The start points of the three edges in their original order, the last one being the start of
  // the circle.
  const double expected[3][2] = {{1, 0}, {1, 1}, {3, 1}};
  for (int i = 0; i < 3; ++i) {
    auto* e = static_cast<EDGE*>(copied[i]);
    EXPECT_LT(dist(e->start()->geometry()->coords(), position(expected[i][0], expected[i][1], 0)), 1e-12);
    EXPECT_EQ(static_cast<COEDGE*>(listed(api_get_coedges, copy)[i])->edge(), e);
  }
  ASSERT_TRUE(api_get_owner(copied[2], owner).ok());
  EXPECT_EQ(owner, copy);
  EXPECT_TRUE(api_del_entity(copy).ok());
}

TEST_F(WireBodyTest, AFreeEdgeIsItsOwnOwnerAndItsCopyIsFree) {
  BODY* body = wire_from(circle_O());
  EDGE* copy = nullptr;
  ASSERT_TRUE(api_edge(first_edge(body), copy).ok());
  // The source edge belongs to a wire, but its copy has no coedge and is therefore its own owner.
  EXPECT_EQ(copy->coedge(), nullptr);
  // The copy of a closed edge still has one vertex for both ends, and it is a new vertex that
  // names the copy.
  EXPECT_EQ(copy->start(), copy->end());
  EXPECT_NE(copy->start(), first_edge(body)->start());
  EXPECT_EQ(copy->start()->edge(), copy);
  ENTITY* owner = nullptr;
  ASSERT_TRUE(api_get_owner(copy, owner).ok());
  EXPECT_EQ(owner, copy);
  EXPECT_TRUE(api_del_entity(body).ok());
  EXPECT_NEAR(dist(edge_point(copy, 0.6), position(1, 1, 0)), 2.0, 1e-12) << "the copy is independent";
  EXPECT_TRUE(api_del_entity(copy).ok());
}

// Two edges of a chain share the vertex between them; the copy of the
// second edge alone has vertices that name that copy.
TEST_F(WireBodyTest, ACopiedEdgeOfAChainOwnsItsVertices) {
  // The middle vertex goes to both edges but can name only one of them.
  auto* first = new VERTEX(new APOINT(0, 0, 0));
  auto* middle = new VERTEX(new APOINT(1, 0, 0));
  auto* last = new VERTEX(new APOINT(1, 1, 0));
  Curve c0(make(1, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 1, 1}));
  Curve c1(make(1, {{1, 0, 0}, {1, 1, 0}}, {0, 0, 1, 1}));
  EDGE* edges[2] = {new EDGE(first, middle, new INTCURVE(intcurve(*c0))),
                    new EDGE(middle, last, new INTCURVE(intcurve(*c1)))};
  BODY* body = nullptr;
  ASSERT_TRUE(api_make_ewire(2, edges, body).ok());
  // The shared vertex names the first edge. Copying the second edge alone must therefore set this
  // pointer anew, or the new vertex would name an edge outside the copy.
  ASSERT_EQ(middle->edge(), edges[0]);
  EDGE* copy = nullptr;
  ASSERT_TRUE(api_edge(edges[1], copy).ok());
  EXPECT_EQ(copy->start()->edge(), copy);
  EXPECT_EQ(copy->end()->edge(), copy);
  BODY* bodyCopy = nullptr;
  ASSERT_TRUE(api_copy_body(body, bodyCopy).ok());
  EDGE* copiedFirst = first_edge(bodyCopy);
  EXPECT_EQ(copiedFirst->end()->edge(), copiedFirst) << "a whole copy keeps the first edge";
  // In a copy of the whole body the two edges still share one vertex, as the originals do, and do
  // not get one each.
  EXPECT_EQ(copiedFirst->end(), first_edge(bodyCopy)->coedge()->next()->edge()->start());
  // The copied edge, the body and the copied body have no entity in common, so each is deleted by
  // itself.
  for (ENTITY* e : {static_cast<ENTITY*>(copy), static_cast<ENTITY*>(body), static_cast<ENTITY*>(bodyCopy)})
    EXPECT_TRUE(api_del_entity(e).ok());
}

TEST_F(WireBodyTest, TransformingTheBodyOrItsFirstLumpMovesTheSameGeometry) {
  const transf shift = restore_transf(matrix(), vector(3, -1, 2), 1.0, FALSE, FALSE, FALSE);
  BODY* viaBody = wire_from(circle_O());
  BODY* viaLump = wire_from(circle_O());
  ASSERT_TRUE(api_apply_transf(viaBody, shift).ok());
  ASSERT_TRUE(api_apply_transf(viaLump->lump(), shift).ok());
  // The shift goes into the geometry and is not stored on the body, so there is still no transform
  // to apply when reading points.
  EXPECT_EQ(viaBody->transform(), nullptr);
  for (double t : samples(interval(0, 1), 12)) {
    // The centre moves to (4, 0, 2), and the radius stays 2.
    const position moved = position(1, 1, 0) * shift;
    EXPECT_NEAR(dist(edge_point(first_edge(viaBody), t), moved), 2.0, 1e-12);
    EXPECT_LT(dist(edge_point(first_edge(viaBody), t), edge_point(first_edge(viaLump), t)), 1e-12);
  }
  // The start of the circle moves from (3, 1, 0) by (3, -1, 2) to (6, 0, 2), so the vertex moves
  // along with its curve.
  EXPECT_LT(dist(first_edge(viaLump)->start()->geometry()->coords(), position(6, 0, 2)), 1e-12);
  api_del_entity(viaBody);
  api_del_entity(viaLump);
}

TEST_F(WireBodyTest, ATransformTheGeometryCannotTakeChangesNothing) {
  // The ellipse starts at its centre plus the major axis, (0, 0, 1) + (2, 0, 0), which is where
  // the vertex lies. The curve is closed, so one vertex serves as both ends.
  auto* vertex = new VERTEX(new APOINT(2, 0, 1));
  EDGE* edge =
      new EDGE(vertex, vertex, new ELLIPSE(ellipse(position(0, 0, 1), unit_vector(0, 0, 1), vector(2, 0, 0), 0.5)));
  BODY* body = nullptr;
  ASSERT_TRUE(api_make_ewire(1, &edge, body).ok());
  const transf shear = restore_transf(matrix(vector(1, 0, 0), vector(0.5, 1, 0), vector(0, 0, 1)), vector(1, 0, 0), 1.0,
                                      FALSE, FALSE, FALSE);
  EXPECT_EQ(api_apply_transf(body, shear).error_number(), KERNEL_NOT_SUPPORTED);
  // The refusal comes from the curve. A vertex moved before that was noticed would now be at (3,
  // 0, 1), apart from its edge.
  EXPECT_LT(dist(vertex->geometry()->coords(), position(2, 0, 1)), 1e-15);
  EXPECT_LT(dist(edge_point(edge, M_PI / 2), position(0, 1, 1)), 1e-12);
  // An even scale is accepted and is applied before the shift: (0, 1, 1) goes to (0, 2, 2) and
  // then to (1, 2, 2), and the vertex goes from (2, 0, 1) to (5, 0, 2).
  ASSERT_TRUE(api_apply_transf(body, restore_transf(matrix(), vector(1, 0, 0), 2.0, FALSE, FALSE, FALSE)).ok());
  EXPECT_LT(dist(edge_point(edge, M_PI / 2), position(1, 2, 2)), 1e-12);
  EXPECT_LT(dist(vertex->geometry()->coords(), position(5, 0, 2)), 1e-12);
  api_del_entity(body);
}

TEST_F(WireBodyTest, DeletingAPartUnhooksItFirst) {
  BODY* body = wire_from(line_L());
  const long before = kernel_test::live_entities();
  EXPECT_TRUE(api_del_entity(body->lump()).ok());
  // The body outlives its lump. A pointer left behind here would make the deletion of the body
  // free the lump again.
  EXPECT_EQ(body->lump(), nullptr);
  EXPECT_EQ(kernel_test::live_entities(), before - 10)
      << "lump, shell, wire, coedge, edge, curve, 2 vertices, 2 points";
  EXPECT_TRUE(api_del_entity(body).ok());
}

// The owner of a deleted curve or point keeps no pointer to it, so that
// deleting the owner afterwards frees each entity once (ASan).
TEST_F(WireBodyTest, DeletingTheGeometryOfAnEdgeUnhooksIt) {
  struct Case {
    const char* what;
    // The functions take the body as an argument, so each case finds its part in a fresh wire.
    // Lambdas without captures convert to these plain pointers.
    ENTITY* (*part)(BODY*);
    bool (*unhooked)(BODY*);
  } cases[] = {
      {"curve", [](BODY* b) -> ENTITY* { return first_edge(b)->geometry(); },
       [](BODY* b) { return first_edge(b)->geometry() == nullptr; }},
      {"point", [](BODY* b) -> ENTITY* { return first_edge(b)->start()->geometry(); },
       [](BODY* b) { return first_edge(b)->start()->geometry() == nullptr; }},
  };
  for (Case const& k : cases) {
    BODY* body = wire_from(line_L());
    const long before = kernel_test::live_entities();
    EXPECT_TRUE(api_del_entity(k.part(body)).ok()) << k.what;
    EXPECT_TRUE(k.unhooked(body)) << k.what;
    // Only the curve or the point goes, and the edge or vertex that held it stays.
    EXPECT_EQ(kernel_test::live_entities(), before - 1) << k.what;
    ENTITY_LIST edges;
    // The walk over the edges must still work when an edge has lost its curve or a vertex its
    // point.
    EXPECT_TRUE(api_get_edges(body, edges).ok()) << k.what;
    EXPECT_EQ(edges.count(), 1) << k.what;
    EXPECT_TRUE(api_del_entity(body).ok()) << k.what;
  }
}

TEST_F(WireBodyTest, TheBoxOfAnEdgeHoldsItsCurve) {
  EDGE* edge = edge_from(circle_O());
  ENTITY_LIST list;
  list.add(edge);
  position lo, hi;
  ASSERT_TRUE(api_get_entity_box(list, nullptr, lo, hi).ok());
  // Centre (1, 1, 0) and radius 2 give the range -1 to 3 in x and in y, and no height.
  EXPECT_NEAR(lo.x(), -1.0, 1e-6);
  EXPECT_NEAR(lo.y(), -1.0, 1e-6);
  EXPECT_NEAR(hi.x(), 3.0, 1e-6);
  EXPECT_NEAR(hi.y(), 3.0, 1e-6);
  EXPECT_NEAR(hi.z() - lo.z(), 0.0, 1e-6);
  api_del_entity(edge);
}

// A transform that would move a point out of the finite range fails with a
// bad argument and moves nothing.
TEST_F(WireBodyTest, ATransformToPointsThatAreNotFiniteChangesNothing) {
  struct Case {
    // 1e308 is itself finite, but the start point's x of 3 times it overflows to infinity, so the
    // check has to look at the results and not only at the transform.
    const char* what;
    transf t;
  } cases[] = {{"NaN shift", restore_transf(matrix(), vector(std::nan(""), 0, 0), 1.0, FALSE, FALSE, FALSE)},
               {"overflowing scale", restore_transf(matrix(), vector(), 1e308, FALSE, FALSE, FALSE)}};
  for (Case const& k : cases) {
    BODY* body = wire_from(circle_O());
    EDGE* edge = first_edge(body);
    EXPECT_EQ(api_apply_transf(body, k.t).error_number(), KERNEL_BAD_ARGUMENT) << k.what;
    // An exact distance of 0 shows that the point was never touched, since moving it and then
    // moving it back could leave a rounding error.
    EXPECT_EQ(dist(edge->start()->geometry()->coords(), position(3, 1, 0)), 0.0) << k.what;
    EXPECT_LT(dist(edge_point(edge, 0.25), position(1, 3, 0)), 1e-12) << k.what;
    api_del_entity(body);
  }
}

// Edges without vertices do not meet, so their wire stays open.
TEST_F(WireBodyTest, EdgesWithoutVerticesMakeAnOpenWire) {
  // With one edge, start and end are both null and so compare equal. Taking that for a shared
  // vertex would close the wire on itself.
  for (int n : {1, 2}) {
    EDGE* edges[2];
    for (int i = 0; i < n; ++i)
      edges[i] = new EDGE(nullptr, nullptr, new STRAIGHT(straight(position(i, 0, 0), unit_vector(1, 0, 0))), FORWARD, 9,
                          interval(0, 1));
    BODY* body = nullptr;
    ASSERT_TRUE(api_make_ewire(n, edges, body).ok()) << n;
    COEDGE* first = body->lump()->shell()->wire()->coedge();
    EXPECT_EQ(first->previous(), nullptr) << n;
    // The last coedge has no next, which is what tells an open wire from a closed one.
    EXPECT_EQ(first->wire()->coedges().back()->next(), nullptr) << n;
    EXPECT_EQ(first->wire()->coedges().size(), static_cast<size_t>(n));
    api_del_entity(body);
  }
}

// Deleting one part of a chain leaves the neighbouring edge its vertices:
// the vertex shared by the two edges stays while an edge that uses it
// stays (and names that edge), and goes only when it is itself deleted.
TEST_F(WireBodyTest, DeletingAPartOfAChainSparesTheVertexTheRestStillUses) {
  // Plain pointers into one chain. The body owns them all once the wire is made, so a Chain can be
  // copied freely and deletes nothing.
  struct Chain {
    BODY* body = nullptr;
    EDGE* edges[2] = {};
    VERTEX* middle = nullptr;
  };
  const auto make_chain = [] {
    Chain c;
    auto* first = new VERTEX(new APOINT(0, 0, 0));
    c.middle = new VERTEX(new APOINT(1, 0, 0));
    auto* last = new VERTEX(new APOINT(1, 1, 0));
    c.edges[0] = new EDGE(first, c.middle, new STRAIGHT(straight(position(0, 0, 0), unit_vector(1, 0, 0))), FORWARD, 9,
                          interval(0, 1));
    c.edges[1] = new EDGE(c.middle, last, new STRAIGHT(straight(position(1, 0, 0), unit_vector(0, 1, 0))), FORWARD, 9,
                          interval(0, 1));
    // A check with ASSERT would return without a value, which a lambda that returns a Chain does
    // not allow.
    EXPECT_TRUE(api_make_ewire(2, c.edges, c.body).ok());
    return c;
  };
  struct Case {
    const char* what;
    ENTITY* (*part)(Chain const&);
    int kept;  // the edge that stays
    // Counts the entities that go: 4 are the edge, its curve, its outer vertex and that vertex's
    // point, and deleting the coedge adds itself for 5. The middle vertex and its point are in
    // neither count.
    long deleted;
  } cases[] = {
      {"second edge", [](Chain const& c) -> ENTITY* { return c.edges[1]; }, 0, 4},
      {"first edge", [](Chain const& c) -> ENTITY* { return c.edges[0]; }, 1, 4},
      {"coedge of the second edge", [](Chain const& c) -> ENTITY* { return c.edges[1]->coedge(); }, 0, 5},
  };
  for (Case const& k : cases) {
    Chain c = make_chain();
    const long before = kernel_test::live_entities();
    EXPECT_TRUE(api_del_entity(k.part(c)).ok()) << k.what;
    EXPECT_EQ(kernel_test::live_entities(), before - k.deleted) << k.what;
    EDGE* kept = c.edges[k.kept];
    // The first edge ends at the middle vertex and the second one starts there.
    VERTEX* shared = k.kept == 0 ? kept->end() : kept->start();
    ASSERT_EQ(shared, c.middle) << k.what;
    // When the first edge goes, the vertex must change over to the second, or it would keep a
    // pointer to a deleted edge.
    EXPECT_EQ(shared->edge(), kept) << k.what;
    EXPECT_EQ(dist(shared->geometry()->coords(), position(1, 0, 0)), 0.0) << k.what;
    ENTITY* owner = nullptr;
    // The owner is found from the vertex through the edge it names, so this also shows that the
    // link to the body still holds.
    EXPECT_TRUE(api_get_owner(shared, owner).ok()) << k.what;
    EXPECT_EQ(owner, c.body) << k.what;
    EXPECT_TRUE(api_del_entity(c.body).ok()) << k.what;
  }

  Chain c = make_chain();
  const long before = kernel_test::live_entities();
  // Asked for by itself, the vertex goes although both edges use it. Both must drop their pointer
  // to it, so that deleting the body afterwards does not reach it again.
  EXPECT_TRUE(api_del_entity(c.middle).ok());
  EXPECT_EQ(kernel_test::live_entities(), before - 2) << "the vertex and its point";
  EXPECT_EQ(c.edges[0]->end(), nullptr);
  EXPECT_EQ(c.edges[1]->start(), nullptr);
  EXPECT_TRUE(api_del_entity(c.body).ok());
}

}  // namespace
