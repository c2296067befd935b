// Surfaces on exact geometry shared by the surface, spline and sheet tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel/spline.h"
#include "platform/kernel/bs3_fixtures.h"

namespace surface_fixtures {

using bs3_fixtures::kHalfRoot2;
inline constexpr double kPi = std::numbers::pi;

/// Owns one surface for the length of a test.
struct Surface {
  bs3_surface s = nullptr;
  Surface() = default;
  explicit Surface(bs3_surface surface) : s(surface) {}
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() { bs3_surface_delete(s); }
  bs3_surface operator*() const { return s; }
};

/// An open surface from a row-major net and full knots; weights make it
/// rational in both directions.
inline bs3_surface make(int du, int dv, int nu, int nv, std::vector<position> const& pts, std::vector<double> const& ku,
                        std::vector<double> const& kv, std::vector<double> const& wts = {}) {
  const logical r = wts.empty() ? FALSE : TRUE;
  return bs3_surface_from_ctrlpts(du, r, 0, 0, nu, dv, r, 0, 0, nv, pts.data(), wts.empty() ? nullptr : wts.data(),
                                  resfit, static_cast<int>(ku.size()), ku.data(), static_cast<int>(kv.size()),
                                  kv.data(), bs3_surface_knottol());
}

/// F4: the flat bicubic (u, v, 0) on [0, 1]² with a 4 × 4 net.
inline bs3_surface flat_F4() {
  std::vector<position> pts;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pts.emplace_back(i / 3.0, j / 3.0, 0.0);
  return make(3, 3, 4, 4, pts, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1});
}

/// Q: the biquadratic Bézier (u, v, u² + 3uv + 2v²) on [0, 1]².
inline bs3_surface biquadratic_Q() {
  const double lin[3] = {0, 0.5, 1}, sq[3] = {0, 0, 1};
  std::vector<position> pts;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) pts.emplace_back(lin[i], lin[j], sq[i] + 3 * lin[i] * lin[j] + 2 * sq[j]);
  return make(2, 2, 3, 3, pts, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1});
}

/// The exact point of Q.
inline position q_point(double u, double v) { return {u, v, u * u + 3 * u * v + 2 * v * v}; }

/// The partials of Q.
inline vector q_du(double u, double v) { return {1, 0, 2 * u + 3 * v}; }
inline vector q_dv(double u, double v) { return {0, 1, 3 * u + 4 * v}; }

/// The bicubic interpolant of Q's values, partials and twists on the grid
/// us × vs, its u parameters moved by shift (so that u + shift carries
/// Q(u, v)).
inline bs3_surface q_interpolant(std::vector<double> const& us, std::vector<double> const& vs, double shift = 0.0) {
  const int nu = static_cast<int>(us.size()), nv = static_cast<int>(vs.size());
  std::vector<position> pts(nu * nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) pts[i + nu * j] = q_point(us[i], vs[j]);
  std::vector<vector> du, dv;
  for (int j = 0; j < nv; ++j) du.push_back(q_du(us.front(), vs[j]));
  for (int j = 0; j < nv; ++j) du.push_back(q_du(us.back(), vs[j]));
  for (int i = 0; i < nu; ++i) dv.push_back(q_dv(us[i], vs.front()));
  for (int i = 0; i < nu; ++i) dv.push_back(q_dv(us[i], vs.back()));
  const vector twist[4] = {{0, 0, 3}, {0, 0, 3}, {0, 0, 3}, {0, 0, 3}};
  std::vector<double> uk;
  for (double u : us) uk.push_back(u + shift);
  return bs3_surface_interp_knots(nu, nv, pts.data(), uk.data(), vs.data(), du.data(), dv.data(), twist);
}

/// H: the saddle (u, v, uv) on [0, 1]².
inline bs3_surface saddle_H() {
  return make(1, 1, 2, 2, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}}, {0, 0, 1, 1}, {0, 0, 1, 1});
}

inline straight z_axis() { return straight(position(0, 0, 0), unit_vector(0, 0, 1)); }

inline bs3_surface revolve(bs3_curve profile, double a0, double a1) {
  double achieved = -1.0;
  bs3_surface s = bs3_surface_revolve_curve(profile, z_axis(), a0, a1, 0.0, achieved);
  bs3_curve_delete(profile);
  return s;
}

/// Y: the cylinder of radius 2 about z, height 3 (u along z, v the angle);
/// over [0, 2π], or over `turn` radians.
inline bs3_surface cylinder_Y(double turn = 2 * kPi) {
  return revolve(bs3_fixtures::make(1, {{2, 0, 0}, {2, 0, 3}}, {0, 0, 1, 1}), 0.0, turn);
}

/// C: the cone of the line (0,0,0)–(1,0,1) about z; its apex is u = 0.
inline bs3_surface cone_C() {
  return revolve(bs3_fixtures::make(1, {{0, 0, 0}, {1, 0, 1}}, {0, 0, 1, 1}), 0.0, 2 * kPi);
}

/// Sp: the unit sphere, u from the south pole to the north pole.
inline bs3_surface sphere_Sp() {
  bs3_curve arc = bs3_fixtures::make(2, {{0, 0, -1}, {1, 0, -1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                                     {0, 0, 0, 0.5, 0.5, 1, 1, 1}, {1, kHalfRoot2, 1, kHalfRoot2, 1});
  return revolve(arc, 0.0, 2 * kPi);
}

/// T: the torus of radii 3 and 1 about z.
inline bs3_surface torus_T() {
  std::vector<position> pts = {{4, 0, 0},  {4, 0, 1},  {3, 0, 1},  {2, 0, 1}, {2, 0, 0},
                               {2, 0, -1}, {3, 0, -1}, {4, 0, -1}, {4, 0, 0}};
  std::vector<double> w = {1, kHalfRoot2, 1, kHalfRoot2, 1, kHalfRoot2, 1, kHalfRoot2, 1};
  return revolve(bs3_fixtures::make(2, pts, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, w), 0.0, 2 * kPi);
}

inline position at(bs3_surface s, double u, double v) { return bs3_surface_position(par_pos(u, v), s); }

/// n + 1 uniform values over r.
inline std::vector<double> steps(interval const& r, int n) { return bs3_fixtures::samples(r, n); }

}  // namespace surface_fixtures
