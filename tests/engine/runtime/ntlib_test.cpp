#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "runtime/ntlib.h"
#include "runtime/threadstate.h"

namespace {
class NtlibTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    // A forked child would inherit the threads of an engine started by other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(NtlibTest, SlotsAreTakenLowestFirstAndReused) {
  EXPECT_EXIT(
      {
        AttachThread();
        const int first = ntlib_thread_alloc(nullptr, nullptr);
        const int second = ntlib_thread_alloc(nullptr, nullptr);
        ntlib_thread_release(first);
        const int again = ntlib_thread_alloc(nullptr, nullptr);
        std::_Exit(first == 0 && second == 1 && again == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(NtlibTest, TheTableRefusesThe1025thThread) {
  MessageCapture capture;
  std::vector<int> slots;
  for (int slot; (slot = ntlib_thread_alloc(nullptr, nullptr)) >= 0;) slots.push_back(slot);
  EXPECT_EQ(ntlib_thread_count(), kNtlibThreadSlots);
  EXPECT_TRUE(capture.has_code(MSG_ERROR, 100));
  for (int slot : slots) ntlib_thread_release(slot);
  EXPECT_LT(ntlib_thread_count(), kNtlibThreadSlots);
}

TEST_F(NtlibTest, AThreadTheSystemRefusesGivesItsSlotBack) {
  const int before = ntlib_thread_count();
  setenv("ZT_STACKSIZE", "2000000000", 1);  // about 2 TB of stack
  MessageCapture capture;
  EXPECT_EQ(msg_thread_start([](void*) {}, nullptr), -1);
  unsetenv("ZT_STACKSIZE");
  EXPECT_TRUE(capture.has_code(MSG_ERROR, 105));
  EXPECT_EQ(ntlib_thread_count(), before);
}

std::atomic<std::int64_t> seen_stack{0};
std::atomic<std::size_t> seen_remaining{0};

TEST_F(NtlibTest, StartedThreadsRecordTheConfiguredStack) {
  setenv("ZT_STACKSIZE", "4096", 1);
  EXPECT_EQ(ntlib_stack_size(), std::size_t{4} << 20);
  seen_stack = 0;
  ASSERT_GE(msg_thread_start(
                [](void*) {
                  seen_remaining = ntlib_stack_remaining();
                  seen_stack = trans_thread_state()->stack_size;
                },
                nullptr),
            0);
  unsetenv("ZT_STACKSIZE");
  for (int i = 0; i < 2000 && seen_stack.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::int64_t expected = (std::int64_t{4} << 20) + (ntlib_hyperthreading() != 0 ? 65536 : 0);
  EXPECT_EQ(seen_stack.load(), expected);
  EXPECT_GT(seen_remaining.load(), std::size_t{3} << 20);
  EXPECT_LT(seen_remaining.load(), static_cast<std::size_t>(expected));
  EXPECT_EQ(ntlib_stack_size(), std::size_t{2} << 20) << "the default without ZT_STACKSIZE";
}

TEST_F(NtlibTest, AnAttachedThreadMeasuresItsStackFromTheSystem) {
  const std::size_t remaining = ntlib_stack_remaining();
  EXPECT_GT(remaining, std::size_t{64} << 10);
  EXPECT_LT(remaining, std::size_t{1} << 30);
}

// A fake processor: vendor, flags, logical count and APIC parity per processor.
struct FakeCpu {
  const char* vendor;
  bool ht_flag;
  int processors;
  unsigned count;
  std::uint32_t odd_apic_mask;
  std::uint64_t affinity;
};
FakeCpu cpu;
std::uint64_t pinned;

void fake_cpuid(unsigned leaf, unsigned regs[4]) {
  std::memset(regs, 0, 4 * sizeof(unsigned));
  if (leaf == 0) {
    std::memcpy(&regs[1], cpu.vendor, 4);
    std::memcpy(&regs[3], cpu.vendor + 4, 4);
    std::memcpy(&regs[2], cpu.vendor + 8, 4);
    return;
  }
  int current = __builtin_ctzll(pinned);
  regs[3] = cpu.ht_flag ? 1u << 28 : 0;
  regs[1] = (cpu.count << 16) | ((cpu.odd_apic_mask >> current) & 1u) << 24;
}

TEST_F(NtlibTest, HyperthreadingProbe) {
  const NtlibCpuSource source{
      fake_cpuid, [] { return cpu.processors; },
      [](std::uint64_t* mask) {
        *mask = cpu.affinity;
        return 1;
      },
      [](std::uint64_t mask) {
        pinned = mask;
        return 1;
      }};
  struct Case {
    FakeCpu cpu;
    int result;
  };
  const Case cases[] = {
      {{"GenuineIntel", false, 4, 2, 0xA, 0xF}, 0},  // no hyper-threading flag
      {{"GenuineIntel", true, 4, 2, 0xA, 0xF}, 1},   // odd APIC ids on 1 and 3
      {{"GenuineIntel", true, 4, 2, 0x0, 0xF}, 0},   // even ids only
      {{"AuthenticAMD", true, 4, 4, 0xA, 0xF}, 1},   // four or more become two
      {{"GenuineIntel", true, 4, 2, 0xA, 0x7}, 0},   // a restricted mask
      {{"GenuineIntel", true, 0, 2, 0xA, 0x0}, -1},  // no processors reported
  };
  for (const Case& c : cases) {
    cpu = c.cpu;
    pinned = 1;
    EXPECT_EQ(ntlib_hyperthreading_probe(source), c.result) << c.cpu.vendor << " count " << c.cpu.count;
    if (c.result >= 0 && c.cpu.ht_flag && c.cpu.affinity == 0xF) {
      EXPECT_EQ(pinned, c.cpu.affinity) << "mask restored";
    }
  }
}
}  // namespace
