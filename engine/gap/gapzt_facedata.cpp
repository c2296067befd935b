// Face data that the face approximation and the box writing both read: the
// material a face is shaded with and the surface record it is evaluated on.
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

Tag gapzt_face_material(const ztFace* face, int tagged, const ObjectApproxContext* context) {
  const Tag own = face->material;
  const SceneInstance* instance = context->instance;
  if (instance == nullptr || (own != 0 && tagged == 0 && instance->material_override == 0)) return own;
  if (instance->material_array_size == 0 || instance->material == 0) return instance->material;
  const auto* materials = static_cast<const Tag*>(zt_db_access(instance->material));
  if (materials == nullptr) return 0;
  const auto count = static_cast<std::uint32_t>(zt_db_size(instance->material)) / sizeof(Tag);
  const Tag material = count == 0 ? 0 : materials[tagged != 0 && own < count ? own : 0];
  zt_db_unpin(instance->material);
  return material;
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
