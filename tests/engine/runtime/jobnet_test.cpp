#include <gtest/gtest.h>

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

namespace {
std::mutex tag_mutex;
std::uint32_t next_tag = 1;
int make_tag(std::uint32_t* tag, int, int) {
  std::lock_guard<std::mutex> hold(tag_mutex);
  *tag = (1u << 24) | (20000u << 10) | next_tag++;
  return 1;
}

// The master's side of the TEST jobs: master-only jobs say so; the master
// runs nothing else in these tests but the one job it is asked for.
int master_job(void*, int op, JobRecord* job, void*) {
  const auto* p = static_cast<const SlaveJob*>(job_parameters(job));
  if (op == JOB_INIT && p->mode == kSlaveMasterOnly) job->placement = 2;
  return 0;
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
}  // namespace
