// Clocks of the LIB layer: wall-clock time values for differences, the
// process's CPU time and timers that report elapsed time.
#pragma once

#include <cstdint>

/// A time value: whole seconds and microseconds.
struct LibTimeval {
  std::int32_t seconds;
  std::int32_t microseconds;
};

/// Time zone words (always zero here).
struct LibTimezone {
  std::int32_t minutes_west;
  std::int32_t dst_time;
};

/// A timer: the time value at its start.
struct LibTimer {
  LibTimeval start;
};

/// Out: `time` (or null) the current time from the monotonic counter
/// (seconds since an arbitrary origin, for differences); `zone` (or null)
/// two zero words. The first call reports the clock as debug. Result: 0, or
/// -1 when the system time cannot be read.
int lib_gettimeofday(LibTimeval* time, LibTimezone* zone);

/// Processor time of the process in seconds.
float msg_cpu_seconds();

/// With a null timer: a new timer started now. With a null text: frees the
/// timer, result null. Otherwise, when the running module's subverbosity has
/// the category time, reports info "wallclock %s %s%s" (elapsed as
/// "%2d:%02d:%02d.%02d", "for " unless the text is "total", the text) and
/// the heap figures. Result: the timer.
LibTimer* lib_timer(LibTimer* timer, const char* text);
