// The record handed to every shader and its companion. The shader calls
// read the leading fields; tessellation fills the rest for displacement and
// state-shader calls. (ShaderState is also called ShadingState.)
#pragma once

#include <cstdint>

#include "runtime/lock.h"
#include "scene/scnelem.h"

struct ShaderCallRecord;

/// Texture vectors a shader state carries.
inline constexpr int kShaderTextureSlots = 64;

/// Companion of a ShaderState: the shader-result cache and what the current
/// surface point brings along.
struct ShadingStateExt {
  void* cache;                  ///< shader-result cache: a table of 17 bucket lists, or null
  void* primitive;              ///< the current surface-point record
  std::int32_t texture_count;   ///< texture spaces of the current point
  std::int32_t derivs_present;  ///< 1 when derivatives are set
  Tag material;                 ///< the current material
  void* polygon_context;        ///< the polygon displacement in progress, or null
};

/// The state passed to every shader; callers build it zero-filled.
struct ShaderState {
  std::int32_t version;         ///< 2
  Tag camera_instance;
  SceneCamera* camera;
  SceneOptions* options;
  ShaderCallRecord* call;
  std::int32_t kind;            ///< who calls: 2 tessellation, 7 geometry and state shaders, 17 exit
  Tag instance;                 ///< the instance being worked on
  std::int16_t thread;          ///< engine thread number
  void* function;               ///< the running shader's function record
  void* scratch;                ///< caller-owned scratch area
  LockHandle lock;              ///< the shader-call lock
  std::int32_t counter;
  float (*textures)[3];         ///< kShaderTextureSlots texture vectors
  void* auxiliary;              ///< a second storage area of the caller
  void* further[3];
  std::int32_t reflection_depth;
  std::int32_t refraction_depth;
  float point[3];
  float normal[3];
  float motion[3];
  void* derivs;                 ///< derivative vectors of the point, or null
  Tag material;
  ShadingStateExt* ext;
  void* per_call[3];            ///< cleared before every sampled call
  std::int32_t per_call_value;
};
