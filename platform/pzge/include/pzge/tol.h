// Host geometry library: tolerances.
//
// Names the library calls: PzGeTol, PzGeContext::gTol, equalPoint,
// equalVector, setEqualPoint, setEqualVector.
//
// Rules of this layer (applied by every comparison of the library):
// - two points are equal when their distance is at most equalPoint();
// - two vectors are equal when |a - b| is at most equalVector();
// - a vector has zero length when its length is at most equalVector();
// - unit a, b are perpendicular when |a . b| <= equalVector() and parallel
//   when |a x b| <= equalVector(); a zero vector is neither.
#pragma once

/// A pair of tolerances: equal point and equal vector.
class PzGeTol {
 public:
  /// The defaults: equal point 1e-10, equal vector 1e-12.
  PzGeTol() = default;
  /// Equal point `point`, equal vector `vector`.
  PzGeTol(double point, double vector) : point_(point), vector_(vector) {}

  /// Largest distance at which two points count as equal.
  double equalPoint() const { return point_; }
  /// Largest difference (and length) at which vectors count as equal (zero).
  double equalVector() const { return vector_; }
  /// Sets the equal-point value alone.
  void setEqualPoint(double value) { point_ = value; }
  /// Sets the equal-vector value alone.
  void setEqualVector(double value) { vector_ = value; }

 private:
  double point_ = 1e-10;
  double vector_ = 1e-12;
};

/// The library's global state.
struct PzGeContext {
  /// The global default tolerance; starts at PzGeTol's defaults. Read-only
  /// while other threads use the library.
  static PzGeTol gTol;
};
