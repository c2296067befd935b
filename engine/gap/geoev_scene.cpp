/*
 * Turns a scene surface and its scalars into the pointers and counts that the evaluators take, and
 * uses them for texture coordinates and texture-space derivatives. Both entry points build the
 * record afresh with geoev_scene_surface_record, which points into the scalars instead of copying
 * them, so they must stay in place while a record is in use. The caller owns `segment`, which is
 * handed on to the evaluators.
 */
#include "gap/geoev.h"
#include "scene/scngeom.h"

int geoev_surface_is_rational(int type, int dimension) {
  // Dimensions 4, 7 and 10 pass for type 1, while 3 and 6 do not.
  if (type == 1) return dimension > 3 && dimension % 3 == 1;
  return dimension == 4 && (type == 0 || type == 2 || type == 3 || type == 5 || type == 6);
}

SurfaceEvalRecord geoev_scene_surface_record(const SceneSurface* surface, const double* scalars) {
  SurfaceEvalRecord r{};
  r.degree[0] = static_cast<std::uint16_t>(surface->u_degree);
  r.degree[1] = static_cast<std::uint16_t>(surface->v_degree);
  r.rational = geoev_surface_is_rational(surface->type, surface->ctl_dim);
  r.dimension = r.rational ? 4 : 3;
  r.points = static_cast<std::uint32_t>(surface->ctl_points);
  r.counts[0] = static_cast<std::uint32_t>(surface->u_params);
  r.counts[1] = static_cast<std::uint32_t>(surface->v_params);
  // From here the scalars run u parameters, v parameters, then one whole array per coordinate:
  // with 3 and 2 parameters and 6 points, the coordinate arrays start at 5, 11 and 17.
  const double* first = scalars + surface->first_scalar;
  r.params[0] = first;
  r.params[1] = first + r.counts[0];
  const double* coords = r.params[1] + r.counts[1];
  for (int i = 0; i < r.dimension; ++i) r.coords[i] = coords + std::size_t{r.points} * i;
  return r;
}

void geoev_eval_texture_surface(const double uv[2], double out[3], const SceneSurface* texture,
                                const double* scalars, std::uint32_t segment[2]) {
  if (scalars == nullptr) {
    out[0] = uv[0];
    out[1] = uv[1];
    out[2] = 0;
    return;
  }
  SurfaceEvalRecord r = geoev_scene_surface_record(texture, scalars);
  if (r.degree[0] == 1 && r.degree[1] == 1 && (texture->type == 2 || texture->type == 5)) {
    geoev_eval_texture_bilinear(uv, out, r.coords, 3, r.rational, r.degree, r.params, r.counts, segment);
  } else {
    geoev_eval_surface(uv, out, r.coords, r.rational, r.degree, r.params, r.counts, segment);
  }
}

void geoev_texture_space_derivs(const double uv[2], const double Su[3], const double Sv[3], double dP_da[3],
                                double dP_db[3], const SceneSurface* texture, const double* scalars,
                                std::uint32_t segment[2]) {
  SurfaceEvalRecord r = geoev_scene_surface_record(texture, scalars);
  double d_da[2], d_db[2];
  if (!geoev_inverse_param_jacobian(uv, d_da, d_db, r.coords, r.degree, r.params, r.counts, segment)) {
    for (int c = 0; c < 3; ++c) dP_da[c] = dP_db[c] = 0;
    return;
  }
  // Chain rule: d_da and d_db hold the changes of (u, v) along a and b, which weight Su and Sv.
  for (int c = 0; c < 3; ++c) {
    dP_da[c] = d_da[0] * Su[c] + d_da[1] * Sv[c];
    dP_db[c] = d_db[0] * Su[c] + d_db[1] * Sv[c];
  }
}
