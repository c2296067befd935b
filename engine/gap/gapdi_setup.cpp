// The displacement shader of a material, prepared for calls, and its
// choice per face, polygon or triangle from a material value with a
// one-entry cache, so that runs of primitives sharing a value or a material
// look nothing up again.
#include "gap/gapdi.h"
#include "gap/gapzt.h"
#include "runtime/threadstate.h"
#include "scene/scncall1.h"

namespace {

// Entry `value` of the instance's material array when `indexed` and it lies
// in the array, else entry 0; or the instance's single material.
Tag instance_material(const SceneInstance* instance, Tag value, bool indexed) {
  if (instance->material_array_size == 0 || instance->material == 0) return instance->material;
  const auto* tags = static_cast<const Tag*>(zt_db_access(instance->material));
  if (tags == nullptr) return 0;
  std::uint32_t count = static_cast<std::uint32_t>(zt_db_size(instance->material)) / sizeof(Tag);
  Tag material = 0;
  if (count != 0) material = indexed && value < count ? tags[value] : tags[0];
  zt_db_unpin(instance->material);
  return material;
}

void take_cached(DisplaceOutput* output, const DisplaceMaterialCache* cache) {
  output->state = cache->state;
  output->shader = cache->shader;
}

}  // namespace

Tag gapdi_resolve_material(Tag value, int tagged, const SceneInstance* instance) {
  bool from_instance = value == 0 || tagged != 0 || (instance != nullptr && instance->material_override != 0);
  if (!from_instance || instance == nullptr) return value;
  return instance_material(instance, value, tagged != 0);
}

void gapdi_prepare_displace_shader(const SceneMaterial** record, DisplaceOutput* output, Tag material) {
  ModuleScope scope(MOD_GAPDI);
  *record = nullptr;
  output->shader = 0;
  GapContext* context = gapzt_context();
  if (material == 0 || context->options.displace_off) return;
  ShaderInstance* instance = nullptr;
  Tag unpin = 0;
  const SceneMaterial* m = phen_access_material(material, &instance, &unpin);
  *record = m;
  if (m != nullptr && m->displacement != 0) {
    Tag shader = phen_instance_ref(instance, m->displacement);
    if (shader != 0) {
      output->shader = shader;
      output->state = &context->state;
      context->state.material = material;
    } else {
      *record = nullptr;
    }
  }
  if (unpin != 0) zt_db_unpin(unpin);
}

void gapdi_select_displace_shader(DisplaceOutput* output, std::int32_t value, DisplaceMaterialCache* cache) {
  if (value == cache->last_value) return take_cached(output, cache);
  cache->last_value = value;
  ShaderState* state = output->state != nullptr ? output->state : &gapzt_context()->state;
  const auto* instance = state->instance != 0 ? static_cast<const SceneInstance*>(zt_db_access(state->instance))
                                              : nullptr;
  Tag material = gapdi_resolve_material(static_cast<Tag>(value), output->tagged, instance);
  if (instance != nullptr) zt_db_unpin(state->instance);
  if (material == cache->last_tag) return take_cached(output, cache);
  cache->last_tag = material;
  const SceneMaterial* record;
  gapdi_prepare_displace_shader(&record, output, material);
  cache->state = output->state;
  cache->shader = output->shader;
}
