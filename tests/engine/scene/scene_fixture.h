// Test support of the scene tests: a fresh database and the scene layer for
// every test, and a stand-in for the job system's entry points.
#pragma once

#include <functional>

#include "engine/support/runtime_fixture.h"
#include "scene/dbutil.h"

/// What the stand-in job system does when a job tag is accessed or deleted.
struct FakeJobs {
  std::function<int(Tag)> run;     ///< result of job_run_or_wait (null: 0)
  int delete_result = 1;           ///< result of job_delete
  int runs = 0;
  int deletes = 0;
};
FakeJobs& fake_jobs();

/// Starts the database and the scene layer before each test and stops the
/// database after it, so that every test sees an empty database.
class SceneFixture : public RuntimeFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};

/// Pin counter of `tag`'s item in the calling thread.
std::uint32_t pin_count(Tag tag);
