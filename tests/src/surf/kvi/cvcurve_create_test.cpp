// Control-vertex curves made through KvI and the constructors, and the
// breaks of curves into control-vertex pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "curve_fixtures.h"
#include "curvekinds_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kernel/api_topology.h"
#include "kernel/curve.h"
#include "kernel/testing.h"
#include "kvproceedural.h"

namespace {

using kvtest::KnotsOf;
using kvtest::MakeNurbs;
using kvtest::MakeQ;
using kvtest::QVertices;
using kvtest::StateOf;

using CVCurveCreate = kvtest::KernelBalanced;

// The unit circle on [0, 2 pi].
class CircleEvaluator : public KvProceeduralCurve {
 public:
  using KvProceeduralCurve::Evaluate;
  KvI::errCode ParameterRange(double& s, double& e) const override {
    s = 0.0;
    e = 2.0 * std::numbers::pi;
    return KvI::kSuccess;
  }
  // Just the range and the point are supplied here; other overloads stay with the base. Overriding
  // one Evaluate would hide them, which is why the class brings them in with a using declaration.
  KvI::errCode Evaluate(double t, PzGePoint3d& p) const override {
    p = PzGePoint3d(std::cos(t), std::sin(t), 0.0);
    return KvI::kSuccess;
  }
};

TEST_F(CVCurveCreate, ChecksOfTheCreationOperations) {
  const std::vector<KvControlVertex> cvs = QVertices();
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvCVCurve invalid;
  const CircleEvaluator circle;
  KvCurve held;  // stands for a pointer the output held before
  // The failing data cases mostly break one rule at a time. The knot count must equal vertices
  // plus order, so 4 vertices of order 4 need 8 and 7 is refused. The order 1 case passes 5 = 4 +
  // 1 knots and the single vertex case 5 = 1 + 4, so the count is right and the other rule has to
  // answer. In the overflow case 0x7fffffff + 4 does not fit an int, and the result must still be
  // a wrong count.
  struct Case {
    const char* what;
    std::function<KvI::errCode(KvCurve*&)> create;
    KvI::errCode expected;
  } cases[] = {
      {"one vertex", [&](KvCurve*& o) { return KvI::CreateCVCurve(1, cvs.data(), 0, o); }, KvI::kTooFewControlPoints},
      {"null vertices", [&](KvCurve*& o) { return KvI::CreateCVCurve(5, nullptr, 0, o); }, KvI::kFailure},
      {"7 knots for 4 + 4", [&](KvCurve*& o) { return KvI::CreateNurbsDataCurve(4, cvs.data(), 4, 7, knots, o); },
       KvI::kWrongKnotCount},
      {"order 1", [&](KvCurve*& o) { return KvI::CreateNurbsDataCurve(4, cvs.data(), 1, 5, knots, o); },
       KvI::kOrderBelowTwo},
      {"one vertex, data", [&](KvCurve*& o) { return KvI::CreateNurbsDataCurve(1, cvs.data(), 4, 5, knots, o); },
       KvI::kTooFewControlPoints},
      {"count sum overflows",
       [&](KvCurve*& o) { return KvI::CreateNurbsDataCurve(0x7fffffff, cvs.data(), 4, 3, knots, o); },
       KvI::kWrongKnotCount},
      {"null knots", [&](KvCurve*& o) { return KvI::CreateNurbsDataCurve(4, cvs.data(), 4, 8, nullptr, 0, o); },
       KvI::kFailure},
      {"null vertices, data", [&](KvCurve*& o) { return KvI::CreateNurbsDataCurve(4, nullptr, 4, 8, knots, o); },
       KvI::kFailure},
      {"knots the kernel refuses",
       [&](KvCurve*& o) {
         // Eight knots are the right number for four vertices of order 4, so the count check
         // passes and just the falling order is left to be refused.
         const double falling[] = {1, 1, 1, 1, 0, 0, 0, 0};
         return KvI::CreateNurbsDataCurve(4, cvs.data(), 4, 8, falling, o);
       },
       KvI::kFailure},
      {"null curve", [&](KvCurve*& o) { return KvI::CreateCVCurveFromCurve(nullptr, o); }, KvI::kFailure},
      {"invalid curve", [&](KvCurve*& o) { return KvI::CreateCVCurveFromCurve(&invalid, o); }, KvI::kFailure},
      {"null evaluator", [&](KvCurve*& o) { return KvI::CreateProceeduralCurve(nullptr, 1e-3, o); }, KvI::kFailure},
      {"good vertices", [&](KvCurve*& o) { return KvI::CreateCVCurve(5, cvs.data(), 0, o); }, KvI::kSuccess},
      {"good data", [&](KvCurve*& o) { return KvI::CreateNurbsDataCurve(4, cvs.data(), 4, 8, knots, o); },
       KvI::kSuccess},
      {"evaluator", [&](KvCurve*& o) { return KvI::CreateProceeduralCurve(&circle, 1e-3, o); }, KvI::kSuccess},
  };
  for (const Case& c : cases) {
    KvCurve* out = &held;
    EXPECT_EQ(c.create(out), c.expected) << c.what;
    // A created curve belongs to the caller, so it is wrapped before the checks; for a failed case
    // the owner holds null and deletes nothing.
    const std::unique_ptr<KvCurve> made(out);
    if (c.expected != KvI::kSuccess) {
      EXPECT_EQ(out, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(out, nullptr) << c.what;
    EXPECT_EQ(out->Type(), KvI::kTypeCVCurve) << c.what;
    EXPECT_TRUE(out->IsValid()) << c.what;
  }
  // A construction the kernel fails is deleted, not handed out or leaked.
  KvCurve* out = &held;
  // The same call succeeded in the table above, so the armed kernel failure is the sole cause
  // here. The leak is caught later, when the fixture's TearDown expects no live entities.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_EQ(KvI::CreateCVCurve(5, cvs.data(), 0, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
}

TEST_F(CVCurveCreate, DegreeAndKnotsFromTheVertexCount) {
  const KvControlVertex two[] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
  const KvCVCurve line(2, two, 0);
  EXPECT_EQ(line.Degree(), 1);
  EXPECT_EQ(StateOf(line).rational, 1) << "unit weights still give a rational curve";
  const std::vector<double> expected = {0, 0, 2, 2};  // the square root of the length 4
  const std::vector<double> knots = KnotsOf(line);
  ASSERT_EQ(knots.size(), expected.size());
  for (std::size_t i = 0; i < knots.size(); ++i) EXPECT_NEAR(knots[i], expected[i], 1e-9) << i;

  const std::vector<KvControlVertex> q = QVertices();
  // The degree is one less than the vertex count, up to 3, and the knot count is vertices + degree
  // + 1: 3 + 2 + 1 = 6, 4 + 3 + 1 = 8, 5 + 3 + 1 = 9.
  struct Case {
    int count, degree, knots;
  } cases[] = {{3, 2, 6}, {4, 3, 8}, {5, 3, 9}};
  for (const Case& c : cases) {
    const KvCVCurve curve(c.count, q.data(), 0);
    EXPECT_EQ(curve.Degree(), c.degree) << c.count;
    EXPECT_EQ(curve.NumOfKnots(), c.knots) << c.count;
    EXPECT_EQ(curve.AllNumberOfCV(), c.count);
  }
  const KvCVCurve five(5, q.data(), 0);
  Tab<double> unique;
  five.UniqueKnots(unique);
  // Of the 9 knots of a cubic over five vertices, 4 sit at each end, which leaves one inside and
  // three distinct values.
  EXPECT_EQ(unique.count(), 3) << "one interior knot";
}

TEST_F(CVCurveCreate, NurbsDataKeepsTheCallersKnots) {
  const KvCVCurve curve = kvtest::MakeRationalCubic();
  // Compared exactly, without a tolerance: knots given by the caller must not be rescaled, unlike
  // the range derived from length when just vertices are given.
  EXPECT_EQ(KnotsOf(curve), (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  EXPECT_EQ(curve.AllControlVertex(1).Weight(), 0.5);
}

TEST_F(CVCurveCreate, ClosingAndMeetingEnds) {
  std::vector<KvControlVertex> cvs = QVertices();
  // The last argument asks for closing. The curve then reports itself closed and periodic, and the
  // marks agree with those flags.
  const KvCVCurve closed(5, cvs.data(), 1);
  const kvtest::CurveState s = StateOf(closed);
  EXPECT_EQ(s.closed, 1);
  EXPECT_EQ(s.periodic, 1);
  EXPECT_EQ(s.closedMark, 1);
  EXPECT_EQ(s.periodicMark, 1);
  EXPECT_EQ(closed.AllControlVertex(4).Point(), closed.AllControlVertex(0).Point()) << "last moved onto first";
  // For this closed curve NumberOfCV leaves out two of the five vertices, while AllControlVertex
  // still reaches index 4. Code that mixes the two countings would index wrongly.
  EXPECT_EQ(closed.NumberOfCV(), 3);

  // Ends within resfit are joined without the flags; periodic only when
  // the end tangents agree.
  cvs[4] = KvControlVertex(resfit / 2, 0, 0, 1);
  // Closing is not asked for here, yet the ends are only resfit / 2 apart, so the last vertex is
  // moved onto the first. The marks follow this geometry; the closed and periodic flags follow the
  // request and stay 0.
  const KvCVCurve corner(5, cvs.data(), 0);
  EXPECT_EQ(corner.AllControlVertex(4).Point().x, 0.0);
  EXPECT_EQ(StateOf(corner).closedMark, 1);
  EXPECT_EQ(StateOf(corner).periodicMark, 0);
  EXPECT_EQ(corner.IsClosed(), 0);
  // The first leg leaves along +x, and the last leg, from (-1, 0, 0) to almost the origin, arrives
  // along +x too. The tangents agree at the join, so the periodic mark is set here and not for the
  // corner above.
  const std::vector<KvControlVertex> loop = {{0, 0, 0, 1},  {1, 0, 0, 1},  {1, 1, 0, 1},
                                             {-1, 1, 0, 1}, {-1, 0, 0, 1}, {-resfit / 2, 0, 0, 1}};
  const KvCVCurve smooth(6, loop.data(), 0);
  EXPECT_EQ(StateOf(smooth).periodicMark, 1);
  EXPECT_EQ(StateOf(smooth).closed, 0);
  EXPECT_EQ(StateOf(smooth).periodic, 0);
}

TEST_F(CVCurveCreate, VerticesAreFlattenedAndSeparated) {
  // The heights stay within 2e-4 over an extent of 4, near enough to flat for the constructor to
  // move the vertices into one plane. They are compared with vertex 0 and not with zero, since
  // which height is chosen is left open.
  const std::vector<KvControlVertex> nearlyPlanar = {
      {0, 0, 1e-4, 1}, {1, 1, -1e-4, 1}, {2, 1.5, 2e-4, 1}, {3, 1, 0, 1}, {4, 0, 1e-4, 1}};
  const KvCVCurve flat(5, nearlyPlanar.data(), 0);
  for (int i = 1; i < flat.AllNumberOfCV(); ++i)
    EXPECT_EQ(flat.AllControlVertex(i).Point().z, flat.AllControlVertex(0).Point().z) << i;

  std::vector<KvControlVertex> doubled = QVertices();
  // Two equal neighbours would make a leg of zero length. The constructor pushes them apart to a
  // distance of 10 * resfit, and the tolerance below scales with resfit as well.
  doubled[2] = doubled[1];
  const KvCVCurve separated(5, doubled.data(), 0);
  const double gap = separated.AllControlVertex(1).Point().distanceTo(separated.AllControlVertex(2).Point());
  EXPECT_NEAR(gap, 10 * resfit, 1e-3 * resfit);
}

TEST_F(CVCurveCreate, CopiesOfCurves) {
  // An empty curve must survive Copy, and both the copy and the factory's product have the right
  // type while staying invalid.
  const KvCVCurve empty;
  EXPECT_FALSE(empty.IsValid());
  const std::unique_ptr<KvObject> emptyCopy(empty.Copy());
  EXPECT_FALSE(KvCVCurve::Cast(emptyCopy.get())->IsValid());
  const std::unique_ptr<KvObject> made(KvI::Factory(KvI::kTypeCVCurve));
  ASSERT_NE(KvCVCurve::Cast(made.get()), nullptr);
  EXPECT_FALSE(KvCVCurve::Cast(made.get())->IsValid());

  // The knot 0.5 appears three times, as often as the degree, so smoothness there is not
  // guaranteed. The curve has 7 + 3 + 1 = 11 knots, and merging any of them would show up in the
  // comparisons below.
  KvCVCurve triple;
  kvtest::InstallAsIs(triple, kvtest::Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}},
                                             {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  ASSERT_EQ(triple.HighestKnotMultiplicity(), 3);
  const std::unique_ptr<KvObject> copy(triple.Copy());
  EXPECT_EQ(KnotsOf(*KvCVCurve::Cast(copy.get())), KnotsOf(triple)) << "a copy keeps the multiple knots";
  const KvCVCurve converted(&triple);
  EXPECT_EQ(converted.NumOfKnots(), triple.NumOfKnots()) << "a control-vertex source is not merged";
  EXPECT_EQ(KvCVCurve::Cast(&triple)->Type(), KvI::kTypeCVCurve);
  // IsA asks for the exact type, IsKindOf also accepts a base type.
  EXPECT_EQ(triple.IsA(KvI::kTypeCurve), 0);
  EXPECT_EQ(triple.IsKindOf(KvI::kTypeCurve), 1);

  // A plain curve is rebuilt rational over its own points, with its flags.
  kvtest::TestCurve plain(kvtest::Spline(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}},
                                         {0, 0, 0, 0.3, 0.6, 1, 1, 1}));
  // The points run from x = 0 to x = 4 and do not meet, so a periodic flag on the result cannot
  // come from the geometry.
  plain.SetFlags(0, 1);
  const KvCVCurve fromPlain(&plain);
  EXPECT_EQ(StateOf(fromPlain).rational, 1);
  EXPECT_EQ(StateOf(fromPlain).periodic, 1) << "the flags come from the source";
  EXPECT_LT(kvtest::LargestGap(fromPlain, plain), 1e-12);
}

// A curve of the circle's kind over a rational quarter circle of radius 1.
class QuarterCircle : public KvCurve {
  KV_TYPE_MEMBERS(QuarterCircle, KvCurve, KvI::kTypeCircle)
  KV_COPY_MEMBER(QuarterCircle)

 public:
  // A middle weight of cos 45° makes the quadratic an exact arc: at t = 0.5 both coordinates are
  // (0.25 + 0.3536) / 0.8536 = 0.7071, which is at distance 1 from the origin.
  QuarterCircle() {
    bs3_curve bs =
        kvtest::Spline(2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 1, 1, 1}, {1.0, std::sqrt(0.5), 1.0});
    // The spline remains this constructor's to free after the call.
    SetFromBs3Curve(bs, false);
    bs3_curve_delete(bs);
  }
  QuarterCircle(const QuarterCircle&) = default;
};

TEST_F(CVCurveCreate, ConicsAreRefittedByCubics) {
  const QuarterCircle arc;
  const KvCVCurve fit(&arc);
  ASSERT_TRUE(fit.IsValid());
  // The source has degree 2, so degree 3 shows that the arc was fitted anew and its vertices were
  // not simply taken over.
  EXPECT_EQ(fit.Degree(), 3);
  EXPECT_EQ(StateOf(fit).rational, 1);
  double a = 0, b = 0;
  fit.ParameterRange(a, b);
  // 33 samples are measured by distance from the centre, which tests the shape without assuming
  // that fit and arc share a parameterization.
  for (int i = 0; i <= 32; ++i) {
    PzGePoint3d p;
    fit.Evaluate(a + (b - a) * i / 32, p);
    EXPECT_NEAR(PzGeVector3d(p.x, p.y, p.z).length(), 1.0, 0.005) << "within 0.005 of the box extent 1";
  }
}

TEST_F(CVCurveCreate, FromKernelEdges) {
  bs3_curve bs = kvtest::Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 1}}, {0, 0, 0, 0, 1, 1, 1, 1});
  // The edge covers just [0.25, 0.75] of a spline defined on [0, 1]. The resulting curve keeps
  // these parameters, so the loop below can evaluate curve and spline at the same t.
  EDGE* spline = new EDGE(nullptr, nullptr, new INTCURVE(intcurve(bs)), FORWARD, 9, interval(0.25, 0.75));
  const KvCVCurve fromSpline(spline);
  double a = 0, b = 0;
  fromSpline.ParameterRange(a, b);
  EXPECT_NEAR(a, 0.25, 1e-12);
  EXPECT_NEAR(b, 0.75, 1e-12);
  for (double t : {0.25, 0.4, 0.75}) {
    PzGePoint3d p;
    position q;
    fromSpline.Evaluate(t, p);
    bs3_curve_eval(t, bs, q);
    EXPECT_NEAR(p.distanceTo(KvHostPoint(q)), 0.0, 1e-9) << t;
  }
  bs3_curve_delete(bs);

  // The edge runs from (1, -1, 0) to (1, 2, 0), so x stays 1 and z stays 0 whatever parameter
  // range the curve is given.
  EDGE* line = new EDGE(nullptr, nullptr, new STRAIGHT(straight(position(1, 0, 0), unit_vector(0, 1, 0))), FORWARD, 9,
                        interval(-1, 2));
  const KvCVCurve fromLine(line);
  ASSERT_TRUE(fromLine.IsValid());
  // 0.125 is exact in binary, so the steps add up to exactly 1.0 and the end point is tested too.
  for (double s = 0; s <= 1.0; s += 0.125) {
    PzGePoint3d p;
    fromLine.ParameterRange(a, b);
    fromLine.Evaluate(a + (b - a) * s, p);
    EXPECT_NEAR(p.x, 1.0, resfit);
    EXPECT_NEAR(p.z, 0.0, resfit);
  }
  EXPECT_EQ(StateOf(fromLine).closed, 0);

  // No interval is given, so the edge is the whole ellipse, with half axes 2 and 1.
  EDGE* ring = new EDGE(nullptr, nullptr, new ELLIPSE(ellipse(position(0, 0, 0), unit_vector(0, 0, 1), vector(2, 0, 0), 0.5)));
  const KvCVCurve fromRing(ring);
  EXPECT_EQ(StateOf(fromRing).closed, 1) << "the flags are the kernel curve's";
  EXPECT_EQ(StateOf(fromRing).periodic, 1);
  EXPECT_FALSE(KvCVCurve(static_cast<EDGE const*>(nullptr)).IsValid());
  // Building a curve leaves the edge with the caller; without this the entity balance in TearDown
  // would fail.
  for (EDGE* e : {spline, line, ring}) api_del_entity(e);
}

TEST_F(CVCurveCreate, FromAnEvaluator) {
  const CircleEvaluator circle;
  const double tol = 1e-3;
  const KvCVCurve fit(&circle, tol);
  ASSERT_TRUE(fit.IsValid());
  // The circle's ends coincide, at angles 0 and 2 pi, yet a curve fitted to an evaluator is not
  // flagged closed.
  EXPECT_EQ(StateOf(fit).closed, 0);
  EXPECT_EQ(StateOf(fit).periodic, 0);
  for (int i = 0; i <= 64; ++i) {
    PzGePoint3d p, foot;
    double t = 0;
    circle.Evaluate(2.0 * std::numbers::pi * i / 64, p);
    // The tolerance bounds the distance to the nearest curve point, not to the point at equal
    // parameter, so each circle point is inverted onto the fit first.
    fit.InVert(p, t, foot);
    EXPECT_LE(p.distanceTo(foot), tol) << i;
  }
}

TEST_F(CVCurveCreate, BreakingGivesOpenControlVertexPieces) {
  KvCVCurve closed = MakeQ(1);
  kvtest::TestCurve plain(kvtest::BezierSpline());
  for (KvCurve const* source : {static_cast<KvCurve const*>(&closed), static_cast<KvCurve const*>(&plain)}) {
    double a = 0, b = 0;
    source->ParameterRange(a, b);
    // An off-centre break, 0.8 on the Bezier's range [0, 2], would reveal swapped pieces, as both
    // must meet at this point.
    const double t = a + 0.4 * (b - a);
    PzGePoint3d at;
    source->Evaluate(t, at);
    KvCurve* first = nullptr;
    KvCurve* second = nullptr;
    ASSERT_EQ(source->BreakAtParameter(t, first, second), KvI::kSuccess);
    const std::unique_ptr<KvCurve> firstOwner(first), secondOwner(second);
    ASSERT_TRUE(first && second);
    for (KvCurve const* piece : {first, second}) {
      EXPECT_EQ(piece->Type(), KvI::kTypeCVCurve);
      EXPECT_EQ(StateOf(*piece).closed, 0);
      EXPECT_EQ(StateOf(*piece).periodic, 0);
    }
    PzGePoint3d end, start;
    first->LastPoint(end);
    second->FirstPoint(start);
    EXPECT_NEAR(end.distanceTo(at), 0.0, 1e-9);
    EXPECT_NEAR(start.distanceTo(at), 0.0, 1e-9);
  }

  // Both outputs start non-null so that the calls have to clear them. 2.5 is past the end at 2,
  // which yields no piece at all.
  KvCurve* first = &plain;
  KvCurve* second = &plain;
  EXPECT_EQ(plain.BreakAtParameter(2.5, first, second), KvI::kParameterOutOfRange);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  // Breaking at the start leaves nothing for the first piece and the whole curve for the second.
  // The returned code speaks for the second piece alone, so callers must test both pointers.
  EXPECT_EQ(plain.BreakAtParameter(0.0, first, second), KvI::kSuccess) << "the second piece's result";
  const std::unique_ptr<KvCurve> whole(second);
  EXPECT_EQ(first, nullptr);
  EXPECT_NE(second, nullptr);

  // This is the mirrored case: at the end 2.0 the second piece is empty, its failure is returned,
  // and the caller still has to free the first.
  EXPECT_EQ(KvI::CreateCurvesFromBreak(&plain, 2.0, first, second), KvI::kFailure);
  const std::unique_ptr<KvCurve> kept(first);
  EXPECT_NE(first, nullptr) << "the first piece is kept";
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(KvI::CreateCurvesFromBreak(nullptr, 0.5, first, second), KvI::kFailure);
  EXPECT_EQ(first, nullptr);

  // A piece that cannot be installed is not handed out as the whole curve.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  // The armed failure strikes the first piece and is then used up, so the second is built normally
  // and the call reports success.
  EXPECT_EQ(plain.BreakAtParameter(1.0, first, second), KvI::kSuccess) << "the second piece's result";
  const std::unique_ptr<KvCurve> secondOnly(second);
  EXPECT_EQ(first, nullptr);
}

TEST_F(CVCurveCreate, ChangeTheFirstPointOfAClosedCurve) {
  KvCVCurve closed = MakeQ(1);
  // A range of [0, 4] gives the parameters below round values.
  ASSERT_EQ(closed.Reparameterize(0, 4), KvI::kSuccess);
  PzGePoint3d oldAtOne;
  closed.Evaluate(1.0, oldAtOne);
  const kvtest::CurveState before = StateOf(closed);
  // The two ends and values outside the range are accepted without effect; the whole state is
  // compared, not just the range.
  for (double t : {0.0, 4.0, 5.0, -1.0}) {
    EXPECT_EQ(closed.ChangeTheFirstPoint(t), KvI::kSuccess) << t;
    EXPECT_EQ(StateOf(closed), before) << t;
  }
  // The curve now starts and ends at the old point of parameter 1, while the range stays [0, 4]
  // and the curve stays closed.
  ASSERT_EQ(closed.ChangeTheFirstPoint(1.0), KvI::kSuccess);
  double a = 0, b = 0;
  closed.ParameterRange(a, b);
  EXPECT_NEAR(a, 0.0, 1e-12);
  EXPECT_NEAR(b, 4.0, 1e-12);
  PzGePoint3d first, last;
  closed.FirstPoint(first);
  closed.LastPoint(last);
  EXPECT_NEAR(first.distanceTo(oldAtOne), 0.0, 1e-9);
  EXPECT_NEAR(last.distanceTo(oldAtOne), 0.0, 1e-9);
  EXPECT_EQ(StateOf(closed).closed, 1);
  EXPECT_EQ(StateOf(closed).closedMark, 1);

  // A join the kernel refuses leaves the curve as it was.
  kvtest::TestCurve open(kvtest::BezierSpline());
  // The flags claim a closed curve, but the Bezier runs from x = 0 to x = 3, so the request gets
  // as far as the join and fails there.
  open.SetFlags(1, 1);
  const kvtest::CurveState openBefore = StateOf(open);
  EXPECT_EQ(open.ChangeTheFirstPoint(1.0), KvI::kFailure) << "the ends do not meet";
  EXPECT_EQ(StateOf(open), openBefore);
}

}  // namespace
