// Operations on single B-spline curves held as coordinate nets: basis
// functions (Cox-de Boor in the left/right-difference form of The NURBS
// Book, A2.2), Boehm's knot insertion, segment extraction, degree raising by
// Prautzsch and Piper's averaging of knot-removed nets, and knot normalisation.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "geomo/geomoint.h"
#include "runtime/mem.h"

// Fills basis[0..degree] with the values that are non-zero on span `interval`; basis[r] belongs to
// control point interval - degree + r. The span must not be empty. `derivs` may be null. With
// degree 1, knots 0 0 1 1, interval 1 and u = 0.25, the result is 0.75 and 0.25.
void geomo_basis_functions(int interval, double u, int degree, const double* knot, double* basis,
                           double* derivs) {
  assert(degree <= kGeomoMaxDegree);
  double left[kGeomoMaxDegree + 1];
  double right[kGeomoMaxDegree + 1];
  basis[0] = 1.0;
  if (derivs != nullptr) derivs[0] = 0.0;
  for (int j = 1; j <= degree; ++j) {
    // The derivatives come from the degree p-1 values, before the last level.
    if (derivs != nullptr && j == degree)
      for (int r = 0; r <= degree; ++r)
        derivs[r] = geomo_basis_derivative_term(interval - degree + r, degree, knot, r > 0 ? basis[r - 1] : 0.0,
                                                r < degree ? basis[r] : 0.0);
    // left[j] and right[j] are the distances from u to the j-th knot on either side, so a level
    // only adds one of each and reuses the earlier ones.
    left[j] = u - knot[interval + 1 - j];
    right[j] = knot[interval + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      // The sum equals knot[interval + r + 1] - knot[interval + 1 - j + r], a range that always
      // includes the span itself, so it is positive as long as the span has a length.
      assert(std::fabs(right[r + 1] + left[j - r]) > 0.0);
      const double temp = basis[r] / (right[r + 1] + left[j - r]);
      basis[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    // basis[j] is first written here, which is why the derivative step above must not read
    // basis[degree].
    basis[j] = saved;
  }
}

// `lower` and `lower_next` are the degree - 1 values of functions k and k + 1. A zero value skips
// its division, so repeated knots with a zero denominator contribute nothing.
double geomo_basis_derivative_term(int k, int degree, const double* knot, double lower, double lower_next) {
  double result = 0.0;
  if (lower != 0.0) result += degree * lower / (knot[k + degree] - knot[k]);
  if (lower_next != 0.0) result -= degree * lower_next / (knot[k + degree + 1] - knot[k + 1]);
  return result;
}

// Works in place: every coordinate row needs room for one more point and `knot` for one more
// entry. The caller passes the span with knot[interval] <= u < knot[interval + 1] and raises its
// own counts afterwards.
void geomo_insert_knot(int no_ctls, int degree, double u, int interval, int no_coords, double* knot,
                       double* const* net) {
  assert(interval + 1 >= degree);
  for (int c = 0; c < no_coords; ++c) {
    double* pts = net[c];
    std::memmove(pts + interval + 1, pts + interval, sizeof(double) * (no_ctls - interval));
  }
  // Runs downwards so that net[c][i - 1] is still an old point when it is blended. With degree 1,
  // knots 0 0 1 1, u = 0.5 and interval 1, only point 1 changes, to the middle of the two old
  // points.
  for (int i = interval; i >= interval - degree + 1; --i) {
    assert(knot[i + degree] - knot[i] > 0.0);
    const double alpha = (u - knot[i]) / (knot[i + degree] - knot[i]);
    for (int c = 0; c < no_coords; ++c) net[c][i] = (1.0 - alpha) * net[c][i - 1] + alpha * net[c][i];
  }
  const int no_knots = no_ctls + degree + 1;
  // The knots move only now because every alpha above is computed from the old vector.
  std::memmove(knot + interval + 2, knot + interval + 1, sizeof(double) * (no_knots - interval - 1));
  knot[interval + 1] = u;
}

// Work copy of a net and its knots with room for the insertions of a cut.
struct SegmentWork {
  double* knot;
  // Only the first no_coords rows are allocated and released.
  double* net[4];
  // The number of knots in use; the count of control points is derived from it as no_knots -
  // degree - 1.
  int no_knots;
  int no_coords;
  int degree;
};

static void segment_work_init(SegmentWork* w, int degree, int no_coords, int no_knots, double* const* net,
                              const double* knot) {
  // Each of the two cuts inserts at most degree + 1 knots, and this covers both even if nothing is
  // dropped in between.
  const int room = no_knots + 2 * (degree + 1);
  w->degree = degree;
  w->no_coords = no_coords;
  w->no_knots = no_knots;
  w->knot = geomo_alloc<double>(room);
  std::memcpy(w->knot, knot, sizeof(double) * no_knots);
  for (int c = 0; c < no_coords; ++c) {
    w->net[c] = geomo_alloc<double>(room);
    std::memcpy(w->net[c], net[c], sizeof(double) * (no_knots - degree - 1));
  }
}

static void segment_work_free(SegmentWork* w) {
  geomo_release(w->knot);
  for (int c = 0; c < w->no_coords; ++c) geomo_release(w->net[c]);
}

// Inserts u `times` times starting in span `interval`.
static void segment_insert(SegmentWork* w, double u, int interval, int times) {
  for (int t = 0; t < times; ++t) {
    // Each copy lands just after the previous one, so the span that starts at u moves up by one
    // index per insertion.
    geomo_insert_knot(w->no_knots - w->degree - 1, w->degree, u, interval + t, w->no_coords, w->knot, w->net);
    ++w->no_knots;
  }
}

// Drops the first `count` knots and control points.
static void segment_drop_front(SegmentWork* w, int count) {
  // Taken before no_knots shrinks, since the moves below need the old number of points.
  const int no_ctls = w->no_knots - w->degree - 1;
  std::memmove(w->knot, w->knot + count, sizeof(double) * (w->no_knots - count));
  for (int c = 0; c < w->no_coords; ++c)
    std::memmove(w->net[c], w->net[c] + count, sizeof(double) * (no_ctls - count));
  w->no_knots -= count;
}

// Clamps the work curve at `left` and drops what lies before it.
static void segment_cut_left(SegmentWork* w, double left, double epsilon) {
  const int p = w->degree;
  // Ends as the last index whose knot lies less than epsilon above `left`, so a knot within the
  // tolerance counts as already being there.
  int i = 0;
  while (i + 1 < w->no_knots && w->knot[i + 1] - left < epsilon) ++i;
  // Looks back over at most p + 1 knots for the first one that matches `left`, which keeps mult
  // within p + 1.
  int start = std::max(i - p, 0);
  while (start < i && w->knot[start] <= left - epsilon) ++start;
  const int mult = w->knot[start] > left - epsilon ? i - start + 1 : 0;
  if (mult == 0) start = i + 1;
  assert(mult >= 0 && mult <= p + 1);
  // Full multiplicity p + 1 makes the curve begin exactly at a control point. For degree 1, knots
  // 0 0 1 1 and left = 0.5, i is 1, mult 0 and start 2; two insertions give 0 0 0.5 0.5 1 1, and
  // dropping two leaves 0.5 0.5 1 1.
  segment_insert(w, left, i, p + 1 - mult);
  segment_drop_front(w, start);
}

// Clamps the work curve at `right` and drops what lies after it.
static void segment_cut_right(SegmentWork* w, double right) {
  const int p = w->degree;
  // Finds the last knot not above `right`. Unlike the left cut, this one compares exactly, without
  // a tolerance.
  int j = w->no_knots - 1;
  while (j > 0 && w->knot[j] > right) --j;
  int mult = 0;
  while (mult <= j && w->knot[j - mult] == right) ++mult;
  assert(mult >= 0 && mult <= p + 1);
  if (mult < p + 1) segment_insert(w, right, j, p + 1 - mult);
  // Lowering the count is enough to drop the tail, points included. Knots 0.5 0.5 1 1 cut at 0.75
  // have j = 1 and mult = 0, so four remain: 0.5 0.5 0.75 0.75.
  w->no_knots = j + (p + 1 - mult) + 1;
}

// The constant curve at the first point over [left, left + 1].
static void segment_make_constant(SegmentWork* w) {
  const int p = w->degree;
  // Relies on the left cut having put p + 1 knots at the start, with the curve's point there in
  // column 0.
  for (int k = 0; k <= p; ++k) w->knot[p + 1 + k] = w->knot[k] + 1.0;
  for (int c = 0; c < w->no_coords; ++c)
    for (int k = 1; k <= p; ++k) w->net[c][k] = w->net[c][0];
  w->no_knots = 2 * p + 2;
}

// Cuts the curve to [left_knot, right_knot] and writes the result over `net`, `knot` and
// `no_knots`. The work copy is needed because insertions lengthen the arrays before anything is
// dropped. A range shorter than epsilon yields a constant curve whose knots end at left + 1, not
// at right_knot.
void geomo_extract_segment(int degree, int no_coords, int* no_knots, double left_knot, double right_knot,
                           double* const* net, double* knot, double epsilon) {
  assert(left_knot <= right_knot);
  assert(knot[0] <= left_knot);
  assert(knot[*no_knots - 1] >= right_knot);
  SegmentWork w;
  segment_work_init(&w, degree, no_coords, *no_knots, net, knot);
  // The left cut comes first because the constant case takes its point from the cut curve.
  segment_cut_left(&w, left_knot, epsilon);
  if (right_knot - left_knot < epsilon)
    segment_make_constant(&w);
  else
    segment_cut_right(&w, right_knot);
  std::memcpy(knot, w.knot, sizeof(double) * w.no_knots);
  for (int c = 0; c < no_coords; ++c)
    std::memcpy(net[c], w.net[c], sizeof(double) * (w.no_knots - degree - 1));
  *no_knots = w.no_knots;
  segment_work_free(&w);
}

// Undoes one insertion of the knot at `start`, working from the left, and writes one point fewer
// to `out`. The input net stays intact, so the caller can remove a different knot from it next.
void geomo_remove_knot_once_left(double* const* net, const double* knot, int no_knots, int start, int degree,
                                 int no_coords, double* const* out, double epsilon) {
  const int p = degree;
  const int r = geomo_next_distinct_knot(knot, start, no_knots, epsilon);  // one past the run
  assert(r >= degree + 1);
  const double u = knot[start];
  const int no_out = no_knots - p - 2;  // points of the net with one knot fewer
  for (int c = 0; c < no_coords; ++c) {
    const double* pts = net[c];
    double* q = out[c];
    for (int i = 0; i < no_out; ++i) {
      // Points up to r - p - 2 do not depend on the removed knot, and those from r - 1 on just
      // move down by one; only the p points between are solved for.
      if (i <= r - p - 2) {
        q[i] = pts[i];
      } else if (i >= r - 1) {
        q[i] = pts[i + 1];
      } else {
        const double a = knot[i + p + 1] - knot[i];
        // A knot equal to u would make alpha zero, so the division is avoided and the next old
        // point is taken instead.
        if (std::fabs(a) >= epsilon && std::fabs(u - knot[i]) >= epsilon) {
          const double alpha = (u - knot[i]) / a;
          // Solves pts[i] = (1 - alpha) * q[i-1] + alpha * q[i] for q[i]. With alpha 0.5, pts[i] =
          // 3 and q[i-1] = 2 this gives 4.
          q[i] = (pts[i] - (1.0 - alpha) * q[i - 1]) / alpha;
        } else {
          q[i] = pts[i + 1];
        }
      }
    }
  }
}

// Allocates `no_coords` arrays of `length` doubles.
static void net_alloc(double** net, int no_coords, int length) {
  for (int c = 0; c < no_coords; ++c)
    net[c] = geomo_alloc<double>(length);
}

static void net_free(double** net, int no_coords) {
  for (int c = 0; c < no_coords; ++c) geomo_release(net[c]);
}

// The same curve of degree p over the knot vector with every distinct value
// once more (ends p+2 times): ends doubled with their points, interior
// values inserted once each. Out: `*raised_n`; `raised` and `raised_knot`
// have room for the result.
static void net_with_raised_multiplicities(double* const* net, const double* knot, int no_knots, int p,
                                           int no_coords, double epsilon, double* const* raised,
                                           double* raised_knot, int* raised_n) {
  const int no_ctls = no_knots - p - 1;
  auto* doubled = geomo_alloc<double>(no_knots + 2);
  double* doubled_net[4];
  net_alloc(doubled_net, no_coords, no_ctls + 2);
  doubled[0] = knot[0];
  std::memcpy(doubled + 1, knot, sizeof(double) * no_knots);
  doubled[no_knots + 1] = knot[no_knots - 1];
  for (int c = 0; c < no_coords; ++c) {
    // The added end knot brings a basis function with no support, so repeating the end point
    // leaves a clamped curve unchanged.
    doubled_net[c][0] = net[c][0];
    std::memcpy(doubled_net[c] + 1, net[c], sizeof(double) * no_ctls);
    doubled_net[c][no_ctls + 1] = net[c][no_ctls - 1];
  }
  // Takes one entry per distinct interior value; the loop starts after the first run and stops
  // before the last p + 1 knots.
  auto* interior = geomo_alloc<double>(no_knots + 1);
  int no_interior = 0;
  for (int i = geomo_next_distinct_knot(knot, 0, no_knots, epsilon); i < no_knots - p - 1;
       i = geomo_next_distinct_knot(knot, i, no_knots, epsilon))
    interior[no_interior++] = knot[i];
  if (no_interior > 0) {
    geomo_refine_knot_vector(no_ctls + 2, p, doubled, doubled_net, interior, no_interior, no_coords, raised_knot,
                             raised);
  } else {
    std::memcpy(raised_knot, doubled, sizeof(double) * (no_knots + 2));
    for (int c = 0; c < no_coords; ++c) std::memcpy(raised[c], doubled_net[c], sizeof(double) * (no_ctls + 2));
  }
  *raised_n = no_knots + 2 + no_interior;
  geomo_release(interior);
  geomo_release(doubled);
  net_free(doubled_net, no_coords);
}

// Overwrites `net`, `knot` and `no_knots`, so the caller's arrays must already have room for the
// larger result. The line P0, P1 over 0 0 1 1 becomes P0, (P0 + P1) / 2, P1 over 0 0 0 1 1 1.
void geomo_elevate_degree_once(double* const* net, double* knot, int* no_knots, int degree, int no_coords,
                               double epsilon) {
  const int p = degree;
  // One knot is added per interior value and one at each end, so the raised vector never exceeds
  // this.
  const int room = 2 * (*no_knots) + 2;
  auto* raised_knot = geomo_alloc<double>(room);
  double* raised[4];
  double* removed[4];
  net_alloc(raised, no_coords, room);
  net_alloc(removed, no_coords, room);
  int n = 0;
  net_with_raised_multiplicities(net, knot, *no_knots, p, no_coords, epsilon, raised, raised_knot, &n);
  const int no_out = n - p - 2;
  // The net may be cleared because its points are already copied into `raised`; from here on it
  // collects the sums.
  for (int c = 0; c < no_coords; ++c) std::fill(net[c], net[c] + no_out, 0.0);
  // Point i of the raised curve averages point i of the p+1 nets without
  // knot k, i+1 <= k <= i+p+1; each run's removal serves all its copies.
  for (int start = 0; start < n; start = geomo_next_distinct_knot(raised_knot, start, n, epsilon)) {
    const int end = geomo_next_distinct_knot(raised_knot, start, n, epsilon);
    geomo_remove_knot_once_left(raised, raised_knot, n, start, p, no_coords, removed, epsilon);
    for (int k = start; k < end; ++k)
      for (int i = std::max(0, k - p - 1); i <= std::min(no_out - 1, k - 1); ++i)
        for (int c = 0; c < no_coords; ++c) net[c][i] += removed[c][i];
  }
  // Each output point has received exactly p + 1 contributions, one for each k from i + 1 to i + p
  // + 1.
  for (int c = 0; c < no_coords; ++c)
    for (int i = 0; i < no_out; ++i) net[c][i] /= (p + 1);
  std::memcpy(knot, raised_knot, sizeof(double) * n);
  *no_knots = n;
  geomo_release(raised_knot);
  net_free(raised, no_coords);
  net_free(removed, no_coords);
}

double geomo_point_distance_3d(const double* const* a, const double* const* b, int no_coords, int col_a,
                               int col_b) {
  // With four coordinates, positions are divided by their weights before comparing, so (2, 0, 0,
  // 2) and (1, 0, 0, 1) are at distance 0. The weights must not be zero.
  const double wa = no_coords == 4 && a[3][col_a] != 1.0 ? a[3][col_a] : 1.0;
  const double wb = no_coords == 4 && b[3][col_b] != 1.0 ? b[3][col_b] : 1.0;
  double sum = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double d = a[c][col_a] / wa - b[c][col_b] / wb;
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Maps the knots linearly onto [start, end]; the first and last knot must differ. For degree 1 and
// the range 0 to 1, 0 0 1 3 4 4 becomes 0 0 0.25 0.75 1 1.
void geomo_rescale_knots(double* knot, int no_knots, int degree, double start, double end) {
  assert(no_knots >= 2 * (degree + 1));
  const double a = knot[0];
  const double b = knot[no_knots - 1];
  for (int i = degree + 1; i < no_knots - degree - 1; ++i) knot[i] = (knot[i] - a) * (end - start) / (b - a) + start;
  // The ends are assigned rather than computed, so they are exact and free of rounding.
  for (int i = 0; i <= degree; ++i) {
    knot[i] = start;
    knot[no_knots - 1 - i] = end;
  }
}

void geomo_normalize_knots(double* knot, int no_knots, int degree) {
  geomo_rescale_knots(knot, no_knots, degree, 0.0, 1.0);
}

// Writes the point at u into column `column` of `out`; `span` must be the knot span holding u.
// Coordinates are summed as stored, with no division by a weight.
void geomo_curve_point(double u, int span, int column, const GeomoCurve* c, double* const* out) {
  double basis[kGeomoMaxDegree + 1];
  const int p = c->degree;
  geomo_basis_functions(span, u, p, geomo_knots(c), basis, nullptr);
  for (int k = 0; k < geomo_num_coords(c); ++k) {
    const double* pts = geomo_coords(c, k);
    double sum = 0.0;
    for (int r = 0; r <= p; ++r) sum += basis[r] * pts[span - p + r];
    out[k][column] = sum;
  }
}

void geomo_curve_segment(double left, double right, GeomoCurve* c, double epsilon) {
  double* net[4];
  geomo_curve_net(c, net);
  int no_knots = geomo_num_knots(c);
  geomo_extract_segment(c->degree, geomo_num_coords(c), &no_knots, left, right, net, geomo_knots(c), epsilon);
  geomo_set_count(&c->parm, no_knots);
  const int no_ctls = no_knots - c->degree - 1;
  geomo_set_num_ctls(c, no_ctls);
  // A non-rational curve gets weight 1 for every remaining point, whatever its weight row held
  // before.
  if (!c->rat) std::fill(net[GeomoCurve::W], net[GeomoCurve::W] + no_ctls, 1.0);
}

void geomo_elevate_curve_degree(GeomoCurve* c, int degree, double epsilon) {
  const int n = geomo_num_knots(c);
  // Does nothing for an empty curve or one already of the requested degree or higher; the degree
  // is never lowered.
  if (n == 0 || c->degree >= degree) return;
  int distinct = 0;
  for (int i = 0; i < n; i = geomo_next_distinct_knot(geomo_knots(c), i, n, epsilon)) ++distinct;
  const int diff = degree - c->degree;
  // Each step adds one knot per distinct value and raises the degree by one, so the points grow by
  // one less. Going from degree 1 to 3 over 0 0 1 1 adds 4 knots and 2 points.
  geomo_reserve_curve(c, (distinct - 1) * diff, distinct * diff);
  double* net[4];
  // Fetched after the reserve so that the pointers refer to the storage it leaves behind.
  geomo_curve_net(c, net);
  int no_knots = n;
  while (c->degree < degree) {
    geomo_elevate_degree_once(net, geomo_knots(c), &no_knots, c->degree, geomo_num_coords(c), epsilon);
    geomo_set_degree(c, c->degree + 1);
  }
  geomo_set_count(&c->parm, no_knots);
  const int no_ctls = no_knots - c->degree - 1;
  geomo_set_num_ctls(c, no_ctls);
  if (!c->rat) std::fill(net[GeomoCurve::W], net[GeomoCurve::W] + no_ctls, 1.0);
}

// Sum over consecutive points of c of their squared distances.
static double leg_lengths_sq(const GeomoCurve* c, int no_coords) {
  double sum = 0.0;
  for (int i = 1; i < geomo_num_ctls(c); ++i)
    for (int k = 0; k < no_coords; ++k) {
      const double d = geomo_coords(c, k)[i] - geomo_coords(c, k)[i - 1];
      sum += d * d;
    }
  return sum;
}

// 1 when the knots of c2 equal those of c1 within `epsilon`, read
// backwards (as reversal maps them) when `reversed`.
static int knots_match(const GeomoCurve* c1, const GeomoCurve* c2, double epsilon, bool reversed) {
  const int n = geomo_num_knots(c1);
  const double* k1 = geomo_knots(c1);
  const double* k2 = geomo_knots(c2);
  for (int i = 0; i < n; ++i) {
    // Measures from the last knot when reversed, so 0 0 0.3 1 1 is compared as 0 0 0.7 1 1. The
    // caller has already checked that both counts agree.
    const double a = reversed ? k1[n - 1] - k1[n - 1 - i] : k1[i] - k1[0];
    if (std::fabs(a - (k2[i] - k2[0])) >= epsilon || std::fabs(k1[0] - k2[0]) >= epsilon) return 0;
  }
  return 1;
}

// Treats curves as equal when their control points agree in either direction and the knots match
// that direction. `epsilon` applies to the knots only; points use ztGEO_SCALAR_EPSILON.
int geomo_curves_equal(const GeomoCurve* c1, const GeomoCurve* c2, double epsilon) {
  assert((c1->rat && c2->rat) || ((!c1->rat) && (!c2->rat)));
  if (c1->degree != c2->degree || geomo_num_knots(c1) != geomo_num_knots(c2) ||
      geomo_num_ctls(c1) != geomo_num_ctls(c2))
    return 0;
  const int k = geomo_num_coords(c1);
  // Dividing the point distances by this sum makes the test relative to the size of the curve.
  const double length = leg_lengths_sq(c1, k);
  const double forward = geomo_ctl_distance_forward(c1, c2, 0, k);
  // Once the points match forwards the knots decide, and the reversed order is not tried.
  if (length > 0.0 && std::fabs(forward / length) < ztGEO_SCALAR_EPSILON) return knots_match(c1, c2, epsilon, false);
  if (length < ztGEO_SCALAR_EPSILON)  // collapsed: equal only at the same point
    return leg_lengths_sq(c2, k) < ztGEO_SCALAR_EPSILON &&
           geomo_column_distance_sq(c1, 0, 0, c2, 0, 0, k) < ztGEO_SCALAR_EPSILON;
  // The collapsed case has returned by now, so `length` is large enough to divide by.
  return std::fabs(geomo_ctl_distance_backward(c1, c2, 0, k) / length) < ztGEO_SCALAR_EPSILON &&
         knots_match(c1, c2, epsilon, true);
}
