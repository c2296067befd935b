// Private: what the kernel's sources report to the test hooks. Without
// KERNEL_TEST_HOOKS every check answers "no failure" and records nothing.
#pragma once

class ENTITY;

namespace kernel_detail {
/// Counts a call of the named function; TRUE once when a test asked that
/// call to fail.
bool injected_failure(const char* function);
/// Reports a life-cycle call to the observer.
void notify_call(const char* call);
/// Records the live-entity count at the booleans' termination.
void note_terminate_booleans();
/// Entity bookkeeping for the live count and the leak counts of query
/// blocks; entity_created returns the new entity's serial number.
unsigned long entity_created(const ENTITY* e);
void entity_destroyed(unsigned long serial);
/// A ray test was made with this radius.
void ray_radius_used(double radius);
}  // namespace kernel_detail
