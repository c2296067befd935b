/*
 * Tests the fixed-size and variable-size block pools and the 8 KB pages they draw on. Most tests
 * fill a pool, release blocks in a chosen pattern and compare page or region counts with numbers
 * worked out from the block size. Byte patterns written into the blocks reveal overlaps and
 * missing zero-filling. Others cover sharing between threads, a flush that re-enters a growing
 * pool, refused virtual memory, and mapped files. Blocks go back to the pool they came from before
 * that pool is deleted, except where clearing or deleting with live blocks is part of the test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "os/vm.h"
#include "runtime/mem.h"
#include "runtime/mempool.h"
#include "runtime/memvm.h"

namespace {

class PoolTest : public RuntimeFixture {};

// Clears the low 13 bits. Pages are 8192 bytes and start at multiples of 8192, so two blocks share
// a page exactly if the results are equal.
std::uintptr_t PageOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{8191}; }

TEST_F(PoolTest, BlockSizesRoundToEightAndAPageHoldsTwoAtLeast) {
  struct Case {
    std::size_t size;
    int block_size, per_page;
  };
  // 2 * 4056 and 338 * 24 both take 8112 bytes, and 1015 * 8 takes 8120, so at most 72 bytes of
  // the page remain for its header. That is also why 4057 is refused below: it rounds to 4064, and
  // two of those need 8128.
  for (Case c : {Case{4056, 4056, 2}, Case{1, 8, 1015}, Case{24, 24, 338}}) {
    SCOPED_TRACE(c.size);
    MemBlockPool* pool = zt_mem_int_blkcreate("", 0, c.size);
    ASSERT_NE(pool, nullptr);
    int per_page = 0, block_size = 0;
    mem_blkpool_geometry(pool, &per_page, &block_size);
    EXPECT_EQ(block_size, c.block_size);
    EXPECT_EQ(per_page, c.per_page);
    zt_mem_blkdelete(pool);
  }
  // Sizes near SIZE_MAX must not round to 0 and get 8-byte blocks.
  for (std::size_t size : {std::size_t{4057}, SIZE_MAX, SIZE_MAX - 6}) {
    SCOPED_TRACE(size);
    // A new capture for each size, so exactly one error per refusal can be expected.
    MessageCapture capture;
    EXPECT_EQ(zt_mem_int_blkcreate("", 0, size), nullptr);
    ASSERT_EQ(capture.at(MSG_ERROR).size(), 1u);
    EXPECT_EQ(capture.at(MSG_ERROR)[0].text, "requested block size larger than 4060");
    EXPECT_EQ(capture.at(MSG_ERROR)[0].number % 1000, 7);
  }
}

TEST_F(PoolTest, OneBlockPastAPageAddsAPageThatGoesBackWhenFreed) {
  MemBlockPool* pool = zt_mem_int_blkcreate("", 0, 4056);
  void* a = zt_mem_blkallocate(pool);
  // This fills the first page, since two blocks of 4056 are all it holds; the next allocation has
  // to take another.
  void* b = zt_mem_blkallocate(pool);
  EXPECT_EQ(PageOf(a), PageOf(b));
  EXPECT_EQ(mem_blkpool_page_count(pool), 1);
  void* c = zt_mem_blkallocate(pool);
  EXPECT_NE(PageOf(c), PageOf(a));
  EXPECT_EQ(mem_blkpool_page_count(pool), 2);
  zt_mem_blkrelease(pool, c);
  EXPECT_EQ(mem_blkpool_page_count(pool), 1) << "the emptied page went back";
  // Null is ignored by both releases and leaves the pool's lists alone.
  zt_mem_blkrelease(pool, nullptr);
  mem_blkfrelease(pool, nullptr);
  EXPECT_EQ(mem_blkpool_page_count(pool), 1);
  // a and b still fill the first page, so this block must come from a newly taken one. Landing on
  // the page of a would mean that a null release had freed something there.
  void* again = zt_mem_blkallocate(pool);
  auto* bytes = static_cast<unsigned char*>(again);
  EXPECT_EQ(std::count(bytes, bytes + 4056, 0), 4056) << "blocks come zero-filled";
  EXPECT_NE(PageOf(again), PageOf(a)) << "and the null releases freed no block of the first page";
  zt_mem_blkdelete(pool);
}

TEST_F(PoolTest, ClearHandsOutTheFirstPageAgain) {
  MemBlockPool* pool = zt_mem_int_blkcreate("", 0, 2000);
  std::vector<void*> blocks;
  // Four blocks of 2000 fit on a page, so nine need three pages.
  for (int i = 0; i < 9; ++i) blocks.push_back(zt_mem_blkallocate(pool));
  EXPECT_EQ(mem_blkpool_page_count(pool), 3);
  // Makes all nine pointers invalid at once; afterwards blocks[0] serves only as an address to
  // compare.
  zt_mem_blkclear(pool);
  EXPECT_EQ(mem_blkpool_page_count(pool), 1);
  EXPECT_EQ(PageOf(zt_mem_blkallocate(pool)), PageOf(blocks[0]));
  zt_mem_blkdelete(pool);
}

// Enumeration callback: data points at the caller's int, which goes up by one for each block
// visited.
void CountBlock(void*, void* data) { ++*static_cast<int*>(data); }

TEST_F(PoolTest, PagesMoveBetweenTheListsAndAllComeBack) {
  // 100 rounds up to 104, and 78 such blocks fill a page.
  MemBlockPool* pool = zt_mem_int_blkcreate("", 0, 100);
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 2000; ++i) {
    auto* block = static_cast<unsigned char*>(zt_mem_blkallocate(pool));
    // Writes the whole rounded size, so blocks placed too close together would damage each other's
    // pattern.
    std::memset(block, i & 0xFF, 104);
    blocks.push_back(block);
  }
  // Rounds up: 25 pages hold 1950 blocks, and the other 50 need a 26th.
  EXPECT_EQ(mem_blkpool_page_count(pool), (2000 + 77) / 78);
  // Releases indices 0, 3, ..., 1998, which is 667 blocks, and leaves holes on pages that were
  // full.
  for (std::size_t i = 0; i < blocks.size(); i += 3) zt_mem_blkrelease(pool, blocks[i]);
  int visited = 0;
  mem_blkenumerate_data(pool, CountBlock, &visited);
  EXPECT_EQ(visited, 2000 - 667);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i % 3 == 0) continue;
    // Byte 103 is the last of the rounded block, so this also covers the padding beyond the
    // requested 100.
    ASSERT_EQ(blocks[i][103], static_cast<unsigned char>(i & 0xFF));
    zt_mem_blkrelease(pool, blocks[i]);
  }
  // The pool keeps one page even when no block is in use.
  EXPECT_EQ(mem_blkpool_page_count(pool), 1);
  visited = 0;
  mem_blkenumerate_data(pool, CountBlock, &visited);
  EXPECT_EQ(visited, 0);
  zt_mem_blkdelete(pool);
}

TEST_F(PoolTest, EnumerationVisitsEveryBlockInUseOnFullPagesToo) {
  MemBlockPool* pool = zt_mem_int_blkcreate("", 0, 4000);
  std::vector<void*> blocks;
  // Two blocks to a page: three full pages and a fourth with one block. Releasing blocks[0] leaves
  // two full and two half-used pages, so both kinds must be visited to reach 6.
  for (int i = 0; i < 7; ++i) blocks.push_back(zt_mem_blkallocate(pool));
  zt_mem_blkrelease(pool, blocks[0]);
  int visited = 0;
  mem_blkenumerate_data(pool, CountBlock, &visited);
  EXPECT_EQ(visited, 6);
  zt_mem_blkdelete(pool);
}

TEST_F(PoolTest, FreeBlocksArePoisoned) {
#if defined(__SANITIZE_ADDRESS__)
  MemBlockPool* pool = zt_mem_int_blkcreate("", 0, 64);
  // Volatile keeps the compiler from dropping the deliberate bad writes. Each death check runs in
  // a child process, so the block here stays intact.
  auto* block = static_cast<volatile char*>(zt_mem_blkallocate(pool));
  // Index 64 is the first byte past the block.
  EXPECT_DEATH(block[64] = 1, "use-after-poison");
  zt_mem_blkrelease(pool, const_cast<char*>(block));
  EXPECT_DEATH(block[8] = 1, "use-after-poison");
  zt_mem_blkdelete(pool);

  MemVarPool* variable = zt_mem_int_vblkcreate("", 0, nullptr);
  auto* first = static_cast<volatile char*>(zt_mem_vblkallocate(variable, 16));
  EXPECT_DEATH(first[-1] = 1, "use-after-poison") << "the page header";
  EXPECT_DEATH(first[16] = 1, "use-after-poison") << "a never-used block";
  // Stays in use while first is released, so the pool still has a live block when the free one is
  // checked.
  void* second = zt_mem_vblkallocate(variable, 16);
  zt_mem_vblkrelease(variable, const_cast<char*>(first));
  EXPECT_DEATH(first[0] = 1, "use-after-poison") << "a free block";
  zt_mem_vblkrelease(variable, second);
  zt_mem_int_vblkdelete("", 0, variable);
#else
  GTEST_SKIP() << "needs the address sanitizer";
#endif
}

// Threads share the small-block pools and a variable-size pool; page
// headers are opened and poisoned again only by the lock's holder, so the
// address sanitizer sees no access to a header another thread just closed.
TEST_F(PoolTest, ThreadsShareThePools) {
  MemVarPool* variable = zt_mem_int_vblkcreate("", 0, nullptr);
  MemBlockPool* shared = zt_mem_int_blkcreate("", 0, 4056);  // two blocks a page: pages come and go
  // Captures both pools by reference, so they must outlive the threads; the joins below come
  // before any deletion.
  auto work = [&](int seed) {
    RuntimeFixture::AttachThread();
    std::vector<unsigned char*> blocks;
    for (int round = 0; round < 4000; ++round) {
      // Runs through 0 to 299 in steps of 7. The second pool gets size + 1, so its request is
      // never empty.
      std::size_t size = static_cast<std::size_t>((round * 7 + seed) % 300);
      auto* small = static_cast<unsigned char*>(zt_mem_int_allocate("", 0, size));
      auto* other = static_cast<unsigned char*>(zt_mem_vblkallocate(variable, size + 1));
      auto* fixed = static_cast<unsigned char*>(zt_mem_blkallocate(shared));
      std::memset(small, seed, size);
      std::memset(other, seed, size + 1);
      std::memset(fixed, seed, 4056);
      // Eight more bytes always reach the next rounded size, so this never fits the old block. The
      // returned pointer must replace the old one.
      other = static_cast<unsigned char*>(zt_mem_vblkreallocate(variable, other, size + 9));
      blocks.insert(blocks.end(), {small, other, fixed});
      // Blocks are stored in threes, one from each allocator, and the order decides which release
      // is right. Past 60 entries the oldest three go, so each thread holds at most 20 sets
      // between rounds and keeps releasing while the others allocate.
      if (blocks.size() > 60) {
        zt_mem_int_release("", 0, blocks[0]);
        zt_mem_vblkrelease(variable, blocks[1]);
        zt_mem_blkrelease(shared, blocks[2]);
        blocks.erase(blocks.begin(), blocks.begin() + 3);
      }
    }
    // Everything left goes back while the thread is still attached.
    for (std::size_t i = 0; i < blocks.size(); i += 3) {
      zt_mem_int_release("", 0, blocks[i]);
      zt_mem_vblkrelease(variable, blocks[i + 1]);
      zt_mem_blkrelease(shared, blocks[i + 2]);
    }
    RuntimeFixture::DetachThread();
  };
  std::vector<std::thread> threads;
  for (int seed = 1; seed <= 6; ++seed) threads.emplace_back(work, seed);
  // After the joins nobody changes the shared pool, so the count of blocks in use is final and
  // must be 0.
  for (std::thread& t : threads) t.join();
  int visited = 0;
  mem_blkenumerate_data(shared, CountBlock, &visited);
  EXPECT_EQ(visited, 0);
  zt_mem_blkdelete(shared);
  zt_mem_int_vblkdelete("", 0, variable);
}

// Global because the flush callback receives only a size and has no argument for the test's own
// data.
MemBlockPool* flushed_pool = nullptr;
void* flushed_block = nullptr;
// A flush may call this more than once; clearing flushed_block afterwards makes sure the block is
// released a single time.
void GiveBlockBack(std::size_t) {
  if (flushed_block == nullptr) return;
  zt_mem_blkrelease(flushed_pool, flushed_block);
  flushed_block = nullptr;
}

// A new page may need a new chunk, whose allocation may flush, and a flush
// callback may give a block back to the very pool that is taking the page.
TEST_F(PoolTest, FlushWhileAPoolGrowsMayGiveBlocksBackToIt) {
  flushed_pool = zt_mem_int_blkcreate("", 0, 4056);
  std::vector<void*> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(zt_mem_blkallocate(flushed_pool));  // two full pages
  std::vector<void*> pages;
  // Takes pages until no chunk has one left, so the pool's next page needs a new chunk. The
  // starting 1s let the loop in before the first count is known.
  for (int partly = 1, free = 1, full = 0; partly + free > 0; mem_page_counts(&partly, &free, &full))
    pages.push_back(mem_page_alloc());
  flushed_block = blocks[3];
  mem_register_flush(MOD_RCGI, GiveBlockBack);
  mem_set_heap_limit(8192);  // far below the heap: the new chunk flushes first
  // Both pages are full, so this call needs a page, the page needs a chunk, and the chunk's
  // allocation flushes. GiveBlockBack then releases blocks[3] while the pool is still in the
  // middle of growing.
  void* grown = zt_mem_blkallocate(flushed_pool);
  mem_set_heap_limit(0);
  mem_register_flush(MOD_RCGI, nullptr);
  EXPECT_EQ(flushed_block, nullptr) << "the callback ran";
  // The pool still adds the new page although the callback freed a block on the second one: two
  // old pages and one new.
  EXPECT_EQ(mem_blkpool_page_count(flushed_pool), 3);
  for (void* page : pages) mem_page_free(page);
  // blocks[3] is missing here because the callback already released it.
  for (void* block : {blocks[0], blocks[1], blocks[2], grown}) zt_mem_blkrelease(flushed_pool, block);
  EXPECT_EQ(mem_blkpool_page_count(flushed_pool), 1);
  zt_mem_blkdelete(flushed_pool);
}

class VarPoolTest : public RuntimeFixture {};

TEST_F(VarPoolTest, SizesRoundToEightUpToTheLargest) {
  MemVarPool* pool = zt_mem_int_vblkcreate("", 0, nullptr);
  // Even a request for 0 bytes gets a block of 8.
  for (std::size_t size : {0u, 1u, 8u}) {
    void* block = zt_mem_vblkallocate(pool, size);
    EXPECT_EQ(zt_mem_vblkgetsize(pool, block), 8u);
    zt_mem_vblkrelease(pool, block);
  }
  // 2456 is the largest size served; one byte more gives null.
  EXPECT_EQ(zt_mem_vblkallocate(pool, 2457), nullptr);
  void* block = zt_mem_vblkallocate(pool, 20);
  // 20 was rounded up to 24, so growing to 24 fits and the same pointer comes back.
  EXPECT_EQ(zt_mem_vblkreallocate(pool, block, 24), block);
  std::memset(block, 7, 24);
  auto* grown = static_cast<unsigned char*>(zt_mem_vblkreallocate(pool, block, 100));
  EXPECT_EQ(zt_mem_vblkgetsize(pool, grown), 104u);
  EXPECT_EQ(std::count(grown, grown + 24, 7), 24);
  // 100 is rounded to 104, and the new bytes are zero up to that rounded end: 104 - 24 = 80.
  EXPECT_EQ(std::count(grown + 24, grown + 104, 0), 80);
  zt_mem_vblkrelease(pool, grown);
  zt_mem_int_vblkdelete("", 0, pool);
}

TEST_F(VarPoolTest, ManyBlocksOfManySizesAllComeBack) {
  int regions = mem_vm_region_count();
  MemVarPool* pool = zt_mem_int_vblkcreate("", 0, nullptr);
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 3000; ++i) {
    // Gives sizes from 1 to 2456; 37 and 2456 have no common factor, so each size occurs once
    // before the sequence repeats.
    std::size_t size = static_cast<std::size_t>(i * 37 % 2456 + 1);
    auto* block = static_cast<unsigned char*>(zt_mem_vblkallocate(pool, size));
    ASSERT_EQ(std::count(block, block + size, 0), static_cast<long>(size));
    std::memset(block, i & 0xFF, size);
    blocks.push_back(block);
  }
  // Releasing every second block first creates gaps between live blocks, so the second loop has to
  // join free neighbours on both sides.
  for (std::size_t i = 0; i < blocks.size(); i += 2) zt_mem_vblkrelease(pool, blocks[i]);
  for (std::size_t i = 1; i < blocks.size(); i += 2) {
    ASSERT_EQ(blocks[i][0], static_cast<unsigned char>(i & 0xFF)) << "a neighbour's release left it alone";
    zt_mem_vblkrelease(pool, blocks[i]);
  }
  // Compared before the pool is deleted, so the releases alone must have returned the regions.
  EXPECT_EQ(mem_vm_region_count(), regions);
  zt_mem_int_vblkdelete("", 0, pool);
}

TEST_F(VarPoolTest, RegionIsReleasedWhenAllItsPagesComeBack) {
  int before = mem_vm_region_count();
  void* page = mem_vm_page_take();
  // The rise by one means that no existing region had a page to spare; giving back its only page
  // in use must then release the region.
  EXPECT_EQ(mem_vm_region_count(), before + 1);
  mem_vm_page_give(page);
  EXPECT_EQ(mem_vm_region_count(), before);
}

TEST_F(VarPoolTest, RefusedVirtualMemoryFallsBackToTheHeap) {
  MessageCapture capture;
  // Makes the next request for virtual memory fail, and with it the region that this page needs.
  os_vm_refuse_next(1);
  std::size_t heap = zt_mem_getsize();
  void* page = mem_vm_page_take();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(capture.at(MSG_WARNING).size(), 1u);
  EXPECT_TRUE(capture.contains("can't VirtualAlloc 262144 bytes: "));
  // The fallback takes a whole region from the heap, 262144 bytes or 32 pages. At least that much
  // is expected, since the heap may add some overhead.
  EXPECT_GE(zt_mem_getsize(), heap + kMemVmRegionSize);
  mem_vm_page_give(page);
  EXPECT_LT(zt_mem_getsize(), heap + kMemVmRegionSize);
}

class MappedBlockTest : public RuntimeFixture {};

TEST_F(MappedBlockTest, MappedFilesAreBookedAndUnmappedOnce) {
  std::string path = RuntimeFixture::TempDir() + "/mapped.bin";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Gives the empty file its full 8192 bytes; touching a mapping beyond the end of its file would
  // fault.
  ASSERT_EQ(ftruncate(fd, 8192), 0);
  std::size_t heap = zt_mem_getsize();
  auto* view = static_cast<char*>(mem_mmap_file("", 0, fd, 8192, 1));
  ASSERT_NE(view, nullptr);
  // Shows that the view is writable.
  view[0] = 'z';
  EXPECT_EQ(zt_mem_getsize(), heap + 8192);
  EXPECT_EQ(mem_munmap_block("", 0, view), 1);
  EXPECT_EQ(zt_mem_getsize(), heap);
  // Opened after the successful unmap, so the message can only come from the second attempt.
  MessageCapture capture;
  // The view is no longer mapped; the pointer is used only as an address to look up, and the
  // unknown one is refused with 0.
  EXPECT_EQ(mem_munmap_block("", 0, view), 0);
  char expected[64];
  std::snprintf(expected, sizeof expected, "trying to unmap not mmaped block %p", static_cast<void*>(view));
  EXPECT_TRUE(capture.contains(expected));
  close(fd);
  unlink(path.c_str());
}

}  // namespace
