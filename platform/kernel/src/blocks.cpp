#include "kernel/api.h"
#include "kernel_hooks.h"

logical kernel_detail::g_logging = TRUE;
thread_local constinit error_mark kernel_detail::t_errorMark{};

int api_scratch_heap::mNestingLevel = 0;

outcome api_logging(logical on) {
  kernel_detail::notify_call("api_logging");
  if (kernel_detail::injected_failure("api_logging")) return outcome(KERNEL_INJECTED_FAILURE);
  set_logging(on);
  return outcome();
}

void api_bb_begin(logical modifying) { kernel_detail::board_opened(modifying != FALSE); }

void api_bb_end(outcome&, logical modifying, logical logging_was_off) {
  kernel_detail::board_closed(modifying != FALSE, logging_was_off != FALSE);
}

void ScratchHeap::clear_system_scratch() { kernel_detail::scratch_cleared(); }

void error_begin() { kernel_detail::error_level(+1); }

void error_end() { kernel_detail::error_level(-1); }

exception_save::~exception_save() {
  if (pending_) restore();
}

void ACISExceptionCheck(const char*) {}

int acis_interrupted() { return kernel_detail::interrupted_value(); }
