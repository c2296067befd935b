// Sheets through nets of curves: the Gordon surface of two families of
// curves, the two lofts less the tensor interpolation of their meeting
// points (Gordon 1969), fitted as one B-spline surface.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/spline.h"
#include "kernel_api.h"
#include "kernel_geom.h"
#include "kernel_loft.h"
#include "kernel_sheet.h"

using kernel_detail::api_call;
using kernel_geom::require;

namespace {
// A wire body's curve: its coedges' curves joined in order.
bs3_curve wire_curve(BODY* b) {
  require(b && b->lump() && b->lump()->shell() && b->lump()->shell()->wire());
  kernel_detail::owned_curves pieces;
  for (COEDGE* c : b->lump()->shell()->wire()->coedges()) pieces.add(kernel_detail::coedge_curve(c));
  return pieces.joined();
}

position point_at(bs3_curve c, double t) {
  position p;
  bs3_curve_eval(t, c, p);
  return p;
}

struct Meeting {
  double s, t, distance;
};

// Where curves a and b come nearest: alternating projections from seeds
// along b, the nearest pair kept.
Meeting nearest_meeting(bs3_curve a, bs3_curve b) {
  constexpr int kSeeds = 8;
  const interval rb = bs3_curve_range(b);
  Meeting best{0.0, 0.0, HUGE_VAL};
  for (int k = 0; k <= kSeeds; ++k) {
    double t = rb.start_pt() + rb.length() * k / kSeeds, s = 0.0;
    for (int it = 0; it < 50; ++it) {
      s = bs3_curve_invert(point_at(b, t), 0.0, a);
      const double next = bs3_curve_invert(point_at(a, s), 0.0, b, &t);
      const bool settled = std::abs(next - t) <= 1e-14 * (1.0 + std::abs(t));
      t = next;
      if (settled) break;
    }
    const double d = (point_at(a, s) - point_at(b, t)).len();
    if (d < best.distance) best = {s, t, d};
  }
  return best;
}

bool increasing(std::vector<double> const& p) {
  for (size_t i = 1; i < p.size(); ++i)
    if (!(p[i] > p[i - 1])) return false;
  return true;
}

// The three surfaces of the Gordon sum, owned.
struct Gordon {
  bs3_surface along_u = nullptr;  // Lu(u, v): the u curves lofted at v_i
  bs3_surface along_v = nullptr;  // Lv(v, u): the v curves lofted at u_j
  bs3_surface grid = nullptr;     // T(u, v): Lv's iso-curves at v_i lofted at v_i
  Gordon() = default;
  Gordon(const Gordon&) = delete;
  Gordon& operator=(const Gordon&) = delete;
  ~Gordon() {
    for (bs3_surface* s : {&along_u, &along_v, &grid}) bs3_surface_delete(*s);
  }
};

// S = Lu + Lv − T and its partials: Lv is read with its parameters swapped.
void gordon_eval(Gordon const& g, double u, double v, position& p, vector* d1, vector* twist) {
  position pu, pv, pt;
  vector du[2], dv[2], dt[2], su[3], sv[3], st[3];
  bs3_surface_eval(par_pos(u, v), g.along_u, pu, du, su);
  bs3_surface_eval(par_pos(v, u), g.along_v, pv, dv, sv);
  bs3_surface_eval(par_pos(u, v), g.grid, pt, dt, st);
  p = pu + (pv - position(0, 0, 0)) - (pt - position(0, 0, 0));
  if (d1) {
    d1[0] = du[0] + dv[1] - dt[0];
    d1[1] = du[1] + dv[0] - dt[1];
  }
  if (twist) *twist = su[1] + sv[1] - st[1];
}

int gordon_point(double u, double v, void* data, position& out) {
  gordon_eval(*static_cast<Gordon const*>(data), u, v, out, nullptr, nullptr);
  return 1;
}

// The partial ∂S/∂u (K = 0) or ∂S/∂v (K = 1).
template <int K>
int gordon_partial(double u, double v, void* data, vector& out) {
  position p;
  vector d[2];
  gordon_eval(*static_cast<Gordon const*>(data), u, v, p, d, nullptr);
  out = d[K];
  return 1;
}

int gordon_twist(double u, double v, void* data, vector& out) {
  position p;
  gordon_eval(*static_cast<Gordon const*>(data), u, v, p, nullptr, &out);
  return 1;
}
}  // namespace

outcome api_net_wires(int nu, BODY** u_wires, int nv, BODY** v_wires, BODY*& body, int, int, double size) {
  body = nullptr;
  return api_call("api_net_wires", [&] {
    require(nu >= 2 && nv >= 2 && u_wires && v_wires && std::isfinite(size) && size > 0.0);
    kernel_detail::owned_curves us, vs;
    for (int i = 0; i < nu; ++i) us.add(wire_curve(u_wires[i]));
    for (int j = 0; j < nv; ++j) vs.add(wire_curve(v_wires[j]));
    // u_j: where v curve j meets the first u curve; v_i: where u curve i
    // meets the first v curve. Every pair must meet.
    std::vector<double> uParams(nv), vParams(nu);
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        const Meeting m = nearest_meeting(us.curves[i], vs.curves[j]);
        if (m.distance > 1e-3 * size) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
        if (i == 0) uParams[j] = m.s;
        if (j == 0) vParams[i] = m.t;
      }
    require(increasing(uParams) && increasing(vParams));
    Gordon g;
    std::vector<double> vAt = vParams, uAt = uParams;
    g.along_u = kernel_detail::loft_through(us.curves, vAt);
    g.along_v = kernel_detail::loft_through(vs.curves, uAt);
    kernel_detail::owned_curves isos;
    for (double v : vParams) isos.add(bs3_curve_v_param_line(g.along_v, v));
    std::vector<double> vAgain = vParams;
    g.grid = kernel_detail::loft_through(isos.curves, vAgain);
    bs3_surface s = bs3_surface_proc(interval(uParams.front(), uParams.back()), interval(vParams.front(), vParams.back()),
                                     gordon_point, gordon_partial<0>, gordon_partial<1>, gordon_twist, &g, 1e-6 * size);
    if (!s) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
    const spline sp(s);
    body = kernel_detail::spline_sheet(sp);
  });
}
