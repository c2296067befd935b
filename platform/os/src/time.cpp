/*
 * Sleeping, clocks and time text. Hooks can replace the sleep and the wall-clock seconds, while
 * the monotonic count, file time and CPU time come straight from the system. Setting a hook
 * returns the previous one, and null restores the system behaviour.
 */
#include "os/time.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {
std::atomic<OsSleepHook> sleep_hook{nullptr};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFiletimeEpochOffset = 11644473600ull;
}  // namespace

void os_sleep_ms(unsigned milliseconds) {
  if (OsSleepHook hook = sleep_hook.load()) {
    hook(milliseconds);
    return;
  }
  // 2500 ms becomes 2 s and 500000000 ns, keeping the nanosecond part below one second as
  // nanosleep requires.
  timespec wanted{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts the sleep, the time left is written back to wanted, so the loop
  // sleeps just the remainder.
  while (nanosleep(&wanted, &wanted) != 0) {
  }
}

OsSleepHook os_set_sleep_hook(OsSleepHook hook) { return sleep_hook.exchange(hook); }

std::int64_t os_monotonic_count() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t os_monotonic_frequency() { return 1000000000; }

int os_system_filetime(std::uint64_t* filetime) {
  timespec now{};
  // The result counts 100 ns steps since 1601; the start of 1970 gives 116444736000000000.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  *filetime = (static_cast<std::uint64_t>(now.tv_sec) + kFiletimeEpochOffset) * 10000000u +
              static_cast<std::uint64_t>(now.tv_nsec) / 100u;
  return 1;
}

double os_process_cpu_seconds() {
  timespec used{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return static_cast<double>(clock()) / CLOCKS_PER_SEC;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

void os_local_time_text(char out[21]) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  // The calendar text is "Www Mmm dd hh:mm:ss yyyy"; the weekday is dropped.
  if (strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) < 24) {
    std::memset(out, ' ', 20);
    out[20] = '\0';
    return;
  }
  // Skipping "Www " leaves 20 characters; %e pads a one-digit day with a space, which keeps the
  // width fixed.
  std::memcpy(out, text + 4, 20);
  out[20] = '\0';
}

namespace {
std::atomic<OsClockHook> clock_hook{nullptr};
}  // namespace

std::int64_t os_wall_seconds() {
  if (OsClockHook hook = clock_hook.load()) return hook();
  return static_cast<std::int64_t>(std::time(nullptr));
}

OsClockHook os_set_clock_hook(OsClockHook hook) { return clock_hook.exchange(hook); }
