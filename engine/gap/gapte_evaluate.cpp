// Points in space of a triangulated region's vertices: the vertices the
// triangulation uses are evaluated on the surface, or displaced by the
// face's displacement shader; with a fine displacement approximation the
// loop vertices are evaluated as well, since the fine subdivision reads
// them.
#include <algorithm>

#include "gap/gapfa.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "gap/geost.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

namespace {
// Whether an undisplaced vertex needs its point in space.
bool needs_point(const LoopVertex& v, const GapContext& gc, const SceneObject* object) {
  if ((v.flags & LV_XYZ_VALID) != 0) return false;
  if ((v.flags & LV_USED) != 0) return true;
  if ((v.flags & (LV_TRIM | LV_HOLE)) == 0) return false;
  std::int32_t style = gc.options.approx[1].style;
  return gapfa_fine_style(style) || (style == 0 && object != nullptr && object->fine_approx != 0);
}

template <typename Visit>
void for_each_vertex(LoopVertexPool* vertices, Visit visit) {
  for (LoopVertexPool* c = vertices; c != nullptr; c = c->next) {
    auto* v = static_cast<LoopVertex*>(c->records);
    for (std::uint32_t i = 0; i < c->used; ++i) visit(v[i]);
  }
}
}  // namespace

void gapte_evaluate_vertices(LoopVertexPool* vertices, DisplaceSetup* setup, const SceneSurface* surface,
                             const double* scalars, const ztFace* face, ObjectApproxContext* context) {
  GapContext* gc = gapzt_context();
  SurfaceNet net;
  gapis_surface_net(surface, scalars, &net);
  std::uint32_t segment[2] = {0, 0};
  if (setup == nullptr) {
    for_each_vertex(vertices, [&](LoopVertex& v) {
      if (!needs_point(v, *gc, context->object)) return;
      double uv[2] = {v.u, v.v}, p[3];
      geoev_eval_surface(uv, p, net.coords, net.rational, net.degrees, net.params, net.counts, segment);
      v.x = p[0], v.y = p[1], v.z = p[2];
      v.flags |= LV_XYZ_VALID;
    });
    return;
  }
  double bound = gc->options.max_displace != 0 ? gc->options.max_displace : context->object->max_displace;
  for_each_vertex(vertices, [&](LoopVertex& v) {
    if ((v.flags & LV_USED) == 0) return;
    double uv[2] = {v.u, v.v}, p[3];
    geoev_displace_surface_point(uv, p, v.displaced, &net, setup, face, context, bound, &gc->largest_displacement);
    v.x = p[0], v.y = p[1], v.z = p[2];
    v.flags |= LV_XYZ_VALID;
  });
}
