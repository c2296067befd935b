// Trimmed curves: trim tables and the kept interval, copies, the kept part
// as a new curve or into a target, the curve-on-surface test and the
// creation operations that take trimmed curves.
#include <gtest/gtest.h>

#include "curvekinds_fixtures.h"
#include "cvcurve_fixtures.h"
#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
#include "kernel/curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "kernel/spline.h"
#include "kernel/topology.h"
#include "kvcvsurf.h"
#include "surface_fixtures.h"

namespace {

using kvtest::Line;
using kvtest::Own;
using kvtest::PointAt;
using kvtest::RangeOf;

using TrimmedCurve = kvtest::KernelBalanced;

// A start trim at t cuts away the part below t, and an end trim at t the part above it.
KvCurveTrimPoint Start(double t) { return {t, KvCurveTrimPoint::kStartSide}; }
KvCurveTrimPoint End(double t) { return {t, KvCurveTrimPoint::kEndSide}; }

// A trimmed curve whose wire, made directly through the kernel layer, is
// the image of the parameter line (0, 0) - (1, 0) on a surface that maps
// (u, v) to (u, v, 0).
class CurveOnSurface : public KvTrimmedCurve {
 public:
  // The base class begins with an empty curve, and the wire is put in at the end of the
  // constructor. The surface passed in must map (u, v) to (u, v, 0), because the vertices are
  // placed straight from the parameter line's end points.
  explicit CurveOnSurface(surface const& xy) : KvTrimmedCurve(KvCVCurve()) {
    const position ends[] = {{0, 0, 0}, {1, 0, 0}};
    const double knots[] = {0, 0, 1, 1};
    const pcurve line(bs2_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, ends, nullptr, 0.0, 4, knots, 1e-10), 0.0, xy);
    // The fit runs through the parameter curve, so the resulting intcurve keeps its link to the
    // surface. IsCOS and GenerateTheKvSurface depend on that link.
    par_int_interp fit(line, 8, interval(), 1e-6, 0);
    EDGE* edge =
        new EDGE(new VERTEX(new APOINT(ends[0])), new VERTEX(new APOINT(ends[1])), new INTCURVE(intcurve(fit)));
    BODY* body = nullptr;
    api_make_ewire(1, &edge, body);
    // The constructor does not delete the body after handing it over; from here on the curve holds
    // it.
    SetWireBody(body);
  }
};

// The unit line along x, over [0, 1] (reparameterised).
KvCVCurve UnitLine() {
  KvCVCurve line = Line({0, 0, 0}, {1, 0, 0});
  // With the range set to [0, 1] the parameter equals the x coordinate, so the tests can read trim
  // values directly as positions.
  line.Reparameterize(0.0, 1.0);
  return line;
}

// Several start trims keep the largest value and several end trims the smallest, in whatever order
// they come: 0.7, 0.2, 0.5 gives 0.7. A rejected point leaves the interval alone. An end up to
// resabs beyond the curve is accepted and kept as given, not pulled back to 1. Start 0.6 with end
// 0.4 is also accepted and leaves an interval with lo above hi.
TEST_F(TrimmedCurve, TrimTablesGiveTheKeptInterval) {
  const KvCVCurve line = UnitLine();
  struct Case {
    const char* what;
    std::vector<KvCurveTrimPoint> points;
    std::vector<KvI::errCode> results;
    double lo, hi;
  } cases[] = {
      {"default point", {KvCurveTrimPoint()}, {KvI::kTrimParameterOutOfRange}, 0.0, 1.0},
      {"no direction", {KvCurveTrimPoint(0.5, KvCurveTrimPoint::kNoDirection)}, {KvI::kBadTrimDirection}, 0.0, 1.0},
      {"end beyond by half resabs", {End(1.0 + resabs / 2)}, {KvI::kSuccess}, 0.0, 1.0 + resabs / 2},
      {"end beyond by twice resabs", {End(1.0 + 2 * resabs)}, {KvI::kTrimParameterOutOfRange}, 0.0, 1.0},
      {"start trims out of order",
       {Start(0.7), Start(0.2), Start(0.5)},
       {KvI::kSuccess, KvI::kSuccess, KvI::kSuccess},
       0.7,
       1.0},
      {"end trims", {End(0.9), End(0.8)}, {KvI::kSuccess, KvI::kSuccess}, 0.0, 0.8},
      {"inverted", {Start(0.6), End(0.4)}, {KvI::kSuccess, KvI::kSuccess}, 0.6, 0.4},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh, untrimmed curve, so no trims carry over.
    KvTrimmedCurve trimmed(line);
    for (std::size_t i = 0; i < c.points.size(); ++i)
      EXPECT_EQ(trimmed.AddATrimPoint(c.points[i]), c.results[i]) << c.what << " " << i;
    const kvtest::Range r = RangeOf(trimmed);
    // The comparison is exact because trim values are stored unchanged, even the one at 1 + resabs
    // / 2.
    EXPECT_EQ(r.lo, c.lo) << c.what;
    EXPECT_EQ(r.hi, c.hi) << c.what;
    // Removing the trims must bring back the whole range, also when the points were rejected and
    // there was nothing to remove.
    EXPECT_EQ(trimmed.RemoveAllTrimPoints(), KvI::kSuccess);
    const kvtest::Range whole = RangeOf(trimmed);
    EXPECT_EQ(whole.lo, 0.0) << c.what;
    EXPECT_EQ(whole.hi, 1.0) << c.what;
  }
}

TEST_F(TrimmedCurve, CopiesKeepTrimsAndDropTheFlags) {
  KvCVCurve closed = kvtest::MakeQ(1);
  // The source has to be closed, or the two flag checks below would pass without showing anything.
  ASSERT_EQ(closed.IsClosed(), 1);
  KvTrimmedCurve first(closed);
  // The flag is dropped as soon as the curve is wrapped, before any trim point is added.
  EXPECT_EQ(first.IsClosed(), 0);
  EXPECT_EQ(kvtest::FlagReader::Periodic(first), 0);
  const kvtest::Range r = RangeOf(first);
  const double mid = (r.lo + r.hi) / 2;
  ASSERT_EQ(first.AddATrimPoint(Start(mid)), KvI::kSuccess);
  const KvTrimmedCurve second(first);
  // The cast picks the constructor that takes a general curve. It has to find out for itself that
  // the source is trimmed and take over its trim points.
  const KvTrimmedCurve fromCurve(static_cast<KvCurve const&>(first));
  for (KvTrimmedCurve const* c : {&second, &fromCurve}) EXPECT_EQ(RangeOf(*c).lo, mid);
  KvTrimmedCurve assigned(UnitLine());
  assigned = first;
  EXPECT_EQ(RangeOf(assigned).lo, mid);
  // Assigning a curve to itself must not clear its trims on the way.
  assigned = *&assigned;
  EXPECT_EQ(RangeOf(assigned).lo, mid);
  // Copy returns a new object that the caller owns. The cast after it shows that the copy is still
  // a trimmed curve and not its plain base.
  const std::unique_ptr<KvObject> copy(first.Copy());
  ASSERT_NE(KvTrimmedCurve::Cast(copy.get()), nullptr);
  EXPECT_EQ(RangeOf(*KvTrimmedCurve::Cast(copy.get())).lo, mid);
}

TEST_F(TrimmedCurve, KeptPartAsANewCurveOrIntoATarget) {
  // The kept part is [0.25, 0.75], so on the unit line the piece runs from x = 0.25 to x = 0.75.
  KvTrimmedCurve trimmed(UnitLine());
  trimmed.AddATrimPoint(Start(0.25));
  trimmed.AddATrimPoint(End(0.75));
  KvCurve* out = nullptr;
  ASSERT_EQ(trimmed.GetTheCurveSubSet(out), KvI::kSuccess);
  const auto piece = Own(out);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->Type(), KvI::kTypeCVCurve);
  // The piece's own range is asked for instead of assumed; what must agree are the end points in
  // space.
  const kvtest::Range r = RangeOf(*piece);
  kvtest::ExpectNear(PointAt(*piece, r.lo), {0.25, 0, 0}, 1e-9, "start");
  kvtest::ExpectNear(PointAt(*piece, r.hi), {0.75, 0, 0}, 1e-9, "end");

  // The target starts as a different curve, so equal states show that its old contents were fully
  // replaced.
  KvCVCurve target = kvtest::MakeQ();
  ASSERT_EQ(trimmed.GetTheCurveSubSet(target), KvI::kSuccess);
  EXPECT_EQ(kvtest::StateOf(target), kvtest::StateOf(*piece));

  // A cut the kernel cannot install: no curve, the target untouched.
  const kvtest::CurveState filled = kvtest::StateOf(target);
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  // A live pointer goes in so that the null afterwards proves something. The piece still owns its
  // curve, so clearing out loses nothing.
  out = piece.get();
  EXPECT_EQ(trimmed.GetTheCurveSubSet(out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  // The injected failure is used up by one call and has to be set again for the second form.
  kernel_test::fail_next("api_mk_ed_bs3_curve");
  EXPECT_EQ(trimmed.GetTheCurveSubSet(target), KvI::kFailure);
  EXPECT_EQ(kvtest::StateOf(target), filled);

  // Nothing kept: no curve, the target untouched.
  trimmed.AddATrimPoint(Start(0.8));
  const kvtest::CurveState before = kvtest::StateOf(target);
  out = piece.get();
  EXPECT_EQ(trimmed.GetTheCurveSubSet(out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(trimmed.GetTheCurveSubSet(target), KvI::kFailure);
  EXPECT_EQ(kvtest::StateOf(target), before);
}

TEST_F(TrimmedCurve, SpaceCurvesAreNotOnASurface) {
  KvTrimmedCurve trimmed(UnitLine());
  EXPECT_EQ(trimmed.IsCOS(), 0);
  static int marker;  // stands for a surface the output held before
  // The address is compared and never followed, so it does not have to be a real surface.
  KvSurface* const held = reinterpret_cast<KvSurface*>(&marker);
  KvSurface* untouched = held;
  // When the curve is not on a surface the output keeps its old value, whereas GetTheCurveSubSet
  // sets its output to null on failure.
  EXPECT_EQ(trimmed.GenerateTheKvSurface(untouched), KvI::kFailure);
  EXPECT_EQ(untouched, held);
  KvTrimmedCurve empty(KvCVCurve{});
  EXPECT_EQ(empty.IsCOS(), 0);

  // On a surface that is not a spline: a space curve all the same.
  const CurveOnSurface onPlane(plane(position(0, 0, 0), unit_vector(0, 0, 1)));
  ASSERT_TRUE(onPlane.IsValid());
  // The intcurve does carry a surface here, so the 0 from IsCOS comes from the kind of surface and
  // not from a missing one.
  ASSERT_NE(onPlane.GetIntCurve().surf1(0), nullptr);
  EXPECT_EQ(onPlane.IsCOS(), 0);
  KvCurve* out = nullptr;
  ASSERT_EQ(onPlane.GetTheCurveSubSet(out), KvI::kSuccess);
  EXPECT_EQ(Own(out)->Type(), KvI::kTypeCVCurve);
}

TEST_F(TrimmedCurve, CurvesOnASplineAreOnASurface) {
  // Points are stored with v running fastest, so the degree 1 patch over the unit square maps (u,
  // v) to (u, v, 0), as CurveOnSurface requires.
  const position net[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
  const double knots[] = {0, 0, 1, 1};
  const spline flat(bs3_surface_from_ctrlpts(1, FALSE, 0, 0, 2, 1, FALSE, 0, 0, 2, net, nullptr, 1e-10, 4, knots, 4,
                                             knots, 1e-10));
  const CurveOnSurface onSpline(flat);
  ASSERT_TRUE(onSpline.IsValid());
  EXPECT_EQ(onSpline.IsCOS(), 1);

  // The surface under the curve, with its four boundary edges tagged.
  KvSurface* out = nullptr;
  ASSERT_EQ(onSpline.GenerateTheKvSurface(out), KvI::kSuccess);
  const std::unique_ptr<KvSurface> made(out);
  KvCVSurface const* cv = KvCVSurface::Cast(made.get());
  ASSERT_NE(cv, nullptr);
  // A multiset also catches a tag given twice: each of the four boundary edges must carry a number
  // of its own.
  EXPECT_EQ(kvtest::TagsOf(*cv), (std::multiset<int>{1, 2, 3, 4}));
  PzGePoint3d p;
  EXPECT_EQ(made->Evaluate(0.25, 0.75, p), KvI::kSuccess);
  kvtest::ExpectNear(p, {0.25, 0.75, 0}, 1e-9, "surface point");

  // A sheet the kernel refuses: no surface.
  kernel_test::fail_next("api_make_spline");
  // The pointer still belongs to made. This failure happens after the curve has passed as lying on
  // a surface, and it clears the output, unlike the refusal of a space curve, which leaves it
  // alone.
  out = made.get();
  EXPECT_EQ(onSpline.GenerateTheKvSurface(out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
}

TEST_F(TrimmedCurve, OperationsSeeOnlyTheKeptPart) {
  // The crossing at x = 0.5 lies in the cut part of the trimmed line.
  KvTrimmedCurve trimmed(UnitLine());
  trimmed.AddATrimPoint(End(0.3));
  const KvCVCurve cross = Line({0.5, -1, 0}, {0.5, 1, 0});
  KvCurveTrimPoint out1, out2;
  // The untrimmed line would cross at x = 0.5, but the kept part ends at 0.3, so no intersection
  // may be reported.
  EXPECT_EQ(trimmed.CurveCurveIntersect(&cross, Start(0.1), Start(0.5), out1, out2), KvI::kNoIntersection);
  PzGePoint3d last;
  trimmed.LastPoint(last);
  kvtest::ExpectNear(last, {0.3, 0, 0}, 1e-9, "last point");
  // Evaluation still answers in the cut part, flagged as out of range.
  PzGePoint3d p;
  PzGeVector3d d1;
  EXPECT_EQ(trimmed.Evaluate(0.2, p, d1), KvI::kSuccess);
  // The error code comes with a filled point, so a caller that needs to stay in the kept part has
  // to check the code.
  EXPECT_EQ(trimmed.Evaluate(0.5, p, d1), KvI::kUVParameterOutOfRange);
  kvtest::ExpectNear(p, {0.5, 0, 0}, 1e-9, "point in the cut part");
}

TEST_F(TrimmedCurve, CreationOperations) {
  const KvCVCurve line = UnitLine();
  KvCurve* out = nullptr;
  EXPECT_EQ(KvI::CreateTrimmedCurve(nullptr, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  // A default-constructed curve has no geometry and is refused just as a null pointer is.
  const KvCVCurve invalid;
  EXPECT_EQ(KvI::CreateTrimmedCurve(&invalid, out), KvI::kFailure);
  ASSERT_EQ(KvI::CreateTrimmedCurve(&line, out), KvI::kSuccess);
  const auto trimmed = Own(out);
  EXPECT_EQ(trimmed->Type(), KvI::kTypeTrimmedCurve);

  // A plain curve: an independent copy of its own kind.
  ASSERT_EQ(KvI::CreateTrimmedUpCurve(&line, 0, out), KvI::kSuccess);
  const auto copy = Own(out);
  EXPECT_EQ(copy->Type(), KvI::kTypeCVCurve);
  // A new object with an equal state: the caller owns it apart from the source line.
  EXPECT_NE(copy.get(), &line);
  EXPECT_EQ(kvtest::StateOf(*copy), kvtest::StateOf(line));

  // A trimmed curve: its kept part; nothing kept: 1 and null.
  KvTrimmedCurve* t = KvTrimmedCurve::Cast(trimmed.get());
  t->AddATrimPoint(Start(0.5));
  ASSERT_EQ(KvI::CreateTrimmedUpCurve(t, 0, out), KvI::kSuccess);
  EXPECT_EQ(Own(out)->Type(), KvI::kTypeCVCurve);
  // Start and end now both lie at 0.5. An interval of no length counts as nothing kept, not as a
  // curve shrunk to a point.
  t->AddATrimPoint(End(0.5));
  EXPECT_EQ(KvI::CreateTrimmedUpCurve(t, 0, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(KvI::CreateTrimmedUpCurve(nullptr, 0, out), KvI::kFailure);
  EXPECT_EQ(KvI::CreateTrimmedUpCurve(&invalid, 0, out), KvI::kFailure);
  EXPECT_EQ(out, nullptr);

  // The control-vertex copy of a trimmed curve is its kept part.
  t->RemoveAllTrimPoints();
  t->AddATrimPoint(End(0.5));
  // The cast selects the constructor from a general curve pointer, which has to cut the curve to
  // [0, 0.5] instead of copying the whole line.
  const KvCVCurve kept(static_cast<KvCurve const*>(t));
  ASSERT_TRUE(kept.IsValid());
  kvtest::ExpectNear(PointAt(kept, RangeOf(kept).hi), {0.5, 0, 0}, 1e-9, "kept end");
  t->AddATrimPoint(Start(0.5));
  // A constructor has no error code to return, so an empty kept part shows as an invalid curve.
  EXPECT_FALSE(KvCVCurve(static_cast<KvCurve const*>(t)).IsValid());
}

}  // namespace
