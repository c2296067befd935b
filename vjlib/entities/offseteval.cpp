// Offset surface evaluation: kind 1 moves the base point along the unit
// normal; kind 2 adds a sideways move along the normal's x-y part, faded out
// by a smoothstep where the normal turns vertical. First derivatives come
// from the derivative of the unit normal; second derivatives are difference
// quotients of the offset first derivatives. All scratch values are locals
// of the call, so offset surfaces may be evaluated on several threads at
// once (one thread per surface, for its span cache).

#include <cmath>

#include "entities/surfderivs.h"

namespace vjlib {

namespace {

// The quantities of one offset evaluation.
struct Frame {
  double n[3];  // Su x Sv, not normalised
  double K;     // |n|
  double d1, d2;
  double h;     // length of n's x-y part
  double r;     // h / K
  double F;     // fade threshold
  bool sideways;  // kind 2 with a normal that is not vertical
};

Frame FrameOf(const double* Su, const double* Sv, int kind, double orientation, double distance, double second) {
  Frame f{};
  Cross3(Su, Sv, f.n);
  f.K = std::sqrt(Dot3(f.n, f.n));
  f.d1 = orientation * distance;
  f.d2 = orientation * second;
  f.h = std::sqrt(f.n[0] * f.n[0] + f.n[1] * f.n[1]);
  f.r = f.K > 0.0 ? f.h / f.K : 0.0;
  f.F = 0.5 * std::fabs(f.d2) < 0.05 ? 0.5 * std::fabs(f.d2) : 0.05;
  f.sideways = kind == 2 && f.h > 1e-8;
  return f;
}

// The fade weight G and the smoothstep argument tau of a sideways frame.
double Fade(const Frame& f, double* tau) {
  if (f.r > f.F) {
    *tau = 1.0;
    return 1.0;
  }
  *tau = f.r / f.F;
  return *tau * *tau * (3.0 - 2.0 * *tau);
}

}  // namespace

void QelNurbsSurface::OffsetPoint(const Derivs& d, double* P) const {
  const Frame f = FrameOf(d.Su, d.Sv, offset_kind, orientation, offset_distance, offset_second);
  for (int k = 0; k < 3; ++k) P[k] = d.C[k];
  if (f.K <= 1e-8) return;  // a degenerate normal: the base point
  if (!f.sideways) {
    for (int k = 0; k < 3; ++k) P[k] += f.d1 / f.K * f.n[k];
    return;
  }
  double tau;
  const double G = Fade(f, &tau);
  const double along = f.r > f.F ? f.d1 : f.d1 + std::tan(f.r) * (1.0 - G) * f.d2;
  for (int k = 0; k < 3; ++k) P[k] += along / f.K * f.n[k];
  P[0] += G * f.d2 * f.n[0] / f.h;
  P[1] += G * f.d2 * f.n[1] / f.h;
}

void QelNurbsSurface::OffsetFirstDerivs(const Derivs& d, double* du, double* dv) const {
  const Frame f = FrameOf(d.Su, d.Sv, offset_kind, orientation, offset_distance, offset_second);
  if (f.K <= 1e-8) {
    for (int k = 0; k < 3; ++k) du[k] = dv[k] = 0.0;
    return;
  }
  double a[3], b[3], nu[3], nv[3];
  Cross3(d.Suu, d.Sv, a);
  Cross3(d.Su, d.Suv, b);
  for (int k = 0; k < 3; ++k) nu[k] = a[k] + b[k];
  Cross3(d.Suv, d.Sv, a);
  Cross3(d.Su, d.Svv, b);
  for (int k = 0; k < 3; ++k) nv[k] = a[k] + b[k];
  const double K3 = f.K * f.K * f.K;
  const double au = Dot3(nu, f.n) / K3, av = Dot3(nv, f.n) / K3;
  for (int k = 0; k < 3; ++k) {
    du[k] = d.Su[k] + f.d1 * (nu[k] / f.K - au * f.n[k]);
    dv[k] = d.Sv[k] + f.d1 * (nv[k] / f.K - av * f.n[k]);
  }
  if (!f.sideways) return;
  double tau;
  const double G = Fade(f, &tau);
  const double h3 = f.h * f.h * f.h;
  // The sideways term in one direction: ndir is n's derivative, a its a_u or a_v.
  auto addSideways = [&](const double* ndir, double adir, double* out) {
    const double R = (ndir[0] * f.n[0] + ndir[1] * f.n[1]) / h3;
    for (int k = 0; k < 2; ++k) {
      double term = G * f.d2 * (ndir[k] / f.h - R * f.n[k]);
      if (!(f.r > f.F)) {
        const double g1 = 6.0 * tau * (1.0 - tau);
        term += g1 * f.d2 / f.h * (R / f.K - f.h * adir) / f.F * f.n[k];
      }
      out[k] += term;
    }
  };
  addSideways(nu, au, du);
  addSideways(nv, av, dv);
}

void QelNurbsSurface::EvalOffsetPoint(double u, double v, double* P) {
  Derivs d;
  BaseDerivs(u, v, 1, d);
  const Frame f = FrameOf(d.Su, d.Sv, offset_kind, orientation, offset_distance, offset_second);
  if (f.K > 1e-8 || offset_kind == 2) {
    OffsetPoint(d, P);
    return;
  }
  // A degenerate kind-1 normal: the oriented unit normal of the base surface,
  // with its fallbacks, keeps the point on the offset's side.
  const short kind = offset_kind;
  offset_kind = 0;
  Point q(3, 0.0);
  Vector su(3, 0.0), sv(3, 0.0), N(3, 0.0);
  EvalNormal(u, v, q, su, sv, N);
  offset_kind = kind;
  for (int k = 0; k < 3; ++k) P[k] = d.C[k] + offset_distance * N[k];
}

namespace {

struct Sample {
  double du[3], dv[3];
};

}  // namespace

void QelNurbsSurface::OffsetSecondDerivs(double u, double v, Vector& duv, Vector& duu, Vector& dvv) {
  const double lu = lower_u, uu = upper_u, lv = lower_v, uv = upper_v;
  const double hu = 1e-5 * (uu - lu), hv = 1e-5 * (uv - lv);
  auto sample = [&](double a, double b) {
    Point p(3, 0.0);
    Vector du(3, 0.0), dv(3, 0.0);
    EvalPointDerivs(a, b, p, du, dv);
    Sample s;
    for (int k = 0; k < 3; ++k) {
      s.du[k] = du[k];
      s.dv[k] = dv[k];
    }
    return s;
  };
  // The derivative by x of both first derivatives, sampled at x +- steps.
  auto differentiate = [&](double x, double lo, double hi, double h, bool inU, double* dd, double* cross) {
    auto at = [&](double y) { return inU ? sample(y, v) : sample(u, y); };
    if (lo + h < x && x < hi - h) {
      const Sample p = at(x + h), m = at(x - h);
      for (int k = 0; k < 3; ++k) {
        dd[k] = ((inU ? p.du[k] : p.dv[k]) - (inU ? m.du[k] : m.dv[k])) / (2.0 * h);
        cross[k] = ((inU ? p.dv[k] : p.du[k]) - (inU ? m.dv[k] : m.du[k])) / (2.0 * h);
      }
      return;
    }
    const double sgn = x < lo + 2.0 * h ? 1.0 : -1.0;  // forward, else backward
    const Sample s0 = at(x), s1 = at(x + sgn * h), s2 = at(x + 2.0 * sgn * h);
    for (int k = 0; k < 3; ++k) {
      const double a0 = inU ? s0.du[k] : s0.dv[k], a1 = inU ? s1.du[k] : s1.dv[k], a2 = inU ? s2.du[k] : s2.dv[k];
      const double b0 = inU ? s0.dv[k] : s0.du[k], b1 = inU ? s1.dv[k] : s1.du[k], b2 = inU ? s2.dv[k] : s2.du[k];
      dd[k] = sgn * (-a2 + 4.0 * a1 - 3.0 * a0) / (2.0 * h);
      cross[k] = sgn * (-b2 + 4.0 * b1 - 3.0 * b0) / (2.0 * h);
    }
  };
  double Duu[3], T1[3], Dvv[3], T2[3], Duv[3];
  differentiate(u, lu, uu, hu, true, Duu, T1);
  differentiate(v, lv, uv, hv, false, Dvv, T2);
  for (int k = 0; k < 3; ++k) Duv[k] = 0.5 * (T1[k] + T2[k]);
  WriteVector3(duu, Duu);
  WriteVector3(dvv, Dvv);
  WriteVector3(duv, Duv);
}

}  // namespace vjlib
