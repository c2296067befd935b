// 3-D B-spline surfaces made from curves: ruled, revolved and Coons
// patches.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {
// Owns working copies of curves for the length of a construction.
struct CurveCopies {
  std::vector<bs3_curve> c;
  ~CurveCopies() {
    for (bs3_curve& k : c) bs3_curve_delete(k);
  }
  bs3_curve add(bs3_curve source) {
    c.push_back(bs3_curve_copy(source));
    return c.back();
  }
};

struct Homogeneous {
  double x, y, z, w;
};

Homogeneous hom_pole(Geom_BSplineCurve const& g, int i) {
  const gp_Pnt p = g.Pole(i + 1);
  const double w = g.Weight(i + 1);
  return {w * p.X(), w * p.Y(), w * p.Z(), w};
}

std::vector<double> full_knots(Geom_BSplineCurve const& g) {
  TColStd_Array1OfReal const& seq = g.KnotSequence();
  return std::vector<double>(&seq.Value(seq.Lower()), &seq.Value(seq.Lower()) + seq.Length());
}

void push(std::vector<double>& hom, Homogeneous const& h) { hom.insert(hom.end(), {h.x, h.y, h.z, h.w}); }

// The Greville abscissae of a full knot vector: the coefficients that
// reproduce the linear function t.
std::vector<double> greville(std::vector<double> const& flat, int degree) {
  const int n = static_cast<int>(flat.size()) - degree - 1;
  std::vector<double> xi(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= degree; ++k) sum += flat[i + k];
    xi[i] = sum / degree;
  }
  return xi;
}

Homogeneous mix(Homogeneous const& a, double wa, Homogeneous const& b, double wb) {
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}
}  // namespace

bs3_surface bs3_surface_ruled(bs3_curve c1, bs3_curve c2) {
  CurveCopies work;
  bs3_curve a = work.add(c1), b = work.add(c2);
  bs3_curve_compat(a, b);
  Geom_BSplineCurve const& ga = geometry(a);
  Geom_BSplineCurve const& gb = geometry(b);
  std::vector<double> hom;
  for (int i = 0; i < ga.NbPoles(); ++i) {
    push(hom, hom_pole(ga, i));
    push(hom, hom_pole(gb, i));
  }
  bs3_surface s = surface_from_homogeneous(ga.Degree(), 1, ga.NbPoles(), 2, hom, full_knots(ga), {0, 0, 1, 1},
                                           a->rational || b->rational);
  if (!s) raise(KERNEL_CONSTRUCTION_FAILED);
  return s;
}

// Each profile pole sweeps the exact rational quadratic arc about the axis
// (at most a quarter turn per span, middle weight cos(θ/2)); the tensor
// product of the profile with the arc is the surface of revolution.
bs3_surface bs3_surface_revolve_curve(bs3_curve profile, straight const& axis, double a0, double a1, double /*req_tol*/,
                                      double& achieved) {
  achieved = 0.0;
  Geom_BSplineCurve const& g = geometry(profile);
  constexpr double kTurn = 2.0 * std::numbers::pi;
  const double sweep = a1 - a0;
  if (!std::isfinite(a0) || !std::isfinite(a1) || !(sweep > 0.0) || sweep > kTurn * (1.0 + 1e-12))
    raise(KERNEL_BAD_ARGUMENT);
  position root;
  vector d;
  axis.eval(0.0, root, &d);
  const unit_vector dir = normalise(d);
  const int spans = std::max(1, static_cast<int>(std::ceil(sweep / (0.5 * std::numbers::pi) - 1e-9)));
  const double theta = sweep / spans, midWeight = std::cos(0.5 * theta);
  std::vector<double> hom;
  double reach = 0.0;
  for (int i = 0; i < g.NbPoles(); ++i) {
    const Homogeneous h = hom_pole(g, i);
    const position p(h.x / h.w, h.y / h.w, h.z / h.w);
    const position centre = root + ((p - root) % dir) * dir;
    const vector x = p - centre, y = dir * x;
    reach = std::max(reach, x.len());
    auto at = [&](double angle, double scale, double w) {
      const position q = centre + (scale * std::cos(angle)) * x + (scale * std::sin(angle)) * y;
      push(hom, {w * q.x(), w * q.y(), w * q.z(), w});
    };
    for (int k = 0; k < spans; ++k) {
      const double start = a0 + k * theta;
      at(start, 1.0, h.w);
      at(start + 0.5 * theta, 1.0 / midWeight, h.w * midWeight);
    }
    at(a1, 1.0, h.w);
  }
  if (!(reach >= abs_tol())) raise(KERNEL_BAD_ARGUMENT);
  std::vector<double> kv(3, a0);
  for (int k = 1; k < spans; ++k) kv.insert(kv.end(), 2, a0 + k * theta);
  kv.insert(kv.end(), 3, a1);
  bs3_surface s = surface_from_homogeneous(g.Degree(), 2, g.NbPoles(), 2 * spans + 1, hom, full_knots(g), kv, true);
  if (!s) raise(KERNEL_CONSTRUCTION_FAILED);
  if (sweep >= kTurn * (1.0 - 1e-12)) s->form_v = 2;
  return s;
}

// The bilinearly blended Coons patch Lc + Ld − B, each term an exact
// tensor B-spline on the boundaries' common knots (the linear blends
// through the Greville abscissae), summed in homogeneous coordinates: the
// boundaries are the curves exactly when the corner weights agree, as they
// do for curves with unit end weights.
bs3_surface bs3_surface_4crv(bs3_curve c1, bs3_curve c2, bs3_curve c3, bs3_curve c4) {
  CurveCopies work;
  bs3_curve low = work.add(c1), right = work.add(c2), high = work.add(c3), left = work.add(c4);
  for (bs3_curve c : work.c) bs3_curve_reparam(0.0, 1.0, c);
  const auto meets = [](position const& a, position const& b) { return (a - b).len() < fit_tol(); };
  if (!meets(bs3_curve_start(low), bs3_curve_start(left)) || !meets(bs3_curve_end(low), bs3_curve_start(right)) ||
      !meets(bs3_curve_start(high), bs3_curve_end(left)) || !meets(bs3_curve_end(high), bs3_curve_end(right)))
    raise(KERNEL_BAD_ARGUMENT);
  bs3_curve_compat(low, high);
  bs3_curve_compat(left, right);
  Geom_BSplineCurve const& gl = geometry(low);
  Geom_BSplineCurve const& gh = geometry(high);
  Geom_BSplineCurve const& gL = geometry(left);
  Geom_BSplineCurve const& gR = geometry(right);
  const std::vector<double> ku = full_knots(gl), kv = full_knots(gL);
  const std::vector<double> xu = greville(ku, gl.Degree()), xv = greville(kv, gL.Degree());
  const int nu = gl.NbPoles(), nv = gL.NbPoles();
  const Homogeneous p00 = hom_pole(gl, 0), p10 = hom_pole(gl, nu - 1), p01 = hom_pole(gh, 0),
                    p11 = hom_pole(gh, nu - 1);
  std::vector<double> hom;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double u = xu[i], v = xv[j];
      const Homogeneous lc = mix(hom_pole(gl, i), 1.0 - v, hom_pole(gh, i), v);
      const Homogeneous ld = mix(hom_pole(gL, j), 1.0 - u, hom_pole(gR, j), u);
      const Homogeneous b =
          mix(mix(p00, (1 - u) * (1 - v), p10, u * (1 - v)), 1.0, mix(p01, (1 - u) * v, p11, u * v), 1.0);
      push(hom, mix(mix(lc, 1.0, ld, 1.0), 1.0, b, -1.0));
    }
  const bool rational = low->rational || high->rational || left->rational || right->rational;
  bs3_surface s = surface_from_homogeneous(gl.Degree(), gL.Degree(), nu, nv, hom, ku, kv, rational);
  if (!s) raise(KERNEL_CONSTRUCTION_FAILED);
  return s;
}
