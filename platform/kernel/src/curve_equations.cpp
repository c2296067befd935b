// Curve equations: the shared measures of every curve (foot point,
// evaluation, curvature, arc length) and the line and ellipse.
#include <Extrema_LocateExtPC.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>
#include <initializer_list>
#include <optional>
#include <utility>

#include "kernel/curve.h"
#include "kernel_curve.h"
#include "kernel_eval.h"
#include "kernel_geom.h"
#include "kernel_length.h"

using kernel_detail::abs_tol;

namespace kernel_geom {

Handle(Geom_Curve) basis_handle(curve const& c) {
  Geom_Curve const* g = c.basis();
  if (!g) raise(KERNEL_BAD_ARGUMENT);
  return Handle(Geom_Curve)(const_cast<Geom_Curve*>(g));
}

Geom_Curve* hold(Handle(Geom_Curve) const& g) {
  g->IncrementRefCounter();
  return g.get();
}

void release(Geom_Curve*& g) {
  if (g && g->DecrementRefCounter() == 0) g->Delete();
  g = nullptr;
}

}  // namespace kernel_geom

using kernel_geom::basis_handle;
using kernel_geom::from_gp;
using kernel_geom::guarded;
using kernel_geom::to_gp;
using kernel_geom::to_gp_vec;
using kernel_geom::vec_from_gp;

namespace {
// Non-finite parameters, lengths or points are bad arguments, never a
// silent NaN result.
void require_finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
}

void require_finite(position const& p, double const* guess) {
  require_finite({p.x(), p.y(), p.z(), guess ? *guess : 0.0});
}

void curve_speeds(void const* context, double const* t, int n, double* out) {
  for (int i = 0; i < n; ++i) {
    position p;
    vector d1;
    static_cast<curve const*>(context)->eval(t[i], p, &d1);
    out[i] = d1.len();
  }
}

void curve_point(void const* context, double t, gp_XYZ& point) {
  const position p = static_cast<curve const*>(context)->eval_position(t);
  point.SetCoord(p.x(), p.y(), p.z());
}

// Gives use the arc length of c over [a, b], the knots of a B-spline behind
// it being where its speed may jump. A B-spline that does not wrap is read
// directly, as it evaluates alike.
template <class Use>
double with_arc(curve const& c, double a, double b, Use&& use) {
  auto const* spline = dynamic_cast<Geom_BSplineCurve const*>(c.basis());
  std::optional<kernel_geom::SplineLength> direct;
  if (spline && !c.periodic()) direct.emplace(*spline);
  std::vector<double> breaks;
  if (direct) {
    breaks = direct->breaks();
  } else if (spline) {
    TColStd_Array1OfReal const& knots = spline->Knots();
    breaks.assign(&knots.First(), &knots.First() + knots.Length());
  }
  const kernel_geom::ArcLength::Curve read =
      direct ? direct->curve() : kernel_geom::ArcLength::Curve{curve_speeds, curve_point, &c};
  const kernel_geom::ArcLength arc(read, breaks.data(), static_cast<int>(breaks.size()), a, b);
  return use(arc);
}
}  // namespace

double curve::param(position const& p, double const* guess) const {
  require_finite(p, guess);
  return guarded([&] {
    const interval r = param_range();
    const Handle(Geom_Curve) g = basis_handle(*this);
    const gp_Pnt target = to_gp(p);
    double best = r.start_pt();
    double bestDist = target.Distance(g->Value(basis_param(best)));
    auto consider = [&](double t) {
      const double d = target.Distance(g->Value(basis_param(t)));
      const bool nearerGuess = guess && std::abs(t - *guess) < std::abs(best - *guess);
      if (d < bestDist - abs_tol() || (d <= bestDist + abs_tol() && nearerGuess)) {
        best = t;
        bestDist = d;
      }
    };
    consider(r.end_pt());
    GeomAPI_ProjectPointOnCurve project(target, g, basis_param(r.start_pt()), basis_param(r.end_pt()));
    for (int i = 1; i <= project.NbPoints(); ++i) consider(curve_param(project.Parameter(i)));
    if (guess) {
      GeomAdaptor_Curve adaptor(g, basis_param(r.start_pt()), basis_param(r.end_pt()));
      Extrema_LocateExtPC local(target, adaptor, basis_param(*guess), 1e-12);
      if (local.IsDone()) consider(curve_param(local.Point().Parameter()));
    }
    return best;
  });
}

void curve::eval(double t, position& p, vector* d1, vector* d2, logical, logical) const {
  require_finite({t});
  guarded([&] {
    const interval r = param_range();
    const double s =
        basis_param(r.unset() ? t : kernel_geom::evaluation_param(t, r.start_pt(), r.end_pt(), periodic()));
    gp_Pnt point;
    gp_Vec v1, v2;
    if (d2) {
      basis()->D2(s, point, v1, v2);
      *d2 = vec_from_gp(v2);
    } else if (d1) {
      basis()->D1(s, point, v1);
    } else {
      basis()->D0(s, point);
    }
    p = from_gp(point);
    if (d1) *d1 = vec_from_gp(v1);
  });
}

position curve::eval_position(double t) const {
  position p;
  eval(t, p);
  return p;
}

// kappa N = ((C' x C'') x C') / |C'|^4, exact from the derivatives.
vector curve::eval_curvature(double t, logical, logical) const {
  position p;
  vector d1, d2;
  eval(t, p, &d1, &d2);
  const double speedSq = d1.len_sq();
  if (speedSq * speedSq <= 0.0) return vector();
  return ((d1 * d2) * d1) / (speedSq * speedSq);
}

double curve::length(double t0, double t1) const {
  require_finite({t0, t1});
  if (t1 < t0) return -length(t1, t0);
  return guarded(
      [&] { return with_arc(*this, t0, t1, [](kernel_geom::ArcLength const& arc) { return arc.total(); }); });
}

double curve::length_param(double datum, double len) const {
  require_finite({datum, len});
  return guarded([&] {
    const interval r = param_range();
    return with_arc(*this, r.start_pt(), r.end_pt(), [&](kernel_geom::ArcLength const& arc) {
      const double total = arc.total();
      if (periodic() && total > 0.0) {
        const double period = r.end_pt() - r.start_pt();
        const double d = kernel_geom::evaluation_param(datum, r.start_pt(), r.end_pt(), true);
        double along = arc.from_start(d) + len;
        const double turns = std::floor(along / total);
        along -= turns * total;
        return arc.param_at(along) + turns * period + (datum - d);
      }
      return arc.param_at(arc.from_start(datum) + len);
    });
  });
}

straight::straight(position const& root, unit_vector const& dir, double param_scale)
    : root_(root), dir_(dir), scale_(param_scale) {
  if (dir_.len_sq() == 0.0 || !(std::abs(scale_) > 0.0) || !std::isfinite(scale_) ||
      !kernel_geom::finite_position(root_))
    kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  rebuild();
}

straight::straight(const straight& other)
    : curve(other), root_(other.root_), dir_(other.dir_), scale_(other.scale_), geom_(other.geom_) {
  geom_->IncrementRefCounter();
}

straight::~straight() { kernel_geom::release(geom_); }

void straight::rebuild() {
  Geom_Curve* line = guarded([&] { return kernel_geom::hold(new Geom_Line(to_gp(root_), gp_Dir(to_gp_vec(dir_)))); });
  kernel_geom::release(geom_);
  geom_ = line;
}

curve* straight::copy_curve() const { return new straight(*this); }

// The moved line is made and checked whole before it replaces this one, so
// that a transform the line cannot take (singular, not finite) changes
// nothing.
curve& straight::operator*=(transf const& t) {
  const vector step = (scale_ * dir_) * t;
  if (!kernel_geom::finite_vector(step)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  straight moved(root_ * t, normalise(step), step.len());
  root_ = moved.root_;
  dir_ = moved.dir_;
  scale_ = moved.scale_;
  std::swap(geom_, moved.geom_);
  return *this;
}

double straight::param(position const& p, double const* guess) const {
  require_finite(p, guess);
  return ((p - root_) % dir_) / scale_;
}

void straight::eval(double t, position& p, vector* d1, vector* d2, logical, logical) const {
  require_finite({t});
  p = root_ + (t * scale_) * dir_;
  if (d1) *d1 = scale_ * dir_;
  if (d2) *d2 = vector();
}

double straight::length(double t0, double t1) const {
  require_finite({t0, t1});
  return (t1 - t0) * std::abs(scale_);
}

double straight::length_param(double datum, double len) const {
  require_finite({datum, len});
  return datum + len / std::abs(scale_);
}

ellipse::ellipse(position const& centre, unit_vector const& normal, vector const& major_axis, double radius_ratio)
    : centre_(centre), normal_(normal), major_(major_axis), ratio_(radius_ratio) {
  rebuild();
}

ellipse::ellipse(const ellipse& other)
    : curve(other),
      centre_(other.centre_),
      normal_(other.normal_),
      major_(other.major_),
      ratio_(other.ratio_),
      geom_(other.geom_) {
  geom_->IncrementRefCounter();
}

ellipse::~ellipse() { kernel_geom::release(geom_); }

// The major axis is made perpendicular to the normal; a minor radius above
// the major one or a degenerate axis gives no ellipse.
void ellipse::rebuild() {
  const double major = major_.len();
  if (!kernel_geom::finite_position(centre_) || normal_.len_sq() == 0.0 || !(major > 0.0) || !std::isfinite(major) ||
      !(ratio_ > 0.0) || ratio_ > 1.0 || ((normal_ * major_).len() <= abs_tol() * major))
    kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  Geom_Curve* curveGeom = guarded(
      [&] {
        const gp_Ax2 axes(to_gp(centre_), gp_Dir(to_gp_vec(normal_)), gp_Dir(to_gp_vec(major_)));
        return kernel_geom::hold(new Geom_Ellipse(axes, major, major * ratio_));
      },
      KERNEL_BAD_ARGUMENT);
  kernel_geom::release(geom_);
  geom_ = curveGeom;
}

interval ellipse::param_range() const { return interval(0.0, 2.0 * M_PI); }

curve* ellipse::copy_curve() const { return new ellipse(*this); }

// An affine map takes the conjugate diameters to conjugate diameters; the
// ellipse stays one with the same parameter only when they stay
// perpendicular (rigid motions, uniform scaling, mirrors) and the minor one
// does not outgrow the major one. A circle's two radii may come out an ulp
// apart: within the tolerance they stay equal.
curve& ellipse::operator*=(transf const& t) {
  const vector minor = ratio_ * (normal_ * major_);
  const vector major2 = major_ * t, minor2 = minor * t;
  const double a = major2.len(), b = minor2.len();
  if (!(a > 0.0) || !(b > 0.0) || std::abs(major2 % minor2) > abs_tol() * a * b || b - a > abs_tol() * a)
    kernel_geom::raise(KERNEL_NOT_SUPPORTED);
  // Made and checked whole before it replaces this one: a refused
  // transform changes nothing.
  ellipse moved(centre_ * t, normalise(major2 * minor2), major2, std::min(b / a, 1.0));
  centre_ = moved.centre_;
  normal_ = moved.normal_;
  major_ = moved.major_;
  ratio_ = moved.ratio_;
  std::swap(geom_, moved.geom_);
  return *this;
}

logical is_intcurve(curve const* c) { return dynamic_cast<intcurve const*>(c) ? TRUE : FALSE; }
