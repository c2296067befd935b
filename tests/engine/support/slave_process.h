// Test support: the slave program started over a 127.0.0.1 connection.
#pragma once

/// Starts `program` with one end of a fresh 127.0.0.1 connection as its
/// standard input and adds the other end as a host with `text` (address and
/// options). Out: `pid`. Result: the host number, or -1.
int start_slave(const char* program, const char* text, int* pid);

/// Takes host `slot` away: closed and host callbacks told.
void remove_host(int slot);

/// Takes host `slot` away (closed and host callbacks told) and
/// waits at most 20 s for the slave to end. Result: its exit status, or -1
/// when it had to be killed.
int stop_slave(int slot, int pid);
