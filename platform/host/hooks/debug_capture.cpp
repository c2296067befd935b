#include <mutex>

#include "../src/debug_sink.h"
#include "host/host_test_hooks.h"

namespace host_test {
namespace {
std::mutex g_mutex;
std::string g_text;
int g_calls = 0;
void capture(const char* text) {
  std::lock_guard lock(g_mutex);
  g_text += text;
  ++g_calls;
}
}  // namespace

DebugCapture::DebugCapture() {
  {
    std::lock_guard lock(g_mutex);
    g_text.clear();
    g_calls = 0;
  }
  host_detail::exchange_debug_sink(&capture);
}

DebugCapture::~DebugCapture() { host_detail::exchange_debug_sink(nullptr); }

std::string DebugCapture::text() const {
  std::lock_guard lock(g_mutex);
  return g_text;
}

int DebugCapture::calls() const {
  std::lock_guard lock(g_mutex);
  return g_calls;
}
}  // namespace host_test
