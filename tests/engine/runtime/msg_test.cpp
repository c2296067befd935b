/*
 * Exercises the message layer from the issuing call to its outputs: verbosity filtering, line
 * prefixes, numbering, chunking, colours, relaying between hosts and the log file. Tests of
 * ordinary messages set up a MessageCapture, issue a message and compare the captured text, line
 * or number. Tests that end the process or change its environment do so in a child, which reports
 * through its exit status, standard error or a file the parent reads afterwards. Masks, thread
 * state and library hooks outlive a single call, so a test that changes them has to put them back
 * for the tests that follow.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/support/runtime_fixture.h"
#include "runtime/libhooks.h"
#include "runtime/msg.h"

namespace {

// A file that cannot be opened gives an empty string rather than a failure, so callers notice it
// only when their comparison or search fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MsgTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    // Puts module 0 back to the default mask, so that one left there earlier does not carry over
    // into the test.
    zt_set_subverbosity(0, MSGCAT_DEFAULT);
  }
};

TEST_F(MsgTest, DefaultVerbosityDropsInfoButKeepsWarnings) {
  MessageCapture capture;
  zt_set_verbosity(MSG_FATAL | MSG_ERROR | MSG_WARNING);
  zt_info("not shown");
  zt_nwarning(3, "shown");
  zt_debug("not shown either");
  // One message out of three calls: neither the info nor the debug level is in the mask set above.
  // The size is asserted, not just expected, because the next line indexes the first element.
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].text, "shown");
}

TEST_F(MsgTest, LinePrefixHasFixedColumns) {
  struct Case {
    int module, host, thread, level, code;
    const char* prefix;
  };
  // The columns are a module name padded to four, a blank, one place for the host, a dot, three
  // places for the thread, five for the level, then two blanks and a six-digit number. A negative
  // host leaves its place blank, thread 1024 prints as n, and 999 fills its column so that the
  // level follows directly. Code 0 leaves the number out.
  const Case cases[] = {
      {MOD_MEM, 0, 0, MSG_WARNING, 7, "MEM  0.0  warn   032007"},
      {MOD_GAPAD, 0, 0, MSG_ERROR, 17, "GAPA 0.0  error  091017"},
      {MOD_GEOZT, 0, 3, MSG_INFO, 0, "GEOZ 0.3  info "},
      {MOD_MEM, -1, 0, MSG_WARNING, 0, "MEM   .0  warn "},
      {MOD_MEM, 0, 1024, MSG_ERROR, 0, "MEM  0.n  error"},
      {MOD_JOB, 0, 999, MSG_ERROR, 5, "JOB  0.999error  231005"},
  };
  ThreadState* state = trans_thread_state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    MessageCapture capture;
    state->host_number = c.host;
    state->thread_number = c.thread;
    {
      ModuleScope scope(static_cast<ModuleId>(c.module));
      if (c.level == MSG_WARNING) zt_nwarning(c.code, "text");
      else if (c.level == MSG_ERROR) zt_nerror(c.code, "text");
      else zt_info("text");
    }
    // The thread state is put back before the assertion, since a failing ASSERT returns from the
    // test and would leave the altered host and thread numbers behind.
    state->host_number = 0;
    state->thread_number = 0;
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].line, std::string(c.prefix) + ": text");
  }
}

// In the numbers checked here the thousands end in 1 for errors and fatals and in 2 for warnings:
// code 7 as a warning of MOD_MEM is 32007, code 8 as a fatal is 31008. Module 41 and MOD_GEOZT
// share the 91 group. For MOD_API, 302500 fits this pattern when 2500 adds only its last three
// digits.
TEST_F(MsgTest, NumbersCountFatalAsErrorAndTessellationModulesAsGapzt) {
  EXPECT_EQ(msg_number(MSG_WARNING, MOD_MEM, 7), 32007);
  EXPECT_EQ(msg_number(MSG_ERROR, 41, 17), 91017);
  EXPECT_EQ(msg_number(MSG_FATAL, MOD_MEM, 8), 31008);
  EXPECT_EQ(msg_number(MSG_ERROR, MOD_GEOZT, 1), 91001);
  EXPECT_EQ(msg_number(MSG_WARNING, MOD_GEOTE, 2), 92002);
  EXPECT_EQ(msg_number(MSG_WARNING, MOD_API, 2500), 302500);
}

TEST_F(MsgTest, TransactionColumnAndMessageCodeFollowTheSubverbosity) {
  MessageCapture capture;
  trans_thread_state()->transaction_number = 0x2A;
  ModuleScope scope(MOD_MEM);
  // The mask holds this one category and nothing else, which has two effects: the transaction
  // number 0x2A appears in front as seven hex digits, and the number for code 7 disappears from
  // the prefix.
  zt_set_subverbosity(MOD_MEM, MSGCAT_MSGTRANS);
  zt_nwarning(7, "a");
  zt_set_subverbosity(MOD_MEM, MSGCAT_DEFAULT);
  trans_thread_state()->transaction_number = 0;
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].line, "000002a MEM  0.0  warn : a");
}

TEST_F(MsgTest, LongTextsAreCutIntoMarkedChunks) {
  MessageCapture capture;
  std::string text(3000, 'x');
  zt_warning("%s", text.c_str());
  ASSERT_EQ(capture.messages().size(), 3u);
  // The 3000 characters split as 1313 + 1313 + 374. The dots come on top of the 1313 and mark each
  // side on which the text goes on, so the middle chunk has them at both ends.
  EXPECT_EQ(capture.messages()[0].text, std::string(1313, 'x') + "...");
  EXPECT_EQ(capture.messages()[1].text, "..." + std::string(1313, 'x') + "...");
  EXPECT_EQ(capture.messages()[2].text, "..." + std::string(374, 'x'));
}

TEST_F(MsgTest, LineFeedsBecomeBlanksAndEmptyTextsPrintNothing) {
  MessageCapture capture;
  zt_warning("one\ntwo\n");
  zt_warning("%s", "");
  // Only the first call counts. Its final line feed also turns into a blank instead of being
  // trimmed, hence the trailing space in the expected text.
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].text, "one two ");
}

TEST_F(MsgTest, SubverbosityListsParseIntoMasks) {
  struct Case {
    const char* text;
    int result;
    std::uint32_t mask;
  };
  // Items are applied from left to right, by name, abbreviation or bit number, and a leading -, ~
  // or ! clears the bit. In "t,sc,,!time" the t sets time, sc sets scene (bit 4, 0x10), the empty
  // item is skipped and !time clears the first again, leaving 0x10. In "3,~0" clearing bit 0,
  // which was never set, changes nothing.
  for (Case c : {Case{"default,-msgcode", 1, 0x7F}, Case{"3,~0", 1, 0x8}, Case{"t,sc,,!time", 1, 0x10},
                 Case{"all,-31", 1, 0x7FFFFFFF}, Case{"d", 1, MSGCAT_DEFAULT}}) {
    SCOPED_TRACE(c.text);
    // A nonzero start value shows that the parsed list replaces the old mask instead of adding to
    // it.
    std::uint32_t mask = 1234;
    EXPECT_EQ(zt_parse_subverbosity(&mask, c.text), c.result);
    EXPECT_EQ(mask, c.mask);
  }
  MessageCapture capture;
  std::uint32_t mask = 5;
  EXPECT_EQ(zt_parse_subverbosity(&mask, "bogus"), 0);
  // A failed parse does not keep the caller's value: the 5 becomes 0.
  EXPECT_EQ(mask, 0u);
  ASSERT_EQ(capture.at(MSG_ERROR).size(), 1u);
  EXPECT_EQ(capture.at(MSG_ERROR)[0].number, msg_number(MSG_ERROR, MOD_LIB, 48));
  EXPECT_EQ(capture.at(MSG_ERROR)[0].text,
            "invalid message list, use 0..31,none,default,all,none,phase,progress,vprogress,time,scene,memory,"
            "render,vrender,resources,network,files,debug,msgcode,msgtrans,tessellate");
}

TEST_F(MsgTest, ColourSettings) {
  MessageCapture capture;
  int on = -1;
  OsColor table[8];
  zt_set_colormessage("on");
  msg_color_state(&on, table);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(table[0], OS_COLOR_RED);
  EXPECT_EQ(table[2], OS_COLOR_CYAN);
  EXPECT_EQ(table[5], OS_COLOR_GREEN);
  // The leading quote takes up no entry, so g sets entry 0, b entry 1, the dot belongs to entry 2
  // and x to entry 3.
  zt_set_colormessage("\"gb.x");
  msg_color_state(&on, table);
  EXPECT_EQ(table[0], OS_COLOR_GREEN);
  EXPECT_EQ(table[1], OS_COLOR_BLUE);
  EXPECT_EQ(table[3], table[7]) << "the unknown letter leaves its entry";
  ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
  EXPECT_EQ(capture.at(MSG_WARNING)[0].text, "unknown color 'x', expected [.rgbcmyk]");
  // The remainder strips the module and level part of the number, leaving the plain code 18.
  EXPECT_EQ(capture.at(MSG_WARNING)[0].number % 1000, 18);
  zt_set_colormessage("off");
  msg_color_state(&on, table);
  EXPECT_EQ(on, 0);
}

TEST_F(MsgTest, HandlerIsForTheMasterOnly) {
  MessageCapture capture;
  // Posing as host 3 makes the next call come from a slave, which may not change the handler. The
  // number returns to 0 before the following warning, so that this one is issued as the master's.
  trans_thread_state()->host_number = 3;
  zt_errorhandler(nullptr);
  trans_thread_state()->host_number = 0;
  zt_warning("still captured");
  EXPECT_TRUE(capture.contains("still captured")) << "the handler stayed installed";
  EXPECT_NE(ReadFile(msg_default_log_path()).find("MSG  3.0  error  011036: zt_errorhandler can only be used on master"),
            std::string::npos)
      << "a slave's lines go to the log";
}

TEST_F(MsgTest, SystemErrorTexts) {
  os_set_last_error(2);
  std::string text = zt_strerror();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  // The text for the last system error must equal the text looked up directly by the same code, 2.
  EXPECT_EQ(text, msg_strerror_code(2));
  EXPECT_STREQ(msg_strerror_code(987654), "unknown error code 987654, check Win32 manual");
}

std::vector<std::string> sent_lines;
// Takes the place of the relay hook and notes the length it is handed together with the text, so a
// test can check both in one string.
int RecordRelay(const MsgLogRecord* record, int length) {
  sent_lines.push_back(std::to_string(length) + " " + record->text);
  return 1;
}

TEST_F(MsgTest, RelayedLinesGoThroughTheHookAndArePrintedByTheHandler) {
  MessageCapture capture;
  sent_lines.clear();
  // The hook table is shared with the other tests, so the installed function is kept and put back
  // as soon as the one warning has been sent.
  const auto installed = lib_hooks().relay_send;  // the message layer's, when an engine runs
  lib_hooks().relay_send = RecordRelay;
  msg_set_relay(1);
  zt_warning("abc");
  msg_set_relay(0);
  lib_hooks().relay_send = installed;
  ASSERT_EQ(sent_lines.size(), 1u);
  // A 64-byte header, the three letters of abc and the closing zero make 68.
  EXPECT_EQ(sent_lines[0], "68 abc") << "65 + the text length";
  EXPECT_TRUE(capture.messages().empty());

  MsgLogRecord record{};
  record.kind = 1;
  record.level = MSG_WARNING;
  record.number = 42;
  std::snprintf(record.prefix, sizeof record.prefix, "DB  2.1  warn ");
  std::snprintf(record.text, sizeof record.text, "from a slave");
  // The sender had the other byte order: swap the header words as it sent them.
  std::int32_t* words = &record.kind;
  // Only the six integer words at the front depend on byte order; the prefix and text are
  // characters and stay as they are.
  for (int i = 0; i < 6; ++i) words[i] = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(words[i])));
  // The text has 12 characters, so with its zero the length is 64 + 13. The last argument tells
  // the handler that the header words are reversed, and it must turn them back to find level and
  // number 42.
  EXPECT_EQ(lib_message_handler(&record, 64 + 13, 1), 1);
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].line, "DB  2.1  warn : from a slave");
  EXPECT_EQ(capture.messages()[0].number, 42);
  EXPECT_EQ(lib_message_handler(&record, 40, 1), 0) << "a record shorter than its header is ignored";
}

TEST_F(MsgTest, VerbosityRecordSetsEveryModule) {
  // Seen as words, the record holds its kind (2) in word 0, the verbosity in word 1 and, from word
  // 16 on, one subverbosity mask per module.
  std::int32_t record[kMsgVerbosityRecordSize / 4];
  int saved = zt_get_verbosity();
  zt_set_subverbosity(MOD_DB, 0x55);
  msg_verbosity_record(record);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[16 + MOD_DB], 0x55);
  // The mask is reset between building and delivering the record, so the 0x55 read back below can
  // only have come from the record.
  zt_set_subverbosity(MOD_DB, MSGCAT_DEFAULT);
  record[1] = 0x3F;
  EXPECT_EQ(lib_message_handler(record, sizeof record, 0), 1);
  EXPECT_EQ(zt_get_verbosity(), 0x3F);
  EXPECT_EQ(zt_get_subverbosity(MOD_DB), 0x55u);
  zt_set_subverbosity(MOD_DB, MSGCAT_DEFAULT);
  zt_set_verbosity(saved);
}

// Test suites whose names end in DeathTest are run by GoogleTest before the others, which is why
// these tests have a fixture class of their own.
class MsgDeathTest : public MsgTest {};

TEST_F(MsgDeathTest, FatalAlwaysPrintsAndEndsWithStatusOne) {
  // In this style the child starts the test program afresh and runs this test again up to the
  // EXPECT_EXIT, instead of going on from a fork. Statements ahead of the EXPECT_EXIT therefore
  // run in both processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        zt_set_verbosity(0);
        ModuleScope scope(MOD_MEM);
        zt_nfatal(8, "the end %d", 1);
      },
      ::testing::ExitedWithCode(1), "MEM  0.0  fatal  031008: the end 1");
}

TEST_F(MsgDeathTest, FirstFatalBroadcastsTheAbortAndCleansUpShaders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern fixes an order: the fatal text first, then the abort broadcast with status 5, then
  // the shader cleanup, with other output allowed in between.
  EXPECT_EXIT(
      {
        lib_hooks().abort_broadcast = [](int status) { std::fprintf(stderr, "abort %d\n", status); };
        lib_hooks().shader_cleanup = [] { std::fprintf(stderr, "shaders closed\n"); };
        zt_fatal("stop");
      },
      ::testing::ExitedWithCode(1), "fatal: stop\n(.|\n)*abort 5\n(.|\n)*shaders closed");
}

TEST_F(MsgDeathTest, UnknownColourIsReportedOnStandardErrorWithoutAHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);  // a lock taken twice would hang here
        zt_errorhandler(nullptr);
        zt_set_colormessage("rx");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "MSG  0.0  warn   012018: unknown color 'x', expected \\[\\.rgbcmyk\\]");
}

TEST_F(MsgDeathTest, LogFileModeAppendsDatedOwnerOnlyLines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string log = RuntimeFixture::TempDir() + "/zt.log";
  unlink(log.c_str());
  EXPECT_EXIT(
      {
        setenv("ZT_LOGFILE", log.c_str(), 1);
        zt_warning("into the log");
        std::string text = ReadFile(log);
        struct stat info {};
        stat(log.c_str(), &info);
        std::string expected = ": orvlib[" + std::to_string(getpid()) + "] MSG  0.0  warn : into the log\n";
        bool ok = text.size() == 20 + expected.size() && text.substr(20) == expected && text[3] == ' ' &&
                  (info.st_mode & 0777) == 0600;
        std::fprintf(stderr, "%s", text.c_str());
        std::exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// A log file that cannot be written used to swallow every line.
TEST_F(MsgDeathTest, LinesTheLogFileCannotTakeReachTheHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string directory = RuntimeFixture::TempDir();
  // Among the names are a path below a directory that does not exist and a directory itself,
  // neither of which can be opened for writing as a file.
  const std::string names[] = {"", directory + "/missing/zt.log", directory};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          setenv("ZT_LOGFILE", name.c_str(), 1);
          MessageCapture capture;
          zt_warning("not lost");
          std::exit(capture.contains("not lost") ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(MsgDeathTest, FatalInHandlerModeAlsoGoesToTheDefaultLog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string log = std::string(msg_default_log_path());
  EXPECT_EQ(log, RuntimeFixture::TempDir() + "/orvlib.log");
  EXPECT_EXIT(
      {
        unsetenv("ZT_LOGFILE");
        MessageCapture capture;
        ModuleScope scope(MOD_DB);
        zt_fatal("database gone");
      },
      ::testing::ExitedWithCode(1), "");
  // The child has ended by now, so the parent reads what it left in the log. The log form of the
  // line differs from the captured one: no host and thread columns, and the level followed by a
  // colon.
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("] DB   fatal:   database gone\n"), std::string::npos) << text;
  unlink(log.c_str());
}

TEST_F(MsgDeathTest, SymbolicLinkInPlaceOfTheLogIsNotFollowed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string target = RuntimeFixture::TempDir() + "/target.txt";
  std::string log = RuntimeFixture::TempDir() + "/linked.log";
  { std::ofstream(target) << "keep\n"; }
  // The child runs these lines again, so any earlier link must go first; symlink fails when the
  // name already exists.
  unlink(log.c_str());
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  EXPECT_EXIT(
      {
        setenv("ZT_LOGFILE", log.c_str(), 1);
        zt_warning("must not land in the target");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child exits with 0 wherever its line went. The evidence is the target, which must still
  // hold just its first line.
  EXPECT_EQ(ReadFile(target), "keep\n");
  unlink(log.c_str());
  unlink(target.c_str());
}

}  // namespace
