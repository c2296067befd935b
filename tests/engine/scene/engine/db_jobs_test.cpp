// The database inside the started engine: job tags made and run by the job
// system, the hook tables and the transaction and session areas.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "engine/support/engine_fixture.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

// The fields match the "ii" given to job_create, one letter each, so a change here has to be made
// there too.
struct ProduceJob {
  int fail;   // the job fails every run
  int value;  // else its item holds this
};

// Counts executions, failed ones included. It is atomic because a queued job may run on a thread
// other than the one that reads the count.
std::atomic<int> runs{0};

// The job function for MOD_TEST. It returns 0 for operations other than JOB_EXEC without counting
// them, so `runs` holds real executions only.
int produce(void*, int op, JobRecord* job, void*) {
  if (op != JOB_EXEC) return 0;
  ++runs;
  auto* p = static_cast<ProduceJob*>(job_parameters(job));
  // A nonzero return marks the run as failed. No result is set, but the count has already gone up,
  // which shows how often the job was tried.
  if (p->fail) return 5;
  Tag result = 0;
  *static_cast<int*>(zt_db_create(&result, SCENE_TAG, 4)) = p->value;
  // Makes the new item the job's result, which is what an access to the job's own tag then reads.
  job_set_result(job->job_tag, result, 0, 0);
  return 0;
}

class SceneEngine : public EngineFixture {
 protected:
  static void SetUpTestSuite() {
    setenv("ZT_DEBUG_SLAVE_TAGS", "1", 1);  // read when the database starts
    Install({scene_install_lib_hooks});
  }
  void SetUp() override {
    EngineFixture::SetUp();
    RunOnEngine([] {
      // Registered anew for each test, before it can queue a job of MOD_TEST.
      job_register_exec(MOD_TEST, produce);
      runs = 0;
    });
  }
  static Tag Make(ProduceJob p) {
    const Tag tag = job_create(SCENE_TAG, 0, MOD_TEST, sizeof p, &p, "ii");
    job_enqueue(tag);
    return tag;
  }
};

TEST_F(SceneEngine, AccessingAJobTagRunsItsJobOnTheAccessingThread) {
  RunOnEngine([] {
    const Tag tag = Make({0, 42});
    ASSERT_EQ(db_is_job_tag(tag), 1);
    const int* data = static_cast<const int*>(zt_db_access(tag));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data, 42);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(zt_db_type(tag), SCENE_TAG);
    // The access pinned the item, so it is unpinned before the delete, which clears both the queue
    // entry and the database slot.
    zt_db_unpin(tag);
    zt_db_delete(tag);
    EXPECT_EQ(jobq_lookup(tag), nullptr);
    EXPECT_EQ(db_entry_address(tag)->state, DB_FREE);
  });
}

TEST_F(SceneEngine, AJobThatAlwaysFailsGivesAnErrorAndNullAndTheProcessGoesOn) {
  RunOnEngine([] {
    const Tag tag = Make({1, 0});
    MessageCapture capture;
    EXPECT_EQ(zt_db_access(tag), nullptr);
    // One access makes three attempts before it gives up with the error below.
    EXPECT_EQ(runs.load(), 3);
    EXPECT_TRUE(capture.has(MSG_ERROR, 41037));
    EXPECT_TRUE(capture.contains("database job execution failed"));
    EXPECT_EQ(zt_db_size(tag), 0);
    zt_db_delete(tag);
  });
}

TEST_F(SceneEngine, StartFillsTheHooksAndTheSessionArea) {
  RunOnEngine([] {
    const LibHooks& hooks = lib_hooks();
    EXPECT_EQ(hooks.db_summary, &db_statistics);
    EXPECT_NE(hooks.db_dump, nullptr);
    EXPECT_EQ(hooks.job_db.make_job_item, &db_make_job_item);
    EXPECT_EQ(hooks.job_db.move_item, &db_move_item);
    ThreadState* state = trans_thread_state();
    ASSERT_NE(state->session_areas, nullptr);
    auto* session = static_cast<SceneSessionArea*>(state->session_areas[MOD_SCENE]);
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session->tree, nullptr);

    // Registering returns the callback that was set before, so passing null reads it and the next
    // line puts it back.
    const MsgHostCallback report = msg_register_host_callback(MOD_DB, nullptr);
    msg_register_host_callback(MOD_DB, report);
    ASSERT_NE(report, nullptr) << "ZT_DEBUG_SLAVE_TAGS registers the host callback";
    MessageCapture capture;
    // The second argument selects the text: 1 reports host 3 as connecting, 0 reports host 0 as
    // disconnecting.
    report(3, 1, 2);
    report(0, 0, 2);
    EXPECT_TRUE(capture.contains("Found 0 still existing tags for connecting host 3"));
    EXPECT_TRUE(capture.contains("still existing tags for disconnecting host 0"));
  });
}

TEST_F(SceneEngine, ItemsOfATransactionAreListedInItsRecord) {
  RunOnEngine([] {
    ThreadState* state = trans_thread_state();
    Tag first = 0, second = 0;
    zt_db_create(&first, SCENE_TAG, 4);
    EXPECT_EQ(db_trans_tag_count(0), 0) << "the default transaction keeps no list";
    // Puts the thread into transaction 5 by hand. The saved number goes back before `first`, which
    // was made under the default transaction, is deleted.
    const int saved = state->transaction_number;
    state->transaction_number = 5;
    // `second` keeps only the last tag, so the single delete below takes the count from 1100 to
    // 1099.
    for (int i = 0; i < 1100; ++i) zt_db_create(&second, SCENE_TAG, 4);
    EXPECT_EQ(db_trans_tag_count(0), 1100) << "the list grows past its first 1024 entries";
    zt_db_delete(second);
    EXPECT_EQ(db_trans_tag_count(0), 1099);
    state->transaction_number = saved;
    zt_db_delete(first);
  });
}

}  // namespace
