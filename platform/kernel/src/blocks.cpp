#include <cstring>

#include "kernel/api.h"
#include "kernel_hooks.h"

namespace {
logical g_logging = TRUE;
thread_local error_mark t_errorMark{};
}  // namespace

int api_scratch_heap::mNestingLevel = 0;

logical logging_opt_on() { return g_logging; }

void set_logging(logical on) { g_logging = on ? TRUE : FALSE; }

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

void update_from_bb() {}

void ScratchHeap::clear_system_scratch() { kernel_detail::scratch_cleared(); }

error_mark& get_error_mark() { return t_errorMark; }

void error_begin() { kernel_detail::error_level(+1); }

void error_end() { kernel_detail::error_level(-1); }

exception_save::~exception_save() {
  if (pending_) restore();
}

void exception_save::save() {
  std::memcpy(&saved_, &get_error_mark(), sizeof saved_);
  pending_ = true;
}

void exception_save::restore() {
  std::memcpy(&get_error_mark(), &saved_, sizeof saved_);
  pending_ = false;
}

void ACISExceptionCheck(const char*) {}

int acis_interrupted() { return kernel_detail::interrupted_value(); }
