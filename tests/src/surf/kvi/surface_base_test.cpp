// The surface base: material, normal and closure flags, approximations, the
// texture channels it forwards to, the edge identifier and direction flag,
// and the order of the virtual slots.
#include <gtest/gtest.h>

#include <memory>

#include "curve_fixtures.h"
#include "host/host_test_hooks.h"
#include "surface_fixtures.h"

namespace {

using kvtest::FlatNet;
using kvtest::MakeSurface;

TEST(SurfaceBase, NewSurfaceDefaultsAndNormalFlag) {
  KvSimpleAcisSurface s;
  EXPECT_EQ(s.MaterialID(), 1);
  EXPECT_EQ(s.GetSurfApprox(), nullptr);
  EXPECT_EQ(s.GetDispApprox(), nullptr);
  EXPECT_EQ(s.GetCurveApprox(), nullptr);
  EXPECT_EQ(s.NumTextureChannels(), 0);
  for (int flag : {s.ReverseNormal(), s.IsClosedInU(), s.IsClosedInV(), s.IsPeriodicInU(), s.IsPeriodicInV()})
    EXPECT_EQ(flag, 0);
  // FlipNormal gives 0 only when the flag is exactly 1. Any other value tried, 2 and -1 included,
  // counts as not reversed and becomes 1.
  for (auto [before, after] : {std::pair{1, 0}, {0, 1}, {2, 1}, {-1, 1}}) {
    s.SetReverseNormalFlag(before);
    EXPECT_EQ(s.FlipNormal(), KvI::kSuccess);
    EXPECT_EQ(s.ReverseNormal(), after) << before;
  }
  // The setter stores the number as given and does not reduce it to 0 or 1.
  EXPECT_EQ(s.SetReverseNormalFlag(5), KvI::kSuccess);
  EXPECT_EQ(s.ReverseNormal(), 5);
  EXPECT_EQ(KvSurface::Cast(&s), &s);
  EXPECT_EQ(s.Type(), KvI::kTypeSimpleAcisSurface);
  // IsKindOf also accepts the base types, while IsA accepts the object's own type only.
  EXPECT_TRUE(s.IsKindOf(KvI::kTypeSurface) && s.IsKindOf(KvI::kTypeObject) && !s.IsA(KvI::kTypeSurface));
}

TEST(SurfaceBase, ApproximationsCopyAssignAndRelease) {
  // The inner block destroys every surface before the count is compared, so an approximation that
  // is lost or not released shows up as a difference.
  const long blocks = host_test::live_heap_blocks();
  {
    KvSimpleAcisSurface a;
    TessApprox disp;
    disp.u_steps = 7;
    a.SetDispApprox(disp);
    a.SetMaterialID(4);
    KvSimpleAcisSurface copy(a);
    ASSERT_NE(copy.GetDispApprox(), nullptr);
    // Each surface owns its approximations. A shared pointer would be released twice when both
    // surfaces are destroyed.
    EXPECT_NE(copy.GetDispApprox(), a.GetDispApprox());
    EXPECT_EQ(copy.GetDispApprox()->u_steps, 7);
    EXPECT_EQ(copy.GetSurfApprox(), nullptr);
    EXPECT_EQ(copy.GetCurveApprox(), nullptr);
    EXPECT_EQ(copy.MaterialID(), 4);

    KvSimpleAcisSurface none;
    // Now the copy holds two approximations, and assigning a surface that has none must release
    // both and leave null pointers, not keep the old ones.
    copy.SetSurfApprox(disp);
    copy = none;
    EXPECT_EQ(copy.GetDispApprox(), nullptr);
    EXPECT_EQ(copy.GetSurfApprox(), nullptr);
    EXPECT_EQ(copy.MaterialID(), 1);

    TessApprox* held = a.GetDispApprox();
    auto& self = a;
    a = self;
    // The pointer itself must survive self-assignment. Releasing the old approximation before
    // copying would leave nothing to copy from.
    EXPECT_EQ(a.GetDispApprox(), held);
    EXPECT_EQ(a.GetDispApprox()->u_steps, 7);
    a.ClearDispApprox();
    EXPECT_EQ(a.GetDispApprox(), nullptr);
  }
  EXPECT_EQ(host_test::live_heap_blocks(), blocks);
}

TEST(SurfaceBase, UsedTextureChannels) {
  KvSimpleAcisSurface s;
  s.SetTextureCoordinates(4);
  s.SetTextureCoordinates(9);
  s.UnsetTextureCoordinates(4);
  // Channel 4 was made first and sits at position 0, but it has been switched off. Counting only
  // the channels in use, number 0 is channel 9, which sits at position 1 of the full list.
  EXPECT_EQ(s.GetUsedTextureChannel(0), s.TextureChannel(1));
  EXPECT_EQ(s.GetUsedTextureChannel(1), nullptr);
  EXPECT_EQ(s.GetUsedTextureChannel(s.NumTextureChannels()), nullptr);
  EXPECT_EQ(s.TextureChannel(2), nullptr);
  EXPECT_EQ(s.TextureChannel(-1), nullptr);
  // GetTextureChannel looks up by channel number and TextureChannel by position in the list.
  EXPECT_EQ(s.GetTextureChannel(9), s.TextureChannel(1));
}

TEST(TextureChannels, AbsentChannelsReadDefaultsAndAreNotMade) {
  KvTextureChannelSet set;
  // The nines would stay in place if the call left its outputs unwritten. A channel that does not
  // exist reads as 1, 1, 0, 0, 0.
  float m[5] = {9, 9, 9, 9, 9};
  set.TextureMapping(m[0], m[1], m[2], m[3], m[4], 3);
  EXPECT_EQ(std::vector<float>(m, m + 5), (std::vector<float>{1, 1, 0, 0, 0}));
  // Corner k has u = k % 2 and v = k / 2, so u changes fastest.
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    float u = 9, v = 9;
    set.GetTextureVertex(k, u, v, 3);
    EXPECT_EQ(u, corners[k][0]);
    EXPECT_EQ(v, corners[k][1]);
  }
  // Corner 4 does not exist, so the outputs keep the values they came with.
  float u = 7, v = 8;
  set.GetTextureVertex(4, u, v, 3);
  EXPECT_EQ(u, 7);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(set.TextureCoordinates(3), 0);
  EXPECT_EQ(set.TextureSurface(3), nullptr);
  EXPECT_EQ(set.GetMapper(3), nullptr);
  // Writing to an absent channel is ignored and does not create it, which the count of 0 at the
  // end confirms. Setting a texture surface reports the failure, while clearing one succeeds
  // because there is nothing to clear.
  set.UnsetTextureCoordinates(3);
  set.SetTextureMapping(1, 2, 3, 4, 5, 3);
  set.SetTextureVertex(0, 5, 5, 3);
  KvSimpleAcisSurface s;
  EXPECT_EQ(set.SetTextureSurface(s, 3), KvI::kFailure);
  EXPECT_EQ(set.ClearTextureSurface(3), KvI::kSuccess);
  EXPECT_EQ(set.NumTextureChannels(), 0);
}

TEST(TextureChannels, CoordinatesMappingAndMappers) {
  KvSimpleAcisSurface s;
  s.SetTextureCoordinates(3);
  s.SetTextureCoordinates(3);
  EXPECT_EQ(s.NumTextureChannels(), 1);
  float m[5] = {9, 9, 9, 9, 9};
  s.TextureMapping(m[0], m[1], m[2], m[3], m[4], 3);
  // A channel that has been made starts with zeros, unlike the 1, 1, 0, 0, 0 read from an absent
  // one.
  EXPECT_EQ(std::vector<float>(m, m + 5), (std::vector<float>{0, 0, 0, 0, 0}));
  s.UnsetTextureCoordinates(3);
  // Switching the coordinates off keeps the channel in the list, so its position and the number of
  // channels do not change.
  EXPECT_EQ(s.NumTextureChannels(), 1);
  EXPECT_EQ(s.TextureCoordinates(3), 0);

  UVWMapperDesc d;
  d.mapChannel = 5;
  d.tile[0] = 3.0f;
  s.SetMapper(&d, 3);
  ASSERT_NE(s.GetMapper(2), nullptr);
  // Mapper numbers are one higher than channel numbers. Number 3 lands in channel 2, and the
  // stored description is lowered as well, from 5 to 4.
  EXPECT_EQ(s.GetMapper(2)->mapChannel, 4);
  EXPECT_EQ(s.GetMapper(2)->tile[0], 3.0f);
  EXPECT_EQ(s.GetMapper(3), nullptr);
  // Setting a mapper creates the channel but does not switch its coordinates on.
  EXPECT_EQ(s.TextureCoordinates(2), 0);
  EXPECT_EQ(s.NumTextureChannels(), 2);
}

TEST(TextureChannels, OutOfRangeInputsChangeNothing) {
  KvSimpleAcisSurface s;
  s.SetTextureCoordinates(1);
  UVWMapperDesc d;
  s.SetTextureVertex(7, 5, 5, 1);
  s.SetTextureVertex(-1, 5, 5, 1);
  s.SetTextureCoordinates(-1);
  // Channel 100 is refused here, yet mapper number 100 further down is accepted because it means
  // channel 99. In the same way mapper number 0 would mean channel -1 and is ignored.
  s.SetTextureCoordinates(100);
  s.SetMapper(&d, 0);
  s.SetMapper(nullptr, 5);
  EXPECT_EQ(s.NumTextureChannels(), 1);
  for (int k = 0; k < 4; ++k) {
    float u = 0, v = 0;
    s.GetTextureVertex(k, u, v, 1);
    EXPECT_NE(u, 5.0f);
  }
  s.SetMapper(&d, 100);
  EXPECT_NE(s.GetMapper(99), nullptr);
  EXPECT_EQ(s.NumTextureChannels(), 2);
}

TEST(TextureChannels, TextureSurfacesAreOwnedCopies) {
  KvSimpleAcisSurface owner;
  owner.SetTextureCoordinates(0);
  {
    // The texture is destroyed at the end of this block, so what the owner returns afterwards can
    // only be its own copy.
    auto texture = std::make_unique<KvSimpleAcisSurface>(MakeSurface(FlatNet()));
    EXPECT_EQ(owner.SetTextureSurface(*texture, 0), KvI::kSuccess);
    EXPECT_NE(owner.TextureSurface(0), texture.get());
  }
  ASSERT_NE(owner.TextureSurface(0), nullptr);
  EXPECT_EQ(owner.TextureSurface(0)->isValid(), 1);
  // Its own surface again, and a second one: the first copy goes.
  EXPECT_EQ(owner.SetTextureSurface(*owner.TextureSurface(0), 0), KvI::kSuccess);
  // The surface passed in was the very one being replaced, so it has to be copied before the old
  // one is released.
  EXPECT_EQ(owner.TextureSurface(0)->isValid(), 1);
  KvSimpleAcisSurface other = MakeSurface(FlatNet());
  owner.SetTextureSurface(other, 0);
  EXPECT_EQ(owner.ClearTextureSurface(0), KvI::kSuccess);
  EXPECT_EQ(owner.TextureSurface(0), nullptr);
}

TEST(TextureChannels, CopiesAndAssignments) {
  KvTextureChannelSet set;
  // Channel 7 is made before channel 2 to show that the list, and a copy of it, keeps the order of
  // creation and is not sorted by number.
  set.SetTextureCoordinates(7);
  set.SetTextureCoordinates(2);
  set.SetTextureMapping(1, 2, 3, 4, 5, 2);
  UVWMapperDesc d;
  set.SetMapper(&d, 7);
  KvSimpleAcisSurface texture = MakeSurface(FlatNet());
  set.SetTextureSurface(texture, 2);

  KvTextureChannelSet copy(set);
  ASSERT_EQ(copy.NumTextureChannels(), 2);
  EXPECT_EQ(copy.TextureChannel(0)->GetChannel(), 7);
  EXPECT_EQ(copy.TextureChannel(1)->GetChannel(), 2);
  EXPECT_EQ(copy.GetMapper(7), nullptr);
  EXPECT_NE(copy.TextureSurface(2), set.TextureSurface(2));
  EXPECT_NE(copy.TextureSurface(2), nullptr);
  auto& self = copy;
  copy = self;
  EXPECT_EQ(copy.NumTextureChannels(), 2);

  KvTextureChannel target(40);
  target = *set.GetTextureChannel(2);
  // Assignment takes over the contents of the other channel but not its number: 40 stays, while
  // the mapping and the texture surface arrive.
  EXPECT_EQ(target.GetChannel(), 40);
  float m[5];
  target.TextureMapping(m[0], m[1], m[2], m[3], m[4]);
  EXPECT_EQ(m[4], 5.0f);
  target = target;
  // The channel owns its texture surface, so self-assignment must not release it.
  EXPECT_NE(target.TextureSurface(), nullptr);
}

TEST(SurfaceEdgeId, ValuesCopiesStorageAndCasts) {
  KvSurfaceEdgeId id;
  EXPECT_EQ(id.SurfaceEdgeType(), KvSurfaceEdgeId::kNoEdge);
  id.SetSurfaceEdgeType(KvSurfaceEdgeId::kVMin);
  std::unique_ptr<KvObject> copy(id.Copy());
  EXPECT_EQ(KvSurfaceEdgeId::Cast(copy.get())->SurfaceEdgeType(), KvSurfaceEdgeId::kVMin);
  KvDirectionFlag flag;
  EXPECT_EQ(flag.DirectionValue(), KvDirectionFlag::kUndecided);
  EXPECT_EQ(KvSurfaceEdgeId::Cast(&flag), nullptr);
  EXPECT_EQ(KvDirectionFlag::Cast(&id), nullptr);

  // The direction is stored as a plain number and comes back unchanged, for 77 just as for 3.
  for (int value : {3, 77}) {
    host_test::MemorySave save;
    KvDirectionFlag f;
    f.SetDirectionValue(static_cast<KvDirectionFlag::Direction>(value));
    ASSERT_EQ(f.Save(&save), IO_OK);
    host_test::MemoryLoad load(save.bytes());
    KvDirectionFlag back;
    EXPECT_EQ(back.Load(&load), IO_OK);
    EXPECT_EQ(back.DirectionValue(), value);
  }
  host_test::MemorySave save;
  id.Save(&save);
  {
    host_test::MemoryLoad load(save.bytes());
    // An unexpected chunk makes Load fail. The object must keep its kUMax and not take the saved
    // kVMin.
    load.inject_chunk_id(1001);
    KvSurfaceEdgeId back;
    back.SetSurfaceEdgeType(KvSurfaceEdgeId::kUMax);
    EXPECT_EQ(back.Load(&load), IO_ERROR);
    EXPECT_EQ(back.SurfaceEdgeType(), KvSurfaceEdgeId::kUMax);
  }
  host_test::MemoryLoad shortLoad(save.bytes());
  // With the last byte missing the read breaks off partway. Load may return any error here, but it
  // must not change the value it already holds.
  shortLoad.cut_at(save.bytes().size() - 1);
  KvSurfaceEdgeId back;
  back.SetSurfaceEdgeType(KvSurfaceEdgeId::kUMax);
  EXPECT_NE(back.Load(&shortLoad), IO_OK);
  EXPECT_EQ(back.SurfaceEdgeType(), KvSurfaceEdgeId::kUMax);
}

TEST(SurfaceBase, VirtualSlotsFollowTheHostOrder) {
#if !defined(__GXX_ABI_VERSION)
  // The slot number is read out of a pointer to a virtual member function, which holds the table
  // offset in this ABI; others encode it differently.
  GTEST_SKIP() << "slot numbers are read in the Itanium ABI only";
#else
  using kvtest::VirtualSlot;
  using S = KvSurface;
  using Code = KvI::errCode;
  using P = PzGePoint3d;
  using V = PzGeVector3d;
  // The destructor takes two entries, so Copy is entry 5.
  const std::ptrdiff_t slots[] = {
      VirtualSlot(&S::IsA),
      VirtualSlot(&S::IsKindOf),
      VirtualSlot(&S::Type),
      VirtualSlot(&S::Copy),
      VirtualSlot(&S::NurbsSurfaceData),
      VirtualSlot(&S::NumberOfCVInU),
      VirtualSlot(&S::NumberOfCVInV),
      VirtualSlot(&S::ControlVertices),
      VirtualSlot(&S::ControlVertex),
      VirtualSlot(&S::ControlVertexParameter),
      VirtualSlot(&S::AllNumberOfCVInU),
      VirtualSlot(&S::AllNumberOfCVInV),
      VirtualSlot(&S::AllControlVertex),
      VirtualSlot(&S::AllControlVertexParameter),
      VirtualSlot(&S::DegreeInU),
      VirtualSlot(&S::DegreeInV),
      VirtualSlot(&S::OrderInU),
      VirtualSlot(&S::OrderInV),
      VirtualSlot(&S::NumOfKnotsInU),
      VirtualSlot(&S::NumOfKnotsInV),
      VirtualSlot(&S::UKnot),
      VirtualSlot(&S::VKnot),
      VirtualSlot(&S::UniqueUKnots),
      VirtualSlot(&S::UniqueVKnots),
      VirtualSlot(static_cast<Code (S::*)(double, KvCVCurve&, KvCVCurve&)>(&S::CreateUFlowLine)),
      VirtualSlot(static_cast<Code (S::*)(double, KvCVCurve&)>(&S::CreateUFlowLine)),
      VirtualSlot(static_cast<Code (S::*)(double, KvCVCurve&, KvCVCurve&)>(&S::CreateVFlowLine)),
      VirtualSlot(static_cast<Code (S::*)(double, KvCVCurve&)>(&S::CreateVFlowLine)),
      VirtualSlot(&S::ApproxUFlowLineArcLength),
      VirtualSlot(&S::ApproxVFlowLineArcLength),
      VirtualSlot(&S::isValid),
      VirtualSlot(&S::HighestKnotMultiplicityInU),
      VirtualSlot(&S::HighestKnotMultiplicityInV),
      VirtualSlot(&S::ParameterRange),
      VirtualSlot(&S::ParametersAreInRange),
      VirtualSlot(static_cast<Code (S::*)(PzGePoint2d const&, KvSurfaceEdgeId&)>(&S::WhichEdge)),
      VirtualSlot(static_cast<int (S::*)(PzGePoint2d const&) const>(&S::WhichEdge)),
      VirtualSlot(&S::MapEdgeIdFromOldSurface),
      VirtualSlot(&S::IsGeometricallyClosedInU),
      VirtualSlot(&S::IsGeometricallyClosedInV),
      VirtualSlot(&S::IsGeometricallyPeriodicInU),
      VirtualSlot(&S::IsGeometricallyPeriodicInV),
      VirtualSlot(static_cast<Code (S::*)(double, double, double&, double&, double&)>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(double, double, P&, V&, V&, V&, V&, V&)>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(double, double, P&, V&, V&)>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(double, double, V&)>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(double, double, P&, V&)>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(double, double, P&)>(&S::Evaluate)),
      VirtualSlot(static_cast<Code (S::*)(P const&, double, double, double&, double&)>(&S::InVert)),
      VirtualSlot(static_cast<Code (S::*)(P const&, double&, double&)>(&S::InVert)),
      VirtualSlot(static_cast<Code (S::*)(P const&, double, double, double&, double&, P&)>(&S::InVert)),
      VirtualSlot(static_cast<Code (S::*)(P const&, double&, double&, P&)>(&S::InVert)),
      VirtualSlot(&S::ArcLengthPercentInvert),
      VirtualSlot(&S::RayHitTest),
      VirtualSlot(&S::BeginCVMods),
      VirtualSlot(&S::EndCVMods),
      VirtualSlot(&S::SetControlVertex),
      VirtualSlot(&S::SetControlVertexInner),
      VirtualSlot(&S::ConstrainedControlVertexEditPaths),
      VirtualSlot(&S::TransformBy),
      VirtualSlot(&S::Save),
      VirtualSlot(&S::Load),
      VirtualSlot(&KvSimpleAcisSurface::CreateAcisSheetBody),
      VirtualSlot(&KvSimpleAcisSurface::AcisCache),
      VirtualSlot(&KvSimpleAcisSurface::GetCopyOfAcisBS3Surface),
  };
  // Position k in the list must be entry k + 2, because entries 0 and 1 belong to the destructor.
  // The last three functions come from the derived class and must follow directly after Load.
  // Inserting or moving a virtual function shifts those behind it and fails from that position on.
  for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(std::size(slots)); ++k) EXPECT_EQ(slots[k], k + 2) << k;
  // A fixed count, so that a function dropped from the end of the list is noticed too; the loop
  // alone would still pass.
  EXPECT_EQ(std::size(slots), 65u);
#endif
}

}  // namespace
