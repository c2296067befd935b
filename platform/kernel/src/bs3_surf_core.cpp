// 3-D B-spline surfaces: construction, extraction, marks, control points,
// knots and transforms.
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <cmath>

#include "kernel/bs3_surface.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace kernel_geom {

// Rejects a null s and a null surface handle with one error, so callers use it as their argument
// check even when they ignore the result. The reference names the object inside the handle, which
// other handles may share; changes should go through writable instead.
Geom_BSplineSurface& geometry(bs3_surface s) {
  if (!s || s->surface.IsNull()) raise(KERNEL_BAD_ARGUMENT);
  return *s->surface;
}

// Copy on write: when another handle also holds the surface, s gets its own copy first, so the
// edit stays invisible to the other holders. A reference obtained from geometry(s) earlier may
// then name the old object, so callers must edit through the one returned here.
Geom_BSplineSurface& writable(bs3_surface s) {
  geometry(s);
  if (s->surface->GetRefCount() > 1) s->surface = Handle(Geom_BSplineSurface)::DownCast(s->surface->Copy());
  return *s->surface;
}

// The new def shares the given handle rather than copying it, and the caller owns the def. Form
// and pole marks are stored as given, without a look at the net.
bs3_surface wrap(Handle(Geom_BSplineSurface) const& geometry, bool rat_u, bool rat_v, int form_u, int form_v,
                 int pole_u, int pole_v) {
  auto* def = new bs3_surf_def;
  def->surface = geometry;
  // The geometry reports itself rational only where its weights differ, so equal weights would
  // lose the caller's mark; the "or" keeps it, and also marks a truly rational surface passed with
  // false.
  def->rational_u = rat_u || geometry->IsURational();
  def->rational_v = rat_v || geometry->IsVRational();
  def->form_u = form_u;
  def->form_v = form_v;
  def->pole_u = pole_u;
  def->pole_v = pole_v;
  return def;
}

// Unpacks g into plain arrays that build can turn back into a surface. Weights are collected only
// when rational is true; leaving them empty is what makes build choose a polynomial surface.
SurfaceData data_of(Geom_BSplineSurface const& g, bool rational) {
  SurfaceData d;
  d.deg_u = g.UDegree();
  d.deg_v = g.VDegree();
  d.nu = g.NbUPoles();
  d.nv = g.NbVPoles();
  // The v index runs fastest, so pole (i, j), counted from zero, lands at i * nv + j; build reads
  // the weights by the same rule.
  for (int i = 1; i <= d.nu; ++i)
    for (int j = 1; j <= d.nv; ++j) {
      d.poles.push_back(g.Pole(i, j));
      if (rational) d.weights.push_back(g.Weight(i, j));
    }
  for (int i = 1; i <= g.NbUKnots(); ++i) {
    d.uknots.push_back(g.UKnot(i));
    d.umults.push_back(g.UMultiplicity(i));
  }
  for (int j = 1; j <= g.NbVKnots(); ++j) {
    d.vknots.push_back(g.VKnot(j));
    d.vmults.push_back(g.VMultiplicity(j));
  }
  return d;
}

// Both target arrays must start at 1 and hold k.size() entries, and m must be as long as k.
static void fill(TColStd_Array1OfReal& knots, TColStd_Array1OfInteger& mults, std::vector<double> const& k,
                 std::vector<int> const& m) {
  for (std::size_t i = 0; i < k.size(); ++i) {
    knots.SetValue(static_cast<int>(i) + 1, k[i]);
    mults.SetValue(static_cast<int>(i) + 1, m[i]);
  }
}

// Expects distinct knots with their multiplicities, not a flat knot vector. The constructor throws
// a Standard_Failure when degrees, pole counts and multiplicities do not agree; it is left to the
// caller to catch.
Handle(Geom_BSplineSurface) build(SurfaceData const& d) {
  TColgp_Array2OfPnt poles(1, d.nu, 1, d.nv);
  for (int i = 0; i < d.nu; ++i)
    for (int j = 0; j < d.nv; ++j) poles.SetValue(i + 1, j + 1, d.pole(i, j));
  const int ku = static_cast<int>(d.uknots.size()), kv = static_cast<int>(d.vknots.size());
  TColStd_Array1OfReal uknots(1, ku), vknots(1, kv);
  TColStd_Array1OfInteger umults(1, ku), vmults(1, kv);
  fill(uknots, umults, d.uknots, d.umults);
  fill(vknots, vmults, d.vknots, d.vmults);
  if (d.weights.empty()) return new Geom_BSplineSurface(poles, uknots, vknots, umults, vmults, d.deg_u, d.deg_v);
  TColStd_Array2OfReal weights(1, d.nu, 1, d.nv);
  // With nv = 4, weight (2, 1) is read from 2 * 4 + 1 = 9. The index is widened before multiplying
  // so that a large net cannot overflow int.
  for (int i = 0; i < d.nu; ++i)
    for (int j = 0; j < d.nv; ++j) weights.SetValue(i + 1, j + 1, d.weights[static_cast<std::size_t>(i) * d.nv + j]);
  return new Geom_BSplineSurface(poles, weights, uknots, vknots, umults, vmults, d.deg_u, d.deg_v);
}

namespace {
// The net of g read along one direction: point (row, k) of the rows in u
// (by_u) or of the columns in v.
struct NetView {
  // Held by reference, so a view must not outlive its surface. Rows and positions count from zero,
  // and at adds the 1 that the poles need.
  Geom_BSplineSurface const& g;
  bool by_u;
  int rows() const { return by_u ? g.NbUPoles() : g.NbVPoles(); }
  int across() const { return by_u ? g.NbVPoles() : g.NbUPoles(); }
  gp_Pnt at(int row, int k) const { return by_u ? g.Pole(row + 1, k + 1) : g.Pole(k + 1, row + 1); }
};

// Compares the two rows point by point, and a gap of exactly fit_tol() already counts as apart.
bool rows_coincide(NetView const& net, int a, int b) {
  for (int k = 0; k < net.across(); ++k)
    if (net.at(a, k).Distance(net.at(b, k)) >= fit_tol()) return false;
  return true;
}

// Distances are taken from the row's first point only, so two other points of a collapsed row may
// lie up to nearly twice fit_tol() apart.
bool row_collapsed(NetView const& net, int row) {
  const gp_Pnt first = net.at(row, 0);
  for (int k = 1; k < net.across(); ++k)
    if (net.at(row, k).Distance(first) >= fit_tol()) return false;
  return true;
}

// The seam is smooth where the net's first and last row differences point
// the same way (rows whose differences vanish, at a pole, say nothing).
bool seam_smooth(NetView const& net) {
  const int last = net.rows() - 1;
  for (int k = 0; k < net.across(); ++k) {
    // Both vectors point towards increasing row numbers, so across a smooth seam they agree
    // instead of opposing each other.
    const gp_Vec start(net.at(0, k), net.at(1, k));
    const gp_Vec end(net.at(last - 1, k), net.at(last, k));
    // This also keeps Normalized from being called on a vanishing vector, which would raise. If
    // all positions are skipped, the seam counts as smooth.
    if (start.Magnitude() < fit_tol() || end.Magnitude() < fit_tol()) continue;
    // The difference of two unit vectors is 2 sin(angle / 2), about the angle in radians when
    // small and 2 for opposite directions. Lengths are left out, so the test is for a common
    // tangent direction, not for equal derivatives.
    if ((start.Normalized() - end.Normalized()).Magnitude() >= abs_tol()) return false;
  }
  return true;
}

// The pole mark is a pair of bits: 1 for a collapsed first row, 2 for a collapsed last row, hence
// 3 for both. The form is 0 for open, 1 for closed with a crease and 2 for closed and smooth;
// smoothness is tested only once the end rows coincide.
void marks_along(NetView const& net, int& form, int& pole) {
  const int last = net.rows() - 1;
  pole = (row_collapsed(net, 0) ? 1 : 0) | (row_collapsed(net, last) ? 2 : 0);
  form = 0;
  if (rows_coincide(net, 0, last)) form = seam_smooth(net) ? 2 : 1;
}
}  // namespace

// Overwrites all four marks, including any set by hand. Only poles are compared; they stand for
// the surface's edges when the end knots have multiplicity degree + 1.
void set_marks_from_net(bs3_surface s) {
  Geom_BSplineSurface const& g = geometry(s);
  marks_along(NetView{g, true}, s->form_u, s->pole_u);
  marks_along(NetView{g, false}, s->form_v, s->pole_v);
}

}  // namespace kernel_geom

// ---- construction, extraction, life ---------------------------------------

namespace {
// A flat knot vector needs n + degree + 1 entries: a cubic direction with 4 poles needs 8. The sum
// is formed in 64 bits because n comes straight from the caller.
bool knots_fit(int degree, int n, int nknots, double const* knots) {
  if (degree < 1 || degree > Geom_BSplineSurface::MaxDegree() || n < degree + 1) return false;
  return knots && static_cast<long long>(nknots) == static_cast<long long>(n) + degree + 1;
}

// Counts, marks, pointers, points and weights are checked before anything
// is built; nothing is read beyond the counts given.
bool consistent_net(int deg_u, int form_u, int pole_u, int nu, int deg_v, int form_v, int pole_v, int nv, bool rational,
                    position const* pts, double const* wts, int nku, double const* ku, int nkv, double const* kv) {
  // Must come first: it ensures that nu and nv are at least 2, so the product below is positive
  // and the loop bound meaningful.
  if (!knots_fit(deg_u, nu, nku, ku) || !knots_fit(deg_v, nv, nkv, kv)) return false;
  if (form_u < 0 || form_u > 2 || form_v < 0 || form_v > 2 || pole_u < 0 || pole_u > 3 || pole_v < 0 || pole_v > 3)
    return false;
  if (!pts || (rational && !wts)) return false;
  const long long count = static_cast<long long>(nu) * nv;
  for (long long k = 0; k < count; ++k) {
    if (!finite_position(pts[k])) return false;
    // Written as a negated "greater than" so that a NaN weight fails as well.
    if (rational && !(wts[k] > 0.0 && std::isfinite(wts[k]))) return false;
  }
  return true;
}
}  // namespace

// Inconsistent data gives a null result instead of an error. Points and weights come with v
// running fastest, and the knots as flat vectors. One rational direction is enough to require
// weights for the whole net.
bs3_surface bs3_surface_from_ctrlpts(int deg_u, logical rat_u, int form_u, int pole_u, int nu, int deg_v, logical rat_v,
                                     int form_v, int pole_v, int nv, position const* pts, double const* wts,
                                     double /*point_tol*/, int nku, double const* ku, int nkv, double const* kv,
                                     double knot_tol) {
  const bool rational = rat_u || rat_v;
  if (!consistent_net(deg_u, form_u, pole_u, nu, deg_v, form_v, pole_v, nv, rational, pts, wts, nku, ku, nkv, kv))
    return nullptr;
  KnotRuns uruns, vruns;
  // Fewer than two distinct knots after merging would leave no span to carry the surface.
  if (!merge_knots(nku, ku, knot_tol, uruns) || uruns.knots.size() < 2) return nullptr;
  if (!merge_knots(nkv, kv, knot_tol, vruns) || vruns.knots.size() < 2) return nullptr;
  SurfaceData data;
  data.deg_u = deg_u;
  data.deg_v = deg_v;
  data.nu = nu;
  data.nv = nv;
  const long long count = static_cast<long long>(nu) * nv;
  for (long long k = 0; k < count; ++k) data.poles.push_back(to_gp(pts[k]));
  if (rational) data.weights.assign(wts, wts + count);
  data.uknots = uruns.knots;
  data.umults = uruns.mults;
  data.vknots = vruns.knots;
  data.vmults = vruns.mults;
  try {
    // The marks are assigned after wrap, since wrap would add rationality found in the weights;
    // here the caller's flags stand exactly as given.
    bs3_surface s = wrap(build(data), false, false, form_u, form_v, pole_u, pole_v);
    s->rational_u = rat_u != FALSE;
    s->rational_v = rat_v != FALSE;
    return s;
  } catch (Standard_Failure const&) {
    // Multiplicities the geometry cannot carry: inconsistent data, no surface.
    return nullptr;
  }
}

static void copy_knots(TColStd_Array1OfReal const& sequence, KernelArray<double>& out) {
  for (int k = 0; k < sequence.Length(); ++k) out[k] = sequence.Value(sequence.Lower() + k);
}

// The reverse of bs3_surface_from_ctrlpts, with the same point order and flat knots; the caller
// takes over the released arrays. Outputs are assigned only after everything is copied, so an
// error before then leaves the caller's variables untouched.
void bs3_surface_to_array(bs3_surface s, int& dim, logical& rat_u, logical& rat_v, int& form_u, int& form_v,
                          int& pole_u, int& pole_v, int& nu, int& nv, position*& pts, double*& wts, int& deg_u,
                          int& nku, double*& ku, int& deg_v, int& nkv, double*& kv) {
  Geom_BSplineSurface const& g = geometry(s);
  const bool rational = s->rational_u || s->rational_v;
  const int nU = g.NbUPoles(), nV = g.NbVPoles();
  // The sequence repeats a knot by its multiplicity: knots 0 and 1 with multiplicities 4 and 4
  // give 8 entries.
  TColStd_Array1OfReal const& uSequence = g.UKnotSequence();
  TColStd_Array1OfReal const& vSequence = g.VKnotSequence();
  KernelArray<position> points(nU * nV);
  KernelArray<double> weights(rational ? nU * nV : 0);
  KernelArray<double> uknots(uSequence.Length()), vknots(vSequence.Length());
  for (int i = 0; i < nU; ++i)
    for (int j = 0; j < nV; ++j) {
      points[i * nV + j] = from_gp(g.Pole(i + 1, j + 1));
      if (rational) weights[i * nV + j] = g.Weight(i + 1, j + 1);
    }
  copy_knots(uSequence, uknots);
  copy_knots(vSequence, vknots);
  dim = 3;
  rat_u = s->rational_u ? TRUE : FALSE;
  rat_v = s->rational_v ? TRUE : FALSE;
  form_u = s->form_u;
  form_v = s->form_v;
  pole_u = s->pole_u;
  pole_v = s->pole_v;
  nu = nU;
  nv = nV;
  deg_u = g.UDegree();
  deg_v = g.VDegree();
  nku = uSequence.Length();
  nkv = vSequence.Length();
  pts = points.release();
  // Without a rational mark the caller gets a null pointer, not an array of ones.
  wts = rational ? weights.release() : nullptr;
  ku = uknots.release();
  kv = vknots.release();
}

// Accepts null and clears the caller's pointer. The geometry itself lives on if another handle
// still holds it.
void bs3_surface_delete(bs3_surface& s) {
  delete s;
  s = nullptr;
}

bs3_surface bs3_surface_copy(bs3_surface s) {
  Geom_BSplineSurface const& g = geometry(s);
  // Copying the def carries the marks over but shares the surface handle; the next line replaces
  // it with a separate surface, so edits of one do not reach the other.
  auto* copy = new bs3_surf_def(*s);
  copy->surface = guarded([&] { return Handle(Geom_BSplineSurface)::DownCast(g.Copy()); });
  return copy;
}

par_box bs3_surface_range(bs3_surface s) { return par_box(bs3_surface_range_u(s), bs3_surface_range_v(s)); }

interval bs3_surface_range_u(bs3_surface s) {
  double u0, u1, v0, v1;
  geometry(s).Bounds(u0, u1, v0, v1);
  return interval(u0, u1);
}

interval bs3_surface_range_v(bs3_surface s) {
  double u0, u1, v0, v1;
  geometry(s).Bounds(u0, u1, v0, v1);
  return interval(v0, v1);
}

// ---- marks and counts --------------------------------------------------------

logical bs3_surface_closed_u(bs3_surface s) { return (geometry(s), s->form_u != 0) ? TRUE : FALSE; }
// The comma operator runs geometry(s) first, purely for its check, so a null s raises before the
// mark is read.
logical bs3_surface_closed_v(bs3_surface s) { return (geometry(s), s->form_v != 0) ? TRUE : FALSE; }
// Periodic is form 2 alone, while closed is any nonzero form, so a periodic surface also answers
// as closed.
logical bs3_surface_periodic_u(bs3_surface s) { return (geometry(s), s->form_u == 2) ? TRUE : FALSE; }
logical bs3_surface_periodic_v(bs3_surface s) { return (geometry(s), s->form_v == 2) ? TRUE : FALSE; }

// Changes the mark only; the net is neither tested nor altered. With keep_periodic, marking a
// surface closed turns 0 into 1 but leaves 2, which already implies closed.
static void set_form(bs3_surface s, int bs3_surf_def::*form, int value, bool keep_periodic) {
  geometry(s);
  if (!(keep_periodic && s->*form == 2)) s->*form = value;
}

void bs3_surface_set_closed_u(bs3_surface s) { set_form(s, &bs3_surf_def::form_u, 1, true); }
void bs3_surface_set_closed_v(bs3_surface s) { set_form(s, &bs3_surf_def::form_v, 1, true); }
void bs3_surface_set_periodic_u(bs3_surface s) { set_form(s, &bs3_surf_def::form_u, 2, false); }
void bs3_surface_set_periodic_v(bs3_surface s) { set_form(s, &bs3_surf_def::form_v, 2, false); }
void bs3_surface_set_open_u(bs3_surface s) { set_form(s, &bs3_surf_def::form_u, 0, false); }
void bs3_surface_set_open_v(bs3_surface s) { set_form(s, &bs3_surf_def::form_v, 0, false); }

int bs3_surface_pole_u(bs3_surface s) { return (geometry(s), s->pole_u); }
int bs3_surface_pole_v(bs3_surface s) { return (geometry(s), s->pole_v); }
logical bs3_surface_rational_u(bs3_surface s) { return (geometry(s), s->rational_u) ? TRUE : FALSE; }
logical bs3_surface_rational_v(bs3_surface s) { return (geometry(s), s->rational_v) ? TRUE : FALSE; }

int bs3_surface_ncu(bs3_surface s) { return geometry(s).NbUPoles(); }
int bs3_surface_ncv(bs3_surface s) { return geometry(s).NbVPoles(); }
int bs3_surface_degree_u(bs3_surface s) { return geometry(s).UDegree(); }
int bs3_surface_degree_v(bs3_surface s) { return geometry(s).VDegree(); }

// ---- control points and knots ------------------------------------------------

static void require_index(Geom_BSplineSurface const& g, int i, int j) {
  // Indices here count from zero and poles from 1, hence the + 1 where callers reach the poles.
  if (i < 0 || j < 0 || i >= g.NbUPoles() || j >= g.NbVPoles()) raise(KERNEL_BAD_ARGUMENT);
}

void bs3_surface_ij_ctrlpt(bs3_surface s, int i, int j, position& p, double& w) {
  logical rational = FALSE;
  bs3_surface_ij_ctrlpt(s, i, j, p, w, rational);
}

void bs3_surface_ij_ctrlpt(bs3_surface s, int i, int j, position& p, double& w, logical& rational) {
  Geom_BSplineSurface const& g = geometry(s);
  require_index(g, i, j);
  const bool isRational = s->rational_u || s->rational_v;
  p = from_gp(g.Pole(i + 1, j + 1));
  // The marks decide, not the geometry: with both unset the weight is reported as 1.
  w = isRational ? g.Weight(i + 1, j + 1) : 1.0;
  rational = isRational ? TRUE : FALSE;
}

void bs3_surface_set_ctrlpt(bs3_surface s, int i, int j, position const& p, double w) {
  Geom_BSplineSurface const& g = geometry(s);
  require_index(g, i, j);
  if (!finite_position(p) || !(w > 0.0 && std::isfinite(w))) raise(KERNEL_BAD_ARGUMENT);
  // On a surface already marked rational, a weight of 1 must still be written, or the pole would
  // keep its old weight. The plain SetPole serves only unmarked surfaces given weight 1.
  const bool rational = s->rational_u || s->rational_v || w != 1.0;
  guarded(
      [&] {
        Geom_BSplineSurface& target = writable(s);
        if (rational)
          target.SetPole(i + 1, j + 1, to_gp(p), w);
        else
          target.SetPole(i + 1, j + 1, to_gp(p));
      },
      KERNEL_BAD_ARGUMENT);
  // Reached only if the pole was set, so a failure leaves the marks alone. A weight other than 1
  // marks both directions.
  if (w != 1.0) s->rational_u = s->rational_v = true;
}

double bs3_surface_ij_knu(bs3_surface s, int i, int j) {
  Geom_BSplineSurface const& g = geometry(s);
  require_index(g, i, 0);
  (void)j;
  // Skips the first degree entries of the flat vector. For a cubic with 5 poles and knots 0, 0, 0,
  // 0, 0.5, 1, 1, 1, 1, i = 0 gives 0, i = 1 gives 0.5 and i = 4 gives 1. As i is below the pole
  // count, the index stays inside the vector.
  return g.UKnotSequence().Value(g.UKnotSequence().Lower() + i + g.UDegree());
}

double bs3_surface_ij_knv(bs3_surface s, int i, int j) {
  Geom_BSplineSurface const& g = geometry(s);
  require_index(g, 0, j);
  (void)i;
  return g.VKnotSequence().Value(g.VKnotSequence().Lower() + j + g.VDegree());
}

// ---- transforms ----------------------------------------------------------------

// Every pole is mapped first, so that a transform giving a point that is
// not finite leaves s as it was; affine maps commute with the rational
// form, so the weights stay.
void bs3_surface_trans(bs3_surface s, transf const& t) {
  Geom_BSplineSurface const& g = geometry(s);
  TColgp_Array2OfPnt moved(1, g.NbUPoles(), 1, g.NbVPoles());
  for (int i = 1; i <= g.NbUPoles(); ++i)
    for (int j = 1; j <= g.NbVPoles(); ++j) {
      const position p = from_gp(g.Pole(i, j)) * t;
      if (!finite_position(p)) raise(KERNEL_BAD_ARGUMENT);
      moved.SetValue(i, j, to_gp(p));
    }
  // Called only after all poles have passed, so a rejected transform does not even cost a copy.
  // From here on g may name the shared original, so the loop takes its bounds from moved and
  // writes to target.
  Geom_BSplineSurface& target = writable(s);
  for (int i = 1; i <= moved.UpperRow(); ++i)
    for (int j = 1; j <= moved.UpperCol(); ++j) target.SetPole(i, j, moved.Value(i, j));
}
