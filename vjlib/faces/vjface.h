// Records of trimmed faces: coedges, loops and their owning arrays. A face
// owns its surface, primitive surface and loops; a loop owns its coedges; a
// coedge owns its parameter-space curve.
#pragma once

#include "core/point.h"
#include "core/vjarray.h"

namespace vjlib {

class QelEntity;
class QelNurbsSurface;
class VjPrimitiveSurface;
class VjFace;

/// A coedge of a trimming loop: an owned parameter-space curve and its partner.
class VjCoEdge {
 public:
  QelEntity* curve = nullptr;      ///< the owned curve (a QelNurbsCurve in practice), or null
  VjCoEdge* partner = nullptr;     ///< the partner coedge, not owned
  int partner_flag = 0;            ///< 1 on both coedges of a kernel-linked pair

  /// A coedge without curve or partner.
  VjCoEdge() = default;
  /// A coedge owning curve.
  explicit VjCoEdge(QelEntity* curve) : curve(curve) {}
  /// Clones other's curve and copies its partner flag; the partner is left null.
  VjCoEdge(const VjCoEdge& other);
  VjCoEdge& operator=(const VjCoEdge&) = delete;
  /// Deletes the curve.
  virtual ~VjCoEdge();

  /// The curve's start point (the origin when the coedge has no curve).
  Point StartPoint() const;
  /// The curve's end point (the origin when the coedge has no curve).
  Point EndPoint() const;
};

/// Owning array of coedges.
class VjCoEdgeArray : public VjArrayOf<VjCoEdge> {
 public:
  using VjArrayOf<VjCoEdge>::VjArrayOf;
};

/// A trimming loop: its coedges in order and the surface it lies on.
class VjLoop {
 public:
  VjCoEdgeArray* coedges;              ///< the owned coedges; present after every constructor
  QelNurbsSurface* surface = nullptr;  ///< the loop's surface, shared by copies, not owned

  /// An empty loop.
  VjLoop();
  /// A deep copy of other's coedges (without partners), sharing its surface.
  VjLoop(const VjLoop& other);
  VjLoop& operator=(const VjLoop&) = delete;
  /// Deletes the coedges.
  virtual ~VjLoop();
};

/// Owning array of loops.
class VjLoopArray : public VjArrayOf<VjLoop> {
 public:
  using VjArrayOf<VjLoop>::VjArrayOf;
};

/// Owning array of faces (the face record is completed with its operations).
class VjFaceArray : public VjArrayOf<VjFace> {
 public:
  using VjArrayOf<VjFace>::VjArrayOf;
};

}  // namespace vjlib
