// Bezier patches of a surface: the parameter lists that sample one Bezier
// piece, its box and its point grid, and the grid of patches of one surface.
#pragma once

#include "core/vjarray.h"

namespace vjlib {

class Box;
class PointMatrix;
class Vector;

/// One sampled Bezier piece. shared 0: owns the four objects; 1: owns
/// nothing, and the next copy takes them over.
class Patch {
 public:
  unsigned char level = 0;       ///< refinement level: 0 when built, +1 per Refine(n > 1)
  unsigned char shared = 0;      ///< ownership flag, as above
  Vector* u_params = nullptr;    ///< ascending parameters in the first direction
  Vector* v_params = nullptr;    ///< ascending parameters in the second direction
  Box* bounds = nullptr;         ///< box of the piece, or null
  PointMatrix* grid = nullptr;   ///< surface points at (u_params[i], v_params[j]), or null

  /// Owning copies of u, v and bounds; level 0, no grid.
  Patch(const Vector& u, const Vector& v, const Box& bounds);
  /// A copy of other's level: takes other's pointers when other is shared,
  /// else deep copies of its non-null members.
  Patch(const Patch& other);
  Patch& operator=(const Patch&) = delete;
  /// Deletes the four objects unless shared.
  ~Patch();

  /// A new owning patch whose parameters are mapped from [0, 1] onto
  /// [uRange[0], uRange[1]] and [vRange[0], vRange[1]]; no box, no grid, level 0.
  Patch Rescaled(const double* uRange, const double* vRange) const;
  /// Subdivides every parameter interval into n equal parts (n <= 1: nothing)
  /// and raises level; box and grid are kept as they are. Result: this patch.
  Patch& Refine(int n);
  /// The box (still owned by the patch).
  Box* GetBox() const { return bounds; }
  /// v_params when flag is nonzero, else u_params (still owned by the patch).
  Vector* GetParameters(int flag) const { return flag ? v_params : u_params; }

 private:
  Patch() = default;
};

/// The Bezier patches of one surface, row by row, with their tolerance.
class PatchGrid {
 public:
  double tolerance;         ///< the tolerance the patches were built for
  PatchArrayArray* rows;    ///< one PatchArray per row of pieces, owned

  /// rowCount empty rows, each with room for columnCount patches (grow step 1).
  PatchGrid(double tolerance, int rowCount, int columnCount);
  PatchGrid(const PatchGrid&) = delete;
  PatchGrid& operator=(const PatchGrid&) = delete;
  /// Deletes the rows and their patches.
  ~PatchGrid();

  /// Number of rows (0 without rows).
  int RowCount() const;
  /// Number of patches stored in row 0 (0 without rows).
  int ColumnCount() const;
  /// Row i.
  PatchArray* Row(int i) const;
};

}  // namespace vjlib
