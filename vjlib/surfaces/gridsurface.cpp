// A bicubic surface through a grid of points: local (Akima-style) tangents
// and twists from the neighbouring slopes, then one Hermite patch per grid
// cell on doubled interior knots, so that the surface is C1 and a bump stays
// where it is.
#include <array>
#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/line.h"
#include "core/vector.h"
#include "entities/knotvector.h"
#include "entities/nurbssurface.h"

namespace vjlib {

namespace {

using V3 = std::array<double, 3>;

V3 operator+(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 operator-(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 operator*(double s, const V3& a) { return {s * a[0], s * a[1], s * a[2]}; }

// The result is zero when the vectors are parallel or one of them is zero, so a straight run of
// slopes counts as no bend.
double CrossLength(const V3& a, const V3& b) {
  return std::hypot(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// Akima's weight of the slope leaving a point against the one arriving.
double Weight(const V3& m1, const V3& m2, const V3& m3, const V3& m4) {
  // The arguments are four consecutive slopes, m2 arriving at the point and m3 leaving it. A bend
  // of 1 before the point and 3 after it gives 1 / (1 + 3) = 0.25 for the leaving slope.
  const double a = CrossLength(m1, m2);
  // With no bend before the point the arriving slope is kept; returning here also avoids 0 / 0
  // when both sides are straight.
  if (a == 0.0) return 0.0;
  return a / (a + CrossLength(m3, m4));
}

// A grid of vectors indexed from -1 in both directions.
class SlopeGrid {
 public:
  SlopeGrid(int rows, int cols) : cols_(cols + 3), values_(static_cast<size_t>((rows + 3) * (cols + 3))) {}
  // Indices are not checked; they may run from -1 to rows + 1 and from -1 to cols + 1. With cols =
  // 4 a stored row has 7 entries, so (-1, -1) is entry 0 and (0, 0) is entry 8.
  V3& operator()(int i, int j) { return values_[static_cast<size_t>((i + 1) * cols_ + j + 1)]; }

 private:
  int cols_;
  std::vector<V3> values_;
};

// Linear extrapolation of the slope beyond the data: x[n] = 2 x[n-1] - x[n-2].
void Extrapolate(V3& out, const V3& near, const V3& far) { out = 2.0 * near - far; }

}  // namespace

QelNurbsSurface::QelNurbsSurface(const PointMatrix& grid) {
  // Order 4 with two poles per grid line needs 2n + 4 knots in each direction, which is what
  // DoubledKnots delivers; the two must change together.
  Allocate(3, 4, 4, 2 * grid.rows, 2 * grid.cols);
  InterpolateGrid(grid);
}

// Mean chord parameters (mode 1) of the grid's rows (alongRows) or columns.
static Vector MeanParameters(const PointMatrix& grid, bool alongRows) {
  // The surface has a single knot vector per direction, so the lines have to agree on one
  // parameter per grid point: 0.4 on one row and 0.6 on another average to 0.5.
  const int lines = alongRows ? grid.rows : grid.cols, n = alongRows ? grid.cols : grid.rows;
  Vector mean(n, 0.0);
  for (int l = 0; l < lines; ++l) {
    const Line line = alongRows ? Line(grid.Row(l)) : grid.GetColumn(l);
    const Vector t = line.ChordParameters(1);
    for (int k = 0; k < n; ++k) mean[k] += t[k] / lines;
  }
  return mean;
}

// InterpolateGrid divides by these gaps. The negated comparison also rejects NaN, while a vector
// with fewer than two values passes, so the grid size needs its own test.
static bool Distinct(const Vector& t) {
  for (int k = 1; k < t.Count(); ++k)
    if (!(t[k] - t[k - 1] > 1e-6)) return false;
  return true;
}

// (0, 0, t_0 .. t_n-1, 1, 1) with every value doubled: 2n + 4 knots.
static KnotVector DoubledKnots(const Vector& t) {
  KnotVector base(t.Count() + 4);
  base[0] = base[1] = 0.0;
  for (int k = 0; k < t.Count(); ++k) base[k + 2] = t[k];
  base[t.Count() + 2] = base[t.Count() + 3] = 1.0;
  // Elevation adds one to each knot's multiplicity: t = (0, 0.4, 1) gives 0, 0, 0, 0.4, 1, 1, 1
  // and then four zeros, 0.4 twice and four ones, 10 knots for 6 poles.
  return base.DegreeElevated();
}

void QelNurbsSurface::InterpolateGrid(const PointMatrix& grid) {
  const int R = grid.rows, C = grid.cols;
  const Vector r = R >= 3 && C >= 3 ? MeanParameters(grid, false) : Vector(0, 0.0);
  const Vector s = R >= 3 && C >= 3 ? MeanParameters(grid, true) : Vector(0, 0.0);
  if (R < 3 || C < 3 || grid.dim != 3 || !Distinct(r) || !Distinct(s)) {
    // A negative dim marks the failure, and -|dim| keeps the mark if it is already set. The return
    // comes before any knot or pole is written.
    dim = static_cast<short>(-std::abs(dim));
    return;
  }
  *knots_u = DoubledKnots(r);
  *knots_v = DoubledKnots(s);
  auto P = [&](int i, int c) { return V3{grid.At(i, c)[0], grid.At(i, c)[1], grid.At(i, c)[2]}; };
  // A holds the slopes from row to row, B those from column to column. A(j, c) belongs to the
  // interval from row j - 1 to row j, so the data fill only j = 1 .. R - 1.
  SlopeGrid A(R, C), B(R, C);
  for (int j = 1; j < R; ++j)
    for (int c = 0; c < C; ++c) A(j, c) = (1.0 / (r[j] - r[j - 1])) * (P(j, c) - P(j - 1, c));
  for (int i = 0; i < R; ++i)
    for (int k = 1; k < C; ++k) B(i, k) = (1.0 / (s[k] - s[k - 1])) * (P(i, k) - P(i, k - 1));
  for (int c = 0; c < C; ++c) {
    // The inner slope must come first, as the outer one is extrapolated from it. Reading A(1, c)
    // and A(2, c) is why three rows are required.
    Extrapolate(A(0, c), A(1, c), A(2, c));
    Extrapolate(A(-1, c), A(0, c), A(1, c));
    Extrapolate(A(R, c), A(R - 1, c), A(R - 2, c));
    Extrapolate(A(R + 1, c), A(R, c), A(R - 1, c));
  }
  // This runs over the extrapolated rows too, so it must follow the loop above; the twist terms
  // read those corner entries.
  for (int j = -1; j <= R + 1; ++j) {
    Extrapolate(A(j, -1), A(j, 0), A(j, 1));
    Extrapolate(A(j, C), A(j, C - 1), A(j, C - 2));
    Extrapolate(A(j, C + 1), A(j, C), A(j, C - 1));
  }
  for (int i = 0; i < R; ++i) {
    Extrapolate(B(i, 0), B(i, 1), B(i, 2));
    Extrapolate(B(i, -1), B(i, 0), B(i, 1));
    Extrapolate(B(i, C), B(i, C - 1), B(i, C - 2));
    Extrapolate(B(i, C + 1), B(i, C), B(i, C - 1));
  }
  for (int k = -1; k <= C + 1; ++k) {
    Extrapolate(B(-1, k), B(0, k), B(1, k));
    Extrapolate(B(R, k), B(R - 1, k), B(R - 2, k));
    Extrapolate(B(R + 1, k), B(R, k), B(R - 1, k));
  }
  PointMatrix tu(R, C, 3), tv(R, C, 3), twist(R, C, 3);
  for (int i = 0; i < R; ++i)
    for (int c = 0; c < C; ++c) {
      // On the first row the extrapolated slopes bend exactly as much as A(1, c) and A(2, c), so f
      // is 1/2 unless these are parallel, and the tangent becomes 1.5 A(1, c) - 0.5 A(2, c).
      const double f = Weight(A(i - 1, c), A(i, c), A(i + 1, c), A(i + 2, c));
      const double g = Weight(B(i, c - 1), B(i, c), B(i, c + 1), B(i, c + 2));
      // G and H compare slopes of neighbouring grid lines, not successive slopes along one line;
      // they need A's extra columns and B's extra rows.
      const double G = Weight(A(i, c - 1), A(i, c), A(i, c + 1), A(i, c + 2));
      const double H = Weight(B(i - 1, c), B(i, c), B(i + 1, c), B(i + 2, c));
      const V3 u = f * A(i + 1, c) + (1 - f) * A(i, c);
      const V3 v = g * B(i, c + 1) + (1 - g) * B(i, c);
      const V3 t = (H * G) * (A(i + 1, c + 1) - A(i, c + 1)) + (G * (1 - H)) * (A(i, c + 1) - A(i - 1, c + 1)) +
                   ((1 - G) * H) * (A(i + 1, c) - A(i, c)) + ((1 - G) * (1 - H)) * (A(i, c) - A(i - 1, c));
      for (int k = 0; k < 3; ++k) {
        tu.At(i, c)[k] = u[static_cast<size_t>(k)];
        tv.At(i, c)[k] = v[static_cast<size_t>(k)];
        twist.At(i, c)[k] = t[static_cast<size_t>(k)];
      }
    }
  // The v data precede the u data in both pairs; swapped arguments would still compile, since
  // their types are equal.
  BuildHermiteNet(grid, tv, tu, twist, s, r);
  InvalidateCache();
}

void QelNurbsSurface::BuildHermiteNet(const PointMatrix& grid, const PointMatrix& tv, const PointMatrix& tu,
                                      const PointMatrix& twist, const Vector& s, const Vector& r) {
  const int R = grid.rows, C = grid.cols;
  auto at = [](const PointMatrix& g, int i, int c) { return V3{g.At(i, c)[0], g.At(i, c)[1], g.At(i, c)[2]}; };
  auto put = [&](int a, int b, const V3& p) {
    for (int k = 0; k < 3; ++k) poles->At(a, b)[k] = p[static_cast<size_t>(k)];
  };
  // Cells contribute only their four inner Bezier points, 2(R - 1) by 2(C - 1) in all. The
  // outermost rows and columns complete the 2R by 2C net, and its corners are the grid's corners.
  put(0, 0, at(grid, 0, 0));
  put(0, 2 * C - 1, at(grid, 0, C - 1));
  put(2 * R - 1, 0, at(grid, R - 1, 0));
  put(2 * R - 1, 2 * C - 1, at(grid, R - 1, C - 1));
  for (int i = 0; i + 1 < R; ++i)
    for (int c = 0; c + 1 < C; ++c) {
      // A cubic Bezier end derivative is three times the first leg over the interval, hence the
      // thirds below and the ninth here: du = 0.3 and dv = 0.6 give e = 0.02.
      const double du = r[i + 1] - r[i], dv = s[c + 1] - s[c], e = du * dv / 9.0;
      V3 b[4][4];
      b[0][0] = at(grid, i, c), b[0][3] = at(grid, i, c + 1), b[3][0] = at(grid, i + 1, c), b[3][3] = at(grid, i + 1, c + 1);
      b[0][1] = b[0][0] + (dv / 3) * at(tv, i, c);
      b[0][2] = b[0][3] - (dv / 3) * at(tv, i, c + 1);
      b[3][1] = b[3][0] + (dv / 3) * at(tv, i + 1, c);
      b[3][2] = b[3][3] - (dv / 3) * at(tv, i + 1, c + 1);
      b[1][0] = b[0][0] + (du / 3) * at(tu, i, c);
      b[2][0] = b[3][0] - (du / 3) * at(tu, i + 1, c);
      b[1][3] = b[0][3] + (du / 3) * at(tu, i, c + 1);
      b[2][3] = b[3][3] - (du / 3) * at(tu, i + 1, c + 1);
      // The inner points build on the edge points, so those must be set first. The twist sign is
      // negative at the two corners where exactly one parameter is at its upper end.
      b[1][1] = b[0][1] + b[1][0] - b[0][0] + e * at(twist, i, c);
      b[1][2] = b[0][2] + b[1][3] - b[0][3] - e * at(twist, i, c + 1);
      b[2][1] = b[3][1] + b[2][0] - b[3][0] - e * at(twist, i + 1, c);
      b[2][2] = b[3][2] + b[2][3] - b[3][3] + e * at(twist, i + 1, c + 1);
      // Edge points between two cells are not stored: on double knots they follow from the inner
      // points on both sides. Cell (0, 0) fills rows and columns 1 and 2, the next cell continues
      // at 3.
      for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= 2; ++l) put(2 * i + k, 2 * c + l, b[k][l]);
      // Only cells on the rim of the grid supply the net's outer poles, as no neighbour determines
      // those edges.
      if (i == 0) put(0, 2 * c + 1, b[0][1]), put(0, 2 * c + 2, b[0][2]);
      if (i == R - 2) put(2 * R - 1, 2 * c + 1, b[3][1]), put(2 * R - 1, 2 * c + 2, b[3][2]);
      if (c == 0) put(2 * i + 1, 0, b[1][0]), put(2 * i + 2, 0, b[2][0]);
      if (c == C - 2) put(2 * i + 1, 2 * C - 1, b[1][3]), put(2 * i + 2, 2 * C - 1, b[2][3]);
    }
}

}  // namespace vjlib
