// The shared library, linked into this program as a host links it, has run
// its module entry by the time the program starts.
#include <gtest/gtest.h>

#include "kventry.h"
#include "kvlock.h"

namespace {

TEST(ModuleLoad, LoadingTheLibraryAttachesTheModule) {
  ASSERT_NE(KvModuleHandle(), nullptr);
  EXPECT_EQ(KvKernelLockExists(), 1);
  EXPECT_EQ(os_module_thread_calls_enabled(KvModuleHandle()), 0) << "thread notifications turned off";
  EXPECT_STREQ(LoadResourceString(1), "Tessellator Error:");
  EXPECT_EQ(KvKernelLockHeld(), 0);
}

}  // namespace
