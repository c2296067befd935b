// Settings of the host SDK stand-in that the test hooks change.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace host_detail {

/// What the core interface answers.
struct CoreState {
  std::atomic<bool> absent{false};
  std::atomic<int> cancelAfter{0};  ///< the poll that first answers 1; 0: never
  std::atomic<int> polls{0};
  std::atomic<int> state{0};
};
CoreState& core_state();

/// Directories and configuration values, guarded by their mutex.
struct Settings {
  std::mutex mutex;
  std::map<int, std::string> directories;
  std::map<std::string, std::map<std::string, std::string>> config;
};
Settings& settings();

/// ShadeOutput destructions.
extern std::atomic<long> g_shadeOutputReleases;

}  // namespace host_detail
