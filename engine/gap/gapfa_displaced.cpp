// Displaced regions: triangles outside the face's parameter range (uv
// patches) or, in rapid mode, outside the view are dropped before output.
#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "gap/gapzt_boxwork.h"
#include "gap/geote.h"
#include "scene/scngeom.h"

namespace {

constexpr double kRangeSlack = 1e-9;

bool in_face(const LoopVertex& v, const ztFace* face) {
  return face->u_min - kRangeSlack <= v.u && v.u <= face->u_max + kRangeSlack && face->v_min - kRangeSlack <= v.v &&
         v.v <= face->v_max + kRangeSlack;
}

void corner(const LoopVertex& v, bool displaced, float out[3]) {
  const double* p = displaced && v.displaced != nullptr ? &v.displaced->x : &v.x;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(p[c]);
}

}  // namespace

void gapfa_clip_triangles_to_face(TrimRegion* region, const ztFace* face) {
  box_each_live_triangle(region, [&](std::uint32_t, OutputTriangle& t) {
    for (const LoopVertex* v : t.vertex)
      if (!in_face(*v, face)) {
        t.vertex[0] = nullptr;
        return;
      }
  });
}

void gapfa_cull_triangles_by_view(TrimRegion* region, const ApproxView* view) {
  const LoopVertex* first = region->vertices != nullptr && region->vertices->used != 0
                                ? static_cast<const LoopVertex*>(region->vertices->records)
                                : nullptr;
  const bool displaced = region->displaced != nullptr && first != nullptr && first->displaced != nullptr;
  box_each_live_triangle(region, [&](std::uint32_t, OutputTriangle& t) {
    float p[3][3];
    for (int k = 0; k < 3; ++k) corner(*t.vertex[k], displaced, p[k]);
    ProjectedEdge edges[3];
    if (geote_project_triangle(view, nullptr, p[0], p[1], p[2], edges) != 0) return;
    t.vertex[0] = nullptr;
    if (region->triangle_count != 0) --region->triangle_count;
  });
}

void gapfa_cull_region_in_rapid_mode(TrimRegion* region, const ObjectApproxContext* context) {
  const GapContext* gap = gapzt_context();
  if (gap->rapid_spacing != 0.0f && (gap->render_kinds & 1) != 0) gapfa_cull_triangles_by_view(region, &context->view);
}
