// Kernel stand-in: results, errors and the API-block machinery.
//
// Every kernel call of the library is made under the library's own recursive
// kernel lock; the kernel takes no lock of its own. Kernel failures inside
// B-spline functions and class members are raised as acis_exception; api_*
// functions never throw and return an outcome.
#pragma once

#include <csetjmp>
#include <cstring>

#include "kernel/base.h"
#include "kernel/kernel_fwd.h"

/// Error numbers of the kernel stand-in (distinct and nonzero).
enum kernel_error_number : int {
  KERNEL_BAD_ARGUMENT = 1001,         ///< an argument the operation cannot use
  KERNEL_CONSTRUCTION_FAILED = 1002,  ///< the geometry could not be built
  KERNEL_NO_SOLUTION = 1003,          ///< the problem has no solution
  KERNEL_NOT_SUPPORTED = 1004,        ///< the stand-in does not offer this case
  KERNEL_INJECTED_FAILURE = 1005,     ///< a test asked this call to fail
  KERNEL_INTERRUPTED = 1006,          ///< the work was interrupted
};

/// A counted description of a kernel error. Made with one reference; add()
/// and remove() count references and the last remove() deletes it.
class error_info {
 public:
  /// An error description with the given number and message (copied; null
  /// for none).
  explicit error_info(int number = 0, const char* message = nullptr);
  error_info(const error_info&) = delete;
  error_info& operator=(const error_info&) = delete;
  /// Adds one reference.
  void add() { ++refs_; }
  /// Drops one reference; the last one deletes the object.
  void remove() {
    if (--refs_ == 0) delete this;
  }
  /// The error number.
  int error_number() const { return number_; }
  /// The message ("" when none was given).
  const char* error_message() const;
  /// Number of references held.
  int use_count() const { return refs_; }

 private:
  ~error_info();
  int number_;
  char* message_;
  int refs_ = 1;
};

/// The result record of an API function: an error number (0 for success)
/// and at most one counted error_info reference.
class outcome {
 public:
  /// A result with error number err and info e (a reference is added).
  explicit outcome(int err = 0, error_info* e = nullptr) : err_(err), info_(e) {
    if (info_) info_->add();
  }
  outcome(const outcome& other) : outcome(other.err_, other.info_) {}
  outcome& operator=(const outcome& other);
  ~outcome() {
    if (info_) info_->remove();
  }
  /// TRUE when the error number is 0.
  logical ok() const { return err_ == 0 ? TRUE : FALSE; }
  /// The error number.
  int error_number() const { return err_; }
  /// The error info, borrowed; null when none.
  error_info* get_error_info() const { return info_; }

 private:
  int err_;
  error_info* info_;
};

/// The kernel's exception: an error number and a counted error_info
/// reference that the exception holds.
class acis_exception {
 public:
  /// Holds err and a reference to e (added; null for none).
  explicit acis_exception(int err, error_info* e = nullptr);
  acis_exception(const acis_exception& other);
  acis_exception& operator=(const acis_exception&) = delete;
  ~acis_exception();
  /// The error info, borrowed; null when none.
  error_info* get_error_info() const { return info_; }

  int error_number;

 private:
  error_info* info_;
};

// The state behind the small accessors below, which every API block calls
// and which are kept inline so that a block costs a few stores.
namespace kernel_detail {
extern error_info* g_globalErrorInfo;
extern logical g_logging;
}  // namespace kernel_detail

/// Stores the process-wide "current" error info (no reference is taken).
inline void set_global_error_info(error_info* e) { kernel_detail::g_globalErrorInfo = e; }
/// The error info last given to set_global_error_info.
inline error_info* get_global_error_info() { return kernel_detail::g_globalErrorInfo; }

/// TRUE while the kernel's logging option is on (the default).
inline logical logging_opt_on() { return kernel_detail::g_logging; }
/// Sets the kernel's logging option.
inline void set_logging(logical on) { kernel_detail::g_logging = on ? TRUE : FALSE; }
/// Turns kernel history logging on or off. Result: ok, or an error outcome.
outcome api_logging(logical on);

/// Opens a bulletin board: modifying TRUE for a modifying block, FALSE for a
/// query block. Boards nest.
void api_bb_begin(logical modifying);
/// Closes the board opened last, keeping all work also on a failure; form
/// must match the begin, logging_was_off tells whether logging was off when
/// the block began.
void api_bb_end(outcome& result, logical modifying, logical logging_was_off);
/// Brings the bulletin board up to date after a successful body (no-op).
inline void update_from_bb() {}

/// The scratch-heap nesting counter of the API blocks.
class api_scratch_heap {
 public:
  static int mNestingLevel;
};

/// The kernel's system scratch heap.
class ScratchHeap {
 public:
  /// Clears the system scratch (the stand-in only counts the calls).
  static void clear_system_scratch();
};

/// A thread's error mark: the jump buffer of the kernel's error system and
/// its in-use flag. Nothing jumps to it in this stand-in; blocks save and
/// restore it whole.
struct error_mark {
  std::jmp_buf buffer;
  int buffer_init;
};

namespace kernel_detail {
extern thread_local constinit error_mark t_errorMark;
}  // namespace kernel_detail

/// The calling thread's error mark.
inline error_mark& get_error_mark() { return kernel_detail::t_errorMark; }
/// Opens one level of the kernel's error nesting.
void error_begin();
/// Closes one level of the kernel's error nesting.
void error_end();

/// Saves the calling thread's error mark and puts it back; the destructor
/// restores a saved mark that was not restored yet.
class exception_save {
 public:
  exception_save() = default;
  exception_save(const exception_save&) = delete;
  exception_save& operator=(const exception_save&) = delete;
  ~exception_save() {
    if (pending_) restore();
  }
  /// Copies the current error mark into this record. A jump buffer that is
  /// not in use (flag 0) holds nothing to keep, so only the flag is saved
  /// then: the common outermost block costs two stores, not a buffer copy.
  void save() {
    const error_mark& mark = get_error_mark();
    saved_.buffer_init = mark.buffer_init;
    if (mark.buffer_init != 0) std::memcpy(&saved_.buffer, &mark.buffer, sizeof saved_.buffer);
    pending_ = true;
  }
  /// Puts the saved mark back: the flag, and the buffer when it was in use.
  void restore() {
    error_mark& mark = get_error_mark();
    if (saved_.buffer_init != 0) std::memcpy(&mark.buffer, &saved_.buffer, sizeof saved_.buffer);
    mark.buffer_init = saved_.buffer_init;
    pending_ = false;
  }

 private:
  error_mark saved_;  // written by save before anything reads it
  bool pending_ = false;
};

/// Checks for pending kernel exceptions at the start of a modifying body
/// (no-op in this stand-in).
void ACISExceptionCheck(const char* where);
/// Nonzero when kernel work was interrupted.
int acis_interrupted();
/// Raises acis_exception(err, e), adding a reference to e; err 0 raises
/// KERNEL_INTERRUPTED.
[[noreturn]] void sys_error(int err, error_info* e = nullptr);

/// Component start-up and shutdown; each result is ok.
outcome api_initialize_booleans();
outcome api_initialize_skinning();
outcome api_initialize_generic_attributes();
outcome api_terminate_generic_attributes();
outcome api_terminate_skinning();
outcome api_terminate_booleans();

/// Starts the kernel stand-in (called by its host library). Result: TRUE
/// when it runs.
logical kernel_start();
/// Stops the kernel stand-in.
void kernel_stop();
/// TRUE between kernel_start and kernel_stop.
logical kernel_is_running();
