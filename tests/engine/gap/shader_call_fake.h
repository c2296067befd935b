// A scripted stand-in of the shader calls' displacement entry: it records
// what the shader would see and answers with the script's value.
#pragma once

#include <cstdint>
#include <functional>

#include "scene/zt_phen.h"

struct ShaderCallScript {
  int result = 1;      ///< the call's return value
  float value = 0;     ///< the shader's value
  /// When set, the value at the state's point (after the script's value).
  std::function<float(const ShaderState&)> value_at;
  int calls = 0;
  int type = -1;
  std::uint32_t parent = 1, shader = 0;
  const void* argument = &calls;
  float preset = -1;
  int texture_count = -1;
  float first_texture[3] = {};
  float normal[3] = {};
  std::int32_t primitive_kind = -1;
  std::int32_t derivs_present = -1;
};

/// The script of the running test; reset it in each test's set-up.
extern ShaderCallScript shader_script;
