#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/topology_ops.h"
#include "platform/kernel/sheet_fixtures.h"

namespace {
using namespace surface_fixtures;
using namespace sheet_fixtures;
using namespace topology_fixtures;

class BodyOpsTest : public KernelEntityTest {};

int count_of(outcome (*get)(ENTITY*, ENTITY_LIST&), ENTITY* e) { return static_cast<int>(listed(get, e).size()); }

int lumps_of(BODY* b) {
  int n = 0;
  for (LUMP* l = b->lump(); l; l = l->next()) ++n;
  return n;
}

TEST_F(BodyOpsTest, CombiningMovesTheLumpsAndDeletesTheEmptiedBody) {
  BODY* to = f4_sheet();
  BODY* from = halved_square();
  ASSERT_TRUE(api_combine_body(from, to).ok());
  EXPECT_EQ(lumps_of(to), 2);
  EXPECT_EQ(count_of(api_get_faces, to), 3);
  for (LUMP* l = to->lump(); l; l = l->next()) EXPECT_EQ(l->body(), to);
  EXPECT_FALSE(api_combine_body(to, to).ok());
  EXPECT_FALSE(api_combine_body(nullptr, to).ok());
  EXPECT_EQ(count_of(api_get_faces, to), 3);
  api_del_entity(to);
}

// The midpoint of a coedge's edge, to tell the square's sides apart.
int side_of(COEDGE* c) {
  const interval r = c->edge()->param_range();
  const position m = c->edge()->geometry()->equation().eval_position(r.mid_pt());
  if (m.y() < 0.25) return 1;
  if (m.x() > 0.75) return 2;
  if (m.y() > 0.75) return 3;
  return 4;
}

struct WireShape {
  std::vector<int> sides;  // in coedge order
  bool closed;
};

std::vector<WireShape> wires_of(BODY* b) {
  std::vector<WireShape> out;
  for (WIRE* w = b->lump()->shell()->wire(); w; w = w->next()) {
    WireShape shape{{}, false};
    for (COEDGE* c : w->coedges()) shape.sides.push_back(side_of(c));
    shape.closed = w->coedge()->previous() != nullptr;
    out.push_back(shape);
  }
  return out;
}

// Each coedge ends where the next starts, on one vertex.
void expect_chained(BODY* b) {
  for (WIRE* w = b->lump()->shell()->wire(); w; w = w->next())
    for (COEDGE* c : w->coedges()) {
      if (!c->next()) continue;
      VERTEX* end = c->sense() == FORWARD ? c->edge()->end() : c->edge()->start();
      VERTEX* start = c->next()->sense() == FORWARD ? c->next()->edge()->start() : c->next()->edge()->end();
      EXPECT_EQ(end, start);
    }
}

TEST_F(BodyOpsTest, UnitingTheSidesOfASquareChainsThemIntoOneClosedWire) {
  BODY* blank = segment_wire({0, 0, 0}, {1, 0, 0});
  BODY* side2 = segment_wire({1, 0, 0}, {1, 1, 0});
  BODY* side3 = segment_wire({0, 1, 0}, {1, 1, 0});  // against the square's direction
  BODY* side4 = segment_wire({0, 1, 0}, {0, 0, 0});

  ASSERT_TRUE(api_unite_wires(side3, blank).ok());
  ASSERT_EQ(wires_of(blank).size(), 2u);
  ASSERT_TRUE(api_unite_wires(side2, blank).ok());
  auto wires = wires_of(blank);
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(wires[0].sides, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(wires[0].closed);
  ASSERT_TRUE(api_unite_wires(side4, blank).ok());
  wires = wires_of(blank);
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(wires[0].sides, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(wires[0].closed);
  expect_chained(blank);
  EXPECT_EQ(count_of(api_get_edges, blank), 4);

  BODY* apart = segment_wire({2, 1000 * resfit, 0}, {3, 0, 0});
  BODY* near = segment_wire({1, 1000 * resfit, 0}, {2, 1000 * resfit, 0});
  ASSERT_TRUE(api_unite_wires(near, blank).ok());
  EXPECT_EQ(wires_of(blank).size(), 2u) << "1000 resfit is a gap";
  ASSERT_TRUE(api_unite_wires(apart, blank).ok());
  wires = wires_of(blank);
  ASSERT_EQ(wires.size(), 2u);
  EXPECT_EQ(wires[1].sides.size(), 2u);

  BODY* sheet = f4_sheet();
  EXPECT_FALSE(api_unite_wires(sheet, blank).ok());
  EXPECT_FALSE(api_unite_wires(blank, sheet).ok());
  EXPECT_FALSE(api_unite_wires(blank, blank).ok());
  EXPECT_EQ(count_of(api_get_faces, sheet), 1) << "a failed unite leaves the tool as it was";
  EXPECT_EQ(wires_of(blank).size(), 2u);
  api_del_entity(sheet);
  api_del_entity(blank);
}

std::set<ENTITY*> below_of(BODY* b, const char* type) {
  std::set<ENTITY*> out;
  for (ENTITY* e : listed(api_get_edges, b)) {
    if (std::string(type) == "edge") out.insert(e);
    auto* edge = static_cast<EDGE*>(e);
    if (std::string(type) == "vertex") out.insert({edge->start(), edge->end()});
  }
  return out;
}

bool disjoint(std::set<ENTITY*> const& a, std::set<ENTITY*> const& b) {
  for (ENTITY* e : a)
    if (b.count(e)) return false;
  return true;
}

TEST_F(BodyOpsTest, AnUnhookedFaceTakesCopiesOfWhatItSharedAndKeepsItsCoedges) {
  BODY* body = halved_square();
  FACE* second = body->lump()->shell()->first_face()->next();
  COEDGE* tagged = second->loop()->start();
  new ATTRIB_GEN_INTEGER(tagged, "EdgeIdAttribute", 7, 0, 0, 0, 2);
  BODY* out = nullptr;
  ASSERT_TRUE(api_unhook_face(second, out).ok());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(count_of(api_get_faces, body), 1);
  EXPECT_EQ(count_of(api_get_faces, out), 1);
  EXPECT_EQ(out->lump()->shell()->first_face(), second);
  EXPECT_TRUE(disjoint(below_of(body, "edge"), below_of(out, "edge")));
  EXPECT_TRUE(disjoint(below_of(body, "vertex"), below_of(out, "vertex")));
  for (BODY* b : {body, out})
    for (ENTITY* e : listed(api_get_coedges, b)) {
      auto* c = static_cast<COEDGE*>(e);
      EXPECT_EQ(c->partner(), nullptr);
      EXPECT_NE(c->geometry(), nullptr);
      EXPECT_EQ(c->edge()->coedge(), c);
    }
  EXPECT_NE(find_named_attrib(tagged, "EdgeIdAttribute"), nullptr);
  EXPECT_EQ(tagged->loop()->face(), second);
  FACE* none = nullptr;
  BODY* unused = nullptr;
  EXPECT_FALSE(api_unhook_face(none, unused).ok());
  api_del_entity(body);
  api_del_entity(out);
}

TEST_F(BodyOpsTest, CleaningRemovesAZeroLengthEdgeAndKeepsTheRest) {
  BODY* f4 = f4_sheet();
  FACE* f = face_of(f4);
  LOOP* loop = f->loop();
  std::vector<COEDGE*> ring = loop->coedges();
  for (size_t i = 0; i < ring.size(); ++i)
    new ATTRIB_GEN_INTEGER(ring[i], "EdgeIdAttribute", static_cast<int>(i + 1), 0, 0, 0, 2);
  // A stub from the corner (1, 0) to a vertex 1e-8 above it, which the
  // second side now starts from.
  COEDGE* first = ring[0];
  COEDGE* second = ring[1];
  VERTEX* corner = first->edge()->end();
  auto* stubEnd = new VERTEX(new APOINT(position(1, 1e-8, 0)));
  auto* stub = new EDGE(corner, stubEnd, new STRAIGHT(straight(position(1, 0, 0), unit_vector(0, 1, 0))), FORWARD, 9,
                        interval(0, 1e-8));
  auto* stubUse = new COEDGE(stub, FORWARD);
  stubUse->set_geometry(new PCURVE(pcurve(segment2(par_pos(1, 0), par_pos(1, 1e-8)), 0.0, f->geometry()->equation())));
  first->set_next(stubUse, 0, 1);
  stubUse->set_next(second, 0, 1);
  stubUse->set_loop(loop);
  second->edge()->set_start(stubEnd);
  stubEnd->set_edge(second->edge());
  ASSERT_EQ(loop->coedges().size(), 5u);

  ASSERT_TRUE(api_clean_body(f4).ok());
  ring = loop->coedges();
  ASSERT_EQ(ring.size(), 4u);
  for (size_t i = 0; i < ring.size(); ++i) {
    auto* tag = dynamic_cast<ATTRIB_GEN_INTEGER*>(find_named_attrib(ring[i], "EdgeIdAttribute"));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->value(), static_cast<int>(i + 1));
    EXPECT_NE(ring[i]->geometry(), nullptr);
  }
  EXPECT_EQ(second->edge()->start(), corner);
  EXPECT_EQ(count_of(api_get_faces, f4), 1);

  // A wire whose only edge has no length is left without wires.
  auto* dotEdge = new EDGE(new VERTEX(new APOINT(position(0, 0, 0))), new VERTEX(new APOINT(position(1e-8, 0, 0))),
                           new STRAIGHT(straight(position(0, 0, 0), unit_vector(1, 0, 0))), FORWARD, 9,
                           interval(0, 1e-8));
  auto* dot = new BODY(new LUMP(new SHELL(new WIRE(new COEDGE(dotEdge, FORWARD)))));
  ASSERT_TRUE(api_clean_body(dot).ok());
  EXPECT_EQ(dot->lump()->shell()->wire(), nullptr);
  api_del_entity(dot);

  BODY* halves = halved_square();
  ASSERT_TRUE(api_clean_body(halves).ok());
  EXPECT_EQ(count_of(api_get_faces, halves), 2);
  EXPECT_EQ(count_of(api_get_coedges, halves), 8);
  api_del_entity(halves);
  api_del_entity(f4);
}

TEST_F(BodyOpsTest, OuterLoopsAreExternalAndHolesAreNotAlsoOnCopies) {
  BODY* f4h = f4h_sheet();
  int external = -1;
  ASSERT_TRUE(api_loop_external(face_of(f4h)->loop(), external).ok());
  EXPECT_EQ(external, 1);
  ASSERT_TRUE(api_loop_external(face_of(f4h)->loop()->next(), external).ok());
  EXPECT_EQ(external, 0);
  EXPECT_FALSE(api_loop_external(nullptr, external).ok());

  // Y with a small clockwise circle about (0.5, π) as a hole.
  BODY* y = sheet_from(cylinder_Y());
  FACE* yf = face_of(y);
  bs2_curve circle = circle2(par_pos(0.5, kPi), 0.2);
  bs2_curve_reverse(circle);
  LOOP* hole = add_loop(yf, {circle}, {vertex_on(yf, par_pos(0.7, kPi))});
  const par_box whole = yf->geometry()->equation().param_range();
  for (LOOP* loop : {yf->loop(), hole}) {
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(loop, copy).ok());
    auto* loopCopy = static_cast<LOOP*>(copy);
    ASSERT_NE(loopCopy->face(), nullptr);
    EXPECT_NE(loopCopy->face(), yf);
    EXPECT_EQ(loopCopy->face()->loop(), loopCopy);
    EXPECT_EQ(loopCopy->face()->sense(), yf->sense());
    loopCopy->face()->geometry()->equation_for_update().limit(par_box(interval(0, 1), interval(0, 2 * kPi)));
    EXPECT_EQ(loopCopy->face()->geometry()->equation().param_period_v(), 0.0);
    EXPECT_NE(yf->geometry()->equation().param_period_v(), 0.0) << "the original stays unlimited";
    ASSERT_TRUE(api_loop_external(loopCopy, external).ok());
    EXPECT_EQ(external, loop == hole ? 0 : 1);
    EXPECT_EQ(static_cast<spline const&>(yf->geometry()->equation()).limited(), FALSE);
    api_del_entity(loopCopy);
  }
  EXPECT_EQ(yf->geometry()->equation().param_range().v_range().length(), whole.v_range().length());
  api_del_entity(y);
  api_del_entity(f4h);
}

}  // namespace
