/*
 * Tests imprinting, which cuts the faces of a sheet (the blank) along the curves where another
 * body (the tool) meets it. The blank's coedges are marked before the imprint, so the coedges
 * without the mark afterwards are the new ones; the helpers for new coedges and for faces by side
 * depend on this. Most tests then check that loops and partners are consistent, that FORWARD
 * coedges have their face on the left, and how many faces and what areas result. The tool is
 * expected to stay unchanged, and a failed call must leave the blank as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs3_surface.h"
#include "kernel/topology_ops.h"
#include "platform/kernel/sheet_fixtures.h"

namespace {
using namespace surface_fixtures;
using namespace sheet_fixtures;
using namespace topology_fixtures;

class ImprintTest : public KernelEntityTest {};

// An imprint has to pass this mark on to both halves of a split coedge and leave it off the
// coedges it creates, otherwise new_coedges() reports the wrong ones.
constexpr const char* kOld = "OldCoedgeIdentifier";
constexpr const char* kEdgeId = "EdgeIdAttribute";

// F4 with its boundary coedges tagged 1–4 and marked old, as the trimming
// code prepares a sheet copy.
BODY* marked_f4() {
  BODY* b = f4_sheet();
  int id = 1;
  for (ENTITY* c : listed(api_get_coedges, b)) {
    new ATTRIB_GEN_INTEGER(c, kEdgeId, id++, 1, 1, 1, 2);
    new ATTRIB_GEN_NAME(c, kOld, 2, 1, 1, 2);
  }
  return b;
}

// The wire of the (u, v) curve c (taken over) on F4, fitted as the curve
// classes lift curves on surfaces.
BODY* lifted_on(bs3_surface s, bs2_curve c) {
  spline sp(s);
  const pcurve pc(c, 0.0, sp);
  par_int_interp interp(pc, 33, interval(), 1e-9, 0);
  const intcurve ic(interp);
  const interval r = ic.param_range();
  auto* start = new VERTEX(new APOINT(ic.eval_position(r.start_pt())));
  // A closed curve needs one vertex shared by both ends. Two vertices at the same place would
  // leave the edge open topologically.
  VERTEX* end = ic.closed() ? start : new VERTEX(new APOINT(ic.eval_position(r.end_pt())));
  EDGE* e = new EDGE(start, end, new INTCURVE(ic));
  BODY* b = nullptr;
  EXPECT_TRUE(api_make_ewire(1, &e, b).ok());
  return b;
}

BODY* lifted_on_f4(bs2_curve c) { return lifted_on(flat_F4(), c); }

BODY* circle_Cc() { return lifted_on_f4(circle2(par_pos(0.5, 0.5), 0.2)); }
// Runs from u = 0.2 to 0.8 and touches no side of the square, so it cannot divide the face.
BODY* segment_Lx() { return lifted_on_f4(segment2(par_pos(0.2, 0.5), par_pos(0.8, 0.5))); }

std::vector<FACE*> faces(BODY* b) {
  std::vector<FACE*> out;
  for (ENTITY* e : listed(api_get_faces, b)) out.push_back(static_cast<FACE*>(e));
  return out;
}

// Finds the coedges without the old mark, in listing order. It needs a blank from marked_f4(); on
// an unmarked sheet every coedge would count as new.
std::vector<COEDGE*> new_coedges(BODY* b) {
  std::vector<COEDGE*> out;
  for (ENTITY* e : listed(api_get_coedges, b))
    if (!find_named_attrib(e, kOld)) out.push_back(static_cast<COEDGE*>(e));
  return out;
}

// Every coedge has a PCURVE, a partner on its own edge when it has one,
// and its loop closes from vertex to vertex.
void expect_sound(BODY* b) {
  for (ENTITY* e : listed(api_get_coedges, b)) {
    auto* c = static_cast<COEDGE*>(e);
    EXPECT_NE(c->geometry(), nullptr);
    if (c->partner()) {
      EXPECT_EQ(c->partner()->partner(), c);
      EXPECT_EQ(c->partner()->edge(), c->edge());
      EXPECT_NE(c->partner()->sense(), c->sense());
    }
    // A REVERSED coedge runs from its edge's end to its start, so it finishes at the edge's start
    // vertex.
    VERTEX* end = c->sense() == FORWARD ? c->edge()->end() : c->edge()->start();
    COEDGE* n = c->next();
    EXPECT_EQ(end, n->sense() == FORWARD ? n->edge()->start() : n->edge()->end());
  }
}

// Each new FORWARD coedge's face lies on its edge's left about the face
// normal, the REVERSED partner's on its right.
void expect_forward_on_left(BODY* b) {
  // Takes the middle of each new edge, steps a little sideways in the surface and asks whether
  // that point is inside the coedge's face. This ties the sense of the coedge to a side of the
  // curve, which a check of links and vertices cannot see.
  for (COEDGE* c : new_coedges(b)) {
    EDGE* e = c->edge();
    const interval r = e->param_range();
    position p;
    vector tangent;
    e->geometry()->equation().eval(r.mid_pt(), p, &tangent);
    FACE* f = c->loop()->face();
    surface const& s = f->geometry()->equation();
    position q;
    vector su, sv;
    s.eval(s.param(p), q, &su, &sv);
    // The product of the two surface derivatives is their cross product; a REVERSED face has its
    // normal the other way.
    const vector normal = (f->sense() == FORWARD ? 1.0 : -1.0) * (su * sv);
    // The normal crossed with the tangent points left: with normal (0, 0, 1) and tangent (1, 0, 0)
    // it is (0, 1, 0).
    const vector left = (normal * tangent) * (1.0 / (normal * tangent).len());
    // The step of 1e-3 must clear the boundary tolerance and still be smaller than the face is
    // wide at that point.
    const double side = c->sense() == FORWARD ? 1e-3 : -1e-3;
    EXPECT_EQ(classify_face_point(f, s.param(p + side * left)), face_point_class::inside);
  }
}

// The face holding the coedge of the given sense among the new ones.
FACE* face_with(BODY* b, REVERSED_t sense) {
  for (COEDGE* c : new_coedges(b))
    if (c->sense() == sense) return c->loop()->face();
  return nullptr;
}

TEST_F(ImprintTest, ACircleMakesADiscAndAHoleOnItsTwoSides) {
  BODY* f4 = marked_f4();
  BODY* cc = circle_Cc();
  ASSERT_TRUE(api_imprint(f4, cc).ok());
  expect_sound(f4);
  expect_forward_on_left(f4);
  ASSERT_EQ(faces(f4).size(), 2u);
  const std::vector<COEDGE*> made = new_coedges(f4);
  ASSERT_EQ(made.size(), 2u);
  // One edge was added, used once from each side, so its two coedges are each other's partners.
  EXPECT_EQ(made[0]->partner(), made[1]);
  for (COEDGE* c : made) EXPECT_EQ(c->attrib(), nullptr);
  // The circle runs counter-clockwise, so its left side, the FORWARD one, is the disc.
  FACE* disc = face_with(f4, FORWARD);
  FACE* holed = face_with(f4, REVERSED);
  ASSERT_NE(disc, holed);
  EXPECT_EQ(disc->loop()->next(), nullptr);
  EXPECT_GT(loop_signed_area(disc->loop()), 0.0);
  int loops = 0;
  for (LOOP* l = holed->loop(); l; l = l->next()) ++loops;
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(classify_face_point(disc, par_pos(0.5, 0.5)), face_point_class::inside);
  EXPECT_EQ(classify_face_point(holed, par_pos(0.5, 0.5)), face_point_class::outside);
  EXPECT_EQ(classify_face_point(holed, par_pos(0.1, 0.1)), face_point_class::inside);
  // Each face needs its own SURFACE, as either may be unhooked and deleted without the other.
  EXPECT_NE(disc->geometry(), holed->geometry());

  auto const& ic = static_cast<intcurve const&>(made[0]->edge()->geometry()->equation());
  ASSERT_NE(ic.surf1(), nullptr);
  for (par_pos uv : {par_pos(0.1, 0.9), par_pos(0.7, 0.2)})
    EXPECT_NEAR((ic.surf1()->eval_position(uv) - position(uv.u, uv.v, 0)).len(), 0.0, 1e-12);
  // The step 0.125 is exact in binary, so t reaches 1.0 and nine points are tested. The radius
  // must hold to 1e-12, tighter than the 1e-9 asked of the fit that made the tool.
  for (double t = 0.0; t <= 1.0; t += 0.125) {
    const par_pos uv = bs2_curve_position(t, ic.pcur1());
    EXPECT_NEAR(std::hypot(uv.u - 0.5, uv.v - 0.5), 0.2, 1e-12);
  }
  EXPECT_EQ(listed(api_get_coedges, cc).size(), 1u) << "the tool stays as it was";

  // Unhooking the holed face leaves the disc; unhooking the disc from a
  // second imprint leaves the holed square.
  BODY* copy = nullptr;
  // The copy has to be taken before the first unhook, while both faces are still in the body.
  ASSERT_TRUE(api_copy_body(f4, copy).ok());
  BODY* out = nullptr;
  ASSERT_TRUE(api_unhook_face(holed, out).ok());
  api_del_entity(out);
  ASSERT_EQ(faces(f4).size(), 1u);
  EXPECT_EQ(classify_face_point(faces(f4)[0], par_pos(0.5, 0.5)), face_point_class::inside);
  // Finding the disc in the copy depends on the old marks having been copied along with the
  // coedges.
  ASSERT_TRUE(api_unhook_face(face_with(copy, FORWARD), out).ok());
  api_del_entity(out);
  ASSERT_EQ(faces(copy).size(), 1u);
  EXPECT_EQ(classify_face_point(faces(copy)[0], par_pos(0.5, 0.5)), face_point_class::outside);
  expect_sound(copy);
  for (BODY* b : {f4, cc, copy}) api_del_entity(b);
}

TEST_F(ImprintTest, TheCurtainSplitsTheSquareAlongItsTrace) {
  BODY* f4 = marked_f4();
  BODY* curtain = curtain_sheet();
  ASSERT_TRUE(api_imprint(f4, curtain).ok());
  expect_sound(f4);
  expect_forward_on_left(f4);
  EXPECT_EQ(faces(f4).size(), 2u);
  const std::vector<COEDGE*> made = new_coedges(f4);
  ASSERT_EQ(made.size(), 2u);
  EDGE* trace = made[0]->edge();
  const position a = trace->start()->geometry()->coords(), b = trace->end()->geometry()->coords();
  EXPECT_NEAR(a.y(), 0.5, 1e-7);
  EXPECT_NEAR(b.y(), 0.5, 1e-7);
  // The trace's direction is not prescribed, hence the absolute value. The curtain reaches past
  // the square, but the trace has to stop at its sides, a length of 1.
  EXPECT_NEAR(std::abs(a.x() - b.x()), 1.0, 1e-7);
  for (COEDGE* c : made) EXPECT_EQ(c->attrib(), nullptr);
  // The sides at u = 0 and u = 1 were split: six old coedges, each with
  // both of its attributes.
  const std::vector<ENTITY*> all = listed(api_get_coedges, f4);
  // Four sides, two of them split, give six old coedges; the trace adds two.
  EXPECT_EQ(all.size(), 8u);
  for (ENTITY* c : all) {
    if (!find_named_attrib(c, kOld)) continue;
    EXPECT_NE(find_named_attrib(c, kEdgeId), nullptr);
  }
  for (FACE* f : faces(f4)) EXPECT_NEAR(std::abs(loop_signed_area(f->loop())), 0.5, 1e-6);
  // The curtain is the tool and keeps its four coedges and one face.
  EXPECT_EQ(listed(api_get_coedges, curtain).size(), 4u);
  EXPECT_EQ(faces(curtain).size(), 1u);
  api_del_entity(f4);
  api_del_entity(curtain);
}

TEST_F(ImprintTest, AnOpenCurveInsideIsASlitAndAMissChangesNothing) {
  BODY* f4 = marked_f4();
  BODY* lx = segment_Lx();
  ASSERT_TRUE(api_imprint(f4, lx).ok());
  expect_sound(f4);
  // A slit does not separate anything, so there is still one face, with the slit's edge used twice
  // in it.
  EXPECT_EQ(faces(f4).size(), 1u);
  const std::vector<COEDGE*> made = new_coedges(f4);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[0]->next() == made[1] || made[1]->next() == made[0]) << "the slit's coedges follow one another";

  BODY* above = segment_wire({-0.1, 0.5, 5}, {1.1, 0.5, 5});
  BODY* plain = marked_f4();
  // The segment at z = 5 never meets the square. That counts as success, and the sheet keeps its
  // four coedges.
  ASSERT_TRUE(api_imprint(plain, above).ok());
  EXPECT_TRUE(new_coedges(plain).empty());
  EXPECT_EQ(listed(api_get_coedges, plain).size(), 4u);
  for (BODY* b : {f4, lx, above, plain}) api_del_entity(b);
}

TEST_F(ImprintTest, ASpurTouchesTheBoundaryAndCrossingCurvesCutEachOther) {
  BODY* f4 = marked_f4();
  // Starts on the side u = 0 and ends inside at u = 0.4, so it is joined to the boundary at one
  // end without dividing the face.
  BODY* spur = lifted_on_f4(segment2(par_pos(0.0, 0.3), par_pos(0.4, 0.3)));
  ASSERT_TRUE(api_imprint(f4, spur).ok());
  expect_sound(f4);
  EXPECT_EQ(faces(f4).size(), 1u);
  // The touched side is split as well, but its halves inherit the old mark and are not counted.
  EXPECT_EQ(new_coedges(f4).size(), 2u);

  BODY* across = lifted_on_f4(segment2(par_pos(0.5, 0.0), par_pos(0.5, 1.0)));
  BODY* along = lifted_on_f4(segment2(par_pos(0.0, 0.5), par_pos(1.0, 0.5)));
  BODY* cross = marked_f4();
  ASSERT_TRUE(api_imprint(cross, across).ok());
  // The second line has to cut the edge left by the first at (0.5, 0.5) and split both faces,
  // giving four squares of 0.25.
  ASSERT_TRUE(api_imprint(cross, along).ok());
  expect_sound(cross);
  expect_forward_on_left(cross);
  EXPECT_EQ(faces(cross).size(), 4u);
  for (FACE* f : faces(cross)) EXPECT_NEAR(loop_signed_area(f->loop()), 0.25, 1e-6);
  for (BODY* b : {f4, spur, across, along, cross}) api_del_entity(b);
}

TEST_F(ImprintTest, AFailedImprintLeavesTheBlankAsItWas) {
  BODY* f4 = marked_f4();
  BODY* cc = circle_Cc();
  // Holds addresses, so the later comparisons ask for the same coedges in the same order, not
  // merely as many.
  const std::vector<ENTITY*> before = listed(api_get_coedges, f4);
  kernel_test::fail_next("api_imprint");
  EXPECT_FALSE(api_imprint(f4, cc).ok());
  EXPECT_EQ(listed(api_get_coedges, f4), before);
  EXPECT_FALSE(api_imprint(cc, f4).ok()) << "a wire body is no blank";
  EXPECT_FALSE(api_imprint(f4, f4).ok());
  EXPECT_FALSE(api_imprint(f4, nullptr).ok());
  EXPECT_EQ(listed(api_get_coedges, f4), before);
  // The same call succeeds once nothing is wrong with it, so the failures above left the blank
  // usable.
  ASSERT_TRUE(api_imprint(f4, cc).ok());
  EXPECT_EQ(listed(api_get_coedges, f4), listed(api_get_coedges, f4)) << "one order twice";
  BODY* copy = nullptr;
  ASSERT_TRUE(api_copy_body(f4, copy).ok());
  EXPECT_EQ(listed(api_get_coedges, copy).size(), listed(api_get_coedges, f4).size());
  for (BODY* b : {f4, cc, copy}) api_del_entity(b);
}

TEST_F(ImprintTest, OnTheCylinderTheHoleLeftByAnUnhookedDiscIsNoOuterLoopAlsoOnLimitedCopies) {
  BODY* y = sheet_from(cylinder_Y());
  BODY* small = lifted_on(cylinder_Y(), circle2(par_pos(0.5, kPi), 0.2));
  ASSERT_TRUE(api_imprint(y, small).ok());
  ASSERT_EQ(faces(y).size(), 2u);
  FACE* disc = nullptr;
  for (FACE* f : faces(y))
    if (!f->loop()->next()) disc = f;
  ASSERT_NE(disc, nullptr);
  BODY* out = nullptr;
  ASSERT_TRUE(api_unhook_face(disc, out).ok());
  api_del_entity(out);
  FACE* holed = faces(y)[0];
  for (LOOP* l = holed->loop(); l; l = l->next()) {
    const bool outer = l == holed->loop();
    int external = -1;
    ASSERT_TRUE(api_loop_external(l, external).ok());
    EXPECT_EQ(external, outer ? 1 : 0);
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(l, copy).ok());
    auto* loopCopy = static_cast<LOOP*>(copy);
    // Cuts the copy's surface down to one period in v. The loop must get the same answer on the
    // limited surface as on the full one.
    loopCopy->face()->geometry()->equation_for_update().limit(par_box(interval(0, 1), interval(0, 2 * kPi)));
    ASSERT_TRUE(api_loop_external(loopCopy, external).ok());
    EXPECT_EQ(external, outer ? 1 : 0);
    api_del_entity(loopCopy);
  }
  // The original surface is still periodic, so limiting the copies did not reach it.
  EXPECT_NE(holed->geometry()->equation().param_period_v(), 0.0);
  api_del_entity(y);
  api_del_entity(small);
}

TEST_F(ImprintTest, ACircleAroundTheCylinderCutsItIntoTwoBandsAtItsSeam) {
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "starting opposite the seam" : "starting on the seam");
    BODY* y = sheet_from(cylinder_Y());
    BODY* ring = wire_from(bs3_fixtures::circle(position(0, 0, 1.5), 2));
    // Turns the circle by 180 degrees about z, which moves its start to the opposite side of the
    // cylinder without changing its shape.
    if (turned)
      api_apply_transf(ring, restore_transf(matrix(vector(-1, 0, 0), vector(0, -1, 0), vector(0, 0, 1)), vector(), 1.0,
                                            TRUE, FALSE, FALSE));
    ASSERT_TRUE(api_imprint(y, ring).ok());
    expect_sound(y);
    expect_forward_on_left(y);
    ASSERT_EQ(faces(y).size(), 2u);
    // Each band is half of the 1 by 2 * pi parameter rectangle, so its area is pi.
    for (FACE* f : faces(y)) EXPECT_NEAR(loop_signed_area(f->loop()), kPi, 1e-6);
    FACE* low = faces(y)[0];
    FACE* high = faces(y)[1];
    // Which band is listed first is not prescribed, so the two are swapped if needed before the
    // checks.
    if (classify_face_point(low, par_pos(0.25, 1)) != face_point_class::inside) std::swap(low, high);
    EXPECT_EQ(classify_face_point(low, par_pos(0.25, 1)), face_point_class::inside);
    EXPECT_EQ(classify_face_point(high, par_pos(0.75, 5)), face_point_class::inside);
    EXPECT_EQ(classify_face_point(low, par_pos(0.75, 5)), face_point_class::outside);
    api_del_entity(y);
    api_del_entity(ring);
  }
}

// The senses of the listed coedges and the loop counts of the listed
// faces: what a body's listing looks like apart from addresses.
std::vector<int> listing_shape(BODY* b) {
  std::vector<int> shape;
  for (ENTITY* c : listed(api_get_coedges, b)) shape.push_back(static_cast<COEDGE*>(c)->sense() == FORWARD ? 1 : 2);
  for (ENTITY* f : listed(api_get_faces, b)) {
    int loops = 0;
    for (LOOP* l = static_cast<FACE*>(f)->loop(); l; l = l->next()) ++loops;
    // The factor 10 keeps loop counts apart from the senses 1 and 2. A square with one circle
    // imprinted gives six senses, then a 10 and a 20 in face order.
    shape.push_back(10 * loops);
  }
  return shape;
}

TEST_F(ImprintTest, ListingsKeepOneOrderAfterEachOperationAndOnCopies) {
  BODY* body = marked_f4();
  BODY* cc = circle_Cc();
  // Stands at u = 0.1, clear of the circle that begins at u = 0.3, so it adds a slit to the holed
  // face.
  BODY* lx = lifted_on_f4(segment2(par_pos(0.1, 0.1), par_pos(0.1, 0.9)));
  // Lists the body twice and compares addresses, then compares a copy by shape, because the copy's
  // entities have other addresses.
  const auto check = [&](const char* step) {
    EXPECT_EQ(listed(api_get_coedges, body), listed(api_get_coedges, body)) << step;
    EXPECT_EQ(listed(api_get_faces, body), listed(api_get_faces, body)) << step;
    BODY* copy = nullptr;
    ASSERT_TRUE(api_copy_body(body, copy).ok());
    EXPECT_EQ(listing_shape(copy), listing_shape(body)) << step;
    api_del_entity(copy);
  };
  ASSERT_TRUE(api_imprint(body, cc).ok());
  check("imprint");
  ASSERT_TRUE(api_imprint(body, lx).ok());
  check("second imprint");
  FACE* first = faces(body)[0];
  ASSERT_TRUE(api_reverse_face(first).ok());
  check("reverse");
  ASSERT_TRUE(api_clean_body(body).ok());
  check("clean");
  BODY* out = nullptr;
  ASSERT_TRUE(api_unhook_face(faces(body).back(), out).ok());
  check("unhook");
  // Gives the unhooked face back to body, which is why out is missing from the clean-up below.
  ASSERT_TRUE(api_combine_body(out, body).ok());
  check("combine");
  BODY* converted = nullptr;
  ASSERT_TRUE(api_convert_to_spline(body, converted).ok());
  EXPECT_EQ(listing_shape(converted), listing_shape(body));
  for (BODY* b : {body, cc, lx, converted}) api_del_entity(b);
}

}  // namespace
