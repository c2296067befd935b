/*
 * Builds small trim loops by hand, runs the clean-up that merges loop vertices lying at one point,
 * and checks which triangles and vertices survive. Vertices first get a representative, triangles
 * are then remapped through it, and gapfa_count_region totals what is left. The tests work on the
 * fixture's region_, whose loop must be made before the triangles that point into it. Tests that
 * loop over cases tear the fixture down and set it up again, so that each case starts from an
 * empty region.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapfa.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"

namespace {

using P3 = std::array<double, 3>;

// A region whose outer loop is a ring of hand-placed vertices, with the
// triangles a test appends.
class RegionCleanTest : public GapSceneFixture {
 protected:
  void TearDown() override {
    // The loop array goes in by value, so region_.trim_loops still holds the released address
    // afterwards; a test that calls TearDown itself must reset region_ before the framework calls
    // it again.
    gapte_free_region_work(&region_.vertices, &region_.links, region_.trim_loops, nullptr, nullptr, nullptr,
                           &region_.triangles);
    GapSceneFixture::TearDown();
  }
  // The outer loop through `points`; `fixed` vertices carry LV_FIXED.
  LoopVertex* make_loop(const std::vector<P3>& points, std::vector<int> fixed = {}) {
    auto n = static_cast<std::uint32_t>(points.size());
    LoopVertex* v = gapte_alloc_loop_vertices(&region_.vertices, &region_.links, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      v[i].x = points[i][0];
      v[i].y = points[i][1];
      v[i].z = points[i][2];
      v[i].flags = LV_TRIM | LV_XYZ_VALID | LV_USED;
      v[i].coincident = &v[i];
      v[i].links->next = &v[(i + 1) % n];
      // Adding n before subtracting 1 keeps the unsigned index from wrapping: with n = 4, vertex 0
      // gets (0 + 4 - 1) % 4 = 3 as its predecessor.
      v[i].links->prev = &v[(i + n - 1) % n];
    }
    for (int k : fixed) v[k].flags |= LV_FIXED;
    region_.trim_loops = static_cast<TrimLoop*>(zt_mem_int_allocate("", 0, sizeof(TrimLoop)));
    *region_.trim_loops = {v, nullptr, nullptr, nullptr, nullptr, v + n - 1, n};
    return v;
  }
  // Returns the newest record, the last used one of the head chunk, so that a test can look at the
  // triangle again after the clean-up.
  OutputTriangle* triangle(LoopVertex* a, LoopVertex* b, LoopVertex* c) {
    EXPECT_EQ(geote_append_triangle(&region_.triangles, 64, a, b, c), 1);
    return static_cast<OutputTriangle*>(region_.triangles->elements) + region_.triangles->used - 1;
  }
  TrimRegion region_{};
};

TEST_F(RegionCleanTest, RunsOfCoincidentLoopVerticesMergeIntoTheirFirst) {
  struct Case {
    const char* name;
    std::vector<P3> points;
    std::vector<int> fixed;
    int result;
    std::vector<int> representative;  // per vertex, the index of its coincident vertex
  };
  const P3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
  // Vertex 2 of the spike lies at c, not b, yet it must join fixed vertex 1, as the path b, c, b
  // folds back on itself. Fixed vertex 3 stays its own representative although it shares vertex
  // 1's point.
  const Case cases[] = {
      {"distinct", {a, b, c, d}, {}, 0, {0, 1, 2, 3}},
      {"three at one point", {a, b, b, b, c}, {}, 1, {0, 1, 1, 1, 4}},
      {"a fixed vertex starts a new run", {a, b, b, b, c}, {2}, 1, {0, 1, 2, 2, 4}},
      {"a spike between fixed vertices", {a, b, c, b, d}, {1, 3}, 1, {0, 1, 1, 3, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LoopVertex* v = make_loop(k.points, k.fixed);
    EXPECT_EQ(gapte_find_coincident_loop_vertices(region_.trim_loops), k.result);
    std::vector<int> representative;
    for (std::size_t i = 0; i < k.points.size(); ++i) representative.push_back(static_cast<int>(v[i].coincident - v));
    EXPECT_EQ(representative, k.representative);
    TearDown();
    region_ = {};
    SetUp();
  }
}

TEST_F(RegionCleanTest, CollapsedTrianglesGoAndMergedOnesAreListedByTheirRepresentative) {
  const P3 apex{1, 0, 1};
  LoopVertex* v = make_loop({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, apex, apex, apex});
  ASSERT_EQ(gapte_find_coincident_loop_vertices(region_.trim_loops), 1);
  gapte_number_used_vertices(region_.vertices);
  OutputTriangle* kept_merged = triangle(&v[0], &v[1], &v[4]);
  // Vertices 3 and 4 are both at the apex, so only two distinct corners remain; removal shows as a
  // null vertex[0] while the record stays in its chunk.
  OutputTriangle* collapsed = triangle(&v[1], &v[3], &v[4]);
  OutputTriangle* on_representative = triangle(&v[1], &v[2], &v[3]);
  VarArray list;
  gapte_remap_coincident_triangles(region_.trim_loops, region_.triangles, &list);
  EXPECT_EQ(collapsed->vertex[0], nullptr);
  ASSERT_EQ(list.num, 2u);
  auto* e = static_cast<CoincidenceEntry*>(list.ar);
  EXPECT_EQ(e[0].triangle, kept_merged);        // it uses a merged vertex
  EXPECT_EQ(e[1].triangle, on_representative);  // it uses the representative itself
  for (int k = 0; k < 2; ++k) EXPECT_EQ(e[k].key, v[3].index);
  EXPECT_EQ(v[3].coincident, &v[3]);
  geozt_vararray_free(&list);
}

TEST_F(RegionCleanTest, MergingClosesThePoleUnlessItCreasesOrCarriesTextures) {
  struct Case {
    const char* name;
    P3 first;
    int textures;
    bool merged;
    std::uint32_t used;
  };
  // Folded, the triangles lie in the planes x = 1 and y = 0 and keep v[4] and v[3], while v[5]
  // goes with the collapsed triangle: five used. Flat, both share v[3], which leaves four.
  const Case cases[] = {
      {"flat: merged", {0, 0, 0}, 0, true, 4},
      {"folded 90 degrees: left open", {1, -1, 0}, 0, false, 5},
      {"texture vectors: duplicates stay", {0, 0, 0}, 1, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const P3 apex{1, 0, 1};
    LoopVertex* v = make_loop({c.first, {1, 0, 0}, {2, 0, 0}, apex, apex, apex});
    OutputTriangle* t0 = triangle(&v[0], &v[1], &v[4]);
    OutputTriangle* t1 = triangle(&v[1], &v[2], &v[3]);
    triangle(&v[0], &v[4], &v[5]);  // collapses
    ztFace face{};
    face.layout.texture_count = static_cast<std::uint8_t>(c.textures);
    gapfa_merge_coincident_vertices(&face, &region_);
    gapfa_count_region(&region_);
    EXPECT_EQ(region_.triangle_count, 2u);
    EXPECT_EQ(t0->vertex[2], c.merged ? &v[3] : &v[4]);
    EXPECT_EQ(t1->vertex[2], &v[3]);
    EXPECT_EQ((v[4].flags & LV_USED) == 0, c.merged);
    EXPECT_EQ(region_.used_vertex_count, c.used);
    TearDown();
    region_ = {};
    SetUp();
  }
}

TEST_F(RegionCleanTest, ARegionWhoseVerticesAllFellAwayIsReportedEmpty) {
  LoopVertex* v = make_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  triangle(&v[0], &v[1], &v[2]);
  // Without LV_USED on its corners the triangle no longer counts, so the total is zero though its
  // record was appended.
  for (int k = 0; k < 3; ++k) v[k].flags &= ~static_cast<std::uint32_t>(LV_USED);
  region_.displace_base_count = 3;
  MessageCapture capture;
  gapfa_count_region(&region_);
  EXPECT_EQ(region_.triangle_count, 0u);
  EXPECT_EQ(region_.used_vertex_count, 0u);
  ASSERT_EQ(capture.at(MSG_INFO).size(), 1u);
  EXPECT_EQ(capture.at(MSG_INFO)[0].text, "all triangles of surface degenerate; deleted");
}

}  // namespace
