// Stand-in forms of surface operations whose full versions come with later
// work. Each keeps the contract and signature of the full operation so that
// callers need no change when it replaces the stand-in here.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "algorithms/refine.h"
#include "core/grid.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

static constexpr int kNewtonSteps = 50;
static constexpr double kNewtonDamping = 0.9;

// ---------------------------------------------------------------------------
// Sub-surface (stand-in until the V4 sub-surface with border clipping):
// knot insertion to full multiplicity at both cut values, then the block of
// poles between them.

// Snaps x to a knot within 1e-6 and raises it to multiplicity ord.
static KnotVector WithFullMultiplicity(const KnotVector& knots, int ord, double x) {
  x = knots.SnapValue(x);
  const int times = ord - knots.MultiplicityOf(x);
  int last = 0;
  while (last + 1 < knots.count && knots[last + 1] <= x) ++last;
  KnotVector out;
  knots.WithInsertedKnots(out, last, x, times);
  return out;
}

static int FirstIndexOf(const KnotVector& knots, double x) {
  int i = 0;
  while (i + 1 < knots.count && knots[i] < x) ++i;
  return i;
}

// Cuts one direction of net to [a, b]; alongColumns: the u direction.
static void CutDirection(PointMatrix& net, KnotVector& knots, int ord, int& num, double a, double b,
                         bool alongColumns) {
  a = knots.SnapValue(a);
  b = knots.SnapValue(b);
  const KnotVector refined = WithFullMultiplicity(WithFullMultiplicity(knots, ord, a), ord, b);
  Matrix r;
  BuildRefinementMatrix(r, knots, refined, ord);
  const PointMatrix full =
      alongColumns ? ApplyRefinementMatrixToColumns(r, net) : ApplyRefinementMatrixToRows(net, r);
  const int s = FirstIndexOf(refined, a), e = FirstIndexOf(refined, b);
  num = e - s;
  PointMatrix block(alongColumns ? num : full.rows, alongColumns ? full.cols : num, full.dim);
  for (int i = 0; i < block.rows; ++i)
    for (int j = 0; j < block.cols; ++j) {
      const double* from = alongColumns ? full.At(i + s, j) : full.At(i, j + s);
      std::copy(from, from + full.dim, block.At(i, j));
    }
  KnotVector kept(num + ord);
  std::copy(refined.knots + s, refined.knots + s + num + ord, kept.knots);
  knots = std::move(kept.Normalize());
  net = std::move(block);
}

void QelNurbsSurface::SubSurface(QelNurbsSurface& out, double ua, double va, double ub, double vb, int withBorder) {
  PointMatrix net(*poles);
  KnotVector ku(*knots_u), kv(*knots_v);
  int nu = num_u, nv = num_v;
  CutDirection(net, ku, ord_u, nu, ua, ub, true);
  CutDirection(net, kv, ord_v, nv, va, vb, false);
  QelNurbsSurface part(dim, ord_u, ord_v, nu, nv);
  *part.poles = net;
  *part.knots_u = ku;
  *part.knots_v = kv;
  part.trim_mode = trim_mode;
  part.offset_kind = offset_kind;
  part.orientation = orientation;
  part.offset_distance = offset_distance;
  part.offset_second = offset_second;
  part.tolerance = tolerance;
  if (withBorder) *part.border = *border;
  out.TakeData(part, 0);
}

// ---------------------------------------------------------------------------
// Join along v (stand-in until the V4 join with compatibility and alignment):
// surfaces of one u order, u knots and v order are joined at this surface's
// last and other's first column; the v range is shared out by firstLength
// when it lies in (0, 1), else by the average control-row lengths. align and
// smooth are not looked at.

static double MeanRowLength(const PointMatrix& net) {
  double sum = 0.0;
  for (int i = 0; i < net.rows; ++i)
    for (int j = 1; j < net.cols; ++j) sum += net(i, j).DistanceTo(net(i, j - 1));
  return net.rows ? sum / net.rows : 0.0;
}

static bool SameKnots(const KnotVector& a, const KnotVector& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-9) return false;
  return true;
}

QelNurbsSurface& QelNurbsSurface::JoinAlongV(const QelNurbsSurface& other, double firstLength, int, int) {
  if (ord_u != other.ord_u || num_u != other.num_u || ord_v != other.ord_v || !SameKnots(*knots_u, *other.knots_u))
    return *this;
  QelNurbsSurface first(*this), second(other);
  if (first.dim != second.dim) {
    first.MakeRational();
    second.MakeRational();
  }
  const double l1 = MeanRowLength(*first.poles), l2 = MeanRowLength(*second.poles);
  const double share = firstLength > 0.0 && firstLength < 1.0 ? firstLength : (l1 + l2 > 0.0 ? l1 / (l1 + l2) : 0.5);
  const int k = ord_v, n1 = first.num_v, n2 = second.num_v;
  QelNurbsSurface joined(first.dim, ord_u, k, num_u, n1 + n2 - 1);
  *joined.knots_u = *first.knots_u;
  KnotVector& kv = *joined.knots_v;
  const KnotVector& a = *first.knots_v;
  const KnotVector& b = *second.knots_v;
  // k ends, the first's inner knots, k - 1 joint knots, the second's inner knots, k ends.
  int at = 0;
  for (int i = 0; i < n1; ++i) kv[at++] = share * (a[i] - a.First()) / (a.Last() - a.First());
  for (int i = 1; i < n2 + k; ++i) kv[at++] = share + (1.0 - share) * (b[i] - b.First()) / (b.Last() - b.First());
  for (int i = 0; i < num_u; ++i) {
    for (int j = 0; j < n1; ++j) (*joined.poles)(i, j) = (*first.poles)(i, j);
    for (int j = 1; j < n2; ++j) (*joined.poles)(i, n1 - 1 + j) = (*second.poles)(i, j);
    // The joint column: the two surfaces' touching poles merged.
    for (int c = 0; c < first.dim; ++c)
      joined.poles->At(i, n1 - 1)[c] = 0.5 * (first.poles->At(i, n1 - 1)[c] + second.poles->At(i, 0)[c]);
  }
  joined.orientation = orientation;
  joined.trim_mode = trim_mode;
  joined.tolerance = tolerance;
  return TakeData(joined, 1);
}

// ---------------------------------------------------------------------------
// Curve on surface (stand-in until the V5 lifting with its modes): the image
// of the parameter-space curve sampled at 8 x its pole count + 1 even
// parameters and interpolated as a cubic.

QelNurbsCurve::QelNurbsCurve(const QelNurbsSurface* surface, const QelNurbsCurve* uvCurve, int) : QelNurbsCurve() {
  auto& s = const_cast<QelNurbsSurface&>(*surface);
  auto& c = const_cast<QelNurbsCurve&>(*uvCurve);
  const int n = 8 * c.num + 1;
  Line images(n, 3);
  for (int i = 0; i < n; ++i) {
    Point uv(3, 0.0), p(3, 0.0);
    c.Evaluate(static_cast<double>(i) / (n - 1), uv, nullptr, nullptr);
    s.EvalPoint(uv[0], uv[1], p);
    images[i] = p;
  }
  QelNurbsCurve cubic(images, -4, 0);
  TakeData(cubic);
}

// ---------------------------------------------------------------------------
// Point inversion (stand-in until the V5 inversion with seams and restarts):
// damped Newton on the squared distance from the start, or from the control
// point nearest the target at its Greville parameters.

static void NearestPoleStart(const QelNurbsSurface& s, const Point& target, double& u, double& v) {
  const Vector gu = s.knots_u->GrevilleAbscissae(s.ord_u), gv = s.knots_v->GrevilleAbscissae(s.ord_v);
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < s.num_u; ++i)
    for (int j = 0; j < s.num_v; ++j) {
      const double d = (*s.poles)(i, j).SquaredDistance(target);
      if (d >= best) continue;
      best = d;
      u = gu[i];
      v = gv[j];
    }
}

int QelNurbsSurface::InvertPoint(Point& target, Point& uv, double* distance, const Point* start) {
  double u = 0.0, v = 0.0;
  if (start) {
    u = (*start)[0];
    v = (*start)[1];
  } else {
    NearestPoleStart(*this, target, u, v);
  }
  const Point goal = target.ToCartesian();
  Point p(3, 0.0);
  Vector du(3), dv(3), duv(3), duu(3), dvv(3);
  int status = -1;
  for (int step = 0; step < kNewtonSteps; ++step) {
    EvalPointDerivs2(u, v, p, du, dv, duv, duu, dvv);
    const Vector r = Vector(p) - goal;
    const double f = r.Dot(du), g = r.Dot(dv);
    const double a = du.Dot(du) + r.Dot(duu), b = du.Dot(dv) + r.Dot(duv), c = dv.Dot(dv) + r.Dot(dvv);
    const double det = a * c - b * b;
    if (std::fabs(det) < 1e-30) break;
    const double su = (c * f - b * g) / det, sv = (a * g - b * f) / det;
    u = std::clamp(u - kNewtonDamping * su, 0.0, 1.0);
    v = std::clamp(v - kNewtonDamping * sv, 0.0, 1.0);
    if (std::fabs(su) < 1e-10 && std::fabs(sv) < 1e-10) {
      status = 0;
      break;
    }
  }
  EvalPoint(u, v, p);
  if (distance) *distance = p.DistanceTo(goal);
  for (int k = 0; k < 3 && k < target.Dimension(); ++k) target[k] = p[k];
  if (target.Dimension() == 4) target[3] = 1.0;
  uv[0] = u;
  uv[1] = v;
  return status;
}

// ---------------------------------------------------------------------------
// Surface-surface intersection point (stand-in until the V7 solver with its
// projection retry and stepping fallback): damped Newton in (s, u', v'), the
// point on this surface moving along (ratio, 1) (dir 1) or (1, ratio) (dir 0).

int QelNurbsSurface::FindIntersectionPoint(QelNurbsSurface& other, int dir, double ratio, Point& uvThis,
                                           Point& uvOther, Point& pointThis, Point& pointOther) {
  const double du0 = dir == 1 ? ratio : 1.0, dv0 = dir == 1 ? 1.0 : ratio;
  const double u0 = uvThis[0], v0 = uvThis[1];
  double s = 0.0, u = uvOther[0], v = uvOther[1];
  Point p(3, 0.0), q(3, 0.0);
  Vector pu(3), pv(3), qu(3), qv(3);
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double a = std::clamp(u0 + s * du0, 0.0, 1.0), b = std::clamp(v0 + s * dv0, 0.0, 1.0);
    EvalPointDerivs(a, b, p, pu, pv);
    other.EvalPointDerivs(u, v, q, qu, qv);
    const Vector gap = Vector(p) - q;
    const Vector ps = pu * du0 + pv * dv0;
    Matrix J(3, 3, 0.0);
    for (int k = 0; k < 3; ++k) {
      J(k, 0) = ps[k];
      J(k, 1) = -qu[k];
      J(k, 2) = -qv[k];
    }
    if (J.Invert() != 0) return -1;
    double d[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) d[i] += J(i, k) * gap[k];
    // Converged when the parameter step vanishes: independent of the scale.
    if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 1e-13) {
      uvThis[0] = a;
      uvThis[1] = b;
      uvOther[0] = u;
      uvOther[1] = v;
      pointThis = p;
      pointOther = q;
      return step;
    }
    s -= kNewtonDamping * d[0];
    u = std::clamp(u - kNewtonDamping * d[1], 0.0, 1.0);
    v = std::clamp(v - kNewtonDamping * d[2], 0.0, 1.0);
  }
  return -1;
}

}  // namespace vjlib
