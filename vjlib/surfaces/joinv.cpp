// Compatibility of two surfaces (common dimension, orders and u knots) and
// the join of two surfaces along v.
#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "algorithms/refine.h"
#include "core/grid.h"
#include "core/line.h"
#include "entities/knotvector.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

// The blossom (polar form) of the degree k - 1 piece on span m of one net
// row at args[0 .. k - 2], by de Boor's algorithm with one argument per level.
static void Blossom(const PointMatrix& net, int row, const KnotVector& t, int k, int m, const double* args,
                    std::vector<double>& work, double* out) {
  const int p = k - 1, d = net.dim;
  for (int l = 0; l < k; ++l) {
    const int j = m - p + l;
    for (int c = 0; c < d; ++c)
      work[static_cast<size_t>(l * d + c)] = j >= 0 && j < net.cols ? net.At(row, j)[c] : 0.0;
  }
  for (int r = 1; r <= p; ++r)
    for (int l = p; l >= r; --l) {
      const int i = m - p + l;
      const double span = t[i + p - r + 1] - t[i];
      const double a = span > 0.0 ? (args[r - 1] - t[i]) / span : 0.0;
      for (int c = 0; c < d; ++c) {
        double& x = work[static_cast<size_t>(l * d + c)];
        x = (1.0 - a) * work[static_cast<size_t>((l - 1) * d + c)] + a * x;
      }
    }
  std::copy(work.begin() + p * d, work.begin() + (p + 1) * d, out);
}

// The old span whose piece gives new pole h: T[i] <= x < T[i + 1].
static int SpanOf(const KnotVector& t, int num, double x) {
  for (int i = 0; i + 1 < num; ++i)
    if (t[i] <= x && x < t[i + 1]) return i;
  return num < 2 ? 0 : num - 1;
}

// Exact degree elevation by blossoms: new pole h is the mean of the k
// blossom values at T'[h + 1 .. h + k], each with one argument left out.
QelNurbsSurface& QelNurbsSurface::ElevateDegreeV() {
  const KnotVector& t = *knots_v;
  const int k = ord_v;
  const KnotVector elevated = t.DegreeElevated();
  const int numV = elevated.count - (k + 1);
  QelNurbsSurface raised(dim, ord_u, k + 1, num_u, numV);
  CopyAttributesTo(raised);
  *raised.knots_u = *knots_u;
  *raised.knots_v = elevated;
  *raised.border = *border;
  std::vector<double> work(static_cast<size_t>(k * dim)), args(static_cast<size_t>(k)), sum(static_cast<size_t>(dim)),
      value(static_cast<size_t>(dim));
  for (int h = 0; h < numV; ++h) {
    const int m = SpanOf(t, num_v, elevated[h]);
    for (int i = 0; i < num_u; ++i) {
      std::fill(sum.begin(), sum.end(), 0.0);
      for (int left = 1; left <= k; ++left) {
        int n = 0;
        for (int j = 1; j <= k; ++j)
          if (j != left) args[static_cast<size_t>(n++)] = elevated[h + j];
        Blossom(*poles, i, t, k, m, args.data(), work, value.data());
        for (int c = 0; c < dim; ++c) sum[static_cast<size_t>(c)] += value[static_cast<size_t>(c)];
      }
      for (int c = 0; c < dim; ++c) raised.poles->At(i, h)[c] = sum[static_cast<size_t>(c)] / k;
    }
  }
  return TakeData(raised, 0);
}

// The refined surface keeps this surface's attributes and border: knot
// insertion does not change the parametrisation, so the trims stay valid.
QelNurbsSurface QelNurbsSurface::MergeUKnots(const QelNurbsCurve& reference) {
  KnotVector theirs(*reference.knots), merged;
  MergeKnotVectors(*knots_u, merged, theirs, 1e-6);
  if (merged.count == knots_u->count) return QelNurbsSurface(*this);
  QelNurbsSurface refined(dim, ord_u, ord_v, merged.count - ord_u, num_v);
  *refined.knots_u = merged;
  *refined.knots_v = *knots_v;
  knots_u->SnapToKnotsOf(merged);
  InvalidateCache();
  Matrix r;
  BuildRefinementMatrix(r, *knots_u, merged, ord_u);
  *refined.poles = ApplyRefinementMatrixToColumns(r, *poles);
  CopyAttributesTo(refined);
  *refined.border = *border;
  return refined;
}

static void RaiseOrders(QelNurbsSurface& s, int dim, int ku, int kv) {
  if (s.dim < dim && s.dim != 4) s.MakeRational();
  while (s.ord_u < ku) {
    s.SwapUV();
    s.ElevateDegreeV();
    s.SwapUV();
  }
  while (s.ord_v < kv) s.ElevateDegreeV();
}

void QelNurbsSurface::MakeCompatible(QelNurbsSurface& other) {
  const int d = std::max(dim, other.dim), ku = std::max(ord_u, other.ord_u), kv = std::max(ord_v, other.ord_v);
  RaiseOrders(*this, d, ku, kv);
  RaiseOrders(other, d, ku, kv);
  QelNurbsCurve theirs, ours;
  other.GetControlRowCurve(theirs, 0, 0);
  QelNurbsSurface mine = MergeUKnots(theirs);
  TakeData(mine, 0);
  GetControlRowCurve(ours, 0, 0);
  QelNurbsSurface merged = other.MergeUKnots(ours);
  other.TakeData(merged, 0);
}

// The mean polyline length of the net's rows (Cartesian).
static double MeanRowLength(const PointMatrix& net) {
  if (net.rows == 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < net.rows; ++i) {
    const Line row = net.Row(i);
    sum += net.dim == 4 ? row.ToCartesian().Length() : Line(row).Length();
  }
  return sum / net.rows;
}

// The mean ratio of the arm lengths on both sides of the junction.
static double JunctionArmRatio(const QelNurbsSurface& q, const QelNurbsSurface& second) {
  const int n1 = q.num_v;
  double sum = 0.0;
  for (int i = 0; i < q.num_u; ++i) {
    const double d = q.GetControlPoint(i, n1 - 1).DistanceTo(q.GetControlPoint(i, n1 - 2));
    const double g = second.GetControlPoint(i, 1).DistanceTo(second.GetControlPoint(i, 0));
    sum += g > 1e-8 ? d / g : 1.0;
  }
  return sum / q.num_u;
}

static void ScaleKnots(KnotVector& k, double scale, double shift) {
  for (int i = 0; i < k.count; ++i) k[i] = k[i] * scale + shift;
}

void JoinSurfacesAlongV(const QelNurbsSurface& first, QelNurbsSurface& out, QelNurbsSurface second, double firstLength,
                        int align, int smooth) {
  QelNurbsSurface q(first);
  if (align && AlignSurfacesAtCommonEdge(q, second, nullptr, nullptr) > 0.1) {
    QelNurbsSurface empty;
    out.TakeData(empty, 0);
    return;
  }
  q.MakeCompatible(second);
  const bool measured = firstLength == 0.0;
  const double l1 = measured ? MeanRowLength(*q.poles) : firstLength;
  const double l2 = measured ? MeanRowLength(*second.poles) : 1.0;
  if (l1 < 1e-5) {
    out.TakeData(second, 0);
    return;
  }
  if (l2 < 1e-5) {
    QelNurbsSurface unchanged(first);
    out.TakeData(unchanged, 0);
    return;
  }
  ScaleKnots(*q.knots_v, l1, 0.0);
  ScaleKnots(*second.knots_v, l2, l1);
  KnotVector joinedV;
  q.knots_v->Join(joinedV, *second.knots_v);
  joinedV.Normalize();
  QelNurbsSurface joined(q.dim, q.ord_u, q.ord_v, q.num_u, joinedV.count - q.ord_v);
  *joined.knots_u = *q.knots_u;
  *joined.knots_v = joinedV;
  const double ratio = smooth ? JunctionArmRatio(q, second) : 0.0;
  for (int i = 0; i < q.num_u; ++i) {
    const Line row = Line(q.poles->Row(i)).Join(Line(second.poles->Row(i)), smooth + 1, ratio);
    assert(row.rows == joined.num_v);
    std::copy(row.data, row.data + static_cast<size_t>(row.rows) * row.dim, joined.poles->At(i, 0));
  }
  out.TakeData(joined, 0);
}

QelNurbsSurface& QelNurbsSurface::JoinAlongV(const QelNurbsSurface& other, double firstLength, int align, int smooth) {
  QelNurbsSurface result;
  JoinSurfacesAlongV(*this, result, QelNurbsSurface(other), firstLength, align, smooth);
  if (result.dim > 0) TakeData(result, 0);
  return *this;
}

}  // namespace vjlib
