/*
 * A waitable flag made from a mutex and a condition variable; an auto-reset event is consumed by
 * the one waiter it releases, a manual one stays set until Reset.
 */
#include "os/event.h"

#include <chrono>

void OsEvent::Set() {
  {
    std::lock_guard hold(mutex_);
    set_ = true;
  }
  if (autoReset_)
    signal_.notify_one();
  else
    signal_.notify_all();
}

void OsEvent::Reset() {
  std::lock_guard hold(mutex_);
  set_ = false;
}

void OsEvent::Wait() {
  std::unique_lock hold(mutex_);
  signal_.wait(hold, [this] { return set_; });
  if (autoReset_) set_ = false;
}

int OsEvent::WaitFor(unsigned milliseconds) {
  std::unique_lock hold(mutex_);
  // The flag is tested before blocking and again at the deadline, so a timeout of 0 simply polls.
  if (!signal_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return set_; })) return 0;
  if (autoReset_) set_ = false;
  return 1;
}

int OsEvent::IsSet() {
  std::lock_guard hold(mutex_);
  return set_ ? 1 : 0;
}
