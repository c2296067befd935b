// Edge merging between the faces of a merge group (module GAPAD): finding
// where the curves of different faces run along each other (connections),
// and giving both sides of a connection one and the same points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "scene/scnelem.h"

/// One connection between two face curves: instance tags, face indices,
/// curve indices (polyline indices for finished polylines) and both sides'
/// parameter ranges from the connection's start to its end. The record of a
/// group's input connections.
using FaceConnection = SceneGroupConnection;
static_assert(sizeof(FaceConnection) == 56);

/// One detected connection: the connection, its start and end points in
/// object space and the per-curve lists it stands in while detecting.
struct DetectedConnection {
  FaceConnection connection;
  double start[3];
  double end[3];
  void* lists[2];              ///< side 0's and side 1's connection list (working)
  std::uint32_t positions[2];  ///< place in those lists (working)
};
static_assert(sizeof(DetectedConnection) == 128 && offsetof(DetectedConnection, start) == 56);

/// A face's polyline handed to a geometry shader.
struct ExportedPolyline {
  std::int32_t kind;
  std::int32_t new_loop;
  ApproxPoint* points;  ///< copy, owned by the result
  std::uint32_t count;
  std::uint8_t reserved[4];
};
static_assert(sizeof(ExportedPolyline) == 24);

/// The adjacency handed to a geometry shader: the connections, and per face
/// its exported polylines.
struct AdjacencyResult {
  FaceConnection* connections;
  std::uint32_t connection_count;
  ExportedPolyline** polylines;     ///< per face
  std::uint32_t* polyline_counts;   ///< per face
};
static_assert(sizeof(AdjacencyResult) == 32);

/// Entry of a curve's connection list: the connection and the side of it
/// that lies on the curve.
struct ConnectionSideRef {
  DetectedConnection* connection;
  std::int32_t side;
};

/// The part of a taking-part polyline that the pair search reads.
struct AdjacencyPart {
  Tag instance;
  std::int32_t face;
  std::int32_t curve;           ///< curve index in the object, or polyline index in the face
  const ApproxPoint* points;
  std::uint32_t count;
  double* nodes;                ///< its SegmentBoxTree: six doubles a node
  VarArray list;                ///< ConnectionSideRef, sorted by range end
};

/// A curve polyline taking part in gapad_detect_adjacency.
struct AdjacencyCurve {
  AdjacencyPart part;
  SurfaceEvalRecord surface;
  CurveEvalRecord curve;
};

/// A finished polyline taking part in gapad_detect_polyline_adjacency.
struct AdjacencyPolyline {
  AdjacencyPart part;
  CurveApprox polyline;
  std::uint32_t index;          ///< polyline index within the face
};

/// A stretch where two polylines run close: polyline parameters (point
/// index plus fraction); B's start below its end, A's too unless reversed.
struct ProximityPiece {
  const AdjacencyPart* a;
  const AdjacencyPart* b;
  double a_start, a_end, b_start, b_end;
  std::int32_t reversed;
  std::int32_t deleted;
};

/// Node slots of the SegmentBoxTree of an `n`-point polyline: 1 below 3
/// points, else 2^(⌊log2(n − 2)⌋ + 2) − 1.
std::uint32_t gapad_tree_slots(std::uint32_t n);

/// Result: the index of the first of `count` contexts whose instance tag is
/// `instance`, or −1 (all bits) when none has it.
std::uint32_t gapad_find_context(std::uint32_t count, const ObjectApproxContext* contexts, Tag instance);

/// Appends to `result` (DetectedConnection) the connections between curves
/// of different faces of the contexts' objects (displaced faces and the
/// rectangle sides take no part), with end points. Result: 1, also when
/// nothing takes part; 0 when the pair search fails.
int gapad_detect_adjacency(double distance, std::uint32_t count, ObjectApproxContext* contexts, VarArray* result);

/// The same on every finished polyline of every face, polyline indices for
/// curve indices, end points interpolated along the polylines. Result: 1 or 0.
int gapad_detect_polyline_adjacency(double distance, std::uint32_t count, ObjectApproxContext* contexts,
                                    VarArray* result);

/// Flags for finer merging each side's curve whose face is triangulated by
/// the delaunay style. Result: 1 when both sides name a context, a face of
/// its object and one of the face's curves; 0 otherwise (nothing flagged
/// from the failing side on).
int gapad_mark_connection(std::uint32_t count, ObjectApproxContext* contexts, const FaceConnection* connection);

/// Polyline parameter `x` (point index plus fraction) of `points` as a curve
/// parameter; at an integral value the segment below is used when `below`.
double gapad_polyline_parameter(const ApproxPoint* points, std::uint32_t count, double x, int below);

// --- Merging one connection ---

/// One entry of an arc-length table.
struct ArcLengthEntry {
  double t;      ///< curve parameter
  double s;      ///< arc length from the connection's start
  double speed;  ///< ds/dt
};

/// What the merge knows of one side of a connection.
struct MergeSide {
  SurfaceEvalRecord surface;
  CurveEvalRecord curve;
  VarArray* points;          ///< the side's polyline points, replaced when the merge succeeds
  VarArray work;             ///< ApproxPoint: the copy being rewritten
  std::int32_t flagged;      ///< merged-curve flag: finer merging
  VarArray table;            ///< ArcLengthEntry
  double range[2];           ///< the side's range, start then end
  std::uint32_t first;       ///< first point in the range
  std::uint32_t in_range;    ///< points in the range
  std::int32_t reversed;     ///< the range runs towards smaller t
};

/// Result: the speed |S_u·u' + S_v·v'| of the side's curve on its surface at t.
double gapad_curve_speed(const MergeSide* side, double t);

/// Out: the side's arc-length table over t0..t1 (entries in increasing t,
/// s from t0's end). Result: 1, or 0 when an integration fails (error 40).
int gapad_arc_length_table(MergeSide* side, double t0, double t1);

/// Romberg integration of the side's speed over [a, b] from its end and
/// middle speeds, extrapolated by Neville's scheme. Out: `value`. Result: 1,
/// or 0 with error 40 for two equal squared steps.
int RichardsonExtrapolate(const MergeSide* side, double a, double b, double fa, double fb, double fm,
                          double tolerance, double* value);

/// Makes sure the side has two points in its range, inserting points that
/// carry only their parameter, and refines a flagged side's segments there
/// at a quarter, half and three quarters. Out: the side's first and in_range.
void gapad_split_polyline_at_range(MergeSide* side);

/// Out: `positions` (double), the side's arc-length positions from the
/// connection's start, ending at `length`. Result: 1, or 0 (warning 101).
int gapad_arc_length_positions(const MergeSide* side, double length, VarArray* positions);

/// Out: `merged`, the union of both lists (empty when either spans 0).
void gapad_merge_arc_length_positions(const VarArray* first, const VarArray* second, double length,
                                      VarArray* merged);

/// Out: `t`, the parameter at arc length `s` of the table. Result: 1, or 0
/// (errors 41, 42).
int InverseInterpolate(const VarArray* table, double s, double* t);

/// Replaces the side's points in its range by `n` points at the merged arc
/// lengths; `side0` is side 0 once placed (null while placing side 0), whose
/// positions side 1 takes. Out: the side's range ends moved onto inverted
/// end points. Result: 1, or 0 (errors 41, 42).
int gapad_place_merged_points(MergeSide* side, const double* merged, std::uint32_t n, const MergeSide* side0,
                              const double* start, const double* end);

/// Removes the collinear fold-back points of a polyline.
void gapad_remove_folded_points(VarArray* points);

/// Gives both sides of `connection` the same points along it (start and
/// end points given, or null to take them from side 0's curve). Result: 1,
/// or 0 with both polylines and the connection as before (errors 39-43,
/// warnings 16, 101).
int gapad_merge_connection(std::uint32_t count, ObjectApproxContext* contexts, FaceConnection* connection,
                           const double* start, const double* end);

// --- Merging connections into tessellated faces ---

/// The triangulated regions kept for face `face` of a merge group's member
/// (TrimRegion elements), or null: the context's first merge-work slot holds
/// one VarArray per face. Each region's loop count is the number of the
/// face's polylines it covers, in order.
inline VarArray* gapad_face_regions(const ObjectApproxContext* context, std::uint32_t face) {
  auto* regions = static_cast<VarArray*>(context->merge_work[0]);
  return regions != nullptr ? regions + face : nullptr;
}

/// The region of `regions` (TrimRegion elements) whose polylines hold
/// polyline `index`: the record at which the running sum of loop counts
/// first exceeds it. Result: its index, or −1 (all bits) past the last.
std::uint32_t gapad_region_of_polyline(const VarArray* regions, std::uint32_t index);

/// Gives both tessellated sides of a connection of finished polylines the
/// same boundary points along it, splitting boundary triangles, and closes
/// the gap between them with a strip added to side 1's region. Result: 1
/// (also when the connection collapses, nothing changed), or 0 (error 56,
/// warning 71, or a failed insertion; triangles added so far stay).
int gapad_merge_mesh_connection(std::uint32_t count, ObjectApproxContext* contexts, const FaceConnection* connection);
