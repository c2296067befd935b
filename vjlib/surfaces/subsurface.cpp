// Sub-surfaces over a parameter box with their clipped trim border, and the
// refinement of boundary polylines until their chords follow the surface.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "algorithms/refine.h"
#include "core/grid.h"
#include "core/paramlist.h"
#include "core/vector.h"
#include "entities/knotvector.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

// One direction of the cut: knots refined so that both ends have
// multiplicity ord - 1, and the first and last span index of the box.
struct CutRange {
  KnotVector refined;
  int first = 0;
  int last = 0;
};

static CutRange CutKnots(const KnotVector& knots, int ord, double low, double high) {
  CutRange r;
  knots.WithSplitKnot(r.refined, ord, low);
  r.refined.InsertSplitKnot(ord, high);
  r.first = r.refined.FindSpan(low);
  r.last = r.refined.FindSpan(high);
  // A knot that already had full multiplicity at the end keeps ord - 1 copies.
  while (r.last > ord && r.refined[r.last - ord + 1] == high) --r.last;
  return r;
}

// The knots of the cut: ord - 1 copies at each end as refined, the outer
// ones repeated once more, mapped onto [0, 1].
static void CutKnotVector(const CutRange& r, int ord, int n, KnotVector& out) {
  KnotVector k(n + ord);
  const int offset = r.first - ord + 1;
  for (int i = 1; i <= n + ord - 2; ++i) k[i] = r.refined[offset + i];
  k[0] = k[1];
  k[n + ord - 1] = k[n + ord - 2];
  out = std::move(k.Normalize());
}

void QelNurbsSurface::SubSurface(QelNurbsSurface& out, double ua, double va, double ub, double vb, int withBorder) {
  ua = std::clamp(ua, 0.0, 1.0), ub = std::clamp(ub, 0.0, 1.0);
  va = std::clamp(va, 0.0, 1.0), vb = std::clamp(vb, 0.0, 1.0);
  if (!(ua < ub && va < vb) || !Evaluable()) return;
  const CutRange cu = CutKnots(*knots_u, ord_u, ua, ub);
  const CutRange cv = CutKnots(*knots_v, ord_v, va, vb);
  Matrix ru, rv;
  BuildRefinementMatrix(ru, *knots_u, cu.refined, ord_u);
  BuildRefinementMatrix(rv, *knots_v, cv.refined, ord_v);
  const PointMatrix net = ApplyRefinementMatrixToRows(ApplyRefinementMatrixToColumns(ru, *poles), rv);
  const int n = cu.last - cu.first + 1, m = cv.last - cv.first + 1;
  QelNurbsSurface part(dim, ord_u, ord_v, n, m);
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < m; ++l) {
      const double* from = net.At(cu.first - ord_u + 1 + k, cv.first - ord_v + 1 + l);
      std::copy(from, from + dim, part.poles->At(k, l));
    }
  CutKnotVector(cu, ord_u, n, *part.knots_u);
  CutKnotVector(cv, ord_v, m, *part.knots_v);
  CopyAttributesTo(part);
  if (withBorder && border->count) {
    Border clipped(*border);
    part.border->TakeAll(clipped);
    part.border->ClipToBox(ua, va, ub, vb);
    part.border->RefineOnSurface(part, 0.0);
  }
  out.TakeData(part, 0);
}

// Bisection of one chord, a pending half being its parameter ends, the
// space point of its far end and its splitting level.
struct PendingHalf {
  double u0, v0, u1, v1;
  Point end;
  int level;
};

static constexpr int kMaxSplitDepth = 10;
static constexpr double kProbeFraction = 0.12345678901234;

static Point SurfacePoint(QelNurbsSurface& s, double u, double v) {
  Point p(3, 0.0);
  s.EvalPoint(u, v, p);
  return p;
}

static double ChordDeviation(const Point& c, const Point& e, const Point& m, double chord) {
  return CrossProduct(Vector(m - c), Vector(e - c)).Length() / chord;
}

using UvPoints = std::vector<std::array<double, 2>>;

static void Store(UvPoints& work, int& b, double u, double v) {
  if (b < static_cast<int>(work.size())) work[static_cast<size_t>(b)] = {u, v};
  else work.push_back({u, v});
  ++b;
}

// A segment along a whole iso-line of the square becomes the samples of that
// iso-curve, in the segment's direction. Result: false for any other segment.
static bool StoreIsoSegment(QelNurbsSurface& s, const double* p, const double* q, double tol, UvPoints& work,
                            int& b) {
  const bool uFixed = std::fabs(p[0] - q[0]) < 1e-4 && std::fabs(p[1] - q[1]) >= 1 - 1e-6;
  const bool vFixed = !uFixed && std::fabs(p[1] - q[1]) < 1e-4 && std::fabs(p[0] - q[0]) >= 1 - 1e-6;
  if (!uFixed && !vFixed) return false;
  const double t = uFixed ? (p[0] + q[0]) / 2 : (p[1] + q[1]) / 2;
  QelNurbsCurve iso;
  s.GetIsoCurve(iso, uFixed ? 1 : 0, 0, t);
  ParamPointList samples;
  iso.Polygonize(samples, tol);
  if (s.offset_kind) s.RefineIsoPolyline(uFixed, t, tol, &samples);
  if (uFixed ? p[1] >= q[1] : p[0] >= q[0]) samples.Reverse();
  samples.cursor = nullptr;
  while (ParamPoint* sample = samples.Next()) {
    if (uFixed) Store(work, b, t, sample->t);
    else Store(work, b, sample->t, t);
  }
  return true;
}

// Bisects segment p-q in parameter space until every chord lies within tol
// of the surface at its midpoint and, when long enough, at a probe point off
// the middle. Each half carries its own level, so that no chord is split
// more than kMaxSplitDepth times: a segment the surface cannot satisfy ends
// as 2^kMaxSplitDepth chords rather than splitting down to rounding noise.
static void StoreBisectedSegment(QelNurbsSurface& s, const double* p, const double* q, double tol, UvPoints& work,
                                 int& b) {
  Store(work, b, p[0], p[1]);
  std::vector<PendingHalf> stack;
  stack.reserve(kMaxSplitDepth);
  double u0 = p[0], v0 = p[1], u1 = q[0], v1 = q[1];
  int level = 0;
  Point c = SurfacePoint(s, u0, v0), e = SurfacePoint(s, u1, v1);
  for (;;) {
    const double um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
    const Point m = SurfacePoint(s, um, vm);
    const double h = c.DistanceTo(e);
    double k = h;
    if (h >= tol) k = ChordDeviation(c, e, m, h);
    else if (b == 1 && c.DistanceTo(m) > tol) k = 2 * tol;
    bool split = k >= tol;
    if (!split && h > 1e-5 && std::fabs(u1 - u0) + std::fabs(v1 - v0) > 0.01) {
      const Point probe = SurfacePoint(s, u0 + kProbeFraction * (u1 - u0), v0 + kProbeFraction * (v1 - v0));
      split = ChordDeviation(c, e, probe, h) > tol;
    }
    if (split && level < kMaxSplitDepth) {
      stack.push_back({um, vm, u1, v1, e, ++level});
      u1 = um, v1 = vm, e = m;
      continue;
    }
    Store(work, b, u1, v1);
    if (stack.empty()) return;
    const PendingHalf half = stack.back();
    stack.pop_back();
    u0 = half.u0, v0 = half.v0, u1 = half.u1, v1 = half.v1;
    level = half.level;
    c = e;
    e = half.end;
  }
}

B_Line& B_Line::RefineOnSurface(QelNurbsSurface& s, double tol) {
  if (tol == 0.0) tol = 0.025;
  UvPoints work;
  int a = 0;
  for (int i = 0; i + 1 < rows; ++i) {
    if (!StoreIsoSegment(s, Row(i), Row(i + 1), tol, work, a)) StoreBisectedSegment(s, Row(i), Row(i + 1), tol, work, a);
    if (i + 2 < rows) --a;
  }
  if (a == rows || rows < 2) return *this;
  Line refined(a, 2);
  for (int i = 0; i < a; ++i) std::copy(work[static_cast<size_t>(i)].begin(), work[static_cast<size_t>(i)].end(), refined.Row(i));
  Line::operator=(std::move(refined));
  return *this;
}

B_LineArray& B_LineArray::RefineOnSurface(QelNurbsSurface& s, double tol) {
  for (int i = 0; i < count; ++i)
    if (At(i)) At(i)->RefineOnSurface(s, tol == 0.0 ? 0.025 : tol);
  return *this;
}

}  // namespace vjlib
