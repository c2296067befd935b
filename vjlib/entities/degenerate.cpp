// Degenerate boundaries, clamping and knot separation of NURBS surfaces:
// collapsed edges are detected by vanishing corner derivatives and short
// boundary iso-curves, thin degenerate strips are cut off by a sub-surface,
// and unclamped knot vectors are clamped by knot insertion.
#include <algorithm>
#include <utility>

#include "algorithms/refine.h"
#include "core/grid.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

// A first derivative shorter than this counts as vanishing.
static constexpr double kVanishing = 2e-8;
// A boundary iso-curve shorter than this counts as collapsed.
static constexpr double kCollapsedEdge = 0.001;

static double BoundaryLength(QelNurbsSurface& s, int dir, double t) {
  QelNurbsCurve iso;
  s.GetIsoCurve(iso, dir, 0, t);
  return iso.ArcLength(0.0, 1.0);
}

static bool HasVanishingDerivative(QelNurbsSurface& s, double u, double v) {
  Point p(3, 0.0);
  Vector du(3), dv(3);
  s.EvalPointDerivs(u, v, p, du, dv);
  return du.Length() < kVanishing || dv.Length() < kVanishing;
}

int QelNurbsSurface::IsDegenerate() {
  if (HasVanishingDerivative(*this, 0.0, 0.0) || HasVanishingDerivative(*this, 1.0, 1.0)) return 1;
  // v = 0, v = 1, u = 0, u = 1.
  const int dirs[4] = {0, 0, 1, 1};
  const double at[4] = {0.0, 1.0, 0.0, 1.0};
  for (int k = 0; k < 4; ++k)
    if (BoundaryLength(*this, dirs[k], at[k]) < kCollapsedEdge) return 1;
  return 0;
}

static void CollapseRow(PointMatrix& net, int i) {
  const Line collapsed = net.Row(i).CollapsedToCentroid();
  std::copy(collapsed.data, collapsed.data + static_cast<size_t>(net.cols) * net.dim, net.At(i, 0));
}

static void CollapseColumn(PointMatrix& net, int j) {
  const Line collapsed = net.GetColumn(j).CollapsedToCentroid();
  for (int i = 0; i < net.rows; ++i) std::copy(collapsed.Row(i), collapsed.Row(i) + net.dim, net.At(i, j));
}

QelNurbsSurface& QelNurbsSurface::CollapseDegenerateEdges() {
  // u = 0, u = 1, v = 0, v = 1, all measured before anything changes.
  const double lengths[4] = {BoundaryLength(*this, 1, 0.0), BoundaryLength(*this, 1, 1.0),
                             BoundaryLength(*this, 0, 0.0), BoundaryLength(*this, 0, 1.0)};
  for (int k = 0; k < 4; ++k) {
    // Length exactly 0: already collapsed.
    if (lengths[k] == 0.0 || lengths[k] >= kCollapsedEdge) continue;
    if (k < 2) CollapseRow(*poles, k == 0 ? 0 : num_u - 1);
    else CollapseColumn(*poles, k == 2 ? 0 : num_v - 1);
    InvalidateCache();
  }
  return *this;
}

// Insets of one corner: a parameter moves in (by 2e-6, 2e-5, 2e-4, 2e-3) while
// the derivative along the other parameter vanishes there. sign +1 probes the
// corner (0, 0) inwards, -1 the corner (1, 1).
static void CornerInsets(QelNurbsSurface& s, double sign, double& u, double& v) {
  const double u0 = u, v0 = v;
  bool uSettled = false, vSettled = false;
  double step = 2e-6;
  for (int pass = 0; pass < 4; ++pass) {
    Point p(3, 0.0);
    Vector du(3), dv(3);
    s.EvalPointDerivs(u, v, p, du, dv);
    if (!vSettled) {
      if (du.Length() < kVanishing) v = v0 + sign * step;
      else vSettled = true;
    }
    if (!uSettled) {
      if (dv.Length() < kVanishing) u = u0 + sign * step;
      else uSettled = true;
    }
    if (uSettled && vSettled) return;
    step *= 10.0;
  }
}

QelNurbsSurface& QelNurbsSurface::TrimDegenerateBorders(int withBorder) {
  CollapseDegenerateEdges();
  const short savedKind = offset_kind;
  offset_kind = 0;  // the insets are found on the base surface
  double ua = 0.0, va = 0.0, ub = 1.0, vb = 1.0;
  CornerInsets(*this, 1.0, ua, va);
  CornerInsets(*this, -1.0, ub, vb);
  if (ua != 0.0 || va != 0.0 || ub != 1.0 || vb != 1.0) {
    QelNurbsSurface part;
    SubSurface(part, ua, va, ub, vb, withBorder);
    TakeData(part, 0);
  }
  offset_kind = savedKind;
  return *this;
}

// Clamps one direction by knot insertion at both domain ends and keeps the
// window of num poles and num + ord knots that starts at index ord - 1
// (alongColumns: the u direction, whose poles run down the columns).
static void ClampDirection(PointMatrix& net, KnotVector& knots, int ord, int num, bool alongColumns) {
  const KnotVector clamped = knots.ClampingRefinement(ord - 1);
  Matrix refinement;
  BuildRefinementMatrix(refinement, knots, clamped, ord);
  const PointMatrix refined =
      alongColumns ? ApplyRefinementMatrixToColumns(refinement, net) : ApplyRefinementMatrixToRows(net, refinement);
  for (int i = 0; i < net.rows; ++i)
    for (int j = 0; j < net.cols; ++j) {
      const double* from = alongColumns ? refined.At(i + ord - 1, j) : refined.At(i, j + ord - 1);
      std::copy(from, from + net.dim, net.At(i, j));
    }
  KnotVector kept(num + ord);
  std::copy(clamped.knots + ord - 1, clamped.knots + ord - 1 + num + ord, kept.knots);
  knots = std::move(kept);
}

void QelNurbsSurface::Clamp(int inU, int inV) {
  if (inU) ClampDirection(*poles, *knots_u, ord_u, num_u, true);
  if (inV) ClampDirection(*poles, *knots_v, ord_v, num_v, false);
  knots_u->Normalize();
  knots_v->Normalize();
  InvalidateCache();
}

// Each call makes up to 100 passes; a vector that still moves after this many
// calls is left as it is rather than looping on.
static constexpr int kSpreadCalls = 10;

static void SpreadUntilSettled(KnotVector& knots, int ord) {
  for (int call = 0; call < kSpreadCalls && knots.SpreadNearDuplicates(ord) > 0; ++call) {
  }
}

void QelNurbsSurface::SeparateNearKnots() {
  SpreadUntilSettled(*knots_u, ord_u);
  SpreadUntilSettled(*knots_v, ord_v);
  InvalidateCache();
}

}  // namespace vjlib
