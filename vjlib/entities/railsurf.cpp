// Surfaces along a rail: a run of surface pieces, each covering a stretch of
// the rail, is skinned into one surface whose direction along the rail
// follows the rail's (or its refit's) knot structure.
#include "core/numarrays.h"
#include "core/vjarray.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

namespace {

// The local parameter of x in its interval k of params (0 for a stretch
// shorter than 1e-8).
double LocalParameter(const doubleArray& params, int k, double x) {
  const double lo = params.Get(k), hi = params.Get(k + 1);
  return hi - lo < 1e-8 ? 0.0 : (x - lo) / (hi - lo);
}

// Row j of net = the interpolant through pole j of every curve of isos.
template <class Interpolate>
void FillRows(PointMatrix& net, const QelNurbsCurveArray& isos, int numU, Interpolate interpolate) {
  const int m = isos.count;
  for (int j = 0; j < numU; ++j) {
    Line through(m, isos.At(0)->poles->dim);
    for (int i = 0; i < m; ++i) through[i] = (*isos.At(i)->poles)[j];
    const QelNurbsCurve row = interpolate(through, j);
    for (int i = 0; i < row.num; ++i) net(j, i) = (*row.poles)[i];
  }
}

}  // namespace

int QelNurbsSurfaceArray::SkinAlongRail(const doubleArray& railParams, int start, int end, const QelNurbsCurve& rail,
                                         QelNurbsSurfaceArray& out) const {
  const double r0 = railParams.Get(start), r1 = railParams.Get(end);
  doubleArray r;
  for (int i = start; i <= end; ++i) {
    const double x = (railParams.Get(i) - r0) / (r1 - r0);
    r.Append(&x);
  }
  const QelNurbsCurve refitted(rail.SubCurve(r0, r1), r, 0.025);
  const Vector samples = refitted.knots->DistinctKnots();
  QelNurbsCurveArray isos(samples.Count(), 1);
  for (int i = 0; i < samples.Count(); ++i) {
    const int k = r.FindInterval(samples[i]);
    QelNurbsCurve iso;
    At(start + k)->GetIsoCurve(iso, 0, 2, LocalParameter(r, k, samples[i]));
    isos.Set(i, new QelNurbsCurve(iso));
  }
  const QelNurbsCurve& first = *isos.At(0);
  const int m = samples.Count();
  QelNurbsSurface skin(first.dim, first.ord, refitted.ord, first.num, m + 2);
  *skin.knots_u = *first.knots;
  *skin.knots_v = *refitted.knots;
  FillRows(*skin.poles, isos, first.num, [&](Line& through, int j) {
    Vector startTangent((*isos.At(0)->normal_curve->poles)[j]);
    Vector endTangent((*isos.At(m - 1)->normal_curve->poles)[j]);
    KnotVector k(*refitted.knots);
    return QelNurbsCurve(through, refitted.ord, 3, &k, &startTangent, &endTangent);
  });
  skin.shared = 1;
  out.Set(out.count, new QelNurbsSurface(skin));
  return 0;
}

QelNurbsSurface::QelNurbsSurface(const QelNurbsCurve& rail, const doubleArray& railParams,
                                 const QelNurbsSurfaceArray& pieces) {
  const Vector g = rail.knots->GrevilleAbscissae(rail.ord);
  const int m = g.Count();
  QelNurbsCurveArray isos(m, 1);
  for (int i = 0; i < m; ++i) {
    const int k = railParams.FindInterval(g[i]);
    auto* iso = new QelNurbsCurve();
    pieces.At(k)->GetIsoCurve(*iso, 0, 0, LocalParameter(railParams, k, g[i]));
    isos.Set(i, iso);
  }
  isos.MakeCompatible(0, m, 1);
  const QelNurbsCurve& first = *isos.At(0);
  Allocate(first.dim, first.ord, rail.ord, first.num, m);
  *knots_u = *first.knots;
  *knots_v = *rail.knots;
  FillRows(*poles, isos, num_u, [&](Line& through, int) {
    KnotVector k(*knots_v);
    return QelNurbsCurve(through, rail.ord, 0, &k);
  });
}

}  // namespace vjlib
