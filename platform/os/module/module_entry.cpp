// Loader emulation of the shared library: runs the module's entry function
// on load and unload, as the system loader does for a Windows module.
#include "os/module.h"

namespace {
HINSTANCE g_module = nullptr;

__attribute__((constructor)) void module_load() {
  std::size_t count = 0;
  const OsStringResource* table = os_module_string_table(count);
  g_module = os_module_open(table, count);
  DllMain(g_module, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void module_unload() {
  DllMain(g_module, DLL_PROCESS_DETACH, nullptr);
  os_module_close(g_module);
  g_module = nullptr;
}
}  // namespace
