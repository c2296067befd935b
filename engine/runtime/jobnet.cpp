/*
 * Carries job operations between hosts: a slave's operation is packed into one fixed header plus
 * optional tags or parameters, sent to the master, and executed there by serve() through the jobq_
 * functions. A call that needs an answer holds a slot in `pending`; the reply brings the slot's id
 * back, jobnet_receive fills the slot, and the calling thread polls it in wait_reply. A dequeue
 * that finds no job is parked in `deferred` and retried from the timer until a job, a finished
 * result or a stop can be sent. A job that arrives in a dequeue reply runs on the thread that made
 * the call, before jobnet_call returns. Each shared table has its own mutex, and local deletes are
 * queued by the receiver and carried out later by threads making calls.
 */
#include "runtime/jobnet.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/libhooks.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msgnet.h"
#include "runtime/swap.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
// Indexed by the numeric call kind, so the order must follow JobNetKind entry for entry.
// jobnet_kind_name checks the range first, while jobnet_call indexes it directly with the kind its
// caller passed.
constexpr const char* kNames[JOBNET_KIND_COUNT] = {
    "__job_async",        "job_create_end",    "job invalidate",   "job_done",          "job_advise",
    "job_percent_add",    "job_percent_done",  "job_delete_local", "job_recreate_flush", "__job_sync",
    "job_dequeue_request", "job_dequeue reply", "job_create_begin", "create_begin_reply", "job_finish",
    "job_finish_reply",   "job_delete",        "job_delete_reply", "prereq_add",        "prereq_add_reply",
    "job_status",         "job_status_reply",  "job_execute",      "job_execute_reply", "job_execdb_done",
    "job_execdb_reply",   "job_percent_init",  "job_percent_init_reply", "job_percent_exit",
    "job_percent_exit_reply", "job_isblocked", "job_isblocked_rep", "job_stop"};

constexpr int kPendingCalls = 256;
constexpr int kCounters = 256;
constexpr int kDeferredLimit = 1024;
// jobnet_serve_requests holds deferred_mutex for a whole round, so this limit also bounds how long
// a defer() on another thread can be kept waiting.
constexpr int kAnswersPerRound = 17;
constexpr int kTimerMs = 200;
constexpr std::uint32_t kDebugBit = 0x800;

// Slave: calls waiting for their reply, by id (slot + 1).
struct PendingCall {
  // A slot goes from free to in_use when taken, to filled when the reply is stored, and back to
  // free when the waiter has copied it. A reply is accepted only in the middle state, so a second
  // reply for one call is refused.
  bool in_use;
  bool filled;
  int length;
  std::uint8_t reply[kMsgMaxPayload];
};
std::mutex reply_mutex;
PendingCall pending[kPendingCalls];
std::atomic<int> slave_stopped{0};

// Master: progress counters of slaves, by id (slot + 1).
std::mutex counter_mutex;
ProgressCounter* counters[kCounters];

// Master: dequeue requests no job could be found for yet.
struct Deferred {
  int host, thread, transaction;
  std::uint32_t reply_id;
  std::uint32_t tag;
};
std::mutex deferred_mutex;
Deferred deferred[kDeferredLimit];
int deferred_count = 0;

// Slave: the placement-1 jobs the master handed this host, whose results
// stay here, and the local results the master asked to delete. Both under
// `known_mutex`.
struct KnownJob {
  JobRecord* copy;
  std::int32_t transaction;
};
constexpr int kKnownJobs = 1024;
std::mutex known_mutex;
KnownJob known[kKnownJobs];
int known_count = 0;
std::uint32_t local_deletes[kKnownJobs];
int local_delete_count = 0;

// The tag this thread delivered last. execute_remote compares it with the job it ran to tell a
// function that delivered a result from one that merely returned 0.
thread_local std::uint32_t delivered_tag = 0;
// Slave: the handed-out job the calling thread runs (0 none).
thread_local std::uint32_t running_remote = 0;

bool carries_parameters(const JobNetMessage& m) { return m.carries_job || m.kind == JOBNET_CREATE_BEGIN; }
bool carries_tags(int kind) { return kind == JOBNET_ADVISE || kind == JOBNET_PREREQ_ADD; }

std::int32_t* tags_of(JobNetMessage* m) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<std::uint8_t*>(m) + kJobNetTagsAt);
}
std::uint8_t* params_of(JobNetMessage* m) { return reinterpret_cast<std::uint8_t*>(m) + kJobNetParamsAt; }

// Tags are counted from the end of the header although they begin at byte 88, so 310 tags give 160
// + 1240 = 1400 bytes; jobnet_check tests with the same formula. Parameters begin before the
// header ends, hence the maximum: 4 bytes of them still send 160, 20 bytes send 172.
int message_length(const JobNetMessage& m) {
  if (carries_tags(m.kind)) return kJobNetSize + 4 * m.count;
  if (carries_parameters(m)) return std::max(kJobNetSize, kJobNetParamsAt + m.parameter_length);
  return kJobNetSize;
}

int own_thread() {
  const ThreadState* ts = trans_thread_state();
  return ts != nullptr ? ts->thread_number : 0;
}

bool debug_on() { return (zt_get_subverbosity(MOD_JOB) & kDebugBit) != 0; }

int send(int host, const JobNetMessage& m) { return msg_send_to_module(host, MOD_JOB, &m, message_length(m)); }

// ---- master ----------------------------------------------------------------------

ProgressCounter* counter_of(std::uint32_t id) {
  std::lock_guard<std::mutex> hold(counter_mutex);
  return id >= 1 && id <= kCounters ? counters[id - 1] : nullptr;
}

// Ids are slot + 1, which leaves 0 free to mean that no slot was left; counter_of maps 0 to null
// as well.
std::uint32_t add_counter(ProgressCounter* counter) {
  std::lock_guard<std::mutex> hold(counter_mutex);
  for (int i = 0; i < kCounters; ++i)
    if (counters[i] == nullptr) {
      counters[i] = counter;
      return static_cast<std::uint32_t>(i + 1);
    }
  return 0;
}

// The parameters are copied without a check here, so the caller must have made sure that they fit
// behind byte 152 of a full payload buffer.
void fill_job(JobNetMessage* reply, JobRecord* job) {
  reply->carries_job = 1;
  reply->job_tag = static_cast<std::int32_t>(job->job_tag);
  reply->job_record_kind = static_cast<std::int32_t>(job->kind);
  reply->job_module = job->module;
  reply->placement = static_cast<std::int32_t>(job->placement);
  reply->parameter_length = job->parameter_length;
  std::snprintf(reply->layout, sizeof reply->layout, "%s", job->layout);
  std::memcpy(params_of(reply), job_parameters(job), static_cast<std::size_t>(job->parameter_length));
  // The master marks a handed-out job's item shared.
  reply->db_flags = kJobNetDbShared;
}

// Tries to hand a job to a dequeue request. Result: true when answered.
bool answer_dequeue(int host, int thread, std::uint32_t tag, std::uint32_t reply_id) {
  std::uint8_t buffer[kMsgMaxPayload] = {};
  auto* reply = reinterpret_cast<JobNetMessage*>(buffer);
  reply->reply_id = reply_id;
  reply->kind = JOBNET_DEQUEUE_REPLY;
  reply->sender_host = msg_my_host();
  reply->tag = static_cast<std::int32_t>(tag);
  // The stop travels under the request's own reply_id, so it completes the slave's pending dequeue
  // and ends its wait.
  if (jobq_stopping()) {
    reply->kind = JOBNET_STOP;
    send(host, *reply);
    return true;
  }
  int done = 0;
  JobRecord* job = jobq_handout(host, thread, tag, &done);
  // False means "nothing yet": serve() then parks the request, and jobnet_serve_requests leaves it
  // in the list for the next round.
  if (job == nullptr && !done) return false;
  if (job != nullptr) {
    if (job->parameter_length > kMsgMaxPayload - kJobNetParamsAt) return false;
    fill_job(reply, job);
    // A slave that asked for job A may be handed a prerequisite B instead. It then gets 0, runs B,
    // and asks for A again; 1 comes back when A itself is handed out or is already done.
    reply->result = tag == 0 || job->job_tag == tag ? 1 : 0;
  } else {
    reply->result = 1;
  }
  // Undoes the mark defer() set, so that an extra thread started on behalf of this one learns that
  // it is no longer needed.
  jobq_set_blocked(host, thread, 0);
  send(host, *reply);
  return true;
}

// The thread is marked blocked before it is listed, because jobq_is_blocked answers from that mark
// while the request is parked. The timer then drives the retries.
void defer(const JobNetMessage& m) {
  jobq_set_blocked(m.sender_host, m.sender_thread, 1);
  std::lock_guard<std::mutex> hold(deferred_mutex);
  if (deferred_count < kDeferredLimit)
    deferred[deferred_count++] = {m.sender_host, m.sender_thread, m.transaction, m.reply_id,
                                  static_cast<std::uint32_t>(m.tag)};
  msg_set_timer(MOD_JOB, kTimerMs);
}

// Kinds that return inside the switch send no generic reply; those that break reach the common
// reply below. A dequeue sends its own answer, either at once or later from the deferred list.
void serve(JobNetMessage* m) {
  const int host = m->sender_host;
  const auto tag = static_cast<std::uint32_t>(m->tag);
  int result = 1;
  std::uint32_t out = 0;
  switch (m->kind) {
    case JOBNET_CREATE_END: jobq_enqueue(tag, host); return;
    case JOBNET_INVALIDATE: jobq_invalidate(tag, host); return;
    case JOBNET_DONE:
      jobq_set_result(tag, static_cast<std::uint32_t>(m->result_tag), static_cast<std::size_t>(m->result_size),
                      static_cast<std::size_t>(m->external_size), host, m->sender_thread);
      return;
    case JOBNET_ADVISE:
      if (debug_on()) zt_debug("host %d.%d advises %d jobs", host, m->sender_thread, m->count);
      jobq_advise(reinterpret_cast<const std::uint32_t*>(tags_of(m)), m->count, host, m->sender_thread);
      return;
    case JOBNET_PERCENT_ADD:
    case JOBNET_PERCENT_DONE:
    case JOBNET_PERCENT_EXIT: {
      ProgressCounter* counter = counter_of(m->counter_id);
      if (counter == nullptr) {
        zt_nerror(41, "unknown progress counter %u from host %d dropped", m->counter_id, host);
        return;
      }
      if (m->kind == JOBNET_PERCENT_ADD) job_progress_add(counter, m->count);
      if (m->kind == JOBNET_PERCENT_DONE) job_progress_done(counter, host, m->sender_thread);
      if (m->kind != JOBNET_PERCENT_EXIT) return;
      {
        std::lock_guard<std::mutex> hold(counter_mutex);
        // The slot is cleared before the counter is freed, so a later message with this id finds
        // null instead of released memory.
        counters[m->counter_id - 1] = nullptr;
      }
      job_progress_free(counter);
      break;
    }
    case JOBNET_DEQUEUE:
      // Nothing waits here for a job to turn up: the request is parked, and the thread handling
      // messages stays free to receive the calls that may make a job runnable.
      if (!answer_dequeue(host, m->sender_thread, tag, m->reply_id)) defer(*m);
      return;
    case JOBNET_CREATE_BEGIN:
      out = jobq_create(host, tag, m->type, static_cast<std::uint32_t>(m->job_kind), m->module, m->parameter_length,
                        params_of(m), m->layout);
      result = out != 0;
      break;
    case JOBNET_FINISH: result = jobq_set_finished(tag, host); break;
    case JOBNET_DELETE: result = jobq_delete(tag, nullptr, host); break;
    case JOBNET_PREREQ_ADD:
      result = jobq_add_prereqs(tag, reinterpret_cast<const std::uint32_t*>(tags_of(m)), m->count, host);
      break;
    case JOBNET_STATUS: result = jobq_get_status(tag, host); break;
    case JOBNET_EXECDB_DONE:
      zt_debug("setting job %#x back to running", tag);
      jobq_set_running(tag, host);
      break;
    case JOBNET_PERCENT_INIT: {
      // jobnet_check ends this field only for messages that carry parameters. A counter's name
      // travels in it too, so it is ended here before being read as a string, leaving at most 31
      // characters.
      m->layout[sizeof m->layout - 1] = '\0';
      ProgressCounter* counter = job_progress_create(m->layout);
      out = add_counter(counter);
      if (out == 0) job_progress_free(counter);
      result = out != 0;
      break;
    }
    case JOBNET_ISBLOCKED:
      result = jobq_is_blocked(m->host, m->thread);
      // The slave's extra thread leaves its loop on a 0 answer, so the master takes it off the
      // host's started count at this point; no other message reports its end.
      if (result == 0) jobq_remote_thread_ended(host);
      break;
    default:
      zt_nerror(42, "job network call %d from host %d not served", m->kind, host);
      return;
  }
  JobNetMessage reply{};
  reply.reply_id = m->reply_id;
  // Relies on every answered kind being followed by its reply in JobNetKind, for example 12
  // (create_begin) and 13. jobnet_call checks the same pairing on the slave.
  reply.kind = m->kind + 1;
  reply.sender_host = msg_my_host();
  reply.result = result;
  reply.tag = m->kind == JOBNET_CREATE_BEGIN ? static_cast<std::int32_t>(out) : m->tag;
  reply.counter_id = m->kind == JOBNET_PERCENT_INIT ? out : m->counter_id;
  send(host, reply);
}

// ---- slave -------------------------------------------------------------------------

// A job record made from a handed-out job.
JobRecord* record_from(JobNetMessage* reply) {
  // Record and parameters share one allocation, so a single release frees both.
  const std::size_t bytes = sizeof(JobRecord) + static_cast<std::size_t>(reply->parameter_length);
  auto* job = static_cast<JobRecord*>(zt_mem_int_allocate(__FILE__, __LINE__, bytes));
  job->job_tag = static_cast<std::uint32_t>(reply->job_tag);
  job->kind = static_cast<std::uint32_t>(reply->job_record_kind);
  job->module = reply->job_module;
  job->placement = static_cast<std::uint32_t>(reply->placement);
  job->parameter_length = reply->parameter_length;
  std::snprintf(job->layout, sizeof job->layout, "%.15s", reply->layout);
  std::memcpy(job_parameters(job), params_of(reply), static_cast<std::size_t>(reply->parameter_length));
  return job;
}

// Enters a placement-1 job in the table of known remote jobs. Result: false
// when the table is full (the job then runs without its entry).
bool remember_job(JobRecord* job, std::int32_t transaction) {
  std::lock_guard<std::mutex> hold(known_mutex);
  if (known_count == kKnownJobs) {
    zt_nerror(47, "no room to keep job %#x on this host", job->job_tag);
    return false;
  }
  known[known_count++] = {job, transaction};
  return true;
}

// Takes the job of `tag` out of the table. Result: its record copy, or null.
JobRecord* forget_job(std::uint32_t tag) {
  std::lock_guard<std::mutex> hold(known_mutex);
  for (int i = 0; i < known_count; ++i)
    if (known[i].copy->job_tag == tag) {
      JobRecord* copy = known[i].copy;
      // The last entry fills the gap, so the order of the table carries no meaning.
      known[i] = known[--known_count];
      return copy;
    }
  return nullptr;
}

// The receiver only notes the tag, since the delete itself calls a job function. The threads that
// call or wait for the master pick the list up in run_local_deletes.
void queue_local_delete(std::uint32_t tag) {
  std::lock_guard<std::mutex> hold(known_mutex);
  if (local_delete_count < kKnownJobs) local_deletes[local_delete_count++] = tag;
  else zt_nerror(47, "local result of job %#x not deleted: too many deletes pending", tag);
}

// Releases the local result of a known job through its job function and
// drops the item's local copy.
void delete_local(std::uint32_t tag) {
  // Taking the entry out first makes this thread the only owner of the record, so a repeated
  // delete of the same tag finds nothing and returns.
  JobRecord* copy = forget_job(tag);
  if (copy == nullptr) return;
  const JobDbHooks& db = lib_hooks().job_db;
  void** saved = trans_detach_context_areas();
  void* entry = db.pin_entry != nullptr ? db.pin_entry(tag) : nullptr;
  void* data = entry != nullptr && db.take_entry_data != nullptr ? db.take_entry_data(entry) : nullptr;
  if (data != nullptr) {
    if (const JobFunction fn = job_function(copy->module)) fn(data, JOB_RELEASE, copy, nullptr);
    // External data is left to the job function's JOB_RELEASE alone; other data came from the
    // allocator and is also returned to it.
    if (!copy->external_result) zt_mem_int_release(__FILE__, __LINE__, data);
  }
  if (entry != nullptr && db.unpin != nullptr) db.unpin(tag);
  if (db.drop_data != nullptr) db.drop_data(tag);
  trans_free_context_areas(saved);
  zt_mem_int_release(__FILE__, __LINE__, copy);
}

// The deletes the master asked for since the last call.
void run_local_deletes() {
  std::uint32_t tags[kKnownJobs];
  int count = 0;
  {
    // The list is copied out and emptied under the mutex, and the deletes run after it is dropped:
    // forget_job takes the same non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> hold(known_mutex);
    count = local_delete_count;
    std::memcpy(tags, local_deletes, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
    local_delete_count = 0;
  }
  for (int i = 0; i < count; ++i) delete_local(tags[i]);
}

int take_call_slot() {
  std::lock_guard<std::mutex> hold(reply_mutex);
  for (int i = 0; i < kPendingCalls; ++i)
    if (!pending[i].in_use) {
      pending[i].in_use = true;
      pending[i].filled = false;
      return i;
    }
  return -1;
}

void release_call_slot(int slot) {
  std::lock_guard<std::mutex> hold(reply_mutex);
  pending[slot].in_use = false;
}

// Waits for the reply of call `slot`, running the local deletes between
// looks. Out: `reply`.
void wait_reply(int slot, std::uint8_t* reply) {
  unsigned backoff = kMsgBackoffStart;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(reply_mutex);
      if (pending[slot].filled) {
        std::memcpy(reply, pending[slot].reply, static_cast<std::size_t>(pending[slot].length));
        pending[slot].in_use = false;
        return;
      }
    }
    // Runs without reply_mutex, which jobnet_receive needs to store the very reply this loop waits
    // for.
    run_local_deletes();
    msg_backoff_sleep(&backoff);
  }
}

// Runs a job the master handed out, on a record of its own; a placement-1
// job's record stays in the table of known remote jobs.
void execute_remote(JobNetMessage* reply) {
  JobRecord* job = record_from(reply);
  const bool kept = job->placement == 1 && remember_job(job, reply->transaction);
  const JobDbHooks& db = lib_hooks().job_db;
  if ((reply->db_flags & kJobNetDbShared) != 0 && db.mark_shared != nullptr) db.mark_shared(job->job_tag);
  void** saved = trans_detach_context_areas();
  const JobFunction fn = job_function(job->module);
  char info[80] = "";
  if (fn != nullptr && debug_on()) {
    fn(info, JOB_INFO, job, nullptr);
    info[sizeof info - 1] = '\0';
    zt_progress("%-6s starts    job %#x: %s", lib_module_tag(job->module), job->job_tag, info);
  }
  // Cleared so that a delivery made by an earlier job on this thread is not taken for one of this
  // job.
  delivered_tag = 0;
  // Job functions may nest, since one that waits can dequeue another job. The outer tag is put
  // back afterwards so that jobnet_dequeue can still tell which job was interrupted.
  const std::uint32_t outer = running_remote;
  running_remote = job->job_tag;
  const int result = fn != nullptr ? fn(nullptr, JOB_EXEC, job, nullptr) : -1;
  running_remote = outer;
  // A job function that succeeded without delivering still ends its job.
  if (result == 0 && delivered_tag != job->job_tag) job_set_result(job->job_tag, 0, 0, 0);
  trans_free_context_areas(saved);
  // A kept record belongs to the table from here on and is freed by delete_local or
  // jobnet_forget_all.
  if (!kept) zt_mem_int_release(__FILE__, __LINE__, job);
}

// What a call gives its caller besides the result: the counter of a
// progress init, the job a dequeue ran (0 none), else the reply's tag.
std::uint32_t reply_value(const JobNetMessage& reply, bool ran) {
  if (reply.kind == JOBNET_PERCENT_INIT_REPLY) return reply.counter_id;
  if (reply.kind == JOBNET_DEQUEUE_REPLY) return ran ? static_cast<std::uint32_t>(reply.job_tag) : 0;
  return static_cast<std::uint32_t>(reply.tag);
}

// A one-tag call to the master.
int call_for_tag(int kind, std::uint32_t tag) {
  JobNetMessage m{};
  m.tag = static_cast<std::int32_t>(tag);
  return jobnet_call(kind, &m, nullptr, nullptr);
}
}  // namespace

const char* jobnet_kind_name(int kind) { return kind >= 0 && kind < JOBNET_KIND_COUNT ? kNames[kind] : "unknown"; }

int jobnet_check(JobNetMessage* m, int length, int swap) {
  if (length < kJobNetSize) {
    zt_nerror(40, "job network message of %d bytes dropped", length);
    return 0;
  }
  if (swap) {
    lib_swap_layout_len(m, kJobNetSize, "7c7i7c11i");
    if (m->carries_job) lib_swap_layout_len(m, kJobNetSize, "7c7i7c11iiiiiii39c");
  }
  if (carries_tags(m->kind)) {
    // The count is limited to 0-310 before it is multiplied, so the length comparison works with
    // at most 1400 and cannot overflow.
    if (m->count < 0 || m->count > kJobNetMaxTags || kJobNetSize + 4 * m->count > length) {
      zt_nerror(40, "job network message with %d tags in %d bytes dropped", m->count, length);
      return 0;
    }
    if (swap) lib_swap32_array(tags_of(m), m->count);
  }
  if (carries_parameters(*m)) {
    // The length field must be in host order before the range test below, and in a create it lies
    // behind the part of the header that the shorter layout covers.
    if (m->kind == JOBNET_CREATE_BEGIN && swap) lib_swap_layout_len(&m->parameter_length, 4, "i");
    if (m->parameter_length < 0 || kJobNetParamsAt + m->parameter_length > length) {
      zt_nerror(40, "job network message with %d parameter bytes in %d bytes dropped", m->parameter_length, length);
      return 0;
    }
    // The layout is ended before it is used, because it serves as the format string for swapping
    // the parameters.
    m->layout[sizeof m->layout - 1] = '\0';
    if (swap) lib_swap_layout_len(params_of(m), static_cast<std::size_t>(m->parameter_length), m->layout);
  }
  return 1;
}

int jobnet_receive(void* payload, int length, int swap) {
  ModuleScope scope(MOD_JOB);
  if (payload == nullptr || length > kMsgMaxPayload) return 0;
  std::uint8_t buffer[kMsgMaxPayload] = {};
  // Works on a copy because jobnet_check swaps and terminates fields in place; the sender's
  // payload stays as it arrived.
  std::memcpy(buffer, payload, static_cast<std::size_t>(length));
  auto* m = reinterpret_cast<JobNetMessage*>(buffer);
  if (jobnet_check(m, length, swap) == 0) return 0;
  const JobDbHooks& db = lib_hooks().job_db;
  if (m->kind == JOBNET_DELETE_LOCAL) {
    queue_local_delete(static_cast<std::uint32_t>(m->tag));
    return 1;
  }
  if (m->kind == JOBNET_RECREATE_FLUSH) {
    if (db.drop_data) db.drop_data(static_cast<std::uint32_t>(m->tag));
    return 1;
  }
  // Above 9 the odd kinds are replies, such as 11 or 13. Below it odd numbers like 1 or 3 are
  // unanswered calls, and 32, the stop, is the one even reply.
  const bool reply = m->kind == JOBNET_STOP || (m->kind > JOBNET_SYNC && m->kind % 2 == 1);
  if (!reply) {
    if (msg_is_slave()) {
      zt_nerror(43, "job network call %s for a slave dropped", jobnet_kind_name(m->kind));
      return 0;
    }
    serve(m);
    return 1;
  }
  std::lock_guard<std::mutex> hold(reply_mutex);
  const std::uint32_t id = m->reply_id;
  // Range, use and fill state are checked together under the mutex; id 0, which unanswered calls
  // carry, fails the first test.
  if (id < 1 || id > kPendingCalls || !pending[id - 1].in_use || pending[id - 1].filled) {
    zt_nerror(44, "reply %s for no pending call dropped", jobnet_kind_name(m->kind));
    return 0;
  }
  PendingCall& call = pending[id - 1];
  call.length = length;
  std::memcpy(call.reply, buffer, static_cast<std::size_t>(length));
  call.filled = true;
  return 1;
}

int jobnet_call(int kind, JobNetMessage* message, const void* data, std::uint32_t* out) {
  ModuleScope scope(MOD_JOB);
  run_local_deletes();
  std::uint8_t buffer[kMsgMaxPayload] = {};
  auto* m = reinterpret_cast<JobNetMessage*>(buffer);
  std::memcpy(m, message, sizeof *m);
  m->kind = kind;
  m->sender_host = msg_my_host();
  m->sender_thread = own_thread();
  if (kind == JOBNET_CREATE_BEGIN && data != nullptr)
    std::memcpy(params_of(m), data, static_cast<std::size_t>(m->parameter_length));
  if (kind == JOBNET_PERCENT_INIT && data != nullptr)
    std::snprintf(m->layout, sizeof m->layout, "%s", static_cast<const char*>(data));
  // Unanswered kinds take no slot and keep -1, which makes their reply_id 0. When all slots are
  // taken, an answered call fails here without sending.
  const int slot = kind >= JOBNET_SYNC ? take_call_slot() : -1;
  if (kind >= JOBNET_SYNC && slot < 0) return 0;
  m->reply_id = static_cast<std::uint32_t>(slot + 1);
  if (debug_on()) zt_info("host %d.%d calls %s on host %d", m->sender_host, m->sender_thread, kNames[kind], 0);
  if (msg_send_to_module(0, MOD_JOB, buffer, message_length(*m)) == 0) {
    // The reply of a call that never left would never come.
    if (slot >= 0) release_call_slot(slot);
    return 0;
  }
  if (kind < JOBNET_SYNC) return 1;
  std::uint8_t reply_buffer[kMsgMaxPayload] = {};
  wait_reply(slot, reply_buffer);
  auto* reply = reinterpret_cast<JobNetMessage*>(reply_buffer);
  if (debug_on())
    zt_info("host %d.%d received %s from host %d.%d, call returned: %s.", m->sender_host, m->sender_thread,
            jobnet_kind_name(reply->kind), reply->sender_host, 0, reply->result ? "true" : "false");
  // Remembered for the whole process: from now on jobnet_dequeue returns 0 without asking, and the
  // job threads leave their loops. `out` stays untouched, as on each failure here.
  if (reply->kind == JOBNET_STOP) {
    slave_stopped.store(1);
    return 0;
  }
  if (reply->kind != kind + 1) {
    zt_nerror(45, "unexpected reply %s to %s dropped", jobnet_kind_name(reply->kind), kNames[kind]);
    return 0;
  }
  const bool ran = reply->kind == JOBNET_DEQUEUE_REPLY && reply->carries_job;
  // The handed-out job runs to its end inside this call, so a dequeue returns only after the work
  // is done.
  if (ran) execute_remote(reply);
  if (out != nullptr) *out = reply_value(*reply, ran);
  return reply->result;
}

void jobnet_serve_requests() {
  ModuleScope scope(MOD_JOB);
  std::lock_guard<std::mutex> hold(deferred_mutex);
  int answered = 0;
  for (int i = 0; i < deferred_count && answered < kAnswersPerRound && !jobq_stopping();) {
    const Deferred& d = deferred[i];
    if (answer_dequeue(d.host, d.thread, d.tag, d.reply_id)) {
      // The last request moves into the freed place and `i` stays, so that the moved one is looked
      // at next.
      deferred[i] = deferred[--deferred_count];
      ++answered;
    } else {
      ++i;
    }
  }
  if (deferred_count > 0) msg_set_timer(MOD_JOB, kTimerMs);
}

void jobnet_drop_requests(int host, int answer_stop) {
  std::lock_guard<std::mutex> hold(deferred_mutex);
  for (int i = 0; i < deferred_count;) {
    if (host != 0 && deferred[i].host != host) {
      ++i;
      continue;
    }
    if (answer_stop) {
      JobNetMessage stop{};
      stop.reply_id = deferred[i].reply_id;
      stop.kind = JOBNET_STOP;
      stop.sender_host = msg_my_host();
      send(deferred[i].host, stop);
    }
    deferred[i] = deferred[--deferred_count];
  }
}

int jobnet_dequeue(std::uint32_t tag) {
  // After a stop the master's answer is known, so no call is sent.
  if (slave_stopped.load()) return 0;
  const std::uint32_t outer = running_remote;
  JobNetMessage m{};
  m.tag = static_cast<std::int32_t>(tag);
  std::uint32_t ran = 0;
  const int result = jobnet_call(JOBNET_DEQUEUE, &m, nullptr, &ran);
  // The master suspended the job this thread runs while it handed out another.
  if (ran != 0 && outer != 0) call_for_tag(JOBNET_EXECDB_DONE, outer);
  return result;
}

int jobnet_still_blocked(int host, int thread) {
  JobNetMessage m{};
  m.host = host;
  m.thread = thread;
  return jobnet_call(JOBNET_ISBLOCKED, &m, nullptr, nullptr);
}

int jobnet_call_tags(int kind, std::uint32_t tag, const std::uint32_t* tags, int count) {
  int all = 1;
  // With 700 tags the loop makes three calls whose counts are 310, 310 and 80; with none it makes
  // no call and the result is 1.
  for (int first = 0; first < count; first += kJobNetMaxTags) {
    std::uint8_t buffer[kMsgMaxPayload] = {};
    auto* m = reinterpret_cast<JobNetMessage*>(buffer);
    m->tag = static_cast<std::int32_t>(tag);
    m->count = std::min(kJobNetMaxTags, count - first);
    std::memcpy(buffer + kJobNetTagsAt, tags + first, sizeof(std::uint32_t) * static_cast<std::size_t>(m->count));
    all &= jobnet_call(kind, m, nullptr, nullptr) != 0 ? 1 : 0;
  }
  return all;
}

int jobnet_call_tag(int kind, std::uint32_t tag) { return call_for_tag(kind, tag); }

int job_find_slave_job(std::uint32_t tag) {
  std::lock_guard<std::mutex> hold(known_mutex);
  for (int i = 0; i < known_count; ++i)
    if (known[i].copy->job_tag == tag) return 1;
  return 0;
}


void jobnet_forget_all() {
  std::lock_guard<std::mutex> hold(known_mutex);
  for (int i = 0; i < known_count; ++i) zt_mem_int_release(__FILE__, __LINE__, known[i].copy);
  known_count = 0;
  local_delete_count = 0;
}

int jobnet_stopped() { return slave_stopped.load(); }

void jobnet_note_delivered(std::uint32_t tag, int external) {
  delivered_tag = tag;
  if (!external) return;
  // The flag is kept on the table's record, where delete_local reads it to decide whether the data
  // may go back to the allocator.
  std::lock_guard<std::mutex> hold(known_mutex);
  for (int i = 0; i < known_count; ++i)
    if (known[i].copy->job_tag == tag) known[i].copy->external_result = 1;
}
