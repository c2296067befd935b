#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "runtime/libtime.h"
#include "runtime/swap.h"

namespace {

class SwapTest : public RuntimeFixture {};

TEST_F(SwapTest, LayoutsSwapTheirFields) {
  struct Case {
    const char* layout;
    std::vector<unsigned char> before, after;
  };
  const Case cases[] = {
      {"i", {1, 2, 3, 4}, {4, 3, 2, 1}},
      {"2s", {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}},
      {"cpi", {9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4}, {9, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}},
      {"d", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"3x i", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::vector<unsigned char> record = c.before;
    record.push_back(0xEE);  // a guard byte behind the record
    lib_swap_layout(record.data(), c.layout);
    EXPECT_EQ(std::vector<unsigned char>(record.begin(), record.end() - 1), c.after);
    EXPECT_EQ(record.back(), 0xEE);
    EXPECT_EQ(lib_swap_layout_size(c.layout), c.before.size());
  }
  EXPECT_EQ(lib_swap_layout_size("iiii63iii"), 280u) << "70 integers";
}

TEST_F(SwapTest, BoundedSwapTouchesNothingWhenTheLayoutIsLonger) {
  unsigned char record[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(lib_swap_layout_len(record, 6, "ii"), 0);
  const unsigned char unchanged[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(record, unchanged, 6), 0);
  // Counts whose byte size would wrap around to a few bytes.
  for (const char* huge :
       {"4611686018427387904i", "2305843009213693952d", "99999999999999999999999999s", "i18446744073709551615c"}) {
    SCOPED_TRACE(huge);
    EXPECT_EQ(lib_swap_layout_len(record, 6, huge), 0);
    EXPECT_EQ(std::memcmp(record, unchanged, 6), 0);
  }
  EXPECT_EQ(lib_swap_layout_len(record, 6, "is"), 1);
  EXPECT_EQ(record[0], 4);
  EXPECT_EQ(record[4], 6);
}

TEST_F(SwapTest, ArraysOfItems) {
  std::uint32_t words[2] = {0x01020304, 0x0A0B0C0D};
  lib_swap32_array(words, 2);
  EXPECT_EQ(words[0], 0x04030201u);
  EXPECT_EQ(words[1], 0x0D0C0B0Au);
  std::uint16_t halves[1] = {0x0102};
  lib_swap16_array(halves, 0);
  EXPECT_EQ(halves[0], 0x0102);
  lib_swap16_array(halves, 1);
  EXPECT_EQ(halves[0], 0x0201);
  std::uint64_t longs[1] = {0x0102030405060708ull};
  lib_swap64_array(longs, -1);
  lib_swap64_array(longs, 1);
  EXPECT_EQ(longs[0], 0x0807060504030201ull);
}

class TimerTest : public RuntimeFixture {};

TEST_F(TimerTest, ElapsedTimeIsReportedInHoursMinutesSeconds) {
  LibTimer* timer = lib_timer(nullptr, nullptr);
  ASSERT_NE(timer, nullptr);
  timer->start.seconds -= 3725;
  timer->start.microseconds -= 500000;
  if (timer->start.microseconds < 0) {
    timer->start.microseconds += 1000000;
    timer->start.seconds -= 1;
  }
  MessageCapture capture;
  ModuleScope scope(MOD_SCENE);
  zt_set_subverbosity(MOD_SCENE, MSGCAT_TIME);
  EXPECT_EQ(lib_timer(timer, "phase one"), timer);
  EXPECT_EQ(lib_timer(timer, "total"), timer);
  zt_set_subverbosity(MOD_SCENE, 0);
  EXPECT_EQ(lib_timer(timer, "silent"), timer);
  zt_set_subverbosity(MOD_SCENE, MSGCAT_DEFAULT);
  auto infos = capture.at(MSG_INFO);
  ASSERT_EQ(infos.size(), 4u);
  // The clock runs on while the test does: half a second back, plus what
  // the calls themselves took.
  EXPECT_THAT(infos[0].text, ::testing::MatchesRegex("wallclock  1:02:05\\.[5-9][0-9] for phase one"));
  EXPECT_THAT(infos[2].text, ::testing::MatchesRegex("wallclock  1:02:05\\.[5-9][0-9] total"));
  unsigned now = 0, peak = 0;
  EXPECT_EQ(std::sscanf(infos[1].text.c_str(), "allocated %u MB, max resident %u MB", &now, &peak), 2);
  EXPECT_LE(now, peak);
  EXPECT_EQ(lib_timer(timer, nullptr), nullptr);
}

TEST_F(TimerTest, ClocksMoveForward) {
  LibTimeval a{}, b{};
  LibTimezone zone{7, 7};
  EXPECT_EQ(lib_gettimeofday(&a, &zone), 0);
  EXPECT_EQ(zone.minutes_west, 0);
  EXPECT_EQ(zone.dst_time, 0);
  EXPECT_EQ(lib_gettimeofday(&b, nullptr), 0);
  EXPECT_GE(b.seconds * 1000000.0 + b.microseconds, a.seconds * 1000000.0 + a.microseconds);
  EXPECT_GE(a.microseconds, 0);
  EXPECT_LT(a.microseconds, 1000000);
  EXPECT_GE(msg_cpu_seconds(), 0.0f);
}

}  // namespace
