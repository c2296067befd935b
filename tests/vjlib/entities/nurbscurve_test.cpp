// The NURBS curve: entity defaults, validation, evaluation cache, dump,
// form conversions, arc length and the face record shells.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "faces/bline.h"
#include "faces/vjface.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::K;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// A curve built from poles and knots through the validating constructor.
QelNurbsCurve Curve(int ord, const Line& poles, const KnotVector& knots) {
  // The poles and knots go in as fresh heap copies, so validation can edit them without touching
  // the caller's objects. The knot count has to be poles.rows + ord: 4 poles of order 4 need 8
  // knots.
  return QelNurbsCurve(poles.dim, ord, poles.rows, new Line(poles), new KnotVector(knots));
}

// An entity that keeps every default body.
class BareEntity : public QelEntity {
 public:
  int GetTypeCode() const override { return 0; }
  short GetTypeCodeShort() const override { return 0; }
  QelEntity* Clone() const override { return new BareEntity; }
};

TEST(Entity, DefaultBodiesReportOnStandardOutput) {
  BareEntity e;
  ::testing::internal::CaptureStdout();
  // The five calls have to run inside the capture and in this order, because their output is
  // compared as one string. The 0.5 given to IsOpen comes back in its message.
  const Point first = e.FirstPoint();
  const Point last = e.LastPoint();
  const double length = e.Length();
  const int open = e.IsOpen(0.5);
  e.Transform(Matrix::Identity(4));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "cannot get the first point of base entity\n"
            "cannot get the last point of  the base entity\n"
            "cannot calculate the length of base entity\n"
            "QEL-> \"vjlib/entity\", line 90: error: ****Cannot find base entity IsOpen with tol = 0.5\n"
            "QEL-> \"vjlib/entity\", line 104: error: Base entity can't be transformed\n");
  // The default bodies report and then still return something usable: a three-coordinate origin,
  // length 0 and an open flag of 0.
  EXPECT_TRUE(Near(Values(first), {0, 0, 0}));
  EXPECT_TRUE(Near(Values(last), {0, 0, 0}));
  EXPECT_EQ(length, 0.0);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(e.Status(), 0);
  // The codes are compared with literals, so renumbering one of these constants fails here.
  EXPECT_EQ(std::vector<int>({kQelArc, kQelAugmentedLine, kQelNurbsCurve, kQelNurbsSurface, kVjEllipse}),
            std::vector<int>({3, 10, 15, 16, 22}));
  const QelNurbsCurve c;
  EXPECT_EQ(c.GetTypeCode(), 15);
  EXPECT_EQ(c.GetTypeCodeShort(), 15);
}

TEST(NurbsCurve, Validation) {
  // The knot count fits, 3 + 4 = 7, but order 4 needs at least four poles. Validate returns 0, and
  // the curve is marked invalid by its negated dimension, 3 becoming -3.
  QelNurbsCurve tooFew = Curve(4, L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), K({0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(tooFew.Validate(), 0);
  EXPECT_EQ(tooFew.dim, -3);

  // The start knot occurs five times at order 4. Validation drops the surplus knot together with
  // one of the two coinciding poles, taking 5 poles and 9 knots to 4 and 8.
  QelNurbsCurve extraStart =
      Curve(4, L({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}), K({0, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(extraStart.dim, 3);
  EXPECT_EQ(extraStart.num, 4);
  EXPECT_TRUE(Near(Values(*extraStart.knots), {0, 0, 0, 0, 1, 1, 1, 1}));

  // A break (interior multiplicity = order) between distinct poles keeps
  // every pole, and both pieces evaluate to their own ends.
  const Line broken = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 0}, {6, 5, 0}, {7, 6, 0}});
  QelNurbsCurve steps = Curve(3, broken, K({0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}));
  EXPECT_EQ(steps.Validate(), 1);
  EXPECT_EQ(steps.num, 6);
  Point p(3, 0.0);
  steps.Evaluate(0.5 - 1e-12, p, nullptr, nullptr);
  EXPECT_TRUE(Near(Values(p), {1, 1, 0}, 1e-9));
  // The knot 0.5 ends one span and starts the next. Evaluating at 0.75 first caches the second
  // piece's span, so the next call gives that piece's first pole (5, 5, 0) and not (1, 1, 0).
  steps.Evaluate(0.75, p, nullptr, nullptr);
  steps.Evaluate(0.5, p, nullptr, nullptr);
  EXPECT_TRUE(Near(Values(p), {5, 5, 0}, 1e-9));

  // Coinciding poles at the break lose one copy and stay continuous.
  const Line joined = L({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {6, 5, 0}, {7, 6, 0}});
  // Dropping one copy of (1, 1, 0) has to take one knot 0.5 with it, so that 5 poles and 8 knots
  // of order 3 still fit.
  QelNurbsCurve c0 = Curve(3, joined, K({0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}));
  EXPECT_EQ(c0.dim, 3);
  EXPECT_EQ(c0.num, 5);
  EXPECT_TRUE(Near(Values(*c0.knots), {0, 0, 0, 0.5, 0.5, 1, 1, 1}));

  // The count fits again, 6 + 3 = 9, but 0.5 occurs four times, more than the order 3 allows.
  QelNurbsCurve tooMany = Curve(3, broken, K({0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1}));
  EXPECT_EQ(tooMany.dim, -3);

  // Invalid or empty curves evaluate to the origin instead of reading past their data.
  Vector d1;
  // p still holds (5, 5, 0) from the break above, so zeros show that Evaluate wrote it for an
  // invalid curve as well.
  tooFew.Evaluate(0.5, p, &d1, nullptr);
  EXPECT_TRUE(Near(Values(p), {0, 0, 0}));
  EXPECT_TRUE(Near(Values(d1), {0, 0, 0}));
  QelNurbsCurve empty;
  empty.Evaluate(0.5, p, nullptr, nullptr);
  EXPECT_TRUE(Near(Values(p), {0, 0, 0}));
  EXPECT_EQ(empty.MakeRational().dim, 0);
}

TEST(NurbsCurve, ValidationClampsSingleEndKnots) {
  KnotVector uniform(8);
  // The knots run evenly over i / 7 with no repeated end. Validation turns the first four, up to
  // 3/7, into 0 and the last four, from 4/7, into 1.
  for (int i = 0; i < 8; ++i) uniform[i] = i / 7.0;
  QelNurbsCurve c = Curve(4, L({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}}), uniform);
  EXPECT_EQ(c.dim, 3);
  EXPECT_TRUE(Near(Values(*c.knots), {0, 0, 0, 0, 1, 1, 1, 1}, 1e-15));
}

TEST(NurbsCurve, ReverseAndTransform) {
  QelNurbsCurve c(P({1, 0, 0}), P({0, 0, 0}), P({0, 1, 0}), std::numbers::pi / 2);
  Point before(3, 0.0), after(3, 0.0);
  c.Evaluate(0.3, before, nullptr, nullptr);
  c.Reverse();
  // Reversing maps t to 1 - t on the range 0 to 1, so the point once at 0.3 is now at 0.7.
  c.Evaluate(0.7, after, nullptr, nullptr);
  EXPECT_TRUE(Near(Values(after), Values(before), 1e-14));
  Matrix move = Matrix::Identity(4);
  // The translation sits in the last row of the matrix, here 5 along z. The arc's poles carry
  // weights, so the shift has to be scaled by them for the projected point to rise by exactly 5.
  move(3, 2) = 5;
  c.Transform(move);
  c.Evaluate(0.7, after, nullptr, nullptr);
  EXPECT_TRUE(Near(Values(after), {before[0], before[1], 5}, 1e-14));
}

TEST(NurbsCurve, CacheIsRebuiltOnlyWhenTLeavesTheSpan) {
  QelNurbsCurve c = Curve(3, L({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 2, 0}}), K({0, 0, 0, 0.5, 1, 1, 1}));
  Point p(3, 0.0);
  // The spans are [0, 0.5] and [0.5, 1]. These three parameters share the first, which costs one
  // rebuild; 0.7 and the end value 1.0 then share the second.
  for (double t : {0.1, 0.2, 0.45}) c.Evaluate(t, p, nullptr, nullptr);
  EXPECT_EQ(c.span_rebuilds, 1);
  c.Evaluate(0.7, p, nullptr, nullptr);
  c.Evaluate(1.0, p, nullptr, nullptr);
  EXPECT_EQ(c.span_rebuilds, 2);
  EXPECT_TRUE(Near(Values(p), {3, 2, 0}, 1e-14));
  c.Reverse();
  // The cache still held [0.5, 1], so t = 0 needs a third rebuild, and that one must read the
  // reversed poles: the old end pole (3, 2, 0) is now the start.
  c.Evaluate(0.0, p, nullptr, nullptr);
  EXPECT_EQ(c.span_rebuilds, 3);
  EXPECT_TRUE(Near(Values(p), {3, 2, 0}, 1e-14));
  EXPECT_EQ(c.IsOpen(0.001), 1);
  // The first and last poles coincide and the end knots are clamped, so the end points are closer
  // than the tolerance and the curve counts as closed.
  QelNurbsCurve loop = Curve(2, L({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), K({0, 0, 0.3, 0.6, 1, 1}));
  EXPECT_EQ(loop.IsOpen(0.001), 0);
}

TEST(NurbsCurve, RationalEvaluationAndTheArcConstructor) {
  QelNurbsCurve quarter(P({1, 0, 0}), P({0, 0, 0}), P({0, 1, 0}), std::numbers::pi / 2);
  // The middle pole of a 90 degree arc is the corner (1, 1, 0) with weight cos 45 degrees. Poles
  // are stored multiplied by their weight, hence (c, c, 0, c).
  const double c = std::cos(std::numbers::pi / 4);
  EXPECT_TRUE(Near(Values((*quarter.poles)[1]), {c, c, 0, c}, 1e-15));
  // The size of the point passed in selects the form: three coordinates give the projected point,
  // four the homogeneous one. The derivative is resized to match.
  Point cart(3, 0.0), hom(4, 0.0);
  Vector d1, d2;
  quarter.Evaluate(0.3, cart, &d1, &d2);
  EXPECT_NEAR(std::hypot(cart[0], cart[1]), 1.0, 1e-14);
  EXPECT_NEAR(cart[0] * d1[0] + cart[1] * d1[1], 0.0, 1e-13);  // the tangent is perpendicular to the radius
  quarter.Evaluate(0.3, hom, &d1, nullptr);
  EXPECT_EQ(d1.Count(), 4);
  EXPECT_NEAR(hom[0] / hom[3], cart[0], 1e-15);
  EXPECT_EQ(quarter.IsOpen(0.001), 1);
}

TEST(NurbsCurve, DumpIsByteForByte) {
  // No evaluation comes before the dump, so the cached span prints as lower = 0 and upper = -1,
  // its empty state.
  QelNurbsCurve c = Curve(2, L({{0, 0, 0}, {1, 2, 3}}), K({0, 0, 1, 1}));
  std::ostringstream os;
  c.Dump(os);
  EXPECT_EQ(os.str(),
            "QelNurbsCurve data -- start \n"
            "    display_control_point = 0    rad = 0\n"
            "dim = 3    ord = 2    num = 2\n"
            "    lower = 0    upper = -1\n"
            "curve vortex data - begin \n"
            "{ (0,0,0) (1,2,3)  }\n"
            "curve vortex data - end\n"
            "curve knot vector data - begin \n"
            "(0,0,1,1)\n"
            "curve knot vector data - end\n"
            "QelNurbsCurve data -- end data \n");
}

TEST(NurbsCurve, CopiesAssignmentAndTolerance) {
  // CurveTolerance is global and read when a curve is constructed. It is put back before the
  // check, so that built must have stored its own 0.1 and later tests see the old value.
  const double saved = CurveTolerance;
  CurveTolerance = 0.1;
  QelNurbsCurve built = Curve(2, L({{0, 0, 0}, {1, 0, 0}}), K({0, 0, 1, 1}));
  CurveTolerance = saved;
  EXPECT_EQ(built.tolerance, 0.1);

  built.normal_curve = new QelNurbsCurve(Curve(2, L({{0, 0, 1}, {0, 0, 1}}), K({0, 0, 1, 1})));
  QelNurbsCurve deep(built);
  EXPECT_NE(deep.poles, built.poles);
  EXPECT_NE(deep.normal_curve, built.normal_curve);
  QelNurbsCurve assigned;
  assigned = built;
  EXPECT_TRUE(Near(Values(*assigned.poles), Values(*built.poles)));
  ASSERT_NE(assigned.normal_curve, nullptr);
  KnotVector* kept = assigned.knots;
  assigned = Curve(2, L({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}), K({0, 0, 0.5, 1, 1}));
  EXPECT_EQ(assigned.knots, kept);  // the knot object is reused, its array resized
  EXPECT_EQ(assigned.num, 3);
  EXPECT_EQ(assigned.knots->count, 5);

  QelNurbsCurve* source = new QelNurbsCurve(Curve(2, L({{0, 0, 0}, {2, 0, 0}}), K({0, 0, 1, 1})));
  // With shared set, the copy constructor takes the pointers over instead of cloning. Deleting the
  // source must then leave the arrays alone, since taker reads its poles afterwards.
  source->shared = 1;
  QelNurbsCurve taker(*source);
  delete source;  // frees nothing
  EXPECT_EQ(taker.poles->Row(1)[0], 2.0);

  QelNurbsCurve empty;
  // TakeData marks the giver as shared and leaves the receiver unshared, so one of the two owns
  // the arrays when both go out of scope.
  empty.TakeData(taker);
  EXPECT_EQ(taker.shared, 1);
  EXPECT_EQ(empty.num, 2);
  EXPECT_EQ(empty.shared, 0);
}

TEST(NurbsCurve, FormConversions) {
  QelNurbsCurve uniform(3, 4, 4);
  for (int i = 0; i < 8; ++i) (*uniform.knots)[i] = i;
  const Line poles = L({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}});
  *uniform.poles = poles;
  Point before(3, 0.0), after(3, 0.0);
  uniform.knots->Normalize();
  // An unclamped order 4 curve with knots i / 7 is defined from 3/7 to 4/7. Its middle, 3.5/7,
  // corresponds to 0.5 once Clamp has stretched that range to 0 to 1.
  uniform.Evaluate(3.5 / 7, before, nullptr, nullptr);
  uniform.Clamp();
  EXPECT_EQ(uniform.num, 4);
  EXPECT_TRUE(Near(Values(*uniform.knots), {0, 0, 0, 0, 1, 1, 1, 1}));
  uniform.Evaluate(0.5, after, nullptr, nullptr);
  EXPECT_TRUE(Near(Values(after), Values(before), 1e-12));

  const QelNurbsCurve quad = Curve(3, L({{0, 0, 0}, {3, 3, 0}, {6, 0, 3}}), K({0, 0, 0, 1, 1, 1}));
  // Raising the order keeps the shape by blending neighbouring poles: P0/3 + 2 P1/3 = (2, 2, 0)
  // and 2 P1/3 + P2/3 = (4, 2, 1).
  const QelNurbsCurve raised = quad.RaiseOrder();
  EXPECT_EQ(raised.ord, 4);
  EXPECT_TRUE(Near(Values(*raised.knots), {0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(Near(Values(*raised.poles), {0, 0, 0, 2, 2, 0, 4, 2, 1, 6, 0, 3}, 1e-14));

  QelNurbsCurve rational = quad;
  rational.MakeRational();
  EXPECT_EQ(rational.dim, 4);
  EXPECT_EQ((*rational.poles)[2][3], 1.0);
  rational.MakeRational();
  EXPECT_EQ(rational.dim, 4);
  (*rational.poles)[1][3] = 2.0;
  // SetPole takes a Cartesian point and multiplies it by the weight already stored: (1, 2, 3) at
  // weight 2 becomes (2, 4, 6, 2).
  rational.SetPole(1, P({1, 2, 3}));
  EXPECT_TRUE(Near(Values((*rational.poles)[1]), {2, 4, 6, 2}));
  QelNurbsCurve flat = quad;
  flat.SetPole(1, P({7, 8}));
  EXPECT_TRUE(Near(Values((*flat.poles)[1]), {7, 8, 0}));

  QelNurbsCurve self = quad;
  const QelNurbsCurve same = Curve(3, L({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}), K({0, 0, 0, 1, 1, 1}));
  // Both knot vectors are the same, so merging adds no knot and the poles come back unchanged.
  const QelNurbsCurve copy = self.RefinedToMergedKnots(same);
  EXPECT_TRUE(Near(Values(*copy.poles), Values(*quad.poles)));
  EXPECT_EQ(copy.knots->count, 6);
}

TEST(NurbsCurve, ArcLength) {
  QelNurbsCurve straight = Curve(4, L({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}), K({0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_NEAR(straight.ArcLength(0, 1), 3.0, 1e-12);
  EXPECT_NEAR(straight.Length(), 3.0, 1e-12);
  QelNurbsCurve polyline = Curve(2, L({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}), K({0, 0, 0.5, 1, 1}));
  EXPECT_DOUBLE_EQ(polyline.ArcLength(0, 1), 17.0);
  // The range covers half of the leg of length 5 and half of the leg of length 12.
  EXPECT_NEAR(polyline.ArcLength(0.25, 0.75), 2.5 + 6.0, 1e-12);
  // Two straight quadratic legs of length 3 meeting at a C0 knot: each piece
  // is measured on its own span.
  QelNurbsCurve legs = Curve(3, L({{0, 0, 0}, {1.5, 0, 0}, {3, 0, 0}, {3, 1.5, 0}, {3, 3, 0}}),
                             K({0, 0, 0, 0.5, 0.5, 1, 1, 1}));
  EXPECT_NEAR(legs.ArcLength(0, 1), 6.0, 1e-12);
}

TEST(FaceRecords, CopiesCloneCurvesAndShareSurfaces) {
  VjLoop loop;
  auto* edge = new VjCoEdge(new QelNurbsCurve(Curve(2, L({{0, 0, 0}, {1, 0, 0}}), K({0, 0, 1, 1}))));
  edge->partner_flag = 1;
  // The partner link points at the edge itself, so it is certain to be non-null before the copy.
  // Copying clears this link but keeps partner_flag.
  edge->partner = edge;
  loop.coedges->Set(0, edge);
  // The loop's own address serves as a distinct non-null value and is compared, not followed. This
  // depends on a loop neither cloning nor freeing its surface.
  loop.surface = reinterpret_cast<QelNurbsSurface*>(&loop);
  const VjLoop copy(loop);
  const VjCoEdge* copied = copy.coedges->At(0);
  EXPECT_NE(copied->curve, edge->curve);
  EXPECT_EQ(copied->partner, nullptr);
  EXPECT_EQ(copied->partner_flag, 1);
  EXPECT_EQ(copy.surface, loop.surface);
  EXPECT_TRUE(Near(Values(copied->EndPoint()), {1, 0, 0}));
  VjLoopArray loops(0, 10);
  loops.SetCopy(0, loop);
  EXPECT_EQ(loops.At(0)->coedges->count, 1);

  B_Line line(2);
  line.data[0] = 0.5;
  line.point_a = new Point(P({1, 2}));
  line.point_b = new Point(P({3, 4}));
  line.value = 7;
  const B_Line deep(line);
  EXPECT_NE(deep.point_a, line.point_a);
  EXPECT_EQ(deep.value, 7);
  line.shared = 1;
  {
    const B_Line sharer(line);
    EXPECT_EQ(sharer.point_a, line.point_a);  // taken over: the copy deletes them
  }
  // sharer deleted both points when its block closed, so these pointers dangle and have to be
  // cleared. deep has points of its own and can still be stored below.
  line.point_a = line.point_b = nullptr;
  Border border;
  border.SetCopy(0, deep);
  const Border copyBorder(border);
  EXPECT_NE(copyBorder.At(0)->point_a, border.At(0)->point_a);
  EXPECT_EQ(border.grow_by, 1);
}

}  // namespace
