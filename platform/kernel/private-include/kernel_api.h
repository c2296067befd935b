// Private: the frame of every api_* function: the call is counted, a test
// may make it fail, and no kernel or Open CASCADE error leaves it.
#pragma once

#include <Standard_Failure.hxx>

#include "kernel/api.h"
#include "kernel_hooks.h"

namespace kernel_detail {
/// Runs body() as the API function `name`. Result: ok, the error number
/// of the acis_exception body() raised, or KERNEL_INJECTED_FAILURE when a
/// test asked for it (body() then does not run).
template <class Body>
outcome api_call(const char* name, Body&& body) {
  if (injected_failure(name)) return outcome(KERNEL_INJECTED_FAILURE);
  try {
    body();
    return outcome();
  } catch (acis_exception const& e) {
    return outcome(e.error_number, e.get_error_info());
  } catch (Standard_Failure const&) {
    return outcome(KERNEL_CONSTRUCTION_FAILED);
  }
}
}  // namespace kernel_detail
