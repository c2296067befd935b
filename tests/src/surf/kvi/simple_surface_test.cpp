// The simple kernel surface: its kernel form, sheet bodies and edge tags,
// net and knot queries, evaluation, inversion, hit test, flow lines and the
// base algorithms over it.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "kernel/api_topology.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/entity.h"
#include "kernel/curve.h"
#include "kernel/spline.h"
#include "kernel/testing.h"
#include "kernel/topology.h"
#include "kvcvcrv.h"
#include "kvutils.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// The pointers still belong to the body, so they are good only until api_del_entity deletes it;
// both callers finish their loops before that.
std::vector<COEDGE*> CoedgesOf(BODY* body) {
  ENTITY_LIST list;
  api_get_coedges(body, list);
  std::vector<COEDGE*> out;
  for (int k = 0; k < list.count(); ++k) out.push_back(static_cast<COEDGE*>(list[k]));
  return out;
}

// 1 when both ends of a coedge's parameter curve lie at u.
bool PcurveAtU(COEDGE const* c, double u) {
  // The coedge must carry a parameter curve, since geometry() is used without a check. Only the
  // two ends are compared, which is enough to tell a seam edge, with the same u at both ends, from
  // an edge that runs in u.
  pcurve const& pc = c->geometry()->equation();
  par_pos a, b;
  pc.eval(pc.param_range().start_pt(), a);
  pc.eval(pc.param_range().end_pt(), b);
  return std::fabs(a.u - u) < 1e-9 && std::fabs(b.u - u) < 1e-9;
}

TEST(SimpleSurface, KernelFormFollowsTheNet) {
  Net kinked = PeriodicUNet();
  // Rows 0 and 7 are the first and last of the eight. Both get the same new points while their
  // neighbours stay, so the ends still meet but the tangent breaks there: closed must read 1 and
  // periodic 0.
  for (int j = 0; j < 4; ++j) {
    kinked.at(0, j) = KvControlVertex(4.0, 0.0, j / 3.0, 1.0);
    kinked.at(7, j) = kinked.at(0, j);
  }
  // periodicU is the flag handed in, while closed and periodic are what the net itself should
  // yield. The pole values are 1 for a collapsed first row or column and 3 when the last row
  // collapses as well.
  struct Case {
    const char* what;
    Net net;
    int periodicU, closed, periodic, poleU, poleV;
  } cases[] = {
      {"periodic flag over an open net", FlatNet(), 1, 0, 0, 0, 0},
      {"equal end rows with a kink", kinked, 0, 1, 0, 0, 0},
      {"equal end rows continuing", PeriodicUNet(), 1, 1, 1, 0, 0},
      {"collapsed first row", CollapsedNet(true), 0, 0, 0, 1, 0},
      {"collapsed first and last rows", CollapsedNet(true, true), 0, 0, 0, 3, 0},
      {"collapsed first column", CollapsedNet(false), 0, 0, 0, 0, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    KvSimpleAcisSurface s = MakeSurface(c.net, c.periodicU);
    ASSERT_EQ(s.isValid(), 1);
    EXPECT_EQ(s.IsPeriodicInU(), c.periodicU);
    // Both flag queries repeat what the caller passed, whatever the net looks like. In the first
    // case they give 1 over an open net, where the two geometric queries below give 0.
    EXPECT_EQ(s.IsClosedInU(), c.periodicU);
    EXPECT_EQ(s.IsGeometricallyClosedInU(), c.closed);
    EXPECT_EQ(s.IsGeometricallyPeriodicInU(), c.periodic);
    EXPECT_EQ(bs3_surface_pole_u(s.AcisCache()), c.poleU);
    EXPECT_EQ(bs3_surface_pole_v(s.AcisCache()), c.poleV);
  }
}

TEST(SimpleSurface, SheetBodyTagsAndWhichEdge) {
  // Counted before a body exists and compared at the end, so a body left behind by a successful,
  // failed or refused call would show up.
  const long entities = kernel_test::live_entities();
  KvSimpleAcisSurface flat = MakeSurface(FlatNet());
  BODY* body = reinterpret_cast<BODY*>(1);
  ASSERT_EQ(flat.CreateAcisSheetBody(body), KvI::kSuccess);
  // A multiset keeps duplicates, so a tag put on two edges fails here, where a plain set would
  // hide it.
  EXPECT_EQ(TagsOf(body), (std::multiset<int>{1, 2, 3, 4}));
  api_del_entity(body);

  KvSurfaceEdgeId id;
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(0.0, 0.5), id), KvI::kSuccess);
  EXPECT_EQ(id.SurfaceEdgeType(), KvSurfaceEdgeId::kUMin);
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(0.0, 0.5)), 0);
  // The int form also answers for points inside the range: 0.95 is 0.05 short of the upper v end
  // and still gives 3. A point outside, such as u = 1.5, gives 4, the counterpart of kNoEdge in
  // the other form.
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(0.5, 0.95)), 3);
  // The id starts with a different edge, so reading kNoEdge afterwards proves that the call wrote
  // it. A point outside the range is an answer and not an error, hence kSuccess.
  id.SetSurfaceEdgeType(KvSurfaceEdgeId::kVMax);
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(1.5, 0.5), id), KvI::kSuccess);
  EXPECT_EQ(id.SurfaceEdgeType(), KvSurfaceEdgeId::kNoEdge);
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(1.5, 0.5)), 4);

  kernel_test::fail_next("api_make_spline");
  // A pointer that is neither null nor real shows that the failing call itself sets the result to
  // null, so a caller is not left holding a stale body.
  body = reinterpret_cast<BODY*>(1);
  EXPECT_EQ(flat.CreateAcisSheetBody(body), KvI::kFailure);
  EXPECT_EQ(body, nullptr);
  // The failure is armed again because the first one was used up. WhichEdge with an id depends on
  // api_make_spline too: the same point that gave kUMin above now gives kFailure, and the id is
  // reset to kNoEdge.
  kernel_test::fail_next("api_make_spline");
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(0.0, 0.5), id), KvI::kFailure);
  EXPECT_EQ(id.SurfaceEdgeType(), KvSurfaceEdgeId::kNoEdge);

  // A default constructed surface has no kernel surface behind it, and must fail in the same way
  // as a kernel error does.
  KvSimpleAcisSurface invalid;
  body = reinterpret_cast<BODY*>(1);
  EXPECT_EQ(invalid.CreateAcisSheetBody(body), KvI::kFailure);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(invalid.WhichEdge(PzGePoint2d(0, 0), id), KvI::kFailure);
  EXPECT_EQ(kernel_test::live_entities(), entities);
}

TEST(SimpleSurface, SeamCoedgesOfAClosedSurface) {
  KvSimpleAcisSurface s = MakeSurface(PeriodicUNet(), 1);
  double u0, u1, v0, v1;
  s.ParameterRange(u0, u1, v0, v1);
  BODY* body = nullptr;
  ASSERT_EQ(s.CreateAcisSheetBody(body), KvI::kSuccess);
  // Counts the matches, because the expectations inside the loop would pass unnoticed if no coedge
  // met either condition.
  int seen = 0;
  for (COEDGE* c : CoedgesOf(body)) {
    // The closed surface has a single seam edge with two coedges of opposite sense. The forward
    // one runs along u0 and takes tag 1, the reversed one along u1 and takes tag 2.
    if (c->sense() == FORWARD && PcurveAtU(c, u0)) {
      EXPECT_EQ(TagOf(c), 1);
      ++seen;
    }
    if (c->sense() == REVERSED && PcurveAtU(c, u1)) {
      EXPECT_EQ(TagOf(c), 2);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 2);
  api_del_entity(body);

  // A body whose u-min seam coedge is used reversed: it is retagged and its
  // parameter curve moved to u-max.
  BODY* hand = nullptr;
  {
    // The body is built over a copy, which keeps the surface's own cache out of it. Calling
    // api_make_spline directly leaves the tagging to SetEdgeIds below.
    bs3_surface copy = nullptr;
    s.GetCopyOfAcisBS3Surface(copy);
    ASSERT_TRUE(api_make_spline(spline(copy), hand).ok());
  }
  COEDGE* low = nullptr;
  for (COEDGE* c : CoedgesOf(hand))
    if (c->sense() == FORWARD && PcurveAtU(c, u0)) low = c;
  ASSERT_NE(low, nullptr);
  // Only the sense changes here; the parameter curve still lies at u0. SetEdgeIds settles the
  // conflict in favour of the sense, so the coedge ends up with tag 2 at u1.
  low->set_sense(REVERSED);
  s.SetEdgeIds(hand);
  EXPECT_EQ(TagOf(low), 2);
  EXPECT_TRUE(PcurveAtU(low, u1));
  api_del_entity(hand);
}

TEST(SimpleSurface, CopiesAreIndependent) {
  // Held by pointer so that the source can be destroyed before the copies are read. A copy sharing
  // its cache would then be reading freed memory.
  auto source = std::make_unique<KvSimpleAcisSurface>(MakeSurface(FlatNet()));
  std::unique_ptr<KvObject> copy(source->Copy());
  KvSimpleAcisSurface assigned;
  assigned = *source;
  auto* c = KvSimpleAcisSurface::Cast(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->AcisCache(), source->AcisCache());
  EXPECT_NE(assigned.AcisCache(), source->AcisCache());
  source.reset();
  EXPECT_EQ(c->isValid(), 1);
  ExpectVertex(c->ControlVertex(3, 3), KvControlVertex(1, 1, 0, 1));
  ExpectVertex(assigned.ControlVertex(3, 3), KvControlVertex(1, 1, 0, 1));
  std::unique_ptr<KvObject> made(KvI::Factory(KvI::kTypeSimpleAcisSurface));
  ASSERT_NE(KvSimpleAcisSurface::Cast(made.get()), nullptr);
  // The factory gives an object of the right type but without a net, so it stays invalid until it
  // is filled.
  EXPECT_EQ(KvSimpleAcisSurface::Cast(made.get())->isValid(), 0);
}

TEST(SimpleSurface, NetAndKnotQueries) {
  KvSimpleAcisSurface p = MakeSurface(PeriodicUNet(), 1);
  // The full net has eight rows in u, and the user net leaves out the first and the last. User row
  // i is therefore full row i + 1: row 0 is full row 1, and row 5 is full row 6.
  EXPECT_EQ(p.NumberOfCVInU(), 6);
  EXPECT_EQ(p.AllNumberOfCVInU(), 8);
  EXPECT_EQ(p.NumberOfCVInV(), 4);
  for (int j = 0; j < 4; ++j) ExpectVertex(p.ControlVertex(0, j), p.AllControlVertex(1, j));
  int nu = 0, nv = 0;
  Tab<KvControlVertex> user;
  p.ControlVertices(nu, nv, user);
  EXPECT_EQ(nu * nv, user.count());
  // The vertices are stored row by row in u with four per row, so (5, 3) is entry 5 * 4 + 3 = 23,
  // the last of 24.
  ExpectVertex(user[5 * 4 + 3], p.AllControlVertex(6, 3));
  double u = 0, v = 0, au = 0, av = 0;
  EXPECT_EQ(p.ControlVertexParameter(0, 1, u, v), KvI::kSuccess);
  p.AllControlVertexParameter(1, 1, au, av);
  EXPECT_EQ(u, au);
  EXPECT_EQ(v, av);
  EXPECT_EQ(p.OrderInU(), 4);

  // Unchecked indices give neutral values.
  EXPECT_EQ(p.UKnot(-1), 0.0);
  EXPECT_EQ(p.VKnot(99), 0.0);
  // Row 6 exists in the full net but is the first one past the user net, so each accessor has to
  // check against its own count.
  ExpectVertex(p.ControlVertex(6, 0), KvControlVertex());
  ExpectVertex(p.AllControlVertex(0, 4), KvControlVertex());
  EXPECT_EQ(p.ControlVertexParameter(-1, 0, u, v), KvI::kFailure);
  EXPECT_EQ(p.AllControlVertexParameter(8, 0, u, v), KvI::kFailure);

  // Each vector has vertices + degree + 1 knots: 5 + 2 + 1 = 8 in u and 7 + 3 + 1 = 11 in v.
  // Inside the range, 0.5 appears twice and 0.3 three times.
  const std::vector<double> ku = {0, 0, 0, 0.5, 0.5, 1, 1, 1}, kv = {0, 0, 0, 0, 0.3, 0.3, 0.3, 1, 1, 1, 1};
  KvSimpleAcisSurface q = FromKernel(2, 3, 5, 7, Grid(5, 7, [](int i, int j) { return 0.1 * i * j; }), ku, kv);
  ASSERT_EQ(q.isValid(), 1);
  int du, dv, rational, numU, numV, nku, nkv;
  Tab<KvControlVertex> cvs;
  Tab<double> uk, vk;
  q.NurbsSurfaceData(du, dv, rational, numU, numV, cvs, nku, nkv, uk, vk);
  EXPECT_EQ(rational, 0);
  EXPECT_EQ(cvs.count(), 35);
  // The surface is not rational, yet the weights still come back filled in, as 1, so a caller can
  // read them without looking at the flag.
  for (int k = 0; k < cvs.count(); ++k) EXPECT_EQ(cvs[k].Weight(), 1.0);
  EXPECT_EQ(nku, 8);
  EXPECT_EQ(vk.count(), 11);
  Tab<double> unique;
  const double first = 42.0;
  // An entry already in the table shows that the unique knots are appended. 42 stays in front of
  // 0, 0.5 and 1, which makes four entries.
  unique.append(1, &first);
  EXPECT_EQ(q.UniqueUKnots(unique), KvI::kSuccess);
  ASSERT_EQ(unique.count(), 4);
  EXPECT_EQ(unique[0], 42.0);
  EXPECT_EQ(unique[2], 0.5);
  EXPECT_EQ(unique[3], 1.0);
  // Only interior knots count. The end knots appear four times in v and three times in u, yet the
  // answers are 3, from 0.3, and 2, from 0.5. With no interior knot at all the answer is 1.
  EXPECT_EQ(q.HighestKnotMultiplicityInV(), 3);
  EXPECT_EQ(q.HighestKnotMultiplicityInU(), 2);
  EXPECT_EQ(MakeSurface(FlatNet()).HighestKnotMultiplicityInV(), 1);

  KvSimpleAcisSurface invalid;
  EXPECT_EQ(invalid.NumberOfCVInU(), 0);
  EXPECT_EQ(invalid.DegreeInV(), 0);
  EXPECT_EQ(invalid.OrderInU(), 0);
  EXPECT_EQ(invalid.UniqueVKnots(unique), KvI::kFailure);
  EXPECT_EQ(invalid.ParameterRange(u, u, v, v), KvI::kFailure);
}

TEST(SimpleSurface, DerivativesAndNormals) {
  // The collapsed first column makes the whole edge at v0 a single point, so the true u derivative
  // there is zero and gives no direction for a normal.
  KvSimpleAcisSurface c = MakeSurface(CollapsedNet(false));
  double u0, u1, v0, v1;
  c.ParameterRange(u0, u1, v0, v1);
  PzGePoint3d p;
  PzGeVector3d du, dv, duu, dvv, duv;
  ASSERT_EQ(c.Evaluate(0.5, v0, p, du, dv), KvI::kSuccess);
  position raw;
  vector d1[2];
  // The expected value is taken straight from the kernel, a fraction resabs of the v range inside
  // the edge. Evaluate has to take du at that same place in both overloads.
  bs3_surface_eval(par_pos(0.5, v0 + (v1 - v0) * resabs), c.AcisCache(), raw, d1);
  EXPECT_GT(du.length(), 0.0);
  EXPECT_NEAR((du - KvHostVector(d1[0])).length(), 0.0, 1e-12);
  ASSERT_EQ(c.Evaluate(0.5, v0, p, du, dv, duu, dvv, duv), KvI::kSuccess);
  EXPECT_NEAR((du - KvHostVector(d1[0])).length(), 0.0, 1e-12);
  PzGeVector3d n;
  ASSERT_EQ(c.Evaluate(0.5, v0, n), KvI::kSuccess);
  EXPECT_NEAR(n.length(), 1.0, 1e-9);

  // A net symmetric in i and j has du = dv on the diagonal: both are taken a
  // step inside (towards the low ends at the middle).
  Net symmetric{4, 4, {}};
  // Swapping i and j gives the same point, for example (3, 2) for both (1, 2) and (2, 1). The
  // surface is thus symmetric about u = v, where du and dv coincide and their cross product
  // vanishes.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) symmetric.cvs.emplace_back(i + j, i * j, 0.0, 1.0);
  KvSimpleAcisSurface sym = MakeSurface(symmetric);
  ASSERT_EQ(sym.Evaluate(0.5, 0.5, p, du, dv), KvI::kSuccess);
  vector at[2], shiftedV[2], shiftedU[2];
  bs3_surface_eval(par_pos(0.5, 0.5), sym.AcisCache(), raw, at);
  bs3_surface_eval(par_pos(0.5, 0.5 - resabs), sym.AcisCache(), raw, shiftedV);
  bs3_surface_eval(par_pos(0.5 - resabs, 0.5), sym.AcisCache(), raw, shiftedU);
  EXPECT_NEAR((du - KvHostVector(shiftedV[0])).length(), 0.0, 1e-12);
  EXPECT_NEAR((dv - KvHostVector(shiftedU[1])).length(), 0.0, 1e-12);
  // Shows that the shift is large enough to measure. Without it, the two checks above could also
  // pass for derivatives taken at the unshifted point.
  EXPECT_GT((du - KvHostVector(at[0])).length(), 1e-9);

  KvSimpleAcisSurface flat = MakeSurface(FlatNet());
  // Only the value 1 turns the normal round; 2 leaves it as 0 does.
  for (auto [flag, z] : {std::pair{0, 1.0}, {1, -1.0}, {2, 1.0}}) {
    flat.SetReverseNormalFlag(flag);
    ASSERT_EQ(flat.Evaluate(0.3, 0.6, p, n), KvI::kSuccess);
    EXPECT_NEAR(n.z, z, 1e-12) << flag;
    EXPECT_NEAR(p.x, 0.3, 1e-12);
  }
  double x, y, zz;
  EXPECT_EQ(flat.Evaluate(0.25, 0.75, x, y, zz), KvI::kSuccess);
  EXPECT_NEAR(y, 0.75, 1e-12);
  KvSimpleAcisSurface invalid;
  EXPECT_EQ(invalid.Evaluate(0, 0, p, du, dv), KvI::kFailure);
  EXPECT_EQ(invalid.Evaluate(0, 0, n), KvI::kFailure);
}

TEST(SimpleSurface, InversionFootAndHitTest) {
  KvSimpleAcisSurface flat = MakeSurface(FlatNet());
  double u = -1, v = -1;
  PzGePoint3d foot;
  EXPECT_EQ(flat.InVert(PzGePoint3d(0.5, 0.5, 1.0), u, v, foot), KvI::kSuccess);
  EXPECT_NEAR(u, 0.5, 1e-9);
  EXPECT_NEAR(foot.z, 0.0, 1e-12);
  // The point lies beyond the edge at x = 1, so the inversion reports failure but still fills in
  // the nearest point on the sheet.
  EXPECT_EQ(flat.InVert(PzGePoint3d(2.0, 0.5, 0.0), 0.9, 0.5, u, v, foot), KvI::kInversionFailed);
  EXPECT_NEAR(foot.x, 1.0, 1e-9);
  EXPECT_EQ(flat.InVert(PzGePoint3d(0.2, 0.7, 3.0), u, v), KvI::kSuccess);
  EXPECT_NEAR(v, 0.7, 1e-9);

  // Clears the call counts, so the totals below cover the hit tests alone.
  kernel_test::reset();
  const long entities = kernel_test::live_entities();
  PzGePoint3d hit;
  // A line through the sheet is answered by the first ray test.
  EXPECT_EQ(flat.RayHitTest(PzGeRay3d(PzGePoint3d(0.25, 0.75, 5), PzGeVector3d(0, 0, -1)), u, v, hit), KvI::kSuccess);
  EXPECT_NEAR(hit.distanceTo(PzGePoint3d(0.25, 0.75, 0)), 0.0, 1e-9);
  EXPECT_NEAR(u, 0.25, 1e-9);
  EXPECT_NEAR(v, 0.75, 1e-9);
  EXPECT_EQ(kernel_test::calls("raytest_body"), 1);
  // A line far away misses every widened try and the last wide one.
  EXPECT_EQ(flat.RayHitTest(PzGeRay3d(PzGePoint3d(50, 50, 5), PzGeVector3d(0, 0, -1)), u, v, hit), KvI::kNoHit);
  EXPECT_EQ(kernel_test::calls("raytest_body"), 1 + 6);
  // Neither the hit nor the miss may leave temporary entities or query blocks behind.
  EXPECT_EQ(kernel_test::live_entities(), entities);
  EXPECT_EQ(kernel_test::query_block_leaks(), 0);
  // A ray without direction is bad input and gives kFailure, which callers can tell apart from the
  // kNoHit of a proper ray that misses.
  EXPECT_EQ(flat.RayHitTest(PzGeRay3d(PzGePoint3d(0, 0, 1), PzGeVector3d(0, 0, 0)), u, v, hit), KvI::kFailure);
  KvSimpleAcisSurface invalid;
  EXPECT_EQ(invalid.RayHitTest(PzGeRay3d(PzGePoint3d(0, 0, 1), PzGeVector3d(0, 0, -1)), u, v, hit), KvI::kFailure);
}

TEST(SimpleSurface, FlowLines) {
  // A bicubic with u knots 0, 0.5, 1 and a curved v direction.
  Net net{5, 4, {}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) net.cvs.emplace_back(i / 4.0, j / 3.0, 0.3 * i * j - 0.2 * j * j, 1.0);
  KvSimpleAcisSurface s = MakeSurface(net);
  // A value outside the range is moved to the nearest end, -3 to 0 and 7 to 1, while 0.4 is kept.
  // The line then runs in u at that fixed v, with the surface's own u as its parameter.
  for (auto [asked, at] : {std::pair{-3.0, 0.0}, {7.0, 1.0}, {0.4, 0.4}}) {
    KvCVCurve line;
    ASSERT_EQ(s.CreateUFlowLine(asked, line), KvI::kSuccess);
    PzGePoint3d onLine, onSurface;
    line.Evaluate(0.3, onLine);
    s.Evaluate(0.3, at, onSurface);
    EXPECT_NEAR(onLine.distanceTo(onSurface), 0.0, 1e-9) << asked;
  }
  KvCVCurve line, cross;
  ASSERT_EQ(s.CreateUFlowLine(0.4, line, cross), KvI::kSuccess);
  for (double t : {0.0, 1 / 6.0, 1 / 3.0, 0.5, 2 / 3.0, 5 / 6.0, 1.0}) {
    PzGePoint3d p, c;
    PzGeVector3d du, dv;
    s.Evaluate(t, 0.4, p, du, dv);
    cross.Evaluate(t, c);
    // The points of the cross curve are really vectors: at t it holds the v derivative of the
    // surface at (t, 0.4). The samples include the knot at 0.5 and places on both sides of it.
    EXPECT_NEAR(c.distanceTo(PzGePoint3d(dv.x, dv.y, dv.z)), 0.0, 1e-9) << t;
  }
  KvCVCurve vLine, vCross;
  ASSERT_EQ(s.CreateVFlowLine(0.25, vLine, vCross), KvI::kSuccess);
  double length = 0;
  EXPECT_EQ(s.ApproxUFlowLineArcLength(0.0, length), KvI::kSuccess);
  // At v = 0 the vertices have j = 0, so y and z are 0 and x goes from 0 to 1: a straight line of
  // length 1.
  EXPECT_NEAR(length, 1.0, 1e-9);

  KvSimpleAcisSurface plain = FromKernel(3, 3, 4, 4, Grid(4, 4, [](int, int) { return 0.0; }), CubicKnots(4),
                                         CubicKnots(4));
  KvCVCurve rational;
  ASSERT_EQ(plain.CreateVFlowLine(0.5, rational), KvI::kSuccess);
  // The surface was built without weights, but its flow line is still a rational curve, with every
  // weight 1.
  EXPECT_TRUE(bs3_curve_rational(rational.GetBs3Curve()));
  for (int k = 0; k < rational.AllNumberOfCV(); ++k) EXPECT_EQ(rational.AllControlVertex(k).Weight(), 1.0);
  KvSimpleAcisSurface invalid;
  EXPECT_EQ(invalid.CreateUFlowLine(0.5, rational), KvI::kFailure);
  // The failed call leaves the output alone, so the curve made from the plain surface is still
  // there.
  EXPECT_EQ(rational.IsValid(), 1);
}

TEST(SimpleSurface, ArcLengthInversionAndNetArea) {
  const KvControlVertex square[4] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}};
  // Row pointers into the flat array: the first row holds the two vertices at x = 0, the second
  // the two at x = 1. With the knots below this is the bilinear unit square, whose net area is 1.
  KvControlVertex const* rows[2] = {square, square + 2};
  const double k[4] = {0, 0, 1, 1};
  KvSimpleAcisSurface unit(2, 2, rows, 2, 2, 4, 4, k, k, 0, 0);
  EXPECT_NEAR(unit.ControlPolyArea(), 1.0, 1e-12);
  EXPECT_EQ(KvSimpleAcisSurface().ControlPolyArea(), 0.0);

  KvSimpleAcisSurface flat = MakeSurface(FlatNet());
  double u = -1, v = -1;
  EXPECT_EQ(flat.ArcLengthPercentInvert(0.0, 1.0, u, v), KvI::kSuccess);
  EXPECT_NEAR(u, 0.0, 1e-9);
  EXPECT_NEAR(v, 1.0, 1e-9);
  // Fractions outside 0 to 1 are clamped, 1.5 to 1 and -0.2 to 0, and the call still succeeds.
  EXPECT_EQ(flat.ArcLengthPercentInvert(1.5, -0.2, u, v), KvI::kSuccess);
  EXPECT_NEAR(u, 1.0, 1e-9);
  EXPECT_NEAR(v, 0.0, 1e-9);

  // Unevenly spaced u: the parameter of half the length is not 0.5.
  Net uneven = FlatNet();
  // With these x values the point at u = 0.5 is x = (0 + 3 * 0.05 + 3 * 0.1 + 1) / 8, about 0.18.
  // Half the length, x = 0.5, therefore needs a clearly larger u.
  const double xs[4] = {0.0, 0.05, 0.1, 1.0};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) uneven.at(i, j) = KvControlVertex(xs[i], j / 3.0, 0.0, 1.0);
  KvSimpleAcisSurface s = MakeSurface(uneven);
  ASSERT_EQ(s.ArcLengthPercentInvert(0.5, 0.5, u, v), KvI::kSuccess);
  PzGePoint3d p;
  s.Evaluate(u, v, p);
  EXPECT_NEAR(p.x, 0.5, 0.02);
  EXPECT_NEAR(p.y, 0.5, 0.02);
  EXPECT_GT(std::fabs(u - 0.5), 0.05);
}

// The paths pass the vertex at parameter 0: u and v through its column and
// row of the net, the normal path straight across the flat net.
TEST(SimpleSurface, EditPathsRunThroughTheVertex) {
  KvSimpleAcisSurface s = MakeSurface(FlatNet());
  KvCurve *uPath = nullptr, *vPath = nullptr, *normalPath = nullptr;
  ASSERT_EQ(s.ConstrainedControlVertexEditPaths(1, 2, uPath, vPath, normalPath), KvI::kSuccess);
  // The caller owns the three curves that come back.
  const std::unique_ptr<KvCurve> u(uPath), v(vPath), n(normalPath);
  ASSERT_TRUE(u && v && n);
  const PzGePoint3d vertex(1 / 3.0, 2 / 3.0, 0.0);
  for (KvCurve const* path : {u.get(), v.get(), n.get()}) {
    PzGePoint3d p;
    ASSERT_EQ(path->Evaluate(0.0, p), KvI::kSuccess);
    EXPECT_NEAR(p.distanceTo(vertex), 0.0, 1e-9);
  }
  PzGePoint3d first, last;
  // The u path spans the whole net at the vertex's own y of 2/3, from the first row at x = 0 to
  // the last at x = 1.
  u->FirstPoint(first);
  u->LastPoint(last);
  EXPECT_NEAR(first.distanceTo(PzGePoint3d(0.0, 2 / 3.0, 0.0)), 0.0, 1e-9);
  EXPECT_NEAR(last.distanceTo(PzGePoint3d(1.0, 2 / 3.0, 0.0)), 0.0, 1e-9);
  n->FirstPoint(first);
  n->LastPoint(last);
  EXPECT_NEAR(first.x - vertex.x, 0.0, 1e-9);
  EXPECT_NEAR(first.y - vertex.y, 0.0, 1e-9);
  EXPECT_NEAR(last.x - vertex.x, 0.0, 1e-9);
  // The absolute value leaves open which way along the normal the path runs; it only has to have a
  // real length.
  EXPECT_GT(std::fabs(last.z - first.z), 0.1);
}

TEST(SimpleSurface, EditPathsCheckTheUserNet) {
  KvSimpleAcisSurface s = MakeSurface(PeriodicUNet(), 1);
  KvCurve* a = reinterpret_cast<KvCurve*>(1);
  KvCurve* b = a;
  KvCurve* c = a;
  // Row 6 is refused because the user net ends at row 5, although the full net has eight rows. All
  // three outputs must become null, so a caller can delete them without checking the result.
  EXPECT_EQ(s.ConstrainedControlVertexEditPaths(6, 0, a, b, c), KvI::kFailure);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(s.ConstrainedControlVertexEditPaths(5, 3, a, b, c), KvI::kSuccess);
  delete a;
  delete b;
  delete c;
}

}  // namespace
