// IPv4 TCP sockets for the engine's message layer: descriptors are plain
// ints (-1 none); failures return -1 (or 0) with the system's error as the
// last error (os_last_error).
#pragma once

#include <cstddef>
#include <cstdint>

/// An IPv4 address in host byte order and a port.
struct OsInetAddress {
  std::uint32_t address;
  std::uint16_t port;
};

/// 127.0.0.1 in host byte order.
inline constexpr std::uint32_t kOsLoopback = 0x7F000001u;

/// A new TCP socket, or -1.
int os_tcp_socket();

/// Binds to `address`. Result: 1, or 0.
int os_socket_bind(int fd, OsInetAddress address);

/// Listens with `backlog`. Result: 1, or 0.
int os_socket_listen(int fd, int backlog);

/// Connects to `address`. Result: 1, or 0.
int os_socket_connect(int fd, OsInetAddress address);

/// Accepts a connection. Out: `peer` (may be null). Result: the socket, or -1.
int os_socket_accept(int fd, OsInetAddress* peer);

/// Waits at most `timeout_ms` for `fd` to be readable. Result: 1 ready, 0 not, -1 failure.
int os_socket_wait_readable(int fd, int timeout_ms);

/// The socket's own / the peer's address. Result: 1, or 0.
int os_socket_local_address(int fd, OsInetAddress* address);
int os_socket_peer_address(int fd, OsInetAddress* address);

/// Sends without raising SIGPIPE. Result: bytes sent, or -1.
long os_socket_send(int fd, const void* data, std::size_t length);

/// Receives. Result: bytes read, 0 at end of stream, or -1.
long os_socket_receive(int fd, void* data, std::size_t length);

/// Shuts both directions down / closes. Result: 1, or 0.
int os_socket_shutdown(int fd);
int os_socket_close(int fd);

/// Socket options. Result: 1, or 0.
int os_socket_set_nodelay(int fd);
int os_socket_set_keepalive(int fd);
int os_socket_set_reuseaddr(int fd);

/// What a poll found of one descriptor.
struct OsPollEntry {
  int fd;
  bool want_write;  ///< in: also wait for writability
  bool readable;    ///< out
  bool writable;    ///< out
};

/// Polls `count` entries for at most `timeout_ms` (0 returns at once).
/// Result: the number of ready entries, 0 on time-out, -1 on failure.
int os_poll(OsPollEntry* entries, int count, int timeout_ms);

/// Classes of socket errors the message layer tells apart.
enum OsNetError { OS_NET_OTHER, OS_NET_RESET, OS_NET_INTERRUPTED, OS_NET_CONNECTED, OS_NET_ADDRESS_IN_USE,
                  OS_NET_INVALID };

/// The class of system error `code`.
OsNetError os_net_error_class(int code);

/// Looks `name` up (numeric addresses without a look-up). Out: `address`.
/// Result: 1, or 0.
int os_resolve_host(const char* name, std::uint32_t* address);

/// The port of TCP service `name`, or 0 when unknown.
int os_service_port(const char* name);

/// The local host name (at most size - 1 characters).
void os_host_name(char* buffer, std::size_t size);
