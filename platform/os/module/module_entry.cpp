// Loader emulation of the shared library: runs the module's entry function
// on load and unload, as the system loader does for a Windows module.
//
// The entry runs after the module's static initialisers and its detach
// before their destructors. This object is linked after every other object
// of the shared library, so its constructor comes last in the library's
// initialiser order; the detach is registered from there with atexit, which
// ties it to this library: it runs at unload and at process exit, before the
// destructors that the static initialisers registered earlier.
#include <cstdlib>

#include "os/module.h"

namespace {
HINSTANCE g_module = nullptr;

void module_unload() {
  DllMain(g_module, DLL_PROCESS_DETACH, nullptr);
  os_module_close(g_module);
  g_module = nullptr;
}

__attribute__((constructor)) void module_load() {
  std::size_t count = 0;
  const OsStringResource* table = os_module_string_table(count);
  g_module = os_module_open(table, count);
  DllMain(g_module, DLL_PROCESS_ATTACH, nullptr);
  std::atexit(module_unload);
}
}  // namespace
