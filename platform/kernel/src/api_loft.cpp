// Sheets through curves: lofts through sections of coedges.
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel/spline.h"
#include "kernel_api.h"
#include "kernel_geom.h"
#include "kernel_loft.h"
#include "kernel_sheet.h"

using kernel_detail::api_call;

namespace {
// Builds a sheet body through a series of sections, each a list of coedges. Every coedge becomes a
// B-spline curve running in the coedge's direction, and the curves of one section are joined end
// to end in list order. The section curves are then made compatible, spaced by their mean distance
// and lofted into one surface, which the sheet builder wraps in a body. Bad input and failed
// constructions leave through raise, so curves are kept in owned_curves, whose destructor frees
// them.
void require(bool condition) {
  if (!condition) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
}
}  // namespace

namespace kernel_detail {
bs3_curve coedge_curve(COEDGE const* c) {
  require(c && c->edge() && c->edge()->geometry());
  EDGE const* e = c->edge();
  const interval r = e->param_range();
  require(!r.unset() && !r.empty());
  double achieved = 0.0;
  bs3_curve b = bs3_curve_make_cur(e->geometry()->equation(), r.start_pt(), r.end_pt(), resfit, achieved);
  if (!b) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  // Two reversals cancel: the curve is flipped only when exactly one of edge and coedge is
  // REVERSED.
  if ((e->sense() == REVERSED) != (c->sense() == REVERSED)) bs3_curve_reverse(b);
  return b;
}

bs3_curve section_curve(Loft_Connected_Coedge_List const& record) {
  require(record.n_list >= 1 && record.coedge_list);
  owned_curves pieces;
  for (int i = 0; i < record.n_list; ++i) pieces.add(coedge_curve(record.coedge_list[i]));
  return pieces.joined();
}

owned_curves::~owned_curves() {
  for (bs3_curve& c : curves) bs3_curve_delete(c);
}

void owned_curves::add(bs3_curve c) { curves.push_back(c); }

bs3_curve owned_curves::joined() {
  require(!curves.empty());
  bs3_curve out = curves.front();
  // From here out owns the running curve, so its slot is cleared to keep the destructor from
  // deleting it too.
  curves.front() = nullptr;
  for (size_t i = 1; i < curves.size(); ++i) {
    bs3_curve next = bs3_curve_join(out, curves[i]);
    if (!next) {
      // The list no longer holds out, so it must be deleted here; the pieces not yet joined stay
      // listed for the destructor.
      bs3_curve_delete(out);
      kernel_geom::raise(KERNEL_BAD_ARGUMENT);
    }
    curves[i] = nullptr;
    out = next;
  }
  curves.clear();
  return out;
}

bs3_surface loft_through(std::vector<bs3_curve>& curves, std::vector<double>& params) {
  const int n = static_cast<int>(curves.size());
  require(n >= 2);
  // One pass is not enough: with three curves, curve 1 is matched before curve 0 has met curve 2.
  // The second pass carries over what curve 0 gained later.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 1; i < n; ++i) bs3_curve_compat(curves[0], curves[i]);
  if (params.empty()) params = chord_params(curves);
  bs3_surface s = bs3_surface_loft_u_curves(n, curves.data(), params.data());
  if (!s) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  bool closed = true, periodic = true;
  for (bs3_curve c : curves) {
    closed = closed && bs3_curve_closed(c);
    periodic = periodic && bs3_curve_periodic(c);
  }
  if (periodic) bs3_surface_set_periodic_u(s);
  if (closed) bs3_surface_set_closed_u(s);
  return s;
}

std::vector<double> chord_params(std::vector<bs3_curve> const& curves) {
  constexpr int kSamples = 16;
  std::vector<double> params = {0.0};
  for (size_t i = 1; i < curves.size(); ++i) {
    const interval ra = bs3_curve_range(curves[i - 1]), rb = bs3_curve_range(curves[i]);
    double sum = 0.0;
    for (int k = 0; k <= kSamples; ++k) {
      const double f = static_cast<double>(k) / kSamples;
      position a, b;
      bs3_curve_eval(ra.start_pt() + f * ra.length(), curves[i - 1], a);
      bs3_curve_eval(rb.start_pt() + f * rb.length(), curves[i], b);
      sum += (a - b).len();
    }
    const double step = sum / (kSamples + 1);
    // Neighbouring sections that coincide are refused, which keeps the parameters strictly
    // increasing.
    require(step > kernel_detail::abs_tol());
    params.push_back(params.back() + step);
  }
  // Scales to [0, 1]: steps of 2 and 6 give 0, 2, 8 and then 0, 0.25, 1. The divisor is itself
  // divided last, so it holds for all the others.
  for (double& p : params) p /= params.back();
  return params;
}
}  // namespace kernel_detail

outcome api_loft_coedges(int n, Loft_Connected_Coedge_List* sections, BODY*& body, int, int, int, int, int, int,
                         int) {
  body = nullptr;
  return api_call("api_loft_coedges", [&] {
    require(n >= 2 && sections);
    kernel_detail::owned_curves curves;
    for (int i = 0; i < n; ++i) curves.add(kernel_detail::section_curve(sections[i]));
    // Left empty so that loft_through derives the parameters from the curves.
    std::vector<double> params;
    const spline sp(kernel_detail::loft_through(curves.curves, params));
    body = kernel_detail::spline_sheet(sp);
  });
}
