// The abstract surface's shared member and the plane.
#include <cmath>

#include "kernel/curve.h"
#include "kernel_geom.h"

position surface::eval_position(par_pos const& uv) const {
  position p;
  eval(uv, p);
  return p;
}

namespace {
// A unit vector perpendicular to n, from the axis least aligned with it.
unit_vector perpendicular(unit_vector const& n) {
  // When |n.x| is below 0.9, the x axis less its part along n is longer than 0.43; otherwise |n.y|
  // is at most about 0.44 and the y axis serves. Either way normalise gets a vector well away from
  // zero: n = (0, 0, 1) gives (1, 0, 0), and n = (1, 0, 0) gives (0, 1, 0).
  const vector axis = std::abs(n.x()) < 0.9 ? vector(1, 0, 0) : vector(0, 1, 0);
  return normalise(axis - (axis % n) * n);
}
}  // namespace

plane::plane(position const& root, unit_vector const& normal) : root_(root), normal_(normal) {
  if (normal_.len_sq() == 0.0 || !kernel_geom::finite_position(root_)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  u_ = perpendicular(normal_);
}

unit_vector plane::v_dir() const { return normalise(normal_ * u_); }

surface* plane::copy_surf() const { return new plane(*this); }

void plane::eval(par_pos const& uv, position& p, vector* du, vector* dv, vector* duu, vector* duv, vector* dvv) const {
  if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  const unit_vector v = v_dir();
  p = root_ + uv.u * u_ + uv.v * v;
  if (du) *du = u_;
  if (dv) *dv = v;
  for (vector* second : {duu, duv, dvv})
    if (second) *second = vector();
}

par_pos plane::param(position const& p, par_pos const*) const {
  if (!kernel_geom::finite_position(p)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  // u_ and v_dir() are perpendicular unit vectors, so two dot products invert eval, and any height
  // of p above the plane drops out.
  const vector d = p - root_;
  return par_pos(d % u_, d % v_dir());
}

par_box plane::param_range() const { return limit_; }

curve* plane::u_param_line(double v) const { return new straight(root_ + v * v_dir(), u_); }

curve* plane::v_param_line(double u) const { return new straight(root_ + u * u_, v_dir()); }

// The image of the frame gives the new plane; a mirror turns the normal
// with the frame.
surface& plane::operator*=(transf const& t) {
  // The new frame is worked out in locals and checked before the first assignment, so a transform
  // that collapses it raises and leaves the plane as it was.
  const vector u = u_ * t, v = v_dir() * t;
  const unit_vector n = normalise(u * v);
  const position root = root_ * t;
  if (n.len_sq() == 0.0 || !kernel_geom::finite_position(root)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  root_ = root;
  normal_ = n;
  u_ = normalise(u);
  return *this;
}

position plane::point_perp(position const& p) const {
  if (!kernel_geom::finite_position(p)) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  return p - ((p - root_) % normal_) * normal_;
}
