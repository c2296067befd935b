#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hvx/hvx.h"
#include "kernel/api.h"
#include "kernel/testing.h"

namespace {
std::vector<std::string> g_calls;
void record(const char* call) { g_calls.emplace_back(call); }

TEST(DatabaseHost, CountsItsUsersAndNeverBelowZero) {
  ASSERT_EQ(hvx_reference_count(), 0);
  EXPECT_EQ(HvxHostAddReference(), 1);
  EXPECT_EQ(HvxHostAddReference(), 2);
  EXPECT_EQ(HvxHostRemoveReference(), 1);
  EXPECT_EQ(HvxHostRemoveReference(), 0);
  EXPECT_EQ(HvxHostRemoveReference(), 0) << "one removal too many";
  EXPECT_EQ(hvx_reference_count(), 0);
  EXPECT_EQ(HvxHostAddReference(), 1) << "the count starts again from 0";
  EXPECT_EQ(HvxHostRemoveReference(), 0);
}

TEST(DatabaseHost, StartsAndStopsTheKernelAndReportsEachCall) {
  kernel_test::reset();
  g_calls.clear();
  hvx_set_call_observer(record);
  EXPECT_NE(HvxHostAcisStart(), 0);
  EXPECT_TRUE(kernel_is_running());
  HvxHostAcisStop();
  EXPECT_FALSE(kernel_is_running());

  kernel_test::fail_next("kernel_start");
  EXPECT_EQ(HvxHostAcisStart(), 0) << "a kernel that did not start";
  EXPECT_FALSE(kernel_is_running());
  HvxHostAddReference();
  HvxHostRemoveReference();
  hvx_set_call_observer(nullptr);
  HvxHostAcisStop();

  const std::vector<std::string> expected = {"HvxHostAcisStart", "HvxHostAcisStop", "HvxHostAcisStart",
                                             "HvxHostAddReference", "HvxHostRemoveReference"};
  EXPECT_EQ(g_calls, expected);
  kernel_test::reset();
}

}  // namespace
