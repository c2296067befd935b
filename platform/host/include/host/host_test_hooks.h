// Test doubles and hooks of the host SDK stand-in. Only tests include this.
//
// Every hook is thread-safe; reset_all() restores every setting and
// clears the records.
//
// Stored layout of the in-memory streams: each chunk is its 16-bit id, a
// 32-bit length of what follows, then its contents (bytes or nested chunks),
// all little-endian.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/render.h"
#include "host/storage.h"

namespace host_test {

/// Blocks of VoxHeapOperators alive.
long live_heap_blocks();
/// Table blocks (TBMakeSize) alive.
long live_table_blocks();
/// ShadeOutput objects destroyed so far.
long shade_output_releases();

/// Makes GetCOREInterface answer null (true) or the core interface.
void set_core_interface_absent(bool absent);
/// The core interface's cancel query answers 1 from its k-th poll on (counted
/// over all threads); k <= 0: never. Restarts the poll count.
void cancel_after_polls(int k);
/// Polls of the cancel query since the last cancel_after_polls or reset_all.
int cancel_polls();
/// The answer of the core interface's state query.
void set_state_query(int value);
/// Sets directory `id` of the path configuration; null unsets it.
void set_directory(int id, const char* path);
/// Sets the value of key in section; null removes the key. A null section
/// or key sets nothing.
void set_config(const char* section, const char* key, const char* value);
/// Restores every setting of the host SDK stand-in: core interface present,
/// no cancel, state 0, no directories, no configuration.
void reset_all();

/// A View whose abort query answers 1 from its k-th poll on (0: never).
class ScriptedView : public View {
 public:
  explicit ScriptedView(int abortAfter = 0) : abortAfter_(abortAfter) {}
  int abort_requested() const override;
  /// Polls so far.
  int polls() const { return polls_.load(); }

 private:
  int abortAfter_;
  mutable std::atomic<int> polls_{0};
};

/// A Mtl with scripted answers; counts its displacement evaluations.
class ScriptedMtl : public Mtl {
 public:
  /// requirements: the flags of every sub-material; count: sub-materials;
  /// value: the displacement answered.
  ScriptedMtl(unsigned requirements, int count, float value)
      : requirements_(requirements), count_(count), value_(value) {}
  unsigned requirements(int) const override { return requirements_; }
  int sub_material_count() const override { return count_; }
  float displacement(ShadeContext& context) const override;
  /// Displacement evaluations so far.
  int evaluations() const { return evaluations_.load(); }
  /// The sub-material of the last evaluation's context.
  int last_sub_material() const { return lastSub_.load(); }

 private:
  unsigned requirements_;
  int count_;
  float value_;
  mutable std::atomic<int> evaluations_{0};
  mutable std::atomic<int> lastSub_{-1};
};

/// An ISave that writes into a byte buffer a test can inspect, recording
/// every call ("begin <id>", "write <n>", "write <n> failed", "end"). A
/// Write of n > 0 bytes from null fails with IO_ERROR, writing nothing.
class MemorySave : public ISave {
 public:
  void BeginChunk(std::uint16_t id) override;
  void EndChunk() override;
  IOResult Write(const void* p, std::uint32_t n, std::uint32_t* written) override;

  /// Makes the n-th Write from now (1 = the next) fail with IO_ERROR.
  void fail_write(int n) { failAt_ = writes_ + n; }
  /// The stored bytes.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  /// The calls so far.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;
  std::vector<std::string> calls_;
  int writes_ = 0;
  int failAt_ = 0;
};

/// An ILoad over a byte buffer in MemorySave's layout; a Read passes neither
/// the end of its chunk nor the buffer's end, however the buffer was cut or
/// corrupted, and outside every chunk reads nothing; a Read of n > 0 bytes
/// into null reads nothing and fails with IO_ERROR. Faults can be injected
/// into the next OpenChunk.
class MemoryLoad : public ILoad {
 public:
  explicit MemoryLoad(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  IOResult OpenChunk() override;
  std::uint16_t CurChunkID() override;
  IOResult CloseChunk() override;
  IOResult Read(void* p, std::uint32_t n, std::uint32_t* got) override;

  /// The stream ends after byte k.
  void cut_at(std::size_t k) {
    if (k < bytes_.size()) bytes_.resize(k);
  }
  /// The next opened chunk reports this id.
  void inject_chunk_id(std::uint16_t id) {
    injectId_ = true;
    injectedId_ = id;
  }
  /// The next opened chunk announces this length.
  void inject_length(std::uint32_t length) {
    injectLength_ = true;
    injectedLength_ = length;
  }
  /// The next OpenChunk finds no further chunk.
  void inject_end() { injectEnd_ = true; }

 private:
  struct Open {
    std::uint16_t id;
    std::size_t end;
  };
  // The end of the current level, never past the buffer (which may have been
  // cut below an open chunk).
  std::size_t level_end() const { return open_.empty() ? bytes_.size() : std::min(open_.back().end, bytes_.size()); }
  std::vector<std::uint8_t> bytes_;
  std::vector<Open> open_;
  std::size_t pos_ = 0;
  bool injectId_ = false, injectLength_ = false, injectEnd_ = false;
  std::uint16_t injectedId_ = 0;
  std::uint32_t injectedLength_ = 0;
};

/// Routes DebugPrint's text into a string for the life of the capture.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  /// Everything printed since the capture began, up to its first MiB (what
  /// comes after is dropped, so that the record stays bounded).
  std::string text() const;
  /// Number of times the sink was called.
  int calls() const;
};

}  // namespace host_test
