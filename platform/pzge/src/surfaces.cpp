/*
 * Sets up planes, surfaces of revolution, spline surfaces and offset surfaces, and reports
 * parameter ranges and closure. The surfaces of revolution hand axis, reference and angles to one
 * shared base, which turns them into a perpendicular unit frame and an end angle beyond the start;
 * envelopes and closure tests then read those stored angles. Planes can also be intersected in a
 * line. An offset surface owns the surface it is built on, and its copying, assignment and
 * destruction follow from that.
 */
#include "pzge/surfaces.h"

#include <cassert>
#include <cmath>
#include <utility>

#include "frame.h"
#include "pzge/arc_base.h"

using pzge_detail::closes_up;
using pzge_detail::kTurn;

namespace {
bool finite(const PzGeVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void PzGePlanarEnt::getEnvelope(PzGeInterval& u, PzGeInterval& v) const {
  u.set(0.0, 1.0);
  v.set(0.0, 1.0);
}

// The second axis is the unit normal crossed with the first, so that first, second and normal form
// a right-handed frame.
PzGePlane::PzGePlane(const PzGePoint3d& origin, const PzGeVector3d& normal)
    : PzGePlanarEnt(origin, normal.perpVector(), normal.normal().crossProduct(normal.perpVector())) {}

// Parallel planes give false even when they coincide. The line is written only on success.
bool PzGePlane::intersectWith(const PzGePlane& other, PzGeLine3d& line, const PzGeTol& tol) const {
  const PzGeVector3d n1 = normal(), n2 = other.normal();
  if (n1.isZeroLength(tol) || n2.isZeroLength(tol) || n1.is_parallel_to(n2, tol)) return false;
  // The line runs along n1 x n2 through the point of both planes nearest to
  // the origin: p = (d1 (n2 x d) + d2 (d x n1)) / |d|^2 with di = ni . pi.
  PzGePoint3d o1, o2;
  // Only the origins matter here; a and b take the plane axes that get also hands out, and the
  // second call overwrites them.
  PzGeVector3d a, b;
  get(o1, a, b);
  other.get(o2, a, b);
  const PzGeVector3d d = n1.crossProduct(n2);
  const double d1 = n1.dotProduct(o1.asVector()), d2 = n2.dotProduct(o2.asVector());
  // For the planes z = 2 and x = 3, with normals along z and x, d is (0, 1, 0), d1 is 2 and d2 is
  // 3, which gives p = (3, 0, 2).
  const PzGeVector3d p = (n2.crossProduct(d) * d1 + d.crossProduct(n1) * d2) / d.lengthSqrd();
  // A plane with a coordinate that is not finite meets nothing: NaN passes
  // the parallel and zero-length tests above.
  if (!finite(p) || !finite(d)) return false;
  line.set(PzGePoint3d(p.x, p.y, p.z), d.normal());
  return true;
}

// ref_ is computed from the finished axis_, so axis_ has to be declared ahead of it in the class.
// The end angle is brought to at most one turn past the start: 3 pi/2 to pi/2 is stored as ending
// at 5 pi/2, and equal angles become a full turn.
PzGeRevolved::PzGeRevolved(const PzGeVector3d& axis, const PzGeVector3d& ref, double start, double end)
    : axis_(pzge_detail::unit_or(axis, PzGeVector3d::kZAxis)),
      ref_(pzge_detail::unit_reference(ref, axis_)),
      start_(start),
      end_(pzge_arc_end_angle(start, end)) {}

PzGeSphere::PzGeSphere() : PzGeSphere(1.0, PzGePoint3d::kOrigin, PzGeVector3d::kZAxis, PzGeVector3d::kXAxis, 0.0, kTurn) {}

PzGeSphere::PzGeSphere(double radius, const PzGePoint3d& center, const PzGeVector3d& northAxis,
                       const PzGeVector3d& refAxis, double startAngleU, double endAngleU)
    : PzGeRevolved(northAxis, refAxis, startAngleU, endAngleU), radius_(radius), center_(center) {}

void PzGeSphere::getEnvelope(PzGeInterval& u, PzGeInterval& v) const {
  u.set(start_, end_);
  // v covers -pi/2 to pi/2 whatever the start and end angles are; those limit u alone.
  v.set(-kTurn / 4, kTurn / 4);
}

bool PzGeSphere::isClosedInU(const PzGeTol& tol) const { return closes_up(end_ - start_, radius_, tol); }

PzGeTorus::PzGeTorus() : PzGeTorus(2.0, 1.0, PzGePoint3d::kOrigin, PzGeVector3d::kZAxis, PzGeVector3d::kXAxis, 0.0, kTurn) {}

PzGeTorus::PzGeTorus(double majorRadius, double minorRadius, const PzGePoint3d& center, const PzGeVector3d& axis,
                     const PzGeVector3d& refAxis, double startAngleU, double endAngleU)
    : PzGeRevolved(axis, refAxis, startAngleU, endAngleU), major_(majorRadius), minor_(minorRadius), center_(center) {}

void PzGeTorus::getEnvelope(PzGeInterval& u, PzGeInterval& v) const {
  u.set(start_, end_);
  // v is a full turn centred on zero, whereas u keeps the stored start and end angles.
  v.set(-kTurn / 2, kTurn / 2);
}

bool PzGeTorus::isClosedInU(const PzGeTol& tol) const {
  // Tests the outermost circle, where the gap is widest for a positive major radius; fabs keeps a
  // negative minor radius from shrinking it.
  return closes_up(end_ - start_, major_ + std::fabs(minor_), tol);
}

PzGeCylinder::PzGeCylinder()
    : PzGeCylinder(1.0, PzGePoint3d::kOrigin, PzGeVector3d::kZAxis, PzGeVector3d::kXAxis, PzGeInterval(0.0, 1.0), 0.0,
                   kTurn) {}

PzGeCylinder::PzGeCylinder(double radius, const PzGePoint3d& origin, const PzGeVector3d& axis,
                           const PzGeVector3d& refAxis, const PzGeInterval& height, double startAngle, double endAngle)
    : PzGeRevolved(axis, refAxis, startAngle, endAngle), radius_(radius), origin_(origin), height_(height) {}

void PzGeCylinder::getEnvelope(PzGeInterval& u, PzGeInterval& v) const {
  u.set(start_, end_);
  // Here v is the height range as given, not an angle.
  v.set(height_.lowerBound(), height_.upperBound());
}

bool PzGeCylinder::isClosedInU(const PzGeTol& tol) const { return closes_up(end_ - start_, radius_, tol); }

PzGeCone::PzGeCone()
    : PzGeCone(1.0, kTurn / 8, PzGePoint3d::kOrigin, PzGeVector3d::kZAxis, PzGeVector3d::kXAxis,
               PzGeInterval(0.0, 1.0), 0.0, kTurn) {}

PzGeCone::PzGeCone(double baseRadius, double halfAngle, const PzGePoint3d& baseCenter, const PzGeVector3d& axis,
                   const PzGeVector3d& refAxis, const PzGeInterval& height, double startAngle, double endAngle)
    : PzGeRevolved(axis, refAxis, startAngle, endAngle),
      radius_(baseRadius),
      halfAngle_(halfAngle),
      center_(baseCenter),
      height_(height) {}

void PzGeCone::getEnvelope(PzGeInterval& u, PzGeInterval& v) const {
  u.set(start_, end_);
  v.set(height_.lowerBound(), height_.upperBound());
}

bool PzGeCone::isClosedInU(const PzGeTol& tol) const {
  // The widest circle of the height range decides.
  const double slope = std::tan(halfAngle_);
  // The radius changes linearly with height, so its largest magnitude lies at one end: base radius
  // 1, half angle pi/4 and heights 0 to 1 give 1 and 2, so 2 decides. Beyond the apex the radius
  // turns negative, hence fabs.
  const double widest = std::fmax(std::fabs(radius_ + slope * height_.lowerBound()),
                                  std::fabs(radius_ + slope * height_.upperBound()));
  return closes_up(end_ - start_, widest, tol);
}

PzGeNurbSurface::PzGeNurbSurface(int degreeU, int degreeV, int propsU, int propsV, int numU, int numV,
                                 const PzArray<PzGePoint3d>& points, const PzArray<double>& weights,
                                 const PzGeKnotVector& uKnots, const PzGeKnotVector& vKnots, const PzGeTol& tol)
    : degreeU_(degreeU),
      degreeV_(degreeV),
      propsU_(propsU),
      propsV_(propsV),
      numU_(numU),
      numV_(numV),
      points_(points),
      weights_(weights),
      uKnots_(uKnots),
      vKnots_(vKnots),
      tol_(tol) {
  assert(points.logical_length() == numU * numV);
  // Weights are all or nothing: an empty array, or one for each control point.
  assert(weights.logical_length() == 0 || weights.logical_length() == numU * numV);
}

void PzGeNurbSurface::getDefinition(int& degreeU, int& degreeV, int& propsU, int& propsV, int& numU, int& numV,
                                    PzArray<PzGePoint3d>& points, PzArray<double>& weights, PzGeKnotVector& uKnots,
                                    PzGeKnotVector& vKnots) const {
  degreeU = degreeU_;
  degreeV = degreeV_;
  propsU = propsU_;
  propsV = propsV_;
  numU = numU_;
  numV = numV_;
  points = points_;
  weights = weights_;
  // Copies the knot values through set, so the caller's knot vectors keep their own tolerances.
  uKnots.set(uKnots_.length(), uKnots_.as_array());
  vKnots.set(vKnots_.length(), vKnots_.as_array());
}

namespace {
// A spline is defined from knot number degree to knot number count. With degree 2, 4 control
// points and knots 0 to 6 that is 2 to 4, not 0 to 6. Counts that do not fit fall back to the
// outer knots, which avoids reading past the array.
void knot_range(const PzGeKnotVector& knots, int degree, int count, PzGeInterval& range) {
  if (knots.length() > count && degree >= 0 && degree < count)
    range.set(knots[degree], knots[count]);
  else
    range.set(knots.start_param(), knots.end_param());
}
}  // namespace

void PzGeNurbSurface::getEnvelope(PzGeInterval& u, PzGeInterval& v) const {
  knot_range(uKnots_, degreeU_, numU_, u);
  knot_range(vKnots_, degreeV_, numV_, v);
}

namespace {
// Without makeCopy the pointer itself is taken over: the offset surface will delete it, so the
// caller must not, and it must come from new. With makeCopy the caller keeps its own surface. A
// null base is not allowed.
PzGeSurface* own(PzGeSurface* base, bool makeCopy) {
  assert(base);
  return makeCopy ? static_cast<PzGeSurface*>(base->copy()) : base;
}
}  // namespace

PzGeOffsetSurface::PzGeOffsetSurface(PzGeSurface* base, double distance, bool makeCopy)
    : base_(own(base, makeCopy)), distance_(distance) {}

// Copies the base as well; two offset surfaces sharing one base would both delete it.
PzGeOffsetSurface::PzGeOffsetSurface(const PzGeOffsetSurface& other)
    : PzGeSurface(other), base_(static_cast<PzGeSurface*>(other.base_->copy())), distance_(other.distance_) {}

PzGeOffsetSurface& PzGeOffsetSurface::operator=(const PzGeOffsetSurface& other) {
  if (this != &other) {
    // The copy is made before anything changes, so an exception from it leaves this surface as it
    // was. After the swap the local object holds the old base and deletes it on leaving the block.
    PzGeOffsetSurface copy(other);
    std::swap(base_, copy.base_);
    distance_ = other.distance_;
  }
  return *this;
}

PzGeOffsetSurface::~PzGeOffsetSurface() { delete base_; }

bool PzGeOffsetSurface::getConstructionSurface(PzGeSurface*& base) const {
  // The caller receives a separate copy and has to delete it; the base held here stays untouched.
  base = static_cast<PzGeSurface*>(base_->copy());
  return true;
}
