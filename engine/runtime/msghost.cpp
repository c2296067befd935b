/*
 * Sets up the connections between a master and its slave hosts, from the host text or given socket
 * to a host marked up. On the master, zt_msg_add_host puts a record into the host table and
 * zt_msg_open connects it, exchanges welcome messages and accepts a second connection from the
 * slave. On the slave, zt_msg_is_slave may already have taken the welcome from standard input, and
 * the passive rendezvous then works from that saved copy. The host's state selects the side of the
 * rendezvous, so it must be set before zt_msg_rendezvous runs. After a full handshake each of the
 * two sockets carries one direction. Hosts named before initialisation wait in a locked list until
 * msghost_add_pending replays them.
 */
#include "runtime/msghost.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/net.h"
#include "os/process.h"
#include "runtime/jobqueue.h"
#include "runtime/libinit.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/ntlib.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
// The same bit as MSGCAT_NETWORK in msg.h.
constexpr std::uint32_t kNetworkBit = 0x200;
constexpr int kConnectRetries = 10;
constexpr int kSecondaryAcceptMs = 10000;
constexpr int kPendingLimit = 128;
constexpr int kWelcomeReads = 1024;

std::atomic<int> slave_allowed{0};
// -1 means not decided yet; 0 and 1 are cached answers of zt_msg_is_slave.
std::atomic<int> slave_state{-1};
// The welcome bytes zt_msg_is_slave took from standard input. They cannot be read from the socket
// a second time, so rendezvous_passive copies them from here once master_welcome_read is set.
std::uint8_t master_welcome[kMsgWelcomeSize];
bool master_welcome_read = false;

std::once_flag service_once;
int service_port = 0;

struct PendingHost {
  char text[128];
  int socket;
};
// Guards both pending and pending_count.
std::mutex pending_mutex;
PendingHost pending[kPendingLimit];
int pending_count = 0;

bool network_debug() { return (zt_get_subverbosity(MOD_MSG) & kNetworkBit) != 0; }

bool all_digits(const char* text) {
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// One candidate of the service port: a service name, or a number (its
// service's port when one is registered, else the number).
int service_candidate(const char* text) {
  // An unset environment variable arrives here as null and counts as no candidate, so the lookup
  // moves on to the next one.
  if (text == nullptr || *text == '\0') return 0;
  if (all_digits(text)) {
    // "7000" gives the port of a service registered under that name, or else 7000 itself.
    const int by_name = os_service_port(text);
    return by_name != 0 ? by_name : std::atoi(text);
  }
  // An unregistered name gives 0, which the caller takes as "try the next candidate".
  return os_service_port(text);
}

// The reply's text for an error line: control characters as '?'.
void printable(const std::uint8_t* message, char* out, std::size_t size) {
  std::size_t n = 0;
  for (int i = 0; i < kMsgWelcomeSize - 1 && n + 1 < size; ++i) {
    const unsigned char c = message[i];
    // The first four bytes are the magic number and may contain zeros, so a zero ends the text
    // only from index 4 on; before that it is shown as '?'.
    if (c == 0 && i >= 4) break;
    out[n++] = c < 32 || c == 127 ? '?' : static_cast<char>(c);
  }
  out[n] = '\0';
}

// Reads `length` bytes from `fd` in at most kWelcomeReads reads.
int read_fd(int fd, std::uint8_t* buffer, int length) {
  // Returns the number of bytes read, which is below `length` when the peer closes, an error
  // occurs or the read limit is reached. Callers must compare it with the size they need.
  int have = 0;
  for (int reads = 0; have < length && reads < kWelcomeReads; ++reads) {
    const long n = os_socket_receive(fd, buffer + have, static_cast<std::size_t>(length - have));
    // An interrupted read is tried again but still counts towards the limit, so the loop always
    // ends.
    if (n < 0 && os_net_error_class(os_last_error()) == OS_NET_INTERRUPTED) continue;
    if (n <= 0) break;
    have += static_cast<int>(n);
  }
  return have;
}

void break_slot(MsgHost* h) { h->state = MSG_HOST_BROKEN; }

// The version part of an id text ("orvmsg40-" and 20 characters).
const char* version_of(const char* id) { return std::strlen(id) > 9 ? id + 9 : id; }

// A listening socket for the slave's second connection: the first free port
// from the service port + 100, else any port.
int open_secondary(int* port) {
  // With service port 7000 the ports 7100 to 7199 are tried in turn, each with a fresh socket.
  const int base = msg_service_port() + 100;
  for (int p = base; p < base + 100; ++p) {
    const int fd = os_tcp_socket();
    if (fd < 0) {
      zt_nerror(367, "failed to create passive socket2");
      return -1;
    }
    // The os_socket calls here report success as nonzero and failure as 0.
    if (os_socket_bind(fd, {0, static_cast<std::uint16_t>(p)}) != 0) {
      *port = p;
      return fd;
    }
    zt_debug("failed to bind passive socket2 = %d", p);
    if (os_socket_close(fd) == 0) zt_nerror(370, "failed to close passive socket2 - %s", zt_strerror());
  }
  const int fd = os_tcp_socket();
  if (fd < 0) {
    zt_nerror(267, "failed to create passive socket2");
    return -1;
  }
  if (os_socket_set_reuseaddr(fd) == 0) zt_nwarning(377, "setsockopt (REUSE) failed: %s", zt_strerror());
  // Binding to port 0 lets the system choose, so the actual port has to be read back; the slave
  // learns it through the welcome message.
  OsInetAddress bound{};
  if (os_socket_bind(fd, {0, 0}) == 0 || os_socket_local_address(fd, &bound) == 0) {
    zt_nerror(268, "failed to bind passive socket2");
    os_socket_close(fd);
    return -1;
  }
  *port = bound.port;
  return fd;
}

// Undoes a failed open on the master and returns 0, so callers can return its result directly.
// `listener` may be -1 when there is none to close.
int fail_open(MsgHost* h, int listener) {
  if (listener >= 0) os_socket_close(listener);
  // Before the second connection exists both descriptors are the same socket, which must be closed
  // only once.
  if (h->connection.write_fd >= 0 && h->connection.write_fd != h->connection.read_fd)
    os_socket_close(h->connection.write_fd);
  if (h->connection.read_fd >= 0) os_socket_close(h->connection.read_fd);
  h->connection = {-1, -1, 0};
  // A slot broken by the rendezvous keeps that state; other failures leave it closed.
  if (h->state != MSG_HOST_BROKEN) h->state = MSG_HOST_CLOSED;
  return 0;
}

// Clears the counters and the read-ahead of an earlier connection before the state changes to up,
// so leftover bytes are not taken for data of the new one.
void mark_up(MsgHost* h) {
  h->messages_read = h->split_reads = h->messages_written = h->empty_reads = 0;
  h->read_ahead_length = 0;
  h->state = MSG_HOST_UP;
}

// Master, types 1 and 2: one socket both ways, rendezvous, then the slave's
// second connection becomes the read socket.
int open_on_master(int slot, MsgHost* h) {
  // zt_msg_connect fills in the name for type 1; a host on a given socket has none yet and shows
  // its address instead.
  if (h->name[0] == '\0') std::snprintf(h->name, sizeof h->name, "%s", h->address);
  // A socket option that cannot be set is reported, but the open goes on.
  if (os_socket_set_nodelay(h->connection.read_fd) == 0)
    zt_nerror(265, "zt_msg_open: failed to set host %d to TCP_NODELAY - %s", slot, zt_strerror());
  // This state makes zt_msg_rendezvous take the active side, which writes first.
  h->state = MSG_HOST_ACTIVE;
  int port = 0;
  // The listener must be bound and listening before the rendezvous: the welcome message carries
  // its port, and the slave connects to it right after the handshake.
  const int listener = open_secondary(&port);
  if (listener < 0) return fail_open(h, -1);
  if (os_socket_listen(listener, 100) == 0) {
    zt_nerror(274, "zt_msg_open: listen call failed");
    return fail_open(h, listener);
  }
  h->connection.secondary_port = port;
  if (zt_msg_rendezvous(slot) == 0) {
    zt_debug("zt_msg_open: rendezvous failed");
    return fail_open(h, listener);
  }
  if (network_debug()) zt_info("connection with secondary port");
  // Only the slave that took part in the rendezvous may open the second
  // connection: it must come from the peer's address.
  OsInetAddress peer{};
  os_socket_peer_address(h->connection.read_fd, &peer);
  const int second = msg_accept_from(listener, {peer.address, 0}, kSecondaryAcceptMs);
  if (second < 0) {
    zt_nerror(278, "zt_msg_open: accept2 failed");
    return fail_open(h, listener);
  }
  // The listener serves this one slave only and is not needed once the second connection is
  // accepted.
  if (os_socket_close(listener) == 0) zt_nerror(280, "failed to close listen socket2 - %s", zt_strerror());
  if (os_socket_set_nodelay(second) == 0)
    zt_nerror(281, "zt_msg_open: failed to set socket3 %d to TCP_NODELAY - %s", second, zt_strerror());
  if (os_socket_set_keepalive(second) == 0)
    zt_nerror(283, "zt_msg_open: failed to set socket3 %d to SO_KEEPALIVE - %s", second, zt_strerror());
  // From here on the master reads from the second socket and writes to the first. The slave
  // mirrors this, reading from descriptor 0 and writing to its new socket.
  h->connection.read_fd = second;
  mark_up(h);
  return 1;
}

// Slave, type 3: standard input both ways, rendezvous, then a second
// connection to the master's secondary port for writing.
int open_on_slave(int slot, MsgHost* h) {
  // Only a closed slot may be opened; otherwise the assignment below would overwrite the
  // descriptors of a connection in use.
  if (h->state != MSG_HOST_CLOSED) {
    zt_nerror(286, "connection for host %d in bad state %d for open", slot, h->state.load());
    return 0;
  }
  // Descriptor 0 is the socket inherited as standard input. It serves both directions until a
  // second connection replaces write_fd.
  h->connection = {0, 0, 0};
  if (os_socket_set_nodelay(0) == 0)
    zt_nerror(287, "zt_msg_open: failed to set host %d to TCP_NODELAY - %s", slot, zt_strerror());
  if (os_socket_set_keepalive(0) == 0)
    zt_nerror(289, "zt_msg_open: failed to set host %d to SO_KEEPALIVE - %s", slot, zt_strerror());
  h->state = MSG_HOST_PASSIVE;
  if (zt_msg_rendezvous(slot) == 0) {
    zt_debug("zt_msg_open: rendezvous failed");
    zt_nerror(291, "zt_msg_open: rendezvous failed");
    return 0;
  }
  // rendezvous_passive stored this port from the master's welcome. With 0 there is no second
  // connection and descriptor 0 stays in use both ways.
  if (h->connection.secondary_port != 0) {
    // The master is reached at the address descriptor 0 is connected to; only the port is replaced
    // by the secondary one.
    OsInetAddress master{};
    if (os_socket_peer_address(0, &master) == 0) {
      zt_nerror(293, "zt_msg_open: failed to get peer ip");
      return 0;
    }
    const int fd = os_tcp_socket();
    if (fd < 0) {
      zt_nerror(292, "zt_msg_open: failed to create active socket2");
      return 0;
    }
    master.port = static_cast<std::uint16_t>(h->connection.secondary_port);
    if (os_socket_connect(fd, master) == 0) {
      zt_debug("zt_msg_open: failed to connect active socket for host %d - %s", slot, zt_strerror());
      zt_nerror(296, "could not connect to host:port %s - %s", h->address, zt_strerror());
      os_socket_close(fd);
      return 0;
    }
    if (os_socket_set_nodelay(fd) == 0)
      zt_nerror(299, "zt_msg_open: failed to set socket2 %d to TCP_NODELAY - %s", fd, zt_strerror());
    if (os_socket_set_keepalive(fd) == 0)
      zt_nerror(301, "zt_msg_open: failed to set socket2 %d to SO_KEEPALIVE - %s", fd, zt_strerror());
    h->connection.write_fd = fd;
  }
  mark_up(h);
  // Lines are relayed to the master only after the connection is up, since they travel over it.
  msg_set_relay(1);
  return 1;
}

// The master's side: sends its welcome, then reads and checks the slave's reply. Each failure
// marks the slot broken, a state fail_open preserves.
int rendezvous_active(int slot, MsgHost* h) {
  std::uint8_t message[kMsgWelcomeSize];
  msg_welcome_build(message, 1, msg_my_host(), slot, h->connection.secondary_port, h->parameters);
  if (msg_host_write(slot, h, message, kMsgWelcomeSize) == 0) {
    zt_nerror(212, "cannot send welcome message to host %d (active)", slot);
    break_slot(h);
    return 0;
  }
  std::uint8_t reply[kMsgWelcomeSize];
  if (read_fd(h->connection.read_fd, reply, kMsgWelcomeSize) != kMsgWelcomeSize) {
    zt_nerror(213, "cannot receive welcome message from host %d (active)", slot);
    break_slot(h);
    return 0;
  }
  MsgWelcome w{};
  // The result has three cases: 0 for a wrong magic number, -1 for an unreadable parameter line
  // and 1 for a usable message. The first two have separate errors below.
  const int parsed = msg_welcome_parse(reply, 0, &w);
  if (network_debug()) {
    zt_debug("rendezvous local:  >%s<", reinterpret_cast<const char*>(message + 4));
    zt_debug("rendezvous remote: >%s<", w.options[0] != '\0' ? reinterpret_cast<const char*>(reply + 4) : "");
  }
  char text[kMsgWelcomeSize];
  printable(reply, text, sizeof text);
  if (parsed == 0) {
    zt_nerror(214, "wrong welcome message from host %d (magic).remote host responded: '%.50s'", slot, text);
    zt_nwarning(200, "check executable and version used on remote host:port %s", h->address);
    break_slot(h);
    return 0;
  }
  if (w.swapped && network_debug()) zt_info("connection with different byte-order");
  if (parsed < 0) {
    zt_nerror(215, "wrong welcome message from host %d (params). remote host responded: '%.50s'", slot, text);
    zt_nwarning(201, "check executable and version used on remote host:port  %s", h->address);
    break_slot(h);
    return 0;
  }
  // zt_msg_add_host uses this processor count when the host text names no thread count.
  h->threads = w.processors;
  // The reply must repeat the numbers this side sent. If host 0 opens slot 3, the reply has to say
  // master 0 and slave 3; kMsgUnknownHost is also accepted for the slave, as the passive side
  // sends it when it has no number of its own.
  if (w.master != msg_my_host() || (w.slave != slot && w.slave != kMsgUnknownHost)) {
    zt_nerror(216, "identity crisis in rendezvous (active)");
    zt_debug("myhost=%d remote_active=%d host=%d remote_passive=%d", msg_my_host(), w.master, slot, w.slave);
    break_slot(h);
    return 0;
  }
  if (msg_check_capabilities(w.capabilities) == 0) {
    char own[32];
    msg_welcome_id(own);
    zt_nerror(218, "master (version %11.11s) and slave (version %11.11s) may not be used together",
              version_of(own), version_of(w.id));
    break_slot(h);
    return 0;
  }
  return 1;
}

// The slave's side: takes the master's welcome, saved or fresh from the socket, answers it and
// then adopts the number, port and options it carries.
int rendezvous_passive(int slot, MsgHost* h) {
  std::uint8_t message[kMsgWelcomeSize];
  if (master_welcome_read) {
    std::memcpy(message, master_welcome, sizeof message);
  } else if (read_fd(h->connection.read_fd, message, kMsgWelcomeSize) != kMsgWelcomeSize) {
    zt_nerror(219, "cannot receive welcome message from host %d (passive)", slot);
    return 0;
  }
  MsgWelcome w{};
  const int parsed = msg_welcome_parse(message, 1, &w);
  // With a saved welcome zt_msg_is_slave has already applied the options, so they are parsed here
  // only when the message was just read.
  if (!master_welcome_read && parsed > 0) msg_parse_options(w.options, nullptr, 1);
  const int own = msg_my_host() >= 0 ? msg_my_host() : kMsgUnknownHost;
  std::uint8_t reply[kMsgWelcomeSize];
  // The reply goes out before the parse result is judged, so the master, which is waiting for a
  // full message, gets an answer even when its own was not understood.
  msg_welcome_build(reply, 0, slot, parsed > 0 && slot == 0 ? w.slave : own, 0, nullptr);
  if (msg_host_write(slot, h, reply, kMsgWelcomeSize) == 0) {
    zt_nerror(220, "cannot send welcome message to host %d (passive)", slot);
    return 0;
  }
  char text[kMsgWelcomeSize];
  printable(message, text, sizeof text);
  if (parsed == 0) {
    zt_nerror(221, "wrong welcome message from host %d (magic). remote host responded: '%.50s'", slot, text);
    zt_nwarning(202, "check executable and version used on remote host:port %s", h->address);
    return 0;
  }
  if (parsed < 0) {
    zt_nerror(222, "wrong welcome message from host %d (params). remote host responded: '%.50s'", slot, text);
    zt_nwarning(203, "check executable and version used on remote host:port %s", h->address);
    return 0;
  }
  h->connection.secondary_port = w.secondary_port;
  // Slot 0 is the master's. The slave takes the number the master assigned, and must do so before
  // the identity check below, which compares w.slave with msg_my_host().
  if (slot == 0) {
    msg_set_my_host(w.slave);
    if (network_debug()) zt_debug("got identity %d from master", w.slave);
    zt_mem_int_release(__FILE__, __LINE__, h->parameters);
    h->parameters = zt_mem_int_strdup(__FILE__, __LINE__, w.options);
    if (network_debug()) zt_info("parameters from master: '%s'", w.options);
  }
  if (w.master != slot || w.slave != msg_my_host()) {
    zt_nerror(223, "identity crisis in rendezvous (passive)");
    zt_debug("myhost=%d remote_active=%d host=%d remote_passive=%d", msg_my_host(), w.master, slot, w.slave);
    return 0;
  }
  return 1;
}

// Splits "host[:port] options" into the address and the option text.
void split_host_text(const char* text, char* host, std::size_t host_size, const char** options) {
  while (*text == ' ' || *text == '\t') ++text;
  std::size_t n = 0;
  // The address is cut at 118 characters, or earlier if the buffer is smaller, with room kept for
  // the terminating NUL.
  while (text[n] != '\0' && text[n] != ' ' && text[n] != '\t' && n + 1 < host_size && n < 118) {
    host[n] = text[n];
    ++n;
  }
  host[n] = '\0';
  const char* rest = text + n;
  while (*rest == ' ' || *rest == '\t') ++rest;
  *options = *rest != '\0' ? rest : nullptr;
}

// Finds the thread count in a host text: "-threads 4" gives 4. A missing option, zero, a negative
// number or a word gives -1, meaning not stated.
int threads_of(const char* text) {
  int threads = -1;
  const char* at = text != nullptr ? std::strstr(text, "-threads") : nullptr;
  if (at != nullptr) {
    const int n = std::atoi(at + 8);
    if (n > 0) threads = n;
  }
  return threads;
}
}  // namespace

// Forgets the cached answer so that the next zt_msg_is_slave decides again. The permission is
// stored first; in the other order a query in between could cache an answer based on the old one.
void zt_msg_allow_slave(int allow) {
  slave_allowed.store(allow ? 1 : 0);
  slave_state.store(-1);
}

int zt_msg_is_slave() {
  int known = slave_state.load();
  if (known >= 0) return known;
  // Standard input of a host process may be anything; only a process that
  // asked to serve a master takes a socket there for one.
  if (!slave_allowed.load()) {
    slave_state.store(0);
    return 0;
  }
  const int stdin_kind = os_stdin_is_socket();
  // No standard input (yet): unknown, asked again next time.
  if (stdin_kind < 0) return 0;
  if (stdin_kind == 0) {
    slave_state.store(0);
    return 0;
  }
  // Stored before the read, so that later calls return the cached answer and do not take more
  // bytes from the socket.
  slave_state.store(1);
  ModuleScope scope(MOD_MSG);
  const int have = read_fd(0, master_welcome, kMsgWelcomeSize);
  // Nothing was read, so master_welcome_read stays false and the passive rendezvous will try to
  // read the welcome itself. The process still counts as a slave.
  if (have == 0) {
    zt_nerror(331, "could not receive welcome message from master");
    return 1;
  }
  // A partly read welcome can neither be used nor put back, so the process ends here.
  if (have < kMsgWelcomeSize) zt_nfatal(332, "only partially received welcome message from master");
  master_welcome_read = true;
  MsgWelcome w{};
  int threads = -1;
  // Options are applied now, ahead of the rendezvous, which lets a thread count from the master
  // reach the job queue early.
  if (msg_welcome_parse(master_welcome, 1, &w) > 0) msg_parse_options(w.options, &threads, 1);
  if (threads > 0) job_set_thread_count(threads);
  return 1;
}

int msg_service_port_lookup() {
  // Tried in order, with the environment before the built-in names; the first candidate that gives
  // a nonzero port wins.
  const char* candidates[] = {std::getenv("ZT_ORV3_SERVICE"), std::getenv("ZT_ORV_SERVICE"), "zt-orv3", "zt-orv"};
  int port = 0;
  const char* used = nullptr;
  for (const char* c : candidates) {
    port = service_candidate(c);
    if (port != 0) {
      used = c;
      break;
    }
  }
  if (port == 0) {
    zt_nerror(329, "%s/tcp: not a service (check %%SystemRoot%%\\system32\\drivers\\etc\\services)", "zt-orv");
    zt_nwarning(219, "using fallback inet service %d", kMsgFallbackService);
    return kMsgFallbackService;
  }
  if (network_debug()) zt_debug("using inet service %s/%d", used, port);
  return port;
}

// The lookup runs once per process, even with several threads calling, so its messages appear once
// and later changes of the environment have no effect.
int msg_service_port() {
  std::call_once(service_once, [] { service_port = msg_service_port_lookup(); });
  return service_port;
}

// Text with a colon is taken to hold its port already. With service port 7000, "node1" becomes
// "node1:7000" and "node1:8000" stays as it is.
void msg_host_address(const char* text, char* out, std::size_t size) {
  if (std::strchr(text, ':') != nullptr) std::snprintf(out, size, "%s", text);
  else std::snprintf(out, size, "%s:%d", text, msg_service_port());
}

int msg_host_ipv4(const char* host, std::uint32_t* address, int* looked_up) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(host, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a >= 1 && a <= 255 && b <= 255 &&
      c <= 255 && d <= 254) {
    *address = a << 24 | b << 16 | c << 8 | d;
    if (looked_up != nullptr) *looked_up = 0;
    return 1;
  }
  if (looked_up != nullptr) *looked_up = 1;
  return os_resolve_host(host, address);
}

void msg_welcome_id(char out[32]) {
  char version[21];
  // The version is padded or cut to exactly 20 characters, and blanks then become '_'. "3.1" turns
  // into "3.1" and 17 underscores, so the id is always 29 characters without a space and the
  // parser's %31s reads it as one word.
  std::snprintf(version, sizeof version, "%-20.20s", lib_version_string());
  for (char& ch : version)
    if (ch != '\0' && (static_cast<unsigned char>(ch) < 33 || ch == 127)) ch = '_';
  std::snprintf(out, 32, "orvmsg40-%s", version);
}

// Lays out the message as magic number, parameter line, second text and capabilities, the last
// three each ending in NUL. msg_welcome_parse walks the same offsets, so both must change
// together.
void msg_welcome_build(std::uint8_t message[kMsgWelcomeSize], int from_master, int master, int slave,
                       int secondary_port, const char* options) {
  std::memset(message, 0, kMsgWelcomeSize);
  std::memcpy(message, &kMsgWelcomeMagic, 4);
  char id[32];
  msg_welcome_id(id);
  // snprintf leaves out the NUL, hence the + 1. Seven numbers of five digits with their spaces
  // take 42 characters and the id 29, so the second text starts at 4 + 71 + 1 = 76.
  int at = 4 + std::snprintf(reinterpret_cast<char*>(message + 4), kMsgWelcomeSize - 5,
                             "%05d %05d %05d %05d %05d %05d %05d %s", master, slave, zt_msg_no_of_cpus(),
                             secondary_port, 1, 1, 0, id) + 1;
  // A master without options sends a single space, which both sides recognise as "no options".
  const char* second = from_master ? (options != nullptr && *options != '\0' ? options : " ") : "slave";
  at += std::snprintf(reinterpret_cast<char*>(message + at), static_cast<std::size_t>(kMsgWelcomeSize - 1 - at),
                      "%s", second) + 1;
  // The master's capabilities stand one byte further unless it sent no options.
  if (from_master && std::strcmp(second, " ") != 0) ++at;
  // snprintf returns the full length even when it cuts the text, so after overlong options `at`
  // can lie past the end, and the capabilities are then left out.
  if (at < kMsgWelcomeSize - 1)
    std::snprintf(reinterpret_cast<char*>(message + at), static_cast<std::size_t>(kMsgWelcomeSize - 1 - at), "%s",
                  msg_capabilities());
  message[kMsgWelcomeSize - 1] = 0;
}

// Returns 0 for a wrong magic number, leaving `*out` untouched, -1 when the parameter line does
// not hold all eight fields, and 1 on success.
int msg_welcome_parse(const std::uint8_t message[kMsgWelcomeSize], int from_master, MsgWelcome* out) {
  std::uint8_t copy[kMsgWelcomeSize];
  std::memcpy(copy, message, sizeof copy);
  copy[kMsgWelcomeSize - 1] = 0;  // every text below ends inside the message
  std::uint32_t magic;
  std::memcpy(&magic, copy, 4);
  // A byte-swapped magic number is accepted and only noted in `swapped`; the parameters are sent
  // as text and need no conversion.
  if (magic != kMsgWelcomeMagic && magic != __builtin_bswap32(kMsgWelcomeMagic)) return 0;
  *out = {};
  out->swapped = magic != kMsgWelcomeMagic;
  const char* line = reinterpret_cast<const char*>(copy + 4);
  int ones[3];
  if (std::sscanf(line, "%d %d %d %d %d %d %d %31s", &out->master, &out->slave, &out->processors,
                  &out->secondary_port, &ones[0], &ones[1], &ones[2], out->id) != 8)
    return -1;
  std::size_t at = 4 + std::strlen(line) + 1;
  // An offset past the end is moved to the last byte, which is NUL, so the options come out empty.
  const char* second = reinterpret_cast<const char*>(copy + (at < kMsgWelcomeSize ? at : kMsgWelcomeSize - 1));
  std::snprintf(out->options, sizeof out->options, "%s", second);
  at += std::strlen(second) + 1;
  if (from_master && std::strcmp(second, " ") != 0) ++at;
  if (at < kMsgWelcomeSize)
    std::snprintf(out->capabilities, sizeof out->capabilities, "%s", reinterpret_cast<const char*>(copy + at));
  return 1;
}

// Returns the new slot, -1 when the host is refused, or 0 when initialisation has not happened yet
// and the host is kept for msghost_add_pending.
int zt_msg_add_host(const char* text, int socket) {
  ModuleScope scope(MOD_MSG);
  if (text == nullptr) text = "";
  if (!msg_initialised()) {
    std::lock_guard<std::mutex> hold(pending_mutex);
    if (pending_count < kPendingLimit) {
      std::snprintf(pending[pending_count].text, sizeof pending[0].text, "%s", text);
      pending[pending_count++].socket = socket;
    }
    return 0;
  }
  const int threads = threads_of(text);
  if (msg_is_slave()) zt_nfatal(705, "only master can add hosts");
  zt_debug("zt_msg_add_host adding host %s, socket %d", text, socket);
  MsgHost* record = msg_host_new();
  int slot = -1;
  if (socket < 0) {
    char host[128];
    const char* options = nullptr;
    split_host_text(text, host, sizeof host, &options);
    if (host[0] == '\0') {
      zt_nwarning(701, "empty hostname given to zt_msg_add_host");
      msg_host_free(record);
      return -1;
    }
    msg_host_address(host, record->address, sizeof record->address);
    if (options != nullptr) record->parameters = zt_mem_int_strdup(__FILE__, __LINE__, options);
  } else {
    std::snprintf(record->address, sizeof record->address, "%s", text);
    // One socket serves both directions until open_on_master replaces the read side.
    record->connection = {socket, socket, 0};
    // The options after the address reach a slave on a given socket too.
    char host[128];
    const char* options = nullptr;
    split_host_text(text, host, sizeof host, &options);
    if (options != nullptr) record->parameters = zt_mem_int_strdup(__FILE__, __LINE__, options);
  }
  // A full table refuses the host (no slot 128 is ever used).
  slot = msg_free_host_slot();
  // The record must be in the table before zt_msg_open, which finds it by slot number.
  if (slot < 0 || msg_host_install(slot, record) == 0) {
    zt_nerror(706, "cannot add host %s", text);
    msg_host_free(record);
    return -1;
  }
  if (zt_get_subverbosity(MOD_MSG) & 2) zt_info("adding new host %d (%s)", slot, record->address);
  if (zt_msg_open(slot, socket < 0 ? 1 : 2) == 0) {
    zt_nerror(706, "cannot add host %s", text);
    // Taken out of the table before it is freed, so that the slot does not point to released
    // memory.
    msg_host_uninstall(slot);
    msg_host_free(record);
    return -1;
  }
  // A thread count in the host text takes precedence over the processor count the slave reported.
  msg_host_changed(slot, 1, threads > 0 ? threads : record->threads);
  return slot;
}

// Connects to "name:port" with one socket for both directions. Returns 0 after reporting an error,
// leaving the connection unset.
int zt_msg_connect(MsgHost* host) {
  char name[kMsgAddressSize];
  std::snprintf(name, sizeof name, "%s", host->address);
  char* colon = std::strrchr(name, ':');
  const int port = colon != nullptr ? std::atoi(colon + 1) : 0;
  if (colon == nullptr || port <= 0 || port > 65535) {
    zt_nerror(226, "zt_msg_connect: failed to parse hostname:port from %s", host->address);
    return 0;
  }
  *colon = '\0';
  std::snprintf(host->name, sizeof host->name, "%s", name);
  std::uint32_t address = 0;
  int looked_up = 0;
  if (msg_host_ipv4(name, &address, &looked_up) == 0) {
    zt_nerror(227, "unknown hostname %s - check /etc/hosts (or alike)", name);
    return 0;
  }
  // Only a looked-up name is shortened at its first dot, "node1.lab" to "node1"; a numeric address
  // keeps all its parts.
  if (looked_up)
    if (char* dot = std::strchr(host->name, '.')) *dot = '\0';
  // At most 11 attempts, each with a new socket, and only the two error kinds tested below are
  // tried again.
  for (int attempt = 0; attempt <= kConnectRetries; ++attempt) {
    const int fd = os_tcp_socket();
    if (fd < 0) {
      zt_nerror(attempt == 0 ? 228 : 232, attempt == 0 ? "zt_msg_connect: failed to create active socket"
                                                       : "zt_msg_connect: failed to recreate active socket");
      return 0;
    }
    if (os_socket_connect(fd, {address, static_cast<std::uint16_t>(port)}) != 0) {
      host->connection = {fd, fd, 0};
      if (network_debug()) zt_debug("connected active socket is %d", fd);
      return 1;
    }
    // Classified before the socket is closed, because closing may change the last error.
    const OsNetError kind = os_net_error_class(os_last_error());
    const bool retry = (kind == OS_NET_CONNECTED || kind == OS_NET_ADDRESS_IN_USE) && attempt < kConnectRetries;
    if (!retry) zt_nerror(229, "could not connect to host:port %s - %s", host->address, zt_strerror());
    else zt_debug("zt_msg_connect: failed to connect active socket for host %s - %s", host->address, zt_strerror());
    if (os_socket_close(fd) == 0)
      zt_nerror(retry ? 231 : 230, retry ? "zt_msg_connect: failed to reclose socket - %s"
                                         : "zt_msg_connect: failed to close socket - %s",
                zt_strerror());
    if (!retry) return 0;
  }
  return 0;
}

// Type 1 connects first, type 2 uses a socket already in the record, type 3 is the slave's side on
// standard input and type 4 is a socket pair. Returns 1 when the host is open, else 0.
int zt_msg_open(int slot, int type) {
  ModuleScope scope(MOD_MSG);
  MsgHost* h = msg_host(slot);
  if (h == nullptr) {
    zt_nerror(233, "open without preset host");
    return 0;
  }
  switch (type) {
    case 1:
      if (zt_msg_connect(h) == 0) return 0;
      return open_on_master(slot, h);
    case 2: return open_on_master(slot, h);
    case 3: return open_on_slave(slot, h);
    case 4: return msg_socketpair(h);
    default: zt_nerror(305, "zt_msg_open: bad connection type"); return 0;
  }
}

int zt_msg_rendezvous(int slot) {
  ModuleScope scope(MOD_MSG);
  MsgHost* h = msg_host(slot);
  if (h == nullptr) return 0;
  zt_vdebug("zt_msg_rendezvous: (host = %d, state = %d)", slot, h->state.load());
  // open_on_master sets the active state and open_on_slave the passive one just before calling; in
  // any other state the slot is marked broken.
  if (h->state == MSG_HOST_ACTIVE) return rendezvous_active(slot, h);
  if (h->state == MSG_HOST_PASSIVE) return rendezvous_passive(slot, h);
  break_slot(h);
  zt_nerror(225, "bad connection state for rendezvous");
  return 0;
}

// The argument is not used; the master's record is found through slot 0.
int msghost_open_master(MsgHost*) { return zt_msg_open(0, 3); }

// Copies and empties the list under the lock, then adds the hosts without it. zt_msg_add_host
// takes the same mutex while messages are not initialised, so holding it here could block the
// thread on itself.
void msghost_add_pending() {
  PendingHost copy[kPendingLimit];
  int count;
  {
    std::lock_guard<std::mutex> hold(pending_mutex);
    count = pending_count;
    std::memcpy(copy, pending, sizeof(PendingHost) * static_cast<std::size_t>(count));
    pending_count = 0;
  }
  for (int i = 0; i < count; ++i) zt_msg_add_host(copy[i].text, copy[i].socket);
}
