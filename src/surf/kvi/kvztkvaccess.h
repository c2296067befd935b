// The one seam through which the tessellation bridge reads the Kv classes
// that later work brings: trimmed sheet surfaces with their faces, loops
// and edges, offset surfaces and default texture surfaces. Until those
// classes exist nothing is a sheet, offsets are 0 and no default texture
// surface is made (a channel without a texture surface then takes the
// surface's own parameters as its texture). A replacement accessor, once
// installed, answers for every later conversion.
#pragma once

#include "host/tab.h"
#include "kvcontrolvertex.h"

class KvSurface;

/// The NURBS data of a face's surface or an edge's parameter-space curve.
struct KvZtNurbsData {
  int degree_u = 0, degree_v = 0;  ///< a curve uses degree_u only
  int rational = 0;
  int count_u = 0, count_v = 0;  ///< control points (a curve: count_u)
  Tab<KvControlVertex> points;   ///< u index outer (point (i, j) at i * count_v + j)
  Tab<double> knots_u, knots_v;  ///< a curve: knots_u
};

/// Loop kinds of a face.
enum KvZtLoopKind { kOuterLoop = 0, kHoleLoop = 1, kFailedLoop = 2 };

/// What the bridge asks of sheets, offsets and texture surfaces.
class KvZtAccess {
 public:
  virtual ~KvZtAccess() = default;
  /// 1 when `surface` is a trimmed sheet of faces.
  virtual int IsSheet(KvSurface&) { return 0; }
  /// Faces of a sheet.
  virtual int NumberOfFaces(KvSurface&) { return 0; }
  /// Out: the NURBS data of face `face` of a sheet.
  virtual void FaceData(KvSurface&, int, KvZtNurbsData&) {}
  /// Loops of a face.
  virtual int NumberOfLoops(KvSurface&, int) { return 0; }
  /// The kind of a loop (KvZtLoopKind).
  virtual int LoopKind(KvSurface&, int, int) { return kFailedLoop; }
  /// Edges of a loop.
  virtual int NumberOfEdges(KvSurface&, int, int) { return 0; }
  /// Out: the parameter-space curve of an edge (x = u, y = v).
  virtual void EdgeData(KvSurface&, int, int, int, KvZtNurbsData&) {}
  /// The offset of an offset surface; 0 for any other surface.
  virtual double Offset(KvSurface&) { return 0.0; }
  /// A new default texture surface of `surface` for channel number
  /// `channel`, owned by the caller; null when none is made.
  virtual KvSurface* DefaultTextureSurface(KvSurface&, int) { return nullptr; }
};

/// The accessor answering until another is installed.
inline KvZtAccess& DefaultKvZtAccess() {
  static KvZtAccess defaults;
  return defaults;
}

/// The accessor in use.
inline KvZtAccess*& KvZtAccessSlot() {
  static KvZtAccess* current = &DefaultKvZtAccess();
  return current;
}

/// The accessor the bridge reads.
inline KvZtAccess& KvZtAccessor() { return *KvZtAccessSlot(); }

/// Installs `access` (null: the default). Result: the previous accessor.
inline KvZtAccess* SetKvZtAccessor(KvZtAccess* access) {
  KvZtAccess* previous = KvZtAccessSlot();
  KvZtAccessSlot() = access ? access : &DefaultKvZtAccess();
  return previous;
}
