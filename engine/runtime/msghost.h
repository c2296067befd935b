// Remote hosts: the network service port, adding a slave by name or by a
// connected socket, the 512-byte welcome messages of the rendezvous, and
// the slave's side (its connection to the master over standard input).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/msgnet.h"

inline constexpr int kMsgWelcomeSize = 512;
/// "xvqz" read as one int32.
inline constexpr std::uint32_t kMsgWelcomeMagic = 0x7876717Au;
inline constexpr int kMsgFallbackService = 7003;
/// Host number a slave announces while it does not know its own.
inline constexpr int kMsgUnknownHost = 99999;

/// Lets this process become a slave when its standard input is a socket
/// (only the slave program opts in, before lib_init).
void zt_msg_allow_slave(int allow);

/// 1 when this process is a slave, 0 the master; probed once. Without the
/// opt-in the answer is always the master. A slave reads the master's
/// welcome message here and applies its options.
int zt_msg_is_slave();

/// The service port (ZT_ORV3_SERVICE, ZT_ORV_SERVICE, "zt-orv3", "zt-orv",
/// else 7003 with warning 219), looked up afresh / cached.
int msg_service_port_lookup();
int msg_service_port();

/// `text` as "host:port": a text without a colon gets the service port.
/// Out: `out` (at most `size` - 1 characters).
void msg_host_address(const char* text, char* out, std::size_t size);

/// The IPv4 address of `host`: a dotted address with every number in range
/// (the last below 255) without a look-up, else by name. Out: `address`,
/// `looked_up` (may be null). Result: 1, or 0.
int msg_host_ipv4(const char* host, std::uint32_t* address, int* looked_up);

/// What a welcome message says.
struct MsgWelcome {
  int swapped;           ///< the magic came in the other byte order
  int master, slave, processors, secondary_port;
  char id[64];
  char options[kMsgWelcomeSize];  ///< the master's option text, or "slave"
  char capabilities[kMsgWelcomeSize];
};

/// Builds the welcome message: the identity line of `master`, `slave`,
/// the processor count and `secondary_port`, then `options` (master, null
/// for none) or "slave" (`from_master` 0), then the own capabilities.
void msg_welcome_build(std::uint8_t message[kMsgWelcomeSize], int from_master, int master, int slave,
                       int secondary_port, const char* options);

/// Parses a welcome message (byte 511 is taken as 0). Result: 1, 0 for a
/// magic that is not the welcome's, -1 when the identity line lacks fields.
int msg_welcome_parse(const std::uint8_t message[kMsgWelcomeSize], int from_master, MsgWelcome* out);

/// The id text: "orvmsg40-" and the version in 20 characters.
void msg_welcome_id(char out[32]);

/// Adds a slave: `text` is "host[:port] [options]" with `socket` -1, or
/// the address of an already connected `socket`. Before msg_init the host
/// is kept for later. Result: the new host number, or -1 (error 706).
int zt_msg_add_host(const char* text, int socket);

/// Connects `host`'s record to its "host:port". Result: 1, or 0.
int zt_msg_connect(MsgHost* host);

/// Opens slot `slot`: 1 connect by name, 2 an accepted socket, 3 a slave's
/// connection to its master, 4 the loopback. Result: 1 when it is up.
int zt_msg_open(int slot, int type);

/// Exchanges the welcome messages on slot `slot`. Result: 1, or 0.
int zt_msg_rendezvous(int slot);

/// The slave's connection to its master over its standard input, into
/// `host` (slot 0). Result: 1, or 0.
int msghost_open_master(MsgHost* host);

/// Adds the hosts given before msg_init.
void msghost_add_pending();
