// Compatibility of curves: one order, one knot vector and one pole width for
// two curves exactly, or for a run of curves exactly or by refitting them on
// common break parameters stretch by stretch.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/numarrays.h"
#include "core/tolerance.h"
#include "core/vector.h"
#include "entities/nurbscurve.h"

namespace vjlib {

QelNurbsCurve& QelNurbsCurve::RaiseOrderInPlace() {
  QelNurbsCurve raised = RaiseOrder();
  return TakeData(raised);
}

void QelNurbsCurve::MakeCompatible(QelNurbsCurve& other) {
  if (!Evaluable() || !other.Evaluable()) return;
  const int a = ord > other.ord ? ord : other.ord;
  while (ord < a) RaiseOrderInPlace();
  while (other.ord < a) other.RaiseOrderInPlace();
  QelNurbsCurve mine = RefinedToMergedKnots(other);
  TakeData(mine);
  QelNurbsCurve theirs = other.RefinedToMergedKnots(*this);
  other.TakeData(theirs);
  if (dim < other.dim) MakeRational();
  if (other.dim < dim) other.MakeRational();
}

// Whether curves start + 1 .. end - 1 have curve start's order, dim and exact knots.
static bool CurvesAgree(QelNurbsCurveArray& curves, int start, int end) {
  const QelNurbsCurve& first = *curves.At(start);
  for (int i = start + 1; i < end; ++i) {
    const QelNurbsCurve& c = *curves.At(i);
    if (c.ord != first.ord || c.dim != first.dim || c.knots->count != first.knots->count) return false;
    if (std::memcmp(c.knots->knots, first.knots->knots, sizeof(double) * first.knots->count) != 0) return false;
  }
  return true;
}

static void MakeExactlyCompatible(QelNurbsCurveArray& curves, int start, int end) {
  for (int k = start; k < end; ++k)
    for (int l = start; l < end; ++l)
      if (l != k) curves.At(k)->MakeCompatible(*curves.At(l));
}

// Replaces slot j by curve, which takes over the old curve's tag and a copy of its normal curve.
static void ReplaceKeepingAttributes(QelNurbsCurveArray& curves, int j, QelNurbsCurve* curve) {
  const QelNurbsCurve& old = *curves.At(j);
  curve->tag = old.tag;
  if (old.normal_curve) {
    if (!curve->shared) delete curve->normal_curve;
    curve->normal_curve = new QelNurbsCurve(*old.normal_curve);
  }
  curves.Set(j, curve);
}

// The merged smoothness breaks of curves start .. end - 1 (0 .. 1, ascending).
static Vector CommonBreaks(QelNurbsCurveArray& curves, int start, int end) {
  doubleArray breaks;
  curves.At(start)->CollectSmoothnessBreaks(breaks, DefaultVjTolerance, 0);
  Vector R(breaks);
  for (int i = start + 1; i < end; ++i) {
    breaks.Clear();
    curves.At(i)->CollectSmoothnessBreaks(breaks, DefaultVjTolerance, 0);
    R.MergeParameters(Vector(breaks));
  }
  return R;
}

// Polylines: one pole per common break.
static void ResamplePolylines(QelNurbsCurveArray& curves, int start, int end, const Vector& R) {
  for (int j = start; j < end; ++j) {
    auto* c = new QelNurbsCurve(3, 2, R.Count());
    *c->poles = curves.At(j)->PointsAt(R);
    *c->knots = KnotVector(R, 2);
    ReplaceKeepingAttributes(curves, j, c);
  }
}

// Indexes into R of 0, the breaks where some curve has a corner, and the end.
static std::vector<int> SharpBreaks(QelNurbsCurveArray& curves, int start, int end, const Vector& R) {
  std::vector<int> S{0};
  for (int d = 1; d + 1 < R.Count(); ++d)
    for (int l = start; l < end; ++l)
      if (!curves.At(l)->IsTangentContinuousAt(R[d], 0.001)) {
        S.push_back(d);
        break;
      }
  S.push_back(R.Count() - 1);
  return S;
}

// Refits curves start .. end - 1 on their common breaks, stretch by stretch
// between corners, and joins the stretches keeping the common parametrisation.
static void RefitCompatible(QelNurbsCurveArray& curves, int start, int end) {
  double tol = 0.01;
  GetToleranceVariable(GetToleranceContext(), "JWPFITTOL", &tol);
  int maxOrd = 0;
  for (int i = start; i < end; ++i) {
    curves.At(i)->ReparametrizeJointsByArcLength();
    maxOrd = std::max(maxOrd, curves.At(i)->ord);
  }
  curves.AlignBreakParameters(start, end, DefaultVjTolerance);
  const Vector R = CommonBreaks(curves, start, end);
  if (maxOrd == 2) {
    ResamplePolylines(curves, start, end, R);
    return;
  }
  const std::vector<int> S = SharpBreaks(curves, start, end, R);
  const int n = end - start;
  std::vector<QelNurbsCurve> joined;
  for (size_t g = 0; g + 1 < S.size(); ++g) {
    doubleArray params;
    for (int d = S[g]; d <= S[g + 1]; ++d) {
      const double r = R[d];
      params.Append(&r);
    }
    QelNurbsCurveArray pieces;
    for (int l = 0; l < n; ++l) pieces.Set(l, new QelNurbsCurve(*curves.At(start + l), params, tol));
    MakeExactlyCompatible(pieces, 0, n);
    if (g == 0) {
      for (int l = 0; l < n; ++l) joined.push_back(*pieces.At(l));
      continue;
    }
    const double t = R[S[g]], o = R[S[g + 1]];
    for (int l = 0; l < n; ++l) {
      QelNurbsCurve both = joined[l].Join(*pieces.At(l), (o - t) / t, 0.0);
      joined[l].TakeData(both);
    }
  }
  for (int l = 0; l < n; ++l) {
    auto* c = new QelNurbsCurve(std::move(joined[l]));
    if (l > 0 && c->knots->count == curves.At(start)->knots->count) *c->knots = *curves.At(start)->knots;
    ReplaceKeepingAttributes(curves, start + l, c);
  }
}

void QelNurbsCurveArray::MakeCompatible(int start, int end, int mode) {
  if (mode < 2 && (end - start < 2 || CurvesAgree(*this, start, end))) return;
  if (start >= end) return;
  if (mode == 0) {
    MakeExactlyCompatible(*this, start, end);
    return;
  }
  RefitCompatible(*this, start, end);
}

}  // namespace vjlib
