#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "os/win.h"

namespace {

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_TRUE(LeaveCriticalSection(&cs));
  BOOL other = TRUE;
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other) << "one level is still held";
  EXPECT_TRUE(LeaveCriticalSection(&cs));
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&cs);
}

// Threads that find the lock held wait for it and are woken when it is left:
// every increment is made under the lock, one thread at a time, also when
// the lock is taken recursively.
TEST(CriticalSection, WaitingThreadsTakeTheLockInTurn) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  constexpr int kThreads = 4, kRounds = 20000;
  long counter = 0;
  int inside = 0;
  bool overlapped = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        if (++inside != 1) overlapped = true;
        ++counter;
        --inside;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_TRUE(TryEnterCriticalSection(&cs)) << "free again after every thread left";
  EXPECT_TRUE(LeaveCriticalSection(&cs));
  DeleteCriticalSection(&cs);
}

// Leaving a lock the thread does not hold: never entered, left once more
// than entered, held by another thread, already deleted. Debug builds stop
// at an assertion; release builds ignore the call and the lock stays as it is.
TEST(CriticalSectionDeathTest, LeavingALockNotHeldIsCaught) {
  enum Case { kNeverEntered, kLeftTooOften, kHeldByAnotherThread, kDeleted };
  for (Case c : {kNeverEntered, kLeftTooOften, kHeldByAnotherThread, kDeleted}) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    std::promise<void> taken, release;
    std::thread holder;
    if (c == kLeftTooOften) {
      EnterCriticalSection(&cs);
      LeaveCriticalSection(&cs);
    } else if (c == kHeldByAnotherThread) {
      holder = std::thread([&] {
        EnterCriticalSection(&cs);
        taken.set_value();
        release.get_future().wait();
        LeaveCriticalSection(&cs);
      });
      taken.get_future().wait();
    } else if (c == kDeleted) {
      DeleteCriticalSection(&cs);
    }
#ifdef NDEBUG
    EXPECT_FALSE(LeaveCriticalSection(&cs)) << c;
#else
    EXPECT_DEATH(LeaveCriticalSection(&cs), "does not hold") << c;
#endif
    if (c == kDeleted) continue;
    const BOOL entered = TryEnterCriticalSection(&cs);
    EXPECT_EQ(entered, c == kHeldByAnotherThread ? FALSE : TRUE) << c;
    if (entered) LeaveCriticalSection(&cs);
    if (holder.joinable()) {
      release.set_value();
      holder.join();
    }
    DeleteCriticalSection(&cs);
  }
}

TEST(StringResources, LoadStringCopiesAtMostTheBuffer) {
  const OsStringResource table[] = {{1, 1033, "Hello"}, {2, 1031, "Hallo"}};
  HINSTANCE module = os_module_open(table, 2);
  char buffer[4];
  EXPECT_EQ(LoadStringA(module, 1, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "Hel");
  EXPECT_EQ(LoadStringA(module, 2, buffer, sizeof buffer), 0) << "only language 1033 is loaded";
  EXPECT_EQ(LoadStringA(module, 9, buffer, sizeof buffer), 0);
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 0);
  EXPECT_EQ(os_module_thread_calls_enabled(module), 1);
  EXPECT_TRUE(DisableThreadLibraryCalls(module));
  EXPECT_EQ(os_module_thread_calls_enabled(module), 0);
  os_module_close(module);
}

}  // namespace
