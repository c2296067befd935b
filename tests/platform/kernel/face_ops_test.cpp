/*
 * Tests the operations on single faces: nearest point, bounding box, offset, reversal, conversion
 * to splines, intersection with an edge and iso lines. The tests build sheets and edges from
 * fixtures, call one API and compare positions, senses and entity identities with values worked
 * out by hand. Results come back as free entities that the test deletes itself, apart from the
 * sheets they were made from. Where a failure is forced with fail_next, it hits the next call of
 * the named API, and the output pointer must then be null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/topology_ops.h"
#include "platform/kernel/sheet_fixtures.h"

namespace {
using namespace surface_fixtures;
using namespace sheet_fixtures;
using namespace topology_fixtures;

class FaceOpsTest : public KernelEntityTest {};

// Compares by the length of the difference, so tol bounds the distance between the points and not
// each coordinate.
void expect_near(position const& a, position const& b, double tol = 1e-9) {
  EXPECT_NEAR((a - b).len(), 0.0, tol) << "(" << a.x() << ", " << a.y() << ", " << a.z() << ") vs (" << b.x() << ", "
                                        << b.y() << ", " << b.z() << ")";
}

TEST_F(FaceOpsTest, TheNearestPointOfABoundedFaceIsOnItsSurfaceOrItsEdges) {
  BODY* f4 = f4_sheet();
  BODY* f4h = f4h_sheet();
  struct Case {
    BODY* body;
    position p, foot;
  };
  // Covers a foot in the interior, on an edge, at a corner and on the hole. (0.5, 0.45) lies over
  // the hole, 0.05 from its side at y = 0.4 and 0.15 from the one at y = 0.6, so the foot is (0.5,
  // 0.4, 0).
  for (Case const& c : {Case{f4, {0.5, 0.5, 1}, {0.5, 0.5, 0}}, Case{f4, {1.5, 0.5, 1}, {1, 0.5, 0}},
                        Case{f4, {-1, -2, 0}, {0, 0, 0}}, Case{f4h, {0.5, 0.45, 1}, {0.5, 0.4, 0}},
                        Case{f4h, {0.3, 0.3, -1}, {0.3, 0.3, 0}}}) {
    position foot;
    ASSERT_TRUE(api_find_cls_ptto_face(c.p, face_of(c.body), foot).ok());
    expect_near(foot, c.foot);
  }
  position foot;
  EXPECT_FALSE(api_find_cls_ptto_face(position(0, 0, 0), nullptr, foot).ok());
  api_del_entity(f4);
  api_del_entity(f4h);
}

TEST_F(FaceOpsTest, BoxesHoldEdgesAndWholeSheets) {
  BODY* lc = wire_from(across_Lc());
  BODY* f4 = f4_sheet();
  BODY* curtain = curtain_sheet();
  position lo, hi;
  ENTITY_LIST edge;
  edge.add(first_edge(lc));
  ASSERT_TRUE(api_get_entity_box(edge, nullptr, lo, hi).ok());
  // The one-sided checks ask that the box contains the curve; it may be larger.
  EXPECT_LE(lo.x(), -0.1 + 1e-12);
  EXPECT_GE(hi.x(), 1.1 - 1e-12);
  ENTITY_LIST both;
  both.add(f4);
  both.add(curtain);
  ASSERT_TRUE(api_get_entity_box(both, nullptr, lo, hi).ok());
  // The square covers 0 to 1 in x and y at z = 0, so the reach to -0.1 and 1.1 in x and to -1 and
  // 1 in z has to come from the curtain. A box taken from the first list entry alone would fail
  // here.
  EXPECT_LE(lo.x(), -0.1 + 1e-12);
  EXPECT_GE(hi.x(), 1.1 - 1e-12);
  EXPECT_LE(lo.y(), 1e-12);
  EXPECT_GE(hi.y(), 1.0 - 1e-12);
  EXPECT_LE(lo.z(), -1.0 + 1e-12);
  EXPECT_GE(hi.z(), 1.0 - 1e-12);
  ENTITY_LIST face;
  face.add(face_of(f4));
  ASSERT_TRUE(api_get_entity_box(face, nullptr, lo, hi).ok()) << "a face alone has a box";
  // For a single flat face the box must also be tight, to 1e-6 on both corners.
  expect_near(lo, position(0, 0, 0), 1e-6);
  expect_near(hi, position(1, 1, 0), 1e-6);
  api_del_entity(lc);
  api_del_entity(f4);
  api_del_entity(curtain);
}

TEST_F(FaceOpsTest, AnOffsetFaceIsFreeOnAnOffsetSplineAndAFoldingOneFails) {
  BODY* f4 = f4_sheet();
  FACE* f = face_of(f4);
  FACE* out = nullptr;
  ASSERT_TRUE(api_offset_face(f, 0.5, out).ok());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->sense(), f->sense());
  // The offset face has no loop and no shell, so it belongs to no body and is deleted on its own
  // below.
  EXPECT_EQ(out->loop(), nullptr);
  EXPECT_EQ(out->shell(), nullptr);
  EXPECT_EQ(std::string(out->geometry()->equation().type_name()), "offsur-spline");
  for (par_pos uv : {par_pos(0.3, 0.7), par_pos(1, 0), par_pos(0.5, 0.5)})
    expect_near(out->geometry()->equation().eval_position(uv), position(uv.u, uv.v, 0.5));
  api_del_entity(out);

  BODY* sphere = sheet_from(sphere_Sp());
  // Presets out to a live face, so that the null check proves the failing call cleared it.
  out = f;
  EXPECT_FALSE(api_offset_face(face_of(sphere), -1.5, out).ok());
  EXPECT_EQ(out, nullptr);
  kernel_test::fail_next("api_offset_face");
  EXPECT_FALSE(api_offset_face(f, 0.5, out).ok());
  EXPECT_EQ(out, nullptr);
  // The failed calls must leave the source face on its own surface, at z = 0.
  EXPECT_EQ(std::string(f->geometry()->equation().type_name()), "spline");
  expect_near(f->geometry()->equation().eval_position(par_pos(0.3, 0.7)), position(0.3, 0.7, 0));
  api_del_entity(sphere);
  api_del_entity(f4);
}

// What a face's loops look like: coedges in order with their senses,
// partners and PCURVEs.
struct LoopState {
  std::vector<COEDGE*> order;
  std::vector<REVERSED_t> senses;
  std::vector<COEDGE*> partners;
  std::vector<PCURVE*> pcurves;
  // Compares addresses, so two states are equal only if the very same coedges, partners and
  // PCURVEs stand in the same order.
  bool operator==(LoopState const&) const = default;
};

std::vector<LoopState> loops_of(FACE* f) {
  std::vector<LoopState> out;
  for (LOOP* l = f->loop(); l; l = l->next()) {
    LoopState s;
    for (COEDGE* c : l->coedges()) {
      s.order.push_back(c);
      s.senses.push_back(c->sense());
      s.partners.push_back(c->partner());
      s.pcurves.push_back(c->geometry());
    }
    out.push_back(s);
  }
  return out;
}

TEST_F(FaceOpsTest, AReversedFaceKeepsItsOuterLoopCounterClockwiseAndTwiceIsTheIdentity) {
  BODY* f4h = f4h_sheet();
  FACE* f = face_of(f4h);
  SURFACE* geometry = f->geometry();
  const std::vector<LoopState> before = loops_of(f);
  FACE* same = f;
  // The face is passed by reference, and the check below makes sure it is still the same entity
  // and not a replacement.
  ASSERT_TRUE(api_reverse_face(same).ok());
  EXPECT_EQ(same, f);
  EXPECT_EQ(f->sense(), REVERSED);
  EXPECT_EQ(f->geometry(), geometry);
  // Turning the sense alone would negate both areas. They keep their signs because the coedges are
  // turned round too.
  EXPECT_GT(loop_signed_area(f->loop()), 0.0);
  EXPECT_LT(loop_signed_area(f->loop()->next()), 0.0);
  int external = -1;
  ASSERT_TRUE(api_loop_external(f->loop(), external).ok());
  EXPECT_EQ(external, 1);
  ASSERT_TRUE(api_loop_external(f->loop()->next(), external).ok());
  EXPECT_EQ(external, 0);
  for (LOOP* l = f->loop(); l; l = l->next())
    for (COEDGE* c : l->coedges()) {
      EXPECT_EQ(c->next()->previous(), c);
      // A coedge starts at its edge's start when FORWARD and at the edge's end when REVERSED. That
      // vertex must be where the previous coedge finishes, or the loop is broken.
      EXPECT_EQ(c->sense() == FORWARD ? c->edge()->start() : c->edge()->end(),
                c->previous()->sense() == FORWARD ? c->previous()->edge()->end() : c->previous()->edge()->start());
    }
  ASSERT_TRUE(api_reverse_face(same).ok());
  EXPECT_EQ(f->sense(), FORWARD);
  EXPECT_EQ(loops_of(f), before);
  api_del_entity(f4h);
}

TEST_F(FaceOpsTest, ConvertingToSplinesCopiesSplineSheetsAndTurnsPlanesIntoSplines) {
  BODY* f4 = f4_sheet();
  // The attribute is attached to the coedge given as its first argument, so no pointer is kept;
  // the copy is later searched for it by name.
  for (ENTITY* c : listed(api_get_coedges, f4)) new ATTRIB_GEN_INTEGER(c, "EdgeIdAttribute", 3, 0, 0, 0, 2);
  BODY* copy = nullptr;
  ASSERT_TRUE(api_convert_to_spline(f4, copy).ok());
  const std::vector<ENTITY*> original = listed(api_get_coedges, f4), copied = listed(api_get_coedges, copy);
  ASSERT_EQ(copied.size(), original.size());
  // Both listings must have the same order, since entry i of the copy is compared with entry i of
  // the original.
  for (size_t i = 0; i < copied.size(); ++i) {
    EXPECT_NE(copied[i], original[i]);
    EXPECT_NE(find_named_attrib(copied[i], "EdgeIdAttribute"), nullptr);
    EXPECT_EQ(static_cast<COEDGE*>(copied[i])->sense(), static_cast<COEDGE*>(original[i])->sense());
  }
  api_del_entity(copy);

  // The same square on a plane: its face becomes a spline with the plane's
  // parameters.
  FACE* f = face_of(f4);
  // Keeps the old surface's address, because it is deleted by hand once the face has its PLANE.
  SURFACE* old = f->geometry();
  const plane flat(position(0, 0, 0), unit_vector(0, 0, 1));
  f->set_geometry(new PLANE(flat));
  api_del_entity(old);
  ASSERT_TRUE(api_convert_to_spline(f4, copy).ok());
  // Refers into the copy, so it may be used only until the copy is deleted below.
  surface const& converted = face_of(copy)->geometry()->equation();
  EXPECT_TRUE(is_spline(&converted));
  for (par_pos uv : {par_pos(0, 0), par_pos(0.3, 0.9), par_pos(1, 1)})
    expect_near(converted.eval_position(uv), flat.eval_position(uv));
  api_del_entity(copy);
  kernel_test::fail_next("api_convert_to_spline");
  EXPECT_FALSE(api_convert_to_spline(f4, copy).ok());
  EXPECT_EQ(copy, nullptr);
  api_del_entity(f4);
}

// The entities of a list, the list deleted.
std::vector<ENTITY*> taken(ENTITY_LIST* list) {
  std::vector<ENTITY*> out;
  for (int i = 0; i < list->count(); ++i) out.push_back((*list)[i]);
  // Deletes the list but not its entries, which the caller now has to delete one by one.
  delete list;
  return out;
}

TEST_F(FaceOpsTest, AnEdgeMeetsAFaceInNewFreeVerticesAndOverlapEdges) {
  BODY* y = sheet_from(cylinder_Y());
  // A straight edge along x at height 1.5 that pierces the cylinder of radius 2 at x = -2 and x =
  // 2. The vertices are expected in that order, along the edge.
  EDGE* through = edge_from(bs3_fixtures::make(1, {{-3, 0, 1.5}, {3, 0, 1.5}}, {0, 0, 1, 1}));
  ENTITY_LIST* inters = nullptr;
  ASSERT_TRUE(api_edfa_int(through, face_of(y), inters).ok());
  // Counted while the list still exists; deleting it must not take the vertices with it.
  const long live = kernel_test::live_entities();
  std::vector<ENTITY*> found = taken(inters);
  EXPECT_EQ(kernel_test::live_entities(), live) << "the entries outlive the list";
  ASSERT_EQ(found.size(), 2u);
  for (ENTITY* e : found) ASSERT_EQ(std::string(e->type_name()), "vertex");
  expect_near(static_cast<VERTEX*>(found[0])->geometry()->coords(), position(-2, 0, 1.5));
  expect_near(static_cast<VERTEX*>(found[1])->geometry()->coords(), position(2, 0, 1.5));
  for (ENTITY* e : found) api_del_entity(e);

  BODY* f4 = f4_sheet();
  // This edge lies in the square's plane and runs from x = -0.5 to 0.8, so the shared part is 0 to
  // 0.8, returned as an edge instead of vertices.
  EDGE* inside = edge_from(bs3_fixtures::make(1, {{-0.5, 0.5, 0}, {0.8, 0.5, 0}}, {0, 0, 1, 1}));
  ASSERT_TRUE(api_edfa_int(inside, face_of(f4), inters).ok());
  found = taken(inters);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(std::string(found[0]->type_name()), "edge");
  auto* overlap = static_cast<EDGE*>(found[0]);
  // The start is a computed crossing with the boundary and gets 2e-6; the end is the edge's own
  // endpoint and is held to 1e-9.
  expect_near(overlap->start()->geometry()->coords(), position(0, 0.5, 0), 2e-6);
  expect_near(overlap->end()->geometry()->coords(), position(0.8, 0.5, 0), 1e-9);
  api_del_entity(overlap);

  EDGE* above = edge_from(bs3_fixtures::make(1, {{0, 0, 5}, {1, 1, 5}}, {0, 0, 1, 1}));
  // A miss is a success with an empty list. The list must still exist, as taken() dereferences it.
  ASSERT_TRUE(api_edfa_int(above, face_of(f4), inters).ok());
  EXPECT_TRUE(taken(inters).empty());
  kernel_test::fail_next("api_edfa_int");
  EXPECT_FALSE(api_edfa_int(above, face_of(f4), inters).ok());
  EXPECT_EQ(inters, nullptr);
  for (ENTITY* e : std::vector<ENTITY*>{through, inside, above, y, f4}) api_del_entity(e);
}

struct Piece {
  position start, end;
};

// Runs either iso function, chosen by the pointer, and returns the end points of the edges it
// yields. Each edge must carry a surface and a parameter curve. A null list and an empty one both
// give no pieces, and the edges are deleted here, after their end points have been copied out.
std::vector<Piece> iso_pieces(outcome (*iso)(double, FACE*, transf const&, ENTITY_LIST*&), double at, FACE* f,
                              transf const& t = transf()) {
  ENTITY_LIST* edges = nullptr;
  EXPECT_TRUE(iso(at, f, t, edges).ok());
  std::vector<Piece> out;
  if (!edges) return out;
  for (ENTITY* e : taken(edges)) {
    auto* edge = static_cast<EDGE*>(e);
    auto const& c = static_cast<intcurve const&>(edge->geometry()->equation());
    EXPECT_NE(c.surf1(), nullptr);
    EXPECT_NE(c.pcur1(), nullptr);
    const interval r = edge->param_range();
    out.push_back({c.eval_position(r.start_pt()), c.eval_position(r.end_pt())});
    api_del_entity(edge);
  }
  return out;
}

TEST_F(FaceOpsTest, IsoLinesOfAFaceArePiecesInsideItsLoops) {
  BODY* f4 = f4_sheet();
  BODY* f4h = f4h_sheet();
  // The u iso line holds v at 0.5 and runs along u, here from x = 0 to x = 1.
  std::vector<Piece> pieces = iso_pieces(api_face_u_iso, 0.5, face_of(f4));
  ASSERT_EQ(pieces.size(), 1u);
  expect_near(pieces[0].start, position(0, 0.5, 0));
  expect_near(pieces[0].end, position(1, 0.5, 0));

  pieces = iso_pieces(api_face_u_iso, 0.5, face_of(f4h));
  // The hole interrupts the line between 0.4 and 0.6, which leaves 0 to 0.4 and 0.6 to 1.
  ASSERT_EQ(pieces.size(), 2u);
  expect_near(pieces[0].end, position(0.4, 0.5, 0));
  expect_near(pieces[1].start, position(0.6, 0.5, 0));

  // The v iso line holds u instead, and the transform moves the resulting edges up by 2 while the
  // face stays at z = 0.
  pieces = iso_pieces(api_face_v_iso, 0.5, face_of(f4h), shift(vector(0, 0, 2)));
  ASSERT_EQ(pieces.size(), 2u);
  expect_near(pieces[0].start, position(0.5, 0, 2));
  expect_near(pieces[0].end, position(0.5, 0.4, 2));
  expect_near(pieces[1].start, position(0.5, 0.6, 2));
  expect_near(pieces[1].end, position(0.5, 1, 2));

  // A value outside the face's range is no error: the call succeeds and there are no pieces.
  EXPECT_TRUE(iso_pieces(api_face_v_iso, 1.5, face_of(f4)).empty());
  ENTITY_LIST* edges = nullptr;
  kernel_test::fail_next("api_face_u_iso");
  EXPECT_FALSE(api_face_u_iso(0.5, face_of(f4), transf(), edges).ok());
  EXPECT_EQ(edges, nullptr);
  api_del_entity(f4);
  api_del_entity(f4h);
}

}  // namespace
