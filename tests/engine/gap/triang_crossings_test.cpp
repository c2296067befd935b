#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/support/runtime_fixture.h"
#include "gap/geost.h"
#include "gap/geote_crossings.h"
#include "gap/geote_region.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "triang_loops.h"

namespace {

constexpr int kGapWarning = 92000;

// A region of hand-built curves with the pools that take inserted vertices:
// the first `trims` lists are the trimming loop and holes, the rest special
// curves; the special curves listed in `open` are chains.
class Region {
 public:
  Region(const std::vector<LoopPoints>& all, std::uint32_t trims, std::vector<int> open = {})
      : loops_(all), trim_count(trims), special_count(static_cast<std::uint32_t>(all.size()) - trims) {
    loops_.mark_region(trims, open);
    trim_ = std::vector<TrimLoop>(loops_.loops.begin(), loops_.loops.begin() + trims);
    special_ = std::vector<TrimLoop>(loops_.loops.begin() + trims, loops_.loops.end());
    geote_loops_extremes(trim_.data(), trim_count);
    geote_loops_extremes(special_.data(), special_count);
    EXPECT_EQ(geote_orient_loops(trim_.data(), trim_count), 1);
    geote_crossing_points_start(trims_(), trim_count, specials(), special_count, &points);
  }
  ~Region() {
    geote_crossing_points_free(&points);
    gapte_free_pool(&vertices);
    gapte_free_pool(&links);
  }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  TrimLoop* trims_() { return trim_.data(); }
  TrimLoop* specials() { return special_.data(); }
  int intersect() {
    return geote_intersect_curves(trims_(), trim_count, specials(), special_count, &vertices, &links, &points);
  }
  // Links each special-curve crossing vertex to the loop vertex at its
  // place along side link 0, as the driver's sort into cells does.
  void link_crossings() {
    for (std::uint32_t s = 0; s < special_count; ++s) {
      LoopVertex* t = special_[s].first;
      for (std::uint32_t i = 0; i < special_[s].count && t != nullptr; ++i, t = t->links->next) {
        if ((t->flags & LV_CROSSING) == 0) continue;
        for (std::uint32_t l = 0; l < trim_count; ++l) {
          LoopVertex* x = trim_[l].first;
          for (std::uint32_t k = 0; k < trim_[l].count; ++k, x = x->links->next)
            if (x->u == t->u && x->v == t->v) t->links->neighbour[0] = x;
        }
      }
    }
  }

  TriangLoops loops_;
  std::vector<TrimLoop> trim_, special_;
  std::uint32_t trim_count, special_count;
  LoopVertexPool* vertices = nullptr;
  LoopVertexPool* links = nullptr;
  CrossingPoints points{};
};

// The curve's points in loop order from its first vertex.
LoopPoints walk(const TrimLoop& loop) {
  LoopPoints out;
  const LoopVertex* v = loop.first;
  for (std::uint32_t i = 0; i < loop.count && v != nullptr; ++i, v = v->links->next) out.emplace_back(v->u, v->v);
  return out;
}

class TriangCrossings : public DriverModuleFixture {};

TEST_F(TriangCrossings, ACrossingInsideTwoSegmentsBecomesAVertexOfBoth) {
  Region r({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{2, -1}, {2, 1}}}, 1, {0});
  EXPECT_EQ(r.intersect(), 1);
  ASSERT_EQ(r.points.count, 1u);
  EXPECT_EQ(r.points.uv[0], 2);
  EXPECT_EQ(r.points.uv[1], 0);
  EXPECT_EQ(walk(r.specials()[0]), (LoopPoints{{2, -1}, {2, 0}, {2, 1}}));
  LoopPoints trim = walk(r.trims_()[0]);
  EXPECT_EQ(trim.size(), 5u);
  EXPECT_NE(std::find(trim.begin(), trim.end(), std::make_pair(2.0, 0.0)), trim.end());
  EXPECT_EQ(r.trims_()[0].last, r.trims_()[0].first->links->prev);
}

TEST_F(TriangCrossings, SegmentsMeetingAtAVertexOfEachGiveOnePointAndNoVertex) {
  // The special curve's corner (2, 0) lies on the trimming loop's vertex.
  Region r({{{0, 0}, {0, 4}, {4, 4}, {2, 0}}, {{1, -1}, {2, 0}, {3, -1}}}, 1, {0});
  EXPECT_EQ(r.intersect(), 1);
  EXPECT_EQ(r.points.count, 1u);
  EXPECT_EQ(r.trims_()[0].count, 4u);
  EXPECT_EQ(r.specials()[0].count, 3u);
  EXPECT_NE(r.loops_.vertices[0][3].flags & LV_CROSSING, 0u);
  EXPECT_NE(r.loops_.vertices[1][1].flags & LV_CROSSING, 0u);
}

TEST_F(TriangCrossings, NoSpecialCurvesMeansNoCrossings) {
  Region r({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}, 1);
  EXPECT_EQ(geote_grid_curve_crossings(r.trims_(), 1, nullptr, 0, nullptr, &r.vertices, &r.links), 0u);
  EXPECT_EQ(r.trims_()[0].count, 4u);
}

TEST_F(TriangCrossings, ASelfCrossingIsInsertedIntoBothSegments) {
  Region r({{{-5, -5}, {-5, 5}, {5, 5}, {5, -5}}, {{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, 1, {0});
  EXPECT_EQ(r.intersect(), 1);
  EXPECT_EQ(r.points.count, 1u);
  EXPECT_EQ(walk(r.specials()[0]), (LoopPoints{{0, 0}, {0.5, 0.5}, {1, 1}, {1, 0}, {0.5, 0.5}, {0, 1}}));
}

TEST_F(TriangCrossings, SixHundredCrossingsOfOnePairAreAllInserted) {
  // A zigzag across the bottom side of the square: 600 segments, each
  // crossing it once, more than the first buffer holds.
  LoopPoints zigzag;
  for (int i = 0; i <= 600; ++i) zigzag.emplace_back(0.5 + i * 0.005, i % 2 == 0 ? -0.1 : 0.1);
  Region r({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, zigzag}, 1, {0});
  EXPECT_EQ(r.intersect(), 1);
  EXPECT_EQ(r.points.count, 600u);
  EXPECT_EQ(r.specials()[0].count, 1201u);
  ASSERT_EQ(r.trims_()[0].count, 604u);
  // Along the bottom side the crossings come in order of u.
  LoopPoints trim = walk(r.trims_()[0]);
  auto at = std::find(trim.begin(), trim.end(), std::make_pair(4.0, 0.0));
  ASSERT_NE(at, trim.end());
  std::rotate(trim.begin(), at, trim.end());
  for (int i = 1; i <= 600; ++i) {
    EXPECT_EQ(trim[i].second, 0.0);
    EXPECT_NEAR(trim[i].first, 0.5 + (600 - i + 0.5) * 0.005, 1e-12);
  }
}

TEST_F(TriangCrossings, CurveCrossingTestAtASharedLoopVertex) {
  // Loop vertex s between sp and sn; the curve vertex t at s between tp and tn.
  struct Case {
    const char* name;
    LoopPoints loop;  // sp, s, sn
    LoopPoints curve;  // tp, t, tn
    std::uint32_t kind;
    int crosses;
  } cases[] = {
      {"straight, across", {{0, 0}, {0, 1}, {0, 2}}, {{-1, 1}, {0, 1}, {1, 1}}, LV_TRIM, 1},
      {"straight, touching", {{0, 0}, {0, 1}, {0, 2}}, {{-1, 0}, {0, 1}, {-1, 2}}, LV_TRIM, 0},
      {"along the loop, then out", {{0, 0}, {0, 1}, {0, 2}}, {{0, 0.5}, {0, 1}, {-1, 2}}, LV_TRIM, 1},
      {"along a hole, then into it", {{0, 0}, {0, 1}, {0, 2}}, {{0, 0.5}, {0, 1}, {-1, 2}}, LV_HOLE, 0},
      {"corner, in and out", {{0, 0}, {0, 1}, {1, 1}}, {{0.5, 0.5}, {0, 1}, {-1, 2}}, LV_TRIM, 1},
      {"corner, both out", {{0, 0}, {0, 1}, {1, 1}}, {{-1, 0.5}, {0, 1}, {0.5, 2}}, LV_TRIM, 0},
  };
  for (const Case& c : cases) {
    TriangLoops loops({c.loop, c.curve});
    for (LoopVertex& v : loops.vertices[0]) v.flags |= c.kind;
    EXPECT_EQ(geote_curve_crosses_at(&loops.vertices[1][1], &loops.vertices[0][1]), c.crosses) << c.name;
  }
  TriangLoops end({{{0, 0}, {0, 1}, {0, 2}}, {{-1, 1}, {0, 1}}});
  end.vertices[1][1].links->next = nullptr;
  EXPECT_EQ(geote_curve_crosses_at(&end.vertices[1][1], &end.vertices[0][1]), 0) << "an open curve's end";
}

TEST_F(TriangCrossings, SpecialCurvesAreKeptDroppedOrCutByTheRegion) {
  // Square 0..4 with a hole 1..2; curve 0 lies in the hole, curve 1 inside
  // the region, curve 2 starts outside and crosses the square twice.
  Region r({{{0, 0}, {0, 4}, {4, 4}, {4, 0}},
            {{1, 1}, {2, 1}, {2, 2}, {1, 2}},
            {{1.2, 1.2}, {1.5, 1.8}},
            {{3, 3}, {3.5, 3.5}},
            {{-1, 3}, {2, 3}, {5, 3}, {6, 3}}},
           2, {0, 1, 2});
  r.intersect();
  r.link_crossings();
  std::uint32_t count = r.special_count;
  MessageCapture capture;
  geote_insert_special_curves(r.trims_(), r.trim_count, r.specials(), &count);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 105));
  EXPECT_TRUE(capture.contains("special curve outside trimmed region"));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(r.specials()[2].first, &r.loops_.vertices[2][0]) << "the dropped curve stays behind the count";
  for (std::uint32_t s = 0; s < count; ++s) {
    const TrimLoop& c = r.specials()[s];
    const LoopVertex* v = c.first;
    for (std::uint32_t i = 0; i < c.count; ++i, v = v->links->next) {
      bool inside = v->u >= 0 && v->u < 4;
      EXPECT_EQ((v->flags & LV_INSIDE_SPECIAL) != 0, inside) << s << ": " << v->u << ", " << v->v;
    }
  }
}

TEST_F(TriangCrossings, RegionLoopRangeComesFromTheExtremes) {
  TriangLoops loops({{{1, 2}, {3, -1}, {0, 5}}, {{-2, 0}, {0, 0}, {0, 1}}});
  geote_loops_extremes(loops.loops.data(), 2);
  ParamRange range;
  geote_loop_range(&loops.loops[0], &range);
  EXPECT_EQ(range.u_min, 0);
  EXPECT_EQ(range.u_max, 3);
  EXPECT_EQ(range.v_min, -1);
  EXPECT_EQ(range.v_max, 5);
  geote_range_add_loop(&range, &loops.loops[1]);
  EXPECT_EQ(range.u_min, -2);
  EXPECT_EQ(range.v_max, 5);
}

}  // namespace
