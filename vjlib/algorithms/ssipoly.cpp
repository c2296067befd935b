// Surface intersection polylines: index-aligned (u, v) polylines on two
// surfaces, mapped onto knot spans, resampled, evened out and rebuilt
// adaptively (every new point refined onto the intersection), and chained
// from pieces into branches.
#include <algorithm>
#include <cmath>
#include <vector>

#include "algorithms/intersect.h"
#include "core/vjarray.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"

namespace vjlib {

// Both iu + 1 and iv + 1 must be valid knot indices, since a span is given by its two bounding
// knots.
B_LineArray& B_LineArray::MapToSpan(const Vector& uKnots, int iu, const Vector& vKnots, int iv) {
  const double u[2] = {uKnots[iu], uKnots[iu + 1]}, v[2] = {vKnots[iv], vKnots[iv + 1]};
  return FromBoxParameters(u, v);
}

namespace {

// Refines the pair (pA, pB) onto the intersection, pA moving on a along the
// parameter direction (p, q). Result: FindIntersectionPoint's.
int Refine(QelNurbsSurface& a, QelNurbsSurface& b, double p, double q, Point& pA, Point& pB, Point& spaceA) {
  // The larger component leads and the other follows by ratio, which therefore stays within -1 and
  // 1. The direction (0.5, 2) gives dir = 1 and ratio = 0.25; a zero direction gives dir = 0 and
  // ratio = 0.
  const bool alongV = std::fabs(p) < std::fabs(q);
  const int dir = alongV ? 1 : 0;
  const double ratio = alongV ? p / q : (p != 0.0 ? q / p : 0.0);
  Point spaceB(3, 0.0);
  return a.FindIntersectionPoint(b, dir, ratio, pA, pB, spaceA, spaceB);
}

Point Uv(const Line& l, int i) {
  Point p(2, 0.0);
  p[0] = l.Row(i)[0];
  p[1] = l.Row(i)[1];
  return p;
}

Point Middle(const Point& x, const Point& y) { return (x + y) * 0.5; }

void Append(PointArray& list, const Point& p) { list.Set(list.count, new Point(p)); }

Point SurfacePoint(QelNurbsSurface& s, const Point& uv) {
  Point p(3, 0.0);
  s.EvalPoint(uv[0], uv[1], p);
  return p;
}

}  // namespace

// Places count - 2 points at even chord parameters (0.25, 0.5 and 0.75 for count = 5) and refines
// each pair along the normal of onA's polyline. The first and last rows are left at zero for the
// caller to fill. If a refinement fails, -1 is returned with both polylines unchanged.
int ResampleIntersectionPolylines(QelNurbsSurface& a, QelNurbsSurface& b, const Vector& params, int count,
                                  B_Line& onA, B_Line& onB) {
  Line RA(count, 2, 0.0), RB(count, 2, 0.0);
  for (int i = 1; i + 1 < count; ++i) {
    const double x = static_cast<double>(i) / (count - 1);
    Point pA(2, 0.0), pB(2, 0.0), space(3, 0.0);
    Vector n;
    onA.PointAndNormalAt(params, x, pA, n, &onB, &pB);
    if (Refine(a, b, n[0], n[1], pA, pB, space) < 0) return -1;
    std::copy(pA.coords, pA.coords + 2, RA.Row(i));
    std::copy(pB.coords, pB.coords + 2, RB.Row(i));
  }
  onA.CopyRowsFrom(RA);
  onB.CopyRowsFrom(RB);
  return 0;
}

// Adds points where neighbouring segments differ in length by more than a factor of 2, measured on
// onA. Both lists are extended together, so the polylines stay index-aligned. The result is the
// number of rows afterwards.
int EvenOutIntersectionPolylines(B_Line& onA, B_Line& onB, QelNurbsSurface& a, QelNurbsSurface& b) {
  const int n = onA.rows;
  PointArray LA(0, 10), LB(0, 10);
  Append(LA, Uv(onA, 0));
  Append(LB, Uv(onB, 0));
  // A refined midpoint of segment (o - 1, o), kept when it stays inside it.
  auto insert = [&](int o) {
    const Point A0 = Uv(onA, o - 1), A1 = Uv(onA, o);
    const Vector D(A1 - A0);
    Point MA = Middle(A0, A1), MB = Middle(Uv(onB, o - 1), Uv(onB, o)), space(3, 0.0);
    // The direction is perpendicular to the chord, so the midpoint slides sideways onto the
    // intersection rather than along it.
    if (Refine(a, b, D[1], -D[0], MA, MB, space) < 0) return;
    if (Vector(MA - A0).Dot(D) > 0.0 && Vector(A1 - MA).Dot(D) > 0.0) {
      Append(LA, MA);
      Append(LB, MB);
    }
  };
  int i = 1;
  while (i < n - 1) {
    const double f = Uv(onA, i).DistanceTo(*LA.At(LA.count - 1)), m = Uv(onA, i + 1).DistanceTo(Uv(onA, i));
    // The segment behind point i is the long one: with spacings 4 and 1 a midpoint goes in before
    // i. In the opposite case point i is stored first and the midpoint goes in ahead of i + 1.
    if (f > 2.0 * m) {
      insert(i);
    } else if (m > 2.0 * f) {
      Append(LA, Uv(onA, i));
      Append(LB, Uv(onB, i));
      ++i;
      insert(i);
    }
    Append(LA, Uv(onA, i));
    Append(LB, Uv(onB, i));
    ++i;
  }
  // When the loop's second case has already stored the last point, i has reached n and nothing is
  // left to add.
  if (i < n) {
    Append(LA, Uv(onA, n - 1));
    Append(LB, Uv(onB, n - 1));
  }
  if (LA.count > onA.rows) {
    onA.SetFromPointArray(LA);
    onB.SetFromPointArray(LB);
  }
  return onA.rows;
}

namespace {

constexpr int kPending = 10;

struct PendingInterval {
  double s1;
  Point GA, GB, Pq;
};

// Twice the area of the triangle x, c, q; divided by the length of c-q it is the height of x over
// that chord.
double CrossLength(const Point& x, const Point& c, const Point& q) {
  return CrossProduct(Vector(x - c), Vector(q - c)).Length();
}

}  // namespace

// Rebuilds a branch by halving intervals of the old polylines' chord parameter until surface a's
// midpoint stays close to its chord. onA and onB serve as guides throughout and are replaced only
// at the end. Left halves are handled first, so points are stored from start to end. The result is
// 0, or -1 when a point cannot be refined onto the intersection.
int TraceIntersectionBranch(QelNurbsSurface& a, QelNurbsSurface& b, B_Line& onA, B_Line& onB, Point startA,
                            Point endA, Point startB, Point endB, double tol, int closed) {
  const int budget = 4 * onA.rows;
  const Vector params = onA.ChordParameters(0);
  const bool flat = b.IsFirstSpanCoefficientZero() != 0;
  PointArray LA(0, 10), LB(0, 10);
  Append(LA, startA);
  Append(LB, startB);
  double s0 = 0.0, s1 = 1.0;
  Point HA(startA), GA(endA), HB(startB), GB(endB);
  Point Pc = SurfacePoint(a, startA), Pq = SurfacePoint(a, endA);
  int k = 1;
  std::vector<PendingInterval> pending;
  pending.reserve(kPending);
  for (;;) {
    const Point MA = Middle(HA, GA), MB = Middle(HB, GB);
    const Point Pm = SurfacePoint(a, MA);
    // A chord shorter than tol has no usable direction, so its length itself stands in for the
    // height and no division takes place.
    const double E = Pq.DistanceTo(Pc);
    double F = E;
    if (E >= tol) {
      F = CrossLength(Pm, Pc, Pq) / E;
      // Where a's chord looks straight, b's bulge may still show the curve.
      if (F < tol && !flat) F = 0.5 * CrossLength(SurfacePoint(b, MB), Pc, Pq) / E;
    }
    // The first interval is split regardless of its height when its ends nearly coincide, as on a
    // closed branch, or when the guide has an inner point. Otherwise a loop would shrink to its
    // two equal ends.
    const bool firstWhole = k == 1 && (E < tol || (s1 - s0 == 1.0 && onA.rows >= 3));
    if ((F >= 8.0 * tol || firstWhole) && static_cast<int>(pending.size()) < kPending) {
      const double y = 0.5 * (s0 + s1);
      Point pA(2, 0.0), pB(2, 0.0), Pd(3, 0.0);
      Vector n;
      onA.PointAndNormalAt(params, y, pA, n, &onB, &pB);
      if (Refine(a, b, n[0], n[1], pA, pB, Pd) < 0) return -1;
      // The right end is stored with its points so that it need not be refined again when its turn
      // comes.
      pending.push_back({s1, GA, GB, Pq});
      GA = pA;
      GB = pB;
      Pq = Pd;
      s1 = y;
      continue;
    }
    // Subdivision has used up its allowance (20 points for a guide of 5 rows). The branch is
    // resampled evenly instead, and the end rows that resampling leaves at zero are filled in; a
    // closed branch repeats its start.
    if (k >= budget) {
      const int result = ResampleIntersectionPolylines(a, b, params, budget, onA, onB);
      if (result == 0) {
        const Point& lastA = closed ? startA : endA;
        const Point& lastB = closed ? startB : endB;
        std::copy(startA.coords, startA.coords + 2, onA.Row(0));
        std::copy(lastA.coords, lastA.coords + 2, onA.Row(budget - 1));
        std::copy(startB.coords, startB.coords + 2, onB.Row(0));
        std::copy(lastB.coords, lastB.coords + 2, onB.Row(budget - 1));
      }
      return result;
    }
    Append(LA, GA);
    Append(LB, GB);
    if (pending.empty()) {
      onA.SetFromPointArray(LA);
      onB.SetFromPointArray(LB);
      if (closed) {
        onA.Close(tol);
        onB.Close(tol);
      }
      return 0;
    }
    // The end just accepted becomes the next start, and the most recently postponed end is its
    // right neighbour.
    HA = GA;
    HB = GB;
    Pc = Pq;
    const PendingInterval next = pending.back();
    pending.pop_back();
    GA = next.GA;
    GB = next.GB;
    Pq = next.Pq;
    ++k;
    s0 = s1;
    s1 = next.s1;
  }
}

// ---------------------------------------------------------------------------
// Chaining.

namespace {

double Gap(const Line& l, int i, int j) { return Uv(l, i).DistanceTo(Uv(l, j)); }

// The smaller of |du| and |dv| between a polyline's ends.
double OwnEndGap(const Line& l) {
  const double* f = l.Row(0);
  const double* e = l.Row(l.rows - 1);
  return std::min(std::fabs(f[0] - e[0]), std::fabs(f[1] - e[1]));
}

// How far the end segment towards end (0 first, 1 last) runs on to the unit square's border.
double BoundaryGap(const Line& l, int end) {
  // The end segment is prolonged outwards, so the piece needs at least two rows.
  const int to = end ? l.rows - 1 : 0, from = end ? l.rows - 2 : 1;
  const double lo = 0.0, hi = 1.0;
  int side = 0;
  return Uv(l, from).StepBoundaryDistance(Uv(l, to), &lo, &lo, &hi, &hi, &side);
}

struct ChainMatch {
  int partner = -1;           // the later piece, or -1 (boundary, closure or none)
  bool partnerFirst = false;  // the partner's first point was the nearer
  int end = 1;                // the end of piece i matched: 0 first, 1 last
  bool closedPiece = false;
  double best = 1e9;
};

void ReversePair(B_Line& a, B_Line& b) {
  a.Reverse();
  b.Reverse();
}

}  // namespace

// Grows piece i by joining later pieces until neither end finds a partner, then moves on.
// companions must hold the matching polylines at the same indices; reversals, joins and removals
// are applied to both arrays. reserved = 1 marks a piece whose first end is finished, leaving only
// the last end to extend. The result is the number of branches left.
int B_LineArray::ChainIntersectionPieces(B_LineArray& companions) {
  if (count < 2) return count;
  for (int i = 0; i < count; ++i) At(i)->reserved = 0;
  int i = 0;
  while (i < count) {
    B_Line& pa = *At(i);
    B_Line& pb = *companions.At(i);
    if (pa.rows < 2) {
      ++i;
      continue;
    }
    // Distances are taken in the parameter plane where the piece's own end gap is smaller; if the
    // gaps are equal, the companion is used.
    const B_LineArray& measured = OwnEndGap(pb) > OwnEndGap(pa) ? *this : companions;
    const Line& mine = *measured.At(i);
    ChainMatch m;
    const int ends = pa.reserved == 0 ? 2 : 1;
    for (int e = 0; e < ends; ++e) {
      const int end = e == 0 ? 1 : 0;
      const Point p = Uv(mine, end ? mine.rows - 1 : 0);
      for (int k = i + 1; k < count; ++k) {
        const Line& other = *measured.At(k);
        const double toFirst = p.DistanceTo(Uv(other, 0)), toLast = p.DistanceTo(Uv(other, other.rows - 1));
        const double d = std::min(toFirst, toLast);
        // The strict comparison lets the last end and the earlier piece win ties.
        if (d >= m.best) continue;
        m.best = d;
        m.partner = k;
        m.partnerFirst = toFirst <= toLast;
        m.end = end;
        m.closedPiece = false;
      }
    }
    // The matched end may instead run into the domain border, or the piece
    // may close on itself.
    if (m.best <= 1.0) {
      // The border competes with the best partner and wins ties, so a branch leaving the domain is
      // not joined to a piece that is no nearer.
      const double K = std::min(BoundaryGap(pa, m.end), BoundaryGap(pb, m.end));
      if (m.best >= K) {
        m.partner = -1;
        m.best = K;
      }
      if (mine.rows >= 4) {
        const double c = Gap(mine, 0, mine.rows - 1);
        const double meanEnds = 0.5 * (Gap(mine, 0, 1) + Gap(mine, mine.rows - 2, mine.rows - 1));
        // The piece counts as closed when its ends are closer together than its end segments are
        // long on average, and no candidate so far is nearer.
        if (m.best >= c && c < meanEnds) {
          m.partner = -1;
          m.closedPiece = true;
          m.best = c;
        }
      }
    }
    if (m.best > 1.0) {
      ++i;
      continue;
    }
    if (m.partner < 0) {
      if (m.closedPiece || pa.reserved == 1) {
        ++i;
        continue;
      }
      // The finished end is turned to the front and flagged; the same piece then runs again to
      // extend its other end.
      if (m.end == 1) ReversePair(pa, pb);
      pa.reserved = 1;
      continue;
    }
    B_Line& qa = *At(m.partner);
    B_Line& qb = *companions.At(m.partner);
    // After these reversals the end of piece i meets the start of its partner, the order in which
    // the gaps are measured and the pieces joined.
    if (m.end == 0) ReversePair(pa, pb);
    if (!m.partnerFirst) ReversePair(qa, qb);
    const double gA = Uv(pa, pa.rows - 1).DistanceTo(Uv(qa, 0)), gB = Uv(pb, pb.rows - 1).DistanceTo(Uv(qb, 0));
    // The match was found in one parameter plane, but the join must be short in both. A pair that
    // is close on one surface and 0.9 apart on the other is refused.
    if (gA < 0.5 && gB < 0.5) {
      const int mode = std::min(gA, gB) < 0.01 ? 1 : 0;
      // The flag is carried across the join, so a finished first end is not searched again.
      const int flag = pa.reserved;
      pa.JoinInPlace(qa, mode, 0.0);
      pb.JoinInPlace(qb, mode, 0.0);
      pa.reserved = flag;
      // Both arrays drop the partner to stay aligned. qa and qb must not be used after this, and i
      // stays so that the longer piece can grow further.
      Remove(m.partner + 1, 1);
      companions.Remove(m.partner + 1, 1);
      continue;
    }
    if (pa.reserved == 1) {
      ++i;
      continue;
    }
    // The join was refused, so the other end gets its turn; with the flag set, a second refusal
    // moves on to the next piece.
    ReversePair(pa, pb);
    pa.reserved = 1;
  }
  return count;
}

}  // namespace vjlib
