// 3-D B-spline surfaces through points, from callbacks and lofted through
// curves.
#include <BSplCLib.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel_geom.h"
#include "kernel_hooks.h"

using namespace kernel_geom;

namespace kernel_geom {

bool interpolate(int degree, std::vector<double> const& flat, std::vector<double> const& params,
                 std::vector<int> const& orders, int dim, std::vector<double>& data) {
  const int n = static_cast<int>(params.size());
  TColStd_Array1OfReal knots(1, static_cast<int>(flat.size()));
  for (std::size_t k = 0; k < flat.size(); ++k) knots.SetValue(static_cast<int>(k) + 1, flat[k]);
  TColStd_Array1OfReal at(1, n);
  TColStd_Array1OfInteger contact(1, n);
  for (int k = 0; k < n; ++k) {
    at.SetValue(k + 1, params[k]);
    contact.SetValue(k + 1, orders[k]);
  }
  int problem = 0;
  try {
    BSplCLib::Interpolate(degree, knots, at, contact, dim, data[0], problem);
  } catch (Standard_Failure const&) {
    return false;
  }
  if (problem != 0) return false;
  for (double value : data)
    if (!std::isfinite(value)) return false;
  return true;
}

std::vector<double> averaged_knots(std::vector<double> const& params, int degree) {
  const int n = static_cast<int>(params.size());
  std::vector<double> knots(degree + 1, params.front());
  for (int j = 1; j < n - degree; ++j) {
    double sum = 0.0;
    for (int i = j; i < j + degree; ++i) sum += params[i];
    knots.push_back(sum / degree);
  }
  knots.insert(knots.end(), degree + 1, params.back());
  return knots;
}

bs3_surface surface_from_homogeneous(int deg_u, int deg_v, int nu, int nv, std::vector<double> const& hom,
                                     std::vector<double> const& ku, std::vector<double> const& kv, bool rational) {
  std::vector<position> pts(static_cast<std::size_t>(nu) * nv);
  std::vector<double> wts(pts.size());
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const double w = hom[4 * k + 3];
    if (!(w > 0.0)) return nullptr;
    pts[k] = position(hom[4 * k] / w, hom[4 * k + 1] / w, hom[4 * k + 2] / w);
    wts[k] = w;
  }
  const logical r = rational ? TRUE : FALSE;
  bs3_surface s = bs3_surface_from_ctrlpts(deg_u, r, 0, 0, nu, deg_v, r, 0, 0, nv, pts.data(),
                                           rational ? wts.data() : nullptr, resfit, static_cast<int>(ku.size()),
                                           ku.data(), static_cast<int>(kv.size()), kv.data(), bs3_surface_knottol());
  if (s) set_marks_from_net(s);
  return s;
}

}  // namespace kernel_geom

namespace {
// A grid of conditions (u-major: condition a in u, b in v) of dim values,
// interpolated one direction after the other; the operators commute.
struct ConditionGrid {
  int lu, lv, dim;
  std::vector<double> values;
  double* at(int a, int b) { return &values[(static_cast<std::size_t>(a) * lv + b) * dim]; }
};

std::vector<double> transposed(ConditionGrid const& g) {
  std::vector<double> out(g.values.size());
  for (int a = 0; a < g.lu; ++a)
    for (int b = 0; b < g.lv; ++b)
      for (int c = 0; c < g.dim; ++c)
        out[(static_cast<std::size_t>(b) * g.lu + a) * g.dim + c] =
            g.values[(static_cast<std::size_t>(a) * g.lv + b) * g.dim + c];
  return out;
}

struct Direction {
  int degree;
  std::vector<double> flat, params;
  std::vector<int> orders;
};

// Interpolates the grid in u, then in v; the grid's values become the net.
bool solve_grid(ConditionGrid& g, Direction const& u, Direction const& v) {
  if (!interpolate(u.degree, u.flat, u.params, u.orders, g.lv * g.dim, g.values)) return false;
  std::vector<double> byV = transposed(g);
  if (!interpolate(v.degree, v.flat, v.params, v.orders, g.lu * g.dim, byV)) return false;
  ConditionGrid back{g.lv, g.lu, g.dim, std::move(byV)};
  g.values = transposed(back);
  return true;
}

// The clamped cubic with end derivatives over n parameters: conditions
// [t0 value, t0 derivative, t1 …, t(n−1) value, t(n−1) derivative].
Direction clamped_cubic(int n, double const* t) {
  Direction d{3, {}, {}, {}};
  d.flat.assign(4, t[0]);
  for (int k = 1; k + 1 < n; ++k) d.flat.push_back(t[k]);
  d.flat.insert(d.flat.end(), 4, t[n - 1]);
  d.params.push_back(t[0]);
  d.orders.push_back(0);
  d.params.push_back(t[0]);
  d.orders.push_back(1);
  for (int k = 1; k + 1 < n; ++k) {
    d.params.push_back(t[k]);
    d.orders.push_back(0);
  }
  d.params.push_back(t[n - 1]);
  d.orders.push_back(1);
  d.params.push_back(t[n - 1]);
  d.orders.push_back(0);
  return d;
}

// The condition index of data point k (0 … n−1) and of the end derivatives
// in the clamped layout above.
int value_slot(int k, int n) { return k == 0 ? 0 : (k == n - 1 ? n + 1 : k + 1); }

void put(double* slot, vector const& v) {
  slot[0] = v.x();
  slot[1] = v.y();
  slot[2] = v.z();
}

bs3_surface surface_from_grid(ConditionGrid const& g, Direction const& u, Direction const& v) {
  std::vector<double> hom;
  hom.reserve(g.values.size() / 3 * 4);
  for (std::size_t k = 0; k < g.values.size(); k += 3)
    hom.insert(hom.end(), {g.values[k], g.values[k + 1], g.values[k + 2], 1.0});
  return surface_from_homogeneous(u.degree, v.degree, g.lu, g.lv, hom, u.flat, v.flat, false);
}
}  // namespace

bs3_surface bs3_surface_interp_knots(int nu, int nv, position const* pts, double const* uk, double const* vk,
                                     vector const* du, vector const* dv, vector const* twist) {
  if (nu < 2 || nv < 2 || !pts || !uk || !vk || !du || !dv || !twist) raise(KERNEL_BAD_ARGUMENT);
  if (!strictly_increasing(nu, uk) || !strictly_increasing(nv, vk)) raise(KERNEL_BAD_ARGUMENT);
  if (!finite_points(nu * nv, pts) || !finite_vectors(2 * nv, du) || !finite_vectors(2 * nu, dv) ||
      !finite_vectors(4, twist))
    raise(KERNEL_BAD_ARGUMENT);
  const Direction u = clamped_cubic(nu, uk), v = clamped_cubic(nv, vk);
  ConditionGrid g{nu + 2, nv + 2, 3, std::vector<double>(static_cast<std::size_t>(nu + 2) * (nv + 2) * 3)};
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) put(g.at(value_slot(i, nu), value_slot(j, nv)), pts[i + nu * j] - position());
  for (int j = 0; j < nv; ++j) {
    put(g.at(1, value_slot(j, nv)), du[j]);
    put(g.at(nu, value_slot(j, nv)), du[nv + j]);
  }
  for (int i = 0; i < nu; ++i) {
    put(g.at(value_slot(i, nu), 1), dv[i]);
    put(g.at(value_slot(i, nu), nv), dv[nu + i]);
  }
  put(g.at(1, 1), twist[0]);
  put(g.at(nu, 1), twist[1]);
  put(g.at(1, nv), twist[2]);
  put(g.at(nu, nv), twist[3]);
  if (!solve_grid(g, u, v)) raise(KERNEL_CONSTRUCTION_FAILED);
  bs3_surface s = surface_from_grid(g, u, v);
  if (!s) raise(KERNEL_CONSTRUCTION_FAILED);
  return s;
}

namespace {
// Chord-length parameters on [0, 1] along one direction, averaged over the
// lines across it; lines of zero length (a pole) do not count. Empty when
// every line has zero length or two rows coincide everywhere.
std::vector<double> averaged_chord_params(int n, int m, position const* pts, bool along_u) {
  std::vector<double> params(along_u ? n : m, 0.0);
  const int count = static_cast<int>(params.size()), lines = along_u ? m : n;
  int used = 0;
  for (int l = 0; l < lines; ++l) {
    std::vector<double> chord(count, 0.0);
    for (int k = 1; k < count; ++k) {
      position const& a = along_u ? pts[(k - 1) + n * l] : pts[l + n * (k - 1)];
      position const& b = along_u ? pts[k + n * l] : pts[l + n * k];
      chord[k] = chord[k - 1] + (b - a).len();
    }
    if (!(chord.back() > 0.0)) continue;
    for (int k = 0; k < count; ++k) params[k] += chord[k] / chord.back();
    ++used;
  }
  if (used == 0) return {};
  for (double& t : params) t /= used;
  params.front() = 0.0;
  params.back() = 1.0;
  for (int k = 1; k < count; ++k)
    if (!(params[k] > params[k - 1])) return {};
  return params;
}

Direction free_direction(std::vector<double> const& params) {
  const int degree = std::min(3, static_cast<int>(params.size()) - 1);
  return Direction{degree, averaged_knots(params, degree), params, std::vector<int>(params.size(), 0)};
}
}  // namespace

bs3_surface bs3_surface_intp(int n, int m, position const* pts, vector const* du_start, vector const* du_end,
                             vector const* dv_start, vector const* dv_end) {
  if (n < 2 || m < 2 || !pts || !finite_points(n * m, pts)) return nullptr;
  if (du_start || du_end || dv_start || dv_end) return nullptr;
  const std::vector<double> up = averaged_chord_params(n, m, pts, true);
  const std::vector<double> vp = averaged_chord_params(n, m, pts, false);
  if (up.empty() || vp.empty()) return nullptr;
  const Direction u = free_direction(up), v = free_direction(vp);
  ConditionGrid g{n, m, 3, std::vector<double>(static_cast<std::size_t>(n) * m * 3)};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) put(g.at(i, j), pts[i + n * j] - position());
  if (!solve_grid(g, u, v)) return nullptr;
  return surface_from_grid(g, u, v);
}

// ---- the procedural fit ------------------------------------------------------

namespace {
struct ProcSource {
  bs3_surface_point_fn pt;
  bs3_surface_vector_fn du, dv, twist;
  void* data;
};

// The value, partials and twist at one node; FALSE when a callback fails or
// gives a value that is not finite.
struct NodeData {
  position p;
  vector su, sv, suv;
};

bool sample(ProcSource const& src, double u, double v, NodeData& out) {
  out = NodeData{};
  if (src.pt(u, v, src.data, out.p) != 1 || src.du(u, v, src.data, out.su) != 1 ||
      src.dv(u, v, src.data, out.sv) != 1 || src.twist(u, v, src.data, out.suv) != 1)
    return false;
  return finite_position(out.p) && finite_vector(out.su) && finite_vector(out.sv) && finite_vector(out.suv);
}

std::vector<double> uniform(interval const& r, int spans) {
  std::vector<double> t(spans + 1);
  for (int k = 0; k <= spans; ++k) t[k] = r.start_pt() + r.length() * k / spans;
  t[spans] = r.end_pt();
  return t;
}

// The C1 bicubic Hermite spline of the node data: interior knots double,
// so each span is the Bézier patch of its four corners' values, partials
// and twists.
std::vector<double> hermite_knots(std::vector<double> const& t) {
  std::vector<double> k(4, t.front());
  for (std::size_t i = 1; i + 1 < t.size(); ++i) k.insert(k.end(), 2, t[i]);
  k.insert(k.end(), 4, t.back());
  return k;
}

// Pole a (0 … 2n−1) of a Hermite direction: node a/2 and the signed third
// of the neighbouring span that moves off it (0 at the node itself).
struct HermitePole {
  int node;
  double step;
};

HermitePole hermite_pole(std::vector<double> const& t, int a) {
  const int last = static_cast<int>(t.size()) - 1;
  if (a == 0) return {0, 0.0};
  if (a == 2 * last + 1) return {last, 0.0};
  if (a % 2 == 1) {
    const int node = (a - 1) / 2;
    return {node, (t[node + 1] - t[node]) / 3.0};
  }
  const int node = a / 2;
  return {node, -(t[node] - t[node - 1]) / 3.0};
}

bs3_surface hermite_surface(std::vector<double> const& tu, std::vector<double> const& tv,
                            std::vector<NodeData> const& nodes) {
  const int nu = 2 * static_cast<int>(tu.size()), nv = 2 * static_cast<int>(tv.size());
  std::vector<double> hom;
  hom.reserve(static_cast<std::size_t>(nu) * nv * 4);
  for (int a = 0; a < nu; ++a)
    for (int b = 0; b < nv; ++b) {
      const HermitePole pu = hermite_pole(tu, a), pv = hermite_pole(tv, b);
      NodeData const& d = nodes[static_cast<std::size_t>(pu.node) * tv.size() + pv.node];
      const position p = d.p + pu.step * d.su + pv.step * d.sv + (pu.step * pv.step) * d.suv;
      hom.insert(hom.end(), {p.x(), p.y(), p.z(), 1.0});
    }
  return surface_from_homogeneous(3, 3, nu, nv, hom, hermite_knots(tu), hermite_knots(tv), false);
}

// The largest distance between s and the source at the span midpoints and
// the mid-edges; negative when a callback fails.
double fit_error(bs3_surface s, ProcSource const& src, std::vector<double> const& tu, std::vector<double> const& tv) {
  double worst = 0.0;
  for (std::size_t i = 0; i + 1 < 2 * tu.size(); ++i)
    for (std::size_t j = 0; j + 1 < 2 * tv.size(); ++j) {
      if (i % 2 == 0 && j % 2 == 0) continue;
      const double u = i % 2 == 0 ? tu[i / 2] : 0.5 * (tu[i / 2] + tu[i / 2 + 1]);
      const double v = j % 2 == 0 ? tv[j / 2] : 0.5 * (tv[j / 2] + tv[j / 2 + 1]);
      position want;
      if (src.pt(u, v, src.data, want) != 1 || !finite_position(want)) return -1.0;
      worst = std::max(worst, (bs3_surface_position(par_pos(u, v), s) - want).len());
    }
  return worst;
}

bool usable(interval const& r) {
  return !r.unset() && std::isfinite(r.start_pt()) && std::isfinite(r.end_pt()) && r.length() > 0.0;
}
}  // namespace

// The spans are halved in both directions until the Hermite patches lie
// within tol of the source at the points between the nodes; the Hermite
// form is C1 by construction whatever the grid.
bs3_surface bs3_surface_proc(interval const& u, interval const& v, bs3_surface_point_fn pt, bs3_surface_vector_fn du,
                             bs3_surface_vector_fn dv, bs3_surface_vector_fn twist, void* data, double tol) {
  if (kernel_detail::injected_failure("bs3_surface_proc")) return nullptr;
  if (!usable(u) || !usable(v) || !pt || !du || !dv || !twist) return nullptr;
  constexpr int kMaxSpans = 256;
  const ProcSource src{pt, du, dv, twist, data};
  const double target = kernel_detail::usable_tol(tol);
  for (int spans = 2;; spans *= 2) {
    const std::vector<double> tu = uniform(u, spans), tv = uniform(v, spans);
    std::vector<NodeData> nodes(tu.size() * tv.size());
    for (std::size_t i = 0; i < tu.size(); ++i)
      for (std::size_t j = 0; j < tv.size(); ++j)
        if (!sample(src, tu[i], tv[j], nodes[i * tv.size() + j])) return nullptr;
    bs3_surface s = hermite_surface(tu, tv, nodes);
    if (!s) return nullptr;
    const double error = fit_error(s, src, tu, tv);
    if (error >= 0.0 && (error <= target || spans >= kMaxSpans)) return s;
    bs3_surface_delete(s);
    if (error < 0.0) return nullptr;
  }
}

// ---- lofting -------------------------------------------------------------------

namespace {
bool same_knots(Geom_BSplineCurve const& a, Geom_BSplineCurve const& b) {
  if (a.Degree() != b.Degree() || a.NbPoles() != b.NbPoles()) return false;
  TColStd_Array1OfReal const& ka = a.KnotSequence();
  TColStd_Array1OfReal const& kb = b.KnotSequence();
  if (ka.Length() != kb.Length()) return false;
  for (int k = ka.Lower(); k <= ka.Upper(); ++k)
    if (std::abs(ka.Value(k) - kb.Value(k - ka.Lower() + kb.Lower())) > bs3_curve_knottol()) return false;
  return true;
}
}  // namespace

// Curve k's homogeneous poles (w·P, w) are condition k of an interpolation
// in v; the iso-line at params[k] is then curve k exactly, rational or not.
bs3_surface bs3_surface_loft_u_curves(int n, bs3_curve const* curves, double const* params) {
  if (n < 2 || !curves || !params || !strictly_increasing(n, params)) raise(KERNEL_BAD_ARGUMENT);
  for (int k = 0; k < n; ++k)
    if (!same_knots(geometry(curves[0]), geometry(curves[k]))) raise(KERNEL_BAD_ARGUMENT);
  Geom_BSplineCurve const& first = geometry(curves[0]);
  const int nu = first.NbPoles();
  bool rational = false;
  for (int k = 0; k < n; ++k) rational = rational || curves[k]->rational;
  ConditionGrid g{n, nu, 4, std::vector<double>(static_cast<std::size_t>(n) * nu * 4)};
  for (int k = 0; k < n; ++k) {
    Geom_BSplineCurve const& c = geometry(curves[k]);
    for (int i = 0; i < nu; ++i) {
      const double w = c.Weight(i + 1);
      const gp_Pnt p = c.Pole(i + 1);
      double* slot = g.at(k, i);
      slot[0] = w * p.X();
      slot[1] = w * p.Y();
      slot[2] = w * p.Z();
      slot[3] = w;
    }
  }
  const std::vector<double> vp(params, params + n);
  const Direction v = free_direction(vp);
  if (!interpolate(v.degree, v.flat, v.params, v.orders, nu * 4, g.values)) raise(KERNEL_CONSTRUCTION_FAILED);
  // The solved grid is v-major (pole j, then u pole i): the net wants u-major.
  std::vector<double> hom = transposed(g);
  TColStd_Array1OfReal const& seq = first.KnotSequence();
  const std::vector<double> ku(&seq.Value(seq.Lower()), &seq.Value(seq.Lower()) + seq.Length());
  bs3_surface s = surface_from_homogeneous(first.Degree(), v.degree, nu, n, hom, ku, v.flat, rational);
  if (!s) raise(KERNEL_CONSTRUCTION_FAILED);
  return s;
}
