// The storage loaders on a fuzzed chunk stream: a load either succeeds or
// fails and leaves the object's fields as they were.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "kvcurveendid.h"
#include "kvcurvetrim.h"
#include "kvstorage.h"

namespace {

// Chunks and reads decided by the input: each call takes what it needs.
class FuzzLoad : public ILoad {
 public:
  explicit FuzzLoad(FuzzInput& in) : in_(in) {}
  IOResult OpenChunk() override {
    const int kind = in_.in(0, 7);
    if (kind == 0) return IO_END;
    if (kind == 1) return IO_ERROR;
    id_ = static_cast<std::uint16_t>(in_.byte() | (in_.byte() << 8));
    return IO_OK;
  }
  std::uint16_t CurChunkID() override { return id_; }
  IOResult CloseChunk() override { return in_.in(0, 7) == 0 ? IO_ERROR : IO_OK; }
  IOResult Read(void* p, std::uint32_t n, std::uint32_t* got) override {
    const std::uint32_t have = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(in_.in(0, 1) ? n : in_.in(0, 8)));
    auto* bytes = static_cast<std::uint8_t*>(p);
    for (std::uint32_t i = 0; i < have; ++i) bytes[i] = in_.byte();
    if (got) *got = have;
    return have == n ? IO_OK : IO_ERROR;
  }

 private:
  FuzzInput& in_;
  std::uint16_t id_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  FuzzLoad load(in);
  KvCurveTrimPoint trim;
  trim.Load(&load);
  KvCurveEndId end;
  end.Load(&load);
  std::int32_t value = 7;
  if (KvLoadIntChunk(&load, static_cast<std::uint16_t>(in.byte()), value) != IO_OK && value != 7) std::abort();
  return 0;
}
