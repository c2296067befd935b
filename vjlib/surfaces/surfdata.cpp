// Surface data: construction from raw nets and knots with validation and
// repair, data and attribute copies, single poles, control rows as curves,
// index-space products of grids and the offset direction checks.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/grid.h"
#include "core/line.h"
#include "core/owned.h"
#include "core/vector.h"
#include "entities/knotvector.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

QelNurbsSurface::QelNurbsSurface(int d, int ordU, int ordV, int numU, int numV, PointMatrix* net,
                                 KnotVector* uKnots, KnotVector* vKnots)
    : dim(static_cast<short>(d)),
      ord_u(ordU),
      ord_v(ordV),
      num_u(numU),
      num_v(numV),
      span_patch(new PointMatrix(ordU, ordV, d)),
      knots_u(uKnots),
      knots_v(vKnots),
      poles(net),
      border(new Border()) {
  ResetState();
  Validate();
}

// One direction of the net as Validate repairs it: its knots, order, pole
// count and the test and removal of pole rows (u) or columns (v).
struct NetDirection {
  KnotVector& knots;
  int ord;
  int& num;
  std::function<bool(int, int)> coincide;
  std::function<void(int)> remove;
};

static void RemoveKnot(KnotVector& knots, int i) {
  KnotVector fewer(knots.count - 1);
  std::copy(knots.knots, knots.knots + i, fewer.knots);
  std::copy(knots.knots + i + 1, knots.knots + knots.count, fewer.knots + i);
  knots = std::move(fewer);
}

static void DropPole(NetDirection& d, int pole, int knot) {
  d.remove(pole);
  --d.num;
  RemoveKnot(d.knots, knot);
}

// Steps 3 and 4: an end knot repeated beyond the order loses a repeat
// together with a pole that coincides with its neighbour; otherwise near
// duplicates are spread apart and the repair stops.
static void TrimEndMultiplicity(NetDirection& d, bool atStart) {
  for (;;) {
    const int end = atStart ? 0 : d.knots.count - 1;
    if (d.knots.MultiplicityAt(end) <= d.ord || d.knots.count < 2 * d.ord) return;
    const int a = atStart ? 0 : d.num - 2;
    if (!d.coincide(a, a + 1)) {
      d.knots.SpreadNearDuplicates(d.ord);
      return;
    }
    DropPole(d, atStart ? 1 : d.num - 2, atStart ? d.ord : d.knots.count - d.ord - 1);
  }
}

// Step 7: an interior knot of full multiplicity joins two pieces; when the
// poles on both sides of it coincide one copy and one pole go (the surface
// stays the same), otherwise both are kept so that the geometry is unchanged.
// Result: false when a multiplicity exceeds the order.
static bool ReduceInteriorMultiplicity(NetDirection& d) {
  for (int t = d.ord; t < d.knots.count - d.ord;) {
    const int m = d.knots.MultiplicityAt(t);
    if (m > d.ord) return false;
    if (m == d.ord && d.coincide(t - 1, t)) {
      DropPole(d, t, t);
      --t;
    }
    t += m;
  }
  return true;
}

static bool HasClampedEnds(const KnotVector& k, int ord) {
  return k.MultiplicityAt(0) == ord && k.MultiplicityAt(k.count - 1) == ord;
}

static bool SizesFit(int num, int ord, const KnotVector* k) {
  return k && ord > 1 && num >= ord && k->count >= 2 * ord && k->count == num + ord;
}

// 1 when rows a and b of net (columns with alongColumns) coincide pole by
// pole within 1e-6.
static bool NetLinesCoincide(const PointMatrix& net, int a, int b, bool alongColumns) {
  const int n = alongColumns ? net.rows : net.cols;
  for (int k = 0; k < n; ++k) {
    double* p = alongColumns ? net.At(k, a) : net.At(a, k);
    double* q = alongColumns ? net.At(k, b) : net.At(b, k);
    if (!(Point(p, net.dim).DistanceTo(Point(q, net.dim)) < 1e-6)) return false;
  }
  return true;
}

int QelNurbsSurface::Validate() {
  if (dim <= 1 || !poles || !SizesFit(num_u, ord_u, knots_u) || !SizesFit(num_v, ord_v, knots_v)) {
    dim = static_cast<short>(-std::abs(dim));
    return 0;
  }
  const bool simpleU = knots_u->MultiplicityAt(0) == 1 && knots_u->MultiplicityAt(knots_u->count - 1) == 1;
  const bool simpleV = knots_v->MultiplicityAt(0) == 1 && knots_v->MultiplicityAt(knots_v->count - 1) == 1;
  if (simpleU || simpleV) Clamp(simpleU, simpleV);
  NetDirection u{*knots_u, ord_u, num_u, [this](int a, int b) { return NetLinesCoincide(*poles, a, b, false); },
                 [this](int i) { poles->RemoveRow(i); }};
  NetDirection v{*knots_v, ord_v, num_v, [this](int a, int b) { return NetLinesCoincide(*poles, a, b, true); },
                 [this](int j) { poles->RemoveColumn(j); }};
  for (NetDirection* d : {&u, &v}) {
    TrimEndMultiplicity(*d, true);
    TrimEndMultiplicity(*d, false);
  }
  knots_u->SnapEndKnots(ord_u);
  knots_v->SnapEndKnots(ord_v);
  InvalidateCache();
  if (!HasClampedEnds(*knots_u, ord_u) || !HasClampedEnds(*knots_v, ord_v) || !ReduceInteriorMultiplicity(u) ||
      !ReduceInteriorMultiplicity(v)) {
    dim = static_cast<short>(-std::abs(dim));
    return 0;
  }
  return 1;
}

void QelNurbsSurface::CopyAttributesTo(QelNurbsSurface& out) const {
  out.trim_mode = trim_mode;
  out.offset_kind = offset_kind;
  out.orientation = orientation;
  out.offset_distance = offset_distance;
  out.offset_second = offset_second;
  out.tolerance = tolerance;
  out.lower_u = 0.0;
  out.upper_u = -1.0;
  out.lower_v = 0.0;
  out.upper_v = 0.0;
}

QelNurbsSurface& QelNurbsSurface::CopyData(const QelNurbsSurface& src) {
  if (this == &src) return *this;
  dim = src.dim;
  ord_u = src.ord_u;
  ord_v = src.ord_v;
  num_u = src.num_u;
  num_v = src.num_v;
  src.CopyAttributesTo(*this);
  lower_u = src.lower_u;
  upper_u = src.upper_u;
  lower_v = src.lower_v;
  upper_v = src.upper_v;
  AssignInto(poles, src.poles);
  AssignInto(knots_u, src.knots_u);
  AssignInto(knots_v, src.knots_v);
  AssignInto(span_patch, src.span_patch);
  if (border && src.border) *border = *src.border;
  return *this;
}

Point QelNurbsSurface::GetControlPoint(int i, int j) const {
  assert(i >= 0 && i < num_u && j >= 0 && j < num_v);
  return Point((*poles)(i, j));
}

void QelNurbsSurface::SetControlPoint(int i, int j, const Point& p) {
  assert(i >= 0 && i < num_u && j >= 0 && j < num_v);
  double* pole = poles->At(i, j);
  for (int c = 0; c < std::min(p.Dimension(), static_cast<int>(dim)); ++c) pole[c] = p[c];
  InvalidateCache();
}

void QelNurbsSurface::GetControlRowCurve(QelNurbsCurve& out, int dir, int index) const {
  const bool alongU = dir == 0;
  QelNurbsCurve curve(dim, alongU ? ord_u : ord_v, alongU ? num_u : num_v);
  *curve.poles = alongU ? poles->GetColumn(index) : Line(poles->Row(index));
  *curve.knots = alongU ? *knots_u : *knots_v;
  out = std::move(curve);
}

PointMatrix PointMatrix::LeftMultiplied(const Matrix& m, const PointMatrix& g) {
  assert(m.cols <= g.rows);
  PointMatrix r(m.rows, g.cols, g.dim);
  std::fill(r.data, r.data + static_cast<size_t>(r.rows) * r.cols * r.dim, 0.0);
  for (int i = 0; i < m.rows; ++i)
    for (int l = 0; l < m.cols; ++l) {
      const double f = m(i, l);
      if (f == 0.0) continue;
      for (int j = 0; j < g.cols; ++j)
        for (int c = 0; c < g.dim; ++c) r.At(i, j)[c] += f * g.At(l, j)[c];
    }
  return r;
}

PointMatrix PointMatrix::RightMultiplied(const PointMatrix& g, const Matrix& m) {
  assert(g.cols <= m.rows);
  const int d = std::abs(g.dim);
  PointMatrix r(g.rows, m.cols, d);
  std::fill(r.data, r.data + static_cast<size_t>(r.rows) * r.cols * d, 0.0);
  for (int i = 0; i < g.rows; ++i)
    for (int l = 0; l < g.cols; ++l)
      for (int j = 0; j < m.cols; ++j) {
        const double f = m(l, j);
        if (f == 0.0) continue;
        for (int c = 0; c < d; ++c) r.At(i, j)[c] += f * g.At(i, l)[c];
      }
  return r;
}

void Line::LowerCorner(Point& out) const {
  Point upper(4, 0.0);
  Bounds(out, upper);
}

void Line::UpperCorner(Point& out) const {
  Point lower(4, 0.0);
  Bounds(lower, out);
}

// 1 when the partial derivatives of the offset copy point the way the
// surface's do at (u, v).
static bool SameDirections(QelNurbsSurface& s, QelNurbsSurface& offset, double u, double v) {
  Point p(3, 0.0), q(3, 0.0);
  Vector su(3), sv(3), ou(3), ov(3);
  s.EvalPointDerivs(u, v, p, su, sv);
  offset.EvalPointDerivs(u, v, q, ou, ov);
  return su.Dot(ou) > 0.0 && sv.Dot(ov) > 0.0;
}

// The samples k_i + s (k_{i+1} - k_i) for consecutive distinct knots and the
// given fractions; the last knot itself is never a sample.
static std::vector<double> KnotSamples(const KnotVector& knots, std::initializer_list<double> fractions) {
  const Vector distinct = knots.DistinctKnots();
  std::vector<double> out;
  for (int i = 0; i + 1 < distinct.Count(); ++i)
    for (double s : fractions) out.push_back(distinct[i] + s * (distinct[i + 1] - distinct[i]));
  return out;
}

bool QelNurbsSurface::OffsetKeepsOrientation(double d) {
  QelNurbsSurface offset(*this);
  offset.SetOffset(d, 0.0, 1);
  const std::vector<double> vs = KnotSamples(*knots_v, {0.0, 0.5});
  for (double u : KnotSamples(*knots_u, {0.0, 0.5}))
    for (double v : vs)
      if (!SameDirections(*this, offset, u, v)) return false;
  return true;
}

bool QelNurbsSurface::OffsetKeepsOrientationAlongCurve(const QelNurbsCurve& c, double d) {
  QelNurbsSurface offset(*this);
  offset.SetOffset(d, 0.0, 1);
  QelNurbsCurve curve(c);
  Point uv(3, 0.0);
  for (double t : KnotSamples(*c.knots, {0.0, 0.25, 0.5, 0.75})) {
    curve.Evaluate(t, uv, nullptr, nullptr);
    if (!SameDirections(*this, offset, uv[0], uv[1])) return false;
  }
  return true;
}

}  // namespace vjlib
