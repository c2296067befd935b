// Test support: the whole engine library, started once per test program on
// a worker thread as the bridge starts it, with each test body run there.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/support/runtime_fixture.h"

/// Starts the engine on first use: the install functions given to
/// Install, then zt_lib_attach_process, zt_mem_init, zt_mem_error_handler,
/// zt_ntlib_init, lib_init (null, kEngineThreads, 1) and verbosity -1 (the
/// previous verbosity comes back after the start). The library stops when
/// the program exits. Real sleeping is on while a body runs.
class EngineFixture : public ::testing::Test {
 public:
  /// Number of processors the engine is started for (job-thread cap 3).
  static constexpr int kEngineThreads = 4;

  using InstallFn = void (*)();
  /// Sets the install functions; only before the engine starts.
  static void Install(std::initializer_list<InstallFn> functions);

  /// Runs `body` on the engine's worker (thread 0) and waits for it.
  static void RunOnEngine(const std::function<void()>& body);

  /// Lines printed while lib_init ran (at verbosity -1).
  static const std::vector<CapturedMessage>& StartupLines();

 protected:
  void SetUp() override;
};
