// Stand-in definitions of the triangulation and displacement services that
// the region drivers call. They are weak: the engine's own definitions
// replace them. The crossing search finds no crossings and the special
// curves stay as they are; the cell and delaunay triangulations report an
// error and give up the region; no face is displaced.
#include "gap/gapis.h"
#include "gap/geoev.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

#define KV_WEAK __attribute__((weak))

namespace {
int not_built(const char* step) {
  ModuleScope scope(MOD_GAPTE);
  zt_error("%s is not available; the region is skipped", step);
  return 0;
}
}  // namespace

KV_WEAK std::uint32_t geote_grid_curve_crossings(TrimLoop*, std::uint32_t, TrimLoop*, std::uint32_t, CellGrid*,
                                                 LoopVertexPool**, LoopVertexPool**) {
  return 0;
}

KV_WEAK std::uint32_t geote_cell_curve_crossings(TrimLoop*, std::uint32_t, TrimLoop*, std::uint32_t, CellGrid*,
                                                 GridCell***, LoopVertexPool**, LoopVertexPool**) {
  return 0;
}

KV_WEAK void geote_insert_special_curves(TrimLoop*, std::uint32_t, TrimLoop*, std::uint32_t*) {}

KV_WEAK int geote_delaunay_region(LoopVertexPool**, LoopVertexPool**, TrimLoop*, std::uint32_t, TrimLoop*,
                                  std::uint32_t, LoopVertex*, std::uint32_t, const SceneSurface*, const double*,
                                  ChunkList**, const ApproxRecord*, CellGrid*, ObjectApproxContext*) {
  return not_built("delaunay triangulation");
}

KV_WEAK int geost_triangulate_cell(ChunkList**, std::uint32_t*, LoopVertex**, int, double, double, double, double,
                                   void**, std::uint32_t*, int) {
  return not_built("cell triangulation");
}

KV_WEAK int geote_face_displace_shader(const ztFace*, ObjectApproxContext*, DisplaceSetup* setup) {
  *setup = DisplaceSetup{};
  return 0;
}

KV_WEAK void geoev_displace_surface_point(const double uv[2], double point[3], DisplacedPoint* displaced,
                                          const SurfaceNet* net, DisplaceSetup*, const ztFace*, ObjectApproxContext*,
                                          double, float*) {
  std::uint32_t segment[2] = {0, 0};
  geoev_eval_surface(uv, point, net->coords, net->rational, net->degrees, net->params, net->counts, segment);
  *displaced = DisplacedPoint{point[0], point[1], point[2], {0, 0, 0}};
}
