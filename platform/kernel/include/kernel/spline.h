// Kernel stand-in: the B-spline surface equation, its offset and the
// extension of a spline's range.
#pragma once

#include "kernel/curve.h"

/// A surface given by its own B-spline surface. Periodic-marked directions
/// wrap in evaluation and report their period, unless the spline is
/// limited.
class spline : public surface {
 public:
  /// Takes s over: the spline owns and deletes it. A null s gives an empty
  /// spline: every use of its geometry raises KERNEL_BAD_ARGUMENT.
  explicit spline(bs3_surface s);
  /// A deep copy (the B-spline and the limit box).
  spline(const spline& other);
  spline& operator=(const spline&) = delete;
  ~spline() override;
  const char* type_name() const override { return "spline"; }
  surface* copy_surf() const override;
  void eval(par_pos const& uv, position& p, vector* du = nullptr, vector* dv = nullptr, vector* duu = nullptr,
            vector* duv = nullptr, vector* dvv = nullptr) const override;
  /// The parameters of the nearest point (bs3_surface_invert; inside the
  /// limit box while limited).
  par_pos param(position const& p, par_pos const* guess = nullptr) const override;
  /// The B-spline's box, or the limit box while limited.
  par_box param_range() const override;
  /// The range length in a periodic-marked direction, 0 otherwise and
  /// while limited.
  double param_period_u() const override;
  double param_period_v() const override;
  logical closed_u() const override;
  logical closed_v() const override;
  /// At a range end: the pole mark there. Elsewhere: TRUE when the iso
  /// control row at u (v) lies within resabs of one point.
  logical singular_u(double u) const override;
  logical singular_v(double v) const override;
  /// Keeps the spline inside range: no direction wraps until unlimit().
  void limit(par_box const& range) override;
  void unlimit() override;
  /// A new intcurve over the exact iso B-spline, with a copy of this
  /// spline as its surface and the parameter-space line as its pcurve.
  curve* u_param_line(double v) const override;
  curve* v_param_line(double u) const override;
  /// Transforms the B-spline in place (bs3_surface_trans).
  surface& operator*=(transf const& t) override;

  /// The B-spline surface (borrowed; valid until the spline changes). The
  /// arguments are accepted and not used.
  bs3_surface sur(double /*tol*/ = -1.0, int = 0, int = 0) const { return sur_; }
  /// TRUE when the spline runs against its B-spline's normal (never made
  /// by the kernel; set_reversed is for tests).
  logical reversed() const { return reversed_; }
  void set_reversed(logical reversed) { reversed_ = reversed ? TRUE : FALSE; }
  /// TRUE while limited.
  logical limited() const { return limited_ ? TRUE : FALSE; }

 protected:
  /// Replaces the B-spline (taken over; the old one is deleted).
  void replace_sur(bs3_surface s);

 private:
  friend void extend_surface(spline&, par_box const&, logical, void*, void*);
  curve* iso_line(double fixed, bool running_in_u) const;
  logical singular(double t, bool in_u) const;
  bs3_surface sur_ = nullptr;
  logical reversed_ = FALSE;
  bool limited_ = false;
  par_box limit_;
};

/// The surface at signed distance d along the unit normal of a progenitor:
/// S + d·N. It evaluates exactly from a copy of the progenitor; its
/// B-spline (sur()) approximates it within resfit.
class offset_spline : public spline {
 public:
  /// Copies progenitor and fits the approximation. A progenitor without a
  /// bounded range or a distance that is not finite raises
  /// KERNEL_BAD_ARGUMENT; a fit that fails raises
  /// KERNEL_CONSTRUCTION_FAILED.
  offset_spline(surface const& progenitor, double d);
  offset_spline(const offset_spline& other);
  ~offset_spline() override;
  const char* type_name() const override { return "offsur-spline"; }
  surface* copy_surf() const override;
  /// The offset point S + d·N and its first partials; the second partials
  /// are those of the approximation.
  void eval(par_pos const& uv, position& p, vector* du = nullptr, vector* dv = nullptr, vector* duu = nullptr,
            vector* duv = nullptr, vector* dvv = nullptr) const override;
  /// Transforms the progenitor and the approximation (an offset of a
  /// mirrored or scaled surface is not the mirrored offset: such
  /// transforms are applied as they come).
  surface& operator*=(transf const& t) override;
  /// The progenitor (owned copy) and the offset distance.
  surface const& progenitor() const { return *progenitor_; }
  double offset_distance() const { return distance_; }

 private:
  surface* progenitor_;
  double distance_;
};

/// TRUE when s is a spline or an offset spline.
logical is_spline(surface const* s);

/// Extends sp in place so that its range becomes exactly new_box (which
/// must hold the old range): the boundary spans are continued and the old
/// range keeps its points; the old B-spline is freed. A direction marked
/// periodic that would grow raises KERNEL_NOT_SUPPORTED; a box not holding
/// the range raises KERNEL_BAD_ARGUMENT. natural and the trailing
/// arguments are accepted and not used.
void extend_surface(spline& sp, par_box const& new_box, logical natural = 1, void* = nullptr, void* = nullptr);
