/*
 * Checks the one-face sheet bodies that api_make_spline builds from spline surfaces, and the same
 * topology put together by hand. walk follows a body down through lump, shell and face to its
 * single loop, tests geometry and links at each coedge, and returns a WalkSummary that tests
 * compare with the expected layout. Further tests cover the pcurves and seam edges, the body's
 * independence from the spline it was made from, failed calls, copying and moving, and the shared
 * use of a PCURVE. Bodies are deleted by the test that made them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "kernel/spline.h"
#include "kernel/testing.h"
#include "platform/kernel/surface_fixtures.h"
#include "platform/kernel/topology_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace surface_fixtures;
using namespace topology_fixtures;

class SheetBodyTest : public KernelEntityTest {};

// The surface with u and v exchanged, marks exchanged with them.
bs3_surface swapped_uv(bs3_surface s) {
  int dim, fu, fv, pu, pv, nu, nv, du, nku, dv, nkv;
  logical ru, rv;
  position* pts;
  double *wts, *ku, *kv;
  bs3_surface_to_array(s, dim, ru, rv, fu, fv, pu, pv, nu, nv, pts, wts, du, nku, ku, dv, nkv, kv);
  std::vector<position> tp;
  std::vector<double> tw;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      // Poles are stored with v running fastest, and the loops write them with u fastest, which is
      // v-fastest order for the exchanged surface. With nu = 3 and nv = 2, pole (1, 0) moves from
      // index 2 to index 1.
      tp.push_back(pts[i * nv + j]);
      if (wts) tw.push_back(wts[i * nv + j]);
    }
  bs3_surface out =
      bs3_surface_from_ctrlpts(dv, rv, fv, pv, nv, du, ru, fu, pu, nu, tp.data(), wts ? tw.data() : nullptr, resfit,
                               nkv, kv, nku, ku, bs3_surface_knottol());
  for (void* p : {static_cast<void*>(pts), static_cast<void*>(wts), static_cast<void*>(ku), static_cast<void*>(kv)})
    acis_discard(p);
  return out;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; callers have to
// cope with a null body after a failure.
BODY* sheet_of(bs3_surface s) {
  spline sp(s);
  BODY* body = nullptr;
  EXPECT_TRUE(api_make_spline(sp, body).ok());
  return body;
}

// senses holds one letter, F or R, per coedge in loop order. partnered counts coedges and not
// pairs, so a sheet with one seam gives 2.
struct WalkSummary {
  std::string senses;
  int edges = 0;
  int vertices = 0;
  int partnered = 0;
};

position vertex_at(VERTEX* v) { return v->geometry()->coords(); }

// The vertices a coedge runs between, in its own direction.
VERTEX* start_of(COEDGE* c) { return c->sense() == FORWARD ? c->edge()->start() : c->edge()->end(); }
VERTEX* end_of(COEDGE* c) { return c->sense() == FORWARD ? c->edge()->end() : c->edge()->start(); }

// Reads the sheet as its readers do and checks every orientation rule:
// loops close along next, each stored pcurve (reversed when the coedge is
// REVERSED xor its index is −1 xor the pcurve is reversed) and each edge
// curve (reversed by the coedge's sense) run from the coedge's start
// vertex to its end, partners are symmetric, the (u, v) loop area is
// positive and REVERSED seam coedges lie on the high side.
WalkSummary walk(BODY* body) {
  WalkSummary out;
  FACE* face = body->lump()->shell()->first_face();
  EXPECT_EQ(face->next(), nullptr);
  EXPECT_EQ(face->shell(), body->lump()->shell());
  auto const& surf = face->geometry()->equation();
  EXPECT_TRUE(is_spline(&surf));
  const par_box range = surf.param_range();
  const double tol = resabs;
  LOOP* loop = face->loop();
  EXPECT_EQ(loop->face(), face);
  EXPECT_EQ(loop->next(), nullptr);
  // The flat listing is compared with the ring entry by entry below, so both the members and their
  // order have to agree.
  const std::vector<ENTITY*> order = listed(api_get_coedges, body);
  std::vector<COEDGE*> ring = loop->coedges();
  EXPECT_EQ(ring.size(), order.size());
  double area = 0.0;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    COEDGE* c = ring[k];
    EXPECT_EQ(c, order[k]) << "api_get_coedges lists the walk";
    EXPECT_EQ(c->loop(), loop);
    EXPECT_EQ(c->owner(), loop);
    EXPECT_EQ(c->next()->previous(), c);
    EXPECT_EQ(end_of(c), start_of(c->next())) << "the loop closes along next";
    out.senses += c->sense() == FORWARD ? 'F' : 'R';
    if (c->partner()) {
      ++out.partnered;
      EXPECT_EQ(c->partner()->partner(), c);
      EXPECT_EQ(c->partner()->edge(), c->edge());
    }
    PCURVE* pc = c->geometry();
    EXPECT_EQ(pc->owner(), c);
    pcurve const& p = pc->equation();
    const interval r = p.param_range();
    // Two reversals cancel: a REVERSED coedge whose PCURVE has index -1 is read from start to end,
    // while a REVERSED one with index 1 is read backwards.
    const bool flip = (c->sense() == REVERSED) != (pc->index() == -1);
    par_pos uv0, uv1;
    p.eval(flip ? r.end_pt() : r.start_pt(), uv0);
    p.eval(flip ? r.start_pt() : r.end_pt(), uv1);
    EXPECT_LT(dist(surf.eval_position(uv0), vertex_at(start_of(c))), tol);
    EXPECT_LT(dist(surf.eval_position(uv1), vertex_at(end_of(c))), tol);
    // Both ends have to lie on the border of the parameter range, since the loop is the outline of
    // the whole surface.
    for (par_pos const& q : {uv0, uv1}) {
      const bool onSide =
          std::abs(q.u - range.u_range().start_pt()) < tol || std::abs(q.u - range.u_range().end_pt()) < tol ||
          std::abs(q.v - range.v_range().start_pt()) < tol || std::abs(q.v - range.v_range().end_pt()) < tol;
      EXPECT_TRUE(onSide);
    }
    // Shoelace sum over the ends of the sides, which gives twice the enclosed area: the unit
    // square adds 0 + 1 + 1 + 0 = 2. The check after the loop uses its sign alone.
    area += uv0.u * uv1.v - uv1.u * uv0.v;
    if (c->partner() && c->sense() == REVERSED) {
      // Both ends must be at the high value of the same parameter; one end there is not enough,
      // because a side crossing the range also touches it.
      const bool high =
          std::abs(uv0.u - range.u_range().end_pt()) < tol && std::abs(uv1.u - range.u_range().end_pt()) < tol;
      const bool highV =
          std::abs(uv0.v - range.v_range().end_pt()) < tol && std::abs(uv1.v - range.v_range().end_pt()) < tol;
      EXPECT_TRUE(high || highV) << "a REVERSED seam coedge lies on the high side";
    }
    EDGE* e = c->edge();
    curve const& ec = e->geometry()->equation();
    // The edge's parameters are swapped for a REVERSED coedge, so t0 is where the coedge starts.
    const double t0 = c->sense() == FORWARD ? e->start_param() : e->end_param();
    const double t1 = c->sense() == FORWARD ? e->end_param() : e->start_param();
    EXPECT_LT(dist(ec.eval_position(t0), vertex_at(start_of(c))), tol);
    EXPECT_LT(dist(ec.eval_position(t1), vertex_at(end_of(c))), tol);
    // The cast to a reference throws if the edge's curve is not an intcurve, so such an edge fails
    // the test here.
    auto const& ic = dynamic_cast<intcurve const&>(ec);
    EXPECT_TRUE(ic.surf1() && is_spline(ic.surf1()));
    EXPECT_NE(ic.pcur1(), nullptr);
  }
  EXPECT_GT(area, 0.0) << "the outer loop runs counter-clockwise in (u, v)";
  // Edges share their end vertices, so the set is what turns edge ends into a vertex count; the
  // two closed edges of the torus give 1.
  std::set<VERTEX*> vertices;
  const std::vector<ENTITY*> edges = listed(api_get_edges, body);
  for (ENTITY* e : edges) {
    vertices.insert(static_cast<EDGE*>(e)->start());
    vertices.insert(static_cast<EDGE*>(e)->end());
  }
  out.edges = static_cast<int>(edges.size());
  out.vertices = static_cast<int>(vertices.size());
  return out;
}

// make returns a new surface on each call, and sheet_of hands it to a spline.
struct LayoutCase {
  const char* name;
  bs3_surface (*make)();
  const char* senses;
  int edges, vertices, partnered;
};

bs3_surface swapped_cylinder() {
  Surface y(cylinder_Y());
  return swapped_uv(*y);
}

bs3_surface full_cylinder() { return cylinder_Y(); }

// Partners share an edge, so edges = letters in senses − partnered / 2: the torus has 4 − 2 = 2
// and the cone 3 − 1 = 2. The cone and the sphere have fewer than four coedges because a side that
// shrinks to a point gets none.
const LayoutCase kLayouts[] = {
    {"open F4", flat_F4, "FFRR", 4, 4, 0},
    {"closed in v Y", full_cylinder, "FFRR", 3, 2, 2},
    {"closed in u Y", swapped_cylinder, "FRRF", 3, 2, 2},
    {"torus", torus_T, "FRRF", 2, 1, 4},
    {"cone", cone_C, "FFR", 2, 2, 2},
    {"sphere", sphere_Sp, "FR", 1, 2, 2},
};

TEST_F(SheetBodyTest, EachSurfaceGetsItsFixedFaceLayout) {
  for (LayoutCase const& c : kLayouts) {
    BODY* body = sheet_of(c.make());
    ASSERT_NE(body, nullptr) << c.name;
    EXPECT_EQ(body->lump()->shell()->first_face()->sense(), FORWARD);
    const WalkSummary w = walk(body);
    EXPECT_EQ(w.senses, c.senses) << c.name;
    EXPECT_EQ(w.edges, c.edges) << c.name;
    EXPECT_EQ(w.vertices, c.vertices) << c.name;
    EXPECT_EQ(w.partnered, c.partnered) << c.name;
    EXPECT_EQ(body->lump()->shell()->first_face()->attrib(), nullptr);
    EXPECT_TRUE(api_del_entity(body).ok());
  }
}

TEST_F(SheetBodyTest, PcurvesAreLinesOfIndexOneOnTheirSides) {
  BODY* body = sheet_of(flat_F4());
  for (ENTITY* e : listed(api_get_coedges, body)) {
    PCURVE* pc = static_cast<COEDGE*>(e)->geometry();
    EXPECT_EQ(pc->index(), 1);
    int dim, degree, n, nk;
    logical rational;
    position* pts;
    double *wts, *knots;
    bs2_curve_to_array(pc->equation().cur(), dim, degree, rational, n, pts, wts, nk, knots);
    EXPECT_EQ(degree, 1);
    EXPECT_EQ(n, 2);
    EDGE* edge = static_cast<COEDGE*>(e)->edge();
    // The comparison is exact, so one parameter value can be used on the edge and on its pcurve
    // without conversion.
    EXPECT_EQ(knots[0], edge->start_param()) << "parametrised like its edge";
    EXPECT_EQ(knots[nk - 1], edge->end_param());
    // bs2_curve_to_array hands over arrays that the caller has to discard.
    acis_discard(pts);
    acis_discard(wts);
    acis_discard(knots);
  }
  EXPECT_TRUE(api_del_entity(body).ok());
}

// A seam edge's pcurve is the line of its first coedge in loop order: on
// v = v0 for a seam in v, on u = u1 for a seam in u.
TEST_F(SheetBodyTest, SeamEdgesCarryTheLineOfTheirFirstCoedge) {
  for (bool swapped : {false, true}) {
    BODY* body = sheet_of(swapped ? swapped_cylinder() : full_cylinder());
    for (ENTITY* e : listed(api_get_edges, body)) {
      EDGE* edge = static_cast<EDGE*>(e);
      // The edges at the open ends have no partner coedge and carry no seam, so they are passed
      // over.
      if (!edge->coedge()->partner()) continue;
      auto const& ic = dynamic_cast<intcurve const&>(edge->geometry()->equation());
      const par_box r = ic.surf1()->param_range();
      const par_pos uv = bs2_curve_position(edge->param_range().mid_pt(), ic.pcur1());
      if (swapped) {
        EXPECT_NEAR(uv.u, r.u_range().end_pt(), 1e-15);
        EXPECT_EQ(edge->coedge()->sense(), REVERSED) << "the u = u1 coedge comes first";
        // The coedge climbs u = u1 from v0 to v1, but it is REVERSED, so the edge descends. Using
        // −v as parameter keeps the range ascending: v in [0, 3] would give [-3, 0].
        EXPECT_NEAR(edge->param_range().end_pt(), -r.v_range().start_pt(), 1e-15) << "over [-v1, -v0]";
      } else {
        EXPECT_NEAR(uv.v, r.v_range().start_pt(), 1e-15);
        EXPECT_EQ(edge->coedge()->sense(), FORWARD);
      }
    }
    EXPECT_TRUE(api_del_entity(body).ok());
  }
}

TEST_F(SheetBodyTest, TheBodyHoldsItsOwnCopyOfTheSpline) {
  auto sp = std::make_unique<spline>(cylinder_Y());
  BODY* body = nullptr;
  ASSERT_TRUE(api_make_spline(*sp, body).ok());
  surface const& held = body->lump()->shell()->first_face()->geometry()->equation();
  EXPECT_NE(&held, sp.get());
  // The spline is destroyed before anything is evaluated, so the surface and the edge curve below
  // have to work from what the body holds itself.
  sp.reset();
  EXPECT_NEAR(std::hypot(held.eval_position(par_pos(0.5, 1.0)).x(), held.eval_position(par_pos(0.5, 1.0)).y()), 2.0,
              1e-12);
  EDGE* e = static_cast<EDGE*>(listed(api_get_edges, body)[0]);
  const position mid = edge_point(e, e->param_range().mid_pt());
  EXPECT_NEAR(std::hypot(mid.x(), mid.y()), 2.0, 1e-12);
  EXPECT_TRUE(api_del_entity(body).ok());
}

TEST_F(SheetBodyTest, AReversedSplineGetsAReversedFace) {
  spline sp(flat_F4());
  sp.set_reversed(TRUE);
  BODY* body = nullptr;
  ASSERT_TRUE(api_make_spline(sp, body).ok());
  EXPECT_EQ(body->lump()->shell()->first_face()->sense(), REVERSED);
  EXPECT_TRUE(api_del_entity(body).ok());
}

TEST_F(SheetBodyTest, FailuresLeaveNoBodyAndNoEntity) {
  spline empty(nullptr);
  BODY earlier;
  // Starts at a real body so that the null check proves the failed call cleared the pointer and
  // did not merely leave it alone.
  BODY* body = &earlier;
  EXPECT_FALSE(api_make_spline(empty, body).ok());
  EXPECT_EQ(body, nullptr);
  spline sp(flat_F4());
  kernel_test::fail_next("api_make_spline");
  EXPECT_EQ(api_make_spline(sp, body).error_number(), KERNEL_INJECTED_FAILURE);
  EXPECT_EQ(body, nullptr);
}

TEST_F(SheetBodyTest, CopyTransformAndDeleteHandleTheSheetWhole) {
  BODY* body = sheet_of(torus_T());
  BODY* copy = nullptr;
  ASSERT_TRUE(api_copy_body(body, copy).ok());
  EXPECT_EQ(walk(copy).senses, "FRRF");
  const transf shift = restore_transf(matrix(), vector(0, 0, 5), 1.0, FALSE, FALSE, FALSE);
  ASSERT_TRUE(api_apply_transf(copy, shift).ok());
  // Walking again after the move compares surface, edge curves and vertices with one another, so a
  // part left behind would be 5 out and fail.
  const WalkSummary moved = walk(copy);
  EXPECT_EQ(moved.edges, 2);
  FACE* face = copy->lump()->shell()->first_face();
  // The difference of 5 at equal (u, v) also shows that moving the copy left the original in
  // place.
  EXPECT_NEAR(face->geometry()->equation().eval_position(par_pos(0.3, 0.4)).z(),
              body->lump()->shell()->first_face()->geometry()->equation().eval_position(par_pos(0.3, 0.4)).z() + 5,
              1e-12);
  ENTITY* owner = nullptr;
  // Starts from a PCURVE, at the bottom of the structure, and expects the owner search to climb to
  // the body.
  ASSERT_TRUE(api_get_owner(face->loop()->start()->geometry(), owner).ok());
  EXPECT_EQ(owner, copy);
  EXPECT_EQ(listed(api_get_faces, copy).size(), 1u);
  EXPECT_EQ(listed(api_get_loops, copy).size(), 1u);
  EXPECT_TRUE(api_del_entity(copy).ok());
  EXPECT_TRUE(api_del_entity(body).ok());
}

// A closed-in-v patch built call by call as a face converter builds one:
// the ring linked with back links, the second seam coedge REVERSED on the
// first one's edge with its curve reversed and its PCURVE negated, the
// vertices set on the edges afterwards.
TEST_F(SheetBodyTest, AHandBuiltSeamPatchFollowsTheOrientationRules) {
  spline sp(cylinder_Y());
  const par_box r = sp.param_range();
  const double u0 = r.u_range().start_pt(), u1 = r.u_range().end_pt();
  const double v0 = r.v_range().start_pt(), v1 = r.v_range().end_pt();
  // The library curves in loop order, each running with its coedge.
  const auto line = [](par_pos a, par_pos b, double t0, double t1) {
    const position pts[2] = {position(a.u, a.v, 0), position(b.u, b.v, 0)};
    // With doubled end knots the degree 1 curve is at a for t0 and at b for t1.
    const double k[4] = {t0, t0, t1, t1};
    return bs2_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, 0.0, 4, k, bs2_curve_knottol());
  };
  // Sides that run against u or v use the negated range, because knots must ascend: the third goes
  // from u1 to u0 while t goes from -u1 to -u0.
  bs2_curve lib[4] = {line({u0, v0}, {u1, v0}, u0, u1), line({u1, v0}, {u1, v1}, v0, v1),
                      line({u1, v1}, {u0, v1}, -u1, -u0), line({u0, v1}, {u0, v0}, -v1, -v0)};
  COEDGE* c[4] = {};
  for (int k = 0; k < 4; ++k) {
    c[k] = new COEDGE(nullptr, FORWARD, k ? c[k - 1] : nullptr, nullptr);
    // The constructor was given the previous coedge, so this adds the forward link; the two calls
    // after the loop close the ring in both directions.
    if (k) c[k - 1]->set_next(c[k], 0, 1);
  }
  c[0]->set_previous(c[3], 0, 1);
  c[3]->set_next(c[0], 0, 1);
  auto* face = new FACE(nullptr, nullptr, new SPLINE(sp), FORWARD);
  auto* loop = new LOOP(c[0], nullptr);
  loop->set_face(face);
  face->set_loop(loop);
  // Must come before the loop below, which finds the seam by asking whether the partner already
  // has an edge: c[0] finds none and makes one, then c[2] takes it over.
  c[0]->set_partner(c[2]);
  for (int k = 0; k < 4; ++k) {
    surface const& s = face->geometry()->equation();
    if (c[k]->partner() && c[k]->partner()->edge()) {
      c[k]->set_edge(c[k]->partner()->edge());
      c[k]->set_sense(REVERSED);
      // The reversed curve runs u0 to u1 like the shared edge. Negating the PCURVE turns it back
      // to the coedge's direction and leaves index -1, the pairing with REVERSED that walk reads
      // without a flip.
      bs2_curve_reverse(lib[k]);
      auto* pc = new PCURVE(pcurve(bs2_curve_copy(lib[k]), 1e-5, s));
      pc->negate();
      c[k]->set_geometry(pc);
      continue;
    }
    c[k]->set_geometry(new PCURVE(pcurve(bs2_curve_copy(lib[k]), 1e-5, s)));
    // Even sides run along u at a fixed v, odd sides along v at a fixed u.
    bs3_curve space = k % 2 == 0 ? bs3_curve_u_param_line(sp.sur(), k == 0 ? v0 : v1)
                                 : bs3_curve_v_param_line(sp.sur(), k == 1 ? u1 : u0);
    // Parameter lines ascend, while this side descends. In practice this is k = 3, since the seam
    // side k = 2 has already left through the continue.
    if (k >= 2) bs3_curve_reverse(space);
    const intcurve ic(new par_int_cur(space, 0.001, s, bs2_curve_copy(lib[k]), 1));
    auto* edge = new EDGE(nullptr, nullptr, new INTCURVE(ic), FORWARD, 9, interval());
    edge->set_coedge(c[k]);
    c[k]->set_edge(edge);
  }
  std::vector<VERTEX*> made;
  // Returns an existing vertex within 1e-6 of p or makes a new one, so edges that meet at a point
  // share it. walk compares vertices by pointer and would report an open loop otherwise.
  const auto vertex_for = [&](position const& p) {
    for (VERTEX* v : made)
      if (dist(vertex_at(v), p) < 1e-6) return v;
    made.push_back(new VERTEX(new APOINT(p)));
    return made.back();
  };
  for (COEDGE* k : c) {
    EDGE* e = k->edge();
    // c[2] shares the edge of c[0], whose vertices are set by then.
    if (e->start()) continue;
    curve const& ec = e->geometry()->equation();
    const interval er = ec.param_range();
    VERTEX* a = vertex_for(ec.eval_position(er.start_pt()));
    VERTEX* b = vertex_for(ec.eval_position(er.end_pt()));
    e->set_start(a);
    e->set_end(b);
    // A vertex keeps the first edge that reaches it; on a closed edge a and b are the same vertex.
    for (VERTEX* v : {a, b})
      if (!v->edge()) v->set_edge(e);
  }
  // The pcurves and edge curves were given copies, so the four originals are still to be deleted
  // here.
  for (bs2_curve& l : lib) bs2_curve_delete(l);
  auto* body = new BODY(new LUMP(new SHELL(face, nullptr, nullptr)));
  const WalkSummary w = walk(body);
  // The last coedge is FORWARD, unlike the FFRR of api_make_spline, because its edge was made to
  // run with it.
  EXPECT_EQ(w.senses, "FFRF");
  EXPECT_EQ(w.edges, 3);
  EXPECT_EQ(c[2]->geometry()->index(), -1);
  BODY* copy = nullptr;
  ASSERT_TRUE(api_copy_body(body, copy).ok());
  EXPECT_EQ(walk(copy).senses, "FFRF");
  EXPECT_TRUE(api_del_entity(copy).ok());
  EXPECT_TRUE(api_del_entity(body).ok());
}

TEST_F(SheetBodyTest, ReplacingAPcurveDeletesItUnlessAnotherCoedgeUsesIt) {
  spline sp(flat_F4());
  bs2_curve l = bs2_curve_u_param_line(sp.sur(), 0.0);
  auto* shared = new PCURVE(pcurve(l, 0.0, sp));
  auto* a = new COEDGE();
  auto* b = new COEDGE();
  a->set_geometry(shared);
  b->set_geometry(shared);
  // Taken while both coedges use the PCURVE, so the counts below show exactly when it goes away.
  const long live = kernel_test::live_entities();
  a->set_geometry(nullptr);
  EXPECT_EQ(kernel_test::live_entities(), live) << "b still uses it";
  // The new PCURVE is built from the shared one before set_geometry drops the last use of it: one
  // more and one fewer leave the count unchanged.
  b->set_geometry(new PCURVE(shared->equation()));
  EXPECT_EQ(kernel_test::live_entities(), live) << "one made, the unused one deleted";
  // Setting or clearing a partner on one coedge has to update the other as well, which keeps the
  // link symmetric.
  a->set_partner(b);
  EXPECT_EQ(b->partner(), a);
  a->set_partner(nullptr);
  EXPECT_EQ(b->partner(), nullptr);
  EXPECT_TRUE(api_del_entity(a).ok());
  EXPECT_TRUE(api_del_entity(b).ok());
}

}  // namespace
