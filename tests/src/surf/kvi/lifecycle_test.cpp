/*
 * Checks which host and kernel calls the modeler's start, stop, history, reset and dump operations
 * make, in what order, and whether the kernel lock is held. One observer is installed on both the
 * kernel and the host and adds to two lists kept in step. The tests compare those lists whole, so
 * an added, dropped or reordered call fails them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hvx/hvx.h"
#include "kernel/api.h"
#include "kernel/testing.h"
#include "kvi.h"
#include "kvlock.h"
#include "module_fixture.h"

namespace {
std::vector<std::string> g_calls;
std::vector<int> g_lockHeld;  // KvKernelLockHeld() at each recorded call
// Both lists grow together, so entry i of g_lockHeld belongs to entry i of g_calls.
void record(const char* call) {
  g_calls.emplace_back(call);
  g_lockHeld.push_back(KvKernelLockHeld());
}

class LifeCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_test::reset();
    g_calls.clear();
    g_lockHeld.clear();
    kernel_test::set_call_observer(record);
    hvx_set_call_observer(record);
  }
  void TearDown() override {
    // The host keeps its own observer, which has to be removed separately or it would go on
    // recording after the test.
    hvx_set_call_observer(nullptr);
    kernel_test::reset();
  }
};

TEST_F(LifeCycle, StartAndStopCallTheHostAndTheKernelInOrder) {
  EXPECT_EQ(KvI::StartModeler(), KvI::kSuccess);
  EXPECT_TRUE(kernel_is_running());
  EXPECT_EQ(KvI::StopModeler(), KvI::kSuccess);
  EXPECT_FALSE(kernel_is_running());
  // The three terminations undo the initializations in reverse order, and the host reference is
  // taken first and given back last.
  const std::vector<std::string> expected = {
      "HvxHostAddReference", "HvxHostAcisStart", "kernel_start",
      "api_initialize_booleans", "api_initialize_skinning", "api_initialize_generic_attributes",
      "api_terminate_generic_attributes", "api_terminate_skinning", "api_terminate_booleans",
      "HvxHostAcisStop", "kernel_stop", "HvxHostRemoveReference"};
  EXPECT_EQ(g_calls, expected);
  // Entries 6 to 8 are the three terminations; the initializations run without the lock.
  const std::vector<int> lockHeld = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
  EXPECT_EQ(g_lockHeld, lockHeld) << "only the terminations run under the kernel lock";
  EXPECT_EQ(hvx_reference_count(), 0);
  EXPECT_EQ(KvKernelLockHeld(), 0);
  EXPECT_TRUE(kernel_test::closed_boards().empty()) << "no API block";
}

TEST_F(LifeCycle, StartReportsAKernelThatDidNotStart) {
  kernel_test::fail_next("kernel_start");
  EXPECT_EQ(KvI::StartModeler(), KvI::kFailure);
  // Stopping still succeeds after a start that failed.
  EXPECT_EQ(KvI::StopModeler(), KvI::kSuccess);
}

TEST_F(LifeCycle, DisabledModelerHistory) {
  EXPECT_EQ(KvI::DisabledModelerHistory(), KvI::kSuccess);
  EXPECT_FALSE(logging_opt_on());
  // The first call turned logging off, so it is turned on again; otherwise a refused change would
  // look the same as a successful one.
  set_logging(TRUE);
  kernel_test::fail_next("api_logging");
  EXPECT_EQ(KvI::DisabledModelerHistory(), KvI::kFailure);
  EXPECT_TRUE(logging_opt_on()) << "a refused change leaves logging as it was";
  EXPECT_EQ(KvKernelLockHeld(), 0);
  // The refused call is recorded too, hence two entries.
  EXPECT_EQ(g_calls, std::vector<std::string>(2, "api_logging"));
  EXPECT_EQ(g_lockHeld, std::vector<int>(2, 1)) << "a single call under the kernel lock";
  EXPECT_TRUE(kernel_test::closed_boards().empty()) << "no API block";
}

TEST_F(LifeCycle, ResetAndDumpDoNothing) {
  Tab<KvObject*> objects;
  KvObject* none = nullptr;
  // The list holds a single null object, and both operations must succeed without changing it or
  // calling the host or the kernel.
  objects.append(1, &none);
  EXPECT_EQ(KvI::ResetModeler(), KvI::kSuccess);
  EXPECT_EQ(KvI::DumpToSATFile(objects), KvI::kSuccess);
  EXPECT_EQ(objects.count(), 1);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
