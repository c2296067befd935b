// The process-wide kernel lock. The kernel is not safe to call from two
// threads at once: every kernel call of the library is made with this lock
// held. It is recursive: blocks nest, and an edit may hold it from its begin
// call to its end call.
#pragma once

/// Creates the kernel lock (at module attach).
void KvKernelLockCreate();
/// Deletes the kernel lock (at module detach).
void KvKernelLockDelete();
/// 1 between KvKernelLockCreate and KvKernelLockDelete.
int KvKernelLockExists();

/// Waits for the kernel lock and takes one level of it.
void KvKernelLockEnter();
/// Takes one level when the lock is free or already this thread's.
/// Result: 1 when taken, 0 when another thread holds it.
int KvKernelLockTryEnter();
/// Drops one level. Leaving a lock this thread does not hold asserts in
/// debug builds and is ignored otherwise.
void KvKernelLockLeave();
/// 1 when the calling thread holds the kernel lock.
int KvKernelLockHeld();

/// Holds one level of the kernel lock for its lifetime.
class KvKernelLock {
 public:
  KvKernelLock() { KvKernelLockEnter(); }
  ~KvKernelLock() { KvKernelLockLeave(); }
  KvKernelLock(const KvKernelLock&) = delete;
  KvKernelLock& operator=(const KvKernelLock&) = delete;
};
