// Events, message boxes and the pointer formats of the Windows stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "os/dialog.h"
#include "os/event.h"
#include "os/format.h"
#include "os/thread.h"

namespace {

// The event holds a single signal, not a count: two Sets with nobody waiting let one Wait through,
// and the next one blocks.
TEST(Events, AnAutoResetEventRemembersOneSignalForOneWaiter) {
  OsEvent wake(OsEventKind::kAutoReset);
  wake.Set();  // given while nobody waits
  wake.Set();
  wake.Wait();  // returns at once
  EXPECT_EQ(wake.IsSet(), 0);
  std::atomic<int> woken{0};
  std::thread waiter([&] {
    wake.Wait();
    ++woken;
  });
  // Gives the waiter time to slip through wrongly. A slow thread start cannot fail the test, it
  // only weakens this check.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 0);
  wake.Set();
  waiter.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST(Events, AManualResetEventReleasesEveryWaiterUntilReset) {
  OsEvent ready(OsEventKind::kManualReset);
  std::atomic<int> passed{0};
  std::thread a([&] { ready.Wait(), ++passed; }), b([&] { ready.Wait(), ++passed; });
  ready.Set();
  // Both threads are joined before Reset, since a thread that reached Wait after it would block
  // for good.
  a.join();
  b.join();
  EXPECT_EQ(passed.load(), 2);
  EXPECT_EQ(ready.IsSet(), 1);
  ready.Reset();
  EXPECT_EQ(ready.IsSet(), 0);
}

TEST(Events, ATimedWaitEndsWithTheSignalOrAfterItsTime) {
  OsEvent finished(OsEventKind::kAutoReset);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(finished.WaitFor(30), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  finished.Set();
  // A zero timeout polls: it takes the pending signal and, for an auto-reset event, clears it.
  EXPECT_EQ(finished.WaitFor(0), 1);
  EXPECT_EQ(finished.IsSet(), 0);
  std::thread setter([&] { finished.Set(); });
  // The minute is only an upper limit; the wait ends with the signal, whether that comes before or
  // after it begins.
  EXPECT_EQ(finished.WaitFor(60000), 1);
  setter.join();
  OsEvent ready(OsEventKind::kManualReset);
  ready.Set();
  EXPECT_EQ(ready.WaitFor(0), 1);
  EXPECT_EQ(ready.IsSet(), 1);
}

struct ThreadLocalMark {
  std::atomic<int>* released = nullptr;
  ~ThreadLocalMark() {
    if (released) ++*released;
  }
};

// The mark is constructed only in a thread that runs this function and destroyed when that thread
// ends, so the counter must outlive the thread.
void mark_thread(void* counter) {
  static thread_local ThreadLocalMark mark;
  mark.released = static_cast<std::atomic<int>*>(counter);
}

TEST(JoinableThreads, AJoinReturnsOnceTheThreadAndItsThreadLocalStateAreGone) {
  std::atomic<int> released{0};
  OsJoinableThread* thread = os_thread_create(mark_thread, &released);
  ASSERT_NE(thread, nullptr);
  os_thread_join(thread);
  EXPECT_EQ(released.load(), 1);
  os_thread_join(nullptr);
}

// Copies, so the texts can be compared after the sink has returned.
std::string g_text, g_caption;
int answer_two(const char* text, const char* caption) {
  g_text = text;
  g_caption = caption;
  return 2;
}

TEST(MessageBoxes, GoToTheSinkAndTheDefaultAnswersOk) {
  EXPECT_EQ(os_set_message_box_sink(answer_two), nullptr);
  EXPECT_EQ(MessageBoxA(GetActiveWindow(), "text", nullptr, MB_OK), 2);
  EXPECT_EQ(g_text, "text");
  // The null caption has to reach the sink as an empty string, because assigning a null pointer to
  // g_caption would be undefined.
  EXPECT_EQ(g_caption, "");
  EXPECT_EQ(os_set_message_box_sink(nullptr), answer_two);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "shown", "caption", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[caption] shown\n");
}

void handler(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, std::uintptr_t) {}

TEST(InvalidParameterHandler, IsStoredAndGivenBack) {
  const _invalid_parameter_handler first = _set_invalid_parameter_handler(handler);
  EXPECT_EQ(_set_invalid_parameter_handler(first), handler);
}

TEST(PointerFormats, SignedDecimalAndPaddedUpperCaseHex) {
  // The hex form has two digits per pointer byte: 0xabc is padded to 16 digits on a 64-bit target
  // and to 8 on a 32-bit one.
  char text[64];
  std::snprintf(text, sizeof text, "a_" OS_FMT_ID "_b_" OS_FMT_IP, static_cast<std::intptr_t>(-42),
                static_cast<std::uintptr_t>(0xabc));
  EXPECT_STREQ(text, sizeof(void*) == 8 ? "a_-42_b_0000000000000ABC" : "a_-42_b_00000ABC");
}

}  // namespace
