// Records of trimmed faces: coedges, loops and their owning arrays. A face
// owns its surface, primitive surface and loops; a loop owns its coedges; a
// coedge owns its parameter-space curve.
#pragma once

#include "algorithms/box.h"
#include "core/line.h"
#include "core/point.h"
#include "core/vjarray.h"

namespace vjlib {

class QelEntity;
class QelNurbsCurve;
class QelNurbsCurveArray;
class Vector;
class VjLoopArray;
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
  /// A coedge owning a new straight curve from a to b (parameter points (u, v, 0)).
  VjCoEdge(const Point& a, const Point& b);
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
  /// Inserts a new copy of c (without partner) right after position index
  /// (-1: at the front).
  void InsertCopyAfter(int index, const VjCoEdge& c);
};

/// A trimming loop: its coedges in order and the surface it lies on.
class VjLoop {
 public:
  VjCoEdgeArray* coedges;              ///< the owned coedges; present after every constructor
  QelNurbsSurface* surface = nullptr;  ///< the loop's surface, shared by copies, not owned

  /// An empty loop on surface (null allowed).
  explicit VjLoop(QelNurbsSurface* surface = nullptr);
  /// A deep copy of other's coedges (without partners), sharing its surface.
  VjLoop(const VjLoop& other);
  /// One coedge per curve, in order, each holding a copy of its curve.
  VjLoop(const QelNurbsCurveArray& curves, QelNurbsSurface* surface);
  /// One coedge holding a copy of curve.
  VjLoop(const QelNurbsCurve& curve, QelNurbsSurface* surface);
  /// One coedge adopting curve.
  VjLoop(QelNurbsCurve* curve, QelNurbsSurface* surface);
  /// Replaces the coedges by copies of other's (without partners) and shares
  /// other's surface; self-assignment changes nothing. Result: this loop.
  VjLoop& operator=(const VjLoop& other);
  /// Deletes the coedges.
  virtual ~VjLoop();

  /// The first coedge's start point; (0, 0) for an empty loop.
  Point StartPoint() const;
  /// The last coedge's end point; (0, 0) for an empty loop.
  Point EndPoint() const;
  /// The surface point at StartPoint; the 3-D origin without a surface.
  Point StartPoint3d() const;
  /// The surface point at EndPoint; the 3-D origin without a surface.
  Point EndPoint3d() const;
  /// Point p (and first derivative into d1 when given) at loop parameter t,
  /// clamped to [0, n]: coedge floor(t) at t - floor(t), t = n the end of the
  /// last coedge. The loop must not be empty.
  void PointAt(double t, Point& p, Vector* d1) const;
  /// Reverses every coedge's curve, then the coedge order. Result: this loop.
  VjLoop& Reverse();
  /// Moves the coedges of every loop of loops, in order, to the end of this
  /// loop; the given loops are left empty, partners unchanged. Result: 0.
  int TakeCoEdgesOf(VjLoopArray& loops);
  /// 1 when c is one of this loop's coedges (pointer identity); else 0.
  int ContainsCoEdge(const VjCoEdge* c) const;
  /// The bounding box of the coedge curves' control polygons; zero corners
  /// for an empty loop.
  Box ParameterBox() const;
  /// The coedges' control polygons (Cartesian) concatenated in loop order.
  Line ControlPolygon() const;
  /// 1 when start and end lie more than tol apart: in (u, v) when measure is
  /// null, in 3-D through the surface otherwise (measure is only tested); else 0.
  int IsOpen(const void* measure, double tol) const;
  /// The area of the joined control polygon, positive when it turns
  /// counter-clockwise about normal.
  double SignedArea(const Vector* normal) const;
  /// Reverses the loop when its (u, v) turning disagrees with clockwise
  /// (nonzero: clockwise wanted); a zero area never reverses. Result: 0.
  int SetOrientation(int clockwise);
};

/// Owning array of loops.
class VjLoopArray : public VjArrayOf<VjLoop> {
 public:
  using VjArrayOf<VjLoop>::VjArrayOf;
  /// Stores a new copy of loop (without partners) after the last element.
  void AppendCopy(const VjLoop& loop);
  /// 1 when some loop holds c (pointer identity); else 0.
  int ContainsCoEdge(const VjCoEdge* c) const;
};

/// A trimmed face: a NURBS surface, its trimming loops and, when the face was
/// made from one, the analytic surface it stands for. The face owns all three.
class VjFace {
 public:
  VjPrimitiveSurface* primitive_surface = nullptr;  ///< owned analytic surface, or null
  QelNurbsSurface* surface = nullptr;               ///< owned surface; null only in an empty face
  VjLoopArray* loops = nullptr;                     ///< owned loops; null in an empty face

  /// A face without surface, loops or primitive surface.
  VjFace() = default;
  /// A deep copy; partner links between the copy's coedges are rebuilt and a
  /// partner outside the face is dropped.
  VjFace(const VjFace& other);
  /// Adopts surface and loops without copying; no primitive surface.
  VjFace(QelNurbsSurface* surface, VjLoopArray* loops);
  /// Replaces everything by deep copies of other's, as the copy does;
  /// self-assignment changes nothing. Result: this face.
  VjFace& operator=(const VjFace& other);
  /// Deletes the loops, the surface and the primitive surface.
  virtual ~VjFace();

  /// Deletes the current surface and adopts s.
  void SetSurface(QelNurbsSurface* s);
  /// A copy of the surface (the face must have one).
  QelNurbsSurface GetSurface() const;
  /// Stores a clone of p (null clears it); nothing when p is the current one.
  void SetPrimitiveSurface(const VjPrimitiveSurface* p);
  /// Deletes the current loops and adopts loops.
  void SetLoops(VjLoopArray* loops);
  /// u and v get the smallest and largest coordinates over the loops'
  /// parameter boxes; [0, 1] x [0, 1] without loops.
  void GetParameterRange(double u[2], double v[2]) const;

 private:
  void CopyContentsOf(const VjFace& other);
  void DeleteContents();
};

/// Owning array of faces.
class VjFaceArray : public VjArrayOf<VjFace> {
 public:
  using VjArrayOf<VjFace>::VjArrayOf;
};

}  // namespace vjlib
