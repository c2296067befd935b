/*
 * Checks how attaching and detaching the module create and remove the kernel lock and the message
 * strings, and how the message buffer is shared. The first test detaches and then attaches again,
 * which leaves the module attached for the string tests after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kventry.h"
#include "kvlock.h"
#include "module_fixture.h"

namespace {

TEST(ModuleEntry, AttachAndDetachManageTheLockAndTheStrings) {
  kvtest::module_entry(DLL_PROCESS_DETACH);
  EXPECT_EQ(KvKernelLockExists(), 0);
  EXPECT_EQ(LoadResourceString(1), nullptr);
  EXPECT_EQ(KvKernelLockHeld(), 0);
  // Leaving a lock that no longer exists is caught, as any lock not held.
#ifdef NDEBUG
  KvKernelLockLeave();
#else
  EXPECT_DEATH(KvKernelLockLeave(), "does not hold");
#endif

  kvtest::module_entry(DLL_PROCESS_ATTACH);
  EXPECT_EQ(KvKernelLockExists(), 1);
  EXPECT_EQ(KvModuleHandle(), kvtest::module());
  EXPECT_EQ(os_module_thread_calls_enabled(kvtest::module()), 0);
}

TEST(ModuleEntry, ResourceStrings) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {1, "Tessellator Error:"},
      {2, "Please report this error to Tavrin"},
      {3, "Tessellator Warning:"},
      {4, nullptr},
  };
  for (const Case& c : cases) {
    const char* text = LoadResourceString(c.id);
    if (c.text)
      EXPECT_STREQ(text, c.text) << c.id;
    else
      EXPECT_EQ(text, nullptr) << c.id;
  }
}

TEST(ModuleEntry, TheMessageBufferIsReusedOnOneThreadAndPrivateToIt) {
  const char* first = LoadResourceString(1);
  const char* second = LoadResourceString(3);
  // Both calls return the same buffer, so the second overwrites the text of the first; a caller
  // has to copy a text it wants to keep.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Tessellator Warning:");

  std::string other;
  // The text is copied inside the thread, because the buffer belongs to that thread.
  std::thread([&] { other = LoadResourceString(2); }).join();
  EXPECT_EQ(other, "Please report this error to Tavrin");
  EXPECT_STREQ(first, "Tessellator Warning:") << "another thread's call leaves this thread's text";
}

}  // namespace
