/*
 * Runs engine code on one long-lived worker thread that starts the library, takes closures from a
 * queue and shuts the library down at program exit. RunOnEngine creates that thread on its first
 * call, queues a body and blocks until it has run, so bodies execute one after another in queue
 * order. Install functions have to be set before that first call, because the worker reads them
 * once. Lines printed during the start are gathered under a mutex of their own until a marker line
 * arrives.
 */
#include "engine/support/engine_fixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "os/time.h"
#include "runtime/libinit.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"

namespace {
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::thread thread;
};

Worker* worker = nullptr;
std::vector<EngineFixture::InstallFn> installs;
std::vector<CapturedMessage> startup_lines;
std::once_flag start_once;

constexpr const char* kStartupEnd = "engine fixture: start-up lines end here";
std::mutex startup_mutex;
std::condition_variable startup_end;
bool startup_ended = false;

// Lines may arrive from other threads, hence the lock. The marker itself is not stored, and lines
// after it are dropped, so the list no longer changes once the marker was seen.
int collect_startup(int level, const char* line, const char* text, int number) {
  std::lock_guard<std::mutex> hold(startup_mutex);
  if (std::strcmp(text, kStartupEnd) == 0) {
    startup_ended = true;
    startup_end.notify_one();
  } else if (!startup_ended) {
    startup_lines.push_back({level, number, text, line});
  }
  return 0;
}

void memory_handler() {}

void start_engine() {
  for (EngineFixture::InstallFn install : installs) install();
  zt_lib_attach_process();
  zt_mem_init();
  zt_mem_error_handler(memory_handler);
  zt_ntlib_init();
  const int saved = zt_get_verbosity();
  zt_set_verbosity(-1);
  zt_errorhandler(collect_startup);
  lib_init(nullptr, EngineFixture::kEngineThreads, 1);
  // Lines of thread 0 travel through the loopback once the network thread
  // runs: a last line marks when all of them have arrived.
  for (int i = 0; i < 500 && !msg_net_thread_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  zt_info("%s", kStartupEnd);
  {
    // The predicate covers a marker that arrived before this wait began. After 30 s the start goes
    // on with the lines gathered so far.
    std::unique_lock<std::mutex> hold(startup_mutex);
    startup_end.wait_for(hold, std::chrono::seconds(30), [] { return startup_ended; });
  }
  // Lines of test bodies go straight to the handler, so that a capture sees
  // them at once; a test of the relay switches it on itself.
  msg_set_relay(0);
  zt_errorhandler(nullptr);
  zt_set_verbosity(saved);
}

void worker_loop() {
  start_engine();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> hold(worker->mutex);
      worker->wake.wait(hold, [] { return worker->stopping || !worker->tasks.empty(); });
      // Leaving only on an empty queue means that tasks queued before the stop still run.
      if (worker->tasks.empty()) break;
      task = std::move(worker->tasks.front());
      worker->tasks.pop_front();
    }
    // The task runs without the mutex, so other threads can queue more meanwhile. A body must not
    // call RunOnEngine itself: the worker would wait for its own queue until the 120 s limit
    // aborts the program.
    task();
  }
  os_set_sleep_hook(nullptr);
  lib_exit();
  zt_lib_detach_process();
}

void stop_engine() {
  {
    std::lock_guard<std::mutex> hold(worker->mutex);
    // Setting the flag under the mutex keeps the worker from missing the wake-up between testing
    // its condition and going to sleep.
    worker->stopping = true;
  }
  worker->wake.notify_one();
  worker->thread.join();
}
}  // namespace

void EngineFixture::Install(std::initializer_list<InstallFn> functions) { installs.assign(functions); }

void EngineFixture::RunOnEngine(const std::function<void()>& body) {
  std::call_once(start_once, [] {
    worker = new Worker;
    worker->thread = std::thread(worker_loop);
    std::atexit(stop_engine);
  });
  std::mutex done_mutex;
  std::condition_variable done_signal;
  bool done = false;
  {
    std::lock_guard<std::mutex> hold(worker->mutex);
    // The closure refers to locals of this call, which stay alive because the call returns only
    // after `done` is set. That is also why a timeout aborts: returning would leave the worker
    // with dangling references.
    worker->tasks.push_back([&] {
      const OsSleepHook previous = os_set_sleep_hook(nullptr);
      body();
      msg_set_relay(0);
      os_set_sleep_hook(previous);
      // Notifying with the lock held keeps the waiter from returning and destroying the condition
      // variable while it is still in use here.
      std::lock_guard<std::mutex> finished(done_mutex);
      done = true;
      done_signal.notify_one();
    });
  }
  worker->wake.notify_one();
  std::unique_lock<std::mutex> hold(done_mutex);
  if (!done_signal.wait_for(hold, std::chrono::seconds(120), [&] { return done; })) {
    std::fprintf(stderr, "engine test body did not finish within 120 s\n");
    std::abort();
  }
}

const std::vector<CapturedMessage>& EngineFixture::StartupLines() { return startup_lines; }

void EngineFixture::SetUp() {
  // This style runs a death test in a freshly executed copy of the program, since a plain fork
  // would copy only the calling thread and not the engine's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RunOnEngine([] {});
}
