// Kernel stand-in: hooks for tests (compiled when KERNEL_TEST_HOOKS is set).
#pragma once

namespace kernel_test {

/// Makes the next call of the named kernel function fail with
/// KERNEL_INJECTED_FAILURE ("api_logging", "kernel_start", ...).
void fail_next(const char* function);
/// Sets what acis_interrupted() returns.
void set_interrupted(int value);
/// Receives the name of every life-cycle call (kernel start and stop, the
/// component initialisers and terminations, api_logging); null stops it.
void set_call_observer(void (*observer)(const char* call));
/// Entities alive now.
long live_entities();
/// Entities made inside query blocks and alive when their block ended,
/// summed over the blocks closed since the last reset.
long query_block_leaks();
/// Calls of ScratchHeap::clear_system_scratch since the last reset.
long clear_system_scratch_calls();
/// Open bulletin boards and open error_begin levels on this process.
int open_boards();
int open_error_levels();
/// Number of api_bb_end calls whose form or order did not match a begin.
long board_mismatches();
/// Forgets injected failures, counters and the observer; interrupts off.
void reset();

}  // namespace kernel_test
