// Where the normal projection of a curve onto a surface crosses an iso-line:
// a damped 2 x 2 Newton search in the free surface parameter and the curve
// parameter.

#include <algorithm>
#include <cmath>

#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

namespace {

// Damping factor of one search parameter: 0.9, halved whenever its step changes sign.
double NextFactor(double step, double previous, double factor, bool first) {
  return first || step * previous >= 0.0 ? 0.9 : 0.5 * factor;
}

}  // namespace

int QelNurbsSurface::RefineProjection(const QelNurbsCurve& curve, int fixU, double w, double* s, double* t) {
  if (!fixU) {
    SwapUV();
    const int result = RefineProjection(curve, 1, w, s, t);
    SwapUV();
    return result;
  }
  QelNurbsCurve& c = const_cast<QelNurbsCurve&>(curve);  // evaluation writes only the span cache
  w = std::clamp(w, 0.0, 1.0);
  double sv = std::clamp(*s, 0.0, 1.0), tv = 0.0;
  double best = 1e9, bestS = sv;
  double prevS = 0.0, prevT = 0.0, fs = 0.9, ft = 0.9;
  int result = -1;
  for (int i = 0; i < 50; ++i) {
    Point S(3, 0.0), C(3, 0.0);
    Vector Su(3, 0.0), Sv(3, 0.0), Suv(3, 0.0), Suu(3, 0.0), Svv(3, 0.0), C1(3, 0.0), C2(3, 0.0);
    EvalPointDerivs2(w, sv, S, Su, Sv, Suv, Suu, Svv);
    if (i == 0) {
      double dist = 0.0;
      c.ProjectPoint(S, &tv, &dist, -1.0);
    }
    c.Evaluate(tv, C, &C1, &C2);
    const Vector r(S - C);
    const double d = r.Length();
    if (d < 1e-5) {
      bestS = sv;
      result = 0;
      break;
    }
    if (d < best) {
      best = d;
      bestS = sv;
    }
    const double a = r.Dot(Svv) + Sv.Dot(Sv), b = r.Dot(Suv) + Su.Dot(Sv);
    const double cu = C1.Dot(Su), cv = C1.Dot(Sv), ru = r.Dot(Su), rv = r.Dot(Sv);
    const double det = cu * a - cv * b;
    if (std::fabs(det) < 1e-8) break;
    const double ds = std::clamp((ru * cv - rv * cu) / det, -0.025, 0.025);
    const double dt = std::clamp((ru * a - rv * b) / det, -0.025, 0.025);
    fs = NextFactor(ds, prevS, fs, i == 0);
    ft = NextFactor(dt, prevT, ft, i == 0);
    sv = std::clamp(sv + fs * ds, 0.0, 1.0);
    tv = std::clamp(tv + ft * dt, 0.0, 1.0);
    if (std::fabs(ds) < 1e-6 && std::fabs(dt) < 1e-6) {
      bestS = sv;
      result = 0;
      break;
    }
    prevS = ds;
    prevT = dt;
  }
  *s = bestS;
  *t = tv;
  return result;
}

}  // namespace vjlib
