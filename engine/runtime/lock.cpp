/*
 * Wraps Win32 critical sections, allocated in the engine heap, as lock handles. One static
 * critical section serialises their initialisation, so lock_init_locklock has to run before the
 * first zt_init_lock.
 */
#include "runtime/lock.h"

#include <cassert>

#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
CRITICAL_SECTION locklock;
bool locklock_ready = false;
}  // namespace

void lock_init_locklock() {
  ModuleScope scope(MOD_MSG);
  if (locklock_ready) return;
  zt_vdebug("initialising lock lock critical section");
  InitializeCriticalSection(&locklock);
  locklock_ready = true;
}

void lock_delete_locklock() {
  ModuleScope scope(MOD_MSG);
  if (!locklock_ready) return;
  zt_vdebug("deleting lock lock critical section");
  DeleteCriticalSection(&locklock);
  locklock_ready = false;
}

int zt_init_lock(LockHandle* handle) {
  ModuleScope scope(MOD_MSG);
  assert(locklock_ready && "zt_init_lock before the library attach");
  // The allocation may flush and sleep when memory is short, so it comes before locklock is taken.
  auto* lock = static_cast<CRITICAL_SECTION*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(CRITICAL_SECTION)));
  EnterCriticalSection(&locklock);
  InitializeCriticalSection(lock);
  *handle = lock;
  LeaveCriticalSection(&locklock);
  return 1;
}

void zt_delete_lock(LockHandle* handle) {
  ModuleScope scope(MOD_MSG);
  LockHandle lock = *handle;
  if (lock == nullptr) return;
  *handle = nullptr;
  // The critical section has to be deleted while its memory is still allocated.
  DeleteCriticalSection(lock);
  zt_mem_int_release(__FILE__, __LINE__, lock);
}

void zt_lock(LockHandle handle) { EnterCriticalSection(handle); }

void zt_unlock(LockHandle handle) { LeaveCriticalSection(handle); }

int msg_trylock(LockHandle handle) { return TryEnterCriticalSection(handle) ? 1 : 0; }
