// The output of a delaunay-style region: the triangulation's triangle
// records become the region's triangle list, and every curve point that must
// be a vertex of the triangulation is checked to be one.
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
constexpr std::uint8_t kRemoved = 0x40;
constexpr std::uint32_t kOutputChunk = 512;

void release_chunk(ChunkList* chunk) {
  zt_mem_int_release("", 0, chunk->elements);
  zt_mem_int_release("", 0, chunk);
}

// A triangle outside the trim or inside a hole keeps its edge-kind bits
// beside the removed bit, so the bit is tested, not the whole byte.
bool written(const MeshTriangle& t) { return t.vertex[1] != nullptr && (t.edge_flags & kRemoved) == 0; }

void warn(int code, const char* text) {
  ModuleScope scope(MOD_GAPTE);
  zt_nwarning(code, "%s", text);
}

bool all_used(const TrimLoop& loop) {
  const LoopVertex* v = loop.first;
  for (std::uint32_t i = 0; i < loop.count && v != nullptr; ++i, v = v->links->next)
    if ((v->flags & LV_USED) == 0) return false;
  return true;
}

// Special-curve vertices inside the region, and the ends of their pieces.
bool special_used(const TrimLoop& loop) {
  const LoopVertex* v = loop.first;
  for (std::uint32_t i = 0; i < loop.count && v != nullptr; ++i, v = v->links->next) {
    const LoopVertex* p = v->links->prev;
    bool needed = (v->flags & LV_INSIDE_SPECIAL) != 0 || (p != nullptr && (p->flags & LV_INSIDE_SPECIAL) != 0);
    if (needed && (v->flags & LV_USED) == 0) return false;
  }
  return true;
}
}  // namespace

int gapte_convert_delaunay_triangles(ChunkList** delaunay, ChunkList** triangles) {
  int result = 1;
  while (*delaunay != nullptr) {
    ChunkList* chunk = *delaunay;
    *delaunay = chunk->next;
    auto* t = static_cast<const MeshTriangle*>(chunk->elements);
    for (std::uint32_t i = 0; i < chunk->used && result; ++i)
      if (written(t[i]) && !geote_append_triangle(triangles, kOutputChunk, t[i].vertex[0], t[i].vertex[1], t[i].vertex[2]))
        result = 0;
    release_chunk(chunk);
    if (!result) geote_chunk_list_free(delaunay);
  }
  return result;
}

int gapte_check_triangulated_vertices(const TrimLoop* trims, std::uint32_t trim_count, const TrimLoop* specials,
                                      std::uint32_t special_count, const LoopVertex* points,
                                      std::uint32_t point_count) {
  for (std::uint32_t l = 0; l < trim_count; ++l) {
    if (all_used(trims[l])) continue;
    if (l == 0) warn(65, "trim curve point not in triangulation; region skipped");
    else warn(66, "hole curve point not in triangulation; region skipped");
    return 0;
  }
  for (std::uint32_t l = 0; l < special_count; ++l) {
    if (special_used(specials[l])) continue;
    warn(67, "special curve point not in triangulation; region skipped");
    return 0;
  }
  for (std::uint32_t p = 0; p < point_count; ++p) {
    if ((points[p].flags & LV_USED) != 0) continue;
    warn(68, "special point not in triangulation");
    return 0;
  }
  return 1;
}

void gapte_copy_polyline(const CurveApprox* curve, VarArray* out) {
  geozt_vararray_reserve(out, curve->points.num);
  for (std::uint32_t i = 0; i < curve->points.num; ++i)
    *geozt_vararray_at<ApproxPoint>(out, i) = *geozt_vararray_at<ApproxPoint>(&curve->points, i);
  out->num = curve->points.num;
}
