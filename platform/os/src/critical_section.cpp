#include <cassert>
#include <condition_variable>
#include <mutex>

#include "os/win.h"

struct OsLockWaiters {
  std::mutex mutex;
  std::condition_variable wake;
};

namespace {

/// A word no other living thread shares, never 0: the address of this
/// thread's own byte.
std::uintptr_t this_thread_token() {
  static thread_local const char token = 0;
  return reinterpret_cast<std::uintptr_t>(&token);
}

bool owned_by(const CRITICAL_SECTION* cs, std::uintptr_t me) {
  return cs->owner.load(std::memory_order_relaxed) == me;
}

/// The calling thread holds cs, which is initialised and not deleted.
bool held(const CRITICAL_SECTION* cs) { return cs && cs->waiters && owned_by(cs, this_thread_token()); }

/// Takes the lock when it is free. Sequentially consistent, so that a leave
/// either sees this thread counted as waiting or this take sees the lock free.
bool take_free(CRITICAL_SECTION* cs, std::uintptr_t me) {
  std::uintptr_t free = 0;
  return cs->owner.compare_exchange_strong(free, me, std::memory_order_seq_cst);
}

void wait_and_take(CRITICAL_SECTION* cs, std::uintptr_t me) {
  std::unique_lock<std::mutex> hold(cs->waiters->mutex);
  cs->waiting.fetch_add(1, std::memory_order_seq_cst);
  cs->waiters->wake.wait(hold, [&] { return take_free(cs, me); });
  cs->waiting.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
  cs->owner.store(0, std::memory_order_relaxed);
  cs->depth = 0;
  cs->waiting.store(0, std::memory_order_relaxed);
  cs->waiters = new OsLockWaiters;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  assert(cs->depth == 0 && "deleting a critical section that is held");
  delete cs->waiters;
  cs->waiters = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  const std::uintptr_t me = this_thread_token();
  if (owned_by(cs, me)) {
    ++cs->depth;
    return;
  }
  if (!take_free(cs, me)) wait_and_take(cs, me);
  cs->depth = 1;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
  const std::uintptr_t me = this_thread_token();
  if (owned_by(cs, me)) {
    ++cs->depth;
    return TRUE;
  }
  if (!take_free(cs, me)) return FALSE;
  cs->depth = 1;
  return TRUE;
}

BOOL os_critical_section_held(const CRITICAL_SECTION* cs) { return held(cs) ? TRUE : FALSE; }

BOOL LeaveCriticalSection(CRITICAL_SECTION* cs) {
  if (!held(cs)) {
    assert(false && "leaving a critical section the thread does not hold");
    return FALSE;
  }
  if (--cs->depth > 0) return TRUE;
  cs->owner.store(0, std::memory_order_seq_cst);
  if (cs->waiting.load(std::memory_order_seq_cst) > 0) {
    std::lock_guard<std::mutex> hold(cs->waiters->mutex);
    cs->waiters->wake.notify_one();
  }
  return TRUE;
}
