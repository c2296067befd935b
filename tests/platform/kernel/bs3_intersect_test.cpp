/*
 * Intersects pairs of curves whose meetings follow from simple geometry and compares the records
 * returned. Each non-empty result passes through collect with the two curves in the order of the
 * call, because param1 belongs to the first and param2 to the second. The tests then check the
 * number of meetings, their parameters and their points.
 */
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/api.h"
#include "platform/kernel/bs3_fixtures.h"

namespace {
using namespace bs3_fixtures;

class Bs3IntersectTest : public KernelHeapTest {};

// Takes the list over, checks its order and consistency, and frees it.
std::vector<curve_curve_int> collect(curve_curve_int* list, bs3_curve a, bs3_curve b) {
  std::vector<curve_curve_int> out;
  while (list) {
    // The copy keeps its next pointer, which dangles once the list is freed; use only the other
    // fields.
    out.push_back(*list);
    EXPECT_LT(dist(list->int_point, at(a, list->param1)), 1e-9);
    EXPECT_LT(dist(list->int_point, at(b, list->param2)), 1e-6);
    // The exchange moves list on before the old node is deleted, so next is never read from freed
    // memory.
    delete std::exchange(list, list->next);
  }
  // Strict order also rejects two records at the same param1.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1].param1, out[i].param1);
  return out;
}

TEST_F(Bs3IntersectTest, CircleAndTheXAxis) {
  Curve o(circle_O());
  Curve axis(make(1, {{-5, 0, 0}, {5, 0, 0}}, {0, 0, 1, 1}));
  auto hits = collect(bs3_curve_bs3_curve_int(*o, *axis, resfit), *o, *axis);
  ASSERT_EQ(hits.size(), 2u);
  // Counter-clockwise from (3, 1): the left crossing comes first.
  EXPECT_LT(dist(hits[0].int_point, position(1 - std::sqrt(3.0), 0, 0)), 1e-9);
  // Seen from the centre, the crossings lie at 210 and 330 degrees.
  EXPECT_LT(dist(hits[1].int_point, position(1 + std::sqrt(3.0), 0, 0)), 1e-9);
}

TEST_F(Bs3IntersectTest, AMeetingAtTheSeamIsReportedOnceByItsFirstRecord) {
  Curve o(circle_O());
  // y = 1 through the centre: it meets O at its seam (3, 1) and at (-1, 1).
  Curve diameter(make(1, {{-2, 1, 0}, {4, 1, 0}}, {0, 0, 1, 1}));
  auto hits = collect(bs3_curve_bs3_curve_int(*o, *diameter, resfit), *o, *diameter);
  ASSERT_EQ(hits.size(), 2u);
  // Parameters 0 and 1 both give (3, 1, 0); the record kept must be exactly the one at 0.
  EXPECT_EQ(hits[0].param1, 0.0);
  EXPECT_LT(dist(hits[0].int_point, position(3, 1, 0)), 1e-9);
  EXPECT_NEAR(hits[1].param1, 0.5, 1e-9);
  EXPECT_LT(dist(hits[1].int_point, position(-1, 1, 0)), 1e-9);
}

TEST_F(Bs3IntersectTest, SpaceCurvesCrossingAndMissing) {
  Curve twisted(twisted_cubic());
  // A line through the twisted cubic's point at t = 0.5 only.
  const position hit(0.5, 0.25, 0.125);
  // The hit is the midpoint of this line, so param2 is 0.5 too.
  Curve through(make(1, {hit - vector(1, -1, 1), hit + vector(1, -1, 1)}, {0, 0, 1, 1}));
  auto hits = collect(bs3_curve_bs3_curve_int(*twisted, *through, resfit), *twisted, *through);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].param1, 0.5, 1e-9);
  EXPECT_NEAR(hits[0].param2, 0.5, 1e-9);
  Curve apart(make(1, {{0, 5, 1}, {1, 5, 2}}, {0, 0, 1, 1}));
  // The cubic's y stays within 0 to 1 and this line has y = 5; no meeting gives a null list, with
  // nothing to free.
  EXPECT_EQ(bs3_curve_bs3_curve_int(*twisted, *apart, resfit), nullptr);
}

TEST_F(Bs3IntersectTest, OverlapGivesItsEndsAndTouchingEndsMeetOnce) {
  Curve a(make(1, {{0, 0, 1}, {4, 0, 1}}, {0, 0, 1, 1}));
  Curve b(make(1, {{2, 0, 1}, {6, 0, 1}}, {0, 0, 1, 1}));
  // The shared stretch runs from x = 2 to x = 4, which on a is 2 / 4 = 0.5 to 1.
  auto overlap = collect(bs3_curve_bs3_curve_int(*a, *b, resfit), *a, *b);
  ASSERT_EQ(overlap.size(), 2u);
  EXPECT_NEAR(overlap[0].param1, 0.5, 1e-9);
  EXPECT_NEAR(overlap[1].param1, 1.0, 1e-9);

  Curve l(line_L());
  Curve up(make(1, {{2, 0, 0}, {2, 3, 0}}, {0, 0, 1, 1}));
  // The end of l is the start of up, so the one record pairs parameter 1 with 0.
  auto touch = collect(bs3_curve_bs3_curve_int(*l, *up, resfit), *l, *up);
  ASSERT_EQ(touch.size(), 1u);
  EXPECT_NEAR(touch[0].param1, 1.0, 1e-12);
  EXPECT_NEAR(touch[0].param2, 0.0, 1e-12);
}

}  // namespace
