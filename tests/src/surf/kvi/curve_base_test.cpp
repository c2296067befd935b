#include <gtest/gtest.h>

#include <cmath>

#include "curve_fixtures.h"
#include "kernel/api_topology.h"
#include "kernel/testing.h"
#include "kvblock.h"

namespace {

using kvtest::BezierSpline;
using kvtest::LineSpline;
using kvtest::Spline;
using kvtest::TestCurve;

class CurveBase : public ::testing::Test {
 protected:
  void SetUp() override { kernel_test::reset(); }
  void TearDown() override { kernel_test::reset(); }
};

TEST_F(CurveBase, EmptyCurvesCopyAndAssignAsEmpty) {
  KvCurve empty;
  KvCurve copy(empty);
  TestCurve line(LineSpline());
  ASSERT_TRUE(line.IsValid());
  static_cast<KvCurve&>(line) = empty;
  for (KvCurve const* c : {static_cast<KvCurve const*>(&empty), static_cast<KvCurve const*>(&copy), static_cast<KvCurve const*>(&line)}) {
    EXPECT_EQ(c->IsValid(), 0);
    EXPECT_EQ(c->IsClosed(), 0);
    EXPECT_EQ(c->IsGeometricallyPeriodic(), 0);
  }
  EXPECT_EQ(kernel_test::live_entities(), 0);
}

TEST_F(CurveBase, SelfAssignmentDoesNoKernelWork) {
  TestCurve line(LineSpline());
  const long copies = kernel_test::calls("api_copy_body");
  const std::size_t boards = kernel_test::closed_boards().size();
  KvCurve& self = line;
  line = static_cast<TestCurve const&>(self);
  EXPECT_EQ(kernel_test::calls("api_copy_body"), copies);
  EXPECT_EQ(kernel_test::closed_boards().size(), boards);
  EXPECT_TRUE(line.IsValid());
}

TEST_F(CurveBase, FlagQueries) {
  TestCurve line(LineSpline());
  line.SetFlags(1, 0);
  EXPECT_EQ(line.IsPeriodic(), 1) << "the closed flag answers";
  EXPECT_EQ(line.IsGeometricallyClosed(), 1);
  EXPECT_EQ(line.IsGeometricallyPeriodic(), 0) << "the periodic flag is 0: the kernel curve decides";
  line.SetFlags(0, 0);
  EXPECT_EQ(line.IsGeometricallyClosed(), 0);

  // Ends 0.5 resfit apart, no flag: not closed, geometrically closed.
  const double gap = 0.5 * resfit;
  TestCurve loop(Spline(3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {gap, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(loop.IsClosed(), 0);
  EXPECT_EQ(loop.IsGeometricallyClosed(), 1);
  EXPECT_EQ(loop.IsGeometricallyPeriodic(), 0) << "the end tangents differ";
}

TEST_F(CurveBase, SetFromBs3CurveKeepsFlagsAndTheCallersCurve) {
  TestCurve curve(LineSpline());
  curve.SetFlags(1, 1);
  bs3_curve mine = BezierSpline();
  EXPECT_TRUE(curve.SetFromBs3Curve(mine, false));
  EXPECT_EQ(curve.IsClosed(), 1);
  EXPECT_EQ(curve.IsGeometricallyPeriodic(), 1);
  double a = 0, b = 0;
  curve.ParameterRange(a, b);
  EXPECT_EQ(b, 2.0);
  EXPECT_EQ(bs3_curve_degree(mine), 3) << "still the caller's";
  bs3_curve_delete(mine);
}

TEST_F(CurveBase, FailedRebuildKeepsTheGeometry) {
  TestCurve curve(LineSpline());
  bs3_curve other = BezierSpline();
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_FALSE(curve.SetFromBs3Curve(other, false));
  bs3_curve_delete(other);
  ASSERT_TRUE(curve.IsValid());
  PzGePoint3d end;
  curve.LastPoint(end);
  EXPECT_NEAR(end.x, 2.0, 1e-12) << "still the line";
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_EQ(curve.Reverse(), KvI::kFailure);
  double a = 0, b = 0;
  curve.ParameterRange(a, b);
  EXPECT_EQ(a, 0.0) << "not reversed";
}

TEST_F(CurveBase, KernelCopiesBelongToTheCaller) {
  BODY* body = nullptr;
  EDGE* edge = nullptr;
  bs3_curve copy = nullptr;
  {
    TestCurve line(LineSpline());
    EXPECT_EQ(line.CopyKernelBody(body), KvI::kSuccess);
    EXPECT_EQ(line.CopyKernelEdge(edge), KvI::kSuccess);
    EXPECT_EQ(line.GetCopyOfBs3Curve(copy), KvI::kSuccess);
    EXPECT_NE(copy, line.GetBs3Curve());
    Loft_Connected_Coedge_List section = line.GetLoftSection();
    EXPECT_EQ(section.n_list, 1);
    ASSERT_NE(section.coedge_list, nullptr);
    EXPECT_EQ(section.coedge_list[0]->wire(), section.coedge_list[0]->edge()->coedge()->wire());
    EXPECT_EQ(section.tangent_factor, 1.0);
    EXPECT_EQ(section.coedge_orientation, 1);
    delete[] section.coedge_list;
  }
  ASSERT_NE(body, nullptr);
  EDGE* copiedEdge = body->lump()->shell()->wire()->coedge()->edge();
  EXPECT_EQ(copiedEdge->param_range().end_pt(), 1.0) << "the body copy outlives the curve";
  EXPECT_EQ(bs3_curve_end(copy).x(), 2.0);
  api_del_entity(body);
  api_del_entity(edge);
  bs3_curve_delete(copy);
  EXPECT_EQ(kernel_test::live_entities(), 0);
}

TEST_F(CurveBase, InvalidCurveAnswersWithoutKernelWork) {
  KvCurve none;
  const std::size_t boards = kernel_test::closed_boards().size();
  double a = 5, b = 5, t = 7, len = 3;
  PzGePoint3d p;
  PzGeVector3d v;
  KvCurveEndId end;
  end.SetCurveEndType(KvCurveEndId::kEnd);
  EXPECT_EQ(none.ParameterRange(a, b), KvI::kFailure);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(none.ParameterIsInRange(0.0), 0);
  EXPECT_EQ(none.WhichEnd(0.0, end), KvI::kFailure);
  EXPECT_EQ(end.CurveEndType(), KvCurveEndId::kNoEnd);
  EXPECT_EQ(none.Evaluate(0.0, p, v), KvI::kFailure);
  EXPECT_EQ(none.ArcLength(len), KvI::kFailure);
  EXPECT_EQ(len, 0.0);
  EXPECT_EQ(none.InVert(p, t, p), KvI::kFailure);
  EXPECT_EQ(none.Reverse(), KvI::kFailure);
  EXPECT_EQ(none.TransformBy(PzGeMatrix3d()), KvI::kFailure);
  EXPECT_EQ(none.GetBs3Curve(), nullptr);
  EXPECT_EQ(none.Degree(), 0);
  EXPECT_EQ(none.NumberOfCV(), 0);
  EXPECT_EQ(none.Knot(0), 0.0);
  EXPECT_EQ(none.AllControlVertex(0).Weight(), 0.0);
  EXPECT_EQ(none.SetUniformKnots(), KvI::kFailure);
  EXPECT_EQ(none.IsPlanar(v), 0);
  KvCurve* first = &none;
  KvCurve* second = &none;
  EXPECT_EQ(none.BreakAtParameter(0.0, first, second), KvI::kFailure);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(kernel_test::closed_boards().size(), boards) << "no block was opened";
  // GetIntCurve has nothing to give: a kernel error, caught by the caller's block.
  const outcome o = KvKernelBlock(KvBlockForm::kQuery, [&] { none.GetIntCurve(); });
  EXPECT_FALSE(o.ok());
}

}  // namespace
