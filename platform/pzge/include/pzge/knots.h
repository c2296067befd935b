// Host geometry library: knot vectors and parameter intervals.
//
// Names the library calls: PzGeKnotVector, PzGeInterval, lowerBound,
// upperBound, getBounds.
// Names of this layer: the knot vector's length members (as PzArray's),
// tolerance, set, start_param, end_param, as_array; the interval's set,
// length, tolerance.
#pragma once

#include "pzge/array.h"

/// A non-decreasing sequence of knots with a knot tolerance.
class PzGeKnotVector {
 public:
  /// No knots; the knot tolerance.
  explicit PzGeKnotVector(double tolerance = 1e-9) : tolerance_(tolerance) {}
  /// A copy of count knots (none from null); the knot tolerance.
  PzGeKnotVector(int count, const double* knots, double tolerance = 1e-9);

  /// The knot tolerance.
  double tolerance() const { return tolerance_; }
  /// Sets the knot tolerance.
  void set_tolerance(double tolerance) { tolerance_ = tolerance; }
  /// Number of knots.
  int length() const { return knots_.logical_length(); }
  int logical_length() const { return knots_.logical_length(); }
  /// Sets the number of knots (new ones 0).
  PzGeKnotVector& set_logical_length(int n) {
    knots_.set_logical_length(n);
    return *this;
  }
  /// Allocated knots.
  int physical_length() const { return knots_.physical_length(); }
  /// Reallocates to n knots.
  PzGeKnotVector& set_physical_length(int n) {
    knots_.set_physical_length(n);
    return *this;
  }
  /// Replaces the knots by a copy of count knots; null knots or a count
  /// below 1 leave none.
  PzGeKnotVector& set(int count, const double* knots);
  /// Appends a knot. Result: its index.
  int append(double knot) { return knots_.append(knot); }
  /// Knot i.
  double operator[](int i) const { return knots_[i]; }
  double& operator[](int i) { return knots_[i]; }
  /// The first and last knot (0 without knots).
  double start_param() const { return length() ? knots_[0] : 0.0; }
  double end_param() const { return length() ? knots_[length() - 1] : 0.0; }
  /// The knots, contiguous; null without storage.
  const double* as_array() const { return knots_.data(); }

 private:
  PzArray<double> knots_;
  double tolerance_;
};

/// A bounded parameter interval [lower, upper] with a tolerance.
class PzGeInterval {
 public:
  /// The interval [0, 0]; the tolerance.
  explicit PzGeInterval(double tolerance = 1e-12) : tolerance_(tolerance) {}
  /// The interval [lower, upper] (the bounds are ordered); the tolerance.
  PzGeInterval(double lower, double upper, double tolerance = 1e-12) : tolerance_(tolerance) {
    set(lower, upper);
  }
  /// The lower bound.
  double lowerBound() const { return lower_; }
  /// The upper bound.
  double upperBound() const { return upper_; }
  /// Out: both bounds.
  void getBounds(double& lower, double& upper) const {
    lower = lower_;
    upper = upper_;
  }
  /// Sets the bounds, ordering them.
  PzGeInterval& set(double lower, double upper) {
    lower_ = lower < upper ? lower : upper;
    upper_ = lower < upper ? upper : lower;
    return *this;
  }
  /// upper - lower.
  double length() const { return upper_ - lower_; }
  /// The tolerance.
  double tolerance() const { return tolerance_; }

 private:
  double lower_ = 0.0, upper_ = 0.0;
  double tolerance_;
};
