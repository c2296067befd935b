/*
 * Writes and reads nested chunks in a byte buffer. Saving reserves a header per chunk and fills in
 * its length at the end; loading keeps a stack of open chunks whose ends bound each read and each
 * nested chunk. Both sides must open and close chunks in matching order.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "host/host_test_hooks.h"

namespace host_test {
namespace {
constexpr std::size_t kHeader = 6;  // 16-bit id and 32-bit length

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[at + i]) << (8 * i);
  return v;
}
}  // namespace

void MemorySave::BeginChunk(std::uint16_t id) {
  calls_.push_back("begin " + std::to_string(id));
  open_.push_back(bytes_.size());
  put(bytes_, id, 2);
  put(bytes_, 0, 4);
}

// Patches the length left as zero by BeginChunk. A chunk begun at 0 with 3 content bytes ends at
// 9, so 9 - 0 - 6 = 3; nested headers count towards the outer length.
void MemorySave::EndChunk() {
  calls_.push_back("end");
  if (open_.empty()) return;
  const std::size_t start = open_.back();
  open_.pop_back();
  const auto length = static_cast<std::uint32_t>(bytes_.size() - start - kHeader);
  for (int i = 0; i < 4; ++i) bytes_[start + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

IOResult MemorySave::Write(const void* p, std::uint32_t n, std::uint32_t* written) {
  ++writes_;
  // Writes count from 1, so a failAt_ of 0 never matches.
  const bool fails = writes_ == failAt_ || (!p && n > 0);
  calls_.push_back("write " + std::to_string(n) + (fails ? " failed" : ""));
  if (fails) {
    if (written) *written = 0;
    return IO_ERROR;
  }
  const auto* b = static_cast<const std::uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
  if (written) *written = n;
  return IO_OK;
}

IOResult MemoryLoad::OpenChunk() {
  const std::size_t end = level_end();
  // The exchange clears the flag, so an injected fault acts once.
  if (std::exchange(injectEnd_, false) || pos_ >= end) return IO_END;
  if (end - pos_ < kHeader) return IO_ERROR;
  auto id = static_cast<std::uint16_t>(get(bytes_, pos_, 2));
  std::size_t length = get(bytes_, pos_ + 2, 4);
  if (std::exchange(injectId_, false)) id = injectedId_;
  if (std::exchange(injectLength_, false)) length = injectedLength_;
  // Subtracting from the space left avoids overflow, and the header check above keeps it from
  // going below zero.
  if (length > end - pos_ - kHeader) return IO_ERROR;
  pos_ += kHeader;
  open_.push_back({id, pos_ + length});
  return IO_OK;
}

std::uint16_t MemoryLoad::CurChunkID() { return open_.empty() ? 0 : open_.back().id; }

IOResult MemoryLoad::CloseChunk() {
  if (open_.empty()) return IO_ERROR;
  // Jumps to the recorded end, skipping whatever was left unread.
  pos_ = open_.back().end;
  open_.pop_back();
  return IO_OK;
}

IOResult MemoryLoad::Read(void* p, std::uint32_t n, std::uint32_t* got) {
  // Data lies only inside chunks: outside every chunk nothing can be read.
  const std::size_t end = open_.empty() ? pos_ : level_end();
  const std::size_t available = end > pos_ ? end - pos_ : 0;
  // A short read still delivers and consumes what is available before it reports IO_ERROR.
  const std::size_t count = p ? std::min<std::size_t>(n, available) : 0;
  if (count) std::memcpy(p, bytes_.data() + pos_, count);
  pos_ += count;
  if (got) *got = static_cast<std::uint32_t>(count);
  return count == n ? IO_OK : IO_ERROR;
}

}  // namespace host_test
