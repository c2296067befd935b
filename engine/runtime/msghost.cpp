#include "runtime/msghost.h"

#include <atomic>

#include "os/process.h"

namespace {
std::atomic<int> slave_allowed{0};
std::atomic<int> slave_state{-1};
}  // namespace

void zt_msg_allow_slave(int allow) {
  slave_allowed.store(allow ? 1 : 0);
  slave_state.store(-1);
}

int zt_msg_is_slave() {
  int known = slave_state.load();
  if (known >= 0) return known;
  // Standard input of a host process may be anything; only a process that
  // asked to serve a master takes a socket there for one.
  known = slave_allowed.load() && os_stdin_is_socket() ? 1 : 0;
  slave_state.store(known);
  return known;
}

int msghost_open_master(MsgHost*) { return 0; }
