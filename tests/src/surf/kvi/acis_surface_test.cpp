// The kernel-backed surface over its sheet body, seen through control-vertex
// surfaces: installing bodies and their edge tags, copies, edge lookup, the
// net and flow-line queries, the control-vertex edit, the transform and
// edge mapping.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "kernel/api_topology.h"
#include "kernel/bs3_surface.h"
#include "kernel/entity.h"
#include "kernel/spline.h"
#include "kernel/testing.h"
#include "kernel/topology.h"
#include "kvacisshared.h"
#include "kvcvcrv.h"
#include "kvcvsurf.h"
#include "module_fixture.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// The kernel surface of a net, open and without poles whatever the net.
bs3_surface PlainKernelSurface(Net const& net) {
  std::vector<position> pts;
  std::vector<double> w;
  for (auto const& cv : net.cvs) {
    pts.emplace_back(cv.Point().x, cv.Point().y, cv.Point().z);
    w.push_back(cv.Weight());
  }
  const std::vector<double> ku = CubicKnots(net.numU), kv = CubicKnots(net.numV);
  // Form and pole go in as 0 for both directions, even for nets that close or collapse, so the
  // closure, periodicity and poles that the next test reads back were worked out by SetSheetBody
  // from the geometry.
  return bs3_surface_from_ctrlpts(3, TRUE, 0, 0, net.numU, 3, TRUE, 0, 0, net.numV, pts.data(), w.data(), resfit,
                                  static_cast<int>(ku.size()), ku.data(), static_cast<int>(kv.size()), kv.data(),
                                  bs3_surface_knottol());
}

TEST(AcisSurface, SheetBodyFormsAndTags) {
  KvCVSurface s;
  // A null surface is a valid argument: the call succeeds and leaves the object invalid with no
  // cached surface.
  EXPECT_EQ(s.SetSheetBody(nullptr), KvI::kSuccess);
  EXPECT_EQ(s.isValid(), 0);
  EXPECT_EQ(s.AcisCache(), nullptr);

  Net kinked = PeriodicUNet();
  // Rows 0 and 7 move together, so the surface still closes in u, but the rows beside them stay
  // where they were and the tangent breaks at the seam. That is the case of closed 1 with periodic
  // 0.
  for (int j = 0; j < 4; ++j) {
    kinked.at(0, j) = KvControlVertex(4.0, 0.0, j / 3.0, 1.0);
    kinked.at(7, j) = kinked.at(0, j);
  }
  struct Case {
    const char* what;
    Net net;
    // poleU adds up the ends: 1 for a collapsed first row, and 3 = 1 + 2 when the last row
    // collapses too.
    int poleU, closedU, periodicU;
  } cases[] = {
      {"collapsed first row", CollapsedNet(true), 1, 0, 0},
      {"both end rows collapsed", CollapsedNet(true, true), 3, 0, 0},
      {"continuing rows at the seam", PeriodicUNet(), 0, 1, 1},
      {"a kink at the seam", kinked, 0, 1, 0},
      {"rows apart", FlatNet(), 0, 0, 0},
  };
  for (auto& c : cases) {
    // One object takes all the nets in turn, so a flag left over from an earlier body would show
    // up in a later case; the flat net comes last and must read 0 throughout.
    ASSERT_EQ(s.SetSheetBody(PlainKernelSurface(c.net)), KvI::kSuccess) << c.what;
    KvBs3SurfaceData d(s.AcisCache());
    EXPECT_EQ(d.poleU, c.poleU) << c.what;
    EXPECT_EQ(bs3_surface_closed_u(s.AcisCache()) ? 1 : 0, c.closedU) << c.what;
    EXPECT_EQ(bs3_surface_periodic_u(s.AcisCache()) ? 1 : 0, c.periodicU) << c.what;
  }

  KvCVSurface flat = MakeSurface<KvCVSurface>(FlatNet());
  // A multiset ignores the order in which the edges are visited but keeps repeated tags, so a
  // doubled tag or four zeros still show.
  EXPECT_EQ(TagsOf(flat), (std::multiset<int>{1, 2, 3, 4}));
  // A refused body keeps the old one and its tags, and leaks nothing.
  const long entities = kernel_test::live_entities();
  bs3_surf_def* before = flat.AcisCache();
  // PlainKernelSurface goes straight to the bs3 constructor, so the armed failure is met inside
  // SetSheetBody. The collapsed net makes a wrongly installed body differ from the flat one.
  kernel_test::fail_next("api_make_spline");
  EXPECT_EQ(flat.SetSheetBody(PlainKernelSurface(CollapsedNet(true))), KvI::kFailure);
  EXPECT_EQ(flat.AcisCache(), before);
  EXPECT_EQ(TagsOf(flat), (std::multiset<int>{1, 2, 3, 4}));
  EXPECT_EQ(kernel_test::live_entities(), entities);

  // An adopted body replaces the old one untagged; SetEdgeIds tags it.
  BODY* fresh = nullptr;
  ASSERT_TRUE(api_make_spline(spline(PlainKernelSurface(FlatNet())), fresh).ok());
  // The surface owns the body from here on, so the test never deletes it. The entity count below
  // balances only if adoption frees the previous body.
  flat.AdoptSheetBody(fresh);
  EXPECT_EQ(TagsOf(flat), (std::multiset<int>{0, 0, 0, 0}));
  flat.SetEdgeIds();
  EXPECT_EQ(TagsOf(flat), (std::multiset<int>{1, 2, 3, 4}));
  EXPECT_EQ(kernel_test::live_entities(), entities);  // the old body and its tags are gone

  // The out pointers start as non-null junk, so a null afterwards proves that the failing call
  // wrote it.
  BODY* out = reinterpret_cast<BODY*>(1);
  EXPECT_EQ(s.SetSheetBody(nullptr), KvI::kSuccess);
  KvCVSurface invalid;
  EXPECT_EQ(invalid.CreateAcisSheetBody(out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  bs3_surf_def* copy = reinterpret_cast<bs3_surf_def*>(1);
  EXPECT_EQ(invalid.GetCopyOfAcisBS3Surface(copy), KvI::kFailure);
  EXPECT_EQ(copy, nullptr);
}

TEST(AcisSurface, CopiesAreIndependent) {
  // The source lives on the heap so that it can be destroyed while its copies are still in use.
  auto source = std::make_unique<KvCVSurface>(MakeSurface<KvCVSurface>(FlatNet()));
  std::unique_ptr<KvObject> copy(source->Copy());
  KvCVSurface assigned;
  assigned = *source;
  auto* c = KvCVSurface::Cast(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->AcisCache(), source->AcisCache());
  EXPECT_NE(assigned.AcisCache(), source->AcisCache());
  EXPECT_EQ(TagsOf(*c), (std::multiset<int>{1, 2, 3, 4}));
  // With the source gone, a copy that merely shared its body would now read freed kernel data.
  source.reset();
  EXPECT_EQ(c->isValid(), 1);
  ExpectVertex(c->ControlVertex(3, 3), KvControlVertex(1, 1, 0, 1));
  ExpectVertex(assigned.ControlVertex(3, 3), KvControlVertex(1, 1, 0, 1));
  KvCVSurface empty;
  KvCVSurface fromEmpty(empty);
  EXPECT_EQ(fromEmpty.isValid(), 0);
  // The target held a body of its own; assigning an empty surface has to drop it and not keep the
  // old shape.
  assigned = empty;
  EXPECT_EQ(assigned.isValid(), 0);
}

TEST(AcisSurface, EvaluationAndEdges) {
  KvCVSurface flat = MakeSurface<KvCVSurface>(FlatNet());
  PzGePoint3d p;
  EXPECT_EQ(flat.Evaluate(0.25, 0.5, p), KvI::kSuccess);
  EXPECT_NEAR(p.distanceTo(PzGePoint3d(0.25, 0.5, 0)), 0.0, 1e-12);
  // The range test allows a margin of about resabs: half of it outside on both sides passes, ten
  // times it does not.
  EXPECT_EQ(flat.ParametersAreInRange(PzGePoint2d(1.0 + resabs / 2, -resabs / 2)), 1);
  EXPECT_EQ(flat.ParametersAreInRange(PzGePoint2d(1.0 + 10 * resabs, 0.5)), 0);
  KvSurfaceEdgeId id;
  // The id is preset to a real edge, so kNoEdge below must have been written. A point outside the
  // range is an answer with success, not a failure.
  id.SetSurfaceEdgeType(KvSurfaceEdgeId::kVMax);
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(1.5, 0.5), id), KvI::kSuccess);
  EXPECT_EQ(id.SurfaceEdgeType(), KvSurfaceEdgeId::kNoEdge);
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(0.1, 0.5), id), KvI::kSuccess);
  EXPECT_EQ(id.SurfaceEdgeType(), KvSurfaceEdgeId::kUMin);
  // The form without an id returns a number instead: v = 0.95 lies 0.05 from the upper v edge,
  // closer than to the other three, which gives 3.
  EXPECT_EQ(flat.WhichEdge(PzGePoint2d(0.5, 0.95)), 3);

  // Untagged coedges answer 4 in the int form.
  BODY* fresh = nullptr;
  ASSERT_TRUE(api_make_spline(spline(PlainKernelSurface(FlatNet())), fresh).ok());
  KvCVSurface untagged;
  untagged.AdoptSheetBody(fresh);
  EXPECT_EQ(untagged.WhichEdge(PzGePoint2d(0.1, 0.5)), 4);

  double u = 0, v = 0;
  // The point lies in the plane of the patch but half a unit past its edge; inversion reports this
  // and does not settle for the nearest edge point.
  EXPECT_EQ(flat.InVert(PzGePoint3d(1.5, 0.5, 0), u, v, p), KvI::kInversionFailed);
  PzGeVector3d normal;
  EXPECT_EQ(flat.Evaluate(0.5, 0.5, normal), KvI::kSuccess);
  flat.SetReverseNormalFlag(1);
  PzGeVector3d reversed;
  flat.Evaluate(0.5, 0.5, reversed);
  EXPECT_NEAR((normal + reversed).length(), 0.0, 1e-12);
  // The flat net maps (u, v) to (x, y, 0), so a ray straight down at x = 0.25, y = 0.75 must
  // return those same numbers as parameters.
  EXPECT_EQ(flat.RayHitTest(PzGeRay3d(PzGePoint3d(0.25, 0.75, 5), PzGeVector3d(0, 0, -1)), u, v, p), KvI::kSuccess);
  EXPECT_NEAR(u, 0.25, 1e-9);
  EXPECT_NEAR(v, 0.75, 1e-9);
  EXPECT_EQ(flat.RayHitTest(PzGeRay3d(PzGePoint3d(5, 5, 5), PzGeVector3d(0, 0, 1)), u, v, p), KvI::kNoHit);
  KvCVSurface invalid;
  EXPECT_EQ(invalid.WhichEdge(PzGePoint2d(0, 0), id), KvI::kFailure);
}

TEST(AcisSurface, NetKnotsAndFlowLines) {
  KvCVSurface p = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  // In the periodic direction the public net hides the first and the last full row, so public row
  // i is full row i + 1. Of 8 full rows, public rows 0 to 5 are full rows 1 to 6.
  EXPECT_EQ(p.NumberOfCVInU(), p.AllNumberOfCVInU() - 2);
  for (int j = 0; j < 4; ++j) ExpectVertex(p.ControlVertex(0, j), p.AllControlVertex(1, j));
  EXPECT_EQ(p.OrderInU(), p.DegreeInU() + 1);

  Net five{5, 4, {}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) five.cvs.emplace_back(i / 4.0, j / 3.0, 0.3 * i * j - 0.2 * j * j, 1.0);
  KvCVSurface s = MakeSurface<KvCVSurface>(five);
  Tab<double> knots;
  s.UniqueUKnots(knots);
  // The second call is deliberate: the function appends and does not clear the table, so the three
  // knots 0, 0.5, 1 appear twice and the count is 6.
  s.UniqueUKnots(knots);
  ASSERT_EQ(knots.count(), 6);
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(knots[k], (k % 3) * 0.5);
  EXPECT_EQ(s.HighestKnotMultiplicityInU(), 1);
  // The knot 0.5 is entered twice and gives 2. The end knots repeat four times here and are left
  // out of the answer, otherwise it would be 4.
  KvCVSurface doubled = FromKernel<KvCVSurface>(3, 3, 6, 4, Grid(6, 4, [](int i, int j) { return 0.1 * i * j; }),
                                                {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}, CubicKnots(4));
  EXPECT_EQ(doubled.HighestKnotMultiplicityInU(), 2);

  // A parameter outside the range is clamped to the nearer end: -3 gives the line at v = 0 and 7
  // the line at v = 1.
  for (auto [asked, at] : {std::pair{-3.0, 0.0}, {7.0, 1.0}}) {
    KvCVCurve line;
    ASSERT_EQ(s.CreateUFlowLine(asked, line), KvI::kSuccess);
    PzGePoint3d onLine, onSurface;
    line.Evaluate(0.3, onLine);
    s.Evaluate(0.3, at, onSurface);
    EXPECT_NEAR(onLine.distanceTo(onSurface), 0.0, 1e-9) << asked;
  }
  // The fitted curve passes the surface points at the knots and thirds; over
  // the single span in v it interpolates 4 points.
  KvCVCurve line, fitted;
  ASSERT_EQ(s.CreateUFlowLine(0.4, line, fitted), KvI::kSuccess);
  for (double t : {0.0, 1 / 6.0, 1 / 3.0, 0.5, 2 / 3.0, 5 / 6.0, 1.0}) {
    PzGePoint3d a, b;
    s.Evaluate(t, 0.4, a);
    fitted.Evaluate(t, b);
    EXPECT_NEAR(a.distanceTo(b), 0.0, 1e-9) << t;
  }
  KvCVCurve vLine, vFitted;
  ASSERT_EQ(s.CreateVFlowLine(0.25, vLine, vFitted), KvI::kSuccess);
  // A cubic spline through 4 points has 3 spans, and with simple inner knots that takes 3 + 3 = 6
  // control vertices.
  EXPECT_EQ(vFitted.NumberOfCV(), 6);

  // The patch measures 10 in u and 20 in v, so a length taken along the wrong direction cannot
  // pass for the right one.
  Net wide{4, 4, {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) wide.cvs.emplace_back(10.0 * i / 3, 20.0 * j / 3, 0.0, 1.0);
  KvCVSurface patch = MakeSurface<KvCVSurface>(wide);
  double length = 0;
  EXPECT_EQ(patch.ApproxUFlowLineArcLength(0.5, length), KvI::kSuccess);
  EXPECT_NEAR(length, 10.0, 1e-9);
}

TEST(AcisSurface, ControlVertexEdits) {
  const KvControlVertex moved(0.3, 0.4, 2.0, 1.0);
  {
    KvCVSurface flat = MakeSurface<KvCVSurface>(FlatNet());
    std::vector<KvControlVertex> before = FullNet(flat);
    bs3_surf_def* old = flat.AcisCache();
    EXPECT_EQ(flat.SetControlVertex(1, 2, moved), KvI::kSuccess);
    // The lock is probed from another thread, because the thread that holds it could enter again
    // and notice nothing.
    EXPECT_TRUE(kernel_lock_free_for_another_thread());
    // An edit installs a new kernel surface, so a pointer from AcisCache() must not be kept across
    // SetControlVertex.
    EXPECT_NE(flat.AcisCache(), old);
    // The full net is stored row by row with 4 vertices in v, so vertex (1, 2) sits at 1 * 4 + 2 =
    // 6.
    before[1 * 4 + 2] = moved;
    const std::vector<KvControlVertex> after = FullNet(flat);
    for (std::size_t k = 0; k < after.size(); ++k) ExpectVertex(after[k], before[k]);
    EXPECT_EQ(TagsOf(flat), (std::multiset<int>{1, 2, 3, 4}));
  }
  {
    KvCVSurface p = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
    std::vector<KvControlVertex> before = FullNet(p);
    EXPECT_EQ(p.SetControlVertex(2, 1, moved), KvI::kSuccess);
    // Public row 2 is full row 3, hence index 3 * 4 + 1 = 13. This row is away from the seam, so
    // no other vertex may change.
    before[3 * 4 + 1] = moved;
    const std::vector<KvControlVertex> after = FullNet(p);
    for (std::size_t k = 0; k < after.size(); ++k) ExpectVertex(after[k], before[k]);
    // Public row 0 is full row 1, right beside the seam. The edit has to keep full rows 0 and 7
    // equal, or the surface would come open.
    EXPECT_EQ(p.SetControlVertex(0, 1, moved), KvI::kSuccess);
    ExpectVertex(p.AllControlVertex(0, 1), p.AllControlVertex(7, 1));
    EXPECT_EQ(p.IsGeometricallyClosedInU(), 1);
  }
  {
    KvCVSurface d = MakeSurface<KvCVSurface>(DoublyPeriodicNet(), 1, 1);
    EXPECT_EQ(d.SetControlVertex(0, 0, KvControlVertex(4, 0.5, 0.2, 1)), KvI::kSuccess);
    // With both directions periodic the four corners of the full net are one point, so they must
    // still agree after the edit.
    for (auto [i, j] : {std::pair{7, 0}, {0, 7}, {7, 7}}) ExpectVertex(d.AllControlVertex(i, j), d.AllControlVertex(0, 0));
  }
  // The guards: another surface's edit, writes without an edit, bad indices.
  KvCVSurface a = MakeSurface<KvCVSurface>(FlatNet()), b = MakeSurface<KvCVSurface>(FlatNet());
  a.BeginCVMods();
  // The open edit belongs to a. Beginning one on b does not take it over, so the write through b
  // fails, and ending b leaves the lock with a.
  b.BeginCVMods();
  EXPECT_EQ(b.SetControlVertexInner(1, 1, moved), KvI::kFailure);
  b.EndCVMods();
  EXPECT_FALSE(kernel_lock_free_for_another_thread());
  // Valid indices run from 0 to 3. A refused index does not end the edit, so the next write
  // through a still works.
  EXPECT_EQ(a.SetControlVertexInner(4, 0, moved), KvI::kFailure);
  EXPECT_EQ(a.SetControlVertexInner(1, 1, moved), KvI::kSuccess);
  a.EndCVMods();
  EXPECT_TRUE(kernel_lock_free_for_another_thread());
  ExpectVertex(a.ControlVertex(1, 1), moved);
  // No edit is open any more, so the inner write is refused, and the unmatched EndCVMods leaves
  // the lock free.
  EXPECT_EQ(b.SetControlVertexInner(1, 1, moved), KvI::kFailure);
  b.EndCVMods();
  EXPECT_TRUE(kernel_lock_free_for_another_thread());
  {
    KvCVSurface dying = MakeSurface<KvCVSurface>(FlatNet());
    // The edit is left open on purpose: the destructor has to give back the lock, or other threads
    // would block from here on.
    dying.BeginCVMods();
  }
  EXPECT_TRUE(kernel_lock_free_for_another_thread());
  // The simple surfaces keep an edit record of their own.
  KvSimpleAcisSurface simple = MakeSurface(FlatNet());
  a.BeginCVMods();
  // Unlike b above, this second edit may run inside that of a, and both accept writes until each
  // is ended.
  simple.BeginCVMods();
  EXPECT_EQ(simple.SetControlVertexInner(1, 1, moved), KvI::kSuccess);
  EXPECT_EQ(a.SetControlVertexInner(2, 2, moved), KvI::kSuccess);
  simple.EndCVMods();
  a.EndCVMods();
  EXPECT_TRUE(kernel_lock_free_for_another_thread());
  ExpectVertex(a.ControlVertex(2, 2), moved);
}

TEST(AcisSurface, TransformAndEdgeMapping) {
  KvCVSurface flat = MakeSurface<KvCVSurface>(FlatNet());
  std::vector<KvControlVertex> before = FullNet(flat);
  EXPECT_EQ(flat.TransformBy(PzGeMatrix3d::translation(PzGeVector3d(1, 2, 3))), KvI::kSuccess);
  const std::vector<KvControlVertex> after = FullNet(flat);
  for (std::size_t k = 0; k < after.size(); ++k) {
    const PzGePoint3d p = before[k].Point();
    ExpectVertex(after[k], KvControlVertex(p.x + 1, p.y + 2, p.z + 3, 1));
  }
  KvCVSurface invalid;
  EXPECT_EQ(invalid.TransformBy(PzGeMatrix3d()), KvI::kFailure);

  Net bumped = FlatNet();
  // One raised vertex off the centre takes away the symmetry of the flat square.
  bumped.at(1, 2) = KvControlVertex(1 / 3.0, 2 / 3.0, 0.4, 1);
  KvCVSurface s = MakeSurface<KvCVSurface>(bumped);
  KvCVSurface copy(s);
  KvSurfaceEdgeId uMin, out;
  uMin.SetSurfaceEdgeType(KvSurfaceEdgeId::kUMin);
  // The start value 7 is neither flag value, so the 0 below must have been written.
  int reversed = 7;
  EXPECT_EQ(copy.MapEdgeIdFromOldSurface(uMin, &s, out, reversed), KvI::kSuccess);
  EXPECT_EQ(out.SurfaceEdgeType(), KvSurfaceEdgeId::kUMin);
  EXPECT_EQ(reversed, 0);
  KvCVSurface reversedU(s);
  reversedU.ReverseUDirection();
  EXPECT_EQ(reversedU.MapEdgeIdFromOldSurface(uMin, &s, out, reversed), KvI::kSuccess);
  // Reversing u moves the old lower edge to the upper end of u, while the edge itself still runs
  // along v in the same sense, so reversed stays 0.
  EXPECT_EQ(out.SurfaceEdgeType(), KvSurfaceEdgeId::kUMax);
  EXPECT_EQ(reversed, 0);
  KvCVSurface swapped(s);
  swapped.SwapUVDirection();
  EXPECT_EQ(swapped.MapEdgeIdFromOldSurface(uMin, &s, out, reversed), KvI::kSuccess);
  // After the swap the edge of constant u has become one of constant v, still at the lower end.
  EXPECT_EQ(out.SurfaceEdgeType(), KvSurfaceEdgeId::kVMin);
  KvCVSurface far = MakeSurface<KvCVSurface>(FlatNet());
  far.TransformBy(PzGeMatrix3d::translation(PzGeVector3d(5, 0, 0)));
  // Moved 5 along x, the square shares no edge with the old surface. The failure also resets out,
  // which still held kVMin.
  EXPECT_EQ(far.MapEdgeIdFromOldSurface(uMin, &s, out, reversed), KvI::kFailure);
  EXPECT_EQ(out.SurfaceEdgeType(), KvSurfaceEdgeId::kNoEdge);
}

}  // namespace
