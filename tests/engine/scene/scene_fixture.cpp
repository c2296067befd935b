#include "engine/scene/scene_fixture.h"

#include "runtime/threadstate.h"
#include "scene/dbjob.h"
#include "scene/scncall1.h"

FakeJobs& fake_jobs() {
  static FakeJobs jobs;
  return jobs;
}

int job_run_or_wait(Tag tag) {
  ++fake_jobs().runs;
  return fake_jobs().run ? fake_jobs().run(tag) : 0;
}

int job_delete(Tag, DbEntry*) {
  ++fake_jobs().deletes;
  return fake_jobs().delete_result;
}

void SceneFixture::SetUp() {
  RuntimeFixture::SetUp();
  fake_jobs() = FakeJobs{};
  db_init();
  scene_init();
}

void SceneFixture::TearDown() {
  db_exit();
  ThreadState* state = trans_thread_state();
  state->transaction_number = state->session_number = state->world_number = 0;
}

std::uint32_t pin_count(Tag tag) {
  return trans_thread_state()->pin_counters[db_entry_address(tag)->pin_index];
}
