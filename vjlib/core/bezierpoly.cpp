// Bezier control polygons: de Casteljau subdivision, adaptive flattening into
// parameter samples (halving, with a thirds step where the piece is nearly
// flat), the cached halving step of the recursive Bezier intersections, and
// joining two control polygons at a common end.

#include <cassert>
#include <vector>

#include "core/line.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "core/vjarray.h"

namespace vjlib {

// De Casteljau at local parameter t: line keeps [0, t], right receives [t, 1].
static void SplitAt(Line& line, Line& right, double t) {
  const int n = line.rows, w = line.dim;
  for (int c = 0; c < w; ++c) right.Row(n - 1)[c] = line.Row(n - 1)[c];
  for (int j = 1; j < n; ++j) {
    // Rows are blended from the bottom up, so row i - 1 still holds the previous round's value
    // when row i reads it. After round j the last row is the next point of right, which fills from
    // its end. With values 0, 2, 0 and t = 0.5, line becomes 0, 1, 1 and right 1, 1, 0.
    for (int i = n - 1; i >= j; --i)
      for (int c = 0; c < w; ++c) line.Row(i)[c] = (1.0 - t) * line.Row(i - 1)[c] + t * line.Row(i)[c];
    for (int c = 0; c < w; ++c) right.Row(n - 1 - j)[c] = line.Row(n - 1)[c];
  }
}

Line& Line::SplitBezierMidpoint(Line& right) {
  SplitAt(*this, right, 0.5);
  return *this;
}

// The acceptance tolerance of a segment: quadratics and cubics are tested
// against a looser chord distance unless an inner weight pulls the curve out.
static double AcceptanceTolerance(const Line& p, double tol) {
  const bool rational = p.dim == 4;
  auto w = [&](int i) { return p.Row(i)[3]; };
  // Inner points carry at most 1/2 of the blend on a quadratic and 3/4 on a cubic, hence the
  // factors 2 and 4/3. The bound fails once an inner weight exceeds an end weight. Testing
  // rational first keeps column 3 unread for width 3.
  if (p.rows == 3) return rational && (w(1) > w(0) || w(1) > w(2)) ? tol : 2.0 * tol;
  if (p.rows == 4) {
    const bool pulled = rational && (w(1) > w(0) || w(1) > w(3) || w(2) > w(0) || w(2) > w(3));
    return pulled ? tol : 1.33333 * tol;
  }
  return tol;
}

// Runs depth first on an explicit stack: this polygon is the piece in hand, range its parameters,
// and the stack holds the pieces to its right, so samples come out in curve order. The polygon and
// range are overwritten and end as the last piece.
void Line::FlattenBezier(const double& tol, Vector& range, ParamPointList& samples) {
  assert(rows >= 2 && (dim == 3 || dim == 4));
  constexpr int kDepth = 16;
  const double u = AcceptanceTolerance(*this, tol);
  struct Pending {
    Line poly;
    double t0 = 0.0, t1 = 0.0;
  };
  std::vector<Pending> stack(kDepth);
  auto slot = [&](int depth) -> Line& {
    if (stack[depth].poly.rows == 0) stack[depth].poly = Line(rows, dim, 0.0);
    return stack[depth].poly;
  };
  Line S(rows, dim, 0.0), W(rows, dim, 0.0);
  double T0 = 0.0, T1 = 0.0;
  bool thirds = false;
  int depth = 0;
  Line& P = *this;
  auto halve = [&]() {
    // Keeps the piece as it was before halving, because the thirds step cuts that whole piece
    // again.
    S = P;
    T0 = range[0];
    T1 = range[1];
    P.SplitBezierMidpoint(slot(depth));
    const double mid = 0.5 * (range[0] + range[1]);
    stack[depth].t0 = mid;
    stack[depth].t1 = range[1];
    range[1] = mid;
    ++depth;
  };
  for (;;) {
    // With 16 pieces pending, a piece is accepted whatever its deviation, which also keeps
    // slot(depth) inside the stack.
    if (!P.DeviatesFromChord(u) || depth >= kDepth) {
      // Only an empty list gets the start point, so chained calls do not repeat their joint.
      if (!samples.tail) samples.AppendCopy(ParamPoint(P[0], range[0]));
      samples.AppendCopy(ParamPoint(P[rows - 1], range[1]));
      if (depth == 0) return;
      --depth;
      P = stack[depth].poly;
      range[0] = stack[depth].t0;
      range[1] = stack[depth].t1;
      thirds = false;
      continue;
    }
    if (!thirds) {
      halve();
      if (!P.DeviatesFromChord(4.0 * u)) thirds = true;
      continue;
    }
    // The left half was nearly flat: try three pieces of S instead of four.
    Line& middle = slot(depth);
    SplitAt(S, middle, 1.0 / 3.0);
    SplitAt(middle, W, 0.5);
    // When the first third passes, the pending right half is replaced: for T0 = 0 and T1 = 6 the
    // polygon takes 0 to 2, the top slot 2 to 4 and the one below 4 to 6. Otherwise the left half
    // is halved again, overwriting the middle slot and S.
    if (!S.DeviatesFromChord(u)) {
      P = S;
      slot(depth - 1) = W;
      stack[depth - 1].t0 = (T0 + 2.0 * T1) / 3.0;
      stack[depth - 1].t1 = T1;
      stack[depth].t0 = (2.0 * T0 + T1) / 3.0;
      stack[depth].t1 = (T0 + 2.0 * T1) / 3.0;
      range[0] = T0;
      range[1] = (2.0 * T0 + T1) / 3.0;
      ++depth;
      thirds = false;
      continue;
    }
    halve();
  }
}

void Line::BezierSplitStep(LineArrayArray& cache, int level, int levelsCached, double range[2], double halves[4],
                           int code, int kind) {
  // Code 1 has to run first at a level: the other codes only read back the halves and intervals it
  // stores.
  if (code == 1) {
    if (level < levelsCached) {
      LineArray& entry = *cache.At(level);
      SplitBezierMidpoint(*entry.At(1));
      *entry.At(0) = *this;
    } else {
      auto* entry = new LineArray(2, 1);
      auto* right = new Line(rows, dim, 0.0);
      SplitBezierMidpoint(*right);
      entry->Set(0, new Line(*this));
      entry->Set(1, right);
      cache.Set(level, entry);
    }
    const double mid = 0.5 * (range[0] + range[1]);
    halves[0] = range[0];
    halves[1] = mid;
    halves[2] = mid;
    halves[3] = range[1];
    range[1] = mid;
    return;
  }
  // Over codes 1 to 4, kind 1 goes left, right, left, right and kind 2 left, left, right, right,
  // so two curves meet in all four pairings.
  const bool right = (kind == 1 && code % 2 == 0) || (kind == 2 && code > 2);
  LineArray& entry = *cache.At(level);
  *this = *entry.At(right ? 1 : 0);
  range[0] = halves[right ? 2 : 0];
  range[1] = halves[right ? 3 : 1];
}

// Mode 2's arm alignment at the joint row n - 1 of R.
static void AlignArms(Line& R, int n, int m, double ratio, const Point& J, const Vector& o, double M, const Vector& h,
                      double Pl) {
  const double S = 100.0 * DefaultVjTolerance.point_tol;
  if (n > 2 && m > 2) {
    const Vector a1(R[n - 2] - R[n - 3]), a2(R[n - 1] - R[n - 2]);
    const Vector b1(R[n] - R[n - 1]), b2(R[n + 1] - R[n]);
    const double alpha = a1.Angle(a2), beta = b1.Angle(b2);
    // When one side runs straight into the joint and the other bends, only the straight side's
    // neighbour row moves, onto the line of the other arm.
    if (alpha < S && beta > 10.0 * S) {
      R[n - 2].SetCartesian(J - h * (ratio * Pl));
      return;
    }
    if (beta < S && alpha > 10.0 * S) {
      R[n].SetCartesian(J + o * (M / ratio));
      return;
    }
  }
  const Vector f = (o + h) * 0.5;
  double Mp = M, Pp = Pl;
  if (ratio > 0.0) {
    // Makes Mp equal ratio times Pp: M = 1, Pl = 2 and ratio 1 give W0 = 2 and W = -1/3, so both
    // become 4/3.
    const double W0 = ratio * Pl / M, W = (1.0 - W0) / (1.0 + W0);
    Mp = (1.0 - W) * M;
    Pp = (1.0 + W) * Pl;
  }
  R[n - 2].SetCartesian(J - f * Mp);
  R[n].SetCartesian(J + f * Pp);
}

Line Line::Join(const Line& other, int mode, double ratio) const {
  const int n = rows, m = other.rows;
  Line R(mode ? n + m - 1 : n + m, dim, 0.0);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < dim; ++c) R.Row(i)[c] = Row(i)[c];
  const int from = mode ? 1 : 0;
  if (mode)
    for (int c = 0; c < dim; ++c) R.Row(n - 1)[c] = 0.5 * (Row(n - 1)[c] + other.Row(0)[c]);
  for (int i = from; i < m; ++i)
    for (int c = 0; c < dim && c < other.dim; ++c) R.Row(n - 1 + i + (mode ? 0 : 1))[c] = other.Row(i)[c];
  if (mode <= 1 || n < 2 || m < 2) return R;
  const Point J = R[n - 1].ToCartesian(), A = R[n - 2].ToCartesian(), B = R[n].ToCartesian();
  Vector o(J - A), h(B - J);
  const double M = o.Length(), Pl = h.Length();
  if (M > 1e-6) o.Normalize();
  if (Pl > 1e-6) h.Normalize();
  if (mode == 2) {
    AlignArms(R, n, m, ratio, J, o, M, h, Pl);
    return R;
  }
  // The shorter arm turns onto the line of the longer one and is resized so that the first is
  // ratio times the second. With ratio 1, M = 1 and Pl = 3, the first arm becomes 3 long.
  if (M < Pl)
    R[n - 2].SetCartesian(J - h * (ratio * Pl));
  else
    R[n].SetCartesian(J + o * (M / ratio));
  return R;
}

Line& Line::JoinInPlace(const Line& other, int mode, double ratio) {
  // The joined line is complete before Take replaces this buffer, so other may be this line
  // itself.
  Line joined = Join(other, mode, ratio);
  Take(joined);
  return *this;
}

}  // namespace vjlib
