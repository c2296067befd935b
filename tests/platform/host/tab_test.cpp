#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/tab.h"

namespace {

TEST(Tab, AppendRemoveAndRelease) {
  const long blocks = tab_live_blocks();
  {
    Tab<int> t;
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.data(), nullptr);
    for (int i = 1; i <= 1000; ++i) t.append(1, &i);
    ASSERT_EQ(t.count(), 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(t[i], i + 1);
    t.remove(1, 998);
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t[1], 1000);
    t.set_count(4);
    EXPECT_EQ(t[3], 0);
    EXPECT_EQ(tab_live_blocks(), blocks + 1);
  }
  EXPECT_EQ(tab_live_blocks(), blocks);
}

TEST(Tab, EntriesAreObjects) {
  Tab<std::string> t;
  const std::string items[] = {"a", "b", "c", "d", "e"};
  t.append(5, items);
  t.remove(1, 2);
  ASSERT_EQ(t.count(), 3);
  EXPECT_EQ(t[0] + t[1] + t[2], "ade");
  Tab<std::string> copy(t);
  t.free_storage();
  EXPECT_EQ(copy[2], "e");
}

}  // namespace
