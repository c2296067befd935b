/*
 * Fits spline curves to evaluator objects and checks how many passes the fit takes, how it refines
 * and when it gives up. One evaluator wraps a function; the other lifts its points in chosen spans
 * so that the fit's tests fail there. Since a fit asks for two tangents, half of an evaluator's
 * tangentCalls is the number of fits made. Results are held in Fit, which deletes the curve at the
 * end of the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kvproceedural.h"
#include "kvutils.h"

namespace {

// An evaluator of a function on a range, with an exact tangent, counting its
// tangent evaluations (two per fit).
class FunctionCurve : public KvProceeduralCurve {
 public:
  using Point = std::function<PzGePoint3d(double)>;
  // A negative length means none was given, and ArcLength then falls back to the base class.
  // Another value is reported as it stands, even if it differs from the true length.
  FunctionCurve(double lo, double hi, Point f, double length = -1.0) : lo_(lo), hi_(hi), f_(std::move(f)), length_(length) {}
  KvI::errCode ParameterRange(double& s, double& e) const override {
    s = lo_;
    e = hi_;
    return KvI::kSuccess;
  }
  KvI::errCode Evaluate(double t, PzGePoint3d& p, PzGeVector3d& d) const override {
    ++tangentCalls;
    const double h = 1e-6;
    p = f_(t);
    // The tangent is a central difference, so f_ is also called 1e-6 outside the range when t is
    // at an end and must be defined there.
    d = (f_(t + h) - f_(t - h)) / (2 * h);
    return KvI::kSuccess;
  }
  KvI::errCode Evaluate(double t, PzGePoint3d& p) const override {
    p = f_(t);
    return KvI::kSuccess;
  }
  KvI::errCode ArcLength(double& length) const override {
    if (length_ < 0) return KvProceeduralCurve::ArcLength(length);
    length = length_;
    return KvI::kSuccess;
  }
  mutable int tangentCalls = 0;

 private:
  double lo_, hi_;
  Point f_;
  double length_;
};

// Owns the fitted curve. Do not copy a Fit, since both copies would delete the same curve.
struct Fit {
  bs3_curve curve = nullptr;
  ~Fit() { bs3_curve_delete(curve); }
};

TEST(ProceeduralFit, LineFitsInOnePassWithThreePoints) {
  FunctionCurve line(0.0, 2.0, [](double t) { return PzGePoint3d(t, 2 * t, -t); });
  Fit fit;
  EXPECT_EQ(InterpolateProceeduralCurve(&line, 1e-4, fit.curve), 0);
  ASSERT_NE(fit.curve, nullptr);
  EXPECT_EQ(line.tangentCalls, 2);
  // Three interpolated points plus two for the end tangents make five control points.
  EXPECT_EQ(bs3_curve_num_ctlpts(fit.curve), 5);
  EXPECT_FALSE(bs3_curve_closed(fit.curve));
}

TEST(ProceeduralFit, ClosureMarks) {
  FunctionCurve circle(0.0, 2 * M_PI, [](double t) { return PzGePoint3d(std::cos(t), std::sin(t), 0); });
  Fit round;
  InterpolateProceeduralCurve(&circle, 1e-4, round.curve);
  ASSERT_NE(round.curve, nullptr);
  EXPECT_TRUE(bs3_curve_closed(round.curve));
  EXPECT_TRUE(bs3_curve_periodic(round.curve));
  position p;
  bs3_curve_eval(1.0, round.curve, p);
  EXPECT_NEAR(p.x(), std::cos(1.0), 1e-4);

  // Both ends lie at the origin, but the tangent is (1, -0.5, 0) at t = 0 and (-1, -0.5, 0) at t =
  // 1. The fit is therefore closed with a corner, and not periodic.
  FunctionCurve drop(0.0, 1.0, [](double t) { return PzGePoint3d(t * (1 - t), t * (1 - t) * (t - 0.5), 0); });
  Fit corner;
  InterpolateProceeduralCurve(&drop, 1e-5, corner.curve);
  ASSERT_NE(corner.curve, nullptr);
  EXPECT_TRUE(bs3_curve_closed(corner.curve));
  EXPECT_FALSE(bs3_curve_periodic(corner.curve));
}

// A straight line on [0, 1] whose points asked for after a fit's
// interpolation points (which end at t = 1) are lifted by 1 in z when
// `misses` says so for the span of the fit holding them: the spans whose
// tests fail are chosen by the test.
class ScriptedLine : public KvProceeduralCurve {
 public:
  using Misses = std::function<bool(double a, double b)>;
  explicit ScriptedLine(Misses misses) : misses_(std::move(misses)) {}
  KvI::errCode ParameterRange(double& s, double& e) const override {
    s = 0.0;
    e = 1.0;
    return KvI::kSuccess;
  }
  KvI::errCode Evaluate(double t, PzGePoint3d& p, PzGeVector3d& d) const override {
    // The first tangent request after a round of tests starts a new fit and clears the old
    // parameters. The second finds interpolating_ already set and keeps what has been collected.
    if (!interpolating_) params_.clear();
    interpolating_ = true;
    ++tangentCalls;
    d = PzGeVector3d(1, 0, 0);
    p = PzGePoint3d(t, 0, 0);
    return KvI::kSuccess;
  }
  KvI::errCode Evaluate(double t, PzGePoint3d& p) const override {
    p = PzGePoint3d(t, 0, 0);
    if (interpolating_) {
      // Immediate repeats are skipped. Reaching t = 1 after at least one other parameter ends the
      // collecting, and later points count as tests of the fit.
      if (params_.empty() || params_.back() != t) params_.push_back(t);
      if (t == 1.0 && params_.size() > 1) interpolating_ = false;
      return KvI::kSuccess;
    }
    // Finds the span around t: with parameters 0, 0.5 and 1, t = 0.6 gives a = 0.5 and b = 1. This
    // needs ascending parameters and a t below the last one.
    const auto after = std::upper_bound(params_.begin(), params_.end(), t);
    if (misses_(*(after - 1), *after)) p.z = 1.0;
    return KvI::kSuccess;
  }
  mutable int tangentCalls = 0;

 private:
  Misses misses_;
  mutable bool interpolating_ = false;
  mutable std::vector<double> params_;
};

TEST(ProceeduralFit, EverySpanFailingStopsBeforeTheEleventhFit) {
  // With every span failing, each fit halves them all, so fit n has 2^n + 1 points and the tenth
  // has 1025.
  ScriptedLine everywhere([](double, double) { return true; });
  Fit fit;
  InterpolateProceeduralCurve(&everywhere, 1e-3, fit.curve);
  ASSERT_NE(fit.curve, nullptr);
  EXPECT_EQ(everywhere.tangentCalls, 20) << "ten fits: 3, 5, 9 ... 1025 points";
  EXPECT_EQ(bs3_curve_num_ctlpts(fit.curve), 1025 + 2);
}

TEST(ProceeduralFit, OneFailingSpanStopsAfterFiftyFitsWithMidpointsOnly) {
  // Only the span around 0.3 fails: first (0, 0.5), then (0.25, 0.5), then (0.25, 0.375). No
  // midpoint ever equals 0.3, so one span goes on failing until the limit on fits stops it.
  ScriptedLine nearJump([](double a, double b) { return a < 0.3 && 0.3 < b; });
  Fit fit;
  InterpolateProceeduralCurve(&nearJump, 1e-3, fit.curve);
  ASSERT_NE(fit.curve, nullptr);
  EXPECT_EQ(nearJump.tangentCalls, 100) << "fifty fits";
  KvBs3Data data(fit.curve);
  EXPECT_EQ(data.numPoints, 3 + 49 + 2) << "one parameter more per fit";
  for (int i = 0; i < data.numKnots; ++i) {
    // Halving [0, 1] only ever gives dyadic parameters.
    const double scaled = std::ldexp(data.knots[i], 60);
    // The first midpoint is 1/2 and 49 more halvings reach at most 2^-50, so scaling by 2^60 turns
    // each knot into a whole number exactly.
    EXPECT_EQ(scaled, std::floor(scaled)) << data.knots[i];
  }
}

TEST(ProceeduralFit, EmptyRangeMakesNoCurve) {
  FunctionCurve point(1.0, 1.0, [](double t) { return PzGePoint3d(t, 0, 0); });
  Fit fit;
  // The non-null start value tells a pointer set to null from one left alone. It is no real curve,
  // so it must be overwritten before Fit's destructor runs.
  fit.curve = reinterpret_cast<bs3_curve>(&point);  // overwritten with null
  InterpolateProceeduralCurve(&point, 1e-4, fit.curve);
  EXPECT_EQ(fit.curve, nullptr);
}

TEST(ProceeduralFit, NoEvaluatorMakesNoCurve) {
  Fit fit;
  FunctionCurve point(1.0, 1.0, [](double t) { return PzGePoint3d(t, 0, 0); });
  fit.curve = reinterpret_cast<bs3_curve>(&point);  // overwritten with null
  // The return value is 0 here as well, so a caller has to look at the curve pointer to learn that
  // nothing was made.
  EXPECT_EQ(InterpolateProceeduralCurve(nullptr, 1e-4, fit.curve), 0);
  EXPECT_EQ(fit.curve, nullptr);
  fit.curve = reinterpret_cast<bs3_curve>(&point);
  InterpolateProceeduralCurveByLength(nullptr, fit.curve);
  EXPECT_EQ(fit.curve, nullptr);
}

TEST(ProceeduralFit, ToleranceFromLength) {
  const double saved = resfit;
  // resfit is global; it is set for known results and put back before the fit below.
  resfit = 1e-5;
  // The values match a thousandth of the length, held between resfit and 0.1: 50 gives 0.05, 500
  // would give 0.5 and is cut to 0.1, and 0.001 would give 1e-6 and is raised to 1e-5.
  EXPECT_DOUBLE_EQ(ProceeduralFitTolerance(50.0), 0.05);
  EXPECT_DOUBLE_EQ(ProceeduralFitTolerance(500.0), 0.1);
  EXPECT_DOUBLE_EQ(ProceeduralFitTolerance(0.001), 1e-5);
  resfit = saved;
  // The half circle is about 3.14 long but reports 500, so the tolerance becomes 0.1 instead of
  // about 0.003.
  FunctionCurve arc(0.0, M_PI, [](double t) { return PzGePoint3d(std::cos(t), std::sin(t), 0); }, 500.0);
  Fit fit;
  InterpolateProceeduralCurveByLength(&arc, fit.curve);
  ASSERT_NE(fit.curve, nullptr);
  EXPECT_EQ(arc.tangentCalls, 2) << "a tolerance of 0.1 is met by the first fit";
}

}  // namespace
