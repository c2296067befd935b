#include "kvsurfaceedgeid.h"

#include "kvstorage.h"

namespace {

constexpr std::uint16_t kValueChunk = 1000;

// Loads the one-int chunk into an enumerated value, which changes only on a
// good read.
template <class Enum>
IOResult LoadEnum(ILoad* load, Enum& value) {
  std::int32_t read = value;
  const IOResult result = KvLoadIntChunk(load, kValueChunk, read);
  value = static_cast<Enum>(read);
  return result;
}

}  // namespace

IOResult KvSurfaceEdgeId::Save(ISave* save) const { return KvSaveIntChunk(save, kValueChunk, edgeType_); }

IOResult KvSurfaceEdgeId::Load(ILoad* load) { return LoadEnum(load, edgeType_); }

IOResult KvDirectionFlag::Save(ISave* save) const { return KvSaveIntChunk(save, kValueChunk, direction_); }

IOResult KvDirectionFlag::Load(ILoad* load) { return LoadEnum(load, direction_); }
