// Curve intersections in the x-y plane: Bezier control polygons are halved
// with box rejection until flat and their chords intersected; the hits are
// polished by Newton's method on the curves themselves. End contacts are
// found by short probes across the curve ends.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "algorithms/box.h"
#include "algorithms/intersect.h"
#include "algorithms/segments.h"
#include "entities/nurbscurve.h"

namespace vjlib {

namespace {

constexpr int kLevels = 16;
constexpr int kMaxHits = 50;
constexpr double kDuplicate = 1e-9;

// One halving level: the two pieces of each polygon (a piece left whole is
// its own first piece) with their parameter intervals, and the combination
// of pieces reached.
struct HalvingLevel {
  bool halvedA = false, halvedB = false;
  Line pieceA[2], pieceB[2];
  double rangeA[2][2] = {}, rangeB[2][2] = {};
  int combination = 0;

  int Combinations() const { return halvedA && halvedB ? 4 : 2; }
  // Both halved: (first, first), (second, first), (first, second), (second,
  // second); one halved: its first then its second piece with the other whole.
  int IndexA() const { return halvedA ? combination % 2 : 0; }
  int IndexB() const { return halvedA && halvedB ? combination / 2 : (halvedB ? combination : 0); }
};

void Halve(Line& piece, double range[2], Line pieces[2], double ranges[2][2]) {
  const double mid = 0.5 * (range[0] + range[1]);
  pieces[1] = piece;
  piece.SplitBezierMidpoint(pieces[1]);
  pieces[0] = piece;
  ranges[0][0] = range[0];
  ranges[0][1] = mid;
  ranges[1][0] = mid;
  ranges[1][1] = range[1];
}

void KeepWhole(const Line& piece, const double range[2], Line pieces[2], double ranges[2][2]) {
  pieces[0] = piece;
  ranges[0][0] = range[0];
  ranges[0][1] = range[1];
}

Point CartesianRow(const Line& l, int i) { return l[i].ToCartesian(); }

struct PolygonSearch {
  Line& A;
  Line& B;
  double ra[2] = {0.0, 1.0}, rb[2] = {0.0, 1.0};
  double tolA, tolB;
  std::array<HalvingLevel, kLevels> levels;
  int depth = 0;
  PointXArray hits{0, 10};

  PolygonSearch(Line& a, Line& b)
      : A(a), B(b), tolA(a.BoundingBox().DiagonalLength(10000.0)), tolB(b.BoundingBox().DiagonalLength(10000.0)) {}

  void IntersectChords() {
    const Point a0 = CartesianRow(A, 0), a1 = CartesianRow(A, A.rows - 1);
    const Point b0 = CartesianRow(B, 0), b1 = CartesianRow(B, B.rows - 1);
    double s = 0.0, t = 0.0, at[2] = {0.0, 0.0};
    if (IntersectSegments2d(a0.coords, a1.coords, b0.coords, b1.coords, &s, &t, at) != 0) return;
    auto* hit = new PointX(3);
    (*hit)[0] = at[0];
    (*hit)[1] = at[1];
    hit->param1 = ra[0] + s * (ra[1] - ra[0]);
    hit->param2 = rb[0] + t * (rb[1] - rb[0]);
    hits.Set(hits.count, hit);
  }

  // Visits the current pair. Result: true when it was halved (visit again).
  bool Visit() {
    if (!A.BoundingBox().Overlaps(B.BoundingBox(), 2)) return false;
    const bool flatA = !A.DeviatesFromChord(tolA), flatB = !B.DeviatesFromChord(tolB);
    if ((flatA && flatB) || depth >= kLevels) {
      IntersectChords();
      return false;
    }
    HalvingLevel& L = levels[depth++];
    L.halvedA = !flatA;
    L.halvedB = !flatB;
    L.combination = 0;
    if (L.halvedA) Halve(A, ra, L.pieceA, L.rangeA);
    else KeepWhole(A, ra, L.pieceA, L.rangeA);
    if (L.halvedB) Halve(B, rb, L.pieceB, L.rangeB);
    else KeepWhole(B, rb, L.pieceB, L.rangeB);
    Restore(L);
    return true;
  }

  void Restore(const HalvingLevel& L) {
    const int ia = L.IndexA(), ib = L.IndexB();
    A = L.pieceA[ia];
    B = L.pieceB[ib];
    ra[0] = L.rangeA[ia][0];
    ra[1] = L.rangeA[ia][1];
    rb[0] = L.rangeB[ib][0];
    rb[1] = L.rangeB[ib][1];
  }

  // Moves to the next pair left on the stack. Result: false when none is.
  bool Backtrack() {
    while (depth > 0) {
      HalvingLevel& L = levels[depth - 1];
      if (L.combination + 1 < L.Combinations()) {
        ++L.combination;
        Restore(L);
        return true;
      }
      --depth;
    }
    return false;
  }
};

}  // namespace

PointXArray IntersectBezierPolygons(Line& polygonA, Line& polygonB, int* status) {
  PolygonSearch s(polygonA, polygonB);
  if (status) *status = kCurvesSearched;
  do {
    while (s.Visit()) {
    }
    // Many hits with pieces left: the curves run together. The hits found so
    // far are kept and the overlap is reported, rather than an empty result
    // that would read as disjoint curves.
    if (s.hits.count >= kMaxHits && s.depth > 0) {
      if (status) *status = kCurvesOverlap;
      break;
    }
  } while (s.Backtrack());
  s.hits.RemoveNearDuplicates(0, kDuplicate);
  return PointXArray(std::move(s.hits));
}

namespace {

// A curve's Bezier segments as polygons with their parameter intervals.
struct BezierForm {
  std::vector<Line> segments;
  std::vector<double> knots;  // distinct knots: segment i spans knots[i] .. knots[i + 1]
  std::vector<Box> boxes;

  explicit BezierForm(const QelNurbsCurve& c) {
    const Line poles = c.BezierPoles();
    const Vector distinct = c.knots->DistinctKnots();
    const int n = distinct.Count() - 1, step = c.ord - 1;
    for (int i = 0; i <= n; ++i) knots.push_back(distinct[i]);
    for (int i = 0; i < n; ++i) {
      Line segment(c.ord, poles.dim);
      std::copy(poles.Row(i * step), poles.Row(i * step) + static_cast<size_t>(c.ord) * poles.dim, segment.data);
      boxes.push_back(segment.BoundingBox());
      segments.push_back(std::move(segment));
    }
  }
  int Count() const { return static_cast<int>(segments.size()); }
  double Parameter(int i, double s) const { return knots[i] + s * (knots[i + 1] - knots[i]); }
};

// The hits of segment i of a against segment j of b, in curve parameters.
void IntersectSegmentPair(const BezierForm& a, int i, const BezierForm& b, int j, PointXArray& out, int* status) {
  Line pa = a.segments[i], pb = b.segments[j];
  int pairStatus = kCurvesSearched;
  PointXArray hits = IntersectBezierPolygons(pa, pb, &pairStatus);
  if (status && pairStatus == kCurvesOverlap) *status = kCurvesOverlap;
  for (int k = 0; k < hits.count; ++k) {
    auto* hit = new PointX(*hits.At(k));
    hit->param1 = a.Parameter(i, hit->param1);
    hit->param2 = b.Parameter(j, hit->param2);
    out.Set(out.count, hit);
  }
}

void Evaluate2(const QelNurbsCurve& c, double t, Point& p, Vector& d) {
  const_cast<QelNurbsCurve&>(c).Evaluate(t, p, &d, nullptr);
}

// Newton polish of a crossing (t on a, u on b). Result: false to drop it.
bool PolishCrossing(const QelNurbsCurve& a, const QelNurbsCurve& b, PointX& hit) {
  double t = hit.param1, u = hit.param2;
  Point pa(3, 0.0), pb(3, 0.0);
  Vector da(3), db(3);
  for (int step = 0; step < 12; ++step) {
    Evaluate2(a, t, pa, da);
    Evaluate2(b, u, pb, db);
    const double vx = pb[0] - pa[0], vy = pb[1] - pa[1];
    bool accept = std::hypot(vx, vy) < 1e-6;
    if (!accept) {
      const double det = db[0] * da[1] - da[0] * db[1];
      if (std::fabs(det) < 1e-6) return false;
      const double dt = -(db[1] * vx - vy * db[0]) / det, du = (vy * da[0] - da[1] * vx) / det;
      accept = std::fabs(dt) < 1e-6 && std::fabs(du) < 1e-6;
      if (!accept) {
        t = std::clamp(t + 0.9 * dt, 0.0, 1.0);
        u = std::clamp(u + 0.9 * du, 0.0, 1.0);
        continue;
      }
    }
    for (int k = 0; k < 3; ++k) hit[k] = pa[k];
    hit.param1 = t;
    hit.param2 = u;
    return true;
  }
  return false;
}

// Keeps the entries of hits that keep() accepts, in order.
template <class Keep>
void Filter(PointXArray& hits, Keep keep) {
  PointXArray kept(0, 10);
  for (int k = 0; k < hits.count; ++k)
    if (keep(*hits.At(k))) kept.Set(kept.count, new PointX(*hits.At(k)));
  hits = std::move(kept);
}

}  // namespace

PointXArray IntersectCurves(const QelNurbsCurve& a, const QelNurbsCurve& b, int keepDuplicates, int* status) {
  if (status) *status = kCurvesSearched;
  PointXArray out(0, 10);
  if (!a.BoundingBox().Overlaps(b.BoundingBox(), 2)) return out;
  const BezierForm fa(a), fb(b);
  for (int i = 0; i < fa.Count(); ++i)
    for (int j = 0; j < fb.Count(); ++j)
      if (fa.boxes[i].Overlaps(fb.boxes[j], 2)) IntersectSegmentPair(fa, i, fb, j, out, status);
  Filter(out, [&](PointX& hit) { return PolishCrossing(a, b, hit); });
  if (!keepDuplicates) out.RemoveNearDuplicates(0, kDuplicate);
  return out;
}

namespace {

// Contacts of the end at parameter e of curve c with other, found by a probe
// across the end turned 45 degrees to the side given by sign.
PointXArray ProbeEnd(const QelNurbsCurve& c, double e, const QelNurbsCurve& other, double sign, int keepDuplicates) {
  PointXArray accepted(0, 10);
  Point E(3, 0.0);
  Vector T(3);
  const_cast<QelNurbsCurve&>(c).Evaluate(e, E, &T, nullptr);
  T.Normalize();
  if (T.Length() < 1e-8) return accepted;
  Vector r = T + Vector(-sign * T[1], sign * T[0], 0.0);
  if (r.Length() < 1e-8) return accepted;
  r.Normalize();
  const QelNurbsCurve probe(Line(E - r * 0.01, E + r * 0.01), 2, 0);
  PointXArray hits = IntersectCurves(probe, other, keepDuplicates);
  for (int k = 0; k < hits.count; ++k) {
    Point onProbe(3, 0.0);
    const_cast<QelNurbsCurve&>(probe).Evaluate(hits.At(k)->param1, onProbe, nullptr, nullptr);
    if (onProbe.DistanceTo(E) > 1e-5) continue;
    auto* hit = new PointX(*hits.At(k));
    hit->param1 = e;
    accepted.Set(accepted.count, hit);
  }
  return accepted;
}

}  // namespace

PointXArray FindEndTouchPoints(const QelNurbsCurve& a, const QelNurbsCurve& b, int keepDuplicates) {
  for (double sign : {1.0, -1.0})
    for (int end = 0; end < 4; ++end) {
      const bool ofA = end < 2;
      const double e = end % 2 ? 1.0 : 0.0;
      PointXArray hits = ProbeEnd(ofA ? a : b, e, ofA ? b : a, sign, keepDuplicates);
      if (hits.count == 0) continue;
      if (!ofA)
        for (int k = 0; k < hits.count; ++k) std::swap(hits.At(k)->param1, hits.At(k)->param2);
      return hits;
    }
  PointXArray out(0, 10);
  // No probe found a contact: two ends that meet at an angle.
  auto endOf = [](const QelNurbsCurve& c, double e, Point& p, Vector& t) {
    const_cast<QelNurbsCurve&>(c).Evaluate(e, p, &t, nullptr);
    t.Normalize();
  };
  for (int ea = 0; ea < 2; ++ea)
    for (int eb = 0; eb < 2; ++eb) {
      Point pa(3, 0.0), pb(3, 0.0);
      Vector ta(3), tb(3);
      endOf(a, ea, pa, ta);
      endOf(b, eb, pb, tb);
      if (pa.DistanceTo(pb) >= 1e-5) continue;
      if (std::fabs(ta.Dot(tb)) <= 1.0 - 1e-6) {
        auto* hit = new PointX(pa);
        hit->param1 = ea;
        hit->param2 = eb;
        out.Set(0, hit);
      }
      return out;
    }
  return out;
}

// Newton polish of a self-intersection (e, f). Result: false to drop it.
static bool PolishSelfCrossing(QelNurbsCurve& c, PointX& hit) {
  double e = hit.param1, f = hit.param2;
  Point pe(3, 0.0), pf(3, 0.0);
  Vector de(3), df(3);
  for (int step = 0; step < 12; ++step) {
    c.Evaluate(e, pe, &de, nullptr);
    c.Evaluate(f, pf, &df, nullptr);
    const double vx = pf[0] - pe[0], vy = pf[1] - pe[1];
    const double det = df[0] * de[1] - de[0] * df[1];
    if (std::fabs(det) < 1e-10) return false;
    const double se = -(vx * df[1] - vy * df[0]) / det, sf = (vy * de[0] - vx * de[1]) / det;
    e = std::clamp(e + 0.9 * se, 0.0, 1.0);
    f = std::clamp(f + 0.9 * sf, 0.0, 1.0);
    // Both parameters at one place: a joint of neighbouring segments.
    if (std::fabs(e - f) < 1e-5) return false;
    if (std::fabs(se) < 1e-8 && std::fabs(sf) < 1e-8) {
      for (int k = 0; k < 3; ++k) hit[k] = pe[k];
      hit.param1 = e;
      hit.param2 = f;
      return true;
    }
  }
  return false;
}

PointXArray QelNurbsCurve::SelfIntersect() {
  const BezierForm form(*this);
  PointXArray out(0, 10);
  for (int i = 0; i + 1 < form.Count(); ++i)
    for (int j = i + 1; j < form.Count(); ++j)
      if (form.boxes[i].Overlaps(form.boxes[j], 2)) IntersectSegmentPair(form, i, form, j, out, nullptr);
  out.RemoveNearDuplicates(0, kDuplicate);
  Filter(out, [&](PointX& hit) { return PolishSelfCrossing(*this, hit); });
  return out;
}

}  // namespace vjlib
