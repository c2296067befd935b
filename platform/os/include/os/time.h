// Clocks and sleeping. Sleeps go through a replaceable hook so that tests of
// waiting code do not wait.
#pragma once

#include <cstdint>

/// Replacement for the real sleep: called with the milliseconds asked for.
using OsSleepHook = void (*)(unsigned milliseconds);

/// Sleeps `milliseconds` (or calls the installed hook instead).
void os_sleep_ms(unsigned milliseconds);

/// Installs a sleep hook; null restores real sleeping. Result: the previous hook.
OsSleepHook os_set_sleep_hook(OsSleepHook hook);

/// A monotonic counter (ticks since an arbitrary origin); never fails here.
std::int64_t os_monotonic_count();

/// Ticks of os_monotonic_count per second.
std::int64_t os_monotonic_frequency();

/// The system time as a file-time count: 100-ns intervals since 1601-01-01 UTC.
/// Result: 1, or 0 when the system time cannot be read.
int os_system_filetime(std::uint64_t* filetime);

/// Processor time the process has used so far, in seconds.
double os_process_cpu_seconds();

/// The current local date and time as 20 characters ("Jun 30 21:49:08 1993",
/// the calendar text without weekday and line end), NUL-terminated in `out`.
void os_local_time_text(char out[21]);

/// Replacement for the wall clock: whole seconds since the epoch.
using OsClockHook = std::int64_t (*)();

/// Whole seconds of the wall clock (or of the installed hook).
std::int64_t os_wall_seconds();

/// Installs a clock hook; null restores the real clock. Result: the previous hook.
OsClockHook os_set_clock_hook(OsClockHook hook);
