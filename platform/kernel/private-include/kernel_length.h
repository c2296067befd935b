// Private: the one arc-length routine of the kernel. Every length and
// length-parameter query of a curve comes here, so that all of them agree
// to the same stated accuracy.
#pragma once

#include <cstddef>
#include <gp_XYZ.hxx>
#include <vector>

namespace kernel_geom {

/// Relative accuracy of every arc length the kernel answers.
inline constexpr double kLengthAccuracy = 1e-10;

/// The arc length of one curve over its range, integrated piece by piece
/// between the breaks where its speed may jump (a B-spline's knots). A
/// piece whose speed overflows raises KERNEL_NO_SOLUTION.
class ArcLength {
 public:
  /// What the length reads of a curve: speeds(context, t, n, out) writes
  /// |C'(t[i])| to out[i] for the n parameters (a quadrature rule's nodes
  /// at once, so that their evaluations overlap) and point(context, t, p)
  /// writes C(t).
  struct Curve {
    void (*speeds)(void const* context, double const* t, int n, double* out);
    void (*point)(void const* context, double t, gp_XYZ& p);
    void const* context;
  };
  /// The length of curve; breaks, in increasing order, are its distinct
  /// knots (none for a smooth curve) and any further cuts that start the
  /// integration in smaller pieces; [first, last] is its range.
  ArcLength(Curve const& curve, double const* breaks, int nbreaks, double first, double last);

  /// Signed arc length from the range start to t: inside by integration,
  /// outside at the end speeds.
  double from_start(double t) const;
  /// The parameter whose signed arc length from the range start is s;
  /// beyond the ends the curve goes on at its end speed. Raises
  /// KERNEL_NO_SOLUTION when s lies beyond an end where the speed is 0.
  double param_at(double s) const;
  /// The whole length of the range.
  double total() const;

 private:
  double speed_at(double t) const;
  double piece(double a, double b) const;
  void measure_pieces() const;
  double solve_in_piece(std::size_t k, double remaining) const;
  Curve curve_;
  std::vector<double> cuts_;                // the range's ends with the breaks inside it
  mutable std::vector<double> cumulative_;  // length from the start to each cut, once asked
};

}  // namespace kernel_geom
