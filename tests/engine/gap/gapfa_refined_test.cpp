// Refined meshes of displaced regions: their new vertices and triangles
// taken back into the region without copying, and the region's loops traced
// along the mesh's free edges.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/gap/refined_mesh.h"
#include "gap/gapcu.h"
#include "gap/gapdi.h"
#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "gap/geote.h"

namespace {

// A refined mesh over hand-made LoopVertex records, in a patch list.
class RefinedMesh : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    gapdi_new_patch_meshes(&patches);
    geozt_vararray_reserve(patches, 1);
    mesh = geozt_vararray_at<DisplacePatchMesh>(patches, patches->num++);
    gapdi_init_patch_mesh(4, mesh);
    builder = RefinedMeshBuilder(mesh);
  }
  void TearDown() override {
    gapdi_free_patch_meshes(&patches);
    GapSceneFixture::TearDown();
  }

  DisplaceMeshVertex* vertex(LoopVertex* v) { return builder.vertex(v); }
  DisplaceMeshTriangle* triangle(DisplaceMeshVertex* a, DisplaceMeshVertex* b, DisplaceMeshVertex* c) {
    return builder.triangle(a, b, c);
  }

  VarArray* patches = nullptr;
  DisplacePatchMesh* mesh = nullptr;
  RefinedMeshBuilder builder{nullptr};
};

// A grid of n × n unit cells over vertices at (i, j), x = u, y = v, two
// triangles per cell; the cells in `holes` are left out.
struct CellMesh {
  std::vector<LoopVertex> points;
  std::vector<DisplaceMeshVertex*> at;
};

class BoundaryTraces : public RefinedMesh {
 protected:
  void cells(int n, std::vector<std::pair<int, int>> holes = {}) {
    CellMesh& m = grid;
    m = {};
    m.points.resize((n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        LoopVertex& p = m.points[j * (n + 1) + i];
        p = {};
        p.u = p.x = i;
        p.v = p.y = j;
        m.at.push_back(vertex(&p));
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        bool hole = false;
        for (auto h : holes) hole = hole || (h.first == i && h.second == j);
        if (hole) continue;
        auto id = [&](int a, int b) { return m.at[b * (n + 1) + a]; };
        triangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
        triangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
      }
  }
  // Traces the mesh for a region of `loops` loops under a refining
  // approximation.
  void trace(std::uint32_t loops) {
    region.loop_count = loops;
    record.approx.constants[0] = 0.1f;
    out.assign(loops, CurveApprox{});
    record.region = &region;
    gapfa_boundary_polylines(&record, patches, out.data());
  }
  void TearDown() override {
    for (CurveApprox& c : out) geozt_vararray_free(&c.points);
    RefinedMesh::TearDown();
  }
  const ApproxPoint* points(int k) const { return static_cast<const ApproxPoint*>(out[k].points.ar); }

  CellMesh grid;
  TrimRegion region{};
  DisplaceSubdivision record{};
  std::vector<CurveApprox> out;
};

TEST_F(BoundaryTraces, ASquareWithAHoleGivesTwoClosedLoopsOfItsBoundaryPoints) {
  // 3 × 3 cells without the middle one: 12 outer edges and 4 round the hole.
  cells(3, {{1, 1}});
  trace(2);
  const std::uint32_t sizes[2] = {13, 5};
  const double lengths[2] = {12, 4};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(out[k].points.num, sizes[k]) << k;
    EXPECT_EQ(out[k].new_loop, 1);
    const ApproxPoint* p = points(k);
    EXPECT_EQ(p[0].t, 0.0);
    EXPECT_DOUBLE_EQ(p[sizes[k] - 1].t, lengths[k]);
    EXPECT_EQ(p[sizes[k] - 1].u, p[0].u);
    EXPECT_EQ(p[sizes[k] - 1].v, p[0].v);
    for (std::uint32_t i = 0; i + 1 < sizes[k]; ++i) {
      // Every point is on its loop's boundary and one unit from the last.
      const bool outer = p[i].u == 0 || p[i].u == 3 || p[i].v == 0 || p[i].v == 3;
      const bool inner = (p[i].u == 1 || p[i].u == 2) && (p[i].v == 1 || p[i].v == 2);
      EXPECT_TRUE(k == 0 ? outer : inner) << k << " " << p[i].u << " " << p[i].v;
      EXPECT_DOUBLE_EQ(p[i + 1].t - p[i].t, 1.0);
      EXPECT_EQ(p[i].xyz_valid, 1);
    }
  }
}

TEST_F(BoundaryTraces, AnIsolatedTriangleIsALoopOfItsThreeEdges) {
  LoopVertex v[3] = {};
  v[1].u = v[1].x = 1;
  v[2].v = v[2].y = 1;
  triangle(vertex(&v[0]), vertex(&v[1]), vertex(&v[2]));
  trace(1);
  ASSERT_EQ(out[0].points.num, 4u);
  EXPECT_DOUBLE_EQ(points(0)[3].t, 2 + std::sqrt(2.0));
}

TEST_F(BoundaryTraces, LoopsBeyondTheRegionsAreDroppedAndMissingOnesStayEmpty) {
  // Two apart triangles: two loops, one region loop takes the first only.
  LoopVertex v[6] = {};
  for (int i = 0; i < 6; ++i) v[i].u = v[i].x = i;
  for (int i : {1, 4}) v[i].v = v[i].y = 1;
  triangle(vertex(&v[0]), vertex(&v[1]), vertex(&v[2]));
  triangle(vertex(&v[3]), vertex(&v[4]), vertex(&v[5]));
  trace(1);
  ASSERT_EQ(out[0].points.num, 4u);
  EXPECT_EQ(points(0)[0].u, 1.0);  // the vertex the first two edges share
  for (CurveApprox& c : out) geozt_vararray_free(&c.points);
  // One loop found for a region of three: the others get no points.
  gapdi_free_patch_mesh(mesh);
  gapdi_init_patch_mesh(4, mesh);
  builder.clear();
  cells(1);
  trace(3);
  EXPECT_EQ(out[0].points.num, 5u);
  EXPECT_EQ(out[1].points.num, 0u);
  EXPECT_EQ(out[2].points.num, 0u);
}

TEST_F(BoundaryTraces, AnUnrefinedDisplacementKeepsTheEntries) {
  cells(1);
  region.loop_count = 1;
  out.assign(1, CurveApprox{});
  geozt_vararray_init(&out[0].points, sizeof(ApproxPoint));
  geozt_vararray_reserve(&out[0].points, 2);
  out[0].points.num = 2;
  record.approx.method = ztAPPROX_PARAMETRIC;
  record.region = &region;
  gapfa_boundary_polylines(&record, patches, out.data());
  EXPECT_EQ(out[0].points.num, 2u);
}

// A region of three vertices with one triangle, and a refined mesh whose
// first three vertices are the region's and whose further ones live in
// the face's output pools of four records per block.
class AdoptedMesh : public RefinedMesh {
 protected:
  void SetUp() override {
    RefinedMesh::SetUp();
    geozt_pool_init(&output.vertices, 4, sizeof(LoopVertex));
    geozt_pool_init(&output.points, 4, sizeof(DisplacedPoint));
    own = gapte_alloc_loop_vertices(&region.vertices, &region.links, 3);
    const double corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
      own[i].u = own[i].x = corners[i][0];
      own[i].v = own[i].y = corners[i][1];
      own[i].coincident = &own[i];
      own[i].flags = LV_USED;
      old[i] = vertex(&own[i]);
    }
    geote_append_triangle(&region.triangles, 512, &own[0], &own[1], &own[2]);
    region.used_vertex_count = 3;
    region.triangle_count = 1;
    region.patch_mesh = 1;
    face.u_max = face.v_max = 1;
  }
  void TearDown() override {
    gapfa_free_region(&region);
    geozt_pool_free(&output.vertices);
    geozt_pool_free(&output.points);
    RefinedMesh::TearDown();
  }
  // Takes `n` records from both output pools; the first `skip` belong to
  // another region, the rest become mesh vertices at (u, 0.5).
  std::vector<DisplaceMeshVertex*> new_vertices(int skip, int n) {
    std::vector<DisplaceMeshVertex*> made;
    geozt_pool_reserve(&output.vertices, n);
    geozt_pool_reserve(&output.points, n);
    for (int i = 0; i < n; ++i) {
      auto* v = static_cast<LoopVertex*>(geozt_pool_next_slot(&output.vertices));
      geozt_pool_commit(&output.vertices);
      auto* d = static_cast<DisplacedPoint*>(geozt_pool_next_slot(&output.points));
      geozt_pool_commit(&output.points);
      *v = {};
      v->u = 0.05 * i;
      v->v = 0.5;
      v->displaced = d;
      v->coincident = v;
      v->flags = LV_USED;
      if (i >= skip) made.push_back(vertex(v));
    }
    return made;
  }
  std::uint32_t chain_length(const LoopVertexPool* c) const {
    std::uint32_t n = 0;
    for (; c != nullptr; c = c->next) ++n;
    return n;
  }

  DisplaceOutput output{};
  LoopVertex* own = nullptr;
  DisplaceMeshVertex* old[3] = {};
  TrimRegion region{};
  ztFace face{};
  ObjectApproxContext context{};
};

TEST_F(AdoptedMesh, NewVerticesOverThreeBlocksArePointedToNotCopied) {
  // Nine new vertices from pool position 2: runs of 2, 4 and 3 records.
  std::vector<DisplaceMeshVertex*> fresh = new_vertices(2, 11);
  for (int i = 0; i + 1 < 9; ++i) triangle(old[0], fresh[i], fresh[i + 1]);
  triangle(old[1], old[2], fresh[0])->split_count = kCollapsedTriangle;
  VarArray regions{&region, 1, 1, sizeof(TrimRegion)};
  gapfa_write_displaced_regions(patches, &output, &regions, &face, 0, 0, 0, &context);
  EXPECT_EQ(region.chunk_count, 3u);
  const std::uint32_t runs[3] = {3, 4, 2};  // newest first: blocks 2, 1, 0
  const LoopVertexPool* v = region.vertices;
  const LoopVertexPool* d = region.displaced;
  for (int b = 0; b < 3; ++b, v = v->next, d = d->next) {
    const std::uint32_t block = 2 - b;
    EXPECT_EQ(v->used, runs[b]);
    EXPECT_EQ(d->used, runs[b]);
    const std::uint32_t first = block == 0 ? 2 : 4 * block;
    EXPECT_EQ(v->records, geozt_pool_element(&output.vertices, first)) << b;
    EXPECT_EQ(d->records, geozt_pool_element(&output.points, first)) << b;
  }
  EXPECT_EQ(chain_length(region.vertices), 4u);  // the region's own chunk after them
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(region.used_vertex_count, 12u);
  EXPECT_EQ(region.triangle_count, 8u);  // the collapsed triangle is left out
  const auto* t = static_cast<const OutputTriangle*>(region.triangles->elements);
  EXPECT_EQ(t[0].vertex[0], &own[0]);
  EXPECT_EQ(t[0].vertex[1], fresh[0]->vertex);
  EXPECT_EQ(t[0].vertex[2], fresh[1]->vertex);
}

TEST_F(AdoptedMesh, AMeshWithoutNewVerticesIsClippedOnlyForUvPatchesAboveLevelOne) {
  // The region's one triangle reaches past the face at u = 1.
  own[1].u = 1 + 1e-8;
  triangle(old[0], old[1], old[2]);
  VarArray regions{&region, 1, 1, sizeof(TrimRegion)};
  for (int level : {0, 1}) {
    gapfa_write_displaced_regions(patches, &output, &regions, &face, level, level, 0, &context);
    EXPECT_EQ(region.triangle_count, 1u) << level;
    EXPECT_EQ(static_cast<const OutputTriangle*>(region.triangles->elements)->vertex[0], &own[0]);
  }
  gapfa_write_displaced_regions(patches, &output, &regions, &face, 1, 2, 0, &context);
  EXPECT_EQ(region.triangle_count, 0u);
  EXPECT_EQ(region.chunk_count, 0u);
}

TEST_F(AdoptedMesh, ARegionWithoutAMeshRecordIsLeftAsItIs) {
  // The list's mesh belongs to another region: this one must not adopt it.
  std::vector<DisplaceMeshVertex*> fresh = new_vertices(0, 2);
  triangle(old[0], fresh[0], fresh[1]);
  region.patch_mesh = 0;
  own[1].u = 2;  // outside the face, yet no clipping either
  VarArray regions{&region, 1, 1, sizeof(TrimRegion)};
  gapfa_write_displaced_regions(patches, &output, &regions, &face, 1, 2, 0, &context);
  EXPECT_EQ(region.chunk_count, 0u);
  EXPECT_EQ(region.triangle_count, 1u);
  EXPECT_EQ(static_cast<const OutputTriangle*>(region.triangles->elements)->vertex[1], &own[1]);
}

TEST_F(AdoptedMesh, KeptRecordsLeaveTheDisplacementChainAlone) {
  std::vector<DisplaceMeshVertex*> fresh = new_vertices(0, 5);
  for (int i = 0; i + 1 < 5; ++i) triangle(old[0], fresh[i], fresh[i + 1]);
  VarArray regions{&region, 1, 1, sizeof(TrimRegion)};
  gapfa_write_displaced_regions(patches, &output, &regions, &face, 0, 0, 1, &context);
  EXPECT_EQ(chain_length(region.vertices), 3u);
  EXPECT_EQ(region.displaced, nullptr);
  EXPECT_EQ(region.triangle_count, 4u);
}

}  // namespace
