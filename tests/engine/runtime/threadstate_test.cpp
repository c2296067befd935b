/*
 * Checks the per-thread runtime state and the recursive locks. A state carries a module stack that
 * ModuleScope pushes and pops, a table of context areas filled on request, and counters that flow
 * into process-wide totals when the thread lets go of them. Tests that make or free context areas
 * run on a thread of their own, which attaches a state before the first request and gives it up
 * before it ends. Area registrations are shared between threads, so the test that adds callbacks
 * takes them away again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/support/runtime_fixture.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/threadstate.h"

namespace {

class ThreadStateTest : public RuntimeFixture {};

TEST_F(ThreadStateTest, NewStateHasDepthOneAndMessageModuleAtTheBottom) {
  ThreadState* state = lib_thread_state_create();
  EXPECT_EQ(state->module_depth, 1u);
  EXPECT_EQ(state->module_stack[0], MOD_MSG);
  EXPECT_EQ(state->module_stack[1], MOD_MSG);
  EXPECT_EQ(state->context_table, nullptr);
  EXPECT_EQ(state->thread_number, 0);
  lib_thread_state_free(state);
  EXPECT_STREQ(lib_module_tag(MOD_GAPZT), "GAPZT");
  EXPECT_STREQ(lib_module_tag(MOD_RCFG), "RCFG");
  EXPECT_STREQ(lib_module_tag(55), "");
}

// The return value is read before the scopes are destroyed, so the second path yields MOD_SCENE
// although both modules are popped by the time the caller sees it. The early path has only MOD_DB
// to unwind.
int EarlyReturn(bool fail) {
  ModuleScope scope(MOD_DB);
  if (fail) return 0;
  ModuleScope inner(MOD_SCENE);
  return lib_current_module();
}

TEST_F(ThreadStateTest, EveryReturnPathPopsTheModule) {
  std::uint32_t depth = trans_thread_state()->module_depth;
  EXPECT_EQ(EarlyReturn(true), 0);
  EXPECT_EQ(trans_thread_state()->module_depth, depth);
  EXPECT_EQ(EarlyReturn(false), MOD_SCENE);
  EXPECT_EQ(trans_thread_state()->module_depth, depth);
  ModuleScope scope(MOD_JOB);
  ModuleScope inner(MOD_MEM);
  EXPECT_EQ(lib_current_module(), MOD_MEM);
  EXPECT_EQ(lib_caller_module(), MOD_JOB);
}

TEST_F(ThreadStateTest, ModuleOfSizeZeroGivesNullAndNoTable) {
  std::thread([] {
    lib_thread_state_set(lib_thread_state_create());
    trans_register_context_area(MOD_RCRM, nullptr, nullptr, 0);
    EXPECT_EQ(trans_get_context_area(MOD_RCRM), nullptr);
    EXPECT_EQ(trans_thread_state()->context_table, nullptr);
    lib_thread_state_free(trans_thread_state());
  }).join();
}

int recreated_frees = 0;
void FreeSecondArea(void*) { ++recreated_frees; }
void RecreateSecondArea(void*) { trans_get_context_area(MOD_RCH); }

TEST_F(ThreadStateTest, DeleteCallbackThatRecreatesAnAreaIsSweptAgain) {
  trans_register_context_area(MOD_RCB, nullptr, RecreateSecondArea, 16);
  trans_register_context_area(MOD_RCH, nullptr, FreeSecondArea, 32);
  std::thread([] {
    RuntimeFixture::AttachThread();
    auto* first = static_cast<unsigned char*>(trans_get_context_area(MOD_RCB));
    auto* second = static_cast<unsigned char*>(trans_get_context_area(MOD_RCH));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(trans_get_context_area(MOD_RCB), first) << "the area is made once";
    EXPECT_EQ(std::count(second, second + 32, 0), 32) << "zero-filled";
    // Zeroed just before the sweep so that only the frees made by the next call are counted.
    recreated_frees = 0;
    // RCH (15) is freed before RCB (33), whose delete callback makes RCH again.
    trans_free_context_areas(nullptr);
    // RCH is freed once, RCB's callback then makes it again, and a further pass frees the new one:
    // two calls in all. A single pass would stop at one and leave the remade area behind.
    EXPECT_EQ(recreated_frees, 2);
    EXPECT_EQ(trans_thread_state()->context_table, nullptr);
    RuntimeFixture::DetachThread();
  }).join();
  // Size 0 withdraws both registrations. Otherwise later tests in this process would still run
  // these callbacks.
  trans_register_context_area(MOD_RCB, nullptr, nullptr, 0);
  trans_register_context_area(MOD_RCH, nullptr, nullptr, 0);
}

TEST_F(ThreadStateTest, DetachMergesTheMemoryFiguresAndStartsANewTable) {
  std::thread([] {
    RuntimeFixture::AttachThread();
    void* block;
    {
      // The scope charges the block to MOD_SPDL. It closes before the detach, and the release
      // further down is still booked to that module, since its size ends at 0.
      ModuleScope scope(MOD_SPDL);
      block = zt_mem_int_allocate("", 0, 5000);
    }
    void** table = trans_detach_context_areas();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(trans_thread_state()->context_table, nullptr);
    MemStats merged;
    mem_stats_snapshot(&merged);
    // Sizes are kept in units of 8 bytes, rounded up: 5000 bytes are booked as 5008, which gives
    // 626 units.
    EXPECT_EQ(merged.size[MOD_SPDL], (5008 + 7) / 8) << "the thread's figures are process-wide now";
    EXPECT_EQ(merged.count[MOD_SPDL], 1);
    zt_mem_int_release("", 0, block);
    trans_free_context_areas(table);
    // Handing a detached table to the free call makes it the thread's current table again.
    EXPECT_EQ(trans_thread_state()->context_table, table);
    RuntimeFixture::DetachThread();
  }).join();
  MemStats after;
  mem_stats_snapshot(&after);
  EXPECT_EQ(after.size[MOD_SPDL], 0);
}

TEST_F(ThreadStateTest, PinCountersAreAddedWhenAThreadEnds) {
  std::uint32_t before[kPinCounterCount];
  lib_pin_totals(before);
  ThreadState* state = lib_thread_state_create();
  state->pin_counters[17] = 3;
  lib_thread_state_free(state);
  std::uint32_t after[kPinCounterCount];
  lib_pin_totals(after);
  // Totals belong to the process and may already be above zero, so the test compares the growth.
  EXPECT_EQ(after[17], before[17] + 3);
}

class LockTest : public RuntimeFixture {};

// Tries the lock from a second thread, because the holder's own try would succeed through
// recursion. A successful try is undone at once, so the lock's state is unchanged, and the join
// makes the result final before it is read.
bool OtherThreadGets(LockHandle lock) {
  std::atomic<int> got{0};
  std::thread([&] {
    got = msg_trylock(lock);
    if (got) zt_unlock(lock);
  }).join();
  return got == 1;
}

TEST_F(LockTest, RecursiveTakesNeedEqualReleases) {
  LockHandle lock = nullptr;
  EXPECT_EQ(zt_init_lock(&lock), 1);
  ASSERT_NE(lock, nullptr);
  zt_lock(lock);
  zt_lock(lock);
  zt_unlock(lock);
  EXPECT_FALSE(OtherThreadGets(lock)) << "one take is still held";
  EXPECT_EQ(msg_trylock(lock), 1) << "the holder may take it again";
  // One take was left and the try added another, so two releases are needed to free the lock.
  zt_unlock(lock);
  zt_unlock(lock);
  EXPECT_TRUE(OtherThreadGets(lock));
  zt_delete_lock(&lock);
  EXPECT_EQ(lock, nullptr);
}

}  // namespace
