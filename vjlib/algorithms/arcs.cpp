// Exact circular arcs as rational quadratic curves: one segment well below a
// half circle, longer arcs from quarter-circle pieces joined end to end with
// knot spans in proportion to their angles.

#include <cmath>
#include <numbers>

#include "algorithms/transform.h"
#include "entities/arc.h"
#include "entities/nurbscurve.h"

namespace vjlib {

namespace {

constexpr double pi = std::numbers::pi;

// C + (S - C) turned about n by phi.
Point Turned(const Point& S, const Point& C, const Vector& n, double phi) {
  return C + RotateVector(Vector(S - C), n, phi);
}

}  // namespace

// The thresholds keep the last piece between 0.4 pi and 0.9 pi, or up to 0.5 pi for a full circle,
// so it is neither tiny nor close to a half circle. An angle of 1.2 pi becomes a quarter and a
// piece of 0.7 pi. The last piece ends in the given end point itself, not in a rotated one.
QelNurbsCurve::QelNurbsCurve(const Point& start, const Point& centre, const Point& end, const Vector& axis,
                             double angle) {
  ResetState();
  const Point S = start.ToCartesian(), C = centre.ToCartesian(), E = end.ToCartesian();
  if (angle < 0.9 * pi) {
    QelNurbsCurve one(S, C, E, angle);
    TakeData(one);
    return;
  }
  const Point Q1 = Turned(S, C, axis, pi / 2);
  QelNurbsCurve A(S, C, Q1, pi / 2);
  if (angle < 1.4 * pi) {
    QelNurbsCurve B(Q1, C, E, angle - pi / 2);
    // The ratio is the new piece's angle over the angle joined so far, for 1.2 pi 0.7 / 0.5 = 1.4.
    QelNurbsCurve joined = A.Join(B, (angle - pi / 2) / (pi / 2), 0.0);
    TakeData(joined);
    return;
  }
  const Point Q2 = Turned(S, C, axis, pi);
  QelNurbsCurve B(Q1, C, Q2, pi / 2);
  A.Append(B, 1.0, 0.0);
  if (angle < 1.9 * pi) {
    QelNurbsCurve D(Q2, C, E, angle - pi);
    QelNurbsCurve joined = A.Join(D, (angle - pi) / pi, 0.0);
    TakeData(joined);
    return;
  }
  const Point Q3 = Turned(S, C, axis, 1.5 * pi);
  QelNurbsCurve D(Q2, C, Q3, pi / 2);
  A.Append(D, 0.5, 0.0);
  QelNurbsCurve F(Q3, C, E, angle - 1.5 * pi);
  // This equals (angle - 1.5 pi) / (1.5 pi), so the closing quarter of a full circle gets 1/3 of
  // the span before it.
  QelNurbsCurve joined = A.Join(F, angle / (1.5 * pi) - 1.0, 0.0);
  TakeData(joined);
}

// Pole i of the three-equal-pieces arc: (w X, w).
static void SetWeightedPole(Line& poles, int i, const Point& X, double w) {
  for (int c = 0; c < 3; ++c) poles.Row(i)[c] = w * X[c];
  poles.Row(i)[3] = w;
}

QelNurbsCurve::QelNurbsCurve(const QelArc& arc, int equalThirds) {
  ResetState();
  const Point S = arc.start.ToCartesian(), C = arc.centre.ToCartesian(), E = arc.end.ToCartesian();
  const double a = arc.sweepAngle;
  if (!equalThirds) {
    QelNurbsCurve byAngle(S, C, E, arc.normal, a);
    TakeData(byAngle);
    rad = arc.radius;
    return;
  }
  const Point F = Turned(S, C, arc.normal, a / 3), U = Turned(S, C, arc.normal, 2 * a / 3);
  // The sweep has to stay below 2.7 pi so that G is a single segment of three poles, as the
  // copying below expects.
  QelNurbsCurve G(S, C, F, arc.normal, a / 3);
  QelNurbsCurve thirds(4, 3, 7);
  const double values[10] = {0, 0, 0, 1 / 3.0, 1 / 3.0, 2 / 3.0, 2 / 3.0, 1, 1, 1};
  for (int i = 0; i < 10; ++i) (*thirds.knots)[i] = values[i];
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) thirds.poles->Row(i)[c] = G.poles->Row(i)[c];
  const Point M = (*G.poles)[1].ToCartesian();
  const double w = G.poles->Row(1)[3];
  // Neighbouring middle poles lie on the common tangent at equal distances from the joint, so each
  // one is the mirror image of the previous one in F or U.
  const Point X1 = F * 2.0 - M, X2 = U * 2.0 - X1;
  SetWeightedPole(*thirds.poles, 3, X1, w);
  SetWeightedPole(*thirds.poles, 4, U, 1.0);
  SetWeightedPole(*thirds.poles, 5, X2, w);
  SetWeightedPole(*thirds.poles, 6, E, 1.0);
  TakeData(thirds);
  rad = arc.radius;
}

}  // namespace vjlib
