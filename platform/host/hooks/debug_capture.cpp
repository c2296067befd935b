#include <mutex>

#include "../src/debug_sink.h"
#include "host/host_test_hooks.h"

namespace host_test {
namespace {
std::mutex g_mutex;
std::string g_text;
void capture(const char* text) {
  std::lock_guard lock(g_mutex);
  g_text += text;
}
}  // namespace

DebugCapture::DebugCapture() {
  {
    std::lock_guard lock(g_mutex);
    g_text.clear();
  }
  host_detail::exchange_debug_sink(&capture);
}

DebugCapture::~DebugCapture() { host_detail::exchange_debug_sink(nullptr); }

std::string DebugCapture::text() const {
  std::lock_guard lock(g_mutex);
  return g_text;
}
}  // namespace host_test
