// The job system (module JOB): database items made on demand. A job names
// the module whose job function computes its tag's item, keeps the
// parameters, and depends on other jobs; the first access of the tag runs
// it or waits for it, and job threads run jobs known to be needed.
//
// Lock order: the global job lock before the job-table lock; a host's
// queue-array lock before a queue's list lock; a queue's list lock before a
// job's lock; a job's lock before its queue's count lock; a dependant's lock
// before its prerequisite's. Searches only try their locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/lock.h"

/// A job's status per host, as debug lines name them.
enum JobStatus : std::int32_t {
  JOB_ST_CREATING, JOB_ST_DORMANT, JOB_ST_PENDING, JOB_ST_SUSPENDED, JOB_ST_RUNNABLE, JOB_ST_RUNNING,
  JOB_ST_FINISHED, JOB_ST_DELETE, JOB_ST_DONE, JOB_ST_FLUSHED, JOB_ST_FAILED, JOB_ST_ILLEGAL
};

/// The operation a job function is called for.
enum JobOp : int {
  JOB_EXEC = 0,     ///< compute the result: 0 done, 1 status set by the function, 2 run again later, else failed
  JOB_INIT = 1,     ///< set the new record's queue index, placement and cost from the parameters
  JOB_INFO = 2,     ///< describe the job into an 80-character buffer
  JOB_SPLIT = 3,    ///< reserved, never sent
  JOB_RELEASE = 4,  ///< release a result handed over as external data
  JOB_DELETE = 5    ///< the job is being deleted
};

struct JobRecord;

/// A module's job function: (data or text buffer or null, JobOp, the job,
/// the table of MOD_COUNT registered JobFunctions). Result as the op says.
/// The table is passed untyped because a function type cannot name itself.
using JobFunction = int (*)(void* data, int op, JobRecord* job, void* table);

/// A job's status on one host (a 24-byte pool block).
struct JobHostStatus {
  JobHostStatus* next;
  std::int32_t transaction;  ///< the creating thread's transaction
  std::int32_t host;
  std::int32_t status;       ///< JobStatus
};

/// A link of a job list (prerequisites, dependants, queues, running stacks).
struct JobLink {
  JobLink* previous;  ///< used in queue lists only
  JobLink* next;
  JobRecord* job;
};

/// Queues per set: a job's queue index chooses one.
inline constexpr int kJobQueuesPerSet = 8;

/// One queue: doubly linked JobLinks and the number of runnable status
/// entries among its jobs.
struct JobQueue {
  LockHandle list_lock;
  LockHandle count_lock;
  std::int32_t runnable;
  JobLink* head;
};

/// The eight queues of one job thread.
struct JobQueueSet {
  JobQueue queues[kJobQueuesPerSet];
};

/// One job, followed directly by its parameters.
struct JobRecord {
  LockHandle lock;               ///< guards the status entries, lists and fields
  JobQueue* queue;               ///< the queue the job is linked into, or null
  JobHostStatus* status_entries;
  JobLink* prerequisites;        ///< jobs this one needs
  JobLink* dependants;           ///< jobs that need this one
  JobLink* queue_link;           ///< the job's link in its queue
  std::uint32_t job_tag;         ///< the tag whose item the job produces
  std::uint32_t kind;            ///< the creator's job kind
  std::int32_t module;           ///< ModuleId of the job function
  std::int32_t queue_index;      ///< 0-7, set by JOB_INIT
  std::uint32_t placement;       ///< 0/3 any host, 1 per host, 2 master only
  float cost2;                   ///< further scheduling values JOB_INIT may set; never read here
  std::int32_t sched3;
  std::int32_t sched4;
  std::uint8_t sched_flag;
  std::uint32_t creating_host;
  std::uint32_t executing_host;  ///< host that last ran it
  std::int32_t parameter_length; ///< bytes of parameters after the record
  float cost;                    ///< added to the running thread's cost sum while it runs
  std::int32_t result_count;     ///< results delivered so far
  std::uint32_t per_host_status; ///< nonzero: a status entry per host whatever the placement
  std::uint8_t swapped;          ///< the result has a swap file
  std::uint8_t external_result;  ///< the result is external data released by JOB_RELEASE
  std::uint32_t result_size;     ///< bytes booked for the result
  char layout[16];               ///< byte-swap layout of the parameters
};

/// The parameters that follow a job record.
inline void* job_parameters(JobRecord* job) { return job + 1; }

/// Per (host, thread number): the jobs the thread runs (innermost first),
/// their cost sum, its queue set and whether it waits for another's job.
struct JobThreadRecord {
  JobLink* running;
  std::int32_t running_count;
  float cost_sum;
  JobQueueSet* queue_set;
  std::atomic<std::int32_t> blocked;
};

/// Starts the job system (library start-up): module state, locks, job table,
/// pools, the own host record, the JOB context area, the message handler and
/// the memory-flush callback.
void job_init();

/// Stops the job system: frees every host record, queue, job and lock.
void job_exit();

/// 1 between job_init and job_exit, else 0.
int job_started();

/// Sets `module`'s job function. Result: 1 (0 for a module outside 0-54).
int job_register_exec(int module, JobFunction function);

/// The job function registered for `module`, or null.
JobFunction job_function(int module);

/// The JOB banner "job:\tversion 1.1".
const char* job_version();

/// job_create_with_tag with no tag.
std::uint32_t job_create(int type, std::uint32_t kind, int module, int length, const void* parameters,
                         const char* layout);

/// Makes a job (tag 0) or remakes the job of `tag`: copies `length` bytes of
/// parameters and the layout, calls the job function with JOB_INIT. Result:
/// the job tag, or 0 when the database gave no tag or the tag is not a job's.
std::uint32_t job_create_with_tag(std::uint32_t tag, int type, std::uint32_t kind, int module, int length,
                                  const void* parameters, const char* layout);

/// job_create_with_tag for creating host `host`.
std::uint32_t jobq_create(int host, std::uint32_t tag, int type, std::uint32_t kind, int module, int length,
                          const void* parameters, const char* layout);

/// Queues the job of `tag` (dormant). Result: 1, 0 for an unknown tag.
int job_enqueue(std::uint32_t tag);
int jobq_enqueue(std::uint32_t tag, int host);

/// Makes the jobs of `tags` prerequisites of the job of `tag` for `host`;
/// a needed job runs its new prerequisites first. Result: 1, 0 when the
/// job is unknown.
int jobq_add_prereqs(std::uint32_t tag, const std::uint32_t* tags, int count, int host);

/// Status of the job of `tag` for `host`; JOB_ST_ILLEGAL for an unknown tag.
int jobq_get_status(std::uint32_t tag, int host);

/// Drops the result of the job of `tag` and of its dependants (back to
/// dormant). Result: 1.
int jobq_invalidate(std::uint32_t tag, int host);

/// Frees the job's result and remakes it under its tag. Result: 1 when a tag came back.
int job_recreate(std::uint32_t tag, int type, std::uint32_t kind, int module, int length, const void* parameters,
                 const char* layout);

/// Deletes the job of job tag `tag`; `entry` is the database entry or null.
/// Result: 1 when deleted, 0 when unknown, not a job tag, or deferred
/// because the job is running, suspended or finished (it goes after it returns).
int job_delete(std::uint32_t tag, void* entry);
int jobq_delete(std::uint32_t tag, void* entry, int host);

/// Releases the result held in `entry` (JOB_RELEASE, then freed unless external).
void job_free_result(std::uint32_t tag, void* entry);

/// On a slave: 1 when `tag` is in the table of known remote jobs (a job of
/// placement 1 that ran here), else 0.
int job_find_slave_job(std::uint32_t tag);

/// Host of the first status entry that is done, else 0.
int job_result_host(std::uint32_t tag);

/// 1 on the first call after job_init, else 0.
int job_is_first_use();

/// Adds `bytes` to the booked result memory.
void job_book_memory(std::int64_t bytes);

/// The record of `tag`, or null.
JobRecord* jobq_lookup(std::uint32_t tag);

/// Runs the job of `tag` on the calling thread, or its prerequisites, or
/// waits while another thread runs it. Result: 1 when the job ended done,
/// 0 when it failed (also after three failed runs while waiting).
int job_run_or_wait(std::uint32_t tag);
int jobq_wait(std::uint32_t tag, int host, int thread);

/// Takes `job` (or, with `search` or no job, any runnable job) and runs it.
/// Result: 1 when a job ran, 0 when none was taken.
int jobq_execute(JobRecord* job, int search);

/// Announces jobs needed soon: they move into the caller's queues and
/// become runnable or pending. Result: 1.
int job_advise(const std::uint32_t* tags, int count);
int jobq_advise(const std::uint32_t* tags, int count, int host, int thread);

/// The job function declares its result. Result: 1, or 0 when the job was
/// deleted while it ran (the result is no longer wanted).
int job_finished(std::uint32_t tag);

/// The item of `result` (0 none) becomes the job tag's item; `size` and
/// `external_size` are booked (both 0: the item's own size). Result: 1.
int job_set_result(std::uint32_t tag, std::uint32_t result, std::size_t size, std::size_t external_size);

/// The job tag's item becomes external `data` of `size` bytes. Result: 1.
int job_set_result_data(std::uint32_t tag, void* data, std::size_t size);

int jobq_set_result(std::uint32_t tag, std::uint32_t result, std::size_t size, std::size_t external_size, int host,
                    int thread);

/// Checks every queue's runnable count against its jobs' runnable entries
/// and that queued jobs and queue links agree; each fault is an error.
/// Result: the number of faults.
int job_check_consistency();

/// Prints the job statistics lines.
void job_print_statistics();

/// Sets the job-thread cap (started) or the configured count (not started).
/// Result: 1.
int job_set_thread_count(int count);

/// The cap for `count` processors with a configured count (-1 none); the
/// master keeps one fewer.
int job_thread_cap_for(int count, int configured, int master);

/// The job-thread cap of host 0.
int job_thread_cap();

/// Asks the job threads to stop and waits until none runs.
void job_threads_stop();

/// The body of a job thread of `host` (`request`: the 16-byte request or null). Result: 1.
int job_thread_main(int host, int thread, const std::int32_t* request);

/// The thread record of (`host`, `thread`), made on first use.
JobThreadRecord* job_thread_record(int host, int thread);

/// A remote host joined (its cap becomes `threads` and that many job-thread
/// requests are sent to it) or left (its record goes).
void job_host_callback(int host, int joined, int threads);

/// JOB's network-message handler: kind 1 runs a job thread.
int job_handler(int kind, void* payload, int length, int swap);

/// The master's side of the job network layer. jobq_handout: a job for
/// thread `thread` of `host` (`tag` 0: any), marked running for that host
/// and pushed on the thread's running stack; null when none. Out: `done` 1
/// when the named job is done already.
JobRecord* jobq_handout(int host, int thread, std::uint32_t tag, int* done);
/// 1 once job_threads_stop was asked.
int jobq_stopping();
/// The blocked flag of (`host`, `thread`).
void jobq_set_blocked(int host, int thread, int blocked);
int jobq_is_blocked(int host, int thread);
/// Sets the job of `tag` running / finished for `host`. Result: 1, 0 when
/// unknown (finished: 0 also when deleted meanwhile).
int jobq_set_running(std::uint32_t tag, int host);
int jobq_set_finished(std::uint32_t tag, int host);
/// A job thread of `host` ended: one started thread less.
void jobq_remote_thread_ended(int host);

/// A progress counter that hosts report into.
struct ProgressCounter {
  char* name;
  std::int32_t total;
  std::int32_t done;
  std::uint32_t remote;  ///< on a slave: the master's counter
};

ProgressCounter* job_progress_create(const char* name);
/// Adds `n` to the total.
void job_progress_add(ProgressCounter* counter, int n);
/// Counts one done and prints the percentage with the host's name and thread.
void job_progress_done(ProgressCounter* counter, int host, int thread);
void job_progress_free(ProgressCounter* counter);
