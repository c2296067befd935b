// Surfaces from raw data: validation and repair, data and attribute copies,
// poles and control rows, index-space grid products, corners and offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::K;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

using PoleFn = std::function<std::vector<double>(int, int)>;

// A surface of order 2 in v over two columns, built by the data constructor.
QelNurbsSurface FromData(int ordU, const KnotVector& ku, int numU, const PoleFn& f) {
  // The net and the two knot vectors are handed over to the surface, which owns them from then on,
  // so nothing is deleted here.
  auto* net = new PointMatrix(numU, 2, 3);
  for (int i = 0; i < numU; ++i)
    for (int j = 0; j < 2; ++j)
      for (int c = 0; c < 3; ++c) net->At(i, j)[c] = f(i, j)[static_cast<size_t>(c)];
  return QelNurbsSurface(3, ordU, 2, numU, 2, net, new KnotVector(ku), new KnotVector(K({0, 0, 1, 1})));
}

TEST(SurfaceData, ValidateRepairsOrRejects) {
  const PoleFn distinct = [](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, 0.0}; };
  // Rows 0 and 1 both lie at x = 0, so one of them can be dropped together with a surplus start
  // knot.
  const PoleFn firstTwoMeet = [](int i, int j) { return std::vector<double>{i < 2 ? 0.0 : 1.0, 1.0 * j, 0.0}; };
  // The rows lie at x = 0, 1, 1, 2, so rows 1 and 2 coincide where the full interior knot would
  // allow a jump.
  const PoleFn middleMeet = [](int i, int j) { return std::vector<double>{i < 2 ? 1.0 * i : i - 1.0, 1.0 * j, 0.0}; };
  // The knots field holds the expected u knots after repair and stays empty for rejected data. The
  // rejected cases break the count rule (5 knots for 2 rows of order 2), repeat the start knot
  // over differing rows, or repeat an interior knot more often than the order.
  struct Case {
    const char* name;
    KnotVector ku;
    int numU;
    PoleFn poles;
    bool valid;
    std::vector<double> knots;
  } cases[] = {
      {"simple ends are clamped", K({0, 0.2, 0.8, 1}), 2, distinct, true, {0, 0, 1, 1}},
      {"count off", K({0, 0, 1, 1, 1}), 2, distinct, false, {}},
      {"repeated start, rows meet", K({0, 0, 0, 1, 1}), 3, firstTwoMeet, true, {0, 0, 1, 1}},
      {"repeated start, rows differ", K({0, 0, 0, 1, 1}), 3, distinct, false, {}},
      {"full interior knot, rows meet", K({0, 0, 0.5, 0.5, 1, 1}), 4, middleMeet, true, {0, 0, 0.5, 1, 1}},
      {"full interior knot, rows differ", K({0, 0, 0.5, 0.5, 1, 1}), 4, distinct, true, {0, 0, 0.5, 0.5, 1, 1}},
      {"beyond full interior", K({0, 0, 0.5, 0.5, 0.5, 1, 1}), 5, distinct, false, {}},
  };
  for (const Case& c : cases) {
    QelNurbsSurface s = FromData(2, c.ku, c.numU, c.poles);
    // Rejected data shows as a dim that is not positive, and such a surface is not looked at any
    // further.
    EXPECT_EQ(s.dim > 0, c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_TRUE(Near(Values(*s.knots_u), c.knots)) << c.name;
    EXPECT_EQ(s.num_u, s.poles->rows) << c.name;
    // A repair has to drop a pole row along with each knot. For the meeting middle rows, 6 knots
    // and 4 rows become 5 knots and 3 rows, and 5 = 3 + 2 still holds.
    EXPECT_EQ(s.knots_u->count, s.num_u + s.ord_u) << c.name;
  }
}

TEST(SurfaceData, KeptFullInteriorKnotEvaluatesAsBefore) {
  const PoleFn f = [](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, i * i * 0.5}; };
  QelNurbsSurface before = vjtest::Surface(2, 2, K({0, 0, 0.5, 0.5, 1, 1}), K({0, 0, 1, 1}), 4, 2, f);
  QelNurbsSurface after = FromData(2, K({0, 0, 0.5, 0.5, 1, 1}), 4, f);
  ASSERT_GT(after.dim, 0);
  // The rows on either side of the double knot differ, so the surface jumps at u = 0.5. The
  // samples stay clear of that value, where the result would depend on the side taken.
  for (double u : {0.0, 0.2, 0.45, 0.55, 0.8, 1.0})
    for (double v : {0.0, 0.3, 1.0})
      EXPECT_TRUE(Near(Values(vjtest::Eval(after, u, v)), Values(vjtest::Eval(before, u, v)), 1e-12)) << u;
}

TEST(SurfaceData, CopiesPolesAndControlRows) {
  QelNurbsSurface s = vjtest::Surface(3, 2, K({0, 0, 0, 1, 1, 1}), K({0, 0, 1, 1}), 3, 2,
                                      [](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, 0.1 * i * j}; });
  s.SetOffset(1.0, -3.0, 0);
  s.orientation = -1.0;
  s.border->Set(0, new B_Line(vjtest::L({{0, 0}, {1, 1}})));
  // The target starts with another size and another border, so the checks show that the copy
  // replaces both.
  QelNurbsSurface copy(3, 2, 2, 2, 2);
  copy.border->Set(0, new B_Line(vjtest::L({{0.5, 0.5}})));
  copy.CopyData(s);
  EXPECT_EQ(copy.offset_second, -3.0);
  EXPECT_EQ(copy.offset_kind, s.offset_kind);
  EXPECT_EQ(copy.orientation, -1.0);
  EXPECT_EQ(copy.num_u, 3);
  EXPECT_TRUE(Near(Values(*copy.poles), Values(*s.poles)));
  EXPECT_TRUE(Near(Values(*copy.border->At(0)), {0, 0, 1, 1}));

  QelNurbsSurface target(3, 2, 2, 2, 2);
  // The target is evaluated first, so that the check on upper_u covers a surface that has been in
  // use. The value -1.0 is expected after new attributes, and again below after a changed pole.
  vjtest::Eval(target, 0.5, 0.5);
  s.CopyAttributesTo(target);
  EXPECT_EQ(target.offset_second, -3.0);
  EXPECT_EQ(target.upper_u, -1.0);

  EXPECT_TRUE(Near(Values(s.GetControlPoint(2, 1)), {2, 1, 0.2}));
  vjtest::Eval(s, 0.5, 0.5);
  s.SetControlPoint(2, 1, P({5, 5, 5}));
  EXPECT_EQ(s.upper_u, -1.0);
  EXPECT_TRUE(Near(Values(s.GetControlPoint(2, 1)), {5, 5, 5}));

  QelNurbsCurve alongU, alongV;
  // A first argument of 0 gives the curve along u through poles (i, 1), and 1 gives the curve
  // along v through poles (2, j). The former ends in the pole just set to 5, 5, 5.
  s.GetControlRowCurve(alongU, 0, 1);
  EXPECT_EQ(alongU.num, 3);
  EXPECT_EQ(alongU.ord, 3);
  EXPECT_TRUE(Near(Values(*alongU.poles), {0, 1, 0, 1, 1, 0.1, 5, 5, 5}));
  s.GetControlRowCurve(alongV, 1, 2);
  EXPECT_EQ(alongV.num, 2);
  EXPECT_TRUE(Near(Values(*alongV.knots), {0, 0, 1, 1}));
}

TEST(SurfaceData, IndexSpaceProductsAndCorners) {
  PointMatrix g(2, 2, 1);
  for (int k = 0; k < 4; ++k) g.data[k] = k + 1.0;  // [[1, 2], [3, 4]]
  Matrix m(2, 2, 0.0);
  m(0, 0) = 2, m(0, 1) = 1, m(1, 1) = -1;
  // The left product combines rows of g, for example 2 * 1 + 1 * 3 = 5. The right product combines
  // its columns, for example 1 * 1 + 2 * -1 = -1.
  EXPECT_TRUE(Near(Values(PointMatrix::LeftMultiplied(m, g)), {5, 8, -3, -4}));
  EXPECT_TRUE(Near(Values(PointMatrix::RightMultiplied(g, m)), {2, -1, 6, -1}));

  // The rows are weighted, so the corners are taken after division by the last value: the points
  // are (1, 2, 3), (-1, 3, 0) and (1, 0, 2).
  const Line rows = vjtest::L({{2, 4, 6, 2}, {-1, 3, 0, 1}, {4, 0, 8, 4}});
  Point lower(3, 0.0), upper(3, 0.0);
  rows.LowerCorner(lower);
  rows.UpperCorner(upper);
  EXPECT_TRUE(Near(Values(lower), {-1, 0, 0}));
  EXPECT_TRUE(Near(Values(upper), {1, 3, 3}));
}

TEST(SurfaceData, OffsetOrientationChecks) {
  // A cylinder-like strip of radius 1 around the z axis: an inward offset
  // beyond the radius turns the u derivative round.
  QelNurbsSurface s(4, 3, 2, 3, 2);
  *s.knots_u = K({0, 0, 0, 1, 1, 1});
  *s.knots_v = K({0, 0, 1, 1});
  // The middle pole of a rational quarter circle has the weight cos 45 degrees, and the table
  // stores x and y already multiplied by it.
  const double w = std::sqrt(0.5);
  const double net[3][4] = {{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      for (int c = 0; c < 4; ++c) s.poles->At(i, j)[c] = net[i][c];
      // The height is weighted as well, so the strip runs from z = 0 to z = 1 at each pole.
      s.poles->At(i, j)[2] = j * net[i][3];
    }
  Vector du(3), dv(3), n(3);
  Point p(3, 0.0);
  s.EvalNormal(0.5, 0.5, p, du, dv, n);
  // The sign of the normal against the radial direction tells which offset sign points towards the
  // axis, so the cases don't depend on the orientation of the normal.
  const double inward = n.Dot(Vector(p[0], p[1], 0)) > 0 ? -1.0 : 1.0;
  // Half the radius inward leaves a radius of 0.5, twice the radius inward passes the axis, and
  // twice the radius outward gives a radius of 3.
  struct Case {
    double d;
    bool keeps;
  } cases[] = {{0.5 * inward, true}, {2.0 * inward, false}, {-2.0 * inward, true}};
  // The diagonal is a curve in the parameter plane, so its x and y are read as u and v.
  QelNurbsCurve diagonal(P({0, 0, 0}), P({1, 1, 0}));
  for (const Case& c : cases) {
    EXPECT_EQ(s.OffsetKeepsOrientation(c.d), c.keeps) << c.d;
    EXPECT_EQ(s.OffsetKeepsOrientationAlongCurve(diagonal, c.d), c.keeps) << c.d;
  }
}

}  // namespace
