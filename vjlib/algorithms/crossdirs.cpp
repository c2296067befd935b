// Cross directions along a parameter-plane curve on a surface, sampled by
// depth-first bisection where the direction turns or the span is wide.

#include <algorithm>

#include "core/paramlist.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

// Tangent of the surface image times the oriented surface normal at s.
static Vector CrossDirection(QelNurbsCurve& c, QelNurbsSurface& surface, double s) {
  Point uv(3, 0.0), S(3, 0.0);
  Vector d(3, 0.0), Su(3, 0.0), Sv(3, 0.0), N(3, 0.0);
  c.Evaluate(s, uv, &d, nullptr);
  surface.EvalNormal(uv[0], uv[1], S, Su, Sv, N);
  return CrossProduct(Su * d[0] + Sv * d[1], N);
}

static void Emit(ParamPointList& out, Vector x, double t) {
  x.Normalize();
  out.AppendCopy(ParamPoint(x.ToPoint(), t));
}

int QelNurbsCurve::SampleCrossDirections(const QelNurbsSurface& surface, ParamPointList& out,
                                         const VjTolerance& tol) {
  if (!Evaluable()) return 0;
  QelNurbsSurface& s = const_cast<QelNurbsSurface&>(surface);  // evaluation writes only the span cache
  const double h = 1.0 / std::max({s.num_u, s.num_v, 1});
  const double limit = 100.0 * tol.fit_tol;
  constexpr int kStack = 10;
  struct End {
    double t;
    Vector x;
  } pending[kStack];
  const Vector D = knots->DistinctKnots();
  bool first = true;
  for (int i = 0; i + 1 < D.Count(); ++i) {
    double a = D[i], b = D[i + 1];
    Vector xa = CrossDirection(*this, s, a), xb = CrossDirection(*this, s, b);
    int depth = 0;
    for (;;) {
      while ((b - a >= h || xa.Angle(xb) >= limit) && depth < kStack && b - a > 0.001) {
        pending[depth++] = {b, xb};
        b = 0.5 * (a + b);
        xb = CrossDirection(*this, s, b);
      }
      if (first) Emit(out, xa, a);
      first = false;
      Emit(out, xb, b);
      if (depth == 0) break;
      a = b;
      xa = xb;
      --depth;
      b = pending[depth].t;
      xb = pending[depth].x;
    }
  }
  return 0;
}

}  // namespace vjlib
