// Curve interpolation: cubic interpolation with end conditions (a
// tridiagonal system; the closed form is solved directly), general
// interpolation of any order at chord-length or Greville parameters through
// the banded collocation matrix, and the banded solver shared with the
// weighted least-squares fit. The right-hand sides are the poles themselves.

#include <algorithm>
#include <cmath>
#include <vector>

#include "entities/nurbscurve.h"

namespace vjlib {

namespace {

// The data parameter's span: starting at ord - 1, advanced while below
// num - 1 and knot span + 1 <= t (the last knot falls into the last span).
int CollocationSpan(const KnotVector& knots, int num, int span, double t) {
  while (span < num - 1 && knots[span + 1] <= t) ++span;
  return span;
}

double& BandAt(Vector& band, int ord, int r, int c) { return band[r * (2 * ord - 1) + c - r + ord - 1]; }

void AddScaledRow(double* target, const double* source, double f, int width) {
  for (int k = 0; k < width; ++k) target[k] += f * source[k];
}

}  // namespace

void QelNurbsCurve::CollocationBand(Vector& band, const Vector& params) {
  num = params.Count();
  band = Vector(num * (2 * ord - 1), 0.0);
  int span = ord - 1;
  for (int k = 0; k < num; ++k) {
    span = CollocationSpan(*knots, num, span, params[k]);
    const Vector N = knots->BasisFunctions(ord, params[k], span);
    for (int l = 0; l < ord; ++l) BandAt(band, ord, k, span - ord + 1 + l) += N[l];
  }
}

void QelNurbsCurve::WeightedNormalEquations(Vector& band, const Vector& params, const Line& points,
                                            const Vector& weights) {
  band = Vector(num * (2 * ord - 1), 0.0);
  for (int r = 0; r < num; ++r)
    for (int c = 0; c < dim; ++c) poles->Row(r)[c] = 0.0;
  int span = ord - 1;
  for (int k = 0; k < params.Count(); ++k) {
    span = CollocationSpan(*knots, num, span, params[k]);
    const Vector N = knots->BasisFunctions(ord, params[k], span);
    const int first = span - ord + 1;
    for (int l = 0; l < ord; ++l) {
      AddScaledRow(poles->Row(first + l), points.Row(k), weights[k] * N[l], dim);
      for (int m = 0; l + m < ord; ++m) BandAt(band, ord, first + l, first + l + m) += weights[k] * N[l] * N[l + m];
    }
  }
  for (int r = 0; r < num; ++r)
    for (int m = 1; m < ord && r + m < num; ++m) BandAt(band, ord, r + m, r) = BandAt(band, ord, r, r + m);
}

int QelNurbsCurve::SolveBanded(const Vector& bandIn) {
  Vector band(bandIn);
  const int w = ord - 1;
  // A pivot is singular when it is below 1e-6 of its row's largest value.
  for (int i = 0; i < num; ++i) {
    double rowMax = 0.0;
    for (int c = std::max(0, i - w); c <= std::min(num - 1, i + w); ++c)
      rowMax = std::max(rowMax, std::fabs(BandAt(band, ord, i, c)));
    const double pivot = BandAt(band, ord, i, i);
    if (std::fabs(pivot) < 1e-6 * rowMax || rowMax == 0.0) return -1;
    for (int k = i + 1; k <= std::min(num - 1, i + w); ++k) {
      const double e = BandAt(band, ord, k, i);
      if (e == 0.0) continue;
      const double f = -e / pivot;
      for (int c = i; c <= std::min(num - 1, i + w); ++c) BandAt(band, ord, k, c) += f * BandAt(band, ord, i, c);
      AddScaledRow(poles->Row(k), poles->Row(i), f, dim);
    }
  }
  for (int j = num - 1; j >= 0; --j) {
    double* pole = poles->Row(j);
    for (int k = j + 1; k <= std::min(num - 1, j + w); ++k) AddScaledRow(pole, poles->Row(k), -BandAt(band, ord, j, k), dim);
    const double d = BandAt(band, ord, j, j);
    for (int c = 0; c < dim; ++c) pole[c] /= d;
  }
  return 0;
}

// Builds the band at params and solves it in place. Result: 0, or -1 when singular.
static int SolveAt(QelNurbsCurve& c, const Vector& params) {
  Vector band;
  c.CollocationBand(band, params);
  return c.SolveBanded(band);
}

namespace {

// Dense Gaussian elimination with partial pivoting of a n x n system whose
// right-hand sides are the rows of rhs (width w), in place. Result: 0, or -1
// when singular.
int SolveDense(std::vector<double>& a, int n, std::vector<double>& rhs, int w) {
  double scale = 0.0;
  for (double x : a) scale = std::max(scale, std::fabs(x));
  for (int i = 0; i < n; ++i) {
    int best = i;
    for (int r = i + 1; r < n; ++r)
      if (std::fabs(a[r * n + i]) > std::fabs(a[best * n + i])) best = r;
    if (std::fabs(a[best * n + i]) <= 1e-12 * scale) return -1;
    if (best != i) {
      for (int c = 0; c < n; ++c) std::swap(a[i * n + c], a[best * n + c]);
      for (int c = 0; c < w; ++c) std::swap(rhs[i * w + c], rhs[best * w + c]);
    }
    for (int r = i + 1; r < n; ++r) {
      const double f = a[r * n + i] / a[i * n + i];
      if (f == 0.0) continue;
      for (int c = i; c < n; ++c) a[r * n + c] -= f * a[i * n + c];
      for (int c = 0; c < w; ++c) rhs[r * w + c] -= f * rhs[i * w + c];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int c = i + 1; c < n; ++c)
      for (int k = 0; k < w; ++k) rhs[i * w + k] -= a[i * n + c] * rhs[c * w + k];
    for (int k = 0; k < w; ++k) rhs[i * w + k] /= a[i * n + i];
  }
  return 0;
}

// A tridiagonal system with one extra entry in the first row (column n - 2)
// and one in the last (column 1), as the closed cubic's end conditions give.
struct NearlyTridiagonal {
  int n;
  std::vector<double> lower, diag, upper;  // lower[i] = (i, i - 1), upper[i] = (i, i + 1)
  double first = 0.0, last = 0.0;          // (0, n - 2) and (n - 1, 1)

  explicit NearlyTridiagonal(int size) : n(size), lower(size, 0.0), diag(size, 0.0), upper(size, 0.0) {}

  // Adds v at (r, c), which lies on the band or at one of the two extra places.
  void Add(int r, int c, double v) {
    if (c == r)
      diag[r] += v;
    else if (c == r - 1)
      lower[r] += v;
    else if (c == r + 1)
      upper[r] += v;
    else if (r == 0)
      first += v;
    else
      last += v;
  }

  std::vector<double> Dense() const {
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
      a[i * n + i] = diag[i];
      if (i > 0) a[i * n + i - 1] = lower[i];
      if (i + 1 < n) a[i * n + i + 1] = upper[i];
    }
    a[n - 2] += first;
    a[(n - 1) * n + 1] += last;
    return a;
  }
};

// Thomas elimination of the band alone on the rows of rhs (width w), in
// place. Result: 0, or -1 at a pivot below 1e-12 of the band's scale.
int SolveBand(const NearlyTridiagonal& m, std::vector<double>& rhs, int w) {
  double scale = 0.0;
  for (int i = 0; i < m.n; ++i) scale = std::max({scale, std::fabs(m.diag[i]), std::fabs(m.lower[i]), std::fabs(m.upper[i])});
  std::vector<double> diag(m.diag);
  for (int j = 1; j < m.n; ++j) {
    if (std::fabs(diag[j - 1]) <= 1e-12 * scale) return -1;
    const double f = m.lower[j] / diag[j - 1];
    diag[j] -= f * m.upper[j - 1];
    for (int k = 0; k < w; ++k) rhs[j * w + k] -= f * rhs[(j - 1) * w + k];
  }
  if (std::fabs(diag[m.n - 1]) <= 1e-12 * scale) return -1;
  for (int j = m.n - 1; j >= 0; --j)
    for (int k = 0; k < w; ++k) {
      const double next = j + 1 < m.n ? m.upper[j] * rhs[(j + 1) * w + k] : 0.0;
      rhs[j * w + k] = (rhs[j * w + k] - next) / diag[j];
    }
  return 0;
}

// Solves the nearly tridiagonal system in O(n): the band by elimination and
// the two extra entries as a rank-two correction (Sherman-Morrison-Woodbury).
// A band that cannot be eliminated without pivoting goes to the dense solve.
int SolveNearlyTridiagonal(const NearlyTridiagonal& m, std::vector<double>& rhs, int w) {
  const int n = m.n, W = w + 2;
  std::vector<double> work(static_cast<std::size_t>(n) * W, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < w; ++k) work[i * W + k] = rhs[i * w + k];
  work[w] = 1.0;                  // T z1 = e_0
  work[(n - 1) * W + w + 1] = 1.0;  // T z2 = e_(n-1)
  if (SolveBand(m, work, W) == 0) {
    auto y = [&](int i, int k) { return work[i * W + k]; };
    const double c00 = 1.0 + m.first * y(n - 2, w), c01 = m.first * y(n - 2, w + 1);
    const double c10 = m.last * y(1, w), c11 = 1.0 + m.last * y(1, w + 1);
    const double det = c00 * c11 - c01 * c10;
    if (std::fabs(det) > 1e-12) {
      for (int k = 0; k < w; ++k) {
        const double g0 = m.first * y(n - 2, k), g1 = m.last * y(1, k);
        const double a0 = (g0 * c11 - c01 * g1) / det, a1 = (c00 * g1 - c10 * g0) / det;
        for (int i = 0; i < n; ++i) rhs[i * w + k] = y(i, k) - a0 * y(i, w) - a1 * y(i, w + 1);
      }
      return 0;
    }
  }
  std::vector<double> a = m.Dense();
  return SolveDense(a, n, rhs, w);
}

}  // namespace

// The closed cubic: equal first and second derivatives at the two ends, the
// same equations as the open form's interior rows, solved directly.
static int InterpolateClosedCubic(QelNurbsCurve& c, const Line& Q) {
  const int n = Q.rows, w = c.dim;
  if (n < 4) return -1;
  Matrix first(4, 4, 0.0), last(4, 4, 0.0);
  c.knots->SpanBasisMatrix(4, 0, first, 0);
  c.knots->SpanBasisMatrix(4, n - 2, last, 0);
  const double H = (*c.knots)[n + 2] - (*c.knots)[n + 1];
  double d[3], s[3], D[4], S[4];
  for (int k = 0; k < 3; ++k) {
    d[k] = first(2, k);
    s[k] = first(1, k);
  }
  for (int k = 1; k < 4; ++k) {
    D[k] = 3 * last(0, k) * H * H + 2 * last(1, k) * H + last(2, k);
    S[k] = 3 * last(0, k) * H + last(1, k);
  }
  // Unknowns P_1 .. P_n at indices 0 .. n - 1.
  NearlyTridiagonal a(n);
  std::vector<double> rhs(static_cast<std::size_t>(n) * w, 0.0);
  auto A = [&](int r, int pole, double v) { a.Add(r, pole - 1, v); };
  const double* P0 = Q.Row(0);
  A(0, 1, S[2] * d[1] - s[1] * D[2]);
  A(0, 2, -s[2] * D[2]);
  A(0, n - 1, D[2] * S[1]);
  for (int k = 0; k < w; ++k) rhs[k] = (s[0] * D[2] - S[2] * d[0]) * P0[k] + (S[2] * D[3] - S[3] * D[2]) * P0[k];
  for (int i = 1; i <= n - 2; ++i) {
    Matrix m(4, 4, 0.0);
    c.knots->SpanBasisMatrix(4, i, m, 0);
    A(i, i, m(3, 0));
    A(i, i + 1, m(3, 1));
    A(i, i + 2, m(3, 2));
    for (int k = 0; k < w; ++k) rhs[i * w + k] = Q.Row(i)[k];
  }
  A(n - 1, n, S[2] * d[1] - s[1] * D[2]);
  A(n - 1, n - 1, S[1] * d[1]);
  A(n - 1, 2, -s[2] * d[1]);
  for (int k = 0; k < w; ++k)
    rhs[(n - 1) * w + k] = (s[0] * d[1] - s[1] * d[0]) * P0[k] + (s[1] * D[3] - S[3] * d[1]) * P0[k];
  if (SolveNearlyTridiagonal(a, rhs, w) != 0) return -1;
  for (int k = 0; k < w; ++k) {
    c.poles->Row(0)[k] = P0[k];
    c.poles->Row(n + 1)[k] = P0[k];
  }
  for (int j = 1; j <= n; ++j)
    for (int k = 0; k < w; ++k) c.poles->Row(j)[k] = rhs[(j - 1) * w + k];
  return 0;
}

int QelNurbsCurve::InterpolateCubic(Line& Q, int mode, Vector& startTangent, Vector& endTangent) {
  const int n = Q.rows, w = dim;
  num = n + 2;
  if (mode == 4) return InterpolateClosedCubic(*this, Q);
  for (int k = 0; k < w; ++k) {
    poles->Row(0)[k] = Q.Row(0)[k];
    poles->Row(n + 1)[k] = Q.Row(n - 1)[k];
  }
  bool startFree = mode == 2, endFree = mode == 2;
  if (mode == 1 || mode == 5 || mode == 6) {
    Vector s, e;
    const int code = Q.EndTangents(s, e);
    if (code == 2) {
      startFree = mode != 5;
      endFree = mode != 6;
    }
    if (mode != 5) startTangent = s;
    if (mode != 6) endTangent = e;
  }
  Matrix tri(n, 3, 0.0);
  for (int i = 1; i <= n - 2; ++i) {
    Matrix m(4, 4, 0.0);
    knots->SpanBasisMatrix(4, i, m, 0);
    for (int c = 0; c < 3; ++c) tri(i, c) = m(3, c);
  }
  // Start equation (row 0): coefficients of P_1 and P_2.
  const double* q0 = Q.Row(0);
  const double* qn = Q.Row(n - 1);
  double start[4] = {0, 0, 0, 0}, end[4] = {0, 0, 0, 0};
  if (startFree) {
    tri(0, 1) = 4.5;
    tri(0, 2) = -1.5;
    for (int k = 0; k < w; ++k) start[k] = 3 * q0[k];
  } else {
    double sl = startTangent.Length();
    if (sl > 1e-6) sl = Q[1].DistanceTo(Q[0]) / sl;
    tri(0, 1) = 3.0;
    for (int k = 0; k < w; ++k) start[k] = 3 * q0[k] + sl * (k < startTangent.Count() ? startTangent[k] : 0.0);
  }
  if (endFree) {
    tri(n - 1, 0) = -1.5;
    tri(n - 1, 1) = 4.5;
    for (int k = 0; k < w; ++k) end[k] = 3 * qn[k];
  } else {
    double el = endTangent.Length();
    if (el > 1e-6) el = Q[n - 1].DistanceTo(Q[n - 2]) / el;
    tri(n - 1, 1) = 3.0;
    for (int k = 0; k < w; ++k) end[k] = 3 * qn[k] - el * (k < endTangent.Count() ? endTangent[k] : 0.0);
  }
  for (int k = 0; k < w; ++k) {
    Q.Row(0)[k] = start[k];
    Q.Row(n - 1)[k] = end[k];
  }
  // Equation i: a_i P_i + b_i P_(i+1) + c_i P_(i+2) = Q_i in the unknowns
  // P_1 .. P_n; the end rows hold only two of them.
  // Diagonal of unknown j (P_(j+1)) in row j: b_j; sub a_j, super c_j.
  std::vector<double> lower(n), diag(n), upper(n);
  for (int j = 0; j < n; ++j) {
    lower[j] = tri(j, 0);
    diag[j] = tri(j, 1);
    upper[j] = tri(j, 2);
  }
  for (int j = 1; j < n; ++j) {
    if (std::fabs(diag[j - 1]) < 1e-12) return -1;
    const double f = lower[j] / diag[j - 1];
    diag[j] -= f * upper[j - 1];
    for (int k = 0; k < w; ++k) Q.Row(j)[k] -= f * Q.Row(j - 1)[k];
  }
  if (std::fabs(diag[n - 1]) < 1e-12) return -1;
  for (int k = 0; k < w; ++k) poles->Row(n)[k] = Q.Row(n - 1)[k] / diag[n - 1];
  for (int j = n - 2; j >= 0; --j)
    for (int k = 0; k < w; ++k) poles->Row(j + 1)[k] = (Q.Row(j)[k] - upper[j] * poles->Row(j + 2)[k]) / diag[j];
  return 0;
}

void QelNurbsCurve::MarkInvalid() {
  if (dim > 0) dim = static_cast<short>(-dim);
}

// Interpolation at chord parameters with the Greville fallback. Result: 0, -1 when singular.
static int InterpolateGeneral(QelNurbsCurve& c, const Line& points, bool knotsGiven, int order) {
  const int f = c.ord;
  if (knotsGiven && order > 0) return SolveAt(c, c.knots->GrevilleAbscissae(f));
  const Vector chord = points.ChordParameters(0);
  if (!c.knots->CheckSchoenbergWhitney(f, chord)) return SolveAt(c, c.knots->GrevilleAbscissae(f));
  const Line data(points);
  if (SolveAt(c, chord) == 0 && !(c.poles->Length() > 4.0 * data.Length())) return 0;
  *c.poles = data;
  return SolveAt(c, c.knots->GrevilleAbscissae(f));
}

QelNurbsCurve::QelNurbsCurve(const Line& points, int order, int mode, KnotVector* givenKnots, Vector* startTangent,
                             Vector* endTangent) {
  ResetState();
  const int k = std::abs(order);
  const int d = points.dim;
  if (mode < 0 || mode > 6 || points.rows < 2 || k < 2) {
    // Undefined modes and empty data give an invalid curve.
    Allocate(d > 0 ? d : 3, std::max(k, 1), std::max(points.rows, 0));
    MarkInvalid();
    return;
  }
  if (mode > 0 && k == 4) {
    Line Q(points);
    if (mode == 4) Q.Close(1e-4);
    const int n = Q.rows;
    Allocate(d, 4, n + 2);
    if (givenKnots && givenKnots->count != n + 6) {
      MarkInvalid();  // knots that do not fit the poles
      return;
    }
    if (givenKnots)
      *knots = *givenKnots;
    else
      knots->SetFromPoints(4, Q);
    Vector st(d, 0.0), et(d, 0.0);
    if (startTangent) st = *startTangent;
    if (endTangent) et = *endTangent;
    if (InterpolateCubic(Q, mode, st, et) != 0) MarkInvalid();
    return;
  }
  const int n = points.rows;
  const int f = std::min(n, k);
  Allocate(d, f, n);
  if (givenKnots && givenKnots->count != n + f) {
    MarkInvalid();  // knots that do not fit the poles
    return;
  }
  if (givenKnots)
    *knots = *givenKnots;
  else
    knots->SetAveragedFromPoints(f, points);
  *poles = points;
  if (mode == 0 && f > 2 && InterpolateGeneral(*this, points, givenKnots != nullptr, order) != 0) MarkInvalid();
}

}  // namespace vjlib
