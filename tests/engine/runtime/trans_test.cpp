/*
 * Checks the start-up and shutdown of module areas, the capability list, option parsing and the
 * fault filter. Code that initialises the whole runtime or ends the process runs inside
 * EXPECT_EXIT, in a child process whose stderr and exit code are the only results the test sees.
 * Modules register their areas before trans_init, which creates them for the thread state. The
 * remaining checks run in the test process, and put back the shared hooks and capabilities they
 * change.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <string>

#include "engine/support/runtime_fixture.h"
#include "runtime/libhooks.h"
#include "runtime/trans.h"

namespace {
class TransTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    // The threadsafe style starts the test binary afresh for each death test instead of only
    // forking, so the child does not inherit a process in which other threads may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Sends runtime messages to stderr, where EXPECT_EXIT can match them.
int print_line(int, const char* line, const char*, int) {
  std::fprintf(stderr, "%s\n", line);
  return 0;
}

TEST_F(TransTest, AWorldAreaWithoutCallbacksIsMadeZeroFilled) {
  // Only MOD_TEST is registered, so MOD_GEOSI must stay null after trans_init. _Exit leaves at
  // once, without running exit handlers that could add output.
  EXPECT_EXIT(
      {
        zt_set_verbosity(-1);
        zt_errorhandler(print_line);
        trans_register_world_area(MOD_TEST, nullptr, nullptr, 240);
        trans_init();
        const auto* area = static_cast<const unsigned char*>(trans_thread_state()->world_areas[MOD_TEST]);
        bool zero = area != nullptr;
        for (int i = 0; zero && i < 240; ++i) zero = area[i] == 0;
        std::fprintf(stderr, "zero %d none %d\n", zero, trans_thread_state()->world_areas[MOD_GEOSI] == nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "module TEST registered for 240 byte world area\n(.|\n)*zero 1 none 1");
}

TEST_F(TransTest, AreasAreFreedSceneApiFirst) {
  EXPECT_EXIT(
      {
        for (int module : {MOD_SCENE, MOD_API, MOD_TEST})
          trans_register_transaction_area(module, nullptr, [](void* area) {
            // The area still holds its contents when the callback runs, so the tags print in the
            // order of freeing. API comes out before SCENE although SCENE was registered first.
            std::fprintf(stderr, "%s ", static_cast<const char*>(area));
          }, 16);
        trans_init();
        for (int module : {MOD_SCENE, MOD_API, MOD_TEST})
          std::strcpy(static_cast<char*>(trans_thread_state()->transaction_areas[module]), lib_module_tag(module));
        trans_free_areas();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^API SCENE TEST $");
}

TEST_F(TransTest, CapabilitiesAreComparedEntryByEntry) {
  MessageCapture capture;
  msg_clear_capabilities();
  EXPECT_EQ(msg_register_capability("ORV34"), 1);
  EXPECT_EQ(msg_register_capability("SUB1"), 1);
  EXPECT_EQ(msg_register_capability("a|b"), 1);
  // The bar separates entries, so a bar inside a name is stored as a hash sign. Otherwise "a|b"
  // would read as two capabilities.
  EXPECT_STREQ(msg_capabilities(), "|ORV34|SUB1|a#b");
  // Order does not matter, and an extra entry such as X is accepted.
  EXPECT_EQ(msg_check_capabilities("|a#b|SUB1|X|ORV34"), 1);
  // A plain substring search would find SUB1 inside SUB12 and wrongly pass.
  EXPECT_EQ(msg_check_capabilities("|ORV34|SUB12|a#b"), 0) << "SUB12 is not SUB1";
  EXPECT_TRUE(capture.contains("missing capability SUB1"));
  EXPECT_TRUE(capture.has_code(MSG_ERROR, 21));
  std::string long_name(460, 'x');
  EXPECT_EQ(msg_register_capability(long_name.c_str()), 0);
  EXPECT_TRUE(capture.has_code(MSG_ERROR, 20));
  msg_clear_capabilities();
}

std::string link_flags;
void record_link(const char*, const char* flags, const char*, const char*) { link_flags = flags ? flags : "(none)"; }

TEST_F(TransTest, OptionsKeepQuotedWordsAndIgnoreNonPositiveThreads) {
  // The hook table is shared by the process, so the old entry is put back once the flags are
  // checked.
  const auto saved = lib_hooks().link_config;
  lib_hooks().link_config = record_link;
  link_flags.clear();
  EXPECT_EQ(msg_parse_options("-c_flags \"-O2 -g\" -c_linker 'ld'", nullptr, 1), 1);
  EXPECT_EQ(link_flags, "") << "a slave takes no compiler settings from its master";
  EXPECT_EQ(msg_parse_options("-c_flags \"-O2 -g\" -c_linker 'ld'", nullptr, 0), 1);
  EXPECT_EQ(link_flags, "-O2 -g");
  lib_hooks().link_config = saved;
  // A value no option here supplies, so finding it unchanged proves that 0 and -3 were not stored.
  // The unknown option does not make the parse fail either.
  int threads = -7;
  EXPECT_EQ(msg_parse_options("-threads 0 -bogus x", &threads, 0), 1);
  EXPECT_EQ(threads, -7);
  EXPECT_EQ(msg_parse_options("-threads -3", &threads, 0), 1);
  EXPECT_EQ(threads, -7);
  // The quoted text must be taken as one word, or the parser would meet -g as an option before it
  // reaches -threads.
  EXPECT_EQ(msg_parse_options("-c_flags \"-O2 -g\" -threads 3", &threads, 0), 1);
  EXPECT_EQ(threads, 3);
  EXPECT_EQ(zt_msg_no_of_threads(), 3);
}

TEST_F(TransTest, TheExceptionFilterNamesTheCode) {
  EXPECT_EXIT(msg_exception_filter(0xC0000005u), ::testing::ExitedWithCode(1),
              "interrupted by exception code 0xc0000005 \\(access violation\\)");
  EXPECT_STREQ(msg_exception_name(0x12345678u), "unknown");
}

TEST_F(TransTest, AFaultSignalReachesTheFilter) {
  // The filter reports and ends the process from the signal handler, which
  // a thread checker would count against it.
  const char* saved = std::getenv("TSAN_OPTIONS");
  // Added behind the settings already present. The child is a new run of the binary, so it reads
  // the variable when it starts.
  const std::string options = std::string(saved ? saved : "") + " report_signal_unsafe=0";
  setenv("TSAN_OPTIONS", options.c_str(), 1);
  EXPECT_EXIT(
      {
        msg_install_handlers(0, 0);
        std::raise(SIGFPE);
      },
      ::testing::ExitedWithCode(1), "interrupted by exception code 0xc0000094 \\(integer divide by zero\\)");
  if (saved) setenv("TSAN_OPTIONS", saved, 1);
  else unsetenv("TSAN_OPTIONS");
}
}  // namespace
