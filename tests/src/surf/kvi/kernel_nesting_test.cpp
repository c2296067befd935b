// Kernel API blocks nesting through the kernel's own bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kernel/testing.h"
#include "kvblock.h"
#include "module_fixture.h"

namespace {

// Raises the failure of an API call inside a block body.
void check(outcome const& result) {
  // API calls return their failure as an outcome. sys_error raises it instead, which leaves the
  // block body at once and skips the statements after the failed call.
  if (!result.ok()) sys_error(result.error_number(), result.get_error_info());
}

class KernelNesting : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_test::reset();
    set_logging(TRUE);
    // The mark is filled with a known pattern and copied byte for byte, so that a single byte a
    // block fails to put back shows up in ExpectRestored. The copy must come after the last change
    // to the mark.
    std::memset(&get_error_mark(), 0x5a, sizeof(error_mark));
    get_error_mark().buffer_init = 7;
    std::memcpy(&markBefore_, &get_error_mark(), sizeof markBefore_);
  }
  // Resetting here too keeps an injected failure or a pending interrupt from reaching the next
  // test.
  void TearDown() override { kernel_test::reset(); }

  // The caller passes the logging state it had before its blocks, because some tests turn logging
  // off first. Everything else must be back at zero, with the lock free.
  void ExpectRestored(logical logging) {
    EXPECT_EQ(std::memcmp(&markBefore_, &get_error_mark(), sizeof markBefore_), 0) << "error mark restored whole";
    EXPECT_EQ(logging_opt_on(), logging);
    EXPECT_EQ(api_scratch_heap::mNestingLevel, 0);
    EXPECT_EQ(kernel_test::open_boards(), 0);
    EXPECT_EQ(kernel_test::open_error_levels(), 0);
    EXPECT_EQ(kernel_test::board_mismatches(), 0);
    EXPECT_EQ(KvKernelLockHeld(), 0);
    EXPECT_TRUE(kvtest::kernel_lock_free_for_another_thread());
  }

  error_mark markBefore_{};
};

TEST_F(KernelNesting, ModifyQueryModifyNestsLevelsLoggingAndScratch) {
  set_logging(FALSE);
  std::vector<int> levels;
  std::vector<logical> logging;
  auto note = [&] {
    levels.push_back(api_scratch_heap::mNestingLevel);
    logging.push_back(logging_opt_on());
  };
  // Starts at -1 so that a body which never ran cannot pass the check for 0.
  long clearsInside = -1;
  const outcome out = KvKernelBlock(KvBlockForm::kModify, [&] {
    note();
    KvKernelBlock(KvBlockForm::kQuery, [&] {
      note();
      KvKernelBlock(KvBlockForm::kModify, note);
      note();
    });
    note();
    clearsInside = kernel_test::clear_system_scratch_calls();
  });
  note();
  EXPECT_TRUE(out.ok());
  // Six notes trace the nesting: outer 1, query 2, inner 3, query again 2, outer again 1, and 0
  // once closed. Logging is on only from the query's start to its end; the modify blocks leave it
  // as they found it.
  EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 2, 1, 0}));
  EXPECT_EQ(logging, (std::vector<logical>{FALSE, TRUE, TRUE, TRUE, FALSE, FALSE}));
  EXPECT_EQ(clearsInside, 0);
  // The system scratch is cleared once, when the outermost block closes. Clearing it at an inner
  // close would happen while the outer body is still running.
  EXPECT_EQ(kernel_test::clear_system_scratch_calls(), 1);
  const std::vector<kernel_test::ClosedBoard> boards = kernel_test::closed_boards();
  // Boards are listed in closing order, innermost first: the inner modify block, the query, then
  // the outer modify block.
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_TRUE(boards[0].modifying);
  EXPECT_FALSE(boards[0].logging_was_off) << "the query turned logging on for the inner block";
  EXPECT_FALSE(boards[1].modifying);
  EXPECT_TRUE(boards[1].logging_was_off);
  EXPECT_TRUE(boards[2].modifying);
  EXPECT_TRUE(boards[2].logging_was_off);
  ExpectRestored(FALSE);
}

TEST_F(KernelNesting, AnInjectedFailureEndsOnlyTheInnerBody) {
  kernel_test::fail_next("api_logging");
  outcome inner;
  bool innerWentOn = false, outerWentOn = false;
  const outcome outer = KvKernelBlock(KvBlockForm::kModify, [&] {
    inner = KvKernelBlock(KvBlockForm::kModify, [&] {
      check(api_logging(TRUE));
      innerWentOn = true;
    });
    outerWentOn = true;
  });
  // The inner failure comes back as a value. The outer body only stores it, so it goes on and
  // succeeds; passing it to check would end the outer body as well.
  EXPECT_EQ(inner.error_number(), KERNEL_INJECTED_FAILURE);
  EXPECT_FALSE(innerWentOn);
  EXPECT_TRUE(outerWentOn);
  EXPECT_TRUE(outer.ok());
  ExpectRestored(TRUE);
}

TEST_F(KernelNesting, AnInterruptLeavesTheBlockClosedAndReachesTheCaller) {
  set_logging(FALSE);
  kernel_test::set_interrupted(1);
  // The interrupt stays set for both rounds. With 0 the body succeeds and the exception carries
  // KERNEL_INTERRUPTED; with an error of its own the body's number is kept.
  for (int err : {0, int(KERNEL_NO_SOLUTION)}) {
    try {
      KvKernelBlock(KvBlockForm::kQuery, [&] {
        if (err) sys_error(err);
      });
      ADD_FAILURE() << "the interrupt did not reach the caller";
    } catch (acis_exception const& e) {
      EXPECT_EQ(e.error_number, err ? err : KERNEL_INTERRUPTED);
      EXPECT_EQ(kernel_test::open_boards(), 0) << "closed before the exception left";
      EXPECT_EQ(KvKernelLockHeld(), 0);
    }
    ExpectRestored(FALSE);
  }

  {
    KvApiBlock outer(KvBlockForm::kModify);
    // The inner block throws its interrupt into the outer body, where Run catches it and keeps it
    // in Outcome instead of passing it on.
    outer.Run([] { KvKernelBlock(KvBlockForm::kModify, [] {}); });
    EXPECT_EQ(outer.Outcome().error_number(), KERNEL_INTERRUPTED) << "the inner interrupt ends the outer body";
    // Cleared while the outer block is still open, so that Close runs with no interrupt pending.
    kernel_test::set_interrupted(0);
    outer.Close();
  }
  ExpectRestored(FALSE);
}

TEST_F(KernelNesting, AnAllocationFailurePassesWithEverythingRestored) {
  set_logging(FALSE);
  // An allocation failure is not turned into an outcome: it passes through both blocks to the
  // caller, and each must still close on the way.
  EXPECT_THROW(
      KvKernelBlock(KvBlockForm::kModify, [] { KvKernelBlock(KvBlockForm::kQuery, [] { throw std::bad_alloc(); }); }),
      std::bad_alloc);
  ExpectRestored(FALSE);
}

TEST_F(KernelNesting, AQueryBlockKeepsTheBodyItMadeAndTheLeakCountShowsIt) {
  auto makeWire = [] {
    const position pts[2] = {{0, 0, 0}, {2, 0, 0}};
    const double knots[4] = {0, 0, 1, 1};
    // A straight line of degree 1 with two points needs 2 + 1 + 1 = 4 knots.
    bs3_curve c = bs3_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, resabs, 4, knots, 1e-10);
    EDGE* edge = nullptr;
    BODY* body = nullptr;
    check(api_mk_ed_bs3_curve(c, edge));
    // Making the edge leaves c with its maker, who deletes it here.
    bs3_curve_delete(c);
    check(api_make_ewire(1, &edge, body));
    return body;
  };
  BODY* kept = nullptr;
  // The body outlives the query block that made it. The block counts it as a leak but does not
  // delete it, so the caller does so below.
  KvKernelBlock(KvBlockForm::kQuery, [&] { kept = makeWire(); });
  EXPECT_EQ(kernel_test::query_block_leaks(), 1) << "one body, counted once";
  EXPECT_NE(kept, nullptr);
  api_del_entity(kept);

  kernel_test::reset();
  // Made and deleted within one block, the body is gone when the block closes and nothing is
  // counted.
  KvKernelBlock(KvBlockForm::kQuery, [&] { api_del_entity(makeWire()); });
  EXPECT_EQ(kernel_test::query_block_leaks(), 0);
  ExpectRestored(TRUE);
}

}  // namespace
