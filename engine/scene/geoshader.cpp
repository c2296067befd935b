// Geometry-shader support: the result a geometry shader builds up, one
// group whose kids are instances of everything the shader added.
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"

namespace {

// A new finished group under an automatic name.
Tag named_group() {
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_GROUP, 0, 0);
  zt_scene_edit_end(tag);
  api_name_tag(tag, nullptr);
  return tag;
}

// `tag` itself when it is an instance, else a new named instance of it.
Tag as_instance(Tag tag) {
  if (zt_db_type(tag) == SCENE_INSTANCE) return tag;
  Tag instance = 0;
  zt_scene_create(&instance, SCENE_INSTANCE, 0);
  zt_scene_edit_end(instance);
  api_name_tag(instance, nullptr);
  zt_scene_link(instance, tag, 0);
  return instance;
}

}  // namespace

int zt_geoshader_add_result(Tag* result, Tag tag) {
  ModuleScope scope(MOD_SCENE);
  if (!result || !tag) return 0;
  if (!*result) {
    if (zt_db_type(tag) == SCENE_GROUP) {
      *result = tag;
      return 1;
    }
    *result = named_group();
  } else if (zt_db_type(*result) != SCENE_GROUP) {
    const Tag group = named_group();
    zt_scene_link(group, as_instance(*result), 0);
    *result = group;
  }
  zt_scene_link(*result, as_instance(tag), 0);
  return 1;
}

int zt_par_nthreads() { return 65; }
