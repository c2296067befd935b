/*
 * Checks how trim loops given as polylines are joined, clipped and closed, and how a point is
 * inserted into one, on hand-made data with no scene object. Add builds one polyline per call, the
 * routines under test change the point arrays in place, and Points turns an array back into (u, v)
 * pairs for comparing. The arrays belong to entries_ and are freed in TearDown, so a test that
 * works on a copied array header has to store it back.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/gapcu.h"

namespace {

using Uv = std::pair<double, double>;

class LoopTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    surface_.params[0] = u_;
    surface_.params[1] = v_;
    surface_.counts[0] = surface_.counts[1] = 2;
  }
  void TearDown() override {
    for (CurveApprox& e : entries_) geozt_vararray_free(&e.points);
  }
  void Add(int new_loop, const std::vector<Uv>& uv) {
    CurveApprox e{};
    e.new_loop = new_loop;
    geozt_vararray_init(&e.points, sizeof(ApproxPoint));
    geozt_vararray_reserve(&e.points, static_cast<std::uint32_t>(uv.size()));
    for (const Uv& p : uv) {
      ApproxPoint* a = geozt_vararray_at<ApproxPoint>(&e.points, e.points.num++);
      *a = ApproxPoint{};
      // num is already incremented here, so t counts 1, 2, 3 and not from 0.
      a->u = p.first, a->v = p.second, a->t = e.points.num;
    }
    entries_.push_back(e);
  }
  static std::vector<Uv> Points(const VarArray& points) {
    std::vector<Uv> out;
    for (std::uint32_t i = 0; i < points.num; ++i) {
      const ApproxPoint* p = geozt_vararray_at<ApproxPoint>(&points, i);
      out.emplace_back(p->u, p->v);
    }
    return out;
  }
  double u_[2] = {0, 1}, v_[2] = {0, 1};
  SurfaceEvalRecord surface_{};
  std::vector<CurveApprox> entries_;
};

TEST_F(LoopTest, ALoopOfThreeCurvesIsJoinedAndCutAtTheSurfaceRange) {
  Add(1, {{0.5, 0.1}, {1.5, 0.1}});
  Add(0, {{1.5, 0.1}, {1.5, 0.9}});
  Add(0, {{1.5, 0.9}, {0.5, 0.9}, {0.5, 0.1}});
  const double rect[4] = {0, 2, 0, 1};
  gapcu_join_and_clip_loops(entries_.data(), 3, &surface_, rect);
  const std::vector<Uv> joined = Points(entries_[0].points);
  ASSERT_GE(joined.size(), 5u);
  // The rectangle reaches u = 2, so the cut at 1 can only come from the surface's own range.
  for (const Uv& p : joined) EXPECT_LE(p.first, 1.0);
  EXPECT_EQ(joined.front(), joined.back());
  // The later curves of the loop stay as entries but shrink to one point, the end of the joined
  // loop.
  for (int e : {1, 2}) {
    ASSERT_EQ(entries_[e].points.num, 1u);
    EXPECT_EQ(Points(entries_[e].points)[0], joined.back());
  }
}

TEST_F(LoopTest, LoopsOutsideTheRectangleCollapseAndInsideStartsLead) {
  Add(1, {{-2, 0.2}, {-1, 0.2}, {-1, 0.8}});
  Add(1, {{-0.5, 0.5}, {0.5, -0.5}, {1.5, 0.5}, {0.5, 0.5}});
  const double rect[4] = {0, 1, 0, 1};
  gapcu_join_and_clip_loops(entries_.data(), 2, &surface_, rect);
  // This loop has no u above -1, so nothing of it is left but one point at the rectangle's lower
  // corner.
  EXPECT_EQ(Points(entries_[0].points), (std::vector<Uv>{{0, 0}}));

  VarArray loop = entries_[1].points;
  loop.num = 0;
  const ApproxPoint fourth{0, 0, 0, 0.5, 0.5, 4, 0, 0, 1, 1, 0, 0};
  const Uv order[4] = {{-0.5, 0.5}, {0.5, -0.5}, {1.5, 0.5}, {0.5, 0.5}};
  for (const Uv& p : order) {
    ApproxPoint* a = geozt_vararray_at<ApproxPoint>(&loop, loop.num++);
    *a = fourth;
    a->u = p.first, a->v = p.second;
  }
  // Only the fourth point, (0.5, 0.5), lies inside the rectangle. The closed loop starts there and
  // repeats it at the end, which makes 4 + 1 points.
  EXPECT_EQ(gapcu_close_loop(&loop, rect), 1);
  const std::vector<Uv> closed = Points(loop);
  ASSERT_EQ(closed.size(), 5u);
  EXPECT_EQ(closed.front(), (Uv{0.5, 0.5}));
  EXPECT_EQ(closed.back(), (Uv{0.5, 0.5}));
  // Closing added a point and may have moved the array, so the header goes back for TearDown to
  // free the right one.
  entries_[1].points = loop;
}

TEST_F(LoopTest, InsertedPointsInterpolateTheirParameter) {
  Add(1, {{0, 0}, {1, 0}, {3, 0}});
  VarArray* points = &entries_[0].points;
  geozt_vararray_at<ApproxPoint>(points, 1)->t = 2;
  geozt_vararray_at<ApproxPoint>(points, 2)->t = 3;
  ApproxPoint* p = geozt_vararray_at<ApproxPoint>(points, 1);
  ApproxPoint* q = geozt_vararray_at<ApproxPoint>(points, 2);
  ApproxPoint* r = geozt_vararray_at<ApproxPoint>(points, 0);
  // The new point at u = 2 is halfway from u = 1 to u = 3, so its t is halfway from 2 to 3. The
  // old last point moves to index 3.
  gapcu_insert_point(&p, &q, &r, 2, 0, 1, points);
  ASSERT_EQ(points->num, 4u);
  EXPECT_EQ(p, geozt_vararray_at<ApproxPoint>(points, 1));
  EXPECT_EQ(q->t, 2.5);  // q still names index 2: the new point
  EXPECT_EQ(q->t_valid, 1);
  EXPECT_EQ(q->uv_valid, 1);
  EXPECT_EQ(r->u, 0.0);
  EXPECT_EQ(geozt_vararray_at<ApproxPoint>(points, 3)->t, 3.0);
}

}  // namespace
