// Creating control-vertex surfaces: the KvI creators' checks, the net,
// grid, test-patch, surface and evaluator constructors.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/bs3_surface.h"
#include "kvacisshared.h"
#include "kvcvsurf.h"
#include "kvproceedural.h"
#include "surface_fixtures.h"

namespace {

using namespace kvtest;

// Builds the row-pointer form that the NURBS creator takes: one pointer per u row into the net,
// which stores row i from index i * numV on. The pointers refer to net.cvs itself, so the net must
// outlive them and must not grow meanwhile.
std::vector<KvControlVertex const*> Rows(Net const& net) {
  std::vector<KvControlVertex const*> rows;
  for (int i = 0; i < net.numU; ++i) rows.push_back(net.cvs.data() + i * net.numV);
  return rows;
}

// z = u v over [0, 2] x [0, 1].
struct Saddle : KvProceeduralSurface {
  KvI::errCode ParameterRange(double& u0, double& u1, double& v0, double& v1) const override {
    // The u range is twice the v range, so swapped directions would show in the result.
    u0 = 0, u1 = 2, v0 = 0, v1 = 1;
    return KvI::kSuccess;
  }
  using KvProceeduralSurface::Evaluate;
  KvI::errCode Evaluate(double u, double v, PzGePoint3d& p) const override {
    p = PzGePoint3d(u, v, u * v);
    return KvI::kSuccess;
  }
};

TEST(CVSurfaceCreate, TypesAndTheFactory) {
  KvCVSurface cv;
  KvAcisSurface acis;
  // Cast goes by the real type of the object: a base surface gives null, just as a null pointer
  // does.
  EXPECT_EQ(KvCVSurface::Cast(&acis), nullptr);
  EXPECT_EQ(KvCVSurface::Cast(nullptr), nullptr);
  EXPECT_EQ(KvCVSurface::Cast(&cv), &cv);
  // IsKindOf accepts the base kinds as well, while IsA refuses the base type for a derived object.
  EXPECT_TRUE(cv.IsKindOf(KvI::kTypeAcisSurface) && cv.IsKindOf(KvI::kTypeCVSurface) &&
              cv.IsKindOf(KvI::kTypeSurface));
  EXPECT_FALSE(cv.IsA(KvI::kTypeAcisSurface));
  EXPECT_EQ(acis.Type(), KvI::kTypeAcisSurface);
  // The caller owns what the factory makes. A control-vertex surface made this way has no geometry
  // yet, so it reports itself as not valid.
  std::unique_ptr<KvObject> made(KvI::Factory(KvI::kTypeCVSurface));
  ASSERT_NE(KvCVSurface::Cast(made.get()), nullptr);
  EXPECT_EQ(KvCVSurface::Cast(made.get())->isValid(), 0);
}

TEST(CVSurfaceCreate, NurbsDataChecks) {
  const Net flat = FlatNet();
  const auto rows = Rows(flat);
  // Four cubic points need 4 + 4 = 8 knots. k7 breaks that count; zeros keeps it but spans no
  // parameter range, so it passes the count check and has to be refused later.
  const std::vector<double> k8 = CubicKnots(4), k7(k8.begin(), k8.end() - 1), zeros(8, 0.0);
  std::vector<KvControlVertex const*> holed = rows;
  holed[2] = nullptr;
  // Apart from the rule under test, the small cases keep their counts consistent, so that another
  // check cannot answer first: one row of order 4 comes with 5 knots, order 1 with 4 + 1 = 5. The
  // large net has matching counts too, 0x10000 + 4 = 0x10004, but its 2^32 vertices do not fit a
  // 32-bit index.
  struct Case {
    const char* what;
    int nu, nv;
    KvControlVertex const* const* rows;
    int orderU, orderV, numKnotsU, numKnotsV;
    double const* knotsV;
    KvI::errCode expected;
  } cases[] = {
      {"one row", 1, 4, rows.data(), 4, 4, 5, 8, k8.data(), KvI::kTooFewControlPointsU},
      {"one column", 4, 1, rows.data(), 4, 4, 8, 5, k8.data(), KvI::kTooFewControlPointsV},
      {"order 1", 4, 4, rows.data(), 4, 1, 8, 5, k8.data(), KvI::kOrderBelowTwo},
      {"7 knots in v", 4, 4, rows.data(), 4, 4, 8, 7, k7.data(), KvI::kWrongKnotCount},
      {"counts whose sum overflows", 4, 0x7fffffff, rows.data(), 4, 4, 8, -0x7ffffffe, k8.data(),
       KvI::kWrongKnotCount},
      {"a net too large to index", 0x10000, 0x10000, rows.data(), 4, 4, 0x10004, 0x10004, k8.data(),
       KvI::kFailure},
      {"null rows", 4, 4, nullptr, 4, 4, 8, 8, k8.data(), KvI::kFailure},
      {"a null row", 4, 4, holed.data(), 4, 4, 8, 8, k8.data(), KvI::kFailure},
      {"null knots", 4, 4, rows.data(), 4, 4, 8, 8, nullptr, KvI::kFailure},
      {"falling knots the kernel refuses", 4, 4, rows.data(), 4, 4, 8, 8, zeros.data(),
       KvI::kFailure},
  };
  for (Case const& c : cases) {
    // The non-null start value shows that a refused call writes null itself. It is compared, never
    // dereferenced.
    KvSurface* out = reinterpret_cast<KvSurface*>(1);
    // The u knots are the 8 values of k8 whatever numKnotsU claims. The case with 0x10004 knots
    // must be refused before the arrays are read, or the call would run past their ends.
    EXPECT_EQ(KvI::CreateNurbsDataSurface(c.nu, c.nv, const_cast<KvControlVertex const**>(c.rows), c.orderU,
                                          c.orderV, c.numKnotsU, c.numKnotsV, k8.data(), c.knotsV, out),
              c.expected)
        << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
  }
  KvSurface* out = nullptr;
  ASSERT_EQ(KvI::CreateNurbsDataSurface(4, 4, const_cast<KvControlVertex const**>(rows.data()), 4, 4, 8, 8,
                                        k8.data(), k8.data(), out),
            KvI::kSuccess);
  std::unique_ptr<KvSurface> s(out);
  EXPECT_EQ(s->Type(), KvI::kTypeCVSurface);
  // The degree is the order minus one, so order 4 reads back as 3.
  EXPECT_EQ(s->DegreeInU(), 3);
  int du, dv, rational, nu, nv, nku, nkv;
  Tab<KvControlVertex> cvs;
  Tab<double> ku, kv;
  s->NurbsSurfaceData(du, dv, rational, nu, nv, cvs, nku, nkv, ku, kv);
  EXPECT_EQ(rational, 1);
  EXPECT_EQ(s->IsPeriodicInU(), 0);
  // periodicU sets the flags before the kernel is asked, also for a net the
  // kernel cannot build.
  KvCVSurface periodic(4, 4, const_cast<KvControlVertex const**>(rows.data()), 4, 4, 8, 8, k8.data(), zeros.data(), 1, 0);
  EXPECT_EQ(periodic.isValid(), 0);
  EXPECT_EQ(std::tuple(periodic.IsClosedInU(), periodic.IsPeriodicInU(), periodic.IsPeriodicInV()),
            std::tuple(1, 1, 0));
  KvCVSurface collapsed = MakeSurface<KvCVSurface>(CollapsedNet(true, true));
  EXPECT_EQ(KvBs3SurfaceData(collapsed.AcisCache()).poleU, 3);
}

TEST(CVSurfaceCreate, GridAndTestPatch) {
  KvSurface* out = reinterpret_cast<KvSurface*>(1);
  EXPECT_EQ(KvI::CreateXYPlanarSurface(3, 4, PzGePoint2d(0, 0), PzGePoint2d(3, 3), out), KvI::kTooFewControlPointsU);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(KvI::CreateXYPlanarSurface(4, 3, PzGePoint2d(0, 0), PzGePoint2d(3, 3), out), KvI::kTooFewControlPointsV);
  ASSERT_EQ(KvI::CreateXYPlanarSurface(4, 4, PzGePoint2d(0, 0), PzGePoint2d(3, 3), out), KvI::kSuccess);
  std::unique_ptr<KvSurface> grid(out);
  // Four points over 0 to 3 lie 3 / (4 - 1) = 1 apart, so vertex (i, j) sits at (i, j, 0) with
  // weight 1. The parameters still run from 0 to 1, not over the lengths.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) ExpectVertex(grid->ControlVertex(i, j), KvControlVertex(i, j, 0, 1));
  double u0, u1, v0, v1;
  grid->ParameterRange(u0, u1, v0, v1);
  EXPECT_EQ(std::tuple(u0, u1, v0, v1), std::tuple(0.0, 1.0, 0.0, 1.0));
  PzGePoint3d p;
  grid->Evaluate(0.3, 0.7, p);
  EXPECT_NEAR(p.z, 0.0, 1e-15);

  // The earlier surface belongs to grid by now, so out can be reused.
  ASSERT_EQ(KvI::CreateWigglySurface(3, 6, 1, out), KvI::kSuccess);
  std::unique_ptr<KvSurface> wave(out);
  wave->ParameterRange(u0, u1, v0, v1);
  EXPECT_EQ(std::tuple(u0, u1, v0, v1), std::tuple(0.0, 6.0, 0.0, 3.0));
  // Here x follows v and y follows u: parameters (0, 3) give the point (3, 0, 0). The height is
  // pinned to 0 at the four corners and left unchecked between them.
  for (auto [u, v, x, y] : {std::tuple{0.0, 0.0, 0.0, 0.0}, {0.0, 3.0, 3.0, 0.0}, {6.0, 0.0, 0.0, 6.0},
                            {6.0, 3.0, 3.0, 6.0}}) {
    wave->Evaluate(u, v, p);
    EXPECT_NEAR(p.distanceTo(PzGePoint3d(x, y, 0)), 0.0, 1e-12) << u << " " << v;
  }
}

TEST(CVSurfaceCreate, FromSurfaces) {
  KvSurface* out = reinterpret_cast<KvSurface*>(1);
  EXPECT_EQ(KvI::CreateCVSurfaceFromSurface(nullptr, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  KvSimpleAcisSurface simple = MakeSurface(FlatNet());
  EXPECT_EQ(KvI::CreateCVSurfaceFromSurface(&simple, out), KvI::kFailure);  // not kernel-backed
  EXPECT_EQ(out, nullptr);
  KvCVSurface invalid;
  EXPECT_EQ(KvI::CreateCVSurfaceFromSurface(&invalid, out), KvI::kFailure);

  // Simple knots: the net kept exactly, made rational with weights 1.
  KvCVSurface plain = FromKernel<KvCVSurface>(3, 3, 5, 4, Grid(5, 4, [](int i, int j) { return 0.1 * i * j; }),
                                              CubicKnots(5), CubicKnots(4));
  // Set before the conversion to show that the flag travels with the geometry.
  plain.SetReverseNormalFlag(1);
  ASSERT_EQ(KvI::CreateCVSurfaceFromSurface(&plain, out), KvI::kSuccess);
  std::unique_ptr<KvSurface> converted(out);
  EXPECT_EQ(converted->ReverseNormal(), 1);
  const std::vector<KvControlVertex> a = FullNet(plain), b = FullNet(*converted);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) ExpectVertex(a[k], b[k], 0.0);
  EXPECT_TRUE(bs3_surface_rational_u(KvAcisSurface::Cast(converted.get())->AcisCache()));

  // An interior knot of multiplicity 3 in a cubic: an approximation.
  KvCVSurface corner = FromKernel<KvCVSurface>(
      3, 3, 7, 4, Grid(7, 4, [](int i, int j) { return i == 3 ? 0.5 : 0.05 * j; }),
      {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, CubicKnots(4));
  // The 11 u knots give 11 - 4 = 7 rows. With 0.5 three times in a cubic the surface passes
  // through row 3, whose height of 0.5 stands out from the 0 to 0.15 around it and forms a crease.
  ASSERT_EQ(KvI::CreateCVSurfaceFromSurface(&corner, out), KvI::kSuccess);
  std::unique_ptr<KvSurface> approximated(out);
  // A count other than 7 shows that the net was rebuilt and not copied.
  EXPECT_NE(approximated->AllNumberOfCVInU(), 7);
  // The samples include u = 0.5, the crease itself, and both sides of it.
  for (double u : {0.1, 0.3, 0.5, 0.8})
    for (double v : {0.2, 0.6}) {
      PzGePoint3d p, q;
      corner.Evaluate(u, v, p);
      approximated->Evaluate(u, v, q);
      EXPECT_NEAR(p.distanceTo(q), 0.0, 0.01) << u << " " << v;
    }

  // A periodic source with more than three rows gets both flags.
  KvCVSurface periodic = MakeSurface<KvCVSurface>(PeriodicUNet(), 1);
  ASSERT_EQ(KvI::CreateCVSurfaceFromSurface(&periodic, out), KvI::kSuccess);
  std::unique_ptr<KvSurface> periodicCopy(out);
  EXPECT_EQ(std::tuple(periodicCopy->IsClosedInU(), periodicCopy->IsPeriodicInU()), std::tuple(1, 1));
}

TEST(CVSurfaceCreate, FromAnEvaluator) {
  KvSurface* out = reinterpret_cast<KvSurface*>(1);
  EXPECT_EQ(KvI::CreateProceeduralSurface(nullptr, 0.01, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  Saddle saddle;
  ASSERT_EQ(KvI::CreateProceeduralSurface(&saddle, 1e-4, out), KvI::kSuccess);
  std::unique_ptr<KvSurface> s(out);
  PzGePoint3d p;
  s->Evaluate(1.3, 0.4, p);
  // The expected height is 1.3 * 0.4 = 0.52, and the fit may miss the point by no more than the
  // tolerance given to the creator.
  EXPECT_NEAR(p.distanceTo(PzGePoint3d(1.3, 0.4, 1.3 * 0.4)), 0.0, 1e-4);
}

}  // namespace
