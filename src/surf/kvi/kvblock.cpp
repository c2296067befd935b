#include "kvblock.h"

KvApiBlock::KvApiBlock(KvBlockForm form) : form_(form) {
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

void KvApiBlock::RecordKernelError(acis_exception& e) {
  recordedError_ = e.error_number;
  error_info* info = e.get_error_info();
  if (info) info->add();
  if (heldInfo_) heldInfo_->remove();
  heldInfo_ = info;
  if (recordedError_ == 0) return;
  try {
    outcome_ = outcome(recordedError_, heldInfo_);
  } catch (acis_exception&) {
    // A kernel error while recording the first one is dropped.
  }
}

// Closing steps shared by the normal end and an unwinding exception: the
// scratch heap, the board, logging and the error mark.
void KvApiBlock::CloseBoard() {
  boardClosed_ = true;
  if (--api_scratch_heap::mNestingLevel == 0) ScratchHeap::clear_system_scratch();
  api_bb_end(outcome_, form_ == KvBlockForm::kModify ? TRUE : FALSE, loggingOnEntry_ ? FALSE : TRUE);
  set_logging(loggingOnEntry_);
  savedMark_.restore();
  error_end();
}

void KvApiBlock::Release() {
  if (heldInfo_) heldInfo_->remove();
  heldInfo_ = nullptr;
}

void KvApiBlock::Close() {
  CloseBoard();
  if (acis_interrupted()) sys_error(recordedError_, heldInfo_);  // the destructor releases and unlocks
}

KvApiBlock::~KvApiBlock() {
  if (!boardClosed_) CloseBoard();
  Release();
  KvKernelLockLeave();
}
