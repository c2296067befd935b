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

double pzge_arc_end_angle(double start, double end) {
  using pzge_detail::kTurn;
  double sweep = end - start;
  if (sweep <= 0.0 || sweep > kTurn) {
    sweep = std::fmod(sweep, kTurn);
    if (sweep <= 0.0) sweep += kTurn;
  }
  if (sweep <= 1e-15) sweep = kTurn;
  return start + sweep;
}

bool pzge_is_full_turn(double sweep) { return std::fabs(sweep - pzge_detail::kTurn) <= 1e-12; }
