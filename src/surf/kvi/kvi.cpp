// KvI's kernel life cycle.
#include "kvi.h"

#include "hvx/hvx.h"
#include "kernel/api.h"
#include "kvblock.h"

KvI::errCode KvI::StartModeler() {
  HvxHostAddReference();
  const int started = HvxHostAcisStart();
  // StopModeler ends these three components in the reverse order, so a component added here needs
  // its terminate call placed first there.
  api_initialize_booleans();
  api_initialize_skinning();
  api_initialize_generic_attributes();
  return started ? kSuccess : kFailure;
}

KvI::errCode KvI::StopModeler() {
  {
    // The inner block releases this lock before HvxHostAcisStop runs; only the three terminate
    // calls are made under it.
    KvKernelLock lock;
    api_terminate_generic_attributes();
    api_terminate_skinning();
    api_terminate_booleans();
  }
  HvxHostAcisStop();
  HvxHostRemoveReference();
  return kSuccess;
}

KvI::errCode KvI::DisabledModelerHistory() {
  const outcome result = KvKernelSingleCall([] { return api_logging(FALSE); });
  // Every non-zero kernel error number becomes 1, so the specific cause is lost.
  return result.error_number() != 0 ? kFailure : kSuccess;
}

KvI::errCode KvI::ResetModeler() { return kSuccess; }

KvI::errCode KvI::DumpToSATFile(Tab<KvObject*> const&) { return kSuccess; }
