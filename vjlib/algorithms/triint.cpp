// Triangle and sample-grid intersection: the cells of two grids of surface
// samples are cut into triangles, overlapping triangles are intersected and
// each segment is filed as a pair of parameter-space pieces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "algorithms/triangles.h"
#include "core/grid.h"
#include "faces/bline.h"

namespace vjlib {

namespace {

struct V3 {
  double x, y, z;
};

V3 Load(const double* p) { return {p[0], p[1], p[2]}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }

// Serves both as the smallest change of distance for which an edge counts as crossing a plane and
// as the smallest usable length of a normal or chord.
constexpr double kParallel = 1e-8;
constexpr double kSlack = 1e-6;

// Solves the two normal equations for s and t, which also projects X onto the plane. The
// determinant o is the squared length of e1 x e2, so the two must not be parallel. With e1 = (2,
// 0, 0), e2 = (1, 1, 0) and D = (2, 0.5, 0), o is 4 and the result is (0.75, 0.5).
void ClampedCoordinates(V3 X, V3 origin, V3 e1, V3 e2, double* st) {
  const V3 D = X - origin;
  const double m = Dot(e1, e1), f = Dot(e1, e2), g = Dot(e2, e2), h1 = Dot(e1, D), h2 = Dot(e2, D);
  const double o = g * m - f * f;
  st[0] = std::clamp((h1 * g - h2 * f) / o, 0.0, 1.0);
  st[1] = std::clamp((h2 * m - h1 * f) / o, 0.0, 1.0);
}

// The crossing parameter of edge A-B with the plane, when it crosses.
bool EdgeCrossing(V3 A, V3 B, V3 q, V3 n, double& r) {
  const double along = Dot(B - A, n);
  if (std::fabs(along) <= kParallel) return false;
  // With A one unit below the plane and B three above it, along is 4 and r is 0.25.
  r = Dot(q - A, n) / along;
  // The slack keeps a crossing at a vertex from being lost to rounding on both edges that meet
  // there.
  return r > -kSlack && r < 1.0 + kSlack;
}

bool Inside01(double r) { return r >= 0.0 && r <= 1.0; }

V3 EdgePoint(const V3* p, int edge, double r) {
  const V3 from = edge == 1 ? p[1] : p[0], to = edge == 0 ? p[1] : p[2];
  return from + r * (to - from);
}

// The coordinate across the edge an end lies on: t on edge 0, s on edge 2.
void SnapAcrossEdge(int edge, double* st) {
  // Edge 1 is left alone because it is the line s + t = 1, where neither coordinate is fixed.
  if (edge == 0) st[1] = 0.0;
  else if (edge == 2) st[0] = 0.0;
}

}  // namespace

int ParallelogramCoordinates(const double* a, const double* b, const double* origin, const double* e1,
                             const double* e2, double* out) {
  ClampedCoordinates(Load(a), Load(origin), Load(e1), Load(e2), out);
  ClampedCoordinates(Load(b), Load(origin), Load(e1), Load(e2), out + 2);
  return 0;
}

int IntersectTrianglePlane(const double* p0, const double* p1, const double* p2, const double* q, const double* n,
                           double* t, int* edge) {
  const V3 A = Load(p0), B = Load(p1), C = Load(p2), Q = Load(q), N = Load(n);
  int k = 0;
  double r = 0.0;
  if (EdgeCrossing(A, B, Q, N, r)) {
    t[k] = r;
    edge[k++] = 0;
  }
  if (EdgeCrossing(B, C, Q, N, r)) {
    t[k] = r;
    edge[k++] = 1;
  }
  // With neither of these edges crossing, no vertex lies opposite another across the plane, so
  // edge 2 need not be tried.
  if (k == 0) return 0;
  if (k == 2) {
    // Both crossings at the shared vertex p1 count once.
    if (std::fabs(t[0] - 1.0) < kSlack && std::fabs(t[1]) < kSlack) k = 1;
    else if (Inside01(t[0]) && Inside01(t[1])) return 2;
  }
  // Reached with one crossing, or with two of which at least one lies in the slack outside [0, 1].
  // A plane through p1 and the middle of p0-p2 gives t = (1, 0) on edges 0 and 1, counted once,
  // and then 0.5 on edge 2.
  if (EdgeCrossing(A, C, Q, N, r)) {
    if (k == 2) {
      // The crossing that lies outside [0, 1] gives way to the one on edge 2; without a crossing
      // there, the pair stands as found.
      const int slot = Inside01(t[0]) ? 1 : 0;
      t[slot] = r;
      edge[slot] = 2;
    } else {
      t[k] = r;
      edge[k++] = 2;
    }
  }
  return k == 2 ? 2 : 0;
}

int IntersectTriangles(const double* a0, const double* a1, const double* a2, const double* b0, const double* b1,
                       const double* b2, double* onA, double* onB) {
  const V3 a[3] = {Load(a0), Load(a1), Load(a2)}, b[3] = {Load(b0), Load(b1), Load(b2)};
  V3 nb = Cross(b[1] - b[0], b[2] - b[0]);
  if (Length(nb) < kParallel) return 0;
  // The unit normal makes the tolerances in the plane cut distances; the length was tested first,
  // so this does not divide by zero.
  nb = (1.0 / Length(nb)) * nb;
  double ta[2], tb[2];
  int ea[2], eb[2];
  const double nbv[3] = {nb.x, nb.y, nb.z};
  if (IntersectTrianglePlane(a0, a1, a2, b0, nbv, ta, ea) != 2) return 0;
  V3 na = Cross(a[1] - a[0], a[2] - a[0]);
  if (Length(na) < kParallel) return 0;
  na = (1.0 / Length(na)) * na;
  const double nav[3] = {na.x, na.y, na.z};
  if (IntersectTrianglePlane(b0, b1, b2, a0, nav, tb, eb) != 2) return 0;
  // Both chords lie on the line common to the two planes, so what remains is to overlap two
  // intervals on it.
  const V3 A0 = EdgePoint(a, ea[0], ta[0]), A1 = EdgePoint(a, ea[1], ta[1]);
  const V3 B0 = EdgePoint(b, eb[0], tb[0]), B1 = EdgePoint(b, eb[1], tb[1]);
  const V3 dir = A1 - A0;
  const double dd = Dot(dir, dir);
  if (std::sqrt(dd) < kParallel) return 0;
  // Positions along a's chord, 0 at A0 and 1 at A1. If b's ends fall at 0.4 and 1.7, the common
  // part runs from 0.4 to 1; chords that do not meet give hi below lo and are rejected.
  const double sb0 = Dot(B0 - A0, dir) / dd, sb1 = Dot(B1 - A0, dir) / dd;
  const double lo = std::max(0.0, std::min(sb0, sb1)), hi = std::min(1.0, std::max(sb0, sb1));
  if (hi - lo < 1e-6) return 0;
  const V3 E0 = A0 + lo * dir, E1 = A0 + hi * dir;
  const double e0[3] = {E0.x, E0.y, E0.z}, e1[3] = {E1.x, E1.y, E1.z};
  const V3 ua = a[1] - a[0], va = a[2] - a[0], ub = b[1] - b[0], vb = b[2] - b[0];
  const double uav[3] = {ua.x, ua.y, ua.z}, vav[3] = {va.x, va.y, va.z};
  const double ubv[3] = {ub.x, ub.y, ub.z}, vbv[3] = {vb.x, vb.y, vb.z};
  ParallelogramCoordinates(e0, e1, a0, uav, vav, onA);
  ParallelogramCoordinates(e0, e1, b0, ubv, vbv, onB);
  // Ends that are crossing points lie exactly on their edge.
  if (lo == 0.0) SnapAcrossEdge(ea[0], onA);
  if (hi == 1.0) SnapAcrossEdge(ea[1], onA + 2);
  // onB lists the ends in the direction of a's chord, so b's lower end belongs in the first pair
  // of slots. The exact comparisons below work because lo and hi are copies of these values unless
  // a's own end cut them off.
  const bool b0First = sb0 < sb1;
  if (sb0 == lo || sb0 == hi) SnapAcrossEdge(eb[0], onB + (b0First ? 0 : 2));
  if (sb1 == lo || sb1 == hi) SnapAcrossEdge(eb[1], onB + (b0First ? 2 : 0));
  return 2;
}

// ---------------------------------------------------------------------------
// Grid against grid.

namespace {

constexpr double kBoxSlack = 1e-5;
constexpr double kCoincident = 1e-5;
constexpr double kDiagonal = 1e-8;

struct CellBox {
  double lo[3], hi[3];
};

CellBox BoxOfCell(const PointMatrix& g, int i, int j) {
  CellBox b;
  for (int k = 0; k < 3; ++k) {
    b.lo[k] = b.hi[k] = g.At(i, j)[k];
    for (const double* p : {g.At(i, j + 1), g.At(i + 1, j), g.At(i + 1, j + 1)}) {
      b.lo[k] = std::min(b.lo[k], p[k]);
      b.hi[k] = std::max(b.hi[k], p[k]);
    }
  }
  return b;
}

bool Apart(const CellBox& a, const CellBox& b) {
  // A gap on a single axis is enough to separate the boxes; the slack keeps touching cells in
  // play.
  for (int k = 0; k < 3; ++k)
    if (a.lo[k] > b.hi[k] + kBoxSlack || b.lo[k] > a.hi[k] + kBoxSlack) return true;
  return false;
}

void Grow(CellBox& into, const CellBox& b) {
  for (int k = 0; k < 3; ++k) {
    into.lo[k] = std::min(into.lo[k], b.lo[k]);
    into.hi[k] = std::max(into.hi[k], b.hi[k]);
  }
}

bool Coincide(const double* p, const double* q) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(p[k] - q[k]) > kCoincident) return false;
  return true;
}

// One grid's side of a triangle pair: the cell, its parameters and the
// triangle (0: P00 P10 P01, 1: P11 P01 P10).
struct CellSide {
  const PointMatrix& grid;
  const Vector& u;
  const Vector& v;
  int i, j;

  const double* P(int di, int dj) const { return grid.At(i + di, j + dj); }
  void Triangle(int tri, const double* out[3]) const {
    // Triangle 1 starts at the opposite corner and runs backwards, so in both triangles s follows
    // u and t follows v.
    if (tri == 0) {
      out[0] = P(0, 0), out[1] = P(1, 0), out[2] = P(0, 1);
    } else {
      out[0] = P(1, 1), out[1] = P(0, 1), out[2] = P(1, 0);
    }
  }
  // Moves ends on the diagonal of a cell with a collapsed edge onto that edge.
  // Result: true when the cell's second triangle adds nothing (skip it).
  bool SnapCollapsed(int tri, double* ends) const {
    int which = -1;
    double value = 0.0;
    bool skipSecond = false;
    // The second triangle then has two equal corners and no area, and the diagonal of this one
    // coincides with the cell's side at s = 1.
    if (tri == 0 && Coincide(P(0, 1), P(1, 1))) which = 0, value = 1.0, skipSecond = true;
    else if (tri == 0 && Coincide(P(1, 0), P(1, 1))) which = 1, value = 1.0, skipSecond = true;
    else if (tri == 1 && Coincide(P(0, 0), P(1, 0))) which = 0, value = 0.0;
    else if (tri == 1 && Coincide(P(0, 0), P(0, 1))) which = 1, value = 0.0;
    if (which < 0) return false;
    // An end is on the diagonal when s + t = 1. With P01 and P11 together in triangle 0, (0.3,
    // 0.7) becomes (1, 0.7): the same point in space, but on the side of the cell in parameters.
    for (int e = 0; e < 2; ++e)
      if (std::fabs(ends[2 * e] + ends[2 * e + 1] - 1.0) < kDiagonal) ends[2 * e + which] = value;
    return skipSecond;
  }
  // The ends (s, t) as surface parameters (u, v).
  void ToParameters(int tri, const double* ends, double* uv) const {
    // Triangle 1 is measured from the far corner, so its limits are swapped: u from 0.2 to 0.4
    // with s = 0.25 gives 0.35.
    const double u0 = tri == 0 ? u[i] : u[i + 1], u1 = tri == 0 ? u[i + 1] : u[i];
    const double v0 = tri == 0 ? v[j] : v[j + 1], v1 = tri == 0 ? v[j + 1] : v[j];
    for (int e = 0; e < 2; ++e) {
      uv[2 * e] = u0 + ends[2 * e] * (u1 - u0);
      uv[2 * e + 1] = v0 + ends[2 * e + 1] * (v1 - v0);
    }
  }
};

}  // namespace

// Compares every cell with every cell of the other grid whose box is near, and files each common
// segment twice, once in each surface's parameters. The parameter vectors need one entry per grid
// row and column, and the result is 0 in all cases.
int PointMatrix::IntersectSampleGrids(const Vector& uParams, const Vector& vParams, const PointMatrix& other,
                                      const Vector& otherU, const Vector& otherV, B_LineArray& piecesOnThis,
                                      B_LineArray& piecesOnOther) const {
  const int otherCols = other.cols - 1;
  std::vector<CellBox> otherBoxes(static_cast<size_t>(std::max(0, (other.rows - 1) * otherCols)));
  CellBox whole{};
  for (int i = 0; i + 1 < other.rows; ++i)
    for (int j = 0; j < otherCols; ++j) {
      const CellBox b = BoxOfCell(other, i, j);
      otherBoxes[static_cast<size_t>(i * otherCols + j)] = b;
      // The first cell seeds the overall box; growing from the zeroed one would wrongly take in
      // the origin.
      if (i == 0 && j == 0) whole = b;
      else Grow(whole, b);
    }
  if (otherBoxes.empty()) return 0;
  for (int i = 0; i + 1 < rows; ++i)
    for (int j = 0; j + 1 < cols; ++j) {
      const CellBox box = BoxOfCell(*this, i, j);
      // One test against the whole other grid spares the inner loops for a distant cell.
      if (Apart(box, whole)) continue;
      const CellSide mine{*this, uParams, vParams, i, j};
      for (int oi = 0; oi + 1 < other.rows; ++oi)
        for (int oj = 0; oj < otherCols; ++oj) {
          if (Apart(box, otherBoxes[static_cast<size_t>(oi * otherCols + oj)])) continue;
          const CellSide theirs{other, otherU, otherV, oi, oj};
          bool skipMine = false;
          for (int ta = 0; ta < 2 && !(ta == 1 && skipMine); ++ta) {
            // Starts afresh for each triangle of this cell, since a skip is only learned from a
            // segment actually found.
            bool skipTheirs = false;
            for (int tb = 0; tb < 2 && !(tb == 1 && skipTheirs); ++tb) {
              const double* A[3];
              const double* B[3];
              mine.Triangle(ta, A);
              theirs.Triangle(tb, B);
              double onA[4], onB[4];
              if (IntersectTriangles(A[0], A[1], A[2], B[0], B[1], B[2], onA, onB) != 2) continue;
              // The call stands before the || so that the ends are still snapped when the flag is
              // already set.
              skipMine = mine.SnapCollapsed(ta, onA) || skipMine;
              skipTheirs = theirs.SnapCollapsed(tb, onB) || skipTheirs;
              double uvA[4], uvB[4];
              mine.ToParameters(ta, onA, uvA);
              theirs.ToParameters(tb, onB, uvB);
              // Both pieces start at the same end of the segment, so they run the same way on the
              // two surfaces.
              B_Line pieceA(2, uvA), pieceB(2, uvB);
              piecesOnThis.AddPiecePair(pieceA, piecesOnOther, pieceB);
            }
          }
        }
    }
  // Each segment is still a separate two-point piece, so pieces are joined before those with loose
  // ends are dropped.
  piecesOnThis.JoinOpenPieces(&piecesOnOther);
  piecesOnThis.RemoveLooseEndedPieces(piecesOnOther);
  return 0;
}

}  // namespace vjlib
