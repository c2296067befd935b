// Bookkeeping behind kernel/testing.h. The kernel takes no lock of its own:
// every call arrives under the library's kernel lock.
#include "kernel/testing.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel_hooks.h"

namespace {
unsigned long g_nextSerial = 0;

#if KERNEL_TEST_HOOKS
struct Board {
  bool modifying;
  unsigned long firstSerial;
};

struct HookState {
  std::vector<std::string> failures;
  int interrupted = 0;
  void (*observer)(const char*) = nullptr;
  std::set<unsigned long> live;
  std::vector<Board> boards;
  long queryLeaks = 0;
  long scratchClears = 0;
  long mismatches = 0;
  int errorLevels = 0;
};

HookState& hooks() {
  static HookState* state = new HookState;  // never destroyed: used by static destructors
  return *state;
}
#endif
}  // namespace

namespace kernel_detail {
#if KERNEL_TEST_HOOKS
bool injected_failure(const char* function) {
  auto& f = hooks().failures;
  for (auto it = f.begin(); it != f.end(); ++it) {
    if (*it == function) {
      f.erase(it);
      return true;
    }
  }
  return false;
}

void notify_call(const char* call) {
  if (hooks().observer) hooks().observer(call);
}

int interrupted_value() { return hooks().interrupted; }

unsigned long entity_created() {
  const unsigned long serial = ++g_nextSerial;
  hooks().live.insert(serial);
  return serial;
}

void entity_destroyed(unsigned long serial) { hooks().live.erase(serial); }

void board_opened(bool modifying) { hooks().boards.push_back({modifying, g_nextSerial + 1}); }

void board_closed(bool modifying) {
  auto& boards = hooks().boards;
  if (boards.empty() || boards.back().modifying != modifying) {
    ++hooks().mismatches;
    return;
  }
  const Board board = boards.back();
  boards.pop_back();
  if (!board.modifying) {
    const auto& live = hooks().live;
    for (auto it = live.lower_bound(board.firstSerial); it != live.end(); ++it) ++hooks().queryLeaks;
  }
}

void scratch_cleared() { ++hooks().scratchClears; }

void error_level(int delta) { hooks().errorLevels += delta; }
#else
bool injected_failure(const char*) { return false; }
void notify_call(const char*) {}
int interrupted_value() { return 0; }
unsigned long entity_created() { return ++g_nextSerial; }
void entity_destroyed(unsigned long) {}
void board_opened(bool) {}
void board_closed(bool) {}
void scratch_cleared() {}
void error_level(int) {}
#endif
}  // namespace kernel_detail

#if KERNEL_TEST_HOOKS
namespace kernel_test {
void fail_next(const char* function) { hooks().failures.emplace_back(function); }
void set_interrupted(int value) { hooks().interrupted = value; }
void set_call_observer(void (*observer)(const char*)) { hooks().observer = observer; }
long live_entities() { return static_cast<long>(hooks().live.size()); }
long query_block_leaks() { return hooks().queryLeaks; }
long clear_system_scratch_calls() { return hooks().scratchClears; }
int open_boards() { return static_cast<int>(hooks().boards.size()); }
int open_error_levels() { return hooks().errorLevels; }
long board_mismatches() { return hooks().mismatches; }
void reset() {
  HookState& h = hooks();
  h.failures.clear();
  h.interrupted = 0;
  h.observer = nullptr;
  h.queryLeaks = 0;
  h.scratchClears = 0;
  h.mismatches = 0;
}
}  // namespace kernel_test
#endif
