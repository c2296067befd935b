/*
 * Keeps an atomic use count beside kernel start and stop, neither of which depends on it; these
 * four calls notify the observer before acting.
 */
#include "hvx/hvx.h"

#include <atomic>

#include "kernel/api.h"

namespace {
std::atomic<int> g_references{0};
std::atomic<void (*)(const char*)> g_observer{nullptr};

void notify(const char* call) {
  // A single load keeps the tested pointer and the called one the same.
  if (auto* observer = g_observer.load()) observer(call);
}
}  // namespace

int HvxHostAddReference() {
  notify("HvxHostAddReference");
  return ++g_references;
}

int HvxHostRemoveReference() {
  notify("HvxHostRemoveReference");
  int count = g_references.load();
  // A failed exchange reloads count, so the loop retries or stops at 0.
  while (count > 0 && !g_references.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

int HvxHostAcisStart() {
  notify("HvxHostAcisStart");
  return kernel_start() ? 1 : 0;
}

void HvxHostAcisStop() {
  notify("HvxHostAcisStop");
  kernel_stop();
}

int hvx_reference_count() { return g_references.load(); }

void hvx_set_call_observer(void (*observer)(const char*)) { g_observer = observer; }
