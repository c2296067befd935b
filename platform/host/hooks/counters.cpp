#include "../src/live_counters.h"
#include "host/host_test_hooks.h"

namespace host_test {
long live_heap_blocks() { return host_detail::g_liveHeapBlocks.load(); }
}  // namespace host_test
