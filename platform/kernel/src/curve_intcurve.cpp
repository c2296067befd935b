// The B-spline curve equation, the parameter-space curve on a surface and
// the two ways of making a curve on a surface.
#include "kernel/curve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kernel_geom.h"

using kernel_detail::usable_tol;

namespace {
// Deletes what a holder owns when construction stops half-way.
struct OwnedCurves {
  // Both pointers start null so that a guard can hold just one curve; code that succeeds must null
  // or exchange them out before the guard dies, or the finished object would keep deleted curves.
  bs3_curve c3 = nullptr;
  bs2_curve c2 = nullptr;
  ~OwnedCurves() {
    bs3_curve_delete(c3);
    bs2_curve_delete(c2);
  }
};

// S(pc(t)): the pcurve's point lifted onto its surface.
position lifted(pcurve const& pc, double t) {
  par_pos uv;
  pc.eval(t, uv);
  return pc.surf().eval_position(uv);
}

// The parameter-space curve that the pcurve evaluates: its curve reversed
// for a reversed pcurve and moved by its offset.
bs2_curve curve_as_evaluated(pcurve const& pc) {
  OwnedCurves copy;
  copy.c2 = bs2_curve_copy(pc.cur());
  // Reversal and shift bake in what pcurve::eval applies on each call, the negated parameter and
  // the added offset, so the result can stand without the pcurve's flags.
  if (pc.reversed()) bs2_curve_reverse(copy.c2);
  const par_vec shift = pc.offset();
  if (shift.du != 0.0 || shift.dv != 0.0)
    bs2_curve_trans(copy.c2, restore_transf(matrix(), vector(shift.du, shift.dv, 0.0), 1.0, FALSE, FALSE, FALSE));
  // The exchange empties the guard, which passes the curve to the caller, who must delete it.
  return std::exchange(copy.c2, nullptr);
}

// The largest distance, at the midpoints between the samples, between c
// and the pcurve's space curve.
double fit_error(bs3_curve c, pcurve const& pc, std::vector<double> const& params) {
  double worst = 0.0;
  // The fit interpolates the samples themselves, so its error shows between them: parameters 0, 1,
  // 2 are tested at 0.5 and 1.5. Fewer than two parameters give 0.
  for (std::size_t i = 0; i + 1 < params.size(); ++i) {
    const double t = 0.5 * (params[i] + params[i + 1]);
    position p;
    bs3_curve_eval(t, c, p);
    worst = std::max(worst, (p - lifted(pc, t)).len());
  }
  return worst;
}

// A cubic through n samples of S(pc(t)) at uniform parameters over range.
bs3_curve interpolate_samples(pcurve const& pc, interval const& range, int n, std::vector<double>& params) {
  params.resize(n);
  std::vector<position> pts(n);
  for (int k = 0; k < n; ++k) {
    // Needs n of at least 2 because of the division; the caller clamps to 4 or more. Over [0, 2]
    // with n = 5 the parameters are 0, 0.5, 1, 1.5, 2.
    params[k] = range.start_pt() + range.length() * k / (n - 1);
    pts[k] = lifted(pc, params[k]);
  }
  // Rounding in the formula above can miss the end slightly, so the last parameter is set to the
  // exact range end.
  params[n - 1] = range.end_pt();
  return bs3_curve_interp_knots(n, pts.data(), params.data(), vector(), vector());
}
}  // namespace

// The caller keeps c, as this curve works on its own copy; the pcurve constructor, in contrast,
// takes its curve over.
intcurve::intcurve(bs3_curve c, double fitol) : cur_(c ? bs3_curve_copy(c) : nullptr), fitol_(fitol) {}

// More samples are taken, doubling the spans, until the fit lies within
// fitol of S(pc(t)) at the span midpoints.
intcurve::intcurve(par_int_interp& interp, box const*) : fitol_(interp.fitol_) {
  constexpr int kMaxSamples = 4097;
  const double tol = usable_tol(interp.fitol_);
  int n = std::clamp(interp.npts_, 4, kMaxSamples);
  std::vector<double> params;
  OwnedCurves made;
  for (;;) {
    made.c3 = interpolate_samples(interp.pc_, interp.range_, n, params);
    // At the cap the loop ends without measuring the fit, which bounds the work.
    if (n >= kMaxSamples || fit_error(made.c3, interp.pc_, params) <= tol) break;
    bs3_curve_delete(made.c3);
    // 2n - 1 keeps the old sample positions and adds one in the middle of each span: 4, 7, 13, 25
    // and so on up to 4097.
    n = std::min(2 * n - 1, kMaxSamples);
  }
  made.c2 = curve_as_evaluated(interp.pc_);
  // Copying the surface is the last step that may throw. The destructor does not run for a
  // half-built object, so the raw members are filled only once the remaining steps are plain
  // pointer moves.
  surf1_ = interp.pc_.surf().copy_surf();
  cur_ = std::exchange(made.c3, nullptr);
  pcur1_ = std::exchange(made.c2, nullptr);
}

intcurve::intcurve(par_int_cur* data) {
  if (!data) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  // Takes ownership of data, which is destroyed on return; exchanging its pointers for null keeps
  // its destructor from deleting what this curve now holds.
  std::unique_ptr<par_int_cur> holder(data);
  cur_ = std::exchange(data->c3_, nullptr);
  pcur1_ = std::exchange(data->c2_, nullptr);
  surf1_ = std::exchange(data->surf_, nullptr);
  fitol_ = data->fitol_;
}

intcurve::intcurve(const intcurve& other) : curve(other), fitol_(other.fitol_) {
  OwnedCurves made;
  made.c3 = bs3_curve_copy(other.cur_);
  if (other.pcur1_) made.c2 = bs2_curve_copy(other.pcur1_);
  if (other.surf1_) surf1_ = other.surf1_->copy_surf();
  cur_ = std::exchange(made.c3, nullptr);
  pcur1_ = std::exchange(made.c2, nullptr);
}

intcurve::~intcurve() {
  bs3_curve_delete(cur_);
  bs2_curve_delete(pcur1_);
  delete surf1_;
}

curve* intcurve::copy_curve() const { return new intcurve(*this); }

logical intcurve::closed() const { return bs3_curve_closed(cur_); }

logical intcurve::periodic() const { return bs3_curve_periodic(cur_); }

interval intcurve::param_range() const { return bs3_curve_range(cur_); }

Geom_Curve const* intcurve::basis() const { return &kernel_geom::geometry(cur_); }

double intcurve::param(position const& p, double const* guess) const { return bs3_curve_invert(p, 0.0, cur_, guess); }

void intcurve::eval(double t, position& p, vector* d1, vector* d2, logical, logical) const {
  bs3_curve_eval(t, cur_, p, d1, d2);
}

// The surface is moved on a copy first, so that a transform it cannot take
// leaves the curve as it was.
curve& intcurve::operator*=(transf const& t) {
  std::unique_ptr<surface> movedSurf(surf1_ ? surf1_->copy_surf() : nullptr);
  if (movedSurf) *movedSurf *= t;
  // Runs before the old surface is deleted: if it throws, movedSurf frees the copy and surf1_ is
  // still in place.
  bs3_curve_trans(cur_, t);
  if (movedSurf) {
    delete surf1_;
    surf1_ = movedSurf.release();
  }
  return *this;
}

pcurve* intcurve::pcur(int index) const {
  if (index != 1 || !surf1_ || !pcur1_) return nullptr;
  // The new pcurve owns the curve it is given, hence the copy of pcur1_; it copies the surface
  // itself. The caller owns the result.
  return new pcurve(bs2_curve_copy(pcur1_), fitol_, *surf1_);
}

pcurve::pcurve(bs2_curve c, double fitol, surface const& s, int, int, int, int) : cur_(c), fitol_(fitol) {
  // c belongs to this object from the start, so the guard deletes it if the surface copy throws.
  OwnedCurves guard{nullptr, c};
  if (!c) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  surf_ = s.copy_surf();
  guard.c2 = nullptr;
}

pcurve::pcurve(const pcurve& other)
    : cur_(bs2_curve_copy(other.cur_)), fitol_(other.fitol_), offset_(other.offset_), reversed_(other.reversed_) {
  OwnedCurves guard{nullptr, cur_};
  surf_ = other.surf_->copy_surf();
  guard.c2 = nullptr;
}

pcurve::~pcurve() {
  bs2_curve_delete(cur_);
  delete surf_;
}

interval pcurve::param_range() const {
  const interval r = bs2_curve_range(cur_);
  // A reversed curve on [2, 5] is seen on [-5, -2]; eval negates t again, so the start -5 reads
  // the old end 5.
  return reversed_ ? interval(-r.end_pt(), -r.start_pt()) : r;
}

void pcurve::eval(double t, par_pos& uv, par_vec* d1, par_vec* d2) const {
  bs2_curve_eval(reversed_ ? -t : t, cur_, uv, d1, d2);
  uv = uv + offset_;
  // By the chain rule negating t flips the first derivative and leaves the second alone; the
  // constant offset affects neither.
  if (reversed_ && d1) *d1 = -1.0 * *d1;
}

// The control polygon of the piece over the range holds the piece.
par_box pcurve::bound(interval const& range) const {
  interval r = bs2_curve_range(cur_);
  // The range comes in the pcurve's own parameter and is mapped back to the stored curve's:
  // reversed, [-3, -2] means [2, 3]. An unset range bounds the whole curve.
  if (!range.unset()) r = reversed_ ? interval(-range.end_pt(), -range.start_pt()) : range;
  bs2_curve piece = bs2_curve_subset(cur_, r, bs2_curve_knottol());
  OwnedCurves guard{nullptr, piece};
  int dim = 0, degree = 0, n = 0, nknots = 0;
  logical rational = FALSE;
  position* pts = nullptr;
  double* wts = nullptr;
  double* knots = nullptr;
  // Without a piece the poles of the whole curve are used, which gives a box that may be larger
  // but still holds the range.
  bs2_curve_to_array(piece ? piece : cur_, dim, degree, rational, n, pts, wts, nknots, knots);
  interval u, v;
  for (int i = 0; i < n; ++i) {
    u |= interval(pts[i].x() + offset_.du, pts[i].x() + offset_.du);
    v |= interval(pts[i].y() + offset_.dv, pts[i].y() + offset_.dv);
  }
  acis_discard(pts);
  acis_discard(wts);
  acis_discard(knots);
  return par_box(u, v);
}

par_int_interp::par_int_interp(pcurve const& pc, int npts, interval const& range, double fitol, int)
    : pc_(pc), npts_(npts), range_(range.unset() ? pc.param_range() : range), fitol_(fitol) {
  // The negated comparison also refuses a NaN length. A zero length would put all samples at one
  // parameter.
  if (range_.empty() || !(range_.length() > 0.0)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
}

par_int_interp::~par_int_interp() = default;

par_int_cur::par_int_cur(bs3_curve c3, double fitol, surface const& s, bs2_curve c2, int)
    : c3_(c3), fitol_(fitol), surf_(nullptr), c2_(c2) {
  // Both curves are owned from here on, even on failure: if one is null, the other is deleted as
  // the error is raised.
  OwnedCurves guard{c3, c2};
  if (!c3 || !c2) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  const interval r2 = bs2_curve_range(c2), r3 = bs3_curve_range(c3);
  const double tol = bs3_curve_knottol();
  // One t must serve both curves, so the space curve takes the parameter curve's range when the
  // ends differ: with c2 on [0, 1], a c3 on [0, 5] is mapped to [0, 1].
  if (std::abs(r2.start_pt() - r3.start_pt()) > tol || std::abs(r2.end_pt() - r3.end_pt()) > tol)
    bs3_curve_reparam(r2.start_pt(), r2.end_pt(), c3);
  surf_ = s.copy_surf();
  guard.c3 = nullptr;
  guard.c2 = nullptr;
}

par_int_cur::~par_int_cur() {
  bs3_curve_delete(c3_);
  bs2_curve_delete(c2_);
  delete surf_;
}
