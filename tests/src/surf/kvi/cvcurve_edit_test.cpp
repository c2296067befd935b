// Edits of control-vertex curves: knots, vertices, degree, form, extension
// and the edit by position and tangent.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "curve_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kernel/testing.h"
#include "module_fixture.h"

namespace {

using kvtest::CurveState;
using kvtest::InstallAsIs;
using kvtest::KnotsOf;
using kvtest::LargestGap;
using kvtest::MakeNurbs;
using kvtest::MakeQ;
using kvtest::QVertices;
using kvtest::Spline;
using kvtest::StateOf;

// Tests arm refusals with fail_next and compare call counts, so reset runs on both sides of each
// test to keep one test's hooks out of the next.
class CVCurveEdit : public ::testing::Test {
 protected:
  void SetUp() override { kernel_test::reset(); }
  void TearDown() override { kernel_test::reset(); }
  // Counts the kernel's curve rebuilds. Only the difference of two readings tells anything, since
  // making the test curves may add to the count as well.
  static long Rebuilds() { return kernel_test::calls("api_mk_ed_bs3_curve"); }
};

// A copy of the curve, owned by the caller.
std::unique_ptr<KvCVCurve> Before(KvCVCurve const& c) { return std::unique_ptr<KvCVCurve>(KvCVCurve::Cast(c.Copy())); }

// Normalising drops the speed of the parametrisation, so tangents from spans with different knot
// spacing can be compared by direction.
PzGeVector3d UnitTangent(KvCurve const& c, double t) {
  PzGePoint3d p;
  PzGeVector3d d;
  c.Evaluate(t, p, d);
  return d.normalize();
}

// Finds a point again after an edit has changed the knots, when its old parameter can no longer be
// relied on. The foot point is not needed.
double ParameterOf(KvCurve const& c, PzGePoint3d const& p) {
  double t = 0;
  PzGePoint3d foot;
  c.InVert(p, t, foot);
  return t;
}

// The cubic over seven vertices with a triple knot at 0.5, not regularised.
KvCVCurve TripleKnotCubic() {
  // Seven vertices at degree 3 take 7 + 3 + 1 = 11 knots: four at each end and three at 0.5.
  // Multiplicity 3 equals the degree, so the curve passes through vertex 3 at (3,1,0) and may have
  // a corner there.
  KvCVCurve c;
  InstallAsIs(c, Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}},
                        {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  return c;
}

TEST_F(CVCurveEdit, AddKnot) {
  KvCVCurve q = MakeQ();
  const auto before = Before(q);
  double a = 0, b = 0;
  q.ParameterRange(a, b);
  ASSERT_EQ(q.AddKnot(a + 0.3 * (b - a)), KvI::kSuccess);
  EXPECT_EQ(q.NumOfKnots(), before->NumOfKnots() + 1);
  EXPECT_EQ(q.AllNumberOfCV(), before->AllNumberOfCV() + 1);
  // Both curves are sampled at the same parameters, so this holds only if the insertion keeps the
  // parametrisation as well as the shape.
  EXPECT_LT(LargestGap(q, *before), 1e-9);

  // Two vertices allow degree 1 at most. Plain knot insertion would give three vertices at degree
  // 1; the expected degree 2 with three vertices shows that a line is raised in degree instead.
  const KvControlVertex two[] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
  KvCVCurve line(2, two, 0);
  line.ParameterRange(a, b);
  ASSERT_EQ(line.AddKnot(0.5 * (a + b)), KvI::kSuccess);
  EXPECT_EQ(line.Degree(), 2);
  EXPECT_EQ(line.AllNumberOfCV(), 3);

  const CurveState kept = StateOf(q);
  EXPECT_EQ(q.AddKnot(b + 10), KvI::kFailure) << "the kernel refuses a knot outside the range";
  EXPECT_EQ(StateOf(q), kept);
}

TEST_F(CVCurveEdit, RemoveKnots) {
  KvCVCurve triple = TripleKnotCubic();
  // Only as many knots go as are needed to bring the multiplicity below the degree: 3 becomes 2,
  // and one vertex leaves with the knot, 7 to 6.
  ASSERT_EQ(triple.RemoveMultipleKnots(), KvI::kSuccess);
  EXPECT_EQ(triple.HighestKnotMultiplicity(), 2);
  EXPECT_EQ(triple.AllNumberOfCV(), 6);

  KvCVCurve q = MakeQ();
  // Read after Q is built, so that its construction does not count.
  const long rebuilds = Rebuilds();
  EXPECT_EQ(q.RemoveMultipleKnots(), KvI::kSuccess);
  EXPECT_EQ(Rebuilds(), rebuilds) << "no multiplicity reaches the degree: nothing is rebuilt";

  const KvControlVertex corner[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}};
  // Order 2 means degree 1, where even the simple knot 0.5 has a multiplicity equal to the degree.
  // Applying the rule for higher degrees here would remove the knot and with it the corner at
  // (1,0,0).
  const double simple[] = {0, 0, 0.5, 1, 1};
  KvCVCurve polyline(3, corner, 2, 5, simple, 0);
  const CurveState corners = StateOf(polyline);
  EXPECT_EQ(polyline.RemoveMultipleKnots(), KvI::kSuccess);
  EXPECT_EQ(StateOf(polyline), corners) << "a degree-1 curve keeps its corners";

  KvCVCurve rational = kvtest::MakeRationalCubic();
  int unused = 0;
  // The vertex whose parameter is nearest the knot is dropped. A cubic vertex's parameter is the
  // mean of three consecutive knots: (0+0+0.5)/3 = 0.17 for vertex 1, (0+0.5+1)/3 = 0.5 for vertex
  // 2 and (0.5+1+1)/3 = 0.83 for vertex 3. So vertex 2, of weight 2.0, goes and the other weights
  // stay exactly as they were.
  ASSERT_EQ(rational.RemoveAKnot(0.5, 0, unused), KvI::kSuccess);
  const double weights[] = {1.0, 0.5, 0.75, 1.5};  // vertex 2, at parameter 0.5, went
  ASSERT_EQ(rational.AllNumberOfCV(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rational.AllControlVertex(i).Weight(), weights[i]) << i;

  // Vertices 1 and 2 (parameters 0.5 and 1.5) are equally far from knot 1.
  KvCVCurve tie = MakeNurbs({{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}}, 3, {0, 0, 0, 1, 2, 2, 2});
  ASSERT_EQ(tie.RemoveAKnot(1.0, 0, unused), KvI::kSuccess);
  // With vertex 1 gone, old vertex 2 at x = 2 moves down to index 1. Had vertex 2 gone instead, x
  // would still be 1.
  EXPECT_EQ(tie.AllControlVertex(1).Point().x, 2.0) << "the lower index went";

  const CurveState kept = StateOf(tie);
  EXPECT_EQ(tie.RemoveAKnot(0.7, 0, unused), KvI::kFailure) << "no knot is 0.7";
  EXPECT_EQ(StateOf(tie), kept);
}

TEST_F(CVCurveEdit, SetControlVertex) {
  KvCVCurve closed = MakeQ(1);
  const int n = closed.AllNumberOfCV();
  // SetControlVertex takes a visible index, while AllControlVertex also counts the hidden vertices
  // of a periodic curve, so visible 0 is vertex 1 of all. This vertex lies next to the seam, so
  // the hidden first and last vertices have to stay equal to each other after the move.
  ASSERT_EQ(closed.SetControlVertex(0, KvControlVertex(1.5, 2, 0, 1)), KvI::kSuccess);
  EXPECT_EQ(closed.AllControlVertex(1).Point(), PzGePoint3d(1.5, 2, 0));
  EXPECT_EQ(closed.AllControlVertex(0).Point(), closed.AllControlVertex(n - 1).Point()) << "the seam stays one point";
  EXPECT_EQ(StateOf(closed).closedMark, 1);

  // Visible 1 is vertex 2 of all, away from the seam. The exact comparison shows that such an edit
  // leaves the seam vertices and all others untouched.
  const auto before = Before(closed);
  ASSERT_EQ(closed.SetControlVertex(1, KvControlVertex(2, -3, 0, 1)), KvI::kSuccess);
  for (int i = 0; i < n; ++i) {
    if (i == 2) continue;
    EXPECT_EQ(closed.AllControlVertex(i).Point(), before->AllControlVertex(i).Point()) << i;
  }
  EXPECT_EQ(closed.AllControlVertex(2).Point(), PzGePoint3d(2, -3, 0));

  const std::vector<KvControlVertex> arc = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1.5, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}};
  KvCVCurve flat(5, arc.data(), 0);
  // The new vertex lies 2e-4 off the plane of the others. The edit must bring all five to one
  // common z; comparing with vertex 0 instead of 0 leaves open which height that is.
  ASSERT_EQ(flat.SetControlVertex(2, KvControlVertex(2, 1.6, 2e-4, 1)), KvI::kSuccess);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(flat.AllControlVertex(i).Point().z, flat.AllControlVertex(0).Point().z) << i;

  const CurveState kept = StateOf(flat);
  // The valid indices are 0 to 4, so 5 is the first one past the end.
  for (int bad : {-1, 5}) EXPECT_EQ(flat.SetControlVertex(bad, KvControlVertex(0, 0, 0, 1)), KvI::kFailure) << bad;
  EXPECT_EQ(flat.SetControlVertex(1, KvControlVertex(0, 0, 0, 0)), KvI::kFailure) << "weight 0";
  // Armed just before an otherwise valid edit, so that the failure can come only from the rebuild
  // and not from the argument checks above.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_EQ(flat.SetControlVertex(1, KvControlVertex(1, 2, 0, 1)), KvI::kFailure) << "a refused rebuild";
  EXPECT_EQ(StateOf(flat), kept);
  // The failing paths must give the kernel lock back too, or other threads would wait for it.
  EXPECT_TRUE(kvtest::kernel_lock_free_for_another_thread());
}

TEST_F(CVCurveEdit, InsertCV) {
  KvCVCurve q = MakeQ();
  double p1 = 0;
  q.AllControlVertexParameter(1, p1);
  int index = -1;
  // Half of vertex 1's parameter falls between vertices 0 and 1, so the new vertex takes index 1
  // and the old vertex 1 moves up. One vertex brings one knot: 5 to 6 vertices and 9 to 10 knots.
  ASSERT_EQ(q.InsertCV(0.5 * p1, index), KvI::kSuccess);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(q.AllNumberOfCV(), 6);
  EXPECT_EQ(q.NumOfKnots(), 10);

  KvCVCurve closed = MakeQ(1);
  closed.AllControlVertexParameter(1, p1);
  // The new vertex lands at index 1 of all vertices, which is 0 once the hidden first vertex is
  // left out.
  ASSERT_EQ(closed.InsertCV(0.5 * p1, index), KvI::kSuccess);
  EXPECT_EQ(index, 0) << "a visible index on a periodic curve";

  const KvControlVertex two[] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
  KvCVCurve line(2, two, 0);
  double a = 0, b = 0;
  line.ParameterRange(a, b);
  ASSERT_EQ(line.InsertCV(0.5 * (a + b), index), KvI::kSuccess);
  // As with AddKnot, a line gains its third vertex by going up to degree 2.
  EXPECT_EQ(line.Degree(), 2);

  q.ParameterRange(a, b);
  const CurveState kept = StateOf(q);
  const double kt = bs3_curve_knottol();
  // Refused are a parameter past the end, one within the knot tolerance of the start, and both
  // ends themselves. Presetting index to -7 shows that a refusal does not write the output.
  for (double t : {b + 1.0, a + 0.5 * kt, b, a}) {
    index = -7;
    EXPECT_EQ(q.InsertCV(t, index), KvI::kParameterOutOfRange) << t;
    EXPECT_EQ(index, -7);
  }
  EXPECT_EQ(StateOf(q), kept);
}

TEST_F(CVCurveEdit, RemoveControlPoint) {
  const std::vector<KvControlVertex> cvs = QVertices();
  for (int closed : {0, 1}) {
    // A cubic needs degree + 1 = 4 vertices, so none can go. The closed pass expects the same
    // answer: hidden vertices do not count as spare ones.
    KvCVCurve four(4, cvs.data(), closed);
    const CurveState kept = StateOf(four);
    int removable = -1;
    EXPECT_EQ(four.SafeToRemoveControlPoint(removable), 0);
    EXPECT_EQ(removable, 0);
    EXPECT_EQ(four.RemoveControlPoint(0), KvI::kCannotRemoveControlPoint) << closed;
    EXPECT_EQ(StateOf(four), kept) << "nothing changed, seam included";
  }
  KvCVCurve q = MakeQ();
  int removable = -1;
  // Five vertices less the four a cubic needs leave one to remove.
  EXPECT_EQ(q.SafeToRemoveControlPoint(removable), 1);
  EXPECT_EQ(removable, 1);
  const CurveState kept = StateOf(q);
  EXPECT_EQ(q.RemoveControlPoint(5), KvI::kFailure);
  EXPECT_EQ(q.RemoveControlPoint(-1), KvI::kFailure);
  EXPECT_EQ(StateOf(q), kept);

  ASSERT_EQ(q.RemoveControlPoint(2), KvI::kSuccess);
  EXPECT_EQ(q.AllNumberOfCV(), 4);
  // Vertex 2 at (2,-1,0) went, so the old vertex 3 now answers to index 2.
  EXPECT_EQ(q.AllControlVertex(2).Point(), PzGePoint3d(3, 0, 0));
  double length = 0;
  q.ArcLength(length);
  // Four vertices at degree 3 take 8 knots, four at each end, so there is a single span. Its
  // centripetal width is the square root of the arc length, measured on the curve after the
  // removal.
  const std::vector<double> knots = KnotsOf(q);
  ASSERT_EQ(knots.size(), 8u);
  for (int i = 4; i < 8; ++i) EXPECT_NEAR(knots[i], std::sqrt(length), 1e-6) << "centripetal on one span";

  KvCVCurve closed = MakeQ(1);
  kernel_test::fail_next("api_mk_ed_bs3_curve");  // the seam edit, the first rebuild
  const CurveState closedKept = StateOf(closed);
  EXPECT_EQ(closed.RemoveControlPoint(0), KvI::kFailure);
  EXPECT_EQ(StateOf(closed), closedKept);
}

TEST_F(CVCurveEdit, RedistributeControlPoints) {
  KvCVCurve q = MakeQ();
  const CurveState kept = StateOf(q);
  // The argument's type picks the overload: an int is a vertex count, a double a fit tolerance.
  // Writing 10 for 10.0 further down would ask for ten vertices. Three are too few for a cubic.
  EXPECT_EQ(q.RedistributeControlPoints(3), KvI::kFailure);
  EXPECT_EQ(q.RedistributeControlPoints(1e-9), KvI::kFailure) << "the fit needs more vertices";
  EXPECT_EQ(StateOf(q), kept);

  KvCVCurve centripetal = MakeQ();
  centripetal.SetCentripetalKnots();
  // The second pass starts from the curve as the first one left it, so the two calls are not the
  // same as one.
  centripetal.SetCentripetalKnots();
  ASSERT_EQ(q.RedistributeControlPoints(6), KvI::kSuccess);
  EXPECT_EQ(q.AllNumberOfCV(), 6);
  EXPECT_EQ(q.Degree(), 3);
  EXPECT_EQ(StateOf(q).rational, 1);
  double a = 0, b = 0;
  q.ParameterRange(a, b);
  // Six vertices come from 6 - 2 = 4 points at equal parameters, 0, 1/3, 2/3 and 1 of the range.
  // The new curve must meet the centripetal one there; between these points the two may differ, so
  // nothing else is compared.
  for (int j = 0; j < 4; ++j) {
    const double t = a + (b - a) * j / 3;
    PzGePoint3d p, expected;
    q.Evaluate(t, p);
    centripetal.Evaluate(t, expected);
    EXPECT_NEAR(p.distanceTo(expected), 0.0, 1e-9) << j;
  }

  KvCVCurve coarse = MakeQ();
  // Q's vertices fit in a box of 4 by 2, so a tolerance of 10 is wider than the whole curve and
  // the fit has no need of more than the original five vertices.
  ASSERT_EQ(coarse.RedistributeControlPoints(10.0), KvI::kSuccess);
  EXPECT_LE(coarse.AllNumberOfCV(), 5);
  EXPECT_EQ(StateOf(coarse).rational, 1);
}

TEST_F(CVCurveEdit, ChangeDegree) {
  KvCVCurve q = MakeQ();
  const long rebuilds = Rebuilds();
  // Asking for the degree the curve already has succeeds without kernel work.
  EXPECT_EQ(q.ChangeDegree(3), KvI::kSuccess);
  EXPECT_EQ(Rebuilds(), rebuilds);
  const CurveState kept = StateOf(q);
  EXPECT_EQ(q.ChangeDegree(1), KvI::kDegreeBelowTwo);
  // The degree has to stay below the vertex count: with five vertices 4 is the highest, as
  // SafeToIncreaseDegree reports below.
  EXPECT_EQ(q.ChangeDegree(5), KvI::kDegreeNotBelowCount);
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_EQ(q.ChangeDegree(2), KvI::kFailure);
  EXPECT_EQ(StateOf(q), kept);
  int maxDegree = 0;
  EXPECT_EQ(q.SafeToIncreaseDegree(maxDegree), 1);
  EXPECT_EQ(maxDegree, 4);

  const std::vector<KvControlVertex> six = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, -1, 0, 1},
                                            {3, 0, 0, 1}, {4, 1, 0, 1}, {5, 0, 0, 1}};
  KvCVCurve cubic(6, six.data(), 0);
  ASSERT_EQ(cubic.ChangeDegree(2), KvI::kSuccess);
  EXPECT_EQ(cubic.Degree(), 2);
  // The expected knots start out uniform: six vertices at degree 2 take 9 knots, three of them
  // inside, at 0.25, 0.5 and 0.75. Two centripetal passes then lead to the knots ChangeDegree must
  // produce. It keeps the vertices exactly, so the curve's shape may change.
  KvCVCurve expected = MakeNurbs(six, 3, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1});
  expected.SetCentripetalKnots();
  expected.SetCentripetalKnots();
  const std::vector<double> got = KnotsOf(cubic), want = KnotsOf(expected);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cubic.AllControlVertex(i).Point(), six[i].Point()) << i;

  // Without a given order the curve gets degree 3, or the vertex count less one if that is lower.
  // So four vertices make a cubic, which cannot go up to 4, and three make a quadratic, which
  // cannot go down to 1.
  KvCVCurve four(4, six.data(), 0);
  EXPECT_EQ(four.IncreaseDegree(), KvI::kDegreeNotBelowCount);
  EXPECT_EQ(four.SafeToIncreaseDegree(maxDegree), 0);
  KvCVCurve quadratic(3, six.data(), 0);
  EXPECT_EQ(quadratic.ReduceDegree(), KvI::kDegreeBelowTwo);
  EXPECT_EQ(four.ReduceDegree(), KvI::kSuccess);
  EXPECT_EQ(four.Degree(), 2);
}

TEST_F(CVCurveEdit, MakeRational) {
  KvCVCurve plain;
  // Installed from a kernel spline, the curve starts out non-rational; the next line makes sure of
  // it, or the test would prove nothing.
  InstallAsIs(plain, kvtest::BezierSpline());
  ASSERT_EQ(StateOf(plain).rational, 0);
  const std::vector<double> knots = KnotsOf(plain);
  ASSERT_EQ(plain.MakeRational(), KvI::kSuccess);
  EXPECT_EQ(StateOf(plain).rational, 1);
  EXPECT_EQ(KnotsOf(plain), knots);
  // Weights of 1 on unchanged knots leave the shape as it was.
  for (int i = 0; i < plain.AllNumberOfCV(); ++i) EXPECT_EQ(plain.AllControlVertex(i).Weight(), 1.0);
}

TEST_F(CVCurveEdit, ChangeToPeriodicAndOpen) {
  // Ends apart: a closing span, tangent at both joins.
  KvCVCurve q = MakeQ();
  PzGePoint3d start, end;
  // The old ends are read first: after closing, the old end lies inside the curve and FirstPoint
  // and LastPoint no longer give it.
  q.FirstPoint(start);
  q.LastPoint(end);
  ASSERT_EQ(q.ChangeToPeriodic(), KvI::kSuccess);
  CurveState s = StateOf(q);
  // Each of the four is 0 or 1, so a sum of 4 means that the curve's own flags and the kernel's
  // marks are all set.
  EXPECT_EQ(s.closed + s.periodic + s.closedMark + s.periodicMark, 4);
  Tab<double> breaks;
  q.TangentDiscontinuities(breaks);
  EXPECT_EQ(breaks.count(), 0) << "tangent-continuous at the join";
  double a = 0, b = 0;
  q.ParameterRange(a, b);
  EXPECT_LT((UnitTangent(q, a) - UnitTangent(q, b)).length(), 1e-9) << "and at the seam";
  const double tEnd = ParameterOf(q, end);
  // The tangents are taken just before and just after the join. The direction turns a little even
  // over this short step, hence the wider tolerance.
  EXPECT_LT((UnitTangent(q, tEnd - 1e-7) - UnitTangent(q, tEnd + 1e-7)).length(), 1e-5);

  // Ends meeting at a corner: two vertices more and a smooth seam.
  const std::vector<KvControlVertex> cornered = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {1, -1, 0, 1}, {0, 0, 0, 1}};
  // The curve leaves the origin along (1,1) and returns along (-1,1), a right angle.
  KvCVCurve corner(5, cornered.data(), 0);
  const int n = corner.AllNumberOfCV();
  ASSERT_EQ(corner.ChangeToPeriodic(), KvI::kSuccess);
  EXPECT_EQ(corner.AllNumberOfCV(), n + 2);
  corner.ParameterRange(a, b);
  EXPECT_LT((UnitTangent(corner, a) - UnitTangent(corner, b)).length(), 1e-9);

  // Smoothly closed: only the flags.
  const std::vector<KvControlVertex> loop = {{0, 0, 0, 1},  {1, 0, 0, 1},  {1, 1, 0, 1},
                                             {-1, 1, 0, 1}, {-1, 0, 0, 1}, {0, 0, 0, 1}};
  KvCVCurve smooth(6, loop.data(), 0);
  CurveState before = StateOf(smooth);
  ASSERT_EQ(smooth.ChangeToPeriodic(), KvI::kSuccess);
  // Only the curve's own two flags are expected to change; the kernel marks, vertices and knots
  // must match the state taken before.
  before.closed = before.periodic = 1;
  EXPECT_EQ(StateOf(smooth), before);

  // Already closed: no kernel work.
  const long rebuilds = Rebuilds();
  EXPECT_EQ(q.ChangeToPeriodic(), KvI::kSuccess);
  EXPECT_EQ(Rebuilds(), rebuilds);

  // A refused connection changes nothing.
  KvCVCurve refused = MakeQ();
  before = StateOf(refused);
  kernel_test::fail_next("bs3_curve_connect");
  EXPECT_EQ(refused.ChangeToPeriodic(), KvI::kFailure);
  EXPECT_EQ(StateOf(refused), before);

  KvCVCurve closed = MakeQ(1);
  const int visible = closed.NumberOfCV();
  EXPECT_EQ(closed.ChangeToOpen(), KvI::kSuccess);
  // Opening the curve turns its two hidden vertices into visible ones.
  EXPECT_EQ(closed.NumberOfCV(), visible + 2);
  EXPECT_EQ(StateOf(closed).periodic, 0);
}

TEST_F(CVCurveEdit, Extend) {
  struct Case {
    const char* end;
    double share;  // of the range: where t lies
    PzGePoint3d point;
  } cases[] = {{"start", 0.1, {-1, -1.5, 0}}, {"end", 0.9, {6, 2, 0}}};
  for (const Case& c : cases) {
    KvCVCurve q = MakeQ();
    double a = 0, b = 0;
    q.ParameterRange(a, b);
    // The end nearer to t is the one extended: 0.1 of the range picks the start, 0.9 the end.
    const bool atStart = c.share < 0.5;
    PzGePoint3d oldEnd, otherEnd;
    q.Evaluate(atStart ? a : b, oldEnd);
    q.Evaluate(atStart ? b : a, otherEnd);
    // Everything about the old curve is read before Extend, which changes the range and one of the
    // ends.
    const PzGeVector3d along = UnitTangent(q, atStart ? a : b);
    ASSERT_EQ(q.Extend(a + c.share * (b - a), c.point), KvI::kSuccess) << c.end;
    PzGePoint3d first, last;
    q.FirstPoint(first);
    q.LastPoint(last);
    EXPECT_NEAR((atStart ? first : last).distanceTo(c.point), 0.0, 1e-9) << c.end;
    EXPECT_NEAR((atStart ? last : first).distanceTo(otherEnd), 0.0, 1e-9) << c.end;
    // The span leaves the old end along the curve, so the tangent runs on
    // there (the knot clean-up after the join moves it a little).
    const double t = ParameterOf(q, oldEnd);
    // This compares the two sides of the old end with each other, so it finds a corner. The next
    // check compares with the original direction and is looser, because the clean-up may turn the
    // tangent.
    EXPECT_LT((UnitTangent(q, t - 1e-7) - UnitTangent(q, t + 1e-7)).length(), 1e-5) << c.end;
    EXPECT_LT((UnitTangent(q, t) - along).length(), 0.1) << c.end;
  }
  KvCVCurve closed = MakeQ(1);
  CurveState kept = StateOf(closed);
  // A closed curve has no end to extend, and this has an error code of its own.
  EXPECT_EQ(closed.Extend(0.0, {9, 9, 0}), KvI::kClosedCurveExtension);
  EXPECT_EQ(StateOf(closed), kept);
  KvCVCurve refused = MakeQ();
  kept = StateOf(refused);
  kernel_test::fail_next("bs3_curve_connect");
  EXPECT_EQ(refused.Extend(0.0, {-1, -1, 0}), KvI::kFailure);
  EXPECT_EQ(StateOf(refused), kept);
}

TEST_F(CVCurveEdit, EditByPositionAndTangent) {
  KvCVCurve unit = MakeQ(), five = MakeQ();
  double a = 0, b = 0;
  unit.ParameterRange(a, b);
  const double t = a + 0.4 * (b - a);
  // The target lies off Q's plane z = 0, so the edit must not force the curve back to being flat.
  const PzGePoint3d target(1.8, 0.7, 0.3);
  ASSERT_EQ(unit.EditCurveByPositionAndTangent(t, target, PzGeVector3d(1, 1, 0).normalize()), KvI::kSuccess);
  // The same direction five times as long must give the same curve: only the direction of the
  // tangent counts, not its length.
  ASSERT_EQ(five.EditCurveByPositionAndTangent(t, target, PzGeVector3d(1, 1, 0).normalize() * 5.0), KvI::kSuccess);
  PzGePoint3d p;
  unit.Evaluate(t, p);
  EXPECT_NEAR(p.distanceTo(target), 0.0, 1e-9);
  EXPECT_LT((UnitTangent(unit, t) - PzGeVector3d(1, 1, 0).normalize()).length(), 1e-9);
  EXPECT_LT(LargestGap(unit, five), 1e-12);
  const CurveState kept = StateOf(unit);
  // Comparisons with NaN are false, so a test such as t < a || t > b would let it through; it
  // needs a check that also catches NaN.
  EXPECT_EQ(unit.EditCurveByPositionAndTangent(std::nan(""), target, PzGeVector3d(1, 0, 0)), KvI::kFailure);
  EXPECT_EQ(StateOf(unit), kept);
}

TEST_F(CVCurveEdit, InvalidCurveEditsDoNothing) {
  KvCVCurve none;
  int out = 5;
  int index = 5;
  // Both overloads of RedistributeControlPoints are called, 0.1 for the tolerance and 6 for the
  // count.
  const KvI::errCode results[] = {
      none.AddKnot(0.5), none.RemoveAKnot(0.5, 0, out), none.RemoveMultipleKnots(),
      none.SetControlVertex(0, KvControlVertex(0, 0, 0, 1)), none.InsertCV(0.5, index), none.RemoveControlPoint(0),
      none.RedistributeControlPoints(0.1), none.RedistributeControlPoints(6), none.ChangeDegree(2), none.MakeRational(),
      none.ChangeToPeriodic(), none.Extend(0.5, {1, 1, 1}),
      none.EditCurveByPositionAndTangent(0.5, {1, 1, 1}, {1, 0, 0})};
  for (KvI::errCode r : results) EXPECT_EQ(r, KvI::kFailure);
  EXPECT_EQ(none.SafeToRemoveControlPoint(out), 0);
  EXPECT_EQ(none.SafeToIncreaseDegree(out), 0);
  // InsertCV was given index above and must leave it alone when it fails.
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(none.IsValid());
  EXPECT_TRUE(kvtest::kernel_lock_free_for_another_thread());
}

}  // namespace
