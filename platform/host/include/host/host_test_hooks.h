// Test doubles and hooks of the host SDK stand-in. Only tests include this.
//
// Stored layout of the in-memory streams: each chunk is its 16-bit id, a
// 32-bit length of what follows, then its contents (bytes or nested chunks),
// all little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/storage.h"

namespace host_test {

/// Blocks of VoxHeapOperators alive.
long live_heap_blocks();

/// An ISave that writes into a byte buffer a test can inspect.
class MemorySave : public ISave {
 public:
  void BeginChunk(std::uint16_t id) override;
  void EndChunk() override;
  IOResult Write(const void* p, std::uint32_t n, std::uint32_t* written) override;

  /// Makes the n-th Write from now (1 = the next) fail with IO_ERROR.
  void fail_write(int n) { failAt_ = writes_ + n; }
  /// The stored bytes.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;
  int writes_ = 0;
  int failAt_ = 0;
};

/// An ILoad over a byte buffer in MemorySave's layout; it never reads past
/// the buffer's end, however the buffer was cut or corrupted.
class MemoryLoad : public ILoad {
 public:
  explicit MemoryLoad(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  IOResult OpenChunk() override;
  std::uint16_t CurChunkID() override;
  IOResult CloseChunk() override;
  IOResult Read(void* p, std::uint32_t n, std::uint32_t* got) override;

 private:
  struct Open {
    std::uint16_t id;
    std::size_t end;
  };
  std::size_t level_end() const { return open_.empty() ? bytes_.size() : open_.back().end; }
  std::vector<std::uint8_t> bytes_;
  std::vector<Open> open_;
  std::size_t pos_ = 0;
};

/// Routes DebugPrint's text into a string for the life of the capture.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  /// Everything printed since the capture began.
  std::string text() const;
};

}  // namespace host_test
