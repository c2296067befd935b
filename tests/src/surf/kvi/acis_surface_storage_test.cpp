// The storage chunk of the kernel-backed surface: the weights it writes,
// round trips, the older chunk and refused chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/host_test_hooks.h"
#include "kernel/testing.h"
#include "kvcvsurf.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// A chunk of the given id: the header ints, a body of doubles and, for
// 1001, the four flags 1.
std::vector<std::uint8_t> Chunk(std::uint16_t id, std::vector<std::int32_t> const& header,
                                std::vector<double> const& body) {
  host_test::MemorySave save;
  save.BeginChunk(id);
  std::uint32_t n = 0;
  for (std::int32_t v : header) save.Write(&v, sizeof v, &n);
  for (double d : body) save.Write(&d, sizeof d, &n);
  // Only this id carries the flags; a chunk with id 1000 ends after its body.
  if (id == 1001)
    for (std::int32_t flag : {1, 1, 1, 1}) save.Write(&flag, sizeof flag, &n);
  save.EndChunk();
  return save.bytes();
}

// The knots and net of the periodic-u fixture (kernel rows 8, cubic).
std::vector<double> PeriodicBody() {
  // The body holds the 12 u knots, then the 8 v knots, then three doubles for each net point, the
  // order the loader reads them in.
  std::vector<double> body = CubicKnots(8);
  const std::vector<double> kv = CubicKnots(4);
  body.insert(body.end(), kv.begin(), kv.end());
  for (auto const& cv : PeriodicUNet().cvs) body.insert(body.end(), {cv.Point().x, cv.Point().y, cv.Point().z});
  return body;
}

TEST(AcisSurfaceStorage, WeightsAndRoundTrips) {
  std::vector<position> pts = Grid(4, 4, [](int i, int j) { return 0.1 * i * j; });
  KvCVSurface plain = FromKernel<KvCVSurface>(3, 3, 4, 4, pts, CubicKnots(4), CubicKnots(4));
  std::vector<double> w(16, 1.0);
  // One weight differs from the rest, so losing or shifting the weights changes the surface.
  w[5] = 2.0;
  // Rational in v only: the kernel surface's u flag is off.
  KvCVSurface rationalV;
  rationalV.SetSheetBody(bs3_surface_from_ctrlpts(3, FALSE, 0, 0, 4, 3, TRUE, 0, 0, 4, pts.data(), w.data(), resfit,
                                                  8, CubicKnots(4).data(), 8, CubicKnots(4).data(),
                                                  bs3_surface_knottol()));
  const std::size_t plainSize = Saved(plain).size();
  // One rational direction is enough for all 4 * 4 weights to be written; a plain surface writes
  // none.
  EXPECT_EQ(Saved(rationalV).size(), plainSize + 16 * sizeof(double));

  KvCVSurface periodic = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  for (KvCVSurface* s : {&plain, &rationalV, &periodic}) {
    host_test::MemoryLoad load(Saved(*s));
    KvCVSurface back = MakeSurface<KvCVSurface>(FlatNet());  // a load over a valid surface replaces it
    ASSERT_EQ(back.Load(&load), IO_OK);
    ExpectSameSurface(*s, back);
  }
  host_test::MemorySave none;
  // An empty surface is refused before a chunk is opened, so the stream sees no calls at all.
  EXPECT_EQ(KvCVSurface().Save(&none), IO_ERROR);
  EXPECT_TRUE(none.calls().empty());
  host_test::MemorySave failing;
  // A write that fails midway still has to close the chunk it opened.
  failing.fail_write(3);
  EXPECT_EQ(plain.Save(&failing), IO_ERROR);
  EXPECT_EQ(failing.calls().back(), "end");
}

TEST(AcisSurfaceStorage, OlderChunkTakesItsFlagsFromTheForms) {
  // rationalU, rationalV, formU 2, formV 0, poles, 8 x 4, cubic, 12 and 8 knots.
  host_test::MemoryLoad load(Chunk(1000, {0, 0, 2, 0, 0, 0, 8, 4, 3, 3, 12, 8}, PeriodicBody()));
  KvCVSurface s;
  ASSERT_EQ(s.Load(&load), IO_OK);
  // With no flags stored, form 2 in u means closed and periodic, and form 0 in v means neither.
  EXPECT_EQ(std::tuple(s.IsClosedInU(), s.IsPeriodicInU(), s.IsClosedInV(), s.IsPeriodicInV()),
            std::tuple(1, 1, 0, 0));
  EXPECT_EQ(s.NumberOfCVInU(), 6);
}

TEST(AcisSurfaceStorage, RefusedChunksChangeNothing) {
  // Field 2 is the u form, 6 the u count and 10 the u knot count. The knot counts fit the net: 8 +
  // 3 + 1 = 12 and 4 + 3 + 1 = 8.
  const std::vector<std::int32_t> sound = {0, 0, 0, 0, 0, 0, 8, 4, 3, 3, 12, 8};
  auto with = [&](int field, std::int32_t value) {
    std::vector<std::int32_t> h = sound;
    h[field] = value;
    return h;
  };
  std::vector<double> truncated = PeriodicBody();
  // The header still promises the full body, so the read runs out five doubles early.
  truncated.resize(truncated.size() - 5);
  std::vector<double> falling = PeriodicBody();
  falling[5] = -1.0;
  // In the huge case the counts agree with each other, 40000 + 3 + 1 = 40004, so only a comparison
  // with the size of the chunk can refuse it before memory is asked for.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool makeSplineFails = false;
  } cases[] = {
      {"another id", Chunk(1002, sound, PeriodicBody())},
      {"negative count", Chunk(1001, with(6, -8), PeriodicBody())},
      {"knot count off by one", Chunk(1001, with(10, 13), PeriodicBody())},
      {"form 3", Chunk(1001, with(2, 3), PeriodicBody())},
      {"a huge net claimed in a small chunk", Chunk(1001, {0, 0, 0, 0, 0, 0, 40000, 40000, 3, 3, 40004, 40004}, {})},
      {"truncated body", Chunk(1001, sound, truncated)},
      {"knots the kernel refuses", Chunk(1001, sound, falling)},
      {"a body the kernel does not make", Chunk(1001, sound, PeriodicBody()), true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    KvCVSurface s = MakeSurface<KvCVSurface>(FlatNet());
    bs3_surf_def* before = s.AcisCache();
    host_test::MemoryLoad load(c.bytes);
    // Armed after MakeSurface, so that the failure strikes the load and not the setup.
    if (c.makeSplineFails) kernel_test::fail_next("api_make_spline");
    EXPECT_EQ(s.Load(&load), IO_ERROR);
    // The same pointer shows that the old kernel body was kept, not rebuilt.
    EXPECT_EQ(s.AcisCache(), before);
    // The 1001 chunks store all four flags as 1, so a flag taken over before the refusal would
    // show here.
    EXPECT_EQ(std::tuple(s.IsClosedInU(), s.IsPeriodicInU(), s.IsClosedInV(), s.IsPeriodicInV()),
              std::tuple(0, 0, 0, 0));
  }
}

}  // namespace
