// Joining curves: both brought to a common form and order, the second's
// knots laid behind the first's in proportion to the end speeds (or a given
// ratio), and the control polygons merged at the joint.

#include <cmath>

#include "entities/nurbscurve.h"

namespace vjlib {

// The curve raised to order k in place.
static void RaiseTo(QelNurbsCurve& c, int k) {
  while (c.ord < k) {
    QelNurbsCurve raised = c.RaiseOrder();
    c.TakeData(raised);
  }
}

static double SpeedAt(QelNurbsCurve& c, double t) {
  Point p(3, 0.0);
  Vector d(3, 0.0);
  c.Evaluate(t, p, &d, nullptr);
  return d.Length();
}

static void ScaleKnots(KnotVector& k, double factor, double shift) {
  for (int i = 0; i < k.count; ++i) k[i] = k[i] * factor + shift;
}

QelNurbsCurve QelNurbsCurve::Join(QelNurbsCurve& other, double spanRatio, double tangentRatio) const {
  QelNurbsCurve C(*this);
  const int ordMax = std::max(C.ord, other.ord);
  const int dimMax = std::max(C.dim, other.dim);
  if (C.dim < dimMax) C.MakeRational();
  if (other.dim < dimMax) other.MakeRational();
  RaiseTo(C, ordMax);
  RaiseTo(other, ordMax);
  double e = 1.0, x = spanRatio;
  if (spanRatio == 0.0) {
    e = SpeedAt(C, 0.0);
    x = SpeedAt(other, 1.0);
  }
  if (x < 1e-5) {
    // A second curve of no extent only moves the first curve's end.
    for (int c = 0; c < dimMax; ++c) C.poles->Row(C.num - 1)[c] = other.poles->Row(other.num - 1)[c];
    C.InvalidateCache();
    return C;
  }
  if (e < 1e-5) {
    QelNurbsCurve D(other);
    for (int c = 0; c < dimMax; ++c) D.poles->Row(0)[c] = C.poles->Row(0)[c];
    D.InvalidateCache();
    return D;
  }
  ScaleKnots(*C.knots, e, 0.0);
  ScaleKnots(*other.knots, x, e);
  other.InvalidateCache();
  KnotVector joined;
  C.knots->Join(joined, *other.knots);
  joined.Normalize();
  joined.SeparateCloseKnots(0.0);
  QelNurbsCurve result(dimMax, ordMax, joined.count - ordMax);
  *result.knots = joined;
  *result.poles = tangentRatio != 0.0 ? C.poles->Join(*other.poles, 2, tangentRatio) : C.poles->Join(*other.poles, 1, 0.0);
  return result;
}

QelNurbsCurve& QelNurbsCurve::Append(QelNurbsCurve& other, double spanRatio, double tangentRatio) {
  QelNurbsCurve joined = Join(other, spanRatio, tangentRatio);
  return TakeData(joined);
}

}  // namespace vjlib
