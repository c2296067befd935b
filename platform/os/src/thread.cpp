/*
 * Thread services over pthreads: thread-local keys, detached and joinable threads, priority, stack
 * bounds, CPU identification and affinity. Both ways of starting a thread pass a heap-allocated
 * ThreadStart to run_thread, which takes ownership of it once the thread exists. The priority,
 * stack and affinity calls act on the calling thread. Failures are mostly returned as 0 or null.
 */
#include "os/thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

int os_tls_create(OsTlsKey* key) {
  pthread_key_t k;
  if (pthread_key_create(&k, nullptr) != 0) {
    key->valid = false;
    return 0;
  }
  key->key = static_cast<unsigned>(k);
  key->valid = true;
  return 1;
}

void os_tls_delete(OsTlsKey* key) {
  if (!key->valid) return;
  pthread_key_delete(static_cast<pthread_key_t>(key->key));
  // Clearing the flag makes a second delete do nothing and later sets and gets through this key
  // object fail cleanly.
  key->valid = false;
}

int os_tls_set(const OsTlsKey* key, void* value) {
  if (!key->valid) return 0;
  return pthread_setspecific(static_cast<pthread_key_t>(key->key), value) == 0 ? 1 : 0;
}

void* os_tls_get(const OsTlsKey* key) {
  if (!key->valid) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(key->key));
}

namespace {
struct ThreadStart {
  OsThreadFn body;
  void* argument;
};

void* run_thread(void* raw) {
  // The record is copied and freed before the body runs, so it does not leak if the body ends the
  // thread without returning.
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.body(start.argument);
  return nullptr;
}
}  // namespace

int os_thread_start(OsThreadFn body, void* argument, std::size_t stack_size) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size != 0) {
    // pthreads rejects a stack below its minimum, so small requests are raised to it; 0 keeps the
    // default size.
    if (stack_size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) stack_size = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attr, stack_size);
  }
  auto* start = new ThreadStart{body, argument};
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_thread, start);
  pthread_attr_destroy(&attr);
  // No thread was made to take over the record, so it is freed here. pthread_create returns its
  // error code instead of setting errno, hence the copy.
  if (rc != 0) {
    delete start;
    errno = rc;
    return 0;
  }
  return 1;
}

struct OsJoinableThread {
  pthread_t thread;
};

// The returned handle must be passed to os_thread_join exactly once: that waits for the body to
// finish and frees the handle.
OsJoinableThread* os_thread_create(OsThreadFn body, void* argument) {
  auto* start = new ThreadStart{body, argument};
  auto* made = new OsJoinableThread;
  const int rc = pthread_create(&made->thread, nullptr, run_thread, start);
  if (rc != 0) {
    delete start;
    delete made;
    errno = rc;
    return nullptr;
  }
  return made;
}

void os_thread_join(OsJoinableThread* thread) {
  if (!thread) return;
  pthread_join(thread->thread, nullptr);
  delete thread;
}

int os_thread_priority() {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return -1;
  return param.sched_priority;
}

int os_thread_set_priority(int priority) {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return 0;
  // The current scheduling policy is kept, and it determines which priorities are accepted.
  param.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), policy, &param) == 0 ? 1 : 0;
}

int os_thread_stack_bounds(void** low, std::size_t* size) {
  pthread_attr_t attr;
  // This fills attr with resources of its own, so it must be destroyed even when reading the stack
  // fails.
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  const int rc = pthread_attr_getstack(&attr, low, size);
  pthread_attr_destroy(&attr);
  return rc == 0 ? 1 : 0;
}

int os_processor_count() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // A failed query counts as one processor, so callers can divide by the result.
  return n > 0 ? static_cast<int>(n) : 1;
}

void os_cpuid(unsigned leaf, unsigned regs[4]) {
  // __get_cpuid leaves its outputs alone for an unsupported leaf, so the zeros stand in that case
  // and on other processors.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  __get_cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
#else
  (void)leaf;
#endif
}

int os_thread_affinity(std::uint64_t* mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return 0;
  *mask = 0;
  // The mask covers CPUs 0 to 63; a thread allowed on CPUs 0 and 2 gives 5, and higher CPUs are
  // not reported.
  for (int cpu = 0; cpu < 64; ++cpu)
    if (CPU_ISSET(cpu, &set)) *mask |= std::uint64_t{1} << cpu;
  return 1;
}

int os_set_thread_affinity(std::uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; ++cpu)
    if (mask & (std::uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0 ? 1 : 0;
}

void os_thread_yield() { sched_yield(); }
