/*
 * Defines shared kernel variables, one of them per thread, and the call that switches logging.
 */
#include "kernel/api.h"
#include "kernel_hooks.h"

logical kernel_detail::g_logging = TRUE;
thread_local constinit error_mark kernel_detail::t_errorMark{};

int api_scratch_heap::mNestingLevel = 0;

outcome api_logging(logical on) {
  kernel_detail::notify_call("api_logging");
  // An injected failure returns before the setting changes.
  if (kernel_detail::injected_failure("api_logging")) return outcome(KERNEL_INJECTED_FAILURE);
  set_logging(on);
  return outcome();
}

void ACISExceptionCheck(const char*) {}
