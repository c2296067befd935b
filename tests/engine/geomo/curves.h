// Curves of the modelling library built in the tests, and their views for
// the test-side evaluator.
#pragma once

#include <vector>

#include "geomo/geomoint.h"
#include "oracle.h"

namespace testcurve {

/// A B-spline record with the given knots and points (Cartesian; w in
/// point[3] when `rational`, else weights 1.0). Free it with geomo_free_curve_arrays.
inline GeomoCurve Make(const std::vector<double>& knots, const std::vector<oracle::Point>& pts, int degree,
                       bool rational = false, int basis = ztBASIS_BSPLINE) {
  GeomoCurve c{};
  geomo_init_curve(&c);
  geomo_reserve_curve(&c, static_cast<int>(pts.size()), static_cast<int>(knots.size()));
  for (size_t i = 0; i < knots.size(); ++i) geomo_knots(&c)[i] = knots[i];
  geomo_set_count(&c.parm, static_cast<int>(knots.size()));
  for (size_t i = 0; i < pts.size(); ++i)
    for (int k = 0; k < 4; ++k) geomo_coords(&c, k)[i] = k == 3 && !rational ? 1.0 : pts[i][k];
  geomo_set_num_ctls(&c, static_cast<int>(pts.size()));
  geomo_set_degree(&c, degree);
  c.rat = rational ? 1 : 0;
  c.basis.type = basis;
  return c;
}

/// The knots of a record.
inline std::vector<double> Knots(const GeomoCurve& c) {
  return std::vector<double>(geomo_knots(&c), geomo_knots(&c) + geomo_num_knots(&c));
}

/// The control points of a record (Cartesian form assumed).
inline std::vector<oracle::Point> Points(const GeomoCurve& c) {
  std::vector<oracle::Point> pts;
  for (int i = 0; i < geomo_num_ctls(&c); ++i)
    pts.push_back({geomo_coords(&c, 0)[i], geomo_coords(&c, 1)[i], geomo_coords(&c, 2)[i],
                   c.rat ? geomo_coords(&c, 3)[i] : 1.0});
  return pts;
}

/// Point of the record at u through the oracle.
inline oracle::Point At(const GeomoCurve& c, double u) {
  return oracle::de_boor(Knots(c), Points(c), c.degree, u, c.rat != 0);
}

/// Control point (i, j) of a surface: point j of v curve i, Cartesian.
inline oracle::Point SurfacePoint(const GeomoSurface& s, int i, int j) {
  const GeomoCurve* v = geomo_v_curve(&s, i);
  return {geomo_coords(v, 0)[j], geomo_coords(v, 1)[j], geomo_coords(v, 2)[j], s.rat ? geomo_coords(v, 3)[j] : 1.0};
}

/// Point of the surface at (u along the sections, v across them), by
/// evaluating every v curve at v and then the row of results along u.
inline oracle::Point SurfaceAt(const GeomoSurface& s, double u, double v) {
  std::vector<oracle::Point> row;
  for (int i = 0; i < geomo_count(s.v_curves); ++i) {
    const GeomoCurve* c = geomo_v_curve(&s, i);
    // Evaluate in homogeneous form so that the row is interpolated rationally.
    std::vector<oracle::Point> pts = Points(*c);
    std::vector<oracle::Point> hom;
    for (auto p : pts) hom.push_back({p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]});
    // Plain evaluation of the homogeneous coordinates (w as a fourth coordinate).
    std::vector<oracle::Point> as_plain;
    for (auto p : hom) as_plain.push_back({p[0], p[1], p[2], 1.0});
    const auto xyz = oracle::de_boor(Knots(*c), as_plain, c->degree, v, false);
    std::vector<oracle::Point> wpts;
    for (auto p : hom) wpts.push_back({p[3], 0, 0, 1.0});
    const auto w = oracle::de_boor(Knots(*c), wpts, c->degree, v, false);
    row.push_back({xyz[0] / w[0], xyz[1] / w[0], xyz[2] / w[0], w[0]});
  }
  const std::vector<double> u_knots(geomo_doubles(s.u_parm), geomo_doubles(s.u_parm) + geomo_count(s.u_parm));
  return oracle::de_boor(u_knots, row, s.u_basis.degree, u, s.rat != 0);
}

}  // namespace testcurve
