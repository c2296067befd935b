/*
 * Tests message delivery over the engine's network thread by sending messages to host 0, the
 * process itself, and recording what comes back. A test builds a header and payload, sends them,
 * and waits until record_handler has stored a Delivery under the mutex that both threads share.
 * Further tests cover relayed lines, accepting the loopback connection, descriptor watchers and
 * repeated stops and starts. The network thread carries thread number 1024, which is how the
 * handlers tell where they run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "os/net.h"
#include "runtime/jobqueue.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"

namespace {
// Holds what a handler was called with, plus the number of the thread it ran on. The payload is a
// copy, so it can be examined after the handler has returned.
struct Delivery {
  int kind;
  int length;
  int swap;
  int thread;
  std::vector<std::uint8_t> payload;
};

std::mutex delivered_mutex;
std::condition_variable delivered_signal;
std::vector<Delivery> delivered;

int record_handler(int kind, void* payload, int length, int swap) {
  const auto* bytes = static_cast<const std::uint8_t*>(payload);
  std::lock_guard<std::mutex> hold(delivered_mutex);
  // With a null payload the range runs from the pointer to itself, which gives an empty vector
  // whatever length says.
  delivered.push_back({kind, length, swap, trans_thread_state()->thread_number,
                       std::vector<std::uint8_t>(bytes, bytes + (payload != nullptr ? length : 0))});
  delivered_signal.notify_all();
  return 1;
}

// Waits (at most 10 s) until `n` messages arrived.
bool wait_for(std::size_t n) {
  std::unique_lock<std::mutex> hold(delivered_mutex);
  // The condition is tested before sleeping, so messages that arrived before the call count too.
  // On a timeout the result is whether enough have arrived by then.
  return delivered_signal.wait_for(hold, std::chrono::seconds(10), [n] { return delivered.size() >= n; });
}

// A message as the wire carries it, in this host's byte order.
std::vector<std::uint8_t> wire(int module, std::vector<std::uint8_t> payload, int transaction = 0, int kind = 0) {
  // The length field covers the payload alone, without the eight header words in front of it.
  MsgHeader h{kMsgMagic, static_cast<std::int32_t>(payload.size()), kind, 0, module, 0, MOD_TEST, transaction};
  std::vector<std::uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

class MsgNetTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The network thread appends to this list, so clearing it needs the lock. It is emptied before
    // the handler is registered, so the test's own messages start at index 0.
    std::lock_guard<std::mutex> hold(delivered_mutex);
    delivered.clear();
    msg_register_handler(MOD_TEST, record_handler);
  }
  void TearDown() override { msg_register_handler(MOD_TEST, nullptr); }
};

TEST_F(MsgNetTest, AMessageToHostZeroComesBackThroughTheNetworkThread) {
  RunOnEngine([] {
    const char text[] = "hello";
    // sizeof includes the closing zero, which lets the payload be compared as a C string below.
    ASSERT_EQ(msg_send_to_module(0, MOD_TEST, text, sizeof text), 1);
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(delivered[0].kind, 0);
    EXPECT_EQ(delivered[0].thread, 1024);
    EXPECT_STREQ(reinterpret_cast<const char*>(delivered[0].payload.data()), "hello");
  });
}

TEST_F(MsgNetTest, TwoMessagesInOneWriteBothArrive) {
  RunOnEngine([] {
    std::vector<std::uint8_t> both = wire(MOD_TEST, {1, 2, 3});
    std::vector<std::uint8_t> second = wire(MOD_TEST, {4, 5});
    // Both messages go out as one block of 69 bytes: 32 + 3 and 32 + 2. The receiver can find the
    // second one only through the length in the first header.
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(zt_msg_send(0, both.data(), static_cast<int>(both.size())), 1);
    ASSERT_TRUE(wait_for(2));
    EXPECT_EQ(delivered[0].payload, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(delivered[1].payload, (std::vector<std::uint8_t>{4, 5}));
  });
}

TEST_F(MsgNetTest, AReversedMagicIsDeliveredWithTheSwapFlag) {
  RunOnEngine([] {
    std::vector<std::uint8_t> message = wire(MOD_TEST, {0, 0, 0, 7});
    // Reverses each of the eight header words in place, as a sender with the other byte order
    // would have laid them out. The payload is left alone.
    for (int word = 0; word < 8; ++word) std::reverse(message.begin() + 4 * word, message.begin() + 4 * word + 4);
    ASSERT_EQ(zt_msg_send(0, message.data(), static_cast<int>(message.size())), 1);
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(delivered[0].swap, 1);
    // If the length were taken unswapped, the 4 would read as 0x04000000.
    EXPECT_EQ(delivered[0].length, 4) << "the header was read in host order";
  });
}

TEST_F(MsgNetTest, ForeignTransactionsAreDroppedExceptForTheDatabase) {
  RunOnEngine([] {
    MessageCapture capture;
    std::vector<std::uint8_t> message = wire(MOD_TEST, {9}, 5);
    ASSERT_EQ(zt_msg_send(0, message.data(), static_cast<int>(message.size())), 1);
    // The message that must be dropped was sent first. Once this second one has arrived the first
    // has been dealt with, so a list of one proves that it was dropped and is not merely late.
    const MsgHandlerFn previous = msg_register_handler(MOD_DB, record_handler);
    std::vector<std::uint8_t> for_db = wire(MOD_DB, {8}, 5);
    ASSERT_EQ(zt_msg_send(0, for_db.data(), static_cast<int>(for_db.size())), 1);
    ASSERT_TRUE(wait_for(1));
    // The database's own handler goes back in before the checks on the results.
    msg_register_handler(MOD_DB, previous);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].payload, std::vector<std::uint8_t>{8});
    EXPECT_TRUE(capture.has_code(MSG_ERROR, 79));
  });
}

TEST_F(MsgNetTest, AnOversizedLengthIsABadMessage) {
  RunOnEngine([] {
    MessageCapture capture;
    // Only the header is sent, although it announces 1401 bytes. The good message sent later
    // therefore follows it directly, and arrives only if the layer does not wait for the announced
    // payload.
    MsgHeader h{kMsgMagic, 1401, 0, 0, MOD_TEST, 0, MOD_TEST, 0};
    ASSERT_EQ(zt_msg_send(0, &h, sizeof h), 1);
    // Polls for at most 2000 times 5 ms, ten seconds in all, as the error is reported on another
    // thread.
    for (int i = 0; i < 2000 && !capture.has_code(MSG_ERROR, 326); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(capture.has_code(MSG_ERROR, 326));
    std::vector<std::uint8_t> after = wire(MOD_TEST, {1});
    ASSERT_EQ(zt_msg_send(0, after.data(), static_cast<int>(after.size())), 1);
    EXPECT_TRUE(wait_for(1)) << "the layer reads on after the bad header";
  });
}

TEST_F(MsgNetTest, AKindOneMessageRunsOnAThreadOfItsOwn) {
  RunOnEngine([] {
    const std::int32_t word = 3;
    ASSERT_EQ(msg_send_kind(1, 0, MOD_TEST, &word, sizeof word), 1);
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(delivered[0].kind, 1);
    // Neither the network thread nor thread 0, where the test's own calls are made, may have run
    // the handler.
    EXPECT_NE(delivered[0].thread, 1024);
    EXPECT_NE(delivered[0].thread, 0);
  });
}

std::atomic<int> relayed_on_network{0};
int relay_handler(int, const char*, const char* text, int) {
  // Other lines can pass through the same handler, and the same text could arrive on the wrong
  // thread, so the count rises only when text and thread number both match.
  if (std::strcmp(text, "line of a job") == 0 && trans_thread_state() != nullptr &&
      trans_thread_state()->thread_number == 1024)
    ++relayed_on_network;
  return 0;
}

TEST_F(MsgNetTest, ALineOfAJobThreadReachesTheHandlerOnTheNetworkThread) {
  RunOnEngine([] {
    relayed_on_network = 0;
    zt_errorhandler(relay_handler);
    msg_set_relay(1);
    // Taken before the job thread is started, so that a return to this count shows it has ended.
    const int threads = ntlib_thread_count();
    ASSERT_GE(msg_thread_start([](void*) { zt_error("line of a job"); }, nullptr), 0);
    for (int i = 0; i < 2000 && relayed_on_network.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The line may arrive while its thread is still leaving the send: the
    // engine stops only once that thread has ended.
    for (int i = 0; i < 2000 && ntlib_thread_count() > threads; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ntlib_thread_count(), threads);
    msg_set_relay(0);
    zt_errorhandler(nullptr);
    EXPECT_EQ(relayed_on_network.load(), 1);
  });
}

TEST_F(MsgNetTest, HostNamesOutsideTheTableAreRefused) {
  EXPECT_STREQ(msg_host_name(128), "bad host number");
  EXPECT_STREQ(msg_host_name(200), "bad host number");
  EXPECT_STREQ(msg_host_name(-1), "bad host number");
  // Numbers from 128 up and below 0 lie outside the table, whereas 120 is a valid place with no
  // host in it, hence the different text.
  EXPECT_STREQ(msg_host_name(120), "no such host");  // slave tests of this program use the low numbers
  EXPECT_STRNE(msg_host_name(0), "no such host");
}

// A listening socket on 127.0.0.1 with a port of the system's choice. Out:
// `address`. Result: the socket, or -1.
int listen_on_loopback(int backlog, OsInetAddress* address) {
  const int listener = os_tcp_socket();
  if (os_socket_bind(listener, {kOsLoopback, 0}) != 1 || os_socket_listen(listener, backlog) != 1 ||
      os_socket_local_address(listener, address) != 1) {
    os_socket_close(listener);
    return -1;
  }
  return listener;
}

// The foreign socket connects first and so is ahead in the queue. The accept has to take it, see
// that its address is not the one asked for, close it and go on to the next connection.
TEST_F(MsgNetTest, TheLoopbackAcceptTakesOnlyItsOwnConnection) {
  OsInetAddress address{};
  const int listener = listen_on_loopback(4, &address);
  ASSERT_GE(listener, 0);
  const int foreign = os_tcp_socket();
  ASSERT_EQ(os_socket_connect(foreign, address), 1);
  const int own = os_tcp_socket();
  ASSERT_EQ(os_socket_connect(own, address), 1);
  // The local address of the connecting end is what the accepting end sees as its peer, which
  // makes it the mark that tells the two connections apart.
  OsInetAddress own_address{};
  ASSERT_EQ(os_socket_local_address(own, &own_address), 1);
  const int accepted = msg_accept_from(listener, own_address, 1000);
  ASSERT_GE(accepted, 0);
  OsInetAddress peer{};
  ASSERT_EQ(os_socket_peer_address(accepted, &peer), 1);
  EXPECT_EQ(peer.port, own_address.port);
  char byte;
  ASSERT_EQ(os_socket_wait_readable(foreign, 2000), 1);
  // A receive that returns 0 means that the other end has closed the connection; one that was
  // still open would have nothing to read.
  EXPECT_EQ(os_socket_receive(foreign, &byte, 1), 0) << "the foreign connection was closed";
  for (int fd : {listener, foreign, own, accepted}) os_socket_close(fd);
}

struct WatchCount {
  std::atomic<int> calls{0};
  std::atomic<int> on_network{0};
  int until;
};
int count_watch(void* argument) {
  auto* count = static_cast<WatchCount*>(argument);
  // This counter is raised before calls, so a test that sees the third call also finds the third
  // count here.
  if (trans_thread_state() != nullptr && trans_thread_state()->thread_number == 1024) ++count->on_network;
  return ++count->calls >= count->until ? 1 : 0;
}

TEST_F(MsgNetTest, AWatcherIsCalledWhileItsDescriptorIsReadyUntilItAnswersNonzero) {
  RunOnEngine([] {
    OsInetAddress address{};
    const int listener = listen_on_loopback(1, &address);
    ASSERT_GE(listener, 0);
    const int writer = os_tcp_socket();
    ASSERT_EQ(os_socket_connect(writer, address), 1);
    WatchCount count;
    // Set before the watcher is added, since the network thread may call count_watch at once and
    // reads the limit there.
    count.until = 3;
    ASSERT_EQ(msg_add_fd_watcher(writer, count_watch, &count), 1);
    for (int i = 0; i < 400 && count.calls.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The extra 50 ms give a surplus fourth call time to show up; without them the check would
    // pass before it could happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(count.calls.load(), 3) << "a connected socket is writable at once; the third call ends the watch";
    EXPECT_EQ(count.on_network.load(), 3);
    EXPECT_EQ(msg_watch_fd(writer, 0), 0) << "the descriptor is no longer watched";
    os_socket_close(writer);
    os_socket_close(listener);
  });
}

TEST_F(MsgNetTest, ASecondExitWarns) {
  EXPECT_EXIT(
      {
        RunOnEngine([] {
          // Stops the engine, message layer included, so that the msg_exit below is the second
          // one.
          par_exit();
          // Sets all bits of the verbosity, so the expected warning is not filtered out.
          zt_set_verbosity(-1);
          const int result = msg_exit();
          std::fprintf(stderr, "second exit %d\n", result);
          // Leaves without destructors or exit handlers, so nothing tries to stop the engine again
          // and standard error holds what the pattern expects.
          std::_Exit(0);
        });
      },
      ::testing::ExitedWithCode(0), "msg_exit without msg_init\\.[^\n]*\n.*second exit 0");
}

// A stop that comes before the network thread has run must wait for it (the
// thread takes the timer lock the stop deletes), and every start after a
// stop must serve again: a posted call runs on the new thread.
std::atomic<int> restart_calls{0};

// One start and stop, with a posted call served in between when `work`.
// Result: whether the start succeeded and, with work, the call ran.
bool StartAndStop(bool work) {
  bool ok = par_init(MOD_COUNT) == 1;
  if (work) {
    const int before = restart_calls.load();
    // The call is posted only if the start succeeded. It raises the counter, and the result below
    // must be exactly one more than before: a call that runs twice fails as much as one that does
    // not run.
    ok = ok && par_post_call([](void*) { ++restart_calls; }, nullptr) == 1;
    for (int i = 0; i < 2000 && restart_calls.load() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ok = ok && restart_calls.load() == before + 1;
  }
  // Runs whether or not the work succeeded. With no work it follows the start immediately, which
  // is the case where the network thread may not have run yet.
  par_exit();
  return ok;
}

TEST_F(MsgNetTest, StopsRightAfterStartsWaitForTheNetworkThread) {
  EXPECT_EXIT(
      {
        RunOnEngine([] {
          // RunOnEngine begins with a running engine, so it is stopped first and each round starts
          // from a stopped state.
          par_exit();
          int sound = 0;
          for (int round = 0; round < 60; ++round)
            for (const bool work : {false, true}) sound += StartAndStop(work);
          // Sixty rounds, each once without and once with work, give 120 if every start and stop
          // succeeds. The second number shows that no network thread is left after the last stop.
          std::fprintf(stderr, "sound restarts %d running %d\n", sound, msg_net_thread_running());
          std::_Exit(0);
        });
      },
      ::testing::ExitedWithCode(0), "sound restarts 120 running 0");
}
}  // namespace
