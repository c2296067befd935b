// Private: what the kernel's sources report to the test hooks. Without
// KERNEL_TEST_HOOKS every check answers "no failure" and records nothing.
#pragma once

namespace kernel_detail {
/// TRUE once when a test asked the named function's next call to fail.
bool injected_failure(const char* function);
/// Reports a life-cycle call to the observer.
void notify_call(const char* call);
/// The value tests set for acis_interrupted().
int interrupted_value();
/// Entity bookkeeping for the leak counts of query blocks.
unsigned long entity_created();
void entity_destroyed(unsigned long serial);
/// Query-block bookkeeping: a board opened, a board closed.
void board_opened(bool modifying);
void board_closed(bool modifying);
void scratch_cleared();
void error_level(int delta);
}  // namespace kernel_detail
