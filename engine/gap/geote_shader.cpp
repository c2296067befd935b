// The displacement shader of a trimmed face: its material under the
// current instance, prepared for the displacement of the face's vertices.
#include "gap/gapdi.h"
#include "gap/gapzt.h"
#include "gap/geost.h"

int geote_face_displace_shader(const ztFace* face, ObjectApproxContext* context, DisplaceSetup* setup) {
  int tagged = context->object != nullptr ? context->object->tagged : 0;
  Tag material = gapdi_resolve_material(face->material, tagged, context->instance);
  DisplaceOutput output{};
  const SceneMaterial* record;
  gapdi_prepare_displace_shader(&record, &output, material);
  setup->shader = output.shader;
  setup->state = output.state;
  return output.shader != 0;
}
