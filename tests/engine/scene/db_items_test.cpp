/*
 * Covers the life of single database items: how tags are composed, slots filled and reused, pins
 * counted, and data resized, copied, moved or supplied from outside. Creation returns the data and
 * sets a tag; later calls work through that tag, and db_entry_address shows the entry itself
 * without the checks of a normal access. Several tests rely on starting with an empty database,
 * because they predict exact tags. Accesses that end the process are run as death tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/scene/scene_fixture.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

using DbItems = SceneFixture;
using DbItemsDeathTest = SceneFixture;

TEST_F(DbItems, TagFieldsAndJobFlag) {
  // The slot takes the low 10 bits, the page the next 15 and the host the bits from 25 up, so this
  // tag is 0x7000407. Page 16385 lies in the job range, while 16383 below is still an ordinary
  // page.
  const Tag tag = db_make_tag(3, 16385, 7);
  EXPECT_EQ(db_tag_host(tag), 3);
  EXPECT_EQ(db_tag_page(tag), 16385);
  EXPECT_EQ(db_tag_slot(tag), 7);
  EXPECT_EQ(db_is_job_tag(tag), 1);
  EXPECT_EQ(db_is_job_tag(db_make_tag(0, 16383, 1023)), 0);
}

TEST_F(DbItems, SlotsFillPagesInOrderAndFreedSlotsAreReused) {
  Tag tag = 0;
  void* data = zt_db_create(&tag, SCENE_TAG, 0);
  EXPECT_EQ(tag, db_make_tag(0, 1, 0));
  EXPECT_EQ(zt_db_size(tag), 1) << "size 0 makes a 1-byte item";
  EXPECT_EQ(static_cast<unsigned char*>(data)[0], 0);
  // The loop starts at 1 because the item above already has slot 0; it ends with slot 1023, the
  // last of page 1.
  for (int i = 1; i < 1024; ++i) zt_db_create(&tag, SCENE_TAG, 4);
  EXPECT_EQ(tag, db_make_tag(0, 1, 1023));
  zt_db_create(&tag, SCENE_TAG, 4);
  EXPECT_EQ(tag, 0x800u) << "the 1025th item opens page 2";
  zt_db_delete(db_make_tag(0, 1, 5));
  zt_db_create(&tag, SCENE_TAG, 4);
  // Page 2 has plenty of room, yet the gap on page 1 is filled first.
  EXPECT_EQ(tag, db_make_tag(0, 1, 5)) << "the page's hint points at the freed slot";
}

TEST_F(DbItems, OnlyPinCountedKindsKeepTheCreationPin) {
  Tag faces = 0, options = 0, other = 0;
  zt_db_create(&faces, SCENE_FACE, 112);
  zt_db_create(&options, SCENE_OPTIONS, 808);
  EXPECT_EQ(pin_count(faces), 1u);
  EXPECT_EQ(pin_count(options), 0u);
  zt_db_access(options);
  zt_db_unpin(options);
  EXPECT_EQ(pin_count(options), 0u) << "a kind that is not pin-counted changes no counter";
  zt_db_access(faces);
  // One pin from creation and one from the access, hence two unpins to reach zero.
  EXPECT_EQ(pin_count(faces), 2u);
  zt_db_unpin(faces);
  zt_db_unpin(faces);
  EXPECT_EQ(pin_count(faces), 0u);
  zt_db_create(&other, SCENE_RCB_SPLIT_JOB, 4);
  EXPECT_NE(db_entry_address(faces)->pin_index, db_entry_address(options)->pin_index);
  // As the third item it has tag 0x402, or 1026, and 1026 % 1023 is 3, which gives index 31747.
  EXPECT_EQ(db_entry_address(other)->pin_index, 31744 + other % 1023) << "split jobs count in the upper indices";

  MessageCapture capture;
  zt_db_unpin(0);
  EXPECT_TRUE(capture.has(MSG_ERROR, 41012));
  EXPECT_TRUE(capture.contains("attempt to unpin null tag"));
}

TEST_F(DbItems, ReallocKeepsContentsCopyDuplicatesAndTypeDoesNotPin) {
  Tag tag = 0;
  auto* data = static_cast<char*>(zt_db_create(&tag, SCENE_STRING, 6));
  std::memcpy(data, "hello", 6);
  data = static_cast<char*>(zt_db_realloc(tag, 64));
  EXPECT_STREQ(data, "hello");
  // Growing fills the added bytes with zero, checked here at the last of the 64.
  EXPECT_EQ(data[63], 0);
  EXPECT_EQ(zt_db_size(tag), 64);
  data = static_cast<char*>(zt_db_realloc(tag, 3));
  // Three bytes leave no room for the terminator, so the contents are compared by length and not
  // as a string.
  EXPECT_EQ(std::memcmp(data, "hel", 3), 0);
  const Tag copy = zt_db_copy(tag);
  EXPECT_NE(copy, tag);
  EXPECT_EQ(zt_db_type(copy), SCENE_STRING);
  EXPECT_EQ(zt_db_size(copy), 3);
  EXPECT_EQ(std::memcmp(zt_db_access(copy), "hel", 3), 0);

  Tag vertices = 0;
  zt_db_create(&vertices, SCENE_VERTEX, 8);
  const std::uint32_t pins = pin_count(vertices);
  EXPECT_EQ(zt_db_type(vertices), SCENE_VERTEX);
  // Asking for the type leaves the pin counter alone, so no unpin has to follow.
  EXPECT_EQ(pin_count(vertices), pins);
  int type = 0;
  zt_db_access_type(&type, vertices);
  EXPECT_EQ(type, SCENE_VERTEX);
  zt_db_unpin(vertices);
}

TEST_F(DbItems, ExternalDataIsNotFreedAndReallocGivesTheItemItsOwnCopy) {
  Tag tag = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  char block[8] = "outside";
  // The block lives on the stack and stays the caller's: the item may point to it but must not
  // free it.
  db_set_external(tag, block, 8);
  EXPECT_EQ(db_entry_address(tag)->state, DB_EXTERNAL);
  // Outside memory cannot be resized in place. The 8 bytes are copied into a 16-byte block owned
  // by the item, and the state returns to present.
  auto* data = static_cast<char*>(zt_db_realloc(tag, 16));
  EXPECT_NE(data, block);
  EXPECT_STREQ(data, "outside");
  EXPECT_EQ(db_entry_address(tag)->state, DB_PRESENT);
  zt_db_delete(tag);
  EXPECT_STREQ(block, "outside");
}

TEST_F(DbItems, FlushOfUnsharedItemDoesNothing) {
  Tag tag = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  DbStatistics before{}, after{};
  db_statistics_snapshot(&before);
  zt_db_flush(tag);
  // Tag 0 asks for the deferred tags to be flushed; as none are waiting, it does not count as a
  // flush.
  zt_db_flush(0);
  db_statistics_snapshot(&after);
  EXPECT_EQ(after.flushes, before.flushes);
  db_mark_shared(tag);
  // The array holds 339 tags, so the 340th call flushes them and then waits there alone. That is
  // one flush in the loop and a second from the next zt_db_flush(0).
  for (int i = 0; i < 340; ++i) zt_db_deferredflush(tag);
  db_statistics_snapshot(&after);
  EXPECT_EQ(after.flushes, before.flushes + 1) << "a full deferred array of 339 tags is flushed first";
  zt_db_flush(0);
  db_statistics_snapshot(&after);
  EXPECT_EQ(after.flushes, before.flushes + 2);
  zt_db_flush(0);
  db_statistics_snapshot(&after);
  EXPECT_EQ(after.flushes, before.flushes + 2) << "the array was emptied";
}

TEST_F(DbItems, PrivateLevelRefusals) {
  Tag tag = 0, job = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  db_make_job_item(&job, SCENE_BOX, MOD_GAPZT);
  MessageCapture capture;
  struct Case {
    Tag tag;
    int level;
    // The error number expected, with 0 meaning that the level is accepted. The cases run in order
    // on the same items, so level 3 is asked of a tag that already has 255.
    int number;
  } cases[] = {{job, 255, 41047}, {tag, 0, 41041}, {tag, 255, 0}, {tag, 3, 41043}};
  for (const Case& c : cases) {
    capture.clear();
    DbEntry* entry = db_set_privatelevel(c.tag, c.level);
    if (c.number) {
      EXPECT_EQ(entry, nullptr);
      EXPECT_TRUE(capture.has(MSG_ERROR, c.number)) << c.number;
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(db_get_privatelevel(c.tag), c.level);
    }
  }
}

TEST_F(DbItems, JobItemsLiveOnJobPagesAndMoveTheirResult) {
  Tag job = 0, result = 0;
  ASSERT_EQ(db_make_job_item(&job, SCENE_BOX, MOD_GAPZT), 1);
  EXPECT_EQ(db_is_job_tag(job), 1);
  EXPECT_EQ(db_tag_page(job), kDbFirstJobPage);
  EXPECT_EQ(db_entry_address(job)->creator_module, MOD_GAPZT);
  // A job item starts as a bare slot: it has a tag and a module but no data until a result is
  // moved in.
  EXPECT_EQ(db_entry_address(job)->data, nullptr);
  std::memcpy(zt_db_create(&result, SCENE_TAG, 4), "job", 4);
  // The job tag takes over the data and type of the result, whose own slot is freed, so the tag
  // result must not be used after this.
  db_move_item(job, result);
  EXPECT_EQ(db_entry_address(result)->state, DB_FREE);
  const std::uint32_t pins = pin_count(job);
  EXPECT_STREQ(static_cast<const char*>(zt_db_access(job)), "job");
  EXPECT_EQ(pin_count(job), pins + 1) << "job tags are pinned whatever their type";
  zt_db_unpin(job);
  EXPECT_EQ(pin_count(job), pins);
  EXPECT_EQ(zt_db_type(job), SCENE_TAG);
  // Taking the data detaches it from the entry, so the block is now the caller's and has to be
  // released by hand below.
  void* data = db_take_entry_data(db_entry_address(job));
  EXPECT_EQ(db_entry_address(job)->data, nullptr);
  zt_mem_int_release(__FILE__, __LINE__, data);
}

TEST_F(DbItems, DeletingTwiceCountsTheSlotOnce) {
  Tag tag = 0, next = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  zt_db_delete(tag);
  // A second free counted for the same slot would make the page appear to have 1025 places, and
  // the last item of the loop below could not be placed where expected.
  zt_db_delete(tag);
  zt_db_create(&next, SCENE_TAG, 4);
  EXPECT_EQ(next, tag);
  for (int i = 1; i < 1024; ++i) zt_db_create(&next, SCENE_TAG, 4);
  EXPECT_EQ(db_tag_page(next), 1) << "page 1 still holds exactly 1024 slots";
  zt_db_create(&next, SCENE_TAG, 4);
  EXPECT_EQ(db_tag_page(next), 2);
}

TEST_F(DbItems, TimewarpDividesStampsAndRestartsTheCounterAboveThem) {
  Tag tag = 0, next = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  // Stamps are divided by 16, so 160 becomes 10. Even the largest 32-bit stamp ends at 268435455,
  // one below the value at which the counter restarts, and new items still rank as more recent
  // than old ones.
  db_entry_address(tag)->lru_stamp = 160;
  db_timewarp();
  EXPECT_EQ(db_entry_address(tag)->lru_stamp, 10u);
  EXPECT_EQ(db_stamp_counter(), 268435456u);
  zt_db_create(&next, SCENE_TAG, 4);
  EXPECT_EQ(db_entry_address(next)->lru_stamp, 268435456u);
}

TEST_F(DbItemsDeathTest, UnknownAndDeletedTagsAreFatal) {
  Tag tag = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  zt_db_delete(tag);
  // Each case ends only a child process, so the next one finds the same database. The tags in the
  // messages follow the bit layout: page 9, slot 3 is 0x2403, and host 5 with page 1 is 0xa000400.
  EXPECT_EXIT(zt_db_access(tag), ::testing::ExitedWithCode(1), "accessed invalid \\(deleted\\?\\) DB tag 0x400");
  EXPECT_EXIT(zt_db_access(db_make_tag(0, 9, 3)), ::testing::ExitedWithCode(1), "accessing unknown tag 0x2403");
  EXPECT_EXIT(zt_db_access(0), ::testing::ExitedWithCode(1), "attempt to access null DB tag");
  EXPECT_EXIT(zt_db_access(db_make_tag(5, 1, 0)), ::testing::ExitedWithCode(1), "invalid tag value 0xa000400");
}

}  // namespace
