// A scripted displacement shader registered with the shader calls: it
// records what it saw of the shading state and answers with the script's
// value.
#pragma once

#include <cstdint>
#include <functional>

#include "scene/dbutil.h"
#include "scene/zt_phen.h"

struct ShaderScript {
  int result = 1;   ///< the shader's return value (0: the call fails)
  float value = 0;  ///< the value it returns
  /// When set, the value at the state (instead of `value`).
  std::function<float(const ShaderState&)> value_at;
  int calls = 0;
  int type = -1;
  float preset = -1;
  int texture_count = -1;
  float first_texture[3] = {};
  float normal[3] = {};
  std::int32_t primitive_kind = -1;
  std::int32_t derivs_present = -1;
};

/// The script of the running test; reset it in each test's set-up.
extern ShaderScript shader_script;

/// Starts the shader calls for the test thread (after the database and the
/// scene layer) and stops them again.
void scripted_shaders_begin();
void scripted_shaders_end();

/// A displacement shader `name` that runs the script. Result: its tag.
Tag scripted_displacement_shader(const char* name);
