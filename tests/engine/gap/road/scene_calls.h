// Test support of the road tests: the small helpers their scenes are made
// with through the scene calls.
#pragma once

#include <string>
#include <vector>

#include "engine/gap/builtin_shader.h"
#include "runtime/mem.h"
#include "scene/apivertex.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_api.h"
#include "scene/zt_phen.h"

/// A heap copy of `text`, as the scene calls take their names over.
inline char* S(const std::string& text) { return zt_mem_int_strdup(__FILE__, __LINE__, text.c_str()); }

/// A list of doubles (type 2) holding `values`.
inline ztDlist* doubles(const std::vector<double>& values) {
  ztDlist* list = zt_api_dlist_create(2);
  for (double v : values) zt_api_dlist_add(list, &v);
  return list;
}

/// A vertex of the open group at (x, y, z). Result: its index.
inline int vertex(double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  zt_api_geovector_xyz_add(xyz);
  zt_api_vertex_add(static_cast<int>(api_vertex_state().vector_count) - 1);
  return static_cast<int>(api_vertex_state().vertex_count) - 1;
}

/// The value of the displacement shader "lift".
inline constexpr float kLift = 0.05f;

/// Calls of "lift" so far.
inline int lift_calls = 0;

/// The displacement shader "lift": every point displaced by kLift.
inline int lift(void* result, ShaderState*, void*, void*) {
  ++lift_calls;
  *static_cast<float*>(result) = kLift;
  return 1;
}

/// A material whose displacement shader is "lift", made once per program
/// (on the engine's worker). Result: its tag.
inline Tag lifting_material() {
  static const Tag material = [] {
    const Tag shader = builtin_shader("lift", reinterpret_cast<void*>(lift), 2);
    Tag tag = 0;
    static_cast<SceneMaterial*>(zt_scene_create(&tag, SCENE_MATERIAL))->displacement = shader;
    zt_scene_edit_end(tag);
    return tag;
  }();
  return material;
}
