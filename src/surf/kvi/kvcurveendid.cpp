/*
 * Stores a curve end as one integer in a chunk and reads it back.
 */
#include "kvcurveendid.h"

#include "kvstorage.h"

namespace {
constexpr std::uint16_t kEndIdChunk = 1000;
}

IOResult KvCurveEndId::Save(ISave* save) const { return KvSaveIntChunk(save, kEndIdChunk, endType_); }

IOResult KvCurveEndId::Load(ILoad* load) {
  // Starts from the current type, which a failed read thus keeps.
  std::int32_t value = endType_;
  const IOResult result = KvLoadIntChunk(load, kEndIdChunk, value);
  endType_ = static_cast<EndType>(value);
  return result;
}
