#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "os/time.h"
#include "runtime/msgnet.h"
#include "runtime/par.h"

#include <chrono>
#include <thread>

namespace {
using ParTest = EngineFixture;

int broadcasts(const MessageCapture& capture) {
  int n = 0;
  for (const CapturedMessage& m : capture.messages()) n += m.text.rfind("broadcasting abort status", 0) == 0;
  return n;
}

TEST_F(ParTest, StatusChangesAreBroadcastOnlyWhenTheyChangeSomething) {
  RunOnEngine([] {
    zt_par_abort(0);
    struct Step {
      int change;
      int status;
      int broadcasts;
    };
    const Step steps[] = {{1, 1, 1}, {1, 1, 0}, {0, 0, 1}, {0, 0, 0}, {4, 0, 1}, {4, 0, 1},
                          {3, 3, 1}, {-2, 2, 1}, {-2, 2, 0}, {0, 0, 1}};
    for (const Step& step : steps) {
      MessageCapture capture;
      zt_par_abort(step.change);
      EXPECT_EQ(zt_par_aborted(), step.status) << "change " << step.change;
      EXPECT_EQ(broadcasts(capture), step.broadcasts) << "change " << step.change;
    }
  });
}

std::atomic<std::int64_t> clock_now{1000};
std::int64_t fake_clock() { return clock_now.load(); }
std::atomic<int> calls{0};
std::atomic<int> answer{0};
int callback() {
  ++calls;
  return answer.load();
}

TEST_F(ParTest, CallbacksArePolledAtMostOncePerSecondAndNotWhileAborted) {
  RunOnEngine([] {
    const OsClockHook previous = os_set_clock_hook(fake_clock);
    zt_par_abort(0);
    zt_par_register_abortcallback(callback);
    calls = 0;
    answer = 0;
    clock_now += 10;
    EXPECT_EQ(zt_par_aborted(), 0);
    EXPECT_EQ(zt_par_aborted(), 0);
    EXPECT_EQ(calls.load(), 1) << "one poll in one second";
    answer = 1;
    EXPECT_EQ(zt_par_aborted(), 0) << "still the same second";
    clock_now += 1;
    EXPECT_EQ(zt_par_aborted(), 1);
    EXPECT_EQ(calls.load(), 2);
    clock_now += 1;
    EXPECT_EQ(zt_par_aborted(), 1);
    EXPECT_EQ(calls.load(), 2) << "no poll while the status is set";
    zt_par_register_abortcallback(nullptr);
    zt_par_abort(0);
    os_set_clock_hook(previous);
  });
}

std::atomic<int> posted_runs{0};

TEST_F(ParTest, PostedCallsRunOnceFromTheirEntry) {
  RunOnEngine([] {
    posted_runs = 0;
    ASSERT_EQ(par_post_call([](void* counter) { ++*static_cast<std::atomic<int>*>(counter); }, &posted_runs), 1);
    // A message naming an entry that holds no call runs nothing.
    const std::int32_t forged = 63;
    ASSERT_EQ(msg_send_to_module(0, MOD_PAR, &forged, sizeof forged), 1);
    for (int i = 0; i < 2000 && posted_runs.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(posted_runs.load(), 1);
  });
}
}  // namespace
