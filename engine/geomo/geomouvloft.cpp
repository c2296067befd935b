// The UV-loft: a Gordon surface through a network of two curve families,
// the U-lofts of both families plus the tensor-product interpolant of their
// crossings subtracted, all three made compatible first.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "geomo/geomoint.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

// Takes point j out of every crossing record (later points move down).
static void drop_crossing_point(GeomoCurve* crossings, int no_crossings, int j) {
  for (int i = 0; i < no_crossings; ++i) {
    GeomoCurve* c = &crossings[i];
    const int n = geomo_num_ctls(c);
    // The ranges overlap, hence memmove. With n = 5 and j = 1, three values move from slot 2 to
    // slot 1; for the last point nothing moves. W moves along, so each point keeps its weight.
    for (int k = 0; k < 4; ++k) std::memmove(geomo_coords(c, k) + j, geomo_coords(c, k) + j + 1, sizeof(double) * (n - j - 1));
    geomo_set_num_ctls(c, n - 1);
  }
}

// Keeps the crossing grid in step with the curves. Family 0 curves own the grid's rows, so whole
// records go and *no_crossings falls; family 1 curves own its columns, so every row loses a point
// and the row count stays. Fewer than two curves return at once.
void geomo_remove_duplicate_curves_uv(GeomoCurve* curves, int* count, int family, GeomoCurve* crossings,
                                      int* no_crossings, double epsilon) {
  if (*count < 2) return;
  int* flags = geomo_alloc<int>(*count);
  int removed = 0;
  geomo_flag_duplicate_curves(curves, *count, 0, flags, &removed, epsilon);
  geomo_compact_curves(curves, *count, flags);
  if (family == 0) {
    geomo_compact_curves(crossings, *no_crossings, flags);
    *no_crossings -= removed;
  } else {
    // Runs from the highest index down, so a removal never shifts a flagged point still to come.
    // With 1 and 3 flagged, dropping 1 first would move old point 3 to slot 2 and the second
    // removal would take old point 4.
    for (int j = *count - 1; j >= 0; --j)
      if (flags[j]) drop_crossing_point(crossings, *no_crossings, j);
  }
  geomo_release(flags);
  *count -= removed;
  // This only warns; the caller carries on with the reduced count.
  if (*count < 2) zt_nwarning(6, "Too many curves removed. Loft will be  degenerate");
}

// Cuts curve c to the range of its crossing parameters when that differs
// from its knot range.
static void trim_curve(GeomoCurve* c, const double* parms, int count, int stride, double epsilon) {
  // The crossings need not be in ascending order along the curve, so both ends of the range are
  // searched for.
  double lo = parms[0], hi = parms[0];
  for (int k = 1; k < count; ++k) lo = std::min(lo, parms[k * stride]), hi = std::max(hi, parms[k * stride]);
  const double* knot = geomo_knots(c);
  const double first = knot[0], last = knot[geomo_num_knots(c) - 1];
  // Adding 1.0 swallows differences below about 1e-16, so ends that match up to rounding leave the
  // curve uncut: 1e-17 is ignored, 1e-12 triggers the cut.
  if (std::fabs(lo - first) + 1.0 != 1.0 || std::fabs(hi - last) + 1.0 != 1.0) geomo_curve_segment(lo, hi, c, epsilon);
}

// U curve i is cut to the s values of row i, V curve j to the t values of column j. The table must
// therefore match the present order and direction of the curves.
void geomo_trim_to_crossings(GeomoCurve* u_curves, int n_u, GeomoCurve* v_curves, int n_v,
                             const GeomoCrossingTable* table, double epsilon) {
  // The s values of a row lie one GeomoCrossParm apart; this is that distance counted in doubles.
  const int stride = sizeof(GeomoCrossParm) / sizeof(double);
  for (int i = 0; i < n_u; ++i) {
    // With three or more crossings, a curve whose end crossings coincide keeps its full range.
    // With fewer the test is not made and the curve is trimmed.
    if (n_v >= 3 && geomo_crossing_ends_coincide(i, 0, table)) continue;
    trim_curve(&u_curves[i], &table->parms[i][0].s, n_v, stride, epsilon);
  }
  double* column = geomo_alloc<double>(n_u);
  for (int j = 0; j < n_v; ++j) {
    if (n_u >= 3 && geomo_crossing_ends_coincide(j, 1, table)) continue;
    // The t values of one column are spread over the rows, so they are gathered into a contiguous
    // array and read with stride 1.
    for (int i = 0; i < n_u; ++i) column[i] = table->parms[i][j].t;
    trim_curve(&v_curves[j], column, n_u, 1, epsilon);
  }
  geomo_release(column);
}

// Swaps the two directions: 3 v curves of 5 points become 5 v curves of 3, and degrees and knot
// vectors change places. The first v curve's knots stand for all of them, so the v curves must
// already share one knot vector. out is set up afresh and owns its arrays.
void geomo_transpose_surface(const GeomoSurface* surface, GeomoSurface* out) {
  const int c = geomo_count(surface->v_curves);
  const GeomoCurve* first = geomo_v_curve(surface, 0);
  const int m = geomo_num_ctls(first);
  const int k = surface->rat ? 4 : 3;
  geomo_alloc_surface(*first, first->degree, surface->u_basis.degree, m, c, out);
  for (int j = 0; j < m; ++j) {
    GeomoCurve* v = geomo_v_curve(out, j);
    assert(v->parm.size >= surface->u_parm.num);
    std::memcpy(geomo_knots(v), geomo_doubles(surface->u_parm), sizeof(double) * geomo_count(surface->u_parm));
    geomo_set_count(&v->parm, geomo_count(surface->u_parm));
    for (int i = 0; i < c; ++i)
      for (int d = 0; d < k; ++d) geomo_coords(v, d)[i] = geomo_coords(geomo_v_curve(surface, i), d)[j];
    // Counts W as well; for a non-rational surface it holds the 1.0 values written by
    // geomo_alloc_surface.
    for (int d = 0; d < 4; ++d) geomo_set_count(&v->ctl_pnts[d], c);
  }
  geozt_vararray_reserve(&out->u_parm, first->parm.num);
  assert(out->u_parm.size >= first->parm.num);
  std::memcpy(geomo_doubles(out->u_parm), geomo_knots(first), sizeof(double) * geomo_num_knots(first));
  geomo_set_count(&out->u_parm, geomo_num_knots(first));
}

// Raises the v curves of the surfaces to `degree` and gives them one knot vector.
static void make_v_curves_compatible(GeomoSurface* const* surfaces, int count, int degree, double epsilon) {
  int total = 0;
  for (int s = 0; s < count; ++s) total += geomo_count(surfaces[s]->v_curves);
  auto** pointers = geomo_alloc<GeomoCurve*>(total);
  int n = 0;
  for (int s = 0; s < count; ++s) {
    geomo_elevate_curves(geomo_v_curve(surfaces[s], 0), geomo_count(surfaces[s]->v_curves), degree, epsilon);
    for (int j = 0; j < geomo_count(surfaces[s]->v_curves); ++j) pointers[n++] = geomo_v_curve(surfaces[s], j);
  }
  // The curves of all the surfaces go in together, since making each surface compatible on its own
  // could leave different knots between surfaces. The pointers refer to the surfaces' own records.
  geomo_make_curves_compatible(pointers, n, epsilon);
  geomo_release(pointers);
}

// The U-loft runs crosswise to v and t, so it is transposed first. One pass then unifies the first
// direction, all three are transposed, and a second pass unifies the other. v and t are changed on
// the way, u is not. The caller must release the arrays of a, b and c.
void geomo_make_surfaces_compatible(const GeomoSurface* u, GeomoSurface* v, GeomoSurface* t, GeomoSurface* a,
                                    GeomoSurface* b, GeomoSurface* c, double epsilon) {
  GeomoSurface u_t;
  geomo_transpose_surface(u, &u_t);
  GeomoSurface* first_pass[3] = {&u_t, v, t};
  int degree = 0;
  // One degree has to serve both directions of all three surfaces, as geomo_gordon_combine
  // requires. Degrees 3 and 2 anywhere among them raise everything to 3.
  for (const GeomoSurface* s : first_pass)
    degree = std::max({degree, static_cast<int>(geomo_v_curve(s, 0)->degree), static_cast<int>(s->u_basis.degree)});
  make_v_curves_compatible(first_pass, 3, degree, epsilon);
  // The knots just unified become the u_parm of a, b and c here. The second pass works on v curves
  // only, so that agreement survives it.
  geomo_transpose_surface(&u_t, a);
  geomo_transpose_surface(v, b);
  geomo_transpose_surface(t, c);
  GeomoSurface* second_pass[3] = {a, b, c};
  make_v_curves_compatible(second_pass, 3, degree, epsilon);
  geomo_free_surface_arrays(&u_t);
}

// Forms a + b - c point by point, which is meaningful only when all three share degrees, point
// counts and knot vectors. Where they agree, the shared part is counted once: 5 + 5 - 5 = 5. Knot
// values are not compared here, so the inputs should come from geomo_make_surfaces_compatible.
void geomo_gordon_combine(const GeomoSurface* a, const GeomoSurface* b, const GeomoSurface* c, GeomoSurface* out) {
  const GeomoSurface* u_loft = a;
  const GeomoSurface* v_loft = b;
  const GeomoSurface* tensor = c;
  const int no_curves = geomo_count(u_loft->v_curves);
  const int no_ctls = geomo_num_ctls(geomo_v_curve(u_loft, 0));
  const int degree = u_loft->u_basis.degree;
  assert(no_curves == static_cast<int>(v_loft->v_curves.num));
  assert(no_curves == static_cast<int>(tensor->v_curves.num));
  assert(no_ctls == static_cast<int>(geomo_v_curve(v_loft, 0)->ctl_pnts[0].num));
  assert(no_ctls == static_cast<int>(geomo_v_curve(tensor, 0)->ctl_pnts[0].num));
  assert(degree == geomo_v_curve(v_loft, 0)->degree);
  assert(degree == geomo_v_curve(u_loft, 0)->degree);
  assert(degree == geomo_v_curve(tensor, 0)->degree);
  assert(degree == tensor->u_basis.degree);
  assert(degree == v_loft->u_basis.degree);
  (void)no_ctls;
  const GeomoCurve* templ = geomo_v_curve(u_loft, 0);
  geomo_alloc_surface(*templ, degree, degree, no_curves, geomo_num_ctls(templ), out);
  // For rational surfaces the weights are summed like the coordinates, so positive inputs can give
  // a weight that is not positive: 1 + 1 - 3 = -1. Non-rational ones keep the unit weights from
  // the allocation.
  const int k = templ->rat ? 4 : 3;
  for (int j = 0; j < no_curves; ++j) {
    GeomoCurve* g = geomo_v_curve(out, j);
    const GeomoCurve* ca = geomo_v_curve(u_loft, j);
    const GeomoCurve* cb = geomo_v_curve(v_loft, j);
    const GeomoCurve* cc = geomo_v_curve(tensor, j);
    const int n = geomo_num_ctls(ca);
    for (int d = 0; d < k; ++d)
      for (int i = 0; i < n; ++i)
        geomo_coords(g, d)[i] = geomo_coords(ca, d)[i] + geomo_coords(cb, d)[i] - geomo_coords(cc, d)[i];
    for (int d = 0; d < 4; ++d) geomo_set_count(&g->ctl_pnts[d], n);
    // The points are already in place, so 0 more are asked for and only the knots may need room.
    geomo_reserve_curve(g, 0, geomo_num_knots(ca));
    assert(g->parm.size >= ca->parm.num);
    std::memcpy(geomo_knots(g), geomo_knots(ca), sizeof(double) * geomo_num_knots(ca));
    geomo_set_count(&g->parm, geomo_num_knots(ca));
  }
  geozt_vararray_reserve(&out->u_parm, u_loft->u_parm.num);
  assert(out->u_parm.size >= u_loft->u_parm.num);
  std::memcpy(geomo_doubles(out->u_parm), geomo_doubles(u_loft->u_parm), sizeof(double) * geomo_count(u_loft->u_parm));
  geomo_set_count(&out->u_parm, geomo_count(u_loft->u_parm));
  // A B-spline has as many knots as control points plus degree plus one: 6 curves of degree 3 need
  // 10 knots in u.
  assert(geomo_count(out->u_parm) == no_curves + out->u_basis.degree + 1);
  assert(geomo_num_knots(geomo_v_curve(out, 0)) == geomo_num_ctls(geomo_v_curve(out, 0)) + out->u_basis.degree + 1);
}

// One family's partial loft: prepared, freed of duplicates (with their
// crossings), lofted, and rebuilt without weights when they fail.
static int loft_family(GeomoCurve* curves, int* count, int family, int degree, GeomoCrossingTable* table,
                       int* no_crossings, GeomoSurface* out, double h, double epsilon) {
  // Preparation receives a pointer to this copy, so the loft and its retry use whatever degree it
  // leaves there while the caller's value stays.
  int d = degree;
  geomo_prepare_loft_curves(curves, *count, nullptr, &d, 1, 0, 0, h, epsilon);
  geomo_remove_duplicate_curves_uv(curves, count, family, table->points, no_crossings, epsilon);
  int ok = geomo_loft_sections(curves, *count, d, out, 0, 0, 1, nullptr, 0, h, epsilon);
  // A loft can succeed and still have weights that are zero or negative; only then is it built
  // again.
  if (ok && !geomo_surface_weights_positive(out))
    ok = geomo_loft_retry_nonrational(curves, count, d, family, table->points, no_crossings, out, 0, 1, nullptr, 0, h,
                                      epsilon);
  return ok;
}

// Tensor interpolation of the crossing grid, crossings per row after the
// duplicate removals.
static int crossing_surface(const GeomoCrossingTable* table, const GeomoCurve* u_curves, int n_u,
                            const GeomoCurve* v_curves, int n_v, int degree, GeomoSurface* t) {
  return geomo_interpolate_surface(table->points, u_curves, n_u, v_curves, n_v, degree, t);
}

// Rebuilds only the lofts that carry weights, then the tensor surface, then the combination. On
// failure the previous arrays stay in surface, and zt_geomo_uv_loft releases them.
int geomo_uv_loft_retry_nonrational(GeomoCurve* u_curves, int* n_u, GeomoCurve* v_curves, int* n_v, int degree,
                                    GeomoCrossingTable* table, GeomoSurface* u, GeomoSurface* v, GeomoSurface* t,
                                    GeomoSurface* surface, double tolerance, double epsilon) {
  const double h = tolerance / 2;
  int ok = 1;
  // Both answers are taken before any rebuild, which replaces the surfaces they describe, and are
  // needed again when deciding about t.
  const bool rebuild_u = geomo_surface_has_weights(u);
  const bool rebuild_v = geomo_surface_has_weights(v);
  if (rebuild_u)
    ok = geomo_loft_retry_nonrational(u_curves, n_u, degree, 0, table->points, &table->count, u, 0, 1, nullptr, 0, h,
                                      epsilon);
  if (ok && rebuild_v) {
    // A copy, so that table->count still gives the number of rows when the tensor surface is
    // rebuilt.
    int rows = table->count;
    ok = geomo_loft_retry_nonrational(v_curves, n_v, degree, 1, table->points, &rows, v, 0, 1, nullptr, 0, h, epsilon);
  }
  // The curve counts are passed to the retries by pointer, so t is interpolated again after either
  // one, using the current counts. Rational crossings are divided by their weights first, which
  // takes them out of homogeneous form.
  if (ok && (rebuild_u || rebuild_v || geomo_surface_has_weights(t))) {
    if (table->points[0].rat) geomo_weights_divide(table->points, table->count);
    geomo_free_surface_arrays(t);
    ok = crossing_surface(table, u_curves, *n_u, v_curves, *n_v, degree, t);
  }
  if (!ok) return 0;
  GeomoSurface a, b, c;
  geomo_make_surfaces_compatible(u, v, t, &a, &b, &c, epsilon);
  // Must come before the combination, which initialises the arrays of surface afresh and would
  // lose the old ones.
  geomo_free_surface_arrays(surface);
  geomo_gordon_combine(&a, &b, &c, surface);
  for (GeomoSurface* s : {&a, &b, &c}) geomo_free_surface_arrays(s);
  return 1;
}

// Marks every curve rational and brings the family to homogeneous form.
static void family_to_homogeneous(GeomoCurve* curves, int count) {
  // The flag comes first because geomo_weights_multiply asserts it. Unit or empty weights leave
  // the points as they were.
  for (int i = 0; i < count; ++i) curves[i].rat = 1;
  geomo_weights_multiply(curves, count);
}

// The input curves serve as working storage: duplicates are removed and the rest may be reoriented
// and trimmed in place. surface must arrive initialised but owning no arrays, since a failed loft
// frees it even if nothing was built, and a successful one sets it up afresh.
int zt_geomo_uv_loft(GeomoCurve* u_curves, int n_u, GeomoCurve* v_curves, int n_v, GeomoSurface* surface,
                     double tolerance) {
  ModuleScope scope(MOD_GEOMO);
  if (!geomo_curves_finite(u_curves, n_u, "geomouvloft") || !geomo_curves_finite(v_curves, n_v, "geomouvloft"))
    return 0;
  const double range = std::max(geomo_max_parameter_range(u_curves, n_u), geomo_max_parameter_range(v_curves, n_v));
  // The smaller tolerance belongs to the family with the wider range: ranges of 10 and 2 give 1e-8
  // and 5e-8, so 1e-8 is used.
  const double epsilon = std::min(geomo_parameter_tolerance(u_curves, n_u), geomo_parameter_tolerance(v_curves, n_v));
  const double h = tolerance / 2;
  int clamp = 0, close = 0;
  if (!geomo_check_loft_curves(u_curves, n_u, 1, &clamp, &close, epsilon)) return 0;
  if (!geomo_check_loft_curves(v_curves, n_v, 1, &clamp, &close, epsilon)) return 0;
  for (int i = 0; i < n_u + n_v; ++i) {
    const GeomoCurve* c = i < n_u ? &u_curves[i] : &v_curves[i - n_u];
    // Trimming reads the first and last knot of a curve, so one without knots has to be turned
    // away here.
    if (geomo_num_knots(c) == 0) return geomo_check_failed("curves[i].parm.num > 0", "geomouvloft");
  }
  // One rational family is enough to convert both, so that all curves and their crossings are in
  // the same form.
  const bool rational = u_curves[0].rat || v_curves[0].rat;
  if (rational) {
    family_to_homogeneous(u_curves, n_u);
    family_to_homogeneous(v_curves, n_v);
  }
  // Done before the crossing table is sized from n_u and n_v. Any duplicates found later must be
  // taken out of the table as well.
  geomo_remove_duplicate_curves(u_curves, &n_u, 0, epsilon);
  geomo_remove_duplicate_curves(v_curves, &n_v, 0, epsilon);
  GeomoCrossingTable table;
  geomo_alloc_crossings(n_u, n_v, &table);
  geomo_intersect_network(u_curves, n_u, v_curves, n_v, tolerance, &table, epsilon);
  geomo_orient_network_curves(u_curves, n_u, 0, &table, n_u, epsilon);
  geomo_orient_network_curves(v_curves, n_v, 1, &table, n_u, epsilon);
  // Uses the crossing parameters for the last time, so they can be freed next; the crossing points
  // are still needed by the lofts.
  geomo_trim_to_crossings(u_curves, n_u, v_curves, n_v, &table, epsilon);
  geomo_free_crossing_parms(&table);
  const int degree = std::max(geomo_max_curve_degree(u_curves, n_u), geomo_max_curve_degree(v_curves, n_v));
  // Zeroed so that the common clean-up below can also run on surfaces that an early failure left
  // unbuilt.
  GeomoSurface u = {}, v = {}, t = {};
  int rows = table.count;
  int ok = loft_family(u_curves, &n_u, 0, degree, &table, &table.count, &u, h, epsilon);
  // The first loft may have removed rows through table.count, so the V family has to start from
  // the reduced number.
  rows = table.count;
  if (ok) ok = loft_family(v_curves, &n_v, 1, degree, &table, &rows, &v, h, epsilon);
  // Comes after both lofts, because each may still remove curves and shrink the grid.
  if (ok) ok = crossing_surface(&table, u_curves, n_u, v_curves, n_v, degree, &t);
  if (ok) {
    GeomoSurface a, b, c;
    geomo_make_surfaces_compatible(&u, &v, &t, &a, &b, &c, epsilon);
    geomo_gordon_combine(&a, &b, &c, surface);
    for (GeomoSurface* s : {&a, &b, &c}) geomo_free_surface_arrays(s);
    // Tested again although both lofts passed, because the subtraction can bring a weight to zero
    // or below.
    if (!geomo_surface_weights_positive(surface))
      ok = geomo_uv_loft_retry_nonrational(u_curves, &n_u, v_curves, &n_v, degree, &table, &u, &v, &t, surface,
                                           tolerance, epsilon);
  }
  for (GeomoSurface* s : {&u, &v, &t}) geomo_free_surface_arrays(s);
  geomo_free_crossings(&table);
  // Runs on failure too, so rational curves leave homogeneous form either way. Each flag is read
  // again because geomo_weights_divide asserts it.
  if (rational) {
    if (u_curves[0].rat) geomo_weights_divide(u_curves, n_u);
    if (v_curves[0].rat) geomo_weights_divide(v_curves, n_v);
  }
  if (!ok) {
    geomo_free_surface_arrays(surface);
    return 0;
  }
  // The range was measured before trimming, so it describes the curves as they were handed in.
  geomo_finish_loft_surface(surface, epsilon, range);
  return 1;
}
