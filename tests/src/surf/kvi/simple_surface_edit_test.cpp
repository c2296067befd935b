// Control-vertex edits of the simple kernel surface: seams and corners of
// periodic nets, the guards of the process-wide edit, and transformation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "kvlock.h"
#include "kvutils.h"
#include "module_fixture.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// Both the point and the weight have to agree within 1e-12. A NaN in either makes the comparison
// false, so such a vertex is reported as changed.
bool Same(KvControlVertex const& a, KvControlVertex const& b) {
  return a.Point().distanceTo(b.Point()) < 1e-12 && std::fabs(a.Weight() - b.Weight()) < 1e-12;
}

// The full-net indices (row * numV + column) whose vertex changed.
std::vector<int> Changed(std::vector<KvControlVertex> const& before, std::vector<KvControlVertex> const& after) {
  // The loop runs over `before` and reads `after` at the same index, so both lists must come from
  // nets of the same size.
  std::vector<int> out;
  for (std::size_t k = 0; k < before.size(); ++k)
    if (!Same(before[k], after[k])) out.push_back(static_cast<int>(k));
  return out;
}

TEST(SimpleSurfaceEdit, SeamsFollowTheirRows) {
  const KvControlVertex moved(5, 5, 5, 1);
  // A net periodic in U has 8 full rows but shows 6: user row i is full row i + 1, and the full
  // rows 0 and 7 are the seam. The seam depends on the rows next to it, so an edit of user row 0
  // changes the full rows 0, 1 and 7, which are entries 2, 6 and 30 in column 2. User row 3
  // touches no seam and changes only entry 18.
  struct Case {
    const char* what;
    Net net;
    int periodicU, i, j;
    std::vector<int> changed;  // full-net entries
  } cases[] = {
      {"open patch", FlatNet(), 0, 1, 2, {1 * 4 + 2}},
      {"first user row of a periodic net", PeriodicUNet(), 1, 0, 2, {0 * 4 + 2, 1 * 4 + 2, 7 * 4 + 2}},
      {"inner user row of a periodic net", PeriodicUNet(), 1, 3, 2, {4 * 4 + 2}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    KvSimpleAcisSurface s = MakeSurface(c.net, c.periodicU);
    const std::vector<KvControlVertex> before = FullNet(s);
    ASSERT_EQ(s.SetControlVertex(c.i, c.j, moved), KvI::kSuccess);
    const std::vector<KvControlVertex> after = FullNet(s);
    EXPECT_EQ(Changed(before, after), c.changed);
    ExpectVertex(s.ControlVertex(c.i, c.j), moved);
    // Full rows 0 and 7 are the same place on the closed surface. If they differed, the surface
    // would gape at the seam.
    if (c.periodicU && c.i == 0) ExpectVertex(s.AllControlVertex(0, 2), s.AllControlVertex(7, 2));
  }
}

TEST(SimpleSurfaceEdit, CornerOfADoublyPeriodicNet) {
  KvSimpleAcisSurface s = MakeSurface(DoublyPeriodicNet(), 1, 1);
  const KvControlVertex before = s.AllControlVertex(0, 0);
  const KvControlVertex target(s.ControlVertex(0, 0).Point().x + 0.2, s.ControlVertex(0, 0).Point().y,
                               s.ControlVertex(0, 0).Point().z, 1);
  // User vertex (0, 0) is full vertex (1, 1), so this call does not name the corner of the full
  // net. The corner has to follow from its neighbours.
  ASSERT_EQ(s.SetControlVertex(0, 0, target), KvI::kSuccess);
  const KvControlVertex corner = s.AllControlVertex(0, 0);
  EXPECT_FALSE(Same(corner, before));
  // In a net periodic both ways, the four corners of the full net are one point and must stay
  // equal.
  for (auto [i, j] : {std::pair{7, 0}, {0, 7}, {7, 7}}) ExpectVertex(s.AllControlVertex(i, j), corner);
  // The corner is where the lines through the moved seam neighbours meet.
  const KvControlVertex a = s.AllControlVertex(1, 0), b = s.AllControlVertex(6, 0);
  // Vertices a and b lie on either side of the corner in U, c and d in V. The corner must lie on
  // both lines, so it is their intersection, and its weight is worked out from the four weights as
  // well.
  const KvControlVertex c = s.AllControlVertex(0, 1), d = s.AllControlVertex(0, 6);
  PzGePoint3d k;
  double w = 0;
  ASSERT_EQ(TangentLinesIntersection(a.Point(), a.Weight(), b.Point(), b.Weight(), c.Point(), c.Weight(), d.Point(),
                                     d.Weight(), k, w),
            0);
  ExpectVertex(corner, KvControlVertex(k.x, k.y, k.z, w));
}

TEST(SimpleSurfaceEdit, ParallelCornerLinesKeepTheCorners) {
  // Both seam rings in one plane with one orientation: the lines through
  // the corner's neighbours are parallel, and stay so under a move along them.
  Net net{8, 8, {}};
  const std::vector<PzGePoint3d> ring = SeamPolygon(3.0), small = SeamPolygon(1.0);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) net.cvs.emplace_back(ring[i].x + small[j].x, ring[i].y + small[j].y, 0.0, 1.0);
  KvSimpleAcisSurface s = MakeSurface(net, 1, 1);
  const KvControlVertex corner = s.AllControlVertex(0, 0);
  // The lines through the corner's neighbours run along ring[1] - ring[6] and small[1] - small[6],
  // which point the same way. Moving the vertex along that direction leaves them parallel, so they
  // never give a single meeting point.
  const PzGeVector3d along = ring[1] - ring[6];
  const PzGePoint3d target = s.ControlVertex(0, 0).Point() + along * 0.05;
  // The kFailure tells that no new corner could be found, not that nothing happened: the user
  // vertex keeps its new place, as the last check shows, while the four corners stay as they were.
  EXPECT_EQ(s.SetControlVertex(0, 0, KvControlVertex(target.x, target.y, target.z, 1)), KvI::kFailure);
  for (auto [i, j] : {std::pair{0, 0}, {7, 0}, {0, 7}, {7, 7}}) ExpectVertex(s.AllControlVertex(i, j), corner);
  ExpectVertex(s.ControlVertex(0, 0), KvControlVertex(target.x, target.y, target.z, 1));
}

TEST(SimpleSurfaceEdit, EditHoldsTheLockAndQueriesSeeTheOldNet) {
  KvSimpleAcisSurface s = MakeSurface(FlatNet());
  const KvControlVertex old = s.ControlVertex(2, 2);
  // The begin takes the kernel lock and the end releases it. Writes in between are held back, so a
  // query returns the old vertex until EndCVMods puts the new net in place.
  s.BeginCVMods();
  EXPECT_EQ(s.SetControlVertexInner(2, 2, KvControlVertex(9, 9, 9, 1)), KvI::kSuccess);
  ExpectVertex(s.ControlVertex(2, 2), old);
  EXPECT_FALSE(kernel_lock_free_for_another_thread());
  s.EndCVMods();
  EXPECT_TRUE(kernel_lock_free_for_another_thread());
  ExpectVertex(s.ControlVertex(2, 2), KvControlVertex(9, 9, 9, 1));
}

TEST(SimpleSurfaceEdit, GuardsKeepTheLockBalanced) {
  const KvControlVertex moved(2, 3, 4, 1);
  struct Case {
    const char* what;
    std::function<void(KvSimpleAcisSurface& a, KvSimpleAcisSurface& b)> run;
    bool aMoved;
  } cases[] = {
      {"a begin on another surface opens nothing",
       [&](KvSimpleAcisSurface& a, KvSimpleAcisSurface& b) {
         a.BeginCVMods();
         // The open edit belongs to `a`, so this begin gives `b` nothing: its write fails, and its
         // end must not release the lock that `a` still holds.
         b.BeginCVMods();
         EXPECT_EQ(b.SetControlVertexInner(1, 1, moved), KvI::kFailure);
         b.EndCVMods();
         EXPECT_FALSE(kernel_lock_free_for_another_thread());
         EXPECT_EQ(a.SetControlVertexInner(1, 1, moved), KvI::kSuccess);
         a.EndCVMods();
       },
       true},
      {"a write without an edit",
       [&](KvSimpleAcisSurface& a, KvSimpleAcisSurface&) {
         EXPECT_EQ(a.SetControlVertexInner(1, 1, moved), KvI::kFailure);
       },
       false},
      {"an end without an edit", [](KvSimpleAcisSurface& a, KvSimpleAcisSurface&) { a.EndCVMods(); }, false},
      {"an index outside the user net and a bad weight",
       [&](KvSimpleAcisSurface& a, KvSimpleAcisSurface&) {
         // Row 4 lies outside the net and a weight of 0 is refused. Neither failure closes the
         // edit, so the end is still needed to release the lock.
         a.BeginCVMods();
         EXPECT_EQ(a.SetControlVertexInner(4, 0, moved), KvI::kFailure);
         EXPECT_EQ(a.SetControlVertexInner(1, 1, KvControlVertex(1, 1, 1, 0)), KvI::kFailure);
         a.EndCVMods();
       },
       false},
      {"a begin on an invalid surface",
       [&](KvSimpleAcisSurface&, KvSimpleAcisSurface&) {
         KvSimpleAcisSurface invalid;
         // No end follows this begin, so a lock taken here for an invalid surface would stay held.
         invalid.BeginCVMods();
         EXPECT_TRUE(kernel_lock_free_for_another_thread());
         EXPECT_EQ(invalid.SetControlVertex(0, 0, moved), KvI::kFailure);
       },
       false},
      {"a surface deleted mid-edit",
       [&](KvSimpleAcisSurface&, KvSimpleAcisSurface&) {
         auto doomed = std::make_unique<KvSimpleAcisSurface>(MakeSurface(FlatNet()));
         doomed->BeginCVMods();
         // The destructor has to end the edit and release the lock, because no one can call
         // EndCVMods once the surface is gone.
         doomed.reset();
       },
       false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh surfaces for each case keep an edit in one from showing up in the next.
    KvSimpleAcisSurface a = MakeSurface(FlatNet()), b = MakeSurface(FlatNet());
    const std::vector<KvControlVertex> before = FullNet(a);
    c.run(a, b);
    // Whatever the case did, the lock must be free again here, or the following cases would start
    // with it held.
    EXPECT_EQ(KvKernelLockHeld(), 0);
    EXPECT_TRUE(kernel_lock_free_for_another_thread());
    // A successful case writes only vertex (1, 1), and an open net has no seam to follow it, so
    // exactly one entry differs.
    EXPECT_EQ(Changed(before, FullNet(a)).size(), c.aMoved ? 1u : 0u);
    // Both surfaces are built from the same net, so the list taken from `a` serves as the
    // reference for `b` too.
    EXPECT_TRUE(Changed(FullNet(b), before).empty());
  }
}

TEST(SimpleSurfaceEdit, TransformMovesEveryVertex) {
  KvSimpleAcisSurface s = MakeSurface(PeriodicUNet(), 1);
  const std::vector<KvControlVertex> before = FullNet(s);
  PzGeMatrix3d shift;
  shift.setTranslation(PzGeVector3d(1, -2, 3));
  ASSERT_EQ(s.TransformBy(shift), KvI::kSuccess);
  const std::vector<KvControlVertex> after = FullNet(s);
  // The shift acts on the point and leaves the weight alone: (x, y, z, w) becomes (x + 1, y - 2, z
  // + 3, w). The list is the full net, so the seam rows are checked as well.
  for (std::size_t k = 0; k < before.size(); ++k)
    ExpectVertex(after[k], KvControlVertex(before[k].Point().x + 1, before[k].Point().y - 2,
                                           before[k].Point().z + 3, before[k].Weight()));
  EXPECT_EQ(s.IsPeriodicInU(), 1);
  KvSimpleAcisSurface invalid;
  EXPECT_EQ(invalid.TransformBy(shift), KvI::kFailure);
}

}  // namespace
