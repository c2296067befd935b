#include "frame.h"

#include "pzge/arc_base.h"

#include <cmath>

namespace pzge_detail {

PzGeVector3d unit_or(const PzGeVector3d& v, const PzGeVector3d& fallback) {
  const double len = v.length();
  return len > 0.0 ? v / len : fallback;
}

PzGeVector3d unit_reference(const PzGeVector3d& ref, const PzGeVector3d& n) {
  const PzGeVector3d inPlane = ref - n * ref.dotProduct(n);
  const double len = inPlane.length();
  return len > 1e-300 ? inPlane / len : n.perpVector();
}

bool closes_up(double sweep, double radius, const PzGeTol& tol) {
  return sweep > kTurn / 2 && 2.0 * std::fabs(radius * std::sin(sweep / 2.0)) <= tol.equalPoint();
}

}  // namespace pzge_detail

namespace {
// The rounding that angles of this size carry: a sweep within it of a whole
// number of turns is that number of turns.
double turn_slack(double start, double end) {
  return 1e-12 * std::fmax(1.0, std::fmax(std::fabs(start), std::fabs(end)));
}
}  // namespace

double pzge_arc_end_angle(double start, double end) {
  using pzge_detail::kTurn;
  const double slack = turn_slack(start, end);
  double sweep = std::fmod(end - start, kTurn);  // (-2 pi, 2 pi)
  if (sweep <= 0.0) sweep += kTurn;
  if (sweep <= slack || kTurn - sweep <= slack) sweep = kTurn;
  return start + sweep;
}

bool pzge_is_full_turn(double start, double end) {
  return std::fabs(end - start - pzge_detail::kTurn) <= turn_slack(start, end);
}
