// Small curves and checks for the tests of the curve kinds: straight lines
// and polylines made as control-vertex curves, a test fixture that checks
// the kernel entity balance, and point and tangent helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/testing.h"
#include "kvcvcrv.h"

namespace kvtest {

/// The straight degree-1 curve from a to b.
inline KvCVCurve Line(PzGePoint3d const& a, PzGePoint3d const& b) {
  const KvControlVertex cvs[] = {{a.x, a.y, a.z, 1.0}, {b.x, b.y, b.z, 1.0}};
  return KvCVCurve(2, cvs, 0);
}

/// The degree-1 curve over the points, with clamped uniform knots, so that
/// every interior vertex is a corner.
inline KvCVCurve Polyline(std::vector<PzGePoint3d> const& points) {
  std::vector<KvControlVertex> cvs;
  std::vector<double> knots = {0.0};
  const int n = static_cast<int>(points.size());
  for (int i = 0; i < n; ++i) {
    cvs.emplace_back(points[i].x, points[i].y, points[i].z, 1.0);
    knots.push_back(static_cast<double>(i) / (n - 1));
  }
  knots.push_back(1.0);
  return KvCVCurve(n, cvs.data(), 2, static_cast<int>(knots.size()), knots.data(), 0);
}

/// Resets the kernel hooks and checks that every kernel entity was freed.
class KernelBalanced : public ::testing::Test {
 protected:
  void SetUp() override { kernel_test::reset(); }
  void TearDown() override {
    kernel_test::reset();
    EXPECT_EQ(kernel_test::live_entities(), 0);
  }
};

/// The range of a curve.
struct Range {
  double lo = 0.0, hi = 0.0;
};
inline Range RangeOf(KvCurve const& c) {
  Range r;
  c.ParameterRange(r.lo, r.hi);
  return r;
}

/// The point at t.
inline PzGePoint3d PointAt(KvCurve const& c, double t) {
  PzGePoint3d p;
  c.Evaluate(t, p);
  return p;
}

/// The first derivative at t.
inline PzGeVector3d DerivativeAt(KvCurve const& c, double t) {
  PzGePoint3d p;
  PzGeVector3d d;
  c.Evaluate(t, p, d);
  return d;
}

/// The unit tangent at t.
inline PzGeVector3d UnitTangentAt(KvCurve const& c, double t) { return DerivativeAt(c, t).normal(); }

/// Expects p within tol of q.
inline void ExpectNear(PzGePoint3d const& p, PzGePoint3d const& q, double tol, const char* what = "") {
  EXPECT_LE(p.distanceTo(q), tol) << what << ": (" << p.x << ", " << p.y << ", " << p.z << ") vs (" << q.x << ", "
                                  << q.y << ", " << q.z << ")";
}
inline void ExpectNear(PzGeVector3d const& v, PzGeVector3d const& w, double tol, const char* what = "") {
  EXPECT_LE((v - w).length(), tol) << what << ": (" << v.x << ", " << v.y << ", " << v.z << ") vs (" << w.x << ", "
                                   << w.y << ", " << w.z << ")";
}

/// Takes over what a creation operation handed out.
inline std::unique_ptr<KvCurve> Own(KvCurve* c) { return std::unique_ptr<KvCurve>(c); }

}  // namespace kvtest
