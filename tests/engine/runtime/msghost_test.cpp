/*
 * Checks how a master brings slave hosts in, from the port and address it uses, through the
 * fixed-size welcome message, to a complete rendezvous. The early tests call the port, address and
 * welcome functions directly. The later ones add a host through zt_msg_add_host or start_slave,
 * against either a thread that plays the slave or a real slave program. A joined host gets a slot
 * number of at least 1 and is removed again before its test ends, while a refused one gives -1 and
 * error codes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/support/engine_fixture.h"
#include "engine/support/slave_process.h"
#include "os/net.h"
#include "os/process.h"
#include "runtime/libinit.h"
#include "runtime/msghost.h"
#include "runtime/msgnet.h"
#include "runtime/trans.h"

namespace {
using MsgHostTest = EngineFixture;

TEST_F(MsgHostTest, TheServicePortComesFromTheEnvironmentOrTheFallback) {
  RunOnEngine([] {
    MessageCapture capture;
    setenv("ZT_ORV3_SERVICE", "7111", 1);  // a number no service is registered for
    EXPECT_EQ(msg_service_port_lookup(), 7111);
    // Both variables must be gone before the fallback is used. Warning 219 is checked before and
    // after the second look-up, which ties it to the fallback and not to the number taken from the
    // environment.
    unsetenv("ZT_ORV3_SERVICE");
    unsetenv("ZT_ORV_SERVICE");
    EXPECT_FALSE(capture.has_code(MSG_WARNING, 219));
    EXPECT_EQ(msg_service_port_lookup(), kMsgFallbackService);
    EXPECT_TRUE(capture.has_code(MSG_WARNING, 219));
  });
}

TEST_F(MsgHostTest, AddressesGetThePortAndDottedOnesNeedNoLookUp) {
  RunOnEngine([] {
    char address[128];
    // The service port is added only to a name that has none; render7:7010 passes through
    // unchanged.
    msg_host_address("render7", address, sizeof address);
    EXPECT_EQ(std::string(address), "render7:" + std::to_string(msg_service_port()));
    msg_host_address("render7:7010", address, sizeof address);
    EXPECT_STREQ(address, "render7:7010");
    std::uint32_t ip = 0;
    int looked_up = -1;
    ASSERT_EQ(msg_host_ipv4("127.0.0.1", &ip, &looked_up), 1);
    EXPECT_EQ(ip, kOsLoopback);
    // The flag says whether the name service was asked. It starts at -1, so a 0 must have been
    // written by the call.
    EXPECT_EQ(looked_up, 0);
    msg_host_ipv4("127.0.0.255", &ip, &looked_up);
    EXPECT_EQ(looked_up, 1) << "a last number of 255 goes through the look-up";
  });
}

TEST_F(MsgHostTest, TheMastersWelcomeMessage) {
  RunOnEngine([] {
    std::uint8_t message[kMsgWelcomeSize];
    // Filling the buffer with a nonzero byte first makes the zero found at its last position below
    // proof that the builder wrote it.
    std::memset(message, 0xEE, sizeof message);
    msg_welcome_build(message, 1, 0, 1, 7105, "-threads 2");
    std::uint32_t magic;
    std::memcpy(&magic, message, 4);
    EXPECT_EQ(magic, kMsgWelcomeMagic);
    const std::string line(reinterpret_cast<const char*>(message + 4));
    char id[32];
    msg_welcome_id(id);
    EXPECT_EQ(std::strlen(id), 29u);
    EXPECT_EQ(std::string(id).rfind(std::string("orvmsg40-") + lib_version_string(), 0), 0u) << id;
    EXPECT_EQ(std::string(id).find(' '), std::string::npos) << "padding is '_'";
    EXPECT_EQ(line.rfind("00000 00001 ", 0), 0u) << line;
    EXPECT_NE(line.find(" 07105 00001 00001 00000 " + std::string(id)), std::string::npos) << line;
    // The options begin after the four bytes of magic, the text line and the line's closing zero.
    const std::size_t options_at = 4 + line.size() + 1;
    EXPECT_STREQ(reinterpret_cast<const char*>(message + options_at), "-threads 2");
    EXPECT_STREQ(reinterpret_cast<const char*>(message + options_at + 12), msg_capabilities());
    EXPECT_EQ(message[511], 0);
    MsgWelcome parsed{};
    // Parsing the message just built checks that builder and parser agree on the layout.
    ASSERT_EQ(msg_welcome_parse(message, 1, &parsed), 1);
    EXPECT_EQ(parsed.slave, 1);
    EXPECT_EQ(parsed.secondary_port, 7105);
    EXPECT_STREQ(parsed.options, "-threads 2");
    EXPECT_STREQ(parsed.capabilities, msg_capabilities());
  });
}

TEST_F(MsgHostTest, AWelcomeWithoutItsEndStaysInsideTheMessage) {
  std::uint8_t message[kMsgWelcomeSize];
  // With x in all bytes behind the magic there is no closing zero to be found, so a parser that
  // looked for one without a limit would run past the array. It has to give up with -1.
  std::memset(message, 'x', sizeof message);
  std::memcpy(message, &kMsgWelcomeMagic, 4);
  MsgWelcome parsed{};
  EXPECT_EQ(msg_welcome_parse(message, 1, &parsed), -1);
}

// A slave played by a thread: it answers the master's welcome as told and,
// on success, opens the second connection.
struct FakeSlave {
  // Each value other than kGood changes one thing in the answer: the byte order of the magic, the
  // magic itself, the capability list or the first number of the line.
  enum Reply { kGood, kReversed, kBadMagic, kMissingCapability, kWrongIdentity };
  Reply reply;
  int listener = -1;
  int port = 0;
  int sockets[2] = {-1, -1};
  std::thread thread;

  explicit FakeSlave(Reply r) : reply(r) {
    listener = os_tcp_socket();
    // Port 0 lets the system choose a free port, which is then read back into port for the
    // master's address.
    os_socket_bind(listener, {kOsLoopback, 0});
    os_socket_listen(listener, 1);
    OsInetAddress a{};
    os_socket_local_address(listener, &a);
    port = a.port;
    // The thread starts last, when the socket is listening and the port is known. A master may
    // connect from then on, even before Serve has reached its accept.
    thread = std::thread([this] { Serve(); });
  }
  ~FakeSlave() {
    // Serve uses the sockets, so they may be closed only after the thread has ended. If no master
    // connects, its five-second wait runs out and the join returns.
    thread.join();
    for (int fd : {listener, sockets[0], sockets[1]})
      if (fd >= 0) os_socket_close(fd);
  }
  void Serve() {
    if (os_socket_wait_readable(listener, 5000) != 1) return;
    sockets[0] = os_socket_accept(listener, nullptr);
    std::uint8_t welcome[kMsgWelcomeSize];
    int have = 0;
    // TCP keeps no message borders, so the welcome may arrive in pieces and is collected until it
    // is complete. A result of 0 or less means that the master has gone or the read failed.
    while (have < kMsgWelcomeSize) {
      const long n = os_socket_receive(sockets[0], welcome + have, sizeof welcome - have);
      if (n <= 0) return;
      have += static_cast<int>(n);
    }
    MsgWelcome master{};
    msg_welcome_parse(welcome, 1, &master);
    std::uint8_t answer[kMsgWelcomeSize] = {};
    std::uint32_t magic = reply == kReversed ? __builtin_bswap32(kMsgWelcomeMagic)
                          : reply == kBadMagic ? 0x41424344u
                                               : kMsgWelcomeMagic;
    std::memcpy(answer, &magic, 4);
    const int first = reply == kWrongIdentity ? 3 : 0;
    // snprintf does not count the closing zero, so the + 1 steps over it and the next string
    // starts right behind. Line, options and capabilities thus follow each other, each with its
    // own zero.
    int at = 4 + std::snprintf(reinterpret_cast<char*>(answer + 4), 400, "%05d %05d %05d 00000 00001 00001 00000 %s",
                               first, master.slave, 2, "orvmsg40-fake") + 1;
    at += std::snprintf(reinterpret_cast<char*>(answer + at), 20, "slave") + 1;
    std::snprintf(reinterpret_cast<char*>(answer + at), 100, "%s",
                  reply == kMissingCapability ? "|ORV34" : "|ORV34|SUB1");
    os_socket_send(sockets[0], answer, sizeof answer);
    // The master turns the other replies down, so for them no second connection is opened.
    if (reply != kGood && reply != kReversed) return;
    sockets[1] = os_tcp_socket();
    // The second connection goes to the port that the master named in its welcome, so it can be
    // made only after that has been parsed.
    os_socket_connect(sockets[1], {kOsLoopback, static_cast<std::uint16_t>(master.secondary_port)});
  }
};

// Adds the fake slave; a host that came up is taken away again.
int add_and_remove(FakeSlave& slave) {
  // The slot is returned even though the host has been removed, so callers can still compare it
  // with the captured text.
  const int slot = zt_msg_add_host(("127.0.0.1:" + std::to_string(slave.port)).c_str(), -1);
  if (slot > 0) remove_host(slot);
  return slot;
}

TEST_F(MsgHostTest, TheRendezvousAcceptsAReversedMagicAndStartsTheSlavesThreads) {
  RunOnEngine([] {
    MessageCapture capture;
    FakeSlave slave(FakeSlave::kReversed);
    const int slot = add_and_remove(slave);
    EXPECT_GE(slot, 1);
    EXPECT_TRUE(capture.contains("started threads 0,1 on 127.0.0.1 now known as host " + std::to_string(slot)));
  });
}

TEST_F(MsgHostTest, TheRendezvousRefusesWrongSlaves) {
  RunOnEngine([] {
    struct Case {
      FakeSlave::Reply reply;
      int level;
      int code;
    };
    // The wrong magic is listed twice because it produces both error 214 and warning 200, and each
    // case checks a single code. Error 706 is expected in all of them.
    for (Case c : {Case{FakeSlave::kBadMagic, MSG_ERROR, 214}, Case{FakeSlave::kBadMagic, MSG_WARNING, 200},
                   Case{FakeSlave::kMissingCapability, MSG_ERROR, 218},
                   Case{FakeSlave::kWrongIdentity, MSG_ERROR, 216}}) {
      MessageCapture capture;
      // Declared after the capture, the slave is destroyed first, so its thread is joined while
      // the capture still exists.
      FakeSlave slave(c.reply);
      EXPECT_EQ(add_and_remove(slave), -1);
      EXPECT_TRUE(capture.has_code(c.level, c.code)) << c.code;
      EXPECT_TRUE(capture.has_code(MSG_ERROR, 706));
    }
  });
}
}  // namespace

namespace {
TEST_F(MsgHostTest, ASlaveProgramJoinsAndEndsWhenTheMasterGoes) {
  RunOnEngine([] {
    MessageCapture capture;
    int pid = 0;
    const int slot = start_slave(ZT_TEST_SLAVE, "127.0.0.1 -threads 2", &pid);
    ASSERT_GE(slot, 1);
    EXPECT_TRUE(capture.contains("started threads 0,1 on "));
    EXPECT_TRUE(capture.contains(" now known as host " + std::to_string(slot)));
    EXPECT_EQ(stop_slave(slot, pid), 1) << "the slave ends through its lost-master path";
  });
}
}  // namespace

namespace {
// A network service on 127.0.0.1 that starts the slave program for the one
// connection it accepts, as a machine's service would.
TEST_F(MsgHostTest, ASlaveStartedByAServiceJoinsByName) {
  RunOnEngine([] {
    const int listener = os_tcp_socket();
    ASSERT_EQ(os_socket_bind(listener, {kOsLoopback, 0}), 1);
    ASSERT_EQ(os_socket_listen(listener, 1), 1);
    OsInetAddress address{};
    os_socket_local_address(listener, &address);
    std::atomic<int> pid{0};
    // The service needs its own thread, because zt_msg_add_host below does not return until the
    // slave has answered. The process number is atomic as it is written here and read on the
    // engine's thread.
    std::thread service([&] {
      if (os_socket_wait_readable(listener, 10000) != 1) return;
      const int connection = os_socket_accept(listener, nullptr);
      char program[] = ZT_TEST_SLAVE;
      char* argv[] = {program, nullptr};
      pid = os_spawn_with_stdin(program, argv, connection);
      // The started program works on the connection it was given; this process has no further use
      // for its own descriptor.
      os_socket_close(connection);
    });
    MessageCapture capture;
    const int slot = zt_msg_add_host(("127.0.0.1:" + std::to_string(address.port) + " -threads 2").c_str(), -1);
    // The join comes before the listener is closed and before the first assertion after it: the
    // thread uses the listener, and returning early with an unjoined std::thread would terminate
    // the program.
    service.join();
    os_socket_close(listener);
    ASSERT_GT(pid.load(), 0);
    EXPECT_GE(slot, 1);
    EXPECT_TRUE(capture.contains("started threads 0,1 on 127.0.0.1 now known as host " + std::to_string(slot)));
    EXPECT_EQ(stop_slave(slot, pid.load()), 1);
  });
}
}  // namespace
