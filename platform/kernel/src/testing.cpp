// Bookkeeping behind kernel/testing.h, and the block steps it observes. The
// kernel takes no lock of its own: every call arrives under the library's
// kernel lock.
#include "kernel/testing.h"

#include <map>
#include <string>
#include <vector>

#include "kernel/api.h"
#include "kernel/entity.h"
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
  std::map<std::string, long> calls;
  int interrupted = 0;
  void (*observer)(const char*) = nullptr;
  std::map<unsigned long, const ENTITY*> live;
  long liveAtTerminate = -1;
  std::vector<Board> boards;
  std::vector<kernel_test::ClosedBoard> closed;
  std::vector<double> radii;
  long queryLeaks = 0;
  long scratchClears = 0;
  long mismatches = 0;
  int errorLevels = 0;
};

// The records a test reads back keep their first entries after a reset, so
// that a long run with hooks compiled stays bounded.
constexpr std::size_t kMaxRecords = 4096;

template <class T>
void record(std::vector<T>& records, T const& entry) {
  if (records.size() < kMaxRecords) records.push_back(entry);
}

HookState& hooks() {
  static HookState* state = new HookState;  // never destroyed: used by static destructors
  return *state;
}
#endif
}  // namespace

namespace kernel_detail {
#if KERNEL_TEST_HOOKS
bool injected_failure(const char* function) {
  ++hooks().calls[function];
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

void note_terminate_booleans() { hooks().liveAtTerminate = static_cast<long>(hooks().live.size()); }

unsigned long entity_created(const ENTITY* e) {
  const unsigned long serial = ++g_nextSerial;
  hooks().live.emplace(serial, e);
  return serial;
}

void entity_destroyed(unsigned long serial) { hooks().live.erase(serial); }


void ray_radius_used(double radius) { record(hooks().radii, radius); }
#else
bool injected_failure(const char*) { return false; }
void notify_call(const char*) {}
void note_terminate_booleans() {}
unsigned long entity_created(const ENTITY*) { return ++g_nextSerial; }
void entity_destroyed(unsigned long) {}
void ray_radius_used(double) {}
#endif
}  // namespace kernel_detail

// The block steps the bookkeeping observes. The shipped build's steps do
// nothing, so a block pays no call into the bookkeeping.
#if KERNEL_TEST_HOOKS
void api_bb_begin(logical modifying) { hooks().boards.push_back({modifying != FALSE, g_nextSerial + 1}); }

void api_bb_end(outcome&, logical modifying_block, logical logging_was_off) {
  const bool modifying = modifying_block != FALSE;
  auto& boards = hooks().boards;
  if (boards.empty() || boards.back().modifying != modifying) {
    ++hooks().mismatches;
    return;
  }
  const Board board = boards.back();
  boards.pop_back();
  record(hooks().closed, kernel_test::ClosedBoard{modifying, logging_was_off != FALSE});
  if (!board.modifying) {
    // A leak is a top-level entity (a body, a free edge) made in the block.
    const auto& live = hooks().live;
    for (auto it = live.lower_bound(board.firstSerial); it != live.end(); ++it)
      if (!it->second->owner()) ++hooks().queryLeaks;
  }
}

void ScratchHeap::clear_system_scratch() { ++hooks().scratchClears; }

void error_begin() { ++hooks().errorLevels; }

void error_end() { --hooks().errorLevels; }

int acis_interrupted() { return hooks().interrupted; }
#else
void api_bb_begin(logical) {}
void api_bb_end(outcome&, logical, logical) {}
void ScratchHeap::clear_system_scratch() {}
void error_begin() {}
void error_end() {}
int acis_interrupted() { return 0; }
#endif

#if KERNEL_TEST_HOOKS
namespace kernel_test {
void fail_next(const char* function) { hooks().failures.emplace_back(function); }
void set_interrupted(int value) { hooks().interrupted = value; }
void set_call_observer(void (*observer)(const char*)) { hooks().observer = observer; }
long calls(const char* function) {
  const auto it = hooks().calls.find(function);
  return it == hooks().calls.end() ? 0 : it->second;
}
long live_entities() { return static_cast<long>(hooks().live.size()); }
long live_entities_at_terminate() { return hooks().liveAtTerminate; }
long query_block_leaks() { return hooks().queryLeaks; }
long clear_system_scratch_calls() { return hooks().scratchClears; }
int open_boards() { return static_cast<int>(hooks().boards.size()); }
int open_error_levels() { return hooks().errorLevels; }
long board_mismatches() { return hooks().mismatches; }
std::vector<ClosedBoard> closed_boards() { return hooks().closed; }
std::vector<double> ray_radii() { return hooks().radii; }
void reset() {
  HookState& h = hooks();
  h.failures.clear();
  h.calls.clear();
  h.interrupted = 0;
  h.observer = nullptr;
  h.liveAtTerminate = -1;
  h.closed.clear();
  h.radii.clear();
  h.queryLeaks = 0;
  h.scratchClears = 0;
  h.mismatches = 0;
}
}  // namespace kernel_test
#endif
