// Trim-boundary polylines in the unit parameter square and the trim border
// of a surface.
#pragma once

#include "core/line.h"
#include "core/vector.h"
#include "core/vjarray.h"

namespace vjlib {

class Border;
class QelAugmentedLine;
class QelNurbsSurface;

/// A polyline of (u, v) rows with two optional attached points and a value.
/// shared 1: the attached points belong to another polyline (not deleted; a
/// copy takes them over).
class B_Line : public Line {
 public:
  Point* point_a = nullptr;  ///< first attached point, or null
  Point* point_b = nullptr;  ///< second attached point, or null
  double value = 0.0;        ///< a number carried with the polyline
  short shared = 0;          ///< attached-point sharing flag, as above

  /// n rows of width 2 (values unset), owning, no attached points.
  explicit B_Line(int n);
  /// A copy of line (Line copy rules), no attached points.
  explicit B_Line(const Line& line);
  /// n points (xy[2i], xy[2i + 1]), owning, no attached points.
  B_Line(int n, const double* xy);
  /// The Line copy and the value; the attached points are taken over when
  /// other is shared, else copied.
  B_Line(const B_Line& other);
  /// Assigns the rows (Line assignment), the attached points' coordinates
  /// (copies made when this has none) and the value. Result: this polyline.
  B_Line& operator=(const B_Line& other);
  /// Deletes the attached points unless shared, then releases the rows.
  ~B_Line() override;

  /// 1 when p lies inside this closed polyline (crossing parity of the ray
  /// to (1000, 999999), tolerance 1e-5); 0 outside or when the ends lie more
  /// than 0.001 apart.
  int ContainsPoint(const Point& p) const;
  /// Maps every point from the unit square into the box u[0]..u[1] x
  /// v[0]..v[1], each value clamped to [0, 1]. Result: this polyline.
  B_Line& FromBoxParameters(const double u[2], const double v[2]);
  /// Point and in-plane normal at parameter t, params holding one rising
  /// value per row. p gets the linear interpolation on the segment holding t
  /// (first two coordinates), n the unit left normal (-dv, du) of the segment
  /// blended towards its neighbours' normals (not rescaled); cp, when a
  /// companion is given, its point at the same segment and fraction.
  void PointAndNormalAt(const Vector& params, double t, Point& p, Vector& n, const Line* companion,
                        Point* cp) const;
  /// The surface point at every (u, v) row of this polyline. Result: a new
  /// polyline of width 3, one row per point.
  Line MapToSurface(QelNurbsSurface& s) const;
  /// The surface point and normal (unit when longer than 1e-6) at every
  /// (u, v) row. Result: a new augmented line, one entry per point.
  QelAugmentedLine ToAugmentedLine(QelNurbsSurface& s) const;
  /// 1 when this polyline walks the unit square's boundary once from (0, 0)
  /// back to (0, 0), either way round (coordinates within 1e-6); else 0.
  int IsUnitSquareBoundary() const;
  /// -1 when the polyline turns back at a vertex (edges in and out pointing
  /// against each other, lengths within a factor 4 of each other); else 0.
  int HasFoldBack() const;
  /// Maps every point from the box u[0]..u[1] x v[0]..v[1] onto the unit
  /// square (an empty range divides by 1), clamped to [0, 1]. Result: this polyline.
  B_Line& ToBoxParameters(const double u[2], const double v[2]);
  /// The pieces of this polyline on one side of border: side 1 inside, 0
  /// outside. A polyline crossing the border nowhere is taken whole or not
  /// at all. Result: a new border of the pieces in order.
  Border ClipByBorder(const Border& border, int side) const;
  /// Inserts (u, v) points until every chord follows s in space within tol
  /// (0: 0.025), each chord split at most 10 levels deep; a chord along a
  /// whole iso-line of the square becomes that iso-curve's samples. Result:
  /// this polyline.
  B_Line& RefineOnSurface(QelNurbsSurface& s, double tol);
};

/// Owning array of boundary polylines.
class B_LineArray : public VjArrayOf<B_Line> {
 public:
  using VjArrayOf<B_Line>::VjArrayOf;
  /// FromBoxParameters on every polyline. Result: this array.
  B_LineArray& FromBoxParameters(const double u[2], const double v[2]);
  /// Exchanges u and v in every point of every polyline. Result: this array.
  B_LineArray& SwapUV();
  /// 1 when p lies in the region the polylines bound (inside an odd number
  /// of them; a unit-square boundary holds its own edges within 1e-6 and
  /// nothing beyond them); else 0.
  int ContainsPoint(const Point& p) const;
  /// MapToSurface of every polyline, in order. Result: a new array.
  LineArray MapToSurface(QelNurbsSurface& s) const;
  /// -1 when some polyline has a fold-back vertex; else 0.
  int HasFoldBack() const;
  /// The pieces of every polyline, in array order, on one side of border
  /// (1 inside, 0 outside). Result: a new border.
  Border ClipByBorder(const Border& border, int side) const;
  /// RefineOnSurface on every polyline (tol 0: 0.025). Result: this array.
  B_LineArray& RefineOnSurface(QelNurbsSurface& s, double tol);
  /// Joins open polylines end to end where their ends lie within 0.001,
  /// reversing them as needed (the meeting points merge into their
  /// midpoint); a polyline is open unless it has more than 2 points and its
  /// ends lie within 1e-6. parallel, when not null, holds one entry per
  /// polyline and gets the same reversals, joins and removals. Result: this array.
  B_LineArray& JoinOpenPieces(LineArray* parallel);
  /// As above with a companion array of boundary polylines.
  B_LineArray& JoinOpenPieces(B_LineArray* parallel);
  /// Files an intersection polyline and its companion: lineA goes to this
  /// array and lineB to arrayB (their buffers and attached points move into
  /// the stored copies), unless lineA's first segment is shorter than 1e-6
  /// or repeats (within 1e-5, either way round) a stored polyline's first
  /// segment; then nothing is added and both stay with the caller.
  void AddPiecePair(B_Line& lineA, B_LineArray& arrayB, B_Line& lineB);
  /// Removes from this array and companions alike every open polyline whose
  /// start or end lies inside the unit square on both surfaces (farther than
  /// 1e-6 from its border); closed ones stay.
  void RemoveLooseEndedPieces(B_LineArray& companions);
  /// Maps every polyline from the unit square onto the knot span
  /// [uKnots[iu], uKnots[iu + 1]] x [vKnots[iv], vKnots[iv + 1]] (values
  /// clamped to [0, 1]). Result: this array.
  B_LineArray& MapToSpan(const Vector& uKnots, int iu, const Vector& vKnots, int iv);
  /// Chains intersection pieces (this array on surface a, companions on b,
  /// index-aligned) end to end: ends within 0.5 on both surfaces are joined
  /// (merged when within 0.01), ends running into the domain boundary or
  /// closing their own piece stay. Result: the new number of pieces.
  int ChainIntersectionPieces(B_LineArray& companions);
};

/// The trim border of a surface: its boundary polylines.
class Border : public B_LineArray {
 public:
  /// An empty border (grow step 1).
  Border() : B_LineArray(0, 1) {}
  /// A deep copy of source's polylines.
  Border(const Border& source) : B_LineArray(source) {}
  /// Deletes the polylines and copies source's. Result: this border.
  Border& operator=(const Border& source) {
    B_LineArray::operator=(source);
    return *this;
  }
  /// Orders the polylines into groups, each an outer boundary (made
  /// counter-clockwise, reserved = its group number from 1) followed by the
  /// polylines inside it (holes made clockwise, reserved 0); islands inside
  /// holes form their own groups, placed first.
  void GroupByNesting();
  /// Replaces this border by the boundary of the region common to both:
  /// this border's pieces on the given side of other and other's pieces
  /// inside this one, joined end to end and closed where their ends lie
  /// within 0.01. Result: a copy of the new border.
  Border Intersect(Border& other, int side);
  /// Clips this border to the box u0..u1 x v0..v1 (a box side on the edge of
  /// the unit square cuts nothing) and maps it onto the box's own unit
  /// square. Result: a copy of the new border; an empty border stays empty.
  Border ClipToBox(double u0, double v0, double u1, double v1);
};

}  // namespace vjlib
