// Construction, offset and transformation of the analytic primitive surfaces.
#include "entities/primitives.h"

#include <cmath>
#include <numbers>

#include "algorithms/transform.h"
#include "core/grid.h"
#include "core/tolerance.h"

namespace vjlib {

// Radii may not shrink below the library's numeric zero.
static double RejectionLimit() { return DefaultVjTolerance.zero_tol; }

// Copies exactly three values, so a fourth coordinate is dropped without dividing by it.
static void CopyThree(double* to, const double* from) {
  for (int k = 0; k < 3; ++k) to[k] = from[k];
}

// The directions are stored as given, not normalised. The subclasses multiply them by radii and
// heights, so callers must pass unit vectors.
VjPrimitiveSurface::VjPrimitiveSurface(const Point& c, const Vector& first, const Vector& second) {
  SetCentre(c);
  SetFirstAxis(first);
  SetSecondAxis(second);
}

Point VjPrimitiveSurface::GetCentre() const {
  Point c(3, 0.0);
  CopyThree(c.coords, centre);
  return c;
}
Vector VjPrimitiveSurface::GetFirstAxis() const { return Vector(firstAxis[0], firstAxis[1], firstAxis[2]); }
Vector VjPrimitiveSurface::GetSecondAxis() const { return Vector(secondAxis[0], secondAxis[1], secondAxis[2]); }
void VjPrimitiveSurface::SetCentre(const Point& c) { CopyThree(centre, c.coords); }
void VjPrimitiveSurface::SetFirstAxis(const Vector& v) { CopyThree(firstAxis, v.comps); }
void VjPrimitiveSurface::SetSecondAxis(const Vector& v) { CopyThree(secondAxis, v.comps); }

// radius += d unless that falls below the limit. Result: 0 applied, 1 refused.
static int OffsetRadiusAlongNormal(double& radius, double d) {
  // Tested before the write, so a refusal leaves the radius as it was: radius 2 with d = -1.5
  // becomes 0.5, with d = -2 it is refused.
  if (radius + d < RejectionLimit()) return 1;
  radius += d;
  return 0;
}

// The image of a construction point under the transform.
static Point Moved(const Point& p, const Matrix& m) { return p.Transformed(m); }
// Takes a copy because Normalize works in place.
static Vector Unit(Vector v) { return v.Normalize(); }

VjCylindricalSurface::VjCylindricalSurface(const Point& origin, const Vector& refAxis, const Vector& axis, double r,
                                           double h, double a0, double a1)
    : VjPrimitiveSurface(origin, refAxis, axis), radius(r), height(h), startAngle(a0), endAngle(a1) {}

int VjCylindricalSurface::OffsetRadius(double d) { return OffsetRadiusAlongNormal(radius, d); }

// Moves the centre, a point on the wall and the top centre, then measures the fields back from
// their images. All points are built before the first field is written, since they depend on the
// old radius, height and axes. A uniform scale by 2 turns radius 3 and height 5 into 6 and 10.
void VjCylindricalSurface::Transform(const Matrix& m) {
  const Point C = GetCentre();
  const Point c = Moved(C, m), r = Moved(C + GetFirstAxis() * radius, m), h = Moved(C + GetSecondAxis() * height, m);
  radius = r.DistanceTo(c);
  SetFirstAxis(Unit(Vector(r - c)));
  height = h.DistanceTo(c);
  SetSecondAxis(Unit(Vector(h - c)));
  SetCentre(c);
}

VjConicalSurface::VjConicalSurface(const Point& baseCentre, const Vector& refAxis, const Vector& axis, double rb,
                                   double h, double rt, double a0, double a1)
    : VjPrimitiveSurface(baseCentre, refAxis, axis),
      baseRadius(rb),
      topRadius(rt),
      startAngle(a0),
      endAngle(a1),
      height(h) {}

int VjConicalSurface::OffsetRadius(double d) {
  const double eps = RejectionLimit();
  double x = d, l = 0.0;
  // With equal radii the profile is parallel to the axis, so the cross product below would vanish;
  // the offset is then purely radial, with x = d and l = 0.
  if (std::fabs(baseRadius - topRadius) > eps) {
    // The profile line's outward normal in the meridian plane splits the
    // offset into a radial part (both radii) and an axial part (the base plane).
    const Point C = GetCentre();
    const Vector f = GetFirstAxis(), s = GetSecondAxis();
    const Vector g(C + s * height + f * topRadius - (C + f * baseRadius));
    const Vector a = Unit(CrossProduct(g, s));
    // The rotation axis a reverses when the top is the wider end, so the turn reverses too and n
    // points away from the cone's axis in both cases.
    const double quarter = topRadius > baseRadius ? -std::numbers::pi / 2 : std::numbers::pi / 2;
    const Vector n = RotateVector(g, a, quarter);
    // Base radius 5, top radius 2 and height 4 give a slant length of 5; d = 1 then yields x = 0.8
    // and l = 0.6.
    x = d * g.Dot(s) / g.Length();
    l = d * n.Dot(s) / n.Length();
  }
  // The top may shrink to an apex, but the base may not, because Transform recovers the reference
  // direction from the base rim.
  if (baseRadius + x < eps || topRadius + x < -eps) return 1;
  baseRadius += x;
  topRadius += x;
  SetCentre(GetCentre() + GetSecondAxis() * l);
  return 0;
}

// As for the cylinder, plus a top rim point, whose distance is taken from the moved top centre h
// and not from the base centre.
void VjConicalSurface::Transform(const Matrix& m) {
  const Point C = GetCentre();
  const Point H0 = C + GetSecondAxis() * height;
  const Point c = Moved(C, m), r = Moved(C + GetFirstAxis() * baseRadius, m), h = Moved(H0, m);
  const Point t = Moved(H0 + GetFirstAxis() * topRadius, m);
  baseRadius = r.DistanceTo(c);
  SetFirstAxis(Unit(Vector(r - c)));
  height = h.DistanceTo(c);
  SetSecondAxis(Unit(Vector(h - c)));
  topRadius = t.DistanceTo(h);
  SetCentre(c);
}

VjSphericalSurface::VjSphericalSurface(const Point& c, const Vector& refAxis, const Vector& poleAxis, double r,
                                       double a0, double a1)
    : VjPrimitiveSurface(c, refAxis, poleAxis), radius(r), startAngle(a0), endAngle(a1) {}

int VjSphericalSurface::OffsetRadius(double d) { return OffsetRadiusAlongNormal(radius, d); }

// The radius is measured towards the pole; the reference point lies one unit out because only its
// direction is used.
void VjSphericalSurface::Transform(const Matrix& m) {
  const Point C = GetCentre();
  const Point c = Moved(C, m), n = Moved(C + GetSecondAxis() * radius, m), r = Moved(C + GetFirstAxis(), m);
  radius = n.DistanceTo(c);
  SetSecondAxis(Unit(Vector(n - c)));
  SetFirstAxis(Unit(Vector(r - c)));
  SetCentre(c);
}

// The base class receives the axis first and the reference direction second, the reverse of the
// other primitives.
VjToroidalSurface::VjToroidalSurface(const Point& c, const Vector& refAxis, const Vector& axis, double major,
                                     double minor, double a0, double a1)
    : VjPrimitiveSurface(c, axis, refAxis), majorRadius(major), minorRadius(minor), startAngle(a0), endAngle(a1) {}

// Only the tube changes, and it must stay thinner than the major radius: with radii 5 and 2, d = 2
// gives a tube of 4, while d = 3 is refused.
int VjToroidalSurface::OffsetRadius(double d) {
  const double eps = RejectionLimit(), tube = minorRadius + d;
  if (tube < eps || tube > majorRadius - eps) return 1;
  minorRadius = tube;
  return 0;
}

void VjToroidalSurface::Transform(const Matrix& m) {
  const Point C = GetCentre();
  // G0 is the tube's centre on the core circle. Its image gives the major radius from c and the
  // minor radius from the tube point nearest the axis.
  const Point G0 = C + GetSecondAxis() * majorRadius;
  const Point c = Moved(C, m), g = Moved(G0, m), i = Moved(G0 - GetSecondAxis() * minorRadius, m);
  const Point a = Moved(C + GetFirstAxis(), m);
  minorRadius = g.DistanceTo(i);
  majorRadius = g.DistanceTo(c);
  SetSecondAxis(Unit(Vector(g - c)));
  SetFirstAxis(Unit(Vector(a - c)));
  SetCentre(c);
}

}  // namespace vjlib
