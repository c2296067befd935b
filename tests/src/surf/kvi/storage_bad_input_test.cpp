// The value objects that store themselves, handed no stream at all.
#include <gtest/gtest.h>

#include "kvcurveendid.h"
#include "kvcurvetrim.h"

namespace {

// Values are set before the calls and read back after them: a null stream gives IO_ERROR from both
// Save and Load, and the failed Load must leave the object as it was.
TEST(StorageBadInput, NoStreamIsAnErrorAndChangesNothing) {
  KvCurveTrimPoint trim(0.25, KvCurveTrimPoint::kEndSide);
  EXPECT_EQ(trim.Save(nullptr), IO_ERROR);
  EXPECT_EQ(trim.Load(nullptr), IO_ERROR);
  EXPECT_EQ(trim.Parameter(), 0.25);
  EXPECT_EQ(trim.Direction(), KvCurveTrimPoint::kEndSide);

  KvCurveEndId end;
  end.SetCurveEndType(KvCurveEndId::kStart);
  EXPECT_EQ(end.Save(nullptr), IO_ERROR);
  EXPECT_EQ(end.Load(nullptr), IO_ERROR);
  EXPECT_EQ(end.CurveEndType(), KvCurveEndId::kStart);
}

}  // namespace
