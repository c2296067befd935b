// KvI: the static interface of the modelling library, with the type codes
// and error codes shared by every Kv class.
#pragma once

#include "host/tab.h"

class KvObject;
class KvCurve;
class KvControlVertex;
class KvProceeduralCurve;
class KvCurveTrimPoint;
class KvCurveEndId;
class KvSurface;
class KvProceeduralSurface;
class PzGePoint2d;
class PzGePoint3d;
class PzGeVector3d;
template <class T>
class PzArray;
class Matrix3;
class Mesh;
class TessApprox;
class View;
class Mtl;

/// The kind of a tessellation request: what its data pointer points to.
enum SurfaceType : int {
  kPatchMeshRequest = 0,  ///< a host PatchMesh
  kSurfaceTableRequest = 1,  ///< a host Tab of SurfaceEntry
  kMeshRequest = 2,       ///< a host Mesh to displace
  kModelOpRequest = 3,    ///< a ZtModelOp
};

class KvI {
 public:
  /// Type code of every Kv class, returned by KvObject::Type().
  enum Types : int {
    kTypeObject = 0,
    kTypeControlVertex = 10,
    kTypeCurveTrimPoint = 11,
    kTypeSurfaceEdgeId = 12,
    kTypeDirectionFlag = 13,
    kTypeCurveEndId = 14,
    kTypeFace = 15,
    kTypeLoop = 16,
    kTypeEdge = 17,
    kTypeCurve = 100,
    kTypeCVCurve = 101,
    kTypeFitPntCurve = 102,
    kTypeCircle = 103,
    kTypeOffsetCurve = 104,
    kTypeFilletCurve = 105,
    kTypeChamferCurve = 106,
    kTypeBlendCurve = 107,
    kTypeTrimmedCurve = 108,
    kTypeSurfaceIsoParametricCurve = 109,
    kTypeEllipse = 110,
    kTypeCurveOnSurface = 111,
    kTypeCVCurveOnSurface = 112,
    kTypeOffsetCurveOnSurface = 113,
    kTypeFitPntCurveOnSurface = 114,
    kTypeSurface = 200,
    kTypeCVSurface = 201,
    kTypeFitPntSurface = 202,
    kTypeOffsetSurface = 203,
    kTypeBlendSurface = 204,
    kTypeExtrudeSurface = 205,
    kTypeLatheSurface = 206,
    kTypeCylinderSurface = 207,
    kTypeTorusSurface = 208,
    kTypeSphereSurface = 209,
    kTypeConeSurface = 210,
    kTypeULoftSurface = 211,
    kTypeRuledSurface = 212,
    kTypeCapSurface = 213,
    kTypeUVLoftSurface = 214,
    kTypeNBlendSurface = 215,
    kTypeSheetSurface = 216,
    kTypeAcisSurface = 217,
    kTypeTextureSurface = 219,
    kTypeTextureSurfaceMapper = 220,
    kTypeSimpleAcisSurface = 221,
  };

  /// Result of every operation that can fail: 0 success, 1 general failure,
  /// 2-36 a particular rejected input. 13, 17, 20 and 24 are never returned.
  enum errCode : int {
    kSuccess = 0,
    kFailure = 1,                     ///< no more specific code applies
    kTooFewControlPointsU = 2,        ///< too few control points in u
    kTooFewControlPointsV = 3,        ///< too few control points in v
    kTooFewFitPoints = 4,             ///< fewer than 2 fit points
    kTooFewControlPoints = 5,         ///< fewer than 2 control points
    kOrderBelowTwo = 6,               ///< an order below 2
    kWrongKnotCount = 7,              ///< knots != control points + order
    kTooFewFitPointsU = 8,            ///< fewer than 2 fit points in u
    kTooFewFitPointsV = 9,            ///< fewer than 2 fit points in v
    kFitPointCountMismatch = 10,      ///< fit points != u count x v count
    kNoHit = 11,                      ///< a hit test found no hit
    kCannotRemoveControlPoint = 12,   ///< too few would remain for the order
    kNotCoplanar = 14,                ///< the two curves are not coplanar
    kDegreeNotBelowCount = 15,        ///< degree not below the control-point count
    kDegreeBelowTwo = 16,             ///< requested degree below 2
    kBadTrimDirection = 18,           ///< trim direction neither 1 nor 2
    kTrimParameterOutOfRange = 19,    ///< trim parameter outside the curve
    kNoIntersection = 21,             ///< the two curves do not intersect
    kUVParameterOutOfRange = 22,      ///< parameter outside a curve on a surface
    kCoincidentCorners = 23,          ///< the corners of a planar grid coincide
    kTooFewCurves = 25,               ///< too few curves or objects
    kFirstTableCount = 26,            ///< first per-curve table count mismatch
    kBadEdgeId = 27,                  ///< names none of a surface's four edges
    kNotFitPntSurface = 28,           ///< the surface is not a fit-point surface
    kPeriodicInExtension = 29,        ///< periodic in the extension direction
    kClosedCurveExtension = 30,       ///< a closed curve cannot be extended
    kParameterOutOfRange = 31,        ///< parameter outside the object's range
    kSecondTableCount = 32,           ///< second per-curve table count mismatch
    kThirdTableCount = 33,            ///< third per-curve table count mismatch
    kFourthTableCount = 34,           ///< fourth per-curve table count mismatch
    kFifthTableCount = 35,            ///< fifth per-curve table count mismatch
    kInversionFailed = 36,            ///< point inversion not perpendicular
  };

  /// Starts the kernel: registers this module with the database host, starts
  /// the kernel and its boolean, skinning and attribute components (their
  /// outcomes are not read). Result: 0, or 1 when the kernel did not start.
  static errCode StartModeler();

  /// Stops the kernel components under the kernel lock, then the kernel and
  /// this module's registration. Result: 0.
  static errCode StopModeler();

  /// Turns kernel history logging off. Result: 0, or 1 when the kernel
  /// refused.
  static errCode DisabledModelerHistory();

  /// Does nothing. Result: 0.
  static errCode ResetModeler();

  /// Does nothing (no file is written, the table is not read). Result: 0.
  static errCode DumpToSATFile(Tab<KvObject*> const& objects);

  /// Creates a default-constructed (empty) object of the class with type
  /// code t. Result: the new object, owned by the caller, or null when t
  /// names no concrete class the factory builds.
  static KvObject* Factory(Types t);

  // ---- control-vertex curves (the output is cleared first and owned by
  // the caller; it stays null whenever the result is not 0) ----------------

  /// A control-vertex curve over numCVs vertices with the caller's order
  /// and numKnots knots, closed and periodic when `closed` is non-zero.
  /// Result: 0; 5 for numCVs < 2; 6 for order < 2; 7 when numCVs + order
  /// differs from numKnots; 1 for a null array or when the kernel refused
  /// the data.
  static errCode CreateNurbsDataCurve(int numCVs, KvControlVertex const* cvs, int order, int numKnots,
                                      double const* knots, int closed, KvCurve*& out);
  /// As above, open (closed 0).
  static errCode CreateNurbsDataCurve(int numCVs, KvControlVertex const* cvs, int order, int numKnots,
                                      double const* knots, KvCurve*& out);
  /// A control-vertex curve over numCVs vertices, its degree from their
  /// count, with centripetal knots. Result: 0; 5 for numCVs < 2; 1 for a
  /// null array or when the kernel refused the data.
  static errCode CreateCVCurve(int numCVs, KvControlVertex const* cvs, int closed, KvCurve*& out);
  /// A control-vertex copy of any curve. Result: 0; 1 for a null or invalid
  /// curve or when no copy was made.
  static errCode CreateCVCurveFromCurve(KvCurve const* curve, KvCurve*& out);
  /// The control-vertex curve fitted to an evaluator within `tolerance`.
  /// Result: 0; 1 for a null evaluator or when no fit was made.
  static errCode CreateProceeduralCurve(KvProceeduralCurve const* evaluator, double tolerance, KvCurve*& out);

  // ---- control-vertex surfaces (the output is cleared first and owned by
  // the caller; it stays null whenever the result is not 0) ----------------

  /// A rational control-vertex surface over nu rows of nv vertices (rows[i]
  /// points to row i) with the caller's orders and knots; a non-zero
  /// periodicU (periodicV) makes that direction closed and periodic.
  /// Result: 0; 2 for nu < 2; 3 for nv < 2; 6 for an order below 2; 7 when
  /// a count plus its order differs from its knot count; 1 for null arrays
  /// or rows, a net too large to index, or when the kernel refused the data.
  static errCode CreateNurbsDataSurface(int nu, int nv, KvControlVertex const** rows, int orderU, int orderV,
                                        int numKnotsU, int numKnotsV, double const* knotsU, double const* knotsV,
                                        int periodicU, int periodicV, KvSurface*& out);
  /// As above, open in both directions.
  static errCode CreateNurbsDataSurface(int nu, int nv, KvControlVertex const** rows, int orderU, int orderV,
                                        int numKnotsU, int numKnotsV, double const* knotsU, double const* knotsV,
                                        KvSurface*& out);
  /// The flat bicubic over an nu x nv lattice from corner0 to corner1 at
  /// z = 0 on [0, 1]². Result: 0; 2 for nu < 4; 3 for nv < 4; 1 when no
  /// surface was made.
  static errCode CreateXYPlanarSurface(int nu, int nv, PzGePoint2d const& corner0, PzGePoint2d const& corner1,
                                       KvSurface*& out);
  /// The control-vertex form of a kernel-backed surface. Result: 0; 1 for a
  /// null or invalid source or one that is not kernel-backed.
  static errCode CreateCVSurfaceFromSurface(KvSurface const* source, KvSurface*& out);
  /// The bicubic test wave over width by length with amplitude height.
  /// Result: 0, or 1 when no surface was made.
  static errCode CreateWigglySurface(double width, double length, double height, KvSurface*& out);
  /// The control-vertex surface fitted to an evaluator within tolerance.
  /// Result: 0; 1 for a null evaluator or when no fit was made.
  static errCode CreateProceeduralSurface(KvProceeduralSurface const* evaluator, double tolerance, KvSurface*& out);
  // ---- curves of the other kinds (the output is cleared first and owned by
  // the caller; it stays null whenever the result is not 0; a null or
  // invalid input curve gives 1) ----------------------------------------------

  /// The full circle about center in the XY plane, from angle 0 to
  /// 6.283185307. Result: 0, or 1 when no curve was made.
  static errCode CreateCircle(PzGePoint3d const& center, double radius, KvCurve*& out);
  /// The circular arc about center in the plane of `normal`, its angles
  /// measured from refVector. Result: 0, or 1 when no curve was made.
  static errCode CreateCircle(PzGePoint3d const& center, double radius, PzGeVector3d const& normal,
                              PzGeVector3d const& refVector, double startAngle, double endAngle, KvCurve*& out);
  /// The elliptical arc about center with the given axes and radii, its
  /// angles measured from the major axis. Result: 0, or 1 when no curve was
  /// made.
  static errCode CreateEllipseCurve(PzGePoint3d const& center, PzGeVector3d const& majorAxis,
                                    PzGeVector3d const& minorAxis, double majorRadius, double minorRadius,
                                    double startAngle, double endAngle, KvCurve*& out);
  /// The cubic through the points, closed when the first and last meet.
  /// Result: 0; 4 for fewer than 2 points; 1 when all points coincide.
  static errCode CreateCurveFromFitPoints(PzArray<PzGePoint3d> const& points, KvCurve*& out);
  /// The cubic through the points, closed when `closed` is non-zero.
  /// Result: 0; 4 for fewer than 2 points; 1 when all points coincide.
  static errCode CreateCurveFromFitPoints(PzArray<PzGePoint3d> const& points, int closed, KvCurve*& out);
  /// The planar offset of the curve by the signed distance. Result: 0, or 1
  /// when no offset was made (also for a straight curve).
  static errCode CreateOffsetCurve(KvCurve const* curve, double distance, KvCurve*& out);
  /// The fillet of the radius between two coplanar curves, searched from
  /// the picks; trim1 and trim2 receive the contact parameters and sides to
  /// cut. Result: 0; 14 when the curves are not coplanar (nothing built);
  /// 1 when no fillet cuts the sides the picks ask for.
  static errCode CreateFilletCurve(KvCurve const* first, KvCurve const* second, double radius,
                                   KvCurveTrimPoint const& pick1, KvCurveTrimPoint const& pick2,
                                   KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2, KvCurve*& out);
  /// The chamfer between two coplanar curves, distance1 along the first
  /// and distance2 along the second from the corner; as CreateFilletCurve.
  static errCode CreateChamferCurve(KvCurve const* first, KvCurve const* second, double distance1,
                                    double distance2, KvCurveTrimPoint const& pick1, KvCurveTrimPoint const& pick2,
                                    KvCurveTrimPoint& trim1, KvCurveTrimPoint& trim2, KvCurve*& out);
  /// The blend between the ends of the two curves named by the end ids.
  /// Result: 0, or 1 when no blend was made.
  static errCode CreateBlendCurve(KvCurve const* first, KvCurve const* second, KvCurveEndId const& end1,
                                  KvCurveEndId const& end2, double tension1, double tension2, KvCurve*& out);
  /// The blend between the ends of the two curves nearer to the two
  /// parameters. Result: 0, or 1 when no blend was made.
  static errCode CreateBlendCurve(KvCurve const* first, KvCurve const* second, double nearFirst, double nearSecond,
                                  double tension1, double tension2, KvCurve*& out);
  /// The control-vertex curve joining the two curves at the ends nearer to
  /// the two parameters (see the joining KvCVCurve constructor). Result:
  /// 0, or 1 when no joined curve was made.
  static errCode CreateJoinedCurve(KvCurve const* first, KvCurve const* second, double nearFirst,
                                   double nearSecond, int merge, double tolerance, double tension1, double tension2,
                                   KvCurve*& out);
  /// As above with tolerance and both tensions 1.0.
  static errCode CreateJoinedCurve(KvCurve const* first, KvCurve const* second, double nearFirst,
                                   double nearSecond, int merge, KvCurve*& out);
  /// A trimmed curve over a copy of the curve (with its trim points when it
  /// is trimmed) and no trims of its own. Result: 0, or 1 for a null or
  /// invalid curve.
  static errCode CreateTrimmedCurve(KvCurve const* curve, KvCurve*& out);
  /// The kept part of a trimmed curve as a new curve, or a copy of any
  /// other curve; the int is not read. Result: 0 with a valid curve, else
  /// 1 (also for a null curve or a trimmed curve that keeps nothing).
  static errCode CreateTrimmedUpCurve(KvCurve const* curve, int ignored, KvCurve*& out);
  /// Out: the two pieces of `curve` before and after t (BreakAtParameter),
  /// each kept only when valid. Result: the break's code when it is not 0
  /// (31 for t out of range); 1 when a piece is missing or invalid (the
  /// other is kept), or for a null curve; else 0.
  static errCode CreateCurvesFromBreak(KvCurve const* curve, double t, KvCurve*& first, KvCurve*& second);

  // ---- tessellation (the bridge to the engine, on its own worker thread) --

  /// Starts the engine's worker once and waits until it takes requests.
  /// Result: 1 when the worker runs (or already ran), 0 when its thread
  /// could not be made.
  static int GaplibInit();
  /// Runs one request on the worker and returns when it is finished (from
  /// any host thread; requests run one at a time). In: data of the kind
  /// (see SurfaceType), the input's object-to-world matrix (required), the
  /// output mesh (kinds 0-2), the first and second settings, the view and
  /// material (may be null), the dump flag (nonzero writes "gapdump.zt" to
  /// the host's temporary directory) and the extra int (kind 2's normals).
  /// Result: 1, whatever happened.
  static int GaplibTessellate(void* data, SurfaceType kind, Matrix3* matrix, Mesh* mesh, TessApprox* first,
                              TessApprox* second, View* view, Mtl* material, int dump, int extra);
  /// Ends the worker and the engine (waits for a request in flight).
  /// Result: 1.
  static int GaplibShutdown();
  /// The engine's version text, copied into one static buffer that each call
  /// rewrites; needs no worker.
  static char* GaplibVersion();
};
