/*
 * Checks the text printed by the database dump and statistics, and how one tag can stand for
 * different items in different transactions. Printed lines are collected by a message capture and
 * compared by count and by fragments. The split tests switch the transaction number in the thread
 * state by hand, then compare what a normal lookup resolves with the raw entry behind the tag.
 * That number and the split flag stay set until changed, so the tests put them back to their old
 * values at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/scene_fixture.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

using DbDump = SceneFixture;
using DbSplitDeathTest = SceneFixture;

// Keeps only the information messages, one entry per printed line, so warnings or errors do not
// disturb the line counts.
std::vector<std::string> info_lines(const MessageCapture& capture) {
  std::vector<std::string> lines;
  for (const auto& m : capture.at(MSG_INFO)) lines.push_back(m.text);
  return lines;
}

TEST_F(DbDump, EmptyDatabasePrintsOnlyTheHeader) {
  MessageCapture capture;
  zt_db_dump(0);
  ASSERT_EQ(info_lines(capture).size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(info_lines(capture)[0].rfind("host  mod        tag", 0), 0u);
}

TEST_F(DbDump, ItemsShowTheirModuleAndTheTypeTableOnlyKindsWithItems) {
  Tag scene_item = 0, other = 0;
  {
    // The module in force when an item is created is recorded as its owner, and the dump filters
    // by it. The scope ends with the block, so the next item can belong to another module.
    ModuleScope scope(MOD_SCENE);
    zt_db_create(&scene_item, SCENE_VECTOR, 12);
  }
  {
    ModuleScope scope(MOD_API);
    zt_db_create(&other, SCENE_MATERIAL, 44);
  }
  MessageCapture capture;
  zt_db_dump(MOD_SCENE);
  std::vector<std::string> lines = info_lines(capture);
  // One header and the one item of this module. With module 0 the dump does not filter, and the
  // same database gives three lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 10), "   0  SCEN");
  // The first item sits on page 1, slot 0, and with 1024 slots to a page that is tag 0x400.
  EXPECT_NE(lines[1].find("00000400"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" 19=vector"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("  -"), std::string::npos) << "no scene-API name";
  capture.clear();
  zt_db_dump(0);
  EXPECT_EQ(info_lines(capture).size(), 3u);

  capture.clear();
  db_statistics_by_kind();
  lines = info_lines(capture);
  int type_rows = 0;
  // Rows count only after the type heading, so a similar line in an earlier table cannot be
  // mistaken for one. The options kind has no items, and a row for it fails the test.
  bool in_types = false;
  for (const std::string& line : lines) {
    if (line == "database elements by type:")
      in_types = true;
    else if (in_types && line.find("    19 vector") != std::string::npos)
      ++type_rows;
    else if (in_types && line.find("     3 material") != std::string::npos)
      ++type_rows;
    else if (in_types && line.find("    12 options") != std::string::npos)
      ADD_FAILURE() << line;
  }
  EXPECT_EQ(type_rows, 2);
  EXPECT_NE(lines.back().find("total"), std::string::npos);

  capture.clear();
  db_statistics();
  EXPECT_EQ(info_lines(capture)[0], "2 tags, 2 creates, 0 reallocs");
}

TEST_F(DbSplitDeathTest, DeletionInAnotherTransactionIsRecordedInASplit) {
  ThreadState* state = trans_thread_state();
  // Creation and deletion must run under different transaction numbers; that difference is what
  // makes the deletion leave a split behind.
  state->transaction_number = 1;
  Tag tag = 0;
  auto* data = static_cast<int*>(zt_db_create(&tag, SCENE_TAG, 4));
  *data = 42;
  state->transaction_number = 2;
  zt_db_delete(tag);
  // Reads the raw entry, since a normal access would look through the split and, in transaction 2,
  // end the process.
  DbEntry* split = db_entry_address(tag);
  ASSERT_EQ(split->type, SCENE_SPLIT);
  const auto* records = static_cast<const DbSplitRecord*>(split->data);
  EXPECT_EQ(records[0].transaction, 1);
  EXPECT_EQ(records[0].time, 1);
  // Target 0 marks the deletion: transaction 2 has a record but no item behind it, while record 0
  // still serves transaction 1.
  EXPECT_EQ(records[1].target, 0u);
  EXPECT_EQ(records[1].transaction, 2);
  EXPECT_EQ(records[2].time, 0);

  state->transaction_number = 1;
  EXPECT_EQ(*static_cast<int*>(zt_db_access(tag)), 42) << "transaction 1 still reads its item";
  state->transaction_number = 2;
  // The fatal access runs in a child process, so the database here is unchanged and the test can
  // go on with it.
  EXPECT_EXIT(zt_db_access(tag), ::testing::ExitedWithCode(1),
              "accessing unknown tag 0x400. found deleted split tag for transaction 0x2");
  zt_db_delete(tag);
  EXPECT_EQ(records[1].time, 1);
  EXPECT_EQ(records[1].transaction, 0) << "a second deletion only resets its record";
  // The third record is still untouched, so the second deletion added nothing.
  EXPECT_EQ(records[2].time, 0);
  MessageCapture capture;
  zt_db_dump(0);
  EXPECT_TRUE(capture.contains("SPLIT targtag  trans    session  time"));
  state->transaction_number = 0;
}

TEST_F(DbDump, EditInADefaultTransactionCannotSplit) {
  // Splitting is switched on for this test only; the earlier setting is kept and restored at the
  // end.
  const int previous = db_set_split_flag(1);
  Tag tag = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  MessageCapture capture;
  // Transaction 0 cannot get a copy of its own: the call reports the error but still returns an
  // entry.
  EXPECT_NE(db_access_for_edit(tag), nullptr);
  EXPECT_TRUE(capture.has(MSG_ERROR, 41044));
  ThreadState* state = trans_thread_state();
  state->transaction_number = 3;
  DbEntry* copy = db_access_for_edit(tag);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(zt_db_type(tag), SCENE_TAG) << "the lookup resolves the split for transaction 3";
  // The same tag has two answers: the raw entry is now the split, while zt_db_type above followed
  // it to the item of transaction 3.
  EXPECT_EQ(db_entry_address(tag)->type, SCENE_SPLIT);
  state->transaction_number = 0;
  db_set_split_flag(previous);
}

}  // namespace
