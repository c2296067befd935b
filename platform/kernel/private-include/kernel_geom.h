// Private: the kernel's B-spline handles and the helpers that wrap, unwrap
// and check them. Only the kernel's sources see Open CASCADE.
//
// A closed or periodic kernel curve is a clamped B-spline whose seam point is
// stored twice; closed and periodic are marks kept beside the geometry, and
// Open CASCADE's own periodicity is never used.
#pragma once

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>
#include <gp_Vec2d.hxx>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "kernel/api.h"
#include "kernel/values.h"
#include "kernel_tolerance.h"

/// A 3-D kernel B-spline curve: the geometry and its marks. The rational
/// flag is explicit because Open CASCADE calls a curve with unit weights
/// non-rational.
struct bs3_curve_def {
  Handle(Geom_BSplineCurve) curve;
  bool rational = false;
  bool closed = false;
  bool periodic = false;
};

/// A parameter-space kernel B-spline curve (x is u, y is v).
struct bs2_curve_def {
  Handle(Geom2d_BSplineCurve) curve;
  bool rational = false;
  bool closed = false;
  bool periodic = false;
};

/// A kernel B-spline surface: the geometry, its rational flags (explicit, as
/// for curves) and its marks. Forms: 0 open, 1 closed, 2 periodic; poles: 0
/// none, 1 at the low end of the range, 2 at the high end, 3 both.
struct bs3_surf_def {
  Handle(Geom_BSplineSurface) surface;
  bool rational_u = false;
  bool rational_v = false;
  int form_u = 0;
  int form_v = 0;
  int pole_u = 0;
  int pole_v = 0;
};

namespace kernel_geom {

using kernel_detail::abs_tol;
using kernel_detail::fit_tol;
using kernel_detail::usable_tol;

/// Throws acis_exception(err).
[[noreturn]] void raise(int err);

/// Throws acis_exception(KERNEL_BAD_ARGUMENT) unless condition holds.
inline void require(bool condition) {
  if (!condition) raise(KERNEL_BAD_ARGUMENT);
}

/// Runs body, turning any Open CASCADE failure into acis_exception(err):
/// no Standard_Failure leaves the kernel.
template <class Body>
auto guarded(Body&& body, int err = KERNEL_CONSTRUCTION_FAILED) -> decltype(body()) {
  try {
    return body();
  } catch (Standard_Failure const&) {
    raise(err);
  }
}

/// The curve's or surface's geometry; a null handle raises
/// KERNEL_BAD_ARGUMENT.
Geom_BSplineCurve& geometry(bs3_curve c);
Geom2d_BSplineCurve& geometry(bs2_curve c);
Geom_BSplineSurface& geometry(bs3_surface s);

/// The curve's geometry, ready to be changed in place: geometry shared with
/// another holder is copied first.
Geom_BSplineCurve& writable(bs3_curve c);

/// A new handle owning geometry with the given marks (periodic implies
/// closed).
bs3_curve wrap(Handle(Geom_BSplineCurve) const& geometry, bool rational, bool closed, bool periodic);
bs2_curve wrap(Handle(Geom2d_BSplineCurve) const& geometry, bool rational, bool closed, bool periodic);

/// Sets closed when the ends coincide within resfit and periodic when the
/// unit end tangents also agree within resabs; clears them otherwise.
void set_marks_from_ends(bs3_curve c);
void set_marks_from_ends(bs2_curve c);

/// Maps t into the range for a periodic mark; other curves keep t (their
/// end spans extrapolate).
double evaluation_param(double t, double first, double last, bool periodic);

/// Distinct knots and their multiplicities of a full knot vector, knots
/// closer than tol (floored) to a group's first value joining that group.
/// FALSE when the vector decreases or holds a non-finite value.
struct KnotRuns {
  std::vector<double> knots;
  std::vector<int> mults;
};
bool merge_knots(int count, double const* full, double tol, KnotRuns& out);

/// An array of count default values from acis_allocate, held until
/// release() hands it to the caller: a later failure frees it.
template <class T>
class KernelArray {
 public:
  explicit KernelArray(int count) : data_(static_cast<T*>(acis_allocate(sizeof(T) * (count > 0 ? count : 1)))) {
    for (int i = 0; i < count; ++i) new (data_.get() + i) T();
  }
  T& operator[](int i) { return data_.get()[i]; }
  T* get() { return data_.get(); }
  T* release() { return data_.release(); }

 private:
  struct Discard {
    void operator()(T* p) const { acis_discard(p); }
  };
  std::unique_ptr<T, Discard> data_;
};

/// The defining data of a 3-D B-spline: distinct knots with multiplicities,
/// weights empty when the curve is not rational.
struct SplineData {
  int degree = 0;
  std::vector<gp_Pnt> poles;
  std::vector<double> weights;
  std::vector<double> knots;
  std::vector<int> mults;
};
SplineData data_of(Geom_BSplineCurve const& g, bool rational);
/// Builds the geometry of data (Open CASCADE may fail on inconsistent data).
Handle(Geom_BSplineCurve) build(SplineData const& data);

/// The geometry of a curve from control points, weights (read only when
/// rational) and a full knot vector, knots within knot_tol merged; z set to 0
/// when flat. Null, reading nothing beyond the counts given, when the data
/// are inconsistent (see bs3_curve_from_ctrlpts).
Handle(Geom_BSplineCurve) build_from_ctrlpts(int degree, logical rational, int n, position const* pts,
                                             double const* wts, int nknots, double const* knots, double knot_tol,
                                             bool flat);

/// Exact conversions between parameter-space and 3-D geometry (z = 0).
Handle(Geom_BSplineCurve) to_3d(Geom2d_BSplineCurve const& g);
Handle(Geom2d_BSplineCurve) to_2d(Geom_BSplineCurve const& g);

/// A copy of g whose end knots have full multiplicity, so that its end
/// control points are its end points.
Handle(Geom_BSplineCurve) clamped_copy(Geom_BSplineCurve const& g);

/// The defining data of a B-spline surface: the row-major net (row i in u,
/// column j in v), weights empty when not rational, distinct knots with
/// multiplicities per direction.
struct SurfaceData {
  int deg_u = 0;
  int deg_v = 0;
  int nu = 0;
  int nv = 0;
  std::vector<gp_Pnt> poles;
  std::vector<double> weights;
  std::vector<double> uknots, vknots;
  std::vector<int> umults, vmults;
  gp_Pnt& pole(int i, int j) { return poles[static_cast<std::size_t>(i) * nv + j]; }
  gp_Pnt const& pole(int i, int j) const { return poles[static_cast<std::size_t>(i) * nv + j]; }
};
SurfaceData data_of(Geom_BSplineSurface const& g, bool rational);
/// Builds the geometry of data (Open CASCADE may fail on inconsistent data).
Handle(Geom_BSplineSurface) build(SurfaceData const& data);

/// A new handle owning geometry with the given rational flags and marks
/// (periodic implies closed).
bs3_surface wrap(Handle(Geom_BSplineSurface) const& geometry, bool rat_u, bool rat_v, int form_u = 0, int form_v = 0,
                 int pole_u = 0, int pole_v = 0);

/// The geometry of s, ready to be changed in place (copied first when
/// shared).
Geom_BSplineSurface& writable(bs3_surface s);

/// The net of a's rows followed by b's after its first (b's first row
/// being a's last), on one v structure: the junction knot gets
/// multiplicity the u degree, b's u knots are shifted to follow a's range
/// and b's weights scaled to meet a's at the junction. Both clamped in u.
SurfaceData joined(SurfaceData const& a, SurfaceData b);

/// Sets the forms and poles of s from its net: closed where the boundary
/// rows coincide within resfit, periodic where the seam's first and
/// second-to-last row differences also agree as unit vectors within resabs,
/// a pole where a boundary row collapses within resfit.
void set_marks_from_net(bs3_surface s);

/// Evaluates s at uv as bs3_surface_eval does; wrap FALSE keeps a periodic
/// direction from wrapping (a limited surface extrapolates).
void eval_surface(bs3_surface s, par_pos const& uv, bool wrap, position& p, vector* d1 = nullptr, vector* d2 = nullptr);

/// The parameters of the point of s nearest p inside region, from guess
/// when given; a wrapped direction is searched whole and its result brought
/// into the region.
par_pos nearest_param(bs3_surface s, position const& p, par_pos const* guess, par_box const& region, bool wrap_u,
                      bool wrap_v);

/// Solves the B-spline interpolation of data in place: L = params.size()
/// conditions of dim values each (condition-major), condition k the
/// orders[k]-th derivative at params[k], on the full knots flat of the
/// given degree; the data become the L poles. FALSE when the system is
/// singular.
bool interpolate(int degree, std::vector<double> const& flat, std::vector<double> const& params,
                 std::vector<int> const& orders, int dim, std::vector<double>& data);

/// The full clamped knots of degree over params by averaging: the ends
/// degree + 1 times, each interior knot the mean of degree consecutive
/// parameters.
std::vector<double> averaged_knots(std::vector<double> const& params, int degree);

/// The surface of the row-major homogeneous net hom (nu × nv points of
/// (w·x, w·y, w·z, w)) on full knot vectors ku, kv; rational marks as
/// given, forms and poles from the net. Null when a weight is not positive
/// or a value is not finite.
bs3_surface surface_from_homogeneous(int deg_u, int deg_v, int nu, int nv, std::vector<double> const& hom,
                                     std::vector<double> const& ku, std::vector<double> const& kv, bool rational);

/// TRUE when every coordinate of p is finite.
inline bool finite_position(position const& p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

/// TRUE when every component of v is finite.
inline bool finite_vector(vector const& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

/// TRUE when all n points (vectors) are finite.
inline bool finite_points(int n, position const* pts) {
  for (int i = 0; i < n; ++i)
    if (!finite_position(pts[i])) return false;
  return true;
}
inline bool finite_vectors(int n, vector const* v) {
  for (int i = 0; i < n; ++i)
    if (!finite_vector(v[i])) return false;
  return true;
}

/// TRUE when the n parameters t are finite and strictly increasing.
inline bool strictly_increasing(int n, double const* t) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(t[i]) || (i > 0 && !(t[i] > t[i - 1]))) return false;
  return true;
}

inline gp_Pnt to_gp(position const& p) { return {p.x(), p.y(), p.z()}; }
inline gp_Pnt2d to_gp2d(position const& p) { return {p.x(), p.y()}; }
inline position from_gp(gp_Pnt const& p) { return {p.X(), p.Y(), p.Z()}; }
inline position from_gp(gp_Pnt2d const& p) { return {p.X(), p.Y(), 0.0}; }
inline vector vec_from_gp(gp_Vec const& v) { return {v.X(), v.Y(), v.Z()}; }
inline gp_Vec to_gp_vec(vector const& v) { return {v.x(), v.y(), v.z()}; }

}  // namespace kernel_geom
