// Kernel surfaces from evaluators, the shared v knots of several surfaces,
// the clamped-knot test, the lofts of curves and the collapsed net edges.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/testing.h"
#include "kvacisshared.h"
#include "kvcvsurf.h"
#include "kvproceedural.h"
#include "kvsurffit.h"
#include "kvutils.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// The bilinear patch between four corners over [1, 3] x [-1, 2].
struct Bilinear : KvProceeduralSurface {
  // The two ranges differ in both start and length, so a fit that mixed up u and v, or assumed the
  // unit square, would give other knots than the test expects.
  KvI::errCode ParameterRange(double& u0, double& u1, double& v0, double& v1) const override {
    u0 = 1, u1 = 3, v0 = -1, v1 = 2;
    return KvI::kSuccess;
  }
  using KvProceeduralSurface::Evaluate;
  KvI::errCode Evaluate(double u, double v, PzGePoint3d& p) const override {
    // The height is zero along u = 1 and along v = -1 and rises to 0.1 * 2 * 3 = 0.6 at the corner
    // (3, 2).
    p = PzGePoint3d(u, v, 0.1 * (u - 1) * (v + 1));
    return KvI::kSuccess;
  }
};

// The knots are copied into a vector of their own, so the result stays usable after the local data
// object d is gone. Pass true for the u knots and false for the v knots.
std::vector<double> Knots(bs3_surf_def* s, bool u) {
  KvBs3SurfaceData d(s);
  return u ? std::vector<double>(d.uKnots, d.uKnots + d.numKnotsU)
           : std::vector<double>(d.vKnots, d.vKnots + d.numKnotsV);
}

// Interpolation and approximation treat their output differently: a refused interpolation sets it
// to null and returns kFailure, while a kernel refusal during approximation still returns
// kSuccess.
TEST(SurfaceFit, EvaluatorInterpolationAndApproximation) {
  Bilinear b;
  // A non-null marker that is not a real surface. It is never followed; it makes the later null
  // checks prove that the call wrote its output.
  bs3_surf_def* out = reinterpret_cast<bs3_surf_def*>(1);
  ASSERT_EQ(InterpolateProceeduralSurface(&b, 2, 2, out), KvI::kSuccess);
  KvBs3SurfaceGuard interpolated{out};
  ASSERT_NE(out, nullptr);
  // Two samples each way give one cubic span: eight knots less four leaves four control points per
  // direction, clamped to the evaluator's own range.
  EXPECT_EQ(Knots(out, true), (std::vector<double>{1, 1, 1, 1, 3, 3, 3, 3}));
  EXPECT_EQ(Knots(out, false), (std::vector<double>{-1, -1, -1, -1, 2, 2, 2, 2}));
  // (2, 0.5) is the middle of both ranges, where the evaluator gives 0.1 * (2 - 1) * (0.5 + 1) =
  // 0.15.
  const position mid = bs3_surface_position(par_pos(2, 0.5), out);
  EXPECT_NEAR(mid.z(), 0.1 * 1 * 1.5, 1e-6);  // the partials are finite differences
  // A sample count of one in either direction is refused, even when the other count is enough.
  for (auto [nu, nv] : {std::pair{1, 4}, {4, 1}}) {
    out = reinterpret_cast<bs3_surf_def*>(1);
    EXPECT_EQ(InterpolateProceeduralSurface(&b, nu, nv, out), KvI::kFailure);
    EXPECT_EQ(out, nullptr);
  }
  out = reinterpret_cast<bs3_surf_def*>(1);
  EXPECT_EQ(InterpolateProceeduralSurface(nullptr, 4, 4, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);

  // The injected kernel failure shows up as kSuccess with a null surface, so a caller has to test
  // the pointer as well as the code. The failure lasts for one call: the same request succeeds
  // just below.
  kernel_test::fail_next("bs3_surface_proc");
  EXPECT_EQ(ApproximateProceeduralSurface(&b, 1e-3, out), KvI::kSuccess);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(ApproximateProceeduralSurface(&b, 1e-3, out), KvI::kSuccess);
  KvBs3SurfaceGuard approximated{out};
  ASSERT_NE(out, nullptr);
}

TEST(SurfaceFit, SurfaceApproximation) {
  KvCVSurface curved = MakeSurface<KvCVSurface>([] {
    // Weights are all 1 and the height mixes i * j with i * i, so the patch is curved and twisted
    // and a flat fit could not pass.
    Net n{4, 4, {}};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) n.cvs.emplace_back(i, j, 0.2 * i * j - 0.1 * i * i, 1.0);
    return n;
  }());
  bs3_surf_def* out = nullptr;
  ASSERT_EQ(ApproximateSurface(&curved, 1e-4, out), KvI::kSuccess);
  KvBs3SurfaceGuard fitted{out};
  ASSERT_NE(out, nullptr);
  // The fit comes back rational in both directions although every weight of the source net is 1.
  EXPECT_TRUE(bs3_surface_rational_u(out) && bs3_surface_rational_v(out));
  PzGePoint3d p;
  curved.Evaluate(0.4, 0.7, p);
  // Both surfaces are evaluated at the same (u, v), so this checks that the fit keeps the
  // parameterisation as well as the shape, within the tolerance that was asked for.
  EXPECT_NEAR(KvHostPoint(bs3_surface_position(par_pos(0.4, 0.7), out)).distanceTo(p), 0.0, 1e-4);

  // Periodic in u only: so is the fit, and rational.
  KvCVSurface periodic = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  bs3_surf_def* periodicFit = nullptr;
  ASSERT_EQ(ApproximateSurface(&periodic, 1e-3, periodicFit), KvI::kSuccess);
  KvBs3SurfaceGuard periodicGuard{periodicFit};
  ASSERT_NE(periodicFit, nullptr);
  EXPECT_TRUE(bs3_surface_periodic_u(periodicFit));
  EXPECT_FALSE(bs3_surface_periodic_v(periodicFit));
  EXPECT_TRUE(bs3_surface_rational_u(periodicFit) && bs3_surface_rational_v(periodicFit));

  // A flat polygon of no area is refused before any kernel work.
  Net line{4, 4, {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) line.cvs.emplace_back(i + j, 0, 0, 1.0);
  KvCVSurface degenerate = MakeSurface<KvCVSurface>(line);
  bs3_surf_def* untouched = reinterpret_cast<bs3_surf_def*>(1);
  EXPECT_EQ(ApproximateSurface(&degenerate, 1e-3, untouched), KvI::kFailure);
  // Unlike the interpolation above, a refusal here leaves the output as it was, so a caller must
  // not read the pointer after kFailure.
  EXPECT_EQ(untouched, reinterpret_cast<bs3_surf_def*>(1));
  EXPECT_EQ(ApproximateSurfaceByLength(&degenerate, untouched), KvI::kFailure);
  EXPECT_EQ(ApproximateSurface(nullptr, 1e-3, untouched), KvI::kFailure);
}

TEST(SurfaceFit, ToleranceByLength) {
  // The fit's tolerance is seen through bs3_surface_proc's refinement: a
  // long thin patch fits as coarsely as a tolerance of 0.05 allows.
  Net wide{4, 4, {}};
  // The patch is 1000 by 10, with height 1 where i and j are both odd and 0 elsewhere, which gives
  // the kernel something to refine.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) wide.cvs.emplace_back(1000.0 * i / 3, 10.0 * j / 3, (i * j) % 2 ? 1.0 : 0.0, 1.0);
  KvCVSurface patch = MakeSurface<KvCVSurface>(wide);
  bs3_surf_def* byLength = nullptr;
  bs3_surf_def* at005 = nullptr;
  ASSERT_EQ(ApproximateSurfaceByLength(&patch, byLength), KvI::kSuccess);
  ASSERT_EQ(ApproximateSurface(&patch, 0.05, at005), KvI::kSuccess);
  KvBs3SurfaceGuard g1{byLength}, g2{at005};
  // The tolerance that was used cannot be read back. Refinement adds knots, so equal knot vectors
  // are the evidence that both calls worked to the same tolerance.
  EXPECT_EQ(Knots(byLength, true), Knots(at005, true));
  EXPECT_EQ(Knots(byLength, false), Knots(at005, false));

  // The other end of the scale: a patch of side 1e-4, where the fit by length is expected to match
  // one made at resfit.
  Net tiny = FlatNet();
  for (auto& cv : tiny.cvs) cv = KvControlVertex(cv.Point().x * 1e-4, cv.Point().y * 1e-4, 0, 1);
  // The vertex keeps its place in the scaled net and is raised by the length of the side, so the
  // tiny patch is not flat.
  tiny.at(1, 1) = KvControlVertex(1e-4 / 3, 1e-4 / 3, 1e-4, 1);
  KvCVSurface small = MakeSurface<KvCVSurface>(tiny);
  bs3_surf_def* smallFit = nullptr;
  bs3_surf_def* atResfit = nullptr;
  ASSERT_EQ(ApproximateSurfaceByLength(&small, smallFit), KvI::kSuccess);
  ASSERT_EQ(ApproximateSurface(&small, resfit, atResfit), KvI::kSuccess);
  KvBs3SurfaceGuard g3{smallFit}, g4{atResfit};
  EXPECT_EQ(Knots(smallFit, true), Knots(atResfit, true));
}

// Builds a bicubic patch whose v knots are given by the caller; the u knots are the plain clamped
// ones. The caller has to delete the surface.
bs3_surface Patch(std::vector<double> const& kv) {
  // A cubic has four more knots than control points, so nine knots in v need a net of five
  // columns.
  const int nv = static_cast<int>(kv.size()) - 4;
  const std::vector<position> pts = Grid(4, nv, [](int i, int j) { return 0.1 * i + 0.05 * j * j; });
  return bs3_surface_from_ctrlpts(3, FALSE, 0, 0, 4, 3, FALSE, 0, 0, nv, pts.data(), nullptr, resfit, 8,
                                  CubicKnots(4).data(), static_cast<int>(kv.size()), kv.data(),
                                  bs3_surface_knottol());
}

// UnifyVKnots must leave both surfaces with the same v knots. In the second case 0.3 stands once
// in one surface and 0.3 + resabs / 2 twice in the other; they count as one knot and the double
// one wins, giving ten knots rather than eleven.
TEST(SurfaceFit, SharedVKnots) {
  struct Case {
    const char* what;
    std::vector<double> a, b, expected;
  } cases[] = {
      {"a simple interior knot", {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
       {0, 0, 0, 0, 0.5, 1, 1, 1, 1}},
      {"close knots merge into the higher multiplicity", {0, 0, 0, 0, 0.3, 1, 1, 1, 1},
       {0, 0, 0, 0, 0.3 + resabs / 2, 0.3 + resabs / 2, 1, 1, 1, 1},
       {0, 0, 0, 0, 0.3 + resabs / 2, 0.3 + resabs / 2, 1, 1, 1, 1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Tab<bs3_surf_def*> surfaces;
    bs3_surf_def* a = Patch(c.a);
    bs3_surf_def* b = Patch(c.b);
    surfaces.append(1, &a);
    surfaces.append(1, &b);
    EXPECT_EQ(UnifyVKnots(surfaces), 0);
    // The test reads its own pointers a and b and not the table's entries, so the surfaces have to
    // be changed in place.
    for (bs3_surf_def* s : {a, b}) {
      const std::vector<double> k = Knots(s, false);
      ASSERT_EQ(k.size(), c.expected.size());
      // The tolerance of resabs lets merged knots settle on either of the two close values, which
      // lie half of that apart.
      for (std::size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], c.expected[i], resabs);
    }
    bs3_surface_delete(a);
    bs3_surface_delete(b);
  }
}

TEST(SurfaceFit, ClampedKnotsPolesAndLofts) {
  // Copies the knots into the table type the check takes and tests them for degree 3, where a
  // clamped end needs four equal knots.
  auto clamped = [](std::vector<double> k) {
    Tab<double> t;
    t.append(static_cast<int>(k.size()), k.data());
    return CheckClampedKnots(t, 3);
  };
  EXPECT_EQ(clamped({0, 0, 0, 0, 1, 1, 1, 1}), 1);
  EXPECT_EQ(clamped({0, 0, 0, 1, 1, 1, 1}), 0);
  // An interior knot may be repeated up to the degree: four times is refused here, three times is
  // accepted on the next line.
  EXPECT_EQ(clamped({0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}), 0);
  EXPECT_EQ(clamped({0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}), 1);

  int poleU = -1, poleV = -1;
  std::vector<position> cone = Grid(4, 4, [](int, int) { return 0.0; });
  // The net is stored row by row, so the first four entries are row 0; moving them onto one point
  // collapses that edge.
  for (int j = 0; j < 4; ++j) cone[j] = position(0, 0, 1);
  FindCollapsedNetEdges(4, 4, cone.data(), poleU, poleV);
  // A collapsed first edge reports 1, and the direction without one is reset from -1 to 0.
  EXPECT_EQ(std::pair(poleU, poleV), std::pair(1, 0));
  std::vector<position> columns = Grid(4, 4, [](int, int) { return 0.0; });
  // Entries i * 4 and i * 4 + 3 are the first and last columns. Each collapses onto its own point,
  // and the two together report 3.
  for (int i = 0; i < 4; ++i) {
    columns[i * 4] = position(0, 0, 1);
    columns[i * 4 + 3] = position(1, 1, 1);
  }
  FindCollapsedNetEdges(4, 4, columns.data(), poleU, poleV);
  EXPECT_EQ(std::pair(poleU, poleV), std::pair(0, 3));

  const double one = 1.0, two = 2.0, nan = std::nan("");
  EXPECT_EQ(CompareDoubles(&one, &two), -1);
  EXPECT_EQ(CompareDoubles(&two, &one), 1);
  // A NaN is neither below nor above a number, so the answer is 0, the same as for equal values.
  EXPECT_EQ(CompareDoubles(&one, &nan), 0);

  // Two lines of different degrees lofted into a rational surface.
  const position a[2] = {position(0, 0, 0), position(1, 0, 0)};
  const position b[3] = {position(0, 1, 0), position(0.5, 1, 0.5), position(1, 1, 0)};
  // The curves differ in parameter range, 0 to 2 against 0 to 1, as well as in degree.
  const double ka[4] = {0, 0, 2, 2}, kb[6] = {0, 0, 0, 1, 1, 1};
  bs3_curve curves[2] = {bs3_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, a, nullptr, resfit, 4, ka, resabs),
                         bs3_curve_from_ctrlpts(2, FALSE, FALSE, FALSE, 3, b, nullptr, resfit, 6, kb, resabs)};
  ASSERT_TRUE(curves[0] && curves[1]);
  // Works on the handles in the array: the straight line is raised to degree 2 to match the other
  // curve, which the loft needs.
  EXPECT_EQ(MakeCurvesCompatible(2, curves), 0);
  EXPECT_EQ(bs3_curve_degree(curves[0]), 2);
  double params[2] = {0.0, 1.0};
  KvBs3SurfaceGuard loft{LoftCurvesRational(2, curves, params)};
  ASSERT_NE(loft.surface, nullptr);
  KvBs3SurfaceData d(loft.surface);
  EXPECT_TRUE(d.rationalU && d.rationalV);
  for (int k = 0; k < d.numU * d.numV; ++k) EXPECT_EQ(d.Weight(k), 1.0);
  // Lofting does not take over the input curves, so they are still the test's to delete.
  for (bs3_curve& c : curves) bs3_curve_delete(c);
}

}  // namespace
