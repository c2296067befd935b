// Boundary polylines of triangulated regions: the loops of a region as the
// triangulation finally used them, with every point it inserted on them
// and their points in space, as closed polylines whose t is the running
// arc length.
#include <cmath>

#include "gap/gapcu.h"
#include "gap/gapfa.h"
#include "gap/geost.h"

namespace {

// Appends the vertex as the next point of `out`, t the running arc length.
void append_point(VarArray* out, const LoopVertex& v) {
  geozt_vararray_reserve(out, 1);
  ApproxPoint* points = static_cast<ApproxPoint*>(out->ar);
  ApproxPoint& p = points[out->num];
  p = {};
  p.x = v.x;
  p.y = v.y;
  p.z = v.z;
  p.u = v.u;
  p.v = v.v;
  p.t = 0;
  if (out->num > 0) {
    const ApproxPoint& q = points[out->num - 1];
    p.t = q.t + std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
  }
  p.t_valid = p.uv_valid = p.xyz_valid = 1;
  ++out->num;
}

}  // namespace

void gapfa_trimloop_polyline(const TrimLoop* loop, CurveApprox* out) {
  out->points.num = 0;
  if (out->points.elsize == 0) geozt_vararray_init(&out->points, sizeof(ApproxPoint));
  geozt_vararray_reserve(&out->points, loop->count + 1);
  const LoopVertex* v = loop->first;
  for (std::uint32_t i = 0; i < loop->count && v != nullptr; ++i, v = v->links->next) append_point(&out->points, *v);
  if (loop->count != 0) append_point(&out->points, *loop->first);
}

void gapfa_loop_polylines(const TrimRegion* region, CurveApprox* out) {
  for (std::uint32_t k = 0; k < region->loop_count; ++k) {
    out[k].kind = k == 0 ? 0 : 1;
    out[k].new_loop = 1;
    gapfa_trimloop_polyline(&region->trim_loops[k], &out[k]);
  }
}
