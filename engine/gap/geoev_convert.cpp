/*
 * Turns curves and surfaces given in other bases into piecewise Bezier form, with rational data
 * made homogeneous by multiplying the coordinates by the weight. B-splines go through knot
 * insertion: the copies are planned and checked first, then knots and control points are refined
 * in place, and finally the breakpoints and the Bezier part of the net are cut out. The other
 * bases share one matrix path, in which each segment's control points are multiplied by the
 * product of the basis matrix and the monomial table, so geoev_init_monomial_table must have run
 * before. Size checks come before the first allocation, so a conversion that returns 0 leaves
 * nothing to release. On success the caller owns the coordinate and breakpoint arrays and gives
 * them back through the two free functions at the end.
 */
#include <cassert>
#include <cstring>

#include "gap/geoev.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
// Totals are computed in 64 bits and held against this limit before they are narrowed to the
// 32-bit counts of the result.
constexpr std::uint64_t kCountLimit = 0xFFFFFFFEu;
constexpr std::uint64_t kRowLimit = 0x7FFFFFFFu;
// Degree d needs d + 1 rows and columns, so the local matrices below hold degrees up to 21; a
// higher degree would write past them.
constexpr int kMatrixSize = kGeoevMaxDegree + 1;

// Only reports the error; the callers return failure themselves. The text goes through "%s" so
// that a percent sign in it is not taken as a format.
void overflow(int code, const char* text) {
  ModuleScope scope(MOD_GEOEV);
  zt_nerror(code, "%s", text);
}

constexpr const char* kBsplineOverflow = "error in convert_bspl_bez: integer overflow";

double* new_doubles(std::size_t count) {
  return static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * count));
}

double* copy_doubles(const double* from, std::size_t count) {
  double* to = new_doubles(count);
  std::memcpy(to, from, sizeof(double) * count);
  return to;
}

// Index of the weight array: the last for curves, array 3 for surfaces.
int weight_index(int n, int directions) { return directions == 2 ? 3 : n - 1; }

// Homogeneous form: every array but the weight multiplied by the weight.
void weigh(double** arrays, int n, int weight, std::size_t count) {
  // The weight array itself is left as it is, because it is both the factor for the other arrays
  // and the divisor when the form is evaluated. With w = 2, x = 3 becomes 6.
  for (int i = 0; i < n; ++i) {
    if (i == weight) continue;
    for (std::size_t k = 0; k < count; ++k) arrays[i][k] *= arrays[weight][k];
  }
}

// --- B-spline by knot insertion ---

// Per-direction insertion plan: the total number of copies; false (with
// its error) when the knot count would overflow.
bool plan_copies(const double* t, std::uint32_t m, int p, std::uint64_t* copies) {
  *copies = 0;
  // Index of the knot that ends the curve's domain, which runs from t[p] to t[m − p − 1]. The
  // subtraction is unsigned, so m must exceed p.
  std::uint32_t domain_end = m - p - 1;
  for (std::uint32_t a = 0; a < m;) {
    std::uint32_t b = a;
    while (b + 1 < m && t[b + 1] == t[a]) ++b;
    std::uint32_t run = b - a + 1;
    // Only runs that touch the domain are raised to p copies; runs wholly outside it are dropped
    // later by extract_breakpoints. For p = 3 and knots 0 0 0 0 1 2 2 2 2 the end runs already
    // have 4 copies and the single 1 gets 2 more, so 11 knots and 11 − 3 − 1 = 7 points result,
    // which is two cubic segments.
    if (b >= static_cast<std::uint32_t>(p) && a <= domain_end && run < static_cast<std::uint32_t>(p)) {
      *copies += p - run;
      if (m + *copies > kCountLimit) {
        // The code tells whether the count overflowed at a run that reaches the domain end (25) or
        // at an earlier one (26).
        overflow(b >= domain_end ? 25 : 26, kBsplineOverflow);
        return false;
      }
    }
    a = b + 1;
  }
  return true;
}

// Control points along one direction: point i occupies `width` doubles from
// base + i × stride (width 1 along u; a whole row along v).
struct PointLine {
  // Does not own the points; it refers into a coordinate array that must have room for the refined
  // net.
  double* base;
  std::size_t stride;
  std::size_t width;
  double* at(std::size_t i) const { return base + i * stride; }
};

// Boehm's single knot insertion of x, in place: `t` holds `length` knots
// (room for one more), the line length − p − 1 points (room for one more).
void insert_knot(double* t, std::uint32_t length, int p, double x, const PointLine* lines, std::size_t line_count) {
  // k becomes the last index whose knot is not above x, so the new copy goes in behind the
  // existing ones.
  std::uint32_t k = 0;
  while (k + 1 < length && t[k + 1] <= x) ++k;
  // s is the number of copies of x already present; each one saves a blend below, so p − s points
  // are recomputed.
  int s = 0;
  for (std::uint32_t i = 0; i < length; ++i)
    if (t[i] == x) ++s;
  std::size_t points = length - p - 1;
  for (std::size_t l = 0; l < line_count; ++l) {
    const PointLine& line = lines[l];
    // Opens a gap by moving the points from k − s on up by one. It runs from the top down so that
    // no point is overwritten before it has been moved.
    for (std::int64_t i = static_cast<std::int64_t>(points); i >= std::int64_t{k} - s + 1; --i)
      std::memcpy(line.at(static_cast<std::size_t>(i)), line.at(static_cast<std::size_t>(i - 1)),
                  sizeof(double) * line.width);
    // Blends downwards because point i needs the old value of point i − 1. Here t[i] < x < t[i +
    // p], so the divisor is not zero. Inserting 1 into 0 0 0 0 1 2 2 2 2 with p = 3 gives k = 4
    // and s = 1: points 3 and 2 are recomputed, both with a = 1/2, each as the mean of itself and
    // its predecessor.
    for (std::int64_t i = std::int64_t{k} - s; i >= std::int64_t{k} - p + 1; --i) {
      double a = (x - t[i]) / (t[i + p] - t[i]);
      double* q = line.at(static_cast<std::size_t>(i));
      const double* prev = line.at(static_cast<std::size_t>(i - 1));
      for (std::size_t w = 0; w < line.width; ++w) q[w] = a * q[w] + (1 - a) * prev[w];
    }
  }
  // The knots may change only after all lines are done, since every line's blend factors are taken
  // from the old vector.
  std::memmove(t + k + 2, t + k + 1, sizeof(double) * (length - k - 1));
  t[k + 1] = x;
}

// Inserts the planned copies of every run along one direction. Result: the
// new knot count.
std::uint32_t refine_direction(double* t, std::uint32_t m, int p, const PointLine* lines, std::size_t line_count) {
  std::uint32_t length = m;
  for (std::uint32_t a = 0; a < length;) {
    std::uint32_t b = a;
    while (b + 1 < length && t[b + 1] == t[a]) ++b;
    std::uint32_t run = b - a + 1;
    // Copies inserted before this run shift it and the domain end alike, so
    // the plan's tests hold on the current vector.
    std::uint32_t domain_end = length - p - 1;
    if (b >= static_cast<std::uint32_t>(p) && a <= domain_end && run < static_cast<std::uint32_t>(p)) {
      // The value is copied out because insert_knot shifts the array it came from.
      double x = t[a];
      for (std::uint32_t c = run; c < static_cast<std::uint32_t>(p); ++c) insert_knot(t, length++, p, x, lines, line_count);
      // The run now has exactly p copies starting at a; moving b to its end keeps the scan from
      // visiting the new copies.
      b = a + p - 1;
    }
    a = b + 1;
  }
  return length;
}

// Breakpoints t'[g], t'[g + p], ... written over the front of the knots.
// Out: g. Result: their count N.
std::uint32_t extract_breakpoints(double* t, std::uint32_t length, int p, std::uint32_t* g) {
  // Finds the start of the run that holds t[p], but not before index 1, so the extra knot of a
  // start with p + 1 copies is skipped. The search ends at p at the latest.
  std::uint32_t first = 1;
  while (t[first] != t[p]) ++first;
  *g = first;
  std::uint32_t count = 0;
  // Every run inside the domain now has p copies, so a step of p lands on the next distinct value.
  // Writing to the front does no harm because count stays below i. The knots 0 0 0 0 1 1 1 2 2 2 2
  // with p = 3 are read at 1, 4 and 7 and give 0, 1, 2.
  for (std::uint32_t i = first; i <= length - p - 1; i += p) t[count++] = t[i];
  return count;
}
}  // namespace

// The net is allocated at its refined size from the start, and the input rows are spread out to
// the wider row length, so insertion never has to reallocate.
int convert_bspl_bez(const std::uint16_t* degrees, const double* const* coords, int n, std::uint32_t points,
                     int rational, const double* const* knots, int directions, const std::uint32_t* knot_counts,
                     double** out_coords, std::uint32_t* out_points, double** out_params,
                     std::uint32_t* out_counts) {
  assert(n <= kBezierCoordSlots && directions >= 1 && directions <= 2);
  std::uint64_t new_knots[2] = {}, refined[2] = {1, 1}, total = 1;
  for (int d = 0; d < directions; ++d) {
    std::uint64_t copies;
    if (!plan_copies(knots[d], knot_counts[d], degrees[d], &copies)) return 0;
    new_knots[d] = knot_counts[d] + copies;
    // A vector of K knots of degree p carries K − p − 1 control points; for a curve the second
    // direction stays at 1.
    refined[d] = new_knots[d] - degrees[d] - 1;
    total *= refined[d];
    if (total > kCountLimit) {
      overflow(27, kBsplineOverflow);
      return 0;
    }
  }
  if (directions == 2 && refined[0] > kRowLimit) {
    overflow(28, kBsplineOverflow);
    return 0;
  }
  double* t[2] = {};
  for (int d = 0; d < directions; ++d) {
    t[d] = new_doubles(new_knots[d]);
    std::memcpy(t[d], knots[d], sizeof(double) * knot_counts[d]);
  }
  // Input points at their places in the refined net (row length refined[0]).
  std::size_t in_row = knot_counts[0] - degrees[0] - 1;
  // For a curve this comes to one row.
  std::size_t in_rows = points / in_row;
  for (int i = 0; i < n; ++i) {
    out_coords[i] = new_doubles(total);
    for (std::size_t r = 0; r < in_rows; ++r)
      std::memcpy(out_coords[i] + r * refined[0], coords[i] + r * in_row, sizeof(double) * in_row);
  }
  if (rational) weigh(out_coords, n, weight_index(n, directions), total);
  // Along u every input row, then along v every column of the widened net.
  std::size_t line_count = static_cast<std::size_t>(n) * in_rows;
  auto* lines = static_cast<PointLine*>(zt_mem_int_allocate("", 0, sizeof(PointLine) * line_count));
  for (int i = 0; i < n; ++i)
    for (std::size_t r = 0; r < in_rows; ++r) lines[i * in_rows + r] = {out_coords[i] + r * refined[0], 1, 1};
  // The weights are multiplied in before this point because the blends of knot insertion are
  // linear and hold for homogeneous values, not for the plain coordinates of a rational form.
  std::uint32_t length[2];
  length[0] = refine_direction(t[0], knot_counts[0], degrees[0], lines, line_count);
  if (directions == 2) {
    // Along v a whole row counts as one point, so one line per coordinate array is enough and the
    // first n entries are reused. This pass has to follow the one along u, which fills the rows to
    // their full width.
    for (int i = 0; i < n; ++i) lines[i] = {out_coords[i], refined[0], refined[0]};
    length[1] = refine_direction(t[1], knot_counts[1], degrees[1], lines, n);
  }
  zt_mem_int_release("", 0, lines);
  std::uint32_t g[2] = {1, 1}, net[2] = {1, 1};
  std::uint64_t final_total = 1;
  for (int d = 0; d < directions; ++d) {
    out_counts[d] = extract_breakpoints(t[d], length[d], degrees[d], &g[d]);
    // Only the breakpoints at the front are kept; the knot buffer passes to the caller as the
    // parameter array.
    out_params[d] = static_cast<double*>(zt_mem_int_reallocate("", 0, t[d], sizeof(double) * out_counts[d]));
    net[d] = (out_counts[d] - 1) * degrees[d] + 1;
    final_total *= net[d];
  }
  // Only a domain that starts or ends inside the knot vector leaves surplus points. Uniform knots
  // 0 to 7 with p = 3 refine to 8 points with g = 3, of which points 2 to 5 are the single segment
  // on [3, 4].
  if (final_total < total) {
    // The Bezier net starts at index g − 1 in each direction.
    std::size_t first_row = directions == 2 ? g[1] - 1 : 0;
    for (int i = 0; i < n; ++i) {
      // Rows are packed in ascending order. Each source lies at or behind its target, so no row is
      // overwritten before it has been moved.
      for (std::size_t r = 0; r < (directions == 2 ? net[1] : 1); ++r)
        std::memmove(out_coords[i] + r * net[0], out_coords[i] + (first_row + r) * refined[0] + (g[0] - 1),
                     sizeof(double) * net[0]);
      out_coords[i] = static_cast<double*>(zt_mem_int_reallocate("", 0, out_coords[i], sizeof(double) * final_total));
    }
  }
  *out_points = static_cast<std::uint32_t>(final_total);
  return 1;
}

// The values are Bezier points already, so neither degrees nor a change of basis is needed.
// Breakpoints and coordinates are copied and the input stays untouched. The weighting is
// unconditional, so the weight array must be present.
int geoev_convert_rational_bezier(const double* const* coords, int n, std::uint32_t points,
                                  const double* const* params, int directions, const std::uint32_t* counts,
                                  double** out_coords, std::uint32_t* out_points, double** out_params,
                                  std::uint32_t* out_counts) {
  assert(n <= kBezierCoordSlots);
  for (int d = 0; d < directions; ++d) {
    out_params[d] = copy_doubles(params[d], counts[d]);
    out_counts[d] = counts[d];
  }
  for (int i = 0; i < n; ++i) out_coords[i] = copy_doubles(coords[i], points);
  weigh(out_coords, n, weight_index(n, directions), points);
  *out_points = points;
  return 1;
}

namespace {
// W = M T for one direction: the Bezier points of a segment from its input
// control points, W[r][c] = sum over k of M[r][k] T[d][k][c].
void product_matrix(const double* m, int d, double w[kMatrixSize][kMatrixSize]) {
  // Column c of W lists how much each input control point adds to Bezier point c. M[r][k] is the
  // t^k coefficient of control point r's basis function. For the cardinal matrix, column 0 is (0,
  // 1, 0, 0), so the segment starts at its second control point, and column 1 is (−1/6, 1, 1/6,
  // 0).
  for (int r = 0; r <= d; ++r)
    for (int c = 0; c <= d; ++c) {
      double sum = 0;
      for (int k = 0; k <= d; ++k) sum += m[r * (d + 1) + k] * geoev_monomial_table[d][k][c];
      w[r][c] = sum;
    }
}

// One input value of a rational or polynomial item: weighted when rational.
double input_value(const double* const* coords, int i, int weight, int rational, std::size_t k) {
  // Weighting happens on each read because the input arrays are const and are not copied first.
  if (!rational || i == weight) return coords[i][k];
  return coords[i][k] * coords[weight][k];
}

// Segment s reads d + 1 control points from s × step and writes its Bezier points from s × d.
void convert_matrix_segment(const double* const* coords, double* const* out, int n, int weight, int rational,
                            int d, std::uint32_t step, double w[kMatrixSize][kMatrixSize], std::uint32_t segment,
                            bool last) {
  std::size_t in_first = std::size_t{segment} * step;
  std::size_t out_first = std::size_t{segment} * d;
  // The end point of a segment is the first point of the next one, which writes it; only the last
  // segment writes its own. A break between segments would therefore not survive: the joint takes
  // the later segment's value.
  int columns = last ? d + 1 : d;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < columns; ++c) {
      double sum = 0;
      for (int r = 0; r <= d; ++r) sum += input_value(coords, i, weight, rational, in_first + r) * w[r][c];
      out[i][out_first + c] = sum;
    }
}

// Degrees, control point steps and row lengths shared by all patches of one surface; in_row counts
// input control points and out_row Bezier points.
struct SurfaceShape {
  int du, dv;
  std::uint32_t su, sv;
  std::size_t in_row, out_row;
};

// Applies the matrices one direction at a time, first along u into a scratch block and then along
// v, which needs far fewer products than summing over all control points for each result.
void convert_matrix_patch(const double* const* coords, double* const* out, int n, int weight, int rational,
                          const SurfaceShape& shape, double wu[kMatrixSize][kMatrixSize],
                          double wv[kMatrixSize][kMatrixSize], std::uint32_t iu, std::uint32_t iv, bool last_u,
                          bool last_v) {
  // As with curves, the border shared with the next patch is left to that patch, in each direction
  // separately.
  int cols = last_u ? shape.du + 1 : shape.du;
  int rows = last_v ? shape.dv + 1 : shape.dv;
  std::size_t in_first = std::size_t{iv} * shape.sv * shape.in_row + std::size_t{iu} * shape.su;
  std::size_t out_first = std::size_t{iv} * shape.dv * shape.out_row + std::size_t{iu} * shape.du;
  double across[kMatrixSize][kMatrixSize];  // [input row][output column]
  for (int i = 0; i < n; ++i) {
    // All dv + 1 input rows are needed even when the last output row is left out, since each
    // output row blends all of them.
    for (int rv = 0; rv <= shape.dv; ++rv)
      for (int cu = 0; cu < cols; ++cu) {
        double sum = 0;
        for (int ru = 0; ru <= shape.du; ++ru)
          sum += input_value(coords, i, weight, rational, in_first + rv * shape.in_row + ru) * wu[ru][cu];
        across[rv][cu] = sum;
      }
    for (int cv = 0; cv < rows; ++cv)
      for (int cu = 0; cu < cols; ++cu) {
        double sum = 0;
        for (int rv = 0; rv <= shape.dv; ++rv) sum += across[rv][cu] * wv[rv][cv];
        out[i][out_first + cv * shape.out_row + cu] = sum;
      }
  }
}

// Converts the patches of one v segment; the patch with iu + 2 == nu is the last along u and
// closes the row.
void convert_matrix_strip(const double* const* coords, double* const* out, int n, int weight, int rational,
                          const SurfaceShape& shape, double wu[kMatrixSize][kMatrixSize],
                          double wv[kMatrixSize][kMatrixSize], std::uint32_t nu, std::uint32_t iv, bool last_v) {
  for (std::uint32_t iu = 0; iu + 1 < nu; ++iu)
    convert_matrix_patch(coords, out, n, weight, rational, shape, wu, wv, iu, iv, iu + 2 == nu, last_v);
}
}  // namespace

// Needs at least two breakpoints per direction, and input arrays that hold step × (N − 2) + d + 1
// control points along each.
int geoev_convert_matrix_basis(const std::uint16_t* degrees, const double* const* matrices,
                               const std::uint32_t* steps, const double* const* coords, int n, int rational,
                               const double* const* params, int directions, const std::uint32_t* counts,
                               double** out_coords, std::uint32_t* out_points, double** out_params,
                               std::uint32_t* out_counts) {
  assert(n <= kBezierCoordSlots && directions >= 1 && directions <= 2);
  std::uint64_t total = 1;
  for (int d = 0; d < directions; ++d) {
    // N − 1 segments of degree d share their joints, which leaves (N − 1) d + 1 points per
    // direction.
    total *= std::uint64_t{counts[d] - 1} * degrees[d] + 1;
    if (total > kCountLimit) {
      overflow(29, "error in converting to Bezier: integer overflow");
      return 0;
    }
  }
  double w[2][kMatrixSize][kMatrixSize];
  for (int d = 0; d < directions; ++d) {
    product_matrix(matrices[d], degrees[d], w[d]);
    out_params[d] = copy_doubles(params[d], counts[d]);
    out_counts[d] = counts[d];
  }
  for (int i = 0; i < n; ++i) out_coords[i] = new_doubles(total);
  int weight = weight_index(n, directions);
  if (directions == 1) {
    for (std::uint32_t s = 0; s + 1 < counts[0]; ++s)
      convert_matrix_segment(coords, out_coords, n, weight, rational, degrees[0], steps[0], w[0], s,
                             s + 2 == counts[0]);
  } else {
    // With 5 breakpoints in u, degree 3 and step 1, an input row has 1 × 3 + 3 + 1 = 7 control
    // points and an output row 3 × 4 + 1 = 13 Bezier points.
    SurfaceShape shape{degrees[0], degrees[1], steps[0], steps[1],
                       std::size_t{steps[0]} * (counts[0] - 2) + degrees[0] + 1,
                       std::size_t{degrees[0]} * (counts[0] - 1) + 1};
    for (std::uint32_t iv = 0; iv + 1 < counts[1]; ++iv)
      convert_matrix_strip(coords, out_coords, n, weight, rational, shape, w[0], w[1], counts[0], iv,
                           iv + 2 == counts[1]);
  }
  *out_points = static_cast<std::uint32_t>(total);
  return 1;
}

int geoev_convert_basis_matrix(const std::uint16_t* degrees, const double* const* matrices,
                               const std::uint32_t* steps, const double* const* coords, int n, int rational,
                               const double* const* params, int directions, const std::uint32_t* counts,
                               double** out_coords, std::uint32_t* out_points, double** out_params,
                               std::uint32_t* out_counts) {
  return geoev_convert_matrix_basis(degrees, matrices, steps, coords, n, rational, params, directions, counts,
                                    out_coords, out_points, out_params, out_counts);
}

// Power coefficients are the case where the basis matrix is the identity, so W is the monomial
// table itself. The powers are of the local parameter in [0, 1]. Coefficients 1, 2, 3 of 1 + 2t +
// 3t² give the Bezier values 1, 1 + 2/2 = 2 and 1 + 2 + 3 = 6.
int geoev_convert_taylor(const std::uint16_t* degrees, const double* const* coords, int n, int rational,
                         const double* const* params, int directions, const std::uint32_t* counts,
                         double** out_coords, std::uint32_t* out_points, double** out_params,
                         std::uint32_t* out_counts) {
  double identity[2][kMatrixSize * kMatrixSize] = {};
  const double* matrices[2];
  std::uint32_t steps[2];
  for (int d = 0; d < directions; ++d) {
    int size = degrees[d] + 1;
    // Rows are packed d + 1 apart, the layout product_matrix reads, not kMatrixSize apart.
    for (int r = 0; r < size; ++r) identity[d][r * size + r] = 1;
    matrices[d] = identity[d];
    // Segments share no coefficients, so each starts d + 1 values after the one before.
    steps[d] = static_cast<std::uint32_t>(size);
  }
  return geoev_convert_matrix_basis(degrees, matrices, steps, coords, n, rational, params, directions, counts,
                                    out_coords, out_points, out_params, out_counts);
}

// The four basis functions sum to 1 at every t. The second, 1 − 2.5t² + 1.5t³, is 1 at t = 0 and 0
// at t = 1, so the curve passes through the middle two control points of each segment.
const double geoev_cardinal_matrix[16] = {0.0, -0.5, 1.0,  -0.5, 1.0, 0.0, -2.5, 1.5,
                                          0.0, 0.5,  2.0,  -1.5, 0.0, 0.0, -0.5, 0.5};

// N breakpoints need N + 2 control points per direction; the first and last only shape the end
// tangents.
int geoev_convert_cardinal(const double* const* coords, int n, int rational, const double* const* params,
                           int directions, const std::uint32_t* counts, double** out_coords,
                           std::uint32_t* out_points, double** out_params, std::uint32_t* out_counts) {
  const std::uint16_t degrees[2] = {3, 3};
  const double* matrices[2] = {geoev_cardinal_matrix, geoev_cardinal_matrix};
  const std::uint32_t steps[2] = {1, 1};
  return geoev_convert_matrix_basis(degrees, matrices, steps, coords, n, rational, params, directions, counts,
                                    out_coords, out_points, out_params, out_counts);
}

void geoev_free_coord_arrays(double** slots) {
  // Goes over all 49 slots, while a conversion sets only the first n, so the caller must have set
  // the others to null beforehand. Clearing each slot makes a second call harmless.
  for (int i = 0; i < kBezierCoordSlots; ++i) {
    zt_mem_int_release("", 0, slots[i]);
    slots[i] = nullptr;
  }
}

void geoev_free_param_arrays(double** slots) {
  // A curve fills only the first slot; the second must be null then.
  for (int i = 0; i < 2; ++i) {
    zt_mem_int_release("", 0, slots[i]);
    slots[i] = nullptr;
  }
}
