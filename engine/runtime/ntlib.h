// Engine threads: the 1024-slot thread table, starting and ending engine
// threads, the stack measure of the job and shader-call checks, the
// processor count and hyper-threading probe, and the socket start-up.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kNtlibThreadSlots = 1024;
/// Thread number of the network thread, which lives outside the table.
inline constexpr int kNtlibNetworkThread = 1024;

/// The body of an engine thread.
using NtlibThreadFn = void (*)(void* argument);

/// Takes the lowest free slot and makes its ThreadState (thread number =
/// slot, host number from the message layer). Result: the slot, or -1 after
/// error 100 "too many threads".
int ntlib_thread_alloc(NtlibThreadFn body, void* argument);

/// Makes the calling thread an engine thread (the first one is thread 0).
/// Result: the slot, or -1 after error 103.
int ntlib_thread_attach();

/// The scheduling priority the threads started later get (the attaching
/// thread's, recorded at attach).
void ntlib_set_start_priority(int priority);

/// Starts an engine thread running `body(argument)`. Result: the slot, or -1
/// (error 101 no slot; error 105 the system refused, the slot freed again).
int msg_thread_start(NtlibThreadFn body, void* argument);

/// Frees slot `slot` of a thread that never ran (or a slot of
/// ntlib_thread_alloc) with its state; a free slot is ignored.
void ntlib_thread_release(int slot);

/// End-of-thread clean-up of the calling thread: context areas, pin
/// counters, slot and state.
void ntlib_thread_free_self();

/// Takes the calling thread out of the table without ending it; its thread
/// number becomes 1024.
void ntlib_thread_unlist();

/// Number of threads in the table.
int ntlib_thread_count();

/// Stack size of new threads: ZT_STACKSIZE kilobytes, else 2 MB.
std::size_t ntlib_stack_size();

/// Bytes from the current stack position down to the calling thread's stack
/// end (recorded bounds, else the system's); 0 when unknown.
std::size_t ntlib_stack_remaining();

/// Number of processors.
int zt_msg_no_of_cpus();

/// What the hyper-threading probe reads of the processor and the system.
struct NtlibCpuSource {
  void (*cpuid)(unsigned leaf, unsigned regs[4]);
  int (*processor_count)();
  int (*get_affinity)(std::uint64_t* mask);
  int (*set_affinity)(std::uint64_t mask);
};

/// Logical processors per package minus 1, from `source` (uncached).
/// Result: -1 when the source reports no processors.
int ntlib_hyperthreading_probe(const NtlibCpuSource& source);

/// ntlib_hyperthreading_probe of this machine, computed once.
int ntlib_hyperthreading();

/// Starts the socket layer once. Result: 1.
int zt_ntlib_init();
void ntlib_socket_startup();
/// Socket open-type switches around the message layer's connections (debug
/// lines only: POSIX sockets have one mode).
void ntlib_socket_nonoverlapped();
void ntlib_socket_overlapped();
void ntlib_socket_restore();
