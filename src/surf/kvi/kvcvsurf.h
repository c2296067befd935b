// KvCVSurface: the editable control-vertex NURBS surface, a kernel-backed
// surface built from an explicit control net, another surface, an
// evaluator, a planar grid or a test patch.
#pragma once

#include "kvacissurfac.h"

class KvProceeduralSurface;

/// A KvAcisSurface whose net is the user's to edit; it adds constructors
/// only. A constructor whose kernel step makes no surface leaves the object
/// without a body (isValid 0); the KvI creators report that as 1.
class KvCVSurface : public KvAcisSurface {
  KV_TYPE_MEMBERS(KvCVSurface, KvAcisSurface, KvI::kTypeCVSurface)

 public:
  /// No body, KvSurface defaults.
  KvCVSurface() = default;
  /// The KvAcisSurface copy: base part and a kernel copy of the body.
  KvCVSurface(const KvCVSurface& other) = default;
  /// The rational surface over numU rows of numV vertices (rows[i] points to
  /// row i), orders and full knot arrays as given, weights as given; a
  /// non-zero periodicU (periodicV) sets the closed and periodic flags of
  /// that direction and marks the kernel surface so. Bad data or null rows
  /// leave the surface invalid (the flags still set).
  KvCVSurface(int numU, int numV, KvControlVertex const** rows, int orderU, int orderV, int numKnotsU, int numKnotsV,
              double const* uKnots, double const* vKnots, int periodicU, int periodicV);
  /// The control-vertex form of a kernel-backed surface (kind 217): its net,
  /// knots and forms made rational, its flags and reverse-normal kept; a
  /// knot where the source is only position-continuous gives an
  /// approximation instead. Any other source (or null) leaves the surface
  /// invalid; a net the kernel refuses keeps the source's geometry as is.
  explicit KvCVSurface(KvSurface const* source);
  /// The approximation of an evaluator over its range within tolerance;
  /// invalid when none was made (or for a null evaluator).
  KvCVSurface(KvProceeduralSurface const* evaluator, double tolerance);
  /// The flat bicubic over a numU x numV lattice from corner0 (row 0,
  /// column 0) to corner1 in the plane z = 0, u along x and v along y, with
  /// uniform clamped knots on [0, 1]; invalid for counts below 4.
  KvCVSurface(int numU, int numV, PzGePoint2d const& corner0, PzGePoint2d const& corner1);
  /// The bicubic test wave over width (x, v in [0, width]) by length (y, u
  /// in [0, length]) with amplitude height.
  KvCVSurface(double width, double length, double height);
  /// The KvAcisSurface assignment; self-assignment does nothing.
  KvCVSurface& operator=(const KvCVSurface& other) = default;
  ~KvCVSurface() override = default;
  KV_COPY_MEMBER(KvCVSurface)

 private:
  // Builds the rational surface of a row-major net with its pole flags and
  // installs it; periodic directions are marked on the kernel surface.
  void InstallNet(int numU, int numV, position const* points, double const* weights, int degreeU, int degreeV,
                  int formU, int formV, int numKnotsU, double const* uKnots, int numKnotsV, double const* vKnots,
                  double knotTolerance, int periodicU, int periodicV);
};
