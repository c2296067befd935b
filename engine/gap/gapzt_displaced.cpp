// Which objects and faces are displaced under the current instance: the
// materials an instance places on an object decide it.
#include "gap/gapdi.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "scene/scncall1.h"

namespace {
// The object an instance instances, a placeholder followed to its real
// object; 0 when the instance instances no object.
Tag instanced_object(Tag instance) {
  const auto* record = instance ? static_cast<const SceneInstance*>(zt_db_access(instance)) : nullptr;
  if (record == nullptr) return 0;
  Tag item = record->item;
  zt_db_unpin(instance);
  int type = 0;
  const auto* object = item ? static_cast<const SceneObject*>(zt_db_access_type(&type, item)) : nullptr;
  if (object == nullptr) return 0;
  Tag result = type == SCENE_OBJECT ? item : 0;
  if (result != 0 && object->kind == OBJECT_PLACEHOLDER && object->placeholder.object != 0)
    result = object->placeholder.object;
  zt_db_unpin(item);
  return result;
}
}  // namespace

void gapzt_mark_displaced_faces(ObjectApproxContext* c) {
  const FaceListPart* list = c->face_list != nullptr ? c->face_list : &c->object->faces;
  std::uint32_t faces = static_cast<std::uint32_t>(list->faces);
  zt_mem_int_release("", 0, c->displaced_faces);
  c->displaced_faces =
      static_cast<std::int32_t*>(zt_mem_int_allocate("", 0, sizeof(std::int32_t) * (faces ? faces : 1)));
  if (gapzt_context()->options.displace_off) return;
  for (std::uint32_t f = 0; f < faces; ++f) {
    DisplaceOutput output{};
    const SceneMaterial* material = nullptr;
    gapdi_prepare_displace_shader(&material, &output, gapzt_face_material(&c->faces[f], c->object->tagged, c));
    c->displaced_faces[f] = output.shader != 0 ? 1 : 0;
  }
}

bool gapzt_displacement_required(Tag object, Tag instance, const SceneOptions* options) {
  if (options == nullptr) options = &gapzt_context()->options;
  if (options->displace_off) return false;
  if (object == 0) {
    object = instanced_object(instance);
    if (object == 0) return false;
  }
  ObjectRequirements requirements{};
  zt_phen_obj_requirements(object, instance, &requirements);
  return requirements.displacement != 0;
}
