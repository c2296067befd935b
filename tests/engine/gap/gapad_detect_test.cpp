#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gap/adjacency_fixture.h"

namespace {

constexpr double kDistance = 0.01;

// A closed rectangle loop (u0, v0) → (u1, v0) → (u1, v1) → (u0, v1) → start.
std::vector<double> Rect(double u0, double v0, double u1, double v1) { return {u0, v0, u1, v0, u1, v1, u0, v1, u0, v0}; }

// `loop` with its side `side` cut into `parts` equal segments: the curve's
// parameter runs `parts` times faster along it.
std::vector<double> Split(const std::vector<double>& loop, int side, int parts) {
  std::vector<double> out(loop.begin(), loop.begin() + 2 * side + 2);
  for (int k = 1; k < parts; ++k)
    for (int c = 0; c < 2; ++c) out.push_back(loop[2 * side + c] + (loop[2 * side + 2 + c] - loop[2 * side + c]) * k / parts);
  out.insert(out.end(), loop.begin() + 2 * side + 2, loop.end());
  return out;
}

class DetectTest : public AdjacencyFixture {
 protected:
  // One face of one loop per object, every side sampled in quarter steps.
  std::uint32_t Face(const std::vector<double>& loop, int steps = 16) {
    const std::uint32_t o = Open({FaceCurves{{loop}}});
    const int sides = static_cast<int>(loop.size() / 2) - 1;
    Sample(o, 0, {Steps(0, sides, steps)});
    return o;
  }
  const FaceConnection& C(std::uint32_t i) { return Connection(i).connection; }
};

TEST_F(DetectTest, SideBySideCurvesGiveOneConnectionOverTheSharedStretch) {
  Face(Rect(0, 0, 1, 1));
  Face(Rect(1.001, 0.2, 2, 1.2));
  ASSERT_EQ(Detect(kDistance), 1);
  ASSERT_EQ(connections_.num, 1u);
  const FaceConnection& c = C(0);
  EXPECT_EQ(c.instance[0], 100);
  EXPECT_EQ(c.instance[1], 101);
  EXPECT_EQ(c.curve[0], 0);
  EXPECT_EQ(c.curve[1], 0);
  // The curves run against each other: side 0's range decreases.
  EXPECT_NEAR(c.range1[0], 2.0, 1e-9);
  EXPECT_NEAR(c.range1[1], 1.2, 1e-9);
  EXPECT_NEAR(c.range2[0], 3.2, 1e-9);
  EXPECT_NEAR(c.range2[1], 4.0, 1e-9);
  // End points on side 0's curve: (1, 1) at the start, (1, 0.2) at the end.
  EXPECT_NEAR(Connection(0).start[1], 1.0, 1e-12);
  EXPECT_NEAR(Connection(0).end[1], 0.2, 1e-12);
  EXPECT_EQ(Connection(0).lists[0], nullptr);
}

TEST_F(DetectTest, CurvesCrossingAtMoreThanAboutTwentyFiveDegreesNeverConnect) {
  struct Case {
    double cosine;
    std::uint32_t connections;
  };
  for (const Case& k : {Case{0.905, 0}, Case{0.907, 1}}) {
    CloseAll();
    Face(Rect(0, 0, 1, 1));
    const double s = std::sqrt(1 - k.cosine * k.cosine);
    Face({1 - 0.3 * s, 0.5 - 0.3 * k.cosine, 1 + 0.3 * s, 0.5 + 0.3 * k.cosine, 1.8, 0.5, 1 - 0.3 * s,
          0.5 - 0.3 * k.cosine},
         60);
    ASSERT_EQ(Detect(kDistance), 1);
    EXPECT_EQ(connections_.num, k.connections) << k.cosine;
  }
}

TEST_F(DetectTest, OnlyCurvesOfDifferentFacesConnect) {
  // Face 0's hole runs 0.005 inside its outer loop; face 1 lies 0.008 beside it.
  const std::uint32_t o = Open({FaceCurves{{Rect(0, 0, 1, 1), Rect(0.5, 0.2, 0.995, 0.8)}},
                                FaceCurves{{Rect(1.008, 0, 1.5, 1)}}});
  Sample(o, 0, {Steps(0, 4, 16), Steps(0, 4, 16)});
  Sample(o, 1, {Steps(0, 4, 16)});
  ASSERT_EQ(Detect(kDistance), 1);
  ASSERT_EQ(connections_.num, 1u);
  EXPECT_EQ(C(0).surface[0], 0);
  EXPECT_EQ(C(0).curve[0], 0);
  EXPECT_EQ(C(0).surface[1], 1);
  EXPECT_EQ(C(0).curve[1], 2);
}

TEST_F(DetectTest, OverlapsSplitInTheMiddleCoveredOnesDropAndMeetingEndsShareTheirPoint) {
  Face(Rect(0, 0, 1, 1));
  Face(Rect(1.006, 0, 1.6, 0.6));      // along y 0 .. 0.6 of the curve's right side
  Face(Rect(0.4, 0.4, 0.994, 1.3));    // along y 0.4 .. 1
  Face(Rect(0.7, 0.1, 0.994, 0.3));    // along y 0.1 .. 0.3: covered by the first
  ASSERT_EQ(Detect(kDistance), 1);
  ASSERT_EQ(connections_.num, 2u);
  EXPECT_EQ(C(0).instance[1], 101);
  EXPECT_EQ(C(1).instance[1], 102);
  EXPECT_NEAR(C(0).range1[0], 1.5, 1e-9);  // against side 0: decreasing from the middle
  EXPECT_NEAR(C(0).range1[1], 1.0, 1e-9);
  EXPECT_NEAR(C(1).range1[0], 1.5, 1e-9);
  EXPECT_NEAR(C(1).range1[1], 2.0, 1e-9);
  EXPECT_EQ(std::memcmp(Connection(0).start, Connection(1).start, sizeof(double) * 3), 0);
}

TEST_F(DetectTest, StretchesShorterThanTheSpanOnEitherSideAreDropped) {
  // The side of face a along x = 1 and the one of face b along x = 1.001
  // overlap over `overlap` in y; a cut side spans ten times the parameter.
  struct Case {
    int a_parts, b_parts;
    double overlap;
    std::uint32_t connections;
  };
  const Case cases[] = {
      {1, 1, 5e-6, 0},   // below the span on both sides
      {10, 1, 5e-6, 0},  // on side 1 only
      {1, 10, 5e-6, 0},  // on side 0 only
      {10, 1, 2e-5, 1},  // both at least the span
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a_parts << " " << k.b_parts << " " << k.overlap);
    CloseAll();
    Face(Split(Rect(0, 0, 1, 1), 1, k.a_parts), 4 * (3 + k.a_parts));
    Face(Split(Rect(1.001, 1 - k.overlap, 1.8, 1.9), 3, k.b_parts), 4 * (3 + k.b_parts));
    ASSERT_EQ(Detect(kDistance), 1);
    EXPECT_EQ(connections_.num, k.connections);
  }
}

TEST_F(DetectTest, AtAnotherFacesCornerTheStraightSideWalksOutWithinTheDistance) {
  // Face b's left side runs on straight past face a's corner (1, 1); its
  // points above y = 1 are at `ys`.
  struct Case {
    double top;
    std::vector<double> ys;
    double end;  // b's range end there, as y
  };
  const Case cases[] = {
      {1.004, {1.002}, 1.004},        // over 1.002 up to its own corner
      {1.05, {1.005, 1.02}, 1.005},   // 1.02 lies beyond the merge distance
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.top);
    CloseAll();
    Face(Rect(0, 0, 1, 1));
    const std::uint32_t b = Open({FaceCurves{{Rect(1.001, 0.2, 1.8, k.top)}}});
    const auto t_at = [&](double y) { return 3 + (k.top - y) / (k.top - 0.2); };
    std::vector<double> ts = Steps(0, 3, 12);
    for (auto y = k.ys.rbegin(); y != k.ys.rend(); ++y) ts.push_back(t_at(*y));
    for (double t : {3.25, 3.5, 3.75, 4.0}) ts.push_back(t);
    Sample(b, 0, {ts});
    ASSERT_EQ(Detect(kDistance), 1);
    ASSERT_EQ(connections_.num, 1u);
    EXPECT_NEAR(C(0).range2[0], t_at(k.end), 1e-12);
    EXPECT_NEAR(C(0).range1[0], 2.0, 1e-9);  // the corner side stays at its corner
  }
}

TEST_F(DetectTest, AWalkingEndStopsAtTheNeighbouringConnection) {
  // Face c lies beside face b's left side from y = 1.005 up, within the
  // merge distance of face a's corner (1, 1): b's end of the connection with
  // a may walk up towards the corner but not into c's stretch.
  Face(Rect(0, 0, 1, 1));
  const std::uint32_t b = Open({FaceCurves{{Rect(1.001, 0.2, 1.8, 1.2)}}});
  std::vector<double> ts = Steps(0, 3, 12);
  for (double y : {1.1, 1.008, 1.006, 1.004, 1.002, 1.0, 0.95}) ts.push_back(3 + (1.2 - y));
  for (double t : {3.5, 3.75, 4.0}) ts.push_back(t);
  Sample(b, 0, {ts});
  Face(Rect(1.0015, 1.005, 1.5, 1.5));
  ASSERT_EQ(Detect(kDistance), 1);
  ASSERT_EQ(connections_.num, 2u);
  // b's end would walk on to y = 1.008 but stops where c's stretch ends.
  EXPECT_EQ(C(0).instance[1], 101);
  EXPECT_EQ(C(1).instance[0], 101);
  EXPECT_NEAR(C(1).range1[1], 3.195, 1e-9);
  EXPECT_EQ(C(0).range2[0], C(1).range1[1]);
}

TEST_F(DetectTest, DisplacedFacesTakePartOnlyInThePolylineVariant) {
  Face(Rect(0, 0, 1, 1));
  const std::uint32_t b = Face(Rect(1.001, 0.2, 2, 1.2));
  std::int32_t displaced[1] = {1};
  contexts_[b].displaced_faces = displaced;
  ASSERT_EQ(Detect(kDistance), 1);
  EXPECT_EQ(connections_.num, 0u);
  ASSERT_EQ(Detect(kDistance, true), 1);
  contexts_[b].displaced_faces = nullptr;
  ASSERT_EQ(connections_.num, 1u);
  EXPECT_EQ(C(0).curve[1], 0);  // the polyline index
  EXPECT_NEAR(C(0).range2[0], 3.2, 1e-9);
  // End points interpolated along side 0's polyline.
  EXPECT_NEAR(Connection(0).end[1], 0.2, 1e-12);
}

TEST_F(DetectTest, NothingToDetectSucceedsEmpty) {
  Open({FaceCurves{{Rect(0, 0, 1, 1)}}});
  ASSERT_EQ(Detect(kDistance), 1);
  EXPECT_EQ(connections_.num, 0u);
  ASSERT_EQ(Detect(kDistance, true), 1);
  EXPECT_EQ(connections_.num, 0u);
}

TEST_F(DetectTest, BicubicFacesSharingAnEdgeConnectOverAllOfIt) {
  const std::uint32_t a = Open({FaceCurves{{Rect(0, 0, 0.5, 1)}}}, true);
  const std::uint32_t b = Open({FaceCurves{{Rect(0.5, 0, 1, 1)}}}, true);
  Sample(a, 0, {Steps(0, 4, 32)});
  Sample(b, 0, {Steps(0, 4, 20)});
  ASSERT_EQ(Detect(kDistance), 1);
  ASSERT_EQ(connections_.num, 1u);
  EXPECT_NEAR(C(0).range1[0], 2.0, 1e-9);
  EXPECT_NEAR(C(0).range1[1], 1.0, 1e-9);
  EXPECT_NEAR(C(0).range2[0], 3.0, 1e-9);
  EXPECT_NEAR(C(0).range2[1], 4.0, 1e-9);
}

TEST(AdjacencyRecords, TreeSlotsAndPolylineParameters) {
  EXPECT_EQ(gapad_tree_slots(2), 1u);
  EXPECT_EQ(gapad_tree_slots(3), 3u);
  EXPECT_EQ(gapad_tree_slots(10), 31u);
  ApproxPoint p[4] = {};
  const double ts[4] = {0, 1, 2, 4};
  for (int i = 0; i < 4; ++i) p[i].t = ts[i];
  EXPECT_DOUBLE_EQ(gapad_polyline_parameter(p, 4, 2.25, 0), 2.5);
  EXPECT_DOUBLE_EQ(gapad_polyline_parameter(p, 4, 3.0, 1), 4.0);
  EXPECT_DOUBLE_EQ(gapad_polyline_parameter(p, 4, 0.0, 1), 0.0);
}

TEST_F(DetectTest, MarkingFlagsDelaunayCurvesAndRejectsConnectionsOutsideTheObject) {
  FaceCurves delaunay{{Rect(0, 0, 1, 1)}};
  delaunay.style = APPROX_STYLE_DELAUNAY;
  Open({delaunay, delaunay});
  Open({FaceCurves{{Rect(1, 0, 2, 1)}}});
  const auto n = static_cast<std::uint32_t>(contexts_.size());
  FaceConnection c{{100, 101}, {1, 0}, {1, 0}, {0, 1}, {0, 1}};
  EXPECT_EQ(gapad_mark_connection(n, contexts_.data(), &c), 1);
  EXPECT_EQ(contexts_[0].curve_merge_flags[1], 1);
  EXPECT_EQ(contexts_[0].curve_merge_flags[0], 0);
  EXPECT_EQ(contexts_[1].curve_merge_flags[0], 0);  // grid style

  struct Case {
    FaceConnection connection;
    const char* what;
  };
  const Case bad[] = {
      {{{100, 999}, {0, 0}, {0, 0}, {0, 1}, {0, 1}}, "instance not in the group"},
      {{{100, 101}, {7, 0}, {0, 0}, {0, 1}, {0, 1}}, "face beyond the object's faces"},
      {{{100, 101}, {0, 0}, {1, 0}, {0, 1}, {0, 1}}, "curve of another face"},
      {{{100, 101}, {-1, 0}, {0, 0}, {0, 1}, {0, 1}}, "negative face"},
  };
  for (const Case& k : bad) {
    contexts_[0].curve_merge_flags[0] = 0;
    EXPECT_EQ(gapad_mark_connection(n, contexts_.data(), &k.connection), 0) << k.what;
  }
  EXPECT_EQ(gapad_find_context(n, contexts_.data(), 101), 1u);
  EXPECT_EQ(gapad_find_context(n, contexts_.data(), 5), ~std::uint32_t{0});
}

}  // namespace
