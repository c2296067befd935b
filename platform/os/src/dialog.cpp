/*
 * Sends message boxes to a replaceable sink and stores an invalid-parameter handler. Both setters
 * swap atomically and return the previous value, so a caller can put it back later.
 */
#include "os/dialog.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<OsMessageBoxSink> box_sink{nullptr};
std::atomic<_invalid_parameter_handler> parameter_handler{nullptr};

int write_to_stderr(const char* text, const char* caption) {
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  return IDOK;
}
}  // namespace

OsMessageBoxSink os_set_message_box_sink(OsMessageBoxSink sink) { return box_sink.exchange(sink); }

int MessageBoxA(HWND, const char* text, const char* caption, UINT) {
  const OsMessageBoxSink sink = box_sink.load();
  // Null text or caption reaches the sink as an empty string; with no sink set, the box goes to
  // stderr and counts as answered with IDOK.
  return (sink ? sink : write_to_stderr)(text ? text : "", caption ? caption : "");
}

HWND GetActiveWindow() { return nullptr; }

_invalid_parameter_handler _set_invalid_parameter_handler(_invalid_parameter_handler handler) {
  return parameter_handler.exchange(handler);
}
