/*
 * Checks that kernel allocations are aligned and counted, that a failed one leaves the count
 * alone, and that the global tolerances start at their expected values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kernel/testing.h"

namespace {

TEST(HeapTest, BlocksAreAlignedCountedAndFreed) {
  const long before = kernel_test::outstanding_blocks();
  // Three bytes are fewer than either alignment needs, so the alignment cannot come from the size
  // asked for.
  void* a = acis_allocate(3, __FILE__, __LINE__);
  void* b = acis_allocate(0);  // an empty request still gives a block
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(double), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(void*), 0u);
  EXPECT_EQ(kernel_test::outstanding_blocks(), before + 2);
  acis_discard(a);
  acis_discard(b);
  // Discarding null must not lower the count, or the balance below would be off by one.
  acis_discard(nullptr);
  EXPECT_EQ(kernel_test::outstanding_blocks(), before);
}

TEST(HeapTest, ASizeThatCannotBeMetThrowsBadAlloc) {
  const long before = kernel_test::outstanding_blocks();
  EXPECT_THROW(acis_allocate(std::numeric_limits<std::size_t>::max()), std::bad_alloc);
  EXPECT_EQ(kernel_test::outstanding_blocks(), before);
}

TEST(HeapTest, TolerancesHaveTheirDefaults) {
  // resabs can be assigned, so a test that changes it has to put this value back.
  EXPECT_EQ(resabs, 1e-6);
  EXPECT_EQ(resfit, 1e-5);
  EXPECT_EQ(bs3_curve_knottol(), 1e-10);
  EXPECT_EQ(bs2_curve_knottol(), 1e-10);
}

}  // namespace
