#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "geomo/geomoint.h"

namespace {

using testcurve::Make;
using Knots = std::vector<double>;

class GeomoInterpRecordsTest : public RuntimeFixture {
 protected:
  void TearDown() override {
    for (auto& c : curves_) geomo_free_curve_arrays(&c);
    geomo_free_surface_arrays(&surface_);
  }
  // Sections of one point each at x = xs.
  void PointSections(const std::vector<double>& xs) {
    for (double x : xs) curves_.push_back(Make({0, 0, 1, 1}, {{x, 0, 0, 1}, {x, 0, 0, 1}}, 1));
  }
  std::vector<GeomoCurve> curves_;
  GeomoSurface surface_ = {};
};

TEST_F(GeomoInterpRecordsTest, ChordLengthParameters) {
  PointSections({0, 1, 3});
  GeomoCurve* p[3] = {&curves_[0], &curves_[1], &curves_[2]};
  double t[3];
  geomo_chord_length_params(p, 3, 0, t);
  EXPECT_DOUBLE_EQ(t[0], 0.0);
  EXPECT_DOUBLE_EQ(t[1], 1.0 / 3);
  EXPECT_DOUBLE_EQ(t[2], 1.0);
  // Along one curve: its own control polygon.
  GeomoCurve line = Make({0, 0, 0, 1, 1, 1}, {{0, 0, 0, 1}, {0, 3, 0, 1}, {4, 3, 0, 1}}, 2);
  GeomoCurve* one[1] = {&line};
  geomo_chord_length_params(one, 1, 1, t);
  EXPECT_DOUBLE_EQ(t[1], 3.0 / 7);
  geomo_free_curve_arrays(&line);
}

TEST_F(GeomoInterpRecordsTest, CurveThroughPoints) {
  GeomoCurve pts = Make({0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, 2, 1, 1}, {4, 0, 0, 1}}, 3);
  GeomoCurve out{}, tangents{};
  geomo_init_curve(&out);
  zt_geomo_init_tangent(&tangents);
  ASSERT_EQ(geomo_interpolate_points(&pts, 3, 3, &out, &tangents), 1);
  EXPECT_EQ(testcurve::Knots(out), (Knots{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(testcurve::Knots(tangents), testcurve::Knots(out));
  EXPECT_EQ(geomo_coords(&tangents, GeomoCurve::W)[0], 0.0);
  GeomoCurve* one[1] = {&pts};
  double t[4];
  geomo_chord_length_params(one, 1, 1, t);
  for (int i = 0; i < 4; ++i) {
    const auto at = testcurve::At(out, t[i]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(at[c], geomo_coords(&pts, c)[i], 1e-12);
  }
  for (auto* c : {&pts, &out, &tangents}) geomo_free_curve_arrays(c);
}

// The form chosen across the sections, told by the v curves' knots.
TEST_F(GeomoInterpRecordsTest, InterpolationChoice) {
  struct Case {
    const char* name;
    int sections, degree, closed, uv, tension;
    int knots;  // of the v curves
  };
  const Case cases[] = {
      {"one section: linear", 1, 3, 1, 0, 1, 4},
      {"two sections with a tension", 2, 3, 0, 1, 1, 8},
      {"open degree 1: global", 3, 1, 0, 0, 0, 5},
      {"closed: periodic", 3, 2, 1, 0, 0, 8},
  };
  for (const auto& c : cases) {
    TearDown();
    curves_.clear();
    surface_ = {};
    PointSections({0, 1, 3});
    curves_.resize(c.sections);
    if (c.tension) curves_[0].tension = 1.0;
    const int no_parms = c.closed || c.sections < 2 ? c.sections + 1 : c.sections;
    std::vector<GeomoCurve*> p;
    for (int i = 0; i < no_parms; ++i) p.push_back(&curves_[i % c.sections]);
    std::vector<double> t(no_parms);
    geomo_chord_length_params(p.data(), no_parms, 0, t.data());
    const int degree = c.sections == 1 ? 1 : c.degree;
    geomo_alloc_surface(curves_[0], 1, degree, 2, 3 * no_parms + 4, &surface_);
    // A single section has no closing or tension of its own (the loft's check clears them).
    const bool several = c.sections > 1;
    const int n = geomo_interpolation_knots(&surface_, t.data(), no_parms, degree, c.closed && several, c.uv,
                                            c.tension && several);
    geomo_set_count(&geomo_v_curve(&surface_, 0)->parm, n);
    ASSERT_EQ(geomo_interp_sections(curves_.data(), c.sections, &surface_, t.data(), static_cast<std::uint16_t>(degree),
                                    c.closed, c.uv, nullptr, nullptr),
              1)
        << c.name;
    EXPECT_EQ(geomo_num_knots(geomo_v_curve(&surface_, 1)), c.knots) << c.name;
    const GeomoCurve* v = geomo_v_curve(&surface_, 0);
    // Every form passes through the sections at their parameters (a
    // periodic curve starts later and meets its first ones a period on).
    for (int k = 0; k < c.sections; ++k) {
      const double u = t[k] < geomo_knots(v)[degree] ? t[k] + 1.0 : t[k];
      EXPECT_NEAR(testcurve::At(*v, u)[0], geomo_coords(&curves_[k], 0)[0], 1e-12) << c.name;
    }
  }
}

// Equally spaced copies of a curve along a line: every interior u knot goes.
TEST_F(GeomoInterpRecordsTest, SurfaceKnotRemovalAlongSections) {
  GeomoCurve templ = Make({0, 0, 1, 1}, {{0, 0, 0, 1}, {0, 0, 0, 1}}, 1);
  const int sections = 5;
  geomo_alloc_surface(templ, 1, 2, sections, 3, &surface_);
  for (int i = 0; i < sections; ++i) {
    GeomoCurve* v = geomo_v_curve(&surface_, i);
    const double y[3] = {0, 2, -1};
    for (int j = 0; j < 3; ++j) {
      geomo_coords(v, 0)[j] = i * 0.5;
      geomo_coords(v, 1)[j] = y[j];
      geomo_coords(v, 2)[j] = j;
    }
    geomo_set_num_ctls(v, 3);
  }
  const double u[7] = {0, 0, 0.25, 0.5, 0.75, 1, 1};
  std::copy(u, u + 7, geomo_doubles(surface_.u_parm));
  geomo_set_count(&surface_.u_parm, 7);
  geomo_surface_remove_u_knots(&surface_, 1e-9);
  EXPECT_EQ(geomo_count(surface_.v_curves), 2);
  EXPECT_EQ(geomo_count(surface_.u_parm), 4);
  EXPECT_NEAR(geomo_coords(geomo_v_curve(&surface_, 1), 0)[2], 2.0, 1e-12);
  geomo_free_curve_arrays(&templ);
}

TEST_F(GeomoInterpRecordsTest, PolylinesOfCurves) {
  // One span, straight: halved once, three points.
  GeomoCurve line = Make({0, 0, 1, 1}, {{0, 0, 0, 1}, {1e-3, 0, 0, 1}}, 1);
  GeomoCurve poly{};
  geomo_init_curve(&poly);
  geomo_curve_to_polyline(&line, &poly, 0.01, 1e-7);
  EXPECT_EQ(geomo_num_ctls(&poly), 3);
  EXPECT_EQ(testcurve::Knots(poly), (Knots{0, 0.5, 1}));
  geomo_free_curve_arrays(&poly);
  // A span below the minimum adds nothing; alone it gives one point twice.
  GeomoCurve tiny = Make({0, 0, 1e-9, 1e-9}, {{2, 0, 0, 1}, {3, 0, 0, 1}}, 1);
  geomo_init_curve(&poly);
  geomo_curve_to_polyline(&tiny, &poly, 0.01, 1e-7);
  EXPECT_EQ(geomo_num_ctls(&poly), 2);
  EXPECT_EQ(geomo_coords(&poly, 0)[0], geomo_coords(&poly, 0)[1]);
  geomo_free_curve_arrays(&poly);
  // A zero tolerance still ends (the halving depth is bounded).
  GeomoCurve arc = Make({0, 0, 0, 1, 1, 1}, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}}, 2);
  geomo_init_curve(&poly);
  geomo_curve_to_polyline(&arc, &poly, 0.0, 1e-7);
  EXPECT_LE(geomo_num_ctls(&poly), (1 << 16) + 1);
  for (auto* c : {&line, &tiny, &arc, &poly}) geomo_free_curve_arrays(c);
}

TEST_F(GeomoInterpRecordsTest, SeamMoveKeepsTheClosedCurve) {
  // A closed quadratic loop; its start moves to 0.3 of its range.
  const Knots k = {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1};
  const std::vector<oracle::Point> pts = {{1, 0, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}, {-1, -1, 0, 1},
                                          {1, -1, 0, 1}, {1, 0, 0, 1}};
  GeomoCurve c = Make(k, pts, 2);
  GeomoCurve orig = Make(k, pts, 2);
  geomo_move_seam(&c, 0.3, 1e-9);
  EXPECT_EQ(geomo_knots(&c)[0], 0.0);
  EXPECT_EQ(geomo_knots(&c)[geomo_num_knots(&c) - 1], 1.0);
  EXPECT_LT(oracle::distance(testcurve::At(c, 0.0), testcurve::At(orig, 0.3)), 1e-12);
  EXPECT_LT(oracle::distance(testcurve::At(c, 1.0), testcurve::At(orig, 0.3)), 1e-12);
  // Degenerate curves are neither closed-and-moved nor reversed by orientation.
  GeomoCurve point = Make({0, 0, 1, 1}, {{1, 1, 1, 1}, {1, 1, 1, 1}}, 1);
  EXPECT_EQ(geomo_curve_is_degenerate(&point), 1);
  for (auto* x : {&c, &orig, &point}) geomo_free_curve_arrays(x);
}

}  // namespace
