// 3-D B-spline surfaces: evaluation, normals, inversion, boxes and
// iso-lines.
#include <Geom_BSplineCurve.hxx>
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace kernel_geom {

// Evaluates the point and, where the pointers are given, the partials: d1 receives Su, Sv and d2
// receives Suu, Suv, Svv. A direction is treated as periodic just when wrap is set and its form is
// 2.
void eval_surface(bs3_surface s, par_pos const& uv, bool wrap, position& p, vector* d1, vector* d2) {
  Geom_BSplineSurface const& g = geometry(s);
  if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) raise(KERNEL_BAD_ARGUMENT);
  double u0, u1, v0, v1;
  g.Bounds(u0, u1, v0, v1);
  const double u = evaluation_param(uv.u, u0, u1, wrap && s->form_u == 2);
  const double v = evaluation_param(uv.v, v0, v1, wrap && s->form_v == 2);
  guarded([&] {
    gp_Pnt point;
    gp_Vec su, sv, suu, svv, suv;
    if (d2) {
      // D2 delivers the mixed partial last, whereas the callers expect it in the middle slot. It
      // also fills su and sv, so d1 needs no second evaluation.
      g.D2(u, v, point, su, sv, suu, svv, suv);
      d2[0] = vec_from_gp(suu);
      d2[1] = vec_from_gp(suv);
      d2[2] = vec_from_gp(svv);
    } else if (d1) {
      g.D1(u, v, point, su, sv);
    } else {
      g.D0(u, v, point);
    }
    if (d1) {
      d1[0] = vec_from_gp(su);
      d1[1] = vec_from_gp(sv);
    }
    p = from_gp(point);
  });
}

}  // namespace kernel_geom

void bs3_surface_eval(par_pos const& uv, bs3_surface s, position& p, vector* d1, vector* d2) {
  eval_surface(s, uv, true, p, d1, d2);
}

position bs3_surface_position(par_pos const& uv, bs3_surface s) {
  position p;
  eval_surface(s, uv, true, p);
  return p;
}

// The partials are parallel, or one vanishes, when the cross product is
// negligible against their own size: an apex or a pole gets no normal.
unit_vector bs3_surface_normal(par_pos const& uv, bs3_surface s) {
  position p;
  vector d[2];
  eval_surface(s, uv, true, p, d);
  // For these vectors * is the cross product and % the dot product.
  const vector n = d[0] * d[1];
  const double scale = d[0].len_sq() + d[1].len_sq();
  // The bound grows with the square of the partials, so the model's units do not matter.
  // Perpendicular partials of length 1 and 1e-13 give a product of 1e-13, below about 1e-12, hence
  // a zero vector. The negated test also catches NaN and two zero partials.
  if (!(n.len() > 1e-12 * scale)) return unit_vector();
  return normalise(n);
}

// Boxes the control net rather than the surface. With positive weights the surface stays inside
// the hull of its poles, so the box encloses it but can be larger than needed. A negative or
// non-finite tol widens nothing.
box bs3_surface_box(bs3_surface s, double tol) {
  Geom_BSplineSurface const& g = geometry(s);
  box b;
  for (int i = 1; i <= g.NbUPoles(); ++i)
    for (int j = 1; j <= g.NbVPoles(); ++j) b |= from_gp(g.Pole(i, j));
  const double grow = std::isfinite(tol) && tol > 0.0 ? tol : 0.0;
  const vector widen(grow, grow, grow);
  return box(b.low() - widen, b.high() + widen);
}

// ---- inversion -----------------------------------------------------------------

namespace {
struct Search {
  bs3_surface s;
  position target;
  par_box region;
  bool wrap_u, wrap_v;

  // A parameter brought into the region: wrapped where the direction is
  // searched whole, clamped elsewhere.
  double fit(double t, interval const& r, bool wrap) const {
    if (wrap) return evaluation_param(t, r.start_pt(), r.end_pt(), true);
    return std::clamp(t, r.start_pt(), r.end_pt());
  }
  par_pos fit(par_pos uv) const { return {fit(uv.u, region.u_range(), wrap_u), fit(uv.v, region.v_range(), wrap_v)}; }
  double distance_sq(par_pos const& uv) const {
    position p;
    eval_surface(s, uv, true, p);
    return (p - target).len_sq();
  }
};

// The best node of a grid over the region, a few nodes per control row so
// that every bulge of the net is seen.
par_pos best_sample(Search const& search) {
  const Geom_BSplineSurface& g = geometry(search.s);
  // Three steps per pole, held between 8 and 64: 2 poles give 8 steps, 4 give 12, and 30 give 64.
  // This caps the search at 65 by 65 evaluations.
  const int nu = std::clamp(3 * g.NbUPoles(), 8, 64), nv = std::clamp(3 * g.NbVPoles(), 8, 64);
  interval const& ru = search.region.u_range();
  interval const& rv = search.region.v_range();
  par_pos best(ru.start_pt(), rv.start_pt());
  double bestDist = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= nu; ++i)
    for (int j = 0; j <= nv; ++j) {
      const par_pos uv(ru.start_pt() + ru.length() * i / nu, rv.start_pt() + rv.length() * j / nv);
      const double d = search.distance_sq(uv);
      // The strict comparison keeps the first of equally near nodes, and a NaN distance is never
      // taken.
      if (d < bestDist) {
        bestDist = d;
        best = uv;
      }
    }
  return best;
}

// Newton's method on f = |S − p|²/2 with a line search. Where the Hessian
// is not positive definite its Gauss-Newton part is used, and where that is
// singular too (a pole: one partial vanishes) the step moves along the
// other parameter alone.
par_pos refine(Search const& search, par_pos uv) {
  // f holds the full squared distance while the derivatives below belong to half of it. That is
  // harmless, as f is just compared with other values of itself. Since no step that raises f is
  // accepted, the result is at least as near as the starting point.
  double f = search.distance_sq(uv);
  const double scale = search.region.u_range().length() + search.region.v_range().length();
  for (int iter = 0; iter < 60; ++iter) {
    position p;
    vector d1[2], d2[3];
    eval_surface(search.s, uv, true, p, d1, d2);
    const vector r = p - search.target;
    const double gu = r % d1[0], gv = r % d1[1];
    double huu = d1[0] % d1[0] + r % d2[0], huv = d1[0] % d1[1] + r % d2[1], hvv = d1[1] % d1[1] + r % d2[2];
    double det = huu * hvv - huv * huv;
    // Away from a minimum the full Hessian can point the step uphill or to a saddle. Dropping the
    // terms with second partials leaves a matrix that cannot have a negative eigenvalue.
    if (!(det > 0.0 && huu > 0.0)) {
      huu = d1[0] % d1[0];
      huv = d1[0] % d1[1];
      hvv = d1[1] % d1[1];
      det = huu * hvv - huv * huv;
    }
    par_vec step;
    // The determinant is measured against the squared trace, so the test for a nearly singular
    // matrix does not depend on the size of the surface.
    if (det > 1e-24 * (huu + hvv) * (huu + hvv)) {
      step = par_vec(-(hvv * gu - huv * gv) / det, -(huu * gv - huv * gu) / det);
    } else if (huu >= hvv && huu > 0.0) {
      step = par_vec(-gu / huu, 0.0);
    } else if (hvv > 0.0) {
      step = par_vec(0.0, -gv / hvv);
    } else {
      // Both partials vanish here, so there is no direction to move in.
      break;
    }
    bool improved = false;
    for (int half = 0; half < 30; ++half) {
      // Wrapping or clamping can change the step. At a clamped edge with the step pointing
      // outwards, next equals uv, moved is 0 and the iteration ends.
      const par_pos next = search.fit(uv + step);
      const double fn = search.distance_sq(next);
      // An equal distance is accepted too, which lets the search drift along a flat stretch; the
      // limit of 60 iterations bounds that. If all 30 trial lengths raise f, improved stays false
      // and the outer loop stops.
      if (fn <= f) {
        const double moved = std::abs(next.u - uv.u) + std::abs(next.v - uv.v);
        improved = fn < f || moved > 0.0;
        uv = next;
        f = fn;
        if (moved <= 1e-15 * scale) improved = false;
        break;
      }
      step = 0.5 * step;
    }
    if (!improved) break;
  }
  return uv;
}
}  // namespace

namespace kernel_geom {

// Refines the best grid node and, when a finite guess is given, that guess as well, then keeps the
// nearer result.
par_pos nearest_param(bs3_surface s, position const& p, par_pos const* guess, par_box const& region, bool wrap_u,
                      bool wrap_v) {
  geometry(s);
  if (!finite_position(p)) raise(KERNEL_BAD_ARGUMENT);
  const Search search{s, p, region, wrap_u, wrap_v};
  par_pos best = refine(search, best_sample(search));
  if (guess && std::isfinite(guess->u) && std::isfinite(guess->v)) {
    const par_pos fromGuess = refine(search, search.fit(*guess));
    // A tie goes to the guess, so where several parameters are equally near, as at a pole, the
    // caller's choice of branch is kept.
    if (search.distance_sq(fromGuess) <= search.distance_sq(best)) best = fromGuess;
  }
  return best;
}

}  // namespace kernel_geom

par_pos bs3_surface_invert(position const& p, bs3_surface s, par_pos const* guess) {
  // The form tests check s first because arguments are evaluated before nearest_param can examine
  // the surface.
  return nearest_param(s, p, guess, bs3_surface_range(s), s && s->form_u == 2, s && s->form_v == 2);
}

// ---- iso-lines -----------------------------------------------------------------

namespace {
// The iso-curve of g at a fixed parameter of the other direction (wrapped
// into the range where that direction is periodic).
bs3_curve iso_curve(bs3_surface s, double fixed, bool running_in_u) {
  Geom_BSplineSurface const& g = geometry(s);
  if (!std::isfinite(fixed)) raise(KERNEL_BAD_ARGUMENT);
  const interval other = running_in_u ? bs3_surface_range_v(s) : bs3_surface_range_u(s);
  const int otherForm = running_in_u ? s->form_v : s->form_u;
  const double t = evaluation_param(fixed, other.start_pt(), other.end_pt(), otherForm == 2);
  Handle(Geom_BSplineCurve) c = guarded([&] {
    // VIso holds v fixed and so runs in u. Standard_False asks for the curve without an attempt to
    // simplify a rational one, in keeping with the rational flag copied from the surface.
    return Handle(Geom_BSplineCurve)::DownCast(running_in_u ? g.VIso(t, Standard_False) : g.UIso(t, Standard_False));
  });
  if (c.IsNull()) raise(KERNEL_CONSTRUCTION_FAILED);
  const int form = running_in_u ? s->form_u : s->form_v;
  const bool rational = running_in_u ? s->rational_u : s->rational_v;
  return wrap(c, rational, form != 0, form == 2);
}

// A straight line of degree 1 in the parameter plane, with u and v stored as x and y. As its knots
// are the ends of the running range, its parameter equals the running coordinate: over [2, 6] at v
// = 1, parameter 3 gives (3, 1).
bs2_curve param_line(interval const& range, par_pos const& from, par_pos const& to) {
  const position pts[2] = {position(from.u, from.v, 0.0), position(to.u, to.v, 0.0)};
  const double knots[4] = {range.start_pt(), range.start_pt(), range.end_pt(), range.end_pt()};
  bs2_curve c = bs2_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, 0.0, 4, knots, bs2_curve_knottol());
  if (!c) raise(KERNEL_BAD_ARGUMENT);
  return c;
}
}  // namespace

bs3_curve bs3_curve_u_param_line(bs3_surface s, double v) { return iso_curve(s, v, true); }

bs3_curve bs3_curve_v_param_line(bs3_surface s, double u) { return iso_curve(s, u, false); }

// Unlike iso_curve, this keeps v exactly as given, neither wrapped nor clamped into the range.
bs2_curve bs2_curve_u_param_line(bs3_surface s, double v) {
  const interval r = bs3_surface_range_u(s);
  if (!std::isfinite(v)) raise(KERNEL_BAD_ARGUMENT);
  return param_line(r, par_pos(r.start_pt(), v), par_pos(r.end_pt(), v));
}

bs2_curve bs2_curve_v_param_line(bs3_surface s, double u) {
  const interval r = bs3_surface_range_v(s);
  if (!std::isfinite(u)) raise(KERNEL_BAD_ARGUMENT);
  return param_line(r, par_pos(u, r.start_pt()), par_pos(u, r.end_pt()));
}
