// Live counters of the geometry library, read by the test hooks.
#pragma once

#include <atomic>

namespace pzge_detail {
/// Entities (3-D and 2-D) alive.
extern std::atomic<long> g_liveEntities;
/// Blocks of the database heap (pzdbAlloc) alive.
extern std::atomic<long> g_liveDbBlocks;
}  // namespace pzge_detail
