// KvCurve: life cycle, the wire-body walk and geometry replacement, the
// queries of parameters, evaluation, inversion and length, the edits, the
// control-vertex and knot queries, planarity, knot re-parametrisation and
// the intersection and ray picking services.
#include "kvcurve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

#include "convert/kvcurverayhitvj.h"
#include "kernel/api_topology.h"
#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "kernel/memory.h"
#include "kernel/ray.h"
#include "kvblock.h"
#include "kvutils.h"

namespace {

constexpr double kRegularizeGapFactor = 5.0;     // SetFromBs3Curve's gap, in resfit
constexpr double kDistinctKnotFactor = 500.0;    // distinct knots differ by this many knot tolerances
constexpr double kDiscontinuityShare = 1e-5;     // of the range: nearer discontinuities are one
constexpr double kShortSpanFactor = 100.0;       // a too-short span still advances by this many knot tolerances
constexpr double kCentripetalSettle = 1e-7;      // of the first length: the iteration has settled
constexpr int kCentripetalPasses = 30;           // passes after the first
constexpr int kMaxTangentPoints = 100;
constexpr double kFirstRayRadius = 0.04;         // of the largest box extent
constexpr int kRayPasses = 5;
constexpr double kIntersectTolerance = 1e-4;     // of the shorter curve's length

// Deletes a kernel entity (with what it owns) when it leaves scope.
PzGeVector3d Normalised(PzGeVector3d v) { return v.normalize(); }

// Written as the test for being inside, so that a t that is not a number is
// out of range.
bool InRange(double t, double start, double end, double tol) { return t + tol >= start && t - tol <= end; }

// The curve's own geometry on its edge; the caller holds the kernel lock.
intcurve const& EdgeCurve(EDGE* edge) { return static_cast<intcurve const&>(edge->geometry()->equation()); }

// Takes the lock for callers that hold none. CurveCurveIntersect reaches this through
// ParameterIsInRange while it already holds the lock, so nested locking must work on one thread,
// and the range test there sees the tolerance it has set.
double ReadResabs() {
  KvKernelLock lock;
  return resabs;
}

// The answer of a curve without a body: every out-value zero, result 1.
template <class... Out>
KvI::errCode NoCurve(Out&... out) {
  ((out = Out{}), ...);
  return KvI::kFailure;
}

}  // namespace

// ---- life cycle ---------------------------------------------------------------

KvCurve::KvCurve(const KvCurve& other) : KvObject(other), closed_(other.closed_), periodic_(other.periodic_) {
  // The destructor deletes the body, so it is copied here and not shared. Should the copy fail,
  // SetWireBody is not called and the new curve has the flags without the geometry.
  if (!other.wireBody_) return;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    BODY* copy = nullptr;
    if (api_copy_body(other.wireBody_, copy).ok()) SetWireBody(copy);
  });
}

KvCurve& KvCurve::operator=(const KvCurve& other) {
  // Without this test a self-assignment would delete the body below before copying from it.
  if (this == &other) return *this;
  if (wireBody_ || other.wireBody_) {
    KvKernelBlock(KvBlockForm::kModify, [&] {
      if (wireBody_) api_del_entity(wireBody_);
      // The pointers are cleared before the copy is tried, so a failed copy leaves an empty curve
      // and not one that points at the deleted body.
      SetWireBody(nullptr);
      BODY* copy = nullptr;
      if (other.wireBody_ && api_copy_body(other.wireBody_, copy).ok()) SetWireBody(copy);
    });
  }
  closed_ = other.closed_;
  periodic_ = other.periodic_;
  return *this;
}

KvCurve::~KvCurve() {
  if (!wireBody_) return;
  KvKernelBlock(KvBlockForm::kModify, [&] { api_del_entity(wireBody_); });
}

// ---- the wire-body walk ------------------------------------------------------------

COEDGE* KvCurve::WireCoedge() const { return wireBody_->lump()->shell()->wire()->coedge(); }

// Every query reaches the edge, and the walk down to it, one dependent load
// per level, cost as much as a whole kernel block: it is made once per body.
// The edge lives as long as its body; transforms move it in place.
void KvCurve::SetWireBody(BODY* body) {
  // Body and cached edge must change together, or WireEdge would answer an edge of the old body.
  // The old body is not deleted here: operator= and SetFromBs3Curve do that before they call. A
  // non-null body must already have its lump, shell, wire and coedge, since the walk tests no
  // level for null.
  wireBody_ = body;
  wireEdge_ = body ? WireCoedge()->edge() : nullptr;
}

EDGE* KvCurve::WireEdge() const {
  assert(wireEdge_ == WireCoedge()->edge());
  return wireEdge_;
}

bs3_curve_def* KvCurve::GetBs3Curve() const {
  if (!wireBody_) return nullptr;
  bs3_curve_def* bs = nullptr;
  // The pointer handed out is the curve's own spline, not a copy, and is good only until the body
  // is replaced or deleted. Code that splits, joins or re-parametrises a spline starts from
  // GetCopyOfBs3Curve instead.
  KvKernelBlock(KvBlockForm::kModify, [&] { bs = GetIntCurve().cur(-1.0, 0); });
  return bs;
}

intcurve const& KvCurve::GetIntCurve() const {
  // There is no intcurve without a body: the shared empty one stands in, and
  // its first use raises a kernel error into the caller's block.
  static const intcurve empty(bs3_curve{nullptr});
  if (!wireBody_) return empty;
  intcurve const* ic = nullptr;
  KvKernelBlock(KvBlockForm::kModify,
                [&] { ic = &EdgeCurve(WireEdge()); });
  return ic ? *ic : empty;
}

KvI::errCode KvCurve::CopyKernelEdge(EDGE*& out) const {
  out = nullptr;
  if (!wireBody_) return KvI::kFailure;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    if (api_edge(WireEdge(), out).ok()) result = KvI::kSuccess;
  });
  return result;
}

KvI::errCode KvCurve::CopyKernelBody(BODY*& out) const {
  out = nullptr;
  if (!wireBody_) return KvI::kFailure;
  const outcome copied = KvKernelSingleCall([&] { return api_copy_body(wireBody_, out); });
  return copied.ok() ? KvI::kSuccess : KvI::kFailure;
}

KvI::errCode KvCurve::GetCopyOfBs3Curve(bs3_curve_def*& out) const {
  out = nullptr;
  if (!wireBody_) return KvI::kFailure;
  KvKernelLock lock;
  out = bs3_curve_copy(GetBs3Curve(), 0);
  return out ? KvI::kSuccess : KvI::kFailure;
}

Loft_Connected_Coedge_List KvCurve::GetLoftSection() const {
  Loft_Connected_Coedge_List section{};
  section.tangent_factor = 1.0;
  section.coedge_orientation = 1;
  if (!wireBody_) return section;
  section.n_list = 1;
  // The array is allocated for the caller, but the coedge in it is still part of this curve's body
  // and goes when that body goes.
  section.coedge_list = new COEDGE*[1];
  section.coedge_list[0] = WireCoedge();
  return section;
}

bool KvCurve::SetFromBs3Curve(bs3_curve_def*& curve, bool regularize) {
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // The curve's own B-spline belongs to the body about to be replaced:
    // regularising may delete it, so a copy stands in for it.
    Bs3Guard ownCopy;
    if (curve && wireBody_ && curve == GetBs3Curve()) ownCopy.curve = bs3_curve_copy(curve, 0);
    // A reference, so that a spline replaced during regularising is seen by the owner of the
    // pointer: the guard of the copy, or the caller's own variable, which may therefore hold
    // something else after the call.
    bs3_curve_def*& source = ownCopy.curve ? ownCopy.curve : curve;
    if (regularize) RegularizeBs3Curve(source, kRegularizeGapFactor * resfit);
    EDGE* edge = nullptr;
    if (!api_mk_ed_bs3_curve(source, edge).ok()) return;
    BODY* body = nullptr;
    if (!api_make_ewire(1, &edge, body).ok()) {
      api_del_entity(edge);
      return;
    }
    // Only now is the old body given up: a failed rebuild keeps the curve.
    if (wireBody_) api_del_entity(wireBody_);
    // closed_ and periodic_ are not touched here. BreakAtParameter clears them itself after this
    // call, while ChangeTheFirstPoint relies on closed_ staying set.
    SetWireBody(body);
    installed = true;
  });
  return installed;
}

// ---- flags -------------------------------------------------------------------------

namespace {

// A geometric flag query: 1 at once when the curve's own flag is set,
// otherwise test(B-spline) in one query block; 0 for an invalid curve.
template <class Test>
int FlagOrKernelTest(KvCurve const& curve, int flag, Test&& test) {
  // The flag is looked at before validity, so a curve marked closed answers 1 even with no body.
  if (flag) return 1;
  if (!curve.IsValid()) return 0;
  int answer = 0;
  KvKernelBlock(KvBlockForm::kQuery, [&] { answer = test(curve.GetBs3Curve()) ? 1 : 0; });
  return answer;
}

}  // namespace

int KvCurve::IsGeometricallyClosed() const {
  return FlagOrKernelTest(*this, closed_, [](bs3_curve bs) {
    return bs3_curve_closed(bs) ||
           KvHostPoint(bs3_curve_start(bs)).isEqualTo(KvHostPoint(bs3_curve_end(bs)), KernelPointTolerance());
  });
}

int KvCurve::IsGeometricallyPeriodic() const {
  return FlagOrKernelTest(*this, periodic_, [](bs3_curve bs) {
    if (bs3_curve_periodic(bs)) return true;
    const interval range = bs3_curve_range(bs);
    position p0, p1;
    vector d0, d1;
    // Besides meeting end points, the tangent directions must agree. Both derivatives are
    // normalised before they are compared, so speed does not matter: (2,0,0) and (5,0,0) match,
    // while (2,0,0) and (0,2,0) do not.
    bs3_curve_eval(range.start_pt(), bs, p0, &d0);
    bs3_curve_eval(range.end_pt(), bs, p1, &d1);
    const PzGeTol& tol = PzGeContext::gTol;
    return KvHostPoint(p0).isEqualTo(KvHostPoint(p1), tol) &&
           Normalised(KvHostVector(d0)).isEqualTo(Normalised(KvHostVector(d1)), tol);
  });
}

// ---- parameters and evaluation -------------------------------------------------------

KvI::errCode KvCurve::ParameterRange(double& start, double& end) const {
  if (!wireBody_) return NoCurve(start, end);
  start = end = 0.0;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    const interval range = WireEdge()->param_range();
    start = range.start_pt();
    end = range.end_pt();
  });
  return KvI::kSuccess;
}

int KvCurve::ParameterIsInRange(double t) const {
  if (!wireBody_) return 0;
  double start = 0.0, end = 0.0;
  ParameterRange(start, end);
  // The ends are widened by resabs: if that were 0.001, a range of 0 to 10 would accept -0.0005
  // and 10.0005 but not 10.002.
  return InRange(t, start, end, ReadResabs()) ? 1 : 0;
}

int KvCurve::PointNearestToStart(double t) const {
  if (!wireBody_) return 0;
  double start = 0.0, end = 0.0;
  ParameterRange(start, end);
  // Nearness is measured in parameter, not in length, and a tie goes to the start: on 0 to 10 a t
  // of 5 gives 1 and 5.1 gives 0.
  return std::fabs(end - t) >= std::fabs(t - start) ? 1 : 0;
}

KvI::errCode KvCurve::WhichEnd(double t, KvCurveEndId& end) const {
  end.SetCurveEndType(KvCurveEndId::kNoEnd);
  if (!wireBody_) return KvI::kFailure;
  if (!ParameterIsInRange(t)) return KvI::kParameterOutOfRange;
  double a = 0.0, b = 0.0, toStart = 0.0, toEnd = 0.0;
  ParameterRange(a, b);
  // Lengths along the curve are compared here, so the answer can differ from PointNearestToStart
  // where the parameter runs unevenly. A tie goes to the end: pieces of 4 and 4 give kEnd, 3 and 5
  // give kStart.
  ArcLength(a, t, toStart);
  const KvI::errCode result = ArcLength(t, b, toEnd);
  end.SetCurveEndType(toStart >= toEnd ? KvCurveEndId::kEnd : KvCurveEndId::kStart);
  return result;
}

KvI::errCode KvCurve::EvaluateKernel(double t, PzGePoint3d& point, PzGeVector3d* first, PzGeVector3d* second) const {
  if (!wireBody_) {
    if (first) *first = PzGeVector3d();
    if (second) *second = PzGeVector3d();
    return NoCurve(point);
  }
  // The range test only flags the result: the kernel's answer is written
  // also for a parameter out of range. The range (this curve's own, which a
  // trimmed curve narrows) and resabs are read in the evaluation's block,
  // under the lock it holds.
  KvI::errCode result = KvI::kSuccess;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    double start = 0.0, end = 0.0;
    ParameterRange(start, end);
    if (!InRange(t, start, end, resabs)) result = KvI::kUVParameterOutOfRange;
    position p;
    vector d1, d2;
    EdgeCurve(WireEdge()).eval(t, p, first ? &d1 : nullptr, second ? &d2 : nullptr, FALSE, FALSE);
    point = KvHostPoint(p);
    if (first) *first = KvHostVector(d1);
    if (second) *second = KvHostVector(d2);
  });
  return result;
}

KvI::errCode KvCurve::Evaluate(double t, PzGePoint3d& point, PzGeVector3d& first, PzGeVector3d& second) const {
  return EvaluateKernel(t, point, &first, &second);
}

KvI::errCode KvCurve::Evaluate(double t, PzGePoint3d& point, PzGeVector3d& first) const {
  return EvaluateKernel(t, point, &first, nullptr);
}

KvI::errCode KvCurve::Evaluate(double t, PzGePoint3d& point) const { return EvaluateKernel(t, point, nullptr, nullptr); }

KvI::errCode KvCurve::Evaluate(double t, double& x, double& y, double& z) const {
  if (!wireBody_) return NoCurve(x, y, z);
  ParameterIsInRange(t);
  PzGePoint3d p;
  const KvI::errCode result = KvCurve::Evaluate(t, p);
  x = p.x;
  y = p.y;
  z = p.z;
  return result;
}

KvI::errCode KvCurve::EvaluateCurvature(double t, PzGeVector3d& curvature) const {
  if (!wireBody_) return NoCurve(curvature);
  // As in EvaluateKernel, a t outside the range shows in the code alone and the curvature is
  // computed all the same.
  const KvI::errCode result = ParameterIsInRange(t) ? KvI::kSuccess : KvI::kUVParameterOutOfRange;
  KvKernelBlock(KvBlockForm::kQuery,
                [&] { curvature = KvHostVector(GetIntCurve().eval_curvature(t, FALSE, FALSE)); });
  return result;
}

KvI::errCode KvCurve::FirstPoint(PzGePoint3d& point) const {
  if (!wireBody_) return NoCurve(point);
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  return Evaluate(a, point);
}

KvI::errCode KvCurve::LastPoint(PzGePoint3d& point) const {
  if (!wireBody_) return NoCurve(point);
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  return Evaluate(b, point);
}

KvI::errCode KvCurve::MidPoint(PzGePoint3d& point) const {
  if (!wireBody_) return NoCurve(point);
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  // This is the middle of the parameter range, which need not be the middle of the length.
  return Evaluate((a + b) * 0.5, point);
}

// ---- inversion, length, tangent points ------------------------------------------------

KvI::errCode KvCurve::FindTangentPoints(PzGePoint3d const& point, PzGeVector3d const& direction,
                                        PzArray<PzGePoint3d>& out) const {
  out.set_logical_length(0);
  if (!wireBody_) return KvI::kFailure;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    unit_vector dir;
    MakeUnitVector(dir, direction);
    position found[kMaxTangentPoints];
    int count = 0;
    // The kernel fills a fixed array and reports the number in count. An answer other than 1
    // leaves out empty, as it was cleared on entry.
    if (bs3_curve_line_tan_pt_crv(KvKernelPosition(point), GetBs3Curve(), dir, kMaxTangentPoints, count, found) != 1)
      return;
    for (int i = 0; i < count; ++i) out.append(KvHostPoint(found[i]));
    result = KvI::kSuccess;
  });
  return result;
}

namespace {

// The steps after the kernel's parameter of a point: the foot, and 36 when
// it does not lie perpendicularly under the point.
KvI::errCode FootAndPerpendicularTest(KvCurve const& curve, PzGePoint3d const& point, double t, PzGePoint3d& foot) {
  PzGeVector3d tangent;
  const KvI::errCode r = curve.Evaluate(t, foot, tangent);
  const PzGeVector3d unit = Normalised(tangent);
  // The tangent is normalised so that the dot product is a distance, comparable with resabs: a
  // foot at (10,0,0) with tangent (7,0,0) and a point at (12,3,0) gives 2, and the inversion
  // fails. t and foot keep their values even then. Callers must be in a kernel block, as resabs is
  // read directly.
  if (r == KvI::kSuccess && std::fabs((point - foot).dotProduct(unit)) > resabs) return KvI::kInversionFailed;
  return r;
}

}  // namespace

KvI::errCode KvCurve::InVert(PzGePoint3d const& point, double& t, PzGePoint3d& foot, double guess) const {
  if (!wireBody_) return NoCurve(t, foot);
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    t = GetIntCurve().param(KvKernelPosition(point), &guess);
    result = FootAndPerpendicularTest(*this, point, t, foot);
  });
  return result;
}

KvI::errCode KvCurve::InVert(PzGePoint3d const& point, double& t, PzGePoint3d& foot) const {
  if (!wireBody_) return NoCurve(t, foot);
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    t = GetIntCurve().param(KvKernelPosition(point));
    result = FootAndPerpendicularTest(*this, point, t, foot);
  });
  return result;
}

// The limits may come in either order and the length has no sign: from 7 to 2 is measured as from
// 2 to 7. CurveCurveIntersect depends on this, as a crossing may lie on either side of the
// parameter it is compared with.
KvI::errCode KvCurve::ArcLength(double t0, double t1, double& length) const {
  if (!wireBody_) return NoCurve(length);
  length = 0.0;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    // Ordered by hand, not by min and max, which would drop a NaN.
    length = t0 <= t1 ? GetIntCurve().length(t0, t1) : GetIntCurve().length(t1, t0);
    result = KvI::kSuccess;
  });
  return result;
}

KvI::errCode KvCurve::ArcLength(double& length) const {
  if (!wireBody_) return NoCurve(length);
  length = 0.0;
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    length = GetIntCurve().length(a, b);
    result = KvI::kSuccess;
  });
  return result;
}

KvI::errCode KvCurve::PointAlong(double length, double& t) const {
  if (!wireBody_) return NoCurve(t);
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    // The length is measured from the start of the edge's range, so a length of 0 stands for the
    // start point.
    t = GetIntCurve().length_param(a, length);
    result = KvI::kSuccess;
  });
  return result;
}

// ---- intersection and picking ---------------------------------------------------------------

KvI::errCode KvCurve::CurveCurveIntersect(KvCurve const* other, KvCurveTrimPoint const& near1,
                                          KvCurveTrimPoint const& near2, KvCurveTrimPoint& out1,
                                          KvCurveTrimPoint& out2) const {
  if (!wireBody_ || !other || !other->IsValid()) return KvI::kFailure;
  // No intersection is nearest to a parameter that is not a number.
  if (!std::isfinite(near1.Parameter()) || !std::isfinite(near2.Parameter())) return KvI::kFailure;
  // The tolerance is changed only inside the lock and put back on every
  // path, kernel errors and other exceptions included.
  KvKernelLock lock;
  // Declared after the lock and so destroyed before it: the old tolerance is back before another
  // thread can take the lock.
  struct ToleranceRestore {
    double saved = resabs;
    ~ToleranceRestore() { resabs = saved; }
  } restore;
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    double l1 = 0.0, l2 = 0.0;
    ArcLength(l1);
    other->ArcLength(l2);
    // The tolerance scales with the shorter curve: lengths of 10 and 50 give 0.001. It holds for
    // the rest of the block, so the range tests and lengths below use it too.
    resabs = std::min(l1, l2) * kIntersectTolerance;
    KvEntityGuard e1, e2;
    EDGE *edge1 = nullptr, *edge2 = nullptr;
    CopyKernelEdge(edge1);
    e1.entity = edge1;
    other->CopyKernelEdge(edge2);
    e2.entity = edge2;
    curve_curve_int* records = nullptr;
    api_intersect_curves(edge1, edge2, TRUE, records);
    struct RecordsGuard {
      curve_curve_int* head;
      ~RecordsGuard() {
        while (head) delete std::exchange(head, head->next);
      }
    } recordsGuard{records};
    result = KvI::kNoIntersection;
    if (!records) return;
    ArcLength(l1);
    other->ArcLength(l2);
    // A crossing is scored by the lengths on both curves between it and the near points, and the
    // smallest sum wins: sums of 8, 3 and 5 select the second record. The strict comparison keeps
    // the earlier of two equal records.
    double best = l1 + l2;
    double t1 = out1.Parameter(), t2 = out2.Parameter();
    bool taken = false;
    for (curve_curve_int* r = records; r; r = r->next) {
      if (!ParameterIsInRange(r->param1) || !other->ParameterIsInRange(r->param2)) break;
      double s1 = 0.0, s2 = 0.0;
      ArcLength(r->param1, near1.Parameter(), s1);
      other->ArcLength(r->param2, near2.Parameter(), s2);
      if (s1 + s2 < best) {
        best = s1 + s2;
        t1 = r->param1;
        t2 = r->param2;
        taken = true;
      }
    }
    if (!taken) return;  // no record within the ranges: the outputs stay
    // A direction given in the near point is passed on as it is. Without one the parameters
    // decide: near 4 and t 6 give kEndSide, near 4 and t 1 give kStartSide.
    auto side = [](KvCurveTrimPoint const& near, double t) {
      if (near.Direction() != KvCurveTrimPoint::kNoDirection) return near.Direction();
      return t >= near.Parameter() ? KvCurveTrimPoint::kEndSide : KvCurveTrimPoint::kStartSide;
    };
    out1 = KvCurveTrimPoint(t1, side(near1, t1));
    out2 = KvCurveTrimPoint(t2, side(near2, t2));
    result = KvI::kSuccess;
  });
  return result;
}

namespace {

// The first hit of the list on one of the given entities; null for none.
hit const* FirstHitOn(hit const* hits, ENTITY const* a, ENTITY const* b = nullptr) {
  for (hit const* h = hits; h; h = h->next())
    if (h->entity_hit() == a || (b && h->entity_hit() == b)) return h;
  return nullptr;
}

// The hit that FirstHitOn returns lies in this list, so it must be used before the guard goes out
// of scope at the end of a pass.
struct HitListGuard {
  hit* list;
  ~HitListGuard() { delete_hit_list(list); }
};

}  // namespace

KvI::errCode KvCurve::RayHitTest(PzGeRay3d const& pick, double& t, PzGePoint3d& hitPoint) const {
  if (!wireBody_) return NoCurve(t, hitPoint);
  if (!IsUsablePickRay(pick)) return KvI::kFailure;
  KvI::errCode result = KvI::kNoHit;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    const PzGePoint3d origin = pick.pointOnLine();
    const PzGeVector3d along = Normalised(pick.direction());
    unit_vector dir;
    MakeUnitVector(dir, along);
    KvEntityGuard edgeGuard;
    EDGE* edge = nullptr;
    if (CopyKernelEdge(edge) != KvI::kSuccess) return;
    edgeGuard.entity = edge;
    ENTITY_LIST list;
    list.add(edge);
    position lo, hi;
    api_get_entity_box(list, nullptr, lo, hi);
    const vector extent = hi - lo;
    // The largest side of the edge's box sets the scale of the pick radius: a curve of size 100 is
    // first tried with a radius of 4.
    const double g = std::max({extent.x(), extent.y(), extent.z()});
    ray pickRay(KvKernelPosition(origin), dir, g * kFirstRayRadius, 0);
    auto invertAt = [&](hit const* h) {
      // The hit's distance along the ray gives a point in space, and InVert drops it onto the
      // curve. This needs along at unit length, in the same direction the kernel ray was given.
      InVert(origin + along * h->ray_param(), t, hitPoint);
      result = KvI::kSuccess;
    };
    for (int pass = 0; pass < kRayPasses; ++pass) {
      HitListGuard hits{raytest_edge(pickRay, edge)};
      if (hit const* h = FirstHitOn(hits.list, edge)) {
        invertAt(h);
        return;
      }
      // Hits that miss the edge itself narrow the ray, and an empty list widens it. After passes 0
      // to 3 the narrower radii are g/50, g/75, g/100 and g/125, the wider ones g/20, g/15, g/10
      // and g/5. On pass 4 the last divisor would be 0, hence the separate case.
      if (hits.list)
        pickRay.radius = g / ((pass + 2) * 25.0);
      else
        pickRay.radius = pass == kRayPasses - 1 ? g : g / (20.0 - 5.0 * pass);
    }
    pickRay.radius = g * kFirstRayRadius;
    HitListGuard hits{raytest_edge(pickRay, edge)};
    // This last try, at the first radius again, looks for a hit on one of the end vertices; the
    // passes above accept hits on the edge alone.
    if (hit const* h = FirstHitOn(hits.list, edge->start(), edge->end())) invertAt(h);
  });
  // kNoHit is also what remains when the edge could not be copied, so the second method gets its
  // turn then too.
  if (result == KvI::kNoHit) result = CurveRayHitTestVj(*this, pick, t, hitPoint);
  return result;
}

// ---- edits -----------------------------------------------------------------------------------

namespace {

// A host matrix the curve can be transformed by: every entry finite, and
// neither the scaling corner nor the whole linear block zero (either would
// shrink the curve to one point, which is no curve).
bool IsUsableTransform(PzGeMatrix3d const& m) {
  bool linearBlockZero = true;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      if (!std::isfinite(m(row, col))) return false;
      if (row < 3 && col < 3 && m(row, col) != 0.0) linearBlockZero = false;
    }
  return !linearBlockZero && m(3, 3) != 0.0;
}

}  // namespace

KvI::errCode KvCurve::TransformBy(PzGeMatrix3d const& matrix) {
  if (!wireBody_ || !IsUsableTransform(matrix)) return KvI::kFailure;
  transf t;
  const int converted = MatrixToTransf(matrix, t);
  const outcome applied = KvKernelSingleCall([&] { return api_apply_transf(wireBody_->lump(), t); });
  // Once the kernel has applied the transform, the code of the matrix conversion is passed on, so
  // a result other than kSuccess can come with a curve that has moved.
  return applied.ok() ? static_cast<KvI::errCode>(converted) : KvI::kFailure;
}

KvI::errCode KvCurve::Reverse() {
  return RebuildRational(
      [](KvBs3Data& data, double) {
        // Knot i becomes -knot (m - 1 - i); points and weights run backwards.
        std::reverse(data.knots, data.knots + data.numKnots);
        // Negating turns the reversed, falling knots into rising ones: 0 0 0 1 3 3 3 becomes 3 3 3
        // 1 0 0 0 and then -3 -3 -3 -1 0 0 0. The range 0 to 3 is thus -3 to 0 afterwards, and a
        // parameter t kept from before must be read as -t.
        for (int i = 0; i < data.numKnots; ++i) data.knots[i] = -data.knots[i];
        std::reverse(data.points, data.points + data.numPoints);
        // RebuildRational calls EnsureWeights before the edit, so there are weights to reverse for
        // a non-rational curve as well.
        std::reverse(data.weights, data.weights + data.numPoints);
        return KvI::kSuccess;
      },
      true, true);
}

KvI::errCode KvCurve::ChangeTheFirstPoint(double t) {
  if (!wireBody_) return KvI::kFailure;
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  // An open curve can start only at one of its ends, so it is reversed when t is nearer the end:
  // on 0 to 10 a t of 7 reverses it, while 5 or 3 leaves it. Reversal also negates the range.
  if (!closed_) return std::fabs(b - t) < std::fabs(t - a) ? Reverse() : KvI::kSuccess;
  if (t <= a || t >= b) return KvI::kSuccess;
  // The curve is broken at t and the piece after t joined in front of the
  // piece before it: the joined curve starts and ends at t.
  KvCurve* before = nullptr;
  KvCurve* after = nullptr;
  const KvI::errCode broken = KvI::CreateCurvesFromBreak(this, t, before, after);
  // The owners are made before the code is looked at, so a piece left by a failed break is deleted
  // too.
  const std::unique_ptr<KvCurve> beforeOwner(before), afterOwner(after);
  if (broken != KvI::kSuccess) return broken;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard head, tail;
    after->GetCopyOfBs3Curve(head.curve);
    before->GetCopyOfBs3Curve(tail.curve);
    Bs3Guard joined{bs3_curve_join(head.curve, tail.curve)};
    if (!joined.curve) return;
    head.curve = tail.curve = nullptr;  // consumed by the join
    bs3_curve_set_closed(joined.curve);
    bs3_curve_set_periodic(joined.curve);
    installed = SetFromBs3Curve(joined.curve, false);
  });
  if (!installed) return KvI::kFailure;
  // The joined spline need not have the old range, so a to b is put back: a curve over 0 to 10
  // restarted at 4 runs over 0 to 10 again, with the point once at 4 now at 0.
  return Reparameterize(a, b);
}

KvI::errCode KvCurve::BreakAtParameter(double t, KvCurve*& first, KvCurve*& second) const {
  first = second = nullptr;
  if (!wireBody_) return KvI::kFailure;
  if (!ParameterIsInRange(t)) return KvI::kParameterOutOfRange;
  // A piece becomes a copy of this curve (so of its own kind), open, with
  // the piece installed, and then a control-vertex curve; out stays null
  // when the piece could not be installed.
  auto asCVCurve = [this](bs3_curve_def*& piece, KvCurve*& out) {
    const std::unique_ptr<KvCurve> kind(KvCurve::Cast(Copy()));
    if (!kind || !kind->SetFromBs3Curve(piece, true)) return KvI::kFailure;
    // The flags were copied from the whole curve, and a piece of a closed curve is open.
    kind->closed_ = kind->periodic_ = 0;
    return KvI::CreateCVCurveFromCurve(kind.get(), out);
  };
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard after;
    GetCopyOfBs3Curve(after.curve);
    // The split returns the part before t and leaves the part after it in after.curve, so the two
    // guards own one piece each. Where one of them is null, its output stays null.
    Bs3Guard before{bs3_curve_split(after.curve, t)};
    result = KvI::kSuccess;
    if (before.curve) result = asCVCurve(before.curve, first);
    if (after.curve) result = asCVCurve(after.curve, second);
  });
  return result;
}

// ---- control vertices and knots --------------------------------------------------------------

int KvCurve::Degree() const {
  if (!wireBody_) return 0;
  int degree = 0;
  KvKernelBlock(KvBlockForm::kQuery, [&] { degree = bs3_curve_degree(GetBs3Curve()); });
  return degree;
}

int KvCurve::AllNumberOfCV() const {
  if (!wireBody_) return 0;
  int count = 0;
  KvKernelBlock(KvBlockForm::kQuery, [&] { count = bs3_curve_num_ctlpts(GetBs3Curve()); });
  return count;
}

int KvCurve::NumberOfCV() const {
  if (!wireBody_) return 0;
  // Hidden points are taken off at both ends: 10 points with an offset of 3 leave 4, and
  // ControlVertex(0) is then AllControlVertex(3). The floor of 0 covers an offset too large for
  // the curve.
  return std::max(AllNumberOfCV() - 2 * HiddenOffset(), 0);
}

KvControlVertex KvCurve::AllControlVertex(int i) const {
  KvControlVertex cv;
  if (!wireBody_) return cv;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    KvBs3Data data(GetBs3Curve());
    if (i < 0 || i >= data.numPoints) return;
    const position& p = data.points[i];
    cv = KvControlVertex(p.x(), p.y(), p.z(), data.weights ? data.weights[i] : 1.0);
  });
  return cv;
}

KvControlVertex KvCurve::ControlVertex(int i) const {
  if (!wireBody_ || i < 0 || i >= NumberOfCV()) return KvControlVertex();
  return AllControlVertex(i + HiddenOffset());
}

KvI::errCode KvCurve::AllControlVertexParameter(int i, double& t) const {
  if (!wireBody_) return NoCurve(t);
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    KvBs3Data data(GetBs3Curve());
    const int d = data.degree;
    // The bound on i + d keeps the knot loop inside the array, and a degree of 0 would divide by
    // zero. On refusal t keeps the caller's value, unlike the case of no body, which sets it to 0.
    if (i < 0 || i >= data.numPoints || i + d >= data.numKnots || d < 1) return;
    double sum = 0.0;
    // The parameter of a vertex is the mean of the d knots after knot i: for degree 3 and knots 0
    // 0 0 0 1 2 2 2 2, vertex 1 has (0 + 0 + 1) / 3 = 1/3 and vertex 0 has 0.
    for (int k = i + 1; k <= i + d; ++k) sum += data.knots[k];
    t = sum / d;
    result = KvI::kSuccess;
  });
  return result;
}

KvI::errCode KvCurve::ControlVertexParameter(int i, double& t) const {
  if (!wireBody_) return NoCurve(t);
  // The index is checked against the visible count before the offset is added; otherwise an index
  // just past the end could reach a hidden point.
  if (i < 0 || i >= NumberOfCV()) return KvI::kFailure;
  return AllControlVertexParameter(i + HiddenOffset(), t);
}

int KvCurve::NumOfKnots() const {
  if (!wireBody_) return 0;
  int count = 0;
  KvKernelBlock(KvBlockForm::kQuery, [&] { count = KvBs3Data(GetBs3Curve()).numKnots; });
  return count;
}

double KvCurve::Knot(int i) const {
  if (!wireBody_) return 0.0;
  double knot = 0.0;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    KvBs3Data data(GetBs3Curve());
    if (i >= 0 && i < data.numKnots) knot = data.knots[i];
  });
  return knot;
}

int KvCurve::HighestKnotMultiplicity() const {
  if (!wireBody_) return 0;
  // Knots equal to the first or last are left out, since the ends of a clamped curve repeat
  // anyway: 0 0 0 0 1 1 2 2 2 2 gives 2. Without interior knots the answer is 1.
  int highest = 1;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    bs3_curve bs = GetBs3Curve();
    KvBs3Data data(bs);
    const double* k = data.knots;
    const int m = data.numKnots;
    for (int i = 1; i < m; ++i)
      if (k[i] != k[0] && k[i] != k[m - 1]) highest = std::max(highest, bs3_curve_knot_mult(bs, k[i], resabs));
  });
  return highest;
}

void KvCurve::NurbsCurveData(int& degree, int& rational, int& numCVs, Tab<KvControlVertex>& cvs, int& numKnots,
                             Tab<double>& knots) const {
  degree = rational = numCVs = numKnots = 0;
  {
    KvKernelLock lock;
    cvs.clear_keep_storage();
    knots.clear_keep_storage();
  }
  if (!wireBody_) return;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    KvBs3Data data(GetBs3Curve());
    degree = data.degree;
    rational = data.rational ? 1 : 0;
    numCVs = data.numPoints;
    numKnots = data.numKnots;
    cvs.reserve(numCVs);
    for (int i = 0; i < numCVs; ++i) {
      const position& p = data.points[i];
      const KvControlVertex cv(p.x(), p.y(), p.z(), data.weights ? data.weights[i] : 1.0);
      cvs.append(1, &cv);
    }
    knots.reserve(numKnots);
    knots.append(numKnots, data.knots);
  });
}

KvI::errCode KvCurve::UniqueKnots(Tab<double>& out) const {
  out.clear_keep_storage();
  if (!wireBody_) return KvI::kFailure;
  const double knotTol = bs3_curve_knottol();
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    KvBs3Data data(GetBs3Curve());
    const double* k = data.knots;
    const int m = data.numKnots;
    // The spacing is relative to the knot range: a knot tolerance of 1e-9 and knots from 0 to 10
    // would give 5e-6. A knot is compared with the last one kept, not with its neighbour, so 0,
    // 3e-6 and 6e-6 keep 0 and 6e-6.
    const double spacing = kDistinctKnotFactor * knotTol * (k[m - 1] - k[0]);
    out.append(1, &k[0]);
    for (int i = 1; i < m; ++i)
      if (k[i] - out[out.count() - 1] > spacing) out.append(1, &k[i]);
  });
  return KvI::kSuccess;
}

KvI::errCode KvCurve::TrimmedUniqueKnots(Tab<double>& out) const {
  if (!wireBody_) return KvI::kFailure;
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  if (a > b) return KvI::kSuccess;
  Tab<double> unique;
  const KvI::errCode result = UniqueKnots(unique);
  if (unique.count() == 0) return result;
  out.append(unique.count(), unique.data());
  // Going backwards keeps the indices still to be visited valid when remove closes the gap.
  for (int i = out.count() - 1; i >= 0; --i)
    if (out[i] < a || out[i] > b) out.remove(i, 1);
  // The range lies inside one span: knots 0 and 10 with a range of 3 to 4 keep nothing, so the
  // ends themselves are the answer.
  if (out.count() == 0) {
    out.append(1, &a);
    out.append(1, &b);
    out.sort(CompareDoubles);
    return result;
  }
  // The tolerance comes from the untrimmed knots, as in UniqueKnots. A range end is added unless a
  // kept knot is already that close: knots 0, 1, 2, 3 and a range of 0.5 to 2 keep 1 and 2, gain
  // 0.5, and are sorted to 0.5, 1, 2.
  const double tol = kDistinctKnotFactor * bs3_curve_knottol() * (unique[unique.count() - 1] - unique[0]);
  const double first = out[0], last = out[out.count() - 1];
  bool added = false;
  if (std::fabs(first - a) > tol) {
    out.append(1, &a);
    added = true;
  }
  if (std::fabs(b - last) > tol) {
    out.append(1, &b);
    added = true;
  }
  if (added) out.sort(CompareDoubles);
  return result;
}

KvI::errCode KvCurve::TangentDiscontinuities(Tab<double>& out) const {
  out.clear_keep_storage();
  if (!wireBody_) return KvI::kFailure;
  double a = 0.0, b = 0.0;
  ParameterRange(a, b);
  const double minGap = (b - a) * kDiscontinuityShare;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    bs3_irregularity* list = nullptr;
    int count = 0;
    bs3_curve_check_smoothness(GetBs3Curve(), list, count, 1);
    struct ListGuard {
      void* p;
      ~ListGuard() { acis_discard(p); }
    } guard{list};
    for (int i = 0; i < count; ++i) {
      const double t = list[i].par;
      // Distances run from the last value kept. Over a range of 0 to 100 the gap is 0.001, so 5,
      // 5.0005 and 5.0012 give 5 and 5.0012.
      if (out.count() > 0 && t - out[out.count() - 1] <= minGap) continue;
      out.append(1, &t);
    }
  });
  return KvI::kSuccess;
}

// ---- planarity -------------------------------------------------------------------------------------

PzGeVector3d KvCurve::AveragePlaneNormal() const {
  if (!wireBody_) return PzGeVector3d();
  vector sum;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    KvBs3Data data(GetBs3Curve());
    const position* p = data.points;
    const int n = data.numPoints;
    FlattenNearPlanarPoints(n, data.points);
    if (n < 2) return;
    vector e = p[1] - p[0];
    for (int i = 0; i + 2 < n; ++i) {
      const vector f = p[i + 2] - p[i + 1];
      // A repeated control point gives no direction, so the edge e is kept and paired with the
      // next one that has a length.
      if (is_zero(f)) continue;
      // This is a cross product, and the % below a dot product. A bend the other way gives an
      // opposing vector, which is subtracted, so an S-shaped curve with (0,0,1) and then (0,0,-1)
      // sums to (0,0,2) and does not cancel.
      const vector c = e * f;
      e = f;
      sum = (c % sum) >= 0.0 ? sum + c : sum - c;
    }
  });
  return Normalised(KvHostVector(sum));
}

int KvCurve::IsPlanar(PzGeVector3d& normal) const {
  if (!wireBody_) {
    NoCurve(normal);
    return 0;
  }
  normal = AveragePlaneNormal();
  // Control points on one line leave the summed cross products at zero. Such a curve lies in many
  // planes and fixes no normal, so it answers 0.
  if (normal.isZeroLength()) return 0;
  int degree = 0, rational = 0, numCVs = 0, numKnots = 0;
  Tab<KvControlVertex> cvs;
  Tab<double> knots;
  NurbsCurveData(degree, rational, numCVs, cvs, numKnots, knots);
  const PzGeTol tol = KernelPointTolerance();
  for (int i = 1; i < cvs.count(); ++i) {
    const PzGeVector3d v = cvs[i].Point() - cvs[0].Point();
    // Offsets from the first control point must be perpendicular to the normal. A point that
    // coincides with the first, such as the last one of a closed curve, has no direction to test
    // and is passed over.
    if (!v.isZeroLength(tol) && !v.isPerpendicularTo(normal, tol)) return 0;
  }
  return 1;
}

int KvCurve::AreCoPlanar(KvCurve const* other, PzGeVector3d& normal) const {
  if (!wireBody_ || !other || !other->IsValid()) {
    NoCurve(normal);
    return 0;
  }
  int coplanar = 0;
  KvKernelBlock(KvBlockForm::kQuery, [&] {
    vector n1, n2;
    const int s1 = bs3_curve_planar(GetBs3Curve(), n1, resabs);
    const int s2 = bs3_curve_planar(other->GetBs3Curve(), n2, resabs);
    double a1 = 0.0, b1 = 0.0, a2 = 0.0, b2 = 0.0;
    ParameterRange(a1, b1);
    other->ParameterRange(a2, b2);
    PzGePoint3d p1, p2;
    // The codes decide where the normal comes from. With -1 for both curves the start tangents
    // stand in: along x and y they give a normal along z. Otherwise a curve with code 1 supplies
    // it, this curve before the other.
    if (s1 == -1 && s2 == -1) {
      PzGeVector3d t1, t2;
      Evaluate(a1, p1, t1);
      other->Evaluate(a2, p2, t2);
      normal = t1.crossProduct(t2);
    } else if (s1 == -1 && s2 == 1) {
      Evaluate(a1, p1);
      other->Evaluate(a2, p2);
      normal = KvHostVector(n2);
    } else if (s1 == 1 && (s2 == 1 || s2 == -1)) {
      Evaluate(a1, p1);
      other->Evaluate(a2, p2);
      normal = KvHostVector(n1);
    } else {
      return;
    }
    coplanar = (p2 - p1).isPerpendicularTo(normal, KernelPointTolerance()) ? 1 : 0;
  });
  return coplanar;
}

// ---- knot re-parametrisation ------------------------------------------------------------------------

template <class Edit>
KvI::errCode KvCurve::RebuildRational(Edit&& edit, bool markPeriodic, bool regularize) {
  if (!wireBody_) return KvI::kFailure;
  const double pointTol = resfit;
  const double knotTol = bs3_curve_knottol();
  KvI::errCode result = KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(GetBs3Curve());
    data.EnsureWeights();
    // The edit changes the arrays in data, and the body is exchanged later, in SetFromBs3Curve.
    // Evaluate and ArcLength called within an edit therefore still measure the old curve.
    const KvI::errCode edited = edit(data, knotTol);
    Bs3Guard rebuilt{bs3_curve_from_ctrlpts(data.degree, TRUE, data.closed, data.periodic, data.numPoints, data.points,
                                            data.weights, pointTol, data.numKnots, data.knots, knotTol, data.dim)};
    if (!rebuilt.curve) return;
    if (markPeriodic && data.periodic) {
      bs3_curve_set_closed(rebuilt.curve);
      bs3_curve_set_periodic(rebuilt.curve);
    }
    // The edit's code becomes the answer once the new geometry is in place; a failed rebuild or
    // install gives kFailure and keeps the old curve.
    if (SetFromBs3Curve(rebuilt.curve, regularize)) result = edited;
  });
  return result;
}

namespace {

// Replaces the knots of data by cumulative span measures: d + 1 zeros, then
// for each distinct old knot span [K[j-1], K[j]] measure(a, b, m) gives m
// and the knot advances by advance(m), or by 100 knot tolerances when m is
// below the knot tolerance, so that no two distinct knots collapse; repeated
// knots stay repeated. Result: the last measure's code.
template <class Measure, class Advance>
KvI::errCode CumulativeKnots(KvBs3Data& data, double knotTol, Measure&& measure, Advance&& advance) {
  const int d = data.degree, m = data.numKnots;
  // A copy is needed because the loop writes over data.knots while the old values still serve as
  // parameters of the present curve.
  const std::vector<double> K(data.knots, data.knots + m);
  double* N = data.knots;
  std::fill(N, N + d + 1, 0.0);
  KvI::errCode result = KvI::kSuccess;
  // For degree 2, knots 0 0 0 1 3 3 3, spans measured as 4 and 9 and a square root as advance, the
  // result is 0 0 0 2 5 5 5; with Unchanged it is 0 0 0 4 13 13 13.
  for (int j = d + 1; j < m; ++j) {
    if (K[j] == K[j - 1]) {
      N[j] = N[j - 1];
      continue;
    }
    double span = 0.0;
    result = measure(K[j - 1], K[j], span);
    // A span that is NaN fails this comparison as well, so it adds the short step and does not
    // spread to the later knots.
    N[j] = N[j - 1] + (span >= knotTol ? advance(span) : kShortSpanFactor * knotTol);
  }
  return result;
}

double Unchanged(double s) { return s; }

}  // namespace

KvI::errCode KvCurve::SetChordLengthKnots() {
  return RebuildRational(
      [this](KvBs3Data& data, double knotTol) {
        // Chords between the points at successive distinct knots; the
        // result is that of the last point evaluation.
        PzGePoint3d previous;
        KvI::errCode lastEvaluation = Evaluate(data.knots[0], previous);
        CumulativeKnots(
            data, knotTol,
            [&](double, double b, double& chord) {
              PzGePoint3d next;
              lastEvaluation = Evaluate(b, next);
              // The chord starts at the point left by the call before, so the spans must be
              // visited in rising order, as CumulativeKnots does.
              chord = (next - previous).length();
              previous = next;
              return lastEvaluation;
            },
            Unchanged);
        return lastEvaluation;
      },
      false, false);
}

KvI::errCode KvCurve::SetUniformKnots() {
  return RebuildRational(
      [](KvBs3Data& data, double) {
        const int d = data.degree, m = data.numKnots;
        double* N = data.knots;
        std::fill(N, N + d + 1, 0.0);
        std::fill(N + m - 1 - d, N + m, 1.0);
        // Of m knots, d + 1 at each end are fixed at 0 and 1. Degree 3 with 10 knots leaves 2
        // interior ones, and steps of 1/3 give 0 0 0 0 1/3 2/3 1 1 1 1.
        const int interior = m - (2 * d + 2);
        // The loop builds on N[d], which the first fill has set to 0. Repeated interior knots are
        // spread apart, so the shape can change although the control points stay.
        for (int j = 0; j < interior; ++j) N[d + 1 + j] = N[d + j] + 1.0 / (interior + 1);
        return KvI::kSuccess;
      },
      false, false);
}

KvI::errCode KvCurve::SetCentripetalKnotsOnce() {
  return RebuildRational(
      [this](KvBs3Data& data, double knotTol) {
        // Square roots of the arc lengths of the knot spans.
        return CumulativeKnots(
            data, knotTol, [this](double a, double b, double& length) { return ArcLength(a, b, length); },
            [](double length) { return std::sqrt(length); });
      },
      true, false);
}

KvI::errCode KvCurve::SetCentripetalKnots() {
  if (!wireBody_) return KvI::kFailure;
  // New knots with the same control points change the shape, and with it the span lengths the
  // knots came from; the pass is therefore repeated until the total length settles.
  if (const KvI::errCode first = SetCentripetalKnotsOnce(); first != KvI::kSuccess) return first;
  double previous = 0.0;
  ArcLength(previous);
  // The threshold is fixed from the length after the first pass: 200 gives 2e-5. If the further
  // passes do not reach it, the last knots stand and the answer is still kSuccess.
  const double settle = previous * kCentripetalSettle;
  for (int pass = 0; pass < kCentripetalPasses; ++pass) {
    if (const KvI::errCode r = SetCentripetalKnotsOnce(); r != KvI::kSuccess) return r;
    double length = 0.0;
    ArcLength(length);
    if (std::fabs(length - previous) <= settle) break;
    previous = length;
  }
  return KvI::kSuccess;
}

KvI::errCode KvCurve::Reparameterize(double a, double b) {
  if (!wireBody_) return KvI::kFailure;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard copy;
    GetCopyOfBs3Curve(copy.curve);
    if (!copy.curve) return;
    // The range is changed on a copy, so a failed install leaves this curve and its range as they
    // were.
    bs3_curve_reparam(a, b, copy.curve);
    installed = SetFromBs3Curve(copy.curve, true);
  });
  return installed ? KvI::kSuccess : KvI::kFailure;
}
