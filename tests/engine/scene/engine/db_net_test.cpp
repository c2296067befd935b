// The database's network part over the engine's own 127.0.0.1 connection:
// the master fetches its items through the network thread as another host
// would, copies of another host's items go when that host flushes them, and
// the statistics count requests, server work and transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <chrono>
#include <thread>

#include "engine/slave/slave_jobs.h"
#include "engine/support/engine_fixture.h"
#include "engine/support/slave_process.h"
#include "runtime/jobnet.h"
#include "runtime/jobqueue.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {
class DbNet : public EngineFixture {
 protected:
  static void SetUpTestSuite() { Install({scene_install_lib_hooks}); }
};

TEST_F(DbNet, AnItemLargerThanAMessageIsFetchedChunkByChunk) {
  RunOnEngine([] {
    constexpr int kSize = 3000;  // three chunks
    Tag tag = 0;
    auto* bytes = static_cast<std::uint8_t*>(zt_db_create(&tag, SCENE_TAG, kSize));
    for (int i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    int type = 0;
    int size = 0;
    void* copy = db_net_fetch(0, tag, &type, &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(type, SCENE_TAG);
    EXPECT_EQ(size, kSize);
    EXPECT_EQ(std::memcmp(copy, bytes, kSize), 0);
    zt_mem_int_release(__FILE__, __LINE__, copy);

    DbStatistics s{};
    db_statistics_snapshot(&s);
    EXPECT_EQ(s.server_ops, 3);
    EXPECT_EQ(s.receive_requests, 3);
    EXPECT_NEAR(s.kbytes_received, 3 * sizeof(DbNetMessage) / 1024.0, 1e-9);
    EXPECT_EQ(s.send_requests, 3);
    EXPECT_NEAR(s.kbytes_sent, kSize / 1024.0, 1e-9);
    MessageCapture capture;
    zt_db_access(tag);
    db_statistics();
    EXPECT_TRUE(capture.contains(" seconds for reqs ("));
    EXPECT_TRUE(capture.contains(" seconds in server, 3 server ops ("));
    EXPECT_TRUE(capture.contains(" Kbytes data sent, 3 reqs in "));
    zt_db_delete(tag);
    // A deleted item is not served: the fetch gives nothing.
    EXPECT_EQ(db_net_fetch(0, tag, &type, &size), nullptr);
  });
}

TEST_F(DbNet, AFlushFromTheOwningHostDropsTheCopy) {
  RunOnEngine([] {
    const Tag foreign = db_make_tag(5, 3, 9);
    DbEntry* entry = db_get_entry(foreign);
    entry->data = zt_mem_int_allocate(__FILE__, __LINE__, 16);
    entry->size = 16;
    entry->type = SCENE_TAG;
    entry->state = DB_PRESENT;
    entry->shared = 1;
    std::uint8_t message[sizeof(DbNetMessage) + 4] = {};
    DbNetMessage head{};
    head.sender_host = 5;
    head.op = DB_NET_FLUSH;
    head.count = 1;
    std::memcpy(message, &head, sizeof head);
    std::memcpy(message + sizeof head, &foreign, 4);
    EXPECT_EQ(db_net_receive(0, message, sizeof message, 0), 1);
    EXPECT_EQ(entry->data, nullptr) << "the next access fetches it again";
    MessageCapture capture;
    head.count = 2;  // more tags than the message holds
    std::memcpy(message, &head, sizeof head);
    EXPECT_EQ(db_net_receive(0, message, sizeof message, 0), 0);
    EXPECT_TRUE(capture.has_code(MSG_ERROR, 54));
  });
}

int no_work(void*, int, JobRecord*, void*) { return 0; }

// Makes a job of `mode` with `tag` and waits at most 30 s until the slave
// `slot` has done it. Result: the job tag, or 0 when it was not done there.
Tag run_on_slave(std::int32_t mode, std::uint32_t tag, int slot) {
  const SlaveJob p{mode, tag};
  const Tag job = job_create(SCENE_TAG, 0, MOD_TEST, sizeof p, &p, "ii");
  job_enqueue(job);
  job_advise(&job, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (job_result_host(job) != slot && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (job_result_host(job) == slot) return job;
  zt_db_delete(job);
  return 0;
}

// Runs a job on the slave that reads `item` there. Result: what it read.
int read_on_slave(Tag item, int slot) {
  const Tag job = run_on_slave(kSlaveRead, item, slot);
  if (job == 0) return -1;
  const int value = static_cast<int>(jobq_lookup(job)->result_size) - 100;
  zt_db_delete(job);
  return value;
}

TEST_F(DbNet, ASlaveFetchesTheMastersItemAgainAfterAFlushOrADelete) {
  RunOnEngine([] {
    job_register_exec(MOD_TEST, no_work);
    job_set_thread_count(1);  // the master runs no job of its own
    MessageCapture capture;
    int pid = 0;
    const int slot = start_slave(ZT_TEST_SLAVE, "127.0.0.1 -threads 1", &pid);
    ASSERT_GE(slot, 1);
    Tag item = 0;
    *static_cast<int*>(zt_db_create(&item, SCENE_TAG, 4)) = 41;
    EXPECT_EQ(read_on_slave(item, slot), 41);
    EXPECT_EQ(db_entry_address(item)->shared, 1) << "served items are shared";
    *static_cast<int*>(zt_db_access(item)) = 42;
    EXPECT_EQ(read_on_slave(item, slot), 41) << "the slave reads its copy until it is flushed";
    zt_db_flush(item);
    EXPECT_EQ(read_on_slave(item, slot), 42);
    // A deleted item's copies go too: its slot comes back for the next item.
    zt_db_delete(item);
    Tag reused = 0;
    *static_cast<int*>(zt_db_create(&reused, SCENE_TAG, 4)) = 43;
    ASSERT_EQ(reused, item);
    EXPECT_EQ(read_on_slave(item, slot), 43);

    // A result made on the slave reaches the master's item before the job is done.
    const Tag made = run_on_slave(kSlaveProduce, 77, slot);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(*static_cast<const int*>(zt_db_access(made)), 77);
    zt_db_delete(made);

    // The master's statistics ask the slave for its own.
    const int before = capture.count(" data/type reqs (");
    db_statistics();
    // The slave's lines: among them its three fetches of 4 bytes.
    const char* fetched = "0.0117188 Kbytes data sent, 3 reqs in ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!capture.contains(fetched) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(capture.contains(fetched));
    EXPECT_EQ(capture.count(" data/type reqs ("), before + 2);

    jobnet_drop_requests(slot, 1);
    EXPECT_EQ(stop_slave(slot, pid), 1);
    job_set_thread_count(kEngineThreads);
    job_register_exec(MOD_TEST, nullptr);
    zt_db_delete(item);
  });
}

TEST_F(DbNet, ATagOfAHostThatIsNotConnectedIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunOnEngine([] { zt_db_access(db_make_tag(7, 2, 1)); }), ::testing::ExitedWithCode(1),
              "invalid tag value 0xe000801 requested");
}
}  // namespace
