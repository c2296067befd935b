// Common parametrisation of curve sets: smoothness breaks of curves and
// surfaces, alignment of the joints of several curves on common breaks,
// arc-length placement of joints and chaining of curves that meet end to end.

#include <cmath>
#include <vector>

#include "core/numarrays.h"
#include "core/tolerance.h"
#include "core/vector.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

// Whether the curve turns or changes from straight to curved at the interior joint t.
static bool IsBreakAt(QelNurbsCurve& c, double t, const VjTolerance& tol) {
  Point p(3, 0.0);
  Vector r1(3, 0.0), r2(3, 0.0), l1(3, 0.0), l2(3, 0.0);
  c.Evaluate(t, p, &r1, &r2);
  double left = t;
  c.EvaluateAcrossKnot(&left, p, &l1, &l2);
  const double a = r1.Length(), b = l1.Length();
  if (a < tol.zero_tol || b < tol.zero_tol) return false;
  if (CrossProduct(r1, l1).Length() / (a * b) >= 100.0 * tol.angle_tol) return true;
  const double limit = 100.0 * tol.point_tol;
  const bool rightCurved = CrossProduct(r1, r2).Length() / (a * a) >= limit;
  const bool leftCurved = CrossProduct(l1, l2).Length() / (b * b) >= limit;
  return rightCurved != leftCurved;
}

void QelNurbsCurve::CollectSmoothnessBreaks(doubleArray& out, const VjTolerance& tol, int level) {
  const double zero = 0.0, one = 1.0;
  out.Append(&zero);
  if (Evaluable()) {
    Vector J = knots->JointParameters(ord - level);
    for (int i = 1; i + 1 < J.Count(); ++i)
      if (IsBreakAt(*this, J[i], tol)) out.Append(&J[i]);
  }
  out.Append(&one);
}

void QelNurbsSurface::CollectSmoothnessBreaks(int inV, doubleArray& out, const VjTolerance& tol) {
  if (!inV) {
    SwapUV();
    CollectSmoothnessBreaks(1, out, tol);
    SwapUV();
    return;
  }
  Vector merged(2, 0.0);
  merged[1] = 1.0;
  if (poles && knots_v && num_u > 0) {
    QelNurbsCurve row(dim, ord_v, num_v);
    *row.knots = *knots_v;
    doubleArray breaks;
    for (int i = 0; i < num_u; ++i) {
      *row.poles = poles->Row(i);
      row.InvalidateCache();
      breaks.Clear();
      row.CollectSmoothnessBreaks(breaks, tol, 0);
      merged.MergeParameters(Vector(breaks));
    }
  }
  for (int i = 0; i < merged.Count(); ++i) out.Append(&merged[i]);
}

// The joint list of a curve with the given break list: 1, the first knot of
// each interior break's run, count - ord.
static intArray JointList(const QelNurbsCurve& c, const doubleArray& breaks) {
  intArray joints;
  const int first = 1, last = c.knots->count - c.ord;
  joints.Append(&first);
  for (int l = 1; l + 1 < breaks.count; ++l) {
    const int index = c.knots->NearestKnotIndex(breaks.values + l, c.ord - 1, 0.0);
    joints.Append(&index);
  }
  joints.Append(&last);
  return joints;
}

// Moves the interior joints of c (at the breaks) to target(l, current knot value).
template <class Target>
static void MoveJoints(QelNurbsCurve& c, const doubleArray& breaks, Target target) {
  const intArray joints = JointList(c, breaks);
  for (int l = 1; l + 1 < joints.count; ++l) {
    if (joints.Get(l) <= 0) continue;  // no knot run at this break
    c.knots->MoveJointAt(joints, l, c.ord, target(l, (*c.knots)[joints.Get(l)]));
  }
  c.InvalidateCache();
}

// The averages of the groups of interior values of S that lie within 0.999 d of the group's first.
static std::vector<double> GroupedBreaks(const Vector& S, double d) {
  std::vector<double> common;
  for (int i = 1; i + 1 < S.Count();) {
    double sum = 0.0;
    int n = 0;
    const double start = S[i];
    for (; i + 1 < S.Count() && S[i] <= start + 0.999 * d; ++i, ++n) sum += S[i];
    common.push_back(sum / n);
  }
  return common;
}

int QelNurbsCurveArray::AlignBreakParameters(int start, int end, const VjTolerance& tol) {
  doubleArray Q;
  Vector S(2, 0.0);
  S[1] = 1.0;
  double d = 1e9;
  int c = 0;
  std::vector<doubleArray> breaks(end > start ? end - start : 0);
  for (int i = start; i < end; ++i) {
    QelNurbsCurve& curve = *At(i);
    doubleArray& B = breaks[i - start];
    curve.CollectSmoothnessBreaks(B, tol, 0);
    if (B.count <= 2) continue;
    if (c == 0) {
      int j = 0;
      for (; j < B.count; ++j) {
        if (j > 0 && j + 1 < B.count && curve.IsTangentContinuousAt(B.Get(j), tol.angle_tol)) {
          Q.Clear();
          break;
        }
        Q.Append(B.At(j));
      }
      if (j == B.count) c = 1;
    } else if (B.count == Q.count) {
      for (int j = 1; j + 1 < B.count; ++j) {
        *Q.At(j) += B.Get(j);
        if (curve.IsTangentContinuousAt(B.Get(j), tol.angle_tol)) c = -c;
      }
      ++c;
    } else {
      c = -c;
    }
    S.MergeParameters(Vector(B));
    for (int j = 0; j + 1 < B.count; ++j) d = std::fmin(d, B.Get(j + 1) - B.Get(j));
  }
  if (c >= 2) {
    for (int j = 1; j + 1 < Q.count; ++j) *Q.At(j) /= c;
    for (int i = start; i < end; ++i) {
      const doubleArray& B = breaks[i - start];
      if (B.count <= 2 || B.count != Q.count) continue;
      MoveJoints(*At(i), B, [&](int l, double) { return Q.Get(l); });
    }
    return 0;
  }
  const std::vector<double> common = GroupedBreaks(S, d);
  if (common.empty()) return 0;
  auto nearest = [&](int, double x) {
    double best = common[0];
    for (double v : common)
      if (std::fabs(v - x) < std::fabs(best - x)) best = v;
    return best;
  };
  for (int i = start; i < end; ++i) {
    const doubleArray& B = breaks[i - start];
    if (B.count > 2) MoveJoints(*At(i), B, nearest);
  }
  return 0;
}

void QelNurbsCurve::ReparametrizeJointsByArcLength() {
  if (!Evaluable()) return;
  Vector J = knots->JointParameters(ord);
  const int n = J.Count();
  if (n <= 2) return;
  std::vector<double> L(n, 0.0);
  for (int i = 1; i < n; ++i) L[i] = L[i - 1] + ArcLength(J[i - 1], J[i]);
  if (L[n - 1] <= 0.0) return;
  std::vector<int> first(n, 0);
  for (int i = 1; i + 1 < n; ++i) first[i] = knots->NearestKnotIndex(&J[i], ord - 1, 0.0);
  for (int i = 1; i + 1 < n; ++i)
    if (first[i] > 0) knots->MoveJoint(first[i], ord, L[i] / L[n - 1]);
  InvalidateCache();
}

namespace {

// The nearest pairing of an end of the curve at p with an end of a later curve.
struct ChainCandidate {
  double f = 1e300;  // squared distance
  int q = -1;
  bool pEnd = false;  // the end of p meets
  bool qEnd = false;  // the end of q meets
};

Point StartOf(QelNurbsCurve& c) { return c.FirstPoint().ToCartesian(); }
Point EndOf(QelNurbsCurve& c) { return c.LastPoint().ToCartesian(); }

ChainCandidate NearestPartner(QelNurbsCurveArray& curves, int p) {
  ChainCandidate best;
  const Point ends[2] = {StartOf(*curves.At(p)), EndOf(*curves.At(p))};
  for (int e = 0; e < 2; ++e)
    for (int q = p + 1; q < curves.count; ++q) {
      const double toStart = ends[e].SquaredDistance(StartOf(*curves.At(q)));
      const double toEnd = ends[e].SquaredDistance(EndOf(*curves.At(q)));
      const double f = std::fmin(toStart, toEnd);
      if (f < best.f) best = {f, q, e == 1, toEnd < toStart};
    }
  return best;
}

}  // namespace

void QelNurbsCurveArray::ChainCurves() {
  const double T = 100.0 * DefaultVjTolerance.point_tol;
  if (count < 2) return;
  for (int p = 0; p < count;) {
    const ChainCandidate m = NearestPartner(*this, p);
    QelNurbsCurve& a = *At(p);
    if (m.q < 0 || m.f >= T || m.f >= StartOf(a).SquaredDistance(EndOf(a))) {
      ++p;
      continue;
    }
    if (m.f >= StartOf(*At(m.q)).SquaredDistance(EndOf(*At(m.q)))) {
      Swap(p, m.q);
      ++p;
      continue;
    }
    if (!m.pEnd && !m.qEnd) At(p)->Reverse();
    if (!m.pEnd && m.qEnd) Swap(p, m.q);
    if (m.pEnd && m.qEnd) At(m.q)->Reverse();
    QelNurbsCurve &first = *At(p), &second = *At(m.q);
    Point x(3, 0.0);
    Vector d1(3, 0.0), d2(3, 0.0);
    first.Evaluate(1.0, x, &d1, nullptr);
    second.Evaluate(0.0, x, &d2, nullptr);
    if (d1.Angle(d2) < 0.01) {
      first.Append(second);
      Remove(m.q + 1, 1);
    } else {
      ++p;
    }
  }
}

}  // namespace vjlib
