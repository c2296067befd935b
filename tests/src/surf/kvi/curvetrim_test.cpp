/*
 * Checks the trim point value, a curve parameter plus a side, through copying and through its
 * stored form. Saving writes one chunk: a 2-byte id, a 4-byte length, then 8 bytes of parameter
 * and 4 of direction. Loading reads the fields in that order, so a chunk cut short can fail with
 * the parameter already replaced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/host_test_hooks.h"
#include "kvcurvetrim.h"

namespace {

TEST(CurveTrimPoint, DefaultsTypeAndCopy) {
  KvCurveTrimPoint p;
  EXPECT_EQ(p.Parameter(), -9999999.0);
  EXPECT_EQ(p.Direction(), KvCurveTrimPoint::kNoDirection);
  EXPECT_EQ(p.Type(), KvI::kTypeCurveTrimPoint);
  EXPECT_TRUE(p.IsKindOf(KvI::kTypeObject));
  KvCurveTrimPoint q(0.25, KvCurveTrimPoint::kEndSide);
  // Copy returns a new object that the caller must delete, typed as the base, hence the owner and
  // the Cast.
  std::unique_ptr<KvObject> copy(q.Copy());
  KvCurveTrimPoint* c = KvCurveTrimPoint::Cast(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Parameter(), 0.25);
  EXPECT_EQ(c->Direction(), KvCurveTrimPoint::kEndSide);
}

TEST(CurveTrimPoint, SaveAndLoadAreBitExact) {
  const double t = 0.1 + 0.2;  // not a short decimal
  KvCurveTrimPoint out(t, KvCurveTrimPoint::kStartSide);
  host_test::MemorySave save;
  EXPECT_EQ(out.Save(&save), IO_OK);
  ASSERT_EQ(save.bytes().size(), 2u + 4u + 12u);
  host_test::MemoryLoad load(save.bytes());
  KvCurveTrimPoint in;
  EXPECT_EQ(in.Load(&load), IO_OK);
  // The parameter starts at byte 6, after id and length; comparing raw bytes rules out any
  // rounding.
  EXPECT_EQ(std::memcmp(&t, &save.bytes()[6], 8), 0);
  const double back = in.Parameter();
  EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
  EXPECT_EQ(in.Direction(), KvCurveTrimPoint::kStartSide);
}

TEST(CurveTrimPoint, LoadFailuresLeaveTheFieldsAsTheyWere) {
  KvCurveTrimPoint stored(2.5, KvCurveTrimPoint::kEndSide);
  host_test::MemorySave save;
  stored.Save(&save);
  std::vector<std::uint8_t> otherId = save.bytes();
  otherId[0] = 0xE9;  // chunk 1001
  std::vector<std::uint8_t> cut(save.bytes().begin(), save.bytes().begin() + 10);  // inside the parameter
  cut[2] = 4;                                                                        // length field: 4 bytes left
  cut[3] = cut[4] = cut[5] = 0;
  // 6 + 8 = 14 bytes keep the whole parameter and drop the direction, so this load fails having
  // already stored 2.5.
  std::vector<std::uint8_t> noDirection(save.bytes().begin(), save.bytes().begin() + 14);
  noDirection[2] = 8;

  struct Case {
    std::vector<std::uint8_t> bytes;
    bool parameterRead;
  } cases[] = {{otherId, false}, {cut, false}, {noDirection, true}};
  for (const Case& c : cases) {
    KvCurveTrimPoint p(-1.0, KvCurveTrimPoint::kStartSide);
    host_test::MemoryLoad load(c.bytes);
    EXPECT_NE(p.Load(&load), IO_OK);
    EXPECT_EQ(p.Parameter(), c.parameterRead ? 2.5 : -1.0);
    EXPECT_EQ(p.Direction(), KvCurveTrimPoint::kStartSide);
  }
  host_test::MemoryLoad other(otherId);
  KvCurveTrimPoint p;
  EXPECT_EQ(p.Load(&other), IO_ERROR);
}

TEST(CurveTrimPoint, SaveStopsAfterAFailedParameterWrite) {
  host_test::MemorySave save;
  save.fail_write(1);
  EXPECT_EQ(KvCurveTrimPoint(1.0, KvCurveTrimPoint::kStartSide).Save(&save), IO_ERROR);
  // Six bytes are the id and length alone, so the direction was not written after the parameter
  // failed.
  EXPECT_EQ(save.bytes().size(), 6u) << "the chunk is closed with nothing in it";
}

}  // namespace
