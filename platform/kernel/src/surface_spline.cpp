// The B-spline surface equation, its offset and the extension of a
// spline's range.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/spline.h"
#include "kernel_geom.h"

using namespace kernel_geom;

// The spline owns s from here on: the destructor deletes it, and copying a spline duplicates it.
spline::spline(bs3_surface s) : sur_(s) {}

spline::spline(const spline& other)
    : surface(other),
      sur_(other.sur_ ? bs3_surface_copy(other.sur_) : nullptr),
      reversed_(other.reversed_),
      limited_(other.limited_),
      limit_(other.limit_) {}

spline::~spline() { bs3_surface_delete(sur_); }

surface* spline::copy_surf() const { return new spline(*this); }

// Takes ownership of s. Null is refused before the old surface is deleted, so a refusal leaves the
// spline intact; s must not be the surface already held.
void spline::replace_sur(bs3_surface s) {
  if (!s) raise(KERNEL_BAD_ARGUMENT);
  bs3_surface_delete(sur_);
  sur_ = s;
}

void spline::eval(par_pos const& uv, position& p, vector* du, vector* dv, vector* duu, vector* duv, vector* dvv) const {
  vector d1[2], d2[3];
  const bool second = duu || duv || dvv;
  // First partials are requested whenever second ones are, even if the caller wants only the
  // latter. d1 holds du, dv and d2 holds duu, duv, dvv.
  eval_surface(sur_, uv, !limited_, p, (du || dv || second) ? d1 : nullptr, second ? d2 : nullptr);
  if (du) *du = d1[0];
  if (dv) *dv = d1[1];
  if (duu) *duu = d2[0];
  if (duv) *duv = d2[1];
  if (dvv) *dvv = d2[2];
}

par_pos spline::param(position const& p, par_pos const* guess) const {
  return nearest_param(sur_, p, guess, param_range(), param_period_u() != 0.0, param_period_v() != 0.0);
}

par_box spline::param_range() const { return limited_ ? limit_ : bs3_surface_range(sur_); }

// A limited spline reports no period even on a periodic surface, because its range is then the
// window given to limit rather than the full period. param relies on this when it tells
// nearest_param whether each direction wraps.
double spline::param_period_u() const {
  return (!limited_ && bs3_surface_periodic_u(sur_)) ? bs3_surface_range_u(sur_).length() : 0.0;
}

double spline::param_period_v() const {
  return (!limited_ && bs3_surface_periodic_v(sur_)) ? bs3_surface_range_v(sur_).length() : 0.0;
}

logical spline::closed_u() const { return bs3_surface_closed_u(sur_); }
logical spline::closed_v() const { return bs3_surface_closed_v(sur_); }

logical spline::singular(double t, bool in_u) const {
  if (!std::isfinite(t)) raise(KERNEL_BAD_ARGUMENT);
  const interval r = in_u ? bs3_surface_range_u(sur_) : bs3_surface_range_v(sur_);
  const int pole = in_u ? bs3_surface_pole_u(sur_) : bs3_surface_pole_v(sur_);
  const double tol = bs3_surface_knottol();
  // At the ends of the range the stored flags decide and no iso-line is built: bit 1 marks a pole
  // at the start, bit 2 one at the end. With a value of 2 the start answers FALSE and the end
  // TRUE.
  if (std::abs(t - r.start_pt()) <= tol) return (pole & 1) ? TRUE : FALSE;
  if (std::abs(t - r.end_pt()) <= tol) return (pole & 2) ? TRUE : FALSE;
  // The iso-line's control polygon bounds it: within resabs of one point,
  // the line is that point.
  bs3_curve iso = in_u ? bs3_curve_v_param_line(sur_, t) : bs3_curve_u_param_line(sur_, t);
  const box b = bs3_curve_box(iso);
  bs3_curve_delete(iso);
  return (b.high() - b.low()).len() < resabs ? TRUE : FALSE;
}

logical spline::singular_u(double u) const { return singular(u, true); }
logical spline::singular_v(double v) const { return singular(v, false); }

void spline::limit(par_box const& range) {
  limited_ = true;
  limit_ = range;
}

void spline::unlimit() {
  limited_ = false;
  limit_ = par_box();
}

// The value in fixed belongs to the direction the line does not run in: u_param_line(v) holds v
// still and runs in u.
curve* spline::iso_line(double fixed, bool running_in_u) const {
  bs3_curve c3 = running_in_u ? bs3_curve_u_param_line(sur_, fixed) : bs3_curve_v_param_line(sur_, fixed);
  bs2_curve c2 = nullptr;
  try {
    c2 = running_in_u ? bs2_curve_u_param_line(sur_, fixed) : bs2_curve_v_param_line(sur_, fixed);
  } catch (...) {
    // Nothing owns c3 until the par_int_cur takes it, so a failure to build c2 has to release it
    // here.
    bs3_curve_delete(c3);
    throw;
  }
  // The holder takes both curves over, also when it fails.
  return new intcurve(new par_int_cur(c3, 0.0, *this, c2, 0));
}

curve* spline::u_param_line(double v) const { return iso_line(v, true); }
curve* spline::v_param_line(double u) const { return iso_line(u, false); }

surface& spline::operator*=(transf const& t) {
  bs3_surface_trans(sur_, t);
  return *this;
}

logical is_spline(surface const* s) { return dynamic_cast<spline const*>(s) != nullptr ? TRUE : FALSE; }

// ---- the offset spline ---------------------------------------------------------

namespace {
// Carries the base surface and the distance through the void pointer of the fitting callbacks. The
// base is borrowed and has to outlive the fit.
struct OffsetSource {
  surface const* base;
  double d;
};

// The unit normal and its partials at uv; a degenerate point (an apex, a
// pole) takes the normal of a point just inside the range.
struct OffsetFrame {
  position p;
  vector su, sv, nu, nv;
  unit_vector n;
};

bool frame_at(surface const& s, par_pos const& uv, OffsetFrame& f) {
  vector suu, suv, svv;
  s.eval(uv, f.p, &f.su, &f.sv, &suu, &suv, &svv);
  const vector cross = f.su * f.sv;
  const double len = cross.len();
  // The test is relative to the size of the partials, so it does not depend on the model's scale,
  // and its negated form also rejects a NaN. On FALSE the position and first partials are already
  // filled in, which offset_frame uses.
  if (!(len > 1e-12 * (f.su.len_sq() + f.sv.len_sq()))) return false;
  f.n = normalise(cross);
  const vector cu = suu * f.sv + f.su * suv, cv = suv * f.sv + f.su * svv;
  // The derivative of a normalised vector is the part of the cross product's derivative
  // perpendicular to n, divided by the length. With n = (0, 0, 1), cu = (1, 0, 4) and len = 2, nu
  // is (0.5, 0, 0).
  f.nu = (cu - (f.n % cu) * f.n) / len;
  f.nv = (cv - (f.n % cv) * f.n) / len;
  return true;
}

OffsetFrame offset_frame(surface const& s, par_pos const& uv) {
  OffsetFrame f;
  if (frame_at(s, uv, f)) return f;
  const par_box r = s.param_range();
  const double nudge = 1e-7;
  // Each parameter moves a ten-millionth of the way to the middle of its range: over [0, 1], u = 0
  // becomes 5e-8. Only the normal comes from there; the position and first partials stay those of
  // uv.
  const par_pos inside(uv.u + nudge * (r.u_range().mid_pt() - uv.u), uv.v + nudge * (r.v_range().mid_pt() - uv.v));
  OffsetFrame g;
  if (frame_at(s, inside, g)) {
    f.n = g.n;
    f.nu = f.nv = vector();
  } else {
    f.n = unit_vector();
    f.nu = f.nv = vector();
  }
  return f;
}

// Differentiating S + d n gives su + d nu and sv + d nv. On a cylinder of radius 2 with an outward
// normal and d = 1, su has length 2 and nu length 1, so du has length 3, the radius of the offset.
void offset_eval(surface const& s, double d, par_pos const& uv, position& p, vector* du, vector* dv) {
  const OffsetFrame f = offset_frame(s, uv);
  p = f.p + d * f.n;
  if (du) *du = f.su + d * f.nu;
  if (dv) *dv = f.sv + d * f.nv;
}

int offset_point(double u, double v, void* data, position& out) {
  auto* src = static_cast<OffsetSource*>(data);
  offset_eval(*src->base, src->d, par_pos(u, v), out, nullptr, nullptr);
  return 1;
}

int offset_du(double u, double v, void* data, vector& out) {
  auto* src = static_cast<OffsetSource*>(data);
  position p;
  offset_eval(*src->base, src->d, par_pos(u, v), p, &out, nullptr);
  return 1;
}

int offset_dv(double u, double v, void* data, vector& out) {
  auto* src = static_cast<OffsetSource*>(data);
  position p;
  offset_eval(*src->base, src->d, par_pos(u, v), p, nullptr, &out);
  return 1;
}

// The twist by a central difference of the u partial across v.
int offset_twist(double u, double v, void* data, vector& out) {
  auto* src = static_cast<OffsetSource*>(data);
  // An exact twist would need third partials of the base, which eval does not give. The step grows
  // with the v range: a length of 5 gives h = 5e-6 and a divisor of 1e-5.
  const double h = 1e-6 * std::max(1.0, src->base->param_range().v_range().length());
  position p;
  vector lo, hi;
  offset_eval(*src->base, src->d, par_pos(u, v - h), p, &lo, nullptr);
  offset_eval(*src->base, src->d, par_pos(u, v + h), p, &hi, nullptr);
  out = (hi - lo) / (2.0 * h);
  return 1;
}

bs3_surface fit_offset(surface const& base, double d) {
  const par_box r = base.param_range();
  if (r.u_range().unset() || r.v_range().unset() || !std::isfinite(d)) raise(KERNEL_BAD_ARGUMENT);
  OffsetSource src{&base, d};
  bs3_surface s =
      bs3_surface_proc(r.u_range(), r.v_range(), offset_point, offset_du, offset_dv, offset_twist, &src, resfit);
  if (!s) raise(KERNEL_CONSTRUCTION_FAILED);
  return s;
}

// The offset distance of the image of an offset under t: scaled with the
// transform and negated by a mirror (the normal turns with the frame).
double mapped_distance(double d, transf const& t) {
  matrix const& a = t.affine();
  // The triple product of the rows is the determinant, negative for a mirror, and the cube root
  // keeps its sign. A distance of 3 under a scaling of 2 and a determinant of -1 becomes -6.
  const double det = a.row(0) % (a.row(1) * a.row(2));
  return d * t.scaling() * std::cbrt(det);
}
}  // namespace

offset_spline::offset_spline(surface const& progenitor, double d)
    : spline(fit_offset(progenitor, d)), progenitor_(progenitor.copy_surf()), distance_(d) {}

offset_spline::offset_spline(const offset_spline& other)
    : spline(other), progenitor_(other.progenitor_->copy_surf()), distance_(other.distance_) {}

offset_spline::~offset_spline() { delete progenitor_; }

surface* offset_spline::copy_surf() const { return new offset_spline(*this); }

void offset_spline::eval(par_pos const& uv, position& p, vector* du, vector* dv, vector* duu, vector* duv,
                         vector* dvv) const {
  // Second partials come from the fitted B-spline, whose position is thrown away; the position and
  // first partials come from the progenitor itself.
  if (duu || duv || dvv) {
    position approx;
    spline::eval(uv, approx, nullptr, nullptr, duu, duv, dvv);
  }
  offset_eval(*progenitor_, distance_, uv, p, du, dv);
}

surface& offset_spline::operator*=(transf const& t) {
  // The progenitor's image is made on a copy first, so if that throws, the offset spline still has
  // its old surface, progenitor and distance.
  std::unique_ptr<surface> moved(progenitor_->copy_surf());
  *moved *= t;
  spline::operator*=(t);
  delete progenitor_;
  progenitor_ = moved.release();
  distance_ = mapped_distance(distance_, t);
  return *this;
}

// ---- extension -------------------------------------------------------------------

namespace {
// De Casteljau's pyramid of homogeneous points at tau (any real: beyond
// [0, 1] it extrapolates the polynomial): the left poles describe the
// curve over [a, a + tau (b − a)], the right poles over [a + tau (b − a), b].
void subdivide(std::vector<gp_XYZ>& pts, std::vector<double>& w, double tau, bool keep_left) {
  const int p = static_cast<int>(pts.size()) - 1;
  std::vector<gp_XYZ> hp(pts.size()), out(pts.size());
  std::vector<double> hw = w, outW(w.size());
  // Multiplying by the weights lets points and weights be interpolated linearly side by side; the
  // division at the end returns to ordinary poles. With poles 0 and 2, unit weights and tau = 1.5,
  // the left poles are 0 and 3; with tau = -0.5 the right poles are -1 and 2.
  for (int k = 0; k <= p; ++k) hp[k] = pts[k] * w[k];
  for (int level = 0; level <= p; ++level) {
    if (keep_left) {
      out[level] = hp[0];
      outW[level] = hw[0];
    } else {
      out[p - level] = hp[p - level];
      outW[p - level] = hw[p - level];
    }
    // Updating in place works because k rises: hp[k + 1] still holds the previous level's value
    // when hp[k] is computed.
    for (int k = 0; k < p - level; ++k) {
      hp[k] = hp[k] * (1.0 - tau) + hp[k + 1] * tau;
      hw[k] = hw[k] * (1.0 - tau) + hw[k + 1] * tau;
    }
  }
  for (int k = 0; k <= p; ++k) {
    // Extrapolation can drive a weight to zero or below, where the surface has no usable pole:
    // weights 1 and 0.5 at tau = 3 give -2 + 1.5 = -0.5.
    if (!(outW[k] > 0.0)) raise(KERNEL_CONSTRUCTION_FAILED);
    pts[k] = out[k] / outW[k];
    w[k] = outW[k];
  }
}

// The end span of g in u continued polynomially to c, as a surface over
// [u1, c] (high end) or [c, u0] (low end).
SurfaceData continued_span(Geom_BSplineSurface const& g, bool high, double c, bool rational) {
  double u0, u1, v0, v1;
  g.Bounds(u0, u1, v0, v1);
  const double a = high ? g.UKnot(g.NbUKnots() - 1) : u0, b = high ? u1 : g.UKnot(2);
  Handle(Geom_BSplineSurface) strip = Handle(Geom_BSplineSurface)::DownCast(g.Copy());
  strip->Segment(a, b, v0, v1);
  // The strip is now a single polynomial span, so each column of poles can go through subdivide.
  // Weights are requested even for a polynomial surface because the loop below reads and writes
  // them.
  SurfaceData d = data_of(*strip, true);
  // The target c as a fraction of the span: a = 0.5, b = 1 and c = 2 give tau = 3, and a = 0, b =
  // 1 and c = -1 give tau = -1. Beyond the high end tau exceeds 1; beyond the low end it is
  // negative.
  const double tau = (c - a) / (b - a);
  for (int j = 0; j < d.nv; ++j) {
    std::vector<gp_XYZ> col(d.nu);
    std::vector<double> w(d.nu);
    for (int i = 0; i < d.nu; ++i) {
      col[i] = d.pole(i, j).XYZ();
      w[i] = d.weights[static_cast<std::size_t>(i) * d.nv + j];
    }
    subdivide(col, w, tau, high);
    for (int i = 0; i < d.nu; ++i) {
      d.pole(i, j) = gp_Pnt(col[i]);
      d.weights[static_cast<std::size_t>(i) * d.nv + j] = w[i];
    }
  }
  // The new poles cover the old end span as well as the extension, so the knots say so and Segment
  // then cuts the old part away.
  d.uknots = high ? std::vector<double>{a, c} : std::vector<double>{c, b};
  Handle(Geom_BSplineSurface) span = build(d);
  if (high)
    span->Segment(u1, c, v0, v1);
  else
    span->Segment(c, u0, v0, v1);
  return data_of(*span, rational);
}

Handle(Geom_BSplineSurface) extended_u(Handle(Geom_BSplineSurface) g, double lo, double hi, bool rational) {
  double u0, u1, v0, v1;
  g->Bounds(u0, u1, v0, v1);
  // The pieces are joined in rising u: an extension at the high end follows the surface, one at
  // the low end precedes it. The low step works on the result of the high one, whose lower bound
  // is still u0.
  if (hi > u1) g = build(joined(data_of(*g, rational), continued_span(*g, true, hi, rational)));
  if (lo < u0) g = build(joined(continued_span(*g, false, lo, rational), data_of(*g, rational)));
  return g;
}

bool grows(interval const& old, interval const& wanted) {
  return wanted.start_pt() < old.start_pt() || wanted.end_pt() > old.end_pt();
}
}  // namespace

void extend_surface(spline& sp, par_box const& new_box, logical, void*, void*) {
  bs3_surface s = sp.sur_;
  const interval ru = bs3_surface_range_u(s), rv = bs3_surface_range_v(s);
  interval const& wu = new_box.u_range();
  interval const& wv = new_box.v_range();
  const double tol = bs3_surface_knottol();
  // The new box has to be finite and contain the old range to within the knot tolerance; this
  // function extends and does not trim.
  if (wu.unset() || wv.unset() || !std::isfinite(wu.start_pt()) || !std::isfinite(wu.end_pt()) ||
      !std::isfinite(wv.start_pt()) || !std::isfinite(wv.end_pt()) || wu.start_pt() > ru.start_pt() + tol ||
      wu.end_pt() < ru.end_pt() - tol || wv.start_pt() > rv.start_pt() + tol || wv.end_pt() < rv.end_pt() - tol)
    raise(KERNEL_BAD_ARGUMENT);
  const bool growU = grows(ru, wu), growV = grows(rv, wv);
  if ((growU && s->form_u == 2) || (growV && s->form_v == 2)) raise(KERNEL_NOT_SUPPORTED);
  const bool rational = s->rational_u || s->rational_v;
  Handle(Geom_BSplineSurface) g = guarded([&] {
    // The work is done on a copy, and sp changes only at replace_sur, so a failure on the way
    // leaves it as it was. Swapping u and v lets extended_u serve both directions, and the second
    // swap restores the order.
    Handle(Geom_BSplineSurface) work = Handle(Geom_BSplineSurface)::DownCast(s->surface->Copy());
    work = extended_u(work, wu.start_pt(), wu.end_pt(), rational);
    work->ExchangeUV();
    work = extended_u(work, wv.start_pt(), wv.end_pt(), rational);
    work->ExchangeUV();
    return work;
  });
  bs3_surface grown = new bs3_surf_def(*s);
  grown->surface = g;
  // A grown direction is open, and its moved ends are no poles.
  if (growU) {
    grown->form_u = 0;
    // Bit 1 is the start pole and bit 2 the end pole, and each moved end masks out its own bit.
    // Growing only the high end gives 3 & 1 = 1, so flags of 3 become 1; growing both gives 2 & 1
    // = 0.
    grown->pole_u &= (wu.start_pt() < ru.start_pt() ? 2 : 3) & (wu.end_pt() > ru.end_pt() ? 1 : 3);
  }
  if (growV) {
    grown->form_v = 0;
    grown->pole_v &= (wv.start_pt() < rv.start_pt() ? 2 : 3) & (wv.end_pt() > rv.end_pt() ? 1 : 3);
  }
  sp.replace_sur(grown);
}
