// Evaluation of B-spline curves from their poles and flat knots: the
// nonvanishing basis functions and their derivatives over the span
// (Piegl and Tiller, The NURBS Book, A2.1 and A2.3), then Leibniz's rule
// for the quotient of a weighted curve (A4.2).
#include <Geom2d_BSplineCurve.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>
#include <gp_Vec2d.hxx>
#include <limits>

#include "kernel/values.h"
#include "kernel_eval.h"
#include "kernel_geom.h"

namespace kernel_geom {
namespace {

constexpr int kMaxOrder = kMaxSplineDegree + 1;
constexpr int kMaxDerivs = 3;

// The 0-based index i of the flat knot that starts the span [U(i), U(i+1))
// holding u, among the nonempty spans of the range [U(p), U(n)]; the end
// spans serve outside it.
int find_span(double const* knots, int degree, int poles, double u) {
  int above = static_cast<int>(std::upper_bound(knots + degree, knots + poles, u) - knots);
  above = std::clamp(above, degree + 1, poles);
  while (above < poles && knots[above] == knots[above - 1]) ++above;
  return above - 1;
}

// ders[k][j]: the k-th derivative of the basis function N(span-p+j) at u,
// for k <= n <= p < kOrder. Inlined where p is a constant, so that the low
// degrees get loops the compiler unrolls over small tables.
template <int kOrder>
[[gnu::always_inline]] inline void basis_derivatives(double const* knots, int span, int p, double u, int n,
                                                     double ders[][kMaxOrder]) {
  double ndu[kOrder][kOrder];
  double left[kOrder], right[kOrder];
  ndu[0][0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = u - knots[span + 1 - j];
    right[j] = knots[span + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  for (int j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
  if (n == 0) return;
  if (n == 1) {
    // N'(j, p) = p (N(j, p-1) / (U(j+p) - U(j)) - N(j+1, p-1) / (U(j+p+1) - U(j+1))),
    // the degree p-1 values and the knot spans being in the table.
    double q[kOrder + 1];
    q[0] = 0.0;
    for (int r = 0; r < p; ++r) q[r + 1] = ndu[r][p - 1] / ndu[p][r];
    for (int r = 0; r <= p; ++r) ders[1][r] = p * (q[r] - (r < p ? q[r + 1] : 0.0));
    return;
  }
  double a[2][kOrder];
  for (int r = 0; r <= p; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int k = 1; k <= n; ++k) {
      double d = 0.0;
      const int rk = r - k, pk = p - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        d = a[s2][0] * ndu[rk][pk];
      }
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = r - 1 <= pk ? k - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        d += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        d += a[s2][k] * ndu[r][pk];
      }
      ders[k][r] = d;
      std::swap(s1, s2);
    }
  }
  double factor = p;
  for (int k = 1; k <= n; ++k) {
    for (int j = 0; j <= p; ++j) ders[k][j] *= factor;
    factor *= p - k;
  }
}

gp_XYZ coords(gp_Pnt const& p) { return p.XYZ(); }
gp_XY coords(gp_Pnt2d const& p) { return p.XY(); }
gp_XYZ coords(gp_Vec const& v) { return v.XYZ(); }
gp_XY coords(gp_Vec2d const& v) { return v.XY(); }

// The kernel never builds Open CASCADE periodic curves; should one arrive,
// Open CASCADE evaluates it.
template <class Curve, class Coord>
void periodic_eval(Curve const& g, double u, int n, Coord* out) {
  out[0] = coords(g.Value(u));
  for (int k = 1; k <= n; ++k) out[k] = coords(g.DN(u, k));
}

template <class Arrays, class Coord>
[[gnu::always_inline]] inline void spline_eval(Arrays const& s, double u, int n, Coord* out, int spanHint, bool wrap) {
  if (s.periodic) return periodic_eval(s.g, u, n, out);
  const int degree = s.degree;
  double const* knots = s.knots;
  if (wrap) u = evaluation_param(u, knots[degree], knots[s.count], true);
  const int span = spanHint >= 0 ? spanHint : find_span(knots, degree, s.count, u);
  const int m = std::min(n, degree);  // higher derivatives of the pieces vanish
  double ders[kMaxDerivs + 1][kMaxOrder];
  switch (degree) {
    case 1:
      basis_derivatives<2>(knots, span, 1, u, m, ders);
      break;
    case 2:
      basis_derivatives<3>(knots, span, 2, u, m, ders);
      break;
    case 3:
      basis_derivatives<4>(knots, span, 3, u, m, ders);
      break;
    default:
      basis_derivatives<kMaxOrder>(knots, span, degree, u, m, ders);
      break;
  }
  auto const* poles = s.poles + (span - degree);
  for (int k = 0; k <= n; ++k) out[k] = Coord();
  if (!s.weights) {
    for (int k = 0; k <= m; ++k)
      for (int j = 0; j <= degree; ++j) out[k] += ders[k][j] * coords(poles[j]);
    return;
  }
  // With w(u) = sum N w, C = sum (N w / w) P, and Leibniz's rule on
  // C w = sum N w P gives C(k) = (sum N(k) w (P - C) - sum_{0<i<k}
  // binom(k, i) w(i) C(k-i)) / w: differences of poles, so that nothing
  // cancels or overflows that the curve itself does not.
  double const* weights = s.weights + (span - degree);
  double w[kMaxDerivs + 1] = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k <= m; ++k)
    for (int j = 0; j <= degree; ++j) w[k] += ders[k][j] * weights[j];
  const double inverse = 1.0 / w[0];
  for (int j = 0; j <= degree; ++j) out[0] += (ders[0][j] * weights[j] * inverse) * coords(poles[j]);
  static constexpr double kBinomial[kMaxDerivs + 1][kMaxDerivs + 1] = {
      {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
  for (int k = 1; k <= n; ++k) {
    if (k <= m)
      for (int j = 0; j <= degree; ++j) out[k] += (ders[k][j] * weights[j] * inverse) * (coords(poles[j]) - out[0]);
    for (int i = 1; i < k; ++i) out[k] -= (kBinomial[k][i] * w[i] * inverse) * out[k - i];
  }
}

}  // namespace

void bspline_eval(Geom_BSplineCurve const& g, double u, int nderiv, gp_XYZ* out, int span) {
  spline_eval(SplineArrays(g), u, nderiv, out, span, false);
}

void bspline_eval(SplineArrays const& s, double u, int nderiv, gp_XYZ* out, int span) {
  spline_eval(s, u, nderiv, out, span, false);
}

void bspline_eval_marked(Geom_BSplineCurve const& g, bool periodic, double t, int nderiv, gp_XYZ* out) {
  spline_eval(SplineArrays(g), t, nderiv, out, -1, periodic);
}

void bspline_eval_marked(Geom2d_BSplineCurve const& g, bool periodic, double t, int nderiv, gp_XY* out) {
  spline_eval(SplineArraysOf<Geom2d_BSplineCurve, gp_Pnt2d>(g), t, nderiv, out, -1, periodic);
}

namespace {

// The Taylor coefficients at the start of the span of a piece of degree 3
// at most: a[k] = A(k) / k! of the weighted points A = w C and w[k] = w(k) /
// k! of the weight (w = 1 for a non-rational curve). Null when the span's
// weights lie so far apart (beyond a ratio of 1e3) that A' w - A w' would
// cancel more than rounding.
bool span_taylor(SplineArrays const& s, int span, gp_XYZ a[4], double w[4]) {
  const int degree = s.degree;
  double const* weights = s.weights ? s.weights + (span - degree) : nullptr;
  if (weights) {
    const auto [least, most] = std::minmax_element(weights, weights + degree + 1);
    if (*most > 1e3 * *least) return false;
  }
  // A(k) = sum N(k) w P and w(k) = sum N(k) w straight from the basis
  // derivatives at the span's start.
  double ders[kMaxDerivs + 1][kMaxOrder];
  if (degree == 3)  // the common cubic with its loops unrolled
    basis_derivatives<4>(s.knots, span, 3, s.knots[span], 3, ders);
  else
    basis_derivatives<4>(s.knots, span, degree, s.knots[span], degree, ders);
  gp_Pnt const* poles = s.poles + (span - degree);
  static constexpr double kFactorial[4] = {1, 1, 2, 6};
  for (int k = 0; k <= 3; ++k) {
    a[k] = gp_XYZ();
    w[k] = weights || k > 0 ? 0.0 : 1.0;
    if (k > degree) continue;  // the higher derivatives of the piece vanish
    for (int j = 0; j <= degree; ++j) {
      const double weight = weights ? weights[j] : 1.0;
      a[k] += (ders[k][j] * weight) * poles[j].XYZ();
      if (weights) w[k] += ders[k][j] * weight;
    }
    a[k] /= kFactorial[k];
    w[k] /= kFactorial[k];
  }
  return true;
}

}  // namespace

SplineLength::SplineLength(Geom_BSplineCurve const& g)
    : s_(g), power_(!s_.periodic && s_.degree <= 3), rational_(s_.weights != nullptr) {}

std::vector<double> SplineLength::breaks() const {
  TColStd_Array1OfReal const& knots = s_.g.Knots();
  std::vector<double> out;
  out.reserve(2 * static_cast<std::size_t>(knots.Length()));
  for (int i = knots.Lower(); i <= knots.Upper(); ++i) {
    if (rational_ && !s_.periodic && i > knots.Lower()) {
      const double mid = 0.5 * (knots(i - 1) + knots(i));
      double const* w = s_.weights + (find_span(s_.knots, s_.degree, s_.count, mid) - s_.degree);
      const auto [least, most] = std::minmax_element(w, w + s_.degree + 1);
      if (*most > 1.5 * *least) out.push_back(mid);
    }
    out.push_back(knots(i));
  }
  return out;
}

// Moves the Taylor forms to the span holding u, unless they hold there.
void SplineLength::locate(double u) const {
  if (u >= lo_ && u <= hi_) return;
  double const* knots = s_.knots;
  const int span = find_span(knots, s_.degree, s_.count, u);
  lo_ = knots[span];
  hi_ = knots[span + 1];
  taylor_ = span_taylor(s_, span, a_, w_);
}

double SplineLength::speed(double u) const {
  double out = 0.0;
  if (power_ && taylor_speeds(&u, 1, &out)) return out;
  gp_XYZ pd[2];
  bspline_eval(s_, u, 1, pd);
  return vector(pd[1].X(), pd[1].Y(), pd[1].Z()).len();
}

namespace {

// Two doubles, one per node, so that two nodes share each instruction.
using NodePair = double __attribute__((vector_size(16)));

// C' = (A' w - A w') / w^2 at the n parameters by Horner's rule on the
// span's Taylor forms, two nodes at a time (an odd count repeats the last),
// and the square roots after the loop, where they pack too (the squares
// are checked normal first, so none sets errno). False when a square
// leaves the normal doubles (points near the largest double, a speed near
// 0); out then holds no speeds.
template <bool Rational>
bool taylor_block(gp_XYZ const a[4], double const weight[4], double lo, double const* u, int n, double* out) {
  constexpr double kLeast = std::numeric_limits<double>::min(), kMost = std::numeric_limits<double>::max();
  double const ax[4] = {a[0].X(), a[1].X(), 2.0 * a[2].X(), 3.0 * a[3].X()};
  double const ay[4] = {a[0].Y(), a[1].Y(), 2.0 * a[2].Y(), 3.0 * a[3].Y()};
  double const az[4] = {a[0].Z(), a[1].Z(), 2.0 * a[2].Z(), 3.0 * a[3].Z()};
  double const bx[2] = {a[2].X(), a[3].X()}, by[2] = {a[2].Y(), a[3].Y()}, bz[2] = {a[2].Z(), a[3].Z()};
  double const w[4] = {weight[0], weight[1], weight[2], weight[3]};
  double const dw[3] = {weight[1], 2.0 * weight[2], 3.0 * weight[3]};
  double square[SplineLength::kSpeedBlock + 1], weightSquare[SplineLength::kSpeedBlock + 1];
  for (int i = 0; i < n; i += 2) {
    const NodePair s = NodePair{u[i], u[std::min(i + 1, n - 1)]} - lo;
    NodePair ex = ax[1] + s * (ax[2] + s * ax[3]), ey = ay[1] + s * (ay[2] + s * ay[3]),
             ez = az[1] + s * (az[2] + s * az[3]);
    NodePair ww = {1.0, 1.0};
    if constexpr (Rational) {
      const NodePair value = w[0] + s * (w[1] + s * (w[2] + s * w[3]));
      const NodePair slope = dw[0] + s * (dw[1] + s * dw[2]);
      ex = value * ex - slope * (ax[0] + s * (ax[1] + s * (bx[0] + s * bx[1])));
      ey = value * ey - slope * (ay[0] + s * (ay[1] + s * (by[0] + s * by[1])));
      ez = value * ez - slope * (az[0] + s * (az[1] + s * (bz[0] + s * bz[1])));
      ww = value * value;
    }
    const NodePair sum = ex * ex + ey * ey + ez * ez;
    square[i] = sum[0];
    square[i + 1] = sum[1];
    weightSquare[i] = ww[0];
    weightSquare[i + 1] = ww[1];
  }
  bool normal = true;
  for (int i = 0; i < n; ++i)
    normal &= square[i] >= kLeast && square[i] <= kMost && weightSquare[i] >= kLeast && weightSquare[i] <= kMost;
  if (!normal) return false;
  for (int i = 0; i < n; ++i) out[i] = std::sqrt(square[i]) / weightSquare[i];
  return true;
}

}  // namespace

// The speeds at n <= kSpeedBlock parameters from the Taylor forms, when all
// of them lie in one span whose forms hold.
bool SplineLength::taylor_speeds(double const* u, int n, double* out) const {
  locate(u[0]);
  if (!taylor_) return false;
  bool inside = true;
  for (int i = 0; i < n; ++i) inside &= u[i] >= lo_ && u[i] <= hi_;
  if (!inside) return false;
  return rational_ ? taylor_block<true>(a_, w_, lo_, u, n, out) : taylor_block<false>(a_, w_, lo_, u, n, out);
}

void SplineLength::speeds(void const* self, double const* u, int n, double* out) {
  auto const& me = *static_cast<SplineLength const*>(self);
  for (int i = 0; i < n; i += kSpeedBlock) {
    const int m = std::min(n - i, kSpeedBlock);
    if (me.power_ && me.taylor_speeds(u + i, m, out + i)) continue;
    for (int j = i; j < i + m; ++j) out[j] = me.speed(u[j]);
  }
}

// The point from the same Taylor forms as the speeds (A / w at u), where
// they hold and the point is finite.
void SplineLength::point(void const* self, double u, gp_XYZ& p) {
  auto const& me = *static_cast<SplineLength const*>(self);
  if (me.power_) {
    me.locate(u);
    if (me.taylor_) {
      const double s = u - me.lo_;
      gp_XYZ const* a = me.a_;
      double const* w = me.w_;
      p = a[0] + s * (a[1] + s * (a[2] + s * a[3]));
      if (me.rational_) p /= w[0] + s * (w[1] + s * (w[2] + s * w[3]));
      if (std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z())) return;
    }
  }
  bspline_eval(me.s_, u, 0, &p);
}

}  // namespace kernel_geom
