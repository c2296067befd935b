/*
 * Starts the layers bottom up, runtime, database, scene; teardown also zeroes the thread's
 * transaction, session and world numbers, so none reach the next test.
 */
#include "engine/scene/scene_fixture.h"

#include "runtime/threadstate.h"
#include "scene/scncall1.h"

void SceneFixture::SetUp() {
  RuntimeFixture::SetUp();
  db_init();
  scene_init();
}

void SceneFixture::TearDown() {
  db_exit();
  ThreadState* state = trans_thread_state();
  state->transaction_number = state->session_number = state->world_number = 0;
}

std::uint32_t pin_count(Tag tag) { return trans_thread_state()->pin_counters[db_entry_address(tag)->pin_index]; }
