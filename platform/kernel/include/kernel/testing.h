// Kernel stand-in: hooks for tests (compiled when KERNEL_TEST_HOOKS is set).
#pragma once

#include <vector>

namespace kernel_test {

/// Makes the next call of the named kernel function fail with
/// KERNEL_INJECTED_FAILURE ("api_logging", "api_mk_ed_bs3_curve", ...).
void fail_next(const char* function);
/// Sets what acis_interrupted() returns.
void set_interrupted(int value);
/// Receives the name of every life-cycle call (kernel start and stop, the
/// component initialisers and terminations, api_logging); null stops it.
void set_call_observer(void (*observer)(const char* call));
/// Calls of the named kernel function since the last reset (every function
/// that can be made to fail is counted).
long calls(const char* function);
/// Entities alive now.
long live_entities();
/// Entities alive when api_terminate_booleans was last called (-1 before).
long live_entities_at_terminate();
/// Top-level entities (bodies, free edges, ...) made inside query blocks
/// and alive when their block ended, summed over the blocks closed since
/// the last reset.
long query_block_leaks();
/// Calls of ScratchHeap::clear_system_scratch since the last reset.
long clear_system_scratch_calls();
/// Open bulletin boards and open error_begin levels on this process.
int open_boards();
int open_error_levels();
/// Number of api_bb_end calls whose form or order did not match a begin.
long board_mismatches();
/// One closed bulletin board: its form and the logging_was_off flag that
/// api_bb_end received, in closing order since the last reset.
struct ClosedBoard {
  bool modifying;
  bool logging_was_off;
};
std::vector<ClosedBoard> closed_boards();  // the first 4096 are kept
/// The ray radii the ray tests were called with, in call order since the
/// last reset (the first 4096 are kept).
std::vector<double> ray_radii();
/// Forgets injected failures, counters, records and the observer;
/// interrupts off.
void reset();

}  // namespace kernel_test
