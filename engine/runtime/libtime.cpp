/*
 * Measures wall-clock intervals with the platform's monotonic counter and prints them as log
 * lines. The times count from the counter's own origin, not from a calendar date, so only
 * differences between them are meaningful. A LibTimer is made by passing a null timer, reports
 * when given a text, and is freed by passing a null text.
 */
#include "runtime/libtime.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "os/time.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
std::once_flag clock_reported;

double seconds_of(const LibTimeval& t) { return t.seconds + t.microseconds * 1e-6; }
}  // namespace

int lib_gettimeofday(LibTimeval* time, LibTimezone* zone) {
  if (zone != nullptr) *zone = LibTimezone{0, 0};
  std::int64_t frequency = os_monotonic_frequency();
  // Runs once per process, even with several threads calling. Nothing inside may call
  // lib_gettimeofday, as re-entering the same flag can deadlock.
  std::call_once(clock_reported, [frequency] {
    ModuleScope scope(MOD_LIB);
    zt_debug("NTLib : Using %s for time measurement\n", "PerformanceCounter");
    zt_debug("NTLib : Performance counter freq.: %f\n", static_cast<double>(frequency));
  });
  if (time == nullptr) return 0;
  double seconds = static_cast<double>(os_monotonic_count()) / static_cast<double>(frequency);
  // Splits the time into whole and fractional parts: 12.25 gives 12 seconds and 250000
  // microseconds.
  double whole = std::floor(seconds);
  time->seconds = static_cast<std::int32_t>(whole);
  time->microseconds = static_cast<std::int32_t>((seconds - whole) * 1000000.0);
  return 0;
}

float msg_cpu_seconds() { return static_cast<float>(os_process_cpu_seconds()); }

LibTimer* lib_timer(LibTimer* timer, const char* text) {
  if (timer == nullptr) {
    ModuleScope scope(MOD_LIB);
    timer = static_cast<LibTimer*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(LibTimer)));
    lib_gettimeofday(&timer->start, nullptr);
    return timer;
  }
  if (text == nullptr) {
    ModuleScope scope(MOD_LIB);
    zt_mem_int_release(__FILE__, __LINE__, timer);
    return nullptr;
  }
  // The calling module's categories decide whether anything prints; the timer stays valid either
  // way.
  if ((zt_get_subverbosity(lib_current_module()) & MSGCAT_TIME) == 0) return timer;
  LibTimeval now;
  lib_gettimeofday(&now, nullptr);
  double elapsed = std::fmax(0.0, seconds_of(now) - seconds_of(timer->start));
  // Hours do not wrap: 3725.5 seconds become 372550 hundredths and print as " 1:02:05.50".
  auto hundredths = static_cast<long long>(elapsed * 100.0);
  char clock[32];
  std::snprintf(clock, sizeof clock, "%2d:%02d:%02d.%02d", static_cast<int>(hundredths / 360000),
                static_cast<int>(hundredths / 6000 % 60), static_cast<int>(hundredths / 100 % 60),
                static_cast<int>(hundredths % 100));
  bool total = std::strcmp(text, "total") == 0;
  zt_info("wallclock %s %s%s", clock, total ? "" : "for ", text);
  zt_info("allocated %u MB, max resident %u MB", static_cast<unsigned>(zt_mem_getsize() >> 20),
          static_cast<unsigned>(mem_get_peak() >> 20));
  return timer;
}
