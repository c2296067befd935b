/*
 * Moves integers, doubles and points between memory and the host's chunked streams. The chunk
 * functions handle a whole one-integer chunk, while the field writer and reader neither open nor
 * close chunks. Both keep their first failure, so callers can chain calls and check the result
 * once.
 */
#include "kvstorage.h"

#include <algorithm>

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
  // Reached for a foreign id or a failed read too, so every chunk opened here is closed.
  load->CloseChunk();
  return result;
}

namespace {
constexpr std::int64_t kReadPiece = 1024;  // doubles per read of a stored array
}

void KvFieldWriter::Write(void const* p, std::size_t bytes) {
  if (result_ != IO_OK) return;
  std::uint32_t written = 0;
  result_ = stream_->Write(p, static_cast<std::uint32_t>(bytes), &written);
}

void KvFieldReader::Read(void* p, std::size_t bytes) {
  if (!Ok()) return;
  std::uint32_t got = 0;
  result_ = stream_->Read(p, static_cast<std::uint32_t>(bytes), &got);
}

void KvFieldReader::Int(std::int32_t& v) {
  std::int32_t read = 0;
  Read(&read, sizeof read);
  if (Ok()) v = read;
}

void KvFieldReader::Doubles(std::int64_t count, std::vector<double>& out) {
  const std::size_t start = out.size();
  for (std::int64_t done = 0; done < count && Ok();) {
    // A count of 2500 is read as 1024, 1024 and 452; a failure stops further growth.
    const std::int64_t piece = std::min(count - done, kReadPiece);
    out.resize(out.size() + static_cast<std::size_t>(piece));
    // The address is taken after the resize, which may move the storage.
    Read(out.data() + start + done, sizeof(double) * static_cast<std::size_t>(piece));
    done += piece;
  }
}

void KvFieldReader::Points(std::int64_t count, std::vector<position>& out) {
  for (std::int64_t i = 0; i < count && Ok(); ++i) {
    double xyz[3] = {0.0, 0.0, 0.0};
    for (double& c : xyz) Read(&c, sizeof c);
    // A point with a failed coordinate is not appended.
    if (Ok()) out.emplace_back(xyz[0], xyz[1], xyz[2]);
  }
}
