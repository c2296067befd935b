// Knot vectors of the modelling library: run and span search, the knot
// vectors of interpolation, merging and difference of vectors, knot
// refinement (The NURBS Book, Algorithm A5.4), and knot removal.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "geomo/geomoint.h"
#include "runtime/mem.h"

// Neighbours are compared with each other, not with knot[start], so a chain of steps each below
// epsilon counts as one run. For {0, 0, 0, 1} and start 0 the result is 3; in the last run it is
// no_knots, which callers use as an end index.
int geomo_next_distinct_knot(const double* knot, int start, int no_knots, double epsilon) {
  for (int i = start; i + 1 < no_knots; ++i)
    if (std::fabs(knot[i] - knot[i + 1]) >= epsilon) return i + 1;
  return no_knots;
}

// Bisects for the span with knot[i] <= u < knot[i + 1]. u must not lie below knot[p], because low
// never drops under p and the loop would not end. With p = 2, n = 4, knots {0, 0, 0, 0.5, 1, 1, 1}
// and u = 0.5, mid starts at 3 and is the answer.
int geomo_find_span(int n, int p, double u, const double* knot) {
  // No half-open span contains the end value, so it is answered before the search.
  if (u >= knot[n + 1]) return n;
  int low = p;
  int high = n + 1;
  int mid = (low + high) / 2;
  // The half-open test skips spans of zero length, so a u equal to a repeated knot yields the
  // index of its last copy.
  while (u < knot[mid] || u >= knot[mid + 1]) {
    if (u < knot[mid])
      high = mid;
    else
      low = mid;
    mid = (low + high) / 2;
  }
  return mid;
}

// The clamped ends of a vector of `no_knots` knots of degree p: p+1 copies
// of `start` and of `end`.
static void clamp_ends(double* knot, int no_knots, int degree, double start, double end) {
  for (int i = 0; i <= degree; ++i) {
    knot[i] = start;
    knot[no_knots - 1 - i] = end;
  }
}

// Each interior knot is the mean of `degree` consecutive parameters, the first and last parameter
// being left out. Parameters {0, 0.2, 0.6, 1} with degree 2 give one interior knot, (0.2 + 0.6) /
// 2 = 0.4, hence {0, 0, 0, 0.4, 1, 1, 1}. The ends are fixed at 0 and 1, so the parameters should
// span that range.
void geomo_knots_by_averaging(int no_parms, const double* parms, int degree, double* knot) {
  // With no_parms == degree + 1 the loop below does not run and only the clamped ends remain.
  assert(no_parms > degree);
  clamp_ends(knot, no_parms + degree + 1, degree, 0.0, 1.0);
  for (int j = 1; j <= no_parms - degree - 1; ++j) {
    double sum = 0.0;
    for (int i = j; i <= j + degree - 1; ++i) sum += parms[i];
    knot[degree + j] = sum / degree;
  }
}

// The m + 6 knots belong to a cubic with m + 2 control points: one for each parameter and two more
// for the end derivatives. The clamped ends fill 0..3 and m + 2..m + 5, and the inner parameters
// fit exactly between them.
void geomo_knots_cubic_end_derivs(int m, const double* parms, double* knot) {
  clamp_ends(knot, m + 6, 3, 0.0, 1.0);
  for (int i = 1; i <= m - 2; ++i) knot[3 + i] = parms[i];
}

// Fills m + 2 * degree knots whose spacings repeat after m - 1 steps. The averages give knots
// degree + 1 to degree + m; both ends are then extended from spacings already computed.
// parms[degree + 1] is read, so m must be at least degree + 2.
void geomo_knots_periodic(const double* parms, int m, int degree, double* knot) {
  // Parameters extended by p+1 values repeating the spacings from the start.
  auto* e = geomo_alloc<double>(m + degree + 1);
  for (int i = 0; i < m; ++i) e[i] = parms[i];
  for (int k = 0; k <= degree; ++k) e[m + k] = e[m + k - 1] + (parms[k + 1] - parms[k]);
  for (int k = 1; k <= m; ++k) {
    double sum = 0.0;
    for (int i = k; i <= k + degree - 1; ++i) sum += e[i];
    knot[degree + k] = sum / degree;
  }
  geomo_release(e);
  // Runs downwards because each knot is built from the one just above it. The spacing at index i
  // is copied from index i + m - 1, one period later.
  for (int k = 0; k <= degree; ++k)
    knot[degree - k] = knot[degree - k + 1] - (knot[m + degree - k] - knot[m + degree - k - 1]);
  // The mirror step at the top: spacings just after knot[degree + 1] are repeated beyond knot[m +
  // degree], each knot building on the previous one.
  for (int k = 1; k <= degree - 1; ++k)
    knot[m + degree + k] = knot[m + degree + k - 1] + (knot[degree + k + 1] - knot[degree + k]);
}

// The parameters themselves become knots 3 to m + 2, and three knots on each side continue them
// with the spacings from the opposite end. {0, 0.25, 0.5, 1} gives {-1, -0.75, -0.5, 0, 0.25, 0.5,
// 1, 1.25, 1.5, 2}. At least four parameters are needed, since spacing(2) and spacing(m - 4) are
// read.
void geomo_knots_periodic_cubic(const double* parms, int m, double* knot) {
  for (int k = 0; k < m; ++k) knot[3 + k] = parms[k];
  auto spacing = [parms](int k) { return parms[k + 1] - parms[k]; };
  knot[2] = knot[3] - spacing(m - 2);
  knot[1] = knot[2] - spacing(m - 3);
  knot[0] = knot[1] - spacing(m - 4);
  for (int j = 0; j < 3; ++j) knot[m + 3 + j] = knot[m + 2 + j] + spacing(j);
}

// The knots of a C1 piecewise cubic whose segments meet at the parameters:
// 0, every parameter three times, 1.
static int knots_triple(const double* parms, int m, double* knot) {
  // When the parameters run from 0 to 1, the single knot at each end joins the three copies of the
  // end parameter to make the four a clamped cubic needs: m = 2 gives {0, 0, 0, 0, 1, 1, 1, 1}.
  knot[0] = 0.0;
  for (int i = 0; i < m; ++i)
    for (int c = 0; c < 3; ++c) knot[1 + 3 * i + c] = parms[i];
  knot[3 * m + 1] = 1.0;
  return 3 * m + 2;
}

// Chooses the knot rule and returns the number of knots written, which differs by branch, so the
// caller must size `knot` for the longest one. Tension takes precedence over closed, and closed
// over uv_loft.
int geomo_interpolation_knot_vector(const double* parms, int m, int degree, int closed, int uv_loft,
                                    int tension, double* knot) {
  // This vector is cubic whatever `degree` says.
  if (tension) return knots_triple(parms, m, knot);
  if (closed) {
    if (degree == 3) {
      geomo_knots_periodic_cubic(parms, m, knot);
      return m + 6;
    }
    geomo_knots_periodic(parms, m, degree, knot);
    return m + 2 * degree;
  }
  // Averaging gives as many control points as parameters. The open cubic case below gives two
  // more, so the equations built on it need two end conditions.
  if (uv_loft || degree != 3) {
    geomo_knots_by_averaging(m, parms, degree, knot);
    return m + degree + 1;
  }
  geomo_knots_cubic_end_derivs(m, parms, knot);
  return m + 6;
}

// Walks both vectors run by run and writes the union, each value with the larger of its two
// multiplicities: {0, 0, 0.5, 1, 1} and {0, 0, 0.5, 0.5, 1, 1} give 0.5 twice. Both inputs must
// ascend. new_knot may be knot1 but not knot2, and needs room for up to n1 + n2 knots.
void geomo_merge_knot_vectors(const double* knot1, int n1, const double* knot2, int n2, double epsilon,
                              double* new_knot, int* new_n) {
  // The first vector is read from a copy, so the output may overwrite it.
  auto* first = geomo_alloc<double>(n1 + 1);
  std::memcpy(first, knot1, sizeof(double) * n1);
  int c1 = 0, c2 = 0, out = 0;
  while (c1 < n1 || c2 < n2) {
    const int end1 = c1 < n1 ? geomo_next_distinct_knot(first, c1, n1, epsilon) : n1;
    const int end2 = c2 < n2 ? geomo_next_distinct_knot(knot2, c2, n2, epsilon) : n2;
    // A run is taken alone only if its value is at least epsilon below the other vector's, or the
    // other is used up. Closer values fall through to the shared branch.
    const bool take1 = c1 < n1 && (c2 >= n2 || knot2[c2] - first[c1] >= epsilon);
    const bool take2 = c2 < n2 && (c1 >= n1 || first[c1] - knot2[c2] >= epsilon);
    if (take1) {
      while (c1 < end1) new_knot[out++] = first[c1++];
    } else if (take2) {
      while (c2 < end2) new_knot[out++] = knot2[c2++];
    } else {  // the same value: the larger multiplicity, extra copies of the second's value
      // Negative when the first vector has more copies; the loop for the extra copies then does
      // nothing.
      const int extra = (end2 - c2) - (end1 - c1);
      while (c1 < end1) new_knot[out++] = first[c1++];
      for (int k = 0; k < extra; ++k) new_knot[out++] = knot2[c2];
      c2 = end2;
    }
  }
  geomo_release(first);
  *new_n = out;
}

// Lists the knots, with multiplicity, that must be inserted into `own` to reach `merged`: {0, 0,
// 1, 1} against {0, 0, 0.5, 1, 1} gives {0.5}. The result ascends, as knot refinement requires of
// its new knots.
void geomo_knot_vector_difference(const double* own, int n_own, const double* merged, int n_merged,
                                  double epsilon, double* out, int* out_n) {
  int c1 = 0, c2 = 0, count = 0;
  while (c2 < n_merged) {
    const int end2 = geomo_next_distinct_knot(merged, c2, n_merged, epsilon);
    if (c1 < n_own && std::fabs(own[c1] - merged[c2]) < epsilon) {
      const int end1 = geomo_next_distinct_knot(own, c1, n_own, epsilon);
      // `merged` must hold every run of `own` with at least as many copies, since insertion can
      // only add knots.
      assert(end2 - c2 >= end1 - c1);
      for (int k = end1 - c1; k < end2 - c2; ++k) out[count++] = merged[c2];
      c1 = end1;
    } else {
      // `own` lacks this value altogether, so the whole run is missing and c1 stays where it is.
      for (int k = c2; k < end2; ++k) out[count++] = merged[k];
    }
    c2 = end2;
  }
  *out_n = count;
}

// Inserts all new knots in one pass from the top down; new_knot must ascend. The knots may be
// refined in place but net and out_net must be separate, because the unchanged tail is copied
// upwards before the old points are read. Degree 1, knots {0, 0, 1, 1} and new knot 0.5: alfa is
// 0.5 and the new middle point is the midpoint of the two old ones.
void geomo_refine_knot_vector(int no_ctls, int degree, const double* knot, double* const* net,
                              const double* new_knot, int no_addtl_knots, int no_coords, double* out_knot,
                              double* const* out_net) {
  assert(no_addtl_knots >= 1);
  const int p = degree;
  const int r = no_addtl_knots - 1;
  // a and b bound the affected part: points up to a - p keep their place, and those from b - 1 on
  // move up by the number of new knots.
  const int a = geomo_find_span(no_ctls, p, new_knot[0], knot);
  const int b = geomo_find_span(no_ctls, p, new_knot[r], knot) + 1;
  for (int c = 0; c < no_coords; ++c) {
    for (int j = 0; j <= a - p; ++j) out_net[c][j] = net[c][j];
    for (int j = b - 1; j <= no_ctls - 1; ++j) out_net[c][j + r + 1] = net[c][j];
  }
  // Top down, so that the output may be the input knot array.
  for (int j = no_ctls + p; j >= b + p; --j) out_knot[j + r + 1] = knot[j];
  for (int j = 0; j <= a; ++j) out_knot[j] = knot[j];
  // i reads old knots and k writes new ones. k - i equals the number of knots still to insert, so
  // with a shared array no write reaches a knot that is still to be read.
  int i = b + p - 1;
  int k = b + p + r;
  for (int j = r; j >= 0; --j) {
    // Old knots not below the new one move up first, so a new copy lands beneath existing equal
    // knots. Knots up to a are already in place.
    while (new_knot[j] <= knot[i] && i > a) {
      assert(i >= degree + 1);
      for (int c = 0; c < no_coords; ++c) out_net[c][k - p - 1] = net[c][i - p - 1];
      out_knot[k] = knot[i];
      --k;
      --i;
    }
    // Opens a slot by copying the neighbour down, giving the blending loop a start value for its
    // first point.
    for (int c = 0; c < no_coords; ++c) out_net[c][k - p - 1] = out_net[c][k - p];
    for (int l = 1; l <= p; ++l) {
      const int ind = k - p + l;
      double alfa = out_knot[k + l] - new_knot[j];
      // The new knot coincides with the one above, so the blend reduces to its upper point.
      // Copying it also avoids a division by zero when the knot interval is empty.
      if (std::fabs(alfa) < ztGEO_SCALAR_EPSILON) {
        for (int c = 0; c < no_coords; ++c) out_net[c][ind - 1] = out_net[c][ind];
      } else {
        assert(std::fabs(out_knot[k + l] - knot[i - p + l]) > 0.0);
        alfa = alfa / (out_knot[k + l] - knot[i - p + l]);
        for (int c = 0; c < no_coords; ++c)
          out_net[c][ind - 1] = alfa * out_net[c][ind - 1] + (1.0 - alfa) * out_net[c][ind];
      }
    }
    out_knot[k] = new_knot[j];
    --k;
  }
}

// For a rational net with four coordinates the weight counts as a coordinate like the others, so
// this is a distance in homogeneous space, not between projected points.
double geomo_column_distance(const double* const* a, const double* const* b, int no_coords, int col_a,
                             int col_b) {
  // Only the low 16 bits of the count are used.
  const int count = no_coords & 0xFFFF;
  double sum = 0.0;
  for (int c = 0; c < count; ++c) {
    const double d = a[c][col_a] - b[c][col_b];
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Smallest |w| and largest distance of a projected point from the origin
// over the points of the rows: the terms of the rational removal tolerance.
struct WeightBounds {
  double wmin = 0.0;
  double wmax = 0.0;
  double pmax = 0.0;
};

// x, y and z are stored multiplied by the weight, hence the divisions; no weight may be zero. The
// call with `first` set seeds the bounds from its first point, as the zero defaults would
// otherwise hold wmin at 0.
static void add_weight_bounds(WeightBounds* bounds, const double* x, const double* y, const double* z,
                              const double* w, int count, bool first) {
  for (int i = 0; i < count; ++i) {
    const double weight = std::fabs(w[i]);
    const double px = x[i] / w[i], py = y[i] / w[i], pz = z[i] / w[i];
    const double dist = std::sqrt(px * px + py * py + pz * pz);
    if (first && i == 0) {
      *bounds = {weight, weight, dist};
      continue;
    }
    bounds->wmin = std::min(bounds->wmin, weight);
    bounds->wmax = std::max(bounds->wmax, weight);
    bounds->pmax = std::max(bounds->pmax, dist);
  }
}

// Checks the request, allocates the candidate rows and sets the tolerance. knot_index must be the
// last copy of an interior run of `mult` knots. The caller owns left and right and must release
// them.
void geomo_knot_removal_setup(int no_knots, int knot_index, int num, int degree, [[maybe_unused]] int mult, int no_coords, int rat,
                              double* const* net, const double* knot, double* u, double** left, double** right,
                              double* tol, double epsilon) {
  *u = knot[knot_index];
  assert(knot[knot_index] <= *u);
  assert(*u < knot[knot_index + 1]);
  assert(std::fabs(*u - knot[knot_index - mult + 1]) < epsilon);
  assert(num <= mult);
  assert(mult <= degree);
  assert(knot_index >= degree + 1);
  (void)num;
  (void)epsilon;
  const int no_ctls = no_knots - degree - 1;
  for (int c = 0; c < no_coords; ++c) {
    left[c] = geomo_alloc<double>(no_ctls);
    right[c] = geomo_alloc<double>(no_ctls);
  }
  *tol = ztGEO_SCALAR_EPSILON;
  if (rat) {
    WeightBounds bounds;
    // Row 3 holds the weights. A small weight or a distant point magnifies an error after
    // projection, so the tolerance shrinks: wmin = 0.5 and pmax = 4 scale it by 0.5 / 5 = 0.1.
    add_weight_bounds(&bounds, net[0], net[1], net[2], net[3], no_ctls, true);
    *tol = ztGEO_SCALAR_EPSILON * bounds.wmin / (1.0 + bounds.pmax);
  }
}

// The two candidate nets of one removal of u (last copy r, multiplicity s):
// left to right into L, right to left into R.
static void removal_candidates(const double* const* net, const double* knot, int no_ctls, int r, int s, int p,
                               int no_coords, double u, double* const* L, double* const* R) {
  // Solves the knot insertion equations backwards from each side; if u is redundant both sides
  // give the same net. Degree 1, knots {0, 0, 0.5, 1, 1}, points 0, 0.5, 1: from the left (0.5 -
  // 0.5 * 0) / 0.5 = 1, from the right the old last point 1, so u can go and {0, 1} remains.
  for (int c = 0; c < no_coords; ++c) {
    const double* pts = net[c];
    for (int i = 0; i < no_ctls - 1; ++i) {
      L[c][i] = i <= r - p - 1 ? pts[i] : pts[i + 1];
      R[c][i] = L[c][i];
    }
    for (int i = r - p; i <= r - s; ++i) {
      const double a = (u - knot[i]) / (knot[i + p + 1] - knot[i]);
      L[c][i] = (pts[i] - (1.0 - a) * (i > 0 ? L[c][i - 1] : 0.0)) / a;
    }
    for (int i = r - s; i >= r - p; --i) {
      const double b = (u - knot[i + 1]) / (knot[i + p + 2] - knot[i + 1]);
      R[c][i] = (pts[i + 1] - b * R[c][i + 1]) / (1.0 - b);
    }
  }
}

// Removes up to num copies of one knot, stopping at the first that would change the curve by more
// than the tolerance. Knots and net are edited in place and *no_knots drops by one per removal, so
// the caller reads the outcome there.
void geomo_remove_knot(int* no_knots, int knot_index, int num, int degree, int mult, int no_coords, int rat,
                       double* const* net, double* knot, double epsilon) {
  double u = 0.0, tol = 0.0;
  double* left[4];
  double* right[4];
  geomo_knot_removal_setup(*no_knots, knot_index, num, degree, mult, no_coords, rat, net, knot, &u, left, right,
                           &tol, epsilon);
  int r = knot_index;
  int s = mult;
  for (int t = 0; t < num; ++t) {
    const int no_ctls = *no_knots - degree - 1;
    removal_candidates(net, knot, no_ctls, r, s, degree, no_coords, u, left, right);
    bool removable = true;
    // Outside the window both candidates hold the same copied points, so only the window can
    // decide the test.
    for (int i = 0; removable && i < no_ctls - 1; ++i)
      removable = geomo_column_distance(left, right, no_coords, i, i) <= tol;
    if (!removable) break;
    std::memmove(knot + r, knot + r + 1, sizeof(double) * (*no_knots - r - 1));
    knot[*no_knots - 1] = 0.0;
    --*no_knots;
    // The run has lost its last copy, so its end index and multiplicity both fall by one before
    // the next attempt.
    --r;
    --s;
    for (int c = 0; c < no_coords; ++c) {
      std::memcpy(net[c], left[c], sizeof(double) * (no_ctls - 1));
      net[c][no_ctls - 1] = 0.0;
    }
  }
  for (int c = 0; c < no_coords; ++c) {
    geomo_release(left[c]);
    geomo_release(right[c]);
  }
}

// The work of removing every removable knot from a set of rows.
struct RemovalRows {
  const RowMatrix* rows;  // rows[c][k]: coordinate c of row curve k
  int no_coords;
  int no_rows;
  int degree;
  RowMatrix temp[4];  // per coordinate: one row of 2p+1 points per row curve
  double* alfi;       // per window index, shared by the rows
  double* alfj;
};

// Tolerance of the all-knots removal: scaled for rational nets whose weights
// are not all 1.
static double removal_tolerance(const RemovalRows* w, int no_ctls, int rat, double tolerance) {
  if (!rat) return tolerance;
  WeightBounds bounds;
  for (int k = 0; k < w->no_rows; ++k)
    add_weight_bounds(&bounds, w->rows[0][k], w->rows[1][k], w->rows[2][k], w->rows[3][k], no_ctls, k == 0);
  // With all weights practically 1 the net is in effect polynomial, and the plain tolerance
  // applies.
  if (std::fabs(bounds.wmin - 1.0) <= ztGEO_SCALAR_EPSILON && std::fabs(bounds.wmax - 1.0) <= ztGEO_SCALAR_EPSILON)
    return tolerance;
  return tolerance * bounds.wmin / (1.0 + bounds.pmax);
}

// Distance of two points of one row given as (coordinate, index) getters.
template <class A, class B>
static double row_distance(int no_coords, A a, B b) {
  double sum = 0.0;
  for (int c = 0; c < no_coords; ++c) {
    const double d = a(c) - b(c);
    sum += d * d;
  }
  return std::sqrt(sum);
}

// One removal step t of u (last copy r, multiplicity s) in every row, as in
// The NURBS Book's A5.8: temporary points from both ends of the window,
// removability where they meet. Result: 1 when every row passes (the
// temporary points then replace the window).
static int remove_copy(RemovalRows* w, const double* knot, double u, int first, int last, int t, double tol) {
  // The knots still contain the t copies already given up, as compaction comes later; that is why
  // t appears in the knot indices. Temporary arrays are indexed from off, the last untouched point
  // before the window.
  const int p = w->degree;
  const int off = first - 1;
  // These ratios depend on the knots alone, so they are computed once and serve every row.
  for (int i = first, j = last; j - i > t; ++i, --j) {
    w->alfi[i - off] = (u - knot[i]) / (knot[i + p + 1 + t] - knot[i]);
    w->alfj[j - off] = (u - knot[j - t]) / (knot[j + p + 1] - knot[j - t]);
  }
  int i = first, j = last;
  while (j - i > t) ++i, --j;
  const double alf_meet = (u - knot[i]) / (knot[i + p + 1 + t] - knot[i]);
  for (int k = 0; k < w->no_rows; ++k) {
    auto P = [&](int c, int idx) { return w->rows[c][k][idx]; };
    auto T = [&](int c) { return w->temp[c][k]; };
    for (int c = 0; c < w->no_coords; ++c) {
      T(c)[0] = P(c, off);
      T(c)[last + 1 - off] = P(c, last + 1);
    }
    int ii = 1, jj = last - off;
    for (i = first, j = last; j - i > t; ++i, --j, ++ii, --jj) {
      const double ai = w->alfi[i - off], aj = w->alfj[j - off];
      for (int c = 0; c < w->no_coords; ++c) {
        T(c)[ii] = (P(c, i) - (1.0 - ai) * T(c)[ii - 1]) / ai;
        T(c)[jj] = (P(c, j) - aj * T(c)[jj + 1]) / (1.0 - aj);
      }
    }
    double dist;
    // The gap j - i falls by two per step and ends at t - 1 or t. Here the two sides have crossed,
    // and the last points computed from each must coincide.
    if (j - i < t) {
      dist = row_distance(w->no_coords, [&](int c) { return T(c)[ii - 1]; }, [&](int c) { return T(c)[jj + 1]; });
    } else {
      // One old point is left in the middle; it must equal the blend of its computed neighbours.
      dist = row_distance(w->no_coords, [&](int c) { return P(c, i); },
                          [&](int c) { return alf_meet * T(c)[ii + t + 1] + (1.0 - alf_meet) * T(c)[ii - 1]; });
    }
    // Nothing has been written to the rows yet, so a failure in any row leaves all of them
    // unchanged. A knot is shared by all rows and can only go if every row agrees.
    if (dist > tol) return 0;
  }
  for (int k = 0; k < w->no_rows; ++k)
    for (int c = 0; c < w->no_coords; ++c)
      for (i = first, j = last; j - i > t; ++i, --j) {
        w->rows[c][k][i] = w->temp[c][k][i - off];
        w->rows[c][k][j] = w->temp[c][k][j - off];
      }
  return 1;
}

// Closes the hole that t removals of the run ending at r leave in every row
// of n+1 points and in the knots (last index m).
static void compact_after_removal(RemovalRows* w, double* knot, int m, int n, int r, int s, int t) {
  const int p = w->degree;
  for (int k = r + 1; k <= m; ++k) knot[k - t] = knot[k];
  // The t surplus points lie around this index. i and j widen alternately up and down until they
  // enclose t points: for t = 3, fout - 1 to fout + 1. The points after i then slide down to j.
  const int fout = (2 * r - s - p) / 2;
  int i = fout, j = fout;
  for (int k = 1; k < t; ++k) {
    if (k % 2 == 1)
      ++i;
    else
      --j;
  }
  for (int row = 0; row < w->no_rows; ++row)
    for (int c = 0; c < w->no_coords; ++c) {
      double* pts = w->rows[c][row];
      for (int k = i + 1, to = j; k <= n; ++k, ++to) pts[to] = pts[k];
    }
}

// Tries each interior run once, from low to high, and returns the number of knots removed. Rows
// and knots are compacted in place, but their counts belong to the caller, who must lower them by
// the result.
int geomo_remove_all_knots(const RowMatrix* rows, int no_coords, int n, int last_row, int degree, double* knot,
                           int m, int rat, double tolerance) {
  const int p = degree;
  if (m - p - 1 < p + 1) return 0;  // no interior knots
  RemovalRows w{rows, no_coords, last_row + 1, degree, {}, nullptr, nullptr};
  const int width = 2 * p + 1;
  for (int c = 0; c < no_coords; ++c) geomo_matrix_alloc(&w.temp[c], w.no_rows, width + 1);
  w.alfi = geomo_alloc<double>(width + 1);
  w.alfj = geomo_alloc<double>(width + 1);
  const double tol = removal_tolerance(&w, n + 1, rat, tolerance);
  int total = 0;
  int start = p + 1;
  while (start <= m - p - 1) {
    const double u = knot[start];
    int r = start;
    while (r + 1 <= m - p - 1 && knot[r + 1] == u) ++r;
    const int s = r - start + 1;
    int first = r - p, last = r - s, t = 0;
    // Each success widens the window by one point at both ends, because the next removal affects
    // more points. The first failure ends the run.
    for (; t < s && remove_copy(&w, knot, u, first, last, t, tol); ++t) --first, ++last;
    if (t > 0) {
      compact_after_removal(&w, knot, m, n, r, s, t);
      m -= t;
      n -= t;
      total += t;
    }
    // The run now ends at r - t, so the next distinct knot has moved to this index.
    start = r - t + 1;
  }
  for (int c = 0; c < no_coords; ++c) geomo_matrix_free(w.temp[c], w.no_rows);
  geomo_release(w.alfi);
  geomo_release(w.alfj);
  return total;
}

// The knots go into the first v curve. The reserved size covers every rule, the longest being the
// 3 * m + 2 of tension and the m + 2 * degree of closed curves. The count is returned, not stored
// here.
int geomo_interpolation_knots(GeomoSurface* surface, const double* parms, int m, int degree, int closed,
                              int uv_loft, int tension) {
  GeomoCurve* first = geomo_v_curve(surface, 0);
  geomo_reserve_curve(first, 0, 3 * m + 2 * degree + 6);
  return geomo_interpolation_knot_vector(parms, m, degree, closed, uv_loft, tension, geomo_knots(first));
}

void geomo_normalize_curve_knots(GeomoCurve* curves, int count) {
  geomo_rescale_curve_knots(curves, count, 0.0, 1.0);
}

void geomo_rescale_curve_knots(GeomoCurve* curves, int count, double start, double end) {
  for (int i = 0; i < count; ++i)
    if (geomo_num_knots(&curves[i]) != 0)
      geomo_rescale_knots(geomo_knots(&curves[i]), geomo_num_knots(&curves[i]), curves[i].degree, start, end);
}

int geomo_curve_is_clamped(const GeomoCurve* c, double epsilon) {
  const double* knot = geomo_knots(c);
  const int n = geomo_num_knots(c);
  // Each end needs degree + 1 knots within epsilon of the outermost one. The negated form also
  // rejects NaN.
  for (int i = 0; i <= c->degree; ++i)
    if (!(std::fabs(knot[i] - knot[0]) < epsilon && std::fabs(knot[n - 1 - i] - knot[n - 1]) < epsilon)) return 0;
  return 1;
}

// Refines curve c by the b knots `add` (arrays grown, counts raised).
static void refine_curve(GeomoCurve* c, const double* add, int b, int no_coords) {
  const int no_ctls = geomo_num_ctls(c);
  const int no_knots = geomo_num_knots(c);
  geomo_reserve_curve(c, b, b);
  double* work[4];
  double* net[4];
  // The row pointers are fetched after the arrays have grown, so that they refer to the enlarged
  // storage.
  geomo_curve_net(c, net);
  for (int k = 0; k < no_coords; ++k) {
    work[k] = geomo_alloc<double>(no_ctls);
    std::memcpy(work[k], net[k], sizeof(double) * no_ctls);
  }
  // The old points come from the copies in `work`, since refinement cannot overwrite its input
  // net; the knot array is passed as both input and output.
  geomo_refine_knot_vector(no_ctls, c->degree, geomo_knots(c), work, add, b, no_coords, geomo_knots(c), net);
  for (int k = 0; k < no_coords; ++k) geomo_release(work[k]);
  geomo_set_num_ctls(c, no_ctls + b);
  geomo_set_count(&c->parm, no_knots + b);
  if (!c->rat) std::fill(net[GeomoCurve::W], net[GeomoCurve::W] + no_ctls + b, 1.0);
}

// Brings all curves to the range 0 to 1, forms the union of their knot vectors, then inserts into
// each curve what it lacks. Curves without knots are passed over, and degrees are not raised.
void geomo_make_curves_compatible(GeomoCurve* const* curves, int count, double epsilon) {
  if (count < 2) return;
  int total = 0;
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = curves[i];
    const int n = geomo_num_knots(c);
    total += n;
    if (n != 0 && (geomo_knots(c)[0] != 0.0 || geomo_knots(c)[n - 1] != 1.0))
      geomo_normalize_knots(geomo_knots(c), n, c->degree);
  }
  // A union never exceeds the sum of its parts, so `total` bounds both arrays.
  auto* merged = geomo_alloc<double>(total + 1);
  auto* lack = geomo_alloc<double>(total + 1);
  int merged_n = 0;
  // The union grows in place, which works because the merge reads its first vector from a copy.
  for (int i = 0; i < count; ++i)
    if (geomo_num_knots(curves[i]) != 0)
      geomo_merge_knot_vectors(merged, merged_n, geomo_knots(curves[i]), geomo_num_knots(curves[i]), epsilon, merged,
                               &merged_n);
  const int no_coords = geomo_num_coords(curves[0]);
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = curves[i];
    if (geomo_num_knots(c) == 0) continue;
    int b = 0;
    geomo_knot_vector_difference(geomo_knots(c), geomo_num_knots(c), merged, merged_n, epsilon, lack, &b);
    // Refinement asserts at least one new knot, so a curve that already has the full vector is
    // skipped.
    if (b > 0) refine_curve(c, lack, b, no_coords);
  }
  geomo_release(merged);
  geomo_release(lack);
}

// A u knot is shared by the whole surface, so removing one drops an entire v curve. The net is
// turned into rows running across the v curves, reduced there, and written back to the curves that
// remain.
void geomo_surface_remove_u_knots(GeomoSurface* surface, double tolerance) {
  const int no_coords = surface->rat ? 4 : 3;
  const int no_curves = geomo_count(surface->v_curves);
  // The point count of the first v curve is used for all, so they must agree.
  const int no_rows = geomo_num_ctls(geomo_v_curve(surface, 0));
  RowMatrix rows[4] = {};
  for (int c = 0; c < no_coords; ++c) {
    geomo_matrix_alloc(&rows[c], no_rows, no_curves);
    for (int j = 0; j < no_curves; ++j)
      for (int k = 0; k < no_rows; ++k) rows[c][k][j] = geomo_coords(geomo_v_curve(surface, j), c)[k];
  }
  const int no_knots = geomo_count(surface->u_parm);
  const int removed = geomo_remove_all_knots(rows, no_coords, no_curves - 1, no_rows - 1, surface->u_basis.degree,
                                             geomo_doubles(surface->u_parm), no_knots - 1, surface->rat, tolerance);
  geomo_set_count(&surface->u_parm, no_knots - removed);
  // The surplus curves release their arrays before the count drops and puts them out of reach.
  for (int j = no_curves - removed; j < no_curves; ++j) geomo_free_curve_arrays(geomo_v_curve(surface, j));
  geomo_set_count(&surface->v_curves, no_curves - removed);
  for (int c = 0; c < no_coords; ++c) {
    for (int j = 0; j < no_curves - removed; ++j)
      for (int k = 0; k < no_rows; ++k) geomo_coords(geomo_v_curve(surface, j), c)[k] = rows[c][k][j];
    geomo_matrix_free(rows[c], no_rows);
  }
}
