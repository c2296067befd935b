/*
 * Tests the general allocator: which lengths go to the pools or the heap, how blocks are booked to
 * modules, and how reallocation treats old and new bytes. Another group makes the operating
 * system's heap refuse calls, to follow the heap limits, the flush callbacks and the retries.
 * Limits and callbacks are shared by the whole process, so tests that touch them set them back at
 * the end. Cases that end the process or shut the allocator down run in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/support/runtime_fixture.h"
#include "os/heap.h"
#include "runtime/mem.h"
#include "runtime/mempool.h"
#include "runtime/symtab.h"

namespace {

class MemTest : public RuntimeFixture {};

// Eight bytes directly in front of the caller's memory; the layout has to match what the allocator
// writes there.
struct Header {
  std::int32_t length;
  std::int32_t module;
};
// Steps back one Header from the block, so it is valid only for non-null blocks from this
// allocator.
const Header* HeaderOf(const void* block) { return static_cast<const Header*>(block) - 1; }

TEST_F(MemTest, LengthDecidesBetweenPoolAndHeap) {
  struct Case {
    std::size_t length;
    bool from_heap;
  };
  // 1000 is the last length served from a pool and 1001 the first from the heap. Length 0 still
  // gives a real block with a header.
  for (Case c : {Case{0, false}, Case{1000, false}, Case{1001, true}}) {
    SCOPED_TRACE(c.length);
    MemStats before;
    mem_stats_snapshot(&before);
    void* block;
    {
      // The scope covers just the allocation, so the block is booked to MOD_PHCR while the checks
      // run under the previous module.
      ModuleScope scope(MOD_PHCR);
      block = zt_mem_int_allocate("", 0, c.length);
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeaderOf(block)->length, static_cast<int>(c.length));
    EXPECT_EQ(HeaderOf(block)->module, MOD_PHCR) << "the caller's module, not MEM";
    MemStats during;
    mem_stats_snapshot(&during);
    EXPECT_EQ(during.count[MOD_PHCR] - before.count[MOD_PHCR], c.from_heap ? 1 : 0)
        << "only heap blocks are booked to the caller";
    zt_mem_int_release("", 0, block);
  }
}

TEST_F(MemTest, ReallocationKeepsTheOldBytesAndZeroesTheRest) {
  struct Case {
    std::size_t to;
  };
  // From 500 bytes the three cases move from pool to heap, shrink, and grow within the pools.
  for (Case c : {Case{2000}, Case{100}, Case{700}}) {
    SCOPED_TRACE(c.to);
    auto* block = static_cast<unsigned char*>(zt_mem_int_allocate("", 0, 500));
    std::memset(block, 0xAB, 500);
    auto* moved = static_cast<unsigned char*>(zt_mem_int_reallocate("", 0, block, c.to));
    // The smaller of the two lengths survives: 500 for 2000 and 700, but 100 when shrinking to
    // 100.
    std::size_t kept = std::min<std::size_t>(500, c.to);
    EXPECT_EQ(std::count(moved, moved + kept, 0xAB), static_cast<long>(kept));
    EXPECT_EQ(std::count(moved + kept, moved + c.to, 0), static_cast<long>(c.to - kept));
    EXPECT_EQ(HeaderOf(moved)->length, static_cast<int>(c.to));
    zt_mem_int_release("", 0, moved);
  }
  // Releasing null does nothing, and reallocating null works as a plain allocation.
  zt_mem_int_release("", 0, nullptr);
  void* fresh = zt_mem_int_reallocate("", 0, nullptr, 3000);
  EXPECT_EQ(HeaderOf(fresh)->length, 3000);
  zt_mem_int_release("", 0, fresh);
}

TEST_F(MemTest, HeapReallocationGrowsWithZeroes) {
  std::size_t total = zt_mem_getsize();
  auto* block = static_cast<unsigned char*>(zt_mem_int_allocate("", 0, 1501));
  std::memset(block, 0x5A, 1501);
  auto* moved = static_cast<unsigned char*>(zt_mem_int_reallocate("", 0, block, 4001));
  EXPECT_EQ(std::count(moved, moved + 1501, 0x5A), 1501);
  EXPECT_EQ(std::count(moved + 1501, moved + 4001, 0), 2500);
  // 4001 + 8 header bytes = 4009, which is rounded up to 4016. The old block no longer counts.
  EXPECT_EQ(zt_mem_getsize(), total + 4016) << "4001 bytes and the header, in whole units";
  zt_mem_int_release("", 0, moved);
  EXPECT_EQ(zt_mem_getsize(), total);
}

TEST_F(MemTest, StrdupCopiesAndNullGivesNull) {
  char* copy = zt_mem_int_strdup("", 0, "engine");
  EXPECT_STREQ(copy, "engine");
  zt_mem_int_release("", 0, copy);
  EXPECT_EQ(zt_mem_int_strdup("", 0, nullptr), nullptr);
}

TEST_F(MemTest, SummaryShowsPeakAndCurrentSize) {
  {
    ModuleScope scope(MOD_CAPI);
    // Allocating and releasing at once leaves a peak but no current use, which is what the row
    // below shows.
    zt_mem_int_release("", 0, zt_mem_int_allocate("", 0, 4000));
  }
  MessageCapture capture;
  zt_mem_summary();
  char row[128];
  // A peak of 3 whole KB in one block, then nothing in use: about 4000 bytes is 3.9 KB, cut down
  // to 3.
  std::snprintf(row, sizeof row, "%8.8s %9u %9d %9u %9d %9.2f", "CAPI", 3u, 1, 0u, 0, 0.0);
  EXPECT_TRUE(capture.contains(row)) << "expected the row: " << row;
  EXPECT_TRUE(capture.contains("  module    max KB  maxnblks        KB   nblocks    %bytes"));
  bool heap_line = false;
  for (const auto& m : capture.messages()) {
    int peak = -1, now = -1;
    // The result is 2 only if both numbers were read, so other messages leave heap_line alone.
    if (std::sscanf(m.text.c_str(), "max heap memory approx. %d MB, now approx. %d MB", &peak, &now) == 2)
      heap_line = peak >= now && now >= 0;
  }
  EXPECT_TRUE(heap_line);
}

TEST_F(MemTest, ShortageLimitsNeverWrapAndKeepHalfTheHeap) {
  struct Case {
    std::uint64_t total_mb, high_mb;
  };
  // The high limit fits the larger of half the heap and the heap less 800 MB: 2000 gives 1200,
  // while 1600 gives 800 either way. For 100 the subtraction would go below zero and wrap, so
  // half, 50, applies.
  for (Case c : {Case{100, 50}, Case{0, 0}, Case{2000, 1200}, Case{1600, 800}}) {
    SCOPED_TRACE(c.total_mb);
    std::uint64_t high = 0, low = 0;
    mem_shortage_limits(c.total_mb << 17, &high, &low);
    EXPECT_EQ(high, c.high_mb << 17);
    EXPECT_EQ(low, high * 3 / 4);
  }
}

int flushes = 0;
void CountFlush(std::size_t) { ++flushes; }

TEST_F(MemTest, NothingFlushesWithoutLimitsAndAShortageLeavesThem) {
  // 0 means no limit; it clears whatever an earlier test left, so the first loop can expect no
  // flush.
  mem_set_heap_limit(0);
  mem_register_flush(MOD_RCGI, CountFlush);
  flushes = 0;
  for (int i = 0; i < 4; ++i) zt_mem_int_release("", 0, zt_mem_int_allocate("", 0, 50000));
  EXPECT_EQ(flushes, 0);

  // One refusal is enough to make the allocator set limits from the current heap, and the retry
  // then succeeds.
  os_heap_refuse_next(1);
  void* block = zt_mem_int_allocate("", 0, 50000);
  ASSERT_NE(block, nullptr) << "the retry succeeds";
  std::uint64_t high = 0, low = 0;
  mem_get_heap_limits(&high, &low);
  EXPECT_NE(high, 0u);
  EXPECT_EQ(low, high * 3 / 4);
  zt_mem_int_release("", 0, block);
  zt_mem_int_release("", 0, zt_mem_int_allocate("", 0, 50000));
  std::uint64_t still_high = 0, still_low = 0;
  mem_get_heap_limits(&still_high, &still_low);
  EXPECT_EQ(still_high, high) << "the limits stay after the shortage";
  EXPECT_GT(flushes, 0) << "above the high limit every heap allocation flushes";
  // Callback and limits outlive the test, so both are removed here; otherwise later allocations
  // would still flush into this counter.
  mem_register_flush(MOD_RCGI, nullptr);
  mem_set_heap_limit(0);
}

TEST_F(MemTest, TestAllocationReturnsNullWhenRefused) {
  os_heap_refuse_next(1);
  EXPECT_EQ(zt_mem_int_test_allocate("", 0, 5000), nullptr);
  void* block = zt_mem_int_test_allocate("", 0, 5000);
  ASSERT_NE(block, nullptr);
  os_heap_refuse_next(1);
  // The refused call leaves the old block valid and still the caller's, so it is released below.
  EXPECT_EQ(zt_mem_int_test_reallocate("", 0, block, 9000), nullptr);
  zt_mem_int_release("", 0, block);
  // A refusal can leave heap limits behind, as the shortage test above shows.
  mem_set_heap_limit(0);
}

class MemDeathTest : public RuntimeFixture {};

TEST_F(MemDeathTest, ImpossibleLengthsEndAtOnce) {
  // 2^40 bytes can't be held in the header's 32-bit length, so the process ends with code 1
  // instead of retrying.
  EXPECT_EXIT(zt_mem_int_allocate("", 0, std::size_t{1} << 40), ::testing::ExitedWithCode(1),
              "can't allocate 1099511627776 bytes\\.");
}

TEST_F(MemDeathTest, AfterShutdownBlocksComeStraightFromTheHeap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries the result: 0 if the checks held, 2 if not. After mem_exit even 100
  // bytes, which a pool would serve before, show up in the heap total: 100 + 8 = 108, rounded up
  // to 112.
  EXPECT_EXIT(
      {
        lib_sym_exit();  // the library shutdown stops the modules first
        mem_exit();
        bool ok = mem_active() == 0;
        std::size_t total = zt_mem_getsize();
        void* block = zt_mem_int_allocate("", 0, 100);
        ok = ok && zt_mem_getsize() == total + 112;
        zt_mem_int_release("", 0, block);
        ok = ok && zt_mem_getsize() == total;
        std::exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MemDeathTest, EndlessShortageCallsTheHandlerFromAttempt30AndEndsAt60) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 1000 refusals outlast the retries, so the allocation can only end the process. The earlier
  // 2000-byte allocation keeps the thread's own set-up from using up refusals and shifting the
  // count.
  EXPECT_EXIT(
      {
        zt_mem_error_handler([] {
          // The handler can be called on several attempts; the flag lets only the first print, so
          // the number is the refusal count at that first call.
          static bool reported = false;
          if (!reported) std::fprintf(stderr, "handler after %ld refusals\n", os_heap_refused_calls());
          reported = true;
        });
        zt_mem_int_release("", 0, zt_mem_int_allocate("", 0, 2000));  // the thread's statistics exist
        os_heap_refuse_next(1000);
        zt_mem_int_allocate("", 0, 2000);
      },
      ::testing::ExitedWithCode(1), "handler after 30 refusals(.|\n)*can't allocate 2000 bytes\\.");
}

}  // namespace
