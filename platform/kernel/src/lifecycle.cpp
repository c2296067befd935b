/*
 * Tells the call observer about kernel start and stop and about each component's set-up and
 * shutdown. The component calls return a default outcome and do not consult g_running, which only
 * kernel_start and kernel_stop change.
 */
#include "kernel/api.h"
#include "kernel_hooks.h"

namespace {
logical g_running = FALSE;

outcome component_call(const char* name) {
  kernel_detail::notify_call(name);
  return outcome();
}
}  // namespace

outcome api_initialize_booleans() { return component_call("api_initialize_booleans"); }
outcome api_initialize_skinning() { return component_call("api_initialize_skinning"); }
outcome api_initialize_generic_attributes() { return component_call("api_initialize_generic_attributes"); }
outcome api_terminate_generic_attributes() { return component_call("api_terminate_generic_attributes"); }
outcome api_terminate_skinning() { return component_call("api_terminate_skinning"); }
outcome api_terminate_booleans() {
  // The live entities are counted before the observer hears of the call, so nothing the observer
  // does can alter the count.
  kernel_detail::note_terminate_booleans();
  return component_call("api_terminate_booleans");
}

logical kernel_start() {
  kernel_detail::notify_call("kernel_start");
  if (kernel_detail::injected_failure("kernel_start")) return FALSE;
  g_running = TRUE;
  return TRUE;
}

void kernel_stop() {
  kernel_detail::notify_call("kernel_stop");
  g_running = FALSE;
}

logical kernel_is_running() { return g_running; }
