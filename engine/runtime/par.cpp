#include "runtime/par.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "os/time.h"
#include "runtime/libhooks.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
// The PAR transaction area. Status and poll second are read and written
// without a lock: a stale value only delays an abort by one poll.
struct ParArea {
  std::atomic<std::uint32_t> status;
  std::atomic<ParAbortCallback> callback;
};
static_assert(sizeof(ParArea) <= 16);

constexpr int kPostedCalls = 64;

std::atomic<ParAbortCallback> global_callback{nullptr};
std::atomic<std::int64_t> last_poll{-1};

// Calls posted to the network thread stay here; the message carries only
// the entry number, so no address ever comes from a socket.
struct PostedCall {
  void (*call)(void*);
  void* argument;
};
std::mutex posted_mutex;
PostedCall posted[kPostedCalls];

ParArea* par_area() {
  const ThreadState* ts = trans_thread_state();
  if (ts == nullptr || ts->transaction_areas == nullptr) return nullptr;
  return static_cast<ParArea*>(ts->transaction_areas[MOD_PAR]);
}

int transaction_number() {
  const ThreadState* ts = trans_thread_state();
  return ts != nullptr ? ts->transaction_number : 0;
}

// Sends the change to every other connected host (the master's loopback
// is its own host and gets none).
int broadcast(int change) {
  const std::int32_t message[2] = {transaction_number(), change};
  zt_debug("broadcasting abort status %d for transaction %d", change, message[0]);
  int ok = msg_initialised();
  for (int host = 1; host < kMsgHostCount && ok; ++host)
    if (msg_host(host) != nullptr && msg_host_connected(host)) ok = msg_send_abort(host, message, sizeof message);
  if (ok) return 1;
  zt_nerror(5, "can't broadcast abort status message");
  return 0;
}

void broadcast_hook(int status) {
  if (msg_my_host() == 0) broadcast(status);
}

void apply_answer(ParAbortCallback callback) {
  if (callback != nullptr) zt_par_abort(callback() != 0 ? 1 : -2);
}

int par_handler(int kind, void* payload, int length, int) {
  if (kind != 0 || length != static_cast<int>(sizeof(std::int32_t))) return 0;
  std::int32_t entry;
  std::memcpy(&entry, payload, sizeof entry);
  PostedCall run{};
  {
    std::lock_guard<std::mutex> hold(posted_mutex);
    if (entry < 0 || entry >= kPostedCalls || posted[entry].call == nullptr) return 0;
    run = posted[entry];
    posted[entry] = {};
  }
  run.call(run.argument);
  return 1;
}
}  // namespace

void zt_par_abort(int change) {
  ModuleScope scope(MOD_PAR);
  ParArea* area = par_area();
  const std::uint32_t old = area != nullptr && change != 4 ? area->status.load(std::memory_order_relaxed) : 0;
  std::uint32_t now = 0;
  if (change > 0) now = old | static_cast<std::uint32_t>(change);
  else if (change < 0) now = old & static_cast<std::uint32_t>(change);
  if (change == 4) now = 4;
  else if (now == old) return;
  if (area != nullptr && change != 4) area->status.store(now, std::memory_order_relaxed);
  if (msg_my_host() == 0) broadcast(change == 4 ? 4 : static_cast<int>(now));
}

void zt_par_register_abortcallback(ParAbortCallback callback) {
  ParArea* area = par_area();
  if (transaction_number() != 0 && area != nullptr) area->callback.store(callback);
  else global_callback.store(callback);
}

int zt_par_aborted() {
  ParArea* area = par_area();
  if (area == nullptr) return 0;
  if (area->status.load(std::memory_order_relaxed) == 0) {
    const ParAbortCallback global = global_callback.load();
    const ParAbortCallback own = area->callback.load();
    if (global != nullptr || own != nullptr) {
      const std::int64_t second = os_wall_seconds();
      std::int64_t seen = last_poll.load(std::memory_order_relaxed);
      if (seen != second && last_poll.compare_exchange_strong(seen, second, std::memory_order_relaxed)) {
        apply_answer(global);
        apply_answer(own);
      }
    }
  }
  return static_cast<int>(area->status.load(std::memory_order_relaxed));
}

int par_init(int no_handlers) {
  ModuleScope scope(MOD_PAR);
  const int started = msg_init(no_handlers);
  trans_register_transaction_area(MOD_PAR, nullptr, nullptr, 16);
  msg_register_handler(MOD_PAR, par_handler);
  lib_hooks().abort_broadcast = broadcast_hook;
  if (msg_is_slave() || started == 0) return 0;
  if (msg_net_thread_start() == 0) return 0;
  msg_register_host_callback(MOD_PAR, msg_host_seen);
  return 1;
}

void par_exit() {
  ModuleScope scope(MOD_PAR);
  if (msg_my_host() == 0 && msg_initialised()) broadcast(4);
  lib_hooks().abort_broadcast = nullptr;
  msg_net_thread_stop();
  msg_register_handler(MOD_PAR, nullptr);
  msg_register_host_callback(MOD_PAR, nullptr);
  if (msg_exit() == 0) zt_nwarning(4, "zt_msg_exit failed");
}

const char* par_version() { return "par:\tversion 3.0"; }

int par_post_call(void (*call)(void*), void* argument) {
  std::int32_t entry = -1;
  {
    std::lock_guard<std::mutex> hold(posted_mutex);
    for (int i = 0; i < kPostedCalls && entry < 0; ++i)
      if (posted[i].call == nullptr) {
        posted[i] = {call, argument};
        entry = i;
      }
  }
  if (entry < 0) return 0;
  if (msg_send_to_module(0, MOD_PAR, &entry, sizeof entry) != 0) return 1;
  std::lock_guard<std::mutex> hold(posted_mutex);
  posted[entry] = {};
  return 0;
}
