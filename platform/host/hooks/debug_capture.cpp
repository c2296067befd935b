#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "../src/debug_sink.h"
#include "host/host_test_hooks.h"

namespace host_test {
namespace {
// A capture keeps at most this much text, so that a long run that prints
// without end cannot grow it without bound; what comes after is dropped.
constexpr std::size_t kMaxCapturedText = std::size_t{1} << 20;

std::mutex g_mutex;
std::string g_text;
int g_calls = 0;
void capture(const char* text) {
  std::lock_guard lock(g_mutex);
  if (g_text.size() < kMaxCapturedText) g_text.append(text, std::min(std::strlen(text), kMaxCapturedText - g_text.size()));
  if (g_calls < std::numeric_limits<int>::max()) ++g_calls;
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
