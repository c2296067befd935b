// Kernel stand-in: curve and surface equations. A curve equation is what a
// CURVE entity holds: a B-spline intcurve, a straight line or an ellipse;
// a pcurve is a parameter-space curve on a surface. Failures are raised as
// acis_exception; a parameter, length or point that is not finite raises
// KERNEL_BAD_ARGUMENT.
//
// The equations are evaluated through Open CASCADE geometry, which stays
// opaque here: Geom_Curve is only named.
#pragma once

#include "kernel/api.h"
#include "kernel/values.h"

class Geom_Curve;

/// A curve in model space over a parameter range.
class curve {
 public:
  virtual ~curve() = default;
  /// The kernel's name of the curve's kind ("intcurve", "straight",
  /// "ellipse").
  virtual const char* type_name() const = 0;
  /// A new deep copy of the curve; the caller deletes it.
  virtual curve* copy_curve() const = 0;
  /// The closed and periodic marks of the curve.
  virtual logical closed() const = 0;
  virtual logical periodic() const = 0;
  /// The curve's parameter range.
  virtual interval param_range() const = 0;
  /// Applies t to the curve in place. A transform the curve cannot take
  /// (one giving points that are not finite, a singular one for a line or
  /// the plane under a curve, a non-conformal one for an ellipse) raises
  /// and leaves the curve unchanged.
  virtual curve& operator*=(transf const& t) = 0;

  /// Parameter of the point of the curve nearest to p within the range (a
  /// periodic curve is searched whole), from guess when one is given.
  virtual double param(position const& p, double const* guess = nullptr) const;
  /// Point and, when asked for, first and second derivative at t; outside
  /// the range a periodic curve wraps and another extends its end.
  /// repeat and approx are accepted and not used.
  virtual void eval(double t, position& p, vector* d1 = nullptr, vector* d2 = nullptr, logical repeat = FALSE,
                    logical approx = FALSE) const;
  /// The point at t.
  position eval_position(double t) const;
  /// The curvature vector (kappa times the principal normal) at t; zero
  /// where the curve is straight or its speed vanishes.
  vector eval_curvature(double t, logical repeat = FALSE, logical approx = FALSE) const;
  /// Arc length from t0 to t1 (negative when t1 < t0), to 1e-10 relative;
  /// a speed beyond the largest double raises KERNEL_NO_SOLUTION.
  virtual double length(double t0, double t1) const;
  /// The parameter at signed arc length len from datum; beyond the ends
  /// the curve is taken on at its end speed (KERNEL_NO_SOLUTION where that
  /// is 0).
  virtual double length_param(double datum, double len) const;

  /// The Open CASCADE curve behind the equation (for the kernel's own
  /// sources) and the maps between its parameter and the curve's.
  virtual Geom_Curve const* basis() const = 0;
  virtual double basis_param(double t) const { return t; }
  virtual double curve_param(double s) const { return s; }
};

/// A surface in model space over a parameter box. The sheet surfaces
/// implement it with their B-spline surfaces; plane is the simple one.
class surface {
 public:
  virtual ~surface() = default;
  /// The kernel's name of the surface's kind.
  virtual const char* type_name() const = 0;
  /// A new deep copy of the surface; the caller deletes it.
  virtual surface* copy_surf() const = 0;
  /// Point at uv and, when asked for, the first partials du, dv and the
  /// second partials duu, duv, dvv.
  virtual void eval(par_pos const& uv, position& p, vector* du = nullptr, vector* dv = nullptr, vector* duu = nullptr,
                    vector* duv = nullptr, vector* dvv = nullptr) const = 0;
  /// The point at uv.
  position eval_position(par_pos const& uv) const;
  /// Parameters of the point of the surface nearest to p, from guess when
  /// one is given.
  virtual par_pos param(position const& p, par_pos const* guess = nullptr) const = 0;
  /// The parameter box (unset intervals where the surface is unbounded).
  virtual par_box param_range() const = 0;
  interval param_range_u() const { return param_range().u_range(); }
  interval param_range_v() const { return param_range().v_range(); }
  /// Period in u and in v; 0 when not periodic in that direction.
  virtual double param_period_u() const = 0;
  virtual double param_period_v() const = 0;
  /// Periodic, closed and singular tests per direction.
  logical periodic_u() const { return param_period_u() != 0.0 ? TRUE : FALSE; }
  logical periodic_v() const { return param_period_v() != 0.0 ? TRUE : FALSE; }
  virtual logical closed_u() const = 0;
  virtual logical closed_v() const = 0;
  /// TRUE when the iso-line at u (or v) collapses to a point.
  virtual logical singular_u(double u) const = 0;
  virtual logical singular_v(double v) const = 0;
  /// Limits the surface to range (a periodic surface stops wrapping);
  /// unlimit undoes it.
  virtual void limit(par_box const& range) = 0;
  virtual void unlimit() = 0;
  /// The iso-line at constant v (running in u) and at constant u (running
  /// in v) as new curves that the caller deletes.
  virtual curve* u_param_line(double v) const = 0;
  virtual curve* v_param_line(double u) const = 0;
  /// Applies t to the surface in place.
  virtual surface& operator*=(transf const& t) = 0;
};

/// The plane through root with the given normal: S(u, v) = root + u·U +
/// v·V, U and V a right-handed orthonormal pair about the normal;
/// unbounded, never periodic or singular. A uv or a point that is not
/// finite raises KERNEL_BAD_ARGUMENT in eval, param and point_perp.
class plane : public surface {
 public:
  /// The plane through root with the given normal (normalised; a zero
  /// normal or a root that is not finite raises KERNEL_BAD_ARGUMENT).
  plane(position const& root, unit_vector const& normal);
  const char* type_name() const override { return "plane"; }
  surface* copy_surf() const override;
  void eval(par_pos const& uv, position& p, vector* du = nullptr, vector* dv = nullptr, vector* duu = nullptr,
            vector* duv = nullptr, vector* dvv = nullptr) const override;
  par_pos param(position const& p, par_pos const* guess = nullptr) const override;
  par_box param_range() const override;
  double param_period_u() const override { return 0.0; }
  double param_period_v() const override { return 0.0; }
  logical closed_u() const override { return FALSE; }
  logical closed_v() const override { return FALSE; }
  logical singular_u(double) const override { return FALSE; }
  logical singular_v(double) const override { return FALSE; }
  void limit(par_box const& range) override { limit_ = range; }
  void unlimit() override { limit_ = par_box(); }
  curve* u_param_line(double v) const override;
  curve* v_param_line(double u) const override;
  surface& operator*=(transf const& t) override;

  /// The foot of p on the plane.
  position point_perp(position const& p) const;

 private:
  unit_vector v_dir() const;
  position root_;
  unit_vector normal_;
  unit_vector u_;
  par_box limit_;
};

/// A parameter-space curve on a surface: a bs2_curve in the surface's
/// (u, v), with an offset added to its points.
class pcurve {
 public:
  /// Takes c over (the pcurve holds it) and copies s; fitol is the fit
  /// tolerance the curve was made with. The trailing ints are accepted
  /// and not used.
  pcurve(bs2_curve c, double fitol, surface const& s, int = -1, int = -1, int = -1, int = -1);
  pcurve(const pcurve& other);
  pcurve& operator=(const pcurve&) = delete;
  ~pcurve();
  /// The curve (borrowed; without the offset).
  bs2_curve cur() const { return cur_; }
  /// The offset added to every point.
  par_vec offset() const { return offset_; }
  /// TRUE when the pcurve runs against its bs2_curve.
  logical reversed() const { return reversed_; }
  /// The fit tolerance.
  double fitol() const { return fitol_; }
  /// The surface (borrowed).
  surface const& surf() const { return *surf_; }
  /// The parameter range (negated for a reversed pcurve).
  interval param_range() const;
  /// The (u, v) point and derivatives at t, offset applied.
  void eval(double t, par_pos& uv, par_vec* d1 = nullptr, par_vec* d2 = nullptr) const;
  /// The parameter box of the curve over range (the whole curve when
  /// unset), offset applied; the control polygon's box.
  par_box bound(interval const& range = interval()) const;
  /// Sets the offset and the reversed mark (tests and readers that honour
  /// them).
  void set_offset(par_vec const& offset) { offset_ = offset; }
  void set_reversed(logical reversed) { reversed_ = reversed ? TRUE : FALSE; }

 private:
  bs2_curve cur_;
  double fitol_;
  surface* surf_;
  par_vec offset_;
  logical reversed_ = FALSE;
};

class intcurve;

/// The request to fit an intcurve to a pcurve's space curve S(pc(t)):
/// intcurve(par_int_interp&) samples it and fits the samples.
class par_int_interp {
 public:
  /// Holds a copy of pc, the number npts of uniform samples over range
  /// (pc's range when unset) and the fit tolerance fitol; flag is accepted
  /// and not used. An empty range raises KERNEL_BAD_ARGUMENT.
  par_int_interp(pcurve const& pc, int npts, interval const& range, double fitol, int flag);
  par_int_interp(const par_int_interp&) = delete;
  par_int_interp& operator=(const par_int_interp&) = delete;
  ~par_int_interp();

 private:
  friend class intcurve;
  pcurve pc_;
  int npts_;
  interval range_;
  double fitol_;
};

/// The data of an intcurve made elsewhere: its space curve, fit tolerance,
/// surface and parameter-space curve.
class par_int_cur {
 public:
  /// Takes c3 and c2 over and copies s; the curve's range is c2's, c3 is
  /// mapped linearly onto it when they differ. flag is accepted and not
  /// used.
  par_int_cur(bs3_curve c3, double fitol, surface const& s, bs2_curve c2, int flag);
  par_int_cur(const par_int_cur&) = delete;
  par_int_cur& operator=(const par_int_cur&) = delete;
  ~par_int_cur();

 private:
  friend class intcurve;
  bs3_curve c3_;
  double fitol_;
  surface* surf_;
  bs2_curve c2_;
};

/// A curve given by its own B-spline, with, for a curve on a surface, the
/// surface and its parameter-space curve.
class intcurve : public curve {
 public:
  /// A space curve over a copy of c. A null c gives an empty intcurve:
  /// every use of its geometry raises KERNEL_BAD_ARGUMENT.
  explicit intcurve(bs3_curve c, double fitol = 0.0);
  /// The curve fitted to the interpolator's samples within its fitol; it
  /// keeps copies of the pcurve's bs2_curve (reversed and moved by the
  /// offset as the pcurve evaluates it) and surface, its range is the
  /// pcurve's. Sampling starts at npts (at least 4) and doubles up to
  /// 4097 samples, the most it takes also when npts asks for more. The box
  /// is accepted and not used.
  explicit intcurve(par_int_interp& interp, box const* region = nullptr);
  /// Takes the data over (and deletes the holder).
  explicit intcurve(par_int_cur* data);
  intcurve(const intcurve& other);
  intcurve& operator=(const intcurve&) = delete;
  ~intcurve() override;
  const char* type_name() const override { return "intcurve"; }
  curve* copy_curve() const override;
  logical closed() const override;
  logical periodic() const override;
  interval param_range() const override;
  curve& operator*=(transf const& t) override;
  Geom_Curve const* basis() const override;
  double param(position const& p, double const* guess = nullptr) const override;
  void eval(double t, position& p, vector* d1 = nullptr, vector* d2 = nullptr, logical repeat = FALSE,
            logical approx = FALSE) const override;

  /// The curve's own B-spline (borrowed); the arguments are accepted and
  /// not used.
  bs3_curve cur(double /*tol*/ = -1.0, logical /*force*/ = 0) const { return cur_; }
  /// The first surface (borrowed), null for a space curve.
  surface const* surf1(int = 0) const { return surf1_; }
  /// The parameter-space curve on surf1 (borrowed), null for none.
  bs2_curve pcur1(int = 0) const { return pcur1_; }
  /// A new pcurve for index 1 over copies of pcur1 and surf1, which the
  /// caller deletes; null for another index or without a surface.
  pcurve* pcur(int index) const;
  /// The fit tolerance.
  double fitol() const { return fitol_; }

 private:
  bs3_curve cur_ = nullptr;
  double fitol_ = 0.0;
  surface* surf1_ = nullptr;
  bs2_curve pcur1_ = nullptr;
};

/// The line root + t·param_scale·dir, unbounded. A zero direction, a zero
/// or non-finite scale or a root that is not finite raises
/// KERNEL_BAD_ARGUMENT.
class straight : public curve {
 public:
  straight(position const& root, unit_vector const& dir, double param_scale = 1.0);
  straight(const straight& other);
  straight& operator=(const straight&) = delete;
  ~straight() override;
  const char* type_name() const override { return "straight"; }
  curve* copy_curve() const override;
  logical closed() const override { return FALSE; }
  logical periodic() const override { return FALSE; }
  interval param_range() const override { return interval(); }
  curve& operator*=(transf const& t) override;
  Geom_Curve const* basis() const override { return geom_; }
  double basis_param(double t) const override { return t * scale_; }
  double curve_param(double s) const override { return s / scale_; }
  double param(position const& p, double const* guess = nullptr) const override;
  void eval(double t, position& p, vector* d1 = nullptr, vector* d2 = nullptr, logical repeat = FALSE,
            logical approx = FALSE) const override;
  double length(double t0, double t1) const override;
  double length_param(double datum, double len) const override;

 private:
  void rebuild();
  position root_;
  unit_vector dir_;
  double scale_;
  Geom_Curve* geom_ = nullptr;  // one counted reference
};

/// The ellipse about centre in the plane of normal, with the given major
/// axis (its length the major radius) and minor/major radius ratio; the
/// parameter is the angle on [0, 2·pi] from the major axis; closed and
/// periodic. A zero normal, a degenerate major axis, a ratio outside
/// (0, 1] or a centre that is not finite raises KERNEL_BAD_ARGUMENT.
class ellipse : public curve {
 public:
  ellipse(position const& centre, unit_vector const& normal, vector const& major_axis, double radius_ratio);
  ellipse(const ellipse& other);
  ellipse& operator=(const ellipse&) = delete;
  ~ellipse() override;
  const char* type_name() const override { return "ellipse"; }
  curve* copy_curve() const override;
  logical closed() const override { return TRUE; }
  logical periodic() const override { return TRUE; }
  interval param_range() const override;
  curve& operator*=(transf const& t) override;
  Geom_Curve const* basis() const override { return geom_; }

 private:
  void rebuild();
  position centre_;
  unit_vector normal_;
  vector major_;
  double ratio_;
  Geom_Curve* geom_ = nullptr;  // one counted reference
};

/// TRUE when c is an intcurve.
logical is_intcurve(curve const* c);
