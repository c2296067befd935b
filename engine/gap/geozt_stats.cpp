/*
 * Times a job by the wall clock: start stores the current time, and stop, called once per start,
 * replaces it with the difference.
 */
#include "gap/geozt.h"
#include "runtime/libtime.h"

namespace {
double now_microseconds() {
  LibTimeval time;
  lib_gettimeofday(&time, nullptr);
  return time.seconds * 1000000.0 + time.microseconds;
}
}  // namespace

void geozt_stats_start(TessStatistics* stats) {
  *stats = {};
  stats->time = now_microseconds();
}

void geozt_stats_stop(TessStatistics* stats) { stats->time = now_microseconds() - stats->time; }
