// Test support of the bridge's test programs: the module attached as the
// loader would, for its string resources, once per program.
#pragma once

#include "os/module.h"

namespace bridgetest {

/// The module handle the program attached with (made on first use).
inline HINSTANCE& TestModule() {
  static HINSTANCE module = nullptr;
  return module;
}

/// Runs the module entry for `reason` (DLL_PROCESS_ATTACH or _DETACH).
inline void ModuleEntry(DWORD reason) {
  if (!TestModule()) {
    std::size_t count = 0;
    const OsStringResource* table = os_module_string_table(count);
    TestModule() = os_module_open(table, count);
  }
  DllMain(TestModule(), reason, nullptr);
}

/// Detaches and releases the module at the program's end.
inline void ReleaseModule() {
  ModuleEntry(DLL_PROCESS_DETACH);
  os_module_close(TestModule());
  TestModule() = nullptr;
}

}  // namespace bridgetest
