// Owning pointer arrays: growth, removal, reversal, transfer and ownership.
#include <gtest/gtest.h>

#include <string>

#include "core/vjarray.h"

using namespace vjlib;

namespace {

// An item that counts the live instances, so every test can check that each
// item is freed exactly once.
struct Item {
  static int live;
  char name;
  explicit Item(char n) : name(n) { ++live; }
  Item(const Item& o) : name(o.name) { ++live; }
  ~Item() { --live; }
};
int Item::live = 0;

using ItemArray = VjArrayOf<Item>;

// The slots of a as letters, '.' for null.
std::string Slots(const VjArray& a) {
  std::string s;
  for (int i = 0; i < a.capacity; ++i) s += a.items[i] ? static_cast<Item*>(a.items[i])->name : '.';
  return s;
}

// Fills slots from a pattern of letters and dots.
void Fill(ItemArray& a, const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '.') a.Set(static_cast<int>(i), new Item(pattern[i]));
}

class VjArrayTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(Item::live, 0); }
};

TEST_F(VjArrayTest, SetGrowsByTheGrowStep) {
  ItemArray a(10, 10);
  a.Set(25, new Item('P'));
  EXPECT_EQ(a.capacity, 30);
  EXPECT_EQ(a.count, 26);
  EXPECT_EQ(Slots(a).substr(10), std::string(15, '.') + "P" + std::string(4, '.'));

  ItemArray empty(0, 10);
  EXPECT_EQ(empty.items, nullptr);
  empty.Set(0, new Item('Q'));
  EXPECT_EQ(empty.capacity, 10);
  EXPECT_EQ(empty.count, 1);
  empty.Set(0, new Item('R'));  // the old item is deleted
  EXPECT_EQ(Item::live, 2);
}

TEST_F(VjArrayTest, RemoveReverseInsertAndTakeAll) {
  ItemArray a(5, 10);
  Fill(a, "ABCDE");
  a.Remove(3, 1);
  EXPECT_EQ(Slots(a), "ABDE.");
  EXPECT_EQ(a.count, 4);

  ItemArray r(5, 10);
  Fill(r, "AB.D.");
  r.Reverse();
  EXPECT_EQ(Slots(r), "D.BA.");

  ItemArray i(2, 10);
  Fill(i, "AB");
  i.InsertAfter(-1, new Item('X'));
  EXPECT_EQ(Slots(i), "XAB");
  EXPECT_EQ(i.count, 3);

  ItemArray into(10, 10), from(2, 10);
  Fill(into, "ABC");
  Fill(from, "DE");
  into.TakeAll(from);
  EXPECT_EQ(into.count, 5);
  EXPECT_EQ(into.capacity, 5);
  EXPECT_EQ(Slots(into), "ABCDE");
  EXPECT_EQ(from.count, 0);
  EXPECT_EQ(Slots(from), "..");
}

TEST_F(VjArrayTest, BorrowedArraysFreeNothing) {
  Item a('A'), b('B');
  {
    void** lent = new void*[2]();
    ItemArray view(0, 10);
    view.items = lent;
    view.capacity = 2;
    view.borrowed = 2;
    view.Set(0, &a);
    view.Set(0, &b);  // replacing a borrowed item deletes nothing
    view.Set(15, &a);  // growing replaces only the table, which the array now owns
    ItemArray deep(view);
    EXPECT_EQ(Item::live, 4);
    view.RemoveAll();
    EXPECT_EQ(view.count, 0);
    delete[] lent;
  }
  EXPECT_EQ(Item::live, 2);
}

TEST_F(VjArrayTest, CopiesFollowTheFlag) {
  ItemArray source(3, 10);
  Fill(source, "AB");
  source.borrowed = 1;
  void** table = source.items;
  {
    ItemArray taker(source);
    EXPECT_EQ(taker.items, table);
    EXPECT_EQ(taker.borrowed, 0);
  }
  EXPECT_EQ(Item::live, 0);  // the taker freed the items; the source frees nothing
  source.items = nullptr;
}

TEST_F(VjArrayTest, AssignmentLeavesTheTargetOwningItsClones) {
  ItemArray source(2, 10);
  Fill(source, "AB");
  Item kept('K');
  for (int flag : {1, 2, -1}) {
    SCOPED_TRACE(flag);
    ItemArray target(1, 10);
    void** old = target.items;
    target.Set(0, &kept);
    target.borrowed = flag;
    target = source;
    EXPECT_EQ(target.borrowed, 0);
    EXPECT_EQ(Slots(target), "AB");
    if (flag >= 1) delete[] old;  // a borrowed table is only dropped by the array
  }
  EXPECT_EQ(kept.name, 'K');
  EXPECT_EQ(Item::live, 3);
}

}  // namespace
