/*
 * Tests the swap area, where item data waits in files until an access brings it back. A helper
 * fakes the swapped state by dropping an item's data and writing its file by hand, after which
 * page-in, removal and statistics are run on it. Other tests place files by name to see which ones
 * the clean-up deletes, and restart the database to follow the choice of directory and limit. The
 * directory is the test's own and is configured once the database is running.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/scene/scene_fixture.h"
#include "os/process.h"
#include "runtime/msg.h"
#include "scene/dbswap.h"
#include "scene/scncall1.h"

namespace {

class DbSwap : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    dir_ = RuntimeFixture::TempDir() + "/swap";
    std::filesystem::create_directories(dir_);
    // Has to follow the base setup, because configuring fails while the database is stopped.
    ASSERT_EQ(db_swap_config(dir_.c_str(), 0), 1);
  }
  void TearDown() override {
    // The base teardown comes first: stopping the database cleans up the swap directory, which
    // must still exist then.
    SceneFixture::TearDown();
    std::filesystem::remove_all(dir_);
  }

  // An item in state 5 whose swap file holds `data` under header version `version`.
  Tag swapped_item(const std::string& data, int version) {
    Tag tag = 0;
    zt_db_create(&tag, SCENE_STRING, 1);
    // The entry is put into the swapped state by hand: no data in memory, and the size of the
    // contents kept so that page-in knows how much to read.
    db_drop_data(tag, 0);
    DbEntry* entry = db_entry_address(tag);
    entry->state = DB_SWAPPED;
    entry->size = static_cast<int>(data.size());
    char name[1200];
    db_swap_file_name(name, sizeof name, tag);
    std::FILE* file = std::fopen(name, "wb");
    // The version is the first word of the header and the remaining words are zero.
    std::int32_t header[kSwapHeaderSize / 4] = {version};
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
    // Adds the file to the disk usage, which page-in and removal later subtract again; unbooked,
    // the counts in the tests would not balance.
    db_swap_book_file(entry->size);
    return tag;
  }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

using DbSwapDeathTest = DbSwap;

TEST_F(DbSwap, PageInReadsTheFileBackAndRemovesIt) {
  // The length 6 is given explicitly so that the terminator is stored too and the data can be
  // compared as a string.
  const Tag tag = swapped_item(std::string("paged\0", 6), kSwapVersion);
  char name[1200];
  db_swap_file_name(name, sizeof name, tag);
  EXPECT_NE(std::strstr(name, "-string.ztswap"), nullptr) << name;
  // An ordinary access is enough to bring the item back; the caller does not have to know that it
  // was swapped out.
  auto* data = static_cast<const char*>(zt_db_access(tag));
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data, "paged");
  EXPECT_EQ(db_entry_address(tag)->state, DB_PRESENT);
  EXPECT_EQ(zt_db_size(tag), 6);
  EXPECT_FALSE(std::filesystem::exists(name));
  DbSwapStatistics stats{};
  db_swap_statistics(&stats);
  EXPECT_EQ(stats.page_ins, 1);
  EXPECT_EQ(stats.disk_kb, 0);
}

TEST_F(DbSwap, APlantedLinkIsNotReadAsTheItem) {
  const Tag tag = swapped_item("data", kSwapVersion);
  char name[1200];
  db_swap_file_name(name, sizeof name, tag);
  const std::string secret = file("secret");
  // The real file, with a valid header and data, moves to another name and a link takes its place.
  // The contents are therefore correct, and the refusal can only be due to the link.
  std::rename(name, secret.c_str());
  ASSERT_EQ(symlink(secret.c_str(), name), 0);
  MessageCapture capture;
  EXPECT_EQ(db_swap_page_in(tag), 0);
  EXPECT_TRUE(capture.has(MSG_ERROR, 41005));
  EXPECT_EQ(db_entry_address(tag)->data, nullptr);
  // Removes the link itself and not the file it points to.
  std::remove(name);
}

TEST_F(DbSwap, RemovingAMissingFileReportsNothingAndLowersTheDiskCount) {
  const Tag tag = swapped_item(std::string(3000, 'x'), kSwapVersion);
  DbSwapStatistics stats{};
  db_swap_statistics(&stats);
  // 3000 bytes show as 3 KB and not as the 2 whole KB they contain.
  EXPECT_EQ(stats.disk_kb, 3);
  char name[1200];
  db_swap_file_name(name, sizeof name, tag);
  std::remove(name);
  MessageCapture capture;
  // The file is already gone, which is no error here: the space is given back in the count all the
  // same.
  db_swap_remove(tag);
  EXPECT_TRUE(capture.at(MSG_ERROR).empty());
  db_swap_statistics(&stats);
  EXPECT_EQ(stats.disk_kb, 0);
}

TEST_F(DbSwapDeathTest, WrongVersionLeavesTheItemWithoutData) {
  const Tag tag = swapped_item("data", 2);
  {
    // The capture ends with this block, before the death test, which looks for its message on the
    // child's error output.
    MessageCapture capture;
    EXPECT_EQ(db_swap_page_in(tag), 0);
    EXPECT_TRUE(capture.contains("wrong version of swap file"));
    EXPECT_TRUE(capture.has(MSG_ERROR, 41007));
  }
  const DbEntry* entry = db_entry_address(tag);
  // After the failed read the entry counts as present but has neither data nor size, so page-in is
  // not tried again and the next access is fatal.
  EXPECT_EQ(entry->state, DB_PRESENT);
  EXPECT_EQ(entry->data, nullptr);
  EXPECT_EQ(entry->size, 0);
  EXPECT_EXIT(zt_db_access(tag), ::testing::ExitedWithCode(1), "accessing unknown tag");
}

TEST_F(DbSwap, CleanupDeletesOnlyDeadFilesOfThisAccount) {
  pid_t dead = fork();
  // The child leaves through _exit, without running the exit handlers and buffers it inherited
  // from the test. Waiting for it makes sure its process number belongs to no running process.
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // The leading number in a file name is the process that wrote it, and the clean-up decides by
  // that. The caller's own files go as well, although the caller is alive.
  const std::string mine = std::to_string(os_process_id()) + "-00000400-string.ztswap";
  const std::string gone = std::to_string(dead) + "-00000400-string.ztswap";
  const std::string live = "1-00000400-string.ztswap";  // init lives
  const std::string zero = "0-00000400-string.ztswap";
  for (const std::string& name : {mine, gone, live, zero}) ASSERT_EQ(os_append_private(file(name).c_str(), "x", 1), 1);
  const std::string target = file("kept.txt");
  ASSERT_EQ(os_append_private(target.c_str(), "x", 1), 1);
  const std::string link = std::to_string(dead) + "-00000401-string.ztswap";
  ASSERT_EQ(symlink(target.c_str(), file(link).c_str()), 0);
  // Another account's file of a dead process; only root can make one here.
  const std::string foreign = std::to_string(dead) + "-00000402-string.ztswap";
  // Without root rights the chain stops at the first condition, and the check on the foreign file
  // is skipped.
  const bool made_foreign = geteuid() == 0 && os_append_private(file(foreign).c_str(), "x", 1) &&
                            chown(file(foreign).c_str(), 65534, 65534) == 0;
  MessageCapture capture;
  db_swap_cleanup();
  if (made_foreign) {
    EXPECT_TRUE(std::filesystem::exists(file(foreign))) << "another account's file is left alone";
  }
  EXPECT_FALSE(std::filesystem::exists(file(mine)));
  EXPECT_FALSE(std::filesystem::exists(file(gone)));
  EXPECT_TRUE(std::filesystem::exists(file(live)));
  EXPECT_TRUE(std::filesystem::exists(file(zero)));
  EXPECT_TRUE(std::filesystem::is_symlink(file(link))) << "a planted link is left alone";
  EXPECT_TRUE(std::filesystem::exists(target));
  // The two are this process's own file and the dead one's; the link and the foreign file also
  // carry the dead number but are not counted.
  EXPECT_TRUE(capture.contains("swap cleanup: deleted 2 obsolete files"));
}

TEST_F(DbSwap, ALimitAnnouncesTheAreaAndShowsInTheStatistics) {
  const std::string mine = file(std::to_string(os_process_id()) + "-00000400-string.ztswap");
  ASSERT_EQ(os_append_private(mine.c_str(), "x", 1), 1);
  MessageCapture capture;
  // The limit is given in KB, so 2048 is announced as 2 MB.
  ASSERT_EQ(db_swap_config(dir_.c_str(), 2048), 1);
  EXPECT_TRUE(capture.contains("swap directory \"" + dir_ + "\", limit 2 MB"));
  EXPECT_FALSE(std::filesystem::exists(mine)) << "configuring cleans up";
  swapped_item(std::string(1536 * 1024, 'x'), kSwapVersion);
  capture.clear();
  db_statistics();
  // The item takes 1.5 MB, which the report rounds to 2. Booking its file counts as swapping out,
  // and nothing has been read back yet.
  EXPECT_TRUE(capture.contains("disk swap limit 2 MB, now 2 MB, largest 2 MB"));
  EXPECT_TRUE(capture.contains("2 MB swapped out, 0 MB swapped in, 0 MB failed to swap out (0%)"));
}

TEST_F(DbSwap, ConfigurationFollowsTheEnvironmentFirst) {
  db_exit();
  // The variables are set while the database is stopped and stay set through both the start and
  // the configuring. They are removed right after, so the restart further down finds none.
  setenv("ZT_ORV_SWAPDIR", dir_.c_str(), 1);
  setenv("ZT_ORV_SWAPLIMIT", "3", 1);
  db_init();
  // A null directory and a limit of -1 leave both open, so the environment supplies them; its
  // limit is in MB, and 3 becomes 3072 KB.
  ASSERT_EQ(db_swap_config(nullptr, -1), 1);
  unsetenv("ZT_ORV_SWAPDIR");
  unsetenv("ZT_ORV_SWAPLIMIT");
  EXPECT_EQ(std::string(db_swap_directory()), dir_);
  DbSwapStatistics stats{};
  db_swap_statistics(&stats);
  EXPECT_EQ(stats.limit_kb, 3 * 1024);
  db_exit();
  db_init();
  ASSERT_EQ(db_swap_config(nullptr, -1), 1);
  EXPECT_STREQ(db_swap_directory(), "/tmp");
  db_swap_config(dir_.c_str(), -1);  // the exit's clean-up stays in the test's directory
  db_exit();
  EXPECT_EQ(db_swap_config(nullptr, -1), 0) << "not while the database is stopped";
  // Starts the database again, as the teardown expects to find it running.
  db_init();
}

}  // namespace
