// Curves on exact geometry shared by the B-spline tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/api.h"
#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/memory.h"

namespace bs3_fixtures {

/// The number of the kernel error that call() raises, or 0 when it returns.
template <class Call>
int kernel_error_of(Call&& call) {
  try {
    call();
  } catch (acis_exception const& e) {
    return e.error_number;
  }
  return 0;
}

inline const double kHalfRoot2 = std::sqrt(0.5);

/// Owns one curve for the length of a test.
struct Curve {
  bs3_curve c = nullptr;
  Curve() = default;
  explicit Curve(bs3_curve curve) : c(curve) {}
  Curve(const Curve&) = delete;
  Curve& operator=(const Curve&) = delete;
  ~Curve() { bs3_curve_delete(c); }
  bs3_curve operator*() const { return c; }
};

inline bs3_curve make(int degree, std::vector<position> const& pts, std::vector<double> const& knots,
                      std::vector<double> const& wts = {}) {
  return bs3_curve_from_ctrlpts(degree, wts.empty() ? FALSE : TRUE, FALSE, FALSE, static_cast<int>(pts.size()),
                                pts.data(), wts.empty() ? nullptr : wts.data(), resfit,
                                static_cast<int>(knots.size()), knots.data(), bs3_curve_knottol());
}

/// L: the line (0,0,0)-(2,0,0) as a cubic Bézier of uniform speed.
inline bs3_curve line_L() {
  return make(3, {{0, 0, 0}, {2.0 / 3, 0, 0}, {4.0 / 3, 0, 0}, {2, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
}

/// A full circle of radius r about centre in z = 0, as a 9-point rational
/// quadratic on [0, 1], marked closed and periodic.
inline bs3_curve circle(position centre, double r) {
  const double cx = centre.x(), cy = centre.y(), z = centre.z();
  std::vector<position> pts = {{cx + r, cy, z},     {cx + r, cy + r, z}, {cx, cy + r, z},
                               {cx - r, cy + r, z}, {cx - r, cy, z},     {cx - r, cy - r, z},
                               {cx, cy - r, z},     {cx + r, cy - r, z}, {cx + r, cy, z}};
  std::vector<double> w = {1, kHalfRoot2, 1, kHalfRoot2, 1, kHalfRoot2, 1, kHalfRoot2, 1};
  std::vector<double> k = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
  return bs3_curve_from_ctrlpts(2, TRUE, TRUE, TRUE, 9, pts.data(), w.data(), resfit, 12, k.data(),
                                bs3_curve_knottol());
}

/// O: the circle of radius 2 about (1,1,0).
inline bs3_curve circle_O() { return circle({1, 1, 0}, 2); }
/// U: the unit circle about the origin.
inline bs3_curve circle_U() { return circle({0, 0, 0}, 1); }

/// The quarter of the unit circle from (1,0,0) to (0,1,0).
inline bs3_curve quarter_arc() { return make(2, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 1, 1, 1}, {1, kHalfRoot2, 1}); }

/// B: the cubic Bézier (0,0,0), (1,2,0), (3,2,0), (4,0,0).
inline bs3_curve bezier_B() { return make(3, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}); }

/// The twisted cubic (t, t², t³) on [0, 1].
inline bs3_curve twisted_cubic() {
  return make(3, {{0, 0, 0}, {1.0 / 3, 0, 0}, {2.0 / 3, 1.0 / 3, 0}, {1, 1, 1}}, {0, 0, 0, 0, 1, 1, 1, 1});
}

/// P: the polyline (0,0,0), (1,0,0), (1,1,0), (2,1,0), (2,2,0), corners at
/// the parameters 1, 2, 3.
inline bs3_curve polyline_P() {
  return make(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}}, {0, 0, 1, 2, 3, 4, 4});
}

inline position at(bs3_curve c, double t) {
  position p;
  bs3_curve_eval(t, c, p);
  return p;
}

inline double dist(position const& a, position const& b) { return (a - b).len(); }

/// n + 1 uniform parameters over the curve's range.
inline std::vector<double> samples(interval const& r, int n) {
  std::vector<double> t;
  for (int i = 0; i <= n; ++i) t.push_back(r.start_pt() + r.length() * i / n);
  return t;
}

/// Checks that no kernel array is left outstanding by a test.
class KernelHeapTest : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = kernel_test::outstanding_blocks(); }
  void TearDown() override { EXPECT_EQ(kernel_test::outstanding_blocks(), blocks_); }

 private:
  long blocks_ = 0;
};

}  // namespace bs3_fixtures
