// The module's entry function: at process attach it keeps the module handle,
// creates the kernel lock and turns off thread notifications; at process
// detach it deletes the kernel lock. Nothing else starts at load.
#include "kventry.h"

#include <atomic>

#include "kvlock.h"
#include "os/module.h"

namespace {
std::atomic<HINSTANCE> g_module{nullptr};

constexpr WORD kUsEnglish = 1033;
const OsStringResource kStrings[] = {
    {1, kUsEnglish, "Tessellator Error:"},
    {2, kUsEnglish, "Please report this error to Tavrin"},
    {3, kUsEnglish, "Tessellator Warning:"},
};

constexpr int kMessageBufferSize = 256;
}  // namespace

const OsStringResource* os_module_string_table(std::size_t& count) {
  count = sizeof kStrings / sizeof kStrings[0];
  return kStrings;
}

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    KvKernelLockCreate();
    DisableThreadLibraryCalls(module);
  } else if (reason == DLL_PROCESS_DETACH) {
    KvKernelLockDelete();
    g_module = nullptr;
  }
  return TRUE;
}

HINSTANCE KvModuleHandle() { return g_module.load(); }

const char* LoadResourceString(int id) {
  // One buffer per thread: callers on different threads never see each
  // other's text; on one thread the next call replaces the last text.
  thread_local char buffer[kMessageBufferSize];
  HINSTANCE module = g_module.load();
  if (!module) return nullptr;
  return LoadStringA(module, static_cast<UINT>(id), buffer, kMessageBufferSize) > 0 ? buffer : nullptr;
}
