// Interpolation across sections: the collocation systems of global
// interpolation (The NURBS Book, A9.1 and section 9.2.2), open, periodic and
// with end derivatives; averaged chord-length parameters; C1 piecewise cubic
// Hermite interpolation with tensions; estimated end tangents; and the
// tensor-product interpolation of a grid of crossing points.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "geomo/geomoint.h"
#include "runtime/mem.h"

// Turns a row of section curves into the control points of a surface's v curves by solving one
// linear system per surface, reused for each column of points and each coordinate. The v knots are
// an input: callers put them in v curve 0, and geomo_set_curve_knots copies them to the other v
// curves and derives the control point counts. Three paths share this setup: B-spline collocation
// (open, periodic or with end derivatives), a tangent system whose result becomes Bezier points,
// and a constant surface for one section. The grid interpolation runs the collocation path twice,
// feeding the first result in as sections. Solvers return 0 when a factorization or solve reports
// failure.
static const char kSource[] = "geomointerp";

// Basis row of parameter u (span over last control index n) into `row`,
// starting at the span's first column.
static void basis_row(double* row, double u, int n, const double* knot, int degree) {
  // Only the degree + 1 columns from span - degree to span are written, so the row must already
  // hold zeros elsewhere. With degree 2 and span 4 these are columns 2 to 4.
  const int span = geomo_find_span(n, degree, u, knot);
  geomo_basis_functions(span, u, degree, knot, row + span - degree, nullptr);
}

// Row k holds the basis values at parms[k], so multiplying the matrix by the control points gives
// the curve at the section parameters. The matrix must be zero on entry.
void geomo_open_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot, int degree) {
  for (int k = 0; k < no_curves; ++k) basis_row(matrix[k], parms[k], no_curves - 1, knot, degree);
}

// Builds an n by n system for a curve with n + degree control points, the last degree of which
// repeat the first ones. Columns at or past n are therefore folded back by n. The matrix must be
// zero on entry, because untouched entries count as zeros and the collision test reads them.
int geomo_periodic_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot,
                               int degree) {
  const int n = no_curves;
  double basis[kGeomoMaxDegree + 1];
  for (int row = 0; row < n; ++row) {
    // The search has no upper bound, so each parameter must lie below some knot of the vector.
    int s = 0;
    while (knot[s + 1] <= parms[row]) ++s;
    // Spans before the first full one are evaluated one period later.
    const bool later = s < degree;
    // This relies on knots with period 1, where span s + n is span s moved by 1.0. For n = 5,
    // degree 3 and s = 2 the span becomes 7, with columns 4 to 7, which land in 4, 0, 1 and 2
    // after folding.
    const int span = later ? s + n : s;
    geomo_basis_functions(span, later ? parms[row] + 1.0 : parms[row], degree, knot, basis, nullptr);
    for (int r = 0; r <= degree; ++r) {
      // Skipping exact zeros matters when degree equals n, where the first and last columns fold
      // together. At the left end of a span the last basis value is 0, so the pair does not
      // collide there.
      if (basis[r] == 0.0) continue;
      const int c = span - degree + r;
      if (c < n) {
        matrix[row][c] = basis[r];
      } else {
        const int m_col = c - n;
        // Two nonzero basis values of one row folding to the same column are reported as a failed
        // check instead of being summed.
        if (matrix[row][m_col] != 0.0) return geomo_check_failed("matrix[row][m_col] == 0.0", kSource);
        matrix[row][m_col] = basis[r];
      }
    }
  }
  return 1;
}

// Adds one equation at each end to the n point equations, giving n + 2 unknowns. The row order
// must stay in step with geomo_end_deriv_rhs.
void geomo_end_deriv_collocation(RowMatrix matrix, const double* parms, int no_curves, const double* knot,
                                 int degree) {
  const int n = no_curves;
  for (int k = 0; k < n; ++k) {
    // Rows 1 and n are left free for the derivative equations. With n = 4 the points go to rows 0,
    // 2, 3 and 5, and the derivatives to rows 1 and 4.
    const int row = k == 0 ? 0 : (k == n - 1 ? n + 1 : k + 1);
    basis_row(matrix[row], parms[k], n + 1, knot, degree);
  }
  // The end derivative of a clamped curve is a multiple of the difference of its two outermost
  // control points, so the row holds just that difference and the knot factor goes to the
  // right-hand side.
  matrix[1][0] = -1.0;
  matrix[1][1] = 1.0;
  matrix[n][n] = -1.0;
  matrix[n][n + 1] = 1.0;
}

// Distance of point i of a and point j of b over k coordinates.
static double point_distance(const GeomoCurve* a, int i, const GeomoCurve* b, int j, int k) {
  return std::sqrt(geomo_column_distance_sq(a, i, 0, b, j, 0, k));
}

// Each row of points gives its own normalised chord-length parameters, and the result is their
// mean. With `along` set, a row is one curve and chords join its successive control points;
// otherwise a row is one control point index and chords join successive curves. Row lengths 1, 3
// give 0.25 and 1, 1 give 0.5, so the middle parameter is 0.375. The curves must have as many
// control points as the first.
void geomo_chord_length_params(GeomoCurve* const* curves, int count, int along, double* parms) {
  const int k = geomo_num_coords(curves[0]);
  const int intervals = along ? geomo_num_ctls(curves[0]) - 1 : count - 1;
  const int rows = along ? count : geomo_num_ctls(curves[0]);
  auto chord = [&](int row, int i) {
    return along ? point_distance(curves[row], i, curves[row], i + 1, k)
                 : point_distance(curves[i], row, curves[i + 1], row, k);
  };
  parms[0] = 0.0;
  parms[intervals] = 1.0;
  for (int i = 1; i < intervals; ++i) parms[i] = 0.0;
  int counted = 0;
  for (int row = 0; row < rows; ++row) {
    double total = 0.0;
    for (int i = 0; i < intervals; ++i) total += chord(row, i);
    // A row collapsed to a single point has no length to divide by, so it is left out of both the
    // sum and the divisor. If all rows are collapsed, the interior parameters stay 0.
    if (total == 0.0) continue;
    ++counted;
    double sum = 0.0;
    for (int i = 1; i < intervals; ++i) {
      sum += chord(row, i - 1);
      parms[i] += sum / total;
    }
  }
  for (int i = 1; i < intervals && counted > 0; ++i) parms[i] /= counted;
}

// Requires the final knot vector in v curve 0 on entry. Its length fixes the number of control
// points: 8 knots at degree 3 give 4 points. The solvers then write their solutions straight into
// these arrays.
void geomo_set_curve_knots(int section_degree, int degree, int no_coords, GeomoSurface* surface) {
  // The sections run in u, so the surface takes its u degree from them.
  surface->u_basis.degree = static_cast<std::uint16_t>(section_degree);
  const GeomoCurve* first = geomo_v_curve(surface, 0);
  const int no_v_knots = geomo_num_knots(first);
  for (int j = 0; j < geomo_count(surface->v_curves); ++j) {
    GeomoCurve* v = geomo_v_curve(surface, j);
    geomo_reserve_curve(v, no_v_knots, no_v_knots);
    if (j > 0) std::memcpy(geomo_knots(v), geomo_knots(first), sizeof(double) * no_v_knots);
    geomo_set_count(&v->parm, no_v_knots);
    geomo_set_degree(v, degree);
    for (int c = 0; c < no_coords; ++c) geomo_set_count(&v->ctl_pnts[c], no_v_knots - degree - 1);
  }
}

// One section gives a surface that is constant in v: both control points of each v curve are the
// same section point. Two points at degree 1 require 4 knots in v curve 0.
void geomo_interpolate_linear(const GeomoCurve* sections, [[maybe_unused]] int no_curves, int degree, GeomoSurface* surface) {
  assert(degree == 1);
  assert(no_curves == 1);
  const int k = geomo_num_coords(&sections[0]);
  geomo_set_curve_knots(sections[0].degree, degree, k, surface);
  for (int j = 0; j < geomo_count(surface->v_curves); ++j)
    for (int c = 0; c < k; ++c) {
      double* pts = geomo_coords(geomo_v_curve(surface, j), c);
      pts[0] = pts[1] = geomo_coords(&sections[0], c)[j];
    }
}

// Points j of the sections (coordinate c) into `column`.
static void gather_column(const GeomoCurve* sections, int n, int c, int j, double* column) {
  for (int i = 0; i < n; ++i) column[i] = geomo_coords(&sections[i], c)[j];
}

// Solves the factored system for every column and coordinate of the
// sections into the v curves; `rhs` builds the right-hand side.
template <class Rhs, class Solve>
static int solve_columns(const GeomoCurve* sections, int order, GeomoSurface* surface, int no_coords, Rhs rhs,
                         Solve solve) {
  // One scratch vector serves all the solves. The loops stop at the first failing solve, so later
  // v curves then hold no solution.
  double* b = geomo_alloc<double>(order);
  int ok = 1;
  for (int j = 0; ok && j < geomo_count(surface->v_curves); ++j)
    for (int c = 0; ok && c < no_coords; ++c) {
      rhs(c, j, b);
      ok = solve(b, geomo_coords(geomo_v_curve(surface, j), c));
    }
  geomo_release(b);
  (void)sections;
  return ok;
}

static int interpolate_open(const GeomoCurve* sections, int n, const double* parms, int degree, int k,
                            GeomoSurface* surface) {
  RowMatrix a = nullptr;
  geomo_matrix_alloc(&a, n, n);
  // The matrix depends only on parameters and knots, not on the points, so it is factored once and
  // solved for each column and coordinate.
  geomo_open_collocation(a, parms, n, geomo_knots(geomo_v_curve(surface, 0)), degree);
  int ok = geomo_band_lu_decompose(a, n, degree - 1, n);
  if (ok)
    ok = solve_columns(
        sections, n, surface, k, [&](int c, int j, double* b) { gather_column(sections, n, c, j, b); },
        [&](const double* b, double* x) { return geomo_band_lu_solve(a, b, n, n, n, x); });
  geomo_matrix_free(a, n);
  return ok;
}

static int interpolate_closed(const GeomoCurve* sections, int n, const double* parms, int degree, int k,
                              GeomoSurface* surface) {
  RowMatrix a = nullptr;
  geomo_matrix_alloc(&a, n, n);
  auto* perm = geomo_alloc<std::uint32_t>(n);
  // The permutation starts as the identity counted from 1, the form handed to the factorization,
  // which then passes it on to each solve.
  for (int i = 0; i < n; ++i) perm[i] = static_cast<std::uint32_t>(i + 1);
  // A failed collocation short-circuits the factorization, so a partly filled matrix is never
  // factored.
  int ok = geomo_periodic_collocation(a, parms, n, geomo_knots(geomo_v_curve(surface, 0)), degree) &&
           geomo_lu_decompose(a, static_cast<std::uint16_t>(n), perm);
  if (ok)
    ok = solve_columns(
        sections, n, surface, k, [&](int c, int j, double* b) { gather_column(sections, n, c, j, b); },
        [&](const double* b, double* x) {
          geomo_lu_solve(a, b, static_cast<std::uint16_t>(n), perm, x);
          // The solve yields n control points, but the periodic curve has n + degree. For n = 5
          // and degree 3, points 5 to 7 are copies of 0 to 2.
          for (int r = 0; r < degree; ++r) x[n + r] = x[r];  // the wrapped points
          return 1;
        });
  geomo_release(perm);
  geomo_matrix_free(a, n);
  return ok;
}

int geomo_interpolate_global(const GeomoCurve* sections, int no_curves, const double* parms, int degree, int closed,
                             GeomoSurface* surface) {
  const int k = geomo_num_coords(&sections[0]);
  geomo_set_curve_knots(sections[0].degree, degree, k, surface);
  if (closed) {
    // The closed case may have degree equal to the section count because points are reused around
    // the loop; the open case needs at least degree + 1 sections.
    assert(degree <= no_curves);
    return interpolate_closed(sections, no_curves, parms, degree, k, surface);
  }
  assert(degree < no_curves);
  return interpolate_open(sections, no_curves, parms, degree, k, surface);
}

// Coordinate c of tangent j of a record; 0 for an empty record.
static double tangent_value(const GeomoCurve* t, int c, int j) {
  // The knot count is what marks a tangent record as given. A missing record reads as a zero
  // tangent, not as an absent condition.
  return t != nullptr && geomo_num_knots(t) != 0 ? geomo_coords(t, c)[j] : 0.0;
}

void geomo_end_deriv_rhs(const GeomoCurve* sections, const GeomoCurve* first_tangents,
                         const GeomoCurve* last_tangents, int no_curves, const double* knot, int degree, int coord,
                         int column, double* out) {
  const int n = no_curves;
  out[0] = geomo_coords(&sections[0], coord)[column];
  for (int k = 1; k < n - 1; ++k) out[k + 1] = geomo_coords(&sections[k], coord)[column];
  out[n + 1] = geomo_coords(&sections[n - 1], coord)[column];
  // Solves the clamped end formula D = degree / knot[degree + 1] * (P1 - P0) for the difference.
  // At degree 3 with a first interior knot of 0.5, the tangent is multiplied by 1/6.
  out[1] = knot[degree + 1] / degree * tangent_value(first_tangents, coord, column);
  // The mirrored factor uses the last interior knot, which has index n + 1 because there are n + 2
  // control points.
  out[n] = (1.0 - knot[n + 1]) / degree * tangent_value(last_tangents, coord, column);
}

int geomo_interpolate_end_derivs(const GeomoCurve* sections, int no_curves, const double* parms, int degree,
                                 const GeomoCurve* first_tangents, const GeomoCurve* last_tangents,
                                 GeomoSurface* surface) {
  // The two derivative equations raise the number of control points to n + 2, so two sections
  // already allow degree 3.
  assert(degree < no_curves + 2);
  const int k = geomo_num_coords(&sections[0]);
  const int n = no_curves;
  geomo_set_curve_knots(sections[0].degree, degree, k, surface);
  // Fetched after geomo_set_curve_knots, which reserves the arrays of this curve.
  const double* knot = geomo_knots(geomo_v_curve(surface, 0));
  RowMatrix a = nullptr;
  geomo_matrix_alloc(&a, n + 2, n + 2);
  geomo_end_deriv_collocation(a, parms, n, knot, degree);
  int ok = geomo_band_lu_decompose(a, n + 2, degree - 1, n);
  if (ok)
    ok = solve_columns(
        sections, n + 2, surface, k,
        [&](int c, int j, double* b) {
          geomo_end_deriv_rhs(sections, first_tangents, last_tangents, n, knot, degree, c, j, b);
        },
        [&](const double* b, double* x) { return geomo_band_lu_solve(a, b, n + 2, degree - 1, n + 2, x); });
  geomo_matrix_free(a, n + 2);
  return ok;
}

// Section point (coordinate c, column j), divided by its weight when rational.
static double cartesian(const GeomoCurve* section, int c, int j) {
  const double v = geomo_coords(section, c)[j];
  return section->rat ? v / geomo_coords(section, GeomoCurve::W)[j] : v;
}

// Spacings of the parameters: del[i] = t[i+1] - t[i], i < count.
static double* spacings(const double* parms, int count) {
  // Reads count + 1 parameters. The caller owns the returned array and must release it.
  double* del = geomo_alloc<double>(count);
  for (int i = 0; i < count; ++i) del[i] = parms[i + 1] - parms[i];
  return del;
}

// The unknowns are the tangents at the sections. Each interior row asks for matching second
// derivatives on both sides when tension is 0. The end rows are identity rows, so the end tangents
// come unchanged from the right-hand side.
void geomo_open_tangent_matrix(const GeomoCurve* sections, int n, const double* parms, RowMatrix matrix) {
  double* del = spacings(parms, n - 1);
  matrix[0][0] = 1.0;
  matrix[n - 1][n - 1] = 1.0;
  for (int i = 1; i < n - 1; ++i) {
    matrix[i][i - 1] = del[i];
    // Tension only enlarges the diagonal, which shortens the tangent and flattens the curve near
    // that section. With both spacings 0.5 the entry is 2; tension 8 adds 0.5 * 0.25 * 8 = 1,
    // making it 3.
    matrix[i][i] = 2 * del[i - 1] + 2 * del[i] + 0.5 * del[i - 1] * del[i] * sections[i].tension;
    matrix[i][i + 1] = del[i - 1];
  }
  geomo_release(del);
}

// The C2 continuity value 3 (del[k] (P[k] - P[k-1]) / del[k-1] + del[k-1]
// (P[k+1] - P[k]) / del[k]) of the three Cartesian points.
static double continuity_rhs(double p0, double p1, double p2, double del0, double del1) {
  // Neighbouring parameters must differ, since both spacings are divisors. For points 0, 1, 2 with
  // spacings 0.5 the value is 6; the untensioned row 0.5, 2, 0.5 then gives a tangent of 2, the
  // slope of the line.
  assert(std::fabs(del1) > 0.0);
  assert(std::fabs(del0) > 0.0);
  return 3.0 * (del1 * (p1 - p0) / del0 + del0 * (p2 - p1) / del1);
}

// End entry of the open tangent system: the given tangent blended with the
// chord by the end section's tension.
static double end_tangent_entry(double chord, double tangent, double tension) {
  // Tension 0 keeps the given tangent, tension 1 takes the mean of tangent and chord, and large
  // values approach the chord.
  const double d = tension / (tension + 1.0);
  return d * chord + (1.0 - d) * tangent;
}

void geomo_open_tangent_rhs(const GeomoCurve* sections, const GeomoCurve* first_tangents,
                            const GeomoCurve* last_tangents, int n, const double* parms, int coord, int column,
                            double* out) {
  double* del = spacings(parms, n - 1);
  for (int i = 1; i < n - 1; ++i)
    out[i] = continuity_rhs(cartesian(&sections[i - 1], coord, column), cartesian(&sections[i], coord, column),
                            cartesian(&sections[i + 1], coord, column), del[i - 1], del[i]);
  auto stored = [&](int i) { return geomo_coords(&sections[i], coord)[column]; };
  out[0] = end_tangent_entry(stored(1) - stored(0), tangent_value(first_tangents, coord, column), sections[0].tension);
  out[n - 1] = end_tangent_entry(stored(n - 1) - stored(n - 2), tangent_value(last_tangents, coord, column),
                                 sections[n - 1].tension);
  geomo_release(del);
}

// Row i is the equation of section i + 1, and column i its tangent, so everything is shifted by
// one and wraps. With a = 4, row 3 belongs to section 0 and uses columns 2, 3 and 0. `parms` needs
// a + 1 entries, the last closing the loop.
void geomo_closed_tangent_matrix(const GeomoCurve* sections, int a, const double* parms, RowMatrix matrix) {
  double* del = geomo_alloc<double>(a + 1);
  for (int i = 0; i < a; ++i) del[i] = parms[i + 1] - parms[i];
  // The interval after the closing section is the first interval again.
  del[a] = del[0];
  for (int i = 0; i < a; ++i) {
    matrix[i][i == 0 ? a - 1 : i - 1] = del[i + 1];
    matrix[i][i] = 2 * del[i] + 2 * del[i + 1] + 0.5 * del[i] * del[i + 1] * sections[(i + 1) % a].tension;
    matrix[i][(i + 1) % a] = del[i];
  }
  geomo_release(del);
}

void geomo_closed_tangent_rhs(const GeomoCurve* sections, int a, const double* parms, int coord, int column,
                              double* out) {
  double* del = geomo_alloc<double>(a + 1);
  for (int i = 0; i < a; ++i) del[i] = parms[i + 1] - parms[i];
  del[a] = del[0];
  // Entry k - 1 belongs to section k modulo a, the same shift as in geomo_closed_tangent_matrix.
  for (int k = 1; k <= a; ++k)
    out[k - 1] = continuity_rhs(cartesian(&sections[(k - 1) % a], coord, column),
                                cartesian(&sections[k % a], coord, column),
                                cartesian(&sections[(k + 1) % a], coord, column), del[k - 1], del[k]);
  geomo_release(del);
}

int geomo_closed_tangents(const GeomoCurve* sections, int count, const double* parms, GeomoCurve* tangents) {
  const int a = count;
  RowMatrix m = nullptr;
  geomo_matrix_alloc(&m, a, a);
  geomo_closed_tangent_matrix(sections, a, parms, m);
  auto* perm = geomo_alloc<std::uint32_t>(a);
  for (int i = 0; i < a; ++i) perm[i] = static_cast<std::uint32_t>(i + 1);
  const int ok = geomo_lu_decompose(m, static_cast<std::uint16_t>(a), perm);
  double* b = geomo_alloc<double>(a);
  const int columns = geomo_num_ctls(&sections[0]);
  for (int j = 0; ok && j < columns; ++j)
    for (int c = 0; c < 3; ++c) {
      double* t = geomo_coords(&tangents[j], c);
      geomo_closed_tangent_rhs(sections, a, parms, c, j, b);
      // The solution starts at the tangent of section 1, so it is stored from t[1]. That puts the
      // tangent of section 0 in t[a], and copying it to t[0] gives the seam one tangent on both
      // sides. Each array needs room for a + 1 values.
      geomo_lu_solve(m, b, static_cast<std::uint16_t>(a), perm, t + 1);
      t[0] = t[a];
      geomo_set_count(&tangents[j].ctl_pnts[c], a + 1);
    }
  geomo_release(b);
  geomo_release(perm);
  geomo_matrix_free(m, a);
  return ok;
}

// Converts points and tangents to cubic Bezier pieces, one per parameter interval. `tangents` is
// transposed against `sections`: tangents[j] belongs to column j and has one entry per section.
void geomo_hermite_to_bezier_net(const GeomoCurve* sections, int count, const double* parms,
                                 const GeomoCurve* tangents, int closed, GeomoSurface* surface) {
  const int no_interpolations = geomo_num_ctls(&sections[0]);
  assert(no_interpolations == static_cast<int>(surface->v_curves.num));
  const int a = count;
  // A closed curve has one more interval, which returns to section 0. Four sections give 4 pieces
  // and 13 control points when closed, and 3 pieces and 10 points when open.
  const int c = closed ? count : count - 1;
  const int k = geomo_num_coords(&sections[0]);
  double* del = spacings(parms, c);
  for (int j = 0; j < no_interpolations; ++j) {
    GeomoCurve* v = geomo_v_curve(surface, j);
    for (int coord = 0; coord < k; ++coord) {
      double* out = geomo_coords(v, coord);
      // Tangents exist for three coordinates only. A fourth gets 0, so its inner Bezier points
      // repeat the value of the nearest section.
      const double* tan = coord < 3 ? geomo_coords(&tangents[j], coord) : nullptr;
      for (int m = 0; m <= c; ++m) {
        const double p = geomo_coords(&sections[m % a], coord)[j];
        const double t = tan != nullptr ? tan[m] : 0.0;
        out[3 * m] = p;
        // A cubic Bezier piece of length del has end derivative 3 / del times its first leg, hence
        // the offset del / 3 * t. With del 0.5 and t 6, the inner point is 1 away. The guards drop
        // the inner points that would lie outside the curve.
        if (m < c) out[3 * m + 1] = p + del[m] / 3.0 * t;
        if (m >= 1) out[3 * m - 1] = p - del[m - 1] / 3.0 * t;
      }
      geomo_set_count(&v->ctl_pnts[coord], 3 * c + 1);
    }
  }
  geomo_release(del);
}

int geomo_any_curve_tension(const GeomoCurve* curves, int count) {
  for (int i = 0; i < count; ++i)
    if (curves[i].tension > 0.0) return 1;
  return 0;
}

// Differentiates the parabola through three values at its first or last parameter; d0 and d1 are
// the spacings and must not be 0. Values 0, 0.25, 1 with spacings 0.5 lie on t squared, and the
// result is 0 at the start and 2 at the end.
double geomo_parabolic_end_tangents(double p0, double p1, double p2, double d0, double d1, int at_end) {
  if (!at_end)
    return (d0 + d1) / (d0 * d1) * p1 - (2 * d0 + d1) / (d0 * (d0 + d1)) * p0 - d0 / (d1 * (d0 + d1)) * p2;
  return d1 / (d0 * (d0 + d1)) * p0 - (d0 + d1) / (d0 * d1) * p1 + (d0 + 2 * d1) / (d1 * (d0 + d1)) * p2;
}

// Two sections do not determine a parabola, so a third curve is made by stepping a third of the
// given tangent inwards from its section. The last tangent takes precedence if both are given. The
// caller must free the arrays of `mid`.
void geomo_tangent_mid_curve(const GeomoCurve* sections, const GeomoCurve* first_tangents,
                             const GeomoCurve* last_tangents, GeomoCurve* mid) {
  const int n = geomo_num_ctls(&sections[0]);
  geomo_init_curve(mid);
  geomo_reserve_curve(mid, n, 0);
  mid->rat = sections[0].rat;
  geomo_set_num_ctls(mid, n);
  const bool last_given = geomo_num_knots(last_tangents) != 0;
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < n; ++j)
      geomo_coords(mid, c)[j] = last_given
                                    ? geomo_coords(&sections[1], c)[j] - tangent_value(last_tangents, c, j) / 3.0
                                    : geomo_coords(&sections[0], c)[j] + tangent_value(first_tangents, c, j) / 3.0;
}

// Fills record t from the parabolas through three sections a, b, c.
static void estimate_record(const GeomoCurve* a, const GeomoCurve* b, const GeomoCurve* c, double d0, double d1,
                            int at_end, const GeomoCurve* knots_of, GeomoCurve* t) {
  const int n = geomo_num_ctls(a);
  const int k = geomo_num_coords(a);
  geomo_reserve_curve(t, n, geomo_num_knots(knots_of));
  for (int coord = 0; coord < k; ++coord) {
    for (int j = 0; j < n; ++j)
      geomo_coords(t, coord)[j] = geomo_parabolic_end_tangents(geomo_coords(a, coord)[j], geomo_coords(b, coord)[j],
                                                               geomo_coords(c, coord)[j], d0, d1, at_end);
    geomo_set_count(&t->ctl_pnts[coord], n);
  }
  // Copying the knots also marks the record as given, since the other functions test the knot
  // count.
  std::memcpy(geomo_knots(t), geomo_knots(knots_of), sizeof(double) * geomo_num_knots(knots_of));
  geomo_set_count(&t->parm, geomo_num_knots(knots_of));
}

void geomo_estimate_end_tangents(const GeomoCurve* sections, int count, const double* parms,
                                 GeomoCurve* first_tangents, GeomoCurve* last_tangents) {
  // Both flags are read before anything is filled, so a given record is left untouched and only
  // empty ones are estimated.
  const bool first_given = geomo_num_knots(first_tangents) != 0;
  const bool last_given = geomo_num_knots(last_tangents) != 0;
  if (first_given && last_given) return;
  GeomoCurve mid;
  const GeomoCurve* s[3];
  double t[3];
  if (count == 2) {
    // With two sections, at least one tangent must be known to build the middle curve, which is
    // then placed at parameter 0.5.
    assert(first_given || last_given);
    geomo_tangent_mid_curve(sections, first_tangents, last_tangents, &mid);
    s[0] = &sections[0], s[1] = &mid, s[2] = &sections[1];
    t[0] = 0.0, t[1] = 0.5, t[2] = 1.0;
  }
  auto point = [&](int i) { return count == 2 ? s[i] : &sections[i]; };
  auto parm = [&](int i) { return count == 2 ? t[i] : parms[i]; };
  // Index of the last of the points used. With 5 sections the end estimate uses sections 2, 3 and
  // 4; with two it uses the three entries of s.
  const int last = count == 2 ? 2 : count - 1;
  if (!first_given)
    estimate_record(point(0), point(1), point(2), parm(1) - parm(0), parm(2) - parm(1), 0, &sections[0],
                    first_tangents);
  if (!last_given)
    estimate_record(point(last - 2), point(last - 1), point(last), parm(last - 1) - parm(last - 2),
                    parm(last) - parm(last - 1), 1, &sections[0], last_tangents);
  if (count == 2) geomo_free_curve_arrays(&mid);
}

// Interpolates the control points of one curve, using its own chord lengths for the parameters and
// knots averaged from them. Each coordinate of `points` serves directly as a right-hand side.
int geomo_interpolate_points(const GeomoCurve* points, int no_coords, int degree, GeomoCurve* out,
                             GeomoCurve* tangents) {
  const int no_points = geomo_num_ctls(points);
  assert(degree < no_points);
  const int no_knots = no_points + degree + 1;
  geomo_reserve_curve(out, no_points, no_knots);
  double* parms = geomo_alloc<double>(no_points);
  GeomoCurve* const one[1] = {const_cast<GeomoCurve*>(points)};
  geomo_chord_length_params(one, 1, 1, parms);
  geomo_knots_by_averaging(no_points, parms, degree, geomo_knots(out));
  geomo_set_count(&out->parm, no_knots);
  geomo_set_degree(out, degree);
  out->basis.type = ztBASIS_BSPLINE;
  out->rat = 0;
  // The result is non-rational, so its weights are set to 1.
  std::fill(geomo_coords(out, GeomoCurve::W), geomo_coords(out, GeomoCurve::W) + no_points, 1.0);
  geomo_set_num_ctls(out, no_points);
  RowMatrix a = nullptr;
  geomo_matrix_alloc(&a, no_points, no_points);
  geomo_open_collocation(a, parms, no_points, geomo_knots(out), degree);
  int ok = geomo_band_lu_decompose(a, no_points, degree - 1, no_points);
  for (int c = 0; ok && c < no_coords; ++c)
    ok = geomo_band_lu_solve(a, geomo_coords(points, c), no_points, degree - 1, no_points, geomo_coords(out, c));
  geomo_matrix_free(a, no_points);
  geomo_release(parms);
  if (tangents != nullptr) {
    // Shapes the optional tangent record like the curve, with the same knots, degree and counts,
    // and zero weights. The other coordinates receive counts here but no values.
    geomo_reserve_curve(tangents, no_points, no_knots);
    std::memcpy(geomo_knots(tangents), geomo_knots(out), sizeof(double) * no_knots);
    geomo_set_count(&tangents->parm, no_knots);
    geomo_set_degree(tangents, degree);
    tangents->basis.type = ztBASIS_BSPLINE;
    for (int c = 0; c < no_coords; ++c) geomo_set_count(&tangents->ctl_pnts[c], no_points);
    std::fill(geomo_coords(tangents, GeomoCurve::W), geomo_coords(tangents, GeomoCurve::W) + no_points, 0.0);
    geomo_set_count(&tangents->ctl_pnts[GeomoCurve::W], no_points);
  }
  return ok;
}

// Interpolates across the rows first, then across the points of a row, using the control points of
// the first pass as data. Curves within each family must have equal numbers of control points,
// because the parameters are averaged over them index by index.
int geomo_interpolate_surface(const GeomoCurve* crossings, const GeomoCurve* first, int n_first,
                              const GeomoCurve* second, int n_second, int degree_limit, GeomoSurface* surface) {
  const int rows = n_first;
  const int per_row = n_second;
  double* point_parms = geomo_alloc<double>(per_row);
  double* row_parms = geomo_alloc<double>(rows);
  GeomoCurve** pointers = geomo_alloc<GeomoCurve*>(std::max(rows, per_row));
  // Parameters of the points of a row: across the second-family curves.
  for (int i = 0; i < per_row; ++i) pointers[i] = const_cast<GeomoCurve*>(&second[i]);
  geomo_chord_length_params(pointers, per_row, 0, point_parms);
  for (int i = 0; i < rows; ++i) pointers[i] = const_cast<GeomoCurve*>(&first[i]);
  geomo_chord_length_params(pointers, rows, 0, row_parms);
  // Lowering the degree to the count minus 1 satisfies the precondition of the open interpolation:
  // three curves with a limit of 3 get degree 2.
  const int dv = std::min(degree_limit, per_row - 1);
  const int du = std::min(degree_limit, rows - 1);
  GeomoSurface work;
  // The work surface has the two directions swapped: it has per_row v curves of `rows` points
  // each, which is the section layout the second pass expects.
  geomo_alloc_surface(crossings[0], dv, du, per_row, rows, &work);
  geomo_alloc_surface(crossings[0], du, dv, rows, per_row, surface);
  geomo_knots_by_averaging(rows, row_parms, du, geomo_knots(geomo_v_curve(&work, 0)));
  geomo_set_count(&geomo_v_curve(&work, 0)->parm, rows + du + 1);
  // These are the same knots as those of the first pass, since its control points become the u
  // direction of the final surface.
  geomo_knots_by_averaging(rows, row_parms, du, geomo_doubles(surface->u_parm));
  geomo_set_count(&surface->u_parm, rows + du + 1);
  GeomoCurve* result_first = geomo_v_curve(surface, 0);
  geomo_reserve_curve(result_first, 0, per_row + dv + 1);
  // geomo_interpolate_global takes its knots from v curve 0, so they must be in place before the
  // second pass.
  geomo_knots_by_averaging(per_row, point_parms, dv, geomo_knots(result_first));
  geomo_set_count(&result_first->parm, per_row + dv + 1);
  int ok = geomo_interpolate_global(crossings, rows, row_parms, du, 0, &work);
  if (ok) {
    // The work surface's v curves (one per point of a row) are the sections of the second pass.
    ok = geomo_interpolate_global(geomo_v_curve(&work, 0), per_row, point_parms, dv, 0, surface);
  }
  geomo_free_surface_arrays(&work);
  // On failure the arrays of the output surface are freed here, so the caller gets no usable
  // surface.
  if (!ok) geomo_free_surface_arrays(surface);
  geomo_release(pointers);
  geomo_release(point_parms);
  geomo_release(row_parms);
  return ok;
}

int geomo_interp_tension_open(const GeomoCurve* sections, int n, const double* parms,
                              const GeomoCurve* first_tangents, const GeomoCurve* last_tangents,
                              GeomoCurve* tangents) {
  RowMatrix a = nullptr;
  geomo_matrix_alloc(&a, n, n);
  geomo_open_tangent_matrix(sections, n, parms, a);
  double* b = geomo_alloc<double>(n);
  // Tensions and parameters are the same for all columns, so one factorization serves them all;
  // only the right-hand side changes.
  int ok = geomo_band_lu_decompose(a, n, 3, 3);
  const int columns = geomo_num_ctls(&sections[0]);
  for (int j = 0; ok && j < columns; ++j)
    for (int c = 0; ok && c < 3; ++c) {
      geomo_open_tangent_rhs(sections, first_tangents, last_tangents, n, parms, c, j, b);
      ok = geomo_band_lu_solve(a, b, n, 3, 3, geomo_coords(&tangents[j], c));
      geomo_set_count(&tangents[j].ctl_pnts[c], n);
    }
  geomo_release(b);
  geomo_matrix_free(a, n);
  return ok;
}

int geomo_interp_tension(const GeomoCurve* sections, int n, const double* parms, const GeomoCurve* first_tangents,
                         const GeomoCurve* last_tangents, int closed, GeomoSurface* surface) {
  // This path is cubic whatever degree was requested. Knots in v curve 0 must fit the Bezier net:
  // 3 * pieces + 5 of them, for 3 * pieces + 1 points.
  geomo_set_curve_knots(sections[0].degree, 3, geomo_num_coords(&sections[0]), surface);
  const int columns = geomo_num_ctls(&sections[0]);
  auto* tangents = geomo_alloc<GeomoCurve>(columns);
  for (int j = 0; j < columns; ++j) {
    geomo_init_curve(&tangents[j]);
    // The extra entry holds the repeated seam tangent of the closed case.
    geomo_reserve_curve(&tangents[j], n + 1, 0);
  }
  const int ok = closed ? geomo_closed_tangents(sections, n, parms, tangents)
                        : geomo_interp_tension_open(sections, n, parms, first_tangents, last_tangents, tangents);
  if (ok) geomo_hermite_to_bezier_net(sections, n, parms, tangents, closed, surface);
  for (int j = 0; j < columns; ++j) geomo_free_curve_arrays(&tangents[j]);
  geomo_release(tangents);
  return ok;
}

// Picks the method, and with it the knot count v curve 0 must already have: n + degree + 1 for
// open global, n + 2 * degree + 1 for closed, n + degree + 3 with end derivatives.
int geomo_interp_sections(const GeomoCurve* sections, int n, GeomoSurface* surface, const double* parms,
                          std::uint16_t degree, int closed, int uv_loft, const GeomoCurve* first_tangents,
                          const GeomoCurve* last_tangents) {
  if (n < 2) {
    geomo_interpolate_linear(sections, n, degree, surface);
    return 1;
  }
  // One positive tension on any section switches the whole surface to the tension method, ahead of
  // the `uv_loft`, degree and `closed` tests below.
  if (geomo_any_curve_tension(sections, n))
    return geomo_interp_tension(sections, n, parms, first_tangents, last_tangents, closed, surface);
  // End tangents are ignored on this path.
  if (uv_loft || degree <= 1 || closed) return geomo_interpolate_global(sections, n, parms, degree, closed, surface);
  // Empty tangent records count as zero derivatives here, so estimates have to be filled in
  // beforehand with geomo_estimate_end_tangents.
  return geomo_interpolate_end_derivs(sections, n, parms, degree, first_tangents, last_tangents, surface);
}
