/*
 * Clips polylines in (u, v) against a rectangle and checks the points that come out. The fixture
 * keeps one ApproxPoint array: Make fills it, a clip or prune call edits it in place, and Points
 * or At reads it back. A test that needs another polyline frees the current one before calling
 * Make again, because Make initializes the array without releasing it. The last test works on
 * separate u, v, parameter and break arrays and frees them itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geoco.h"

namespace {

using Uv = std::pair<double, double>;

class ClipTest : public RuntimeFixture {
 protected:
  // Some tests get here with line_ already freed or never filled, so the free has to accept a
  // zero-initialized array and a repeated call.
  void TearDown() override { geozt_vararray_free(&line_); }
  // A polyline with t = 0, 1, 2, ...
  void Make(const std::vector<Uv>& points) {
    geozt_vararray_init(&line_, sizeof(ApproxPoint));
    geozt_vararray_reserve(&line_, static_cast<std::uint32_t>(points.size()));
    for (const Uv& p : points) {
      // The slot lies one past the current count. The reserve above provides the room, and the
      // count goes up once the slot is filled.
      ApproxPoint* a = geozt_vararray_at<ApproxPoint>(&line_, line_.num);
      a->u = p.first;
      a->v = p.second;
      a->t = line_.num;
      // A distinct x per input point (10, 11, 12 and so on) shows later which point a created one
      // was copied from.
      a->x = 10 + line_.num;
      a->xyz_valid = 1;
      ++line_.num;
    }
  }
  std::vector<Uv> Points() const {
    std::vector<Uv> out;
    for (std::uint32_t i = 0; i < line_.num; ++i) {
      const ApproxPoint* a = geozt_vararray_at<ApproxPoint>(&line_, i);
      out.emplace_back(a->u, a->v);
    }
    return out;
  }
  const ApproxPoint& At(std::uint32_t i) const { return *geozt_vararray_at<ApproxPoint>(&line_, i); }
  VarArray line_{};
};

void ExpectPoints(const std::vector<Uv>& got, const std::vector<Uv>& want) {
  // A size mismatch ends this helper before the loop could index past the end of want.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-12) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-12) << i;
  }
}

TEST_F(ClipTest, PolylinesLeavingTheUnitSquare) {
  struct Case {
    const char* name;
    std::vector<Uv> in, out;
  };
  // In the corner case the way back from (1.5, 1.5) to (0.5, 0.9) reaches v = 1 after 5/6 of its
  // length, at u = 2/3. In the last case the segment from (1.6, 0.5) to (0.5, 1.6) keeps u + v =
  // 2.1 and misses the square, so the corner (1, 1) has to be inserted to join the exit on u = 1
  // to the entry on v = 1.
  const Case cases[] = {
      {"out and back along a side",
       {{0.5, 0.5}, {1.5, 0.5}, {1.5, 0.8}, {0.5, 0.8}},
       {{0.5, 0.5}, {1, 0.5}, {1, 0.8}, {0.5, 0.8}}},
      {"through a corner", {{0.5, 0.5}, {1.5, 1.5}, {0.5, 0.9}}, {{0.5, 0.5}, {1, 1}, {2.0 / 3, 1}, {0.5, 0.9}}},
      {"passing outside a corner", {{0.5, 0.8}, {1.6, 0.5}, {0.5, 1.6}, {0.5, 0.9}},
       {{0.5, 0.8}, {1, 0.6636363636363637}, {1, 1}, {0.5, 1}, {0.5, 0.9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.in);
    geoco_clip_polyline(&line_, 0, 1, 0, 1, 1);
    ExpectPoints(Points(), c.out);
    geozt_vararray_free(&line_);
  }
}

TEST_F(ClipTest, CreatedPointsInterpolateTheParameterAndCopyTheEndPoint) {
  Make({{0.5, 0.5}, {1.5, 0.5}, {1.5, 0.8}, {0.5, 0.8}});
  geoco_clip_polyline(&line_, 0, 1, 0, 1, 0);
  ASSERT_EQ(line_.num, 4u);
  // The side u = 1 cuts the first segment halfway between t = 0 and t = 1. Interpolating x as well
  // would give 10.5 instead of 11.
  EXPECT_DOUBLE_EQ(At(1).t, 0.5);
  EXPECT_DOUBLE_EQ(At(1).x, 11);  // from the segment's end point
  EXPECT_DOUBLE_EQ(At(2).t, 2.5);
  // Make sets neither t_valid nor uv_valid, so these flags have to come from the clipping.
  EXPECT_EQ(At(2).t_valid, 1);
  EXPECT_EQ(At(2).uv_valid, 1);
  EXPECT_EQ(At(2).xyz_valid, 1);
}

TEST_F(ClipTest, ModeZeroSnapsNearPointsAndRebuildsForFarOnes) {
  Make({{0.2, 0.2}, {1.0005, 0.5}, {0.2, 0.8}});
  // The middle point is 0.0005 outside and is moved onto the side, so the count stays 3. At 0.002
  // outside, as below, it is replaced by an exit and an entry point.
  geoco_clip_polyline(&line_, 0, 1, 0, 1, 0);
  ExpectPoints(Points(), {{0.2, 0.2}, {1, 0.5}, {0.2, 0.8}});
  geozt_vararray_free(&line_);

  Make({{0.2, 0.2}, {1.002, 0.5}, {0.2, 0.8}});
  geoco_clip_polyline(&line_, 0, 1, 0, 1, 0);
  ASSERT_EQ(line_.num, 4u);  // leaves and re-enters through the side u = 1
  EXPECT_EQ(At(1).u, 1);
  EXPECT_EQ(At(2).u, 1);
  // The exit comes at v of about 0.4993 and the entry at about 0.5007, so the order along the
  // polyline is kept.
  EXPECT_LT(At(1).v, At(2).v);
  geozt_vararray_free(&line_);

  Make({{0.2, 0.2}, {1.0005, 0.5}, {0.2, 0.8}});
  // The upper u bound is 1.001 here, which puts 1.0005 inside the range though close to its
  // border.
  geoco_clip_polyline(&line_, 0, 1.001, 0, 1, 1);
  EXPECT_EQ(At(1).u, 1.0005);  // mode 1 leaves an inside polyline alone
}

TEST_F(ClipTest, ShortPolylines) {
  Make({{-1, 0.5}, {2, 0.5}});
  // Both ends lie outside, yet the segment crosses the square, so each end is replaced by a border
  // point.
  geoco_clip_polyline(&line_, 0, 1, 0, 1, 0);
  ExpectPoints(Points(), {{0, 0.5}, {1, 0.5}});
  geozt_vararray_free(&line_);
  MessageCapture capture;
  // A single point forms no segment: the call warns and leaves the point where it was.
  Make({{-1, 0.5}});
  geoco_clip_polyline(&line_, 0, 1, 0, 1, 0);
  EXPECT_TRUE(capture.has(MSG_WARNING, 92002));
  EXPECT_TRUE(capture.contains("degenerate curve segment"));
  EXPECT_EQ(At(0).u, -1);
}

TEST_F(ClipTest, PruningRemovesPointsDoublingBackAlongASide) {
  // Along u = 1 the line runs from v = 0.2 up to 0.8 and back to 0.5. The turning point 0.8 is
  // dropped and the end of the run stays.
  Make({{0.5, 0.5}, {1, 0.2}, {1, 0.8}, {1, 0.5}, {0.5, 0.6}});
  const double lower[2] = {0, 0}, upper[2] = {1, 1};
  geoco_prune_border_points(&line_, lower, upper);
  ExpectPoints(Points(), {{0.5, 0.5}, {1, 0.2}, {1, 0.5}, {0.5, 0.6}});
}

TEST_F(ClipTest, UvPolylinesCarryParametersAndBreakFlags) {
  UvPolyline line;
  VarArray params, breaks;
  geozt_vararray_init(&line.u, sizeof(double));
  geozt_vararray_init(&line.v, sizeof(double));
  geozt_vararray_init(&params, sizeof(double));
  geozt_vararray_init(&breaks, sizeof(std::int32_t));
  const double pts[4][2] = {{0.5, 0.5}, {1.5, 0.5}, {1.5, 0.8}, {0.5, 0.8}};
  // The parameters are 0, 2, 4 and 6. The side cuts the first and last segments halfway, which
  // gives 1 and 5 in want_t.
  for (int i = 0; i < 4; ++i) geoco_append_clip_uv(pts[i][0], pts[i][1], i * 2.0, 0, &line, &params, &breaks);
  geoco_append_clip_uv(0.5, 0.8 + 1e-10, 9, 0, &line, &params, &breaks);  // coincides: dropped
  ASSERT_EQ(line.u.num, 4u);
  geoco_clip_uv_polyline(&line, 0, 1, 0, 1, &params, &breaks);
  ASSERT_EQ(line.u.num, 4u);
  const double want_u[4] = {0.5, 1, 1, 0.5}, want_t[4] = {0, 1, 5, 6};
  const std::int32_t want_break[4] = {1, 1, 1, 0};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(*geozt_vararray_at<double>(&line.u, i), want_u[i]);
    EXPECT_DOUBLE_EQ(*geozt_vararray_at<double>(&params, i), want_t[i]);
    EXPECT_EQ(*geozt_vararray_at<std::int32_t>(&breaks, i), want_break[i]);
  }
  for (VarArray* a : {&line.u, &line.v, &params, &breaks}) geozt_vararray_free(a);
}

}  // namespace
