// Per-thread state of the engine: the module numbering, the module stack
// every entry point pushes, and the per-thread context areas of modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/random.h"

/// The engine's modules; each number indexes every per-module table and
/// names the tag printed in message lines.
enum ModuleId : int {
  MOD_NULL, MOD_MSG, MOD_PAR, MOD_MEM, MOD_DB, MOD_PHEN, MOD_RCRM, MOD_SCENE, MOD_RC, MOD_GAPZT,
  MOD_IMG, MOD_ECHO, MOD_ZT, MOD_RCLM, MOD_SBS, MOD_RCH, MOD_IMATTER, MOD_GEOSI, MOD_TEST, MOD_LINK,
  MOD_P2SD, MOD_DISP, MOD_LPROF, MOD_JOB, MOD_MAIN, MOD_GEOZT, MOD_EXR, MOD_TRANS, MOD_INVENTOR,
  MOD_LIB, MOD_API, MOD_SPDL, MOD_PHCR, MOD_RCB, MOD_RCC, MOD_RCI, MOD_RCGI, MOD_RCHW, MOD_SIMP,
  MOD_SURF, MOD_CAPI, MOD_GAPAD, MOD_GAPCU, MOD_GAPDI, MOD_GAPIS, MOD_GAPPO, MOD_GAPFA, MOD_GAPTE,
  MOD_GEOCO, MOD_GEOEV, MOD_GEOMO, MOD_GEOST, MOD_GEOTE, MOD_JPG, MOD_RCFG,
  MOD_COUNT  ///< 55: the size of every per-module table
};

/// Tag of a module ("MSG", "GAPZT" ...); "" for a number outside 0-54.
const char* lib_module_tag(int module);

inline constexpr std::size_t kModuleStackSize = 20480;
inline constexpr std::size_t kPinCounterCount = 32767;
inline constexpr std::size_t kErrorTextSize = 256;

/// The record every engine thread owns, reached through the one thread-local
/// slot. Fields in the order the message layer and the job system expect.
struct ThreadState {
  std::int32_t thread_number;       ///< slot in the thread table; 1024 for the network thread outside it
  std::int32_t transaction_number;  ///< current transaction (0 none)
  std::int32_t session_number;      ///< current session
  std::int32_t world_number;        ///< current world
  std::int32_t host_number;         ///< 0 master, -1 before the message layer knows it
  void* transaction_record;         ///< the message layer's current records of the three levels
  void* session_record;
  void* world_record;
  void* stack_base;                 ///< an address in the thread's entry frame; null when attached
  std::int64_t stack_size;          ///< usable stack below the base; 0 when attached
  void** transaction_areas;         ///< 55 per-module areas of the transaction (owned by the message layer)
  void** session_areas;
  void** world_areas;
  void** context_table;             ///< the thread's 55 context areas; null until first use
  std::uint32_t module_depth;       ///< index of the top entry of module_stack
  std::uint8_t module_stack[kModuleStackSize];  ///< one ModuleId per level
  std::uint32_t pin_counters[kPinCounterCount]; ///< database pins taken by this thread
  char error_text[kErrorTextSize];  ///< buffer of zt_strerror
};

/// Creates the engine's thread-local slot (library attach). Result: 1, or 0
/// when the system has no slot left. A second call does nothing and gives 1.
int lib_tls_init();

/// Deletes the thread-local slot (library detach).
void lib_tls_exit();

/// Makes a zero-filled ThreadState with depth 1 and MSG in entries 0 and 1.
/// Result: the record (never null; a shortage ends the process).
ThreadState* lib_thread_state_create();

/// Makes `state` (or null) the calling thread's state. Result: 1, or 0 when
/// the slot is missing or the system refuses.
int lib_thread_state_set(ThreadState* state);

/// Ends a thread's state: when it is the caller's, frees its context areas
/// and clears the slot; adds its pin counters into the process-wide totals
/// and frees the record. Null is ignored.
void lib_thread_state_free(ThreadState* state);

/// Process-wide pin totals (kPinCounterCount entries) of the threads that
/// ended. Out: `totals` receives a copy.
void lib_pin_totals(std::uint32_t* totals);

/// The calling thread's ThreadState, null on a thread without one.
ThreadState* trans_thread_state();

/// Module on top of the calling thread's module stack (MOD_NULL without state).
int lib_current_module();

/// Module just below the top: the caller of the running entry point.
int lib_caller_module();

/// Pushes a module on the calling thread's module stack for the guard's
/// lifetime, so that every return path pops it. Build one, with the module's
/// id, at the start of each engine entry point.
class ModuleScope {
 public:
  explicit ModuleScope(ModuleId module);
  ~ModuleScope();
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

 private:
  ThreadState* state_;
};

/// Runs on a module's new context area (zero-filled) / before it is freed.
using ContextCreateFn = void (*)(void* area);
using ContextDeleteFn = void (*)(void* area);

/// Registers module `module`'s per-thread context area: `size` bytes (0 none)
/// always replaces the size; a null callback keeps the registered one.
void trans_register_context_area(int module, ContextCreateFn create, ContextDeleteFn destroy, std::size_t size);

/// The calling thread's context area of `module`, made zero-filled (and the
/// create callback run) on first use. Result: null for a module of size 0 or
/// a thread without state.
void* trans_get_context_area(int module);

/// Frees every context area of the calling thread (delete callback, then the
/// block; repeated while a sweep freed anything, at most 55 sweeps) and its
/// table, then installs `table` (or null) as the thread's table.
void trans_free_context_areas(void** table);

/// Merges the thread's memory statistics, detaches its table and returns it
/// (null when there is none); the thread starts a new table on next use.
void** trans_detach_context_areas();

/// Reports debug "module %s registered for %d byte context area" for every
/// module with a nonzero size.
void trans_list_context_areas();

/// Number of per-thread generators of the LIB module.
inline constexpr int kLibThreadRandomCount = 16;

/// The LIB module's per-thread context area: random generators and the
/// registry's nesting count of property actions.
struct LibContext {
  RandomState random[kLibThreadRandomCount];  ///< per-thread generators, zero at creation
  int registry_action_depth;                      ///< nested registry actions running
};

/// Registers the LIB context area (size of LibContext, no callbacks); the
/// library start-up calls it.
void lib_register_context_area();
