// The Windows facilities the library was written against, mapped onto POSIX
// and the C++ standard library. Only what the library calls is here.
//
// Names the library calls (spelled as on Windows): HINSTANCE, DWORD, BOOL, UINT,
// WORD, LPSTR, TRUE, FALSE, DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH,
// CRITICAL_SECTION, InitializeCriticalSection, DeleteCriticalSection,
// EnterCriticalSection, TryEnterCriticalSection, LeaveCriticalSection,
// DisableThreadLibraryCalls, LoadStringA.
// Names of this layer: os_module_open, os_module_close,
// os_module_thread_calls_enabled, os_critical_section_held, OsStringResource,
// OsLockWaiters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

using DWORD = std::uint32_t;
using UINT = unsigned int;
using WORD = std::uint16_t;
using BOOL = int;
using LPSTR = char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

// ---------------------------------------------------------------------------
// Modules and their string resources

/// One entry of a module's string table.
struct OsStringResource {
  UINT id;           ///< resource id
  WORD language;     ///< language id (1033 is US English)
  const char* text;  ///< the string
};

/// A loaded module: its string table and the thread-notification switch.
struct OsModule;
using HINSTANCE = OsModule*;

/// Makes a module handle whose string table is `table[0..count)`; the table
/// must outlive the handle. Result: the new handle (never null).
HINSTANCE os_module_open(const OsStringResource* table, std::size_t count);

/// Releases a handle made by os_module_open; null is ignored.
void os_module_close(HINSTANCE module);

/// 1 until DisableThreadLibraryCalls was called for the module, else 0.
int os_module_thread_calls_enabled(HINSTANCE module);

/// Turns off thread attach and detach notifications for the module.
/// Result: TRUE, or FALSE for a null module.
BOOL DisableThreadLibraryCalls(HINSTANCE module);

/// Copies string `id` of the module (language 1033) into `buffer`, at most
/// `size - 1` characters and a terminating zero. Result: the number of
/// characters copied, 0 when the module or the string does not exist or the
/// buffer has no room.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);

// ---------------------------------------------------------------------------
// Critical sections: recursive locks owned by a thread

/// Where threads that find a critical section held sleep until it is left.
struct OsLockWaiters;

/// A recursive lock. Each enter is matched by one leave on the same thread.
/// Taking a free lock and leaving it with no thread waiting are one atomic
/// operation each on the owner word; only contention reaches the waiters.
struct CRITICAL_SECTION {
  std::atomic<std::uintptr_t> owner{0};  ///< the holding thread's token; 0 when free
  int depth = 0;                         ///< touched only by the owner
  std::atomic<int> waiting{0};           ///< threads blocked in an enter
  OsLockWaiters* waiters = nullptr;      ///< null before initialising and after deleting
};

/// Makes the lock usable.
void InitializeCriticalSection(CRITICAL_SECTION* cs);

/// Releases the lock's resources; the lock must not be held.
void DeleteCriticalSection(CRITICAL_SECTION* cs);

/// Waits until the calling thread owns the lock, then adds one level.
void EnterCriticalSection(CRITICAL_SECTION* cs);

/// Takes the lock when it is free or already the caller's.
/// Result: TRUE when taken, FALSE when another thread holds it.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

/// Drops one level. Leaving a lock the calling thread does not hold is a
/// programming error: it asserts in debug builds and is ignored (the lock
/// stays as it is) otherwise. Result: TRUE when a level was dropped.
BOOL LeaveCriticalSection(CRITICAL_SECTION* cs);

/// TRUE when the calling thread holds the lock (ours, for assertions);
/// FALSE for a null or deleted lock.
BOOL os_critical_section_held(const CRITICAL_SECTION* cs);
