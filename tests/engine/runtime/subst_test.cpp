#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "os/process.h"
#include "runtime/mem.h"
#include "runtime/registry.h"
#include "runtime/subst.h"

namespace {

class SubstTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    unsetenv("ZT_ORV_SUBSTITUTE");
    unsetenv("ZT_ORV_PATHTABLE");
    unsetenv("ZT_ORV_PATHDIR");
  }
  void TearDown() override {
    for (int i = 0; i < kOsDriveCount; ++i) os_drive_set(i, OS_DRIVE_NONE, nullptr);
    unsetenv("ZT_ORV_SUBSTITUTE");
    unsetenv("ZT_ORV_PATHTABLE");
    subst_init();
  }
  static std::string Apply(const char* name) {
    char* result = subst_apply(name);
    std::string copy = result;
    zt_mem_int_release("", 0, result);
    return copy;
  }
};

TEST_F(SubstTest, RulesApplyInOrder) {
  struct Case {
    const char* rules;  // null: the default rules
    const char* name;
    const char* result;
    int error;
  };
  const Case cases[] = {
      {nullptr, "shader.so", "shader.dll", 0},
      {nullptr, "lib.a.b", "lib.a.b", 0},
      {"/a/b/ /b/c/", "a", "c", 0},
      {"/[0-9]/#/", "v12x3", "v##x#", 0},
      {"/[09]/#/", "v12x3", "v12x3", 44},
      {"/?.c/X/", "ab.c.cd", "aX.cd", 0},
      {"|^/usr/|/opt/|", "/usr/lib/usr/", "/opt/lib/usr/", 0},
      {"/x", "x", "x", 42},
      {"//y/", "x", "x", 41},
      {"/x/y", "x", "x", 43},
      {"/\x1b//s/", "a/b", "asb", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules ? c.rules : "default");
    if (c.rules) setenv("ZT_ORV_SUBSTITUTE", c.rules, 1);
    else unsetenv("ZT_ORV_SUBSTITUTE");
    MessageCapture capture;
    subst_init();
    EXPECT_EQ(Apply(c.name), c.result);
    auto errors = capture.at(MSG_ERROR);
    ASSERT_EQ(errors.size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(errors[0].number, msg_number(MSG_ERROR, MOD_LIB, c.error));
    }
  }
}

class SubstDeathTest : public SubstTest {};

// A fresh process, so that the threads' substitutions are the first ones:
// the rule list is built once, and no thread reads a list another is building.
TEST_F(SubstDeathTest, FirstSubstitutionsOfSeveralThreadsBuildTheRulesOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string many;  // a long list, so that building it takes a while
        for (int i = 0; i < 400; ++i) many += "/never" + std::to_string(i) + "/x/ ";
        setenv("ZT_ORV_SUBSTITUTE", (many + "/.so$/.dll/").c_str(), 1);
        std::vector<std::thread> threads;
        std::vector<std::string> results(8);
        std::atomic<int> waiting{static_cast<int>(results.size())};
        for (std::size_t i = 0; i < results.size(); ++i)
          threads.emplace_back([&results, &waiting, i] {
            RuntimeFixture::AttachThread();
            for (--waiting; waiting.load() > 0;) {
            }
            char buffer[64];
            results[i] = zt_string_substitute(buffer, "shader.so", sizeof buffer);
            RuntimeFixture::DetachThread();
          });
        for (std::thread& t : threads) t.join();
        bool all = true;
        for (const std::string& r : results) all = all && r == "shader.dll";
        std::exit(all ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SubstTest, VariablesExpandBeforeTheRules) {
  setenv("HOME", "/u", 1);
  unsetenv("ZT_SUBST_UNSET");
  subst_init();
  struct Case {
    const char* name;
    const char* result;
    int error;
  };
  for (Case c : {Case{"$HOME/x", "/u/x", 0}, Case{"${HOME}x", "/ux", 0}, Case{"$?HOME/x", "1/x", 0},
                 Case{"$?ZT_SUBST_UNSET/x", "/x", 0}, Case{"ab$ZT_SUBST_UNSET/x", "ab", 40},
                 Case{"ab${HOME", "ab", 39}, Case{"cost $5", "cost ", 40}, Case{"a$", "a$", 0}}) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    EXPECT_EQ(Apply(c.name), c.result);
    EXPECT_EQ(capture.at(MSG_ERROR).size(), c.error ? 1u : 0u);
  }
}

TEST_F(SubstTest, ResultsAreCutToTheBuffer) {
  subst_init();
  MessageCapture capture;
  char buffer[8];
  zt_string_substitute(buffer, "abcdefghijklmnopqrst", sizeof buffer);
  EXPECT_STREQ(buffer, "abcdefg");
  ASSERT_EQ(capture.at(MSG_ERROR).size(), 1u);
  EXPECT_EQ(capture.at(MSG_ERROR)[0].text, "path substitution: path too long: abcdefghijklmnopqrst");
  EXPECT_EQ(capture.at(MSG_ERROR)[0].number % 1000, 38);
}

TEST_F(SubstTest, NetworkDrivesAndPathTablesAddRules) {
  os_drive_set(2, OS_DRIVE_FIXED, "");
  os_drive_set(7, OS_DRIVE_NETWORK, "\\\\server\\share");
  std::string table = RuntimeFixture::TempDir() + "/ztpaths.txt";
  {
    std::ofstream out(table);
    out << "# comment\n\n"
        << "C:\\work /home/work\n"
        << "//server/share!proj /net/proj\n"
        << "//nowhere/x!y /net/y\n"
        << "D:\\only\n";
  }
  setenv("ZT_ORV_PATHTABLE", RuntimeFixture::TempDir().c_str(), 1);
  MessageCapture capture;
  subst_init();
  EXPECT_EQ(Apply("//server/share/file.txt"), "H:/file.txt");
  EXPECT_EQ(Apply("/home/work/a.zt"), "C:/work/a.zt");
  EXPECT_EQ(Apply("/net/proj/b.zt"), "H:/proj/b.zt");
  EXPECT_EQ(Apply("/net/y/c.zt"), "/net/y/c.zt");
  EXPECT_TRUE(capture.contains("no drive for \"//nowhere/x/\""));
  EXPECT_TRUE(capture.contains("missing UNIX string"));
  std::remove(table.c_str());
}

// Table lines are read up to 2047 characters (line end not counted); the
// rest of a longer line used to be read as a line of its own and could add a
// rule nobody wrote.
TEST_F(SubstTest, OverlongPathTableLinesAreSkippedWhole) {
  auto padded = [](std::string head, std::size_t length, const std::string& tail) {
    return head + std::string(length - head.size() - tail.size(), ' ') + tail;
  };
  std::string table = RuntimeFixture::TempDir() + "/ztpaths.txt";
  {
    std::ofstream out(table, std::ios::binary);
    out << padded("C:\\crlf", 2047, "/home/crlf") << "\r\n"
        << padded("Q:\\long", 2048, "/home/long") << "\n"
        << padded("Q:\\split", 2049, "") << "C:\\tail /home/tail\n"
        << padded("Q:\\huge", 9000, "") << "C:\\tail2 /home/tail2\n"
        << "D:\\last /home/last";
  }
  setenv("ZT_ORV_PATHTABLE", table.c_str(), 1);
  MessageCapture capture;
  subst_init();
  struct Case {
    const char* name;
    const char* result;
  };
  const Case cases[] = {
      {"/home/crlf/a", "C:/crlf/a"},    {"/home/long/a", "/home/long/a"},   {"/home/tail/a", "/home/tail/a"},
      {"/home/tail2/a", "/home/tail2/a"}, {"/home/last/a", "D:/last/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply(c.name), c.result);
  std::size_t skipped = 0;
  for (const auto& m : capture.messages()) skipped += m.text.find("line longer than 2047 characters, skipped") != std::string::npos;
  EXPECT_EQ(skipped, 3u);
  EXPECT_TRUE(capture.contains("ztpaths.txt 4: line longer than 2047"));
  std::remove(table.c_str());
}

// A NUL byte used to make its line look overlong and swallow the next one.
TEST_F(SubstTest, ANulByteSkipsOnlyItsOwnPathTableLine) {
  using namespace std::string_literals;
  std::string table = RuntimeFixture::TempDir() + "/ztpaths.txt";
  {
    std::ofstream out(table, std::ios::binary);
    out << "x\0y\n"s
        << "N:\\proj /net/proj\n"
        << "C:\\nul /home/\0nul\n"s
        << "D:\\last /home/last\n";
  }
  setenv("ZT_ORV_PATHTABLE", table.c_str(), 1);
  MessageCapture capture;
  subst_init();
  EXPECT_EQ(Apply("/net/proj/file"), "N:/proj/file");
  EXPECT_EQ(Apply("/home/nul/a"), "/home/nul/a");
  EXPECT_EQ(Apply("/home/last/a"), "D:/last/a");
  EXPECT_TRUE(capture.contains("ztpaths.txt 1: line holds a NUL character, skipped"));
  EXPECT_FALSE(capture.contains("line longer than"));
  std::remove(table.c_str());
}

class SearchTest : public SubstTest {
 protected:
  void SetUp() override {
    SubstTest::SetUp();
    subst_init();
    base_ = RuntimeFixture::TempDir() + "/search";
    mkdir(base_.c_str(), 0700);
    mkdir((base_ + "/one").c_str(), 0700);
    mkdir((base_ + "/two").c_str(), 0700);
    std::ofstream(base_ + "/two/found.txt") << "x";
  }
  void TearDown() override {
    std::remove((base_ + "/two/found.txt").c_str());
    rmdir((base_ + "/one").c_str());
    rmdir((base_ + "/two").c_str());
    rmdir(base_.c_str());
    SubstTest::TearDown();
  }
  std::string base_;
};

TEST_F(SearchTest, FindsFilesAlongTheLists) {
  std::string one = base_ + "/one", two = base_ + "/two";
  char out[kSearchPathSize];
  struct Case {
    std::string name, list1, list2;
    int name_only, found;
    std::string path;
  };
  const Case cases[] = {
      {"found.txt", one + ";" + two, "", 0, 1, two + "/found.txt"},
      {"found.txt", one, "!" + two, 0, 1, two + "/found.txt"},
      {two + "/found.txt", "", "", 0, 1, two + "/found.txt"},
      {"found.txt", one, "", 0, 0, ""},
      {"found.txt", two, "", 1, 0, ""},
      {"missing.txt", one + ";;" + two, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.list1 + " " + c.list2);
    EXPECT_EQ(lib_search_file(out, c.name.c_str(), c.list1.c_str(), c.list2.c_str(), nullptr, c.name_only), c.found);
    if (c.found) {
      EXPECT_EQ(std::string(out), c.path);
    }
  }
}

}  // namespace
