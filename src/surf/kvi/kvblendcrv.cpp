// KvBlendCurve: the ends chosen on each curve and the Hermite cubic between
// them.
#include "kvblendcrv.h"

#include <cmath>

#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvutils.h"

namespace {

bool Usable(KvCurve const* c) { return c && c->IsValid(); }

// True when t is strictly nearer the range start than its end.
bool NearerStart(KvCurve const* c, double t) {
  double lo = 0.0, hi = 0.0;
  c->ParameterRange(lo, hi);
  return !(std::fabs(t - lo) >= std::fabs(t - hi));
}

bool IsStartEnd(KvCurveEndId const& end) { return end.CurveEndType() == KvCurveEndId::kStart; }

// Out: the point and the unit tangent at the start or end of c's range.
void EndOf(KvCurve const* c, bool atStart, PzGePoint3d& point, PzGeVector3d& unitTangent) {
  double lo = 0.0, hi = 0.0;
  c->ParameterRange(lo, hi);
  c->Evaluate(atStart ? lo : hi, point, unitTangent);
  unitTangent = KvUnitOrZero(unitTangent);
}

}  // namespace

KvBlendCurve::KvBlendCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond,
                           double tension1, double tension2) {
  if (!Usable(first) || !Usable(second)) return;
  Build(first, second, NearerStart(first, nearFirst), NearerStart(second, nearSecond), tension1, tension2);
}

KvBlendCurve::KvBlendCurve(KvCurve const* first, KvCurve const* second, KvCurveEndId const& end1,
                           KvCurveEndId const& end2, double tension1, double tension2) {
  if (!Usable(first) || !Usable(second)) return;
  Build(first, second, IsStartEnd(end1), IsStartEnd(end2), tension1, tension2);
}

void KvBlendCurve::Build(KvCurve const* first, KvCurve const* second, bool firstAtStart, bool secondAtStart,
                         double tension1, double tension2) {
  PzGePoint3d p0, p1;
  PzGeVector3d u0, u1;
  EndOf(first, firstAtStart, p0, u0);
  EndOf(second, secondAtStart, p1, u1);
  // Away from the first curve, into the second.
  PzGeVector3d d0 = u0 * (firstAtStart ? -tension1 : tension1);
  PzGeVector3d d1 = u1 * (secondAtStart ? tension2 : -tension2);
  const double chord = p0.distanceTo(p1);
  d0 *= chord;
  d1 *= chord;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    position pts[2];
    vector derivs[2];
    CopyPoint3d(pts[0], p0);
    CopyPoint3d(pts[1], p1);
    CopyPoint3d(derivs[0], d0);
    CopyPoint3d(derivs[1], d1);
    const double params[] = {0.0, 1.0};
    Bs3Guard cubic{bs3_curve_hermite_interp(2, pts, derivs, params)};
    SetFromBs3Curve(cubic.curve, true);
  });
}
