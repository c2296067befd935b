// Bezier patches and the patch grid of a surface.

#include "algorithms/patch.h"

#include "algorithms/box.h"
#include "core/grid.h"
#include "core/owned.h"
#include "core/vector.h"

namespace vjlib {

Patch::Patch(const Vector& u, const Vector& v, const Box& box)
    : u_params(new Vector(u)), v_params(new Vector(v)), bounds(new Box(box)) {}

// The copy's own shared flag stays 0, so it becomes the owner of whatever it receives. A shared
// source keeps its pointers but never deletes them; copying it a second time would give the same
// objects two owners.
Patch::Patch(const Patch& other) : level(other.level) {
  if (other.shared) {
    u_params = other.u_params;
    v_params = other.v_params;
    bounds = other.bounds;
    grid = other.grid;
    return;
  }
  u_params = CopyOf(other.u_params);
  v_params = CopyOf(other.v_params);
  bounds = CopyOf(other.bounds);
  grid = CopyOf(other.grid);
}

Patch::~Patch() {
  if (shared) return;
  delete u_params;
  delete v_params;
  delete bounds;
  delete grid;
}

// Maps linearly and expects params in [0, 1]: 0.5 onto the range [2, 4] gives 3.
static Vector* MappedOnto(const Vector* params, const double* range) {
  Vector* out = new Vector(params->Count(), 0.0);
  for (int i = 0; i < params->Count(); ++i) (*out)[i] = range[0] + (range[1] - range[0]) * (*params)[i];
  return out;
}

Patch Patch::Rescaled(const double* uRange, const double* vRange) const {
  Patch out;
  out.u_params = MappedOnto(u_params, uRange);
  out.v_params = MappedOnto(v_params, vRange);
  return out;
}

// Each interval writes its left end and n - 1 inner values, so the last parameter is added
// separately; [0, 0.5, 1] with n = 2 becomes [0, 0.25, 0.5, 0.75, 1].
static Vector* Subdivided(const Vector* params, int n) {
  const int m = params->Count();
  Vector* out = new Vector((m - 1) * n + 1, 0.0);
  for (int j = 0; j + 1 < m; ++j)
    for (int k = 0; k < n; ++k)
      (*out)[j * n + k] = (*params)[j] + ((*params)[j + 1] - (*params)[j]) * k / n;
  (*out)[(m - 1) * n] = (*params)[m - 1];
  return out;
}

// Both new lists are built before the old ones are deleted, because they are computed from them. A
// grid sampled earlier still matches the old parameters afterwards.
Patch& Patch::Refine(int n) {
  if (n <= 1) return *this;
  ++level;
  Vector* u = Subdivided(u_params, n);
  Vector* v = Subdivided(v_params, n);
  delete u_params;
  delete v_params;
  u_params = u;
  v_params = v;
  return *this;
}

PatchGrid::PatchGrid(double tol, int rowCount, int columnCount)
    : tolerance(tol), rows(new PatchArrayArray(rowCount, 1)) {
  for (int i = 0; i < rowCount; ++i) rows->Set(i, new PatchArray(columnCount, 1));
}

PatchGrid::~PatchGrid() { delete rows; }

int PatchGrid::RowCount() const { return rows ? rows->count : 0; }

// Row 0 stands for every row, and the count is of stored patches, not of the room reserved by the
// constructor.
int PatchGrid::ColumnCount() const { return rows && rows->count > 0 ? rows->At(0)->count : 0; }

PatchArray* PatchGrid::Row(int i) const { return rows->At(i); }

}  // namespace vjlib
