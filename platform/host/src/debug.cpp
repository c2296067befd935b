/*
 * Formats a printf-style message in full, then passes it to the installed sink or to standard
 * error. The sink runs under the mutex that guards its exchange, so it must not call DebugPrint or
 * exchange_debug_sink itself.
 */
#include "host/debug.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "debug_sink.h"

namespace host_detail {
namespace {
std::mutex g_sinkMutex;
DebugSink g_sink = nullptr;
}  // namespace

DebugSink exchange_debug_sink(DebugSink sink) {
  std::lock_guard lock(g_sinkMutex);
  DebugSink old = g_sink;
  g_sink = sink;
  return old;
}
}  // namespace host_detail

void DebugPrint(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  va_list sizing;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_copy(sizing, args);
  const int n = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  std::lock_guard lock(host_detail::g_sinkMutex);
  if (host_detail::g_sink)
    host_detail::g_sink(text.c_str());
  else
    std::fputs(text.c_str(), stderr);
}
