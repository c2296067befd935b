// Control-vertex curves for the KvCVCurve tests: the open cubic Q, a rational
// cubic, and a snapshot of a curve's whole definition for "unchanged" tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kernel/bs3_curve.h"
#include "kvcvcrv.h"

namespace kvtest {

/// The control vertices of Q, weight 1: (0,0,0), (1,1,0), (2,-1,0), (3,0,0),
/// (4,1,0).
inline std::vector<KvControlVertex> QVertices() {
  return {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, -1, 0, 1}, {3, 0, 0, 1}, {4, 1, 0, 1}};
}

/// Seven vertices of weight 1 along a wave, for curves with room for
/// multiple knots.
inline std::vector<KvControlVertex> SevenVertices() {
  return {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}, {5, 1, 0, 1}, {6, 0, 0, 1}};
}

/// Q: the cubic over QVertices, made with the given closed argument.
inline KvCVCurve MakeQ(int closed = 0) {
  const std::vector<KvControlVertex> cvs = QVertices();
  return KvCVCurve(static_cast<int>(cvs.size()), cvs.data(), closed);
}

/// A rational cubic over five vertices with distinct weights and the
/// knots 0 0 0 0 0.5 1 1 1 1.
inline KvCVCurve MakeRationalCubic() {
  const std::vector<KvControlVertex> cvs = {
      {0, 0, 0, 1.0}, {1, 2, 0, 0.5}, {2, -1, 1, 2.0}, {3, 1, 0, 0.75}, {4, 0, 0, 1.5}};
  const double knots[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  return KvCVCurve(5, cvs.data(), 4, 9, knots, 0);
}

/// A curve of the given order over the vertices with the given knots.
inline KvCVCurve MakeNurbs(std::vector<KvControlVertex> const& cvs, int order, std::vector<double> const& knots,
                           int closed = 0) {
  return KvCVCurve(static_cast<int>(cvs.size()), cvs.data(), order, static_cast<int>(knots.size()), knots.data(),
                   closed);
}

/// The periodic flag of any curve (the public IsPeriodic answers the
/// closed flag).
struct FlagReader : KvCVCurve {
  static int Periodic(KvCurve const& c) { return c.*(&FlagReader::periodic_); }
};

/// A control-vertex curve holding `bs` as it is (not regularised, so that
/// multiple knots stay); bs is deleted.
inline void InstallAsIs(KvCVCurve& curve, bs3_curve bs) {
  curve.SetFromBs3Curve(bs, false);
  bs3_curve_delete(bs);
}

/// The whole definition of a curve: flags, kernel marks, degree, vertices
/// with weights and knots.
struct CurveState {
  int valid = 0, closed = 0, periodic = 0, closedMark = 0, periodicMark = 0;
  int degree = 0, rational = 0;
  std::vector<double> values;  // x, y, z, w of each vertex, then the knots

  bool operator==(CurveState const&) const = default;
};

/// The state of `c`.
inline CurveState StateOf(KvCurve const& c) {
  CurveState s;
  s.valid = c.IsValid();
  s.closed = c.IsClosed();
  s.periodic = FlagReader::Periodic(c);
  if (!s.valid) return s;
  bs3_curve bs = c.GetBs3Curve();
  s.closedMark = bs3_curve_closed(bs);
  s.periodicMark = bs3_curve_periodic(bs);
  int n = 0, m = 0;
  Tab<KvControlVertex> cvs;
  Tab<double> knots;
  c.NurbsCurveData(s.degree, s.rational, n, cvs, m, knots);
  for (int i = 0; i < n; ++i) {
    const PzGePoint3d p = cvs[i].Point();
    s.values.insert(s.values.end(), {p.x, p.y, p.z, cvs[i].Weight()});
  }
  for (int i = 0; i < m; ++i) s.values.push_back(knots[i]);
  return s;
}

/// The knots of a curve.
inline std::vector<double> KnotsOf(KvCurve const& c) {
  std::vector<double> k;
  for (int i = 0; i < c.NumOfKnots(); ++i) k.push_back(c.Knot(i));
  return k;
}

/// The largest distance between the points of a and b at n + 1 equally
/// spaced parameters of a's range.
inline double LargestGap(KvCurve const& a, KvCurve const& b, int n = 50) {
  double lo = 0, hi = 0, gap = 0;
  a.ParameterRange(lo, hi);
  for (int i = 0; i <= n; ++i) {
    const double t = lo + (hi - lo) * i / n;
    PzGePoint3d p, q;
    a.Evaluate(t, p);
    b.Evaluate(t, q);
    gap = std::max(gap, p.distanceTo(q));
  }
  return gap;
}

}  // namespace kvtest
