#include <cassert>

#include "os/win.h"

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
  cs->mutex = new std::recursive_mutex;
  cs->owner = std::thread::id{};
  cs->depth = 0;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  assert(cs->depth == 0 && "deleting a critical section that is held");
  delete cs->mutex;
  cs->mutex = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  cs->mutex->lock();
  cs->owner = std::this_thread::get_id();
  ++cs->depth;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
  if (!cs->mutex->try_lock()) return FALSE;
  cs->owner = std::this_thread::get_id();
  ++cs->depth;
  return TRUE;
}

BOOL os_critical_section_held(const CRITICAL_SECTION* cs) {
  return cs && cs->mutex && cs->owner.load() == std::this_thread::get_id() ? TRUE : FALSE;
}

BOOL LeaveCriticalSection(CRITICAL_SECTION* cs) {
  if (!os_critical_section_held(cs)) {
    assert(false && "leaving a critical section the thread does not hold");
    return FALSE;
  }
  if (--cs->depth == 0) cs->owner = std::thread::id{};
  cs->mutex->unlock();
  return TRUE;
}
