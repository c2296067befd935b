// The box callback: hand-made boxes appended to the request's host Mesh.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge_fixture.h"
#include "kvtexturechannel.h"
#include "runtime/par.h"

namespace bridgetest {
namespace {

// A box: vertex lines of position, normal (slot 3) and then `spaces`
// texture spaces of three floats each, triangles and their material tags.
struct BoxSpec {
  bool normals = true;
  int spaces = 0;
  std::vector<std::vector<float>> lines;  ///< position, normal, texture floats
  std::vector<std::array<int, 3>> triangles;
  std::vector<Tag> tags;
};

// The box in its flattened form (words, so that it is aligned).
std::vector<std::int32_t> flatten(const BoxSpec& s) {
  const int line = 3 + (s.normals ? 3 : 0) + 3 * s.spaces;
  const int vertices = static_cast<int>(s.lines.size()), triangles = static_cast<int>(s.triangles.size());
  std::vector<std::int32_t> words(23 + vertices * line + 1 + 3 * triangles + triangles + s.spaces + 1, 0);
  auto* box = reinterpret_cast<SceneNBox*>(words.data());
  box->triangles = triangles;
  box->info.line_size = static_cast<std::uint16_t>(line);
  box->info.normal_offset = s.normals ? 3 : 0;
  box->info.texture_offset = s.spaces ? static_cast<std::uint8_t>(s.normals ? 6 : 3) : 0;
  box->info.texture_count = static_cast<std::uint8_t>(s.spaces);
  box->triangle_offset = 92 + 4 * vertices * line;
  box->per_triangle_offset = box->triangle_offset + 4 * (1 + 3 * triangles);
  box->table_offset = box->per_triangle_offset + 4 * triangles;
  auto* floats = reinterpret_cast<float*>(words.data() + 23);
  for (int v = 0; v < vertices; ++v)
    for (int k = 0; k < line && k < static_cast<int>(s.lines[v].size()); ++k) floats[v * line + k] = s.lines[v][k];
  std::int32_t* tri = words.data() + box->triangle_offset / 4;
  tri[0] = 3 * triangles;
  for (int t = 0; t < triangles; ++t)
    for (int c = 0; c < 3; ++c) tri[1 + 3 * t + c] = s.triangles[t][c];
  std::int32_t* tags = words.data() + box->per_triangle_offset / 4;
  for (int t = 0; t < triangles; ++t) tags[t] = static_cast<std::int32_t>(s.tags.empty() ? 0 : s.tags[t]);
  std::int32_t* table = words.data() + box->table_offset / 4;
  for (int k = 0; k <= s.spaces; ++k) table[k] = box->info.texture_offset + 3 * k;
  return words;
}

void run_box(const BoxSpec& spec) {
  std::vector<std::int32_t> words = flatten(spec);
  TessBoxToMesh(reinterpret_cast<SceneNBox*>(words.data()));
}

// A quad of two triangles at height z: positions, normals (0, 0, 2) and one
// texture (u, v) per space, space k offset by 10 k.
BoxSpec quad(float z, int spaces, Tag tag) {
  BoxSpec s;
  s.spaces = spaces;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    std::vector<float> line = {c[0], c[1], z, 0, 0, 2};
    for (int k = 0; k < spaces; ++k) line.insert(line.end(), {c[0] + 10.0f * k, c[1], 0});
    s.lines.push_back(line);
  }
  s.triangles = {{0, 1, 2}, {0, 2, 3}};
  s.tags = {tag, tag};
  return s;
}

class BoxCallback : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    OnEngine([this] {
      GaplibRequest& r = TheGaplibRequest();
      r.mesh = &mesh;
      r.normals = 1;
    });
  }
  void TearDown() override {
    OnEngine([] { TheGaplibRequest().normals = 1; });
    BridgeTest::TearDown();
  }
  // A material record with that tag, flip flag, channels and surface.
  static void add_record(Tag tag, int flip, std::initializer_list<int> channels = {}, KvSurface* surface = nullptr) {
    TessMaterialRecord record;
    std::snprintf(record.name, sizeof record.name, "record_%u", tag);
    record.tag = tag;
    record.material_index = 4;
    record.smoothing_group = 8;
    record.flip = flip;
    record.surface = surface;
    for (int c : channels) record.map_channels.append(1, &c);
    AddMaterialRecord(record);
  }
  Mesh mesh;
};

TEST_F(BoxCallback, BoxesAppendWithShiftedFacesAndKeepEarlierNormals) {
  OnEngine([this] {
    add_record(5, 0);
    run_box(quad(0.0f, 0, 5));
    BoxSpec second = quad(1.0f, 0, 5);
    for (auto& line : second.lines) line[5] = -3.0f;
    run_box(second);
    ASSERT_EQ(mesh.num_verts(), 8);
    ASSERT_EQ(mesh.num_faces(), 4);
    EXPECT_EQ(mesh.faces()[2].v[0], 4u);
    EXPECT_EQ(mesh.faces()[2].v[1], 5u);
    EXPECT_EQ(mesh.faces()[3].v[2], 7u);
    EXPECT_EQ(mesh.verts()[6], Point3(1.0f, 1.0f, 1.0f));
    for (int v = 0; v < 4; ++v) EXPECT_EQ(mesh.getNormal(v), Point3(0.0f, 0.0f, 1.0f)) << v;
    for (int v = 4; v < 8; ++v) EXPECT_EQ(mesh.getNormal(v), Point3(0.0f, 0.0f, -1.0f)) << v;
    const Face& f = mesh.faces()[0];
    EXPECT_EQ(f.mat_id, 4);
    EXPECT_EQ(f.smGroup, 8u);
    EXPECT_EQ(f.edge_vis, 7u);
  });
}

TEST_F(BoxCallback, FlippedMaterialsReverseWindingAndNormals) {
  OnEngine([this] {
    add_record(5, 0);
    add_record(6, 1);
    run_box(quad(0.0f, 0, 5));
    run_box(quad(1.0f, 0, 6));
    // Face (V0 + a, V0 + c, V0 + b) of the flipped box, V0 = 4.
    const Face& f = mesh.faces()[2];
    EXPECT_EQ(f.v[0], 4u);
    EXPECT_EQ(f.v[1], 6u);
    EXPECT_EQ(f.v[2], 5u);
    EXPECT_EQ(mesh.faces()[0].v[1], 1u);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(mesh.getNormal(v), Point3(0.0f, 0.0f, v < 4 ? 1.0f : -1.0f)) << v;
  });
}

TEST_F(BoxCallback, UnmatchedTagsGetIndexAndGroupOneInBoxOrder) {
  OnEngine([this] {
    add_record(6, 1);
    run_box(quad(0.0f, 1, 99));
    const Face& f = mesh.faces()[0];
    EXPECT_EQ(f.mat_id, 1);
    EXPECT_EQ(f.smGroup, 1u);
    EXPECT_EQ(f.v[1], 1u);
    // Without a record the texture space goes to map channel 1.
    EXPECT_EQ(mesh.getNumMapVerts(1), 4);
  });
}

TEST_F(BoxCallback, WithoutTheNormalsFlagNoNormalIsSetOrSaved) {
  OnEngine([this] {
    TheGaplibRequest().normals = 0;
    run_box(quad(0.0f, 0, 0));
    run_box(quad(1.0f, 0, 0));
    EXPECT_EQ(mesh.num_verts(), 8);
    EXPECT_EQ(mesh.render_verts(), nullptr);
  });
}

TEST_F(BoxCallback, EachTextureSpaceFillsTheMapChannelOfItsNumber) {
  OnEngine([this] {
    // Channel numbers 0 and 2: map channels 1 and 3.
    add_record(5, 0, {0, 2});
    mesh.setNumFaces(1);  // an earlier face: map faces start after it
    mesh.setNumVerts(3);
    run_box(quad(0.0f, 2, 5));
    ASSERT_EQ(mesh.getNumMapVerts(1), 4);
    ASSERT_EQ(mesh.getNumMapVerts(3), 4);
    EXPECT_EQ(mesh.getNumMapVerts(2), 0);
    EXPECT_EQ(mesh.mapVerts(1)[1], Point3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh.mapVerts(3)[1], Point3(11.0f, 0.0f, 0.0f));
    ASSERT_EQ(mesh.getNumMapFaces(3), 3);
    EXPECT_EQ(mesh.mapFaces(3)[2].t[1], 2u);
    EXPECT_EQ(mesh.mapFaces(3)[2].t[2], 3u);
  });
}

// A surface whose channels are stored in the order 3 (mapper onto map
// channel 6, no explicit coordinates) then 0 (explicit coordinates): the
// position of a channel and its number differ.
std::unique_ptr<KvSurface> mapped_surface() {
  std::unique_ptr<KvSurface> surface(MakeBicubic());
  UVWMapperDesc mapper;
  mapper.mapChannel = 6;
  mapper.tile[0] = 2.0f;
  surface->SetMapper(&mapper, 4);  // the surface names channels by map channel
  surface->SetTextureCoordinates(0);
  return surface;
}

TEST_F(BoxCallback, MapperChannelsTakeTheirCoordinatesFromTheMapper) {
  const std::unique_ptr<KvSurface> surface = mapped_surface();
  OnEngine([this, &surface] {
    add_record(5, 0, {0, 3}, surface.get());
    BoxSpec box = quad(0.5f, 2, 5);
    run_box(box);
    // Space 0 is channel number 0, explicit: map channel 1 from the box.
    ASSERT_EQ(mesh.getNumMapVerts(1), 4);
    EXPECT_EQ(mesh.mapVerts(1)[2], Point3(1.0f, 1.0f, 0.0f));
    // Space 1 is channel number 3, a mapper onto map channel 6: the mapper
    // at the vertex positions (u tiled by 2).
    ASSERT_EQ(mesh.getNumMapVerts(6), 4);
    EXPECT_EQ(mesh.getNumMapVerts(4), 0);
    EXPECT_EQ(mesh.mapVerts(6)[2], Point3(2.0f, 1.0f, 0.5f));
  });
}

TEST_F(BoxCallback, ABoxThatMeetsAnAbortAddsNothing) {
  OnEngine([this] {
    add_record(5, 0, {0});
    run_box(quad(0.0f, 1, 5));
    zt_par_abort(1);
    run_box(quad(1.0f, 1, 5));
    zt_par_abort(0);
    EXPECT_EQ(mesh.num_verts(), 4);
    EXPECT_EQ(mesh.num_faces(), 2);
    EXPECT_EQ(mesh.getNumMapVerts(1), 4);
    EXPECT_EQ(mesh.getNumMapFaces(1), 2);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(mesh.getNormal(v), Point3(0.0f, 0.0f, 1.0f)) << v;
  });
}

TEST_F(BoxCallback, AMalformedBoxAddsNothing) {
  OnEngine([this] {
    BoxSpec outside = quad(0.0f, 0, 0);
    outside.triangles[1] = {0, 2, 4};
    run_box(outside);
    std::vector<std::int32_t> words = flatten(quad(0.0f, 1, 0));
    auto* box = reinterpret_cast<SceneNBox*>(words.data());
    words[box->table_offset / 4] = box->info.line_size - 1;  // a texture past the line
    TessBoxToMesh(box);
    EXPECT_EQ(mesh.num_verts(), 0);
    EXPECT_EQ(mesh.num_faces(), 0);
  });
}

TEST_F(BoxCallback, ABoxWithoutTrianglesAddsOnlyItsVertices) {
  OnEngine([this] {
    BoxSpec box = quad(0.0f, 1, 0);
    box.triangles.clear();
    box.tags.clear();
    run_box(box);
    EXPECT_EQ(mesh.num_verts(), 4);
    EXPECT_EQ(mesh.num_faces(), 0);
    EXPECT_EQ(mesh.getNumMapVerts(1), 0);
  });
}

}  // namespace
}  // namespace bridgetest
