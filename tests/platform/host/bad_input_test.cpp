#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "host/core.h"
#include "host/geom.h"
#include "host/host_test_hooks.h"
#include "host/mesh.h"
#include "host/tab.h"

namespace {

// Copies the table into a vector so that one comparison covers both count and order.
std::vector<std::string> entries(const Tab<std::string>& t) {
  return std::vector<std::string>(t.data(), t.data() + t.count());
}

// Refused insertions change nothing and say so with -1.
TEST(TabBadInput, RefusedInsertionsChangeNothing) {
  const std::string items[] = {"x", "y"};
  struct Case {
    const char* what;
    int at, n;
    bool nullItems;
  };
  // The table holds 3 entries, so positions 0 to 3 are valid and 4 is the first one refused.
  // INT_MAX - 2 is the smallest count whose sum with 3 exceeds INT_MAX. As `items` has only two
  // strings, that refusal must come before any of them is read.
  const Case cases[] = {
      {"index before the table", -1, 1, false},
      {"index past the end", 4, 1, false},
      {"negative count", 1, -2, false},
      {"null items", 0, 2, true},
      {"count beyond INT_MAX", 3, INT_MAX - 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tab<std::string> t;
    const std::string abc[] = {"a", "b", "c"};
    t.append(3, abc);
    EXPECT_EQ(t.insert_at(c.at, c.n, c.nullItems ? nullptr : items), -1);
    EXPECT_EQ(entries(t), (std::vector<std::string>{"a", "b", "c"}));
  }
  Tab<std::string> t;
  EXPECT_EQ(t.append(0, nullptr), 0) << "nothing to insert is no error";
  EXPECT_EQ(t.data(), nullptr);
}

TEST(TabBadInput, OwnEntriesReachingPastTheCountAreRefused) {
  Tab<std::string> t;
  const std::string abc[] = {"a", "b", "c"};
  t.append(3, abc);
  // From entry 1 only "b" and "c" remain, so a count of 3 would read past the last entry. A count
  // of 2 is accepted and returns 3, the position of the first new entry, although the source lies
  // in the table that grows.
  EXPECT_EQ(t.append(3, t.data() + 1), -1);
  EXPECT_EQ(t.append(2, t.data() + 1), 3);
  EXPECT_EQ(entries(t), (std::vector<std::string>{"a", "b", "c", "b", "c"}));
}

TEST(TabBadInput, NegativeCountsAndNullComparatorsKeepTheEntries) {
  Tab<int> t;
  const int v[] = {3, 1, 2};
  t.append(3, v);
  EXPECT_EQ(t.set_count(-1), 3);
  t.sort(nullptr);
  EXPECT_EQ(t.remove(-1, 2), 3);
  EXPECT_EQ(t.remove(0, -2), 3);
  ASSERT_EQ(t.count(), 3);
  // The order 3, 1, 2 shows that the sort without a comparator moved nothing.
  EXPECT_EQ(t[0], 3);
  EXPECT_EQ(t[2], 2);
  // The end 1 + INT_MAX does not fit an int, so the range has to be cut before adding. Entry 0
  // stays, and the result is the remaining count.
  EXPECT_EQ(t.remove(1, INT_MAX), 1) << "a range past the end is cut at the end";
}

TEST(TabBadInput, AHugeGrowthMarginIsCutNotOverflowed) {
  Tab<char> t;
  const char c = 'a';
  EXPECT_EQ(t.append(1, &c, INT_MAX / 4), 0);
  // One entry plus one new entry plus a margin of INT_MAX exceeds the int range; the margin gives
  // way and the entry is still added at position 1.
  EXPECT_EQ(t.append(1, &c, INT_MAX), 1);
  EXPECT_EQ(t.count(), 2);
}

TEST(MeshBadInput, NegativeCountsChangeNothing) {
  Mesh m;
  m.setNumVerts(3);
  m.setNumFaces(2);
  m.setNumTVerts(4);
  m.setNumTVFaces(2);
  m.verts()[2] = Point3(1.0f, 2.0f, 3.0f);
  // The vertex value and this normal serve as marks: a mesh that was emptied or rebuilt by a
  // refused call would lose them.
  m.setNormal(0, Point3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(m.setNumVerts(-1, 1), 0);
  EXPECT_EQ(m.setNumFaces(-5, 0), 0);
  EXPECT_EQ(m.setNumTVerts(-1, 1), 0);
  EXPECT_EQ(m.setNumTVFaces(-1, 1, 1), 0);
  m.setNumMapVerts(2, -3);
  m.setNumMapFaces(2, -3);
  EXPECT_EQ(m.num_verts(), 3);
  EXPECT_EQ(m.verts()[2], Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(m.num_faces(), 2);
  EXPECT_NE(m.render_verts(), nullptr) << "render data kept";
  EXPECT_EQ(m.getNumTVerts(), 4);
  EXPECT_EQ(m.getNumMapFaces(1), 2);
  // A refused count must not bring channel 2 into being either.
  EXPECT_EQ(m.mapSupport(2), 0);
}

// Float vectors far from 1 in size: their squares overflow or underflow a
// float, their length and direction must not.
TEST(Point3BadInput, HugeAndTinyVectorsKeepTheirLengthAndDirection) {
  // The squares of 1e30 and 1e-30 are about 1e60 and 1e-60, both outside the float range. 1e-42 is
  // itself subnormal and only some 700 steps of the smallest float, so its rounding alone calls
  // for the loose tolerances. The components 3s and 4s give length 5s and direction 0.6, 0.8.
  for (float s : {1e30f, 1e-30f, 1e-42f}) {
    SCOPED_TRACE(s);
    const Point3 v(3 * s, 0.0f, 4 * s);
    EXPECT_NEAR(v.Length() / s, 5.0f, 5e-3f);
    const Point3 u = Normalize(v);
    EXPECT_NEAR(u.x, 0.6f, 1e-3f);
    EXPECT_NEAR(u.z, 0.8f, 1e-3f);
  }
  // The true length is about 4.2e38, above the largest float of about 3.4e38, yet the direction
  // still has length 1.
  EXPECT_EQ(Normalize(Point3(3e38f, 3e38f, 0.0f)).Length(), 1.0f) << "a length beyond the float range";
}

// A huge or a tiny triangle still gets a unit face normal.
TEST(MeshBadInput, HugeAndTinyTrianglesGetUnitNormals) {
  // The edges (s, 0, 0) and (0, s, 0) have the cross product (0, 0, s * s), 1e36 or 1e-36, which a
  // float holds. Its squared length, 1e72 or 1e-72, does not fit.
  for (float s : {1e18f, 1e-18f}) {
    SCOPED_TRACE(s);
    Mesh m;
    m.setNumVerts(3);
    m.verts()[1] = Point3(s, 0.0f, 0.0f);
    m.verts()[2] = Point3(0.0f, s, 0.0f);
    m.setNumFaces(1);
    m.faces()[0].setVerts(0, 1, 2);
    m.buildNormals();
    EXPECT_EQ(m.face_normals()[0], Point3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m.getNormal(2), Point3(0.0f, 0.0f, 1.0f));
  }
}

// A stream cut below a chunk that is open already ends at the cut.
TEST(MemoryStreamsBadInput, ACutBelowAnOpenChunkEndsTheReads) {
  host_test::MemorySave save;
  std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::uint32_t n = 0;
  save.BeginChunk(1);
  save.BeginChunk(2);
  save.Write(bytes, sizeof bytes, &n);
  save.EndChunk();
  save.EndChunk();
  host_test::MemoryLoad load(save.bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  // The two chunk headers take 12 bytes together, 6 each. A cut at 8 leaves the outer header whole
  // and splits the inner one, while the later cut at 16 leaves 4 bytes of data.
  load.cut_at(8);
  EXPECT_EQ(load.OpenChunk(), IO_ERROR) << "the inner header is cut";
  host_test::MemoryLoad inner(save.bytes());
  ASSERT_EQ(inner.OpenChunk(), IO_OK);
  ASSERT_EQ(inner.OpenChunk(), IO_OK);
  inner.cut_at(16);
  std::uint8_t got[16] = {};
  // A short read is an error but still delivers what was there: 4 bytes, the last of them 4.
  EXPECT_EQ(inner.Read(got, sizeof got, &n), IO_ERROR);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(got[3], 4);
}

TEST(MemoryStreamsBadInput, NullBuffersAreErrors) {
  host_test::MemorySave save;
  // Starting at 9 proves that the refused write itself stores 0 in `n`.
  std::uint32_t n = 9;
  save.BeginChunk(1);
  EXPECT_EQ(save.Write(nullptr, 4, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(save.Write(nullptr, 0, &n), IO_OK);
  const std::uint32_t v = 7;
  save.Write(&v, 4, &n);
  save.EndChunk();
  host_test::MemoryLoad load(save.bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(load.Read(nullptr, 4, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);
  std::uint32_t back = 0;
  EXPECT_EQ(load.Read(&back, 4, &n), IO_OK) << "a refused read consumes nothing";
  EXPECT_EQ(back, 7u);
}

TEST(HostHooksBadInput, NullSectionsAndKeysAreIgnored) {
  host_test::set_config(nullptr, "Rule", "2");
  host_test::set_config("S", nullptr, "2");
  ConfigManager* cfg = getCfgMgr();
  cfg->setSection(nullptr);
  EXPECT_EQ(cfg->keyExists("Rule"), 0);
  int value = 5;
  EXPECT_EQ(cfg->getInt(nullptr, &value), 0);
  EXPECT_EQ(value, 5);
  // The reset comes last so that the section chosen here does not carry over into later tests.
  host_test::reset_all();
}

}  // namespace
