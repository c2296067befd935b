// Bezier patches, iso-curve polylines, sampling patches and span grids.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "algorithms/box.h"
#include "algorithms/patch.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::K;
using vjtest::Near;
using vjtest::Values;

namespace {

// A bicubic with one interior knot 0.5 in each direction over a curved net.
QelNurbsSurface Bicubic() {
  // Five poles of order 4 take nine knots, so each direction has two spans, [0, 0.5] and [0.5, 1].
  // The span indexes and parameter maps in the tests below rest on this.
  return vjtest::Surface(4, 4, K({0, 0, 0, 0, 0.5, 1, 1, 1, 1}), K({0, 0, 0, 0, 0.5, 1, 1, 1, 1}), 5, 5,
                         [](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, std::sin(i + 2.0 * j)}; });
}

std::vector<double> Params(const Vector& v) { return Values(v); }

int Count(ParamPointList& list) {
  int n = 0;
  // The list is walked through its own cursor, and a null cursor starts the walk at the first
  // entry. Without this reset the count would depend on where an earlier walk stopped.
  list.cursor = nullptr;
  while (list.Next()) ++n;
  return n;
}

TEST(BezierPatches, SpansSplitIntoPatchesSharingBoundaries) {
  QelNurbsSurface s = Bicubic();
  QelNurbsSurfaceArrayArray patches = s.SplitIntoBezierPatches();
  ASSERT_EQ(patches.count, 2);
  ASSERT_EQ(patches.At(0)->count, 2);
  // The outer index selects the u span and the inner one the v span, so a and b are neighbours in
  // u over the first v span.
  QelNurbsSurface& a = *patches.At(0)->At(0);
  QelNurbsSurface& b = *patches.At(1)->At(0);
  // The last u row of a has to repeat the first u row of b, otherwise the two patches would leave
  // a gap at u = 0.5.
  for (int l = 0; l < 4; ++l) EXPECT_TRUE(Near(Values(a.GetControlPoint(3, l)), Values(b.GetControlPoint(0, l))));
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.6, 1.0}) {
      // Each patch runs over its own 0 to 1, half of the surface's range. For example v = 0.6 on
      // patch a is v = 0.3 on s, and on the last patch it is 0.5 + 0.3 = 0.8.
      EXPECT_TRUE(Near(Values(vjtest::Eval(a, u, v)), Values(vjtest::Eval(s, u / 2, v / 2)), 1e-12));
      EXPECT_TRUE(Near(Values(vjtest::Eval(*patches.At(1)->At(1), u, v)),
                       Values(vjtest::Eval(s, 0.5 + u / 2, 0.5 + v / 2)), 1e-12));
    }
}

TEST(IsoCurves, PolylinesUseAChordOfAtLeastATenThousandth) {
  QelNurbsSurface s = Bicubic();
  // The two tolerances differ in the fifth value alone, 1e-6 against 1e-4. Equal point counts
  // below show that the smaller value brings no finer polyline.
  const VjTolerance fine(1e-10, 1e-6, 1e-8, 1e-7, 1e-6, 1e-6);
  const VjTolerance floor(1e-10, 1e-6, 1e-8, 1e-7, 1e-4, 1e-6);
  for (int flag : {0, 1}) {
    Matrix* cache = nullptr;
    ParamPointList a, b;
    s.IsoCurvePolylines(a, flag, 0.3, &cache, fine);
    ASSERT_NE(cache, nullptr);
    // The first call fills the null pointer with a matrix, and the second call has to reuse that
    // same matrix. The caller owns it and deletes it at the end of each pass, so each flag starts
    // with a null cache.
    Matrix* kept = cache;
    s.IsoCurvePolylines(b, flag, 0.3, &cache, floor);
    EXPECT_EQ(cache, kept);
    EXPECT_EQ(Count(a), Count(b));
    EXPECT_GT(Count(a), 4);
    a.cursor = nullptr;
    while (ParamPoint* p = a.Next()) {
      // Flag 1 gives the curve that runs in u at v = 0.3, flag 0 the curve that runs in v at u =
      // 0.3. In both cases t is the running parameter.
      const vjlib::Point q = flag == 1 ? vjtest::Eval(s, p->t, 0.3) : vjtest::Eval(s, 0.3, p->t);
      EXPECT_TRUE(Near({p->x, p->y, p->z}, Values(q), 1e-9));
    }
    delete cache;
  }
}

TEST(IsoCurves, RefinementOnlyWhereTheSurfaceBends) {
  struct Case {
    bool curved;
    bool inserts;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    // In the curved case the middle pole row is lifted to z = 1, so the surface rises to 2 * 0.5 *
    // 0.5 * 1 = 0.5 at u = 0.5, far beyond the tolerance of 1e-3. In the other case the chord
    // already lies on the surface.
    QelNurbsSurface s = vjtest::Surface(3, 2, K({0, 0, 0, 1, 1, 1}), K({0, 0, 1, 1}), 3, 2, [&](int i, int j) {
      return std::vector<double>{1.0 * i, 1.0 * j, c.curved && i == 1 ? 1.0 : 0.0};
    });
    ParamPointList samples;
    samples.AppendCopy(ParamPoint(vjtest::Eval(s, 0, 0.5), 0.0));
    samples.AppendCopy(ParamPoint(vjtest::Eval(s, 1, 0.5), 1.0));
    // The list has to hold the two end samples beforehand, since refinement inserts between
    // existing entries. They run in u at v = 0.5 and go with a first argument of 0.
    s.RefineIsoPolyline(0, 0.5, 1e-3, &samples);
    EXPECT_EQ(Count(samples) > 2, c.inserts);
  }
}

TEST(SamplingPatch, ParametersFollowTheIsoPolygons) {
  QelNurbsSurface flat = vjtest::Bilinear([](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, 0}; });
  // The patch starts with a single parameter in each direction, and the call resizes both vectors
  // to what the surface needs.
  Patch out(Vector(1, 0.0), Vector(1, 0.0), Box(3));
  flat.MakeSamplingPatch(out, 0.01, 1);
  EXPECT_TRUE(Near(Params(*out.u_params), {0, 1}));
  EXPECT_TRUE(Near(Params(*out.v_params), {0, 1}));

  QelNurbsSurface quadratic = vjtest::Surface(3, 2, K({0, 0, 0, 1, 1, 1}), K({0, 0, 1, 1}), 3, 2,
                                              [](int i, int j) { return std::vector<double>{0.5 * i, 1.0 * j, 0}; });
  quadratic.MakeSamplingPatch(out, 0.01, 1);
  // The net is planar and x equals u, yet the quadratic direction is still sampled at quarters,
  // while v, of order 2, keeps just its two ends.
  EXPECT_TRUE(Near(Params(*out.u_params), {0, 0.25, 0.5, 0.75, 1}));
  EXPECT_TRUE(Near(Params(*out.v_params), {0, 1}));
  EXPECT_TRUE(Near(Values(*out.bounds->maximum), {1, 1, 0}));
}

TEST(SamplingPatch, SmallOffsetsLeaveTheIsoCurvesInPlace) {
  QelNurbsSurface bent = vjtest::Surface(3, 2, K({0, 0, 0, 1, 1, 1}), K({0, 0, 1, 1}), 3, 2, [](int i, int j) {
    return std::vector<double>{1.0 * i, 1.0 * j, i == 1 ? 1.0 : 0.0};
  });
  Patch plain(Vector(1, 0.0), Vector(1, 0.0), Box(3)), offset(Vector(1, 0.0), Vector(1, 0.0), Box(3));
  // Fine enough that a 0.002 offset shifts the flattening parameters.
  bent.MakeSamplingPatch(plain, 1e-7, 0);
  struct Case {
    double d;
    bool same;
  } cases[] = {{0.0005, true}, {0.002, false}};
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one offset from influencing the next.
    QelNurbsSurface s(bent);
    s.SetOffset(c.d, 0.0, 0);
    s.MakeSamplingPatch(offset, 1e-7, 0);
    // The lists are compared exactly, with no tolerance: an offset of 0.0005 must leave each
    // parameter as it was, and one of 0.002 must change a value or the count.
    EXPECT_EQ(Params(*offset.u_params) == Params(*plain.u_params), c.same) << c.d;
  }
}

TEST(SpanPatches, GridsHoldTheSpanCorners) {
  QelNurbsSurface s = Bicubic();
  // With the line below, unit holds the parameters 0 and 1 in both directions, so mapping it to a
  // span yields just the span's ends.
  Patch unit(Vector(2, 0.0), Vector(2, 0.0), Box(3));
  (*unit.u_params)[1] = (*unit.v_params)[1] = 1.0;
  PointMatrix grid;
  // Span 1 in u is [0.5, 1] and span 0 in v is [0, 0.5], which gives the corner parameters in us
  // and vs.
  s.SpanPatchGrid(grid, 1, 0, &unit);
  ASSERT_EQ(grid.rows, 2);
  ASSERT_EQ(grid.cols, 2);
  const double us[2] = {0.5, 1.0}, vs[2] = {0.0, 0.5};
  for (int k = 0; k < 2; ++k)
    for (int l = 0; l < 2; ++l)
      EXPECT_TRUE(Near(Values(grid(k, l)), Values(vjtest::Eval(s, us[k], vs[l])), 1e-12));

  QelNurbsSurface bilinear = vjtest::Surface(2, 2, K({0, 0, 0.5, 1, 1}), K({0, 0, 1, 1}), 3, 2, [](int i, int j) {
    return std::vector<double>{1.0 * i, 1.0 * j, 0.5 * i * j};
  });
  bilinear.SpanPatchGrid(grid, 1, 0, &unit);
  // With order 2 in both directions the span corners are the poles themselves, here rows 1 and 2
  // of the net, listed with v running fastest.
  EXPECT_TRUE(Near(Values(grid), {1, 0, 0, 1, 1, 0.5, 2, 0, 0, 2, 1, 1}));

  Patch mapped(Vector(1, 0.0), Vector(1, 0.0), Box(3));
  s.GetSpanPatch(mapped, 1, 1, &unit);
  EXPECT_TRUE(Near(Params(*mapped.u_params), {0.5, 1}));
  EXPECT_TRUE(Near(Params(*mapped.v_params), {0.5, 1}));
}

}  // namespace
