#include "kvlock.h"

#include <cassert>

#include "os/win.h"

namespace {
// A pointer, constant-initialised, so that the module entry may create the
// lock before or after the module's dynamic initialisers run.
CRITICAL_SECTION* g_kernelLock = nullptr;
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
  EnterCriticalSection(g_kernelLock);
}

int KvKernelLockTryEnter() { return TryEnterCriticalSection(g_kernelLock) ? 1 : 0; }

void KvKernelLockLeave() { LeaveCriticalSection(g_kernelLock); }

int KvKernelLockHeld() { return g_kernelLock && os_critical_section_held(g_kernelLock) ? 1 : 0; }
