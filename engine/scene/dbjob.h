// What the database and the scene layer ask of the runtime's job system and
// transaction areas. They are linked in by the engine's starter; until they
// are, these are empty (weak) references: a job tag then has no job that
// could make its item, and no session area is registered.
#pragma once

#include <cstddef>

#include "runtime/threadstate.h"
#include "scene/dbutil.h"

/// Runs (or waits for) the job of `tag` on the calling thread. Result: 1 when
/// the job ended done.
int job_run_or_wait(Tag tag) __attribute__((weak));

/// Deletes the job of job tag `tag` (`entry` its header or null). Result: 0
/// when the item must stay.
int job_delete(Tag tag, DbEntry* entry) __attribute__((weak));

/// Books `bytes` of result memory paged back in.
void job_book_memory(std::size_t bytes) __attribute__((weak));

/// 1 on the first call after the job system started.
int job_is_first_use() __attribute__((weak));

/// Registers module `module`'s per-session area of `size` bytes.
void trans_register_session_area(int module, ContextCreateFn create, ContextDeleteFn destroy, std::size_t size)
    __attribute__((weak));
