// Test support of the shader-call and preprocessing tests: the API fixture
// with the shader module started, and declarations, functions and
// materials built directly as scene elements.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "engine/scene/api_fixture.h"
#include "runtime/msg.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"

class PhenFixture : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    phen_init();
    remake_areas();
  }
  void TearDown() override {
    ApiFixture::TearDown();
    phen_exit();
  }

 public:
  /// A C-shader declaration `name` with result type `result_type`, its code
  /// registered as `code` (null: none).
  static Tag declaration(const char* name, int result_type, void* code, int kind = 0) {
    if (code) zt_link_register_builtin(name, code);
    Tag tag = 0;
    auto* decl = static_cast<SceneFuncDecl*>(zt_scene_create(&tag, SCENE_FUNCDECL, 4, 0));
    std::snprintf(decl->name, sizeof decl->name, "%s", name);
    decl->kind = kind;
    decl->result_type = result_type;
    zt_scene_edit_end(tag);
    return tag;
  }

  /// A function of `decl` with a `param_size`-byte block (doubled with an
  /// indirection table when `indirect`), chained to `next`.
  static Tag function(Tag decl, Tag next = 0, int param_size = 0, bool indirect = false) {
    Tag tag = 0;
    auto* f = static_cast<SceneFunction*>(zt_scene_create(&tag, SCENE_FUNC, param_size * (indirect ? 2 : 1)));
    f->declaration = decl;
    f->next_function = next;
    f->param_size = param_size;
    f->indirect_size = indirect ? param_size : 0;
    f->doubled = indirect;
    f->result_size = 16;
    zt_scene_edit_end(tag);
    return tag;
  }

  /// Marks function `function` as defined inside phenomenon declaration `phenomenon`.
  static Tag defined_in(Tag function, Tag phenomenon) {
    static_cast<SceneFunction*>(zt_scene_edit(function))->phenomenon = phenomenon;
    zt_scene_edit_end(function);
    return function;
  }

  static Tag material(Tag shader) {
    Tag tag = 0;
    auto* m = static_cast<SceneMaterial*>(zt_scene_create(&tag, SCENE_MATERIAL));
    m->material = shader;
    zt_scene_edit_end(tag);
    return tag;
  }

  /// Messages of `level` whose code (last three digits) is `code`.
  static int count(const MessageCapture& capture, int level, int code) {
    int n = 0;
    for (const CapturedMessage& m : capture.at(level)) n += m.number % 1000 == code;
    return n;
  }
};
