// Attaches the module for the kvi tests as the loader would, once per test
// program.
#pragma once

#include "os/module.h"

namespace kvtest {
/// The module handle the tests attached with.
HINSTANCE module();
/// Runs the module entry with `reason` on the tests' module handle.
void module_entry(DWORD reason);
}  // namespace kvtest
