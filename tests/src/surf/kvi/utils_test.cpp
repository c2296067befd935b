/*
 * Checks the numeric and geometric helpers: knot vectors, rounding, placing of control vertices,
 * matrix conversion, building of kernel curves, and the cleaning steps that flatten nearly planar
 * points and separate coincident ones. Many of the tests walk a table of cases and compare with
 * values worked out by hand. Small builders supply the squares and cubics, and the tests share no
 * state. Several helpers take a curve by reference and may put another object in its place, so a
 * test goes on with the handle it gets back and deletes that one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvutils.h"

namespace {

// Wraps MakeKnotVector for valid counts. The array it hands back belongs to the caller and comes
// from the kernel's allocator, so it is copied first and then released with acis_discard, not
// delete.
std::vector<double> Knots(int degree, int cvs) {
  int n = 0;
  double* k = nullptr;
  MakeKnotVector(degree, cvs, n, k);
  std::vector<double> out(k, k + n);
  acis_discard(k);
  return out;
}

// The number of knots is cvs + degree + 1, with degree + 1 equal knots at each end. Degree 3 with
// 6 vertices gives 10 knots, which leaves two inner ones at 1/3 and 2/3.
TEST(KnotVector, ClampedUniformOnTheUnitRange) {
  struct Case {
    int degree, cvs;
    std::vector<double> knots;
  } cases[] = {
      {3, 4, {0, 0, 0, 0, 1, 1, 1, 1}},
      {3, 6, {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1}},
      {1, 3, {0, 0, 0.5, 1, 1}},
      {1, 2, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<double> k = Knots(c.degree, c.cvs);
    ASSERT_EQ(k.size(), c.knots.size());
    for (std::size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], c.knots[i], 1e-15) << c.degree << " " << c.cvs;
  }
}

// A knot vector needs at least degree + 1 vertices, so degree 3 with 3 is refused. The cases with
// kMax have enough vertices or sit near that limit, but their knot count does not fit in an int:
// for kMax - 1 and kMax it would be twice kMax. The check must not overflow on the way.
TEST(KnotVector, CountsThatCannotBeAKnotVectorGiveNone) {
  constexpr int kMax = std::numeric_limits<int>::max();
  const struct {
    int degree, cvs;
  } cases[] = {{-1, 4}, {3, 3}, {3, 0}, {3, -1}, {3, -10}, {3, kMax}, {kMax, kMax}, {kMax - 1, kMax}};
  for (const auto& c : cases) {
    int n = 7;
    double* k = reinterpret_cast<double*>(&n);  // overwritten with null
    MakeKnotVector(c.degree, c.cvs, n, k);
    EXPECT_EQ(n, 0) << c.degree << " " << c.cvs;
    EXPECT_EQ(k, nullptr);
  }
}

TEST(Rounding, ValuesWithoutDigitsBelowTheFourthDecimalStayAsTheyAre) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // 4503599627370496 is 2^52, from where doubles have no fraction left to round. Scaling 1e305 by
  // 10000 would overflow to infinity, so such values must come back untouched.
  for (double x : {1e305, -1e305, std::numeric_limits<double>::max(), 4503599627370496.0, -kInf, kInf})
    EXPECT_EQ(RoundToFourDecimals(x), x) << x;
  // A NaN does not equal itself, so it needs its own check.
  EXPECT_TRUE(std::isnan(RoundToFourDecimals(std::nan(""))));
  EXPECT_NEAR(RoundToFourDecimals(123456.00027), 123456.0003, 1e-9) << "large but still rounded";
}

TEST(Rounding, FourDecimalsAndNearlyEqual) {
  EXPECT_NEAR(RoundToFourDecimals(0.00027), 0.0003, 1e-18);
  // Negative values do not mirror positive ones. Scaled by 10000 this is -2.7; adding a half and
  // cutting toward zero gives -2, while 2.7 gives 3.
  EXPECT_NEAR(RoundToFourDecimals(-0.00027), -0.0002, 1e-18);
  EXPECT_NEAR(RoundToFourDecimals(0.00012), 0.0001, 1e-18);
  EXPECT_EQ(NearlyEqual(1.0, 1.0 + 1e-7, 1e-6), 1);
  EXPECT_EQ(NearlyEqual(1.0 + 1e-7, 1.0, 1e-6), 1);
  EXPECT_EQ(NearlyEqual(1.0, 1.1, 1e-6), 0);
  EXPECT_EQ(NearlyEqual(2.0, 2.0, 0.0), 1);
  // A NaN counts as nearly equal to anything here, so a caller cannot use this function to detect
  // one.
  EXPECT_EQ(NearlyEqual(std::nan(""), 2.0, 0.0), 1);
}

// B takes a share of the shift that brings the old end (3, 0, 0) to the new end (3, 1, 0). The
// share is s / lc: with B at x = 1 it is 1/3, so y becomes 1/3. For B beyond the end the share is
// held at one half.
TEST(HiddenVertexGeometry, MoveInnerControlVertex) {
  struct Case {
    PzGePoint3d B;
    PzGePoint3d expected;
  } cases[] = {
      {{1, 0, 0}, {1, 1.0 / 3, 0}},  // s = |B - A| = 1, lc = 3
      {{4, 0, 0}, {4, 0.5, 0}},      // B beyond C: s = lc / 2
  };
  for (const Case& c : cases) {
    PzGePoint3d out;
    double w = 0.0;
    EXPECT_EQ(MoveInnerControlVertex({0, 0, 0}, 1, c.B, 1, {3, 1, 0}, 1.5, {3, 0, 0}, 1, out, w), 0);
    EXPECT_NEAR(out.x, c.expected.x, 1e-15);
    EXPECT_NEAR(out.y, c.expected.y, 1e-15);
    // The weight follows by the same share. The end's weight goes from 1 to 1.5, so the change is
    // 0.5 times 1/3 or 0.5 times 1/2.
    EXPECT_NEAR(w, 1.0 + 0.5 * (c.B.x <= 3 ? 1.0 / 3 : 0.5), 1e-15);
  }
  PzGePoint3d out;
  double w = 0.0;
  // A and the old end coincide, so lc is zero and there is no share to compute. B's point and
  // weight must come back unchanged, with no division by zero.
  MoveInnerControlVertex({0, 0, 0}, 1, {1, 2, 3}, 0.7, {5, 5, 5}, 1, {0, 0, 0}, 1, out, w);
  EXPECT_EQ(out.y, 2.0);
  EXPECT_EQ(w, 0.7);
}

TEST(HiddenVertexGeometry, TangentLinesIntersection) {
  PzGePoint3d out;
  double w = 0.0;
  // The first line runs along y = 0 and the second along x = 2, so they meet at (2, 0, 0).
  EXPECT_EQ(TangentLinesIntersection({0, 0, 0}, 1, {1, 0, 0}, 1, {2, 2, 0}, 1, {2, 1, 0}, 1, out, w), 0);
  EXPECT_NEAR(out.x, 2.0, 1e-9);
  EXPECT_NEAR(out.y, 0.0, 1e-9);
  EXPECT_NEAR(w, 1.0, 1e-12);
  // P1 on the chord P0 P2: the rounded cosine of the angle at P0 exceeds 1,
  // which must still count as the angle 0 (the lines meet at P2).
  EXPECT_EQ(TangentLinesIntersection({0, 0, 0}, 1, {0.1, 0.3, 2.3}, 1, {0.2, 0.6, 4.6}, 1, {1.2, 0.6, 4.6}, 1, out, w),
            0);
  EXPECT_NEAR(out.x, 0.2, 1e-9);
  EXPECT_NEAR(out.y, 0.6, 1e-9);
  EXPECT_NEAR(out.z, 4.6, 1e-9);
  EXPECT_NEAR(w, 1.0, 1e-12);
  // Parallel lines (same and opposite sense) meet nowhere: 1, outputs kept.
  const PzGePoint3d thirds[] = {{1, 1, 0}, {-1, 1, 0}};
  // With P2 at (0, 1, 0), the two choices of P3 make the second line run along +x and along -x.
  for (const PzGePoint3d& p3 : thirds) {
    PzGePoint3d kept(7, 7, 7);
    double keptWeight = 3.0;
    EXPECT_EQ(TangentLinesIntersection({0, 0, 0}, 1, {1, 0, 0}, 1, {0, 1, 0}, 1, p3, 1, kept, keptWeight), 1);
    EXPECT_EQ(kept.x, 7.0);
    EXPECT_EQ(keptWeight, 3.0);
  }
}

// The kernel's transform has to move a point just as the host matrix does, and its flags have to
// describe that matrix, since kernel code may rely on the flags instead of looking at the numbers.
TEST(MatrixConversion, PointsMapAsInTheHostAndFlagsDescribeTheMatrix) {
  struct Case {
    const char* name;
    PzGeMatrix3d m;
    PzGePoint3d probe;
    double scaling;
    logical reflect, shear;
  };
  PzGeMatrix3d identity;
  const PzGeMatrix3d move = PzGeMatrix3d::translation({1, 2, 3});
  const PzGeMatrix3d turn = PzGeMatrix3d::rotation_about(M_PI / 2, {0, 0, 1});
  PzGeMatrix3d corner;
  // The corner element acts as the overall scale, so with 2 there the probe (1, 0, 0) has to land
  // on (2, 0, 0).
  corner(3, 3) = 2.0;
  PzGeMatrix3d mirror;
  mirror(0, 0) = -1.0;
  PzGeMatrix3d shear;
  // Adds half of y to x, so the probe (1, 2, 3) goes to (2, 2, 3).
  shear(0, 1) = 0.5;
  const Case cases[] = {
      {"identity", identity, {1, 2, 3}, 1.0, FALSE, FALSE},
      {"translation", move, {0, 0, 0}, 1.0, FALSE, FALSE},
      {"rotation", turn, {1, 0, 0}, 1.0, FALSE, FALSE},
      {"corner", corner, {1, 0, 0}, 2.0, FALSE, FALSE},
      {"mirror", mirror, {1, 2, 3}, 1.0, TRUE, FALSE},
      {"shear", shear, {1, 2, 3}, 1.0, FALSE, TRUE},
  };
  for (const Case& c : cases) {
    transf t;
    EXPECT_EQ(MatrixToTransf(c.m, t), 0);
    EXPECT_EQ(t.scaling(), c.scaling) << c.name;
    // The rotate flag is expected even for the identity and a pure translation.
    EXPECT_EQ(t.rotate(), TRUE) << c.name;
    EXPECT_EQ(t.reflect(), c.reflect) << c.name;
    EXPECT_EQ(t.shear(), c.shear) << c.name;
    // The kernel multiplies a position from the left, while the formula below applies the host's
    // matrix to a column. A conversion that forgot to transpose would fail on the rotation and the
    // shear.
    const position mapped = KvKernelPosition(c.probe) * t;
    // The host's affine map (linear block, then column 3), scaled by the corner.
    PzGePoint3d host;
    for (int r = 0; r < 3; ++r)
      host[r] = (c.m(r, 0) * c.probe.x + c.m(r, 1) * c.probe.y + c.m(r, 2) * c.probe.z) * c.scaling + c.m(r, 3);
    EXPECT_NEAR(mapped.x(), host.x, 1e-12) << c.name;
    EXPECT_NEAR(mapped.y(), host.y, 1e-12) << c.name;
    EXPECT_NEAR(mapped.z(), host.z, 1e-12) << c.name;
  }
}

// A straight cubic moves evenly when its control points are equally spaced. From 0 to 2 over the
// range [0, 1], that means x = 2t and a derivative of 2 everywhere.
TEST(KernelCurves, CubicLineHasUniformSpeed) {
  bs3_curve line = nullptr;
  EXPECT_EQ(MakeCubicLineCurve({0, 0, 0}, {2, 0, 0}, line), 0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(bs3_curve_degree(line), 3);
  EXPECT_FALSE(bs3_curve_rational(line));
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    position p;
    vector d;
    bs3_curve_eval(t, line, p, &d);
    EXPECT_NEAR(p.x(), 2.0 * t, 1e-12);
    EXPECT_NEAR(d.x(), 2.0, 1e-12);
  }
  bs3_curve_delete(line);
}

TEST(KernelCurves, MakeRationalKeepsMarksOrTheObject) {
  const position pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  bs3_curve c = bs3_curve_from_ctrlpts(3, FALSE, TRUE, TRUE, 4, pts, nullptr, resfit, 8, knots, 1e-10);
  // Kept for comparing handles. A polynomial curve is replaced by a new object, so the old handle
  // must not be followed after the call.
  bs3_curve before = c;
  MakeBs3CurveRational(c);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, before);
  EXPECT_TRUE(bs3_curve_rational(c));
  EXPECT_TRUE(bs3_curve_closed(c));
  EXPECT_TRUE(bs3_curve_periodic(c));
  {
    KvBs3Data data(c);
    ASSERT_NE(data.weights, nullptr);
    // Weights of one leave the shape as it was; what changes is that the curve is now stored as
    // rational.
    for (int i = 0; i < data.numPoints; ++i) EXPECT_EQ(data.weights[i], 1.0);
  }
  before = c;
  MakeBs3CurveRational(c);
  EXPECT_EQ(c, before) << "a rational curve stays the same object";
  bs3_curve_delete(c);
}

// A unit square at height z, with its third corner lifted by raisedCorner.
std::vector<position> Square(double z, double raisedCorner = 0.0) {
  return {{0, 0, z}, {1, 0, z}, {1, 1, z + raisedCorner}, {0, 1, z}};
}

TEST(PlanarClean, FlattenNearPlanarPoints) {
  // A unit square at height z with one corner raised: flattened onto the
  // plane at the rounded centroid height, or left alone when a corner lies
  // farther than 5e-4 from that plane.
  constexpr double kUnchanged = -1.0;
  struct Case {
    double z, raisedCorner, flattenedTo;
  } cases[] = {
      {0.00012, 0.0, RoundToFourDecimals(0.00012)},
      {0.0, 8e-4, kUnchanged},
      // 6e-4 raises the centroid to 1.5e-4, which rounds to the plane
      // z = 0.0002 at most 4.2e-4 from every corner: all four are flattened.
      {0.0, 6e-4, RoundToFourDecimals(1.5e-4)},
      // The same on the square at z = 0.00012: the raised corner is 4.2e-4
      // from the rounded plane z = 0.0003.
      {0.00012, 8e-4, kUnchanged},
      {0.00012, 6e-4, RoundToFourDecimals(0.00027)},
  };
  // A case that stays, in numbers: 0.00012 with a corner raised by 8e-4 has its centroid at
  // 0.00032, which rounds to 0.0003. The raised corner at 0.00092 is then 6.2e-4 away, over the
  // limit of 5e-4, and so no corner moves.
  for (const Case& c : cases) {
    std::vector<position> pts = Square(c.z, c.raisedCorner);
    const std::vector<position> before = pts;
    FlattenNearPlanarPoints(4, pts.data());
    // Exact equality is intended: flattened points must share the very same height, and points
    // left alone must not change in the last digit.
    for (std::size_t i = 0; i < pts.size(); ++i)
      EXPECT_EQ(pts[i].z(), c.flattenedTo == kUnchanged ? before[i].z() : c.flattenedTo)
          << c.z << " " << c.raisedCorner;
  }
  EXPECT_NEAR(RoundToFourDecimals(0.00027), 0.0003, 1e-18);
}

TEST(PlanarClean, APointThatIsNotFiniteKeepsEveryPointWhereItIs) {
  // Flattening would move these (see above) but for the one bad point,
  // which gives no plane and no distance to compare.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The bad value is tried in each of the four places, so a check that looks at the first point
  // alone would be caught.
  for (double bad : {std::nan(""), kInf, -kInf}) {
    for (int which = 0; which < 4; ++which) {
      std::vector<position> pts = Square(0.00012, 6e-4);
      pts[static_cast<std::size_t>(which)] = position(0.5, bad, 0.0);
      const std::vector<position> before = pts;
      FlattenNearPlanarPoints(4, pts.data());
      for (std::size_t i = 0; i < pts.size(); ++i) {
        // The bad point itself is left out of the comparison.
        if (static_cast<int>(i) == which) continue;
        EXPECT_EQ(pts[i].z(), before[i].z()) << bad << " at " << which;
      }
    }
  }
}

TEST(PlanarClean, NormalSnapsToAnAxisOnlyWithinOnePercent) {
  // Polygons in planes with the given normals, through the origin.
  struct Case {
    // Both normals lean away from the x axis. 0.995 is within one percent of 1 and snaps; 0.98 is
    // two percent short and does not.
    double nx, ny;
    bool snaps;
  } cases[] = {{0.995, 0.0998, true}, {0.98, 0.199, false}};
  for (const Case& c : cases) {
    // A small square (side 0.002) in that plane, one corner 1e-5 off it.
    const vector n = normalise(vector(c.nx, c.ny, 0));
    // With a side of 0.002, turning the plane onto the axis shifts the corners by less than 5e-4
    // in both cases. So the angle of the normal decides the outcome and not the distance limit.
    const vector a = 0.002 * vector(-n.y(), n.x(), 0), b(0, 0, 0.002);
    std::vector<position> pts = {position(), position() + a, position() + a + b, position() + b + 1e-5 * n};
    FlattenNearPlanarPoints(4, pts.data());
    // The triple product is six times the volume of the tetrahedron between the four points, and
    // it is zero exactly when they lie in one plane.
    const double volume = ((pts[1] - pts[0]) * (pts[2] - pts[0])) % (pts[3] - pts[0]);
    EXPECT_NEAR(volume, 0.0, 1e-18) << c.nx;
    // A snapped plane has constant x, so the four x values must be identical.
    const bool allOneX = pts[1].x() == pts[0].x() && pts[2].x() == pts[0].x() && pts[3].x() == pts[0].x();
    EXPECT_EQ(allOneX, c.snaps) << c.nx;
  }
}

// Points of a run end up 2 * 0.01 = 0.02 apart. An inner run is spread evenly about its old place,
// along the mean direction of the chords before and after it: offsets -0.02, 0 and 0.02 here. At
// either end of the polygon the outermost point stays fixed. The result is 1 when points were
// moved and 0 when there was nothing to do.
TEST(PointClean, SeparateCoincidentPoints) {
  std::vector<position> inner = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}};
  EXPECT_EQ(SeparateCoincidentPoints(6, inner.data(), 0.01), 1);
  const vector dir = normalise(vector(0.5, 0.5, 0));
  for (int l = 0; l < 3; ++l) {
    const position expected = position(10, 0, 0) + dir * (-0.02 + 0.02 * l);
    EXPECT_NEAR(inner[1 + l].x(), expected.x(), 1e-12);
    EXPECT_NEAR(inner[1 + l].y(), expected.y(), 1e-12);
  }
  std::vector<position> start = {{0, 0, 0}, {0, 0, 0}, {0, 5, 0}, {5, 5, 0}};
  SeparateCoincidentPoints(4, start.data(), 0.01);
  EXPECT_EQ(start[0].y(), 0.0);
  // The first point keeps its place and the second steps 0.02 toward the next distinct point, (0,
  // 5, 0).
  EXPECT_NEAR(start[1].y(), 0.02, 1e-15);
  std::vector<position> end = {{0, 0, 0}, {0, 5, 0}, {5, 5, 0}, {5, 5, 0}, {5, 5, 0}};
  SeparateCoincidentPoints(5, end.data(), 0.01);
  EXPECT_EQ(end[4].x(), 5.0) << "the last point stays";
  // A run at the end is spread backwards from the fixed last point, giving x = 4.98 and then 4.96.
  EXPECT_NEAR(end[3].x(), 5.0 - 0.02, 1e-12);
  EXPECT_NEAR(end[2].x(), 5.0 - 0.04, 1e-12);
  std::vector<position> clean = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(SeparateCoincidentPoints(3, clean.data(), 0.01), 0);
}

TEST(PointClean, APointThatIsNotFiniteKeepsTheRunsBesideItWhereTheyAre) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double bad : {std::nan(""), kInf, -kInf}) {
    // The run 2..3 would be spread along the chords next to it, one of
    // which runs from the bad point.
    std::vector<position> pts = {{0, 0, 0}, {bad, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    // Nothing is moved, so the result is 0, as for a polygon without coincident points.
    EXPECT_EQ(SeparateCoincidentPoints(5, pts.data(), 0.01), 0) << bad;
    // Index 1 is the bad point and is left out. The others must stay finite, since a direction
    // taken from the bad point would spread its value into them.
    for (int i : {0, 2, 3, 4}) {
      EXPECT_TRUE(std::isfinite(pts[static_cast<std::size_t>(i)].x())) << bad << " at " << i;
      EXPECT_EQ(pts[static_cast<std::size_t>(i)].y(), 0.0);
    }
    EXPECT_EQ(pts[2].x(), 10.0);
  }
}

// Of two equal inner knots the first stays and the second moves up by 10000 knot tolerances. The
// four equal knots at the end are a clamp and not a fault, so they must not be spread.
TEST(PointClean, RegularizeSpreadsADoubleKnotAndKeepsTheClamp) {
  const position pts[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}};
  const double knots[] = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1};
  bs3_curve c = bs3_curve_from_ctrlpts(3, FALSE, FALSE, FALSE, 6, pts, nullptr, resfit, 10, knots, 1e-10);
  RegularizeBs3Curve(c, 5 * resfit);
  ASSERT_NE(c, nullptr);
  KvBs3Data data(c);
  ASSERT_EQ(data.numKnots, 10);
  EXPECT_EQ(data.knots[4], 0.5);
  EXPECT_DOUBLE_EQ(data.knots[5], 0.5 + 10000 * bs3_curve_knottol());
  for (int i = 6; i < 10; ++i) EXPECT_EQ(data.knots[i], 1.0);
  EXPECT_FALSE(data.rational);
  bs3_curve_delete(c);
}

}  // namespace

namespace {

// The four points are control points of a single cubic span, so the curve passes through the first
// and the last and is merely drawn toward the two between. The caller deletes the curve.
bs3_curve CubicThrough(std::vector<position> const& pts) {
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  return bs3_curve_from_ctrlpts(3, FALSE, FALSE, FALSE, 4, pts.data(), nullptr, resfit, 8, knots, 1e-10);
}

TEST(PlanarClean, CurvePairEndsInOnePlane) {
  bs3_curve a = CubicThrough({{0, 0, 0.0001}, {1, 0, 0.0002}, {2, 1, 0.0001}, {3, 1, 0.0002}});
  bs3_curve b = CubicThrough({{0, 2, 0.0002}, {1, 3, 0.0001}, {2, 3, 0.0002}, {3, 2, 0.0001}});
  FlattenNearPlanarCurvePair(a, b);
  // A clamped curve starts at its first control point, so this reads the height of the common
  // plane.
  const double level = bs3_curve_start(a).z();
  // The heights average 0.00015, halfway between two rounded values, so the plane may come out at
  // 0.0001 or 0.0002.
  EXPECT_NEAR(level, 0.00015, 0.00005 + 1e-12);
  for (bs3_curve c : {a, b}) {
    KvBs3Data data(c);
    // Both curves are held to the level read from the first, which shows that one plane was found
    // for the pair and not one for each.
    for (int i = 0; i < data.numPoints; ++i) EXPECT_EQ(data.points[i].z(), level);
    EXPECT_FALSE(data.rational);
  }
  bs3_curve_delete(a);
  bs3_curve_delete(b);
}

TEST(PointClean, RegularizeParameterSpaceCurve) {
  const position pts[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}};
  const double knots[] = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1};
  bs2_curve c = bs2_curve_from_ctrlpts(3, FALSE, FALSE, FALSE, 6, pts, nullptr, resfit, 10, knots, 1e-10);
  ASSERT_NE(c, nullptr);
  RegularizeBs2Curve(c, 2 * resfit);
  ASSERT_NE(c, nullptr);
  // KvBs3Data reads space curves, so the parameter curve is converted first. The image is a
  // separate curve and has to be deleted as well.
  bs3_curve image = bs2_curve_to_bs3_curve(c);
  KvBs3Data data(image);
  // The step is measured in the knot tolerance of parameter curves, not in the one used for space
  // curves.
  EXPECT_DOUBLE_EQ(data.knots[5], 0.5 + 10000 * bs2_curve_knottol());
  bs3_curve_delete(image);
  bs2_curve_delete(c);
}

}  // namespace
