/*
 * Checks how curves are turned into polylines by gapcu_approximate_curve, and how trim curves are
 * composed with a surface into space curves by gapcu_compose_trim_curve. TestCurve and TestSurface
 * own the control points and breakpoints and expose them through evaluation records that point
 * into that storage. CurveApproxTest::Run feeds such records to the approximation and leaves the
 * polyline in points_, which the tests read through At and Ts. ComposeTest builds on the same
 * fixture and compares composed curves with direct evaluation of the surface along the trim curve.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "scene/scngeom.h"

namespace {

// Base to which a message code is added: code 57 is expected as number 91057.
constexpr int kGapError = 91000;

// A Bezier-form curve with its own storage.
struct TestCurve {
  // One array per coordinate, with the weights last when the curve is rational. Neighbouring
  // segments share their end control point, so n segments of degree d need n * d + 1 values: two
  // cubic segments need 7. The record holds raw pointers into these vectors, so a copied TestCurve
  // would still refer to the arrays of its source.
  std::vector<std::vector<double>> coords;
  std::vector<double> params;
  std::vector<ApproxPoint> specials;
  CurveEvalRecord record{};

  TestCurve(int degree, std::vector<double> breakpoints, std::vector<std::vector<double>> arrays, bool rational)
      : coords(std::move(arrays)), params(std::move(breakpoints)) {
    record.degree = static_cast<std::uint16_t>(degree);
    record.dimension = static_cast<std::uint16_t>(coords.size());
    record.rational = rational ? 1 : 0;
    record.points = static_cast<std::uint32_t>(coords[0].size());
    record.params = params.data();
    record.count = static_cast<std::uint32_t>(params.size());
    for (std::size_t c = 0; c < coords.size(); ++c) record.coords[c] = coords[c].data();
  }
  void AddSpecial(double t) {
    ApproxPoint p{};
    p.t = t;
    specials.push_back(p);
    // push_back may move the array, so the record's pointer is set anew after every addition.
    record.specials = specials.data();
    record.special_count = static_cast<std::uint32_t>(specials.size());
  }
};

// A Bezier-form surface with its own storage (u fastest).
struct TestSurface {
  std::vector<std::vector<double>> coords;
  std::vector<double> u, v;
  SurfaceEvalRecord record{};

  // Lays an even grid of control points over the parameter range. With evenly spaced breakpoints
  // this makes x equal to u and y equal to v on the surface, so only z carries any shape. Both
  // degrees must be at least 1 and both directions need two breakpoints, or the divisions by
  // columns - 1 and rows - 1 would be by zero.
  TestSurface(int du, int dv, std::vector<double> us, std::vector<double> vs, unsigned seed) : u(us), v(vs) {
    const std::uint32_t columns = (u.size() - 1) * du + 1, rows = (v.size() - 1) * dv + 1;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    coords.assign(3, std::vector<double>(columns * rows));
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < columns; ++i) {
        const double s = u.front() + (u.back() - u.front()) * i / (columns - 1);
        const double t = v.front() + (v.back() - v.front()) * j / (rows - 1);
        coords[0][j * columns + i] = s;
        coords[1][j * columns + i] = t;
        // Seed 0 gives a flat surface. Any other seed gives heights within 0.3 of zero that repeat
        // from run to run for the same seed.
        coords[2][j * columns + i] = seed == 0 ? 0.0 : jitter(random);
      }
    }
    record.degree[0] = static_cast<std::uint16_t>(du);
    record.degree[1] = static_cast<std::uint16_t>(dv);
    for (int c = 0; c < 3; ++c) record.coords[c] = coords[c].data();
    record.dimension = 3;
    record.points = columns * rows;
    record.params[0] = u.data();
    record.params[1] = v.data();
    record.counts[0] = static_cast<std::uint32_t>(u.size());
    record.counts[1] = static_cast<std::uint32_t>(v.size());
  }
  void Eval(double s, double t, double out[3]) const {
    std::uint32_t seg[2] = {0, 0};
    const double uv[2] = {s, t};
    geoev_eval_surface(uv, out, record.coords, 0, record.degree, record.params, record.counts, seg);
  }
};

ApproxRecord Approx(int method, float c0, float c1 = 0, float c2 = 0) {
  ApproxRecord a{};
  a.method = method;
  a.constants[0] = c0;
  a.constants[1] = c1;
  a.constants[2] = c2;
  // No forced halving and at most 5 halvings per piece, that is 2^5 = 32 parts. Tests that need
  // other limits overwrite the fields after the call.
  a.min_subdiv = 0;
  a.max_subdiv = 5;
  return a;
}

std::vector<double> Ts(const VarArray& points) {
  std::vector<double> t;
  for (std::uint32_t i = 0; i < points.num; ++i) t.push_back(geozt_vararray_at<ApproxPoint>(&points, i)->t);
  return t;
}

// A cubic space curve over [0, 1] along x with a bulge in y.
TestCurve BulgingCubic(double bulge) {
  // The control points give x = 3t and y = 3 * bulge * t * (1 - t), so the curve rises to 0.75 *
  // bulge above its chord at t = 0.5.
  return TestCurve(3, {0, 1}, {{0, 1, 2, 3}, {0, bulge, bulge, 0}, {0, 0, 0, 0}}, false);
}

class CurveApproxTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
    gapzt_context()->job_count = 0;
    geozt_vararray_init(&points_, sizeof(ApproxPoint));
  }
  void TearDown() override {
    geozt_vararray_free(&points_);
    GapSceneFixture::TearDown();
  }

  // Approximates the curve over its whole parameter range. Without a surface the curve is taken as
  // a space curve; with one, its coordinates are surface parameters and `rect` bounds them as u
  // min, u max, v min, v max. Tests call this repeatedly on the same points_ and expect only the
  // latest polyline in it.
  int Run(const TestCurve& curve, const ApproxRecord& approx, const TestSurface* surface = nullptr,
          const double* rect = nullptr) {
    return gapcu_approximate_curve(&curve.record, &approx, &view_, surface ? &surface->record : nullptr, rect,
                                   curve.params.front(), curve.params.back(), &points_);
  }
  ApproxPoint& At(std::uint32_t i) { return *geozt_vararray_at<ApproxPoint>(&points_, i); }

  ApproxView view_{};
  VarArray points_{};
};

TEST_F(CurveApproxTest, ParametricAndRegularStepCounts) {
  // Two cubic segments over [0, 2] with 7 control points.
  TestCurve two(3, {0, 1, 2}, {{0, 1, 2, 3, 4, 5, 6}, {0, 1, 1, 0, -1, -1, 0}, {0, 0, 0, 0, 0, 0, 0}}, false);
  TestCurve one = BulgingCubic(1);
  // The parametric constant is multiplied by the degree and rounded to give the steps per segment:
  // 1.4 * 3 = 4.2 gives 4, and 0 still gives one. The regular methods divide the whole range
  // regardless of segments, and the percentage refers to the control points: 50% of 7 is 3.5,
  // rounded to 4.
  struct Case {
    const char* name;
    const TestCurve* curve;
    ApproxRecord approx;
    std::vector<double> ts;
  } cases[] = {
      {"parametric 0: the breakpoints", &two, Approx(ztAPPROX_PARAMETRIC, 0), {0, 1, 2}},
      {"parametric 1.4 on degree 3: 4 steps", &one, Approx(ztAPPROX_PARAMETRIC, 1.4f), {0, 0.25, 0.5, 0.75, 1}},
      {"regular 2 over the whole range", &two, Approx(ztAPPROX_REGULAR, 2), {0, 1, 2}},
      {"percent 50 of 7 points: 4 steps", &two, Approx(ztAPPROX_REGULAR_PERCENT, 50), {0, 0.5, 1, 1.5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(*c.curve, c.approx), 1);
    // Compared exactly, which works because all these parameters are multiples of 0.25 and have
    // exact binary values.
    EXPECT_EQ(Ts(points_), c.ts);
    for (std::uint32_t i = 0; i < points_.num; ++i) {
      EXPECT_EQ(At(i).xyz_valid, 1);
      EXPECT_EQ(At(i).t_valid, 1);
    }
  }
  // Relies on the last case having left its five points in points_; the fifth is the end of the
  // two-segment curve.
  EXPECT_DOUBLE_EQ(At(4).x, 6.0);
}

TEST_F(CurveApproxTest, StepCountsFromSceneFloatsAreSaturated) {
  const struct {
    double c;
    std::uint32_t n;
  } cases[] = {{0, 1}, {-7, 1}, {2.49, 2}, {2.5, 3}, {1e30, 65535}, {INFINITY, 65535}, {NAN, 1}};
  // Counts are rounded with halves going up and held within 1 to 65535, so 2.49 gives 2 and 2.5
  // gives 3. NaN needs a defined answer of its own, since every ordered comparison with it is
  // false and converting it to an integer is undefined.
  for (const auto& c : cases) EXPECT_EQ(gapcu_step_count(c.c), c.n) << c.c;
}

TEST_F(CurveApproxTest, MethodsWithoutATechniqueAreErrors) {
  TestCurve curve = BulgingCubic(1);
  for (int method : {6, 7, 42}) {
    MessageCapture capture;
    EXPECT_EQ(Run(curve, Approx(method, 1)), 0);
    EXPECT_TRUE(capture.has(MSG_ERROR, kGapError + 57));
    EXPECT_TRUE(capture.contains("no valid curve approximation technique"));
  }
}

TEST_F(CurveApproxTest, KnotLineCrossingsOfTrimSegments) {
  const double knots[3] = {0, 1, 2};
  double roots[2];
  // Starting on the knot line gives nothing; crossing it twice gives two.
  const double starts_on[2] = {1.0, 1.5}, v1[2] = {0.2, 0.2};
  const double* on[2] = {starts_on, v1};
  EXPECT_EQ(gapcu_bezier_roots(on, 2, 1, 0, 1.0, roots), 0);
  const double twice[3] = {0.5, 1.8, 0.5}, v2[3] = {0.2, 0.2, 0.2};
  const double* arch[2] = {twice, v2};
  // The arch is u(t) = 0.5 + 2.6t - 2.6t², which peaks at 1.15. Setting it to 1 gives 2.6t² - 2.6t
  // + 0.5 = 0 with discriminant 6.76 - 5.2, so the roots are about 0.26 and 0.74.
  ASSERT_EQ(gapcu_bezier_roots(arch, 2, 2, 0, 1.0, roots), 2);
  // The test does not depend on the order in which the roots are returned.
  std::sort(roots, roots + 2);
  const double r = std::sqrt(6.76 - 5.2);
  EXPECT_NEAR(roots[0], (2.6 - r) / 5.2, 1e-6);
  EXPECT_NEAR(roots[1], (2.6 + r) / 5.2, 1e-6);

  double out[8];
  std::uint32_t count = 0;
  const double params[2] = {0, 4};
  // The crossings come back in the curve's own parameter, here 0 to 4, so the local root of about
  // 0.26 appears as about 1.04. The knot line at u = 2 adds nothing, because the arch stays below
  // it.
  gapcu_knot_crossings(0, knots, 3, arch, 2, 2, params, 2, out, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_NEAR(out[0], 4 * (2.6 - r) / 5.2, 1e-5);

  // Through the parametric technique: two breakpoints more.
  TestSurface surface(1, 1, {0, 1, 2}, {0, 1}, 0);
  TestCurve trim(2, {0, 4}, {{0.5, 1.8, 0.5}, {0.2, 0.2, 0.2}}, false);
  const double rect[4] = {0, 2, 0, 1};
  ASSERT_EQ(Run(trim, Approx(ztAPPROX_PARAMETRIC, 0), &surface, rect), 1);
  // A constant of 0 leaves just the two ends of the single segment, and the two crossings of u = 1
  // make it four.
  EXPECT_EQ(points_.num, 4u);
  EXPECT_NEAR(At(1).u, 1.0, 1e-6);
  EXPECT_EQ(At(1).uv_valid, 1);
}

TEST_F(CurveApproxTest, SpecialPointsAreAddedAfterClippingAndSorted) {
  TestSurface surface(1, 1, {0, 1}, {0, 1}, 0);
  TestCurve trim(1, {0, 1}, {{-0.5, 1.5}, {0.5, 0.5}}, false);
  trim.AddSpecial(0.0);
  trim.AddSpecial(0.5);
  const double rect[4] = {0, 1, 0, 1};
  MessageCapture capture;
  ASSERT_EQ(Run(trim, Approx(ztAPPROX_PARAMETRIC, 1), &surface, rect), 1);
  // u runs as -0.5 + 2t, so the rectangle keeps t from 0.25 to 0.75, and one step over that part
  // gives two points. The two special points bring it to four, with t = 0, 0.25, 0.5 and 0.75.
  ASSERT_EQ(points_.num, 4u);
  std::vector<double> special_u;
  for (std::uint32_t i = 0; i < points_.num; ++i) {
    if (i > 0) {
      EXPECT_LE(At(i - 1).t, At(i).t);
    }
    if (At(i).kind == APPROX_SPECIAL) {
      // AddSpecial sets only t, so the u seen here was filled in by the approximation.
      special_u.push_back(At(i).u);
    } else {
      EXPECT_GE(At(i).u, 0.0);
    }
  }
  EXPECT_EQ(special_u, (std::vector<double>{-0.5, 0.5}));  // outside the rectangle, not clipped
}

TEST_F(CurveApproxTest, AdaptiveSubdivisionLimits) {
  TestCurve straight(3, {0, 1}, {{0, 4.0 / 3, 8.0 / 3, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}, false);
  TestCurve bent(3, {0, 1, 2}, {{0, 1, 2, 3, 4, 5, 6}, {0, 1, 1, 0, -1, -1, 0}, {0, 0, 0, 0, 0, 0, 0}}, false);
  ApproxRecord no_halving = Approx(ztAPPROX_LENGTH, 0.001f);
  no_halving.max_subdiv = 0;
  ApproxRecord at_least_two = Approx(ztAPPROX_LENGTH, 10);
  at_least_two.min_subdiv = 2;
  // Each piece is halved on its own, and consecutive pieces share a point. Two pieces with 2² = 4
  // parts each thus give 2 * 4 + 1 = 9 points, and with the limit of 5 halvings 2 * 32 + 1 = 65.
  struct Case {
    const char* name;
    const TestCurve* curve;
    ApproxRecord approx;
    std::uint32_t points;
  } cases[] = {
      {"straight, polygon 4 within 10: its ends", &straight, Approx(ztAPPROX_LENGTH, 10), 2},
      {"max 0: piece starts and the end", &bent, no_halving, 3},
      {"min 2: 4 parts per piece", &bent, at_least_two, 9},
      {"tiny length stops at 32 parts per piece", &bent, Approx(ztAPPROX_LENGTH, 1e-6f), 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(*c.curve, c.approx), 1);
    EXPECT_EQ(points_.num, c.points);
    // Whatever the subdivision does, the last point must sit at the end of the parameter range so
    // that the polyline covers the whole curve.
    EXPECT_DOUBLE_EQ(At(points_.num - 1).t, c.curve->params.back());
  }
}

TEST_F(CurveApproxTest, KinksBetweenPiecesAreKept) {
  for (const auto& [degrees, points] : {std::pair{2.0, 3u}, std::pair{0.5, 2u}}) {
    const double a = degrees * M_PI / 180;
    // Two unit-length lines whose directions differ by `a`. Each is far shorter than the permitted
    // 100, so only the angle can keep the middle point: 2 degrees keeps it, 0.5 degrees does not.
    TestCurve polyline(1, {0, 1, 2}, {{0, 1, 1 + std::cos(a)}, {0, 0, std::sin(a)}, {0, 0, 0}}, false);
    ASSERT_EQ(Run(polyline, Approx(ztAPPROX_LENGTH, 100)), 1);
    EXPECT_EQ(points_.num, points) << degrees;
  }
}

TEST_F(CurveApproxTest, AnyAndChordConstants) {
  TestCurve curve = BulgingCubic(0.3);
  ApproxRecord any = Approx(ztAPPROX_LDA, 100, 0.0001f);
  // With `any` set, one satisfied criterion is enough. The curve is about 3 long and meets the
  // length of 100 at once, so its ends suffice. Without it the distance of 0.0001 must hold too,
  // and the curve rises 0.225 above its chord, so it is split.
  any.any = 1;
  ASSERT_EQ(Run(curve, any), 1);
  EXPECT_EQ(points_.num, 2u);
  ApproxRecord both = any;
  both.any = 0;
  ASSERT_EQ(Run(curve, both), 1);
  EXPECT_GT(points_.num, 2u);

  ASSERT_EQ(Run(curve, Approx(ztAPPROX_CHORD, 0.01f)), 1);
  const std::vector<double> positive = Ts(points_);
  // The sign of the chord constant makes no difference: -0.01 must give exactly the same
  // parameters as 0.01.
  ASSERT_EQ(Run(curve, Approx(ztAPPROX_CHORD, -0.01f)), 1);
  EXPECT_EQ(Ts(points_), positive);
  EXPECT_GT(positive.size(), 2u);
}

// Largest distance of dense curve samples between consecutive points from
// their chord.
double ChordDeviation(const VarArray& points, const std::function<void(double, double*)>& eval) {
  double worst = 0;
  for (std::uint32_t i = 0; i + 1 < points.num; ++i) {
    const ApproxPoint& a = *geozt_vararray_at<ApproxPoint>(&points, i);
    const ApproxPoint& b = *geozt_vararray_at<ApproxPoint>(&points, i + 1);
    const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    // Nineteen samples inside each interval; the ends are left out because they lie on the chord
    // by construction.
    for (int k = 1; k < 20; ++k) {
      double q[3];
      eval(a.t + (b.t - a.t) * k / 20, q);
      double d[3], c[3], cross[3];
      for (int j = 0; j < 3; ++j) d[j] = q[j] - pa[j], c[j] = pb[j] - pa[j];
      cross[0] = d[1] * c[2] - d[2] * c[1];
      cross[1] = d[2] * c[0] - d[0] * c[2];
      cross[2] = d[0] * c[1] - d[1] * c[0];
      const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
      // The squared length of the cross product divided by the squared chord length is the squared
      // distance from the line through both points. When the two points coincide there is no line,
      // and the distance to the point itself is used.
      const double dist2 = cc > 0 ? (cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / cc
                                  : d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      worst = std::max(worst, std::sqrt(dist2));
    }
  }
  return worst;
}

TEST_F(CurveApproxTest, AdaptivePolylinesStayWithinTheDistanceOfTheirChords) {
  // A rational quarter circle of radius 5 in the plane z = 1.
  const double w = std::sqrt(0.5);
  // Rational coordinates are stored already multiplied by the weight. The middle control point (5,
  // 5, 1) with weight w therefore appears as 5w, 5w and w, and the constant z = 1 has the same
  // array as the weights.
  TestCurve arc(2, {0, 1}, {{5, 5 * w, 0}, {0, 5 * w, 5}, {1, w, 1}, {1, w, 1}}, true);
  TestSurface surface(3, 3, {0, 1, 2}, {0, 1, 2}, 7);
  TestCurve trim(2, {0, 1}, {{0.1, 1.9, 1.9}, {0.1, 0.2, 1.9}}, false);
  const double rect[4] = {0, 2, 0, 2};
  for (int method : {ztAPPROX_DISTANCE_ANGLE, ztAPPROX_LDA}) {
    ApproxRecord approx = Approx(method, 0, 0.01f, 0);
    // Raised from the default of 5 so that the distance criterion, not the halving limit, ends the
    // subdivision.
    approx.max_subdiv = 12;
    SCOPED_TRACE(method);
    ASSERT_EQ(Run(arc, approx), 1);
    EXPECT_LE(ChordDeviation(points_, [&](double t, double* q) {
                std::uint32_t s = 0;
                geoev_eval_curve3d(t, q, arc.record.coords, 1, 2, arc.params.data(), 2, &s);
              }),
              0.01 + 1e-9);
    ASSERT_EQ(Run(trim, approx, &surface, rect), 1);
    // The points of a trim curve are measured in space: the trim curve gives u and v at t, and the
    // surface turns them into the position to compare.
    EXPECT_LE(ChordDeviation(points_, [&](double t, double* q) {
                std::uint32_t s = 0;
                double uv[2];
                geoev_eval_curve2d(t, uv, trim.record.coords, 0, 2, trim.params.data(), 2, &s);
                surface.Eval(uv[0], uv[1], q);
              }),
              0.01 + 1e-9);
    EXPECT_EQ(At(0).uv_valid, 1);
  }
}

class ComposeTest : public CurveApproxTest {
 protected:
  // The returned curve belongs to the caller and has to go back through gapcu_free_composed_curve.
  // `degree` receives the degree of its pieces, which is needed to find a piece's control points.
  ComposedCurve* Compose(const TestSurface& s, const TestCurve& trim, const ApproxRecord& approx,
                         std::uint16_t* degree) {
    return gapcu_compose_trim_curve(&s.record, trim.record.coords, trim.record.dimension, trim.record.degree,
                                    trim.params.data(), trim.record.count, &approx, degree);
  }
  // Largest distance between the composed curve and the surface along the
  // linear trim curve.
  double Mismatch(const ComposedCurve* c, std::uint16_t degree, const TestSurface& s, const TestCurve& trim) {
    double worst = 0;
    const auto* params = static_cast<const double*>(c->params.ar);
    for (std::uint32_t piece = 0; piece + 1 < c->params.num; ++piece) {
      for (int k = 0; k <= 10; ++k) {
        const double local = k / 10.0, t = params[piece] + (params[piece + 1] - params[piece]) * local;
        std::uint32_t seg = 0;
        double uv[2], want[3];
        geoev_eval_curve2d(t, uv, trim.record.coords, 0, trim.record.degree, trim.params.data(),
                           trim.record.count, &seg);
        s.Eval(uv[0], uv[1], want);
        for (int j = 0; j < 3; ++j) {
          // Pieces share their end control points, so piece k starts at index k * degree; each is
          // evaluated in its own local parameter from 0 to 1.
          const double got = geoev_bernstein(local, c->coords[j] + piece * degree, degree, 1);
          worst = std::max(worst, std::fabs(got - want[j]));
        }
      }
    }
    return worst;
  }
};

TEST_F(ComposeTest, StraightTrimLinesComposeExactlyPatchByPatch) {
  TestSurface bicubic(3, 3, {0, 1, 2}, {0, 1, 2}, 11);
  TestCurve diagonal(1, {0, 2}, {{0, 2}, {0, 2}}, false);
  std::uint16_t degree = 0;
  ComposedCurve* c = Compose(bicubic, diagonal, Approx(ztAPPROX_LENGTH, 1), &degree);
  // A line that moves in both u and v gets the sum of the surface degrees, 3 + 3 = 6.
  EXPECT_EQ(degree, 6);
  // The diagonal passes u = 1 and v = 1 at the same parameter, so there is a single break: two
  // pieces and three parameters.
  EXPECT_EQ(c->params.num, 3u);  // one piece per patch crossed
  EXPECT_LT(Mismatch(c, degree, bicubic, diagonal), 1e-12);
  gapcu_free_composed_curve(c);

  TestCurve against(1, {0, 1}, {{1.7, 0.2}, {0.3, 1.6}}, false);
  c = Compose(bicubic, against, Approx(ztAPPROX_LENGTH, 1), &degree);
  // Here u falls through 1 at t = 0.7 / 1.5, about 0.47, and v rises through 1 at t = 0.7 / 1.3,
  // about 0.54. The two separate breaks give three pieces.
  EXPECT_EQ(c->params.num, 4u);
  EXPECT_LT(Mismatch(c, degree, bicubic, against), 1e-12);
  gapcu_free_composed_curve(c);

  TestSurface mixed(3, 2, {0, 1, 2}, {0, 1, 2}, 5);
  TestCurve iso(1, {0, 1}, {{0.4, 0.4}, {1.8, 0.1}}, false);
  MessageCapture capture;
  c = Compose(mixed, iso, Approx(ztAPPROX_LENGTH, 1), &degree);
  // With u constant at 0.4 the degree stays at 3 instead of growing to 3 + 2 = 5.
  EXPECT_EQ(degree, 3);
  EXPECT_LT(Mismatch(c, degree, mixed, iso), 1e-12);
  gapcu_free_composed_curve(c);

  // Ends 0.0005 past the surface's range of 2. So small an overshoot is moved to the edge without
  // a message, and the last control point must match the surface at u = 2.
  TestCurve beyond(1, {0, 1}, {{0.5, 2.0005}, {0.5, 0.5}}, false);
  c = Compose(mixed, beyond, Approx(ztAPPROX_LENGTH, 1), &degree);
  double end[3];
  mixed.Eval(2.0, 0.5, end);
  EXPECT_NEAR(c->coords[2][(c->params.num - 1) * degree], end[2], 1e-12);
  EXPECT_TRUE(capture.messages().empty());
  gapcu_free_composed_curve(c);
}

TEST_F(ComposeTest, FlatteningIsBoundedAndClipsLoopsOutsideTheSurface) {
  TestSurface flat(1, 1, {0, 2000}, {0, 2000}, 0);
  const double w = std::sqrt(0.5);
  // A quarter circle of radius 1000 around (1000, 1000) in the parameter plane. It has to be
  // flattened into lines before it can be composed, and a length of 1e-12 would ask for an endless
  // number of them; the result stays at no more than 256 pieces.
  TestCurve arc(2, {0, 1}, {{2000, 2000 * w, 1000}, {1000, 2000 * w, 2000}, {1, w, 1}}, true);
  std::uint16_t degree = 0;
  ComposedCurve* c = Compose(flat, arc, Approx(ztAPPROX_LENGTH, 1e-12f), &degree);
  EXPECT_LE(c->params.num - 1, 256u);
  EXPECT_GT(c->params.num - 1, 100u);
  gapcu_free_composed_curve(c);

  // This line leaves the range by 500, far more than the tolerated overshoot, so it is reported
  // and cut at the edge. On the flat surface x equals u, so the last point must be at 2000.
  TestCurve outside(1, {0, 1}, {{1000, 2500}, {10, 10}}, false);
  MessageCapture capture;
  c = Compose(flat, outside, Approx(ztAPPROX_LENGTH, 1), &degree);
  EXPECT_TRUE(capture.contains("compose: trimming loop outside surface parameter range"));
  EXPECT_DOUBLE_EQ(c->coords[0][(c->params.num - 1) * degree], 2000.0);
  gapcu_free_composed_curve(c);
}

TEST_F(ComposeTest, HalvingAPatchKeepsItsShape) {
  TestSurface s(3, 2, {0, 1}, {0, 1}, 3);
  const std::uint16_t deg[2] = {3, 2};
  for (int direction : {0, 1}) {
    // A patch of degrees 3 and 2 has (3 + 1) * (2 + 1) = 12 control points, in rows of 4.
    std::vector<double> a(12), b(12);
    double* first[1] = {a.data()};
    double* second[1] = {b.data()};
    const double* patch[1] = {s.coords[2].data()};
    gapcu_halve_patch(patch, 1, deg, direction, first, second);
    for (double x : {0.1, 0.7}) {
      for (double y : {0.2, 0.9}) {
        // The first half covers 0 to 0.5 of the halved direction, so its local x = 0.7 corresponds
        // to 0.35 on the original patch, while the other direction keeps its parameter.
        const double su = direction == 0 ? x / 2 : x, sv = direction == 1 ? y / 2 : y;
        EXPECT_NEAR(geoev_bernstein_patch(x, y, a.data(), 3, 2, 4), geoev_bernstein_patch(su, sv, patch[0], 3, 2, 4),
                    1e-12);
      }
    }
  }
}

}  // namespace
