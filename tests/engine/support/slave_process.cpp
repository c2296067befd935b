#include "engine/support/slave_process.h"

#include "os/net.h"
#include "os/process.h"
#include "runtime/msghost.h"
#include "runtime/msgnet.h"

int start_slave(const char* program, const char* text, int* pid) {
  const int listener = os_tcp_socket();
  OsInetAddress address{};
  if (os_socket_bind(listener, {kOsLoopback, 0}) == 0 || os_socket_listen(listener, 1) == 0 ||
      os_socket_local_address(listener, &address) == 0) {
    os_socket_close(listener);
    return -1;
  }
  const int child_end = os_tcp_socket();
  if (os_socket_connect(child_end, address) == 0) {
    os_socket_close(listener);
    os_socket_close(child_end);
    return -1;
  }
  const int master_end = os_socket_accept(listener, nullptr);
  os_socket_close(listener);
  char* argv[] = {const_cast<char*>(program), nullptr};
  *pid = os_spawn_with_stdin(program, argv, child_end);
  os_socket_close(child_end);
  if (*pid <= 0) {
    os_socket_close(master_end);
    return -1;
  }
  return zt_msg_add_host(text, master_end);
}

// The closed record stays in the host table: the network thread may still
// hold it from its last wait, and the message layer frees closed records when
// it reuses their slots or stops.
void remove_host(int slot) {
  zt_msg_close(slot);
  msg_host_changed(slot, 0, 0);
}

int stop_slave(int slot, int pid) {
  if (slot > 0) remove_host(slot);
  int status = -1;
  if (os_wait_process(pid, 20000, &status) == 0) {
    os_kill_process(pid);
    return -1;
  }
  return status;
}
