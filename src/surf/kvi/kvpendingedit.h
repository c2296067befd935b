// The pending control-vertex edit: one process-wide record of the object
// being edited, the thread editing it and the kernel copy that collects the
// edits, kept from an object's begin call to its end call. The kernel lock
// stays held for the whole edit, so the record is read and written only by
// the thread that holds the lock, and no other thread can reach the copy.
//
// Each kind of copy has its own record (curves a B-spline, surfaces their
// kernel surface): one KvPendingEdit instantiation per kind.
#pragma once

#include <thread>
#include <utility>

#include "kvlock.h"

/// The pending edit of objects whose copy is a `Payload*`, released with
/// `Release` (which also nulls the pointer).
template <class Payload, void (*Release)(Payload*&)>
class KvPendingEdit {
 public:
  /// Opens an edit of `owner`: takes the kernel lock and keeps it, and
  /// stores the copy that make() returns (it runs with the lock held).
  /// Nothing is opened, and no lock level is kept, when an edit is already
  /// open on this thread or make() gives null. Result: true when opened.
  template <class Make>
  static bool Begin(void const* owner, Make&& make) {
    KvKernelLockEnter();
    // Whatever make() does, a refused or failed open leaves the lock as it
    // found it.
    struct LeaveUnlessKept {
      bool keep = false;
      ~LeaveUnlessKept() {
        if (!keep) KvKernelLockLeave();
      }
    } level;
    // Any open edit belongs to this thread: its lock admitted no other.
    if (record_.payload) return false;
    Payload* copy = std::forward<Make>(make)();
    if (!copy) return false;
    record_ = {owner, std::this_thread::get_id(), copy};
    level.keep = true;
    return true;
  }

  /// The copy of `owner`'s edit when it is open on this thread, else null.
  /// Never waits for the lock.
  static Payload* Open(void const* owner) {
    if (!KvKernelLockHeld()) return nullptr;  // this thread holds no edit
    if (!record_.payload || record_.owner != owner || record_.thread != std::this_thread::get_id()) return nullptr;
    return record_.payload;
  }

  /// Ends `owner`'s edit open on this thread: finish(copy) runs with the
  /// lock held (it may replace the copy), then the copy is released and the
  /// lock level kept by Begin is left, also when finish throws. Result:
  /// true when there was such an edit; false, with nothing done, otherwise.
  template <class Finish>
  static bool End(void const* owner, Finish&& finish) {
    if (!Open(owner)) return false;
    struct Close {
      ~Close() {
        Release(record_.payload);
        record_ = {};
        KvKernelLockLeave();
      }
    } close;
    std::forward<Finish>(finish)(record_.payload);
    return true;
  }

  /// Ends `owner`'s edit, when one is open on this thread, without using
  /// the copy (for an object that dies mid-edit).
  static void Drop(void const* owner) {
    End(owner, [](Payload*&) {});
  }

 private:
  struct Record {
    void const* owner = nullptr;
    std::thread::id thread;
    Payload* payload = nullptr;
  };
  static inline Record record_;
};
