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
constexpr int kAnswersPerRound = 17;
constexpr int kTimerMs = 200;
constexpr std::uint32_t kDebugBit = 0x800;

// Slave: calls waiting for their reply, by id (slot + 1).
struct PendingCall {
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

thread_local std::uint32_t delivered_tag = 0;

bool carries_parameters(const JobNetMessage& m) { return m.carries_job || m.kind == JOBNET_CREATE_BEGIN; }
bool carries_tags(int kind) { return kind == JOBNET_ADVISE || kind == JOBNET_PREREQ_ADD; }

std::int32_t* tags_of(JobNetMessage* m) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<std::uint8_t*>(m) + kJobNetTagsAt);
}
std::uint8_t* params_of(JobNetMessage* m) { return reinterpret_cast<std::uint8_t*>(m) + kJobNetParamsAt; }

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

std::uint32_t add_counter(ProgressCounter* counter) {
  std::lock_guard<std::mutex> hold(counter_mutex);
  for (int i = 0; i < kCounters; ++i)
    if (counters[i] == nullptr) {
      counters[i] = counter;
      return static_cast<std::uint32_t>(i + 1);
    }
  return 0;
}

void fill_job(JobNetMessage* reply, JobRecord* job) {
  reply->carries_job = 1;
  reply->job_tag = static_cast<std::int32_t>(job->job_tag);
  reply->job_record_kind = static_cast<std::int32_t>(job->kind);
  reply->job_module = job->module;
  reply->placement = static_cast<std::int32_t>(job->placement);
  reply->parameter_length = job->parameter_length;
  std::snprintf(reply->layout, sizeof reply->layout, "%s", job->layout);
  std::memcpy(params_of(reply), job_parameters(job), static_cast<std::size_t>(job->parameter_length));
}

// Tries to hand a job to a dequeue request. Result: true when answered.
bool answer_dequeue(int host, int thread, std::uint32_t tag, std::uint32_t reply_id) {
  std::uint8_t buffer[kMsgMaxPayload] = {};
  auto* reply = reinterpret_cast<JobNetMessage*>(buffer);
  reply->reply_id = reply_id;
  reply->kind = JOBNET_DEQUEUE_REPLY;
  reply->sender_host = msg_my_host();
  reply->tag = static_cast<std::int32_t>(tag);
  if (jobq_stopping()) {
    reply->kind = JOBNET_STOP;
    send(host, *reply);
    return true;
  }
  int done = 0;
  JobRecord* job = jobq_handout(host, thread, tag, &done);
  if (job == nullptr && !done) return false;
  if (job != nullptr) {
    if (job->parameter_length > kMsgMaxPayload - kJobNetParamsAt) return false;
    fill_job(reply, job);
    reply->result = tag == 0 || job->job_tag == tag ? 1 : 0;
  } else {
    reply->result = 1;
  }
  jobq_set_blocked(host, thread, 0);
  send(host, *reply);
  return true;
}

void defer(const JobNetMessage& m) {
  jobq_set_blocked(m.sender_host, m.sender_thread, 1);
  std::lock_guard<std::mutex> hold(deferred_mutex);
  if (deferred_count < kDeferredLimit)
    deferred[deferred_count++] = {m.sender_host, m.sender_thread, m.transaction, m.reply_id,
                                  static_cast<std::uint32_t>(m.tag)};
  msg_set_timer(MOD_JOB, kTimerMs);
}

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
        counters[m->counter_id - 1] = nullptr;
      }
      job_progress_free(counter);
      break;
    }
    case JOBNET_DEQUEUE:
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
      m->layout[sizeof m->layout - 1] = '\0';
      ProgressCounter* counter = job_progress_create(m->layout);
      out = add_counter(counter);
      if (out == 0) job_progress_free(counter);
      result = out != 0;
      break;
    }
    case JOBNET_ISBLOCKED:
      result = jobq_is_blocked(m->host, m->thread);
      if (result == 0) jobq_remote_thread_ended(host);
      break;
    default:
      zt_nerror(42, "job network call %d from host %d not served", m->kind, host);
      return;
  }
  JobNetMessage reply{};
  reply.reply_id = m->reply_id;
  reply.kind = m->kind + 1;
  reply.sender_host = msg_my_host();
  reply.result = result;
  reply.tag = m->kind == JOBNET_CREATE_BEGIN ? static_cast<std::int32_t>(out) : m->tag;
  reply.counter_id = m->kind == JOBNET_PERCENT_INIT ? out : m->counter_id;
  send(host, reply);
}

// ---- slave -------------------------------------------------------------------------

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

// Waits for the reply of call `slot`. Out: `reply`. Result: false once the
// job system stops on this slave.
bool wait_reply(int slot, std::uint8_t* reply) {
  unsigned backoff = kMsgBackoffStart;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(reply_mutex);
      if (pending[slot].filled) {
        std::memcpy(reply, pending[slot].reply, static_cast<std::size_t>(pending[slot].length));
        pending[slot].in_use = false;
        return true;
      }
    }
    msg_backoff_sleep(&backoff);
  }
}

// Runs a job the master handed out, on a record of its own.
void execute_remote(JobNetMessage* reply) {
  const std::size_t bytes = sizeof(JobRecord) + static_cast<std::size_t>(reply->parameter_length);
  auto* job = static_cast<JobRecord*>(zt_mem_int_allocate(__FILE__, __LINE__, bytes));
  job->job_tag = static_cast<std::uint32_t>(reply->job_tag);
  job->kind = static_cast<std::uint32_t>(reply->job_record_kind);
  job->module = reply->job_module;
  job->placement = static_cast<std::uint32_t>(reply->placement);
  job->parameter_length = reply->parameter_length;
  std::snprintf(job->layout, sizeof job->layout, "%.15s", reply->layout);
  std::memcpy(job_parameters(job), params_of(reply), static_cast<std::size_t>(reply->parameter_length));
  void** saved = trans_detach_context_areas();
  const JobFunction fn = job_function(job->module);
  char info[80] = "";
  if (fn != nullptr && debug_on()) {
    fn(info, JOB_INFO, job, nullptr);
    info[sizeof info - 1] = '\0';
    zt_progress("%-6s starts    job %#x: %s", lib_module_tag(job->module), job->job_tag, info);
  }
  delivered_tag = 0;
  const int result = fn != nullptr ? fn(nullptr, JOB_EXEC, job, nullptr) : -1;
  // A job function that succeeded without delivering still ends its job.
  if (result == 0 && delivered_tag != job->job_tag) job_set_result(job->job_tag, 0, 0, 0);
  trans_free_context_areas(saved);
  zt_mem_int_release(__FILE__, __LINE__, job);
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
    if (m->count < 0 || m->count > kJobNetMaxTags || kJobNetSize + 4 * m->count > length) {
      zt_nerror(40, "job network message with %d tags in %d bytes dropped", m->count, length);
      return 0;
    }
    if (swap) lib_swap32_array(tags_of(m), m->count);
  }
  if (carries_parameters(*m)) {
    if (m->kind == JOBNET_CREATE_BEGIN && swap) lib_swap_layout_len(&m->parameter_length, 4, "i");
    if (m->parameter_length < 0 || kJobNetParamsAt + m->parameter_length > length) {
      zt_nerror(40, "job network message with %d parameter bytes in %d bytes dropped", m->parameter_length, length);
      return 0;
    }
    m->layout[sizeof m->layout - 1] = '\0';
    if (swap) lib_swap_layout_len(params_of(m), static_cast<std::size_t>(m->parameter_length), m->layout);
  }
  return 1;
}

int jobnet_receive(void* payload, int length, int swap) {
  ModuleScope scope(MOD_JOB);
  if (payload == nullptr || length > kMsgMaxPayload) return 0;
  std::uint8_t buffer[kMsgMaxPayload] = {};
  std::memcpy(buffer, payload, static_cast<std::size_t>(length));
  auto* m = reinterpret_cast<JobNetMessage*>(buffer);
  if (jobnet_check(m, length, swap) == 0) return 0;
  const JobDbHooks& db = lib_hooks().job_db;
  if (m->kind == JOBNET_DELETE_LOCAL || m->kind == JOBNET_RECREATE_FLUSH) {
    if (db.drop_data) db.drop_data(static_cast<std::uint32_t>(m->tag));
    return 1;
  }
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
  if (reply->kind == JOBNET_STOP) {
    slave_stopped.store(1);
    return 0;
  }
  if (reply->kind != kind + 1) {
    zt_nerror(45, "unexpected reply %s to %s dropped", jobnet_kind_name(reply->kind), kNames[kind]);
    return 0;
  }
  if (reply->kind == JOBNET_DEQUEUE_REPLY && reply->carries_job) execute_remote(reply);
  if (out != nullptr) *out = kind == JOBNET_PERCENT_INIT ? reply->counter_id : static_cast<std::uint32_t>(reply->tag);
  return reply->result;
}

void jobnet_serve_requests() {
  ModuleScope scope(MOD_JOB);
  std::lock_guard<std::mutex> hold(deferred_mutex);
  int answered = 0;
  for (int i = 0; i < deferred_count && answered < kAnswersPerRound && !jobq_stopping();) {
    const Deferred& d = deferred[i];
    if (answer_dequeue(d.host, d.thread, d.tag, d.reply_id)) {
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
  if (slave_stopped.load()) return 0;
  JobNetMessage m{};
  m.tag = static_cast<std::int32_t>(tag);
  return jobnet_call(JOBNET_DEQUEUE, &m, nullptr, nullptr);
}

int jobnet_stopped() { return slave_stopped.load(); }

void jobnet_note_delivered(std::uint32_t tag) { delivered_tag = tag; }
