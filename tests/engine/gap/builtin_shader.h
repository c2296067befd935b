// Test support: a shader function over built-in code, declared under the
// code's name.
#pragma once

#include <cstdio>

#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_api.h"

/// Registers `code` as built-in shader `name` and makes a function of it
/// whose declaration has `result_type`. Result: the function's tag.
inline Tag builtin_shader(const char* name, void* code, int result_type) {
  zt_link_register_builtin(name, code);
  Tag decl = 0;
  auto* d = static_cast<SceneFuncDecl*>(zt_scene_create(&decl, SCENE_FUNCDECL, 4, 0));
  std::snprintf(d->name, sizeof d->name, "%s", name);
  d->result_type = result_type;
  zt_scene_edit_end(decl);
  Tag tag = 0;
  auto* f = static_cast<SceneFunction*>(zt_scene_create(&tag, SCENE_FUNC, 0));
  f->declaration = decl;
  f->result_size = 16;
  zt_scene_edit_end(tag);
  return tag;
}
