#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include "curve_fixtures.h"
#include "kernel/api_topology.h"
#include "kernel/testing.h"
#include "kvblock.h"

namespace {

using kvtest::BezierSpline;
using kvtest::LineSpline;
using kvtest::Spline;
using kvtest::TestCurve;
using kvtest::VirtualSlot;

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

// The host calls curves through their virtual table: the operations must sit
// in this order after the destructor, which takes the first slot (two
// entries, complete and deleting, in this ABI).
TEST(CurveVirtualTable, OperationsSitInTheHostsSlotOrder) {
#if !defined(__GXX_ABI_VERSION)
  GTEST_SKIP() << "slot numbers are read in the Itanium ABI only";
#else
  using Code = KvI::errCode;
  using C = KvCurve;
  const std::ptrdiff_t slots[] = {
      VirtualSlot(&C::IsA),
      VirtualSlot(&C::IsKindOf),
      VirtualSlot(&C::Type),
      VirtualSlot(&C::Copy),
      VirtualSlot(static_cast<Code (C::*)(double&, double&) const>(&C::ParameterRange)),
      VirtualSlot(&C::ParameterIsInRange),
      VirtualSlot(&C::WhichEnd),
      VirtualSlot(static_cast<Code (C::*)(double, PzGePoint3d&, PzGeVector3d&, PzGeVector3d&) const>(&C::Evaluate)),
      VirtualSlot(static_cast<Code (C::*)(double, PzGePoint3d&, PzGeVector3d&) const>(&C::Evaluate)),
      VirtualSlot(static_cast<Code (C::*)(double, PzGePoint3d&) const>(&C::Evaluate)),
      VirtualSlot(static_cast<Code (C::*)(double, double&, double&, double&) const>(&C::Evaluate)),
      VirtualSlot(&C::EvaluateCurvature),
      VirtualSlot(&C::FindTangentPoints),
      VirtualSlot(static_cast<Code (C::*)(PzGePoint3d const&, double&, PzGePoint3d&, double) const>(&C::InVert)),
      VirtualSlot(static_cast<Code (C::*)(PzGePoint3d const&, double&, PzGePoint3d&) const>(&C::InVert)),
      VirtualSlot(&C::RayHitTest),
      VirtualSlot(static_cast<Code (C::*)(double, double, double&) const>(&C::ArcLength)),
      VirtualSlot(static_cast<Code (C::*)(double&) const>(&C::ArcLength)),
      VirtualSlot(&C::PointAlong),
      VirtualSlot(&C::FirstPoint),
      VirtualSlot(&C::LastPoint),
      VirtualSlot(&C::MidPoint),
      VirtualSlot(&C::TransformBy),
      VirtualSlot(&C::Reverse),
      VirtualSlot(&C::ChangeTheFirstPoint),
      VirtualSlot(&C::BreakAtParameter),
      VirtualSlot(&C::GetBs3Curve),
      VirtualSlot(&C::CopyKernelEdge),
      VirtualSlot(&C::CopyKernelBody),
      VirtualSlot(&C::GetIntCurve),
  };
  ASSERT_EQ(std::size(slots), 30u) << "30 operations after the destructor: 31 slots";
  for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i) + 2) << i;
  // The trim point has the five-slot table of a value object.
  EXPECT_EQ(VirtualSlot(&KvCurveTrimPoint::Copy), 5);
#endif
}

// Flattens points, vectors and doubles into one list of numbers.
template <class... Values>
std::vector<double> ValuesOf(Values const&... values) {
  std::vector<double> out;
  auto append = [&out](auto const& v) {
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>)
      out.push_back(v);
    else
      out.insert(out.end(), {v.x, v.y, v.z});
  };
  (append(values), ...);
  return out;
}

TEST_F(CurveBase, InvalidCurveZeroesEveryOutValue) {
  const KvCurve none;
  const PzGePoint3d seven(7, 7, 7);
  const PzGeVector3d eight(8, 8, 8);
  KvI::errCode code = KvI::kSuccess;
  // Each case presets its outputs to non-zero values and returns them.
  const std::pair<const char*, std::function<std::vector<double>()>> cases[] = {
      {"ParameterRange", [&] { double a = 9, b = 9; code = none.ParameterRange(a, b); return ValuesOf(a, b); }},
      {"Evaluate 2", [&] { PzGePoint3d p = seven; PzGeVector3d d1 = eight, d2 = eight;
                           code = none.Evaluate(0.5, p, d1, d2); return ValuesOf(p, d1, d2); }},
      {"Evaluate 1", [&] { PzGePoint3d p = seven; PzGeVector3d d1 = eight;
                           code = none.Evaluate(0.5, p, d1); return ValuesOf(p, d1); }},
      {"Evaluate 0", [&] { PzGePoint3d p = seven; code = none.Evaluate(0.5, p); return ValuesOf(p); }},
      {"Evaluate xyz", [&] { double x = 9, y = 9, z = 9; code = none.Evaluate(0.5, x, y, z); return ValuesOf(x, y, z); }},
      {"EvaluateCurvature", [&] { PzGeVector3d k = eight; code = none.EvaluateCurvature(0.5, k); return ValuesOf(k); }},
      {"InVert guess", [&] { double t = 9; PzGePoint3d f = seven;
                             code = none.InVert(seven, t, f, 0.5); return ValuesOf(t, f); }},
      {"InVert", [&] { double t = 9; PzGePoint3d f = seven; code = none.InVert(seven, t, f); return ValuesOf(t, f); }},
      {"RayHitTest", [&] { double t = 9; PzGePoint3d h = seven;
                           code = none.RayHitTest(PzGeRay3d(seven, eight), t, h); return ValuesOf(t, h); }},
      {"ArcLength 2", [&] { double l = 9; code = none.ArcLength(0.0, 1.0, l); return ValuesOf(l); }},
      {"ArcLength", [&] { double l = 9; code = none.ArcLength(l); return ValuesOf(l); }},
      {"PointAlong", [&] { double t = 9; code = none.PointAlong(1.0, t); return ValuesOf(t); }},
      {"FirstPoint", [&] { PzGePoint3d p = seven; code = none.FirstPoint(p); return ValuesOf(p); }},
      {"LastPoint", [&] { PzGePoint3d p = seven; code = none.LastPoint(p); return ValuesOf(p); }},
      {"MidPoint", [&] { PzGePoint3d p = seven; code = none.MidPoint(p); return ValuesOf(p); }},
      {"AllControlVertexParameter", [&] { double t = 9; code = none.AllControlVertexParameter(0, t); return ValuesOf(t); }},
      {"ControlVertexParameter", [&] { double t = 9; code = none.ControlVertexParameter(0, t); return ValuesOf(t); }},
      {"IsPlanar", [&] { PzGeVector3d n = eight; code = static_cast<KvI::errCode>(1 - none.IsPlanar(n)); return ValuesOf(n); }},
      {"AreCoPlanar", [&] { PzGeVector3d n = eight;
                            code = static_cast<KvI::errCode>(1 - none.AreCoPlanar(&none, n)); return ValuesOf(n); }},
  };
  const std::size_t boards = kernel_test::closed_boards().size();
  for (const auto& [name, call] : cases) {
    code = KvI::kSuccess;
    for (double v : call()) EXPECT_EQ(v, 0.0) << name;
    EXPECT_EQ(code, KvI::kFailure) << name;
  }
  // Pointers null, counts 0, tables emptied.
  EDGE* edge = reinterpret_cast<EDGE*>(&code);
  BODY* body = reinterpret_cast<BODY*>(&code);
  bs3_curve copy = reinterpret_cast<bs3_curve>(&code);
  EXPECT_EQ(none.CopyKernelEdge(edge), KvI::kFailure);
  EXPECT_EQ(none.CopyKernelBody(body), KvI::kFailure);
  EXPECT_EQ(none.GetCopyOfBs3Curve(copy), KvI::kFailure);
  EXPECT_EQ(edge, nullptr);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(copy, nullptr);
  const Loft_Connected_Coedge_List section = none.GetLoftSection();
  EXPECT_EQ(section.n_list, 0);
  EXPECT_EQ(section.coedge_list, nullptr);
  EXPECT_EQ(none.AllNumberOfCV() + none.NumOfKnots() + none.Order() + none.HighestKnotMultiplicity(), 0);
  EXPECT_EQ(none.PointNearestToStart(0.0), 0);
  EXPECT_TRUE(none.AveragePlaneNormal().isZeroLength());
  int degree = 9, rational = 9, n = 9, m = 9;
  Tab<KvControlVertex> cvs;
  Tab<double> knots;
  const double junk = 4.0;
  knots.append(1, &junk);
  none.NurbsCurveData(degree, rational, n, cvs, m, knots);
  EXPECT_EQ(degree + rational + n + m + knots.count(), 0);
  knots.append(1, &junk);
  EXPECT_EQ(none.UniqueKnots(knots), KvI::kFailure);
  EXPECT_EQ(knots.count(), 0);
  knots.append(1, &junk);
  EXPECT_EQ(none.TangentDiscontinuities(knots), KvI::kFailure);
  EXPECT_EQ(knots.count(), 0);
  PzArray<PzGePoint3d> tangentPoints;
  tangentPoints.append(seven);
  EXPECT_EQ(none.FindTangentPoints(seven, eight, tangentPoints), KvI::kFailure);
  EXPECT_EQ(tangentPoints.logical_length(), 0);
  EXPECT_EQ(kernel_test::closed_boards().size(), boards) << "no block was opened";
}

// A rebuild whose new body cannot be made leaves the curve as it was and
// says so.
TEST_F(CurveBase, FailedReparametrisationKeepsTheCurve) {
  const std::pair<const char*, std::function<KvI::errCode(KvCurve&)>> edits[] = {
      {"chord", [](KvCurve& c) { return c.SetChordLengthKnots(); }},
      {"uniform", [](KvCurve& c) { return c.SetUniformKnots(); }},
      {"centripetal", [](KvCurve& c) { return c.SetCentripetalKnots(); }},
      {"reparameterize", [](KvCurve& c) { return c.Reparameterize(-1.0, 5.0); }},
  };
  for (const auto& [name, edit] : edits) {
    TestCurve bezier(BezierSpline());
    kernel_test::fail_next("api_mk_ed_bs3_curve");
    EXPECT_EQ(edit(bezier), KvI::kFailure) << name;
    ASSERT_TRUE(bezier.IsValid()) << name;
    EXPECT_EQ(bezier.Knot(0), 0.0) << name;
    EXPECT_EQ(bezier.Knot(7), 2.0) << name << ": the old knots";
    int degree = 0, rational = 1, n = 0, m = 0;
    Tab<KvControlVertex> cvs;
    Tab<double> knots;
    bezier.NurbsCurveData(degree, rational, n, cvs, m, knots);
    EXPECT_EQ(rational, 0) << name << ": not the rebuilt rational curve";
    EXPECT_EQ(edit(bezier), KvI::kSuccess) << name << ": works once the kernel does";
  }
}

}  // namespace
