// Attaches the module for the kvi tests as the loader would, once per test
// program.
#pragma once

#include "os/module.h"

namespace kvtest {
/// The module handle the tests attached with.
HINSTANCE module();
/// Runs the module entry with `reason` on the tests' module handle.
void module_entry(DWORD reason);
/// True when another thread can take the kernel lock at once.
bool kernel_lock_free_for_another_thread();
}  // namespace kvtest
