/*
 * Defines the shader call itself, so callers linked with it reach the script: arguments and state
 * are recorded, then the scripted value and return code come back.
 */
#include "engine/gap/shader_call_fake.h"

#include "gap/geoev.h"

ShaderCallScript shader_script;

int phen_call_shader_with_parent(void* result, int type, ShaderState* state, std::uint32_t parent,
                                 std::uint32_t shader, void* argument) {
  ShaderCallScript& s = shader_script;
  ++s.calls;
  s.type = type;
  s.parent = parent;
  s.shader = shader;
  s.argument = argument;
  float* value = static_cast<float*>(result);
  // Saved first, because the same slot receives the answer below.
  s.preset = *value;
  s.texture_count = state->ext->texture_count;
  for (int c = 0; c < 3; ++c) {
    s.first_texture[c] = state->textures[0][c];
    s.normal[c] = state->normal[c];
  }
  s.primitive_kind = static_cast<const DisplacePrimitive*>(state->ext->primitive)->kind;
  s.derivs_present = state->ext->derivs_present;
  *value = s.value_at ? s.value_at(*state) : s.value;
  return s.result;
}
