/*
 * Moves framed messages between the master and its slaves over stream sockets, and hands what
 * arrives to handlers registered by module number. Senders build a header and payload in one
 * buffer and write it under the target host's write lock. A single network thread loops through
 * msg_wait_message, dispatch, the timers and the keepalive checks; on the master it also forwards
 * messages meant for other hosts. The global layer holds the host table and the thread's state.
 * msg_init must run before sending or receiving, and the network thread must have ended before
 * msg_exit frees the records and locks.
 */
#include "runtime/msgnet.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "os/net.h"
#include "os/process.h"
#include "os/time.h"
#include "runtime/libhooks.h"
#include "runtime/libtime.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msghost.h"
#include "runtime/par.h"
#include "runtime/ntlib.h"
#include "runtime/swap.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
constexpr std::uint32_t kFillWord = 0x0BAD0BAD;
constexpr int kWaitTimeoutMs = 300;
constexpr int kStopStepMs = 10;
constexpr int kWatchLimit = 64;
constexpr int kEmptyReadLimit = 7;
constexpr int kAcceptAttempts = 8;
constexpr int kAcceptWaitMs = 1000;
constexpr std::uint32_t kNetworkBit = 0x200;

// Fields follow different locking rules. The table and cursor belong to table_lock, and the
// watched arrays to watch_mutex. The saved_ready, saved_count and waits fields have no lock, so
// only one thread at a time may call msg_wait_message.
struct Layer {
  std::atomic<int> initialised;
  // Stays -1 until the host number is known; the master sets 0 in msg_init, and msg_exit puts -1
  // back.
  std::atomic<int> own_host{-1};
  LockHandle table_lock;
  // Slot 0 is the master's own loopback, or on a slave the connection to its master. Slots from 1
  // up hold remote hosts.
  MsgHost* hosts[kMsgHostCount];
  // Next slot msg_free_host_slot examines for reuse; it cycles from 1 to kMsgHostCount - 1 and
  // never reaches 0.
  int cursor = 1;
  int watched[kWatchLimit];
  int watched_count;
  bool watched_ready[kWatchLimit];
  // Answers of the last poll that have not been served yet; saved_count is the number of true
  // entries.
  bool saved_ready[kMsgHostCount];
  int saved_count;
  unsigned waits;
  std::atomic<int> thread_running;
  std::atomic<int> thread_finishing;
  // Network threads started and not yet ended (see msg_net_thread_start).
  std::atomic<int> thread_starts;
  // Used on a slave: 1 while a ping to the master is unanswered, which stops keepalive_round from
  // sending another one on each pass.
  std::atomic<int> keepalive_sent;
  // Set by the threads that add hosts, read by the network thread.
  std::atomic<bool> connected[kMsgHostCount];
  // Time in seconds at which each host was last heard; 0 means not yet, and keepalive_round then
  // counts no silence.
  std::atomic<double> keepalive[kMsgHostCount];
};

Layer layer;
std::atomic<MsgHandlerFn> handlers[MOD_COUNT];
std::atomic<MsgHostCallback> host_callbacks[MOD_COUNT];
// Due time of each module's timer in seconds, 0 for none; guarded by timer_lock.
double timers[MOD_COUNT];
LockHandle timer_lock;

// The watched descriptors and their watchers, registered from any thread
// and served by the network thread.
struct FdWatcher {
  int fd;
  MsgFdCallback callback;
  void* argument;
};
// Guards the watchers and their count, and also the watched, watched_count and watched_ready
// fields of the layer.
std::mutex watch_mutex;
FdWatcher watchers[kWatchLimit];
int watcher_count = 0;

double now_seconds() {
  LibTimeval t{};
  lib_gettimeofday(&t, nullptr);
  return static_cast<double>(t.seconds) + t.microseconds / 1e6;
}

bool network_debug() { return (zt_get_subverbosity(MOD_MSG) & kNetworkBit) != 0; }

// The public senders enter MOD_PAR through a ModuleScope before the header is built, so the
// current module would name this layer. The module below it is the real caller; the current one
// serves only when there is none below.
int caller_module() {
  const int below = lib_caller_module();
  return below != MOD_NULL ? below : lib_current_module();
}

// An out-of-range number gives null just like an empty slot, so callers need one test. The lock
// covers reading the table, not later use of the record, and callers must still check its state.
MsgHost* host_at(int host) {
  if (host < 0 || host >= kMsgHostCount) return nullptr;
  zt_lock(layer.table_lock);
  MsgHost* record = layer.hosts[host];
  zt_unlock(layer.table_lock);
  return record;
}

// Never returns, so a caller must release its locks first. Relayed log lines travel to host 0
// through relay_line, hence relaying is switched off before the loss of that very connection is
// reported.
[[noreturn]] void connection_lost(int host, int slave_code) {
  if (host == 0) {
    msg_set_relay(0);
    zt_nfatal(308, "connection to master broken. goodbye.");
  }
  zt_nfatal(slave_code, "SLAVE %d DIED", host);
}

// The caller holds write_lock until the whole message is out, since a stream would otherwise mix
// the bytes of two senders. A send may take only part: of 100 bytes it may accept 60, and the next
// turn offers the 40 from offset 60. messages_written counts complete messages only.
int write_all(int host, MsgHost* h, const std::uint8_t* data, int length) {
  int done = 0;
  while (done < length) {
    const long n = os_socket_send(h->connection.write_fd, data + done, static_cast<std::size_t>(length - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n == 0) {
      if (network_debug()) zt_debug("write to socket failed, retrying");
      continue;
    }
    const OsNetError kind = os_net_error_class(os_last_error());
    if (kind == OS_NET_INTERRUPTED) {
      zt_vdebug("EINTR at write to socket, retrying");
      continue;
    }
    if (kind == OS_NET_RESET) {
      // Once the state is broken, send_one refuses this host. The lock is released here because
      // connection_lost does not come back to msg_host_write, which would normally do it.
      h->state = MSG_HOST_BROKEN;
      zt_unlock(h->write_lock);
      connection_lost(host, 512);
    }
    zt_nerror(309, "write to socket failed - %s", zt_strerror());
    return 0;
  }
  ++h->messages_written;
  return 1;
}

int send_one(int host, const void* buffer, int length) {
  MsgHost* h = host_at(host);
  if (h == nullptr) {
    zt_nerror(310, "no connection to %d", host);
    return 0;
  }
  if (h->state != MSG_HOST_UP) {
    zt_nerror(311, "zt_msg_send for non-up connection");
    return 0;
  }
  return msg_host_write(host, h, buffer, length);
}

// Builds header + payload on the stack and sends it.
int send_message(int host, const MsgHeader& header, const void* payload, int length) {
  if (length < 0 || length > kMsgMaxPayload) return 0;
  std::uint8_t buffer[kMsgBufferSize];
  std::memcpy(buffer, &header, sizeof header);
  if (length > 0) std::memcpy(buffer + sizeof header, payload, static_cast<std::size_t>(length));
  return zt_msg_send(host, buffer, static_cast<int>(sizeof header) + length);
}

MsgHeader make_header(int kind, int host, int module, int length, int transaction) {
  return {kMsgMagic, length, kind, host, module, layer.own_host.load(), caller_module(), transaction};
}

// The socket calls used here answer 0 on failure and nonzero on success, the opposite of the plain
// socket API. Read every "== 0" test on them as "failed".
int close_reporting(int fd, int code, const char* text) {
  if (os_socket_close(fd) != 0) return 1;
  zt_nerror(code, text, zt_strerror());
  return 0;
}

// Reports before closing anything, because a close could replace the system error that zt_strerror
// describes. Pass -1 for a descriptor that does not exist yet. The result is always 0, so callers
// can return it directly.
int socketpair_fail(int listener, int client, int code, const char* text, int close_code, const char* close_text) {
  zt_nerror(code, text, zt_strerror());
  if (client >= 0) os_socket_close(client);
  if (listener >= 0) close_reporting(listener, close_code, close_text);
  zt_nerror(304, "bad socketpair");
  return 0;
}

bool magic_known(std::uint32_t magic) { return magic == kMsgMagic || magic == kMsgMagicSwapped; }

// Works on a header still in the sender's byte order, before dispatch swaps it. A length of 16
// from a host of the other order reads as 0x10000000 and is swapped back to 16. The caller must
// have checked the magic first.
std::int32_t header_length(const std::uint8_t* buffer) {
  MsgHeader h;
  std::memcpy(&h, buffer, sizeof h);
  return h.magic == kMsgMagic ? h.length : static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(h.length)));
}

// Stands for "no message". The sender of -1 keeps msg_net_thread from recording it as a sign of
// life, and dispatch uses this kind as the moment to notice a requested stop.
void fill_nothing(std::uint8_t* buffer) {
  MsgHeader h{kMsgMagic, 0, MSG_KIND_NOTHING, -1, 0, -1, 0, 0};
  std::memcpy(buffer, &h, sizeof h);
}

void fill_kind(std::uint8_t* buffer, int kind) {
  MsgHeader h{kMsgMagic, 0, kind, -1, 0, -1, 0, 0};
  std::memcpy(buffer, &h, sizeof h);
}

// Reads from the socket until `have` reaches `need`. Result: false on failure.
bool read_until(int host, MsgHost* h, std::uint8_t* buffer, int* have, int need) {
  while (*have < need) {
    const long n = os_socket_receive(h->connection.read_fd, buffer + *have, static_cast<std::size_t>(kMsgBufferSize - *have));
    if (n < 0) {
      if (os_net_error_class(os_last_error()) == OS_NET_INTERRUPTED) continue;
      zt_nerror(327, "read error from host %d: %s ", host, zt_strerror());
      return false;
    }
    if (n == 0) {
      zt_debug("empty continuation packet received");
      return false;
    }
    *have += static_cast<int>(n);
    ++h->split_reads;
  }
  return true;
}

// Reads one message of `host` into `buffer`. Result: 1, or 0 with a kind
// of the layer in the buffer.
int read_message(int host, MsgHost* h, std::uint8_t* buffer) {
  int have = 0;
  if (h->read_ahead_length > 0) {
    have = h->read_ahead_length;
    std::memcpy(buffer, h->read_ahead, static_cast<std::size_t>(have));
    // Cleared before parsing; whatever is left beyond this message is stored again at the end.
    h->read_ahead_length = 0;
  } else {
    const long n = os_socket_receive(h->connection.read_fd, buffer, kMsgBufferSize);
    if (n < 0) {
      zt_nerror(328, "read error from host %d: %s", host, zt_strerror());
      h->state = MSG_HOST_BROKEN;
      connection_lost(host, 510);
    }
    if (n == 0) {
      // Each empty read is counted and nothing in this function resets the count, so six of them
      // yield an empty kind and the seventh is fatal.
      if (++h->empty_reads >= kEmptyReadLimit) zt_nfatal(333, "SLAVE %d DIED", host);
      fill_kind(buffer, MSG_KIND_EMPTY);
      return 0;
    }
    have = static_cast<int>(n);
  }
  // Eight bytes cover the magic and the length, the least needed to find out how long the message
  // is.
  if (have < 8) {
    zt_vdebug("truncated message received from host %d (got %d)", host, have);
    if (!read_until(host, h, buffer, &have, 8)) {
      fill_kind(buffer, MSG_KIND_READ_ERROR);
      return 0;
    }
  }
  std::uint32_t magic;
  std::memcpy(&magic, buffer, sizeof magic);
  const std::int32_t length = magic_known(magic) ? header_length(buffer) : -1;
  // A header that is not ours or announces more than a payload can hold
  // cannot be framed: the data is dropped.
  if (length < 0 || length > kMsgMaxPayload) {
    zt_nerror(326, "bad message received from host %d, %#x", host, magic);
    fill_nothing(buffer);
    return 0;
  }
  // With a header of 32 bytes and a length of 100, whole is 132. If 200 bytes have arrived, the
  // last 68 belong to following messages and move to read_ahead.
  const int whole = static_cast<int>(sizeof(MsgHeader)) + length;
  if (!read_until(host, h, buffer, &have, whole)) {
    fill_kind(buffer, MSG_KIND_READ_ERROR);
    return 0;
  }
  if (have > whole) {
    h->read_ahead_length = have - whole;
    std::memcpy(h->read_ahead, buffer + whole, static_cast<std::size_t>(h->read_ahead_length));
  }
  ++h->messages_read;
  return 1;
}

// Picks the slot to read: the first ready one, a later one now and then so
// that a busy host cannot starve the others.
int choose_slot(bool* ready) {
  int chosen = -1;
  for (int i = 0; i < kMsgHostCount; ++i) {
    MsgHost* h = host_at(i);
    if (h == nullptr || h->state != MSG_HOST_UP) continue;
    if (!ready[i] && h->read_ahead_length == 0) continue;
    if (chosen < 0 || layer.waits % static_cast<unsigned>(layer.saved_count + 1) == 0) chosen = i;
  }
  return chosen;
}

// A copy of one message for a handler that runs on its own thread. run_thread_call owns and
// releases it once the thread has started.
struct ThreadCall {
  MsgHandlerFn handler;
  int length;
  int swap;
  std::uint8_t payload[kMsgMaxPayload];
};

void run_thread_call(void* raw) {
  auto* call = static_cast<ThreadCall*>(raw);
  zt_debug("starting thread");
  // An empty message reaches a thread handler as a null payload, while a MSG_KIND_DELIVER handler
  // gets a non-null pointer with length 0.
  call->handler(MSG_KIND_THREAD, call->length > 0 ? call->payload : nullptr, call->length, call->swap);
  zt_debug("thread finished");
  zt_mem_int_release(__FILE__, __LINE__, call);
}

// Ordinary messages run their handler right on the network thread, so a slow handler holds up all
// receiving, timers and keepalive checks. The payload is in the sender's byte order; `swap` tells
// the handler to convert it.
void deliver(const MsgHeader& header, std::uint8_t* payload, int swap) {
  const int module = header.module;
  const MsgHandlerFn handler = module >= 0 && module < MOD_COUNT ? handlers[module].load() : nullptr;
  if (handler == nullptr) {
    zt_debug("no handler for module %s, message dropped", lib_module_tag(module));
    return;
  }
  if (header.kind == MSG_KIND_THREAD) {
    // The payload lies in the network thread's buffer, which the next message overwrites, so the
    // new thread needs its own copy. The length fits because read_message rejects anything above
    // kMsgMaxPayload.
    auto* call = static_cast<ThreadCall*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(ThreadCall)));
    call->handler = handler;
    call->length = header.length;
    call->swap = swap;
    std::memcpy(call->payload, payload, static_cast<std::size_t>(header.length));
    // No thread took ownership, so the copy is released here.
    if (msg_thread_start(run_thread_call, call) < 0) zt_mem_int_release(__FILE__, __LINE__, call);
    return;
  }
  handler(MSG_KIND_DELIVER, payload, header.length, swap);
}

// Handles the kinds below 0, which belong to this layer and have no module handler. Unknown kinds
// and an abort shorter than its two words end in error 78.
void handle_layer_kind(const MsgHeader& header, std::uint8_t* payload, int swap) {
  switch (header.kind) {
    case MSG_KIND_KEEPALIVE: {
      zt_debug("received keepalive message from host %d", header.sender);
      if (msg_is_slave()) {
        // The master has answered, so a later silence may trigger a new ping.
        layer.keepalive_sent.store(0);
        return;
      }
      const MsgHeader reply{kMsgMagic, 0, MSG_KIND_KEEPALIVE, header.sender, MOD_PAR, 0, MOD_PAR, 0};
      if (zt_msg_send(header.sender, &reply, sizeof reply) == 0) zt_nerror(82, "cannot send keepalive message to slave.");
      return;
    }
    case MSG_KIND_ABORT: {
      if (header.length < 8) break;
      // The two words are the transaction number and the value passed to zt_par_abort; they must
      // be in local byte order before the transaction is looked up.
      if (swap) lib_swap_layout_len(payload, 8, "ii");
      std::int32_t words[2];
      std::memcpy(words, payload, sizeof words);
      if (trans_valid_transaction(words[0])) zt_par_abort(words[1]);
      else zt_nerror(19, "received abort message for unknown transaction");
      return;
    }
    default: break;
  }
  zt_nerror(78, "bad message received");
}

// Runs once per pass of the network thread, so on an idle network a timer can fire up to about
// kWaitTimeoutMs late. A due timer whose module has no handler stays set until one is registered.
void run_timers() {
  const double now = now_seconds();
  for (int module = 0; module < MOD_COUNT; ++module) {
    zt_lock(timer_lock);
    const bool due = timers[module] != 0 && timers[module] <= now && handlers[module].load() != nullptr;
    // A timer fires once. It is cleared before its handler runs, so that the handler can set it
    // again, and the lock is released first because msg_set_timer takes the same lock.
    if (due) timers[module] = 0;
    zt_unlock(timer_lock);
    if (due) handlers[module].load()(MSG_KIND_TIMER, nullptr, 0, 0);
  }
}

// One received message: returns false when the thread is to finish.
bool dispatch(std::uint8_t* buffer) {
  MsgHeader header;
  std::memcpy(&header, buffer, sizeof header);
  const int swap = header.magic == kMsgMagicSwapped;
  if (swap) {
    lib_swap_layout_len(&header, sizeof header, "7i");
    header.magic = kMsgMagic;
    std::memcpy(buffer, &header, sizeof header);
  }
  std::uint8_t* payload = buffer + sizeof header;
  const int own = layer.own_host.load();
  // A slave ignores its own broadcast when it comes back. The master, host 0, does handle its own.
  if (header.destination == -1 && header.sender == own && own != 0) return true;
  if (header.kind == MSG_KIND_NOTHING) {
    // A stop takes effect only on a message of no kind, which an idle wait also produces; messages
    // served before it are still handled.
    if (!layer.thread_finishing.load()) return true;
    if (own == 0) msg_set_relay(0);
    zt_debug("netthread finishing.");
    return false;
  }
  // Only the master forwards, as slaves send through it. Kinds below 0 are not forwarded even when
  // addressed to another host; they fall through to handle_layer_kind.
  if (!msg_is_slave() && header.destination >= 1) {
    if (header.kind >= 0) {
      MsgHeader forward = header;
      if (swap) {
        // The payload was never swapped, so the header goes back to the sender's order as well.
        // The receiving host then sees one consistent message and swaps it if its own order
        // differs.
        lib_swap_layout_len(&forward, sizeof forward, "7i");
        forward.magic = kMsgMagicSwapped;
      }
      std::memcpy(buffer, &forward, sizeof forward);
      if (zt_msg_send(header.destination, buffer, static_cast<int>(sizeof header) + header.length) == 0)
        zt_nerror(80, "cannot send rerouted message to %d", header.destination);
      return true;
    }
  } else if (header.kind >= 0 && header.module != MOD_LIB && header.module != MOD_DB &&
             !trans_valid_transaction(header.transaction)) {
    // Messages for MOD_LIB and MOD_DB pass without a transaction; msg_send_to_module likewise
    // always sends MOD_DB messages with transaction 0.
    zt_nerror(79, "ignoring message with non-existant transaction id (%x) mod = %d", header.transaction, header.module);
    zt_nerror(78, "bad message received");
    return true;
  }
  if (header.kind >= 0) deliver(header, payload, swap);
  else handle_layer_kind(header, payload, swap);
  return true;
}

// A slave silent for 75 seconds from its master's side sends one ping, and after more than 120
// seconds it gives up fatally. The master only reports quiet slaves, at 90 and 180 seconds, and
// never drops them here.
void keepalive_round() {
  const double now = now_seconds();
  if (msg_is_slave()) {
    const double last = layer.keepalive[0].load();
    const double silent = last != 0 ? now - last : 0;
    if (silent > 120) zt_nfatal(82, "no message from master since two minutes.");
    if (silent > 60 && !layer.keepalive_sent.load()) {
      zt_debug("no message from master since one minute");
      const MsgHeader ping{kMsgMagic, 0, MSG_KIND_KEEPALIVE, 0, MOD_PAR, layer.own_host.load(), MOD_PAR, 0};
      if (zt_msg_send(0, &ping, sizeof ping) == 0) zt_nfatal(81, "cannot send keepalive message to master.");
      layer.keepalive_sent.store(1);
    }
    return;
  }
  for (int host = 1; host < kMsgHostCount; ++host) {
    const double last = layer.keepalive[host].load();
    // Hosts are checked only while msg_host_seen marks them connected and once they have a time
    // stamp.
    if (!layer.connected[host].load() || last == 0) continue;
    const double silent = now - last;
    if (silent > 180) zt_nerror(83, "no message from slave #%d for three minutes", host);
    else if (silent > 90) zt_debug("no message from slave #%d for 90 seconds", host);
  }
}

int relay_line(const MsgLogRecord* record, int length) { return msg_send_to_module(0, MOD_LIB, record, length); }

void send_verbosity(int host, const void* record, int length) {
  if (host == -1) {
    // Loops over the slaves instead of sending to host -1, because zt_msg_send would include slot
    // 0, the master itself.
    for (int h = 1; h < kMsgHostCount; ++h)
      if (msg_host_connected(h) && h != layer.own_host.load()) msg_send_to_module(h, MOD_LIB, record, length);
    return;
  }
  msg_send_to_module(host, MOD_LIB, record, length);
}
}  // namespace

// ---- sending ---------------------------------------------------------------------

int msg_send_to_module(int host, int module, const void* payload, int length) {
  ModuleScope scope(MOD_PAR);
  const ThreadState* ts = trans_thread_state();
  const int transaction = module == MOD_DB || ts == nullptr ? 0 : ts->transaction_number;
  // A slave is connected to the master alone. Changing the host before the header is built makes
  // the master the destination in the header too.
  if (msg_is_slave() && host > 0) host = 0;
  // A slave learns of a transaction before its first message.
  if (!msg_is_slave() && host != 0 && transaction != 0) trans_send_info(host);
  if (send_message(host, make_header(MSG_KIND_DELIVER, host, module, length, transaction), payload, length) == 0) {
    zt_nerror(17, "msg send to host %d failed", host);
    return 0;
  }
  return 1;
}

// Always sends transaction 0 and, unlike msg_send_to_module, neither redirects a slave's message
// to the master nor announces a transaction first.
int msg_send_kind(int kind, int host, int module, const void* payload, int length) {
  ModuleScope scope(MOD_PAR);
  if (send_message(host, make_header(kind, host, module, length, 0), payload, length) == 0) {
    zt_nerror(18, "msg send to %d failed", host);
    return 0;
  }
  return 1;
}

int msg_send_abort(int host, const void* payload, int length) {
  ModuleScope scope(MOD_PAR);
  if (send_message(host, make_header(MSG_KIND_ABORT, host, MOD_PAR, length, 0), payload, length) == 0) {
    zt_nerror(18, "sending abort status %d failed", host);
    return 0;
  }
  return 1;
}

// Host -1 writes to every host that is up, slot 0 included. One failure does not stop the others,
// but makes the result 0.
int zt_msg_send(int host, const void* buffer, int length) {
  if (host != -1) return send_one(host, buffer, length);
  int ok = 1;
  for (int i = 0; i < kMsgHostCount; ++i) {
    MsgHost* h = host_at(i);
    if (h != nullptr && h->state == MSG_HOST_UP) ok &= send_one(i, buffer, length);
  }
  return ok;
}

// Reads straight from the socket and ignores read_ahead, so it must not run while the network
// thread is reading the same host. Gives 1 only when all `length` bytes have arrived.
int msg_receive(int host, void* buffer, int length) {
  MsgHost* h = host_at(host);
  if (h == nullptr) return 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  int have = 0;
  while (have < length) {
    const long n = os_socket_receive(h->connection.read_fd, bytes + have, static_cast<std::size_t>(length - have));
    if (n < 0 && os_net_error_class(os_last_error()) == OS_NET_INTERRUPTED) continue;
    if (n <= 0) return 0;
    have += static_cast<int>(n);
  }
  return 1;
}

// Does not check the record's state, unlike zt_msg_send, so the caller must know that the
// connection is usable.
int msg_host_write(int host, MsgHost* record, const void* data, int length) {
  zt_lock(record->write_lock);
  const int ok = write_all(host, record, static_cast<const std::uint8_t*>(data), length);
  zt_unlock(record->write_lock);
  return ok;
}

void msg_set_my_host(int host) {
  layer.own_host.store(host);
  if (ThreadState* ts = trans_thread_state()) ts->host_number = host;
  MsgHost* record = msg_host_new();
  os_host_name(record->name, 16);
  if (record->name[0] == '\0') std::snprintf(record->name, sizeof record->name, "localhost");
  // When the slot is already taken, as slot 0 is after msg_init, the existing record stays and the
  // new one is freed.
  if (msg_host_install(host, record) == 0) msg_host_free(record);
}

// ---- registration and queries ---------------------------------------------------

MsgHandlerFn msg_register_handler(int module, MsgHandlerFn handler) {
  assert(module >= 0 && module < MOD_COUNT);
  return handlers[module].exchange(handler);
}

MsgHostCallback msg_register_host_callback(int module, MsgHostCallback callback) {
  assert(module >= 0 && module < MOD_COUNT);
  return host_callbacks[module].exchange(callback);
}

void msg_host_changed(int host, int joined, int threads) {
  for (auto& callback : host_callbacks)
    if (MsgHostCallback fn = callback.load()) fn(host, joined, threads);
}

// 1500 milliseconds set at second 100.0 fall due at 101.5. A second call replaces the earlier due
// time, as each module has one timer.
void msg_set_timer(int module, int milliseconds) {
  zt_lock(timer_lock);
  timers[module] = now_seconds() + milliseconds / 1000.0;
  zt_unlock(timer_lock);
}

namespace {
// The caller holds watch_mutex. The set keeps each descriptor at most once, and asking for the
// state it already has gives 0.
int watch_fd_locked(int fd, int on) {
  int at = -1;
  for (int i = 0; i < layer.watched_count; ++i)
    if (layer.watched[i] == fd) at = i;
  if ((at >= 0) == (on != 0)) {
    zt_debug("fd %d is already %s", fd, on ? "set" : "unset");
    return 0;
  }
  if (on) {
    if (layer.watched_count < kWatchLimit) layer.watched[layer.watched_count++] = fd;
  } else {
    // Order does not matter in this set, so the last entry fills the gap.
    layer.watched[at] = layer.watched[--layer.watched_count];
  }
  return 1;
}

// Calls the watchers of the descriptors the last wait found ready; one
// that answers nonzero is dropped and its descriptor unwatched.
void run_fd_watchers() {
  // The ready watchers are copied so that callbacks run without the mutex and may themselves add
  // or remove watches. As each descriptor is watched once, a watcher matches at most once and the
  // copies fit in kWatchLimit.
  FdWatcher ready[kWatchLimit];
  int count = 0;
  {
    std::lock_guard<std::mutex> hold(watch_mutex);
    for (int w = 0; w < watcher_count; ++w)
      for (int i = 0; i < layer.watched_count; ++i)
        if (layer.watched[i] == watchers[w].fd && layer.watched_ready[i]) ready[count++] = watchers[w];
  }
  for (int r = 0; r < count; ++r) {
    if (ready[r].callback(ready[r].argument) == 0) continue;
    std::lock_guard<std::mutex> hold(watch_mutex);
    // The list may have changed during the callback, so the watcher is found again by all three of
    // its fields instead of by index.
    for (int w = 0; w < watcher_count; ++w)
      if (watchers[w].fd == ready[r].fd && watchers[w].callback == ready[r].callback &&
          watchers[w].argument == ready[r].argument) {
        watchers[w] = watchers[--watcher_count];
        watch_fd_locked(ready[r].fd, 0);
        break;
      }
  }
}
}  // namespace

int msg_watch_fd(int fd, int on) {
  std::lock_guard<std::mutex> hold(watch_mutex);
  return watch_fd_locked(fd, on);
}

int msg_add_fd_watcher(int fd, MsgFdCallback callback, void* argument) {
  std::lock_guard<std::mutex> hold(watch_mutex);
  if (watcher_count == kWatchLimit) return 0;
  watchers[watcher_count++] = {fd, callback, argument};
  int watched = 0;
  // Several watchers may share one descriptor, which is put in the watched set only the first
  // time.
  for (int i = 0; i < layer.watched_count; ++i) watched |= layer.watched[i] == fd ? 1 : 0;
  if (!watched) watch_fd_locked(fd, 1);
  return 1;
}

// Tells what the last poll found, not the state at this moment.
int msg_fd_ready(int fd) {
  std::lock_guard<std::mutex> hold(watch_mutex);
  for (int i = 0; i < layer.watched_count; ++i)
    if (layer.watched[i] == fd) return layer.watched_ready[i] ? 1 : 0;
  return 0;
}

int msg_host_connected(int host) {
  // A slave reaches other hosts through its master, so it answers 1 for any number.
  if (msg_is_slave()) return 1;
  // Before the layer starts (or after it ends) no host is connected.
  if (!layer.initialised.load()) return 0;
  const MsgHost* h = host_at(host);
  return h != nullptr && h->state == MSG_HOST_UP ? 1 : 0;
}

const char* msg_host_name(int host) {
  if (host < 0 || host >= kMsgHostCount) return "bad host number";
  const MsgHost* h = host_at(host);
  if (h == nullptr) return "no such host";
  return h->name[0] == '\0' ? "unknown" : h->name;
}

int msg_my_host() { return layer.own_host.load(); }

int msg_is_slave() { return zt_msg_is_slave() == 1 ? 1 : 0; }

MsgHost* msg_host_new() {
  auto* h = static_cast<MsgHost*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(MsgHost)));
  // 0 is a valid descriptor, so -1 marks a record without a connection.
  h->connection = {-1, -1, 0};
  zt_init_lock(&h->write_lock);
  return h;
}

// Closes no sockets, so the connection must be closed and the record out of the table before this.
void msg_host_free(MsgHost* host) {
  if (host == nullptr) return;
  zt_delete_lock(&host->write_lock);
  zt_mem_int_release(__FILE__, __LINE__, host->parameters);
  zt_mem_int_release(__FILE__, __LINE__, host);
}

MsgHost* msg_host(int host) { return host_at(host); }

// Takes the lowest empty slot from 1 up, and only when there is none recycles a closed host's
// record, starting at the cursor. The slot is not reserved: another thread may take it before
// msg_host_install, whose result must be checked. Gives -1 when every host is in use.
int msg_free_host_slot() {
  zt_lock(layer.table_lock);
  int slot = -1;
  for (int i = 1; i < kMsgHostCount && slot < 0; ++i)
    if (layer.hosts[i] == nullptr) slot = i;
  for (int step = 0; step < kMsgHostCount - 1 && slot < 0; ++step) {
    const int i = layer.cursor;
    layer.cursor = layer.cursor == kMsgHostCount - 1 ? 1 : layer.cursor + 1;
    // No null test is needed, since the first loop has just found every slot from 1 up occupied.
    if (layer.hosts[i]->state == MSG_HOST_CLOSED) {
      msg_host_free(layer.hosts[i]);
      layer.hosts[i] = nullptr;
      slot = i;
    }
  }
  zt_unlock(layer.table_lock);
  return slot;
}

// On 1 the table holds the record; on 0 the caller still owns it and must free it.
int msg_host_install(int host, MsgHost* record) {
  if (host < 0 || host >= kMsgHostCount) return 0;
  zt_lock(layer.table_lock);
  const bool free = layer.hosts[host] == nullptr;
  if (free) layer.hosts[host] = record;
  zt_unlock(layer.table_lock);
  return free ? 1 : 0;
}

// Only the expected peer is accepted; others are closed and the wait starts again, up to
// kAcceptAttempts times. An expected port of 0 matches any port. The timeout applies to each
// attempt, so 1000 ms can add up to 8 seconds.
int msg_accept_from(int listener, OsInetAddress expected, int timeout_ms) {
  for (int attempt = 0; attempt < kAcceptAttempts; ++attempt) {
    if (os_socket_wait_readable(listener, timeout_ms) != 1) return -1;
    OsInetAddress peer{};
    const int fd = os_socket_accept(listener, &peer);
    if (fd < 0) return -1;
    const bool port_matches = expected.port == 0 || peer.port == expected.port;
    if (peer.address == expected.address && port_matches) return fd;
    if (os_socket_close(fd) == 0) zt_nerror(210, "failed to close socket - %s", zt_strerror());
  }
  return -1;
}

// Only empties the slot; the caller remains responsible for freeing the record.
void msg_host_uninstall(int host) {
  if (host < 0 || host >= kMsgHostCount) return;
  zt_lock(layer.table_lock);
  layer.hosts[host] = nullptr;
  zt_unlock(layer.table_lock);
}

// ---- start and stop ------------------------------------------------------------------

int msg_socketpair(MsgHost* host) {
  if (host->state != MSG_HOST_CLOSED) {
    zt_nerror(303, "connection for host %d in bad state %d for open", 0, host->state.load());
    return 0;
  }
  const int listener = os_tcp_socket();
  if (listener < 0) return socketpair_fail(-1, -1, 200, "failed to create passive loopback socket - %s", 0, "");
  // Port 0 lets the system pick a free port, which is then read back for the client to connect to.
  if (os_socket_bind(listener, {kOsLoopback, 0}) == 0)
    return socketpair_fail(listener, -1, 201, "failed to bind passive loopback socket - %s", 202,
                           "failed to close passive loopback socket - %s");
  if (os_socket_listen(listener, 1) == 0)
    return socketpair_fail(listener, -1, 203, "socketpair: listen call failed - %s", 204,
                           "socketpair: failed to close socket - %s");
  OsInetAddress address{};
  if (os_socket_local_address(listener, &address) == 0)
    return socketpair_fail(listener, -1, 205, "socketpair: failed to get local address information - %s", 206,
                           "failed to close passive loopback socket - %s");
  const int client = os_tcp_socket();
  if (client < 0)
    return socketpair_fail(listener, -1, 207, "failed to create active loopback socket - %s", 202,
                           "failed to close passive loopback socket - %s");
  OsInetAddress own{};
  if (os_socket_connect(client, address) == 0 || os_socket_local_address(client, &own) == 0)
    return socketpair_fail(listener, client, 208, "failed to connect active loopback socket - %s", 202,
                           "failed to close passive loopback socket - %s");
  // Other local processes could connect to this port too, so the accepted peer must have exactly
  // the client's address and port.
  const int accepted = msg_accept_from(listener, own, kAcceptWaitMs);
  if (accepted < 0) {
    zt_nerror(209, "zt_msg_open: accept failed");
    os_socket_close(client);
    close_reporting(listener, 210, "failed to close socket - %s");
    zt_nerror(304, "bad socketpair");
    return 0;
  }
  close_reporting(listener, 211, "failed to close socket - %s");
  // Turns off the delay that TCP uses to gather small writes, which would hold back short
  // messages.
  os_socket_set_nodelay(client);
  os_socket_set_nodelay(accepted);
  host->connection = {client, accepted, 0};
  host->messages_read = host->split_reads = host->messages_written = host->empty_reads = 0;
  host->read_ahead_length = 0;
  // Set last, because other threads use the connection as soon as they see the host up.
  host->state = MSG_HOST_UP;
  return 1;
}

// May succeed only once until msg_exit. A slave that cannot reach its master ends fatally, while a
// master whose loopback fails undoes everything and gives 0, so a later call can try again.
int msg_init(int no_handlers) {
  ModuleScope scope(MOD_MSG);
  if (layer.initialised.load()) {
    zt_nerror(9, "msg_init: initialization error.");
    return 0;
  }
  const int slave = msg_is_slave();
  msg_install_handlers(no_handlers, slave);
  zt_init_lock(&layer.table_lock);
  zt_init_lock(&timer_lock);
  zt_lock(layer.table_lock);
  layer.initialised.store(1);
  std::memset(layer.hosts, 0, sizeof layer.hosts);
  layer.cursor = 1;
  {
    std::lock_guard<std::mutex> hold(watch_mutex);
    layer.watched_count = 0;
    watcher_count = 0;
  }
  layer.saved_count = 0;
  MsgHost* own = msg_host_new();
  layer.hosts[0] = own;
  zt_unlock(layer.table_lock);
  if (slave) {
    if (msghost_open_master(own) == 0) zt_nfatal(12, "slave: initial open to master failed");
  } else {
    layer.own_host.store(0);
    if (ThreadState* ts = trans_thread_state()) ts->host_number = 0;
    ntlib_socket_nonoverlapped();
    const int opened = msg_socketpair(own);
    ntlib_socket_restore();
    if (opened == 0) {
      zt_nerror(11, "master loopback connection failed");
      zt_lock(layer.table_lock);
      layer.hosts[0] = nullptr;
      layer.initialised.store(0);
      zt_unlock(layer.table_lock);
      msg_host_free(own);
      zt_delete_lock(&timer_lock);
      zt_delete_lock(&layer.table_lock);
      return 0;
    }
    msg_set_remote_capabilities(msg_capabilities());
  }
  os_host_name(own->name, sizeof own->name);
  // Keeps only the part before the first dot: "node7.cluster" becomes "node7".
  if (char* dot = std::strchr(own->name, '.')) *dot = '\0';
  LibHooks& hooks = lib_hooks();
  hooks.relay_send = relay_line;
  hooks.verbosity_send = send_verbosity;
  // Comes last, because adding hosts needs the table and the master's own connection in place.
  if (!slave) msghost_add_pending();
  return 1;
}

// The network thread must have stopped before this, since it uses the records and locks freed
// here. A failed close makes the result 0 but the cleanup goes on.
int msg_exit() {
  ModuleScope scope(MOD_MSG);
  if (!layer.initialised.load()) {
    zt_nwarning(4, "msg_exit without msg_init.");
    return 0;
  }
  LibHooks& hooks = lib_hooks();
  // Removed first, so that log lines written while closing are no longer sent over the connections
  // being closed.
  hooks.relay_send = nullptr;
  hooks.verbosity_send = nullptr;
  int ok = 1;
  for (int i = 0; i < kMsgHostCount; ++i) {
    MsgHost* h = host_at(i);
    if (h == nullptr) break;
    if (h->state == MSG_HOST_UP) {
      if (network_debug()) zt_debug("zt_msg_exit: closing connection to host %d.", i);
      if (zt_msg_close(i) == 0) {
        zt_nerror(13, "cannot close connection to host %d", i);
        ok = 0;
      }
    }
    zt_lock(layer.table_lock);
    layer.hosts[i] = nullptr;
    zt_unlock(layer.table_lock);
    msg_host_free(h);
  }
  layer.initialised.store(0);
  layer.own_host.store(-1);
  zt_delete_lock(&timer_lock);
  zt_delete_lock(&layer.table_lock);
  return ok;
}

int msg_initialised() { return layer.initialised.load(); }

// Closes the sockets but leaves the record in the table as closed, for msg_free_host_slot to
// recycle or msg_exit to free. A host that is not up is refused with error 306; trouble with the
// sockets themselves gives only warnings.
int zt_msg_close(int host) {
  if (host == 0) msg_set_relay(0);
  zt_vdebug("zt_msg_close: closing connection (host = %d)", host);
  MsgHost* h = host_at(host);
  if (h == nullptr || h->state != MSG_HOST_UP) {
    zt_nerror(306, "zt_msg_close: connection not open or bad.");
    return 0;
  }
  // Changed before the sockets close, so that senders and the wait loop stop picking this host.
  h->state = MSG_HOST_CLOSED;
  const MsgConnection c = h->connection;
  if (os_socket_shutdown(c.read_fd) == 0 && os_net_error_class(os_last_error()) != OS_NET_INVALID)
    zt_nwarning(206, "zt_msg_close: shutdown failed. (2) - %s", zt_strerror());
  // The loopback has two descriptors, but a connection may use one for both directions, which must
  // not be closed twice.
  if (c.write_fd != c.read_fd && os_socket_shutdown(c.write_fd) == 0 &&
      os_net_error_class(os_last_error()) != OS_NET_INVALID)
    zt_nwarning(207, "zt_msg_close: shutdown failed.(2) - %s", zt_strerror());
  if (os_socket_close(c.read_fd) == 0) zt_nwarning(210, "zt_msg_close: close failed. - %s", zt_strerror());
  if (c.write_fd != c.read_fd && os_socket_close(c.write_fd) == 0)
    zt_nwarning(211, "zt_msg_close: close2 failed. - %s", zt_strerror());
  h->connection = {-1, -1, 0};
  if (network_debug())
    zt_info("%s (%d): %d messages read, %d split, %d messages written", h->name, host, h->messages_read,
            h->split_reads, h->messages_written);
  return 1;
}

// ---- receiving ---------------------------------------------------------------------

int msg_wait_message(std::uint8_t* buffer) {
  ++layer.waits;
  for (int i = 0; i < 8; ++i) std::memcpy(buffer + 4 * i, &kFillWord, 4);
  OsPollEntry entries[kMsgHostCount + kWatchLimit];
  int slot_of[kMsgHostCount];
  int count = 0;
  bool read_ahead = false;
  for (int i = 0; i < kMsgHostCount && count < kWatchLimit; ++i) {
    MsgHost* h = host_at(i);
    if (h == nullptr || h->state != MSG_HOST_UP) continue;
    read_ahead |= h->read_ahead_length > 0;
    slot_of[count] = i;
    entries[count++] = {h->connection.read_fd, false, false, false};
  }
  const int sockets = count;
  bool watched_ready = false;
  // Polls only when the last poll's answers are used up: three ready hosts are served in three
  // calls after a single poll.
  if (layer.saved_count == 0) {
    int watched[kWatchLimit];
    int watched_count = 0;
    {
      std::lock_guard<std::mutex> hold(watch_mutex);
      watched_count = layer.watched_count;
      std::memcpy(watched, layer.watched, sizeof(int) * static_cast<std::size_t>(watched_count));
    }
    for (int i = 0; i < watched_count; ++i) entries[count++] = {watched[i], true, false, false};
    // A message may already lie complete in read_ahead, where the poll cannot see it, so the wait
    // must not block then.
    const int ready = os_poll(entries, count, read_ahead ? 0 : kWaitTimeoutMs);
    std::memset(layer.saved_ready, 0, sizeof layer.saved_ready);
    layer.saved_count = 0;
    if (ready > 0) {
      for (int i = 0; i < sockets; ++i)
        if (entries[i].readable) {
          layer.saved_ready[slot_of[i]] = true;
          ++layer.saved_count;
        }
      std::lock_guard<std::mutex> hold(watch_mutex);
      for (int i = 0; i < layer.watched_count; ++i) {
        // The set may have changed while the wait ran: match by descriptor.
        layer.watched_ready[i] = false;
        for (int j = 0; j < watched_count; ++j)
          if (watched[j] == layer.watched[i])
            layer.watched_ready[i] = entries[sockets + j].writable || entries[sockets + j].readable;
        watched_ready |= layer.watched_ready[i];
      }
    }
  }
  if (layer.saved_count == 0 && !read_ahead) {
    fill_nothing(buffer);
    return watched_ready ? 2 : 1;
  }
  const int chosen = choose_slot(layer.saved_ready);
  if (chosen < 0) {
    // The ready hosts went away since the wait: the next round waits afresh
    // instead of serving a set nobody is left in.
    std::memset(layer.saved_ready, 0, sizeof layer.saved_ready);
    layer.saved_count = 0;
    fill_nothing(buffer);
    return watched_ready ? 2 : 1;
  }
  if (layer.saved_ready[chosen]) {
    // Clears the mark even if only read-ahead bytes get used; data still in the socket shows up in
    // a later poll.
    layer.saved_ready[chosen] = false;
    --layer.saved_count;
  }
  read_message(chosen, host_at(chosen), buffer);
  return watched_ready ? 3 : 1;
}

// The loop of the network thread; it runs until dispatch gives false. Timers and time stamps set
// before it starts are cleared here.
void msg_net_thread(void*) {
  ntlib_thread_unlist();
  ModuleScope scope(MOD_MSG);
  if (!msg_is_slave()) msg_set_relay(1);
  layer.thread_running.store(1);
  for (auto& stamp : layer.keepalive) stamp.store(0);
  zt_lock(timer_lock);
  std::memset(timers, 0, sizeof timers);
  zt_unlock(timer_lock);
  std::uint8_t buffer[kMsgBufferSize];
  for (;;) {
    if (msg_wait_message(buffer) >= 2) run_fd_watchers();
    MsgHeader header;
    std::memcpy(&header, buffer, sizeof header);
    if (header.kind != MSG_KIND_NOTHING && header.sender >= 0 && header.sender < kMsgHostCount)
      layer.keepalive[header.sender].store(now_seconds());
    if (!dispatch(buffer)) break;
    run_timers();
    keepalive_round();
  }
  layer.thread_running.store(0);
}

int msg_net_thread_running() { return layer.thread_running.load(); }

namespace {
// The body of a started network thread: counts its start off only once it
// no longer touches the layer, so that a stop may then free it. The areas
// its handlers made go first, while the modules they belong to still run.
void run_started_net_thread(void* argument) {
  msg_net_thread(argument);
  trans_free_context_areas(nullptr);
  layer.thread_starts.fetch_sub(1);
}
}  // namespace

int msg_net_thread_start() {
  layer.thread_finishing.store(0);
  // Counted before the thread exists, so that a stop called right after still waits for it; taken
  // back below if the start fails.
  layer.thread_starts.fetch_add(1);
  if (msg_thread_start(run_started_net_thread, nullptr) >= 0) return 1;
  layer.thread_starts.fetch_sub(1);
  return 0;
}

// Returns only when the thread has ended, so it must not be called from a handler on the network
// thread, which would wait for itself. Checking thread_running as well covers a msg_net_thread
// that was called directly.
void msg_net_thread_stop() {
  layer.thread_finishing.store(1);
  // A message of no kind on the loopback wakes a waiting thread at once, so
  // that a stop need not sit out the rest of the thread's wait.
  if (layer.thread_starts.load() != 0 && msg_initialised()) msg_send_kind(MSG_KIND_NOTHING, 0, MOD_MSG, nullptr, 0);
  while (layer.thread_starts.load() != 0 || layer.thread_running.load() != 0) os_sleep_ms(kStopStepMs);
}

// Stamping the time on joining makes silence count from that moment, even if the host never sends
// anything. On leaving, the old stamp stays but keepalive_round skips the host.
void msg_host_seen(int host, int connected, int) {
  if (host < 0 || host >= kMsgHostCount) return;
  layer.connected[host].store(connected != 0);
  if (connected) layer.keepalive[host].store(now_seconds());
}
