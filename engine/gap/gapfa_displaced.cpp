// Displaced regions: the refined meshes are taken back into their regions,
// and triangles outside the face's parameter range (uv patches) or, in
// rapid mode, outside the view are dropped before output.
#include <algorithm>
#include <cassert>

#include "gap/gapdi.h"
#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "gap/gapzt_boxwork.h"
#include "gap/geote.h"
#include "runtime/mem.h"
#include "scene/scngeom.h"

namespace {

constexpr double kRangeSlack = 1e-9;

bool in_face(const LoopVertex& v, const ztFace* face) {
  return face->u_min - kRangeSlack <= v.u && v.u <= face->u_max + kRangeSlack && face->v_min - kRangeSlack <= v.v &&
         v.v <= face->v_max + kRangeSlack;
}

void corner(const LoopVertex& v, bool displaced, float out[3]) {
  const double* p = displaced && v.displaced != nullptr ? &v.displaced->x : &v.x;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(p[c]);
}

}  // namespace

void gapfa_clip_triangles_to_face(TrimRegion* region, const ztFace* face) {
  box_each_live_triangle(region, [&](std::uint32_t, OutputTriangle& t) {
    for (const LoopVertex* v : t.vertex)
      if (!in_face(*v, face)) {
        t.vertex[0] = nullptr;
        return;
      }
  });
}

void gapfa_cull_triangles_by_view(TrimRegion* region, const ApproxView* view) {
  const LoopVertex* first = region->vertices != nullptr && region->vertices->used != 0
                                ? static_cast<const LoopVertex*>(region->vertices->records)
                                : nullptr;
  const bool displaced = region->displaced != nullptr && first != nullptr && first->displaced != nullptr;
  box_each_live_triangle(region, [&](std::uint32_t, OutputTriangle& t) {
    float p[3][3];
    for (int k = 0; k < 3; ++k) corner(*t.vertex[k], displaced, p[k]);
    ProjectedEdge edges[3];
    if (geote_project_triangle(view, nullptr, p[0], p[1], p[2], edges) != 0) return;
    t.vertex[0] = nullptr;
    if (region->triangle_count != 0) --region->triangle_count;
  });
}

void gapfa_cull_region_in_rapid_mode(TrimRegion* region, const ObjectApproxContext* context) {
  const GapContext* gap = gapzt_context();
  if (gap->rapid_spacing != 0.0f && (gap->render_kinds & 1) != 0) gapfa_cull_triangles_by_view(region, &context->view);
}

// --- Adopting the refined meshes of displaced regions ---
//
// The displacement refinement leaves its new vertices in the pools of the
// face's DisplaceOutput. A region takes them over by chunk records that
// point into the pool blocks, so nothing is copied; those records are
// marked by the region's chunk count and released without their data.

namespace {

// Triangles per chunk of a rebuilt triangle list.
constexpr std::uint32_t kTriangleChunk = 512;

// The corner a mesh triangle's edge k starts at as the triangle runs it.
LoopVertex* mesh_corner(const DisplaceMeshTriangle* t, int k) {
  const DisplaceMeshEdge* e = t->edge[k];
  return (e->second_side == t ? e->start : e->end)->vertex;
}

// Prepends a chunk record over `count` records at `data` to the chain.
void prepend_chunk(LoopVertexPool** chain, void* data, std::uint32_t count) {
  auto* chunk = static_cast<LoopVertexPool*>(zt_mem_int_allocate("", 0, sizeof(LoopVertexPool)));
  *chunk = {data, count, count, *chain};
  *chain = chunk;
}

// Prepends chunk records over `count` consecutive pool records from
// position k: the rest of k's block, then one record per following block.
void adopt_pool_run(LoopVertexPool** chain, const BlockPool* pool, void* first, std::uint32_t k, std::uint32_t count) {
  std::uint32_t take = std::min(pool->per_block - k % pool->per_block, count);
  prepend_chunk(chain, first, take);
  for (std::uint32_t block = k / pool->per_block + 1; count > take; ++block) {
    count -= take;
    take = std::min(pool->per_block, count);
    prepend_chunk(chain, geozt_pool_block(pool, block)->storage, take);
  }
}

// Pops `count` adopted chunk records off the chain, leaving their data.
void release_adopted(LoopVertexPool** chain, std::uint32_t count) {
  for (; count != 0 && *chain != nullptr; --count) {
    LoopVertexPool* chunk = *chain;
    *chain = chunk->next;
    zt_mem_int_release("", 0, chunk);
  }
}

// The adopted chunk count, and whether the displacement chain has them too.
constexpr std::uint32_t kRecordsKept = 0x80000000u;

void cull_and_count(TrimRegion* region, const ObjectApproxContext* context) {
  gapfa_cull_region_in_rapid_mode(region, context);
  region->triangle_count = gapte_count_triangles(region->triangles);
}

}  // namespace

std::uint32_t gapfa_pool_position(const BlockPool* pool, const void* record) {
  const auto* p = static_cast<const char*>(record);
  for (std::uint32_t b = 0; b < pool->blocks.num; ++b) {
    const auto* start = static_cast<const char*>(geozt_pool_block(pool, b)->storage);
    if (p >= start && p < start + std::size_t(pool->per_block) * pool->elsize)
      return b * pool->per_block + static_cast<std::uint32_t>((p - start) / pool->elsize);
  }
  return kNoPoolPosition;
}

void gapfa_adopt_displaced_vertices(const DisplacePatchMesh* mesh, const DisplaceOutput* output, TrimRegion* region,
                                    int uv_mode, int keep) {
  (void)uv_mode;  // both modes reach the vertex's LoopVertex through the same field
  const std::uint32_t first = region->used_vertex_count - region->displace_base_count;
  const std::uint32_t count = geozt_pool_count(&mesh->vertices) - first;
  if (count == 0) return;
  LoopVertex* vertex = static_cast<const DisplaceMeshVertex*>(geozt_pool_element(&mesh->vertices, first))->vertex;
  const std::uint32_t k = gapfa_pool_position(&output->vertices, vertex);
  assert(k != kNoPoolPosition && "a new vertex lies in the face's vertex pool");
  const std::uint32_t per_block = output->vertices.per_block;
  region->chunk_count = (k % per_block + count - 1 + per_block) / per_block;
  adopt_pool_run(&region->vertices, &output->vertices, vertex, k, count);
  if (keep != 0) {
    region->chunk_count |= kRecordsKept;
    return;
  }
  const std::uint32_t d = gapfa_pool_position(&output->points, vertex->displaced);
  assert(d != kNoPoolPosition && "a new vertex's displacement lies in the face's point pool");
  adopt_pool_run(&region->displaced, &output->points, vertex->displaced, d, count);
}

void gapfa_adopt_displaced_triangles(const DisplacePatchMesh* mesh, TrimRegion* region, int uv_mode) {
  (void)uv_mode;  // the refined mesh has one triangle form on both roads
  ChunkList* list = nullptr;
  const std::uint32_t n = geozt_pool_count(&mesh->triangles);
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto* t = static_cast<const DisplaceMeshTriangle*>(geozt_pool_element(&mesh->triangles, i));
    if (t->split_count == kCollapsedTriangle) continue;
    auto* out = static_cast<OutputTriangle*>(geote_chunk_reserve(&list, kTriangleChunk));
    for (int c = 0; c < 3; ++c) out->vertex[c] = mesh_corner(t, c);
    ++list->used;
  }
  region->triangles = list;
}

void gapfa_release_adopted_chunks(TrimRegion* region) {
  const std::uint32_t count = region->chunk_count & ~kRecordsKept;
  release_adopted(&region->vertices, count);
  if ((region->chunk_count & kRecordsKept) == 0) release_adopted(&region->displaced, count);
  region->chunk_count = 0;
}

void gapfa_write_displaced_regions(const VarArray* patches, const DisplaceOutput* output, VarArray* regions,
                                   const ztFace* face, int uv_mode, int level, int keep,
                                   const ObjectApproxContext* context) {
  if (patches->num == 0) return;
  for (std::uint32_t r = 0; r < regions->num; ++r) {
    TrimRegion* region = geozt_vararray_at<TrimRegion>(regions, r);
    if (region->patch_mesh == 0) continue;
    const auto* mesh = geozt_vararray_at<DisplacePatchMesh>(patches, region->patch_mesh - 1);
    const std::uint32_t p = geozt_pool_count(&mesh->vertices);
    if (region->displace_base_count + p != region->used_vertex_count) {
      gapfa_adopt_displaced_vertices(mesh, output, region, uv_mode, keep);
      region->used_vertex_count = gapte_number_used_vertices(region->vertices);
      geote_chunk_list_free(&region->triangles);
      gapfa_adopt_displaced_triangles(mesh, region, uv_mode);
      cull_and_count(region, context);
    } else if (level > 1) {
      gapfa_clip_triangles_to_face(region, face);
      cull_and_count(region, context);
    }
  }
}
