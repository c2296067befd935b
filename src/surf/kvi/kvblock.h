// The kernel API block: the fixed bracket of kernel calls, under the kernel
// lock, that every method touching the kernel runs around its own kernel
// work, and the single-call form of methods whose whole kernel work is one
// API call.
//
// A method keeps its own result variable and sets it inside the body; the
// block never changes it. When the body is abandoned by a kernel error, the
// method returns what the variable held before the error. A query that sets
// its result only inside the body therefore initialises it with its failure
// value first: 0 for counts, degrees, flags and tests, null for pointers,
// KvI::kFailure (1) for error codes, 0.0 for measures.
//
//   int degree = 0;                       // failure value
//   KvKernelBlock(KvBlockForm::kQuery, [&] { degree = ...; });
//   return degree;
#pragma once

#include <utility>

#include "kernel/api.h"
#include "kvlock.h"

/// The two forms of the block.
enum class KvBlockForm {
  kQuery,   ///< reads kernel data only; turns logging on for its body
  kModify,  ///< creates, changes or deletes kernel entities
};

/// One open kernel API block. Construction runs the opening steps under the
/// kernel lock; Run executes the body and catches the kernel's exception;
/// Close runs the closing steps and may raise a kernel interrupt. A block
/// left by any other exception still closes the board, restores logging, the
/// error mark and the scratch-heap level, releases what it held and leaves
/// the lock.
class KvApiBlock {
 public:
  /// Opens the block: takes the kernel lock, opens a bulletin board and
  /// saves the error mark.
  explicit KvApiBlock(KvBlockForm form);
  KvApiBlock(const KvApiBlock&) = delete;
  KvApiBlock& operator=(const KvApiBlock&) = delete;
  ~KvApiBlock();

  /// Runs body(); a kernel error abandons it and is recorded in the
  /// block's outcome. Other exceptions pass through.
  template <class Body>
  void Run(Body&& body) {
    try {
      if (form_ == KvBlockForm::kModify) ACISExceptionCheck("API");
      std::forward<Body>(body)();
      if (form_ == KvBlockForm::kModify && outcome_.error_number() == 0) update_from_bb();
    } catch (acis_exception& e) {
      RecordKernelError(e);
    }
  }

  /// Closes the block; raises the kernel's interrupt out of the method when
  /// the kernel reports one (the lock is left as it passes).
  void Close();

  /// The block's outcome: ok, or the kernel error that abandoned the body.
  const outcome& Outcome() const { return outcome_; }

 private:
  void RecordKernelError(acis_exception& e);
  void CloseBoard();
  void Release();

  KvBlockForm form_;
  outcome outcome_;
  int recordedError_ = 0;
  error_info* heldInfo_ = nullptr;
  logical loggingOnEntry_;
  exception_save savedMark_;
  bool boardClosed_ = false;
};

// The block's steps are inline: every Kv call opens one, and the calls into
// another translation unit were a good part of an empty block's cost.

inline KvApiBlock::KvApiBlock(KvBlockForm form) : form_(form) {
  KvKernelLockEnter();
  set_global_error_info(nullptr);
  loggingOnEntry_ = logging_opt_on();
  if (form_ == KvBlockForm::kQuery) set_logging(TRUE);
  api_bb_begin(form_ == KvBlockForm::kModify ? TRUE : FALSE);
  ++api_scratch_heap::mNestingLevel;
  error_begin();
  savedMark_.save();
  get_error_mark().buffer_init = 1;
}

// Closing steps shared by the normal end and an unwinding exception: the
// scratch heap, the board, logging and the error mark.
inline void KvApiBlock::CloseBoard() {
  boardClosed_ = true;
  if (--api_scratch_heap::mNestingLevel == 0) ScratchHeap::clear_system_scratch();
  api_bb_end(outcome_, form_ == KvBlockForm::kModify ? TRUE : FALSE, loggingOnEntry_ ? FALSE : TRUE);
  set_logging(loggingOnEntry_);
  savedMark_.restore();
  error_end();
}

inline void KvApiBlock::Release() {
  if (heldInfo_) heldInfo_->remove();
  heldInfo_ = nullptr;
}

inline void KvApiBlock::Close() {
  CloseBoard();
  if (acis_interrupted()) sys_error(recordedError_, heldInfo_);  // the destructor releases and unlocks
}

inline KvApiBlock::~KvApiBlock() {
  if (!boardClosed_) CloseBoard();
  Release();
  KvKernelLockLeave();
}

/// Runs body() as one kernel API block of the given form. Result: the
/// block's outcome (ok, or the kernel error that abandoned the body).
template <class Body>
outcome KvKernelBlock(KvBlockForm form, Body&& body) {
  KvApiBlock block(form);
  block.Run(std::forward<Body>(body));
  block.Close();
  return block.Outcome();
}

/// The single-call form: makes the one API call `call()` (returning an
/// outcome) under the kernel lock, with no block. Result: its outcome.
template <class Call>
outcome KvKernelSingleCall(Call&& call) {
  KvKernelLock lock;
  return std::forward<Call>(call)();
}
