// The edits of control-vertex surfaces: knots, rows, directions and knot
// spacing, degree and form, and the extension.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/bs3_surface.h"
#include "kernel/testing.h"
#include "kvacisshared.h"
#include "kvcvsurf.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// Collects the full knot vector of one direction, repeated end knots included, so 4 cubic rows
// give 8 values.
std::vector<double> Knots(KvSurface& s, bool u) {
  std::vector<double> k;
  for (int i = 0; i < (u ? s.NumOfKnotsInU() : s.NumOfKnotsInV()); ++i) k.push_back(u ? s.UKnot(i) : s.VKnot(i));
  return k;
}

// The size check comes first because the loop indexes both vectors. A failed ASSERT leaves this
// helper but not the calling test, which goes on with its next line.
void ExpectKnots(std::vector<double> const& got, std::vector<double> const& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << k;
}

// The flat 4 x 4 bicubic of 10 (u, along x) by 20 (v, along y) on [0, 1]².
KvCVSurface TenByTwenty() {
  // The evenly spaced points make the patch run at constant speed, 10 per unit of u and 20 per
  // unit of v, which gives the knot spacing tests lengths that can be worked out by hand.
  Net n{4, 4, {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) n.cvs.emplace_back(10.0 * i / 3, 20.0 * j / 3, 0.0, 1.0);
  return MakeSurface<KvCVSurface>(n);
}

// A bicubic of rows (i, j, z(i)) with the given u knots and 4 columns.
KvCVSurface WithUKnots(std::vector<double> const& ku, std::vector<double> const& weights = {}) {
  // A cubic has four more knots than rows, so 11 knots give 7 rows.
  const int nu = static_cast<int>(ku.size()) - 4;
  return FromKernel<KvCVSurface>(3, 3, nu, 4, Grid(nu, 4, [](int i, int j) { return 0.1 * i * i + 0.05 * j; }), ku,
                                 CubicKnots(4), weights);
}

// The cylinder-like patch: rows around a circle that closes in u (the first
// row repeated at the end) and 4 columns up z; no periodic flags.
KvCVSurface CylinderLike() {
  Net n{7, 4, {}};
  for (int i = 0; i < 7; ++i) {
    // i % 6 gives row 6 the very angle of row 0, so both rows are equal to the last bit and no
    // rounding of a full turn opens the seam.
    const double a = 2 * 3.14159265358979323846 * (i % 6) / 6;
    for (int j = 0; j < 4; ++j) n.cvs.emplace_back(std::cos(a), std::sin(a), j / 3.0, 1.0);
  }
  return MakeSurface<KvCVSurface>(n);
}

TEST(CVSurfaceEdit, KnotEdits) {
  // A triple interior knot at which the surface passes through row 3.
  KvCVSurface triple = WithUKnots({0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1});
  // One of the three knots goes, and one row with it: 7 rows become 6. The doubled knot of the
  // next surface stays, so a cubic may keep an interior knot twice.
  EXPECT_EQ(triple.RemoveMultipleKnots(), KvI::kSuccess);
  ExpectKnots(Knots(triple, true), {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1});
  EXPECT_EQ(triple.AllNumberOfCVInU(), 6);
  KvCVSurface doubled = WithUKnots({0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1});
  EXPECT_EQ(doubled.RemoveMultipleKnots(), KvI::kSuccess);
  EXPECT_EQ(doubled.AllNumberOfCVInU(), 6);
  KvCVSurface flat = MakeSurface<KvCVSurface>(FlatNet());
  // With no interior knots there is nothing to remove, and the same kernel pointer afterwards
  // shows that the surface was not rebuilt.
  bs3_surf_def* before = flat.AcisCache();
  EXPECT_EQ(flat.RemoveMultipleKnots(), KvI::kSuccess);
  EXPECT_EQ(flat.AcisCache(), before);

  // Knots closer than the knot tolerance count as one run; weights stay
  // with their points.
  const double kt = bs3_surface_knottol();
  // One weight per row, from 1.0 for row 0 to 1.6 for row 6, so a weight that slips to a
  // neighbouring row is noticed.
  std::vector<double> w(7 * 4);
  for (std::size_t k = 0; k < w.size(); ++k) w[k] = 1.0 + 0.1 * static_cast<double>(k / 4);
  KvCVSurface close = WithUKnots({0, 0, 0, 0, 0.5, 0.5 + kt / 4, 0.5 + kt / 2, 1, 1, 1, 1}, w);
  // Row 6 becomes row 5 once a row is removed, and must bring its weight of 1.6 along.
  const KvControlVertex last = close.AllControlVertex(6, 2);
  EXPECT_EQ(close.RemoveMultipleKnots(), KvI::kSuccess);
  EXPECT_EQ(close.AllNumberOfCVInU(), 6);
  ExpectVertex(close.AllControlVertex(5, 2), last);

  // Insertion inside a span adds a row and keeps the shape.
  KvCVSurface inserted = WithUKnots(CubicKnots(5));
  PzGePoint3d p0, p1;
  // The point is taken before the edit and compared with the one at the same parameters after it.
  inserted.Evaluate(0.3, 0.6, p0);
  EXPECT_EQ(inserted.AddUKnot(0.3), KvI::kSuccess);
  EXPECT_EQ(inserted.AllNumberOfCVInU(), 6);
  inserted.Evaluate(0.3, 0.6, p1);
  EXPECT_NEAR(p0.distanceTo(p1), 0.0, 1e-12);

  // No such knot, or no row on the surface there: nothing changes.
  KvCVSurface plain = WithUKnots(CubicKnots(5));
  before = plain.AcisCache();
  // 0.4 is not a knot. 0.5 is one, but a simple one, so the cubic does not pass through a row
  // there.
  EXPECT_EQ(plain.RemoveAUKnot(0.4), KvI::kFailure);
  EXPECT_EQ(plain.RemoveAUKnot(0.5), KvI::kFailure);
  EXPECT_EQ(plain.AcisCache(), before);
}

TEST(CVSurfaceEdit, Rows) {
  KvCVSurface s = WithUKnots(CubicKnots(5));
  // An arbitrary start value, to show that refused calls leave the index alone.
  int index = -7;
  EXPECT_EQ(s.InsertUCVs(-1e-9, index), KvI::kParameterOutOfRange);
  EXPECT_EQ(s.InsertUCVs(1 + 1e-9, index), KvI::kParameterOutOfRange);
  EXPECT_EQ(index, -7);
  // At an end the knot would exceed the end multiplicity: refused, unchanged.
  bs3_surf_def* before = s.AcisCache();
  EXPECT_EQ(s.InsertUCVs(0.0, index), KvI::kFailure);
  EXPECT_EQ(s.InsertUCVs(1.0, index), KvI::kFailure);
  EXPECT_EQ(index, -7);
  EXPECT_EQ(s.AcisCache(), before);
  // Inside: between the rows whose Greville parameters 1/6 and 1/2 hold 0.25.
  const KvControlVertex a = s.AllControlVertex(1, 2), b = s.AllControlVertex(2, 2);
  EXPECT_EQ(s.InsertUCVs(0.25, index), KvI::kSuccess);
  EXPECT_EQ(index, 2);
  // 0.25 lies a quarter of the way from 1/6 to 1/2, since (1/4 - 1/6) / (1/2 - 1/6) = 0.25, so the
  // new row takes a quarter of row 2 and three quarters of row 1.
  const PzGePoint3d expected = a.Point() + (b.Point() - a.Point()) * 0.25;
  ExpectVertex(s.AllControlVertex(2, 2), KvControlVertex(expected.x, expected.y, expected.z, 1));
  ExpectKnots(Knots(s, true), {0, 0, 0, 0, 0.25, 0.5, 1, 1, 1, 1});
  // Near the start: the first span.
  KvCVSurface late = WithUKnots({0, 0, 0, 0, 0.1, 0.2, 1, 1, 1, 1});
  // Row 1 has the Greville parameter (0 + 0 + 0.1) / 3, about 0.033, so 0.001 falls between rows 0
  // and 1 and the new row gets index 1.
  EXPECT_EQ(late.InsertUCVs(1e-3, index), KvI::kSuccess);
  EXPECT_EQ(index, 1);

  KvCVSurface four = MakeSurface<KvCVSurface>(FlatNet());
  // A cubic needs four rows, so a net of four has none to spare. With five, one removal also takes
  // a knot, 9 down to 8.
  EXPECT_EQ(four.RemoveControlPointsInU(1), KvI::kCannotRemoveControlPoint);
  KvCVSurface five = WithUKnots(CubicKnots(5));
  EXPECT_EQ(five.RemoveControlPointsInU(2), KvI::kSuccess);
  EXPECT_EQ(five.AllNumberOfCVInU(), 4);
  EXPECT_EQ(five.NumOfKnotsInU(), 8);
  // Row 9 does not exist, which is reported as a plain failure and not as a row that cannot be
  // removed.
  EXPECT_EQ(five.RemoveControlPointsInU(9), KvI::kFailure);

  KvCVSurface periodic = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  // Row 0 is also the seam of the closed surface. After its removal the new first row must again
  // be repeated as the last, now row 6, or the surface would come apart there.
  EXPECT_EQ(periodic.RemoveControlPointsInU(0), KvI::kSuccess);
  for (int j = 0; j < 4; ++j) ExpectVertex(periodic.AllControlVertex(0, j), periodic.AllControlVertex(6, j));

  // Rational in u only: the weights stay with their points.
  std::vector<position> pts = Grid(5, 4, [](int i, int j) { return 0.1 * i * j; });
  std::vector<double> w(20);
  for (int k = 0; k < 20; ++k) w[k] = 1.0 + 0.1 * (k / 4);
  KvCVSurface rationalU;
  rationalU.SetSheetBody(bs3_surface_from_ctrlpts(3, TRUE, 0, 0, 5, 3, FALSE, 0, 0, 4, pts.data(), w.data(), resfit,
                                                  9, CubicKnots(5).data(), 8, CubicKnots(4).data(), resabs));
  // Row 4 has weight 1.4 and moves to index 3 when row 1 goes.
  const KvControlVertex lastRow = rationalU.AllControlVertex(4, 1);
  EXPECT_EQ(rationalU.RemoveControlPointsInU(1), KvI::kSuccess);
  ExpectVertex(rationalU.AllControlVertex(3, 1), lastRow);

  KvCVSurface grid = MakeSurface<KvCVSurface>(FlatNet());
  // One count that is too small refuses the whole call: the valid 5 columns are not applied
  // either.
  EXPECT_EQ(grid.RedistributeControlPoints(3, 5), KvI::kTooFewControlPointsU);
  EXPECT_EQ(grid.AllNumberOfCVInU(), 4);
  EXPECT_EQ(grid.RedistributeControlPoints(6, 6), KvI::kSuccess);
  EXPECT_EQ(std::pair(grid.AllNumberOfCVInU(), grid.AllNumberOfCVInV()), std::pair(6, 6));
  for (auto const& cv : FullNet(grid)) EXPECT_EQ(cv.Weight(), 1.0);

  KvCVSurface wide = TenByTwenty();
  // Even at 1e-12 the flat patch needs no more than its 4 rows. The u knots now run over its
  // length, 0 to 10.
  EXPECT_EQ(wide.RedistributeControlPoints(1e-12), KvI::kSuccess);
  EXPECT_EQ(wide.AllNumberOfCVInU(), 4);
  ExpectKnots(Knots(wide, true), {0, 0, 0, 0, 10, 10, 10, 10}, 1e-9);
}

TEST(CVSurfaceEdit, DirectionsAndKnotSpacing) {
  KvCVSurface s = WithUKnots({2, 2, 2, 2, 3, 5, 5, 5, 5});
  const std::vector<KvControlVertex> net = FullNet(s);
  EXPECT_EQ(s.ReverseUDirection(), KvI::kSuccess);
  // Reversal mirrors the knots and lets them start at 0: the interior knot 3 in [2, 5] becomes 5 -
  // 3 = 2 in [0, 3]. A second reversal gives 3 - 2 = 1, so the points return to their places but
  // the old start value 2 does not.
  ExpectKnots(Knots(s, true), {0, 0, 0, 0, 2, 3, 3, 3, 3});
  ExpectVertex(s.AllControlVertex(0, 1), net[4 * 4 + 1]);
  // Turning one direction around flips the cross product of the derivatives, and the flag changes
  // with it to make up for that.
  EXPECT_EQ(s.ReverseNormal(), 1);
  EXPECT_EQ(s.ReverseUDirection(), KvI::kSuccess);
  ExpectKnots(Knots(s, true), {0, 0, 0, 0, 1, 3, 3, 3, 3});
  const std::vector<KvControlVertex> back = FullNet(s);
  for (std::size_t k = 0; k < net.size(); ++k) ExpectVertex(back[k], net[k]);
  EXPECT_EQ(s.ReverseNormal(), 0);

  // Makes the next kernel build fail. The normal flag may change only when the reversed surface
  // exists, otherwise it would no longer match the kept geometry.
  kernel_test::fail_next("api_make_spline");
  EXPECT_EQ(s.ReverseVDirection(), KvI::kFailure);
  EXPECT_EQ(s.ReverseNormal(), 0);

  KvCVSurface closed = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  closed.ChangeToOpenInU();
  EXPECT_EQ(closed.IsPeriodicInU(), 0);
  KvCVSurface swapped = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  EXPECT_EQ(swapped.SwapUVDirection(), KvI::kSuccess);
  // The flags move with their direction, and the 8 rows in u become 8 columns in v.
  EXPECT_EQ(std::tuple(swapped.IsClosedInU(), swapped.IsClosedInV(), swapped.IsPeriodicInV()), std::tuple(0, 1, 1));
  EXPECT_EQ(swapped.AllNumberOfCVInV(), 8);
  KvCVSurface both = MakeSurface<KvCVSurface>(DoublyPeriodicNet(), 1, 1);
  EXPECT_EQ(both.SwapUVDirection(), KvI::kSuccess);
  EXPECT_EQ(std::tuple(both.IsClosedInU(), both.IsClosedInV(), both.IsPeriodicInU(), both.IsPeriodicInV()),
            std::tuple(1, 1, 1, 1));

  // Seven cubic rows have 7 - 4 = 3 interior knots, hence the steps of 1/4. The range 3 to 9 set
  // here is given up for 0 to 1.
  KvCVSurface seven = WithUKnots(CubicKnots(7));
  seven.ReparameterizeU(3, 9);
  EXPECT_EQ(seven.SetUniformKnots(), KvI::kSuccess);
  ExpectKnots(Knots(seven, true), {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1});
  ExpectKnots(Knots(seven, false), {0, 0, 0, 0, 1, 1, 1, 1});

  KvCVSurface chord = TenByTwenty();
  EXPECT_EQ(chord.SetChordLengthKnots(), KvI::kSuccess);
  ExpectKnots(Knots(chord, true), {0, 0, 0, 0, 10, 10, 10, 10}, 1e-9);
  ExpectKnots(Knots(chord, false), {0, 0, 0, 0, 20, 20, 20, 20}, 1e-9);
  // Along both boundary columns the first span does not move: it gets 100
  // knot tolerances.
  Net still{5, 4, {}};
  // Rows 0 to 3 coincide on columns 0 and 3, while the inner columns do move, so the net as a
  // whole is not degenerate.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      const bool boundary = j == 0 || j == 3;
      still.cvs.emplace_back(boundary ? (i < 4 ? 0.0 : 1.0) : i / 4.0, j / 3.0, boundary ? 0.0 : 0.1 * i, 1.0);
    }
  KvCVSurface coincident = MakeSurface<KvCVSurface>(still);
  EXPECT_EQ(coincident.SetChordLengthKnots(), KvI::kSuccess);
  // Knot 4 is the single interior knot of the 5 rows. A span of length zero would put it on top of
  // the four start knots, so it gets a small positive width instead.
  EXPECT_NEAR(coincident.UKnot(4), 100 * bs3_surface_knottol(), 1e-15);
  EXPECT_GT(coincident.UKnot(5), coincident.UKnot(4));

  KvCVSurface centripetal = TenByTwenty();
  EXPECT_EQ(centripetal.SetCentripetalKnots(), KvI::kSuccess);
  // Setting both directions gives u the root of 10 / 2 and v the root of 20 / 2 on this patch. The
  // call for u alone, further down, gives the root of the full 10 and leaves the v knots at 0 to
  // 1.
  ExpectKnots(Knots(centripetal, true), {0, 0, 0, 0, std::sqrt(5.0), std::sqrt(5.0), std::sqrt(5.0), std::sqrt(5.0)},
              1e-9);
  EXPECT_NEAR(centripetal.VKnot(7), std::sqrt(10.0), 1e-9);
  EXPECT_EQ(centripetal.SetCentripetalKnots(), KvI::kSuccess);  // further passes keep the values
  EXPECT_NEAR(centripetal.UKnot(4), std::sqrt(5.0), 1e-9);
  EXPECT_NEAR(centripetal.VKnot(7), std::sqrt(10.0), 1e-9);
  KvCVSurface inU = TenByTwenty();
  EXPECT_EQ(inU.SetCentripetalKnotsInU(), KvI::kSuccess);
  EXPECT_NEAR(inU.UKnot(7), std::sqrt(10.0), 1e-9);
  ExpectKnots(Knots(inU, false), {0, 0, 0, 0, 1, 1, 1, 1});

  KvCVSurface scaled = TenByTwenty();
  EXPECT_EQ(scaled.ScaleKnotsToArcLength(), KvI::kSuccess);
  double u0, u1, v0, v1;
  scaled.ParameterRange(u0, u1, v0, v1);
  EXPECT_NEAR(u1, 10.0, 1e-9);
  EXPECT_NEAR(v1, 20.0, 1e-9);
}

TEST(CVSurfaceEdit, DegreeWeightsAndForm) {
  KvCVSurface six = WithUKnots(CubicKnots(6));
  EXPECT_EQ(six.ChangeUDegree(1), KvI::kDegreeBelowTwo);
  // Degree 4 needs at least five rows and this net has four. Raising the cubic by one degree runs
  // into the same limit.
  EXPECT_EQ(MakeSurface<KvCVSurface>(FlatNet()).ChangeUDegree(4), KvI::kDegreeNotBelowCount);
  EXPECT_EQ(MakeSurface<KvCVSurface>(FlatNet()).IncreaseUDegree(), KvI::kDegreeNotBelowCount);
  EXPECT_EQ(six.ChangeUDegree(2), KvI::kSuccess);
  EXPECT_EQ(six.DegreeInU(), 2);
  // The row count stays while the degree falls, so the knot vector has to shrink from 6 + 4 = 10
  // to 6 + 3 = 9.
  EXPECT_EQ(six.AllNumberOfCVInU(), 6);
  EXPECT_EQ(six.ReduceUDegree(), KvI::kDegreeBelowTwo);

  KvCVSurface plain = FromKernel<KvCVSurface>(3, 3, 4, 4, Grid(4, 4, [](int i, int j) { return 0.1 * i * j; }),
                                              CubicKnots(4), CubicKnots(4));
  EXPECT_EQ(plain.MakeRational(), KvI::kSuccess);
  bs3_surf_def* once = plain.AcisCache();
  EXPECT_TRUE(bs3_surface_rational_u(once));
  EXPECT_EQ(plain.MakeRational(), KvI::kSuccess);
  // The same pointer shows that a surface that is already rational is not built again.
  EXPECT_EQ(plain.AcisCache(), once);

  KvCVSurface periodic = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  once = periodic.AcisCache();
  EXPECT_EQ(periodic.ChangeToPeriodicInU(), KvI::kSuccess);
  EXPECT_EQ(periodic.AcisCache(), once);

  KvCVSurface cylinder = CylinderLike();
  EXPECT_EQ(cylinder.ChangeToPeriodicInU(), KvI::kSuccess);
  // The conversion adds two rows to the 7, one next to either end, so that the seam becomes
  // smooth.
  EXPECT_EQ(cylinder.AllNumberOfCVInU(), 9);
  EXPECT_EQ(std::tuple(cylinder.IsClosedInU(), cylinder.IsPeriodicInU()), std::tuple(1, 1));
  for (int j = 0; j < 4; ++j) {
    const PzGePoint3d seam = cylinder.AllControlVertex(0, j).Point();
    const PzGePoint3d a = cylinder.AllControlVertex(1, j).Point(), b = cylinder.AllControlVertex(7, j).Point();
    // A zero cross product puts the seam row on the straight line between its neighbours, rows 1
    // and 7, so the tangent directions on both sides of the seam agree.
    EXPECT_NEAR((seam - a).crossProduct(b - a).length(), 0.0, 1e-12) << j;
    ExpectVertex(cylinder.AllControlVertex(8, j), cylinder.AllControlVertex(0, j));
  }
  // Opening clears the periodic flag, so the next conversion is no longer a no-op and adds two
  // rows again, 9 to 11.
  cylinder.ChangeToOpenInU();
  EXPECT_EQ(cylinder.ChangeToPeriodicInU(), KvI::kSuccess);
  EXPECT_EQ(cylinder.AllNumberOfCVInU(), 11);

  // Edges apart: refused, surface and flags unchanged.
  KvCVSurface flat = MakeSurface<KvCVSurface>(FlatNet());
  once = flat.AcisCache();
  EXPECT_EQ(flat.ChangeToPeriodicInU(), KvI::kFailure);
  EXPECT_EQ(flat.AcisCache(), once);
  EXPECT_EQ(std::tuple(flat.IsClosedInU(), flat.IsPeriodicInU()), std::tuple(0, 0));

  KvCVSurface wave = MakeSurface<KvCVSurface>(FlatNet());
  wave.SetControlVertex(1, 1, KvControlVertex(1 / 3.0, 1 / 3.0, 0.5, 1));
  EXPECT_EQ(wave.ReduceAndOptimize(), KvI::kSuccess);
  // Validity alone is checked here; how many rows the reduction leaves is not pinned down.
  EXPECT_EQ(wave.isValid(), 1);
}

TEST(CVSurfaceEdit, Extension) {
  KvCVSurface s = TenByTwenty();
  s.ReparameterizeU(0, 10);
  // The edge type comes in as an int, so a value such as 0, which Extend refuses, can be passed as
  // well.
  auto edge = [](int type) {
    KvSurfaceEdgeId id;
    id.SetSurfaceEdgeType(static_cast<KvSurfaceEdgeId::EdgeType>(type));
    return id;
  };
  bs3_surf_def* before = s.AcisCache();
  EXPECT_EQ(s.Extend(edge(0), 0.5), KvI::kBadEdgeId);
  EXPECT_EQ(s.AcisCache(), before);
  double u0, u1, v0, v1;
  // Each extension works on its own copy, so the second one starts again from the range 0 to 10.
  KvCVSurface uMax(s);
  EXPECT_EQ(uMax.Extend(edge(KvSurfaceEdgeId::kUMax), 0.5), KvI::kSuccess);
  uMax.ParameterRange(u0, u1, v0, v1);
  // The amount is a share of the range: 10 + 0.5 * 10 = 15 at the upper end, and 0 - 0.2 * 10 = -2
  // at the lower end below.
  EXPECT_EQ(std::tuple(u0, u1, v0, v1), std::tuple(0.0, 15.0, 0.0, 1.0));
  KvCVSurface uMin(s);
  EXPECT_EQ(uMin.Extend(edge(KvSurfaceEdgeId::kUMin), 0.2), KvI::kSuccess);
  uMin.ParameterRange(u0, u1, v0, v1);
  EXPECT_NEAR(u0, -2.0, 1e-12);
  EXPECT_NEAR(u1, 10.0, 1e-12);

  KvCVSurface periodic = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  before = periodic.AcisCache();
  // The periodic direction has no free edge to extend. The v direction of the same surface is open
  // and still can be.
  EXPECT_EQ(periodic.Extend(edge(KvSurfaceEdgeId::kUMin), 0.2), KvI::kPeriodicInExtension);
  EXPECT_EQ(periodic.AcisCache(), before);
  EXPECT_EQ(periodic.Extend(edge(KvSurfaceEdgeId::kVMax), 0.2), KvI::kSuccess);
}

}  // namespace

namespace {

using namespace kvtest;

// A 4 x 4 bicubic over x in [x0, x0 + 3], y in [0, 3], gently curved.
KvCVSurface PatchAt(double x0) {
  // The height depends on j alone, so patches whose x ranges touch, such as PatchAt(0) and
  // PatchAt(3), share their whole edge and not just its corners.
  Net n{4, 4, {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) n.cvs.emplace_back(x0 + i, j, 0.05 * j * j, 1.0);
  return MakeSurface<KvCVSurface>(n);
}

KvSurfaceEdgeId Edge(int type) {
  KvSurfaceEdgeId id;
  id.SetSurfaceEdgeType(static_cast<KvSurfaceEdgeId::EdgeType>(type));
  return id;
}

TEST(CVSurfaceJoin, VertexMatchingAndApproximation) {
  KvCVSurface a = PatchAt(0), b = PatchAt(3), apart = PatchAt(4);
  const auto uMax = Edge(KvSurfaceEdgeId::kUMax), uMin = Edge(KvSurfaceEdgeId::kUMin);
  // The two nets have 4 + 4 = 8 rows. Edges that coincide or lie within the tolerance are merged
  // into one row, which leaves 7; the gap of 1 is above 0.1 and below 2.
  struct Case {
    const char* what;
    KvCVSurface* second;
    double tolerance;
    int rows;
  } cases[] = {
      {"sharing an edge", &b, 0.0, 7},
      {"one unit apart", &apart, 0.1, 8},
      {"apart within the tolerance", &apart, 2.0, 7},
  };
  for (Case const& c : cases) {
    KvCVSurface joined(&a, c.second, uMax, uMin, 1, c.tolerance, 1.0, 1.0);
    ASSERT_EQ(joined.isValid(), 1) << c.what;
    EXPECT_EQ(joined.AllNumberOfCVInU(), c.rows) << c.what;
    EXPECT_EQ(joined.AllNumberOfCVInV(), 4) << c.what;
    // The knots are uniform over 0 to 1 with rows - 3 spans, so the first interior knot is 1/4 for
    // 7 rows and 1/5 for 8.
    EXPECT_NEAR(joined.UKnot(4), 1.0 / (c.rows - 3), 1e-12) << c.what;
  }
  KvCVSurface shared(&a, &b, uMax, uMin, 1, 0.0, 1.0, 1.0);
  ExpectVertex(shared.AllControlVertex(3, 2), a.AllControlVertex(3, 2));
  // Row 0 of the second patch was merged into row 3, so its row 1 follows as row 4.
  ExpectVertex(shared.AllControlVertex(4, 2), b.AllControlVertex(1, 2));

  KvCVSurface smooth(&a, &b, uMax, uMin, 0, 0.0, 1.0, 1.0);
  ASSERT_EQ(smooth.isValid(), 1);
  double u0, u1, v0, v1;
  smooth.ParameterRange(u0, u1, v0, v1);
  // The approximating join has a u range close to the joined width, 3 + 3 = 6.
  EXPECT_NEAR(u1 - u0, 6.0, 0.05);
  int du, dv, rational, nu, nv, nku, nkv;
  Tab<KvControlVertex> cvs;
  Tab<double> ku, kv;
  smooth.NurbsSurfaceData(du, dv, rational, nu, nv, cvs, nku, nkv, ku, kv);
  EXPECT_EQ(rational, 1);

  // Edges apart need a blend between them: not joined yet.
  EXPECT_EQ(KvCVSurface(&a, &apart, uMax, uMin, 0, 0.1, 1.0, 1.0).isValid(), 0);
  // Neither 0 nor 5 names an edge that can be joined, so the constructor leaves an invalid
  // surface.
  EXPECT_EQ(KvCVSurface(&a, &b, Edge(0), uMin, 1, 0.0, 1.0, 1.0).isValid(), 0);
  EXPECT_EQ(KvCVSurface(&a, &b, Edge(5), uMin, 1, 0.0, 1.0, 1.0).isValid(), 0);

  // Joining at u-min of a surface that shows its back leaves both inputs.
  KvCVSurface back = PatchAt(-3);
  // After the reversal u-min of this patch lies at x = 0, where the u-min edge of the other patch
  // is.
  back.ReverseUDirection();
  const std::vector<KvControlVertex> before = FullNet(back);
  const int flag = back.ReverseNormal();
  // Two u-min edges meet only if one surface is turned around. The net and the normal flag
  // compared below show that this does not touch the input.
  KvCVSurface turned(&back, &a, uMin, uMin, 1, 0.0, 1.0, 1.0);
  EXPECT_EQ(turned.isValid(), 1);
  const std::vector<KvControlVertex> after = FullNet(back);
  for (std::size_t k = 0; k < after.size(); ++k) ExpectVertex(after[k], before[k]);
  EXPECT_EQ(back.ReverseNormal(), flag);
}

}  // namespace
