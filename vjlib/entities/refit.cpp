// Bicubic interpolation of a surface on a parameter grid, the refit of a
// surface (offset included) as a plain bicubic, and the bridge join of two
// surfaces through a cubic strip tangent to both.
#include <algorithm>
#include <cmath>

#include "core/numarrays.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

namespace {

Point PointAt(QelNurbsSurface& s, double u, double v) {
  Point p(3, 0.0);
  s.EvalPoint(u, v, p);
  return p;
}

// The first derivative of s at (u, v) in u (inV false) or v.
Vector DerivativeAt(QelNurbsSurface& s, double u, double v, bool inV) {
  Point p(3, 0.0);
  Vector du(3), dv(3);
  s.EvalPointDerivs(u, v, p, du, dv);
  return inV ? dv : du;
}

// The cubic through the rows of points with the given end tangents, on knots.
QelNurbsCurve CubicThrough(const Line& points, const KnotVector& knots, Vector start, Vector end) {
  KnotVector k(knots);
  return QelNurbsCurve(points, 4, 3, &k, &start, &end);
}

}  // namespace

QelNurbsSurface::QelNurbsSurface(const QelNurbsSurface& source, const doubleArray& us, const doubleArray& vs) {
  auto& src = const_cast<QelNurbsSurface&>(source);
  const int n = us.count, m = vs.count;
  Allocate(3, 4, 4, n + 2, m + 2);
  *knots_u = KnotVector(us, 4);
  *knots_v = KnotVector(vs, 4);
  for (int i = 0; i < n; ++i) {
    const double u = us.Get(i);
    Line row(m, 3);
    for (int j = 0; j < m; ++j) row[j] = PointAt(src, u, vs.Get(j));
    const QelNurbsCurve c = CubicThrough(row, *knots_v, DerivativeAt(src, u, vs.Get(0), true),
                                         DerivativeAt(src, u, vs.Get(m - 1), true));
    for (int j = 0; j < m + 2; ++j) (*poles)(i, j) = (*c.poles)[j];
  }
  const Vector g = knots_v->GrevilleAbscissae(4);
  PointMatrix net(n + 2, m + 2, 3);
  for (int j = 0; j < m + 2; ++j) {
    Line column(n, 3);
    for (int i = 0; i < n; ++i) column[i] = (*poles)(i, j);
    const QelNurbsCurve c = CubicThrough(column, *knots_u, DerivativeAt(src, us.Get(0), g[j], false),
                                         DerivativeAt(src, us.Get(n - 1), g[j], false));
    for (int i = 0; i < n + 2; ++i) net(i, j) = (*c.poles)[i];
  }
  *poles = std::move(net);
}

// Rebuilds out from the merged list; an offset surface also gets the
// midpoints where the interpolant through its samples strays beyond tol.
static void RebuildParameters(QelNurbsSurface& s, const Vector& merged, double v, double tol, doubleArray& out) {
  out.Clear();
  if (std::fabs(s.offset_distance) <= 10.0 * tol || merged.Count() < 2) {
    for (int k = 0; k < merged.Count(); ++k) out.Append(merged.comps + k);
    return;
  }
  const int n = merged.Count();
  Line samples(n, 3);
  for (int k = 0; k < n; ++k) samples[k] = PointAt(s, merged[k], v);
  // A cubic through n samples with given end tangents has n + 2 poles: the
  // clamped cubic vector on the same parameters has the n + 6 knots it needs.
  const KnotVector knots(merged.ToDoubleArray(), 4);
  QelNurbsCurve interpolant = CubicThrough(samples, knots, DerivativeAt(s, merged[0], v, false),
                                           DerivativeAt(s, merged[n - 1], v, false));
  out.Append(merged.comps);
  for (int k = 1; k < n; ++k) {
    double q = 0.5 * (merged[k - 1] + merged[k]);
    Point onCurve(3, 0.0);
    interpolant.Evaluate(q, onCurve, nullptr, nullptr);
    Point uv(2, 0.0), start(2, 0.0);
    start[0] = q;
    start[1] = v;
    double distance = 0.0;
    if (s.InvertPoint(onCurve, uv, &distance, &start) != 0 || distance > tol) out.Append(&q);
    out.Append(merged.comps + k);
  }
}

int QelNurbsSurface::CollectRefitParameters(const doubleArray& seed, const doubleArray& isoValues, double tol,
                                            doubleArray& out) {
  out.Clear();
  out.CopyFrom(seed);
  if (ord_u == 2) return 0;
  Vector merged(2, 0.0);
  merged[1] = 1.0;
  int answer = 0;
  for (int i = 0; i < isoValues.count; ++i) {
    const double v = isoValues.Get(i);
    QelNurbsCurve iso;
    GetIsoCurve(iso, 0, 0, v);
    const QelNurbsCurve approximation(iso, out, tol);
    merged.MergeParameters(approximation.knots->DistinctKnots());
    RebuildParameters(*this, merged, v, tol, out);
    if (approximation.num >= 10 * iso.num) answer = 1;
  }
  return answer;
}

int QelNurbsSurface::RefitBicubic(double tol) {
  doubleArray bu, bv;
  CollectSmoothnessBreaks(0, bu, DefaultVjTolerance);
  CollectSmoothnessBreaks(1, bv, DefaultVjTolerance);
  const doubleArray gv = knots_v->GrevilleAbscissae(ord_v).ToDoubleArray();
  doubleArray us, vs, us2;
  const int a = CollectRefitParameters(bu, gv, tol, us);
  QelNurbsSurface swapped(*this);
  swapped.SwapUV();
  const int b = swapped.CollectRefitParameters(bv, us, tol, vs);
  const int c = CollectRefitParameters(us, vs, tol, us2);
  if (a || b || c) return -1;
  QelNurbsSurface refit(*this, us2, vs);
  // The offset is baked into the new net; the side the surface faces, its
  // trimming and its border stay those of this surface.
  refit.orientation = orientation;
  refit.trim_mode = trim_mode;
  *refit.border = *border;
  TakeData(refit, 0);
  return 0;
}

namespace {

Point Cartesian(const PointMatrix& net, int i, int j) { return net(i, j).ToCartesian(); }

double Leg(const PointMatrix& net, int i, int j, int k) { return Cartesian(net, i, j).DistanceTo(Cartesian(net, i, k)); }

}  // namespace

QelNurbsSurface& QelNurbsSurface::BridgeSurfaces(QelNurbsSurface& out, const QelNurbsSurface& other, double cutThis,
                                                 double cutOther) {
  QelNurbsSurface F, G;
  SubSurface(F, 0.0, 0.0, 1.0, 1.0 - cutThis, 0);
  const_cast<QelNurbsSurface&>(other).SubSurface(G, 0.0, cutOther, 1.0, 1.0, 0);
  const PointMatrix& f = *F.poles;
  const PointMatrix& g = *G.poles;
  const int last = F.num_v - 1;
  double h = 1e9, l = 0.0, m = 0.0;
  for (int i = 0; i < num_u; ++i) {
    h = std::min(h, Cartesian(g, i, 0).DistanceTo(Cartesian(f, i, last)));
    l = std::max(l, Leg(f, i, last, last - 1));
    m = std::max(m, Leg(g, i, 1, 0));
  }
  QelNurbsSurface B(3, ord_u, 4, num_u, 4);
  *B.knots_u = *knots_u;
  B.knots_v->SetBezier(4);
  for (int i = 0; i < num_u; ++i) {
    const Point P0 = Cartesian(f, i, last), P3 = Cartesian(g, i, 0);
    Vector e0(P0 - Cartesian(f, i, last - 1)), e3(P3 - Cartesian(g, i, 1));
    const double leg0 = e0.Length(), leg3 = e3.Length();
    e0.Normalize();
    e3.Normalize();
    // All legs of a side of length 0: that side's tangent vanishes.
    const Point P1 = l > 0.0 ? P0 + e0 * (h / 3.0 / l * leg0) : P0;
    const Point P2 = m > 0.0 ? P3 + e3 * (h / 3.0 / m * leg3) : P3;
    (*B.poles)(i, 0) = P0;
    (*B.poles)(i, 1) = P1;
    (*B.poles)(i, 2) = P2;
    (*B.poles)(i, 3) = P3;
  }
  if (F.dim == 4 && G.dim == 4) {
    B.MakeRational();
    for (int i = 0; i < num_u; ++i) {
      const double w = f.At(i, last)[3];
      if (std::fabs(w - g.At(i, 0)[3]) >= 1e-8) continue;
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) B.poles->At(i, j)[k] *= w;
    }
  }
  F.JoinAlongV(B, 0.0, 0, 0);
  F.JoinAlongV(G, 0.0, 0, 0);
  return out.TakeData(F, 0);
}

QelNurbsSurface& QelNurbsSurface::BridgeJoin(const QelNurbsSurface& other, double cutThis, double cutOther) {
  QelNurbsSurface joined;
  BridgeSurfaces(joined, other, cutThis, cutOther);
  if (joined.dim > 0) TakeData(joined, 0);
  return *this;
}

}  // namespace vjlib
