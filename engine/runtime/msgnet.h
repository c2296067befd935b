// The message layer (module MSG; sends under PAR): messages between the
// engine processes of a network job, addressed to a module on a host and
// delivered to the module's handler by the receiving host's network thread.
// The master talks to itself through a loopback connection as host 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "os/net.h"
#include "os/win.h"

inline constexpr int kMsgHostCount = 128;
inline constexpr std::uint32_t kMsgMagic = 0xB12CD34Eu;
inline constexpr std::uint32_t kMsgMagicSwapped = 0x4ED32CB1u;
inline constexpr int kMsgMaxPayload = 1400;
inline constexpr int kMsgBufferSize = 1432;
inline constexpr int kMsgAddressSize = 128;

/// Kinds of the layer itself.
enum MsgKind : std::int32_t {
  MSG_KIND_DELIVER = 0, MSG_KIND_THREAD = 1, MSG_KIND_TIMER = -1, MSG_KIND_NOTHING = -2,
  MSG_KIND_READ_ERROR = -3, MSG_KIND_EMPTY = -4, MSG_KIND_KEEPALIVE = -5, MSG_KIND_ABORT = -6
};

/// The 32 bytes in front of every message, in the sender's byte order.
struct MsgHeader {
  std::uint32_t magic;
  std::int32_t length;       ///< payload bytes after the header
  std::int32_t kind;
  std::int32_t destination;  ///< host, -1 all
  std::int32_t module;       ///< receiving handler
  std::int32_t sender;       ///< sender host
  std::int32_t sender_module;
  std::int32_t transaction;
};
static_assert(sizeof(MsgHeader) == 32);

/// A connection: read and write sockets and the secondary port.
struct MsgConnection {
  std::int32_t read_fd;
  std::int32_t write_fd;
  std::int32_t secondary_port;
};

/// Connection states.
enum MsgHostState : std::int32_t {
  MSG_HOST_CLOSED = 0, MSG_HOST_UP = 1, MSG_HOST_PASSIVE = 2, MSG_HOST_ACTIVE = 3, MSG_HOST_BROKEN = -2
};

/// One slot of the host table.
struct MsgHost {
  MsgConnection connection;
  std::atomic<std::int32_t> state;       ///< MsgHostState; read by the network thread, set by writers
  std::int32_t threads;                  ///< the remote host's thread count
  char address[kMsgAddressSize];         ///< "host:port"
  char name[kMsgAddressSize];            ///< short name
  char* parameters;                      ///< option text for a slave
  std::uint8_t read_ahead[kMsgBufferSize];
  std::int32_t read_ahead_length;
  std::int32_t messages_read, split_reads, messages_written, empty_reads;
  CRITICAL_SECTION* write_lock;
};

/// A module's handler: (kind, payload, length, swap flag).
using MsgHandlerFn = int (*)(int kind, void* payload, int length, int swap);
/// A module's host callback: (host, joined 1 / left 0, thread count).
using MsgHostCallback = void (*)(int host, int joined, int threads);

/// Sends to `module` on `host` (kind 0, the thread's transaction; 0 for DB).
/// Result: 1, or 0 after error 17.
int msg_send_to_module(int host, int module, const void* payload, int length);

/// Sends a message of `kind` (transaction 0). Result: 1, or 0 after error 18.
int msg_send_kind(int kind, int host, int module, const void* payload, int length);

/// Sends the abort message (kind -6 to PAR). Result: 1, or 0 after error 18.
int msg_send_abort(int host, const void* payload, int length);

/// Writes a whole message to `host` (-1 every host that is up). Result: 1 or 0.
int zt_msg_send(int host, const void* buffer, int length);

/// Writes `length` bytes to `record` (slot `host`) under its write lock,
/// whatever the slot's state. Result: 1, or 0.
int msg_host_write(int host, MsgHost* record, const void* data, int length);

/// The slave's own host number as the master assigned it, with a record
/// for it (state 0, the local host name).
void msg_set_my_host(int host);

/// Reads exactly `length` bytes from `host`. Result: 1 or 0.
int msg_receive(int host, void* buffer, int length);

/// Store the module's handler / host callback. Result: the previous one.
MsgHandlerFn msg_register_handler(int module, MsgHandlerFn handler);
MsgHostCallback msg_register_host_callback(int module, MsgHostCallback callback);

/// The network thread calls `module`'s handler with kind -1 after `milliseconds`.
void msg_set_timer(int module, int milliseconds);

/// Watches `fd` for writability in the network thread's waits. Result: 1,
/// or 0 (debug) when it is already in the asked state.
int msg_watch_fd(int fd, int on);
/// Whether the last wait found `fd` ready.
int msg_fd_ready(int fd);

/// A descriptor watcher's callback; nonzero ends the watch.
using MsgFdCallback = int (*)(void* argument);
/// Watches `fd` and has the network thread call `callback` (`argument`)
/// after each wait that finds it ready; when the callback returns nonzero
/// the watcher is dropped and `fd` unwatched. Result: 1, 0 when 64
/// watchers are registered.
int msg_add_fd_watcher(int fd, MsgFdCallback callback, void* argument);

/// 1 when `host`'s connection is up (always 1 on a slave; 0 before the
/// layer starts).
int msg_host_connected(int host);

/// Short name of `host`: "bad host number" outside 0-127, "no such host",
/// "unknown" for an empty name.
const char* msg_host_name(int host);

/// The own host number (0 on the master, -1 before it is known).
int msg_my_host();

/// 1 on a slave, 0 on the master.
int msg_is_slave();

/// A zero-filled host record with its write lock / frees one.
MsgHost* msg_host_new();
void msg_host_free(MsgHost* host);

/// The host record of slot `host`, or null.
MsgHost* msg_host(int host);

/// A free slot for a new remote host (1-127, closed slots reused round
/// robin). Result: the slot, or -1 when every slot is taken.
int msg_free_host_slot();

/// Installs `record` in slot `host` (the slot must be free). Result: 1, or 0.
int msg_host_install(int host, MsgHost* record);

/// Empties slot `host` (its record stays the caller's).
void msg_host_uninstall(int host);

/// Starts the layer: host table, the loopback connection as host 0. Result:
/// 1, or 0 (error 9 when already started, 11 when the loopback failed).
int msg_init(int no_handlers);

/// Closes every connection and ends the layer. Result: 1, or 0 with warning 4.
int msg_exit();

/// 1 between msg_init and msg_exit.
int msg_initialised();

/// Closes `host`'s connection. Result: 1, or 0 after error 306.
int zt_msg_close(int host);

/// Accepts on `listener` only a connection from `expected` (port 0: any
/// port of that address), closing any other; waits at most `timeout_ms`
/// per attempt, a few attempts. Result: the socket, or -1.
int msg_accept_from(int listener, OsInetAddress expected, int timeout_ms);

/// Opens the loopback connection into `host`'s record. Result: 1, or 0 after error 304.
int msg_socketpair(MsgHost* host);

/// Waits at most 0.3 s for a message into `buffer` (kMsgBufferSize bytes).
/// Result: 1 message, 2 watched descriptors only, 3 both; a header of kind
/// -2 in the buffer when nothing came.
int msg_wait_message(std::uint8_t* buffer);

/// The network thread's loop (argument unused).
void msg_net_thread(void* argument);

/// Whether the network thread serves the layer: set by the thread once it
/// relays, cleared when it leaves its loop. Result: 1 or 0.
int msg_net_thread_running();
/// Starts the network thread on an engine thread. The start is counted
/// before the thread is made and counted off by the thread when it ends, so
/// that a stop never misses a thread that has not run yet. Result: 1, or 0.
int msg_net_thread_start();
/// Asks the network thread to finish, wakes it through the loopback and
/// waits until every thread started by msg_net_thread_start has ended.
void msg_net_thread_stop();

/// Marks `host` connected and stamps its keep-alive time (PAR's host callback).
void msg_host_seen(int host, int connected, int threads);

/// Calls every module's host callback for `host` joining or leaving.
void msg_host_changed(int host, int joined, int threads);
