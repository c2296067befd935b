/*
 * Checks bases, curves and space curves as they pass from API calls into scene records. A test
 * opens an object and a group, adds a basis and vertices, defines curves over them, and then
 * refers to those curves from space curves, in that order, since later calls find the earlier
 * items by name. Some tests stop there and inspect the open geometry state, and others end the
 * object and read the finished lists. Refused calls must leave what was already built unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/scene/api_geometry_fixture.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"

namespace {

class ApiCurve : public ApiGeometryFixture {
 protected:
  // An open object group with vectors (i, 10 i, 0) and one vertex on each.
  static void group(int vertices) {
    zt_api_object_begin(nullptr);
    zt_api_basis_add(S("bs3"), 0, ztBASIS_BSPLINE, 3, 1, nullptr);
    zt_api_object_group_begin(0);
    // Vector i and vertex i share a number, and x, y and z differ from one another, so a mixed-up
    // coordinate shows in the results. Vertex 3, for example, lies at (3, 30, 0).
    for (int i = 0; i < vertices; ++i) {
      const double xyz[3] = {double(i), 10.0 * i, 0};
      zt_api_geovector_xyz_add(xyz);
      zt_api_vertex_add(i);
    }
  }

  // Curve `name` of degree 3 over vertices 0..3 (rational with weights 2).
  static int curve(const char* name, int rational = 0) {
    zt_api_curve_begin(S(name), S("bs3"), rational);
    for (int v = 0; v < 4; ++v) zt_api_vertex_ref_add(v, 2);
    // A B-spline needs as many knots as control points plus degree plus one: 4 + 3 + 1 = 8.
    return zt_api_curve_end(doubles({0, 0, 0, 0, 1, 1, 1, 1}));
  }

  static void spacecurve(const char* name, int segments) {
    zt_api_spacecurve_begin(S(name));
    const double range[2] = {0, 1};
    // Only the first segment carries the start flag. The others continue the same space curve, and
    // each refers to curve "c" over its full range.
    for (int i = 0; i < segments; ++i) zt_api_spacecurve_curveseg(i == 0, S("c"), range);
    zt_api_spacecurve_end();
  }

};

TEST_F(ApiCurve, BasesShareEntriesByTypeAndDegreeButMatricesNever) {
  zt_api_object_begin(nullptr);
  const int a = zt_api_basis_lookup(S("none"), nullptr, nullptr);
  EXPECT_EQ(a, -1);
  EXPECT_TRUE(has('e', 4));
  // B-splines share an entry only when the degree matches too, so b3 gets its own. The cardinal
  // bases share one although 3 and 5 are given, yet each name still reports the degree it was
  // added with.
  struct Case {
    const char* name;
    int type, degree;
    int index;
  } cases[] = {
      {"b1", ztBASIS_BSPLINE, 3, 0}, {"b2", ztBASIS_BSPLINE, 3, 0}, {"b3", ztBASIS_BSPLINE, 2, 1},
      {"c1", ztBASIS_CARDINAL, 3, 2}, {"c2", ztBASIS_CARDINAL, 5, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zt_api_basis_add(S(c.name), 0, c.type, c.degree, 1, nullptr), 1);
    int degree = 0;
    EXPECT_EQ(zt_api_basis_lookup(S(c.name), nullptr, &degree), c.index) << c.name;
    EXPECT_EQ(degree, c.degree);
  }
  std::vector<double> sixteen(16, 1.0);
  // Both matrices hold the same sixteen values and still get separate entries, 3 and 4.
  for (const char* name : {"m1", "m2"}) {
    ztDlist* list = zt_api_dlist_create(2);
    for (double& v : sixteen) zt_api_dlist_add(list, &v);
    EXPECT_EQ(zt_api_basis_add(S(name), 0, ztBASIS_MATRIX, 3, 1, list), 1);
  }
  EXPECT_EQ(zt_api_basis_lookup(S("m1"), nullptr, nullptr), 3);
  EXPECT_EQ(zt_api_basis_lookup(S("m2"), nullptr, nullptr), 4);
  EXPECT_EQ(zt_api_basis_add(S("b1"), 0, ztBASIS_BEZIER, 1, 1, nullptr), 0) << "a name is defined once";
  zt_api_object_end();
}

TEST_F(ApiCurve, AShortOrMissingMatrixIsReportedAndPaddedWithZeros) {
  zt_api_object_begin(nullptr);
  ztDlist* list = zt_api_dlist_create(2);
  // A matrix basis of degree 3 needs (3 + 1) squared, or 16 scalars, so this list is one short.
  for (int i = 0; i < 15; ++i) {
    double v = 1;
    zt_api_dlist_add(list, &v);
  }
  EXPECT_EQ(zt_api_basis_add(S("m"), 0, ztBASIS_MATRIX, 3, 1, list), 0);
  ASSERT_FALSE(messages('e').empty());
  EXPECT_NE(messages('e').back().text.find("Expecting 16 scalars, found 15 for basis \"m\""), std::string::npos);
  // Degree 1 needs 4 scalars, and a missing list counts as having none.
  EXPECT_EQ(zt_api_basis_add(S("n"), 0, ztBASIS_MATRIX, 1, 1, nullptr), 0);
  EXPECT_NE(messages('e').back().text.find("Expecting 4 scalars, found 0"), std::string::npos);
  EXPECT_EQ(zt_api_basis_lookup(S("m"), nullptr, nullptr), 0) << "the basis stays defined";
  const Tag tag = api_geometry()->curve.basis_list;
  auto* bases = static_cast<SceneBasisList*>(zt_db_access(tag));
  // The padding fills both matrices to full size, 16 + 4 = 20. The second basis can therefore
  // start at scalar 16, where it would start behind a complete matrix.
  ASSERT_EQ(bases->scalars, 20);
  const double* scalars = scene_basislist_scalars(bases);
  EXPECT_EQ(scalars[14], 1);
  EXPECT_EQ(scalars[15], 0);
  EXPECT_EQ(bases->basis[1].first_scalar, 16);
  zt_db_unpin(tag);
  zt_api_object_end();
}

TEST_F(ApiCurve, ADuplicateCurveWarnsAndIsDropped) {
  group(4);
  EXPECT_EQ(curve("c"), 1);
  zt_api_curve_begin(S("c"), S("bs3"), 0);
  EXPECT_TRUE(has('w', 3));
  zt_api_vertex_ref_add(0, 1);
  // After a refused begin the calls that belong to the curve are still made. They must have no
  // effect, so the end returns 0 and the table keeps its single entry.
  EXPECT_EQ(zt_api_curve_end(doubles({0, 1})), 0);
  EXPECT_EQ(api_geometry()->curve.curves->entries, 1);
  // No curve is open at this point.
  EXPECT_EQ(zt_api_curve_end(nullptr), 0);
  zt_api_curve_begin(S("bad"), S("bs3"), 0);
  // This curve has no control points at all, which the end call reports.
  EXPECT_EQ(zt_api_curve_end(doubles({0, 1})), 0);
  EXPECT_TRUE(has('e', 8));
  zt_api_object_end();
}

TEST_F(ApiCurve, EachReferenceGetsItsOwnRecordOverOneControlNet) {
  group(4);
  curve("c");
  const double first[2] = {0, 0.5}, second[2] = {0.5, 1};
  int trim = 0, space = 0;
  ApiCurveDef* a = zt_api_curve_lookup(S("c"), 0, 1, first, &trim);
  ApiCurveDef* b = zt_api_curve_lookup(S("c"), 3, 0, second, &space);
  ASSERT_NE(a, b);
  // The control points are shared, but each reference has its own parameter range. The first
  // lookup hands out the original record and the second a copy marked as such.
  EXPECT_EQ(a->points, b->points);
  EXPECT_TRUE(a->has_copies && b->is_copy);
  EXPECT_EQ(a->curve.range_max, 0.5);
  EXPECT_EQ(b->curve.range_min, 0.5);
  EXPECT_EQ(trim, 8 + 8) << "four points take two coordinates as a trim";
  EXPECT_EQ(space, 8 + 12) << "and three in a space curve";
  EXPECT_EQ(zt_api_curve_lookup(S("none"), 0, 0, first, &trim), nullptr);
  zt_api_object_end();
}

TEST_F(ApiCurve, SpaceCurvesBecomeASpaceCurveObject) {
  group(4);
  curve("c");
  spacecurve("s2", 2);
  spacecurve("s3", 3);
  const SceneObject object = end_object();
  ASSERT_EQ(object.kind, OBJECT_SPACECURVES);
  EXPECT_EQ(object.spacecurves.spacecurves, 2);
  EXPECT_EQ(object.spacecurves.curves, 5);
  // Every segment gets its own scalars, 8 knots and 4 points of 3 coordinates, even though all
  // five refer to one curve.
  EXPECT_EQ(object.spacecurves.curve_scalars, 5 * 20);
  const auto records = items<SceneSpaceCurve>(object.spacecurves.spacecurve_list);
  ASSERT_EQ(records.size(), 2u);
  // The order of the two records is not fixed, so the expected start of the second depends on
  // which came first: 2 after the pair, 3 after the triple.
  const bool s2_first = records[0].curves == 2;
  EXPECT_EQ(records[0].first_curve, 0);
  EXPECT_EQ(records[1].first_curve, s2_first ? 2 : 3);
  const auto scalars = items<double>(object.spacecurves.curve_scalar_list);
  // Knots, then x, y and z runs of the four control points.
  const double expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 2, 3, 0, 10, 20, 30, 0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(scalars[i], expected[i]) << i;
  EXPECT_NE(object.spacecurves.basis_list, 0u);
}

TEST_F(ApiCurve, RationalCurvesAndSpecialPointsFitTheirArrays) {
  group(4);
  zt_api_curve_begin(S("c"), S("bs3"), 1);
  for (int v = 0; v < 4; ++v) zt_api_vertex_ref_add(v, 2);
  // The first number is the vertex that gives the parameter, the second the vertex of the point in
  // space, or -1 for none.
  zt_api_curve_specpnt(1, -1);
  zt_api_curve_specpnt(2, 3);
  EXPECT_EQ(zt_api_curve_specpnt(-1, 0), 0);
  EXPECT_TRUE(has('e', 7));
  zt_api_curve_end(doubles({0, 0, 0, 0, 1, 1, 1, 1}));
  spacecurve("s", 1);
  const SceneObject object = end_object();
  // A rational curve stores four values for each point, so 16 follow the 8 knots.
  EXPECT_EQ(object.spacecurves.curve_scalars, 8 + 16);
  const auto curves = items<SceneCurve>(object.spacecurves.curve_list);
  EXPECT_EQ(curves[0].ctl_dim, 4);
  const auto scalars = items<double>(object.spacecurves.curve_scalar_list);
  EXPECT_EQ(scalars[8 + 12], 2) << "the weights follow the coordinates";
  const auto points = items<SceneCurvePoint>(object.spacecurves.specpoint_list);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].coords[5], 1);
  EXPECT_EQ(points[0].bytes[2], 0) << "space vertex -1 sets only the parameter";
  // This is x of vertex 3, the space vertex named in the second call. The byte checked next
  // records that such a vertex was given.
  EXPECT_EQ(points[1].coords[0], 3);
  EXPECT_EQ(points[1].bytes[2], 1);
}

TEST_F(ApiCurve, ADuplicateSpaceCurveAddsNothing) {
  group(4);
  curve("c");
  spacecurve("s", 2);
  EXPECT_EQ(zt_api_spacecurve_begin(S("s")), 0);
  EXPECT_TRUE(has('w', 56));
  const double range[2] = {0, 1};
  // The refused begin leaves no space curve open, so this segment must not end up on the first
  // "s", which keeps its two.
  zt_api_spacecurve_curveseg(1, S("c"), range);
  zt_api_spacecurve_end();
  const SceneObject object = end_object();
  EXPECT_EQ(object.spacecurves.spacecurves, 1);
  EXPECT_EQ(object.spacecurves.curves, 2);
}

TEST_F(ApiCurve, SpaceCurveCallsFollowTheFeatureAndTheirOrder) {
  group(4);
  curve("c");
  const ApproxRecord approx{};
  zt_api_spacecurve_begin(S("s"));
  // A space curve can be given an approximation only once it has been ended. The same call
  // succeeds after the end below.
  EXPECT_EQ(zt_api_spacecurve_approx(S("s"), &approx), 0);
  EXPECT_TRUE(has('e', 134));
  const double range[2] = {0, 1};
  // The unknown curve is reported, but the space curve itself stays open and can still be ended.
  EXPECT_EQ(zt_api_spacecurve_curveseg(1, S("nothing"), range), 0);
  EXPECT_TRUE(has('e', 133));
  zt_api_spacecurve_end();
  EXPECT_EQ(zt_api_spacecurve_approx(S("s"), &approx), 1);
  zt_api_setfeature(0, 0);
  // Cleared so that the count below covers only the calls made with the feature switched off.
  events.clear();
  EXPECT_EQ(zt_api_spacecurve_begin(S("t")), 0);
  EXPECT_TRUE(has('e', 10));
  EXPECT_EQ(zt_api_spacecurve_curveseg(1, S("c"), range), 0);
  EXPECT_EQ(zt_api_spacecurve_approx(S("s"), &approx), 0);
  EXPECT_EQ(zt_api_spacecurve_end(), 0);
  // Only the begin reports the missing feature. The three calls after it return 0 silently, so the
  // user gets one message and not four.
  EXPECT_EQ(events.size(), 1u);
  // Switched on again before the object is ended.
  zt_api_setfeature(0, 1);
  zt_api_object_end();
}

}  // namespace
