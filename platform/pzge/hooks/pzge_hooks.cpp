/*
 * Gives tests the library's live-object counts and a way to restore the default global tolerances.
 */
#include "../src/live_counters.h"
#include "pzge/pzge_test_hooks.h"

namespace pzge_test {
long live_entities() { return pzge_detail::g_liveEntities.load(); }
long live_db_blocks() { return pzge_detail::g_liveDbBlocks.load(); }
void reset_all() { PzGeContext::gTol = PzGeTol(); }
}  // namespace pzge_test
