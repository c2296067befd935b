// 3-D B-spline surfaces: knot insertion, splitting, reparametrisation and
// joining.
#include <TColStd_Array1OfReal.hxx>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "kernel/bs3_surface.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {
// Adds up the multiplicities of the distinct knots lying within tol of par, so two knots closer
// together than tol both count. The result is 0 when no knot is that near.
int knot_mult(Geom_BSplineSurface const& g, bool in_u, double par, double tol) {
  int count = 0;
  const int n = in_u ? g.NbUKnots() : g.NbVKnots();
  for (int i = 1; i <= n; ++i) {
    const double k = in_u ? g.UKnot(i) : g.VKnot(i);
    if (std::fabs(k - par) <= tol) count += in_u ? g.UMultiplicity(i) : g.VMultiplicity(i);
  }
  return count;
}

Handle(Geom_BSplineSurface) copy_of(Geom_BSplineSurface const& g) {
  return Handle(Geom_BSplineSurface)::DownCast(g.Copy());
}

// The piece of g between lo and hi in one direction, the other kept whole.
Handle(Geom_BSplineSurface) piece(Geom_BSplineSurface const& g, bool in_u, double lo, double hi) {
  double u0, u1, v0, v1;
  g.Bounds(u0, u1, v0, v1);
  // Segment trims a surface in place, so it runs on a copy; g stays whole and split can cut its
  // second piece from it.
  Handle(Geom_BSplineSurface) out = copy_of(g);
  if (in_u)
    out->Segment(lo, hi, v0, v1);
  else
    out->Segment(u0, u1, lo, hi);
  return out;
}

// Returns the part below t as a new surface and turns s itself into the part above. When t lies
// within the knot tolerance of either end of the range, there is nothing to cut: the result is
// nullptr and s is left as it was.
bs3_surface split(bs3_surface& s, double t, bool in_u) {
  Geom_BSplineSurface const& g = geometry(s);
  if (!std::isfinite(t)) raise(KERNEL_BAD_ARGUMENT);
  const interval r = in_u ? bs3_surface_range_u(s) : bs3_surface_range_v(s);
  const double tol = bs3_surface_knottol();
  if (t <= r.start_pt() + tol || t >= r.end_pt() - tol) return nullptr;
  Handle(Geom_BSplineSurface) low, high;
  // Both pieces are made before s is touched, so an exception thrown here leaves s with its old
  // geometry.
  guarded([&] {
    low = piece(g, in_u, r.start_pt(), t);
    high = piece(g, in_u, t, r.end_pt());
  });
  // The pieces are open in the split direction; each keeps the pole at its
  // own end of the range.
  bs3_surface below = new bs3_surf_def(*s);
  below->surface = low;
  s->surface = high;
  int bs3_surf_def::*form = in_u ? &bs3_surf_def::form_u : &bs3_surf_def::form_v;
  int bs3_surf_def::*pole = in_u ? &bs3_surf_def::pole_u : &bs3_surf_def::pole_v;
  below->*form = 0;
  s->*form = 0;
  // Bit 1 stands for the low end and bit 2 for the high end. A surface with both poles (3) leaves
  // 1 below and 2 above; one with just the low pole (1) leaves 1 and 0.
  below->*pole &= 1;
  s->*pole &= 2;
  return below;
}

// Moves the knots of one direction onto [a, b] by a linear map; poles, weights and multiplicities
// stay, so the shape does too. Knots 0, 1, 4 sent to [10, 18] have scale 2 and become 10, 12, 18.
void reparam(double a, double b, bs3_surface s, bool in_u) {
  Geom_BSplineSurface const& g = geometry(s);
  // Written as !(a < b) so that a NaN fails as well. Testing b - a rejects an infinite b and a
  // width that overflows.
  if (!(a < b) || !std::isfinite(b - a) || !std::isfinite(a)) raise(KERNEL_BAD_ARGUMENT);
  const int n = in_u ? g.NbUKnots() : g.NbVKnots();
  TColStd_Array1OfReal knots(1, n);
  const double first = in_u ? g.UKnot(1) : g.VKnot(1);
  const double last = in_u ? g.UKnot(n) : g.VKnot(n);
  const double scale = (b - a) / (last - first);
  for (int i = 1; i <= n; ++i) {
    const double k = in_u ? g.UKnot(i) : g.VKnot(i);
    // The ends map exactly; interior knots linearly.
    knots.SetValue(i, i == 1 ? a : (i == n ? b : a + (k - first) * scale));
  }
  guarded([&] {
    Geom_BSplineSurface& target = writable(s);
    if (in_u)
      target.SetUKnots(knots);
    else
      target.SetVKnots(knots);
  });
}
}  // namespace

// Here mult is the total multiplicity wanted at par, not the number of knots to add; dir 0 means u
// and 1 means v. The return value is the multiplicity found there afterwards. With degree 3 and a
// simple knot inside the range, mult 5 is cut to 3 and two more knots go in.
int bs3_surface_add_knot(double par, int mult, bs3_surface s, int dir, double tol) {
  Geom_BSplineSurface const& g = geometry(s);
  const bool in_u = dir == 0;
  if ((dir != 0 && dir != 1) || mult < 1 || !std::isfinite(par)) raise(KERNEL_BAD_ARGUMENT);
  const double within = usable_tol(tol);
  const interval r = in_u ? bs3_surface_range_u(s) : bs3_surface_range_v(s);
  if (!r.contains(par, within)) raise(KERNEL_BAD_ARGUMENT);
  const int reached = knot_mult(g, in_u, par, within);
  // Inside the range a knot carries at most the degree; the end knots are
  // already full and do not grow.
  const int target = std::min(mult, in_u ? g.UDegree() : g.VDegree());
  if (reached >= target) return reached;
  guarded([&] {
    Geom_BSplineSurface& w = writable(s);
    if (in_u)
      w.InsertUKnot(par, target, within, Standard_False);
    else
      w.InsertVKnot(par, target, within, Standard_False);
  });
  return knot_mult(geometry(s), in_u, par, within);
}

bs3_surface bs3_surface_split_u(bs3_surface& s, double u) { return split(s, u, true); }
bs3_surface bs3_surface_split_v(bs3_surface& s, double v) { return split(s, v, false); }

void bs3_surface_reparam_u(double a, double b, bs3_surface s) { reparam(a, b, s, true); }
void bs3_surface_reparam_v(double a, double b, bs3_surface s) { reparam(a, b, s, false); }

// ---- joining -------------------------------------------------------------------

namespace kernel_geom {

// Appends b after a in u. The caller must already have given both the same degrees and v knots,
// and b's first row of poles must coincide with a's last. b is taken by value because its weights
// may be rescaled here.
SurfaceData joined(SurfaceData const& a, SurfaceData b) {
  SurfaceData out = a;
  if (!a.weights.empty() || !b.weights.empty()) {
    if (out.weights.empty()) out.weights.assign(a.poles.size(), 1.0);
    if (b.weights.empty()) b.weights.assign(b.poles.size(), 1.0);
    // Multiplying all weights of a surface by one factor does not change its shape. The factor is
    // chosen so that the first pole of the shared row weighs the same on both sides.
    const double scale = out.weights[static_cast<std::size_t>(a.nu - 1) * a.nv] / b.weights[0];
    for (double& w : b.weights) w *= scale;
  }
  // Starts at row 1, since b's row 0 is already present as a's last row.
  for (int i = 1; i < b.nu; ++i)
    for (int j = 0; j < b.nv; ++j) {
      out.poles.push_back(b.pole(i, j));
      if (!out.weights.empty()) out.weights.push_back(b.weights[static_cast<std::size_t>(i) * b.nv + j]);
    }
  out.nu = a.nu + b.nu - 1;
  const double shift = a.uknots.back() - b.uknots.front();
  // The seam knot gets multiplicity equal to the degree, which makes the join continuous in
  // position. Two cubic patches with u knots 0, 1 and 5, 7 give a shift of -4, knots 0, 1, 3 and
  // multiplicities 4, 3, 4: these sum to 11, matching 7 poles plus degree plus 1.
  out.umults.back() = a.deg_u;
  for (std::size_t k = 1; k < b.uknots.size(); ++k) {
    out.uknots.push_back(b.uknots[k] + shift);
    out.umults.push_back(b.umults[k]);
  }
  return out;
}
}  // namespace kernel_geom

namespace {
// Deletes both inputs on every way out of bs3_surface_join_u, early returns and exceptions
// included. The caller therefore gives up a and b even when the join fails.
struct Consumed {
  bs3_surface a, b;
  ~Consumed() {
    bs3_surface_delete(a);
    bs3_surface_delete(b);
  }
};

// Both get one u degree, one v degree and one v knot vector, shapes kept.
void make_compatible(Geom_BSplineSurface& a, Geom_BSplineSurface& b) {
  const int du = std::max(a.UDegree(), b.UDegree()), dv = std::max(a.VDegree(), b.VDegree());
  a.IncreaseDegree(du, dv);
  b.IncreaseDegree(du, dv);
  const double tol = bs3_surface_knottol();
  // The order matters: b first takes a's knots, so its vector then holds the union, and a takes
  // that union back. Degrees must be equal before this, because raising a degree also raises the
  // knot multiplicities.
  b.InsertVKnots(a.VKnots(), a.VMultiplicities(), tol, Standard_False);
  a.InsertVKnots(b.VKnots(), b.VMultiplicities(), tol, Standard_False);
  if (a.NbVKnots() != b.NbVKnots()) raise(KERNEL_CONSTRUCTION_FAILED);
  // Knots matched within the tolerance may still differ slightly; copying a's values makes the two
  // vectors identical.
  b.SetVKnots(a.VKnots());
}

// Compares poles, not surface points, so it relies on make_compatible having given both rows the
// same degree and v knots. A gap equal to fit_tol() already counts as apart.
bool rows_meet(SurfaceData const& a, SurfaceData const& b) {
  for (int j = 0; j < a.nv; ++j)
    if (a.pole(a.nu - 1, j).Distance(b.pole(0, j)) >= fit_tol()) return false;
  return true;
}

}  // namespace

// Joins the u end of a to the u start of b; no other pairing of edges is tried. Incompatible or
// separate surfaces and caught exceptions give nullptr.
bs3_surface bs3_surface_join_u(bs3_surface a, bs3_surface b) {
  Consumed inputs{a, b};
  if (!a || !b || a->surface.IsNull() || b->surface.IsNull()) return nullptr;
  try {
    Handle(Geom_BSplineSurface) ga = Handle(Geom_BSplineSurface)::DownCast(a->surface->Copy());
    Handle(Geom_BSplineSurface) gb = Handle(Geom_BSplineSurface)::DownCast(b->surface->Copy());
    make_compatible(*ga, *gb);
    // One rational input is enough to have both nets read as rational, so the joined net is of one
    // kind.
    const bool rational = a->rational_u || a->rational_v || b->rational_u || b->rational_v;
    const SurfaceData da = data_of(*ga, rational), db = data_of(*gb, rational);
    if (!rows_meet(da, db)) return nullptr;
    bs3_surface s = wrap(build(joined(da, db)), rational, rational);
    set_marks_from_net(s);
    return s;
  } catch (Standard_Failure const&) {
    return nullptr;
  } catch (acis_exception const&) {
    return nullptr;
  }
}
