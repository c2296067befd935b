/*
 * Checks how geometry is measured and clipped against a view: the length that a given size stands
 * for at some depth, the visibility of point sets, and the projection of segments and triangles.
 * The camera looks along negative z, and the fixture's identity matrix lets object coordinates
 * serve directly as camera coordinates. With focal length 1 and a window from -1 to 1, a point at
 * depth 1 projects to its own x and y. Each test adjusts its own camera and record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/support/runtime_fixture.h"
#include "gap/geote.h"
#include "gap/gapzt.h"
#include "scene/scngeom.h"

namespace {

class ViewTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    camera_.focal = 1;
    camera_.near_clip = 0.1f;
    view_.camera = &camera_;
    view_.x_min = -1, view_.x_max = 1, view_.y_min = -1, view_.y_max = 1;
    view_.scale = 1;
    // Steps of 5 hit the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 4; ++i) view_.matrix[i * 5] = 1;  // identity: object space is camera space
    record_.view_flags = 1;
  }
  SceneCamera camera_{};
  ApproxView view_{};
  ApproxRecord record_{};
};

TEST_F(ViewTest, LengthsAtADepth) {
  // Mode 0 multiplies the length by depth over focal length, 1 * 10 / 1 = 10, and mode 1 gives 100
  // times that. Points nearer than the near plane at 0.1 give 100 in both modes.
  const struct {
    double z;
    int mode;
    double want;
  } cases[] = {{-10, 0, 10}, {-0.05, 0, 100}, {-0.001, 1, 100}, {-10, 1, 1000}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(geote_view_length(&view_, 1, 1.0, c.z, c.mode), c.want) << c.z;
  EXPECT_DOUBLE_EQ(geote_view_length(&view_, 0, 3.0, -10, 0), 3.0);
  camera_.orthographic = 1;
  view_.scale = 2;
  // An orthographic view ignores the depth and applies the scale: 3 * 2 = 6.
  EXPECT_DOUBLE_EQ(geote_view_length(&view_, 1, 3.0, -1000, 0), 6.0);
}

TEST_F(ViewTest, PointSetsLengthAndVisibility) {
  // Point 0 in the window at depth 4, point 1 outside it at depth 2.
  double x[2] = {0, 10}, y[2] = {0, 0}, z[2] = {-4, -2};
  const double* coords[3] = {x, y, z};
  // The nearest point sets the length, even though it lies outside the window: depth 2 gives 2.0.
  EXPECT_DOUBLE_EQ(geote_points_view_length(&record_, &view_, coords, 3, 2, 1, 0, 1.0), 2.0);
  // 2 means partly visible, 3 fully visible and 1 not visible. Passing 0 as the next to last
  // argument skips the test and gives 3.
  EXPECT_EQ(geote_points_visibility(&record_, &view_, coords, 3, 2, 1, 0), 2);
  EXPECT_EQ(geote_points_visibility(&record_, &view_, coords, 3, 1, 1, 0), 3);
  EXPECT_EQ(geote_points_visibility(&record_, &view_, coords, 3, 2, 0, 0), 3);

  double behind[2] = {1, 2};
  const double* back[3] = {x, y, behind};
  EXPECT_EQ(geote_points_visibility(&record_, &view_, back, 3, 2, 1, 0), 1);
  EXPECT_DOUBLE_EQ(geote_points_view_length(&record_, &view_, back, 3, 2, 1, 0, 1.0), 100.0 * kGeoteFar);
  EXPECT_EQ(kGeoteFar, 9.999999616903162e35);

  record_.view_flags = 1 | 2;  // offscreen: everything beyond the near plane counts
  EXPECT_EQ(geote_points_visibility(&record_, &view_, coords, 3, 2, 1, 0), 3);
}

TEST_F(ViewTest, SegmentsAreClippedAtTheNearPlane) {
  camera_.near_clip = 0.5f;
  // The segment runs from in front of the camera to behind it and is cut where the depth equals
  // 0.5.
  float segment[6] = {0, 0, -1, 0, 0, 1};
  ProjectedEdge edge{};
  EXPECT_EQ(geote_project_segment(&view_, &record_, segment, &edge), 1);
  EXPECT_FLOAT_EQ(edge.start[2], -1);
  EXPECT_FLOAT_EQ(edge.end[2], -0.5f);

  float too_near[6] = {0, 0, -0.1f, 1, 1, -0.1f};
  ProjectedEdge untouched{{7, 7, 7}, {7, 7, 7}};
  EXPECT_EQ(geote_project_segment(&view_, &record_, too_near, &untouched), 0);
  EXPECT_FLOAT_EQ(untouched.start[0], 7);

  float aside[6] = {5, 0, -1, 6, 0, -1};  // projects to x = 5 .. 6
  EXPECT_EQ(geote_project_segment(&view_, &record_, aside, &edge), 0);
  record_.view_flags = 3;
  EXPECT_EQ(geote_project_segment(&view_, &record_, aside, &edge), 1);
  EXPECT_FLOAT_EQ(edge.start[0], 5);
}

TEST_F(ViewTest, TrianglesOnTheWindow) {
  ProjectedEdge edges[3];
  // All three corners lie outside the window and no edge crosses it, so the triangle counts as
  // visible only because it contains the window.
  const float big[3][3] = {{-50, -50, -1}, {50, -50, -1}, {0, 50, -1}};
  EXPECT_EQ(geote_project_triangle(&view_, nullptr, big[0], big[1], big[2], edges), 1);
  const float aside[3][3] = {{5, 5, -1}, {6, 5, -1}, {5, 6, -1}};
  EXPECT_EQ(geote_project_triangle(&view_, nullptr, aside[0], aside[1], aside[2], edges), 0);
  const float in_front[3][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  ProjectedEdge kept[3] = {};
  // The 9 shows that a rejected triangle leaves the edges unwritten.
  kept[0].start[0] = 9;
  EXPECT_EQ(geote_project_triangle(&view_, nullptr, in_front[0], in_front[1], in_front[2], kept), 0);
  EXPECT_FLOAT_EQ(kept[0].start[0], 9);

  // The first vertex alone in front of the near plane: e2 ends and e0 starts
  // on the plane at two different points.
  const float one_near[3][3] = {{0, 0, 1}, {0.5f, 0, -1}, {0, 0.5f, -1}};
  ASSERT_EQ(geote_project_triangle(&view_, nullptr, one_near[0], one_near[1], one_near[2], edges), 1);
  // Comparing x and y is enough, as both points have the depth of the near plane. Before
  // projection they are (0, 0.275) and (0.275, 0).
  EXPECT_NE(std::memcmp(edges[2].end, edges[0].start, sizeof(float) * 2), 0);
}

}  // namespace
