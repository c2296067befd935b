// Stand-in definition of the displacement of surface points that the
// region drivers call. It is weak: the engine's own definition replaces
// it. The point is evaluated and left undisplaced.
#include "gap/gapis.h"
#include "gap/geoev.h"
#include "gap/geost.h"

__attribute__((weak)) void geoev_displace_surface_point(const double uv[2], double point[3],
                                                        DisplacedPoint* displaced, const SurfaceNet* net,
                                                        DisplaceSetup*, const ztFace*, ObjectApproxContext*, double,
                                                        float*) {
  std::uint32_t segment[2] = {0, 0};
  geoev_eval_surface(uv, point, net->coords, net->rational, net->degrees, net->params, net->counts, segment);
  *displaced = DisplacedPoint{point[0], point[1], point[2], {0, 0, 0}};
}
