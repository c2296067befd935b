#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/host_test_hooks.h"
#include "host/tab.h"
#include "host/tessapprox.h"

namespace {

TEST(Tab, AppendRemoveAndRelease) {
  const long blocks = host_test::live_table_blocks();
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
    EXPECT_EQ(host_test::live_table_blocks(), blocks + 1);
    t.clear_keep_storage();
    EXPECT_EQ(host_test::live_table_blocks(), blocks + 1);
    t.free_storage();
    EXPECT_EQ(host_test::live_table_blocks(), blocks);
    t.set_count(0);
    EXPECT_EQ(host_test::live_table_blocks(), blocks);
  }
  EXPECT_EQ(host_test::live_table_blocks(), blocks);
}

TEST(Tab, EntriesAreObjects) {
  Tab<std::string> t;
  const std::string items[] = {"a", "b", "c", "d", "e"};
  t.append(5, items);
  t.remove(1, 2);
  ASSERT_EQ(t.count(), 3);
  EXPECT_EQ(t[0] + t[1] + t[2], "ade");
  t.remove(2, 10);  // cut at the end
  t.remove(5, 1);   // outside: nothing
  EXPECT_EQ(t.count(), 2);
  Tab<std::string> copy(t);
  t.free_storage();
  EXPECT_EQ(copy[1], "d");
}

TEST(Tab, InsertAtEveryPosition) {
  struct Case {
    int at;
    const char* expected;
  };
  const Case cases[] = {{0, "xyabc"}, {1, "axybc"}, {2, "abxyc"}, {3, "abcxy"}};
  for (const Case& c : cases) {
    Tab<std::string> t;
    const std::string base[] = {"a", "b", "c"}, ins[] = {"x", "y"};
    t.append(3, base);
    EXPECT_EQ(t.insert_at(c.at, 2, ins), c.at);
    std::string joined;
    for (int i = 0; i < t.count(); ++i) joined += t[i];
    EXPECT_EQ(joined, c.expected);
  }
  Tab<std::string> self;
  const std::string one[] = {"s"};
  self.append(1, one);
  for (int i = 0; i < 6; ++i) self.append(1, &self[0]);  // the source moves while the table grows
  EXPECT_EQ(self[6], "s");
}

int compare_ints(const void* a, const void* b) {
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

TEST(Tab, SortWithAQsortComparator) {
  Tab<int> t;
  const int items[] = {3, 1, 2};
  t.append(3, items);
  t.sort(compare_ints);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 2);
  EXPECT_EQ(t[2], 3);
}

struct Counted {
  static int live;
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  virtual ~Counted() { --live; }
  Counted& operator=(const Counted&) = default;
  virtual int value() const { return 1; }
};
int Counted::live = 0;

TEST(Tab, PolymorphicEntriesAreConstructedAndDestroyedExactly) {
  {
    Tab<Counted> t;
    Counted items[3];
    for (int i = 0; i < 40; ++i) t.append(1, items);  // growth
    t.insert_at(5, 3, items);
    t.remove(2, 10);
    t.set_count(50);
    Tab<Counted> copy(t);
    copy = t;
    EXPECT_EQ(copy[49].value(), 1);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(HeapOperators, TessApproxLivesOnTheCountedHeap) {
  const long before = host_test::live_heap_blocks();
  auto* approx = new TessApprox();
  EXPECT_EQ(host_test::live_heap_blocks(), before + 1);
  TessApprox other;
  other.max_subdivision = 9;
  *approx = other;
  EXPECT_EQ(approx->max_subdivision, 9);
  delete approx;
  EXPECT_EQ(host_test::live_heap_blocks(), before);
}

}  // namespace
