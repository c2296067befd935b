// Point-grid utilities: transforms, boxes, the corner-plane flatness test,
// the nearest grid position and the quadrant subdivision of Bezier nets with
// a per-level cache for recursive intersection searches.
#include <algorithm>
#include <cmath>

#include "algorithms/box.h"
#include "algorithms/transform.h"
#include "core/grid.h"

namespace vjlib {

PointMatrix& PointMatrix::Transform(const Matrix& m) {
  PointMatrix moved = dim == 4 ? Transformed(m) : ToHomogeneous().Transformed(m).ToCartesian();
  *this = std::move(moved);
  return *this;
}

PointMatrix& PointMatrix::Rotate(const Matrix& rotation, const Point* centre) {
  return Transform(RotationAboutPoint(centre, rotation));
}

Box PointMatrix::BoundingBox() const {
  const int width = dim == 4 ? 3 : dim;
  Point lo(width, 0.0), hi(width, 0.0);
  Bounds(lo, hi);
  return Box(lo, hi);
}

static Point CartesianPoint(const PointMatrix& g, int i, int j) {
  const Point p = g(i, j);
  return g.dim == 3 ? Point(p) : p.ToCartesian();
}

Vector PointMatrix::CornerPlane() const {
  const Point c00 = CartesianPoint(*this, 0, 0), c0n = CartesianPoint(*this, 0, cols - 1);
  const Point cmn = CartesianPoint(*this, rows - 1, cols - 1), cm0 = CartesianPoint(*this, rows - 1, 0);
  Vector n = CrossProduct(Vector(cmn - c00), Vector(cm0 - c0n));
  Vector plane(4, 0.0);
  const double length = n.Length();
  if (length < 1e-6) return plane;
  n = n / length;
  const Vector mid((cmn + cm0) * 0.5);
  for (int k = 0; k < 3; ++k) plane[k] = n[k];
  plane[3] = -n.Dot(mid);
  return plane;
}

int PointMatrix::DeviatesFromPlane(double tol) const {
  const Vector plane = CornerPlane();
  // Corners that span no plane say nothing about flatness: such a net must
  // be subdivided further rather than taken as flat.
  if (plane.AllEqual(0.0)) return 1;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const Point p = CartesianPoint(*this, i, j);
      if (std::fabs(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3]) > tol) return 1;
    }
  return 0;
}

// A grid position as an index and a fraction, the last line written as the
// end of the one before.
struct GridPosition {
  int& index;
  double& fraction;
};

// Takes polyline k (of last + 1) when p lies strictly nearer to it than to
// every one before: k is the position across the polylines, the nearest
// point on it the position along them.
static void ConsiderPolyline(const Line& line, int k, int last, const Point& p, double& nearest,
                             GridPosition across, GridPosition along) {
  const PointX c = line.ClosestPoint(p, -1);
  if (c.param2 >= nearest) return;
  nearest = c.param2;
  across.index = k == last ? k - 1 : k;
  across.fraction = k == last ? 1.0 : 0.0;
  along.index = c.index1;
  along.fraction = c.param1;
}

PointX PointMatrix::NearestGridPoint(const Point& p) const {
  PointX best(3);
  double nearest = 1e9;
  const GridPosition rowPosition{best.index1, best.param1}, columnPosition{best.index2, best.param2};
  for (int i = 0; i < rows; ++i) ConsiderPolyline(Row(i), i, rows - 1, p, nearest, rowPosition, columnPosition);
  for (int j = 0; j < cols; ++j)
    ConsiderPolyline(GetColumn(j), j, cols - 1, p, nearest, columnPosition, rowPosition);
  return best;
}

// Splits every row of first at its midpoint: first keeps the left half,
// second receives the right half.
static void SplitRows(PointMatrix& first, PointMatrix& second, int rows) {
  for (int i = 0; i < rows; ++i) {
    Line right = second.Row(i);
    first.Row(i).SplitBezierMidpoint(right);
  }
}

void PointMatrix::SplitIntoQuadrants(PointMatrixArray& out) {
  PointMatrix& q0 = *out.At(0);
  PointMatrix& q1 = *out.At(1);
  PointMatrix& q2 = *out.At(2);
  PointMatrix& q3 = *out.At(3);
  SplitRows(*this, q1, rows);
  q0 = *this;
  for (PointMatrix* g : {&q0, &q1, &q2, &q3}) g->Transpose();
  SplitRows(q0, q3, cols);
  SplitRows(q1, q2, cols);
  for (PointMatrix* g : {&q0, &q1, &q2, &q3}) g->Transpose();
}

static int QuadrantOfCode(int code) {
  if (code == 1) return 0;
  if (code % 2 == 0) return code / 2 - 1;
  if (code == 3) return 1;
  if (code == 5) return 2;
  return 3;
}

void PointMatrix::BezierQuadrant(PointMatrixArrayArray& cache, int level, int cachedLevels, double* rect,
                                 double* quadrantRects, int code) {
  if (code == 1) {
    if (level >= cachedLevels) {
      auto* grids = new PointMatrixArray(4, 1);
      for (int k = 0; k < 4; ++k) grids->Set(k, new PointMatrix(rows, cols, dim));
      cache.Set(level, grids);
    }
    SplitIntoQuadrants(*cache.At(level));
    const double ulo = rect[0], vlo = rect[1], uhi = rect[2], vhi = rect[3];
    const double um = 0.5 * (ulo + uhi), vm = 0.5 * (vlo + vhi);
    const double quads[16] = {ulo, vlo, um, vm, ulo, vm, um, vhi, um, vm, uhi, vhi, um, vlo, uhi, vm};
    std::copy(quads, quads + 16, quadrantRects);
  }
  const int q = QuadrantOfCode(code);
  *this = *cache.At(level)->At(q);
  std::copy(quadrantRects + 4 * q, quadrantRects + 4 * q + 4, rect);
}

}  // namespace vjlib
