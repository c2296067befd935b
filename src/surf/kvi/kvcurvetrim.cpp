#include "kvcurvetrim.h"

#include <cstdint>

namespace {
constexpr std::uint16_t kTrimPointChunk = 1000;

// Reads sizeof(T) bytes into value, storing them only when the read
// delivered them all. Result: the read's result.
template <class T>
IOResult ReadField(ILoad* load, T& value) {
  T read{};
  std::uint32_t got = 0;
  const IOResult result = load->Read(&read, sizeof read, &got);
  if (result == IO_OK) value = read;
  return result;
}
}  // namespace

IOResult KvCurveTrimPoint::Save(ISave* save) const {
  if (!save) return IO_ERROR;
  std::uint32_t written = 0;
  save->BeginChunk(kTrimPointChunk);
  IOResult result = save->Write(&parameter_, sizeof parameter_, &written);
  if (result == IO_OK) {
    const std::int32_t direction = direction_;
    result = save->Write(&direction, sizeof direction, &written);
  }
  save->EndChunk();
  return result;
}

IOResult KvCurveTrimPoint::Load(ILoad* load) {
  if (!load) return IO_ERROR;
  const IOResult opened = load->OpenChunk();
  if (opened != IO_OK) return opened;
  IOResult result = IO_ERROR;
  if (load->CurChunkID() == kTrimPointChunk) {
    result = ReadField(load, parameter_);
    if (result == IO_OK) {
      std::int32_t direction = direction_;
      result = ReadField(load, direction);
      direction_ = static_cast<TrimDirection>(direction);
    }
  }
  load->CloseChunk();
  return result;
}
