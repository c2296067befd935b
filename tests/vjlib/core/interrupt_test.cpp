// The cancel check answers 0 unless a test sets another answer.
#include <gtest/gtest.h>

#include "core/tolerance.h"
#include "core/vjlib_test_hooks.h"

namespace {

TEST(VjCheckInterrupt, AnswersZeroUnlessATestSetsIt) {
  EXPECT_EQ(vjlib::VjCheckInterrupt(), 0);
  vjlib_test::SetInterruptAnswerForTesting(2);
  EXPECT_EQ(vjlib::VjCheckInterrupt(), 2);
  vjlib_test::reset_all();
  EXPECT_EQ(vjlib::VjCheckInterrupt(), 0);
}

}  // namespace
