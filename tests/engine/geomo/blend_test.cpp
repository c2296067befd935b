/*
 * Checks the blend that fills a closed ring of boundary curves with one patch per curve, together
 * with its helpers for level limits, gap closing and curve orientation. Square or Polygon fills b_
 * through Put, then Build runs the blend into surfaces_, and the tests read the patches or the
 * captured messages. The boundary has to be filled before Build, which takes the patch count from
 * it. Tests that go through several boundaries call TearDown themselves and reset b_ between
 * passes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"

namespace {

using testcurve::Make;

class GeomoBlendTest : public RuntimeFixture {
 protected:
  // Walks the whole pools whether or not a slot was filled, which relies on b_ and surfaces_
  // starting out zeroed.
  void TearDown() override {
    for (int i = 0; i < kBlendMaxCurves; ++i) {
      geomo_free_curve_arrays(&b_.pool_curves[i]);
      geomo_free_curve_arrays(&b_.pool_tangents[i]);
    }
    for (auto& s : surfaces_) geomo_free_surface_arrays(&s);
  }

  // Boundary curve i: a cubic line from a to b with cross tangents `tan`.
  void Put(int i, const oracle::Point& a, const oracle::Point& b, const oracle::Point& tan) {
    std::vector<oracle::Point> pts;
    // With control points at thirds of the way the cubic is the straight line at constant speed:
    // from x = -1 to 1 they lie at -1, -1/3, 1/3 and 1.
    for (int k = 0; k < 4; ++k)
      pts.push_back({a[0] + (b[0] - a[0]) * k / 3, a[1] + (b[1] - a[1]) * k / 3, a[2] + (b[2] - a[2]) * k / 3, 1});
    b_.pool_curves[i] = Make({0, 0, 0, 0, 1, 1, 1, 1}, pts, 3);
    b_.pool_tangents[i] = Make({0, 0, 0, 0, 1, 1, 1, 1}, std::vector<oracle::Point>(4, tan), 3);
    b_.curves[i] = &b_.pool_curves[i];
    b_.tangents[i] = &b_.pool_tangents[i];
  }

  // The square [-1, 1]^2 counter-clockwise with inward cross tangents
  // lifted by `lift`, the corner of side 3 moved by `open`.
  void Square(double lift = 0.0, double open = 0.0) {
    const oracle::Point c[4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
    const oracle::Point in[4] = {{0, 1, lift, 0}, {-1, 0, lift, 0}, {0, -1, lift, 0}, {1, 0, lift, 0}};
    for (int i = 0; i < 4; ++i) Put(i, c[i], c[(i + 1) % 4], in[i]);
    // Only the end of side 3 moves while side 0 still starts at (-1, -1), so `open` is the width
    // of the gap.
    if (open != 0.0) Put(3, c[3], {-1 - open, -1, 0, 1}, in[3]);
    b_.count = 4;
    b_.weights = weights_;
  }

  // A regular n-gon of unit circumradius counter-clockwise, cross tangents
  // pointing inward and up by `lift`.
  void Polygon(int n, double lift) {
    for (int i = 0; i < n; ++i) {
      const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n, am = (a0 + a1) / 2;
      Put(i, {std::cos(a0), std::sin(a0), 0, 1}, {std::cos(a1), std::sin(a1), 0, 1},
          {-std::cos(am), -std::sin(am), lift, 0});
    }
    b_.count = n;
    b_.weights = weights_;
  }

  int Build(unsigned max_level, double tolerance = 1e-3) {
    for (int i = 0; i < b_.count; ++i) pointers_[i] = &surfaces_[i];
    return geomo_blend_build(&b_, tolerance, max_level, pointers_);
  }

  BlendBoundary b_ = {};
  double weights_[kBlendMaxCurves] = {};
  GeomoSurface surfaces_[kBlendMaxCurves] = {};
  GeomoSurface* pointers_[kBlendMaxCurves] = {};
};

TEST_F(GeomoBlendTest, ModAndGridCoordinates) {
  // The result is not negative even where the % operator's would be: -9 % 4 is -1 in C++, here it
  // is 3.
  EXPECT_EQ(geomo_mod(-1, 4), 3);
  EXPECT_EQ(geomo_mod(-9, 4), 3);
  EXPECT_EQ(geomo_mod(5, -4), 1);
  // Depth 3 face of patch 1: index 16 + child 1 of child 2 -> cell (2+1, 0+1).
  BlendFace f{};
  f.depth = 3;
  // A patch has 4^(3-1) = 16 faces at depth 3, so the 16 skips patch 0 and the 9 left over holds
  // the two child numbers.
  f.index = 16 + 2 * 4 + 1;
  int x, y;
  geomo_face_grid_coords(&f, &x, &y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 1);
  f.depth = 1;
  f.index = 2;
  geomo_face_grid_coords(&f, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(GeomoBlendTest, LevelLimit) {
  EXPECT_EQ(geomo_blend_level_limit(0, 4), 0);
  EXPECT_EQ(geomo_blend_level_limit(1, 4), 2);
  EXPECT_EQ(geomo_blend_level_limit(3, 10), 3);
  // The exact cap is not pinned, since the byte estimate below moves with the sizes of BlendFace
  // and BlendVertex.
  const int high = geomo_blend_level_limit(20, 10);
  EXPECT_LE(high, 14);
  EXPECT_GE(high, 2);
  // Two levels of records fit in 2^30 bytes.
  const double bytes = 10.0 * ((std::pow(4.0, high - 1) + std::pow(4.0, high)) * sizeof(BlendFace) +
                               (std::pow(2.0, high) + std::pow(2.0, high - 1) + std::pow(4.0, high - 1) +
                                std::pow(4.0, high) + 1) * sizeof(BlendVertex));
  EXPECT_LT(bytes, std::pow(2.0, 30));
  Square();
  ModuleScope scope(MOD_GEOMO);
  MessageCapture capture;
  // The limit depends on the number of patches, so the message is compared with the limit for the
  // square's 4, not for the 10 used above.
  ASSERT_EQ(Build(20, 0.05), 1);
  EXPECT_TRUE(capture.contains("Max subdivision level reduced to " + std::to_string(geomo_blend_level_limit(20, 4))));
  capture.clear();
  for (auto& s : surfaces_) geomo_free_surface_arrays(&s);
  EXPECT_EQ(Build(0), 0);
  EXPECT_TRUE(capture.has(2, msg_number(2, MOD_GEOMO, 10)));
}

TEST_F(GeomoBlendTest, CentreOfASquare) {
  for (double lift : {0.0, 1.0}) {
    Square(lift);
    BlendFace faces[4] = {};
    BlendVertex vertices[16] = {};
    int next = 0;
    geomo_blend_initial_faces(faces, vertices, &next, &b_, 1e-3);
    EXPECT_NEAR(vertices[0].position[0], 0.0, 1e-12);
    EXPECT_NEAR(vertices[0].position[1], 0.0, 1e-12);
    if (lift == 0.0) {
      EXPECT_NEAR(vertices[0].position[2], 0.0, 1e-12);
    } else {
      EXPECT_GT(vertices[0].position[2], 0.1);
    }
    EXPECT_EQ(vertices[0].valence, 4);
    // Neighbouring faces must refer to one shared vertex, corner 3 of one being corner 1 of the
    // next, not to two vertices at the same place.
    EXPECT_EQ(faces[1].vertices[3], faces[2].vertices[1]);
    // Put overwrites the pool slots without freeing them, so the curves of this pass are released
    // before the next one fills b_ again.
    TearDown();
    b_ = {};
  }
}

// A single level, asked for or not, still gives 4 x 4 cubic Bezier patches.
TEST_F(GeomoBlendTest, LowestLevelsGiveBezierPatches) {
  for (unsigned level : {1u, 2u}) {
    Square(0.5);
    ASSERT_EQ(Build(level, 1e-6), 1);
    for (int k = 0; k < 4; ++k) {
      // Level 1 is raised to 2, and level 2 gives 2^(2-1) + 2 = 4 entries in a direction, so both
      // passes expect the same shape.
      ASSERT_EQ(geomo_count(surfaces_[k].v_curves), 4);
      const GeomoCurve* v = geomo_v_curve(&surfaces_[k], 0);
      ASSERT_EQ(geomo_num_ctls(v), 4);
      const std::vector<double> bezier = {0, 0, 0, 0, 1, 1, 1, 1};
      EXPECT_EQ(testcurve::Knots(*v), bezier);
      const std::vector<double> u(geomo_doubles(surfaces_[k].u_parm),
                                  geomo_doubles(surfaces_[k].u_parm) + geomo_count(surfaces_[k].u_parm));
      EXPECT_EQ(u, bezier);
    }
    TearDown();
    b_ = {};
    for (auto& s : surfaces_) s = {};
  }
}

// Polygons of straight lines, zero weights: patches that meet along their
// shared edges and at the centre, with their outer boundaries on the lines
// (a triangle's centre has valence 3, a square's 4, a pentagon's 5).
TEST_F(GeomoBlendTest, PatchesFitTogether) {
  struct Case {
    int sides;
    unsigned level;
  };
  for (const Case c : {Case{4, 3}, Case{4, 4}, Case{3, 3}, Case{5, 3}}) {
    const unsigned level = c.level;
    if (c.sides == 4) {
      Square(0.5);
    } else {
      Polygon(c.sides, 0.5);
    }
    ASSERT_EQ(Build(level, 1e-6), 1);
    const int n = geomo_count(surfaces_[0].v_curves) - 1;
    // n is the last index, not the count: level 3 gives 4 + 1 = 5, hence six curves, and level 4
    // gives 9.
    ASSERT_EQ(n, (1 << (level - 1)) + 1);
    const int sides = c.sides;
    for (int k = 0; k < sides; ++k) {
      const GeomoSurface& s = surfaces_[k];
      const GeomoSurface& p = surfaces_[(k + sides - 1) % sides];
      for (int e = 0; e <= n; ++e) {
        // The two patches run along their common edge in opposite index directions: (e, n) here
        // meets (0, n - e) in the previous patch. For e = 0 both are entry (0, n), the centre.
        const auto a = testcurve::SurfacePoint(s, e, n);
        const auto b = testcurve::SurfacePoint(p, 0, n - e);
        EXPECT_LT(oracle::distance(a, b), 1e-9) << "level " << level << " patch " << k << " entry " << e;
      }
      EXPECT_LT(oracle::distance(testcurve::SurfacePoint(s, 0, n), testcurve::SurfacePoint(surfaces_[0], 0, n)),
                1e-12);
      // The far boundary of the patch lies in the boundary's plane (on the
      // square's sides for the square).
      for (int e = 0; e <= n; ++e) {
        const auto q = testcurve::SurfacePoint(s, n, e);
        EXPECT_NEAR(q[2], 0.0, 1e-9);
        if (sides == 4) {
          EXPECT_NEAR(std::fmax(std::fabs(q[0]), std::fabs(q[1])), 1.0, 1e-9) << "level " << level;
        }
      }
    }
    TearDown();
    b_ = {};
    for (auto& s : surfaces_) s = {};
  }
}

TEST_F(GeomoBlendTest, OpenCornerWarnsOnce) {
  Square(0.0, 0.01);
  ModuleScope scope(MOD_GEOMO);
  MessageCapture capture;
  ASSERT_EQ(Build(2, 1e-3), 1);
  int count = 0;
  for (const auto& m : capture.messages()) count += m.text.find("There are gaps between the boundary curves ") == 0;
  EXPECT_EQ(count, 1);
}

TEST_F(GeomoBlendTest, GapCurvesAreInsertedAndBounded) {
  // Three sides of a square and a far corner: the closing gap gets a cubic.
  const oracle::Point c[4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
  const oracle::Point in = {0, 0, 1, 0};
  b_.weights = weights_;
  // Nonzero weights beforehand make the 0 found in weights_[3] proof that the insertion wrote it.
  for (int i = 0; i < kBlendMaxCurves; ++i) weights_[i] = 1.0;
  b_.count = 3;
  Put(0, c[0], c[1], in);
  Put(1, c[1], c[2], in);
  Put(2, c[2], c[3], in);
  ModuleScope scope(MOD_GEOMO);
  int i = 0;
  // The loop does not advance i; the call itself moves it on to the next curve.
  for (int j = 0; j < 3; ++j) ASSERT_EQ(geomo_bndry_link_curve(&b_, &i), 1);
  EXPECT_EQ(b_.count, 4);
  EXPECT_EQ(weights_[3], 0.0);
  const GeomoCurve* gap = b_.curves[3];
  EXPECT_EQ(gap->degree, 3);
  EXPECT_EQ(geomo_num_ctls(gap), 4);
  EXPECT_EQ(geomo_coords(gap, 0)[0], -1.0);
  EXPECT_EQ(geomo_coords(gap, 1)[3], -1.0);
  // Ten curves that leave a gap cannot take a gap curve.
  MessageCapture capture;
  b_.count = kBlendMaxCurves;
  for (int k = 4; k < kBlendMaxCurves; ++k) Put(k, c[3], c[3], in);
  int last = kBlendMaxCurves - 1;
  // This curve ends at (6, 6, 6), away from the start of curve 0, so the link needs a gap curve
  // while the count is already at its maximum.
  Put(last, {5, 5, 5, 1}, {6, 6, 6, 1}, in);
  EXPECT_EQ(geomo_bndry_link_curve(&b_, &last), 0);
  EXPECT_TRUE(capture.contains("Too many curves when gaps are filled."));
}

TEST_F(GeomoBlendTest, FirstPairIsTurnedEndToStart) {
  Square();
  // Turned round, side 1 runs from (1, 1) to (1, -1). The orientation must bring its start back to
  // (1, -1), where side 0 ends; only the y check tells, since x is 1 at both ends.
  geomo_reverse_curve(b_.curves[1]);
  geomo_bndry_orient_first_pair(&b_, 0.25);
  EXPECT_EQ(geomo_coords(b_.curves[1], 0)[0], 1.0);
  EXPECT_EQ(geomo_coords(b_.curves[1], 1)[0], -1.0);
  double out[2];
  geomo_bndry_tangent_lengths(b_.curves, b_.tangents, 4, 0, 0.5, 2, 0.5, out);
  EXPECT_DOUBLE_EQ(out[0], 2.0);  // parallel cross tangents: the distance
  EXPECT_DOUBLE_EQ(out[1], 2.0);
}

}  // namespace
