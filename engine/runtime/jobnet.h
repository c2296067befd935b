// The job network layer: a slave performs its job operations as calls to
// the master's JOB module, and runs the jobs the master hands out. The
// master serves the calls on its network thread.
#pragma once

#include <cstdint>

#include "runtime/jobqueue.h"

/// Call kinds; kinds below JOBNET_SYNC are not answered, the others are
/// answered with the kind + 1.
enum JobNetKind : std::int32_t {
  JOBNET_ASYNC = 0, JOBNET_CREATE_END = 1, JOBNET_INVALIDATE = 2, JOBNET_DONE = 3, JOBNET_ADVISE = 4,
  JOBNET_PERCENT_ADD = 5, JOBNET_PERCENT_DONE = 6, JOBNET_DELETE_LOCAL = 7, JOBNET_RECREATE_FLUSH = 8,
  JOBNET_SYNC = 9, JOBNET_DEQUEUE = 10, JOBNET_DEQUEUE_REPLY = 11, JOBNET_CREATE_BEGIN = 12,
  JOBNET_CREATE_BEGIN_REPLY = 13, JOBNET_FINISH = 14, JOBNET_FINISH_REPLY = 15, JOBNET_DELETE = 16,
  JOBNET_DELETE_REPLY = 17, JOBNET_PREREQ_ADD = 18, JOBNET_PREREQ_ADD_REPLY = 19, JOBNET_STATUS = 20,
  JOBNET_STATUS_REPLY = 21, JOBNET_EXECUTE = 22, JOBNET_EXECUTE_REPLY = 23, JOBNET_EXECDB_DONE = 24,
  JOBNET_EXECDB_REPLY = 25, JOBNET_PERCENT_INIT = 26, JOBNET_PERCENT_INIT_REPLY = 27, JOBNET_PERCENT_EXIT = 28,
  JOBNET_PERCENT_EXIT_REPLY = 29, JOBNET_ISBLOCKED = 30, JOBNET_ISBLOCKED_REPLY = 31, JOBNET_STOP = 32,
  JOBNET_KIND_COUNT = 33
};

/// The database flag a handed-out job's item carries: shared between hosts.
inline constexpr std::int32_t kJobNetDbShared = 1;

/// Tags one advise or prerequisite message carries at most.
inline constexpr int kJobNetMaxTags = 310;
/// Bytes before the tag list / the parameters.
inline constexpr int kJobNetTagsAt = 88;
inline constexpr int kJobNetParamsAt = 152;
inline constexpr int kJobNetSize = 160;

/// A call or reply (the payload of a kind-0 message to JOB). The reply and
/// counter fields hold ids of tables in the process that made them, never
/// addresses.
struct JobNetMessage {
  std::uint32_t reply_id, reply_unused;      ///< the caller's pending call, returned unchanged
  std::int32_t kind, sender_host, sender_thread, transaction, carries_job, result;
  std::uint8_t zero[8];
  std::uint32_t counter_id, counter_unused;  ///< a progress counter of the master
  std::int32_t type, job_kind, module, tag, result_tag, result_size, external_size, count, host, thread;
  std::int32_t tags_start[2];                ///< the tag list begins here (count entries)
  std::int32_t job_tag, job_record_kind, job_module, placement, parameter_length, db_flags;
  char layout[32];
  std::uint8_t params_start[8];              ///< the parameters begin here
};
static_assert(sizeof(JobNetMessage) == kJobNetSize);

/// The name of a call kind as debug lines print it.
const char* jobnet_kind_name(int kind);

/// Checks a received call against its length: the tag count 0-310 and the
/// tag list or the parameters inside the message. Swaps it when `swap`.
/// Result: 1 when it may be used, else 0 (error 40).
int jobnet_check(JobNetMessage* message, int length, int swap);

/// A slave's call to the master: sends `message` (kind, fields; `data` the
/// parameters of a create or the name of a counter) and, for kinds from
/// JOBNET_SYNC, waits for the reply. Out: `out` the reply's tag or counter id
/// (may be null). Result: the reply's result; 1 for unanswered kinds; 0
/// when the send failed.
int jobnet_call(int kind, JobNetMessage* message, const void* data, std::uint32_t* out);

/// JOB's handler of kind-0 messages.
int jobnet_receive(void* payload, int length, int swap);

/// JOB's timer: serves the deferred requests.
void jobnet_serve_requests();

/// Drops the deferred requests of `host` (0 all); with `answer_stop` each
/// is first answered with "job_stop".
void jobnet_drop_requests(int host, int answer_stop);

/// A slave asks the master for a job (`tag` 0 any) and runs it. Result: the
/// answer (1 the job is done or one ran).
int jobnet_dequeue(std::uint32_t tag);

/// 1 once the master answered "job_stop" on this slave.
int jobnet_stopped();

/// Notes that the calling thread's job delivered the result of `tag`
/// (`external` 1: as external data, released through JOB_RELEASE).
void jobnet_note_delivered(std::uint32_t tag, int external);

/// A slave's call of `kind` for the one job `tag`. Result: the reply's result.
int jobnet_call_tag(int kind, std::uint32_t tag);

/// A slave's call of `kind` (advise or prerequisites) for job `tag` and
/// `count` tags, sent in pieces of at most 310. Result: 1 when every piece
/// returned nonzero.
int jobnet_call_tags(int kind, std::uint32_t tag, const std::uint32_t* tags, int count);

/// A slave's extra job thread asks whether thread `thread` of `host`, for
/// which it was started, still waits. Result: 1 while it does.
int jobnet_still_blocked(int host, int thread);

/// Empties the slave's table of known remote jobs and its pending deletes.
void jobnet_forget_all();
