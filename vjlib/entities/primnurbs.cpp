// Surfaces of revolution and the exact rational NURBS forms of the primitive
// surfaces: a profile in the meridian plane of the reference direction is
// turned about the axis, every profile pole along its own exact arc.
#include <cmath>
#include <numbers>
#include <utility>

#include "algorithms/transform.h"
#include "entities/arc.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "entities/primitives.h"

namespace vjlib {

static constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The arc swept by p about the axis through centre, from a0 through sweep.
// A pole on the axis gives the same pole count with every pole at its foot,
// so each row of the net has the first arc's size.
static QelNurbsCurve SweptArc(const Point& centre, const Vector& unitAxis, const Point& p, double a0, double sweep) {
  const Vector q(p - centre);
  const Point foot = centre + unitAxis * q.Dot(unitAxis);
  const Vector radial(p - foot);
  if (radial.Length() > 1e-12) {
    const Point S = centre + RotateVector(q, unitAxis, a0), E = centre + RotateVector(q, unitAxis, a0 + sweep);
    return QelNurbsCurve(S, foot, E, unitAxis, sweep);
  }
  // Any unit radius perpendicular to the axis gives the weights and knots.
  Vector side = CrossProduct(unitAxis, Vector(1.0, 0.0, 0.0));
  if (side.Length() < 1e-6) side = CrossProduct(unitAxis, Vector(0.0, 1.0, 0.0));
  side.Normalize();
  const Point S = foot + side, E = foot + RotateVector(side, unitAxis, sweep);
  QelNurbsCurve arc(S, foot, E, unitAxis, sweep);
  for (int i = 0; i < arc.num; ++i) {
    double* pole = arc.poles->Row(i);
    for (int k = 0; k < 3; ++k) pole[k] = foot[k] * pole[3];
  }
  return arc;
}

QelNurbsSurface::QelNurbsSurface(const Point& centre, const Vector& axis, const QelNurbsCurve& profile, double a0,
                                 double a1) {
  if (a0 > a1) std::swap(a0, a1);
  double sweep = a1 - a0;
  if (sweep > kTwoPi + 1e-5) sweep -= kTwoPi;
  Vector unitAxis(axis[0], axis[1], axis[2]);
  unitAxis.Normalize();
  const Point C = centre.ToCartesian();
  const bool rational = profile.dim == 4;
  QelNurbsCurveArray arcs(profile.num, 10);
  for (int i = 0; i < profile.num; ++i)
    arcs.Set(i, new QelNurbsCurve(SweptArc(C, unitAxis, (*profile.poles)[i].ToCartesian(), a0, sweep)));
  const QelNurbsCurve& first = *arcs.At(0);
  Allocate(4, profile.ord, first.ord, profile.num, first.num);
  for (int i = 0; i < num_u; ++i) {
    const double w = rational ? profile.poles->Row(i)[3] : 1.0;
    const Line& arc = *arcs.At(i)->poles;
    for (int j = 0; j < num_v; ++j)
      for (int k = 0; k < 4; ++k) poles->At(i, j)[k] = arc.Row(j)[k] * w;
  }
  *knots_u = *profile.knots;
  *knots_v = *first.knots;
}

// Builds the surface of revolution into out, which takes its data over.
static QelNurbsSurface& Revolve(QelNurbsSurface& out, const Point& centre, const Vector& axis,
                                const QelNurbsCurve& profile, double a0, double a1) {
  QelNurbsSurface revolved(centre, axis, profile, a0, a1);
  return out.TakeData(revolved, 0);
}

QelNurbsSurface& VjCylindricalSurface::ToNurbsSurface(QelNurbsSurface& out) const {
  const Point base = GetCentre() + GetFirstAxis() * radius;
  const QelNurbsCurve profile(base, base + GetSecondAxis() * height);
  return Revolve(out, GetCentre(), GetSecondAxis(), profile, startAngle, endAngle);
}

QelNurbsSurface& VjConicalSurface::ToNurbsSurface(QelNurbsSurface& out) const {
  const Point C = GetCentre();
  const QelNurbsCurve profile(C + GetFirstAxis() * baseRadius,
                              C + GetSecondAxis() * height + GetFirstAxis() * topRadius);
  return Revolve(out, C, GetSecondAxis(), profile, startAngle, endAngle);
}

QelNurbsSurface& VjSphericalSurface::ToNurbsSurface(QelNurbsSurface& out) const {
  const Point C = GetCentre();
  const Vector pole = GetSecondAxis();
  Vector normal = CrossProduct(GetFirstAxis(), pole);
  normal.Normalize();
  // The half circle from the south to the north pole through C + radius firstAxis.
  const QelArc half(C - pole * radius, C, C + pole * radius, normal);
  const QelNurbsCurve profile(half, 0);
  return Revolve(out, C, pole, profile, startAngle, endAngle);
}

QelNurbsSurface& VjToroidalSurface::ToNurbsSurface(QelNurbsSurface& out) const {
  const Vector ref = GetSecondAxis();
  const Point G = GetCentre() + ref * majorRadius;
  Vector normal = CrossProduct(ref, GetFirstAxis());
  normal.Normalize();
  const QelNurbsCurve profile(G - ref * minorRadius, G, normal);
  return Revolve(out, GetCentre(), GetFirstAxis(), profile, startAngle, endAngle);
}

}  // namespace vjlib
