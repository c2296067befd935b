// Events: a manual-reset event stays set until it is reset; an auto-reset
// event remembers one signal and hands it to exactly one waiter, so that a
// signal given while nobody waits is not lost.
#pragma once

#include <condition_variable>
#include <mutex>

/// Whether a waiter clears the event when it takes the signal.
enum class OsEventKind { kManualReset, kAutoReset };

/// A signal one thread gives and others wait for.
class OsEvent {
 public:
  /// An event of that kind, not set.
  explicit OsEvent(OsEventKind kind) : autoReset_(kind == OsEventKind::kAutoReset) {}
  OsEvent(const OsEvent&) = delete;
  OsEvent& operator=(const OsEvent&) = delete;

  /// Sets the event and wakes its waiters (one for an auto-reset event).
  void Set();
  /// Clears the event.
  void Reset();
  /// Waits until the event is set; an auto-reset event is cleared again.
  void Wait();
  /// Waits until the event is set, at most `milliseconds`. Result: 1 when
  /// it was set (an auto-reset event is cleared again), 0 on the time-out.
  int WaitFor(unsigned milliseconds);
  /// 1 when the event is set now (it stays as it is).
  int IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool set_ = false;
  bool autoReset_;
};
