// The KvI operations that create curves from other curves.
#include "kvcurve.h"
#include "kvi.h"

namespace {

// Deletes a piece that is not valid. Result: true when it was deleted.
bool DropInvalid(KvCurve*& piece) {
  if (!piece || piece->IsValid()) return false;
  delete piece;
  piece = nullptr;
  return true;
}

}  // namespace

KvI::errCode KvI::CreateCurvesFromBreak(KvCurve const* curve, double t, KvCurve*& first, KvCurve*& second) {
  first = second = nullptr;
  if (!curve) return kFailure;
  errCode result = curve->BreakAtParameter(t, first, second);
  if (DropInvalid(first)) result = kFailure;
  if (DropInvalid(second)) return kFailure;
  if (result != kSuccess) return result;
  return first && second ? kSuccess : kFailure;
}
