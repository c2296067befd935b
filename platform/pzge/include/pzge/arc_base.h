// Host geometry library: what circular and elliptical arcs share, in 2-D and
// 3-D: a centre and a rising angle range that is the parameter range.
//
// Names of this layer: PzGeArcOf, pzge_arc_end_angle, pzge_is_full_turn.
#pragma once

/// The end angle that brings end - start into (0, 2 pi]: a sweep outside it
/// is brought in by whole turns, and a sweep of whole turns (start = end
/// included) is a full turn. "Whole" allows the rounding of the angles:
/// 1e-12 times the larger of 1, |start| and |end|.
double pzge_arc_end_angle(double start, double end);
/// true when end - start is a full turn (within the same rounding).
bool pzge_is_full_turn(double start, double end);

template <class Curve, class Point>
class PzGeArcOf : public Curve {
 public:
  /// The centre.
  Point center() const { return center_; }
  /// The start angle (radians), the lowest parameter.
  double startAng() const { return start_; }
  /// The end angle (radians), above the start angle by the sweep.
  double endAng() const { return end_; }
  /// endAng - startAng, in (0, 2 pi].
  double sweep() const { return end_ - start_; }
  /// true for a full turn.
  bool is_full() const { return pzge_is_full_turn(start_, end_); }
  /// The points at the start and the end angle.
  Point startPoint() const { return this->eval_point(start_); }
  Point endPoint() const { return this->eval_point(end_); }
  double param_low() const override { return start_; }
  double param_high() const override { return end_; }

 protected:
  PzGeArcOf(const Point& center, double startAngle, double endAngle)
      : center_(center), start_(startAngle), end_(pzge_arc_end_angle(startAngle, endAngle)) {}

  Point center_;
  double start_, end_;
};
