// The NURBS surface: offsets, ownership, construction, evaluation and its
// span cache, iso-curves and the data-moving operations.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "algorithms/patch.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::Values;

namespace {

// A surface of the given orders over the net rows x cols with uniform
// clamped knots; point (i, j) = f(i, j).
template <class F>
QelNurbsSurface Net(int dim, int ordU, int ordV, int rows, int cols, F f) {
  // The net holds rows x cols poles, with u running along the rows. Each direction needs at least
  // as many poles as its order for the knot formula below to hold.
  QelNurbsSurface s(dim, ordU, ordV, rows, cols);
  auto clamp = [](KnotVector& k, int ord, int num) {
    for (int i = 0; i < num + ord; ++i) {
      const int interior = i - ord + 1;
      // The first ord knots are 0, those from index num on are 1, and the rest are spaced evenly.
      // With ord 3 and num 4, index 3 gives 1 / 2, so the knots are 0, 0, 0, 0.5, 1, 1, 1.
      k[i] = i < ord ? 0.0 : (i >= num ? 1.0 : static_cast<double>(interior) / (num - ord + 1));
    }
  };
  clamp(*s.knots_u, ordU, rows);
  clamp(*s.knots_v, ordV, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::vector<double> p = f(i, j);
      // f has to return at least dim values, as p is read without a size check. For a rational net
      // these are coordinates already multiplied by the weight, with the weight last.
      for (int k = 0; k < dim; ++k) s.poles->At(i, j)[k] = p[static_cast<size_t>(k)];
    }
  return s;
}

QelNurbsSurface Bilinear() {
  // Raising one corner by 1 gives S(u, v) = (u, v, uv), so expected values can be read off
  // directly: z is 0.25 at (0.5, 0.5).
  return Net(3, 2, 2, 2, 2, [](int i, int j) {
    return std::vector<double>{double(i), double(j), i == 1 && j == 1 ? 1.0 : 0.0};
  });
}

// A plane z = 0 (normal +z) or x = 0 (normal +x) of order 3 x 3 with an interior knot.
QelNurbsSurface Plane(bool vertical) {
  return Net(3, 3, 3, 4, 4, [vertical](int i, int j) {
    const double greville[4] = {0.0, 0.25, 0.75, 1.0};  // poles at the Greville abscissae: a linear map
    // With these poles the flat plane is (u, v, 0) and the vertical one (0, u, v). The cross
    // product of the u and v derivatives then points along +z or +x.
    const double a = greville[i], b = greville[j];
    return vertical ? std::vector<double>{0.0, a, b} : std::vector<double>{a, b, 0.0};
  });
}

}  // namespace

TEST(NurbsSurface, SetOffsetKinds) {
  struct Step {
    double d, s;
    int add;
  };
  // Steps run in order on one surface. With add 0 a step replaces the offset, with add 1 it
  // accumulates: 1.0 twice gives 2.0, and 0.7 followed by -0.7 returns to kind 0. Kind 1 is a
  // distance alone, kind 2 goes with a non-zero second value.
  struct Case {
    std::vector<Step> steps;
    int kind;
    double distance;
  } cases[] = {
      {{{0.0, 0.0, 0}}, 0, 0.0},           {{{0.7, 0.0, 0}}, 1, 0.7},
      {{{0.0, 0.3, 0}}, 2, 0.0},           {{{1.0, 0.0, 1}, {1.0, 0.0, 1}}, 1, 2.0},
      {{{0.7, 0.0, 0}, {-0.7, 0.0, 1}}, 0, 0.0},
  };
  for (const Case& c : cases) {
    QelNurbsSurface s;
    for (const Step& st : c.steps) s.SetOffset(st.d, st.s, st.add);
    EXPECT_EQ(s.offset_kind, c.kind);
    EXPECT_DOUBLE_EQ(s.offset_distance, c.distance);
  }
}

TEST(NurbsSurface, DefaultsAndOwnership) {
  QelNurbsSurface empty;
  EXPECT_EQ(empty.GetTypeCode(), 16);
  EXPECT_EQ(empty.GetTypeCodeShort(), 16);
  ASSERT_NE(empty.border, nullptr);
  EXPECT_EQ(empty.border->count, 0);
  EXPECT_EQ(empty.poles, nullptr);
  EXPECT_EQ(empty.knots_u, nullptr);
  // An upper bound of -1 means that no span is cached.
  EXPECT_EQ(empty.upper_u, -1.0);
  EXPECT_DOUBLE_EQ(empty.tolerance, 0.025);
  // The point starts as ones, so the zeros below must have been written by EvalPoint.
  Point p(3, 1.0);
  empty.EvalPoint(0.5, 0.5, p);  // an empty surface gives the origin, no crash
  EXPECT_TRUE(Near(Values(p), {0, 0, 0}));
  QelNurbsCurve none;
  // These three calls run on a surface with null poles and knots, and have to return without
  // touching them.
  empty.GetIsoCurve(none, 0, 2, 0.5);
  EXPECT_EQ(none.num, 0);
  empty.SwapUV();
  empty.SelectSpan(0.2, 0.2);

  // A shared temporary hands every object over, its patch grid included (ASan checks the frees).
  auto* temp = new QelNurbsSurface(Bilinear());
  temp->patch_grid = new PatchGrid(0.01, 1, 1);
  temp->shared = 1;
  // The address is kept from before the copy, because an equal address, unlike equal values,
  // proves that the net moved and was not cloned.
  const PointMatrix* net = temp->poles;
  QelNurbsSurface copy(*temp);
  delete temp;
  EXPECT_EQ(copy.poles, net);
  EXPECT_NE(copy.patch_grid, nullptr);
  EXPECT_EQ(copy.shared, 0);

  // A deep copy has no patch grid, and inside the cached span evaluates without a rebuild.
  copy.EvalPoint(0.5, 0.5, p);
  QelNurbsSurface deep(copy);
  EXPECT_EQ(deep.patch_grid, nullptr);
  EXPECT_NE(deep.poles, copy.poles);
  Point q(3, 0.0);
  // A net of 2 x 2 poles of order 2 has a single span, and copy cached it at (0.5, 0.5). The deep
  // copy inherits that cache, so its own rebuild counter stays at 0.
  deep.EvalPoint(0.25, 0.75, q);
  EXPECT_EQ(deep.span_rebuilds, 0);
  copy.EvalPoint(0.25, 0.75, p);
  EXPECT_TRUE(Near(Values(q), Values(p)));
}

TEST(NurbsSurface, GridInterpolationReproducesThePoints) {
  // This curve lends its order and knots to both directions of the surface; its poles are left as
  // constructed.
  QelNurbsCurve cubic(3, 4, 4);
  *cubic.knots = vjtest::K({0, 0, 0, 0, 1, 1, 1, 1});
  PointMatrix grid(4, 4, 3);
  auto f = [](double a, double b) { return std::vector<double>{a, b, std::sin(2 * a) * std::cos(b) + a * b}; };
  // These are the Greville abscissae of the clamped cubic, the means of three consecutive inner
  // knots: 0, 1/3, 2/3, 1. The grid points are interpolated at these parameters.
  const double g[4] = {0, 1 / 3.0, 2 / 3.0, 1};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const auto v = f(g[i], g[j]);
      for (int k = 0; k < 3; ++k) grid.At(i, j)[k] = v[static_cast<size_t>(k)];
    }
  // There are as many poles as points, 4 x 4, so the surface can meet every grid point. f is not a
  // polynomial, so agreement is expected at the grid points and not between them.
  QelNurbsSurface s(grid, cubic, cubic);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      Point p(3, 0.0);
      s.EvalPoint(g[i], g[j], p);
      EXPECT_TRUE(Near(Values(p), f(g[i], g[j]), 1e-9)) << i << " " << j;
    }
}

TEST(NurbsSurface, SkinningPassesThroughTheSectionsAtGreville) {
  // Two orders are mixed: linear in u with an inner knot at 0.5, and a single quadratic span in v.
  // The sections are three lines of three poles each, one for every pole in v.
  QelNurbsCurve uCurve(3, 2, 3), vCurve(3, 3, 3);
  *uCurve.knots = vjtest::K({0, 0, 0.5, 1, 1});
  *vCurve.knots = vjtest::K({0, 0, 0, 1, 1, 1});
  LineArray rows(3, 1);
  for (int j = 0; j < 3; ++j)
    rows.Set(j, new Line(vjtest::L({{0, double(j), 0}, {1, double(j), j * 0.5}, {2, double(j), double(j * j)}})));
  QelNurbsSurface s(rows, uCurve, vCurve);
  const double greville[3] = {0, 0.5, 1};
  for (int j = 0; j < 3; ++j) {
    Point p(3, 0.0);
    // u = 0.5 is the inner knot of a linear direction, where the surface passes through the
    // section's middle pole. Section j is therefore met at (1, j, j / 2).
    s.EvalPoint(0.5, greville[j], p);
    EXPECT_TRUE(Near(Values(p), Values((*rows.At(j))[1]), 1e-9)) << j;
  }
}

TEST(NurbsSurfaceEval, BilinearPatchAndAcrossKnot) {
  QelNurbsSurface s = Bilinear();
  Point p(3, 0.0);
  Vector du(3, 0.0), dv(3, 0.0), duv(3, 0.0), duu(3, 0.0), dvv(3, 0.0);
  // For S = (u, v, uv) the derivatives are (1, 0, v), (0, 1, u) and the mixed one (0, 0, 1), which
  // gives the halves expected at the centre.
  s.EvalPointDerivs2(0.5, 0.5, p, du, dv, duv, duu, dvv);
  EXPECT_TRUE(Near(Values(p), {0.5, 0.5, 0.25}));
  EXPECT_TRUE(Near(Values(du), {1, 0, 0.5}));
  EXPECT_TRUE(Near(Values(dv), {0, 1, 0.5}));
  EXPECT_TRUE(Near(Values(duv), {0, 0, 1}));
  double x = 0.0;
  s.EvalX(0.3, 0.9, &x);
  EXPECT_DOUBLE_EQ(x, 0.3);

  Point untouched = vjtest::P({7, 7, 7});
  s.EvalPoint(0.3, 0.3, p);
  // The parameter 0.3 lies inside the cached span and not on its border, so there is no
  // neighbouring span to switch to. The call returns -1 and must leave the point as it was.
  EXPECT_EQ(s.EvalPointDerivsAcrossKnot(0.3, 0.3, untouched, du, dv), -1);
  EXPECT_TRUE(Near(Values(untouched), {7, 7, 7}));
}

TEST(NurbsSurfaceEval, SpanCacheRules) {
  QelNurbsSurface s = Net(3, 2, 2, 3, 2, [](int i, int j) { return std::vector<double>{double(i), double(j), 0.0}; });
  Point p(3, 0.0);
  // The u knots are 0, 0, 0.5, 1, 1. With nothing cached, a parameter on the inner knot selects
  // the span that starts there, [0.5, 1].
  s.EvalPoint(0.5, 0.5, p);
  EXPECT_DOUBLE_EQ(s.lower_u, 0.5);
  // Stepping just below the knot caches [0, 0.5]. From here 0.5 is the end of the cached span, so
  // which side answers at a knot depends on the calls made before.
  s.EvalPoint(0.4999, 0.5, p);
  EXPECT_DOUBLE_EQ(s.upper_u, 0.5);
  const int before = s.span_rebuilds;
  s.SelectSpan(0.5, 0.5);  // the cached span's end keeps it
  EXPECT_EQ(s.span_rebuilds, before);
  for (double u : {0.1, 0.2, 0.3, 0.45}) s.EvalPoint(u, 0.7, p);
  EXPECT_EQ(s.span_rebuilds, before);
  s.SelectSpan(1.0, 1.0);
  EXPECT_DOUBLE_EQ(s.lower_u, 0.5);
  EXPECT_DOUBLE_EQ(s.upper_u, 1.0);
  // On the last span x runs from 1 to 2 while u runs from 0.5 to 1, so x = 2u, and u = 1.3 gives
  // 2.6 with no clamping to the domain.
  s.EvalPoint(1.3, 0.0, p);  // extrapolated on the last span
  EXPECT_TRUE(Near(Values(p), {2.6, 0, 0}));
  // Across the knot at u = 0.5 from the span that starts there.
  s.EvalPoint(0.5, 0.5, p);
  Vector du(3, 0.0), dv(3, 0.0);
  // The cached span starts at 0.5, so crossing the knot selects the span that ends there, which is
  // why upper_u reads 0.5 afterwards.
  ASSERT_EQ(s.EvalPointDerivsAcrossKnot(0.5, 0.5, p, du, dv), 0);
  EXPECT_DOUBLE_EQ(s.upper_u, 0.5);
}

TEST(NurbsSurfaceEval, RationalPointForms) {
  QelNurbsSurface s = Net(4, 2, 2, 2, 2, [](int i, int j) {
    const double w = 1.0 + i + j;
    return std::vector<double>{i * w, j * w, 0.0, w};
  });
  // As with curves, the size of the point selects the form. The corner weights 1, 2, 2, 3 average
  // 2 and the weighted x values 0, 0, 2, 3 average 1.25, so the projected x is 1.25 / 2 = 0.625.
  Point h(4, 0.0), c(3, 0.0);
  s.EvalPoint(0.5, 0.5, h);
  s.EvalPoint(0.5, 0.5, c);
  EXPECT_TRUE(Near(Values(h), {1.25, 1.25, 0.0, 2.0}));
  EXPECT_TRUE(Near(Values(c), {0.625, 0.625, 0.0}));
}

TEST(NurbsSurfaceEval, NormalAtACollapsedEdge) {
  // A quarter of a sphere-like cap: row u = 0 collapsed to the pole (0, 0, 1).
  QelNurbsSurface s = Net(3, 3, 3, 3, 3, [](int i, int j) {
    // The whole row shares one pole, so the v derivative vanishes at u = 0 and the plain cross
    // product is zero there.
    if (i == 0) return std::vector<double>{0, 0, 1};
    const double a = j / 2.0 * M_PI / 2, r = i / 2.0;
    return std::vector<double>{r * std::cos(a), r * std::sin(a), i == 1 ? 1.0 : 0.0};
  });
  Point p(3, 0.0);
  Vector du(3, 0.0), dv(3, 0.0), n(3, 0.0);
  s.EvalNormal(0.0, 0.5, p, du, dv, n);
  EXPECT_NEAR(n.Length(), 1.0, 1e-12);
  // The next row also lies at height 1, so the surface leaves the pole horizontally and its normal
  // there has to point along +z.
  EXPECT_GT(n[2], 0.9);
  s.EvalNormal(0.5, 0.5, p, du, dv, n);
  EXPECT_NEAR(n.Length(), 1.0, 1e-12);
}

TEST(NurbsSurface, IsoCurves) {
  QelNurbsSurface s = Net(3, 3, 4, 4, 5, [](int i, int j) {
    return std::vector<double>{double(i), double(j), std::sin(i + 2.0 * j)};
  });
  QelNurbsCurve iso;
  // The second argument 0 fixes v. A value this close to 0 returns the poles of column 0
  // themselves, and 0.999995 those of column 4, with one curve pole for each of the four rows.
  s.GetIsoCurve(iso, 0, 0, 5e-7);
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(Near(Values((*iso.poles)[j]), Values(s.poles->Row(j)[0])));
  s.GetIsoCurve(iso, 0, 0, 0.999995);
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(Near(Values((*iso.poles)[j]), Values(s.poles->Row(j)[4])));
  // Interior iso-curves and their cross derivatives follow the surface.
  for (double t : {0.3, 0.5, 1.0}) {
    QelNurbsCurve inU, inV;
    // The third argument selects the content: 2 gives the curve itself with its cross derivative
    // attached as normal_curve, while 1 below gives the cross derivative as the curve. The value
    // 0.5 is an inner knot in both directions, but the orders 3 and 4 keep the first derivative
    // continuous there.
    s.GetIsoCurve(inU, 0, 2, t);
    s.GetIsoCurve(inV, 1, 1, t);
    ASSERT_NE(inU.normal_curve, nullptr);
    for (double a : {0.0, 0.25, 0.6, 1.0}) {
      Point p(3, 0.0), q(3, 0.0), r(3, 0.0);
      Vector du(3, 0.0), dv(3, 0.0);
      s.EvalPointDerivs(a, t, p, du, dv);
      inU.Evaluate(a, q, nullptr, nullptr);
      EXPECT_TRUE(Near(Values(q), Values(p), 1e-9));
      inU.normal_curve->Evaluate(a, r, nullptr, nullptr);
      EXPECT_TRUE(Near(Values(r), Values(dv), 1e-9)) << t << " " << a;
      s.EvalPointDerivs(t, a, p, du, dv);
      inV.Evaluate(a, r, nullptr, nullptr);
      EXPECT_TRUE(Near(Values(r), Values(du), 1e-9)) << t << " " << a;
    }
  }
}

TEST(NurbsSurface, SwapRationalTransformAndBox) {
  QelNurbsSurface s = Net(3, 3, 2, 4, 3, [](int i, int j) {
    return std::vector<double>{double(i), double(j) * 2, double(i * j)};
  });
  // The border polyline lives in the (u, v) plane, so swapping the directions must also swap its
  // coordinates: (0.1, 0.2) becomes (0.2, 0.1).
  s.border->Set(0, new B_Line(vjtest::L({{0.1, 0.2}, {0.3, 0.4}})));
  const std::vector<double> net = Values(s.poles->Row(1));
  // A patch grid is attached so that SwapUV has one to discard, since it would describe the old
  // parameter directions.
  s.patch_grid = new PatchGrid(0.1, 1, 1);
  s.SwapUV();
  EXPECT_EQ(s.patch_grid, nullptr);
  EXPECT_EQ(s.num_u, 3);
  EXPECT_EQ(s.ord_u, 2);
  // Exchanging u and v reverses the cross product of the derivatives, and the orientation sign
  // flips to make up for it.
  EXPECT_EQ(s.orientation, -1.0);
  EXPECT_DOUBLE_EQ(s.border->At(0)->Row(0)[0], 0.2);
  Point p(3, 0.0);
  s.EvalPoint(0.3, 0.6, p);
  Point q(3, 0.0);
  s.SwapUV();
  // The second swap restores the original directions, so the point seen at (0.3, 0.6) in the
  // swapped surface is now at (0.6, 0.3).
  s.EvalPoint(0.6, 0.3, q);
  EXPECT_TRUE(Near(Values(p), Values(q)));
  EXPECT_TRUE(Near(Values(s.poles->Row(1)), net));
  EXPECT_EQ(s.orientation, 1.0);
  EXPECT_EQ(s.num_u, 4);

  QelNurbsSurface rational(s);
  rational.MakeRational();
  EXPECT_EQ(rational.dim, 4);
  const std::vector<double> before = Values(rational.poles->Row(0));
  // Repeating the conversion must change nothing: neither a second weight nor a rescaled pole.
  rational.MakeRational();
  EXPECT_EQ(Values(rational.poles->Row(0)), before);

  const Matrix m = BuildTransformMatrix(vjtest::V({1, 2, 3}), vjtest::P({0, 0, 0}), vjtest::V({0, 0, 1}), 0.7,
                                        vjtest::P({0, 0, 0}), 2, 2, 2);
  for (QelNurbsSurface* t : {&s, &rational}) {
    // Transforming the poles and then evaluating must agree with evaluating and then transforming
    // the point. A copy is moved in every pass because s is still needed for the box below.
    QelNurbsSurface moved(*t);
    moved.Transform(m);
    for (double u : {0.1, 0.5, 0.9}) {
      Point a(3, 0.0), b(3, 0.0);
      t->EvalPoint(u, 1 - u, a);
      moved.EvalPoint(u, 1 - u, b);
      EXPECT_TRUE(Near(Values(b), Values(a.Transformed(m)), 1e-12));
    }
  }

  Box box = s.GetBoundingBox();
  EXPECT_TRUE(Near(Values(*box.minimum), {0, 0, 0}));
  EXPECT_TRUE(Near(Values(*box.maximum), {3, 4, 6}));
  // The box grows on every side by 2, the magnitude of 1 - 3: the minimum 0 becomes -2 and the
  // maxima 3, 4, 6 become 5, 6, 8.
  s.SetOffset(1.0, -3.0, 0);
  box = s.GetBoundingBox();
  EXPECT_TRUE(Near(Values(*box.minimum), {-2, -2, -2}));
  EXPECT_TRUE(Near(Values(*box.maximum), {5, 6, 8}));
}

TEST(NurbsSurface, TakeDataMovesEverything) {
  QelNurbsSurface a = Bilinear(), b = Plane(false);
  b.SetOffset(0.5, 0.25, 0);
  const PointMatrix* net = b.poles;
  // The net changes hands by pointer along with the offset, and b is marked shared so that its
  // destructor leaves the net alone. The cached span is empty afterwards, so the next evaluation
  // has to build one from the new net.
  a.TakeData(b, 0);
  EXPECT_EQ(a.poles, net);
  EXPECT_EQ(b.shared, 1);
  EXPECT_EQ(a.offset_kind, 2);
  EXPECT_EQ(a.num_u, 4);
  EXPECT_EQ(a.upper_u, -1.0);
}

TEST(OffsetSurface, PlanesAndFade) {
  // The second value takes effect according to how far the normal leans from z. On the flat plane
  // 0.5 adds nothing and the offset stays 2; on the vertical plane it adds in full, 1 + 0.5 = 1.5.
  // A negative orientation turns the offset to the other side.
  struct Case {
    bool vertical;
    double distance, second, orientation;
    std::vector<double> at;  // the point at (1/3, 2/3)
  } cases[] = {
      {false, 2.0, 0.0, 1.0, {1 / 3.0, 2 / 3.0, 2.0}},
      {false, 2.0, 0.0, -1.0, {1 / 3.0, 2 / 3.0, -2.0}},
      {false, 2.0, 0.5, 1.0, {1 / 3.0, 2 / 3.0, 2.0}},
      {true, 1.0, 0.5, 1.0, {1.5, 1 / 3.0, 2 / 3.0}},
  };
  for (const Case& c : cases) {
    QelNurbsSurface s = Plane(c.vertical);
    s.orientation = c.orientation;
    s.SetOffset(c.distance, c.second, 0);
    Point p(3, 0.0);
    Vector du(3, 0.0), dv(3, 0.0), duv(3, 0.0), duu(3, 0.0), dvv(3, 0.0);
    s.EvalPoint(1 / 3.0, 2 / 3.0, p);
    EXPECT_TRUE(Near(Values(p), c.at, 1e-12));
    s.EvalPointDerivs2(1 / 3.0, 2 / 3.0, p, du, dv, duv, duu, dvv);
    EXPECT_TRUE(Near(Values(p), c.at, 1e-12));
    // An offset plane is still a plane, so the second derivatives have to vanish together, up to
    // rounding.
    EXPECT_LT(duu.Length() + dvv.Length() + duv.Length(), 1e-6);
    double x;
    s.EvalX(1 / 3.0, 2 / 3.0, &x);
    EXPECT_NEAR(x, c.at[0], 1e-12);
  }
}

TEST(OffsetSurface, FadeNearAVerticalNormal) {
  // A plane whose normal leans by asin(0.025) = F / 2 from z (F = 0.05 for a
  // second value of 0.2): tau 0.5, G 0.5.
  const double a = std::tan(std::asin(0.025));
  QelNurbsSurface s = Net(3, 2, 2, 2, 2, [a](int i, int j) {
    return std::vector<double>{double(i), double(j), a * i};
  });
  s.SetOffset(1.0, 0.2, 0);
  Point p(3, 0.0);
  s.EvalPoint(0.5, 0.5, p);
  // The expected point moves by `along` in the direction of the normal, plus 0.5 * 0.2 = 0.1
  // horizontally. The normal leans towards -x, so the 0.1 is subtracted from x and does not appear
  // in z.
  const double K = std::sqrt(1 + a * a), along = 1.0 + 0.5 * std::tan(0.025) * 0.2;
  const std::vector<double> want = {0.5 - along * a / K - 0.1, 0.5, 0.5 * a + along / K};
  EXPECT_TRUE(Near(Values(p), want, 1e-12));
  // The offset's first derivatives match difference quotients of its points.
  Vector du(3, 0.0), dv(3, 0.0);
  s.EvalPointDerivs(0.5, 0.5, p, du, dv);
  Point q(3, 0.0), r(3, 0.0);
  // Both samples stay inside the single span, so the central difference does not straddle a knot.
  s.EvalPoint(0.5 + 1e-6, 0.5, q);
  s.EvalPoint(0.5 - 1e-6, 0.5, r);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(du[k], (q[k] - r[k]) / 2e-6, 1e-6);
}

TEST(OffsetSurface, CylinderSecondDerivativesAndThreads) {
  // A bent sheet z = u^2: the offset's second derivatives by difference
  // quotients agree at the span's start, interior and end.
  auto make = [] {
    QelNurbsSurface s = Net(3, 3, 2, 3, 2, [](int i, int j) {
      // The x poles 0, 0.5, 1 give x = u, and the z poles 0, 0, 1 give z = u^2, all on one
      // quadratic span.
      return std::vector<double>{i / 2.0, double(j), i == 2 ? 1.0 : 0.0};
    });
    s.SetOffset(0.3, 0.0, 0);
    return s;
  };
  QelNurbsSurface s = make();
  Point p(3, 0.0), q(3, 0.0);
  Vector du(3, 0.0), dv(3, 0.0), duv(3, 0.0), duu(3, 0.0), dvv(3, 0.0), du2(3, 0.0), dv2(3, 0.0);
  const double h = 1e-6;
  for (double u : {0.0, 0.5, 1.0}) {
    s.EvalPointDerivs2(u, 0.5, p, du, dv, duv, duu, dvv);
    // The step is placed to stay within the domain: forward at u = 0, backward at 0.5 and 1, so no
    // sample falls outside 0 to 1.
    const double a = u < 0.5 ? u : u - h;
    s.EvalPointDerivs(a, 0.5, q, du, dv);
    s.EvalPointDerivs(a + h, 0.5, q, du2, dv2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(duu[k], (du2[k] - du[k]) / h, 1e-3) << u;
  }
  // Two offset surfaces on two threads give the single-thread values.
  std::vector<double> want;
  for (int i = 0; i <= 200; ++i) {
    s.EvalPoint(i / 200.0, 0.3, p);
    want.insert(want.end(), p.coords, p.coords + 3);
  }
  auto run = [&](std::vector<double>& out) {
    // Evaluation changes the span cache, so each thread builds its own surface. What the threads
    // could still disturb is state shared between surfaces, such as static scratch data.
    QelNurbsSurface mine = make();
    Point r(3, 0.0);
    for (int i = 0; i <= 200; ++i) {
      mine.EvalPoint(i / 200.0, 0.3, r);
      out.insert(out.end(), r.coords, r.coords + 3);
    }
  };
  std::vector<double> a, b;
  std::thread t1(run, std::ref(a)), t2(run, std::ref(b));
  // Both threads write through references to a and b, so they have to be joined before the vectors
  // are read.
  t1.join();
  t2.join();
  // The comparison has no tolerance: the threads run the same arithmetic and have to reproduce the
  // same 603 doubles.
  EXPECT_EQ(a, want);
  EXPECT_EQ(b, want);
}

TEST(OffsetSurface, DegenerateNormal) {
  // A corner where the surface collapses: K = 0 at u = 0.
  QelNurbsSurface s = Net(3, 2, 2, 2, 2, [](int i, int j) {
    // The surface is (u, uv, 0), and the cross product of its derivatives is (0, 0, u), which
    // vanishes at u = 0 and nowhere else.
    return i == 0 ? std::vector<double>{0, 0, 0} : std::vector<double>{1, double(j), 0};
  });
  s.orientation = -1.0;
  s.SetOffset(0.5, 0.0, 0);
  Point p(3, 0.0), inner(3, 0.0);
  s.EvalPoint(0.0, 0.5, p);
  s.EvalPoint(0.5, 0.5, inner);
  // EvalPoint still offsets the collapsed point, and to the side that the negative orientation
  // gives the interior.
  EXPECT_GT(p[2] * inner[2], 0.0);  // the same side
  Vector du(3, 1.0), dv(3, 1.0);
  // The derivative form behaves differently at the collapsed row: it returns zeros for the point
  // and both derivatives. They start as ones so that the zeros must have been written; EvalX
  // follows the same rule.
  s.EvalPointDerivs(0.0, 0.5, p, du, dv);
  EXPECT_TRUE(Near(Values(p), {0, 0, 0}));
  EXPECT_TRUE(Near(Values(du), {0, 0, 0}));
  double x = 1.0;
  s.EvalX(0.0, 0.5, &x);
  EXPECT_DOUBLE_EQ(x, 0.0);
}

TEST(PatchTest, RefineRescaleAndCopy) {
  Patch p(vjtest::V({0, 1}), vjtest::V({0, 0.5, 1}), Box(3));
  // A factor of 1 leaves the level and parameters alone. A factor of 2 halves each interval and
  // raises the level by one, so 2 and 3 parameters become 3 and 5.
  p.Refine(1);
  EXPECT_EQ(p.level, 0);
  p.Refine(2);
  EXPECT_EQ(p.level, 1);
  EXPECT_TRUE(Near(Values(*p.u_params), {0, 0.5, 1}));
  EXPECT_TRUE(Near(Values(*p.v_params), {0, 0.25, 0.5, 0.75, 1}));
  const double ur[2] = {0.2, 0.4}, vr[2] = {0, 1};
  Patch q(vjtest::V({0, 0.5, 1}), vjtest::V({0, 1}), Box(3));
  // Parameters are mapped linearly onto the new range: 0.5 lies halfway, so it lands on 0.3
  // between 0.2 and 0.4. The result comes without bounds or grid.
  const Patch r = q.Rescaled(ur, vr);
  EXPECT_TRUE(Near(Values(*r.u_params), {0.2, 0.3, 0.4}));
  EXPECT_EQ(r.bounds, nullptr);
  EXPECT_EQ(r.grid, nullptr);
  auto* shared = new Patch(q);
  shared->shared = 1;
  const Vector* u = shared->u_params;
  Patch taken(*shared);
  delete shared;
  EXPECT_EQ(taken.u_params, u);
  PatchGrid grid(0.01, 3, 4);
  // The rows exist from construction but start empty, so the column count is 0; the 4 is the
  // capacity reserved in a row.
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.ColumnCount(), 0);
  EXPECT_EQ(grid.Row(1)->capacity, 4);
}

TEST(NurbsSurface, RefineProjectionOntoAnIsoLine) {
  const QelNurbsSurface flat = Net(3, 2, 2, 2, 2, [](int i, int j) {
    return std::vector<double>{double(i), double(j), 0.0};
  });
  const QelNurbsCurve above(vjtest::P({0, 0.6, 1}), vjtest::P({1, 0.6, 1}));  // height 1 along x at y = 0.6
  // The last start lies outside the domain 0 to 1 and still has to come back to the same foot
  // point.
  for (const double start : {0.5, 0.3, 1.7}) {
    SCOPED_TRACE(start);
    QelNurbsSurface s(flat);
    double sv = start, t = -1.0;
    // With u fixed at 0.4 the iso-line runs along y beneath a line running along x. They are
    // closest at v = 0.6, t = 0.4, whatever t held on entry.
    EXPECT_EQ(s.RefineProjection(above, 1, 0.4, &sv, &t), 0);
    EXPECT_NEAR(sv, 0.6, 1e-5);
    EXPECT_NEAR(t, 0.4, 1e-5);
  }
  // The iso-line v = 0.6 (fixU 0) runs under the line: the system is singular.
  QelNurbsSurface s(flat);
  double sv = 0.5, t = 0.0;
  EXPECT_EQ(s.RefineProjection(above, 0, 0.6, &sv, &t), -1);
  // Swapping would leave num_u at 2, since both directions have two poles, so the orientation sign
  // is what would reveal a swap that was not undone.
  EXPECT_EQ(s.orientation, 1.0);
  EXPECT_EQ(s.num_u, 2);
}

TEST(NurbsSurface, KinksAndSmoothnessAcrossKnotLines) {
  // Bicubic in u with a triple knot at 0.5 (C0), bilinear in v; the second
  // half bends up by `bend` radians, or continues straight with a longer
  // derivative (a speed change only).
  auto build = [](double bend, double stretch) {
    QelNurbsSurface s(3, 4, 2, 7, 2);
    *s.knots_u = vjtest::K({0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1});
    *s.knots_v = vjtest::K({0, 0, 1, 1});
    // Poles 0 to 3 form the first cubic and 3 to 6 the second, sharing the pole at x = 1. The
    // second spacing is stretch / 3, so stretch 2 doubles the derivative without turning it.
    const double xs[7] = {0, 1.0 / 3, 2.0 / 3, 1, 1 + stretch / 3, 1 + 2 * stretch / 3, 1 + stretch};
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 2; ++j) {
        double* p = s.poles->At(i, j);
        // Poles beyond x = 1 are rotated about that line by the bend angle, which keeps their
        // distance from it and leaves a pure crease.
        const double x = i <= 3 ? xs[i] : 1 + (xs[i] - 1) * std::cos(bend);
        p[0] = x;
        p[1] = j;
        p[2] = i <= 3 ? 0.0 : (xs[i] - 1) * std::sin(bend);
      }
    return s;
  };
  struct Case {
    const char* name;
    double bend, stretch;
    std::vector<double> kinks;
    int grade;
  };
  const Case cases[] = {
      {"crease of 10 degrees", 10 * M_PI / 180, 1.0, {0, 0.5, 1}, 0},
      {"speed change only", 0.0, 2.0, {0, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool inV : {false, true}) {
      QelNurbsSurface s = build(c.bend, c.stretch);
      // After the swap the crease lies across v, so both parameter directions are searched with
      // the same expected kinks.
      if (inV) s.SwapUV();
      auto netOf = [](const QelNurbsSurface& x) {
        return std::vector<double>(x.poles->data, x.poles->data + 7 * 2 * 3);
      };
      // The snapshot is taken after the swap, because the two queries have to leave the net, knots
      // and orientation as they found them, even if they work on the surface in between.
      const std::vector<double> net = netOf(s), ku = Values(*s.knots_u);
      const double orientation = s.orientation;
      Vector out;
      s.FindKinkParameters(out, 0, inV, 0.01);
      // The result includes both ends of the domain as well as the kinks, so a surface without a
      // crease still gives 0 and 1.
      EXPECT_TRUE(Near(Values(out), c.kinks, 1e-12));
      EXPECT_EQ(s.CheckSmoothness(), c.grade);
      EXPECT_TRUE(Near(netOf(s), net));
      EXPECT_TRUE(Near(Values(*s.knots_u), ku));
      EXPECT_EQ(s.orientation, orientation);
    }
  }
  QelNurbsSurface crease = build(10 * M_PI / 180, 1.0);
  EXPECT_EQ(crease.IsTangentPlaneContinuous(0, 0.5, 0.5, 0.01), 0);
  EXPECT_EQ(crease.IsTangentPlaneContinuous(0, 0.3, 0.5, 1e-12), 1);  // on no span edge
  QelNurbsSurface single = Net(3, 4, 4, 4, 4, [](int i, int j) {
    return std::vector<double>{double(i), double(j), 0.1 * i * j};
  });
  Vector out;
  EXPECT_TRUE(Near(Values(single.FindKinkParameters(out, 1, 0, 0.01)), {0, 1}));
  EXPECT_EQ(single.CheckSmoothness(), 2);
}

TEST(NurbsSurface, FlatParallelogramSpans) {
  struct Case {
    const char* name;
    double twist;  // height of corner (1, 1)
    bool evaluate;
    int want;
  };
  const Case cases[] = {{"flat, evaluated", 0.0, true, 1},
                        {"flat, nothing cached", 0.0, false, 0},
                        {"twisted", 1.0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelNurbsSurface s = Bilinear();
    s.poles->At(1, 1)[2] = c.twist;
    // Writing a pole directly does not tell the cache, so it is dropped by hand before the
    // evaluation that rebuilds it.
    s.InvalidateCache();
    if (c.evaluate) {
      Point p(3, 0.0);
      s.EvalPoint(0.5, 0.5, p);
    }
    // The check reads the cached span, so even the flat patch answers 0 when nothing has been
    // evaluated. The twisted corner adds a uv term of 1 to z, which rules out a parallelogram.
    EXPECT_EQ(s.IsFirstSpanCoefficientZero(), c.want);
  }
  const QelNurbsSurface cubic = Plane(false);
  EXPECT_EQ(cubic.IsFirstSpanCoefficientZero(), 0);
}

TEST(BoundaryPolylines, ContainmentAndBoxParameters) {
  B_Line square(vjtest::L({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  // The last point misses the first by 0.002, so the polyline does not count as closed and
  // contains none of the points, not even the centre.
  B_Line open(vjtest::L({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.002}}));
  struct Case {
    double u, v;
    int inSquare;
  };
  for (const Case& c : {Case{0.5, 0.5, 1}, Case{0.9, 0.2, 1}, Case{2, 2, 0}, Case{-0.5, 0.5, 0}}) {
    SCOPED_TRACE(c.u);
    EXPECT_EQ(square.ContainsPoint(vjtest::P({c.u, c.v})), c.inSquare);
    EXPECT_EQ(open.ContainsPoint(vjtest::P({c.u, c.v})), 0);
  }
  B_LineArray lines;
  lines.Set(0, new B_Line(square));
  const double u[2] = {0.5, 1.0}, v[2] = {-0.5, 1.5};
  // The left side moves from u = 0 to 0.5 and the right side stays at 1. In v the box reaches
  // beyond 0 and 1 at both ends, and the square keeps its extent there.
  lines.FromBoxParameters(u, v);
  EXPECT_TRUE(Near(Values(*lines.At(0)), {0.5, 0, 1, 0, 1, 1, 0.5, 1, 0.5, 0}));
}

TEST(BoundaryPolylines, PointAndNormalBlendTowardsTheNeighbouringSegments) {
  const B_Line corner(vjtest::L({{0, 0}, {1, 0}, {1, 1}}));
  const Line companion = vjtest::L({{0, 0}, {2, 0}, {2, 2}});
  const Vector params = vjtest::V({0, 1, 2});
  struct Case {
    double t;
    std::vector<double> point, normal, onCompanion;
  };
  // Mid first segment: halfway between its own normal (0, 1) and the corner
  // average (-0.5, 0.5); at the corner both segments agree on that average.
  for (const Case& c : {Case{0.5, {0.5, 0}, {-0.25, 0.75}, {1, 0}}, Case{1.0, {1, 0}, {-0.5, 0.5}, {2, 0}},
                        Case{1.5, {1, 0.5}, {-0.75, 0.25}, {2, 1}}, Case{0.0, {0, 0}, {0, 1}, {0, 0}}}) {
    SCOPED_TRACE(c.t);
    Point p(2, 0.0), cp(2, 0.0);
    Vector n;
    // The companion is read at the same place along the same segment, so t = 1.5 gives the middle
    // of its second leg, (2, 1). At t = 0 there is no earlier segment to blend with, and the first
    // one's own normal remains.
    corner.PointAndNormalAt(params, c.t, p, n, &companion, &cp);
    EXPECT_TRUE(Near(Values(p), c.point));
    EXPECT_TRUE(Near(Values(n), c.normal));
    EXPECT_TRUE(Near(Values(cp), c.onCompanion));
  }
}

TEST(BoundaryPolylines, OpenPiecesJoinEndToEndWithTheirCompanions) {
  B_LineArray pieces;
  LineArray companions;
  const std::vector<Line> rows = {
      vjtest::L({{0, 0}, {1, 0}}),                              // joined with the next two
      vjtest::L({{2, 0}, {1, 0.0002}}),                         // meets at its last point: reversed
      vjtest::L({{5, 5}, {6, 6}}),                              // meets at its first point: reversed
      vjtest::L({{0.2, 0.2}, {0.4, 0.2}, {0.3, 0.4}, {0.2, 0.2}}),  // closed: left alone
      vjtest::L({{2, 0}, {3, 0}}),
      vjtest::L({{7, 7}, {5, 5.0002}}),
      vjtest::L({{9, 9}, {9, 8}}),                              // too far from everything
  };
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    pieces.Set(i, new B_Line(rows[static_cast<size_t>(i)]));
    Line shifted = rows[static_cast<size_t>(i)];
    // The companions are shifted by 10 in x, so a result built from the wrong array would show.
    // They have to follow the same joins, reversals and averaging as their pieces.
    for (int r = 0; r < shifted.rows; ++r) shifted.Row(r)[0] += 10;
    companions.Set(i, new Line(shifted));
  }
  pieces.JoinOpenPieces(&companions);
  ASSERT_EQ(pieces.count, 4);
  ASSERT_EQ(companions.count, 4);
  // Pieces 0, 1 and 4 form one chain. Where two ends meet within tolerance they merge into their
  // midpoint: (1, 0) and (1, 0.0002) become (1, 0.0001).
  EXPECT_TRUE(Near(Values(*pieces.At(0)), {0, 0, 1, 0.0001, 2, 0, 3, 0}));
  EXPECT_TRUE(Near(Values(*companions.At(0)), {10, 0, 11, 0.0001, 12, 0, 13, 0}));
  // Pieces 2 and 5 meet at (5, 5) and (5, 5.0002). Both are turned round, so the chain runs from
  // (6, 6) to (7, 7).
  EXPECT_TRUE(Near(Values(*pieces.At(1)), {6, 6, 5, 5.0001, 7, 7}));
  EXPECT_TRUE(Near(Values(*companions.At(1)), {16, 6, 15, 5.0001, 17, 7}));
  EXPECT_EQ(pieces.At(2)->rows, 4);
  EXPECT_TRUE(Near(Values(*pieces.At(3)), {9, 9, 9, 8}));

  B_LineArray single;
  single.Set(0, new B_Line(rows[0]));
  // The cast picks the overload, and a null companion array is accepted. A lone open piece has
  // nothing to join and stays as it is.
  EXPECT_EQ(single.JoinOpenPieces(static_cast<B_LineArray*>(nullptr)).count, 1);
}
