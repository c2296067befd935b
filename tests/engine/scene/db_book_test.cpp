/*
 * Exercises books, scene elements that hand out numbered lines from pages of growing size.
 * Allocation takes released lines first and unused ones after them, while release, sorting and
 * compaction rearrange the free list and the highest used line. Most tests share one small book
 * made by the fixture and read its fields directly to see the effect of a call; the others check
 * layout strings, the linking of books into chains and what deletion does to the pages.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/scene_fixture.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/dbbook.h"

namespace {

class DbBook : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // The first page gets 4 lines, the number the page and capacity figures in the tests build on.
    book_ = static_cast<SceneBook*>(zt_scene_create(&tag_, SCENE_BOOK, 8, 4));
    ASSERT_NE(book_, nullptr);
    zt_scene_edit_end(tag_);
  }
  // Allocates lines until `count` are in use; result the numbers given.
  std::vector<int> allocate(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
      // The start value -1 is no line number, so a call that returns a line without setting its
      // number shows up in the compared list.
      int number = -1;
      EXPECT_NE(zt_scene_book_allocate_line(book_, &number), nullptr);
      numbers.push_back(number);
    }
    return numbers;
  }
  std::vector<int> used() {
    std::vector<int> numbers;
    // The callback is passed as a plain function and cannot capture, so the result vector travels
    // through the user pointer.
    zt_scene_book_enumerate(
        book_, [](void*, int n, void* user) { static_cast<std::vector<int>*>(user)->push_back(n); }, &numbers);
    return numbers;
  }
  Tag tag_ = 0;
  SceneBook* book_ = nullptr;
};

TEST_F(DbBook, PagesGrowByHalfAndLinesComeInOrder) {
  EXPECT_EQ(allocate(5), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(book_->pages, 2);
  // Each page is half as large again as the one before: 4, 6, then 9 lines. Five lines need two
  // pages, eleven need the third.
  EXPECT_EQ(zt_scene_book_max_lines(book_), 4 + 6);
  allocate(6);
  EXPECT_EQ(book_->pages, 3);
  EXPECT_EQ(zt_scene_book_max_lines(book_), 4 + 6 + 9);
  EXPECT_EQ(zt_scene_book_line_valid(book_, 10), 1);
  EXPECT_EQ(zt_scene_book_line_valid(book_, 11), 0);
  EXPECT_EQ(zt_scene_book_line_valid(book_, 19), 0) << "past the last page";
  EXPECT_EQ(zt_scene_book_get_line(book_, 19), nullptr);
  EXPECT_EQ(zt_scene_book_no_used_lines(book_), 11);
}

TEST_F(DbBook, ReleasedLinesComeBackAndTheHighestUsedFollows) {
  allocate(5);
  // Leaves a mark in the line, so that contents surviving the release would be seen when the
  // number is given out again.
  static_cast<int*>(zt_scene_book_get_line(book_, 2))[1] = 99;
  zt_scene_book_release_line(book_, 2);
  int number = -1;
  auto* line = static_cast<int*>(zt_scene_book_allocate_line(book_, &number));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(line[1], 0) << "a new line is zero-filled";
  zt_scene_book_release_line(book_, 3);
  zt_scene_book_release_line(book_, 4);
  // Releasing 4 moves the mark past 3, which was already free, down to 2.
  EXPECT_EQ(book_->highest_used, 2);
  EXPECT_EQ(zt_scene_book_free_blk_start(book_), 3);
  zt_scene_book_release_line(book_, 4);  // twice: the free list stays intact
  EXPECT_EQ(allocate(2), (std::vector<int>{4, 3})) << "the last released comes first";
  EXPECT_EQ(allocate(1), (std::vector<int>{5}));
}

TEST_F(DbBook, EnumerationSortingAndCompaction) {
  allocate(6);
  for (int n : {1, 3, 4}) zt_scene_book_release_line(book_, n);
  EXPECT_EQ(used(), (std::vector<int>{0, 2, 5}));
  zt_scene_book_sort_freelist(book_);
  // The free list runs from the last released line, so 4 was at its head; sorting puts the lowest
  // free number, 1, there.
  EXPECT_EQ(book_->free_head, 1);
  static_cast<int*>(zt_scene_book_get_line(book_, 5))[1] = 55;
  int* renumber = nullptr;
  zt_scene_book_compactify(book_, &renumber);
  ASSERT_NE(renumber, nullptr);
  EXPECT_EQ(renumber[0], 0);
  EXPECT_EQ(renumber[2], 2);
  EXPECT_EQ(renumber[5], 1);
  // The renumbering table belongs to the caller, who has to release it.
  zt_mem_int_release(__FILE__, __LINE__, renumber);
  EXPECT_EQ(used(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(static_cast<int*>(zt_scene_book_get_line(book_, 1))[1], 55);
  EXPECT_EQ(book_->highest_used, 2);
  EXPECT_EQ(book_->pages, 1) << "the emptied page went";
  EXPECT_EQ(allocate(1), (std::vector<int>{3}));
}

TEST_F(DbBook, LayoutStringsAreBounded) {
  Tag tag = 0;
  MessageCapture capture;
  // Sixteen characters are refused with no element returned; the fifteen used below are the
  // longest string accepted.
  EXPECT_EQ(zt_scene_create(&tag, SCENE_BOOK, 8, 4, reinterpret_cast<SceneArg>("iiiiiiiiiiiiiiii")), nullptr);
  EXPECT_TRUE(capture.contains("swap string too long"));
  EXPECT_TRUE(capture.has(MSG_ERROR, 71015));
  EXPECT_NE(zt_scene_create(&tag, SCENE_BOOK, 8, 1, reinterpret_cast<SceneArg>("iiiiiiiiiiiiiii")), nullptr);
  // The requested first page of 1 line is raised to 512, whereas the fixture's request for 4 is
  // kept.
  EXPECT_EQ(static_cast<SceneBook*>(zt_db_access(tag))->first_lines, 512);
}

TEST_F(DbBook, ChainsAttachAndDetach) {
  Tag b = 0, c = 0;
  zt_scene_create(&b, SCENE_BOOK, 8, 4);
  zt_scene_create(&c, SCENE_BOOK, 8, 4);
  auto next = [](Tag t) { return static_cast<SceneBook*>(zt_db_access(t))->next; };
  EXPECT_EQ(zt_scene_book_attach(0, b, 1), b);
  EXPECT_EQ(zt_scene_book_attach(tag_, 0, 1), tag_);
  EXPECT_EQ(zt_scene_book_attach(tag_, c, 1), tag_);
  EXPECT_EQ(next(tag_), c);
  // Positions count from 0 and the result is the head of the chain, which changes only when
  // position 0 is involved. The chain is now b, tag_, c, so detaching position 2 removes c, and
  // detaching position 0 makes tag_ the head.
  const Tag head = zt_scene_book_attach(tag_, b, 0);
  EXPECT_EQ(head, b) << "position 0 puts b in front";
  EXPECT_EQ(next(b), tag_);
  EXPECT_EQ(next(tag_), c) << "chain a stays reachable";
  EXPECT_EQ(zt_scene_book_detach(b, 2), b);
  EXPECT_EQ(next(tag_), 0u);
  EXPECT_EQ(zt_scene_book_detach(b, 0), tag_);
  EXPECT_EQ(next(b), 0u);
  EXPECT_EQ(zt_scene_book_detach(0, 1), 0u);
}

TEST_F(DbBook, DeletingTheBookReleasesItsPages) {
  allocate(5);
  // The page tags are copied out first, because the array holding them belongs to the book and
  // cannot be read once it is deleted.
  const Tag first = book_->page_tags[0], second = book_->page_tags[1];
  zt_scene_delete(tag_);
  EXPECT_EQ(db_entry_address(first)->state, DB_FREE);
  EXPECT_EQ(db_entry_address(second)->state, DB_FREE);
}

}  // namespace
