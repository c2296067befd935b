/*
 * Checks KvCurve against a test kernel that counts calls, live entities and closed boards: empty
 * and invalid curves, flags, failed rebuilds, copies handed to the caller and the order of the
 * virtual table. Cases that need geometry install a small spline in a TestCurve, call the curve,
 * then compare its answers and, where kernel work matters, the counters. The counters are shared
 * state, so tests either rely on the fixture's reset or take a baseline first. A failure is armed
 * with fail_next after the curve is built, because building uses the same kernel call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "curve_fixtures.h"
#include "kernel/api_topology.h"
#include "kernel/curve.h"
#include "kernel/testing.h"
#include "kvblock.h"

namespace {

using kvtest::BezierSpline;
using kvtest::LineSpline;
using kvtest::Spline;
using kvtest::TestCurve;
using kvtest::VirtualSlot;

// Resets the test kernel before and after a test, so that absolute checks such as live_entities()
// being 0 do not depend on the tests that ran earlier.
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
  // The cast selects KvCurve's own assignment, since TestCurve's takes only another TestCurve. The
  // line had a body until this point.
  static_cast<KvCurve&>(line) = empty;
  for (KvCurve const* c : {static_cast<KvCurve const*>(&empty), static_cast<KvCurve const*>(&copy), static_cast<KvCurve const*>(&line)}) {
    EXPECT_EQ(c->IsValid(), 0);
    EXPECT_EQ(c->IsClosed(), 0);
    EXPECT_EQ(c->IsGeometricallyPeriodic(), 0);
  }
  // All three curves are still in scope, so a count of 0 shows that the assignment itself released
  // the line's entities, not a destructor.
  EXPECT_EQ(kernel_test::live_entities(), 0);
}

TEST_F(CurveBase, SelfAssignmentDoesNoKernelWork) {
  TestCurve line(LineSpline());
  // The baselines are taken after the line is built, which keeps the kernel work of its
  // construction out of the comparison.
  const long copies = kernel_test::calls("api_copy_body");
  const std::size_t boards = kernel_test::closed_boards().size();
  KvCurve& self = line;
  // The right side is the same object reached through a base reference; the downcast is valid
  // because self refers to a TestCurve.
  line = static_cast<TestCurve const&>(self);
  EXPECT_EQ(kernel_test::calls("api_copy_body"), copies);
  EXPECT_EQ(kernel_test::closed_boards().size(), boards);
  EXPECT_TRUE(line.IsValid());
}

TEST_F(CurveBase, FlagQueries) {
  TestCurve line(LineSpline());
  // Sets the fields directly and leaves the geometry alone: the line still runs from x = 0 to x =
  // 2, so the answers of 1 below come from the flag and not from the shape.
  line.SetFlags(1, 0);
  EXPECT_EQ(line.IsPeriodic(), 1) << "the closed flag answers";
  EXPECT_EQ(line.IsGeometricallyClosed(), 1);
  EXPECT_EQ(line.IsGeometricallyPeriodic(), 0) << "the periodic flag is 0: the kernel curve decides";
  line.SetFlags(0, 0);
  // With the flag off the end points decide, and they lie 2 apart.
  EXPECT_EQ(line.IsGeometricallyClosed(), 0);

  // Ends 0.5 resfit apart, no flag: not closed, geometrically closed.
  const double gap = 0.5 * resfit;
  // Clamped knots put the curve's ends on its outer control points, so they are exactly gap apart.
  // It leaves along +x but arrives heading towards -x and -y, which is why it counts as closed and
  // yet not periodic.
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
  // The line's range ended at 1 and the Bezier's ends at 2, so this shows that the new geometry
  // went in while the flags stayed.
  EXPECT_EQ(b, 2.0);
  EXPECT_EQ(bs3_curve_degree(mine), 3) << "still the caller's";
  bs3_curve_delete(mine);
}

TEST_F(CurveBase, FailedRebuildKeepsTheGeometry) {
  TestCurve curve(LineSpline());
  bs3_curve other = BezierSpline();
  // Must come after the TestCurve above, whose constructor also goes through SetFromBs3Curve and
  // would otherwise use up the failure.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_FALSE(curve.SetFromBs3Curve(other, false));
  // The caller owns its spline after a failed call just as after a successful one.
  bs3_curve_delete(other);
  ASSERT_TRUE(curve.IsValid());
  PzGePoint3d end;
  curve.LastPoint(end);
  // The line ends at x = 2 and the rejected Bezier at x = 3, so the end point tells which of them
  // the curve holds.
  EXPECT_NEAR(end.x, 2.0, 1e-12) << "still the line";
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_EQ(curve.Reverse(), KvI::kFailure);
  double a = 0, b = 0;
  curve.ParameterRange(a, b);
  // A completed reversal would have turned the range [0, 1] into [-1, 0].
  EXPECT_EQ(a, 0.0) << "not reversed";
}

TEST_F(CurveBase, KernelCopiesBelongToTheCaller) {
  BODY* body = nullptr;
  EDGE* edge = nullptr;
  bs3_curve copy = nullptr;
  {
    // The inner block destroys the curve before the copies are used, so a copy that shared
    // anything with it would show up below.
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
    // The caller releases the array with delete[] but not the coedges in it: the entity count
    // reaches 0 at the end with only the body and the edge deleted.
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
  // The outputs start at values other than 0, and the end id at kEnd, so that the defined failure
  // values can be told from untouched ones.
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
  // Weight 0 marks the vertex returned when there is none; a vertex of a non-rational curve reads
  // 1.
  EXPECT_EQ(none.AllControlVertex(0).Weight(), 0.0);
  EXPECT_EQ(none.SetUniformKnots(), KvI::kFailure);
  EXPECT_EQ(none.IsPlanar(v), 0);
  // Both pointers start non-null to show that a failed break overwrites them with null, so a
  // caller cannot mistake old values for new pieces.
  KvCurve* first = &none;
  KvCurve* second = &none;
  EXPECT_EQ(none.BreakAtParameter(0.0, first, second), KvI::kFailure);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(kernel_test::closed_boards().size(), boards) << "no block was opened";
  // GetIntCurve hands out the shared empty intcurve, the same for every
  // invalid curve; using it raises a kernel error into the caller's block.
  const TestCurve other;
  EXPECT_EQ(&none.GetIntCurve(), &other.GetIntCurve());
  EXPECT_EQ(none.GetIntCurve().cur(), nullptr);
  // The unary plus turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one braced list.
  for (auto use : {+[](intcurve const& c) { c.param_range(); },
                   +[](intcurve const& c) {
                     position p;
                     c.eval(0.5, p);
                   }}) {
    // The block catches the kernel error and hands it back as an outcome, which lets the test read
    // its number.
    const outcome o = KvKernelBlock(KvBlockForm::kQuery, [&] { use(none.GetIntCurve()); });
    EXPECT_EQ(o.error_number(), KERNEL_BAD_ARGUMENT);
  }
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
  // The list is in the expected table order, so adding, removing or moving a virtual function of
  // KvCurve shows up here. Overloaded operations need the cast, because the bare name does not say
  // which signature is meant.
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
  // The destructor fills entries 0 and 1, so list index i belongs at entry i + 2: IsA at 2, and
  // GetIntCurve, index 29, at 31.
  for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i) + 2) << i;
  // The trim point has the five-slot table of a value object.
  EXPECT_EQ(VirtualSlot(&KvCurveTrimPoint::Copy), 5);
#endif
}

// The output slots of the body-less curve cases, all preset to one value.
struct Outs {
  explicit Outs(double v) : a(v), b(v), c(v), p(v, v, v), d1(v, v, v), d2(v, v, v) {}
  // Flattens the outputs to twelve numbers, so the test can count how many of them a call wrote
  // without knowing which.
  std::vector<double> Values() const { return {a, b, c, p.x, p.y, p.z, d1.x, d1.y, d1.z, d2.x, d2.y, d2.z}; }
  double a, b, c;
  PzGePoint3d p;
  PzGeVector3d d1, d2;
};

TEST_F(CurveBase, InvalidCurveZeroesEveryOutValue) {
  const KvCurve none;
  const PzGePoint3d seven(7, 7, 7);
  const PzGeVector3d eight(8, 8, 8);
  // The result is an int so that one table can hold both kinds of call: those returning an error
  // code, where failure reads 1, and the planarity checks, which answer 0 for no. The output count
  // adds up single numbers: "Evaluate 2" writes a point and two vectors, 3 + 3 + 3 = 9.
  struct Case {
    const char* name;
    int result;
    int outputs;  // numbers it writes
    std::function<int(Outs&)> call;
  } cases[] = {
      {"ParameterRange", 1, 2, [&](Outs& o) { return none.ParameterRange(o.a, o.b); }},
      {"Evaluate 2", 1, 9, [&](Outs& o) { return none.Evaluate(0.5, o.p, o.d1, o.d2); }},
      {"Evaluate 1", 1, 6, [&](Outs& o) { return none.Evaluate(0.5, o.p, o.d1); }},
      {"Evaluate 0", 1, 3, [&](Outs& o) { return none.Evaluate(0.5, o.p); }},
      {"Evaluate xyz", 1, 3, [&](Outs& o) { return none.Evaluate(0.5, o.a, o.b, o.c); }},
      {"EvaluateCurvature", 1, 3, [&](Outs& o) { return none.EvaluateCurvature(0.5, o.d1); }},
      {"InVert guess", 1, 4, [&](Outs& o) { return none.InVert(seven, o.a, o.p, 0.5); }},
      {"InVert", 1, 4, [&](Outs& o) { return none.InVert(seven, o.a, o.p); }},
      {"RayHitTest", 1, 4, [&](Outs& o) { return none.RayHitTest(PzGeRay3d(seven, eight), o.a, o.p); }},
      {"ArcLength 2", 1, 1, [&](Outs& o) { return none.ArcLength(0.0, 1.0, o.a); }},
      {"ArcLength", 1, 1, [&](Outs& o) { return none.ArcLength(o.a); }},
      {"PointAlong", 1, 1, [&](Outs& o) { return none.PointAlong(1.0, o.a); }},
      {"FirstPoint", 1, 3, [&](Outs& o) { return none.FirstPoint(o.p); }},
      {"LastPoint", 1, 3, [&](Outs& o) { return none.LastPoint(o.p); }},
      {"MidPoint", 1, 3, [&](Outs& o) { return none.MidPoint(o.p); }},
      {"AllControlVertexParameter", 1, 1, [&](Outs& o) { return none.AllControlVertexParameter(0, o.a); }},
      {"ControlVertexParameter", 1, 1, [&](Outs& o) { return none.ControlVertexParameter(0, o.a); }},
      {"IsPlanar", 0, 3, [&](Outs& o) { return none.IsPlanar(o.d1); }},
      {"AreCoPlanar", 0, 3, [&](Outs& o) { return none.AreCoPlanar(&none, o.d1); }},
  };
  const std::size_t boards = kernel_test::closed_boards().size();
  for (const Case& c : cases) {
    // Run with two presets: an output is 0 after both, anything else keeps
    // its preset.
    Outs first(7.0), second(9.0);
    EXPECT_EQ(c.call(first), c.result) << c.name;
    EXPECT_EQ(c.call(second), c.result) << c.name;
    const std::vector<double> a = first.Values(), b = second.Values();
    int written = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      // A value is skipped only if both runs kept their own preset. A constant other than 0 can
      // match at most one of 7 and 9, so it reaches the checks below and fails.
      if (a[i] == 7.0 && b[i] == 9.0) continue;  // not an output of this call
      EXPECT_EQ(a[i], 0.0) << c.name << " " << i;
      EXPECT_EQ(b[i], 0.0) << c.name << " " << i;
      ++written;
    }
    // Catches an output that the call forgot to clear, which the loop alone would skip as not
    // being an output.
    EXPECT_EQ(written, c.outputs) << c.name;
  }
  // Pointers null, counts 0, tables emptied.
  int somewhere = 0;
  // These addresses are only non-null markers and no kernel objects, so the calls may overwrite
  // them but must not read through them.
  EDGE* edge = reinterpret_cast<EDGE*>(&somewhere);
  BODY* body = reinterpret_cast<BODY*>(&somewhere);
  bs3_curve copy = reinterpret_cast<bs3_curve>(&somewhere);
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
  // The tables get an entry before each call; an empty one would pass the count check even if the
  // call never cleared it.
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
    // Armed anew for each edit and after the curve is built, so the failure hits the edit's own
    // rebuild.
    kernel_test::fail_next("api_mk_ed_bs3_curve");
    EXPECT_EQ(edit(bezier), KvI::kFailure) << name;
    ASSERT_TRUE(bezier.IsValid()) << name;
    EXPECT_EQ(bezier.Knot(0), 0.0) << name;
    // Knot 7 is the last of eight. A rebuild that got through would show here: uniform knots end
    // at 1, chord-length knots at 3 and the new range at 5.
    EXPECT_EQ(bezier.Knot(7), 2.0) << name << ": the old knots";
    int degree = 0, rational = 1, n = 0, m = 0;
    Tab<KvControlVertex> cvs;
    Tab<double> knots;
    bezier.NurbsCurveData(degree, rational, n, cvs, m, knots);
    EXPECT_EQ(rational, 0) << name << ": not the rebuilt rational curve";
    // The armed failure applies to one call only, so the same edit on the same curve now goes
    // through, which also shows that the failed attempt left it usable.
    EXPECT_EQ(edit(bezier), KvI::kSuccess) << name << ": works once the kernel does";
  }
}

}  // namespace
