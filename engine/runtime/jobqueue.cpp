// Job records, statuses, queues, execution, waiting and job threads.
//
// One recursive lock (the graph lock) guards every job's status entries,
// prerequisite and dependant lists and fields: a status change propagates to
// dependants, and per-job locks would there be taken against the
// dependant-before-prerequisite order. Each job's `lock` field names it.
// Queues keep their own list and count locks; searches only try locks.
#include "runtime/jobqueue.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "os/time.h"
#include "runtime/jobnet.h"
#include "runtime/libhooks.h"
#include "runtime/libtree.h"
#include "runtime/mem.h"
#include "runtime/mempool.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"
#include "runtime/random.h"
#include "runtime/swap.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
// Host numbers index the host table directly, so 0 to 127 are valid; host_record returns null for
// others.
constexpr int kHostLimit = 128;
constexpr int kThreadsInPlace = 256;
constexpr int kStartingSets = 64;
constexpr int kInfoSize = 80;
// 0x20000 is 131072 bytes. run_taken refuses a job below this, because a waiting job runs others
// on top of its own stack frames.
constexpr std::size_t kStackNeeded = 0x20000;
constexpr int kFailedWaitLimit = 3;
// Marks tags that belong to jobs: job_delete returns 0 for a tag without it, and job_recreate
// skips the invalidation.
constexpr std::uint32_t kJobTagBit = 1u << 24;
constexpr std::uint32_t kDebugBit = 0x800;

// Indexed by the status value when set_status prints a change, so the order must follow the
// JOB_ST_ values.
const char* const kStatusNames[] = {"creating", "dormant",  "pending", "suspended", "runnable", "running",
                                    "finished", "delete",   "done",    "flushed",   "failed",   "illegal"};

// Queue sets and overflow records are held by pointer and the first 256 thread records lie in
// place, so growing an array moves only pointers and a JobThreadRecord* stays valid. `started`
// counts threads from the moment they are asked for, `running` from the moment they enter their
// main function.
struct JobHostRecord {
  int host;
  JobQueueSet** sets;
  int set_count;
  int set_capacity;
  LockHandle sets_lock;
  JobThreadRecord threads[kThreadsInPlace];
  JobThreadRecord** overflow;  // records of thread numbers from 256, by number - 256
  int overflow_count;
  LockHandle thread_lock;
  int started;
  int cap;
  int running;
  int done[kJobQueuesPerSet];
  JobHostRecord* next_retired;  // hosts that left, kept for threads that still point into them
};

// No single lock covers these: most change under global_lock, `redone` under the graph lock, the
// booked amounts under booking_lock and `deleted` under deletion_lock. job_print_statistics
// therefore takes all four for its copy.
struct JobCounters {
  int enqueued, jobs, done, redone, recycled, deleted, prereqs, late, forced_master, available_slave;
  std::int64_t booked, booked_peak;
  std::size_t largest_flush;
  int remote_calls;
};

// The JOB context area: the extra-thread flag and the deletion latch.
struct JobContext {
  std::int32_t extra_thread;
  // While this is set, the next jobq_delete on the thread returns 1 at once and clears it.
  // delete_after_run uses it so that deleting the item does not start the job's delete again.
  std::int32_t delete_latch;
};

// Where several locks are waited for, the order is table_lock, a host's sets_lock, a queue's
// list_lock, graph_lock, then count_lock. global_lock comes before thread, list and graph locks.
// Code that needs a list lock against this order uses msg_trylock and gives up on conflict.
struct JobState {
  std::atomic<int> started;
  std::atomic<int> stop;
  std::uint32_t subverbosity;
  int first_use;
  LockHandle global_lock, booking_lock, table_lock, reply_lock, request_lock, deletion_lock;
  LockHandle graph_lock;
  LockHandle host_table_lock;
  JobHostRecord* hosts[kHostLimit];
  JobHostRecord* retired;
  int host_count;
  int highest_host;
  // Threads now counted as executing. It starts at 1 for the thread that ran job_init, falls while
  // a thread is blocked in jobq_wait, and is compared with the cap plus one before a job thread
  // may work.
  int active_executors;
  LibTree* table;
  MemBlockPool* links;
  MemBlockPool* statuses;
  JobCounters counters;
};

JobState state;
JobFunction functions[MOD_COUNT];
int configured_thread_count = -1;

bool debug_on() { return (state.subverbosity & kDebugBit) != 0; }

void* tree_key(std::uint32_t tag) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(tag)); }

int own_thread() {
  const ThreadState* ts = trans_thread_state();
  return ts != nullptr ? ts->thread_number : 0;
}

int own_transaction() {
  const ThreadState* ts = trans_thread_state();
  return ts != nullptr ? ts->transaction_number : 0;
}

JobContext* job_context() { return static_cast<JobContext*>(trans_get_context_area(MOD_JOB)); }

// The lock covers only the read of the pointer. The record may be used after it because hosts that
// leave go to the retired list and are freed in job_exit.
JobHostRecord* host_record(int host) {
  if (host < 0 || host >= kHostLimit) return nullptr;
  zt_lock(state.host_table_lock);
  JobHostRecord* record = state.hosts[host];
  zt_unlock(state.host_table_lock);
  return record;
}

// The record of this process's host (a slave's own number once known).
JobHostRecord* own_host_record() { return host_record(msg_my_host() < 0 ? 0 : msg_my_host()); }

// ---- status entries --------------------------------------------------------

JobHostStatus* status_entry(JobRecord* job, int host) {
  // An entry for the exact host wins. Otherwise a job with one common status gives its first entry
  // to all hosts, while a placement-1 or per-host job gives null, which status_of reports as
  // dormant.
  for (JobHostStatus* e = job->status_entries; e != nullptr; e = e->next)
    if (e->host == host) return e;
  if (job->placement != 1 && job->per_host_status == 0) return job->status_entries;
  return nullptr;
}

int status_of(JobRecord* job, int host) {
  const JobHostStatus* e = status_entry(job, host);
  return e != nullptr ? e->status : JOB_ST_DORMANT;
}

int runnable_entries(const JobRecord* job) {
  int n = 0;
  for (const JobHostStatus* e = job->status_entries; e != nullptr; e = e->next) n += e->status == JOB_ST_RUNNABLE;
  return n;
}

void add_runnable(JobQueue* queue, int delta) {
  // Keeps the queue's count equal to the runnable status entries of all jobs linked in it;
  // job_check_consistency recounts this. A job outside the queues has none to adjust.
  if (queue == nullptr || delta == 0) return;
  zt_lock(queue->count_lock);
  queue->runnable += delta;
  zt_unlock(queue->count_lock);
}

bool all_prerequisites_done(JobRecord* job, int host) {
  for (JobLink* l = job->prerequisites; l != nullptr; l = l->next) {
    const JobHostStatus* e = status_entry(l->job, host);
    // Finished is not enough: a dependant goes on only when each prerequisite is done for this
    // host.
    if (e == nullptr || e->status != JOB_ST_DONE) return false;
  }
  return true;
}

void set_status(JobRecord* job, int status, int host);

// A prerequisite's change reaches the jobs that need it.
void propagate(JobRecord* job, int status, int host) {
  // A prerequisite falling back to a status from dormant to running pulls a runnable dependant to
  // pending and a running one to suspended. When the last one is done they return to runnable and
  // running. Finished, delete and flushed leave dependants as they are.
  for (JobLink* l = job->dependants; l != nullptr; l = l->next) {
    JobRecord* d = l->job;
    const int ds = status_of(d, host);
    if (status >= JOB_ST_DORMANT && status <= JOB_ST_RUNNING) {
      if (ds == JOB_ST_RUNNABLE) set_status(d, JOB_ST_PENDING, host);
      else if (ds == JOB_ST_RUNNING) set_status(d, JOB_ST_SUSPENDED, host);
    } else if (status == JOB_ST_DONE) {
      if ((ds == JOB_ST_PENDING || ds == JOB_ST_SUSPENDED) && all_prerequisites_done(d, host))
        set_status(d, ds == JOB_ST_PENDING ? JOB_ST_RUNNABLE : JOB_ST_RUNNING, host);
    } else if (status == JOB_ST_FAILED) {
      // A failure passes on through set_status to the dependants of dependants; a waiter's
      // resolve() later retries from there.
      set_status(d, JOB_ST_FAILED, host);
    }
  }
}

// Caller holds the graph lock.
void set_status(JobRecord* job, int status, int host) {
  JobHostStatus* e = status_entry(job, host);
  if (e != nullptr) {
    // Besides saving work, this ends the recursion through propagate() once the dependants already
    // have their status.
    if (e->status == status) return;
    // Evaluates to +1, -1 or 0: a change from pending to runnable adds one, runnable to running
    // takes one off, and dormant to pending changes nothing.
    add_runnable(job->queue, (status == JOB_ST_RUNNABLE) - (e->status == JOB_ST_RUNNABLE));
    e->status = status;
  } else {
    e = static_cast<JobHostStatus*>(zt_mem_blkallocate(state.statuses));
    e->host = host;
    e->status = status;
    e->transaction = own_transaction();
    e->next = job->status_entries;
    job->status_entries = e;
    add_runnable(job->queue, status == JOB_ST_RUNNABLE);
  }
  if (debug_on()) zt_debug("job %#x: status %s", job->job_tag, kStatusNames[status]);
  // For a job with one common status the entry may have been made by another host. Running and
  // done record the host that has the job, which job_result_host later reads.
  if (status == JOB_ST_RUNNING || status == JOB_ST_DONE) e->host = host;
  propagate(job, status, host);
}

// A job still "creating" was never queued: it resolves as a dormant one,
// or the first access of its tag would wait for ever.
bool needs_resolving(int s) {
  return s == JOB_ST_CREATING || s == JOB_ST_DORMANT || s == JOB_ST_PENDING || s == JOB_ST_SUSPENDED || s == JOB_ST_FLUSHED ||
         s == JOB_ST_FAILED;
}

// Caller holds the graph lock. Prerequisites that are not under way are
// resolved first; the job is runnable once nothing is missing.
void resolve(JobRecord* job, int host) {
  // Example: a dormant job with one dormant prerequisite that needs nothing itself. The
  // prerequisite becomes runnable, the job pending; when the prerequisite is done, propagate()
  // makes the job runnable. The recursion requires prerequisites without a cycle.
  const int old = status_of(job, host);
  if (old == JOB_ST_FAILED) zt_nerror(1, "dependency on failed job, retrying");
  if (!needs_resolving(old)) return;
  bool waiting = false;
  bool to_run = false;
  for (JobLink* l = job->prerequisites; l != nullptr; l = l->next) {
    const int ps = status_of(l->job, host);
    if (ps == JOB_ST_PENDING || ps == JOB_ST_SUSPENDED || ps == JOB_ST_RUNNING) {
      waiting = true;
    } else if (ps != JOB_ST_FINISHED && ps != JOB_ST_DONE) {
      to_run = true;
      resolve(l->job, host);
    }
  }
  if (old == JOB_ST_FLUSHED) ++state.counters.redone;
  const bool ready = !waiting && !to_run;
  // A suspended job still has its function on some thread's stack, so it goes back to running;
  // marking it runnable would let a second thread start it.
  if (old == JOB_ST_SUSPENDED) set_status(job, ready ? JOB_ST_RUNNING : JOB_ST_SUSPENDED, host);
  else set_status(job, ready ? JOB_ST_RUNNABLE : JOB_ST_PENDING, host);
}

// ---- links and queues -------------------------------------------------------

JobLink* new_link(JobRecord* job) {
  auto* link = static_cast<JobLink*>(zt_mem_blkallocate(state.links));
  link->job = job;
  return link;
}

// Adds at the head without looking for duplicates, so a pair linked twice has two links on both
// sides.
void push_link(JobLink** head, JobRecord* job) {
  JobLink* link = new_link(job);
  link->next = *head;
  *head = link;
}

void remove_from_list(JobLink** head, const JobRecord* job) {
  for (JobLink** p = head; *p != nullptr; p = &(*p)->next) {
    if ((*p)->job != job) continue;
    // Removes one link at most, which matches push_link adding one at a time.
    JobLink* gone = *p;
    *p = gone->next;
    zt_mem_blkrelease(state.links, gone);
    return;
  }
}

void free_list(JobLink** head) {
  while (*head != nullptr) {
    JobLink* gone = *head;
    *head = gone->next;
    zt_mem_blkrelease(state.links, gone);
  }
}

// Caller holds the queue's list lock and the graph lock.
void queue_link(JobQueue* queue, JobRecord* job) {
  JobLink* link = new_link(job);
  link->next = queue->head;
  if (queue->head != nullptr) queue->head->previous = link;
  queue->head = link;
  job->queue = queue;
  job->queue_link = link;
  // The job brings its runnable entries along, and queue_unlink takes them off again, so the count
  // stays right when a job changes queues.
  add_runnable(queue, runnable_entries(job));
}

void queue_unlink(JobRecord* job) {
  JobQueue* queue = job->queue;
  JobLink* link = job->queue_link;
  // Must come before job->queue is cleared and needs the same two locks as queue_link, since it
  // changes both the list and the job's fields.
  add_runnable(queue, -runnable_entries(job));
  if (link->previous != nullptr) link->previous->next = link->next;
  else queue->head = link->next;
  if (link->next != nullptr) link->next->previous = link->previous;
  zt_mem_blkrelease(state.links, link);
  job->queue = nullptr;
  job->queue_link = nullptr;
}

JobQueueSet* make_queue_set() {
  auto* set = static_cast<JobQueueSet*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(JobQueueSet)));
  for (JobQueue& q : set->queues) {
    zt_init_lock(&q.list_lock);
    zt_init_lock(&q.count_lock);
  }
  return set;
}

// Frees the locks and the set but no job links, so the queues must have been emptied before.
void free_queue_set(JobQueueSet* set) {
  for (JobQueue& q : set->queues) {
    zt_delete_lock(&q.list_lock);
    zt_delete_lock(&q.count_lock);
  }
  zt_mem_int_release(__FILE__, __LINE__, set);
}

void append_set(JobHostRecord* h, JobQueueSet* set) {
  zt_lock(h->sets_lock);
  if (h->set_count == h->set_capacity) {
    // The array starts at 64 and grows by half, to 96 and then 144. Searches read it under the
    // same sets_lock, so they do not see it while it moves.
    h->set_capacity = h->set_capacity == 0 ? kStartingSets : h->set_capacity + h->set_capacity / 2;
    h->sets = static_cast<JobQueueSet**>(
        zt_mem_int_reallocate(__FILE__, __LINE__, h->sets, sizeof(JobQueueSet*) * h->set_capacity));
  }
  h->sets[h->set_count++] = set;
  zt_unlock(h->sets_lock);
}

// Random index below `count`, clamped against float rounding.
int random_below(int count) {
  int i = static_cast<int>(zt_random() * static_cast<float>(count));
  return i >= count ? count - 1 : i;
}

JobHostRecord* make_host(int host) {
  auto* h = static_cast<JobHostRecord*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(JobHostRecord)));
  h->host = host;
  zt_init_lock(&h->sets_lock);
  zt_init_lock(&h->thread_lock);
  // The locks are initialized before the record is published, since other threads can find it
  // through host_record as soon as it is in the table.
  zt_lock(state.host_table_lock);
  state.hosts[host] = h;
  ++state.host_count;
  if (host > state.highest_host) state.highest_host = host;
  zt_unlock(state.host_table_lock);
  return h;
}

// Moves every job of `set` (in no set array) into random sets of `into`
// (its queue-array lock held by the caller).
void move_set_jobs(JobQueueSet* set, JobHostRecord* into) {
  for (int index = 0; index < kJobQueuesPerSet && into->set_count > 0; ++index) {
    JobQueue* from = &set->queues[index];
    zt_lock(from->list_lock);
    while (from->head != nullptr) {
      // A job keeps its queue number, so one from queue 3 lands in queue 3 of another set and
      // still matches its queue_index. Because `set` is in no array, the target cannot be the
      // queue being emptied.
      JobQueue* to = &into->sets[random_below(into->set_count)]->queues[index];
      zt_lock(to->list_lock);
      zt_lock(state.graph_lock);
      JobRecord* job = from->head->job;
      queue_unlink(job);
      queue_link(to, job);
      zt_unlock(state.graph_lock);
      zt_unlock(to->list_lock);
    }
    zt_unlock(from->list_lock);
  }
}

// Moves the jobs of `set` into other sets of `h` (a job thread ends).
void dissolve_set(JobHostRecord* h, JobQueueSet* set) {
  zt_lock(h->sets_lock);
  for (int i = 0; i < h->set_count; ++i) {
    if (h->sets[i] != set) continue;
    // The set leaves the array before its jobs are moved, so neither move_set_jobs nor a later
    // search can choose it. It is freed only after that, once empty.
    std::memmove(h->sets + i, h->sets + i + 1, sizeof(JobQueueSet*) * (h->set_count - i - 1));
    --h->set_count;
    break;
  }
  move_set_jobs(set, h);
  zt_unlock(h->sets_lock);
  free_queue_set(set);
}

void free_host(JobHostRecord* h) {
  for (int i = 0; i < h->set_count; ++i) free_queue_set(h->sets[i]);
  zt_mem_int_release(__FILE__, __LINE__, h->sets);
  for (int i = 0; i < h->overflow_count; ++i) {
    free_list(&h->overflow[i]->running);
    zt_mem_int_release(__FILE__, __LINE__, h->overflow[i]);
  }
  zt_mem_int_release(__FILE__, __LINE__, h->overflow);
  for (JobThreadRecord& t : h->threads) free_list(&t.running);
  zt_delete_lock(&h->sets_lock);
  zt_delete_lock(&h->thread_lock);
  zt_mem_int_release(__FILE__, __LINE__, h);
}

// ---- job threads --------------------------------------------------------

// Asks the network thread of `h`'s host for a job thread (kind 1 to JOB),
// with the 16-byte request or none. The caller counted it as started; a
// failed send counts it back.
void request_thread(JobHostRecord* h, const std::int32_t* request) {
  // A request is 16 bytes: host and thread of the waiting thread, the awaited tag, and a flag that
  // is 1 when the new thread is to run just that job.
  if (msg_send_kind(1, h->host, MOD_JOB, request, request != nullptr ? 16 : 0) != 0) return;
  zt_lock(h->thread_lock);
  --h->started;
  zt_unlock(h->thread_lock);
}

void top_up_threads() {
  JobHostRecord* h = host_record(0);
  if (state.stop.load(std::memory_order_relaxed) || h == nullptr) return;
  zt_lock(h->thread_lock);
  const bool below = h->started < h->cap;
  zt_unlock(h->thread_lock);
  if (!below) return;
  zt_lock(state.global_lock);
  zt_lock(h->thread_lock);
  // The limit is tested again under both locks and the thread is counted before the message is
  // sent. With a cap of 3 and 2 started, the first caller raises the count to 3 and a second one
  // sees that nothing is missing.
  const bool start = !state.stop.load(std::memory_order_relaxed) && h->started < h->cap;
  if (start) ++h->started;
  zt_unlock(h->thread_lock);
  zt_unlock(state.global_lock);
  if (start) request_thread(h, nullptr);
}

void set_blocked(JobThreadRecord* tr, int blocked) {
  if (tr->blocked.load() == blocked) return;
  // A blocked thread gives its place among the active executors to another thread and takes it
  // back when it goes on. The early return above keeps a repeated call from counting twice.
  zt_lock(state.global_lock);
  state.active_executors += blocked ? -1 : 1;
  tr->blocked.store(blocked);
  zt_unlock(state.global_lock);
}

// ---- taking jobs ----------------------------------------------------------

// A held job: the graph lock and (for a queued job) its queue's list lock.
struct Taken {
  JobRecord* job;
  JobQueue* list_locked;
};

void release(const Taken& t) {
  zt_unlock(state.graph_lock);
  if (t.list_locked != nullptr) zt_unlock(t.list_locked->list_lock);
}

std::uint32_t queue_mask(const JobThreadRecord* tr) {
  // One bit per queue. A thread that is inside a job of queue 3 gets 0xF7, so it does not take
  // another job of that queue on top; queue 0 stays open at all depths.
  std::uint32_t mask = 0xFF;
  for (const JobLink* l = tr->running; l != nullptr; l = l->next)
    if (l->job->queue_index != 0) mask &= ~(1u << l->job->queue_index);
  return mask;
}

// Moves a held job from `from` (list lock held) into `own` (list lock held).
void move_into(JobRecord* job, JobQueue* own) {
  // The graph lock must be held as well, because unlinking and linking change the job's queue
  // fields.
  queue_unlink(job);
  queue_link(own, job);
}

// Takes `job` when it is runnable; a queued job moves into the thread's own queue.
Taken take_given(JobRecord* job, JobThreadRecord* tr) {
  // The job's queue is read under the graph lock, which is then dropped so that the list locks can
  // be taken before it. On any lock conflict the result is empty and the caller tries again later
  // or looks elsewhere.
  if (msg_trylock(state.graph_lock) == 0) return {};
  JobQueue* queue = job->queue;
  const int index = job->queue_index;
  if (queue == nullptr) {
    // A job in no queue is taken directly: nothing else would ever run it.
    if (status_of(job, 0) == JOB_ST_RUNNABLE) return {job, nullptr};
    zt_unlock(state.graph_lock);
    return {};
  }
  zt_unlock(state.graph_lock);
  JobQueue* own = &tr->queue_set->queues[index];
  if (msg_trylock(queue->list_lock) == 0) return {};
  if (own != queue && msg_trylock(own->list_lock) == 0) {
    zt_unlock(queue->list_lock);
    return {};
  }
  if (msg_trylock(state.graph_lock) == 0) {
    if (own != queue) zt_unlock(own->list_lock);
    zt_unlock(queue->list_lock);
    return {};
  }
  // While no lock was held the job may have moved or been taken, so both its queue and its status
  // are checked again before it counts as held.
  if (job->queue == queue && status_of(job, 0) == JOB_ST_RUNNABLE) {
    if (own != queue) {
      move_into(job, own);
      zt_unlock(queue->list_lock);
    }
    // Returned with the graph lock and the thread's own list lock still held; run_taken or
    // jobq_handout marks the job running before release() lets others see it.
    return {job, own};
  }
  zt_unlock(state.graph_lock);
  if (own != queue) zt_unlock(own->list_lock);
  zt_unlock(queue->list_lock);
  return {};
}

// Looks through one queue (list lock held by the caller) for a runnable job
// a thread of `host` may take: per-host jobs stay with their accessors and
// master-only jobs with the master.
JobRecord* runnable_in(JobQueue* queue, int host) {
  if (msg_trylock(queue->count_lock) == 0) return nullptr;
  const int runnable = queue->runnable;
  zt_unlock(queue->count_lock);
  // The count spares a walk through lists with nothing to run. When its lock is busy, the queue is
  // simply passed over this time.
  if (runnable <= 0) return nullptr;
  for (JobLink* l = queue->head; l != nullptr; l = l->next) {
    JobRecord* job = l->job;
    if (job->placement == 1 || (host != 0 && job->placement == 2)) continue;
    for (const JobHostStatus* e = job->status_entries; e != nullptr; e = e->next)
      if (e->status == JOB_ST_RUNNABLE) return job;
  }
  return nullptr;
}

// Searches one queue set; the found job ends in `own_set`'s queue.
Taken search_set(JobQueueSet* set, JobQueueSet* own_set, std::uint32_t mask, int host) {
  for (int index = 0; index < kJobQueuesPerSet; ++index) {
    if ((mask & (1u << index)) == 0) continue;
    JobQueue* queue = &set->queues[index];
    if (msg_trylock(queue->list_lock) == 0) continue;
    if (msg_trylock(state.graph_lock) == 0) {
      zt_unlock(queue->list_lock);
      continue;
    }
    JobRecord* job = runnable_in(queue, host);
    if (job == nullptr) {
      zt_unlock(state.graph_lock);
      zt_unlock(queue->list_lock);
      continue;
    }
    // A job found in the thread's own set stays where it is. From another set it first moves over,
    // so both cases return holding a list lock of the own set.
    if (set == own_set) return {job, queue};
    JobQueue* own = &own_set->queues[index];
    if (msg_trylock(own->list_lock) == 0) {
      zt_unlock(state.graph_lock);
      zt_unlock(queue->list_lock);
      continue;
    }
    move_into(job, own);
    zt_unlock(queue->list_lock);
    return {job, own};
  }
  return {};
}

// Searches the queue sets of host `searched` for a thread of host `host`.
Taken search_host(int searched, int host, JobThreadRecord* tr, std::uint32_t mask) {
  JobHostRecord* h = host_record(searched);
  if (h == nullptr || msg_trylock(h->sets_lock) == 0) return {};
  // The thread's own set comes first, then the other sets of the searched host. sets_lock stays
  // held meanwhile, because dissolve_set needs it before it can take a set away and free it.
  Taken found = search_set(tr->queue_set, tr->queue_set, mask, host);
  for (int i = 0; found.job == nullptr && i < h->set_count; ++i)
    if (h->sets[i] != tr->queue_set) found = search_set(h->sets[i], tr->queue_set, mask, host);
  zt_unlock(h->sets_lock);
  return found;
}

Taken find_job(int host, JobThreadRecord* tr) {
  const std::uint32_t mask = queue_mask(tr);
  const JobContext* ctx = job_context();
  // An ordinary thread looks at its own host's sets before those of other hosts. An extra thread
  // skips this and goes through the hosts from 0 upwards.
  if (ctx == nullptr || ctx->extra_thread == 0) {
    Taken t = search_host(host, host, tr, mask);
    if (t.job != nullptr) return t;
  }
  zt_lock(state.host_table_lock);
  const int highest = state.highest_host;
  zt_unlock(state.host_table_lock);
  for (int h = 0; h <= highest; ++h) {
    Taken t = search_host(h, host, tr, mask);
    if (t.job != nullptr) return t;
  }
  return {};
}

// ---- running --------------------------------------------------------------

void push_running(JobThreadRecord* tr, JobRecord* job) {
  // The list works as a stack: its head is the innermost job, which is the one jobq_wait and
  // jobq_handout suspend when the thread turns to another.
  push_link(&tr->running, job);
  ++tr->running_count;
  tr->cost_sum += job->cost;
}

void pop_running(JobThreadRecord* tr, JobRecord* job) {
  remove_from_list(&tr->running, job);
  --tr->running_count;
  tr->cost_sum -= job->cost;
}

int call_function(JobRecord* job, void* data, int op) {
  const JobFunction fn = job->module >= 0 && job->module < MOD_COUNT ? functions[job->module] : nullptr;
  // A module without a registered function yields -1, which map_result turns into a failed job.
  return fn != nullptr ? fn(data, op, job, functions) : -1;
}

int map_result(int result) {
  switch (result) {
    case 0: return JOB_ST_DONE;
    // -1 tells run_taken to leave the status as the job function left it; 2 puts the job back to
    // runnable for another run.
    case 1: return -1;
    case 2: return JOB_ST_RUNNABLE;
    default: return JOB_ST_FAILED;
  }
}

void book_result(std::uint32_t size) {
  zt_lock(state.global_lock);
  ++state.counters.done;
  zt_unlock(state.global_lock);
  zt_lock(state.booking_lock);
  state.counters.booked += size;
  if (size != 0) zt_debug("memory increased by %u to %u", size, static_cast<unsigned>(state.counters.booked));
  // The peak is kept under the same lock as the sum, so it cannot miss a high value that another
  // thread books in between.
  if (state.counters.booked > state.counters.booked_peak) state.counters.booked_peak = state.counters.booked;
  zt_unlock(state.booking_lock);
}

int delete_now(std::uint32_t tag, void* entry, int host);
void delete_after_run(std::uint32_t tag);

// Runs a held job on the calling thread.
int run_taken(const Taken& t, JobThreadRecord* tr) {
  JobRecord* job = t.job;
  if (ntlib_stack_remaining() < kStackNeeded) {
    zt_nwarning(9, "running out of stack space. job execution failed.");
    release(t);
    // The job was not marked running, so it remains runnable in its queue and a thread with more
    // stack left can take it. The 0 sends jobq_wait into its waiting branch.
    return 0;
  }
  void** saved = trans_detach_context_areas();
  // Set while the locks from the take are still held; until then another thread could find the
  // same runnable job. The locks are dropped before the function runs, as it may be long and may
  // use jobs itself.
  set_status(job, JOB_ST_RUNNING, 0);
  if (job->placement != 1) job->executing_host = 0;
  const std::uint32_t tag = job->job_tag;
  release(t);
  char info[kInfoSize] = "";
  if (debug_on()) {
    call_function(job, info, JOB_INFO);
    info[kInfoSize - 1] = '\0';
    zt_progress("%-6s starts    job %#x: %s", lib_module_tag(job->module), tag, info);
  }
  push_running(tr, job);
  const int mapped = map_result(call_function(job, nullptr, JOB_EXEC));
  pop_running(tr, job);
  zt_lock(state.graph_lock);
  const std::uint32_t size = job->result_size;
  // A delete that arrived during the run only left this mark. The graph lock is released first,
  // because the removal takes table and list locks, which come before it in the order.
  if (status_of(job, 0) == JOB_ST_DELETE) {
    zt_unlock(state.graph_lock);
    delete_after_run(tag);
    trans_free_context_areas(saved);
    return 1;
  }
  if (mapped >= 0) set_status(job, mapped, 0);
  if (mapped == JOB_ST_DONE && debug_on())
    zt_progress("%-6s completes job %#x: %s, %ssize: %d", lib_module_tag(job->module), tag, info, "",
                static_cast<int>(size));
  zt_unlock(state.graph_lock);
  if (mapped == JOB_ST_DONE) book_result(size);
  trans_free_context_areas(saved);
  // 1 means that a job was run, whatever came of it: a failed job also returns 1, and callers read
  // its status for the outcome.
  return 1;
}

// ---- removal ----------------------------------------------------------------

// Takes a job out of every list and queue and frees what it holds.
void unlink_record(JobRecord* job) {
  for (;;) {
    zt_lock(state.graph_lock);
    JobQueue* queue = job->queue;
    zt_unlock(state.graph_lock);
    // The list lock has to be taken before the graph lock, yet the graph lock is needed to learn
    // which queue it is. So the queue is read, both locks are taken in order, and the loop repeats
    // if the job has moved.
    if (queue != nullptr) zt_lock(queue->list_lock);
    zt_lock(state.graph_lock);
    if (job->queue != queue) {  // moved while no lock was held
      zt_unlock(state.graph_lock);
      if (queue != nullptr) zt_unlock(queue->list_lock);
      continue;
    }
    if (queue != nullptr) queue_unlink(job);
    // Each link on this side removes one link on the other side, so a pair that was linked twice
    // also disappears completely.
    for (JobLink* l = job->dependants; l != nullptr; l = l->next) remove_from_list(&l->job->prerequisites, job);
    free_list(&job->dependants);
    for (JobLink* l = job->prerequisites; l != nullptr; l = l->next) remove_from_list(&l->job->dependants, job);
    free_list(&job->prerequisites);
    // Read before the entries are freed below; the booking at the end still needs to know whether
    // the job was done.
    const int last = status_of(job, 0);
    if (job->swapped && lib_hooks().job_db.remove_swap_file) lib_hooks().job_db.remove_swap_file(job->job_tag);
    job->swapped = 0;
    while (job->status_entries != nullptr) {
      JobHostStatus* gone = job->status_entries;
      job->status_entries = gone->next;
      zt_mem_blkrelease(state.statuses, gone);
    }
    zt_unlock(state.graph_lock);
    if (queue != nullptr) zt_unlock(queue->list_lock);
    // Gives back what book_result added. That is done for jobs run on host 0 that ended as done,
    // so the same two conditions are tested here.
    if (job->executing_host == 0 && last == JOB_ST_DONE) job_book_memory(-static_cast<std::int64_t>(job->result_size));
    return;
  }
}

// Frees the job's result through its database entry, pinned while it is read.
void free_pinned_result(std::uint32_t tag) {
  const JobDbHooks& db = lib_hooks().job_db;
  void* entry = db.pin_entry ? db.pin_entry(tag) : nullptr;
  job_free_result(tag, entry);
  if (entry != nullptr && db.unpin) db.unpin(tag);
}

// Tells the job function (host 0) and drops the record.
void remove_job(JobRecord* job, std::uint32_t tag, int host) {
  // The job function is told while the record is still complete. Then the tag leaves the table, so
  // that no new lookup finds the job, and only afterwards are its links and memory released.
  if (host == 0) {
    void** saved = trans_detach_context_areas();
    call_function(job, nullptr, JOB_DELETE);
    trans_free_context_areas(saved);
  }
  zt_lock(state.table_lock);
  lib_tree_remove(state.table, tree_key(tag));
  zt_unlock(state.table_lock);
  unlink_record(job);
  zt_lock(state.global_lock);
  --state.counters.jobs;
  zt_unlock(state.global_lock);
  zt_mem_int_release(__FILE__, __LINE__, job);
  zt_lock(state.deletion_lock);
  ++state.counters.deleted;
  zt_unlock(state.deletion_lock);
}

int delete_now(std::uint32_t tag, void* entry, int host) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  job_free_result(tag, entry);
  remove_job(job, tag, host);
  return 1;
}

// The executor's delete of a job deleted while it ran, and of its item,
// whose delete waited for it. The entry the delete was asked with is not
// kept, so a result handed over before it is released from the entry now.
void delete_after_run(std::uint32_t tag) {
  JobRecord* job = jobq_lookup(tag);
  assert(job != nullptr);  // a deferred delete leaves the record to its executor
  // Must precede remove_job, since job_free_result needs the record to find the job function and
  // the hosts that hold copies.
  free_pinned_result(tag);
  remove_job(job, tag, 0);
  if (lib_hooks().job_db.delete_item) {
    // A jobq_delete for the item that is reached from the hook on this thread returns at once, as
    // the job is already gone. The latch is cleared afterwards in case the hook made no such call.
    job_context()->delete_latch = 1;
    lib_hooks().job_db.delete_item(tag);
    job_context()->delete_latch = 0;
  }
}

// ---- prerequisites ----------------------------------------------------------

JobRecord* runnable_prerequisite(JobRecord* job, int host) {
  // Direct prerequisites are tried first and their own ones only after that. The search goes down
  // without marking visited jobs, so it depends on the prerequisites having no cycle.
  for (JobLink* l = job->prerequisites; l != nullptr; l = l->next)
    if (status_of(l->job, host) == JOB_ST_RUNNABLE) return l->job;
  for (JobLink* l = job->prerequisites; l != nullptr; l = l->next)
    if (JobRecord* deeper = runnable_prerequisite(l->job, host)) return deeper;
  return nullptr;
}

// A wait's search among the prerequisites (direct ones resolved first).
JobRecord* prerequisite_to_run(JobRecord* job, int host) {
  for (JobLink* l = job->prerequisites; l != nullptr; l = l->next) {
    if (status_of(l->job, host) == JOB_ST_FLUSHED) continue;
    resolve(l->job, host);
    if (status_of(l->job, host) == JOB_ST_RUNNABLE) return l->job;
  }
  return runnable_prerequisite(job, host);
}

void job_flush(std::size_t bytes) {
  zt_lock(state.global_lock);
  // Only notes the largest request; no result is freed here.
  if (state.started && bytes > state.counters.largest_flush) state.counters.largest_flush = bytes;
  zt_unlock(state.global_lock);
}

void create_context(void* area) { std::memset(area, 0, sizeof(JobContext)); }
}  // namespace

// ---- module -------------------------------------------------------------------

void job_init() {
  ModuleScope scope(MOD_JOB);
  // Only counters, tables and locks are reset. Functions registered through job_register_exec and
  // a thread count set before this call are kept.
  std::memset(static_cast<void*>(&state.counters), 0, sizeof state.counters);
  state.stop.store(0);
  state.first_use = 0;
  state.host_count = 0;
  state.highest_host = 0;
  std::memset(state.hosts, 0, sizeof state.hosts);
  state.retired = nullptr;
  for (LockHandle* lock : {&state.global_lock, &state.booking_lock, &state.table_lock, &state.reply_lock,
                           &state.request_lock, &state.deletion_lock, &state.graph_lock, &state.host_table_lock})
    zt_init_lock(lock);
  state.subverbosity = zt_get_subverbosity(MOD_JOB);
  state.table = lib_tree_create_ptr(nullptr, LIBTREE_UNIQUE);
  state.links = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(JobLink));
  state.statuses = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(JobHostStatus));
  // Host 0 gets a record on each host, while a slave has a second one under its own number. Code
  // such as jobq_wait and top_up_threads relies on host 0 being there.
  JobHostRecord* own = make_host(0);
  if (msg_my_host() > 0) own = make_host(msg_my_host());
  trans_register_context_area(MOD_JOB, create_context, nullptr, sizeof(JobContext));
  state.started = 1;
  state.active_executors = 1;
  msg_register_handler(MOD_JOB, job_handler);
  msg_register_host_callback(MOD_JOB, job_host_callback);
  // Called for its side effect: it gives the calling thread a queue set, so host 0 has one before
  // the first jobq_enqueue picks among its sets.
  job_thread_record(0, own_thread());
  own->cap = 0;
  mem_register_flush(MOD_JOB, job_flush);
}

namespace {
// Frees what the record owns except its queue link, which job_exit returns when it empties the
// queues. jobq_create also uses it for a job not yet queued or in the table. The 1 lets the tree
// walk go on.
int free_job_entry(const void*, void* value, void*) {
  auto* job = static_cast<JobRecord*>(value);
  free_list(&job->prerequisites);
  free_list(&job->dependants);
  while (job->status_entries != nullptr) {
    JobHostStatus* gone = job->status_entries;
    job->status_entries = gone->next;
    zt_mem_blkrelease(state.statuses, gone);
  }
  zt_mem_int_release(__FILE__, __LINE__, job);
  return 1;
}
}  // namespace

void job_exit() {
  ModuleScope scope(MOD_JOB);
  if (!state.started) return;
  // Handlers are removed first so that no message reaches the tables being taken apart. The job
  // threads must have ended before, as job_threads_stop arranges.
  msg_register_handler(MOD_JOB, nullptr);
  msg_register_host_callback(MOD_JOB, nullptr);
  jobnet_drop_requests(0, 0);
  jobnet_forget_all();
  mem_register_flush(MOD_JOB, nullptr);
  lib_tree_walk(state.table, free_job_entry, nullptr);
  lib_tree_destroy(state.table, 0);
  for (JobHostRecord*& h : state.hosts) {
    if (h == nullptr) continue;
    for (int i = 0; i < h->set_count; ++i)
      for (JobQueue& q : h->sets[i]->queues)
        while (q.head != nullptr) {
          JobLink* gone = q.head;
          q.head = gone->next;
          zt_mem_blkrelease(state.links, gone);
        }
    free_host(h);
    h = nullptr;
  }
  while (state.retired != nullptr) {
    JobHostRecord* h = state.retired;
    state.retired = h->next_retired;
    free_host(h);
  }
  // The pools go after all records and queues, because each link and status entry is released into
  // them.
  zt_mem_blkdelete(state.links);
  zt_mem_blkdelete(state.statuses);
  for (LockHandle* lock : {&state.global_lock, &state.booking_lock, &state.table_lock, &state.reply_lock,
                           &state.request_lock, &state.deletion_lock, &state.graph_lock, &state.host_table_lock})
    zt_delete_lock(lock);
  state.table = nullptr;
  state.links = state.statuses = nullptr;
  state.started = 0;
  state.host_count = 0;
  state.active_executors = 0;
}

int job_started() { return state.started ? 1 : 0; }

int job_register_exec(int module, JobFunction function) {
  if (module < 0 || module >= MOD_COUNT) return 0;
  functions[module] = function;
  return 1;
}

JobFunction job_function(int module) { return module >= 0 && module < MOD_COUNT ? functions[module] : nullptr; }

const char* job_version() { return "job:\tversion 1.1"; }

int job_is_first_use() {
  if (!state.started) return 0;
  zt_lock(state.global_lock);
  // Tested and set under one lock, so a single caller after job_init gets 1 even when several
  // threads ask together.
  const int first = state.first_use == 0;
  state.first_use = 1;
  zt_unlock(state.global_lock);
  return first;
}

void job_book_memory(std::int64_t bytes) {
  zt_lock(state.booking_lock);
  // `bytes` is negative when memory is given back, as in unlink_record; the peak then stays where
  // it is.
  state.counters.booked += bytes;
  if (state.counters.booked > state.counters.booked_peak) state.counters.booked_peak = state.counters.booked;
  zt_unlock(state.booking_lock);
}

JobRecord* jobq_lookup(std::uint32_t tag) {
  void* value = nullptr;
  // The lock covers the search alone, so a caller that lets jobs run in between must look the tag
  // up again, as jobq_wait does in each round.
  zt_lock(state.table_lock);
  const int found = state.table != nullptr && lib_tree_find(state.table, tree_key(tag), &value);
  zt_unlock(state.table_lock);
  return found ? static_cast<JobRecord*>(value) : nullptr;
}

// ---- creation -------------------------------------------------------------------

std::uint32_t job_create(int type, std::uint32_t kind, int module, int length, const void* parameters,
                         const char* layout) {
  return job_create_with_tag(0, type, kind, module, length, parameters, layout);
}

std::uint32_t job_create_with_tag(std::uint32_t tag, int type, std::uint32_t kind, int module, int length,
                                  const void* parameters, const char* layout) {
  ModuleScope scope(MOD_JOB);
  if (!msg_is_slave()) return jobq_create(0, tag, type, kind, module, length, parameters, layout);
  // Parameters start at byte 152 of the payload, so the largest block is the payload limit less
  // 152. The master has no such limit for its own jobs.
  if (length < 0 || length > kMsgMaxPayload - kJobNetParamsAt) {
    zt_nerror(46, "job parameters of %d bytes do not fit a network message", length);
    return 0;
  }
  JobNetMessage m{};
  m.tag = static_cast<std::int32_t>(tag);
  m.type = type;
  m.job_kind = static_cast<std::int32_t>(kind);
  m.module = module;
  m.parameter_length = length;
  if (layout != nullptr) std::snprintf(m.layout, 16, "%s", layout);
  std::uint32_t made = 0;
  return jobnet_call(JOBNET_CREATE_BEGIN, &m, parameters, &made) ? made : 0;
}

std::uint32_t jobq_create(int host, std::uint32_t tag, int type, std::uint32_t kind, int module, int length,
                          const void* parameters, const char* layout) {
  assert(state.started && length >= 0 && (length == 0 || parameters != nullptr));
  const std::size_t bytes = sizeof(JobRecord) + static_cast<std::size_t>(length);
  JobRecord* job = nullptr;
  // A given tag means reuse: the old record leaves the table and all lists before the
  // reallocation, which may move it and would leave their pointers behind. An unknown tag creates
  // nothing and returns 0.
  if (tag != 0) {
    job = jobq_lookup(tag);
    if (job == nullptr) return 0;
    zt_lock(state.table_lock);
    lib_tree_remove(state.table, tree_key(tag));
    zt_unlock(state.table_lock);
    unlink_record(job);
    job = static_cast<JobRecord*>(zt_mem_int_reallocate(__FILE__, __LINE__, job, bytes));
    // Clears the old job's fields as well as its parameters, so counts, flags and queue pointers
    // start from zero as the new job is filled in.
    std::memset(static_cast<void*>(job), 0, bytes);
    zt_lock(state.global_lock);
    ++state.counters.recycled;
    zt_unlock(state.global_lock);
  } else {
    job = static_cast<JobRecord*>(zt_mem_int_allocate(__FILE__, __LINE__, bytes));
  }
  job->lock = state.graph_lock;
  job->kind = kind;
  job->module = module;
  job->parameter_length = length;
  job->creating_host = static_cast<std::uint32_t>(host);
  if (length > 0) std::memcpy(job_parameters(job), parameters, static_cast<std::size_t>(length));
  if (layout != nullptr) std::snprintf(job->layout, sizeof job->layout, "%s", layout);
  zt_lock(state.graph_lock);
  // Comes before the first status, because status_entry depends on placement and per_host_status.
  // The tag is not in the record yet at this time, and a queue number out of range is replaced by
  // 0 afterwards.
  call_function(job, nullptr, JOB_INIT);
  if (job->queue_index < 0 || job->queue_index >= kJobQueuesPerSet) job->queue_index = 0;
  set_status(job, JOB_ST_CREATING, host);
  zt_unlock(state.graph_lock);
  if (tag == 0) {
    const auto make = lib_hooks().job_db.make_job_item;
    // Without an item there is no tag to file the job under, so the record is freed again and 0
    // returned. Only a new job raises the job count; a reused one was counted when first made.
    if (make == nullptr || make(&tag, type, module) == 0 || tag == 0) {
      zt_lock(state.graph_lock);
      free_job_entry(nullptr, job, nullptr);
      zt_unlock(state.graph_lock);
      return 0;
    }
    zt_lock(state.global_lock);
    ++state.counters.jobs;
    zt_unlock(state.global_lock);
  }
  job->job_tag = tag;
  zt_lock(state.table_lock);
  // Entered last, so another thread that finds the tag sees a record with its parameters, status
  // and tag in place.
  lib_tree_insert(state.table, tree_key(tag), job);
  zt_unlock(state.table_lock);
  return tag;
}

int job_enqueue(std::uint32_t tag) {
  ModuleScope scope(MOD_JOB);
  if (msg_is_slave()) return jobnet_call_tag(JOBNET_CREATE_END, tag);
  return jobq_enqueue(tag, 0);
}

int jobq_enqueue(std::uint32_t tag, int host) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  zt_lock(state.graph_lock);
  const bool master_only = job->placement == 2;
  const int index = job->queue_index;
  zt_unlock(state.graph_lock);
  JobHostRecord* h = nullptr;
  if (master_only) {
    // Placement 2 goes to host 0's first set. Other jobs are spread over random hosts and sets;
    // numbers of hosts that left give null and are drawn again, which ends because host 0 is
    // always drawn from too.
    h = host_record(0);
  } else {
    zt_lock(state.host_table_lock);
    const int highest = state.highest_host;
    zt_unlock(state.host_table_lock);
    while (h == nullptr) h = host_record(random_below(highest + 1));
  }
  zt_lock(h->sets_lock);
  JobQueue* queue = &h->sets[master_only ? 0 : random_below(h->set_count)]->queues[index];
  zt_lock(queue->list_lock);
  zt_lock(state.graph_lock);
  // A job already in a queue is not linked a second time. Its status still returns to dormant, and
  // it becomes runnable only when a wait, an advice or a dependant resolves it.
  if (job->queue == nullptr) queue_link(queue, job);
  set_status(job, JOB_ST_DORMANT, host);
  zt_unlock(state.graph_lock);
  zt_unlock(queue->list_lock);
  zt_unlock(h->sets_lock);
  zt_lock(state.global_lock);
  ++state.counters.enqueued;
  ++(master_only ? state.counters.forced_master : state.counters.available_slave);
  zt_unlock(state.global_lock);
  return 1;
}

int jobq_add_prereqs(std::uint32_t tag, const std::uint32_t* tags, int count, int host) {
  ModuleScope scope(MOD_JOB);
  if (msg_is_slave()) return jobnet_call_tags(JOBNET_PREREQ_ADD, tag, tags, count);
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  JobRecord* local[16];
  JobRecord** records = count <= 16 ? local
                                    : static_cast<JobRecord**>(zt_mem_int_allocate(__FILE__, __LINE__,
                                                                                    sizeof(JobRecord*) * count));
  // Looked up before the graph lock is taken, since jobq_lookup takes the table lock, which comes
  // first in the order.
  for (int i = 0; i < count; ++i) records[i] = jobq_lookup(tags[i]);
  zt_lock(state.global_lock);
  zt_lock(state.graph_lock);
  const int s = status_of(job, host);
  const bool needed = s >= JOB_ST_PENDING && s <= JOB_ST_RUNNING;
  state.counters.prereqs += count;
  bool late = false;
  for (int i = 0; i < count; ++i) {
    JobRecord* p = records[i];
    // Unknown tags and the job itself are passed over; a job that needed itself could never become
    // runnable.
    if (p == nullptr || p == job) continue;
    push_link(&job->prerequisites, p);
    if (debug_on()) zt_debug("job %#x: new prereq %#x", tag, p->job_tag);
    push_link(&p->dependants, job);
    // A job already under way, from pending to running, cannot wait for a later resolve, so an
    // unfinished new prerequisite is resolved here and counted as late.
    if (needed && status_of(p, host) != JOB_ST_DONE) {
      resolve(p, host);
      ++state.counters.late;
      late = true;
    }
  }
  zt_unlock(state.graph_lock);
  zt_unlock(state.global_lock);
  if (records != local) zt_mem_int_release(__FILE__, __LINE__, records);
  // A pending or suspended job is waiting anyway, and propagate() will release it. Only one that
  // was runnable or running has to be held back now.
  if (!late || (s != JOB_ST_RUNNABLE && s != JOB_ST_RUNNING)) return 1;
  zt_lock(state.graph_lock);
  // The new prerequisites' resolution may have set this already.
  set_status(job, s == JOB_ST_RUNNABLE ? JOB_ST_PENDING : JOB_ST_SUSPENDED, host);
  // The job cannot go on before its new prerequisites: run them here.
  for (;;) {
    const int now = status_of(job, host);
    // Example: a running job gains a dormant prerequisite. That becomes runnable and the job
    // suspended; the run below ends as done, propagate() sets the job back to running, and the
    // loop stops. A failing prerequisite marks the job failed and ends it as well.
    if (now == JOB_ST_RUNNABLE || now == JOB_ST_RUNNING || now == JOB_ST_FAILED) break;
    JobRecord* p = nullptr;
    for (JobLink* l = job->prerequisites; l != nullptr && p == nullptr; l = l->next)
      if (status_of(l->job, host) == JOB_ST_RUNNABLE) p = l->job;
    zt_unlock(state.graph_lock);
    // Runs without the graph lock, since executing takes list locks and the job function may be
    // long. When nothing could be run here, another thread has the prerequisite, so this one
    // sleeps briefly.
    if (p == nullptr || jobq_execute(p, 0) == 0) msg_usleep(kMsgBackoffStart);
    zt_lock(state.graph_lock);
  }
  zt_unlock(state.graph_lock);
  return 1;
}

int jobq_get_status(std::uint32_t tag, int host) {
  if (msg_is_slave()) return jobnet_call_tag(JOBNET_STATUS, tag);
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return JOB_ST_ILLEGAL;
  zt_lock(state.graph_lock);
  const int s = status_of(job, host);
  zt_unlock(state.graph_lock);
  return s;
}

namespace {
void invalidate(JobRecord* job, int host) {
  const int s = status_of(job, host);
  // Dormant also ends the recursion, as a job reached twice is reset once. A running job is left
  // to finish.
  if (s == JOB_ST_DORMANT || s == JOB_ST_RUNNING || s == JOB_ST_FLUSHED || s == JOB_ST_FAILED) return;
  const JobDbHooks& db = lib_hooks().job_db;
  if (job->swapped && db.remove_swap_file) db.remove_swap_file(job->job_tag);
  job->swapped = 0;
  if (db.drop_data) db.drop_data(job->job_tag);
  // Marking it dormant first pulls a runnable dependant back to pending through propagate(); the
  // loop below then resets dependants completely and drops their results too.
  set_status(job, JOB_ST_DORMANT, host);
  for (JobLink* l = job->dependants; l != nullptr; l = l->next) invalidate(l->job, host);
}
}  // namespace

int jobq_invalidate(std::uint32_t tag, int host) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 1;
  zt_lock(state.graph_lock);
  invalidate(job, host);
  zt_unlock(state.graph_lock);
  return 1;
}

int job_recreate(std::uint32_t tag, int type, std::uint32_t kind, int module, int length, const void* parameters,
                 const char* layout) {
  ModuleScope scope(MOD_JOB);
  JobRecord* job = jobq_lookup(tag);
  if (job != nullptr) {
    const JobDbHooks& db = lib_hooks().job_db;
    if (job->placement == 1 && db.mark_shared) db.mark_shared(tag);
    // The old result is released before the record is reused, because jobq_create clears the
    // fields that tell how it must be freed.
    free_pinned_result(tag);
  }
  if (tag & kJobTagBit) {
    // Has to run while the old links exist: it resets the dependants through them, and the
    // creation that follows removes those links.
    if (msg_is_slave()) jobnet_call_tag(JOBNET_INVALIDATE, tag);
    else jobq_invalidate(tag, 0);
  }
  return job_create_with_tag(tag, type, kind, module, length, parameters, layout) != 0;
}

int job_delete(std::uint32_t tag, void* entry) {
  ModuleScope scope(MOD_JOB);
  if ((tag & kJobTagBit) == 0) return 0;
  if (msg_is_slave()) return jobnet_call_tag(JOBNET_DELETE, tag);
  return jobq_delete(tag, entry, 0);
}

int jobq_delete(std::uint32_t tag, void* entry, int host) {
  JobContext* ctx = job_context();
  // The latch is good for one call, so a later delete on the same thread works normally.
  if (ctx != nullptr && ctx->delete_latch) {
    ctx->delete_latch = 0;
    return 1;
  }
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  zt_lock(state.graph_lock);
  const int s = status_of(job, host);
  // A job under way is deleted by its executor when its function returns.
  if (s == JOB_ST_SUSPENDED || s == JOB_ST_RUNNING || s == JOB_ST_FINISHED || s == JOB_ST_DELETE) {
    // run_taken reads this mark after the function returns, and job_finished answers 0 when it
    // sees it. The 0 returned here says that the job has not been removed yet.
    set_status(job, JOB_ST_DELETE, host);
    zt_unlock(state.graph_lock);
    return 0;
  }
  zt_unlock(state.graph_lock);
  return delete_now(tag, entry, host);
}

void job_free_result(std::uint32_t tag, void* entry) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return;
  const JobDbHooks& db = lib_hooks().job_db;
  void* data = entry != nullptr && db.take_entry_data != nullptr ? db.take_entry_data(entry) : nullptr;
  if (data != nullptr) {
    // The function releases what the data refers to; then the block itself goes to the allocator
    // unless the job delivered external data.
    call_function(job, data, JOB_RELEASE);
    if (!job->external_result) zt_mem_int_release(__FILE__, __LINE__, data);
  }
  // Other hosts drop their copies of the result.
  int hosts[kHostLimit];
  int count = 0;
  zt_lock(state.graph_lock);
  for (const JobHostStatus* e = job->status_entries; e != nullptr; e = e->next)
    if (e->host > 0 && count < kHostLimit) hosts[count++] = e->host;
  // A placement-1 result lives on the slave, which must release it through its own job function;
  // for other jobs the slave only drops its cached copy.
  const int kind = job->placement == 1 ? JOBNET_DELETE_LOCAL : JOBNET_RECREATE_FLUSH;
  zt_unlock(state.graph_lock);
  for (int i = 0; i < count; ++i) {
    JobNetMessage m{};
    m.kind = kind;
    m.tag = static_cast<std::int32_t>(tag);
    msg_send_to_module(hosts[i], MOD_JOB, &m, sizeof m);
  }
}

int job_result_host(std::uint32_t tag) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  zt_lock(state.graph_lock);
  int host = 0;
  for (const JobHostStatus* e = job->status_entries; e != nullptr; e = e->next)
    if (e->status == JOB_ST_DONE) {
      // The first done entry decides. 0 means the master, and is also returned when the tag is
      // unknown or no entry is done.
      host = e->host;
      break;
    }
  zt_unlock(state.graph_lock);
  return host;
}

// ---- execution -------------------------------------------------------------------

int jobq_execute(JobRecord* job, int search) {
  ModuleScope scope(MOD_JOB);
  // On a slave the arguments play no part: the master chooses the job, and it has run by the time
  // this returns.
  if (msg_is_slave()) return jobnet_dequeue(0);
  top_up_threads();
  JobThreadRecord* tr = job_thread_record(0, own_thread());
  Taken t{};
  if (job != nullptr) t = take_given(job, tr);
  // With `search` 0 a given job is tried alone, as waiting threads want; with 1, or without a job,
  // any suitable one will do. 0 is returned when none could be taken or the stack is too short.
  if (t.job == nullptr && (search || job == nullptr)) t = find_job(0, tr);
  if (t.job == nullptr) return 0;
  return run_taken(t, tr);
}

int job_run_or_wait(std::uint32_t tag) {
  ModuleScope scope(MOD_JOB);
  if (msg_is_slave()) {
    // Each round may run a prerequisite instead, for which the answer is 0. Only 1, meaning that
    // the job itself ran or was done, ends the loop, apart from a stop.
    while (jobnet_dequeue(tag) != 1)
      if (jobnet_stopped()) return 0;
    return 1;
  }
  return jobq_wait(tag, 0, own_thread());
}

int jobq_wait(std::uint32_t tag, int host, int thread) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  JobThreadRecord* tr = job_thread_record(0, thread);
  JobHostRecord* h0 = host_record(0);
  // The job whose function is calling. It is marked suspended for the length of the wait and set
  // running again at the end.
  JobRecord* outer = tr->running != nullptr ? tr->running->job : nullptr;
  if (outer != nullptr) {
    zt_lock(state.graph_lock);
    set_status(outer, JOB_ST_SUSPENDED, host);
    zt_unlock(state.graph_lock);
  }
  unsigned backoff = kMsgBackoffStart;
  int failures = 0;
  bool extra_started = false;
  bool gone = false;
  for (;;) {
    // The job may have been deleted by the run of the previous round.
    job = jobq_lookup(tag);
    if (job == nullptr) {
      gone = true;
      break;
    }
    zt_lock(state.graph_lock);
    // A job that fails every time is given up after its third failure.
    if (status_of(job, host) == JOB_ST_FAILED && ++failures >= kFailedWaitLimit) {
      zt_unlock(state.graph_lock);
      break;
    }
    resolve(job, host);
    const int s = status_of(job, host);
    if (s == JOB_ST_DONE || s == JOB_ST_FAILED) {
      zt_unlock(state.graph_lock);
      break;
    }
    if (s == JOB_ST_RUNNABLE) {
      zt_unlock(state.graph_lock);
      // The thread must count as an executor again before it runs a job, or more threads than the
      // cap allows would be working.
      set_blocked(tr, 0);
      if (jobq_execute(job, 0)) continue;
      // Another thread took it, or this thread's stack cannot hold it: wait
      // as for a job that runs elsewhere, so that an extra thread can run it.
    } else {
      // The awaited job cannot run yet, so this thread helps with something it needs. The search
      // is made under the graph lock, the run after it.
      JobRecord* p = prerequisite_to_run(job, host);
      zt_unlock(state.graph_lock);
      if (p != nullptr) {
        set_blocked(tr, 0);
        jobq_execute(p, 0);
        backoff = kMsgBackoffStart;
        continue;
      }
    }
    // From here the thread only sleeps, so its executor place is free for another thread.
    set_blocked(tr, 1);
    if (!extra_started) {
      zt_lock(h0->thread_lock);
      // Below the cap ordinary threads are still to come, so none is asked for. With a cap of 3,
      // extra ones may start while 3 to 7 threads are counted, and each wait asks for one at most.
      const bool start = h0->started >= h0->cap && h0->started < 2 * h0->cap + 2;
      if (start) ++h0->started;
      zt_unlock(h0->thread_lock);
      if (start) {
        const std::int32_t request[4] = {host, thread, static_cast<std::int32_t>(tag), 0};
        request_thread(h0, request);
        extra_started = true;
      }
    }
    msg_backoff_sleep(&backoff);
  }
  set_blocked(tr, 0);
  zt_lock(state.graph_lock);
  // A job deleted during the wait has no record to ask, so it counts as illegal and the result is
  // 0.
  const int final_status = gone ? JOB_ST_ILLEGAL : status_of(job, host);
  if (outer != nullptr) set_status(outer, JOB_ST_RUNNING, host);
  zt_unlock(state.graph_lock);
  return final_status == JOB_ST_DONE;
}

int job_advise(const std::uint32_t* tags, int count) {
  ModuleScope scope(MOD_JOB);
  if (!msg_is_slave()) return jobq_advise(tags, count, 0, own_thread());
  return jobnet_call_tags(JOBNET_ADVISE, 0, tags, count);
}

namespace {
constexpr int kAdviseTries = 64;

// Moves one advised job into `own` (its list locks held by the caller).
void advise_one(JobRecord* job, JobQueueSet* own, int host) {
  for (int attempt = 0; attempt < kAdviseTries; ++attempt) {
    zt_lock(state.graph_lock);
    const int s = status_of(job, host);
    JobQueue* queue = job->queue;
    JobQueue* target = &own->queues[job->queue_index];
    // Only a job not yet started or queued to run may change places; one that is runnable, running
    // or done is left where it is.
    if (s != JOB_ST_DORMANT && s != JOB_ST_PENDING) {
      zt_unlock(state.graph_lock);
      return;
    }
    // The queue pointer is compared with the bounds of the set's array. The caller already holds
    // all list locks of this set, so such a queue must not be locked again.
    const bool own_queue = queue == nullptr || (queue >= own->queues && queue < own->queues + kJobQueuesPerSet);
    if (!own_queue) {
      zt_unlock(state.graph_lock);
      // Only tried, because this thread holds its own list locks: waiting for another list could
      // deadlock with a thread that holds that one and wants one of these. After 64 conflicts the
      // job just stays unadvised.
      if (msg_trylock(queue->list_lock) == 0) {
        zt_debug("lock conflict, not advising job");
        continue;
      }
      zt_lock(state.graph_lock);
      if (job->queue != queue) {
        zt_unlock(state.graph_lock);
        zt_unlock(queue->list_lock);
        continue;
      }
    }
    if (queue != nullptr) queue_unlink(job);
    queue_link(target, job);
    // Makes the job runnable, or pending with its prerequisites resolved, so threads can start on
    // it before anyone waits for it.
    resolve(job, host);
    zt_unlock(state.graph_lock);
    if (!own_queue) zt_unlock(queue->list_lock);
    return;
  }
}
}  // namespace

int jobq_advise(const std::uint32_t* tags, int count, int host, int thread) {
  JobRecord* local[16];
  JobRecord** records = count <= 16 ? local
                                    : static_cast<JobRecord**>(zt_mem_int_allocate(__FILE__, __LINE__,
                                                                                    sizeof(JobRecord*) * count));
  for (int i = 0; i < count; ++i) records[i] = jobq_lookup(tags[i]);
  JobQueueSet* own = job_thread_record(host, thread)->queue_set;
  zt_lock(state.global_lock);
  for (JobQueue& q : own->queues) zt_lock(q.list_lock);
  // Linking puts a job at the head, so the tags are taken from the last to the first. For A, B, C
  // the links are made C, B, A, and a search meets A first.
  for (int i = count - 1; i >= 0; --i)
    if (records[i] != nullptr) advise_one(records[i], own, host);
  for (int i = kJobQueuesPerSet - 1; i >= 0; --i) zt_unlock(own->queues[i].list_lock);
  zt_unlock(state.global_lock);
  if (records != local) zt_mem_int_release(__FILE__, __LINE__, records);
  return 1;
}

int job_finished(std::uint32_t tag) {
  ModuleScope scope(MOD_JOB);
  if (msg_is_slave()) return jobnet_call_tag(JOBNET_FINISH, tag);
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  zt_lock(state.graph_lock);
  // A job marked for deletion keeps that mark, because run_taken depends on it; the 0 tells the
  // caller that the result is no longer wanted.
  const bool wanted = status_of(job, 0) != JOB_ST_DELETE;
  if (wanted) set_status(job, JOB_ST_FINISHED, 0);
  zt_unlock(state.graph_lock);
  return wanted ? 1 : 0;
}

namespace {
// A slave's result: the item moves here, the master learns of it.
int deliver_remote(std::uint32_t tag, std::uint32_t result, std::size_t size, std::size_t external_size) {
  const JobDbHooks& db = lib_hooks().job_db;
  if (result != 0 && db.move_item) db.move_item(tag, result);
  // A job the master keeps the result of gets it before it hears the job is done.
  if (!job_find_slave_job(tag) && db.announce_item) db.announce_item(tag, 0);
  // Noted before the call to the master, so the known job's record already says external should a
  // local delete for it be run from within that call.
  jobnet_note_delivered(tag, external_size != 0);
  JobNetMessage m{};
  m.tag = static_cast<std::int32_t>(tag);
  m.result_tag = static_cast<std::int32_t>(result);
  m.result_size = static_cast<std::int32_t>(size);
  m.external_size = static_cast<std::int32_t>(external_size);
  return jobnet_call(JOBNET_DONE, &m, nullptr, nullptr);
}
}  // namespace

int job_set_result(std::uint32_t tag, std::uint32_t result, std::size_t size, std::size_t external_size) {
  ModuleScope scope(MOD_JOB);
  // When the caller gives no size, it is asked from the item that holds the result, while that
  // item still exists under its own tag.
  if (size == 0 && external_size == 0 && result != 0 && lib_hooks().job_db.item_size)
    size = lib_hooks().job_db.item_size(result);
  if (msg_is_slave()) return deliver_remote(tag, result, size, external_size);
  return jobq_set_result(tag, result, size, external_size, 0, own_thread());
}

int job_set_result_data(std::uint32_t tag, void* data, std::size_t size) {
  ModuleScope scope(MOD_JOB);
  if (lib_hooks().job_db.set_external_data) lib_hooks().job_db.set_external_data(tag, data, size);
  // External data has no result item, so 0 is passed for it and the size goes in the external
  // field, whose nonzero value marks the job as external.
  if (msg_is_slave()) return deliver_remote(tag, 0, 0, size);
  return jobq_set_result(tag, 0, 0, size, 0, own_thread());
}

int jobq_set_result(std::uint32_t tag, std::uint32_t result, std::size_t size, std::size_t external_size, int host,
                    int thread) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  // Fetched before the graph lock, as job_thread_record takes the thread lock and may add a queue
  // set.
  JobThreadRecord* remote = host != 0 ? job_thread_record(host, thread) : nullptr;
  zt_lock(state.graph_lock);
  job->result_size = static_cast<std::uint32_t>(size + external_size);
  if (external_size != 0) job->external_result = 1;
  if (job->placement != 1 || host == 0) ++job->result_count;
  const int index = job->queue_index;
  if (host == 0) {
    // A job deleted while it runs goes when its function returns (the executor).
    if (result != 0 && lib_hooks().job_db.move_item) lib_hooks().job_db.move_item(tag, result);
  } else {
    // The master does not see a slave's job function return, so the delivery ends the job here.
    // For a job run on host 0, run_taken does both steps after the function has returned.
    pop_running(remote, job);
    set_status(job, JOB_ST_DONE, host);
  }
  zt_unlock(state.graph_lock);
  if (remote != nullptr) {
    zt_lock(state.global_lock);
    // Local jobs are counted in book_result instead, so each way of finishing counts once.
    ++state.counters.done;
    zt_unlock(state.global_lock);
  }
  if (JobHostRecord* h = host_record(host)) {
    zt_lock(h->thread_lock);
    ++h->done[index];
    zt_unlock(h->thread_lock);
  }
  return 1;
}

void job_print_statistics() {
  ModuleScope scope(MOD_JOB);
  zt_lock(state.global_lock);
  // Resolutions count under the graph lock, results and deletions under their own.
  zt_lock(state.graph_lock);
  zt_lock(state.booking_lock);
  zt_lock(state.deletion_lock);
  // One copy is made under all the locks and the printing works from it, so the figures belong
  // together and no counter lock is held while lines are written.
  const JobCounters c = state.counters;
  zt_unlock(state.deletion_lock);
  zt_unlock(state.booking_lock);
  zt_unlock(state.graph_lock);
  zt_lock(state.host_table_lock);
  const int hosts = state.host_count;
  zt_unlock(state.host_table_lock);
  zt_unlock(state.global_lock);
  zt_debug("%d jobs, %d remain%s, %d done (%d redone, %d recycled), %d deleted", c.enqueued, c.jobs,
           c.jobs == 1 ? "s" : "", c.done, c.redone, c.recycled, c.deleted);
  if (hosts > 1) zt_info("%d available for slave execution, %d jobs forced to execute on master", c.available_slave,
                         c.forced_master);
  // Both values are divisors below. For example, 30 prerequisites over 12 queued jobs print as 2.5
  // per job.
  if (c.prereqs > 0 && c.enqueued > 0)
    zt_debug("%g prereqs/job on average, %d%% were discovered late",
             static_cast<double>(static_cast<float>(c.prereqs) / static_cast<float>(c.enqueued)),
             static_cast<int>(c.late * 100.0 / c.prereqs));
  if (hosts <= 1) return;
  zt_info("network job statistics");
  zt_info("host rectangle shadowmap photon_emission final_gather other_jobs");
  int slave_done = 0;
  for (int i = 0; i < kHostLimit; ++i) {
    JobHostRecord* h = host_record(i);
    if (h == nullptr) continue;
    zt_lock(h->thread_lock);
    // Queues 4 to 7 share one column, and queue 0 is printed last rather than first.
    const int other = h->done[4] + h->done[5] + h->done[6] + h->done[7];
    int total = 0;
    for (int d : h->done) total += d;
    zt_info("%4d%10d%10d%16d%13d%11d", h->host, h->done[1], h->done[2], h->done[3], other, h->done[0]);
    zt_unlock(h->thread_lock);
    if (i != 0) slave_done += total;
  }
  zt_info("network rendering summary: %d slave%c, %d slave jobs done, %d remote calls", hosts - 1,
          hosts - 1 == 1 ? ' ' : 's', slave_done, c.remote_calls);
}

// ---- job threads -------------------------------------------------------------------

int job_set_thread_count(int count) {
  // Before job_init the number is kept as a limit; after it the number is the wanted count, which
  // job_thread_cap_for cuts down to that limit.
  if (!state.started) {
    configured_thread_count = count;
    return 1;
  }
  JobHostRecord* h = own_host_record();
  const int cap = job_thread_cap_for(count, configured_thread_count, h->host == 0);
  zt_lock(h->thread_lock);
  h->cap = cap;
  zt_unlock(h->thread_lock);
  return 1;
}

int job_thread_cap_for(int count, int configured, int master) {
  // Example: 8 wanted and 4 configured give 4, and on the master 3, because the thread that
  // started the job system executes too. A configured value of 0 or less sets no limit, and the
  // result does not fall below 0.
  int cap = configured > 0 && configured < count ? configured : count;
  if (master) --cap;
  return cap < 0 ? 0 : cap;
}

int job_thread_cap() {
  JobHostRecord* h = host_record(0);
  if (h == nullptr) return 0;
  zt_lock(h->thread_lock);
  const int cap = h->cap;
  zt_unlock(h->thread_lock);
  return cap;
}

JobThreadRecord* job_thread_record(int host, int thread) {
  JobHostRecord* h = host_record(host);
  assert(h != nullptr && thread >= 0);
  JobThreadRecord* record = nullptr;
  zt_lock(h->thread_lock);
  if (thread < kThreadsInPlace) {
    record = &h->threads[thread];
  } else {
    const int slot = thread - kThreadsInPlace;
    if (slot >= h->overflow_count) {
      // Overflow records come in groups of 16: thread 256 is slot 0 and makes 16, thread 275 is
      // slot 19 and makes 32. Existing records keep their addresses, as only the pointer array is
      // reallocated.
      const int grown = (slot / 16 + 1) * 16;
      h->overflow = static_cast<JobThreadRecord**>(
          zt_mem_int_reallocate(__FILE__, __LINE__, h->overflow, sizeof(JobThreadRecord*) * grown));
      for (int i = h->overflow_count; i < grown; ++i)
        h->overflow[i] = static_cast<JobThreadRecord*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(JobThreadRecord)));
      h->overflow_count = grown;
    }
    record = h->overflow[slot];
  }
  const bool needs_set = record->queue_set == nullptr;
  zt_unlock(h->thread_lock);
  // Made after the thread lock is released, because append_set takes the host's sets_lock. A
  // thread number used again after its thread ended arrives here too, since its set was dissolved.
  if (needs_set) {
    record->queue_set = make_queue_set();
    append_set(h, record->queue_set);
  }
  return record;
}

namespace {
// A slave's job thread takes its jobs from the master until it stops. One
// past the cap was asked for by a thread that waits: it ends once the
// master says that thread no longer does.
int slave_thread_main(int thread, const std::int32_t* request) {
  JobHostRecord* h = own_host_record();
  zt_lock(h->thread_lock);
  ++h->running;
  // The slave keeps its own count here, apart from the one the master holds for this host; only
  // the local one decides whether this thread is an extra one.
  ++h->started;
  const bool extra = request != nullptr && h->started > h->cap;
  zt_unlock(h->thread_lock);
  job_context()->extra_thread = extra;
  while (!jobnet_stopped()) {
    jobnet_dequeue(0);
    // Asked after each dequeue. With a 0 answer the master has already taken the thread off its
    // count, so it must leave the loop.
    if (extra && jobnet_still_blocked(request[0], request[1]) == 0) break;
  }
  zt_debug("shutting down thread %d", thread);
  zt_lock(h->thread_lock);
  --h->started;
  --h->running;
  zt_unlock(h->thread_lock);
  return 1;
}
}  // namespace

namespace {
// An extra thread is needed while the thread that asked for it waits. A
// waiting thread clears its blocked flag for a moment each time it tries the
// awaited job itself; while that job is still runnable the try has not taken
// it, so the flag alone would send away the one thread that can run it.
bool requester_waits(const JobThreadRecord* requester, std::uint32_t awaited_tag) {
  if (requester->blocked.load() != 0) return true;
  // Covers only requests that name a tag; for the others the blocked flag decides alone.
  return awaited_tag != 0 && jobq_get_status(awaited_tag, 0) == JOB_ST_RUNNABLE;
}
}  // namespace

int job_thread_main(int host, int thread, const std::int32_t* request) {
  ModuleScope scope(MOD_JOB);
  if (!state.started.load()) return 1;  // asked for before the job system stopped
  zt_debug("starting new thread");
  if (msg_is_slave()) return slave_thread_main(thread, request);
  JobHostRecord* h = host_record(host);
  JobThreadRecord* tr = job_thread_record(host, thread);
  JobContext* ctx = job_context();
  zt_lock(h->thread_lock);
  ++h->running;
  // A request alone does not make a thread extra. If others have ended meanwhile and the count is
  // within the cap, it stays as an ordinary thread.
  const bool extra = request != nullptr && h->started > h->cap;
  zt_unlock(h->thread_lock);
  ctx->extra_thread = extra;
  JobThreadRecord* requester = extra ? job_thread_record(request[0], request[1]) : nullptr;
  const auto awaited_tag = extra ? static_cast<std::uint32_t>(request[2]) : 0u;
  unsigned backoff = kMsgBackoffStart;
  while (!state.stop.load()) {
    // A thread started for a master-only job passes the cap for that job
    // alone and without searching: past the cap it would take the jobs the
    // other hosts are waiting to be handed.
    const bool for_awaited = extra && request[3] == 1 && awaited_tag != 0 &&
                             jobq_get_status(awaited_tag, 0) == JOB_ST_RUNNABLE;
    zt_lock(state.global_lock);
    // With a cap of 3, up to 4 executors are allowed, the starting thread included. Test and
    // increment share one lock, so two threads cannot both take the last place.
    const bool may_work = for_awaited || state.active_executors < job_thread_cap() + 1;
    if (may_work) ++state.active_executors;
    zt_unlock(state.global_lock);
    if (may_work) {
      // Looked up anew in each round, since the job may have been deleted since; null makes
      // jobq_execute search for any job.
      JobRecord* awaited = awaited_tag != 0 ? jobq_lookup(awaited_tag) : nullptr;
      const int ran = jobq_execute(awaited, for_awaited ? 0 : 1);
      zt_lock(state.global_lock);
      --state.active_executors;
      zt_unlock(state.global_lock);
      if (ran) backoff = kMsgBackoffStart;
      else msg_backoff_sleep(&backoff);
    } else {
      msg_backoff_sleep(&backoff);
    }
    // Comes after the run, so an extra thread makes at least one attempt before it checks whether
    // it is still needed.
    if (extra && !requester_waits(requester, awaited_tag)) break;
  }
  zt_debug("shutting down thread %d", thread);
  JobQueueSet* set = tr->queue_set;
  zt_lock(state.table_lock);
  // Jobs still queued with this thread move to the host's other sets, or nobody would find them.
  // The table lock is taken around it to keep to the lock order.
  dissolve_set(h, set);
  zt_unlock(state.table_lock);
  zt_lock(h->thread_lock);
  free_list(&tr->running);
  tr->running_count = 0;
  tr->cost_sum = 0;
  // Null makes job_thread_record build a new set when the thread number is used again; the old one
  // has been freed.
  tr->queue_set = nullptr;
  tr->blocked.store(0);
  --h->started;
  --h->running;
  zt_unlock(h->thread_lock);
  return 1;
}

void job_threads_stop() {
  ModuleScope scope(MOD_JOB);
  state.stop.store(1);
  // Slaves waiting for a job get a stop as their answer; without it their calls would stay
  // pending.
  jobnet_drop_requests(0, 1);
  JobHostRecord* h = host_record(0);
  // Threads asked for but not yet running are awaited a little while; one
  // whose start failed would otherwise hold the shutdown for ever.
  const std::int64_t give_up = os_monotonic_count() + 2 * os_monotonic_frequency();
  for (;;) {
    msg_usleep(kMsgBackoffStart);
    if (h == nullptr) return;
    zt_lock(h->thread_lock);
    const int running = h->running;
    const int started = h->started;
    zt_unlock(h->thread_lock);
    // Threads that are running are waited for without limit, as they still use the tables. The
    // time limit applies only to those counted as started that have not entered their main
    // function.
    if (running == 0 && (started == 0 || os_monotonic_count() > give_up)) return;
  }
}

void job_host_callback(int host, int joined, int threads) {
  if (host <= 0 || host >= kHostLimit) return;
  ModuleScope scope(MOD_JOB);
  if (!joined) {
    zt_lock(state.host_table_lock);
    JobHostRecord* h = state.hosts[host];
    // Out of the table first, so that jobq_enqueue and the searches stop choosing this host before
    // its queues are emptied.
    state.hosts[host] = nullptr;
    if (h != nullptr) --state.host_count;
    zt_unlock(state.host_table_lock);
    jobnet_drop_requests(host, 0);
    if (h != nullptr) {
      // The host's queued jobs stay with the master; master threads that
      // served its threads see them unblocked and end.
      JobHostRecord* master = host_record(0);
      zt_lock(state.table_lock);
      zt_lock(master->sets_lock);
      for (int i = 0; i < h->set_count; ++i) move_set_jobs(h->sets[i], master);
      zt_unlock(master->sets_lock);
      zt_unlock(state.table_lock);
      for (JobThreadRecord& t : h->threads) t.blocked.store(0);
      for (int i = 0; i < h->overflow_count; ++i) h->overflow[i]->blocked.store(0);
      zt_lock(state.host_table_lock);
      // Kept rather than freed: an extra thread may still hold a pointer to one of its thread
      // records as its requester. job_exit frees the list.
      h->next_retired = state.retired;
      state.retired = h;
      zt_unlock(state.host_table_lock);
    }
    zt_info("removed host %d.", host);
    return;
  }
  JobHostRecord* h = host_record(host);
  if (h == nullptr) h = make_host(host);
  zt_lock(h->thread_lock);
  h->cap = threads;
  zt_unlock(h->thread_lock);
  char list[256] = "";
  std::size_t used = 0;
  for (int i = 0; i < threads; ++i) {
    job_thread_record(host, i);
    zt_lock(h->thread_lock);
    // Counted before sending and taken back on failure, the same order as in top_up_threads and
    // request_thread.
    ++h->started;
    zt_unlock(h->thread_lock);
    const std::int32_t request[4] = {host, i, 0, 0};
    if (msg_send_kind(1, host, MOD_JOB, request, sizeof request) != 0) {
      used += static_cast<std::size_t>(std::snprintf(list + used, sizeof list - used, "%d,", i));
      // snprintf returns the length it wanted to write, so a cut-off list could push `used` past
      // the buffer; it is held at the last byte.
      if (used >= sizeof list) used = sizeof list - 1;
    } else {
      zt_lock(h->thread_lock);
      --h->started;
      zt_unlock(h->thread_lock);
      zt_info("failed to start thread %d on slave %d", i, host);
    }
  }
  if (used > 0) list[used - 1] = '\0';
  // The list without its last comma tells the number: "7" or "12" is shorter than 3 and stands for
  // one thread, "0,1" has 3 characters and gets the plural.
  zt_info("started thread%c %s on %s now known as host %d", std::strlen(list) < 3 ? ' ' : 's', list,
          msg_host_name(host), host);
}

int job_handler(int kind, void* payload, int length, int swap) {
  if (kind == 0) return jobnet_receive(payload, length, swap);
  if (kind == -1) {
    jobnet_serve_requests();
    return 1;
  }
  if (kind != 1) return 0;
  auto* words = static_cast<std::int32_t*>(payload);
  if (words != nullptr && length >= 16 && swap) lib_swap_layout_len(words, 16, "iiii");
  // The call lasts as long as the thread does: job_thread_main returns when the thread is to end.
  // A payload shorter than 16 bytes counts as no request.
  return job_thread_main(msg_my_host() < 0 ? 0 : msg_my_host(), own_thread(),
                         words != nullptr && length >= 16 ? words : nullptr);
}

// ---- the master's side of the job network layer ---------------------------------

namespace {
// A remote thread waits for a master-only job: the master runs it on a job
// thread of its own, within three times its cap plus three per host.
void start_master_thread_for(std::uint32_t tag, int module, int host, int thread) {
  JobHostRecord* h0 = host_record(0);
  zt_lock(state.host_table_lock);
  const int hosts = state.host_count;
  zt_unlock(state.host_table_lock);
  zt_lock(h0->thread_lock);
  // With a cap of 3 and 2 hosts the limit is 9 + 6 = 15. The thread is counted under the same lock
  // as the test, so several requests cannot pass it together.
  const bool start = h0->started < 3 * h0->cap + 3 * hosts;
  if (start) ++h0->started;
  zt_unlock(h0->thread_lock);
  if (!start) return;
  zt_debug("started thread for job %#x, scene type %s", tag, lib_module_tag(module));
  // The 1 makes the new thread run this one job even when all executor places are taken, and keeps
  // it from searching for others.
  const std::int32_t request[4] = {host, thread, static_cast<std::int32_t>(tag), 1};
  request_thread(h0, request);
}

// A thread of `host` waits for a job nothing can be handed for: while the
// host's started job threads are at least its cap and below twice it, the
// host is asked for one more, which ends when that thread no longer waits.
void start_remote_thread(int host, int thread) {
  JobHostRecord* h = host_record(host);
  if (h == nullptr || host == 0) return;
  zt_lock(h->thread_lock);
  // With a cap of 4, threads are added while 4 to 7 are counted. The count goes down again when
  // the slave's thread asks whether it is still needed and hears no.
  const bool start = h->started >= h->cap && h->started < 2 * h->cap;
  if (start) ++h->started;
  zt_unlock(h->thread_lock);
  if (!start) return;
  const std::int32_t request[4] = {host, thread, 0, 0};
  request_thread(h, request);
}

// A job the master may hand to (host, thread): the named one when it is
// runnable, else a runnable prerequisite of it; master-only jobs stay here.
Taken pick_for(JobRecord* job, int host, int thread, JobThreadRecord* tr, int* done) {
  zt_lock(state.graph_lock);
  // A placement-1 result is of use only where it lies, so such a job counts as done for this
  // host's own entry; for other jobs host 0's view is the common one.
  const int s = status_of(job, job->placement == 1 ? host : 0);
  if (s == JOB_ST_DONE) {
    *done = 1;
    zt_unlock(state.graph_lock);
    return {};
  }
  resolve(job, 0);
  const bool master_only = job->placement == 2;
  const bool runnable = status_of(job, 0) == JOB_ST_RUNNABLE;
  JobRecord* candidate = !master_only && runnable ? job : nullptr;
  if (candidate == nullptr) candidate = runnable_prerequisite(job, 0);
  if (candidate != nullptr && candidate->placement == 2) candidate = nullptr;
  const int module = job->module;
  zt_unlock(state.graph_lock);
  // Started after the graph lock is released, as it takes other locks and sends a message. The
  // requesting slave gets no job and stays parked until the master has run this one.
  if (master_only && runnable && candidate == nullptr) start_master_thread_for(job->job_tag, module, host, thread);
  return candidate != nullptr ? take_given(candidate, tr) : Taken{};
}
}  // namespace

JobRecord* jobq_handout(int host, int thread, std::uint32_t tag, int* done) {
  *done = 0;
  JobThreadRecord* tr = job_thread_record(host, thread);
  Taken t{};
  if (tag == 0) {
    t = find_job(host, tr);
  } else if (JobRecord* job = jobq_lookup(tag)) {
    t = pick_for(job, host, thread, tr, done);
  }
  if (t.job == nullptr) {
    if (tag != 0 && !*done) start_remote_thread(host, thread);
    return nullptr;
  }
  // The remote thread asks from inside a running job, which now has to wait. The slave reports
  // back with job_execdb_done after the new job, and jobq_set_running undoes this.
  if (tr->running != nullptr) set_status(tr->running->job, JOB_ST_SUSPENDED, host);
  if (t.job->placement != 1) t.job->executing_host = static_cast<std::uint32_t>(host);
  // Marked running and put on the thread's list while the job is still held, so no other thread
  // can take it once release() gives up the locks.
  set_status(t.job, JOB_ST_RUNNING, host);
  push_running(tr, t.job);
  release(t);
  if (lib_hooks().job_db.mark_shared) lib_hooks().job_db.mark_shared(t.job->job_tag);
  zt_lock(state.global_lock);
  ++state.counters.remote_calls;
  zt_unlock(state.global_lock);
  return t.job;
}

int jobq_stopping() { return state.stop.load(); }

void jobq_set_blocked(int host, int thread, int blocked) {
  // Only the flag changes, without touching the active executors, because threads of other hosts
  // are not counted there.
  if (host_record(host) != nullptr) job_thread_record(host, thread)->blocked.store(blocked);
}

int jobq_is_blocked(int host, int thread) {
  // A host that has left has no record and gives 0, so a thread started for one of its threads
  // ends.
  return host_record(host) != nullptr ? job_thread_record(host, thread)->blocked.load() : 0;
}

int jobq_set_running(std::uint32_t tag, int host) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  zt_lock(state.graph_lock);
  set_status(job, JOB_ST_RUNNING, host);
  zt_unlock(state.graph_lock);
  return 1;
}

int jobq_set_finished(std::uint32_t tag, int host) {
  JobRecord* job = jobq_lookup(tag);
  if (job == nullptr) return 0;
  zt_lock(state.graph_lock);
  const bool wanted = status_of(job, host) != JOB_ST_DELETE;
  if (wanted) set_status(job, JOB_ST_FINISHED, host);
  zt_unlock(state.graph_lock);
  return wanted ? 1 : 0;
}

void jobq_remote_thread_ended(int host) {
  if (JobHostRecord* h = host_record(host)) {
    zt_lock(h->thread_lock);
    --h->started;
    zt_unlock(h->thread_lock);
  }
}

// ---- consistency -------------------------------------------------------------------

namespace {
int check_queue(const JobQueue& q) {
  int faults = 0;
  int runnable = 0;
  for (const JobLink* l = q.head; l != nullptr; l = l->next) {
    runnable += runnable_entries(l->job);
    // Both directions must agree: the list reaches the job, and the job names this queue and this
    // very link. queue_unlink works from the job's side and would damage the list otherwise.
    if (l->job->queue != &q || l->job->queue_link != l) {
      zt_nerror(2, "job %#x: linked in a queue it does not name", l->job->job_tag);
      ++faults;
    }
  }
  if (runnable != q.runnable) {
    zt_nerror(3, "queue runnable count %d, %d runnable entries", q.runnable, runnable);
    ++faults;
  }
  return faults;
}

int check_job(const void*, void* value, void* data) {
  const auto* job = static_cast<const JobRecord*>(value);
  bool linked = false;
  if (job->queue != nullptr)
    for (const JobLink* l = job->queue->head; l != nullptr && !linked; l = l->next) linked = l->job == job;
  if (job->queue != nullptr && !linked) {
    zt_nerror(4, "job %#x: names a queue it is not linked in", job->job_tag);
    ++*static_cast<int*>(data);
  }
  return 1;
}
}  // namespace

int job_check_consistency() {
  ModuleScope scope(MOD_JOB);
  int faults = 0;
  // Held for the whole check and taken in the usual order, table, sets, list, graph, so it can run
  // beside working threads. The result is the number of faults, 0 when all agrees.
  zt_lock(state.table_lock);
  for (JobHostRecord* h : state.hosts) {
    if (h == nullptr) continue;
    zt_lock(h->sets_lock);
    for (int i = 0; i < h->set_count; ++i)
      for (JobQueue& q : h->sets[i]->queues) {
        zt_lock(q.list_lock);
        zt_lock(state.graph_lock);
        faults += check_queue(q);
        zt_unlock(state.graph_lock);
        zt_unlock(q.list_lock);
      }
    zt_unlock(h->sets_lock);
  }
  zt_lock(state.graph_lock);
  lib_tree_walk(state.table, check_job, &faults);
  zt_unlock(state.graph_lock);
  zt_unlock(state.table_lock);
  return faults;
}

// ---- progress -----------------------------------------------------------------------

namespace {
// A slave's counter call: the master counts.
void progress_call(int kind, ProgressCounter* counter, int n) {
  JobNetMessage m{};
  // The id the master returned at creation. If that call failed it is 0, and the master drops the
  // message because no counter has that id.
  m.counter_id = counter->remote;
  m.count = n;
  jobnet_call(kind, &m, nullptr, nullptr);
}
}  // namespace

ProgressCounter* job_progress_create(const char* name) {
  auto* counter = static_cast<ProgressCounter*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(ProgressCounter)));
  counter->name = zt_mem_int_strdup(__FILE__, __LINE__, name != nullptr ? name : "");
  if (msg_is_slave()) {
    JobNetMessage m{};
    // The slave's record serves as a handle: done counts and printing happen on the master,
    // reached through `remote`.
    jobnet_call(JOBNET_PERCENT_INIT, &m, counter->name, &counter->remote);
  }
  return counter;
}

void job_progress_add(ProgressCounter* counter, int n) {
  if (msg_is_slave()) progress_call(JOBNET_PERCENT_ADD, counter, n);
  counter->total += n;
}

void job_progress_done(ProgressCounter* counter, int host, int thread) {
  if (msg_is_slave()) {
    progress_call(JOBNET_PERCENT_DONE, counter, 0);
    // A slave neither counts nor prints; the master does so when it serves the call, with the
    // slave's host and thread.
    return;
  }
  ++counter->done;
  int whole = 0;
  int tenth = 0;
  if (counter->total != 0) {
    // Worked in 64 bits, as done * 1000 passes the 32-bit range from 2147484 on. With 1 of 8 done,
    // whole is 12 and tenth is 125 % 10 = 5, printed as 12.5%. A total of 0 prints 0.0%.
    whole = static_cast<int>(static_cast<std::int64_t>(counter->done) * 100 / counter->total);
    tenth = static_cast<int>(static_cast<std::int64_t>(counter->done) * 1000 / counter->total % 10);
  }
  zt_progress("  %3d.%d%%    %s on %s.%d", whole, tenth, counter->name, msg_host_name(host), thread);
}

void job_progress_free(ProgressCounter* counter) {
  if (counter == nullptr) return;
  // Sent before the release, since the call still reads the counter's id. It is answered, so the
  // master has freed its own counter by the time this one goes.
  if (msg_is_slave()) progress_call(JOBNET_PERCENT_EXIT, counter, 0);
  zt_mem_int_release(__FILE__, __LINE__, counter->name);
  zt_mem_int_release(__FILE__, __LINE__, counter);
}
