/*
 * Keeps a fixed table of thread slots, starts engine threads on them and frees slot and state when
 * a thread ends. A starter claims a slot, records the stack size and creates the system thread,
 * which copies its slot, installs its state, runs the body and releases itself. Threads made
 * elsewhere can attach to a slot, and a running thread can give up its slot yet keep its state.
 * The rest works out stack sizes, remaining stack and whether processors share a core, which
 * decides if new stacks are staggered.
 */
#include "runtime/ntlib.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/thread.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/random.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
// A null `state` marks the slot as free. Attached threads have a state but a null `body`.
struct ThreadSlot {
  ThreadState* state;
  NtlibThreadFn body;
  void* argument;
  std::size_t stack_size;  // what the system thread was created with
};

constexpr std::size_t kDefaultStackSize = 2097152;
// Room for the padding of run_with_padding, which stays below 65536 bytes while the random value
// is below 1.
constexpr std::size_t kHyperthreadingExtra = 65536;

// The start lock is taken before the table lock where both are needed.
std::mutex start_mutex;
std::mutex table_mutex;
ThreadSlot slots[kNtlibThreadSlots];
// Each started thread reads this for itself in thread_entry, so set it before starting the threads
// it should apply to.
int thread_priority;
std::once_flag socket_once;

void fill_state(ThreadState* state, int slot) {
  state->thread_number = slot;
  state->host_number = msg_my_host();
}

// Takes the lowest free slot, or gives -1 when the table is full. Search and claim share one lock,
// so two callers cannot get the same slot.
int take_slot(NtlibThreadFn body, void* argument) {
  std::lock_guard<std::mutex> hold(table_mutex);
  for (int slot = 0; slot < kNtlibThreadSlots; ++slot) {
    if (slots[slot].state != nullptr) continue;
    ThreadState* state = lib_thread_state_create();
    fill_state(state, slot);
    slots[slot] = {state, body, argument, 0};
    return slot;
  }
  return -1;
}

// Frees a slot and its state when `state` is the slot's (not yet unlisted).
void release_slot(int slot, ThreadState* state) {
  {
    std::lock_guard<std::mutex> start(start_mutex);
    std::lock_guard<std::mutex> hold(table_mutex);
    // After ntlib_thread_unlist the slot may belong to another thread; comparing states keeps that
    // entry intact. The state itself is freed either way.
    if (slot >= 0 && slot < kNtlibThreadSlots && slots[slot].state == state) slots[slot] = {};
  }
  lib_thread_state_free(state);
}

void install_state(ThreadState* state, int slot) {
  if (lib_thread_state_set(state) == 0) zt_nfatal(106, "cannot initialise tls for thread %d: %s", slot, zt_strerror());
  if (slot != 0) ntlib_socket_nonoverlapped();
  trans_set_thread_areas();
}

void run_with_padding(const ThreadSlot& slot) {
  // Staggering the stacks of threads of one package keeps their hot frames
  // from sharing cache sets (hyper-threading siblings share the caches).
  const std::size_t padding = (static_cast<std::size_t>(zt_random() * 512.0f) * 128 + 15) & ~std::size_t{15};
  // The block lives until this function returns, so the body must be called from here to run below
  // it. A random value of 0.5 gives 256 * 128 = 32768 bytes.
  void* block = __builtin_alloca(padding);
  std::memset(block, 0, padding);
  zt_debug("thread padding address %p size %i", block, static_cast<int>(padding));
  slot.body(slot.argument);
}

void thread_entry(void* raw) {
  const int number = static_cast<int>(reinterpret_cast<std::intptr_t>(raw));
  { std::lock_guard<std::mutex> start(start_mutex); }
  // Working on a copy lets the body run without holding the table lock.
  ThreadSlot slot;
  {
    std::lock_guard<std::mutex> hold(table_mutex);
    slot = slots[number];
  }
  install_state(slot.state, number);
  if (os_thread_set_priority(thread_priority) == 0) zt_nerror(106, "cannot set priority for thread %d", number);
  // The address of this local stands for the top of the stack; ntlib_stack_remaining subtracts the
  // stack size from it.
  int frame_marker = 0;
  slot.state->stack_base = &frame_marker;
  slot.state->stack_size = static_cast<std::int64_t>(slot.stack_size);
  {
    ModuleScope scope(MOD_MSG);
    zt_debug("thread %d running", number);
    if (ntlib_hyperthreading() != 0) {
      run_with_padding(slot);
    } else {
      slot.body(slot.argument);
    }
    zt_debug("thread %d finished", number);
  }
  // Must come after the block above, so that the module scope is closed before the thread state is
  // freed.
  ntlib_thread_free_self();
}
}  // namespace

int ntlib_thread_alloc(NtlibThreadFn body, void* argument) {
  const int slot = take_slot(body, argument);
  if (slot < 0) zt_nerror(100, "too many threads");
  return slot;
}

void ntlib_set_start_priority(int priority) { thread_priority = priority; }

int ntlib_thread_attach() {
  const int slot = ntlib_thread_alloc(nullptr, nullptr);
  if (slot < 0) {
    zt_nerror(103, "cannot allocate thread");
    return -1;
  }
  ThreadState* state;
  {
    std::lock_guard<std::mutex> hold(table_mutex);
    state = slots[slot].state;
  }
  install_state(state, slot);
  trans_detach_context_areas();
  return slot;
}

int msg_thread_start(NtlibThreadFn body, void* argument) {
  ModuleScope scope(MOD_MSG);
  const int slot = ntlib_thread_alloc(body, argument);
  if (slot < 0) {
    zt_nerror(101, "cannot allocate thread");
    return -1;
  }
  std::size_t stack = ntlib_stack_size();
  if (ntlib_hyperthreading() != 0) stack += kHyperthreadingExtra;
  // Held across the thread's creation: thread_entry first passes through this lock, so the new
  // thread reads its slot only after the starter has let go.
  std::unique_lock<std::mutex> start(start_mutex);
  {
    std::lock_guard<std::mutex> hold(table_mutex);
    slots[slot].stack_size = stack;
  }
  if (os_thread_start(thread_entry, reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)), stack) == 0) {
    // release_slot takes the start lock again, and a std::mutex must not be locked twice by one
    // thread.
    start.unlock();
    zt_nerror(105, "cannot start thread %d: %s", slot, zt_strerror());
    ntlib_thread_release(slot);
    return -1;
  }
  return slot;
}

// The table lock is dropped before release_slot, which needs the start lock first.
void ntlib_thread_release(int slot) {
  if (slot < 0 || slot >= kNtlibThreadSlots) return;
  ThreadState* state;
  {
    std::lock_guard<std::mutex> hold(table_mutex);
    state = slots[slot].state;
  }
  if (state != nullptr) release_slot(slot, state);
}

void ntlib_thread_free_self() {
  ThreadState* state = trans_thread_state();
  if (state == nullptr) return;
  trans_free_context_areas(nullptr);
  release_slot(state->thread_number, state);
}

// Gives the slot back while the thread runs on with its state. ntlib_thread_free_self still frees
// that state later, and the thread no longer counts in ntlib_thread_count.
void ntlib_thread_unlist() {
  ThreadState* state = trans_thread_state();
  assert(state != nullptr);
  std::lock_guard<std::mutex> hold(table_mutex);
  const int slot = state->thread_number;
  if (slot >= 0 && slot < kNtlibThreadSlots && slots[slot].state == state) slots[slot] = {};
  state->thread_number = kNtlibNetworkThread;
}

int ntlib_thread_count() {
  std::lock_guard<std::mutex> hold(table_mutex);
  int count = 0;
  for (const ThreadSlot& slot : slots) count += slot.state != nullptr;
  return count;
}

// ZT_STACKSIZE is in kilobytes: 512 gives 524288 bytes. Unset, empty, non-numeric, zero or
// negative values give the default.
std::size_t ntlib_stack_size() {
  const char* text = std::getenv("ZT_STACKSIZE");
  if (text != nullptr && *text != '\0') {
    const int kilobytes = std::atoi(text);
    if (kilobytes > 0) return static_cast<std::size_t>(kilobytes) * 1024;
  }
  return kDefaultStackSize;
}

// With a base of 0x200000, a size of 0x100000 and a marker at 0x180000, 0x80000 bytes are left.
// Zero also means that the bounds could not be found.
std::size_t ntlib_stack_remaining() {
  // The stack grows downward: what is left lies between here and its low end.
  const char marker = 0;
  const auto here = reinterpret_cast<std::uintptr_t>(&marker);
  const ThreadState* state = trans_thread_state();
  std::uintptr_t low = 0;
  if (state != nullptr && state->stack_base != nullptr && state->stack_size > 0) {
    low = reinterpret_cast<std::uintptr_t>(state->stack_base) - static_cast<std::uintptr_t>(state->stack_size);
  } else {
    void* bottom = nullptr;
    std::size_t size = 0;
    if (os_thread_stack_bounds(&bottom, &size) == 0) return 0;
    low = reinterpret_cast<std::uintptr_t>(bottom);
  }
  return here > low ? here - low : 0;
}

int zt_msg_no_of_cpus() { return os_processor_count(); }

// Returns the extra logical processors per package after the adjustments below, 0 for none, or -1
// when the processor count is unavailable.
int ntlib_hyperthreading_probe(const NtlibCpuSource& source) {
  unsigned regs[4];
  source.cpuid(0, regs);
  char vendor[13];
  std::memcpy(vendor, &regs[1], 4);
  std::memcpy(vendor + 4, &regs[3], 4);
  std::memcpy(vendor + 8, &regs[2], 4);
  vendor[12] = '\0';
  const bool amd = std::strcmp(vendor, "AuthenticAMD") == 0;
  const bool intel = std::strcmp(vendor, "GenuineIntel") == 0;
  source.cpuid(1, regs);
  if ((regs[3] & (1u << 28)) == 0) return 0;
  const int processors = source.processor_count();
  if (processors <= 0) return -1;
  // The system's mask is every processor; a restricted thread cannot tell.
  const std::uint64_t system_mask = processors >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << processors) - 1;
  std::uint64_t process_mask = 0;
  if (source.get_affinity(&process_mask) == 0 || process_mask != system_mask) return 0;
  unsigned count = 0;
  bool odd_apic = false;
  for (int cpu = 0; cpu < 32; ++cpu) {
    const std::uint64_t bit = std::uint64_t{1} << cpu;
    if ((process_mask & bit) == 0) continue;
    // cpuid describes the processor it runs on, so the thread is moved to each one in turn.
    source.set_affinity(bit);
    os_thread_yield();
    source.cpuid(1, regs);
    count = (regs[1] >> 16) & 0xFF;
    if (regs[1] & (1u << 24)) odd_apic = true;
    // Without an odd APIC id so far, the siblings count as switched off. For ids 0 and 1 with a
    // count of 2, the first pass gives 1, the second keeps 2, and the result is 1.
    if (count > 1 && !odd_apic) count /= 2;
  }
  // Undoes the pinning; otherwise the caller would stay on the last processor visited.
  source.set_affinity(process_mask);
  if (amd && count >= 4) count = 2;
  if (intel && count >= 8) count /= 2;
  return count > 0 ? static_cast<int>(count) - 1 : 0;
}

int ntlib_hyperthreading() {
  static std::mutex probe_mutex;
  static int cached = -1;
  std::lock_guard<std::mutex> hold(probe_mutex);
  if (cached >= 0) return cached;
  const NtlibCpuSource machine{os_cpuid, os_processor_count, os_thread_affinity, os_set_thread_affinity};
  const int result = ntlib_hyperthreading_probe(machine);
  // A failed probe is not cached, so the next call tries again.
  if (result < 0) return 0;
  cached = result;
  return cached;
}

int zt_ntlib_init() {
  ntlib_socket_startup();
  return 1;
}

void ntlib_socket_startup() {
  std::call_once(socket_once, [] { zt_debug("WIN_NT: initialising Windows Sockets API"); });
}

void ntlib_socket_nonoverlapped() { zt_debug("WIN_NT: setting thread to non-overlapped socket operation"); }
void ntlib_socket_overlapped() { zt_debug("WIN_NT: setting thread to overlapped socket operation"); }
void ntlib_socket_restore() { zt_debug("WIN_NT: setting thread to default socket operation"); }
