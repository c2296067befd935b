// The tangent-continuous cubic through a polyline: double interior knots at
// the chord parameters and the two poles beside each point set back along its
// unit tangent by a third of the adjacent chords; no system is solved.

#include "core/tolerance.h"
#include "entities/nurbscurve.h"

namespace vjlib {

// v scaled to unit length when longer than 1e-6.
static Vector Unit(Vector v) {
  if (v.Length() > 1e-6) v.Normalize();
  return v;
}

// The unit tangents of the points: given, or from the chords.
static Line UnitTangents(const Line& P, const Line* tangents) {
  const int m = P.rows;
  Line T(m, 3, 0.0);
  auto set = [&](int i, const Vector& v) {
    for (int c = 0; c < 3; ++c) T.Row(i)[c] = v[c];
  };
  if (tangents) {
    for (int i = 0; i < m; ++i) set(i, Unit(Vector(Point(tangents->Row(i), 3))));
    return T;
  }
  if (P[0].DistanceTo(P[m - 1]) > 1e-5) {
    Vector s, e;
    P.EndTangents(s, e);
    set(0, Unit(s));
    set(m - 1, Unit(e));
  } else {
    const Vector mean = Unit((Unit(Vector(P[1] - P[0])) + Unit(Vector(P[m - 1] - P[m - 2]))) * 0.5);
    set(0, mean);
    set(m - 1, mean);
  }
  for (int i = 1; i + 1 < m; ++i) {
    const double a = P[i].DistanceTo(P[i - 1]), b = P[i + 1].DistanceTo(P[i]);
    const Vector in = Unit(Vector(P[i] - P[i - 1])), out = Unit(Vector(P[i + 1] - P[i]));
    set(i, Unit((in * a + out * b) / (a + b)));
  }
  return T;
}

QelNurbsCurve::QelNurbsCurve(const Line& points, const Line* tangents) {
  ResetState();
  Line P(points.rows, 3, 0.0);
  for (int i = 0; i < points.rows; ++i)
    for (int c = 0; c < 3; ++c) P.Row(i)[c] = points.Row(i)[c];
  if (!tangents) P.Simplify(DefaultVjTolerance.point_tol, 1, nullptr, nullptr);
  if (P.rows < 2) P = Line(points[0], points[points.rows - 1]);
  const int m = P.rows;
  const Line T = UnitTangents(P, tangents);
  Allocate(3, 4, 2 * m);
  const Vector u = P.ChordParameters(0);
  KnotVector& k = *knots;
  k[0] = k[1] = u[0];
  for (int i = 0; i < m; ++i) k[2 + 2 * i] = k[3 + 2 * i] = u[i];
  k[2 * m + 2] = k[2 * m + 3] = u[m - 1];
  auto pole = [&](int j, const Point& p, int i, double f) {
    for (int c = 0; c < 3; ++c) poles->Row(j)[c] = p[c] + f * T.Row(i)[c];
  };
  auto chord = [&](int i) { return P[i + 1].DistanceTo(P[i]); };
  pole(0, P[0], 0, 0.0);
  pole(1, P[0], 0, chord(0) / 3);
  for (int i = 1; i + 1 < m; ++i) {
    pole(2 * i, P[i], i, -chord(i - 1) / 3);
    pole(2 * i + 1, P[i], i, chord(i) / 3);
  }
  pole(2 * m - 2, P[m - 1], m - 1, -chord(m - 2) / 3);
  pole(2 * m - 1, P[m - 1], m - 1, 0.0);
}

}  // namespace vjlib
