/*
 * Feeds vectors and vertices through the zt_api_* calls and checks the tables, index lines and
 * vector element built from them. Vectors are entered first and named by index; a vertex start
 * then opens the vertex that later normal, texture, motion and flag calls attach to. Index lines
 * come from a fixed sequence: offsets, then the layout, then the list build into a buffer the
 * caller has sized. The vector and vertex state outlives a single test, so the fixture resets it
 * on both sides.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/api_fixture.h"
#include "scene/apivertex.h"
#include "scene/scncall1.h"

namespace {

class ApiVertex : public ApiFixture {
 protected:
  // The tables are cleared after the base setup and again before the base teardown, so a test does
  // not see vectors or vertices left by the one before.
  void SetUp() override {
    ApiFixture::SetUp();
    api_vectors_reset();
    api_vertices_reset();
  }
  void TearDown() override {
    api_vectors_reset();
    api_vertices_reset();
    ApiFixture::TearDown();
  }

  // Matches a substring in any recorded event, whatever its kind or number, so a test has to clear
  // the events first if an earlier call could have logged the same text.
  static bool said(const std::string& part) {
    for (const ApiEvent& e : events)
      if (e.text.find(part) != std::string::npos) return true;
    return false;
  }

  // Vector i becomes (i, 2i, z), so a value read back tells which index it came from: x 4 with y 8
  // means vector 4.
  static void add_vectors(int n, double z = 0) {
    for (int i = 0; i < n; ++i) {
      const double xyz[3] = {double(i), double(2 * i), z};
      zt_api_geovector_xyz_add(xyz);
    }
  }

  // The vertex lines of the group, as a polygon object's group end builds them.
  static std::vector<std::int32_t> lines(BoxVertexContent* layout) {
    // The layout call also delivers the vertex count, which is needed before the buffer can be
    // sized: the builder receives a bare pointer and no length, so count times line_size entries
    // must already exist.
    api_vertex_offsets(0);
    std::uint32_t count = 0;
    api_vertex_layout_from_flags(layout, &count);
    std::vector<std::int32_t> out(count * layout->line_size);
    EXPECT_EQ(api_vertex_list_build(out.data(), *layout), 1);
    return out;
  }
};

TEST_F(ApiVertex, VectorChunksAreCrossedByLookupsAndRefusedIndicesReadZero) {
  add_vectors(4097);
  EXPECT_NE(api_vertex_state().vectors->next, nullptr);
  double xyz[3];
  // The order crosses from 4095 to 4096, goes back to 0 and jumps forward again, so the lookup
  // must find earlier vectors after it has reached a later chunk.
  for (int index : {4095, 4096, 0, 4096}) {
    ASSERT_EQ(zt_api_vector_lookup(xyz, index), 1);
    EXPECT_EQ(xyz[0], index);
    EXPECT_EQ(xyz[1], 2 * index);
  }
  for (int index : {4097, -1}) {
    EXPECT_EQ(zt_api_vector_lookup(xyz, index), 0);
    // A refused lookup also overwrites the caller's array: it still held vector 4096 from the loop
    // above and must now read zero.
    EXPECT_EQ(xyz[0] + xyz[1] + xyz[2], 0);
  }
}

TEST_F(ApiVertex, EachCallRefusesItsFaultsWithItsNumber) {
  struct Case {
    int (*call)();
    int code;
  } before_vertex[] = {
      {[] { return zt_api_vertex_normal_add(0); }, 109},    {[] { return zt_api_vertex_deriv_add(0, 0); }, 111},
      {[] { return zt_api_vertex_deriv2_add(0, 0, 0); }, 113}, {[] { return zt_api_vertex_motion_add(0); }, 115},
      {[] { return zt_api_vertex_tex_add(0, -1, -1); }, 117}, {[] { return zt_api_vertex_user_add(0); }, 120},
  };
  // No vertex has been started yet, so each call is refused for that reason, although its index 0
  // would also be out of range with no vectors entered.
  for (const Case& c : before_vertex) {
    EXPECT_EQ(c.call(), 0);
    EXPECT_TRUE(has('e', c.code)) << c.code;
  }
  // Three vectors make 0 to 2 the valid indices. Below, an index past the end gives 107 from
  // whichever call receives it, while a negative index gives a number of the call's own.
  add_vectors(3);
  ASSERT_EQ(zt_api_vertex_add(0), 1);
  Case faults[] = {
      {[] { return zt_api_vertex_add(-1); }, 108},          {[] { return zt_api_vertex_add(3); }, 107},
      {[] { return zt_api_vertex_normal_add(-2); }, 110},   {[] { return zt_api_vertex_deriv_add(0, 9); }, 107},
      {[] { return zt_api_vertex_deriv2_add(0, -1, 0); }, 114}, {[] { return zt_api_vertex_motion_add(-1); }, 116},
      {[] { return zt_api_vertex_tex_add(-1, 0, 0); }, 119}, {[] { return zt_api_vertex_user_add(5); }, 107},
  };
  for (const Case& c : faults) {
    // Several cases share 107, so without clearing, a later case could pass on the event of an
    // earlier one.
    events.clear();
    EXPECT_EQ(c.call(), 0);
    EXPECT_TRUE(has('e', c.code)) << c.code;
  }
  EXPECT_EQ(api_vertex_state().vertex_count, 3u) << "refused vertex starts still count";
  events.clear();
  // The refused motion index -1 above went to this same vertex and used up no place, so 15 vectors
  // still fit and the sixteenth is the first one too many.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(zt_api_vertex_motion_add(1), 1);
  EXPECT_EQ(zt_api_vertex_motion_add(1), 0);
  EXPECT_TRUE(said("vertex with more than 15 motion vectors"));
}

TEST_F(ApiVertex, ATextureWithOneNegativeBumpIndexIsPlain) {
  add_vectors(6);
  zt_api_vertex_add(0);
  // A bump pair counts only when both indices are non-negative. With -1 and 5 the texture is
  // stored as plain and the 5 is dropped, which is why the expected line holds -1, -1 for it.
  ASSERT_EQ(zt_api_vertex_tex_add(1, -1, 5), 1);
  EXPECT_EQ(api_vertex_state().object_flags & API_VERTEX_BUMP, 0u);
  ASSERT_EQ(zt_api_vertex_tex_add(2, 4, 5), 1);
  // The low byte of the object flags carries the number of textures per vertex, here 2, next to
  // the bump bit that the second texture has set.
  EXPECT_EQ(api_vertex_state().object_flags & (API_VERTEX_BUMP | 0xFF), API_VERTEX_BUMP | 2u);
  BoxVertexContent layout;
  const auto out = lines(&layout);
  EXPECT_EQ(layout.texture_count, 2);
  EXPECT_EQ(layout.bump_count, 4);
  // One line of seven entries: point 0, textures 1 and 2, then a bump pair per texture, empty for
  // the first and 4, 5 for the second.
  const std::vector<std::int32_t> expected = {0, 1, 2, -1, -1, 4, 5};
  EXPECT_EQ(out, expected);
}

TEST_F(ApiVertex, KindRangesOverlapOnlyWhenOutOfOrder) {
  // Points use vectors 0 to 9, normals 10 to 19 and textures 20 to 29, three ranges that do not
  // touch.
  add_vectors(30);
  for (int i = 0; i < 10; ++i) {
    zt_api_vertex_add(i);
    zt_api_vertex_normal_add(10 + i);
    zt_api_vertex_tex_add(20 + i, -1, -1);
  }
  EXPECT_EQ(api_vectors_overlap(), 0);
  BoxVectorSizes counts;
  ASSERT_EQ(api_vector_counts(&counts), 1);
  EXPECT_EQ(counts.total, 30);
  EXPECT_EQ(counts.points, 10);
  EXPECT_EQ(counts.normals, 10);
  EXPECT_EQ(counts.textures, 10);
  zt_api_vertex_add(0);
  // Normal 5 stretches the normal range to 5 to 19, which now cuts into the points at 0 to 9.
  zt_api_vertex_normal_add(5);
  EXPECT_EQ(api_vectors_overlap(), 1);
}

TEST_F(ApiVertex, OverlappingKindsAreRenumberedSoLinesAndVectorsAgree) {
  // Normals before points: the vector element must be reordered with the lines.
  const double v[4][3] = {{0, 0, 1}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}};
  for (const auto& xyz : v) zt_api_geovector_xyz_add(xyz);
  zt_api_vertex_add(2);
  zt_api_vertex_normal_add(0);
  zt_api_vertex_add(3);
  zt_api_vertex_normal_add(1);
  BoxVectorSizes counts;
  // Normals occupy vectors 0 and 1 and points 2 and 3. Counting comes before the lines and the
  // vector element, which must then agree on one numbering with the points at 0 and 1 and the
  // normals behind them.
  ASSERT_EQ(api_vector_counts(&counts), 1);
  EXPECT_EQ(counts.points, 2);
  EXPECT_EQ(counts.normals, 2);
  BoxVertexContent layout;
  const auto out = lines(&layout);
  const Tag list = api_vector_list_create();
  ASSERT_NE(list, 0u);
  const auto* vectors = static_cast<const double*>(zt_db_access(list));
  for (int vertex = 0; vertex < 2; ++vertex) {
    const int point = out[vertex * layout.line_size];
    const int normal = out[vertex * layout.line_size + layout.normal_offset];
    EXPECT_LT(point, counts.points);
    EXPECT_GE(normal, counts.points);
    // Follows the new indices back to the input: the points must have x 5 and 6, the normals y 0
    // and 1. Reordering only the lines or only the vectors would break this.
    EXPECT_EQ(vectors[3 * point], v[2 + vertex][0]);
    EXPECT_EQ(vectors[3 * normal + 1], v[vertex][1]);
  }
  // Gives back the pin taken by zt_db_access above.
  zt_db_unpin(list);
}

TEST_F(ApiVertex, AVectorUsedAsPointAndNormalStopsTheCounting) {
  add_vectors(3);
  zt_api_vertex_add(1);
  zt_api_vertex_add(0);
  // Vector 1 is already the point of the first vertex. A vector can get only one place in the
  // numbering by kind, so a second kind makes the count fail.
  zt_api_vertex_normal_add(1);
  BoxVectorSizes counts;
  EXPECT_EQ(api_vector_counts(&counts), 0);
  EXPECT_TRUE(has('e', 124));
  EXPECT_TRUE(said("vector 1 multiply referenced for different types"));
}

TEST_F(ApiVertex, VerticesWithoutTexturesHoldMinusOneThere) {
  add_vectors(4);
  zt_api_vertex_add(0);
  zt_api_vertex_tex_add(3, -1, -1);
  zt_api_vertex_add(1);
  zt_api_vertex_add(2);
  zt_api_vertex_tex_add(3, -1, -1);
  BoxVertexContent layout;
  const auto out = lines(&layout);
  // Lines are as wide as the fullest vertex needs, two entries here, so vertex 1 keeps a texture
  // entry filled with -1. Sharing texture vector 3 between two vertices is no conflict, as both
  // use it as the same kind.
  const std::vector<std::int32_t> expected = {0, 3, 1, -1, 2, 3};
  EXPECT_EQ(out, expected);
}

TEST_F(ApiVertex, ARefusedPointFailsTheLinesInsteadOfBeingWritten) {
  add_vectors(2);
  zt_api_vertex_add(0);
  EXPECT_EQ(zt_api_vertex_add(7), 0);
  zt_api_vertex_add(1);
  // The refused start may have logged the same text already; after clearing, the message must come
  // from the steps below.
  events.clear();
  api_vertex_offsets(0);
  BoxVertexContent layout;
  std::uint32_t count = 0;
  api_vertex_layout_from_flags(&layout, &count);
  // The refused start keeps its vertex number, so the count is 3 and the last vertex is number 2,
  // not 1.
  EXPECT_EQ(count, 3u);
  std::vector<std::int32_t> out(count * layout.line_size);
  EXPECT_EQ(api_vertex_list_build(out.data(), layout), 0);
  EXPECT_TRUE(said("index 7 exceeds # of vectors (2)"));
  double xyz[3];
  EXPECT_EQ(zt_api_vertex_lookup(xyz, 2), 1);
  EXPECT_EQ(xyz[0], 1);
  EXPECT_EQ(zt_api_vertex_lookup(xyz, 1), 0);
}

TEST_F(ApiVertex, LayoutPlacesEntriesInTheirOrder) {
  // Each gap between offsets is the width of the entry before it: the second derivatives take 9 -
  // 6 = 3 entries, two textures take 2 and their bumps 4, two per texture.
  const BoxVertexContent l = api_vertex_layout(1, 1, 1, 2, 2, 1, 1);
  EXPECT_EQ(l.normal_offset, 1);
  EXPECT_EQ(l.motion_offset, 2);
  EXPECT_EQ(l.deriv_offset, 4);
  EXPECT_EQ(l.deriv2_offset, 6);
  EXPECT_EQ(l.texture_offset, 9);
  EXPECT_EQ(l.bump_offset, 11);
  EXPECT_EQ(l.user_offset, 15);
  EXPECT_EQ(l.line_size, 16);
}

TEST_F(ApiVertex, GettersReadAVertexUpToTheObjectsCounts) {
  // A z of 1 makes the texture vector three-dimensional and lets the zero checks below tell a
  // cleared result from a stale one.
  add_vectors(5, 1);
  zt_api_vertex_add(0);
  zt_api_vertex_tex_add(3, -1, -1);
  zt_api_vertex_motion_add(1);
  zt_api_vertex_motion_add(2);
  zt_api_vertex_add(4);
  // Both calls return 1 although error 147 is logged, so the return value alone does not tell that
  // a flag was rejected.
  EXPECT_EQ(zt_api_vertex_flags_add(2, 7), 1);
  EXPECT_EQ(zt_api_vertex_flags_add(9, 0), 1);
  EXPECT_TRUE(has('e', 147));
  api_vertex_offsets(0);
  double point[3];
  std::int32_t index;
  api_vertex_get_position(1, point, &index);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(point[0], 4);
  api_vertex_get_position(5, point, &index);
  EXPECT_EQ(index, -1);
  float vectors[2][3];
  std::int32_t indices[2];
  api_vertex_get_motion(0, vectors, indices);
  EXPECT_EQ(indices[1], 2);
  EXPECT_EQ(vectors[1][1], 4);
  // Vertex 1 has no motion vectors, but the object has two per vertex because of vertex 0. The
  // arrays still hold vertex 0's values with z 1, so index -1 and z 0 show that the getter
  // overwrites them.
  api_vertex_get_motion(1, vectors, indices);
  EXPECT_EQ(indices[0], -1);
  EXPECT_EQ(vectors[0][2], 0);
  api_vertex_get_textures(0, vectors, indices);
  EXPECT_EQ(indices[0], 3);
  EXPECT_TRUE(api_vertex_state().texture_3d[0]) << "a texture with z marks its space three-dimensional";
  void* flag = nullptr;
  const std::int32_t vertex = 1;
  ASSERT_TRUE(lib_tree_find(api_vertex_state().vertex_flags, &vertex, &flag));
  // The entry is keyed by vertex number 1, the vertex open when the flag was given. It holds code
  // 5, not the 2 that was passed in, while the value 7 is kept as given.
  EXPECT_EQ(static_cast<ApiVertexFlag*>(flag)->code, 5);
  EXPECT_EQ(static_cast<ApiVertexFlag*>(flag)->value, 7);
}

TEST_F(ApiVertex, UnderAKindMapATextureWithoutBumpsKeepsEmptyBumpEntries) {
  add_vectors(6);
  zt_api_vertex_add(5);  // a point after the textures forces the kind map
  zt_api_vertex_tex_add(0, 1, 2);
  zt_api_vertex_tex_add(3, -1, -1);
  BoxVectorSizes counts;
  ASSERT_EQ(api_vector_counts(&counts), 1);
  BoxVertexContent layout;
  const auto out = lines(&layout);
  ASSERT_EQ(layout.bump_count, 4);
  // Entries 2 and 3 are the second texture's pair. Their -1 means no vector and has to pass
  // through the renumbering unchanged.
  EXPECT_EQ(out[layout.bump_offset + 2], -1);
  EXPECT_EQ(out[layout.bump_offset + 3], -1);
  EXPECT_EQ(out[0], 0) << "the point is renumbered first";
}

}  // namespace
