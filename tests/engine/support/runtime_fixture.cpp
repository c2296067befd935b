/*
 * Prepares the process once for runtime tests, gives each attaching thread its own state, and
 * collects message lines. Captures form a stack: every new one remembers the one before it and
 * becomes the receiver, and one static handler appends each line to the current receiver. They
 * must therefore end in reverse order of their creation. A shared mutex guards the receiver and
 * the searches, because helper threads can print too.
 */
#include "engine/support/runtime_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "os/time.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/symtab.h"

namespace {
std::once_flag process_once;
std::string temp_dir;
MessageCapture* active_capture = nullptr;
std::mutex capture_mutex;

void skip_sleep(unsigned) {}
}  // namespace

void RuntimeFixture::AttachThread() {
  std::call_once(process_once, [] {
    // Death-test children inherit their parent's directory.
    if (const char* inherited = std::getenv("ZT_TEST_TEMP")) {
      temp_dir = inherited;
    } else {
      // The pattern is a writable array because mkdtemp replaces the X characters in place.
      char pattern[] = "/tmp/zt_runtime_test_XXXXXX";
      if (const char* made = mkdtemp(pattern)) temp_dir = made;
      setenv("ZT_TEST_TEMP", temp_dir.c_str(), 1);
      // Only the process that made the directory registers its removal. A child that took it from
      // the environment leaves it to the parent, which still needs it.
      std::atexit([] { std::filesystem::remove_all(temp_dir); });
    }
    setenv("temp", temp_dir.c_str(), 1);
    os_set_sleep_hook(skip_sleep);
    ASSERT_EQ(lib_tls_init(), 1);
    lock_init_locklock();
    zt_mem_init();
    lib_sym_init();
    lib_register_context_area();
  });
  // An attached thread keeps its state, so the call from SetUp before each test does not create
  // another.
  if (trans_thread_state() == nullptr) lib_thread_state_set(lib_thread_state_create());
  trans_get_context_area(MOD_MEM);  // the thread's statistics, made before a test measures the heap
}

void RuntimeFixture::DetachThread() { lib_thread_state_free(trans_thread_state()); }

const std::string& RuntimeFixture::TempDir() { return temp_dir; }

MessageCapture::MessageCapture() : saved_verbosity_(zt_get_verbosity()) {
  std::lock_guard<std::mutex> hold(capture_mutex);
  previous_ = active_capture;
  active_capture = this;
  zt_errorhandler(Handler);
  zt_set_verbosity(-1);
}

// With capture B made inside capture A, the end of B makes A the receiver again, keeps the handler
// and returns to the verbosity -1 that A had set. The end of A then removes the handler and brings
// back the verbosity from before both.
MessageCapture::~MessageCapture() {
  std::lock_guard<std::mutex> hold(capture_mutex);
  active_capture = previous_;
  zt_errorhandler(previous_ ? Handler : nullptr);
  zt_set_verbosity(saved_verbosity_);
}

int MessageCapture::Handler(int level, const char* line, const char* text, int number) {
  std::lock_guard<std::mutex> hold(capture_mutex);
  if (active_capture) active_capture->messages_.push_back({level, number, text, line});
  return 0;
}

std::vector<CapturedMessage> MessageCapture::at(int level) const {
  std::lock_guard<std::mutex> hold(capture_mutex);
  std::vector<CapturedMessage> found;
  for (const auto& m : messages_)
    if (m.level == level) found.push_back(m);
  return found;
}

bool MessageCapture::has(int level, int number) const {
  std::lock_guard<std::mutex> hold(capture_mutex);
  for (const auto& m : messages_)
    if (m.level == level && m.number == number) return true;
  return false;
}

// The remainder drops the part above the last three digits: number 12034 matches code 34, and so
// does 7034.
bool MessageCapture::has_code(int level, int code) const {
  std::lock_guard<std::mutex> hold(capture_mutex);
  for (const auto& m : messages_)
    if (m.level == level && m.number % 1000 == code) return true;
  return false;
}

int MessageCapture::count(const std::string& part) const {
  std::lock_guard<std::mutex> hold(capture_mutex);
  int n = 0;
  // The comparison adds 0 or 1, so a line holding the part twice counts once. An empty part
  // matches every line.
  for (const auto& m : messages_) n += m.text.find(part) != std::string::npos;
  return n;
}

bool MessageCapture::contains(const std::string& part) const {
  std::lock_guard<std::mutex> hold(capture_mutex);
  for (const auto& m : messages_)
    if (m.text.find(part) != std::string::npos) return true;
  return false;
}
