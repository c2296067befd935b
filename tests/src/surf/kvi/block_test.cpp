/*
 * Exercises the wrappers that run a callable against the kernel: an error raised in the body cuts
 * it short and comes back as an outcome, and the kernel state around it is put back. The fixture
 * plants recognisable state before each test, and each test ends by checking that lock, error
 * mark, scratch nesting and boards are as they were. In between come failing, nested, throwing and
 * interrupted bodies, and the entities that query blocks leave behind.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "kernel/entity.h"
#include "kernel/testing.h"
#include "kvblock.h"
#include "module_fixture.h"

namespace {

class KernelBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_test::reset();
    set_logging(TRUE);
    // A block sets this mark to 1 while it runs, so finding 7 afterwards shows that the old value
    // was restored.
    get_error_mark().buffer_init = 7;
  }
  void ExpectClosedCleanly() {
    EXPECT_EQ(KvKernelLockHeld(), 0);
    EXPECT_TRUE(kvtest::kernel_lock_free_for_another_thread());
    EXPECT_EQ(get_error_mark().buffer_init, 7) << "error mark restored";
    EXPECT_EQ(api_scratch_heap::mNestingLevel, 0);
    EXPECT_EQ(kernel_test::open_boards(), 0);
    EXPECT_EQ(kernel_test::open_error_levels(), 0);
    EXPECT_EQ(kernel_test::board_mismatches(), 0);
  }
};

TEST_F(KernelBlock, AKernelErrorAbandonsTheBodyAndKeepsThePriorResult) {
  for (KvBlockForm form : {KvBlockForm::kQuery, KvBlockForm::kModify}) {
    for (logical loggingOnEntry : {TRUE, FALSE}) {
      set_logging(loggingOnEntry);
      auto* info = new error_info(KERNEL_NO_SOLUTION, "no solution");
      int result = 5;
      bool rest_ran = false;
      // An error left over from before the block must not be taken for one of its own, so it is
      // planted here and expected to be gone inside.
      set_global_error_info(info);
      const outcome out = KvKernelBlock(form, [&] {
        EXPECT_EQ(get_global_error_info(), nullptr) << "cleared when the block opens";
        EXPECT_EQ(get_error_mark().buffer_init, 1);
        // A query block switches logging on even when it was off on entry; the entry value is
        // checked again after the block.
        if (form == KvBlockForm::kQuery) {
          EXPECT_TRUE(logging_opt_on());
        }
        // This raises and does not return, so result keeps 5.
        sys_error(KERNEL_NO_SOLUTION, info);
        result = 9;
        rest_ran = true;
      });
      EXPECT_EQ(result, 5);
      EXPECT_FALSE(rest_ran);
      EXPECT_EQ(out.error_number(), KERNEL_NO_SOLUTION);
      EXPECT_EQ(out.get_error_info(), info);
      EXPECT_EQ(info->use_count(), 2) << "held by this test and by the returned outcome only";
      EXPECT_EQ(logging_opt_on(), loggingOnEntry);
      ExpectClosedCleanly();
      // Gives up the reference of the test; the outcome drops the other one when the iteration
      // ends.
      info->remove();
    }
  }
}

TEST_F(KernelBlock, AQueryInsideAModifyingBlockNestsOnTheSameThread) {
  int innerRan = 0;
  long clearsAfterInner = -1;
  const outcome out = KvKernelBlock(KvBlockForm::kModify, [&] {
    EXPECT_EQ(api_scratch_heap::mNestingLevel, 1);
    KvKernelBlock(KvBlockForm::kQuery, [&] {
      EXPECT_EQ(api_scratch_heap::mNestingLevel, 2);
      innerRan = 1;
    });
    // Read after the inner block has closed but with the outer one still open, which is where a
    // premature clear would show.
    clearsAfterInner = kernel_test::clear_system_scratch_calls();
  });
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(innerRan, 1);
  EXPECT_EQ(clearsAfterInner, 0) << "only the outermost block clears the scratch";
  EXPECT_EQ(kernel_test::clear_system_scratch_calls(), 1);
  ExpectClosedCleanly();
}

TEST_F(KernelBlock, AFailedInnerBlockDoesNotAbandonTheOuterBody) {
  bool outerFinished = false;
  outcome inner;
  const outcome out = KvKernelBlock(KvBlockForm::kModify, [&] {
    // The error stops at the block that raised it and becomes its outcome, so the outer body runs
    // on and must look at inner itself.
    inner = KvKernelBlock(KvBlockForm::kModify, [] { sys_error(KERNEL_BAD_ARGUMENT); });
    outerFinished = true;
  });
  EXPECT_EQ(inner.error_number(), KERNEL_BAD_ARGUMENT);
  EXPECT_TRUE(outerFinished);
  EXPECT_TRUE(out.ok());
  ExpectClosedCleanly();
}

TEST_F(KernelBlock, OtherExceptionsPassThroughAndTheBlockStillCloses) {
  // Logging starts off because a query block turns it on; only a restore during unwinding can
  // bring it back to off.
  set_logging(FALSE);
  EXPECT_THROW(KvKernelBlock(KvBlockForm::kQuery, [] { throw std::runtime_error("not the kernel's"); }),
               std::runtime_error);
  EXPECT_FALSE(logging_opt_on());
  ExpectClosedCleanly();
}

TEST_F(KernelBlock, AnInterruptIsRaisedOutOfTheMethodWithTheLockLeft) {
  kernel_test::set_interrupted(1);
  // With an interrupt pending, the error is not returned as an outcome but thrown on to the
  // caller, keeping its number.
  try {
    KvKernelBlock(KvBlockForm::kModify, [] { sys_error(KERNEL_NO_SOLUTION); });
    FAIL() << "the interrupt was not raised";
  } catch (acis_exception& e) {
    EXPECT_EQ(e.error_number, KERNEL_NO_SOLUTION);
  }
  try {
    KvKernelBlock(KvBlockForm::kQuery, [] {});
    FAIL() << "the interrupt was not raised";
  } catch (acis_exception& e) {
    EXPECT_EQ(e.error_number, KERNEL_INTERRUPTED) << "no recorded error";
  }
  kernel_test::set_interrupted(0);
  ExpectClosedCleanly();
}

TEST_F(KernelBlock, QueryBlocksKeepWhatTheyCreateAndTestsCountIt) {
  ENTITY* kept = nullptr;
  // A query block does not roll back what its body creates, so the entity outlives it and has to
  // be deleted by the test.
  KvKernelBlock(KvBlockForm::kQuery, [&] { kept = new ENTITY; });
  EXPECT_EQ(kernel_test::query_block_leaks(), 1);
  EXPECT_TRUE(api_del_entity(kept).ok());

  // Clears the count of 1 from above, so that the 0 below speaks for the second block alone.
  kernel_test::reset();
  KvKernelBlock(KvBlockForm::kQuery, [&] { api_del_entity(new ENTITY); });
  EXPECT_EQ(kernel_test::query_block_leaks(), 0);
  ExpectClosedCleanly();
}

TEST_F(KernelBlock, SingleCallFormHoldsTheLockForTheCallOnly) {
  int heldDuringCall = 0;
  const outcome out = KvKernelSingleCall([&] {
    heldDuringCall = KvKernelLockHeld();
    return outcome(KERNEL_NOT_SUPPORTED);
  });
  EXPECT_EQ(heldDuringCall, 1);
  EXPECT_EQ(out.error_number(), KERNEL_NOT_SUPPORTED);
  ExpectClosedCleanly();
}

}  // namespace
