// Test support of the scene tests: a fresh database and the scene layer for
// every test, without the rest of the engine (no job system).
#pragma once

#include "engine/support/runtime_fixture.h"
#include "scene/dbutil.h"

/// Starts the database and the scene layer before each test and stops the
/// database after it, so that every test sees an empty database.
class SceneFixture : public RuntimeFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};

/// Pin counter of `tag`'s item in the calling thread.
std::uint32_t pin_count(Tag tag);
