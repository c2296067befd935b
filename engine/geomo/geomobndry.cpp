// Boundary of a blend: curves chained end to start, gaps bridged by cubic
// gap curves with their own cross tangents, and the Hermite tangent lengths
// that join two boundary points.
#include <cassert>
#include <algorithm>
#include <cmath>

#include "geomo/geomoint.h"
#include "runtime/msg.h"

static double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Scales v to unit length; 0 (and v unchanged) when it has none.
static double normalise(double* v) {
  const double length = std::sqrt(dot(v, v));
  if (length > 0.0)
    for (int k = 0; k < 3; ++k) v[k] /= length;
  return length;
}

static double det3(const double* a, const double* b, const double* c) {
  double axb[3];
  cross(a, b, axb);
  return dot(axb, c);
}

void geomo_bndry_tangent_lengths(GeomoCurve* const* curves, GeomoCurve* const* tangents, int no_curves, int i,
                                 double s, int j, double t, double* out) {
  const int previous = i;
  assert(previous < no_curves);
  (void)previous;
  (void)no_curves;
  double p1[3], t1[3], p2[3], t2[3], d[3];
  geomo_blend_eval_boundary(curves[i], tangents[i], s, p1, t1);
  geomo_blend_eval_boundary(curves[j], tangents[j], t, p2, t2);
  for (int k = 0; k < 3; ++k) d[k] = p2[k] - p1[k];
  const double dist = std::sqrt(dot(d, d));
  // Parallel tangents, and (not settled by the method) a tangent without
  // direction or coincident points, give the plain distance.
  if (normalise(t1) == 0.0 || normalise(t2) == 0.0 || dist == 0.0 || std::fabs(std::fabs(dot(t1, t2)) - 1.0) < ztGEO_SCALAR_EPSILON) {
    out[0] = out[1] = dist;
    return;
  }
  double v = dot(t1, d), w = 0.0;
  double dp[3] = {d[0], d[1], d[2]};
  if (std::fabs(v - 1.0) >= ztGEO_SCALAR_EPSILON) {
    double n[3];
    cross(t2, t1, n);
    normalise(n);
    const double nn = dot(n, n);
    const double nd = nn > 0.0 ? dot(n, d) / nn : 0.0;
    for (int k = 0; k < 3; ++k) dp[k] = d[k] - nd * n[k];
    // D' = v t1 + w t2 + c n by Cramer's rule.
    const double det = det3(t1, t2, n);
    v = det3(dp, t2, n) / det;
    w = det3(t1, dp, n) / det;
    const double c = det3(t1, t2, dp) / det;
    assert(std::fabs(c) < ztGEO_SCALAR_EPSILON);
    (void)c;
  }
  const double a = (std::fabs(dot(t2, dp)) / dist + std::fabs(dot(t1, dp)) / dist) * 0.5;
  assert(a > 0);
  out[0] = std::fabs(4 * a * v / (a + 1));
  out[1] = std::fabs(4 * a * w / (a + 1));
}

// Squared distance of point i of curve a and point j of curve b (x, y, z).
static double point_gap_sq(const GeomoCurve* a, int i, const GeomoCurve* b, int j) {
  return geomo_column_distance_sq(a, i, 0, b, j, 0, 3);
}

static int last_point(const GeomoCurve* c) { return geomo_num_ctls(c) - 1; }

static void reverse_with_tangents(BlendBoundary* b, int i) {
  geomo_reverse_curve(b->curves[i]);
  geomo_reverse_curve(b->tangents[i]);
}

void geomo_bndry_orient_first_pair(BlendBoundary* b, double f0) {
  const GeomoCurve* a = b->curves[0];
  const GeomoCurve* c = b->curves[1];
  const double la = geomo_polygon_length(a), lb = geomo_polygon_length(c);
  const double e = point_gap_sq(a, last_point(a), c, 0);
  const double f = point_gap_sq(a, last_point(a), c, last_point(c));
  const double g = point_gap_sq(a, 0, c, 0);
  const double h = point_gap_sq(a, 0, c, last_point(c));
  if (std::min(std::min(e, f), std::min(g, h)) > (la + lb) * f0 * 0.5) return;
  if (std::min(f, h) < std::min(e, g)) reverse_with_tangents(b, 1);
  if (std::min(g, h) < std::min(e, f)) reverse_with_tangents(b, 0);
}

// A cubic record with four points and the Bezier knots, weights `w`.
static void make_cubic(GeomoCurve* c, const double pts[4][3], double w) {
  geomo_reserve_curve(c, 4, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) geomo_coords(c, k)[i] = pts[i][k];
    geomo_coords(c, GeomoCurve::W)[i] = w;
  }
  for (int i = 0; i < 8; ++i) geomo_knots(c)[i] = i < 4 ? 0.0 : 1.0;
  geomo_set_num_ctls(c, 4);
  geomo_set_count(&c->parm, 8);
  geomo_set_degree(c, CUBIC);
  c->basis.type = ztBASIS_BSPLINE;
  c->rat = 0;
}

// Unit vector of `v`, asserted to have a length.
static void unit(double* v) {
  const double length = normalise(v);
  assert(length > 0.0);
  (void)length;
}

void geomo_bndry_fill_gap(BlendBoundary* b, int r) {
  const int count = b->count;
  const int next = r + 1 == count ? 0 : r + 2;
  GeomoCurve* gap = &b->pool_curves[count];
  GeomoCurve* gap_tangents = &b->pool_tangents[count];
  for (int k = count; k > r + 1; --k) {
    b->curves[k] = b->curves[k - 1];
    b->tangents[k] = b->tangents[k - 1];
    b->weights[k] = b->weights[k - 1];
  }
  b->curves[r + 1] = gap;
  b->tangents[r + 1] = gap_tangents;
  b->weights[r + 1] = 0.0;
  b->count = count + 1;
  geomo_init_curve(gap);
  zt_geomo_init_tangent(gap_tangents);
  const GeomoCurve* before = b->curves[r];
  const GeomoCurve* after = b->curves[next];
  const int index = r;
  assert(std::fabs(1.0 - geomo_knots(b->curves[index])[b->curves[index]->parm.num - 1]) < ztGEO_SCALAR_EPSILON);
  assert(std::fabs(geomo_knots(after)[CUBIC]) < ztGEO_SCALAR_EPSILON);
  (void)index;
  double len[2];
  geomo_bndry_tangent_lengths(b->curves, b->tangents, b->count, r, 1.0, next, 0.0, len);
  const int l = last_point(before);
  const int last_pnt = l;
  assert(last_pnt == static_cast<int>(b->tangents[r]->ctl_pnts[0].num) - 1);
  (void)last_pnt;
  const GeomoCurve* tr = b->tangents[r];
  const GeomoCurve* tn = b->tangents[next];
  double pts[4][3], tans[4][3];
  for (int k = 0; k < 3; ++k) {
    const double p = geomo_coords(before, k)[l], q = geomo_coords(after, k)[0];
    pts[0][k] = p;
    pts[1][k] = p + len[0] / 3 * geomo_coords(tr, k)[last_point(tr)];
    pts[2][k] = q + len[1] / 3 * geomo_coords(tn, k)[0];
    pts[3][k] = q;
    tans[0][k] = -(3 / (1 - geomo_knots(before)[l])) * (p - geomo_coords(before, k)[l - 1]);
    tans[3][k] = (3 / geomo_knots(after)[4]) * (geomo_coords(after, k)[1] - q);
  }
  unit(tans[0]);
  unit(tans[3]);
  for (int k = 0; k < 3; ++k) {
    tans[1][k] = tans[3][k] / 3 + 2 * tans[0][k] / 3;
    tans[2][k] = 2 * tans[3][k] / 3 + tans[0][k] / 3;
  }
  unit(tans[1]);
  unit(tans[2]);
  make_cubic(gap, pts, 1.0);
  make_cubic(gap_tangents, tans, 0.0);
}

// The gap test of two boundary ends: squared distance against one eighth
// of the two curves' lengths.
static bool is_gap(const GeomoCurve* a, int ia, const GeomoCurve* b, int ib) {
  return point_gap_sq(a, ia, b, ib) > (geomo_polygon_length(a) + geomo_polygon_length(b)) * 0.25 * 0.5;
}

int geomo_bndry_link_curve(BlendBoundary* b, int* i) {
  if (*i == 1) geomo_bndry_orient_first_pair(b, 0.25);
  if (*i >= 1) {
    const GeomoCurve* prev = b->curves[*i - 1];
    GeomoCurve* c = b->curves[*i];
    const int p = last_point(prev);
    if (point_gap_sq(prev, p, c, 0) > point_gap_sq(prev, p, c, last_point(c))) reverse_with_tangents(b, *i);
    if (is_gap(prev, p, c, 0)) {
      if (b->count + 1 > kBlendMaxCurves) {
        zt_nerror(1, "Too many curves when gaps are filled.");
        return 0;
      }
      geomo_bndry_fill_gap(b, *i - 1);
      ++*i;
    }
  }
  const GeomoCurve* c = b->curves[*i];
  if (*i == b->count - 1 && is_gap(c, last_point(c), b->curves[0], 0)) {
    if (b->count + 1 > kBlendMaxCurves) {
      zt_nerror(2, "Too many curves when gaps are filled.");
      return 0;
    }
    geomo_bndry_fill_gap(b, *i);
    ++*i;
  }
  ++*i;
  return 1;
}

int geomo_bndry_prepare_curves(const BlendInput& in, BlendBoundary* b, double tolerance) {
  b->count = in.no_curves;
  int i = 0;
  for (int j = 0; j < in.no_curves; ++j) {
    // Given curve j keeps pool record j; gap curves take the records after
    // the given ones (geomo_bndry_fill_gap), so the two never meet.
    b->curves[i] = &b->pool_curves[j];
    b->tangents[i] = &b->pool_tangents[j];
    zt_geomo_init_tangent(b->tangents[i]);
    if (!geomo_extract_face_curve(static_cast<Tag>(in.objects[j]), in.faces[j], in.curve_indices[j], in.iso_flags[j],
                                  in.iso_directions[j], in.iso_values[j], tolerance, -1.0, 1, b->curves[i],
                                  b->tangents[i]))
      return 0;
    b->curves[i]->tension = in.tensions[j];
    if (!geomo_bndry_link_curve(b, &i)) return 0;
  }
  return 1;
}
