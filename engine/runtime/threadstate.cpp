/*
 * Keeps one ThreadState record per thread in a single thread-local slot and hangs the modules'
 * per-thread context areas off it. lib_tls_init has to make the slot before a state can be set.
 * ModuleScope then pushes and pops module numbers on the calling thread's own stack, so that part
 * needs no lock. Context areas are made on first request from a process-wide registry of sizes and
 * callbacks, and are freed in sweeps when the thread's state ends. Pin counters of ended threads
 * are summed into totals shared under pin_mutex.
 */
#include "runtime/threadstate.h"

#include <cassert>
#include <cstring>
#include <mutex>

#include "os/thread.h"
#include "runtime/mem.h"
#include "runtime/msg.h"

namespace {
// Indexed by ModuleId, so the order must match the enum exactly: MOD_GAPZT is 9, and entry 9 is
// "GAPZT". A module added to one must be added at the same place in the other.
const char* const kModuleTags[MOD_COUNT] = {
    "NULL",  "MSG",   "PAR",   "MEM",   "DB",    "PHEN",  "RCRM",    "SCENE", "RC",    "GAPZT", "IMG",
    "ECHO",  "ZT",    "RCLM",  "SBS",   "RCH",   "IMATTER", "GEOSI", "TEST",  "LINK",  "P2SD",  "DISP",
    "LPROF", "JOB",   "MAIN",  "GEOZT", "EXR",   "TRANS", "INVENTOR", "LIB",  "API",   "SPDL",  "PHCR",
    "RCB",   "RCC",   "RCI",   "RCGI",  "RCHW",  "SIMP",  "SURF",  "CAPI",  "GAPAD", "GAPCU", "GAPDI",
    "GAPIS", "GAPPO", "GAPFA", "GAPTE", "GEOCO", "GEOEV", "GEOMO", "GEOST", "GEOTE", "JPG",   "RCFG"};

struct ContextRegistration {
  ContextCreateFn create;
  ContextDeleteFn destroy;
  std::size_t size;
};

OsTlsKey state_slot;
ContextRegistration context_registry[MOD_COUNT];
std::mutex pin_mutex;
std::uint32_t pin_totals[kPinCounterCount];

// Frees every area of `table` once; result: whether any area was freed.
bool sweep_context_areas(void** table) {
  bool freed_any = false;
  for (int module = 1; module < MOD_COUNT; ++module) {
    void* area = table[module];
    if (area == nullptr) continue;
    // The slot is cleared before the callback runs, so a callback that asks for this module's area
    // gets a new one, not the block about to be released.
    table[module] = nullptr;
    if (context_registry[module].destroy) context_registry[module].destroy(area);
    mem_raw_release(__FILE__, __LINE__, area);
    freed_any = true;
  }
  return freed_any;
}
}  // namespace

const char* lib_module_tag(int module) { return module >= 0 && module < MOD_COUNT ? kModuleTags[module] : ""; }

int lib_tls_init() {
  if (state_slot.valid) return 1;
  return os_tls_create(&state_slot);
}

void lib_tls_exit() { os_tls_delete(&state_slot); }

ThreadState* lib_thread_state_create() {
  auto* state = static_cast<ThreadState*>(mem_raw_allocate(__FILE__, __LINE__, sizeof(ThreadState)));
  // Depth is the index of the top entry, not a count. Starting at 1 with two MSG entries gives
  // lib_caller_module an entry below the top even before the first ModuleScope.
  state->module_depth = 1;
  state->module_stack[0] = MOD_MSG;
  state->module_stack[1] = MOD_MSG;
  return state;
}

int lib_thread_state_set(ThreadState* state) { return os_tls_set(&state_slot, state); }

void lib_thread_state_free(ThreadState* state) {
  if (state == nullptr) return;
  if (state == trans_thread_state()) {
    // The areas go while the slot still holds this state, because trans_free_context_areas finds
    // them through the slot. The slot is cleared next, so it does not point at the released
    // record.
    trans_free_context_areas(nullptr);
    lib_thread_state_set(nullptr);
  }
  {
    std::lock_guard<std::mutex> hold(pin_mutex);
    for (std::size_t i = 0; i < kPinCounterCount; ++i) pin_totals[i] += state->pin_counters[i];
  }
  mem_raw_release(__FILE__, __LINE__, state);
}

void lib_pin_totals(std::uint32_t* totals) {
  std::lock_guard<std::mutex> hold(pin_mutex);
  std::memcpy(totals, pin_totals, sizeof pin_totals);
}

ThreadState* trans_thread_state() { return static_cast<ThreadState*>(os_tls_get(&state_slot)); }

int lib_current_module() {
  ThreadState* state = trans_thread_state();
  return state != nullptr ? static_cast<int>(state->module_stack[state->module_depth]) : static_cast<int>(MOD_NULL);
}

int lib_caller_module() {
  ThreadState* state = trans_thread_state();
  return state != nullptr && state->module_depth > 0 ? static_cast<int>(state->module_stack[state->module_depth - 1]) : static_cast<int>(MOD_NULL);
}

ModuleScope::ModuleScope(ModuleId module) : state_(trans_thread_state()) {
  if (state_ == nullptr) return;
  assert(state_->module_depth + 1 < kModuleStackSize && "module stack overflow");
  state_->module_stack[++state_->module_depth] = static_cast<std::uint8_t>(module);
}

ModuleScope::~ModuleScope() {
  // Pops through the pointer taken at construction: a guard built on a thread without state does
  // nothing here, even if a state was attached meanwhile. The state must outlive its guards.
  if (state_ != nullptr) --state_->module_depth;
}

void trans_register_context_area(int module, ContextCreateFn create, ContextDeleteFn destroy, std::size_t size) {
  assert(module > 0 && module < MOD_COUNT);
  ContextRegistration& entry = context_registry[module];
  if (create) entry.create = create;
  if (destroy) entry.destroy = destroy;
  entry.size = size;
}

void* trans_get_context_area(int module) {
  assert(module > 0 && module < MOD_COUNT);
  ThreadState* state = trans_thread_state();
  if (state == nullptr) return nullptr;
  if (state->context_table != nullptr && state->context_table[module] != nullptr) return state->context_table[module];
  const ContextRegistration& entry = context_registry[module];
  if (entry.size == 0) return nullptr;
  if (state->context_table == nullptr)
    state->context_table = static_cast<void**>(mem_raw_allocate(__FILE__, __LINE__, MOD_COUNT * sizeof(void*)));
  void* area = mem_raw_allocate(__FILE__, __LINE__, entry.size);
  // Stored before the create callback runs, so a callback that asks for its own area gets this
  // block instead of starting another creation.
  state->context_table[module] = area;
  if (entry.create) entry.create(area);
  return area;
}

void trans_free_context_areas(void** table) {
  ThreadState* state = trans_thread_state();
  if (state == nullptr) return;
  if (void** old = state->context_table) {
    // A delete callback may make areas again; they go in a later sweep.
    for (int sweep = 0; sweep < MOD_COUNT && sweep_context_areas(old); ++sweep) {
    }
    // The table stays installed during the sweeps because delete callbacks look areas up through
    // it. Cleared earlier, such a lookup would build a second table that the last assignment
    // overwrites.
    state->context_table = nullptr;
    mem_raw_release(__FILE__, __LINE__, old);
  }
  state->context_table = table;
}

void** trans_detach_context_areas() {
  ThreadState* state = trans_thread_state();
  if (state == nullptr || state->context_table == nullptr) return nullptr;
  if (auto* stats = static_cast<MemStats*>(state->context_table[MOD_MEM])) mem_stats_merge(stats);
  void** table = state->context_table;
  state->context_table = nullptr;
  return table;
}

void trans_list_context_areas() {
  ModuleScope scope(MOD_TRANS);
  for (int module = 1; module < MOD_COUNT; ++module)
    if (context_registry[module].size != 0)
      zt_debug("module %s registered for %d byte context area", kModuleTags[module],
               static_cast<int>(context_registry[module].size));
}

void lib_register_context_area() { trans_register_context_area(MOD_LIB, nullptr, nullptr, sizeof(LibContext)); }
