// The storage chunk of the simple kernel surface: round trips, and chunks
// whose table or body is malformed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "host/host_test_hooks.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// A rational 4 x 5 bicubic with distinct weights.
KvSimpleAcisSurface RationalPatch() {
  // The two counts differ, so a load that mixed up U and V would show. The weights run from 1.0 at
  // (0, 0) to 1.35 at (3, 4).
  Net net{4, 5, {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) net.cvs.emplace_back(i, j, 0.1 * i * j, 1.0 + 0.05 * (i + j));
  return MakeSurface(net);
}

std::vector<std::uint8_t> Saved(KvSurface& s) {
  host_test::MemorySave save;
  EXPECT_EQ(s.Save(&save), IO_OK);
  return save.bytes();
}

// Compares degrees, counts, vertices, knots and the closed and periodic flags. Vertices get a
// tolerance of 0 because stored doubles must come back unchanged. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void ExpectSameSurface(KvSimpleAcisSurface& a, KvSimpleAcisSurface& b) {
  int da, dva, ra, nua, nva, nkua, nkva, db, dvb, rb, nub, nvb, nkub, nkvb;
  Tab<KvControlVertex> ca, cb;
  Tab<double> ua, va, ub, vb;
  a.NurbsSurfaceData(da, dva, ra, nua, nva, ca, nkua, nkva, ua, va);
  b.NurbsSurfaceData(db, dvb, rb, nub, nvb, cb, nkub, nkvb, ub, vb);
  EXPECT_EQ(std::tie(da, dva, ra, nua, nva, nkua, nkva), std::tie(db, dvb, rb, nub, nvb, nkub, nkvb));
  ASSERT_EQ(ca.count(), cb.count());
  for (int k = 0; k < ca.count(); ++k) ExpectVertex(ca[k], cb[k], 0.0);
  for (int k = 0; k < ua.count(); ++k) EXPECT_EQ(ua[k], ub[k]);
  for (int k = 0; k < va.count(); ++k) EXPECT_EQ(va[k], vb[k]);
  EXPECT_EQ(std::tuple(a.IsClosedInU(), a.IsClosedInV(), a.IsPeriodicInU(), a.IsPeriodicInV()),
            std::tuple(b.IsClosedInU(), b.IsClosedInV(), b.IsPeriodicInU(), b.IsPeriodicInV()));
}

TEST(SimpleSurfaceStorage, RoundTrips) {
  KvSimpleAcisSurface rational = RationalPatch();
  const std::vector<std::uint8_t> bytes = Saved(rational);
  host_test::MemoryLoad load(bytes);
  KvSimpleAcisSurface back;
  ASSERT_EQ(back.Load(&load), IO_OK);
  ExpectSameSurface(rational, back);

  KvSimpleAcisSurface plain = FromKernel(3, 3, 4, 5, Grid(4, 5, [](int i, int j) { return 0.1 * i * j; }),
                                         CubicKnots(4), CubicKnots(5));
  const std::vector<std::uint8_t> plainBytes = Saved(plain);
  // Only the rational patch stores weights: 4 * 5 vertices at 8 bytes each make the 160 bytes of
  // difference.
  EXPECT_EQ(bytes.size() - plainBytes.size(), 160u);
  host_test::MemoryLoad plainLoad(plainBytes);
  KvSimpleAcisSurface plainBack;
  ASSERT_EQ(plainBack.Load(&plainLoad), IO_OK);
  ExpectSameSurface(plain, plainBack);

  KvSimpleAcisSurface periodic = MakeSurface(PeriodicUNet(), 1);
  host_test::MemoryLoad periodicLoad(Saved(periodic));
  KvSimpleAcisSurface periodicBack = RationalPatch();  // a load over a valid surface replaces it
  ASSERT_EQ(periodicBack.Load(&periodicLoad), IO_OK);
  EXPECT_EQ(periodicBack.IsClosedInU(), 1);
  EXPECT_EQ(periodicBack.IsPeriodicInU(), 1);
  // The count is that of the user rows: the 8 full rows without the two seam rows.
  EXPECT_EQ(periodicBack.NumberOfCVInU(), 6);
  ExpectSameSurface(periodic, periodicBack);

  // These are the sound bytes from above with another chunk id reported, so the refusal rests on
  // the id.
  host_test::MemoryLoad other(bytes);
  other.inject_chunk_id(1001);
  KvSimpleAcisSurface untouched;
  EXPECT_EQ(untouched.Load(&other), IO_ERROR);
  EXPECT_EQ(untouched.isValid(), 0);

  host_test::MemorySave none;
  // An invalid surface is refused before the stream is touched, so not even an empty chunk is left
  // behind.
  EXPECT_EQ(KvSimpleAcisSurface().Save(&none), IO_ERROR);
  EXPECT_TRUE(none.calls().empty());
  host_test::MemorySave failing;
  // After a write fails in the middle of the body, the chunk must still be ended to keep begins
  // and ends paired.
  failing.fail_write(3);
  EXPECT_EQ(rational.Save(&failing), IO_ERROR);
  EXPECT_EQ(failing.calls().back(), "end");
}

// A chunk 1000 holding the header ints, then `doubles` zero-filled doubles
// of body and the four flags.
std::vector<std::uint8_t> Chunk(std::vector<std::int32_t> const& header, std::size_t doubles) {
  // The chunk's length follows from what is really written, so a false count in the header
  // disagrees with the body and not with the chunk itself.
  host_test::MemorySave save;
  save.BeginChunk(1000);
  std::uint32_t n = 0;
  for (std::int32_t v : header) save.Write(&v, sizeof v, &n);
  const double zero = 0.0;
  for (std::size_t k = 0; k < doubles; ++k) save.Write(&zero, sizeof zero, &n);
  // All four flags are 1, while the surface loaded into below is neither closed nor periodic in V.
  // Flags applied before the refusal would therefore show.
  for (std::int32_t flag : {1, 1, 1, 1}) save.Write(&flag, sizeof flag, &n);
  save.EndChunk();
  return save.bytes();
}

TEST(SimpleSurfaceStorage, MalformedChunksChangeNothing) {
  // rationalU, rationalV, formU, formV, poleU, poleV, numU, numV, degreeU,
  // degreeV, numKnotsU, numKnotsV of a sound non-rational 4 x 4 bicubic.
  const std::vector<std::int32_t> sound = {0, 0, 0, 0, 0, 0, 4, 4, 3, 3, 8, 8};
  // 8 knots in U, 8 in V and 16 vertices of 3 coordinates, without weights, make 64 doubles.
  const std::size_t body = 8 + 8 + 16 * 3;
  auto with = [&](int field, std::int32_t value) {
    std::vector<std::int32_t> h = sound;
    h[field] = value;
    return h;
  };
  // Most cases break one rule of the table. A knot count must be count + degree + 1, here 4 + 3 +
  // 1 = 8, so 9 is wrong, and degree 4 is not below 4 vertices. The large nets also strain 32-bit
  // sizes: 40000 * 40000 vertices have 4.8e9 coordinates, and 10000 * 10000 need 2.4e9 bytes, past
  // 2^31 - 1. The last case has a consistent table and a full body, and fails only when the kernel
  // sees its knots.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"negative count", Chunk(with(6, -4), body)},
      {"knot count off by one", Chunk(with(10, 9), body)},
      {"degree 0", Chunk(with(8, 0), body)},
      {"degree not below the count", Chunk(with(9, 4), body)},
      {"form 3", Chunk(with(2, 3), body)},
      {"pole 4", Chunk(with(5, 4), body)},
      {"truncated body", Chunk(sound, body - 5)},
      {"a huge net claimed in a small chunk", Chunk({0, 0, 0, 0, 0, 0, 40000, 40000, 3, 3, 40004, 40004}, 8)},
      {"a large net claimed in a small chunk", Chunk({0, 0, 0, 0, 0, 0, 10000, 10000, 3, 3, 10004, 10004}, 8)},
      {"zero knots the kernel refuses", Chunk(sound, body)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // The target is a valid periodic surface, so a load that replaced part of it before failing
    // would be noticed.
    KvSimpleAcisSurface s = MakeSurface(PeriodicUNet(), 1);
    const std::vector<KvControlVertex> before = FullNet(s);
    host_test::MemoryLoad load(c.bytes);
    EXPECT_EQ(s.Load(&load), IO_ERROR);
    const std::vector<KvControlVertex> after = FullNet(s);
    ASSERT_EQ(after.size(), before.size());
    // The tolerance is 0 because a refused load must leave the vertices exactly as they were.
    for (std::size_t k = 0; k < before.size(); ++k) ExpectVertex(after[k], before[k], 0.0);
    EXPECT_EQ(s.IsPeriodicInU(), 1);
    EXPECT_EQ(s.IsPeriodicInV(), 0);
    EXPECT_EQ(s.IsClosedInV(), 0);
  }
}

}  // namespace
