// Control-vertex curves in the host's scene-file chunks: the layout, the
// flags, and loads of corrupt, cut and hostile chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "curve_fixtures.h"
#include "cvcurve_fixtures.h"
#include "host/host_test_hooks.h"
#include "kernel/testing.h"
#include "module_fixture.h"

namespace {

using kvtest::CurveState;
using kvtest::MakeQ;
using kvtest::StateOf;
using Bytes = std::vector<std::uint8_t>;

// Offsets in a stored chunk: the id, the length, then the fields.
constexpr std::size_t kIdAt = 0, kLengthAt = 2, kFieldsAt = 6;
// The 4-byte fields in stored order, so the order here is part of the layout. Field f starts at 6
// + 4 * f: kCount, for example, at 18. After the six fields the knots begin at 30.
enum Field { kClosedMark, kPeriodicMark, kRational, kCount, kDegree, kKnotCount };

class CVCurveStorage : public ::testing::Test {
 protected:
  void SetUp() override { kernel_test::reset(); }
  void TearDown() override { kernel_test::reset(); }
};

Bytes Saved(KvCVCurve const& c) {
  host_test::MemorySave save;
  // EXPECT is used because ASSERT returns without a value and so works only in functions returning
  // void.
  EXPECT_EQ(c.Save(&save), IO_OK);
  return save.bytes();
}

template <class T>
T Get(Bytes const& b, std::size_t at) {
  T v;
  // Copied byte by byte because values in a chunk need not be aligned: the first knot, a double,
  // starts at offset 30.
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

template <class T>
void Put(Bytes& b, std::size_t at, T v) {
  // Overwrites in place and does not grow b, so at + sizeof v must not go past the end.
  std::memcpy(b.data() + at, &v, sizeof v);
}

std::int32_t FieldOf(Bytes const& b, Field f) { return Get<std::int32_t>(b, kFieldsAt + 4 * f); }
void SetField(Bytes& b, Field f, std::int32_t v) { Put(b, kFieldsAt + 4 * f, v); }

// Loads bytes into `c`. Result: Load's result.
IOResult LoadInto(KvCVCurve& c, Bytes bytes) {
  host_test::MemoryLoad load(std::move(bytes));
  return c.Load(&load);
}

// The chunk 1000 of a saved chunk 1001: the two flags dropped.
Bytes WithoutFlags(Bytes b) {
  // The flags are the last two 4-byte values. The stored length has to shrink by the same 8 bytes,
  // or it would no longer match the data.
  b.resize(b.size() - 8);
  Put<std::uint16_t>(b, kIdAt, 1000);
  Put<std::uint32_t>(b, kLengthAt, Get<std::uint32_t>(b, kLengthAt) - 8);
  return b;
}

TEST_F(CVCurveStorage, ClosedCurveRoundTrip) {
  const KvCVCurve closed = MakeQ(1);
  const Bytes bytes = Saved(closed);
  EXPECT_EQ(Get<std::uint16_t>(bytes, kIdAt), 1001);
  EXPECT_EQ(FieldOf(bytes, kCount), closed.AllNumberOfCV()) << "n counts the hidden vertices";
  const std::int32_t n = FieldOf(bytes, kCount), k = FieldOf(bytes, kKnotCount);
  // Header, six fields, k knots, then 24 bytes of point and 8 of weight for each vertex, and two
  // flags. A rational curve with n = 5 and k = 9 takes 6 + 24 + 72 + 120 + 40 + 8 = 270 bytes.
  EXPECT_EQ(bytes.size(), kFieldsAt + 6 * 4 + 8 * k + 24 * n + 8 * n + 2 * 4);
  const std::unique_ptr<KvObject> made(KvI::Factory(KvI::kTypeCVCurve));
  KvCVCurve& loaded = *KvCVCurve::Cast(made.get());
  ASSERT_EQ(LoadInto(loaded, bytes), IO_OK);
  EXPECT_EQ(StateOf(loaded), StateOf(closed));
  EXPECT_EQ(StateOf(loaded).periodic, 1);
  EXPECT_EQ(StateOf(loaded).periodicMark, 1);
}

TEST_F(CVCurveStorage, ChunkWithoutFlagsTakesTheKernelMarks) {
  const std::vector<KvControlVertex> cornered = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {1, -1, 0, 1}, {0, 0, 0, 1}};
  const KvCVCurve corner(5, cornered.data(), 0);
  const Bytes bytes = WithoutFlags(Saved(corner));
  // The two marks differ, so the flags checked after the load show that each one was taken from
  // its own mark.
  ASSERT_EQ(FieldOf(bytes, kClosedMark), 1);
  ASSERT_EQ(FieldOf(bytes, kPeriodicMark), 0);
  KvCVCurve loaded;
  ASSERT_EQ(LoadInto(loaded, bytes), IO_OK);
  EXPECT_EQ(StateOf(loaded).closed, 1);
  EXPECT_EQ(StateOf(loaded).periodic, 0);
}

TEST_F(CVCurveStorage, WeightsOnlyForRationalCurves) {
  KvCVCurve plain;
  kvtest::InstallAsIs(plain, kvtest::Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  const Bytes nonRational = Saved(plain);
  ASSERT_EQ(plain.MakeRational(), KvI::kSuccess);
  const Bytes rational = Saved(plain);
  EXPECT_EQ(FieldOf(nonRational, kRational), 0);
  // Four vertices with a weight of 8 bytes each; nothing else in the chunk may grow.
  EXPECT_EQ(rational.size() - nonRational.size(), 8u * 4);
  KvCVCurve loaded;
  ASSERT_EQ(LoadInto(loaded, nonRational), IO_OK);
  EXPECT_EQ(StateOf(loaded).rational, 0);
}

TEST_F(CVCurveStorage, SaveFailures) {
  const KvCVCurve q = MakeQ();
  host_test::MemorySave save;
  // The third write fails. Opening the chunk is not counted as a write, so two succeed first.
  save.fail_write(3);
  EXPECT_EQ(q.Save(&save), IO_ERROR);
  const std::vector<std::string> expected = {"begin 1001", "write 4", "write 4", "write 4 failed", "end"};
  EXPECT_EQ(save.calls(), expected) << "writing stops, the chunk is ended";
  EXPECT_EQ(q.Save(nullptr), IO_ERROR);
  host_test::MemorySave untouched;
  EXPECT_EQ(KvCVCurve().Save(&untouched), IO_ERROR);
  // An invalid curve is refused before the chunk is even opened.
  EXPECT_TRUE(untouched.calls().empty());
}

TEST_F(CVCurveStorage, RefusedLoadsChangeNothing) {
  const Bytes good = Saved(MakeQ());
  struct Case {
    const char* what;
    // Most cases that change n or the degree also set k to n + degree + 1, so that the mismatch
    // check cannot hide the one meant: n = 1 goes with 1 + 3 + 1 = 5 knots, degree 0 with 5 + 0 +
    // 1 = 6. With degree 0x7fffffff that sum no longer fits in 32 bits.
    std::function<void(Bytes&)> corrupt;
  } cases[] = {
      {"chunk 1002", [](Bytes& b) { Put<std::uint16_t>(b, kIdAt, 1002); }},
      {"n = 1", [](Bytes& b) { SetField(b, kCount, 1), SetField(b, kKnotCount, 5); }},
      {"degree 0", [](Bytes& b) { SetField(b, kDegree, 0), SetField(b, kKnotCount, 6); }},
      {"k = n + degree", [](Bytes& b) { SetField(b, kKnotCount, 8); }},
      {"n < 0", [](Bytes& b) { SetField(b, kCount, -1), SetField(b, kKnotCount, 3); }},
      {"n = 2^30", [](Bytes& b) { SetField(b, kCount, 1 << 30), SetField(b, kKnotCount, (1 << 30) + 4); }},
      {"degree overflows k", [](Bytes& b) { SetField(b, kDegree, 0x7fffffff), SetField(b, kKnotCount, 4); }},
      {"rational 2", [](Bytes& b) { SetField(b, kRational, 2); }},
      {"knots falling", [](Bytes& b) { Put<double>(b, kFieldsAt + 24, 7.0); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.corrupt(bad);
    // The target is closed while the chunk holds the open Q, so even a partly applied load would
    // show as a difference.
    KvCVCurve target = MakeQ(1);
    const CurveState before = StateOf(target);
    EXPECT_EQ(LoadInto(target, bad), IO_ERROR) << c.what;
    EXPECT_EQ(StateOf(target), before) << c.what;
  }
  KvCVCurve target = MakeQ(1);
  const CurveState before = StateOf(target);
  // The chunk itself is good here, so the load gets as far as the kernel before it fails.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_EQ(LoadInto(target, good), IO_ERROR) << "a refused rebuild";
  EXPECT_EQ(StateOf(target), before);
  host_test::MemoryLoad empty(Bytes{});
  EXPECT_EQ(target.Load(&empty), IO_END) << "the stream's own result";
  EXPECT_EQ(target.Load(nullptr), IO_ERROR);
  EXPECT_EQ(StateOf(target), before);
}

TEST_F(CVCurveStorage, CutAndFuzzedChunks) {
  const Bytes good = Saved(MakeQ(1));
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    KvCVCurve target = MakeQ();
    const CurveState before = StateOf(target);
    Bytes shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    // Any result but IO_OK will do, since a cut at 0 leaves an empty stream, which ends with
    // IO_END and not IO_ERROR.
    EXPECT_NE(LoadInto(target, shorter), IO_OK) << cut;
    EXPECT_EQ(StateOf(target), before) << cut;
  }
  // Random bytes changed anywhere: a load either succeeds with a valid
  // curve or changes nothing.
  std::mt19937 random(20261231);
  // The distribution includes both bounds, hence size() - 1.
  std::uniform_int_distribution<std::size_t> where(0, good.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255), changes(1, 4);
  for (int run = 0; run < 400; ++run) {
    Bytes fuzzed = good;
    // The same byte may be picked twice or get its old value back, so some chunks stay loadable
    // and both outcomes below have to be accepted.
    for (int i = changes(random); i > 0; --i) fuzzed[where(random)] = static_cast<std::uint8_t>(byte(random));
    KvCVCurve target = MakeQ();
    const CurveState before = StateOf(target);
    if (LoadInto(target, fuzzed) == IO_OK)
      EXPECT_TRUE(target.IsValid()) << run;
    else
      EXPECT_EQ(StateOf(target), before) << run;
  }
  // Checked once after all the loads: a lock kept by just one of the failed ones would still be
  // held here.
  EXPECT_TRUE(kvtest::kernel_lock_free_for_another_thread());
}

}  // namespace
