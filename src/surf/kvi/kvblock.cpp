#include "kvblock.h"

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
