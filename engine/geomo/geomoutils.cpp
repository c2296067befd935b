// Shared utilities of the modelling library: the curve and surface records
// (set-up, growth, copy, reversal, release), transformation by instance
// matrices, homogeneous form, weight tests and measures.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "geomo/geomoint.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

// Returns 0 after reporting, so a caller can pass the result straight on as its own failure value,
// as zt_geomo_uv_loft does.
int geomo_check_failed(const char* text, const char* source) {
  zt_nerror(kGeomoErrCheck, "check failed: %s (%s)", text, source);
  return 0;
}

// The degree is stored twice, in the curve and in its basis. Setting it here keeps the two equal.
void geomo_set_degree(GeomoCurve* c, int degree) {
  c->degree = static_cast<std::uint16_t>(degree);
  c->basis.degree = degree;
}

// Gives all four arrays one count, W included even on a non-rational curve. No coordinate is
// written, so the slots must be filled by the caller.
void geomo_set_num_ctls(GeomoCurve* c, int n) {
  for (auto& coord : c->ctl_pnts) geomo_set_count(&coord, n);
}

void geomo_curve_net(const GeomoCurve* c, double** net) {
  for (int k = 0; k < 4; ++k) net[k] = geomo_coords(c, k);
}

// Leaves degree, rat and basis untouched; zt_geomo_init_tangent and geomo_alloc_surface set those
// afterwards.
void geomo_init_curve(GeomoCurve* c) {
  assert(c);
  for (auto& coord : c->ctl_pnts) geozt_vararray_init(&coord, sizeof(double));
  geozt_vararray_init(&c->parm, sizeof(double));
  c->tension = 0.0;
}

void zt_geomo_init_tangent(GeomoCurve* curve) {
  ModuleScope scope(MOD_GEOMO);
  geomo_init_curve(curve);
  geomo_set_degree(curve, 0);
  curve->rat = 0;
  curve->basis.type = ztBASIS_BSPLINE;
}

// n and m are additional elements, not totals. Only ctl_pnts[0] is examined but all four arrays
// grow, so their counts and capacities must run in step. With 4 points in a capacity of 6, n = 2
// changes nothing (6 > 6 is false), while n = 3 grows every coordinate array.
void geomo_reserve_curve(GeomoCurve* c, int n, int m) {
  if (geomo_count(c->ctl_pnts[0]) + n > static_cast<int>(c->ctl_pnts[0].size))
    for (auto& coord : c->ctl_pnts) geozt_vararray_reserve(&coord, static_cast<std::uint32_t>(n));
  if (geomo_count(c->parm) + m > static_cast<int>(c->parm.size))
    geozt_vararray_reserve(&c->parm, static_cast<std::uint32_t>(m));
}

// Copies array b into a (zeroing a's whole capacity first).
static void copy_doubles(VarArray* a, const VarArray& b) {
  // Slots beyond b's count end up as zero instead of keeping old values of a: a capacity of 8
  // receiving 5 doubles ends in three zeros.
  if (a->size > 0) std::memset(a->ar, 0, sizeof(double) * a->size);
  if (b.num > 0) std::memcpy(a->ar, b.ar, sizeof(double) * b.num);
  geomo_set_count(a, geomo_count(b));
}

// Copies values into a's own storage, so the curves share no arrays. Nothing grows here: a must
// already have room for every array of b.
void geomo_copy_curve(GeomoCurve* a, const GeomoCurve& b) {
  assert(a->parm.size >= b.parm.num);
  copy_doubles(&a->parm, b.parm);
  for (int j = 0; j < 4; ++j) {
    assert(a->ctl_pnts[j].size >= b.ctl_pnts[j].num);
    copy_doubles(&a->ctl_pnts[j], b.ctl_pnts[j]);
  }
  a->degree = b.degree;
  a->rat = b.rat;
  a->tension = b.tension;
  a->basis = b.basis;
}

// Turns the direction round while keeping the knots ascending. Knots 0 0 0 1 3 3 3 are reversed to
// 3 3 3 1 0 0 0 and then subtracted from 3, giving 0 0 0 2 3 3 3. The result starts at 0 whatever
// the old start was, so 2..5 becomes 0..3. A curve without knots is left as it is, points
// included.
void geomo_reverse_curve(GeomoCurve* c) {
  const int n = geomo_num_knots(c);
  if (n == 0) return;
  for (int k = 0; k < geomo_num_coords(c); ++k) {
    double* pts = geomo_coords(c, k);
    std::reverse(pts, pts + geomo_count(c->ctl_pnts[k]));
  }
  double* knot = geomo_knots(c);
  // Must be read before the reversal, which moves the first knot into this slot.
  const double last = knot[n - 1];
  std::reverse(knot, knot + n);
  for (int i = 0; i < n; ++i) knot[i] = last - knot[i];
}

// Releases the arrays only; the record stays with its owner, which may be a curve block or a
// surface's v_curves array.
void geomo_free_curve_arrays(GeomoCurve* c) {
  if (c == nullptr) return;
  for (auto& coord : c->ctl_pnts) geozt_vararray_free(&coord);
  geozt_vararray_free(&c->parm);
}

// Takes ownership of the whole block. The arrays go first, because their pointers live inside the
// records that geomo_release gives up.
void zt_geomo_free_curves(GeomoCurve* curves, int n) {
  ModuleScope scope(MOD_GEOMO);
  if (curves == nullptr) return;
  for (int i = 0; i < n; ++i) geomo_free_curve_arrays(&curves[i]);
  geomo_release(curves);
}

// c is the number of v curves and d the control points in each; templ supplies only the basis type
// and the rational flag. With c = 5, d = 4, u_degree 3 and v_degree 3, each v curve gets room for
// 8 knots and u_parm room for 9. Points and knots are reserved but still counted as empty, so the
// caller fills them and sets the counts. The arrays are initialised afresh, so surface must not
// own any on entry.
void geomo_alloc_surface(const GeomoCurve& templ, int u_degree, int v_degree, int c, int d, GeomoSurface* surface) {
  geozt_vararray_init(&surface->v_curves, sizeof(GeomoCurve));
  geozt_vararray_reserve(&surface->v_curves, static_cast<std::uint32_t>(c));
  geomo_set_count(&surface->v_curves, c);
  for (int i = 0; i < c; ++i) {
    GeomoCurve* v = geomo_v_curve(surface, i);
    geomo_init_curve(v);
    geomo_reserve_curve(v, d, d + v_degree + 1);
    v->basis.type = templ.basis.type;
    v->rat = templ.rat;
    geomo_set_degree(v, v_degree);
    // Non-rational surfaces get unit weights at once, so callers that fill only x, y and z still
    // leave a complete W array.
    if (!templ.rat) {
      std::fill(geomo_coords(v, GeomoCurve::W), geomo_coords(v, GeomoCurve::W) + d, 1.0);
      geomo_set_count(&v->ctl_pnts[GeomoCurve::W], d);
    }
  }
  surface->u_basis.type = templ.basis.type;
  surface->u_basis.degree = static_cast<std::uint16_t>(u_degree);
  surface->rat = templ.rat;
  geozt_vararray_init(&surface->u_parm, sizeof(double));
  geozt_vararray_reserve(&surface->u_parm, static_cast<std::uint32_t>(c + u_degree + 1));
}

// The v curves are stored inside v_curves, so their arrays must be released before that storage
// goes. A surface with a zero curve count skips the loop.
void geomo_free_surface_arrays(GeomoSurface* surface) {
  if (surface == nullptr) return;
  for (int i = 0; i < geomo_count(surface->v_curves); ++i) geomo_free_curve_arrays(geomo_v_curve(surface, i));
  geozt_vararray_free(&surface->v_curves);
  geozt_vararray_free(&surface->u_parm);
}

// For surfaces whose record is itself allocated; one held in a local variable needs
// geomo_free_surface_arrays instead.
void zt_geomo_free_surface(GeomoSurface* surface) {
  ModuleScope scope(MOD_GEOMO);
  if (surface == nullptr) return;
  geomo_free_surface_arrays(surface);
  geomo_release(surface);
}

// Points are row vectors, with the translation in m[12] to m[14]. A rational curve must already be
// in homogeneous form, since x, y and z are not multiplied by w here. A null matrix is accepted
// for non-rational curves only.
void geomo_transform_curve(GeomoCurve* c, const float* m) {
  assert(m != nullptr || !c->rat);
  double* x = geomo_coords(c, 0);
  double* y = geomo_coords(c, 1);
  double* z = geomo_coords(c, 2);
  double* w = geomo_coords(c, 3);
  for (int i = 0; i < geomo_num_ctls(c); ++i) {
    const float px = static_cast<float>(x[i]), py = static_cast<float>(y[i]), pz = static_cast<float>(z[i]);
    // Even without a matrix the coordinates pass through float, so they end with the same
    // precision as transformed ones.
    if (m == nullptr) {
      x[i] = px, y[i] = py, z[i] = pz;
      continue;
    }
    const float pw = c->rat ? static_cast<float>(w[i]) : 1.0f;
    float tx = px * m[0] + py * m[4] + pz * m[8] + pw * m[12];
    float ty = px * m[1] + py * m[5] + pz * m[9] + pw * m[13];
    float tz = px * m[2] + py * m[6] + pz * m[10] + pw * m[14];
    const float tw = px * m[3] + py * m[7] + pz * m[11] + pw * m[15];
    // A rational point keeps its new weight undivided. A non-rational one has nowhere to store it
    // and is projected: (4, 6, 2) with tw = 2 becomes (2, 3, 1). A tw of 0 skips the division.
    if (c->rat) {
      w[i] = tw;
    } else if (tw != 0.0f && tw != 1.0f) {
      tx /= tw, ty /= tw, tz /= tw;
    }
    x[i] = tx, y[i] = ty, z[i] = tz;
  }
}

// Directions ignore the translation and the projective column, so a pure translation leaves them
// unchanged. Weights are not touched, and m must not be null.
void geomo_transform_curve_vectors(GeomoCurve* c, const float* m) {
  double* x = geomo_coords(c, 0);
  double* y = geomo_coords(c, 1);
  double* z = geomo_coords(c, 2);
  for (int i = 0; i < geomo_num_ctls(c); ++i) {
    const float px = static_cast<float>(x[i]), py = static_cast<float>(y[i]), pz = static_cast<float>(z[i]);
    x[i] = px * m[0] + py * m[4] + pz * m[8];
    y[i] = px * m[1] + py * m[5] + pz * m[9];
    z[i] = px * m[2] + py * m[6] + pz * m[10];
  }
}

// x, y and z of every curve multiplied (`divide` false) or divided by the weights.
static void scale_by_weights(GeomoCurve* curves, int count, bool divide) {
  // Only the first record is tested, so at least one curve is needed and the family should share
  // one rational flag.
  assert(curves->rat);
  for (int i = 0; i < count; ++i) {
    GeomoCurve* c = &curves[i];
    const double* w = geomo_coords(c, GeomoCurve::W);
    // The same test applies in both directions, so a curve skipped when multiplying is skipped
    // again when dividing.
    if (geomo_count(c->ctl_pnts[GeomoCurve::W]) == 0 || w[0] == 0.0) continue;
    for (int k = 0; k < 3; ++k) {
      double* v = geomo_coords(c, k);
      for (int j = 0; j < geomo_count(c->ctl_pnts[k]); ++j) v[j] = divide ? v[j] / w[j] : v[j] * w[j];
    }
  }
}

// Brings points to homogeneous form: x = 3 with w = 2 is stored as 6. The weights themselves stay,
// so geomo_weights_divide can recover the 3.
void geomo_weights_multiply(GeomoCurve* curves, int count) { scale_by_weights(curves, count, false); }

void geomo_weights_divide(GeomoCurve* curves, int count) { scale_by_weights(curves, count, true); }

// Compares exactly with 1.0 and ignores the rat flag: equal weights of 2 count as weights, and an
// empty W array does not.
int geomo_curve_has_weights(const GeomoCurve* c) {
  const double* w = geomo_coords(c, GeomoCurve::W);
  for (int i = 0; i < geomo_count(c->ctl_pnts[GeomoCurve::W]); ++i)
    if (w[i] != 1.0) return 1;
  return 0;
}

int geomo_surface_has_weights(const GeomoSurface* s) {
  for (int i = 0; i < geomo_count(s->v_curves); ++i)
    if (geomo_curve_has_weights(geomo_v_curve(s, i))) return 1;
  return 0;
}

int geomo_surface_weights_positive(const GeomoSurface* s) {
  if (!s->rat) return 1;
  for (int i = 0; i < geomo_count(s->v_curves); ++i) {
    const GeomoCurve* v = geomo_v_curve(s, i);
    const double* w = geomo_coords(v, GeomoCurve::W);
    // Written as a negated comparison so that a NaN weight fails as well as zero and negative
    // ones.
    for (int j = 0; j < geomo_count(v->ctl_pnts[GeomoCurve::W]); ++j)
      if (!(w[j] > 0.0)) return 0;
  }
  return 1;
}

int geomo_max_curve_degree(const GeomoCurve* curves, int count) {
  int degree = 0;
  for (int i = 0; i < count; ++i) degree = std::max(degree, static_cast<int>(curves[i].degree));
  return degree;
}

// Relies on ascending knots, taking last minus first. Curves without knots are skipped, and 0
// comes back when none has a range.
double geomo_max_parameter_range(const GeomoCurve* curves, int count) {
  double range = 0.0;
  for (int i = 0; i < count; ++i) {
    const int n = geomo_num_knots(&curves[i]);
    if (n > 0) range = std::max(range, geomo_knots(&curves[i])[n - 1] - geomo_knots(&curves[i])[0]);
  }
  return range;
}

// The tolerance shrinks as the widest range grows: a range of 10 gives 1e-8, a range of 0.5 gives
// 2e-7. A zero range falls back to 1e-7 and avoids the division.
double geomo_parameter_tolerance(const GeomoCurve* curves, int count) {
  const double range = geomo_max_parameter_range(curves, count);
  return range > 0.0 ? 1e-7 / range : 1e-7;
}

// Adds the straight distances between neighbouring control points: (0,0,0), (3,4,0), (3,4,2) give
// 5 + 2 = 7. Fewer than two points give 0.
double geomo_polygon_length(const GeomoCurve* c) {
  const int k = geomo_num_coords(c);
  double length = 0.0;
  for (int i = 1; i < geomo_num_ctls(c); ++i) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j) {
      const double d = geomo_coords(c, j)[i] - geomo_coords(c, j)[i - 1];
      sum += d * d;
    }
    length += std::sqrt(sum);
  }
  return length;
}

// Sum of squared distances of c1's points (read backwards when `backward`)
// against c2's points shifted by `shift`.
static double ctl_distance(const GeomoCurve* c1, const GeomoCurve* c2, int shift, int no_coords, bool backward) {
  const int no_ctls = geomo_num_ctls(c1);
  assert(no_ctls == static_cast<int>(c2->ctl_pnts[0].num));
  double sum = 0.0;
  for (int i = 0; i < no_ctls; ++i) {
    const int a = backward ? no_ctls - 1 - i : i;
    // Wraps round c2: with 5 points and shift 3 the order is 3, 4, 0, 1, 2. The shift must not be
    // negative, as % would then give a negative index.
    const int b = (shift + i) % no_ctls;
    for (int k = 0; k < no_coords; ++k) {
      const double d = geomo_coords(c1, k)[a] - geomo_coords(c2, k)[b];
      sum += d * d;
    }
  }
  return sum;
}

double geomo_ctl_distance_forward(const GeomoCurve* c1, const GeomoCurve* c2, int shift, int no_coords) {
  return ctl_distance(c1, c2, shift, no_coords, false);
}

double geomo_ctl_distance_backward(const GeomoCurve* c1, const GeomoCurve* c2, int shift, int no_coords) {
  return ctl_distance(c1, c2, shift, no_coords, true);
}

// Compares point i of curves[a] with point j of others[b]. No root is taken, so a limit compared
// with the result must be squared too.
double geomo_column_distance_sq(const GeomoCurve* curves, int i, int a, const GeomoCurve* others, int j, int b,
                                int no_coords) {
  double sum = 0.0;
  for (int k = 0; k < no_coords; ++k) {
    const double d = geomo_coords(&curves[a], k)[i] - geomo_coords(&others[b], k)[j];
    sum += d * d;
  }
  return sum;
}
