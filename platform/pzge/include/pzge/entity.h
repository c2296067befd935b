// Host geometry library: the entity roots and type codes.
//
// Every entity answers its type code (type()), whether it is a kind of a
// given code (isKindOf) and makes a copy of itself (copy, caller owns it).
//
// Names the library calls: PzGeEntity3d, PzGeEntity2d, type, isKindOf and
// the codes 9, 10, 11, 15, 16, 17, 22, 23, 29, 30, 31, 32, 36, 38, 40, 42,
// 44, 49, 51 (PzGe::EntityId).
// Names of this layer: copy, the codes from 100 on.
#pragma once

namespace PzGe {
/// Type codes of the entities.
enum EntityId : int {
  kPlanarEnt = 9,
  kCircArc2d = 10,
  kCircArc3d = 11,
  kCurve3d = 15,
  kEllipArc2d = 16,
  kEllipArc3d = 17,
  kLineSeg2d = 22,
  kLineSeg3d = 23,
  kSphere = 29,
  kCylinder = 30,
  kTorus = 31,
  kCone = 32,
  kNurbCurve2d = 36,
  kSplineEnt2d = 38,
  kPolyline3d = 40,
  kNurbCurve3d = 42,
  kSplineEnt3d = 44,
  kNurbSurface = 49,
  kOffsetSurface = 51,
  // Codes of this layer.
  kEntity3d = 100,
  kEntity2d = 101,
  kCurve2d = 102,
  kLinearEnt3d = 103,
  kLine3d = 104,
  kRay3d = 105,
  kLinearEnt2d = 106,
  kLine2d = 107,
  kSurface = 108,
};
}  // namespace PzGe

/// Root of the 3-D entities.
class PzGeEntity3d {
 public:
  PzGeEntity3d();
  PzGeEntity3d(const PzGeEntity3d&);
  PzGeEntity3d& operator=(const PzGeEntity3d&) = default;
  virtual ~PzGeEntity3d();

  /// The type code of the entity's own class.
  virtual int type() const = 0;
  /// true when the entity is of the class with that code or derives from it.
  virtual bool isKindOf(int code) const { return code == PzGe::kEntity3d; }
  /// A new copy of the entity; the caller owns it.
  virtual PzGeEntity3d* copy() const = 0;
};

/// Root of the 2-D entities.
class PzGeEntity2d {
 public:
  PzGeEntity2d();
  PzGeEntity2d(const PzGeEntity2d&);
  PzGeEntity2d& operator=(const PzGeEntity2d&) = default;
  virtual ~PzGeEntity2d();

  /// The type code of the entity's own class.
  virtual int type() const = 0;
  /// true when the entity is of the class with that code or derives from it.
  virtual bool isKindOf(int code) const { return code == PzGe::kEntity2d; }
  /// A new copy of the entity; the caller owns it.
  virtual PzGeEntity2d* copy() const = 0;
};

/// Declares isKindOf for a class with code `Code` below `Base`.
#define PZGE_KIND(Base, Code) \
  bool isKindOf(int code) const override { return code == (Code) || Base::isKindOf(code); }

/// Declares type, isKindOf and copy for a concrete class.
#define PZGE_ENTITY(Class, Base, Code)                     \
  int type() const override { return (Code); }             \
  PZGE_KIND(Base, Code)                                    \
  Class* copy() const override { return new Class(*this); }
