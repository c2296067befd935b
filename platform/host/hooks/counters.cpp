/*
 * Lets tests read the host layer's counters and script its answers. The setters write the shared
 * core state and settings that the host layer keeps, with the directory and configuration maps
 * changed under the settings mutex. The scripted view and material count their own calls.
 */
#include "../src/host_state.h"
#include "../src/live_counters.h"
#include "host/host_test_hooks.h"
#include "host/shade.h"

namespace host_test {
using host_detail::core_state;
using host_detail::settings;

long live_heap_blocks() { return host_detail::g_liveHeapBlocks.load(); }
long live_table_blocks() { return host_detail::g_liveTableBlocks.load(); }
long shade_output_releases() { return host_detail::g_shadeOutputReleases.load(); }

void set_core_interface_absent(bool absent) { core_state().absent = absent; }

void cancel_after_polls(int k) {
  core_state().cancelAfter = k;
  core_state().polls = 0;
}

int cancel_polls() { return core_state().polls.load(); }

void set_state_query(int value) { core_state().state = value; }

void set_directory(int id, const char* path) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  if (path)
    s.directories[id] = path;
  else
    s.directories.erase(id);
}

void set_config(const char* section, const char* key, const char* value) {
  if (!section || !key) return;
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  if (value)
    s.config[section][key] = value;
  else
    s.config[section].erase(key);
}

// Clears both maps directly under one lock, taken after the setters, which do not need it.
void reset_all() {
  set_core_interface_absent(false);
  cancel_after_polls(0);
  set_state_query(0);
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.directories.clear();
  s.config.clear();
}

int ScriptedView::abort_requested() const {
  // Keeps this call's own count, so concurrent polls compare distinct numbers. With abortAfter_ 3,
  // polls 1 and 2 answer 0, later ones 1.
  const int poll = ++polls_;
  return abortAfter_ > 0 && poll >= abortAfter_ ? 1 : 0;
}

float ScriptedMtl::displacement(ShadeContext& context) const {
  ++evaluations_;
  lastSub_ = context.sub_material;
  return value_;
}
}  // namespace host_test
