/*
 * Lofts a surface through a row of section curves and checks the result against an independent
 * evaluator. Tests fill sections_, call Loft or the library directly, then recompute the section
 * parameters from the sections as the loft left them, since it may change them in place.
 * ExpectThroughSections compares surface and sections at those parameters. The remaining tests
 * cover warnings, refused input, re-knotting, alignment sampling and the release of memory after a
 * failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "geomo/geomo.h"
#include "geomo/geomoint.h"
#include "runtime/mem.h"

namespace {

using testcurve::Make;
using Knots = std::vector<double>;

class GeomoULoftTest : public RuntimeFixture {
 protected:
  // Also called inside tests that loop over cases. It releases arrays but leaves the records in
  // sections_, so those tests clear the vector and reset surface_ before adding new sections.
  void TearDown() override {
    for (auto& c : sections_) geomo_free_curve_arrays(&c);
    geomo_free_curve_arrays(&tangents_[0]);
    geomo_free_curve_arrays(&tangents_[1]);
    geomo_free_surface_arrays(&surface_);
  }

  // A cubic section at height z, its shape varying with z.
  void AddSection(double z, double wiggle = 0.0) {
    // Six points of degree 3 need 6 + 3 + 1 = 10 knots. The wiggle moves points 1, 2 and 4 but
    // leaves both end points alone, so sections with different wiggles are not mere translates.
    const Knots k = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
    sections_.push_back(Make(k, {{0, 0, z, 1}, {1, 1 + wiggle, z, 1}, {2, -1, z + wiggle, 1}, {3, 1, z, 1},
                                 {4, wiggle, z, 1}, {5, 0, z, 1}}, 3));
  }

  // Both tangent records are initialised anew on each call, so a tangent stored in tangents_
  // beforehand would be lost; tests that supply one call zt_geomo_u_loft themselves.
  int Loft(int close = 0, double tolerance = 1e-6, int autoalign = 0, bool with_tangents = false) {
    zt_geomo_init_tangent(&tangents_[0]);
    zt_geomo_init_tangent(&tangents_[1]);
    return zt_geomo_u_loft(sections_.data(), static_cast<int>(sections_.size()), &surface_, with_tangents ? 1 : 0, 0,
                           with_tangents ? tangents_ : nullptr, close, tolerance, autoalign);
  }

  // Averaged chord-length parameters over the returned sections (homogeneous
  // points, w counted when rational), the first repeated when closed.
  std::vector<double> Parameters(bool closed) const {
    std::vector<const GeomoCurve*> pts;
    for (const auto& s : sections_) pts.push_back(&s);
    if (closed) pts.push_back(&sections_[0]);
    const int n = static_cast<int>(pts.size());
    std::vector<double> t(n, 0.0);
    int rows = 0;
    // Each control point index forms one polyline across the sections, so they must all have as
    // many points as the first. For heights 0, 1 and 3 the first point travels 1 and then 2,
    // contributing 1/3 to t[1].
    for (int j = 0; j < geomo_num_ctls(pts[0]); ++j) {
      std::vector<double> cum(n, 0.0);
      for (int i = 1; i < n; ++i) {
        double d = 0;
        for (int c = 0; c < (pts[0]->rat ? 4 : 3); ++c) {
          auto hom = [&](const GeomoCurve* s) {
            const double w = s->rat ? geomo_coords(s, 3)[j] : 1.0;
            return c < 3 ? geomo_coords(s, c)[j] * w : w;
          };
          d += (hom(pts[i]) - hom(pts[i - 1])) * (hom(pts[i]) - hom(pts[i - 1]));
        }
        cum[i] = cum[i - 1] + std::sqrt(d);
      }
      // Points that coincide in all sections have no length to divide by; they are left out of
      // both the sum and the count used for the average.
      if (cum[n - 1] == 0.0) continue;
      ++rows;
      for (int i = 1; i < n - 1; ++i) t[i] += cum[i] / cum[n - 1];
    }
    for (int i = 1; i < n - 1; ++i) t[i] /= rows;
    // The end parameters are fixed at 0 and 1 and not averaged. When closed, the last entry
    // belongs to the repeated first section, so t is one longer than sections_.
    t[n - 1] = 1.0;
    return t;
  }

  // The surface passes through every returned section at its parameter.
  void ExpectThroughSections(bool closed, double range = 1.0) {
    const auto t = Parameters(closed);
    for (size_t k = 0; k < sections_.size(); ++k)
      for (int s = 0; s <= 20; ++s) {
        const double u = s / 20.0;
        const auto want = testcurve::At(sections_[k], u);
        // Both parameters are computed on [0, 1] and scaled by range to match the surface's own
        // knots.
        const auto got = testcurve::SurfaceAt(surface_, u * range, t[k] * range);
        EXPECT_LT(oracle::distance(want, got), 1e-9) << "section " << k << " u " << u;
      }
  }

  std::vector<GeomoCurve> sections_;
  GeomoCurve tangents_[2] = {};
  GeomoSurface surface_ = {};
};

TEST_F(GeomoULoftTest, TwoSectionsGiveARuledSurface) {
  AddSection(0);
  AddSection(1, 0.5);
  ASSERT_EQ(Loft(), 1);
  // Two sections without tangents leave nothing to bend the surface, so it is linear across them
  // with one control point per section.
  EXPECT_EQ(geomo_v_curve(&surface_, 0)->degree, 1);
  EXPECT_EQ(geomo_num_ctls(geomo_v_curve(&surface_, 0)), 2);
  EXPECT_EQ(surface_.u_basis.degree, 3);
  ExpectThroughSections(false);
}

TEST_F(GeomoULoftTest, ThreeOpenSectionsGiveACubicWithEstimatedEnds) {
  AddSection(0);
  AddSection(1, 0.5);
  AddSection(3, -0.2);
  ASSERT_EQ(Loft(), 1);
  const GeomoCurve* v = geomo_v_curve(&surface_, 0);
  EXPECT_EQ(v->degree, 3);
  // Three sections plus one extra point for each estimated end tangent make 5 points, hence 5 + 3
  // + 1 = 9 knots with the middle section's parameter as the one interior knot.
  EXPECT_EQ(geomo_num_ctls(v), 5);
  const auto t = Parameters(false);
  const Knots want = {0, 0, 0, 0, t[1], 1, 1, 1, 1};
  ASSERT_EQ(geomo_num_knots(v), 9);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(geomo_knots(v)[i], want[i], 1e-12);
  ExpectThroughSections(false);
}

TEST_F(GeomoULoftTest, ClosedTensionAndTangentFormsPassThroughSections) {
  for (int form = 0; form < 3; ++form) {
    // The previous form's arrays are released before the records are reset; on the first pass they
    // are still empty.
    TearDown();
    sections_.clear();
    surface_ = {};
    AddSection(0);
    AddSection(1, 0.5);
    AddSection(2.5, -0.2);
    AddSection(4, 0.3);
    bool closed = form == 0;
    // Tension is set on the two interior sections. It may change the shape between sections, but
    // the surface must still meet each of them.
    if (form == 1) sections_[1].tension = 2.0, sections_[2].tension = 0.5;
    if (form == 2) {
      ASSERT_EQ(Loft(0, 1e-6, 0, false), 1);  // estimated end tangents
    } else {
      ASSERT_EQ(Loft(closed ? 1 : 0), 1) << form;
    }
    ExpectThroughSections(closed);
  }
}

TEST_F(GeomoULoftTest, GivenEndTangentsArePassedThrough) {
  AddSection(0);
  AddSection(2, 0.5);
  zt_geomo_init_tangent(&tangents_[0]);
  zt_geomo_init_tangent(&tangents_[1]);
  // A first tangent straight up at every point of the first section.
  tangents_[0] = Make({0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1}, std::vector<oracle::Point>(6, {0, 0, 3, 0}), 3);
  // The records hold vectors and not positions, so their weights are 0.
  for (int i = 0; i < 6; ++i) geomo_coords(&tangents_[0], 3)[i] = 0.0;
  // Called directly because Loft would reinitialise the tangent just built. The second record
  // stays in its initial state, so only the start has a given direction.
  const int ok = zt_geomo_u_loft(sections_.data(), 2, &surface_, 1, 0, tangents_, 0, 1e-6, 0);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(geomo_v_curve(&surface_, 0)->degree, 3);
  ExpectThroughSections(false, 1.0);
  // The derivative across the sections at the first one is the given tangent.
  const double h = 1e-6;
  const auto a = testcurve::SurfaceAt(surface_, 0.5, 0.0);
  const auto b = testcurve::SurfaceAt(surface_, 0.5, h);
  // A forward difference approximates the derivative. The sections are 2 to 2.5 apart in height,
  // so a plain linear loft would give a slope below 3 and fail here.
  EXPECT_NEAR((b[2] - a[2]) / h, 3.0, 1e-4);
  EXPECT_NEAR((b[0] - a[0]) / h, 0.0, 1e-4);
}

TEST_F(GeomoULoftTest, RationalSectionsStayOnTheirCircles) {
  const double r2 = std::sqrt(0.5);
  for (double radius : {1.0, 2.0, 1.5})
    sections_.push_back(Make({0, 0, 0, 1, 1, 1}, {{radius, 0, radius, 1}, {radius, radius, radius, r2},
                                                 {0, radius, radius, 1}}, 2, true));
  ASSERT_EQ(Loft(), 1);
  EXPECT_EQ(surface_.rat, 1);
  const auto t = Parameters(false);
  const double radii[3] = {1.0, 2.0, 1.5};
  for (int k = 0; k < 3; ++k)
    for (int s = 0; s <= 10; ++s) {
      // Circles are expected at the section parameters only, not between them. Coordinates scale
      // with the radius, so the steps 1 to 2 and 2 to 1.5 put the middle section at 1 / 1.5 = 2/3.
      const auto p = testcurve::SurfaceAt(surface_, s / 10.0, t[k]);
      EXPECT_NEAR(std::hypot(p[0], p[1]), radii[k], 1e-9);
      EXPECT_NEAR(p[2], radii[k], 1e-9);
    }
}

TEST_F(GeomoULoftTest, SectionChecksAndWarnings) {
  struct Case {
    const char* name;
    int sections;
    double tensions[3];
    int close;
    bool tangents;
    int level, number, result;
  };
  // The level 4 cases are warnings and the loft still succeeds; the empty list is reported at
  // level 2 and fails.
  const Case cases[] = {
      {"close with tangents", 3, {0, 0, 0}, 1, true, 4, 8, 1},
      {"tension on two sections", 2, {0, 1, 0}, 0, false, 4, 9, 1},
      {"negative tension", 3, {0, -1, 0}, 0, false, 4, 10, 1},
      {"no section", 0, {0, 0, 0}, 0, false, 2, 6, 0},
  };
  for (const auto& c : cases) {
    TearDown();
    sections_.clear();
    surface_ = {};
    for (int i = 0; i < c.sections; ++i) {
      AddSection(i, 0.3 * i);
      sections_.back().tension = c.tensions[i];
    }
    MessageCapture capture;
    zt_geomo_init_tangent(&tangents_[0]);
    zt_geomo_init_tangent(&tangents_[1]);
    // Reusing the first section's knots and degree makes the tangent match it point for point.
    // This has to follow the initialisation above, which would otherwise discard it.
    if (c.tangents) tangents_[0] = Make(testcurve::Knots(sections_[0]), std::vector<oracle::Point>(6, {0, 0, 1, 0}), 3);
    const int ok = zt_geomo_u_loft(sections_.data(), c.sections, &surface_, c.tangents ? 1 : 0, 0,
                                   c.tangents ? tangents_ : nullptr, c.close, 1e-6, 0);
    EXPECT_EQ(ok, c.result) << c.name;
    EXPECT_TRUE(capture.has(c.level, msg_number(c.level, MOD_GEOMO, c.number))) << c.name;
  }
}

TEST_F(GeomoULoftTest, DuplicateSectionIsRemoved) {
  AddSection(0);
  AddSection(1, 0.5);
  AddSection(1, 0.5);
  MessageCapture capture;
  ASSERT_EQ(Loft(), 1);
  EXPECT_TRUE(capture.has(4, msg_number(4, MOD_GEOMO, 12)));
  // With the repeated section gone two remain, so the loft falls back to the linear form.
  EXPECT_EQ(geomo_v_curve(&surface_, 0)->degree, 1);
}

TEST_F(GeomoULoftTest, BadKnotVectorIsRepairedAndBezierRefused) {
  // The interior knot lies 1e-9 from the start, well inside the 1e-7 parameter tolerance, so it
  // nearly adds a fifth knot to the end run of four.
  const Knots bad = {0, 0, 0, 0, 1e-9, 1, 1, 1, 1};
  for (double z : {0.0, 1.0, 2.0})
    sections_.push_back(Make(bad, {{0, 0, z, 1}, {1, 1, z, 1}, {2, -1, z, 1}, {3, 1, z, 1}, {4, 0, z, 1}}, 3));
  {
    MessageCapture capture;
    EXPECT_EQ(Loft(), 1);
    // Despite its level 2 this message goes with a successful loft; the Bezier section below is
    // reported at the same level and refused.
    EXPECT_TRUE(capture.has(2, msg_number(2, MOD_GEOMO, 9)));
  }
  TearDown();
  sections_.clear();
  surface_ = {};
  AddSection(0);
  AddSection(1);
  sections_[1].basis.type = ztBASIS_BEZIER;
  MessageCapture capture;
  EXPECT_EQ(Loft(), 0);
  EXPECT_TRUE(capture.has(2, msg_number(2, MOD_GEOMO, 7)));
  EXPECT_EQ(geomo_count(surface_.v_curves), 0);
}

// Sections whose middle weight is 0 give a loft without positive weights:
// it is rebuilt from plain sections, and the loft's tangent records stay.
TEST_F(GeomoULoftTest, ZeroWeightsRetryWithPlainSections) {
  for (double z : {0.0, 1.0, 2.0})
    sections_.push_back(Make({0, 0, 0, 1, 1, 1}, {{0, 0, z, 1}, {1, 1, z, 0}, {2, 0, z, 1}}, 2, true));
  ASSERT_EQ(Loft(0, 1e-3), 1);
  EXPECT_EQ(surface_.rat, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(sections_[k].rat, 0);
  // The rebuilt sections lie on the old ones: the segment from (0,0) to (2,0).
  const auto t = Parameters(false);
  // A weight of 0 cancels the middle point in homogeneous form, so the old sections blend (0,0)
  // and (2,0) alone and y stays 0.
  for (int k = 0; k < 3; ++k)
    for (int s = 0; s <= 10; ++s) {
      const auto p = testcurve::SurfaceAt(surface_, s / 10.0, t[k]);
      EXPECT_NEAR(p[1], 0.0, 1e-6);
      EXPECT_NEAR(p[2], k, 1e-6);
    }
}

// Re-knotting as piecewise Bezier keeps a rational section's shape in either
// form, and a section of one repeated point gets equally spaced breakpoints.
TEST_F(GeomoULoftTest, ReKnottingKeepsRationalShapes) {
  const double r2 = std::sqrt(0.5);
  for (bool homogeneous : {false, true}) {
    // A half circle of two quarter arcs, the second over a longer range.
    GeomoCurve c = Make({0, 0, 0, 0.3, 0.3, 1, 1, 1},
                        {{1, 0, 0, 1}, {1, 1, 0, r2}, {0, 1, 0, 1}, {-1, 1, 0, r2}, {-1, 0, 0, 1}}, 2, true);
    // The rat flag is the same in both forms, so the routine receives points already multiplied by
    // their weights in one pass and Cartesian ones in the other.
    if (homogeneous) geomo_weights_multiply(&c, 1);
    geomo_to_piecewise_bezier(&c, 1, 0);
    if (homogeneous) geomo_weights_divide(&c, 1);
    for (int s = 0; s <= 20; ++s) {
      const auto p = testcurve::At(c, s / 20.0);
      // The radius is compared rather than the points, because new breakpoints may move the
      // parameter along the arc.
      EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12) << homogeneous;
    }
    geomo_free_curve_arrays(&c);
  }
  GeomoCurve point = Make({0, 0, 0, 0.5, 1, 1, 1}, std::vector<oracle::Point>(4, {1, 2, 3, 1}), 2);
  geomo_to_piecewise_bezier(&point, 1, 0);
  // Piecewise Bezier form repeats an interior knot as often as the degree, so the single 0.5
  // appears twice. The chords are all zero and cannot place it; equal spacing does.
  EXPECT_EQ(testcurve::Knots(point), (Knots{0, 0, 0, 0.5, 0.5, 1, 1, 1}));
  geomo_free_curve_arrays(&point);
}

// A section without knots cannot be lined up with the others.
TEST_F(GeomoULoftTest, SectionWithoutKnotsIsRefused) {
  AddSection(0);
  AddSection(1);
  geomo_set_count(&sections_[1].parm, 0);
  MessageCapture capture;
  EXPECT_EQ(Loft(), 0);
  EXPECT_TRUE(capture.contains("check failed"));
  EXPECT_EQ(geomo_count(surface_.v_curves), 0);
}

// Non-finite input is refused before it reaches the solvers.
TEST_F(GeomoULoftTest, NonFiniteSectionIsRefused) {
  AddSection(0);
  AddSection(1);
  AddSection(2);
  // One NaN ordinate in the middle section is enough; all other values stay finite.
  geomo_coords(&sections_[1], 1)[2] = std::nan("");
  MessageCapture capture;
  EXPECT_EQ(Loft(), 0);
  EXPECT_TRUE(capture.contains("isfinite"));
  EXPECT_EQ(geomo_count(surface_.v_curves), 0);
}

// A zero tolerance with auto-alignment samples a bounded number of points.
TEST_F(GeomoULoftTest, ZeroToleranceWithAutoAlignment) {
  // The count is the reciprocal of the tolerance, 1 / 0.25 = 4, kept between 1 and 2^20.
  EXPECT_EQ(geomo_alignment_samples(0.0), 1 << 20);
  EXPECT_EQ(geomo_alignment_samples(5.0), 1);
  EXPECT_EQ(geomo_alignment_samples(0.25), 4);
  AddSection(0);
  AddSection(1, 0.5);
  AddSection(2, 0.1);
  EXPECT_EQ(Loft(0, 0.02, 1), 1);
  EXPECT_GT(geomo_count(surface_.v_curves), 0);
}

// Coincident sections make the interpolation singular: the loft reports the
// failed check and gives back every block it took.
TEST_F(GeomoULoftTest, SingularSystemFailsCleanly) {
  const int n = 200;  // arrays of heap size
  Knots k(n + 4);
  // The first four values clamp to 0 and the last four reach 1, since (200 - 3) / 197 = 1, giving
  // a clamped cubic knot vector.
  for (int i = 0; i < n + 4; ++i) k[i] = std::clamp((i - 3.0) / (n - 3), 0.0, 1.0);
  for (double z : {0.0, 0.0, 1.0}) {
    std::vector<oracle::Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({static_cast<double>(i), std::sin(i * 0.1), z, 1});
    sections_.push_back(Make(k, pts, 3));
  }
  ModuleScope scope(MOD_GEOMO);
  MessageCapture capture;
  MemStats before, after;
  mem_stats_snapshot(&before);
  // Calls the inner routine because zt_geomo_u_loft would drop the duplicate first. Two sections
  // at zero distance share a parameter and so give two equal equations.
  const int ok = geomo_loft_sections(sections_.data(), 3, 3, &surface_, 0, 0, 0, nullptr, 0, 1e-6, 1e-7);
  mem_stats_snapshot(&after);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(capture.contains("check failed"));
  // An unchanged block count for the module shows that the failure path released its working
  // arrays as well.
  EXPECT_EQ(after.count[MOD_GEOMO], before.count[MOD_GEOMO]);
  EXPECT_EQ(geomo_count(surface_.v_curves), 0);
}

}  // namespace
