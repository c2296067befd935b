// The storage shapes shared by the Kv classes that save themselves in the
// host's scene file.
#pragma once

#include <cstdint>

#include "host/storage.h"

/// Saves one chunk holding a single 32-bit value: begins chunk `id`, writes
/// the 4 bytes, ends the chunk whatever the write gave. Result: the write's
/// result; 2 for a null stream.
IOResult KvSaveIntChunk(ISave* save, std::uint16_t id, std::int32_t value);

/// Loads a chunk saved by KvSaveIntChunk. Opens the next chunk (its failure
/// is returned at once, nothing closed); a chunk of another id gives 2; a
/// read that does not deliver all 4 bytes gives its failure. `value` is
/// written only when the whole read succeeded. Result: 0 or the failure; 2
/// for a null stream (value unchanged).
IOResult KvLoadIntChunk(ILoad* load, std::uint16_t id, std::int32_t& value);

#include <vector>

#include "kernel/values.h"

/// Writes values in order until one write fails; later writes do nothing.
class KvFieldWriter {
 public:
  explicit KvFieldWriter(ISave* stream) : stream_(stream) {}
  /// Writes `bytes` bytes from p.
  void Write(void const* p, std::size_t bytes);
  /// Writes one 32-bit value.
  void Int(std::int32_t v) { Write(&v, sizeof v); }
  /// 0, or the result of the write that failed.
  IOResult Result() const { return result_; }

 private:
  ISave* stream_;
  IOResult result_ = IO_OK;
};

/// Reads values in order until one read fails; later reads do nothing.
/// Arrays grow piece by piece, only as their reads succeed, so a count on
/// file never allocates ahead of the data.
class KvFieldReader {
 public:
  explicit KvFieldReader(ILoad* stream) : stream_(stream) {}
  /// True while every read succeeded.
  bool Ok() const { return result_ == IO_OK; }
  /// 0, or the failed read's result (2 after Fail).
  IOResult Result() const { return result_; }
  /// Stops the reading with result 2 (when nothing failed before).
  void Fail() {
    if (Ok()) result_ = IO_ERROR;
  }
  /// Reads `bytes` bytes into p.
  void Read(void* p, std::size_t bytes);
  /// Reads one 32-bit value; v changes only on success.
  void Int(std::int32_t& v);
  /// Appends `count` doubles to out.
  void Doubles(std::int64_t count, std::vector<double>& out);
  /// Appends `count` points (x, y, z doubles each) to out.
  void Points(std::int64_t count, std::vector<position>& out);

 private:
  ILoad* stream_;
  IOResult result_ = IO_OK;
};
