// Tangent-plane continuity of a surface across its knot lines: kink
// parameters, a grade of the whole surface, a test at one point, and the
// flat-parallelogram test of a bilinear span.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/vector.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

namespace {

Vector Unit(Vector v) { return v.Normalize(); }

// First derivatives at (k, v) on the span left (side < 0) or right of the u knot k.
struct SideDerivs {
  Vector du{3, 0.0}, dv{3, 0.0};
};

SideDerivs DerivsBeside(QelNurbsSurface& s, const Vector& D, int g, double v, int side) {
  const double k = D[g], neighbour = side < 0 ? D[g - 1] : D[g + 1];
  s.SelectSpan(0.5 * (k + neighbour), v);
  SideDerivs d;
  Point p(3, 0.0);
  s.EvalPointDerivs(k, v, p, d.du, d.dv);
  return d;
}

// Whether ord_u - m - 1 <= level for the multiplicity m of the knot.
bool ExaminedAt(const QelNurbsSurface& s, double k, int level) {
  return s.ord_u - s.knots_u->MultiplicityOf(k) - 1 <= level;
}

// Whether some control column of the net (a curve in u) has a level-1 break.
bool ColumnCurveBreaks(QelNurbsSurface& s, Vector* merged) {
  QelNurbsCurve column(s.dim, s.ord_u, s.num_u);
  *column.knots = *s.knots_u;
  bool breaks = false;
  for (int j = 0; j < s.num_v; ++j) {
    for (int i = 0; i < s.num_u; ++i)
      for (int c = 0; c < s.dim; ++c) column.poles->Row(i)[c] = s.poles->At(i, j)[c];
    column.InvalidateCache();
    const Vector b = column.GetBreakParameters(1);
    breaks = breaks || b.Count() > 2;
    if (merged) merged->MergeParameters(b);
  }
  return breaks;
}

Vector KinksInU(QelNurbsSurface& s, int level, double tol) {
  const Vector D = s.knots_u->DistinctKnots(), G = s.knots_v->GrevilleAbscissae(s.ord_v);
  std::vector<double> found{0.0};
  for (int g = 1; g + 1 < D.Count(); ++g) {
    if (!ExaminedAt(s, D[g], level)) continue;
    for (int i = 0; i < G.Count(); ++i) {
      const SideDerivs L = DerivsBeside(s, D, g, G[i], -1), R = DerivsBeside(s, D, g, G[i], 1);
      const Vector tR = Unit(R.du), nL = Unit(CrossProduct(L.du, L.dv));
      if (std::fabs(nL.Dot(tR)) > tol || CrossProduct(Unit(L.du), tR).Length() > 8.0 * tol) {
        found.push_back(D[g]);
        break;
      }
    }
  }
  found.push_back(1.0);
  Vector result(static_cast<int>(found.size()), 0.0);
  for (size_t i = 0; i < found.size(); ++i) result[static_cast<int>(i)] = found[i];
  if (level == 1 && result.Count() < D.Count()) ColumnCurveBreaks(s, &result);
  return result;
}

// The grade of the u direction: 0 crease, 1 curvature break of a control column, 2 smooth.
int GradeInU(QelNurbsSurface& s) {
  const Vector D = s.knots_u->DistinctKnots(), G = s.knots_v->GrevilleAbscissae(s.ord_v);
  bool examined = false;
  for (int g = 1; g + 1 < D.Count(); ++g) {
    if (!ExaminedAt(s, D[g], 1)) continue;
    examined = true;
    for (int i = 0; i < G.Count(); ++i) {
      const SideDerivs L = DerivsBeside(s, D, g, G[i], -1), R = DerivsBeside(s, D, g, G[i], 1);
      const Vector n = CrossProduct(Unit(L.du), Unit(L.dv));
      if (std::fabs(n.Dot(Unit(R.du))) > 0.01) return 0;
    }
  }
  return examined && ColumnCurveBreaks(s, nullptr) ? 1 : 2;
}

}  // namespace

Vector& QelNurbsSurface::FindKinkParameters(Vector& out, int level, int inV, double tol) {
  if (!Evaluable()) {
    out = Vector(2, 0.0);
    out[1] = 1.0;
    return out;
  }
  if (inV) {
    SwapUV();
    Vector kinks = KinksInU(*this, level, tol);
    SwapUV();
    out = kinks;
    return out;
  }
  out = KinksInU(*this, level, tol);
  return out;
}

int QelNurbsSurface::CheckSmoothness() {
  if (!Evaluable()) return 2;
  const int u = GradeInU(*this);
  if (u == 0) return 0;
  SwapUV();
  const int v = GradeInU(*this);
  SwapUV();
  return std::min(u, v);
}

int QelNurbsSurface::IsTangentPlaneContinuous(int dir, double u, double v, double tol) {
  Point p(3, 0.0);
  Vector du(3, 0.0), dv(3, 0.0), du2(3, 0.0), dv2(3, 0.0);
  EvalPointDerivs(u, v, p, du, dv);
  if (EvalPointDerivsAcrossKnot(u, v, p, du2, dv2) != 0) return 1;
  const Vector n = CrossProduct(Unit(du), Unit(dv));
  return std::fabs(n.Dot(Unit(dir == 0 ? du2 : dv2))) < tol ? 1 : 0;
}

int QelNurbsSurface::IsFirstSpanCoefficientZero() const {
  if (ord_u > 2 || ord_v > 2 || upper_u == -1.0 || !span_patch) return 0;
  const double* c = span_patch->At(0, 0);
  return std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]) < 1e-8 ? 1 : 0;
}

}  // namespace vjlib
