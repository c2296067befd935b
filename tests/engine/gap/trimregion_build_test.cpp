/*
 * Builds regions from polylines and checks what gapte_build_region hands out: loops, links, vertex
 * flags and special points, or a warning for a malformed region. add collects curves, build points
 * region_ at them and calls the builder, and TearDown gives the results back. The members keep
 * their values between builds, so a test that builds in a loop has to release and reset them by
 * hand after each case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/trimregion_fixture.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"

namespace {

// The polylines of one region and the storage the builder hands out.
class TrimRegionTest : public GapSceneFixture {
 protected:
  void TearDown() override {
    // This also runs between cases. Such a test then nulls trims_ and specials_ itself, so that
    // the next call does not release the same loops again.
    gapte_free_region_work(&vertices_, &links_, trims_, specials_, nullptr, nullptr, &triangles_);
    for (CurveApprox& c : curves_) geozt_vararray_free(&c.points);
    GapSceneFixture::TearDown();
  }
  // A closed polyline of n points round the unit square's inside.
  static std::vector<Pt> ring(int n, double scale = 0.4) {
    std::vector<Pt> out;
    // With scale 0.4 the first four points are (0.5, 0.5), (0.9, 0.5), (0.5, 0.9) and (0.9, 0.9),
    // and from the fifth on they repeat. The tests that use it depend on the number of points and
    // not on the outline.
    for (int i = 0; i < n; ++i) out.push_back({0.5 + scale * (i % 2), 0.5 + scale * (i / 2 % 2)});
    return out;
  }
  void add(std::int32_t kind, bool new_loop, const std::vector<Pt>& points) {
    curves_.push_back(make_polyline(kind, new_loop, points));
  }
  int build(int lenient = 0) {
    // The address is taken here and not in add, because adding a curve may move the array.
    region_.curves = curves_.data();
    region_.curve_count = static_cast<std::uint32_t>(curves_.size());
    return gapte_build_region(&surface_, special_points_.data(), &region_, &vertices_, &links_, &trims_,
                              &trim_count_, &specials_, &special_count_, &points_, &point_count_, lenient);
  }
  std::vector<CurveApprox> curves_;
  std::vector<ApproxPoint> special_points_;
  SceneSurface surface_{};
  TrimRegion region_{};
  LoopVertexPool *vertices_ = nullptr, *links_ = nullptr;
  ChunkList* triangles_ = nullptr;
  TrimLoop *trims_ = nullptr, *specials_ = nullptr;
  std::uint32_t trim_count_ = 0, special_count_ = 0, point_count_ = 0;
  LoopVertex* points_ = nullptr;
};

constexpr int kTrim = 0, kHole = 1, kSpecial = 2;

TEST_F(TrimRegionTest, MalformedAndDegenerateRegionsAreRejectedWithTheirWarning) {
  struct Curve {
    int kind;
    bool new_loop;
    int points;
  };
  struct Case {
    const char* name;
    std::vector<Curve> curves;
    int lenient;
    int result;
    int warning;  // 0: none
    const char* text;
  };
  // A special curve needs two points, a trimming loop or hole more than that. Lenient mode accepts
  // a 2-point hole and a 1-point special curve in silence, refuses a 2-point trimming loop without
  // a warning, and still warns about an empty special curve.
  const Case cases[] = {
      {"no loop start", {{kTrim, false, 5}}, 0, 0, 27, "region must start with new loop"},
      {"unknown kind", {{kTrim, true, 5}, {7, true, 4}}, 0, 0, 26, "unknown curve type"},
      {"2-point trim", {{kTrim, true, 2}}, 0, 0, 28, "degenerate trimming loop"},
      {"2-point trim, lenient", {{kTrim, true, 2}}, 1, 0, 0, nullptr},
      {"2-point hole", {{kTrim, true, 5}, {kHole, true, 2}}, 0, 0, 29, "degenerate hole"},
      {"2-point hole, lenient", {{kTrim, true, 5}, {kHole, true, 2}}, 1, 1, 0, nullptr},
      {"2-point special", {{kTrim, true, 5}, {kSpecial, true, 2}}, 0, 1, 0, nullptr},
      {"1-point special", {{kTrim, true, 5}, {kSpecial, true, 1}}, 0, 0, 30, "degenerate special curve"},
      {"1-point special, lenient", {{kTrim, true, 5}, {kSpecial, true, 1}}, 1, 1, 0, nullptr},
      {"empty special, lenient", {{kTrim, true, 5}, {kSpecial, true, 0}}, 1, 0, 30, "degenerate special curve"},
      {"only specials", {{kSpecial, true, 3}}, 0, 0, 31, "no outer trimming loop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Curve& k : c.curves) add(k.kind, k.new_loop, ring(k.points));
    MessageCapture capture;
    EXPECT_EQ(build(c.lenient), c.result);
    if (c.warning == 0) {
      EXPECT_TRUE(capture.at(MSG_WARNING).empty());
    } else {
      ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
      EXPECT_TRUE(capture.has_code(MSG_WARNING, c.warning));
      EXPECT_EQ(capture.at(MSG_WARNING)[0].text, c.text);
    }
    // The fixture is taken down and set up again by hand to give the next case a fresh state.
    // SetUp comes last, so the TearDown that follows the test finds a fixture to take down.
    TearDown();
    // TearDown frees the point arrays but keeps the records, which would otherwise go into the
    // next region.
    curves_.clear();
    region_ = {};
    trims_ = specials_ = nullptr;
    SetUp();
  }
}

TEST_F(TrimRegionTest, AllVerticesComeFromOneRequestWithTheSpecialPointsLast) {
  surface_.specpoints = 3;
  // The surface names three points from entry 1 on, so entry 0 of the four is left out and the
  // first vertex has u = 0.1.
  surface_.first_specpoint = 1;
  special_points_.resize(4);
  for (int i = 0; i < 4; ++i) {
    special_points_[i].u = 0.1 * i;
    special_points_[i].kind = 0x10;
  }
  add(kTrim, true, ring(10));
  add(kHole, true, ring(5, 0.1));
  ASSERT_EQ(build(), 1);
  ASSERT_NE(vertices_, nullptr);
  EXPECT_EQ(vertices_->next, nullptr);
  // The request covers 10 points of the trimming loop, 5 of the hole and 3 special points. The
  // special points therefore start at record 15.
  EXPECT_EQ(vertices_->used, 18u);
  EXPECT_EQ(region_.loop_count, 2u);
  ASSERT_EQ(trim_count_, 2u);
  EXPECT_EQ(special_count_, 0u);
  EXPECT_EQ(trims_[0].count, 10u);
  EXPECT_EQ(trims_[1].count, 5u);
  EXPECT_EQ(trims_[0].first->flags & (LV_TRIM | LV_HOLE), LV_TRIM);
  EXPECT_EQ(trims_[1].first->flags & (LV_TRIM | LV_HOLE), LV_HOLE);
  EXPECT_EQ(trims_[1].first->links->prev, trims_[1].last);
  EXPECT_EQ(trims_[1].last->links->next, trims_[1].first);
  ASSERT_EQ(point_count_, 3u);
  EXPECT_EQ(points_, static_cast<LoopVertex*>(vertices_->records) + 15);
  EXPECT_DOUBLE_EQ(points_[0].u, 0.1);
  // The kind of the point is carried over into the flags, next to the bit for special points.
  EXPECT_EQ(points_[2].flags, 0x10u | LV_SPECIAL_POINT);
}

TEST_F(TrimRegionTest, SpecialCurvesCloseWithinTheirTolerance) {
  struct Case {
    double gap;
    bool open;
  };
  for (const Case& c : {Case{1e-7, false}, Case{2e-7, true}}) {
    SCOPED_TRACE(c.gap);
    add(kTrim, true, ring(4));
    // The last point misses the first by gap in u. At 1e-7 the curve still closes into a ring, and
    // at 2e-7 it stays a chain with null links at both ends.
    add(kSpecial, true, {{0.0, 0.2}, {0.3, 0.4}, {c.gap, 0.2}});
    ASSERT_EQ(build(), 1);
    ASSERT_EQ(special_count_, 1u);
    const TrimLoop& s = specials_[0];
    EXPECT_EQ((s.first->flags & LV_OPEN_CURVE) != 0, c.open);
    EXPECT_EQ(s.first->links->prev, c.open ? nullptr : s.last);
    EXPECT_EQ(s.last->links->next, c.open ? nullptr : s.first);
    EXPECT_EQ(s.first->flags & LV_CORNER, 0u);
    TearDown();
    curves_.clear();
    region_ = {};
    trims_ = specials_ = nullptr;
    SetUp();
  }
}

TEST_F(TrimRegionTest, PointMarksBecomeVertexFlagsAndPolylineEndsCorners) {
  add(kTrim, true, {{0.1, 0.1}, {0.5, 0.1, 1}, {0.9, 0.1, 3}});
  // With new_loop false this polyline continues the loop. The common point (0.9, 0.1) is kept from
  // both, so the count is 3 + 5 = 8.
  add(kTrim, false, {{0.9, 0.1}, {0.9, 0.5, 4}, {0.9, 0.9, 8}, {0.5, 0.9}, {0.1, 0.9}});
  ASSERT_EQ(build(), 1);
  ASSERT_EQ(trims_[0].count, 8u);
  std::vector<std::uint32_t> flags;
  LoopVertex* v = trims_[0].first;
  for (std::uint32_t i = 0; i < 8; ++i, v = v->links->next)
    flags.push_back(v->flags & ~static_cast<std::uint32_t>(LV_TRIM));
  // Marks 1 and 3 give the fixed flags, 4 the kept flag and 8 a corner. Vertices 0, 2, 3 and 7 are
  // corners because a polyline starts or ends there, and vertex 6 has neither a mark nor an end.
  EXPECT_EQ(flags, (std::vector<std::uint32_t>{LV_CORNER, LV_FIXED, LV_FIXED | LV_FIXED2 | LV_CORNER, LV_CORNER,
                                               LV_KEPT, LV_CORNER, 0, LV_CORNER}));
  // Eight steps along next must lead back to the first vertex, which shows that the ring is
  // closed.
  EXPECT_EQ(v, trims_[0].first);
}

TEST_F(TrimRegionTest, ExtraSpecialCurvesBecomeLoopsAndAreReleased) {
  add(kTrim, true, ring(4));
  // The array comes from the runtime's allocator because the builder releases it and clears the
  // region's pointer. The fixture keeps no record of these curves.
  auto* extra = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, 2 * sizeof(CurveApprox)));
  extra[0] = make_polyline(kSpecial, true, {{0.2, 0.2}, {0.3, 0.3}});
  extra[1] = make_polyline(kSpecial, false, {{0.3, 0.3}, {0.4, 0.3}});
  region_.extra_curves = extra;
  region_.extra_count = 2;
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(region_.extra_curves, nullptr);
  EXPECT_EQ(region_.extra_count, 0u);
  EXPECT_EQ(region_.loop_count, 2u);
  ASSERT_EQ(special_count_, 1u);
  // The second curve continues the first, so both make one special loop of 2 + 2 points, with
  // (0.3, 0.3) counted twice.
  EXPECT_EQ(specials_[0].count, 4u);
  EXPECT_EQ(specials_[0].first->flags & LV_SPECIAL_CURVE, LV_SPECIAL_CURVE);
}

TEST_F(TrimRegionTest, LoopVerticesTakenAfterPointsGetLinksOfTheirOwn) {
  gapte_alloc_points(&vertices_, 1);  // a chunk of 64 vertices without links
  LoopVertex* v = gapte_alloc_loop_vertices(&vertices_, &links_, 4);
  ASSERT_NE(links_, nullptr);
  EXPECT_LE(links_->used, links_->capacity);
  auto* first_link = static_cast<LoopVertexLinks*>(links_->records);
  // The link records are the newest four in their pool, so they are found by counting back from
  // used. The vertex pool already holds a point without a link, so a vertex's place there does not
  // give the place of its link.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].links, first_link + links_->used - 4 + i);
}

}  // namespace
