// NURBS surface evaluation on the cached span: the span patch is evaluated by
// Horner's scheme in the unnormalised local parameters, first along v for
// every row of coefficients, then along u; rational results follow the
// quotient rules. Offset surfaces are finished in offseteval.cpp.

#include <cmath>
#include <vector>

#include "entities/surfderivs.h"

namespace vjlib {

namespace {

// Horner's scheme with the first and second derivative carried along: the
// m coefficients (highest power first, stride apart) at x.
void Horner2(const double* c, int m, int stride, int width, double x, double* f, double* f1, double* f2) {
  for (int k = 0; k < width; ++k) {
    double p = c[k], d = 0.0, d2 = 0.0;
    for (int j = 1; j < m; ++j) {
      d2 = x * d2 + d;
      d = x * d + p;
      p = x * p + c[j * stride + k];
    }
    f[k] = p;
    if (f1) f1[k] = d;
    if (f2) f2[k] = 2.0 * d2;
  }
}

// Small work rows on the stack; larger orders use the heap.
class Scratch {
 public:
  explicit Scratch(std::size_t n) : heap_(n > kStack ? n : 0) {}
  double* data() { return heap_.empty() ? stack_ : heap_.data(); }

 private:
  static constexpr std::size_t kStack = 3 * 16 * 4;
  double stack_[kStack];
  std::vector<double> heap_;
};

double Length3(const double* a) { return std::sqrt(Dot3(a, a)); }

double Manhattan(const Vector& v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

void WritePoint(Point& p, const double* values, int n) {
  Point value(n, 0.0);
  for (int k = 0; k < n; ++k) value[k] = values[k];
  p = value;
}

}  // namespace

void QelNurbsSurface::BaseDerivs(double u, double v, int order, Derivs& d) {
  if (!Evaluable()) return;  // an empty surface evaluates to the origin
  SelectSpan(u, v);
  const double s = u - lower_u, t = v - lower_v;
  const int w = dim;
  // Rows of coefficients in s: R0 value, R1 derivative by v, R2 second derivative by v.
  Scratch work(static_cast<std::size_t>(3) * ord_u * w);
  double* R0 = work.data();
  double* R1 = R0 + ord_u * w;
  double* R2 = R1 + ord_u * w;
  for (int i = 0; i < ord_u; ++i)
    Horner2(span_patch->At(i, 0), ord_v, w, w, t, R0 + i * w, order > 0 ? R1 + i * w : nullptr,
            order > 1 ? R2 + i * w : nullptr);
  double Au[4] = {0, 0, 0, 0}, Av[4] = {0, 0, 0, 0}, Auu[4] = {0, 0, 0, 0}, Auv[4] = {0, 0, 0, 0},
         Avv[4] = {0, 0, 0, 0};
  Horner2(R0, ord_u, w, w, s, d.A, order > 0 ? Au : nullptr, order > 1 ? Auu : nullptr);
  if (order > 0) Horner2(R1, ord_u, w, w, s, Av, order > 1 ? Auv : nullptr, nullptr);
  if (order > 1) Horner2(R2, ord_u, w, w, s, Avv, nullptr, nullptr);
  const bool rational = w == 4;
  const double weight = rational ? d.A[3] : 1.0;
  for (int k = 0; k < 3; ++k) d.C[k] = d.A[k] / weight;
  if (order == 0) return;
  for (int k = 0; k < 3; ++k) {
    d.Su[k] = rational ? (Au[k] - Au[3] * d.C[k]) / weight : Au[k];
    d.Sv[k] = rational ? (Av[k] - Av[3] * d.C[k]) / weight : Av[k];
  }
  if (order == 1) return;
  for (int k = 0; k < 3; ++k) {
    if (!rational) {
      d.Suu[k] = Auu[k];
      d.Svv[k] = Avv[k];
      d.Suv[k] = Auv[k];
      continue;
    }
    d.Suu[k] = (Auu[k] - 2.0 * Au[3] * d.Su[k] - Auu[3] * d.C[k]) / weight;
    d.Svv[k] = (Avv[k] - 2.0 * Av[3] * d.Sv[k] - Avv[3] * d.C[k]) / weight;
    d.Suv[k] = (Auv[k] - Av[3] * d.Su[k] - Au[3] * d.Sv[k] - Auv[3] * d.C[k]) / weight;
  }
}

// The caller's point receives A when its width is dim, else the Cartesian point.
static void WriteBasePoint(Point& p, const double* A, const double* C, int dim) {
  if (p.Dimension() == dim)
    WritePoint(p, A, dim);
  else
    WritePoint(p, C, 3);
}

void QelNurbsSurface::EvalPoint(double u, double v, Point& p) {
  if (offset_kind == 1 || offset_kind == 2) {
    double P[3];
    EvalOffsetPoint(u, v, P);
    WritePoint(p, P, 3);
    return;
  }
  Derivs d;
  BaseDerivs(u, v, 0, d);
  WriteBasePoint(p, d.A, d.C, dim);
}

void QelNurbsSurface::EvalPointDerivs(double u, double v, Point& p, Vector& du, Vector& dv) {
  Derivs d;
  if (offset_kind == 1 || offset_kind == 2) {
    BaseDerivs(u, v, 2, d);
    double P[3], Du[3], Dv[3];
    OffsetPoint(d, P);
    OffsetFirstDerivs(d, Du, Dv);
    WritePoint(p, P, 3);
    WriteVector3(du, Du);
    WriteVector3(dv, Dv);
    return;
  }
  BaseDerivs(u, v, 1, d);
  WriteBasePoint(p, d.A, d.C, dim);
  WriteVector3(du, d.Su);
  WriteVector3(dv, d.Sv);
}

void QelNurbsSurface::EvalPointDerivs2(double u, double v, Point& p, Vector& du, Vector& dv, Vector& duv,
                                       Vector& duu, Vector& dvv) {
  if (offset_kind == 1 || offset_kind == 2) {
    EvalPointDerivs(u, v, p, du, dv);
    OffsetSecondDerivs(u, v, duv, duu, dvv);
    return;
  }
  Derivs d;
  BaseDerivs(u, v, 2, d);
  WriteBasePoint(p, d.A, d.C, dim);
  WriteVector3(du, d.Su);
  WriteVector3(dv, d.Sv);
  WriteVector3(duv, d.Suv);
  WriteVector3(duu, d.Suu);
  WriteVector3(dvv, d.Svv);
}

void QelNurbsSurface::EvalNormal(double u, double v, Point& p, Vector& du, Vector& dv, Vector& n) {
  double sign = orientation;
  EvalPointDerivs(u, v, p, du, dv);
  double a[3] = {du[0], du[1], du[2]}, b[3] = {dv[0], dv[1], dv[2]}, c[3];
  if (Manhattan(du) < 1e-5 || Manhattan(dv) < 1e-5) {
    // A vanishing first derivative (an edge collapsed to a point): the mixed
    // derivative stands in for it.
    const bool uVanishes = Manhattan(du) < 1e-5;
    Point q(3, 0.0);
    Vector su(3, 0.0), sv(3, 0.0), suv(3, 0.0), suu(3, 0.0), svv(3, 0.0);
    EvalPointDerivs2(u, v, q, su, sv, suv, suu, svv);
    double m[3] = {suv[0], suv[1], suv[2]};
    if (uVanishes) {
      for (int k = 0; k < 3; ++k) a[k] = m[k];
      if (v >= 1.0) sign = -sign;
    } else {
      for (int k = 0; k < 3; ++k) b[k] = m[k];
      if (u >= 1.0) sign = -sign;
    }
  }
  Cross3(a, b, c);
  double len = Length3(c);
  if (len <= 1e-8) {
    // Step a little toward the span's centre, where the derivatives are regular.
    const double u2 = u + 0.001 * ((lower_u + upper_u) / 2.0 - u);
    const double v2 = v + 0.001 * ((lower_v + upper_v) / 2.0 - v);
    EvalPointDerivs(u2, v2, p, du, dv);
    const double a2[3] = {du[0], du[1], du[2]}, b2[3] = {dv[0], dv[1], dv[2]};
    Cross3(a2, b2, c);
    len = Length3(c);
  }
  if (len > 1e-8)
    for (int k = 0; k < 3; ++k) c[k] *= sign / len;
  WriteVector3(n, c);
}

void QelNurbsSurface::EvalX(double u, double v, double* x) {
  if (offset_kind == 1 || offset_kind == 2) {
    double P[3];
    Derivs d;
    BaseDerivs(u, v, 1, d);
    OffsetPoint(d, P);
    *x = P[0];
    return;
  }
  if (!Evaluable()) {
    *x = 0.0;
    return;
  }
  SelectSpan(u, v);
  const double s = u - lower_u, t = v - lower_v;
  const int w = dim;
  // Only coordinate 0 and the weight go through the patch.
  Scratch work(static_cast<std::size_t>(2) * ord_u);
  double* row = work.data();
  const int last = w == 4 ? 3 : 0;
  for (int i = 0; i < ord_u; ++i) {
    Horner2(span_patch->At(i, 0), ord_v, w, 1, t, row + 2 * i, nullptr, nullptr);
    Horner2(span_patch->At(i, 0) + last, ord_v, w, 1, t, row + 2 * i + 1, nullptr, nullptr);
  }
  double value[2];
  Horner2(row, ord_u, 2, 2, s, value, nullptr, nullptr);
  *x = w == 4 ? value[0] / value[1] : value[0];
}

int QelNurbsSurface::EvalPointDerivsAcrossKnot(double u, double v, Point& p, Vector& du, Vector& dv) {
  const double e = 1e-6;
  if (u - lower_u <= e)
    u = lower_u - e;
  else if (upper_u - u <= e)
    u = upper_u + e;
  else if (v - lower_v <= e)
    v = lower_v - e;
  else if (upper_v - v <= e)
    v = upper_v + e;
  else
    return -1;
  InvalidateCache();
  EvalPointDerivs(u, v, p, du, dv);
  return 0;
}

}  // namespace vjlib
