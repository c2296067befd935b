// The last subdivision level's faces into cubic B-spline patches: each
// patch's face vertices become its control net, and every patch is extended
// by one layer of its neighbours' points and cut back to its own parameter
// range, so that neighbouring patches fit together and all meet at the centre.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "geomo/geomoint.h"

// Writes corner `corner` of the face as point `row` of column entry `entry`.
static void put_corner(const BlendFace* f, int corner, GeomoSurface* s, int entry, int row) {
  GeomoCurve* v = geomo_v_curve(s, entry);
  for (int k = 0; k < 3; ++k) {
    geomo_coords(v, k)[row] = f->vertices[corner]->position[k];
    geomo_set_count(&v->ctl_pnts[k], geomo_count(v->ctl_pnts[k]) + 1);
  }
}

// 1 when the face has a neighbour of its own patch across edge l.
static bool inner_edge(const BlendFace* f, int l) {
  return f->neighbours[l] != nullptr && f->neighbours[l]->patch == f->patch;
}

void geomo_qts_add_face(const BlendFace* f, GeomoSurface* surface) {
  int x, y;
  geomo_face_grid_coords(f, &x, &y);
  put_corner(f, 3, surface, x + 1, y);
  if (!inner_edge(f, 0)) put_corner(f, 0, surface, x + 1, y + 1);
  if (!inner_edge(f, 1)) put_corner(f, 2, surface, x + 2, y);
  if (!inner_edge(f, 0) && !inner_edge(f, 1)) put_corner(f, 1, surface, x + 2, y + 1);
}

// Knots 0, 1, ..., last, last, last, last with `count` entries, written from `first`.
static void uniform_unclamped_end(double* knot, int first, int count) {
  for (int i = 0; i < count; ++i) knot[i] = std::min(first + i, first + count - 4);
}

void geomo_qts_patch_to_surface(BlendLevelTable table, int patch, int level, GeomoSurface* surface) {
  const int n = (1 << (level - 1)) + 1;
  GeomoCurve templ{};
  templ.basis.type = ztBASIS_BSPLINE;
  geomo_set_degree(&templ, CUBIC);
  geomo_alloc_surface(templ, CUBIC, CUBIC, n + 1, n + 1, surface);
  for (int j = 0; j <= n; ++j) {
    GeomoCurve* v = geomo_v_curve(surface, j);
    geomo_set_count(&v->ctl_pnts[GeomoCurve::W], 0);
    geomo_reserve_curve(v, 0, n + 8);
  }
  const int per_patch = 1 << (2 * (level - 1));
  const BlendFace* first = table[level][patch];
  for (int i = 0; i < per_patch; ++i) geomo_qts_add_face(&first[i], surface);
  [[maybe_unused]] const int no_ctls = n;
  uniform_unclamped_end(geomo_doubles(surface->u_parm), 0, n + 5);
  geomo_set_count(&surface->u_parm, n + 4);
  assert(surface->u_parm.num == static_cast<std::uint32_t>(no_ctls + CUBIC + 1));
  geomo_set_count(&surface->v_curves, n);
  for (int j = 1; j <= n; ++j) {
    GeomoCurve* v = geomo_v_curve(surface, j);
    assert(v->ctl_pnts[0].num == static_cast<std::uint32_t>(no_ctls));
    double* knot = geomo_knots(v);
    for (int i = 0; i < n + 5; ++i) knot[i] = i < 4 ? 0.0 : i - 3;
    geomo_set_count(&v->parm, n + 4);
  }
}

void geomo_qts_to_bsplines(BlendLevelTable table, int n, int level, GeomoSurface* const* surfaces) {
  for (int i = 0; i < n; ++i) geomo_qts_patch_to_surface(table, i, level, surfaces[i]);
  geomo_qts_merge_patches(surfaces, n);
}

// Point `row` of column entry `entry` of surface s, coordinate k.
static double& net(GeomoSurface* s, int entry, int row, int k) { return geomo_coords(geomo_v_curve(s, entry), k)[row]; }

// Cuts row i (point i of entries 0..n) of the surface to [3, m] of the knots
// 0, 1, ..., n+1, n+1, n+1, n+1, clamping its start.
static void cut_row(GeomoSurface* s, int n, int i, double m) {
  GeomoCurve work{};
  geomo_init_curve(&work);
  geomo_reserve_curve(&work, n + 1, n + 5);
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k < 3; ++k) geomo_coords(&work, k)[j] = net(s, j, i, k);
  uniform_unclamped_end(geomo_knots(&work), 0, n + 5);
  geomo_set_num_ctls(&work, n + 1);
  geomo_set_count(&work.parm, n + 5);
  geomo_set_degree(&work, CUBIC);
  geomo_curve_segment(3.0, m, &work, 1e-9);
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k < 3; ++k) net(s, j, i, k) = geomo_coords(&work, k)[j];
  geomo_free_curve_arrays(&work);
}

void geomo_qts_merge_patches(GeomoSurface* const* surfaces, int n_patches) {
  const int n = geomo_count(surfaces[0]->v_curves);
  const int orig_no_curves = n;
  const int orig_no_ctls = geomo_num_ctls(geomo_v_curve(surfaces[0], 1));
  assert(orig_no_ctls == orig_no_curves);
  (void)orig_no_curves;
  (void)orig_no_ctls;
  // Extra row: the neighbour's second column, reversed.
  for (int k = 0; k < n_patches; ++k) {
    GeomoSurface* s = surfaces[k];
    GeomoSurface* p = surfaces[geomo_mod(k - 1, n_patches)];
    for (int j = 0; j < n; ++j) {
      GeomoCurve* v = geomo_v_curve(s, j + 1);
      for (int c = 0; c < 3; ++c) net(s, j + 1, n, c) = net(p, 2, n - 1 - j, c);
      geomo_set_num_ctls(v, n + 1);
      geomo_set_count(&v->parm, geomo_num_knots(v) + 1);
    }
  }
  // Extra column: the next patch's second row, reversed.
  for (int c = 0; c < 3; ++c) net(surfaces[n_patches - 1], 0, n - 2, c) = net(surfaces[0], 2, n - 2, c);
  for (int k = n_patches - 1; k >= 0; --k) {
    GeomoSurface* s = surfaces[k];
    GeomoSurface* p = surfaces[geomo_mod(k - 1, n_patches)];
    GeomoCurve* entry0 = geomo_v_curve(p, 0);
    for (int i = 0; i <= n; ++i)
      for (int d = 0; d < 3; ++d) geomo_coords(entry0, d)[i] = net(s, n - i, n - 2, d);
    geomo_set_num_ctls(entry0, n + 1);
  }
  for (int k = 0; k < n_patches; ++k) {
    GeomoSurface* s = surfaces[k];
    geomo_set_count(&s->v_curves, n + 1);
    geomo_set_count(&s->u_parm, geomo_count(s->u_parm) + 1);
    GeomoCurve* e0 = geomo_v_curve(s, 0);
    const GeomoCurve* e1 = geomo_v_curve(s, 1);
    std::memcpy(geomo_knots(e0), geomo_knots(e1), sizeof(double) * geomo_num_knots(e1));
    geomo_set_count(&e0->parm, geomo_num_knots(e1));
    geomo_set_degree(e0, CUBIC);
  }
  for (int k = 0; k < n_patches; ++k) {
    GeomoSurface* s = surfaces[k];
    GeomoSurface* p = surfaces[geomo_mod(k - 1, n_patches)];
    for (int j = 0; j <= n; ++j) geomo_curve_segment(0.0, n - 2, geomo_v_curve(s, j), 1e-9);
    double* u = geomo_doubles(p->u_parm);
    const int count = geomo_count(p->u_parm);
    const double m = u[count - 1];
    for (int i = 0; i < count; ++i) u[i] = i < 4 ? 0.0 : std::min(i - 3, count - 7);
    for (int i = 0; i <= n; ++i) cut_row(p, n, i, m);
  }
  double centre[3] = {0, 0, 0};
  for (int k = 0; k < n_patches; ++k)
    for (int d = 0; d < 3; ++d) centre[d] += net(surfaces[k], 0, n, d) / n_patches;
  for (int k = 0; k < n_patches; ++k)
    for (int d = 0; d < 3; ++d) net(surfaces[k], 0, n, d) = centre[d];
}
