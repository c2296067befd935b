/*
 * Counts live entities: construction, copying included, adds one and destruction takes one off,
 * atomically, so that entities on several threads are counted without a lock.
 */
#include "pzge/entity.h"

#include "live_counters.h"

namespace pzge_detail {
std::atomic<long> g_liveEntities{0};
std::atomic<long> g_liveDbBlocks{0};
}  // namespace pzge_detail

using pzge_detail::g_liveEntities;

PzGeEntity3d::PzGeEntity3d() { ++g_liveEntities; }
PzGeEntity3d::PzGeEntity3d(const PzGeEntity3d&) { ++g_liveEntities; }
PzGeEntity3d::~PzGeEntity3d() { --g_liveEntities; }

PzGeEntity2d::PzGeEntity2d() { ++g_liveEntities; }
PzGeEntity2d::PzGeEntity2d(const PzGeEntity2d&) { ++g_liveEntities; }
PzGeEntity2d::~PzGeEntity2d() { --g_liveEntities; }
