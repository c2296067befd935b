// Remote hosts: whether this process is a slave, and the slave's
// connection to its master.
#pragma once

#include "runtime/msgnet.h"

/// Lets this process become a slave when its standard input is a socket
/// (only the slave program opts in, before lib_init).
void zt_msg_allow_slave(int allow);

/// 1 when this process is a slave, 0 the master; probed once. Without the
/// opt-in the answer is always the master.
int zt_msg_is_slave();

/// The slave's connection to its master over its standard input, into
/// `host` (slot 0). Result: 1, or 0.
int msghost_open_master(MsgHost* host);
