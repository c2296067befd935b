// Host geometry library: surfaces.
//
// Every surface has a parameter envelope (getEnvelope) and answers whether it
// closes up in u or v. Analytic surfaces are set in a frame: a unit axis and
// a unit reference axis perpendicular to it (angle 0); u is the angle about
// the axis, v the height along it (cylinder, cone) or the second angle
// (sphere: latitude, torus: tube angle). A plane spans origin + s uAxis +
// t vAxis for s, t in [0, 1].
//
// Names the library calls: PzGeSurface, getEnvelope, isClosedInU,
// PzGePlanarEnt, get, PzGePlane, intersectWith, PzGeSphere, radius, center,
// northAxis, refAxis, getAnglesInU, PzGeTorus, majorRadius, minorRadius,
// axisOfSymmetry, PzGeCylinder, origin, getHeight, getAngles, PzGeCone,
// baseRadius, baseCenter, PzGeNurbSurface, getDefinition, isRationalInU,
// isRationalInV, PzGeOffsetSurface, offsetDist, getConstructionSurface.
// Names of this layer: isClosedInV, normal, getAnglesInV, halfAngle, the
// constructors' shapes.
#pragma once

#include "pzge/array.h"
#include "pzge/entity.h"
#include "pzge/knots.h"
#include "pzge/linear.h"

/// Root of the surfaces.
class PzGeSurface : public PzGeEntity3d {
 public:
  PZGE_KIND(PzGeEntity3d, PzGe::kSurface)
  /// Out: the parameter ranges in u and v.
  virtual void getEnvelope(PzGeInterval& u, PzGeInterval& v) const = 0;
  /// true when the surface closes up along u (its u = low and u = high edges
  /// coincide under tol).
  virtual bool isClosedInU(const PzGeTol& tol = PzGeContext::gTol) const = 0;
  /// The same along v.
  virtual bool isClosedInV(const PzGeTol& tol = PzGeContext::gTol) const = 0;
};

/// A planar patch (code 9): origin + s uAxis + t vAxis, s, t in [0, 1].
class PzGePlanarEnt : public PzGeSurface {
 public:
  PZGE_ENTITY(PzGePlanarEnt, PzGeSurface, PzGe::kPlanarEnt)
  /// The patch over the xy unit square.
  PzGePlanarEnt() : PzGePlanarEnt(PzGePoint3d::kOrigin, PzGeVector3d::kXAxis, PzGeVector3d::kYAxis) {}
  /// The patch spanned by the two axes from origin.
  PzGePlanarEnt(const PzGePoint3d& origin, const PzGeVector3d& uAxis, const PzGeVector3d& vAxis)
      : origin_(origin), u_(uAxis), v_(vAxis) {}
  /// Out: the origin and the two axes.
  void get(PzGePoint3d& origin, PzGeVector3d& uAxis, PzGeVector3d& vAxis) const {
    origin = origin_;
    uAxis = u_;
    vAxis = v_;
  }
  /// The unit normal uAxis x vAxis (zero for a degenerate patch).
  PzGeVector3d normal() const { return u_.crossProduct(v_).normal(); }
  void getEnvelope(PzGeInterval& u, PzGeInterval& v) const override;
  bool isClosedInU(const PzGeTol& = PzGeContext::gTol) const override { return false; }
  bool isClosedInV(const PzGeTol& = PzGeContext::gTol) const override { return false; }

 private:
  PzGePoint3d origin_;
  PzGeVector3d u_, v_;
};

/// A plane through a point with a normal (code 9, as every planar entity);
/// its axes are the unit perpendicular of the normal and normal x that.
class PzGePlane : public PzGePlanarEnt {
 public:
  PZGE_ENTITY(PzGePlane, PzGePlanarEnt, PzGe::kPlanarEnt)
  /// The xy plane.
  PzGePlane() = default;
  /// The plane through origin normal to normal.
  PzGePlane(const PzGePoint3d& origin, const PzGeVector3d& normal);
  /// The line where the planes meet. Result: true and `line` set; false,
  /// `line` untouched, for parallel planes (or a zero normal) and for planes
  /// with a coordinate that is not finite.
  bool intersectWith(const PzGePlane& other, PzGeLine3d& line, const PzGeTol& tol = PzGeContext::gTol) const;
};

/// Angles and frame shared by the surfaces of revolution.
class PzGeRevolved : public PzGeSurface {
 public:
  /// The unit axis.
  PzGeVector3d axisOfSymmetry() const { return axis_; }
  /// The unit reference axis (angle 0), perpendicular to the axis.
  PzGeVector3d refAxis() const { return ref_; }
  /// Out: the angle range about the axis.
  void getAngles(double& start, double& end) const {
    start = start_;
    end = end_;
  }

 protected:
  PzGeRevolved(const PzGeVector3d& axis, const PzGeVector3d& ref, double start, double end);

  PzGeVector3d axis_, ref_;
  double start_, end_;
};

/// A sphere (code 29); v is the latitude in [-pi/2, pi/2].
class PzGeSphere : public PzGeRevolved {
 public:
  PZGE_ENTITY(PzGeSphere, PzGeRevolved, PzGe::kSphere)
  /// The unit sphere about the origin.
  PzGeSphere();
  /// The sphere (or its part between the two longitudes).
  PzGeSphere(double radius, const PzGePoint3d& center, const PzGeVector3d& northAxis, const PzGeVector3d& refAxis,
             double startAngleU, double endAngleU);
  double radius() const { return radius_; }
  PzGePoint3d center() const { return center_; }
  /// The unit north axis.
  PzGeVector3d northAxis() const { return axis_; }
  /// Out: the longitude range.
  void getAnglesInU(double& start, double& end) const { getAngles(start, end); }
  void getEnvelope(PzGeInterval& u, PzGeInterval& v) const override;
  bool isClosedInU(const PzGeTol& tol = PzGeContext::gTol) const override;
  bool isClosedInV(const PzGeTol& = PzGeContext::gTol) const override { return false; }

 private:
  double radius_;
  PzGePoint3d center_;
};

/// A torus (code 31); v is the tube angle, a full turn.
class PzGeTorus : public PzGeRevolved {
 public:
  PZGE_ENTITY(PzGeTorus, PzGeRevolved, PzGe::kTorus)
  /// Major radius 2, minor 1, about the z axis.
  PzGeTorus();
  PzGeTorus(double majorRadius, double minorRadius, const PzGePoint3d& center, const PzGeVector3d& axis,
            const PzGeVector3d& refAxis, double startAngleU, double endAngleU);
  double majorRadius() const { return major_; }
  double minorRadius() const { return minor_; }
  PzGePoint3d center() const { return center_; }
  /// Out: the angle range about the axis.
  void getAnglesInU(double& start, double& end) const { getAngles(start, end); }
  void getEnvelope(PzGeInterval& u, PzGeInterval& v) const override;
  bool isClosedInU(const PzGeTol& tol = PzGeContext::gTol) const override;
  bool isClosedInV(const PzGeTol& = PzGeContext::gTol) const override { return true; }

 private:
  double major_, minor_;
  PzGePoint3d center_;
};

/// A cylinder (code 30); v is the height along the axis from the origin.
class PzGeCylinder : public PzGeRevolved {
 public:
  PZGE_ENTITY(PzGeCylinder, PzGeRevolved, PzGe::kCylinder)
  /// Radius 1 about the z axis, height 0 to 1.
  PzGeCylinder();
  PzGeCylinder(double radius, const PzGePoint3d& origin, const PzGeVector3d& axis, const PzGeVector3d& refAxis,
               const PzGeInterval& height, double startAngle, double endAngle);
  double radius() const { return radius_; }
  PzGePoint3d origin() const { return origin_; }
  /// Out: the height range.
  void getHeight(PzGeInterval& height) const { height.set(height_.lowerBound(), height_.upperBound()); }
  void getEnvelope(PzGeInterval& u, PzGeInterval& v) const override;
  bool isClosedInU(const PzGeTol& tol = PzGeContext::gTol) const override;
  bool isClosedInV(const PzGeTol& = PzGeContext::gTol) const override { return false; }

 private:
  double radius_;
  PzGePoint3d origin_;
  PzGeInterval height_;
};

/// A cone (code 32); v is the height along the axis from the base centre,
/// where the radius is baseRadius; the radius changes by tan(halfAngle) per
/// unit of height.
class PzGeCone : public PzGeRevolved {
 public:
  PZGE_ENTITY(PzGeCone, PzGeRevolved, PzGe::kCone)
  /// Base radius 1 about the z axis, half angle pi/4, height 0 to 1.
  PzGeCone();
  PzGeCone(double baseRadius, double halfAngle, const PzGePoint3d& baseCenter, const PzGeVector3d& axis,
           const PzGeVector3d& refAxis, const PzGeInterval& height, double startAngle, double endAngle);
  double baseRadius() const { return radius_; }
  double halfAngle() const { return halfAngle_; }
  PzGePoint3d baseCenter() const { return center_; }
  /// Out: the height range.
  void getHeight(PzGeInterval& height) const { height.set(height_.lowerBound(), height_.upperBound()); }
  void getEnvelope(PzGeInterval& u, PzGeInterval& v) const override;
  bool isClosedInU(const PzGeTol& tol = PzGeContext::gTol) const override;
  bool isClosedInV(const PzGeTol& = PzGeContext::gTol) const override { return false; }

 private:
  double radius_, halfAngle_;
  PzGePoint3d center_;
  PzGeInterval height_;
};

/// Property flags of a NURBS surface direction (as the host stores them).
namespace PzGe {
inline constexpr int kNurbOpen = 1;
inline constexpr int kNurbClosed = 2;
inline constexpr int kNurbRational = 8;
}  // namespace PzGe

/// A NURBS surface (code 49): numU x numV control points, point (i, j) at
/// i x numV + j, weights alike (empty: polynomial). It keeps the property
/// flags it is given; it is rational in a direction whose flags hold 8. The
/// envelope is [knot degree, knot count] of each knot vector.
class PzGeNurbSurface : public PzGeSurface {
 public:
  PZGE_ENTITY(PzGeNurbSurface, PzGeSurface, PzGe::kNurbSurface)
  PzGeNurbSurface(int degreeU, int degreeV, int propsU, int propsV, int numU, int numV,
                  const PzArray<PzGePoint3d>& points, const PzArray<double>& weights, const PzGeKnotVector& uKnots,
                  const PzGeKnotVector& vKnots, const PzGeTol& tol = PzGeContext::gTol);
  /// Out: every part of the definition; the knot vectors keep their own
  /// tolerance.
  void getDefinition(int& degreeU, int& degreeV, int& propsU, int& propsV, int& numU, int& numV,
                     PzArray<PzGePoint3d>& points, PzArray<double>& weights, PzGeKnotVector& uKnots,
                     PzGeKnotVector& vKnots) const;
  bool isRationalInU() const { return (propsU_ & PzGe::kNurbRational) != 0; }
  bool isRationalInV() const { return (propsV_ & PzGe::kNurbRational) != 0; }
  void getEnvelope(PzGeInterval& u, PzGeInterval& v) const override;
  /// The closed flag (2) of the direction's properties.
  bool isClosedInU(const PzGeTol& = PzGeContext::gTol) const override { return (propsU_ & PzGe::kNurbClosed) != 0; }
  bool isClosedInV(const PzGeTol& = PzGeContext::gTol) const override { return (propsV_ & PzGe::kNurbClosed) != 0; }

 private:
  int degreeU_, degreeV_, propsU_, propsV_, numU_, numV_;
  PzArray<PzGePoint3d> points_;
  PzArray<double> weights_;
  PzGeKnotVector uKnots_, vKnots_;
  PzGeTol tol_;
};

/// A surface offset along its normal (code 51). It owns its base surface.
class PzGeOffsetSurface : public PzGeSurface {
 public:
  PZGE_ENTITY(PzGeOffsetSurface, PzGeSurface, PzGe::kOffsetSurface)
  /// The base offset by distance; makeCopy: the base is copied, otherwise
  /// adopted (the caller must not delete it). A null base is asserted.
  PzGeOffsetSurface(PzGeSurface* base, double distance, bool makeCopy = true);
  PzGeOffsetSurface(const PzGeOffsetSurface& other);
  PzGeOffsetSurface& operator=(const PzGeOffsetSurface& other);
  ~PzGeOffsetSurface() override;
  double offsetDist() const { return distance_; }
  /// Out: a new copy of the base, owned by the caller. Result: true.
  bool getConstructionSurface(PzGeSurface*& base) const;
  /// The base's envelope.
  void getEnvelope(PzGeInterval& u, PzGeInterval& v) const override { base_->getEnvelope(u, v); }
  bool isClosedInU(const PzGeTol& tol = PzGeContext::gTol) const override { return base_->isClosedInU(tol); }
  bool isClosedInV(const PzGeTol& tol = PzGeContext::gTol) const override { return base_->isClosedInV(tol); }

 private:
  PzGeSurface* base_;
  double distance_;
};
