#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/slave/slave_jobs.h"
#include "engine/support/engine_fixture.h"
#include "engine/support/slave_process.h"
#include "runtime/jobnet.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "runtime/msgnet.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
std::mutex tag_mutex;
std::uint32_t next_tag = 1;
int make_tag(std::uint32_t* tag, int, int) {
  std::lock_guard<std::mutex> hold(tag_mutex);
  *tag = (1u << 24) | (20000u << 10) | next_tag++;
  return 1;
}

std::atomic<int> gate_open{0};
std::atomic<int> gate_running{0};

// The master's side of the TEST jobs: placements as the modes say; the
// master runs nothing else in these tests but the one job it is asked for,
// and a gate job until the test opens it.
int master_job(void*, int op, JobRecord* job, void*) {
  const auto* p = static_cast<const SlaveJob*>(job_parameters(job));
  if (op == JOB_INIT && (p->mode == kSlaveMasterOnly || p->mode == kSlaveGate)) job->placement = 2;
  if (op == JOB_INIT && p->mode == kSlaveLocal) job->placement = 1;
  if (op == JOB_EXEC && p->mode == kSlaveGate) {
    gate_running.store(1);
    while (gate_open.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

template <typename Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

using JobNetTest = EngineFixture;

std::uint32_t make_job(SlaveJob p) {
  const std::uint32_t tag = job_create(90, 0, MOD_TEST, sizeof p, &p, "ii");
  job_enqueue(tag);
  return tag;
}

TEST_F(JobNetTest, ASlaveRunsTheMastersJobsThroughTheJobNetwork) {
  RunOnEngine([] {
    lib_hooks().job_db.make_job_item = make_tag;
    job_register_exec(MOD_TEST, master_job);
    job_set_thread_count(1);  // the master keeps no job thread of its own
    const std::uint32_t saved_categories = zt_get_subverbosity(MOD_JOB);
    zt_set_subverbosity(MOD_JOB, saved_categories | 0x800);
    MessageCapture capture;
    int pid = 0;
    const int slot = start_slave(ZT_TEST_SLAVE, "127.0.0.1 -threads 2", &pid);
    ASSERT_GE(slot, 1);

    const std::uint32_t done_here = make_job({kSlavePlain, 0});
    ASSERT_EQ(job_run_or_wait(done_here), 1);
    std::vector<std::uint32_t> remote = {make_job({kSlavePlain, 0}), make_job({kSlavePlain, 0}),
                                         make_job({kSlaveAdvise, 0x5000000}), make_job({kSlaveProgress, 0}),
                                         make_job({kSlaveWait, done_here})};
    const std::uint32_t master_only = make_job({kSlaveMasterOnly, 0});
    remote.push_back(make_job({kSlaveWait, master_only}));
    const std::uint32_t remade = make_job({kSlaveProgress, 0});
    ASSERT_EQ(job_run_or_wait(remade), 1);
    remote.push_back(make_job({kSlaveRecreate, remade}));
    job_advise(remote.data(), static_cast<int>(remote.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto all_remote = [&] {
      for (std::uint32_t t : remote)
        if (job_result_host(t) != slot) return false;
      return true;
    };
    while (!all_remote() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(all_remote());
    EXPECT_EQ(jobq_lookup(remote[4])->result_size, 101u) << "the wait for a done job answered 1";
    // The slave waited for a master-only job: the master ran it on a thread of its own.
    EXPECT_EQ(jobq_lookup(remote[5])->result_size, 101u);
    EXPECT_EQ(jobq_get_status(master_only, 0), JOB_ST_DONE);
    EXPECT_EQ(job_result_host(master_only), 0) << "a master-only job is never handed out";
    EXPECT_EQ(capture.count("started thread for job"), 1);
    // A slave made a done job anew: its result is gone and its parameters are new.
    EXPECT_EQ(jobq_lookup(remote[6])->result_size, 101u);
    EXPECT_NE(jobq_get_status(remade, 0), JOB_ST_DONE);
    EXPECT_EQ(static_cast<const SlaveJob*>(job_parameters(jobq_lookup(remade)))->mode, kSlavePlain);

    // 700 advised tags come as 310, 310 and 80.
    EXPECT_EQ(capture.count("advises 310 jobs"), 2);
    EXPECT_EQ(capture.count("advises 80 jobs"), 1);
    EXPECT_EQ(capture.count("   50.0%    slave boxes on "), 1);
    EXPECT_EQ(capture.count("  100.0%    slave boxes on "), 1);

    job_print_statistics();
    EXPECT_TRUE(capture.contains("network rendering summary: 1 slave , "));

    // Forged counters and tag counts are dropped.
    JobNetMessage forged{};
    forged.kind = JOBNET_PERCENT_ADD;
    forged.sender_host = slot;
    forged.counter_id = 999;
    EXPECT_EQ(jobnet_receive(&forged, sizeof forged, 0), 1);
    EXPECT_TRUE(capture.has_code(MSG_ERROR, 41));
    forged.kind = JOBNET_ADVISE;
    forged.count = 311;
    EXPECT_EQ(jobnet_receive(&forged, sizeof forged, 0), 0);
    forged.count = 5;
    EXPECT_EQ(jobnet_receive(&forged, sizeof forged, 0), 0) << "five tags do not fit 160 bytes";
    EXPECT_TRUE(capture.has_code(MSG_ERROR, 40));

    // The slave's waiting threads hear "job_stop"; then the master lets it go.
    jobnet_drop_requests(slot, 1);
    EXPECT_EQ(stop_slave(slot, pid), 1);
    zt_set_subverbosity(MOD_JOB, saved_categories);
    job_set_thread_count(kEngineThreads);
    for (std::uint32_t t : remote) job_delete(t, nullptr);
    job_delete(done_here, nullptr);
    job_delete(master_only, nullptr);
    job_delete(remade, nullptr);
    job_register_exec(MOD_TEST, nullptr);
  });
}

// Runs `body` with a slave of `threads` job threads joined and the master
// without job threads of its own; deletes the jobs `body` lists.
template <typename Body>
void with_slave(const char* threads, Body body) {
  lib_hooks().job_db.make_job_item = make_tag;
  job_register_exec(MOD_TEST, master_job);
  job_set_thread_count(1);
  const std::uint32_t saved_categories = zt_get_subverbosity(MOD_JOB);
  zt_set_subverbosity(MOD_JOB, saved_categories | 0x800);
  MessageCapture capture;
  int pid = 0;
  const int slot = start_slave(ZT_TEST_SLAVE, threads, &pid);
  ASSERT_GE(slot, 1);
  std::vector<std::uint32_t> made;
  body(slot, capture, made);
  jobnet_drop_requests(slot, 1);
  EXPECT_EQ(stop_slave(slot, pid), 1);
  zt_set_subverbosity(MOD_JOB, saved_categories);
  job_set_thread_count(EngineFixture::kEngineThreads);
  for (std::uint32_t t : made) job_delete(t, nullptr);
  job_register_exec(MOD_TEST, nullptr);
}

TEST_F(JobNetTest, TheMasterSendsASlaveEachRecordOnce) {
  RunOnEngine([] {
    with_slave("127.0.0.1 -threads 1", [](int slot, MessageCapture& capture, std::vector<std::uint32_t>&) {
      ThreadState* ts = trans_thread_state();
      ASSERT_NE(ts->world_record, nullptr);
      auto* world = static_cast<TransRecord*>(ts->world_record);
      world->info_sent[slot] = 0;
      trans_send_info(slot);
      EXPECT_EQ(world->info_sent[slot], 1);
      EXPECT_EQ(static_cast<TransRecord*>(ts->transaction_record)->info_sent[slot], 1);
      trans_send_info(slot);
      EXPECT_FALSE(capture.has_code(MSG_WARNING, 4));
      // A host that is not there is warned about, once per record, and stays unsent.
      constexpr int kAbsent = 77;
      trans_send_info(kAbsent);
      for (int code : {4, 5, 6}) EXPECT_TRUE(capture.has_code(MSG_WARNING, code)) << code;
      EXPECT_EQ(world->info_sent[kAbsent], 0);
    });
  });
}

TEST_F(JobNetTest, ALocalResultStaysOnTheSlaveUntilTheMasterDeletesIt) {
  RunOnEngine([] {
    with_slave("127.0.0.1 -threads 1", [](int slot, MessageCapture& capture, std::vector<std::uint32_t>& made) {
      const std::uint32_t local = make_job({kSlaveLocal, 0});
      // A placement-1 job is handed out only to a thread that names it.
      const std::uint32_t waiter = make_job({kSlaveWait, local});
      job_advise(&waiter, 1);
      made.push_back(waiter);
      ASSERT_TRUE(wait_until([&] { return job_result_host(waiter) == slot; }));
      EXPECT_EQ(jobq_lookup(waiter)->result_size, 101u);
      EXPECT_EQ(jobq_get_status(local, slot), JOB_ST_DONE);
      EXPECT_EQ(jobq_lookup(local)->result_size, 101u) << "the slave knew the job while it ran";
      // The waiter was suspended while the local job ran inside it, and set running again.
      char back[64];
      std::snprintf(back, sizeof back, "setting job %#x back to running", waiter);
      EXPECT_TRUE(capture.contains(back));
      char released[64];
      std::snprintf(released, sizeof released, "slave released job %#x", local);
      EXPECT_FALSE(capture.contains(released));
      EXPECT_EQ(job_delete(local, nullptr), 1);
      EXPECT_TRUE(wait_until([&] { return capture.contains(released); }));
    });
  });
}

TEST_F(JobNetTest, AWaitingSlaveThreadGetsAnExtraThreadWhileItWaits) {
  RunOnEngine([] {
    with_slave("127.0.0.1 -threads 1", [](int slot, MessageCapture& capture, std::vector<std::uint32_t>& made) {
      zt_set_verbosity(zt_get_verbosity());  // the slave prints its debug lines too
      gate_open.store(0);
      gate_running.store(0);
      const std::uint32_t gate = make_job({kSlaveGate, 0});
      const std::uint32_t waiter = make_job({kSlaveWait, gate});
      job_advise(&waiter, 1);
      made.insert(made.end(), {gate, waiter});
      // The slave's one thread waits for the gate, which the master runs.
      ASSERT_TRUE(wait_until([] { return gate_running.load() == 1; }));
      const std::uint32_t plain = make_job({kSlavePlain, 0});
      job_advise(&plain, 1);
      made.push_back(plain);
      EXPECT_TRUE(wait_until([&] { return job_result_host(plain) == slot; }))
          << "the extra thread ran a job while the slave's thread waited";
      EXPECT_NE(jobq_get_status(waiter, slot), JOB_ST_DONE);
      gate_open.store(1);
      EXPECT_TRUE(wait_until([&] { return job_result_host(waiter) == slot; }));
      EXPECT_EQ(jobq_lookup(waiter)->result_size, 101u);
      // Two jobs: each of the slave's threads takes one.
      const std::uint32_t last[2] = {make_job({kSlavePlain, 0}), make_job({kSlavePlain, 0})};
      job_advise(last, 2);
      made.insert(made.end(), last, last + 2);
      EXPECT_TRUE(wait_until([&] { return job_result_host(last[0]) == slot && job_result_host(last[1]) == slot; }));
      // After each job the extra thread asks whether its thread still waits.
      EXPECT_TRUE(wait_until([&] { return capture.contains("calls job_isblocked on host 0"); }));
    });
  });
}
}  // namespace
