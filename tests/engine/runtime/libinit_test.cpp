/*
 * Checks the engine's start-up and shutdown from outside, through the messages they print and the
 * answers they leave behind. Captured start-up lines are filtered down to a list of banners and
 * compared by position, and some calls run on the engine through RunOnEngine. The shutdown test
 * works in a child process, because it ends the library for good. There a global handler gathers
 * the last messages, which the child prints to stderr for the parent to match.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "runtime/libinit.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"

namespace {
using LibInitTest = EngineFixture;

TEST_F(LibInitTest, StartUpPrintsTheBannersInTableOrder) {
  std::vector<std::string> banners;
  bool after_platform = false;
  for (const CapturedMessage& m : StartupLines()) {
    // Up to the "compiled on: " line, debug lines only serve to find that marker; after it, a line
    // counts as a banner only if it contains a tab.
    if (m.level != MSG_DEBUG || (after_platform && m.text.find('\t') == std::string::npos)) continue;
    if (after_platform && banners.size() < 28) banners.push_back(m.text);
    // Set after the push, so the marker line itself is not collected.
    after_platform |= m.text.rfind("compiled on: ", 0) == 0;
  }
  ASSERT_EQ(banners.size(), 28u);
  EXPECT_EQ(banners.front(), "db:\tversion 1.6");
  EXPECT_EQ(banners[17], "par:\tversion 3.0");
  EXPECT_EQ(banners[20], "job:\tversion 1.1");
  EXPECT_EQ(banners[26], "rchw \tdummyversion 1.0") << "the bannerless row printed nothing";
  EXPECT_EQ(banners.back(), "rsurf:\tdummy version 1.0");
}

TEST_F(LibInitTest, EverySubverbosityIsTheDefaultAfterStartUp) {
  // Module 0 is left out; the loop starts at 1.
  for (int module = 1; module < MOD_COUNT; ++module) EXPECT_EQ(zt_get_subverbosity(module), 0x107Fu) << module;
}

TEST_F(LibInitTest, AbsentModulesAnswerAsStubs) {
  RunOnEngine([] {
    MessageCapture capture;
    EXPECT_EQ(zt_rc_run(), 0);
    ASSERT_EQ(capture.at(MSG_ERROR).size(), 1u);
    EXPECT_EQ(capture.at(MSG_ERROR)[0].text, "rendering is not supported");
    EXPECT_EQ(zt_choose_scatter_type(), 8);
    EXPECT_EQ(VjCheckInterrupt(), 0);
    // Nonzero values beforehand show that the stub writes the result instead of leaving it.
    float result[4] = {1, 2, 3, 4};
    EXPECT_EQ(zt_compute_irradiance(result), 0);
    EXPECT_EQ(result[3], 0.0f);
  });
}

TEST_F(LibInitTest, CompiledOnNamesTheBuildPlatform) {
  const std::string text = lib_compiled_on();
  EXPECT_EQ(text.rfind("Linux, ", 0), 0u) << text;
  EXPECT_NE(text.find(std::to_string(sizeof(void*) * 8) + "bit"), std::string::npos) << text;
}

// The shutdown's last lines are the run timer's; no thread but thread 0 is left.
std::mutex shutdown_mutex;
std::vector<std::string> shutdown_lines;
// Takes the lock because messages may come from several threads.
int collect(int, const char*, const char* text, int) {
  std::lock_guard<std::mutex> hold(shutdown_mutex);
  shutdown_lines.push_back(text);
  return 0;
}

TEST_F(LibInitTest, ShutdownEndsWithTheRunTimerAndLeavesNoEngineThread) {
  EXPECT_EXIT(
      {
        RunOnEngine([] {
          // A limit of 2^40 is in force, so the count of 0 below shows that shutdown prints no
          // limit line even then.
          mem_set_heap_limit(std::size_t{1} << 40);
          zt_set_verbosity(-1);
          zt_errorhandler(collect);
          lib_exit();
          int limit_lines = 0;
          for (const std::string& line : shutdown_lines) limit_lines += line.find("heap size limit") != std::string::npos;
          const std::size_t n = shutdown_lines.size();
          std::fprintf(stderr, "limit lines %d\n%s\n%s\nthreads %d network %d\n", limit_lines,
                       n >= 2 ? shutdown_lines[n - 2].c_str() : "", n >= 1 ? shutdown_lines[n - 1].c_str() : "",
                       ntlib_thread_count(), msg_net_thread_running());
          // Ends the child at once without exit handlers or static destructors, so nothing runs
          // after the state just printed.
          std::_Exit(0);
        });
      },
      ::testing::ExitedWithCode(0),
      "limit lines 0\nwallclock [^\n]*total\nallocated [0-9]+ MB, max resident [0-9]+ MB\nthreads 1 network 0");
}
}  // namespace
