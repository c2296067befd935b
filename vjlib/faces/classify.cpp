// Boundary classification of a surface (collapsed edges, closed pairs and
// smooth seams) and the test for a surface without area.
#include <algorithm>
#include <cmath>

#include "algorithms/box.h"
#include "core/line.h"
#include "core/vector.h"
#include "entities/knotvector.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

// The boundary iso-curves in classification order: v = 0, u = 1, v = 1, u = 0.
static constexpr int kBoundaryDir[4] = {0, 1, 0, 1};
static constexpr double kBoundaryAt[4] = {0.0, 1.0, 1.0, 0.0};

// The mean distance of corresponding poles (over the smaller count), Cartesian.
static double MeanPoleDistance(const QelNurbsCurve& a, const QelNurbsCurve& b) {
  const int n = std::min(a.num, b.num);
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += (*a.poles)[i].DistanceTo((*b.poles)[i]);
  return sum / n;
}

void QelNurbsSurface::ClassifyBoundaries(int out[4], double tol) {
  if (tol == 0.0) tol = 0.025;
  QelNurbsCurve iso[4];
  for (int k = 0; k < 4; ++k) {
    out[k] = -1;
    GetIsoCurve(iso[k], kBoundaryDir[k], 0, kBoundaryAt[k]);
    if (offset_kind && std::fabs(offset_distance) > 1e-8) iso[k].OffsetIsoCurve(*this, kBoundaryDir[k], kBoundaryAt[k], 0);
    const Box box = iso[k].poles->dim == 4 ? iso[k].poles->ToCartesian().BoundingBox() : iso[k].BoundingBox();
    if (box.DiagonalLength(1.0) < tol) out[k] = 0;
  }
  // Pairs (0, 2) and (1, 3); seam direction 1 is the v seam.
  for (int k = 0; k < 2; ++k) {
    if (out[k] != -1 || out[k + 2] != -1 || MeanPoleDistance(iso[k], iso[k + 2]) >= tol) continue;
    out[k] = out[k + 2] = IsSmoothAcrossSeam(k == 0 ? 1 : 0, 0.01) ? 2 : 1;
  }
}

static Vector Unit(Vector v) {
  if (v.Length() > 0.0) v.Normalize();
  return v;
}

int QelNurbsSurface::IsSmoothAcrossSeam(int direction, double limit) {
  const bool seamInV = direction == 1;
  const Vector g = seamInV ? knots_u->GrevilleAbscissae(ord_u) : knots_v->GrevilleAbscissae(ord_v);
  Point p(3, 0.0);
  Vector du(3), dv(3), du1(3), dv1(3);
  for (int i = 0; i < g.Count(); ++i) {
    if (seamInV) {
      EvalPointDerivs(g[i], 0.0, p, du, dv);
      EvalPointDerivs(g[i], 1.0, p, du1, dv1);
    } else {
      EvalPointDerivs(0.0, g[i], p, du, dv);
      EvalPointDerivs(1.0, g[i], p, du1, dv1);
    }
    const Vector n = seamInV ? CrossProduct(Unit(dv), Unit(du)) : CrossProduct(Unit(du), Unit(dv));
    if (std::fabs(n.Dot(Unit(seamInV ? dv1 : du1))) > limit) return 0;
  }
  return 1;
}

int IsSurfaceDegenerate(const QelNurbsSurface& s, double tol) {
  QelNurbsSurface probe(s);
  Point p(3, 0.0);
  Vector du(3), dv(3);
  for (double u : {0.25, 0.75})
    for (double v : {0.25, 0.75}) {
      probe.EvalPointDerivs(u, v, p, du, dv);
      if (CrossProduct(du, dv).Length() > tol) return 0;
    }
  return 1;
}

}  // namespace vjlib
