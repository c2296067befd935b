// KvCVSurface: the editable control-vertex NURBS surface, a kernel-backed
// surface built from an explicit control net, another surface, an
// evaluator, a planar grid or a test patch.
#pragma once

#include "kvacissurfac.h"
#include "kvsurfaceedgeid.h"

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
  /// The join of first's firstEdge to second's secondEdge (edge types 1-4):
  /// control-vertex copies scaled to arc length, turned so that the joint
  /// runs from first's u-max to second's u-min, then either their nets laid
  /// one after the other on uniform knots (matchVertices non-zero; a shared
  /// row once when the edges touch within tolerance) or their
  /// approximations joined by the kernel and scaled to arc length. The
  /// inputs are not changed. Invalid when a copy or kernel step fails, for
  /// other edge types, and for the approximation join of edges apart (that
  /// needs the blend surface; blend1 and blend2 are its tensions).
  KvCVSurface(KvSurface const* first, KvSurface const* second, KvSurfaceEdgeId const& firstEdge,
              KvSurfaceEdgeId const& secondEdge, int matchVertices, double tolerance, double blend1, double blend2);
  /// The KvAcisSurface assignment; self-assignment does nothing.
  KvCVSurface& operator=(const KvCVSurface& other) = default;
  ~KvCVSurface() override = default;
  KV_COPY_MEMBER(KvCVSurface)

  // ---- knots (each edit rebuilds the surface; a refused rebuild keeps the
  // body and gives 1 unless another code is named) ------------------------------

  /// Inserts the knot u (v) once, keeping the shape. Result: 0 or 1.
  KvI::errCode AddUKnot(double u);
  KvI::errCode AddVKnot(double v);
  /// Removes the knot equal to u (v) and the row (column) whose column-0
  /// (row-0) vertex the surface passes through at (u, vLow). Result: 0; 1,
  /// changing nothing, when u is no knot or no vertex lies there.
  KvI::errCode RemoveAUKnot(double u);
  KvI::errCode RemoveAVKnot(double v);
  /// Removes one copy, and its row, of every interior knot whose
  /// multiplicity (knots within bs3_surface_knottol count as one) equals the
  /// degree, u then v. Result: the last removal's, 0 when none was made.
  KvI::errCode RemoveMultipleKnots();

  // ---- rows and redistribution -------------------------------------------------------------

  /// Inserts a row (column) on the segment between the neighbouring
  /// vertices at u (by their Greville parameters) and the knot u. Out:
  /// index, the new visible row. Result: 0; 31 for u outside the range; 1
  /// when refused (index unchanged then).
  KvI::errCode InsertUCVs(double u, int& index);
  KvI::errCode InsertVCVs(double v, int& index);
  /// Removes visible row (column) index and one knot; a removed first or
  /// last visible row of a periodic direction rewrites the seam. Result: 0;
  /// 12 with no more than order rows or when refused; 1 for an index
  /// outside the visible net.
  KvI::errCode RemoveControlPointsInU(int index);
  KvI::errCode RemoveControlPointsInV(int index);
  /// Rebuilds the surface as the bicubic interpolating it on a uniform
  /// grid with its boundary partials, numU x numV visible vertices, weights
  /// 1. Result: 0; 2 for numU < 4; 3 for numV < 4; 1 when refused.
  KvI::errCode RedistributeControlPoints(int numU, int numV);
  /// Gives the surface chord-length knots, then replaces it by its
  /// approximation within tolerance when that has fewer vertices in both
  /// directions. Result: the approximation's.
  KvI::errCode RedistributeControlPoints(double tolerance);

  // ---- direction and parameterisation ---------------------------------------------------

  /// Reverses the rows (columns) and the knots, re-based to start at 0, and
  /// toggles reverse-normal. Result: 0; 1, flag and body kept, when refused.
  KvI::errCode ReverseUDirection();
  KvI::errCode ReverseVDirection();
  /// Exchanges u and v, toggles reverse-normal and exchanges the closed
  /// and periodic flags of u and v when only one is set. Result: 0; 1,
  /// changing nothing, when refused.
  KvI::errCode SwapUVDirection();
  /// Maps u (v) onto [start, end]. Result: 0, or 1 when refused.
  KvI::errCode ReparameterizeU(double start, double end);
  KvI::errCode ReparameterizeV(double start, double end);
  /// Clamped uniform knots on [0, 1] in both directions. Result: 0 or 1.
  KvI::errCode SetUniformKnots();
  /// Knot spans the mean distance across the surface at the distinct knots
  /// of the other direction (at least 100 knot tolerances). Result: the
  /// last evaluation's, or 1 when refused.
  KvI::errCode SetChordLengthKnots();
  /// Three centripetal passes over both directions (or one): spans the
  /// square root of the mean distance. Result: the last pass's.
  KvI::errCode SetCentripetalKnots();
  KvI::errCode SetCentripetalKnotsInU();
  KvI::errCode SetCentripetalKnotsInV();
  /// Scales each direction's knots onto [0, mean flow-line length].
  /// Result: the last length's, or 1 when refused.
  KvI::errCode ScaleKnotsToArcLength();

  // ---- degree, weights and form ----------------------------------------------------------

  /// New u (v) degree over the same net with uniform, then centripetal
  /// knots. Result: 0 (also for the current degree); 16 for degree < 2;
  /// 15 for degree above the kernel count - 1; 1 when refused.
  KvI::errCode ChangeUDegree(int degree);
  KvI::errCode ChangeVDegree(int degree);
  /// ChangeUDegree (ChangeVDegree) by one more or one less.
  KvI::errCode IncreaseUDegree();
  KvI::errCode ReduceUDegree();
  KvI::errCode IncreaseVDegree();
  KvI::errCode ReduceVDegree();
  /// Gives a surface without weights weights 1. Result: 0, or 1 when
  /// refused.
  KvI::errCode MakeRational();
  /// Clears the closed and periodic flags of u (v). Result: 0.
  KvI::errCode ChangeToOpenInU();
  KvI::errCode ChangeToOpenInV();
  /// Makes u (v) closed and periodic. A surface whose u edges meet gets two
  /// more rows and its seam row on the chord between its neighbours.
  /// Result: 0 (at once when already periodic); 1, surface and flags
  /// unchanged, when the edges do not meet or the kernel refused.
  KvI::errCode ChangeToPeriodicInU();
  KvI::errCode ChangeToPeriodicInV();
  /// Replaces the surface by its length-based approximation. Result: the
  /// approximation's, or 1 when it was not installed.
  KvI::errCode ReduceAndOptimize();

  // ---- extension -----------------------------------------------------------------------------

  /// Extends the surface beyond edge by fraction of its range in that
  /// direction, then removes the corner knots. Result: 27 for an edge type
  /// outside 1-4, 29 across a periodic direction (nothing changed for
  /// both); 1 when the kernel refused; else RemoveMultipleKnots's.
  KvI::errCode Extend(KvSurfaceEdgeId const& edge, double fraction);

 private:
  KvI::errCode AddKnot(int dir, double t);
  KvI::errCode RemoveAKnot(int dir, double t);
  KvI::errCode InsertCVs(int dir, double t, int& index);
  KvI::errCode RemoveControlPoints(int dir, int index);
  KvI::errCode ReverseDirection(int dir);
  KvI::errCode Reparameterize(int dir, double start, double end);
  KvI::errCode CentripetalPasses(int dirs);
  KvI::errCode ChangeDegree(int dir, int degree);
  KvI::errCode ChangeToPeriodic(int dir);
  // Builds the rational surface of a row-major net with its pole flags and
  // installs it; periodic directions are marked on the kernel surface.
  void InstallNet(int numU, int numV, position const* points, double const* weights, int degreeU, int degreeV,
                  int formU, int formV, int numKnotsU, double const* uKnots, int numKnotsV, double const* vKnots,
                  double knotTolerance, int periodicU, int periodicV);
};
