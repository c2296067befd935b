#include "kvlock.h"

#include <cassert>

#include "os/win.h"

namespace {
// A pointer, constant-initialised, so that the module entry may create the
// lock before or after the module's dynamic initialisers run.
CRITICAL_SECTION* g_kernelLock = nullptr;
// Levels this thread holds. Only the first enter and the last leave reach
// the critical section; nested levels are this thread's own count, with no
// atomic operation on a shared word.
thread_local int t_levels = 0;
}  // namespace

void KvKernelLockCreate() {
  assert(!g_kernelLock);
  g_kernelLock = new CRITICAL_SECTION;
  InitializeCriticalSection(g_kernelLock);
}

void KvKernelLockDelete() {
  if (!g_kernelLock) return;
  DeleteCriticalSection(g_kernelLock);
  delete g_kernelLock;
  g_kernelLock = nullptr;
}

int KvKernelLockExists() { return g_kernelLock ? 1 : 0; }

void KvKernelLockEnter() {
  assert(g_kernelLock && "kernel lock used before the module was attached");
  if (t_levels == 0) EnterCriticalSection(g_kernelLock);
  ++t_levels;
}

int KvKernelLockTryEnter() {
  if (t_levels == 0 && !TryEnterCriticalSection(g_kernelLock)) return 0;
  ++t_levels;
  return 1;
}

void KvKernelLockLeave() {
  // Leaving a lock this thread does not hold goes to the critical section,
  // which asserts and ignores it.
  if (t_levels == 0) {
    LeaveCriticalSection(g_kernelLock);
    return;
  }
  if (--t_levels == 0) LeaveCriticalSection(g_kernelLock);
}

int KvKernelLockHeld() { return g_kernelLock && t_levels > 0 ? 1 : 0; }
