// Thread-local storage slots, mapped onto POSIX thread-specific keys.
// (The recursive lock with try-lock is CRITICAL_SECTION in os/win.h.)
#pragma once

/// One thread-local slot; every thread sees its own pointer, null at first.
struct OsTlsKey {
  unsigned key = 0;   ///< the system's key
  bool valid = false; ///< true between create and delete
};

/// Creates a slot. Out: `key`. Result: 1, or 0 when the system has no key
/// left (the key stays invalid).
int os_tls_create(OsTlsKey* key);

/// Deletes a slot made by os_tls_create; an invalid key is ignored.
void os_tls_delete(OsTlsKey* key);

/// Stores `value` in the calling thread's copy of the slot.
/// Result: 1, or 0 when the key is invalid or the system refuses.
int os_tls_set(const OsTlsKey* key, void* value);

/// The calling thread's value of the slot; null when unset or invalid.
void* os_tls_get(const OsTlsKey* key);

#include <cstddef>
#include <cstdint>

/// The body of a thread started by os_thread_start.
using OsThreadFn = void (*)(void* argument);

/// Starts a detached thread running `body(argument)` with a stack of
/// `stack_size` bytes (0: the system's default). Result: 1, or 0 with the
/// system's error as the last error.
int os_thread_start(OsThreadFn body, void* argument, std::size_t stack_size);

/// A thread another thread can wait for.
struct OsJoinableThread;

/// Starts `body(argument)` at once on a thread with the system's default
/// stack. Result: the thread, or null when the system refused it.
OsJoinableThread* os_thread_create(OsThreadFn body, void* argument);

/// Waits until `thread` has ended, its thread-local state released, and
/// releases the handle; null is ignored.
void os_thread_join(OsJoinableThread* thread);

/// The calling thread's scheduling priority (its policy's priority value),
/// or -1 when it cannot be read.
int os_thread_priority();

/// Sets the calling thread's scheduling priority. Result: 1, or 0 when refused.
int os_thread_set_priority(int priority);

/// The calling thread's stack. Out: `low` its lowest usable address, `size`
/// its bytes. Result: 1, or 0 when the system does not tell.
int os_thread_stack_bounds(void** low, std::size_t* size);

/// Number of processors the system reports online (at least 1).
int os_processor_count();

/// Runs CPUID leaf `leaf`. Out: `regs` = EAX, EBX, ECX, EDX; all 0 on a
/// processor without CPUID.
void os_cpuid(unsigned leaf, unsigned regs[4]);

/// The calling thread's affinity mask over processors 0-63. Result: 1, or 0.
int os_thread_affinity(std::uint64_t* mask);

/// Pins the calling thread to the processors of `mask`. Result: 1, or 0.
int os_set_thread_affinity(std::uint64_t mask);

/// Gives up the rest of the calling thread's time slice.
void os_thread_yield();
