/*
 * Thin IPv4 TCP layer over the BSD socket calls. Addresses are in host byte order for callers and
 * are converted on the way in and out by to_sockaddr and from_sockaddr. Most wrappers turn the
 * system's 0 or -1 into 1 or 0 and leave the cause in errno, which os_net_error_class can sort
 * into a small set of classes. Send, receive and accept pass the system's own result through.
 */
#include "os/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
sockaddr_in to_sockaddr(OsInetAddress a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = htonl(a.address);
  s.sin_port = htons(a.port);
  return s;
}

OsInetAddress from_sockaddr(const sockaddr_in& s) { return {ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)}; }

int set_flag(int fd, int level, int option) {
  const int on = 1;
  return setsockopt(fd, level, option, &on, sizeof on) == 0 ? 1 : 0;
}
}  // namespace

int os_tcp_socket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int os_socket_bind(int fd, OsInetAddress address) {
  const sockaddr_in s = to_sockaddr(address);
  return bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0 ? 1 : 0;
}

int os_socket_listen(int fd, int backlog) { return listen(fd, backlog) == 0 ? 1 : 0; }

int os_socket_connect(int fd, OsInetAddress address) {
  const sockaddr_in s = to_sockaddr(address);
  int rc;
  do rc = connect(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s);
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? 1 : 0;
}

int os_socket_accept(int fd, OsInetAddress* peer) {
  sockaddr_in s{};
  socklen_t length = sizeof s;
  int client;
  // A signal that interrupts the wait restarts it instead of surfacing as a failure. The
  // close-on-exec flag is set as the descriptor is made, leaving no gap in which a concurrently
  // spawned child could inherit it.
  do client = accept4(fd, reinterpret_cast<sockaddr*>(&s), &length, SOCK_CLOEXEC);
  while (client < 0 && errno == EINTR);
  if (client >= 0 && peer != nullptr) *peer = from_sockaddr(s);
  return client;
}

int os_socket_wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  const int rc = poll(&p, 1, timeout_ms);
  // A hangup or socket error also yields 1, since poll reports those unasked; the read that
  // follows then reveals the cause.
  return rc < 0 ? -1 : rc > 0 ? 1 : 0;
}

int os_socket_local_address(int fd, OsInetAddress* address) {
  sockaddr_in s{};
  socklen_t length = sizeof s;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&s), &length) != 0) return 0;
  *address = from_sockaddr(s);
  return 1;
}

int os_socket_peer_address(int fd, OsInetAddress* address) {
  sockaddr_in s{};
  socklen_t length = sizeof s;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&s), &length) != 0) return 0;
  *address = from_sockaddr(s);
  return 1;
}

// Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which by
// default ends the process; here it fails with EPIPE. The result may be less than length.
long os_socket_send(int fd, const void* data, std::size_t length) { return send(fd, data, length, MSG_NOSIGNAL); }

long os_socket_receive(int fd, void* data, std::size_t length) { return recv(fd, data, length, 0); }

// Ends both directions but keeps the descriptor allocated, so os_socket_close is still needed.
int os_socket_shutdown(int fd) { return shutdown(fd, SHUT_RDWR) == 0 ? 1 : 0; }

int os_socket_close(int fd) { return close(fd) == 0 ? 1 : 0; }

int os_socket_set_nodelay(int fd) { return set_flag(fd, IPPROTO_TCP, TCP_NODELAY); }
int os_socket_set_keepalive(int fd) { return set_flag(fd, SOL_SOCKET, SO_KEEPALIVE); }
int os_socket_set_reuseaddr(int fd) { return set_flag(fd, SOL_SOCKET, SO_REUSEADDR); }

int os_poll(OsPollEntry* entries, int count, int timeout_ms) {
  std::vector<pollfd> fds(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    fds[i] = {entries[i].fd, static_cast<short>(POLLIN | (entries[i].want_write ? POLLOUT : 0)), 0};
  const int rc = poll(fds.data(), static_cast<nfds_t>(count), timeout_ms);
  // On a timeout (0) or a failure (-1) the entries keep their old readable and writable values, so
  // callers must look at the result first.
  if (rc <= 0) return rc;
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    // Hangup and error count as readable, so that a caller waiting for input goes on to read and
    // learns of them.
    entries[i].readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    entries[i].writable = (fds[i].revents & POLLOUT) != 0;
    // An entry that is both readable and writable adds 1, not 2.
    ready += entries[i].readable || entries[i].writable;
  }
  return ready;
}

OsNetError os_net_error_class(int code) {
  switch (code) {
    case EPIPE:
    case ECONNRESET: return OS_NET_RESET;
    case EINTR: return OS_NET_INTERRUPTED;
    case EISCONN: return OS_NET_CONNECTED;
    case EADDRINUSE: return OS_NET_ADDRESS_IN_USE;
    case EINVAL: return OS_NET_INVALID;
    default: return OS_NET_OTHER;
  }
}

int os_resolve_host(const char* name, std::uint32_t* address) {
  in_addr numeric{};
  if (inet_pton(AF_INET, name, &numeric) == 1) {
    *address = ntohl(numeric.s_addr);
    return 1;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Of several addresses the first one is taken; on failure *address is left untouched.
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
  *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return 1;
}

int os_service_port(const char* name) {
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  // 0 stands for a service name that is not found, as well as for a failed lookup.
  if (getservbyname_r(name, "tcp", &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return 0;
  return ntohs(static_cast<std::uint16_t>(found->s_port));
}

void os_host_name(char* buffer, std::size_t size) {
  if (size == 0) return;
  if (gethostname(buffer, size) != 0) buffer[0] = '\0';
  // gethostname need not terminate a name that it cuts short.
  buffer[size - 1] = '\0';
}
