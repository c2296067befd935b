/*
 * Checks the conversion of scene curves and surfaces from their own basis into Bezier form by
 * gapcu_convert_curves and gapcu_convert_surfaces. The fixture's helpers append parameters and
 * control points to one shared scalar array, and each object finds its part through first_scalar.
 * A basis list built by Bases then decides how each object is converted. Successful calls deliver
 * an array of forms, with null entries for objects usable as they are, which goes back through
 * gapcu_free_bezier_forms; failing calls must leave the array pointer null. The face_list_override
 * flag in the shared context changes the outcome and is reset around every test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

// Bases to which message codes are added: warning 8 is expected as 92008 and error 36 as 91036.
constexpr int kGapWarning = 92000;
constexpr int kGapError = 91000;

// A basis list with the given (kind, degree) entries and no scalars.
std::vector<unsigned char> Bases(const std::vector<std::pair<int, int>>& entries) {
  // The list has a variable number of entries after its header, so it is built in a byte buffer of
  // computed size. Callers cast the bytes to SceneBasisList and have to keep the vector alive
  // while the list is in use.
  std::vector<unsigned char> bytes(scene_basislist_size(static_cast<int>(entries.size()), 0));
  auto* list = reinterpret_cast<SceneBasisList*>(bytes.data());
  list->bases = static_cast<std::int32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) list->basis[i] = {entries[i].first, entries[i].second, 0, 0};
  return bytes;
}

class ConvertObjectTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
    geoev_init_monomial_table();
    gapzt_context()->face_list_override = 0;
  }
  void TearDown() override {
    // The context outlives the single test, and one test leaves the override set to 1, so it is
    // cleared here as well as in SetUp.
    gapzt_context()->face_list_override = 0;
    GapSceneFixture::TearDown();
  }
  // Five rational trim curves, each a line of 2 points over 0..1 with
  // weights 1 and basis 0.
  void Curves(std::vector<SceneCurve>* curves, std::vector<double>* scalars) {
    for (int i = 0; i < 5; ++i) {
      SceneCurve c{};
      c.ctl_dim = 3;
      c.degree = 1;
      c.params = 2;
      c.ctl_points = 2;
      c.first_scalar = static_cast<std::int32_t>(scalars->size());
      c.basis = 0;
      // The scalars of one curve are its two parameters, then both x values, both y values and
      // both weights, eight in all, so curve i starts at 8 * i in an initially empty array.
      for (double v : {0.0, 1.0, 0.0, 1.0, double(i), double(i), 1.0, 1.0}) scalars->push_back(v);
      curves->push_back(c);
    }
  }
  // A bilinear surface over [0, 1]² with `dim` coordinate arrays of value 1.
  static SceneSurface Surface(int type, int dim, std::vector<double>* scalars, int basis = 0) {
    SceneSurface s{};
    s.u_params = s.v_params = 2;
    s.ctl_points = 4;
    s.u_degree = s.v_degree = 1;
    s.ctl_dim = static_cast<std::int16_t>(dim);
    s.type = type;
    s.u_basis = s.v_basis = basis;
    s.first_scalar = static_cast<std::int32_t>(scalars->size());
    for (double v : {0.0, 1.0, 0.0, 1.0}) scalars->push_back(v);
    // Each coordinate array holds 1, 2, 3, 4 over the four control points, after the u and v
    // parameters. A weight array has the same values, so a product with the weight can be told
    // from the plain coordinate at index 1: 4 against 2.
    for (int k = 0; k < 4 * dim; ++k) scalars->push_back(1.0 + k % 4);
    return s;
  }
};

TEST_F(ConvertObjectTest, BezierItemsGetFormsOnlyForWeightsWithoutOverride) {
  std::vector<double> scalars;
  // Braced initialisers are evaluated from left to right, so each surface's scalars follow those
  // of the one before and its first_scalar is the offset where they begin.
  std::vector<SceneSurface> surfaces = {Surface(0, 3, &scalars), Surface(0, 4, &scalars), Surface(4, 4, &scalars)};
  auto bases = Bases({{ztBASIS_BEZIER, 1}});
  const auto* list = reinterpret_cast<const SceneBasisList*>(bases.data());
  BezierForm** forms = nullptr;
  TessStatistics stats{};
  ASSERT_EQ(gapcu_convert_surfaces(3, surfaces.data(), scalars.data(), list, &forms, &stats), 1);
  EXPECT_EQ(forms[0], nullptr);
  ASSERT_NE(forms[1], nullptr);
  EXPECT_EQ(forms[2], nullptr);  // a type-4 surface is never rational
  EXPECT_DOUBLE_EQ(forms[1]->coords[0][1], 2.0 * 2.0);  // x times w, homogeneous
  // Multiplying the weights in is not counted as a conversion; the count is for objects that come
  // from another basis.
  EXPECT_EQ(stats.converted_surfaces, 0u);
  gapcu_free_bezier_forms(3, &forms);
  EXPECT_EQ(forms, nullptr);

  gapzt_context()->face_list_override = 1;  // an overriding face list is already homogeneous
  ASSERT_EQ(gapcu_convert_surfaces(3, surfaces.data(), scalars.data(), list, &forms, &stats), 1);
  EXPECT_EQ(forms[1], nullptr);
  gapcu_free_bezier_forms(3, &forms);
}

TEST_F(ConvertObjectTest, CardinalCurvesAreCubicAndCountAsConverted) {
  SceneCurve c{};
  c.ctl_dim = 2;
  c.degree = 5;
  c.params = 3;
  c.ctl_points = 5;
  // Three parameters, five x values and five y values. The x values are 0, 1, 3, 4, 6, which makes
  // P2 equal to 3.
  std::vector<double> scalars = {0, 1, 2, 0, 1, 3, 4, 6, 0, 0, 0, 0, 0};
  auto bases = Bases({{ztBASIS_CARDINAL, 5}});
  BezierForm** forms = nullptr;
  TessStatistics stats{};
  ASSERT_EQ(gapcu_convert_curves(1, &c, reinterpret_cast<const SceneBasisList*>(bases.data()), scalars.data(), &forms,
                                 &stats),
            1);
  ASSERT_NE(forms[0], nullptr);
  // The result is cubic even though the curve and its basis both state degree 5: two segments need
  // 2 * 3 + 1 = 7 points.
  EXPECT_EQ(forms[0]->points, 7u);
  EXPECT_EQ(stats.converted_curves, 1u);
  CurveEvalRecord record;
  gapcu_init_curve_eval(&record, 0, &c, scalars.data(), nullptr, nullptr, forms[0], nullptr);
  std::uint32_t segment = 0;
  double uv[2];
  geoev_eval_curve2d(1.0, uv, record.coords, record.rational, 3, record.params, record.count, &segment);
  EXPECT_DOUBLE_EQ(uv[0], 3);  // at parameter 1 the cardinal curve passes P2
  gapcu_free_bezier_forms(1, &forms);
}

TEST_F(ConvertObjectTest, AnUnknownBasisFailsTheWholeListAndFreesItsForms) {
  std::vector<SceneCurve> curves;
  std::vector<double> scalars;
  Curves(&curves, &scalars);  // rational: forms for curves 1 and 2
  // Basis entry 1 has type 7, which is unknown. The two curves before it have been handled by
  // then, so their forms have to be released when the call fails.
  curves[2].basis = 1;
  auto bases = Bases({{ztBASIS_BEZIER, 1}, {7, 1}});
  BezierForm** forms = nullptr;
  TessStatistics stats{};
  // Starting from a nonzero count shows that a failed call neither adds to the statistics nor
  // resets them.
  stats.converted_curves = 4;
  MessageCapture capture;
  EXPECT_EQ(gapcu_convert_curves(5, curves.data(), reinterpret_cast<const SceneBasisList*>(bases.data()), scalars.data(),
                                 &forms, &stats),
            0);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 8));
  EXPECT_TRUE(capture.contains("unknown basis type for curve"));
  EXPECT_EQ(forms, nullptr);
  EXPECT_EQ(stats.converted_curves, 4u);
}

TEST_F(ConvertObjectTest, SurfaceBasisFaultsFailTheirConversion) {
  struct Case {
    const char* name;
    int type, dim, basis;
    int level, number;
    const char* text;
  };
  const Case cases[] = {
      {"basis index -1", 0, 3, -1, MSG_WARNING, kGapWarning + 10, "unknown basis type for surface"},
      {"index past the list", 0, 3, 5, MSG_WARNING, kGapWarning + 10, "unknown basis type for surface"},
      {"50 coordinates", 1, 50, 0, MSG_ERROR, kGapError + 36,
       "surface with 50 control-point coordinates cannot be converted (at most 49)"},
  };
  // Two entries, so only indices 0 and 1 are valid. The first is a B-spline basis, which makes the
  // surface with 50 coordinates one that needs a real conversion.
  auto bases = Bases({{ztBASIS_BSPLINE, 1}, {ztBASIS_BEZIER, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> scalars;
    SceneSurface s = Surface(c.type, c.dim, &scalars, c.basis);
    BezierForm** forms = nullptr;
    MessageCapture capture;
    EXPECT_EQ(gapcu_convert_surfaces(1, &s, scalars.data(), reinterpret_cast<const SceneBasisList*>(bases.data()),
                                     &forms, nullptr),
              0);
    EXPECT_TRUE(capture.has(c.level, c.number));
    EXPECT_TRUE(capture.contains(c.text));
    EXPECT_EQ(forms, nullptr);
  }
  std::vector<double> scalars;
  SceneSurface mixed = Surface(0, 3, &scalars, 0);
  // u now uses the B-spline entry and v the Bezier one. Both indices are valid, but the two
  // directions differ in type, which is refused with a warning of its own.
  mixed.v_basis = 1;
  BezierForm** forms = nullptr;
  MessageCapture capture;
  EXPECT_EQ(gapcu_convert_surfaces(1, &mixed, scalars.data(), reinterpret_cast<const SceneBasisList*>(bases.data()),
                                   &forms, nullptr),
            0);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 9));
}

TEST_F(ConvertObjectTest, MotionSurfacesConvertEveryCoordinate) {
  auto bases = Bases({{ztBASIS_BSPLINE, 1}});
  for (int dim : {6, 7}) {
    std::vector<double> scalars;
    SceneSurface s = Surface(1, dim, &scalars);
    // B-spline knots 0, 0, 1, 1 in both directions.
    std::vector<double> knots = {0, 0, 1, 1, 0, 0, 1, 1};
    // Surface wrote two parameters per direction, while a B-spline of degree 1 with two control
    // points needs 2 + 1 + 1 = 4 knots. The four values are replaced by eight in place, so
    // first_scalar stays right and the control points simply move back by four.
    scalars.erase(scalars.begin() + s.first_scalar, scalars.begin() + s.first_scalar + 4);
    scalars.insert(scalars.begin() + s.first_scalar, knots.begin(), knots.end());
    s.u_params = s.v_params = 4;
    BezierForm** forms = nullptr;
    TessStatistics stats{};
    ASSERT_EQ(gapcu_convert_surfaces(1, &s, scalars.data(), reinterpret_cast<const SceneBasisList*>(bases.data()),
                                     &forms, &stats),
              1);
    for (int i = 0; i < dim; ++i) EXPECT_NE(forms[0]->coords[i], nullptr) << i;
    // The entry after the last coordinate has to be null, so no more than `dim` arrays are filled.
    EXPECT_EQ(forms[0]->coords[dim], nullptr);
    // dimension 7 is rational: array 3 is the weight and the others are multiplied in.
    EXPECT_DOUBLE_EQ(forms[0]->coords[0][1], dim == 7 ? 2.0 * 2.0 : 2.0);
    EXPECT_EQ(stats.converted_surfaces, 1u);
    gapcu_free_bezier_forms(1, &forms);
  }
}

}  // namespace
