// The engine's one kind of lock: a recursive lock in the engine heap, known
// by a handle. Owners keep the handle and pass its address to create/delete.
#pragma once

#include "os/win.h"

/// A lock; null when it does not exist.
using LockHandle = CRITICAL_SECTION*;

/// Creates the lock-creation lock (library attach); verbose debug
/// "initialising lock lock critical section". Later calls do nothing.
void lock_init_locklock();

/// Deletes the lock-creation lock (library detach); verbose debug
/// "deleting lock lock critical section".
void lock_delete_locklock();

/// Under the lock-creation lock, allocates and initialises a lock and stores
/// it in `*handle`. Result: 1.
int zt_init_lock(LockHandle* handle);

/// Clears `*handle`, deletes the lock and frees it; the lock must be free and
/// unused. A null handle is ignored.
void zt_delete_lock(LockHandle* handle);

/// Takes the lock, waiting as long as needed (recursive for the holder).
void zt_lock(LockHandle handle);

/// Releases one take of the lock.
void zt_unlock(LockHandle handle);

/// Takes the lock when possible without waiting (always for its holder).
/// Result: 1 when taken (to be released with zt_unlock), else 0.
int msg_trylock(LockHandle handle);
