/*
 * Runs a displacement shader whose value and return code are set by one global script, and records
 * in that script what the shader saw of its state. Shutdown undoes the start-up steps in reverse
 * order.
 */
#include "engine/gap/scripted_shader.h"
#include "engine/gap/builtin_shader.h"

#include <cstdio>

#include "gap/geoev.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_api.h"

ShaderScript shader_script;

namespace {

int scripted(void* result, ShaderState* state, void*, void*) {
  ShaderScript& s = shader_script;
  ++s.calls;
  s.type = state->call != nullptr ? state->call->type : -1;
  float* value = static_cast<float*>(result);
  // The result slot is read before the answer overwrites it, so preset keeps what the caller had
  // put there.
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

}  // namespace

void scripted_shaders_begin() {
  link_tables_init();
  phen_init();
  phen_state_begin(0);
}

void scripted_shaders_end() {
  phen_state_end();
  phen_exit();
  link_tables_exit();
}

Tag scripted_displacement_shader(const char* name) {
  return builtin_shader(name, reinterpret_cast<void*>(scripted), 2);
}
