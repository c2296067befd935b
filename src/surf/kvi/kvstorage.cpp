#include "kvstorage.h"

IOResult KvSaveIntChunk(ISave* save, std::uint16_t id, std::int32_t value) {
  if (!save) return IO_ERROR;
  std::uint32_t written = 0;
  save->BeginChunk(id);
  const IOResult result = save->Write(&value, sizeof value, &written);
  save->EndChunk();
  return result;
}

IOResult KvLoadIntChunk(ILoad* load, std::uint16_t id, std::int32_t& value) {
  if (!load) return IO_ERROR;
  const IOResult opened = load->OpenChunk();
  if (opened != IO_OK) return opened;
  IOResult result = IO_ERROR;
  if (load->CurChunkID() == id) {
    std::int32_t read = 0;
    std::uint32_t got = 0;
    result = load->Read(&read, sizeof read, &got);
    if (result == IO_OK) value = read;
  }
  load->CloseChunk();
  return result;
}
