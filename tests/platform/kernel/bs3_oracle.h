// Random B-spline curves and their Open CASCADE twins, the independent
// oracle of the evaluation, length and inversion tests.
#pragma once

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/kernel/bs3_fixtures.h"

namespace bs3_oracle {
using bs3_fixtures::make;

/// The defining data of a curve, as bs3_curve_from_ctrlpts takes it.
struct SplineSpec {
  int degree;
  std::vector<position> pts;
  std::vector<double> knots;  // full
  std::vector<double> wts;    // empty when not rational
};

/// A clamped curve of the given degree with n poles in a box of the given
/// size, interior knots at random (some doubled), weights in [0.5, 100]
/// when rational.
inline SplineSpec random_spec(std::mt19937& rng, int degree, int n, bool rational, double size = 10.0) {
  std::uniform_real_distribution<double> coord(-size, size), unit(0.0, 1.0), weight(0.5, 100.0);
  SplineSpec s{degree, {}, {}, {}};
  for (int i = 0; i < n; ++i) s.pts.emplace_back(coord(rng), coord(rng), coord(rng));
  if (rational)
    for (int i = 0; i < n; ++i) s.wts.push_back(weight(rng));
  std::vector<double> inner;
  while (static_cast<int>(inner.size()) < n - degree - 1) {
    const double k = 0.05 + 0.9 * unit(rng);
    inner.push_back(k);
    if (degree > 1 && static_cast<int>(inner.size()) < n - degree - 1 && unit(rng) < 0.2) inner.push_back(k);
  }
  std::sort(inner.begin(), inner.end());
  const double a = -2.0 + unit(rng), b = a + 0.5 + 3.0 * unit(rng);
  s.knots.assign(degree + 1, a);
  for (double k : inner) s.knots.push_back(a + (b - a) * k);
  s.knots.insert(s.knots.end(), degree + 1, b);
  return s;
}

inline bs3_curve make(SplineSpec const& s) { return make(s.degree, s.pts, s.knots, s.wts); }

/// The same curve built by Open CASCADE from the same data.
inline Handle(Geom_BSplineCurve) occ_curve(SplineSpec const& s) {
  const int n = static_cast<int>(s.pts.size());
  TColgp_Array1OfPnt poles(1, n);
  for (int i = 0; i < n; ++i) poles.SetValue(i + 1, gp_Pnt(s.pts[i].x(), s.pts[i].y(), s.pts[i].z()));
  std::vector<double> knots;
  std::vector<int> mults;
  for (double k : s.knots) {
    if (!knots.empty() && k == knots.back()) {
      ++mults.back();
    } else {
      knots.push_back(k);
      mults.push_back(1);
    }
  }
  TColStd_Array1OfReal kn(1, static_cast<int>(knots.size()));
  TColStd_Array1OfInteger mu(1, static_cast<int>(knots.size()));
  for (std::size_t i = 0; i < knots.size(); ++i) {
    kn.SetValue(static_cast<int>(i) + 1, knots[i]);
    mu.SetValue(static_cast<int>(i) + 1, mults[i]);
  }
  if (s.wts.empty()) return new Geom_BSplineCurve(poles, kn, mu, s.degree);
  TColStd_Array1OfReal w(1, n);
  for (int i = 0; i < n; ++i) w.SetValue(i + 1, s.wts[i]);
  return new Geom_BSplineCurve(poles, w, kn, mu, s.degree);
}

/// The arc length of g over [a, b] by composite 20-point Gauss-Legendre
/// quadrature, 64 panels per knot span, on Open CASCADE's derivative.
inline double reference_length(Geom_BSplineCurve const& g, double a, double b) {
  constexpr int kPoints = 20;
  static const std::vector<std::pair<double, double>> rule = [] {
    std::vector<std::pair<double, double>> nodes;  // node, weight on [-1, 1]
    for (int i = 1; i <= kPoints; ++i) {
      double x = std::cos(M_PI * (i - 0.25) / (kPoints + 0.5)), dp = 0.0;
      for (int iter = 0; iter < 100; ++iter) {
        double p0 = 1.0, p1 = x;
        for (int k = 2; k <= kPoints; ++k) {
          const double pk = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
          p0 = p1;
          p1 = pk;
        }
        dp = kPoints * (x * p1 - p0) / (x * x - 1.0);
        const double dx = p1 / dp;
        x -= dx;
        if (std::abs(dx) < 1e-16) break;
      }
      nodes.emplace_back(x, 2.0 / ((1.0 - x * x) * dp * dp));
    }
    return nodes;
  }();
  std::vector<double> cuts = {a};
  for (int i = 1; i <= g.NbKnots(); ++i)
    if (g.Knot(i) > a && g.Knot(i) < b) cuts.push_back(g.Knot(i));
  cuts.push_back(b);
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    constexpr int kPanels = 64;
    const double h = (cuts[k + 1] - cuts[k]) / kPanels;
    for (int j = 0; j < kPanels; ++j) {
      const double mid = cuts[k] + (j + 0.5) * h;
      for (auto const& [x, w] : rule) {
        gp_Pnt p;
        gp_Vec d1;
        g.D1(mid + 0.5 * h * x, p, d1);
        sum += 0.5 * h * w * d1.Magnitude();
      }
    }
  }
  return sum;
}

/// The distance from p to the nearest point Open CASCADE's projection finds,
/// the curve's ends included.
inline double oracle_distance(Handle(Geom_BSplineCurve) const& g, gp_Pnt const& p) {
  double best = std::min(p.Distance(g->StartPoint()), p.Distance(g->EndPoint()));
  GeomAPI_ProjectPointOnCurve project(p, g);
  for (int i = 1; i <= project.NbPoints(); ++i) best = std::min(best, project.Distance(i));
  return best;
}

/// The diagonal of the box of g's poles.
inline double pole_box_size(Geom_BSplineCurve const& g) {
  gp_XYZ lo = g.Pole(1).XYZ(), hi = lo;
  for (int i = 2; i <= g.NbPoles(); ++i) {
    const gp_XYZ q = g.Pole(i).XYZ();
    lo.SetCoord(std::min(lo.X(), q.X()), std::min(lo.Y(), q.Y()), std::min(lo.Z(), q.Z()));
    hi.SetCoord(std::max(hi.X(), q.X()), std::max(hi.Y(), q.Y()), std::max(hi.Z(), q.Z()));
  }
  return (hi - lo).Modulus();
}

}  // namespace bs3_oracle
