// Live counters of the host SDK stand-in, read by the test hooks.
#pragma once

#include <atomic>

namespace host_detail {
/// Blocks of VoxHeapOperators alive.
extern std::atomic<long> g_liveHeapBlocks;
/// Table blocks (TBMakeSize) alive.
extern std::atomic<long> g_liveTableBlocks;
}  // namespace host_detail
