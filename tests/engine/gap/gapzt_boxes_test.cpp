/*
 * Checks the merging of triangle boxes and their conversion to the flat nbox form. Source boxes
 * are described by a spec: a pool of vectors in the order points, normals, derivatives and
 * textures, and for each vertex a line of indices into that pool, with -1 where it has none.
 * Merging has to shift those indices to a common pool, while the conversion replaces them with the
 * values themselves. Items read through the database are unpinned once the checks are done.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

class BoxMergeTest : public GapSceneFixture {
 protected:
  // Box A: three points and one normal, one triangle; box B: three points
  // and two texture vectors (no normal), one triangle.
  void SetUp() override {
    GapSceneFixture::SetUp();
    BoxSpec a{};
    // Four vectors in all, three points and one normal; the normal at index 3 is shared by the
    // three vertices.
    a.sizes = {4, 3, 1, 0, 0, 0, 0, 0};
    a.layout.line_size = 2;
    a.layout.normal_offset = 1;
    a.vectors = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    a.lines = {0, 3, 1, 3, 2, 3};
    a.triangles = {0, 1, 2, 7};
    const float abox[6] = {0, 0, 0, 1, 1, 0};
    std::copy(abox, abox + 6, a.bbox);
    BoxSpec b{};
    b.sizes = {5, 3, 0, 0, 0, 2, 0, 0};
    b.layout.line_size = 3;
    b.layout.texture_offset = 1;
    b.layout.texture_count = 2;
    b.vectors = {-1, 0, 0, 0, -1, 0, 0.5, 0, 2, 0.1, 0.2, 0, 0.3, 0.4, 0};
    // The second vertex lacks its second texture and the third has none at all, which gives the
    // merge some -1 entries to carry over.
    b.lines = {0, 3, 4, 1, 3, -1, 2, -1, -1};
    b.triangles = {0, 2, 1, 9};
    const float bbox[6] = {-1, -1, 0, 0.5, 0, 2};
    std::copy(bbox, bbox + 6, b.bbox);
    tags_[0] = make_box(a);
    // An empty slot between two boxes, which both merging and deletion have to pass over.
    tags_[1] = 0;
    tags_[2] = make_box(b);
    // The list borrows the array of this fixture, so only the boxes are ever deleted, not the
    // storage.
    list_ = {tags_, 3, 3, sizeof(Tag)};
  }
  Tag tags_[3];
  VarArray list_;
};

TEST_F(BoxMergeTest, MergingUnitesLayoutsRebasesIndicesAndSkipsZeroTags) {
  Tag merged_tag = gapzt_merge_boxes(&list_);
  ASSERT_NE(merged_tag, 0u);
  auto* merged = static_cast<SceneBox*>(zt_db_access(merged_tag));
  // One slot for the point, one for the normal and two for textures, the union of what either box
  // has.
  EXPECT_EQ(merged->layout.line_size, 4);
  EXPECT_EQ(merged->layout.normal_offset, 1);
  EXPECT_EQ(merged->layout.texture_offset, 2);
  EXPECT_EQ(merged->layout.texture_count, 2);
  EXPECT_EQ(merged->sizes.points, 6);
  EXPECT_EQ(merged->sizes.textures, 2);
  EXPECT_EQ(merged->vertex_lines, 6);
  EXPECT_EQ(merged->primitives, 2);
  EXPECT_EQ(merged->reference, 0u);
  const float want_bbox[6] = {-1, -1, 0, 1, 1, 2};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(merged->bbox[c], want_bbox[c]);
  // The pool now holds points 0 to 5, the normal at 6 and textures at 7 and 8. The first line of
  // box B was 0, 3, 4 and becomes 3, -1, 7, 8: its point moves by three, it has no normal, and its
  // textures follow the normal.
  const std::vector<std::int32_t> want_lines = {0, 6, -1, -1, 1, 6, -1, -1, 2, 6, -1, -1,
                                                3, -1, 7, 8, 4, -1, 7, -1, 5, -1, -1, -1};
  std::vector<std::int32_t> lines(box_vertex_lines(merged), box_vertex_lines(merged) + 24);
  EXPECT_EQ(lines, want_lines);
  const float* v = box_vectors(merged);
  EXPECT_EQ(v[3 * 3], -1);          // box B's first point
  EXPECT_EQ(v[3 * 6 + 2], 1);       // box A's normal
  EXPECT_FLOAT_EQ(v[3 * 8 + 1], 0.4f);  // box B's second texture
  const auto* t = static_cast<const SceneBoxTriangle*>(box_primitives(merged));
  // Triangle 0, 2, 1 of box B moves by the three vertices of box A, while its material 9 is kept.
  EXPECT_EQ(t[1].vertex[0], 3);
  EXPECT_EQ(t[1].vertex[1], 5);
  EXPECT_EQ(t[1].material, 9);
  zt_db_unpin(merged_tag);
  gapzt_delete_boxes(&list_);
  zt_scene_delete(merged_tag);
}

TEST_F(BoxMergeTest, OneBoxIsCopiedAndNoBoxGivesZero) {
  VarArray one{tags_, 1, 1, sizeof(Tag)};
  Tag copy = gapzt_merge_boxes(&one);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, tags_[0]);
  EXPECT_EQ(zt_db_size(copy), zt_db_size(tags_[0]));
  // The list has one element, the zero tag, so there is nothing to merge.
  VarArray none{&tags_[1], 1, 1, sizeof(Tag)};
  EXPECT_EQ(gapzt_merge_boxes(&none), 0u);
}

class NBoxTest : public GapSceneFixture {};

TEST_F(NBoxTest, TextureDimensionsSetTheLineAndTheTable) {
  BoxSpec b{};
  b.sizes = {6, 2, 1, 0, 0, 3, 0, 0};
  b.layout.line_size = 4;
  b.layout.normal_offset = 1;
  b.layout.texture_offset = 2;
  b.layout.texture_count = 2;
  // points 0-1, normal 2, textures 3-5: (0.5, 0, 0) and (0.2, 0.3, 0) for
  // texture 0, (0.1, 0.2, 0.9) for texture 1.
  b.vectors = {0, 0, 0, 1, 1, 1, 0, 0, 1, 0.5, 0, 0, 0.2, 0.3, 0, 0.1, 0.2, 0.9};
  b.lines = {0, 2, 3, 5, 1, 2, 4, -1};
  Tag nbox_tag = gapzt_box_to_nbox(make_box(b));
  auto* nbox = static_cast<SceneNBox*>(zt_db_access(nbox_tag));
  // Three floats each for point and normal, two for texture 0, whose third components are all 0,
  // and three for texture 1 because of its 0.9: 3 + 3 + 2 + 3 = 11. The table holds the starts 6
  // and 8 and the end 11.
  EXPECT_EQ(nbox->info.line_size, 11);
  EXPECT_EQ(nbox->info.normal_offset, 3);
  EXPECT_EQ(nbox->info.texture_offset, 6);
  const auto* table = reinterpret_cast<const std::int32_t*>(reinterpret_cast<const char*>(nbox) + nbox->table_offset);
  EXPECT_EQ(std::vector<std::int32_t>(table, table + 3), (std::vector<std::int32_t>{6, 8, 11}));
  const auto* lines = reinterpret_cast<const float*>(reinterpret_cast<const char*>(nbox) + kNBoxHeaderSize);
  EXPECT_FLOAT_EQ(lines[11 + 6], 0.2f);  // vertex 1, texture 0, first component
  EXPECT_FLOAT_EQ(lines[11 + 7], 0.3f);
  EXPECT_EQ(lines[11 + 8], 0);           // vertex 1 has no texture 1
  EXPECT_FLOAT_EQ(lines[10], 0.9f);
  const auto* indices =
      reinterpret_cast<const std::int32_t*>(reinterpret_cast<const char*>(nbox) + nbox->triangle_offset);
  EXPECT_EQ(indices[0], 0);  // no triangles: the count alone
  EXPECT_EQ(nbox->third_value, 1);

  BoxVertexContent layout;
  // Back from floats to slots of three components: point, normal and two textures make 4, whatever
  // width each texture was packed to.
  gapzt_nbox_vertex_layout(&layout, nbox);
  EXPECT_EQ(layout.line_size, 4);
  EXPECT_EQ(layout.texture_offset, 2);
  double* points;
  std::uint32_t* ids;
  gapzt_nbox_vertices_to_points(layout.line_size, &points, &ids, nbox);
  // Vertex 1 starts at 3 * 4 = 12 and slot 2 lies 6 further on, so its y is element 19. Two
  // vertices of four slots give eight ids, and the last one equals its own position.
  EXPECT_EQ(points[3 * 4 + 3 * 2 + 1], 0.3f);  // vertex 1, slot 2 (texture 0), y
  EXPECT_EQ(ids[7], 7u);
  zt_mem_int_release("", 0, points);
  zt_mem_int_release("", 0, ids);
  zt_db_unpin(nbox_tag);
}

TEST_F(NBoxTest, LayoutOfAnNBoxWithDerivativesAndTwoTextures) {
  BoxSpec b{};
  b.sizes = {6, 1, 1, 2, 0, 2, 0, 0};
  // Point, normal, two derivatives and two textures fill six slots, which puts the derivatives at
  // 2 and the textures at 4; the layout read back from the nbox must give the same offsets.
  b.layout = {6, 1, 2, 0, 0, 0, 4, 2, 0, 0, 0, 0};
  b.vectors = std::vector<float>(18, 0.25f);
  b.lines = {0, 1, 2, 3, 4, 5};
  // One vertex is enough for the triangle here; the fourth value is the material, which the nbox
  // keeps in a separate list per triangle.
  b.triangles = {0, 0, 0, 3};
  Tag nbox_tag = gapzt_box_to_nbox(make_box(b));
  auto* nbox = static_cast<SceneNBox*>(zt_db_access(nbox_tag));
  BoxVertexContent layout;
  gapzt_nbox_vertex_layout(&layout, nbox);
  EXPECT_EQ(layout.line_size, 6);
  EXPECT_EQ(layout.normal_offset, 1);
  EXPECT_EQ(layout.deriv_offset, 2);
  EXPECT_EQ(layout.texture_offset, 4);
  EXPECT_EQ(layout.texture_count, 2);
  const auto* materials =
      reinterpret_cast<const std::int32_t*>(reinterpret_cast<const char*>(nbox) + nbox->per_triangle_offset);
  EXPECT_EQ(materials[0], 3);
  zt_db_unpin(nbox_tag);
}

}  // namespace
