/*
 * Opens one module handle on first use and keeps it for the whole test program. A gtest global
 * environment sends it the attach reason before the tests and the detach reason after them, then
 * closes it.
 */
#include "module_fixture.h"

#include <gtest/gtest.h>

#include <thread>

#include "kvlock.h"

namespace kvtest {
namespace {
HINSTANCE g_module = nullptr;

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { module_entry(DLL_PROCESS_ATTACH); }
  void TearDown() override {
    module_entry(DLL_PROCESS_DETACH);
    os_module_close(g_module);
  }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
}  // namespace

HINSTANCE module() {
  if (!g_module) {
    std::size_t count = 0;
    const OsStringResource* table = os_module_string_table(count);
    g_module = os_module_open(table, count);
  }
  return g_module;
}

void module_entry(DWORD reason) { DllMain(module(), reason, nullptr); }

bool kernel_lock_free_for_another_thread() {
  int taken = 0;
  // The try runs on a thread of its own, so a lock the caller holds counts as taken.
  std::thread([&] {
    taken = KvKernelLockTryEnter();
    if (taken) KvKernelLockLeave();
  }).join();
  return taken == 1;
}
}  // namespace kvtest
