/*
 * Turns point lists into linked vertex rings with one loop record each, and marks them as trimming
 * loop, holes or special curves. Vertex and link storage is complete before linking starts,
 * because the records hold addresses into it.
 */
#include "triang_loops.h"

TriangLoops::TriangLoops(const std::vector<LoopPoints>& all) {
  for (const auto& points : all) {
    vertices.emplace_back(points.size());
    links.emplace_back(points.size());
  }
  for (std::size_t l = 0; l < all.size(); ++l) {
    std::size_t n = all[l].size();
    for (std::size_t i = 0; i < n; ++i) {
      LoopVertex& v = vertices[l][i];
      v.u = all[l][i].first;
      v.v = all[l][i].second;
      v.links = &links[l][i];
      v.index = -1;
      // The remainder closes the ring: with n = 4, vertex 3 is followed by 0, and 0 is preceded by
      // 3.
      links[l][i].next = &vertices[l][(i + 1) % n];
      links[l][i].prev = &vertices[l][(i + n - 1) % n];
    }
    loops.push_back({n != 0 ? &vertices[l][0] : nullptr, nullptr, nullptr, nullptr, nullptr,
                     n != 0 ? &vertices[l][n - 1] : nullptr, static_cast<std::uint32_t>(n)});
  }
}

void TriangLoops::mark_region(std::size_t trims, const std::vector<int>& open) {
  for (std::size_t l = 0; l < vertices.size(); ++l) {
    std::uint32_t kind = l == 0 ? LV_TRIM : l < trims ? LV_HOLE : LV_SPECIAL_CURVE;
    for (LoopVertex& v : vertices[l]) v.flags |= kind;
  }
  for (int l : open) {
    // Numbers in open count from the first special curve, so 0 means list trims.
    auto& vs = vertices[trims + l];
    vs.front().links->prev = nullptr;
    vs.back().links->next = nullptr;
    vs.front().flags |= LV_OPEN_CURVE;
  }
}
