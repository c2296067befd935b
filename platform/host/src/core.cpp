/*
 * Answers the host's core, path and configuration queries from two function-local statics, one
 * holding atomics and one holding maps behind a mutex. A configuration read goes through lookup,
 * which searches the section that the same thread chose with setSection, so a thread sets its
 * section before asking for keys.
 */
#include "host/core.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host_state.h"

namespace host_detail {
CoreState& core_state() {
  static CoreState state;
  return state;
}

Settings& settings() {
  static Settings s;
  return s;
}
}  // namespace host_detail

using host_detail::core_state;
using host_detail::settings;

namespace {
thread_local std::string t_section;

// The value of key in this thread's section; false when there is none.
bool lookup(const char* key, std::string& value) {
  if (!key) return false;
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  const auto section = s.config.find(t_section);
  if (section == s.config.end()) return false;
  const auto entry = section->second.find(key);
  if (entry == section->second.end()) return false;
  // Copied while the lock is held, so the caller's text stays valid when the map changes later.
  value = entry->second;
  return true;
}
}  // namespace

int Interface::cancel_requested() {
  // Every call counts as a poll, even with no limit set. With cancelAfter 3, polls 1 and 2 answer
  // 0, and poll 3 and those after it answer 1.
  const int after = core_state().cancelAfter.load();
  const int poll = ++core_state().polls;
  return after > 0 && poll >= after ? 1 : 0;
}

int Interface::state_query() { return core_state().state.load(); }

Interface* GetCOREInterface() {
  static Interface core;
  return core_state().absent.load() ? nullptr : &core;
}

IPathConfigMgr* IPathConfigMgr::GetPathConfigMgr() {
  static IPathConfigMgr manager;
  return &manager;
}

CStr IPathConfigMgr::directory(int id) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  const auto entry = s.directories.find(id);
  return entry == s.directories.end() ? CStr() : CStr(entry->second.c_str());
}

void ConfigManager::setSection(const char* section) { t_section = section ? section : ""; }

int ConfigManager::keyExists(const char* key, int) {
  std::string value;
  return lookup(key, value) ? 1 : 0;
}

int ConfigManager::getInt(const char* key, int* value, int) {
  std::string text;
  // strtol would skip leading blanks; a whole int starts with its sign or digit.
  if (!value || !lookup(key, text) || text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return 0;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // "12x" stops at the x and is refused, leaving *value untouched. The int limits are tested apart
  // from ERANGE because long may be wider than int.
  if (*end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return 0;
  *value = static_cast<int>(parsed);
  return 1;
}

ConfigManager* getCfgMgr() {
  static ConfigManager manager;
  return &manager;
}
