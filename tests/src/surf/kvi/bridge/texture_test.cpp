// Texture channels, texture surfaces, the displacement call of a surface
// and the approximations its material and settings give it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "host/host_test_hooks.h"
#include "kvtexturechannel.h"
#include "kvztkvaccess.h"
#include "kvztkvsurface.h"
#include "scene/zt_api.h"

namespace bridgetest {
namespace {

// Parameter block offsets of the displacement call.
constexpr int kOffset = 0, kDispScale = 4, kNumUV = 12, kFlip = 20;

// The table is a member, so its address, and with it the name of the converted object, stays the
// same through a test. A test that converts twice therefore deletes the scene in between. The
// surfaces stay owned until the test ends, because the entries only point to them.
class Textures : public BridgeTest {
 protected:
  KvSurface* add(KvSurface* s) {
    owned_.emplace_back(s);
    SurfaceEntry e;
    e.surface = s;
    table_.append(1, &e);
    return s;
  }
  // Reads the object back within the same engine job and returns a copy of its contents. The scene
  // itself is left standing, so that tests can look up materials afterwards.
  ObjectContents convert(const TessApprox& settings = TessApprox(), const Mtl* mtl = nullptr,
                         const View* view = nullptr) {
    ObjectContents c;
    OnEngine([&] {
      SurfaceListToZtObject(&table_, &settings, Matrix3(), mtl, view);
      c = contents("KVSurfaces_" + id(&table_));
      ExpectNoMessages();
    });
    return c;
  }
  // The material of surface `s` as the conversion named it.
  static SceneMaterial material_of(KvSurface* s) {
    return material("MatID_" + id(s) + "_" + std::to_string(s->MaterialID() - 1));
  }
  Tab<SurfaceEntry> table_;

 private:
  std::vector<std::unique_ptr<KvSurface>> owned_;
};

TEST_F(Textures, ChannelsInUseAreListedInOrderAndIndexTheMapChannelTable) {
  KvSurface* a = add(MakeBicubic());
  KvSurface* b = add(MakeBicubic(5.0));
  // The first surface uses the higher channel, so a list in order of discovery would be 2, 0 and
  // not the expected 0, 2.
  a->SetTextureCoordinates(2);
  b->SetTextureCoordinates(0);
  Tab<int> channels;
  CollectTextureChannels(table_, channels);
  ASSERT_EQ(channels.count(), 2);
  EXPECT_EQ(channels[0], 0);
  EXPECT_EQ(channels[1], 2);
  const Tab<int>& map = TheGaplibRequest().map_channel_index;
  // Channel n is map channel n + 1. Channel 0 therefore fills entry 1 with list position 0,
  // channel 2 fills entry 3 with position 1, and the unused entries hold -1.
  for (int i = 0; i < kGaplibMapChannels; ++i) EXPECT_EQ(map[i], i == 1 ? 0 : i == 3 ? 1 : -1) << i;
  {
    // Channel 98 is the table's last entry (map channel 99); 99 has none.
    const std::unique_ptr<KvSurface> last(MakeBicubic());
    last->SetTextureCoordinates(99);
    last->SetTextureCoordinates(98);
    Tab<SurfaceEntry> edge;
    SurfaceEntry e;
    e.surface = last.get();
    edge.append(1, &e);
    Tab<int> collected;
    CollectTextureChannels(edge, collected);
    ASSERT_EQ(collected.count(), 1);
    EXPECT_EQ(collected[0], 98);
    EXPECT_EQ(map[99], 0);
  }
  // Every surface gets a texture surface for both channels.
  const ObjectContents c = convert();
  // Each of the two surfaces is followed by its two texture surfaces: entries 0 and 3 are the
  // geometry, and 1, 2, 4 and 5 are the textures of type 2.
  ASSERT_EQ(c.surfaces.size(), 6u);
  for (int k : {1, 2, 4, 5}) EXPECT_EQ(c.surfaces[k].type, 2) << k;
}

TEST_F(Textures, AMapperChannelTexturesTheSurfaceByItsParameters) {
  // Unequal spans, 2 in u and 1 in v, make swapped parameters visible in the texture points.
  KvSurface* s = add(MakeBicubic(0.0, nullptr, 1.0, 2.0, 1.0));
  UVWMapperDesc mapper;
  mapper.mapChannel = 1;
  s->SetMapper(&mapper, 1);
  const ObjectContents c = convert();
  ASSERT_EQ(c.surfaces.size(), 2u);
  const std::vector<StoredPoint> t = SurfacePoints(c, c.surfaces[1]);
  ASSERT_EQ(t.size(), 4u);
  // Vectors (0,0), (0,1), (2,0), (2,1) over [0, 2] x [0, 1]; references Q,
  // Q+2, Q+1, Q+3.
  const double expected[4][2] = {{0, 0}, {2, 0}, {0, 1}, {2, 1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(t[k].x, expected[k][0]) << k;
    EXPECT_EQ(t[k].y, expected[k][1]) << k;
  }
  OnEngine([&] { EXPECT_EQ(at<std::int32_t>(block(material_of(s).material), kNumUV), 1); });
}

TEST_F(Textures, TextureSurfacePointsAreRotatedScaledAndOffset) {
  // The texture's first point is (1, 0). In the first case a turn by 90 degrees makes it (0, -1),
  // the scale (0, -2), and subtracting the offset from u gives (-0.5, -2). In the second case
  // there is no turn, and 1.5 * 1 - 0.25 = 1.25.
  struct Case {
    float u_scale, v_scale, u_offset, angle;
    double u, v;
  } cases[] = {{2, 2, 0.5f, 90, -0.5, -2}, {1.5f, 1, 0.25f, 0, 1.25, 0}};
  for (const Case& k : cases) {
    // Only the entries are dropped. The surface of the previous round stays in `owned_`, and the
    // new conversion reuses the table's address and so the object's name.
    table_ = Tab<SurfaceEntry>();
    KvSurface* s = add(MakeBicubic());
    const std::unique_ptr<KvSurface> texture(MakeBicubic(1.0));
    s->SetTextureCoordinates(0);
    ASSERT_EQ(s->SetTextureSurface(*texture, 0), KvI::kSuccess);
    s->SetTextureMapping(k.u_scale, k.v_scale, k.u_offset, 0.0f, k.angle, 0);
    const ObjectContents c = convert();
    ASSERT_EQ(c.surfaces.size(), 2u);
    const StoredPoint first = SurfacePoints(c, c.surfaces[1])[0];
    // The rotation goes through sines and cosines that are not exact for 90 degrees, hence a
    // tolerance where other tests compare exactly.
    EXPECT_NEAR(first.x, k.u, 1e-6);
    EXPECT_NEAR(first.y, k.v, 1e-6);
    EXPECT_NEAR(first.z, 0.0, 1e-6);
    // Has to come before the next round, which would otherwise convert into an object name that
    // still exists.
    OnEngine([] { DeleteGaplibScene(); });
  }
}

// Offsets through the seam: one surface is offset by 2.5.
class OffsetAccess : public KvZtAccess {
 public:
  KvSurface* offset_surface = nullptr;
  // Surfaces are told apart by address, so a second surface with the same shape still gets an
  // offset of 0.
  double Offset(KvSurface& s) override { return &s == offset_surface ? 2.5 : 0.0; }
};

TEST_F(Textures, TheDisplacementCallCarriesOffsetScaleAndFlip) {
  OffsetAccess access;
  // The accessor is a local object, so the previous one has to be put back before this function is
  // left. An ASSERT between the two calls could return early and leave a dangling pointer
  // installed.
  KvZtAccess* previous = SetKvZtAccessor(&access);
  // Points spaced 10 apart put the net at 0, 10, 20 and 30, which gives the box of 30 x 30 used
  // for the expected scale.
  access.offset_surface = add(MakeBicubic(0.0, nullptr, 10.0));
  KvSurface* plain = add(MakeBicubic(0.0, nullptr, 10.0));
  plain->SetReverseNormalFlag(1);
  convert();
  SetKvZtAccessor(previous);
  OnEngine([&] {
    const SceneMaterial offset = material_of(access.offset_surface);
    const SceneMaterial flat = material_of(plain);
    const std::vector<unsigned char> a = block(offset.material), b = block(flat.material);
    EXPECT_EQ(at<float>(a, kOffset), 2.5f);
    EXPECT_EQ(at<float>(b, kOffset), 0.0f);
    // The object box: 30 x 30 in x and y.
    EXPECT_FLOAT_EQ(at<float>(a, kDispScale), 0.1f * 30.0f * std::sqrt(2.0f));
    EXPECT_EQ(at<std::int32_t>(b, kFlip), 1);
    // A surface with an offset is displaced by the very call that also serves as its material. The
    // plain surface has neither an offset nor a displacing host material, so its displacement
    // stays 0 although the call exists.
    EXPECT_EQ(offset.displacement, offset.material);
    EXPECT_EQ(flat.displacement, 0u);
  });
}

// The shader is declared at the engine's start with a default call of no
// offset and scale 1; until the host material is evaluated here, a point is
// displaced by its call's offset alone.
TEST_F(Textures, TheDisplacementShaderHasADefaultCallAndGivesItsCallsOffset) {
  OnEngine([] {
    const std::vector<unsigned char> defaults = block(TheGaplibRequest().default_displace_call);
    ASSERT_EQ(defaults.size(), 32u);
    EXPECT_EQ(at<float>(defaults, kOffset), 0.0f);
    EXPECT_EQ(at<float>(defaults, kDispScale), 1.0f);
    EXPECT_EQ(at<std::int32_t>(defaults, kNumUV), 0);
    EXPECT_EQ(at<std::int32_t>(defaults, kFlip), 0);
    using Shader = int (*)(void*, void*, void*, void*);
    // The functions are found by name and cast to their signatures, so the compiler cannot check
    // the types. The ASSERTs below keep a failed lookup from being called.
    const auto version = reinterpret_cast<int (*)()>(zt_link_lookup("Jbq_dispmap_version"));
    const auto shader = reinterpret_cast<Shader>(zt_link_lookup("Jbq_dispmap"));
    ASSERT_NE(version, nullptr);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(version(), 0);
    DispmapCallValues values;
    values.offset = 2.5f;
    values.scale = 3.0f;
    std::vector<unsigned char> parameters = block(MakeDispmapCall(values));
    // Starting at -1 shows that the shader really writes its result. The scale of 3 in the call
    // must not affect it: 2.5 comes out, not 7.5.
    float result = -1.0f;
    EXPECT_EQ(shader(&result, nullptr, parameters.data(), nullptr), 1);
    EXPECT_EQ(result, 2.5f);
    ExpectNoMessages();
  });
}

TEST_F(Textures, MaterialsDisplaceOnlyWhenTheViewAsksForIt) {
  KvSurface* s = add(MakeBicubic());
  // Four conversions of the same surface follow: two with this material and no view, one with a
  // view that has no flags set, and one without any material. Only a displacing material that no
  // view rules out gives a displacement.
  host_test::ScriptedMtl displacing(MTLREQ_DISPLACEMENT, 1, 0.0f);
  View no_displacement;
  no_displacement.flags = 0;
  TessApprox settings;
  settings.type = 3;
  settings.style = 0;
  settings.max_subdivision = 3;
  ObjectContents c = convert(settings, &displacing);
  OnEngine([&] { EXPECT_NE(material_of(s).displacement, 0u); });
  EXPECT_EQ(c.surfaces[0].approx.max_subdiv, 3);
  // The displacement has its own subdivision limit, below the surface's: 3 for the surface gives 1
  // here, and 0 gives 0 further down.
  EXPECT_EQ(c.surfaces[0].displace_approx.max_subdiv, 1);
  OnEngine([] { DeleteGaplibScene(); });
  settings.max_subdivision = 0;
  c = convert(settings, &displacing);
  EXPECT_EQ(c.surfaces[0].approx.max_subdiv, 0);
  EXPECT_EQ(c.surfaces[0].displace_approx.max_subdiv, 0);
  OnEngine([] { DeleteGaplibScene(); });
  convert(settings, &displacing, &no_displacement);
  OnEngine([&] { EXPECT_EQ(material_of(s).displacement, 0u); });
  OnEngine([] { DeleteGaplibScene(); });
  convert(settings);
  OnEngine([&] { EXPECT_EQ(material_of(s).displacement, 0u); });
}

TEST_F(Textures, ASurfaceWithoutItsOwnSettingsTakesTheRequests) {
  add(MakeBicubic());
  TessApprox settings;
  settings.type = 3;
  settings.edge_length = 2.0f;
  const ObjectContents c = convert(settings);
  ASSERT_EQ(c.surfaces.size(), 1u);
  const ApproxRecord& a = c.surfaces[0].approx;
  EXPECT_EQ(a.method, ztAPPROX_LENGTH);
  // The test sets only the type and the edge length, so the style and the limits of 0 and 5
  // subdivisions are those of default settings.
  EXPECT_EQ(a.style, 2);
  EXPECT_FLOAT_EQ(a.constants[0], 2.0f);
  EXPECT_EQ(a.min_subdiv, 0);
  EXPECT_EQ(a.max_subdiv, 5);
}

TEST_F(Textures, TrimmingTakesAThirdOfTheSurfaceAngle) {
  add(MakeBicubic());
  TessApprox settings;
  settings.type = 4;
  settings.angle = 30.0f;
  const ObjectContents c = convert(settings);
  ASSERT_EQ(c.faces.size(), 1u);
  const ApproxRecord& trim = c.faces[0].approx;
  const ApproxRecord& surface = c.surfaces[0].approx;
  // The face's approximation governs the trimming. Its angle, constant 2, is 30 / 3 = 10, while
  // the surface keeps the full 30.
  EXPECT_FLOAT_EQ(trim.constants[2], 10.0f);
  EXPECT_FLOAT_EQ(surface.constants[2], 30.0f);
  // Everything else as the surface's.
  EXPECT_EQ(trim.method, ztAPPROX_DISTANCE_ANGLE);
  EXPECT_EQ(trim.style, surface.style);
  // Index 2 is left out because it is the angle, the one constant that is meant to differ.
  for (int k : {0, 1, 3, 4, 5}) EXPECT_EQ(trim.constants[k], surface.constants[k]) << k;
  EXPECT_EQ(trim.min_subdiv, surface.min_subdiv);
  EXPECT_EQ(trim.max_subdiv, surface.max_subdiv);
  EXPECT_EQ(trim.max_triangles, surface.max_triangles);
}

}  // namespace
}  // namespace bridgetest
