/*
 * Checks the step from a Delaunay mesh to output triangles, and the test that the curve points
 * made it into that mesh. Conversion consumes the mesh chunks, writes the triangles that were not
 * removed and marks their corners as used and referenced; the vertex check reads the used flag to
 * tell which points are present. Flags are set by hand, so neither step needs a real
 * triangulation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/geost.h"
#include "runtime/msg.h"

namespace {

class DelaunayOutputTest : public GapSceneFixture {
 protected:
  void TearDown() override {
    geote_chunk_list_free(&delaunay_);
    geote_chunk_list_free(&triangles_);
    gapte_free_pool(&links_);
    gapte_free_pool(&vertices_);
    GapSceneFixture::TearDown();
  }
  // A closed loop of n vertices, all used unless listed.
  TrimLoop loop(std::uint32_t n, std::uint32_t flags = LV_USED) {
    LoopVertex* v = gapte_alloc_loop_vertices(&vertices_, &links_, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      v[i].flags = flags;
      v[i].links->next = &v[(i + 1) % n];
      v[i].links->prev = &v[(i + n - 1) % n];
    }
    return {v, nullptr, nullptr, nullptr, nullptr, v + n - 1, n};
  }
  ChunkList* delaunay_ = nullptr;
  ChunkList* triangles_ = nullptr;
  LoopVertexPool *vertices_ = nullptr, *links_ = nullptr;
};

TEST_F(DelaunayOutputTest, RemovedTrianglesAreSkippedWhateverTheirEdgeBits) {
  // The flags start at 0, so LV_USED and LV_REFERENCED on v[0] can only come from the conversion.
  TrimLoop l = loop(3, 0);
  LoopVertex* v = l.first;
  struct Case {
    std::uint8_t flags;
    bool second_vertex;
    bool written;
  };
  // Bit 0x40 marks a removed triangle whatever the other bits say: 0x41 and 0x7F contain it, 0x80
  // does not. A null second vertex also drops the triangle, so two of the six are written.
  const Case cases[] = {{0x00, true, true},  {0x40, true, false}, {0x41, true, false},
                        {0x7F, true, false}, {0x80, true, true},  {0x00, false, false}};
  for (const Case& c : cases) {
    MeshTriangle* t = geote_new_triangle(&delaunay_, &v[0], c.second_vertex ? &v[1] : nullptr, &v[2]);
    t->edge_flags = c.flags;
  }
  ASSERT_EQ(gapte_convert_delaunay_triangles(&delaunay_, &triangles_), 1);
  EXPECT_EQ(delaunay_, nullptr);
  EXPECT_EQ(gapte_count_triangles(triangles_), 2u);
  EXPECT_EQ(v[0].flags & (LV_USED | LV_REFERENCED), LV_USED | LV_REFERENCED);
}

TEST_F(DelaunayOutputTest, AChunkOfRemovedTrianglesWritesNothing) {
  TrimLoop l = loop(3, 0);
  // With kMeshTriangleChunk removed triangles and no other, not even an empty output chunk may be
  // allocated, and no corner may be marked.
  for (std::uint32_t i = 0; i < kMeshTriangleChunk; ++i)
    geote_new_triangle(&delaunay_, &l.first[0], &l.first[1], &l.first[2])->edge_flags = 0x40;
  ASSERT_EQ(gapte_convert_delaunay_triangles(&delaunay_, &triangles_), 1);
  EXPECT_EQ(triangles_, nullptr);
  EXPECT_EQ(l.first[0].flags, 0u);
}

TEST_F(DelaunayOutputTest, EveryCurvePointMustBeAVertexOfTheTriangulation) {
  struct Case {
    const char* name;
    int missing;  // 0 outer, 1 hole, 2 inside special vertex, 3 the vertex after one, 4 special point, -1 none
    int warning;
    const char* text;
  };
  const Case cases[] = {
      {"all present", -1, 0, nullptr},
      {"outer", 0, 65, "trim curve point not in triangulation; region skipped"},
      {"hole", 1, 66, "hole curve point not in triangulation; region skipped"},
      {"inside special", 2, 67, "special curve point not in triangulation; region skipped"},
      {"after an inside special", 3, 67, "special curve point not in triangulation; region skipped"},
      {"special point", 4, 68, "special point not in triangulation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrimLoop trims[2] = {loop(4), loop(3)};
    // Only a vertex with LV_INSIDE_SPECIAL and the one after it must be present, since they bound
    // an inside piece. Vertex 2 keeps flags 0 and must not cause a warning.
    TrimLoop special = loop(3, 0);
    special.first[0].flags = LV_INSIDE_SPECIAL | LV_USED;
    special.first[1].flags = LV_USED;
    LoopVertex* points = gapte_alloc_points(&vertices_, 1);
    points[0].flags = LV_USED | LV_SPECIAL_POINT;
    if (c.missing == 0) trims[0].first[2].flags = 0;
    if (c.missing == 1) trims[1].first[1].flags = 0;
    if (c.missing == 2) special.first[0].flags = LV_INSIDE_SPECIAL;
    if (c.missing == 3) special.first[1].flags = 0;
    if (c.missing == 4) points[0].flags = LV_SPECIAL_POINT;
    MessageCapture capture;
    // A missing special point makes the check fail too, although its message, unlike the others,
    // does not say that the region is skipped.
    EXPECT_EQ(gapte_check_triangulated_vertices(trims, 2, &special, 1, points, 1), c.warning == 0 ? 1 : 0);
    if (c.warning == 0) {
      EXPECT_TRUE(capture.at(MSG_WARNING).empty());
      continue;
    }
    ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
    EXPECT_TRUE(capture.has_code(MSG_WARNING, c.warning));
    EXPECT_EQ(capture.at(MSG_WARNING)[0].text, c.text);
  }
}

}  // namespace
