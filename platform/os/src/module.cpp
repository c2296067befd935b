/*
 * Implements module handles over a table of string resources. Opening allocates the handle that
 * the string lookup and the thread-call switch work on, and closing frees it.
 */
#include "os/win.h"

#include <algorithm>
#include <cstring>

struct OsModule {
  const OsStringResource* table;
  std::size_t count;
  std::atomic<int> threadCalls{1};
};

namespace {
constexpr WORD kUsEnglish = 1033;
}

HINSTANCE os_module_open(const OsStringResource* table, std::size_t count) {
  // The table is referenced, not copied, so it must outlive the module.
  auto* module = new OsModule{table, count};
  return module;
}

void os_module_close(HINSTANCE module) { delete module; }

int os_module_thread_calls_enabled(HINSTANCE module) { return module ? module->threadCalls.load() : 0; }

BOOL DisableThreadLibraryCalls(HINSTANCE module) {
  if (!module) return FALSE;
  module->threadCalls = 0;
  return TRUE;
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  if (!module || !buffer || size <= 0) return 0;
  for (std::size_t i = 0; i < module->count; ++i) {
    const OsStringResource& entry = module->table[i];
    if (entry.id != id || entry.language != kUsEnglish || !entry.text) continue;
    // One byte is kept for the terminator: with size 4, "Hello" is stored as "Hel" and 3 is
    // returned.
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    const std::size_t n = std::min(std::strlen(entry.text), room);
    std::memcpy(buffer, entry.text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  return 0;
}
