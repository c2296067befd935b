// 3-D B-spline curves: cubic interpolation through points.
//
// bs3_curve_interp_knots sets up the collocation system of the clamped
// cubic (one row per point, one row per end condition) and solves it with a
// banded Gaussian elimination with partial pivoting (LAPACK's band storage),
// so that long point lists cost linear time.
#include <BSplCLib.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <math_Matrix.hxx>

#include <array>
#include <cmath>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel_geom.h"

using namespace kernel_geom;

namespace {

constexpr int kCubic = 3;
constexpr int kBand = 3;  // lower and upper bandwidth of the cubic's system

// A square band matrix with bandwidths kBand and room for the fill-in of
// partial pivoting, and a right-hand side of 3-vectors.
class BandSystem {
 public:
  explicit BandSystem(int size) : size_(size), band_((3 * kBand + 1) * size, 0.0), rhs_(size) {}

  double& at(int row, int col) { return band_[(2 * kBand + row - col) + col * (3 * kBand + 1)]; }
  std::array<double, 3>& rhs(int row) { return rhs_[row]; }

  // Solves in place; FALSE for a singular system.
  bool solve() {
    for (int j = 0; j < size_; ++j) {
      const int lastRow = std::min(size_ - 1, j + kBand);
      const int lastCol = std::min(size_ - 1, j + 2 * kBand);
      int pivot = j;
      for (int i = j + 1; i <= lastRow; ++i) {
        if (std::fabs(at(i, j)) > std::fabs(at(pivot, j))) pivot = i;
      }
      if (at(pivot, j) == 0.0) return false;
      if (pivot != j) {
        for (int c = j; c <= lastCol; ++c) std::swap(at(j, c), at(pivot, c));
        std::swap(rhs_[j], rhs_[pivot]);
      }
      for (int i = j + 1; i <= lastRow; ++i) {
        const double f = at(i, j) / at(j, j);
        if (f == 0.0) continue;
        for (int c = j; c <= lastCol; ++c) at(i, c) -= f * at(j, c);
        for (int k = 0; k < 3; ++k) rhs_[i][k] -= f * rhs_[j][k];
      }
    }
    for (int i = size_ - 1; i >= 0; --i) {
      const int lastCol = std::min(size_ - 1, i + 2 * kBand);
      for (int c = i + 1; c <= lastCol; ++c) {
        for (int k = 0; k < 3; ++k) rhs_[i][k] -= at(i, c) * rhs_[c][k];
      }
      for (int k = 0; k < 3; ++k) rhs_[i][k] /= at(i, i);
    }
    return true;
  }

 private:
  int size_;
  std::vector<double> band_;
  std::vector<std::array<double, 3>> rhs_;
};

// The rows of the collocation system of one clamped cubic.
class Collocation {
 public:
  Collocation(BandSystem& system, TColStd_Array1OfReal const& flatKnots)
      : system_(system), flatKnots_(flatKnots), basis_(1, 3, 1, kCubic + 1) {}

  // Row `row`: the basis functions' derivative of the given order at t,
  // times the unknown control points, equals value.
  void set_row(int row, double t, int order, vector const& value) {
    int first = 0;
    if (BSplCLib::EvalBsplineBasis(order, kCubic + 1, flatKnots_, t, first, basis_) != 0) {
      raise(KERNEL_CONSTRUCTION_FAILED);
    }
    for (int j = 1; j <= kCubic + 1; ++j) system_.at(row, first - 2 + j) = basis_(order + 1, j);
    system_.rhs(row) = {value.x(), value.y(), value.z()};
  }

  // A given first derivative, or for a zero vector a free end: zero second
  // derivative.
  void set_end_condition(int row, double t, vector const& derivative) {
    if (derivative.len_sq() == 0.0) {
      set_row(row, t, 2, vector());
    } else {
      set_row(row, t, 1, derivative);
    }
  }

 private:
  BandSystem& system_;
  TColStd_Array1OfReal const& flatKnots_;
  math_Matrix basis_;
};

vector as_vector(position const& p) { return {p.x(), p.y(), p.z()}; }

bs3_curve with_end_marks(SplineData const& data) {
  bs3_curve c = wrap(guarded([&] { return build(data); }), false, false, false);
  try {
    set_marks_from_ends(c);
  } catch (...) {
    bs3_curve_delete(c);
    throw;
  }
  return c;
}

}  // namespace

bs3_curve bs3_curve_interp_knots(int n, position const* pts, double const* params, vector const& d_start,
                                 vector const& d_end) {
  if (n < 2 || !pts || !params || !strictly_increasing(n, params) || !finite_points(n, pts) ||
      !finite_vector(d_start) || !finite_vector(d_end))
    raise(KERNEL_BAD_ARGUMENT);
  const int poles = n + 2;
  SplineData data;
  data.degree = kCubic;
  data.knots.assign(params, params + n);
  data.mults.assign(n, 1);
  data.mults.front() = data.mults.back() = kCubic + 1;
  TColStd_Array1OfReal flatKnots(1, poles + kCubic + 1);
  int f = 1;
  for (int i = 0; i < n; ++i) {
    for (int m = 0; m < data.mults[i]; ++m) flatKnots.SetValue(f++, params[i]);
  }

  // Rows: the start point, the start condition, the inner points, the end
  // condition, the end point.
  BandSystem system(poles);
  guarded([&] {
    Collocation rows(system, flatKnots);
    rows.set_row(0, params[0], 0, as_vector(pts[0]));
    rows.set_end_condition(1, params[0], d_start);
    for (int k = 1; k + 1 < n; ++k) rows.set_row(k + 1, params[k], 0, as_vector(pts[k]));
    rows.set_end_condition(n, params[n - 1], d_end);
    rows.set_row(n + 1, params[n - 1], 0, as_vector(pts[n - 1]));
  });
  if (!system.solve()) raise(KERNEL_CONSTRUCTION_FAILED);

  for (int i = 0; i < poles; ++i) {
    auto const& p = system.rhs(i);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) raise(KERNEL_CONSTRUCTION_FAILED);
    data.poles.emplace_back(p[0], p[1], p[2]);
  }
  // The end points are given: keep them exact.
  data.poles.front() = to_gp(pts[0]);
  data.poles.back() = to_gp(pts[n - 1]);
  return with_end_marks(data);
}

bs3_curve bs3_curve_interp(int n, position const* pts, unit_vector const& start_dir, unit_vector const& end_dir,
                           double /*fit_tol*/, double& achieved) {
  if (n < 2 || !pts) raise(KERNEL_BAD_ARGUMENT);
  // Chord-length parameters on [0, 1].
  std::vector<double> params(n, 0.0);
  for (int i = 1; i < n; ++i) params[i] = params[i - 1] + (pts[i] - pts[i - 1]).len();
  const double total = params[n - 1];
  if (!(total > 0.0)) raise(KERNEL_BAD_ARGUMENT);
  for (double& t : params) t /= total;
  params[n - 1] = 1.0;
  achieved = 0.0;
  return bs3_curve_interp_knots(n, pts, params.data(), start_dir * total, end_dir * total);
}

bs3_curve bs3_curve_hermite_interp(int n, position const* pts, vector const* derivs, double const* params) {
  if (n < 2 || !pts || !derivs || !params || !strictly_increasing(n, params) || !finite_points(n, pts) ||
      !finite_vectors(n, derivs))
    raise(KERNEL_BAD_ARGUMENT);
  // One cubic Bézier segment per span: P, P + D·h/3, Q − E·h/3, Q; inner
  // knots of multiplicity 3 join the segments.
  SplineData data;
  data.degree = kCubic;
  data.poles.push_back(to_gp(pts[0]));
  for (int i = 0; i + 1 < n; ++i) {
    const double third = (params[i + 1] - params[i]) / 3.0;
    data.poles.push_back(to_gp(pts[i] + derivs[i] * third));
    data.poles.push_back(to_gp(pts[i + 1] - derivs[i + 1] * third));
    data.poles.push_back(to_gp(pts[i + 1]));
  }
  // Finite data may still overflow here (a long span, a huge derivative).
  for (gp_Pnt const& p : data.poles)
    if (!finite_position(from_gp(p))) raise(KERNEL_CONSTRUCTION_FAILED);
  data.knots.assign(params, params + n);
  data.mults.assign(n, kCubic);
  data.mults.front() = data.mults.back() = kCubic + 1;
  return with_end_marks(data);
}
