// Face data that the face approximation and the box writing both read: the
// material a face is shaded with and the surface record it is evaluated on.
#include "gap/gapcu.h"
#include "gap/gapdi.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

Tag gapzt_face_material(const ztFace* face, int tagged, const ObjectApproxContext* context) {
  return gapdi_resolve_material(face->material, tagged, context->instance);
}

void gapzt_surface_source(const ObjectApproxContext* context, std::int32_t index, const SceneSurface** surface,
                          const double** scalars) {
  const BezierForm* form = context->converted_surfaces ? context->converted_surfaces[index] : nullptr;
  *surface = form != nullptr ? &form->surface : &context->surfaces[index];
  *scalars = form != nullptr ? form->scalars : context->surface_scalars;
}

std::uint8_t gapzt_face_sharpness(const ztFace* face, const ObjectApproxContext* context) {
  const GapContext* gap = gapzt_context();
  const SceneSurface& surface = context->surfaces[face->first_surface];
  for (std::uint8_t s : {gap->options.approx[1].sharp, gap->options.approx[0].sharp, surface.displace_approx.sharp,
                         surface.approx.sharp})
    if (s != 0) return s;
  return 0;
}
