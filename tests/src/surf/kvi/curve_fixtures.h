// Small curves for the curve tests: kernel B-splines from control points and
// knots, installed in KvCurve objects, and a test curve whose flags and
// parameter range a test can set.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvcurve.h"
#include "kvutils.h"

namespace kvtest {

/// A new kernel curve of the given degree through the control points and
/// full knots (not rational unless weights are given).
inline bs3_curve Spline(int degree, std::vector<position> const& pts, std::vector<double> const& knots,
                        std::vector<double> const& weights = {}) {
  return bs3_curve_from_ctrlpts(degree, weights.empty() ? FALSE : TRUE, FALSE, FALSE, static_cast<int>(pts.size()),
                                pts.data(), weights.empty() ? nullptr : weights.data(), resfit,
                                static_cast<int>(knots.size()), knots.data(), bs3_curve_knottol());
}

/// A curve whose flags and range a test may change.
class TestCurve : public KvCurve {
 public:
  TestCurve() = default;
  /// Installs c (deleted here) without regularisation.
  explicit TestCurve(bs3_curve c) {
    SetFromBs3Curve(c, false);
    bs3_curve_delete(c);
  }
  void SetFlags(int closed, int periodic) {
    closed_ = closed;
    periodic_ = periodic;
  }
  /// Answers [lo, hi] as its range from now on.
  void NarrowRange(double lo, double hi) {
    narrow_ = true;
    lo_ = lo;
    hi_ = hi;
  }
  using KvCurve::ParameterRange;
  KvI::errCode ParameterRange(double& start, double& end) const override {
    if (!narrow_) return KvCurve::ParameterRange(start, end);
    start = lo_;
    end = hi_;
    return KvI::kSuccess;
  }

 private:
  bool narrow_ = false;
  double lo_ = 0.0, hi_ = 0.0;
};

/// L: the straight cubic from (0, 0, 0) to (2, 0, 0) on [0, 1].
inline bs3_curve LineSpline() {
  bs3_curve c = nullptr;
  MakeCubicLineCurve({0, 0, 0}, {2, 0, 0}, c);
  return c;
}

/// B: the cubic Bezier on [0, 2] over (0,0,0), (0.1,0,0), (0.2,0,0), (3,0,0).
inline bs3_curve BezierSpline() {
  return Spline(3, {{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}, {3, 0, 0}}, {0, 0, 0, 0, 2, 2, 2, 2});
}

/// The virtual-table index of a virtual member function as the Itanium C++
/// ABI (GCC, Clang) encodes it: a pointer to a virtual member holds one plus
/// the member's byte offset in the table. -1 for a non-virtual member.
template <class Member>
std::ptrdiff_t VirtualSlot(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof words);
  if ((words[0] & 1) == 0) return -1;
  return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

}  // namespace kvtest
