/*
 * Exercises the job queue from creation to deletion: statuses, prerequisites, failures, retries,
 * job threads, statistics and deletes that arrive while a job runs. JobTest points the engine's
 * database hooks at FakeDb and registers test_job, so the jobs that Make creates come back into
 * test_job, where their TestJob parameters choose the behaviour. The job functions leave their
 * traces in the variables shared by the whole file, and the tests compare these once the jobs have
 * returned. Tests that depend on how many threads were started run in a child process. Those that
 * change the job thread count in the shared process set it back to kEngineThreads before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "os/thread.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "runtime/msg.h"
#include "runtime/ntlib.h"
#include "runtime/random.h"
#include "runtime/threadstate.h"

namespace {
// The database's side of jobs: tags with the job bit, an entry per tag that
// holds a result and counts its pins, deletions recorded.
struct FakeDb {
  struct Entry {
    void* data = nullptr;
    int pins = 0;
  };
  std::mutex mutex;
  std::uint32_t next = 1;
  std::vector<std::uint32_t> live;
  // The queue holds plain pointers to these entries through pin. A std::map keeps an element in
  // place while others are added or erased, so a pointer stays good until remove erases that very
  // tag.
  std::map<std::uint32_t, Entry> entries;
  std::vector<std::uint32_t> deleted_items;
  int deleted_with_data = 0;  // results the database would free unreleased
  // One balance over all tags: pin adds one and unpin takes one away, so after a finished delete
  // it must be back at 0.
  int pins = 0;

  // The counter belongs to the one static FakeDb and is never set back, so a tag is not used twice
  // in a process, even across tests. The first tag is 0x1000001, the second 0x1000002.
  static int make(std::uint32_t* tag, int, int) {
    std::lock_guard<std::mutex> hold(db().mutex);
    *tag = (1u << 24) | (16384u << 10) | db().next++;
    db().live.push_back(*tag);
    db().entries[*tag];
    return 1;
  }
  // The check for data must come before the erase. An entry that still holds a result here was not
  // emptied through take_data, so its release would have been missed, and deleted_with_data counts
  // it.
  static void remove(std::uint32_t tag) {
    std::lock_guard<std::mutex> hold(db().mutex);
    db().deleted_items.push_back(tag);
    if (db().entries[tag].data != nullptr) ++db().deleted_with_data;
    db().entries.erase(tag);
  }
  static void set_data(std::uint32_t tag, void* data, std::size_t) {
    std::lock_guard<std::mutex> hold(db().mutex);
    db().entries[tag].data = data;
  }
  // Hands the result out once: the exchange leaves null behind, so a second take gets null and
  // remove does not count the entry as still holding data.
  static void* take_data(void* entry) {
    std::lock_guard<std::mutex> hold(db().mutex);
    return std::exchange(static_cast<Entry*>(entry)->data, nullptr);
  }
  static void* pin(std::uint32_t tag) {
    std::lock_guard<std::mutex> hold(db().mutex);
    ++db().pins;
    return &db().entries[tag];
  }
  static void unpin(std::uint32_t) {
    std::lock_guard<std::mutex> hold(db().mutex);
    --db().pins;
  }
  // Gives the same pointer as pin without raising the pin count, so a test can pass it to
  // job_delete and still expect a balance of 0.
  static Entry* entry(std::uint32_t tag) {
    std::lock_guard<std::mutex> hold(db().mutex);
    return &db().entries[tag];
  }
  // Built on first use and kept until the process ends. The hooks are plain function pointers
  // without a context argument, so the static members reach their state through here.
  static FakeDb& db() {
    static FakeDb instance;
    return instance;
  }
};

// What a test job does, chosen by its parameters.
struct TestJob {
  int result = 0;          // returned by JOB_EXEC
  int queue_index = 0;     // set by JOB_INIT
  int delete_self = 0;     // deletes its own job while running
  int nested = 0;          // a job tag to make a prerequisite of itself while running
  int search_inside = 0;   // runs every job the search offers while running
  int block = 0;           // holds its thread until `held` is cleared
  int hand_over = 0;       // 1: hands over a result; 2: then waits for another thread's delete
};

// Counts the JOB_EXEC calls, failing ones included. It is atomic because job threads raise it
// while the test thread reads it.
std::atomic<int> runs{0};
// The answer of job_delete for a running job, written by the job itself or by the deleting thread.
// It is -1 until one of them has answered.
std::atomic<int> delete_while_running{-1};
std::atomic<int> finished_answer{-1};
std::vector<int> nested_statuses;
// The two flags work as a pair: the test sets held before it starts the job, the job sets blocking
// once it is inside, and the test clears held to let it go.
std::atomic<int> held{0};
std::atomic<int> blocking{0};
std::mutex executed_mutex;
std::vector<std::uint32_t> executed;

// A handed-over result holds a reference until the job function releases it.
struct HandOver {
  std::mutex mutex;
  std::condition_variable changed;
  int handed = 0;
  int deleted = 0;
  // Goes up in hand_over_result and down in release_result. The delete test does not reset it
  // between its cases, so one missed or doubled release also shows in the cases that follow.
  int references = 0;
  int releases = 0;
  void* released = nullptr;
} hand_over;
// Only its address matters: the release must get back the pointer that was handed over.
int result_block = 0;

// The reference is counted before the result is handed over, so a release can never come first.
// The mutex is open during job_set_result_data because release_result locks it too and would block
// if it were called from there. With wait_for_delete the job stays inside its function until the
// deleter has its answer, or for ten seconds at most, so a missing deleter cannot hang the test.
void hand_over_result(std::uint32_t tag, int wait_for_delete) {
  EXPECT_EQ(job_finished(tag), 1);
  std::unique_lock<std::mutex> hold(hand_over.mutex);
  ++hand_over.references;
  hold.unlock();
  job_set_result_data(tag, &result_block, sizeof result_block);
  hold.lock();
  hand_over.handed = 1;
  hand_over.changed.notify_all();
  if (wait_for_delete)
    hand_over.changed.wait_for(hold, std::chrono::seconds(10), [] { return hand_over.deleted != 0; });
}

int release_result(void* data) {
  std::lock_guard<std::mutex> hold(hand_over.mutex);
  --hand_over.references;
  ++hand_over.releases;
  hand_over.released = data;
  return 0;
}

// The order of the steps under JOB_EXEC matters: a result is handed over before the job deletes
// itself, which is how one job can test both together. An operation other than the three handled
// here is answered with 4.
int test_job(void* data, int op, JobRecord* job, void*) {
  auto* p = static_cast<TestJob*>(job_parameters(job));
  if (op == JOB_INIT) {
    job->queue_index = p->queue_index;
    return 0;
  }
  if (op == JOB_RELEASE) return release_result(data);
  if (op != JOB_EXEC) return 4;
  ++runs;
  {
    // The lock ends with this block, before the job goes on. A job with search_inside runs further
    // jobs on this same thread, and they come through here and lock the mutex again, which a
    // std::mutex does not allow while it is held.
    std::lock_guard<std::mutex> hold(executed_mutex);
    executed.push_back(job->job_tag);
  }
  if (p->block) {
    blocking = 1;
    // Gives up after 10000 sleeps of at least a millisecond, so a test that never clears held ends
    // after some ten seconds or a little more.
    for (int i = 0; i < 10000 && held.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // With no job named the queue picks one itself, and the loop ends when it answers 0 because it
  // has nothing for this thread.
  if (p->search_inside)
    while (jobq_execute(nullptr, 1)) {
    }
  if (p->hand_over) hand_over_result(job->job_tag, p->hand_over == 2);
  // The record and its parameters are still read after the delete, here and in the lines below.
  // That holds only because deleting a running job is put off until its function returns.
  if (p->delete_self) {
    delete_while_running = job_delete(job->job_tag, nullptr);
    finished_answer = job_finished(job->job_tag);
  }
  // The prerequisite is added while this job is running, so the call has to get it done before it
  // returns. Both statuses are taken right after it, while this job is still inside its function.
  if (p->nested != 0) {
    const std::uint32_t prereq = static_cast<std::uint32_t>(p->nested);
    jobq_add_prereqs(job->job_tag, &prereq, 1, 0);
    nested_statuses = {jobq_get_status(job->job_tag, 0), jobq_get_status(prereq, 0)};
  }
  return p->result;
}

// Installs the hooks and the job function anew for every test and deletes what the test made, so
// that counts of remaining jobs start from nothing.
class JobTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    RunOnEngine([] {
      JobDbHooks& db = lib_hooks().job_db;
      db.make_job_item = FakeDb::make;
      db.delete_item = FakeDb::remove;
      db.set_external_data = FakeDb::set_data;
      db.take_entry_data = FakeDb::take_data;
      db.pin_entry = FakeDb::pin;
      db.unpin = FakeDb::unpin;
      job_register_exec(MOD_TEST, test_job);
      runs = 0;
    });
  }
  void TearDown() override {
    RunOnEngine([this] {
      for (std::uint32_t tag : made_) job_delete(tag, nullptr);
    });
  }

  // With enqueue false the job is in no queue, and job threads searching the queues do not come
  // across it. The tag is noted for TearDown in either case.
  std::uint32_t Make(TestJob p = {}, bool enqueue = true) {
    std::uint32_t tag = job_create(90, 0, MOD_TEST, sizeof p, &p, "iiiii");
    if (enqueue) job_enqueue(tag);
    made_.push_back(tag);
    return tag;
  }
  static void Prereqs(std::uint32_t job, std::vector<std::uint32_t> tags) {
    jobq_add_prereqs(job, tags.data(), static_cast<int>(tags.size()), 0);
  }
  static int Status(std::uint32_t tag) { return jobq_get_status(tag, 0); }

  // A job that is deleted within a test must be taken out of this list, or TearDown would delete
  // its tag a second time.
  std::vector<std::uint32_t> made_;
};

TEST_F(JobTest, StatusesFollowPrerequisites) {
  RunOnEngine([this] {
    // No prerequisites: advice makes a dormant job runnable.
    std::uint32_t alone = Make();
    EXPECT_EQ(Status(alone), JOB_ST_DORMANT);
    job_advise(&alone, 1);
    EXPECT_EQ(Status(alone), JOB_ST_RUNNABLE);

    // One dormant prerequisite: the job waits, the prerequisite can run.
    std::uint32_t b = Make(), c = Make(), a = Make();
    Prereqs(a, {b, c});
    // Only a is advised, yet b becomes runnable: the advice reaches the prerequisites. a stays
    // pending after b is done and turns runnable only with c, the last one.
    job_advise(&a, 1);
    EXPECT_EQ(Status(a), JOB_ST_PENDING);
    EXPECT_EQ(Status(b), JOB_ST_RUNNABLE);
    EXPECT_EQ(job_run_or_wait(b), 1);
    EXPECT_EQ(Status(a), JOB_ST_PENDING) << "c is not done yet";
    EXPECT_EQ(job_run_or_wait(c), 1);
    EXPECT_EQ(Status(a), JOB_ST_RUNNABLE);
    EXPECT_EQ(job_run_or_wait(a), 1);
    EXPECT_EQ(Status(a), JOB_ST_DONE);
  });
}

TEST_F(JobTest, AFailedPrerequisiteFailsTheChain) {
  RunOnEngine([this] {
    std::uint32_t failing = Make({5, 0, 0, 0, 0});
    std::uint32_t middle = Make(), top = Make();
    Prereqs(middle, {failing});
    Prereqs(top, {middle});
    job_advise(&top, 1);
    job_advise(&middle, 1);
    job_advise(&failing, 1);
    EXPECT_EQ(Status(failing), JOB_ST_RUNNABLE);
    // One single attempt. job_run_or_wait would retry the failed job, while this shows that one
    // failure is passed on at once through middle to top, neither of which has run.
    jobq_execute(jobq_lookup(failing), 0);
    EXPECT_EQ(Status(failing), JOB_ST_FAILED);
    EXPECT_EQ(Status(middle), JOB_ST_FAILED);
    EXPECT_EQ(Status(top), JOB_ST_FAILED);
  });
}

TEST_F(JobTest, ExecutionResultsMapToStatuses) {
  RunOnEngine([this] {
    struct Case {
      int result;
      int status;
    };
    // Job threads may not take the jobs: a job thread that held a lock the
    // execution tries, or ran a runnable job again, would change what is seen.
    job_set_thread_count(1);
    // Result 2 puts the job back to runnable, so it may be run again, while 5 and -1 both fail it.
    for (Case c : {Case{0, JOB_ST_DONE}, Case{2, JOB_ST_RUNNABLE}, Case{5, JOB_ST_FAILED}, Case{-1, JOB_ST_FAILED}}) {
      std::uint32_t tag = Make({c.result, 0, 0, 0, 0});
      job_advise(&tag, 1);
      // The answer 1 says that the job was executed, not that it succeeded: it is the same for 5
      // and -1.
      EXPECT_EQ(jobq_execute(jobq_lookup(tag), 0), 1);
      EXPECT_EQ(Status(tag), c.status) << "result " << c.result;
    }
    job_set_thread_count(kEngineThreads);
  });
}

TEST_F(JobTest, AJobInNoQueueRunsOnTheThreadThatNeedsIt) {
  RunOnEngine([this] {
    std::uint32_t tag = Make({}, false);
    EXPECT_EQ(job_run_or_wait(tag), 1);
    EXPECT_EQ(Status(tag), JOB_ST_DONE);
  });
}

TEST_F(JobTest, AJobFailingEveryTimeRunsThreeTimesAndTheWaitGivesUp) {
  RunOnEngine([this] {
    std::uint32_t tag = Make({5, 0, 0, 0, 0});
    MessageCapture capture;
    EXPECT_EQ(job_run_or_wait(tag), 0);
    EXPECT_EQ(runs.load(), 3);
    EXPECT_TRUE(capture.contains("dependency on failed job, retrying"));
  });
}

// A thread whose stack cannot hold a job runs none: the job goes to a thread
// that can, and the short thread's wait still ends with it done.
// In a process of its own, so that no extra thread of another test counts.
TEST_F(JobTest, AThreadShortOfStackLeavesItsJobToAnother) {
  EXPECT_EXIT(RunOnEngine([this] {
                // Not queued: no job thread finds it, only an extra thread asked for it.
                struct ShortRun {
                  std::uint32_t tag;
                  int answer = -1;
                  std::atomic<int> done{0};
                } run{Make({}, false)};
                MessageCapture capture;
                // The lambda captures nothing, so it gets its data through the argument. That
                // points to a local of this function, which therefore has to stay alive for as
                // long as the thread uses it.
                os_thread_start(
                    [](void* argument) {
                      auto* r = static_cast<ShortRun*>(argument);
                      ntlib_thread_attach();
                      r->answer = job_run_or_wait(r->tag);
                      ntlib_thread_free_self();
                      // Stored last: whoever sees done as 1 also sees the answer written before
                      // it.
                      r->done = 1;
                    },
                    &run, 0x20000);
                for (int i = 0; i < 10000 && run.done.load() == 0; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // A failed expectation in the child process would not reach the parent, so the
                // values are printed and the parent matches the text.
                std::fprintf(stderr, "done %d, answer %d, runs %d, warned %d\n", run.done.load(), run.answer,
                             runs.load(), capture.has_code(MSG_WARNING, 9) ? 1 : 0);
                // Leaves at once, without TearDown or static destructors, so the threads still
                // alive in the child are not waited for.
                std::_Exit(0);
              }),
              ::testing::ExitedWithCode(0), "done 1, answer 1, runs 1, warned 1\n");
}

// The delete waits for the job's function and takes the job and its item
// then; a result handed over before it is released once, from the entry.
TEST_F(JobTest, AJobDeletedWhileRunningGoesAfterItReturns) {
  RunOnEngine([this] {
    struct Case {
      const char* name;
      int hand_over;
      bool by_itself;  // else another thread deletes it with the item's entry
    };
    // In the first two cases the job deletes itself from inside its function. In the third,
    // hand_over 2 keeps it there until the other thread has called job_delete, so this delete also
    // meets a running job.
    for (Case c : {Case{"no result, by itself", 0, true}, Case{"result, by itself", 1, true},
                   Case{"result, by another thread", 2, false}}) {
      SCOPED_TRACE(c.name);
      TestJob p;
      p.delete_self = c.by_itself ? 1 : 0;
      p.hand_over = c.hand_over;
      const std::uint32_t tag = Make(p, false);
      // The job is gone by the end of the case, so TearDown must not see its tag.
      made_.pop_back();
      FakeDb::db().deleted_items.clear();
      FakeDb::db().deleted_with_data = 0;
      hand_over.handed = hand_over.deleted = hand_over.releases = 0;
      hand_over.released = nullptr;
      delete_while_running = -1;
      std::thread deleter;
      if (!c.by_itself)
        deleter = std::thread([tag] {
          ntlib_thread_attach();
          std::unique_lock<std::mutex> hold(hand_over.mutex);
          hand_over.changed.wait_for(hold, std::chrono::seconds(10), [] { return hand_over.handed != 0; });
          // Opened before the delete, since release_result locks the same mutex, and taken again
          // only to announce that the delete has answered.
          hold.unlock();
          delete_while_running = job_delete(tag, FakeDb::entry(tag));
          hold.lock();
          hand_over.deleted = 1;
          hand_over.changed.notify_all();
          hold.unlock();
          ntlib_thread_free_self();
        });
      // The job function returns 0, but the job no longer exists afterwards, so the wait cannot
      // report it as done.
      EXPECT_EQ(job_run_or_wait(tag), 0);
      // In the cases where the job deletes itself no thread was started, and joining an empty
      // std::thread would throw.
      if (deleter.joinable()) deleter.join();
      EXPECT_EQ(delete_while_running.load(), 0) << "deferred";
      if (c.by_itself) {
        EXPECT_EQ(finished_answer.load(), 0) << "the result is no longer wanted";
      }
      EXPECT_EQ(jobq_lookup(tag), nullptr);
      // The list was cleared for this case, so equality proves that the item was deleted exactly
      // once and nothing else with it.
      EXPECT_EQ(FakeDb::db().deleted_items, std::vector<std::uint32_t>{tag});
      EXPECT_EQ(FakeDb::db().deleted_with_data, 0);
      EXPECT_EQ(hand_over.releases, c.hand_over != 0 ? 1 : 0);
      EXPECT_EQ(hand_over.released, c.hand_over != 0 ? &result_block : nullptr);
      EXPECT_EQ(hand_over.references, 0);
      EXPECT_EQ(FakeDb::db().pins, 0);
    }
  });
}

TEST_F(JobTest, ALatePrerequisiteRunsFirstAndTheSuspendedJobGoesOnRunning) {
  RunOnEngine([this] {
    std::uint32_t late = Make();
    // The fourth value is nested, so outer carries the tag of late. late was never advised and
    // still has to run inside outer.
    std::uint32_t outer = Make({0, 0, 0, static_cast<int>(late), 0});
    EXPECT_EQ(job_run_or_wait(outer), 1);
    EXPECT_EQ(nested_statuses, (std::vector<int>{JOB_ST_RUNNING, JOB_ST_DONE}));
  });
}

TEST_F(JobTest, AThreadInsideAClassOfJobsTakesNoSecondOfThatClass) {
  RunOnEngine([this] {
    job_set_thread_count(1);  // job threads may not take the jobs
    std::uint32_t same = Make({0, 3, 0, 0, 0});
    std::uint32_t other = Make({0, 0, 0, 0, 0});
    std::uint32_t inside = Make({0, 3, 0, 0, 1});
    job_advise(&same, 1);
    job_advise(&other, 1);
    // Executions of earlier tests are still in the list.
    executed.clear();
    EXPECT_EQ(job_run_or_wait(inside), 1);
    // inside is of index 3 and searches while it runs. The search passes over same, also of index
    // 3 and advised first, and takes other of index 0.
    EXPECT_EQ(executed, (std::vector<std::uint32_t>{inside, other}));
    EXPECT_EQ(Status(same), JOB_ST_RUNNABLE) << "left for a thread outside index 3";
    job_set_thread_count(kEngineThreads);
  });
}

// In a process of its own, so that no job thread of another test was started.
TEST_F(JobTest, AWaitStartsOneExtraThreadWhileTheJobRunsElsewhere) {
  EXPECT_EXIT(RunOnEngine([this] {
                job_set_thread_count(1);  // cap 0: no plain thread, at most two started
                // Static, so that the lambda without captures below can read it.
                static std::uint32_t busy;
                busy = Make({0, 0, 0, 0, 0, 1});
                held = 1;
                msg_thread_start([](void*) { job_run_or_wait(busy); }, nullptr);
                for (int i = 0; i < 5000 && !blocking.load(); ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Starts only once busy is held on the other thread, so threads started before
                // that are not counted.
                MessageCapture capture;
                // Clears held 300 milliseconds later, which leaves the wait below time to start
                // its extra thread while the job is still running.
                std::thread release([] {
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  held = 0;
                });
                const int done = job_run_or_wait(busy);
                release.join();
                // The extra thread ends on its own some time after the wait. Its last message is
                // awaited, for two seconds or a little more, before the starts are counted.
                for (int i = 0; i < 2000 && capture.count("shutting down thread") == 0; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::fprintf(stderr, "done %d, started %d\n", done, capture.count("starting new thread"));
                std::_Exit(0);
              }),
              ::testing::ExitedWithCode(0), "done 1, started 1\n");
}

TEST_F(JobTest, TheCapKeepsOneProcessorForTheMaster) {
  struct Case {
    int count, configured, master, cap;
  };
  // The expected caps are the smaller of count and configured, less one if there is a master, with
  // -1 for no configured number: 8 and 4 with a master give 3, 2 and 4 give 1, and 4 without a
  // master stays 4.
  for (Case c : {Case{1, -1, 1, 0}, Case{8, -1, 1, 7}, Case{8, 4, 1, 3}, Case{2, 4, 1, 1}, Case{4, -1, 0, 4}})
    EXPECT_EQ(job_thread_cap_for(c.count, c.configured, c.master), c.cap) << c.count << " " << c.configured;
  RunOnEngine([] {
    job_set_thread_count(8);
    EXPECT_EQ(job_thread_cap(), 7);
    job_set_thread_count(kEngineThreads);
    EXPECT_EQ(job_thread_cap(), kEngineThreads - 1);
  });
}

TEST_F(JobTest, AdvisedJobsAreStolenByJobThreads) {
  RunOnEngine([this] {
    // Every execution attempt starts one job thread until the cap is reached.
    for (int i = 0; i < kEngineThreads; ++i) jobq_execute(nullptr, 0);
    std::vector<std::uint32_t> tags;
    for (int i = 0; i < 8; ++i) tags.push_back(Make());
    job_advise(tags.data(), static_cast<int>(tags.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto all_done = [&] {
      return std::all_of(tags.begin(), tags.end(), [](std::uint32_t t) { return Status(t) == JOB_ST_DONE; });
    };
    // Only polls. job_run_or_wait could run the jobs on this thread, and then the test would not
    // show that the job threads took them.
    while (!all_done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(all_done());
    // Eight executions for eight jobs: none was taken by two threads.
    EXPECT_EQ(runs.load(), 8);
  });
}

TEST_F(JobTest, RecreationKeepsTheTagAndCountsRecycled) {
  RunOnEngine([this] {
    std::uint32_t tag = Make({0, 0, 0, 0, 0});
    EXPECT_EQ(job_run_or_wait(tag), 1);
    TestJob changed{2, 5, 0, 0, 0};
    EXPECT_EQ(job_recreate(tag, 90, 0, MOD_TEST, sizeof changed, &changed, "iiiii"), 1);
    JobRecord* job = jobq_lookup(tag);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->job_tag, tag);
    // Only JOB_INIT in test_job sets this field, so the 5 shows that recreation called it again
    // with the new parameters.
    EXPECT_EQ(job->queue_index, 5);
    EXPECT_EQ(static_cast<TestJob*>(job_parameters(job))->result, 2);
    MessageCapture capture;
    job_print_statistics();
    EXPECT_TRUE(capture.contains(" recycled)"));
    // The space before the 0 keeps a count such as 10 from matching.
    EXPECT_FALSE(capture.contains(" 0 recycled)"));
  });
}

TEST_F(JobTest, StatisticsSayRemainsForExactlyOneJob) {
  RunOnEngine([this] {
    // Makes a new capture on every call, so the first message is that of this print and not of an
    // earlier one.
    auto line = [] {
      MessageCapture capture;
      job_print_statistics();
      return capture.messages().empty() ? std::string() : capture.messages()[0].text;
    };
    Make();
    EXPECT_NE(line().find(" 1 remains,"), std::string::npos) << line();
    Make();
    EXPECT_NE(line().find(" 2 remain,"), std::string::npos) << line();
  });
}

TEST_F(JobTest, ProgressWithNoTotalPrintsZero) {
  RunOnEngine([] {
    ProgressCounter* counter = job_progress_create("boxes");
    MessageCapture capture;
    job_progress_done(counter, 0, 2);
    job_progress_add(counter, 4);
    // The same call as before, but now 4 have been added, and 2 of 4 print as 50.0. Before that
    // there was no total to divide by, and 0.0 was printed.
    job_progress_done(counter, 0, 2);
    job_progress_free(counter);
    ASSERT_EQ(capture.messages().size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves open what follows it.
    EXPECT_EQ(capture.messages()[0].text.rfind("    0.0%    boxes on ", 0), 0u) << capture.messages()[0].text;
    EXPECT_EQ(capture.messages()[1].text.rfind("   50.0%    boxes on ", 0), 0u) << capture.messages()[1].text;
  });
}

// Thousands of jobs with random prerequisites on eight job threads.
TEST_F(JobTest, StressEndsWithEveryJobDoneAndTheQueuesConsistent) {
  RunOnEngine([this] {
    // A count of 9 gives a cap of 8 job threads, as one is kept for the master.
    job_set_thread_count(9);
    zt_srandom(12345);
    constexpr int kJobs = 3000;
    std::vector<std::uint32_t> tags;
    for (int i = 0; i < kJobs; ++i) {
      tags.push_back(Make());
      const int prereqs = i == 0 ? 0 : static_cast<int>(zt_random() * 4);
      std::vector<std::uint32_t> chosen;
      // Picks among the jobs made before this one, so the prerequisites cannot form a circle: with
      // i at 10 and a draw of 0.57 it takes tags[5]. It relies on zt_random staying below 1, and
      // the same job may be drawn twice.
      for (int k = 0; k < prereqs; ++k) chosen.push_back(tags[static_cast<std::size_t>(zt_random() * i)]);
      if (!chosen.empty()) Prereqs(tags.back(), chosen);
    }
    for (int i = 0; i < kEngineThreads + 6; ++i) jobq_execute(nullptr, 0);
    job_advise(tags.data(), kJobs);
    // Begins with the last job, which may depend on any of the earlier ones, and goes down in
    // steps of 7, so this thread asks for jobs in an order that cuts across that of the job
    // threads.
    for (int i = kJobs - 1; i >= 0; i -= 7) EXPECT_EQ(job_run_or_wait(tags[i]), 1);
    for (std::uint32_t t : tags) EXPECT_EQ(job_run_or_wait(t), 1);
    for (std::uint32_t t : tags) ASSERT_EQ(Status(t), JOB_ST_DONE);
    // Equal to the number of jobs, so none ran twice, although this thread and the job threads
    // competed for them.
    EXPECT_EQ(runs.load(), kJobs);
    EXPECT_EQ(job_check_consistency(), 0);
    job_set_thread_count(kEngineThreads);
  });
}
}  // namespace
