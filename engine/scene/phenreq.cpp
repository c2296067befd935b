// Shader requirements: the table of declared functions, the renderer votes
// gathered over their declarations (with the conflicts reported), and what an
// object's materials ask of tessellation.
#include <cstring>
#include <vector>

#include "runtime/libtree.h"
#include "runtime/lock.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"
#include "scene/scnhooks.h"
#include "scene/zt_phen.h"

namespace {

// Function tag -> declaration tag, and how often it changed.
LockHandle table_lock;
LibTree* functions = nullptr;
std::int32_t table_changes = 0;

// The votes, merged at `merged_at` changes of the table.
ShaderVotes votes;
std::int32_t merged_at = -1;
std::int32_t geometry_roots = 0;  // phenomena that name a geometry root

void vote(ShaderVote& v, Tag decl) {
  ++v.count;
  v.decl = decl;
}

void add_votes(Tag decl) {
  const auto* d = static_cast<const SceneFuncDecl*>(zt_db_access(decl));
  if (!d) return;
  if (d->scanline == 1) vote(votes.scanline_off, decl);
  if (d->scanline == 2) vote(votes.scanline_on, decl);
  if (d->trace == 1) vote(votes.trace_off, decl);
  if (d->trace == 2) vote(votes.trace_on, decl);
  if (d->shadow == 1) vote(votes.shadow_on, decl);
  if (d->shadow == 'l') vote(votes.shadow_sort, decl);
  if (d->shadow == 's') vote(votes.shadow_segments, decl);
  if (d->face == 'f') vote(votes.face_front, decl);
  if (d->face == 'b') vote(votes.face_back, decl);
  if (d->face == 'a') vote(votes.face_both, decl);
  if (d->space == 'c') vote(votes.camera_space, decl);
  if (d->space == 'o') vote(votes.object_space, decl);
  if (d->kind == 1 && d->geometry_root) ++geometry_roots;
  zt_db_unpin(decl);
}

const char* decl_name(Tag decl) {
  const char* name = scene_tag_name(decl);
  return name ? name : "?";
}

// Warning 1 when both sides of a setting have votes; `chosen` wins.
void report_conflict(const ShaderVote& chosen, const char* chosen_text, const ShaderVote& other,
                     const char* other_text) {
  if (!chosen.count || !other.count) return;
  zt_nwarning(1, "shader requirements conflict: %d shaders (%s%s) want %s, %d shaders (%s%s) want %s; using %s",
              chosen.count, chosen.count > 1 ? "such as " : "", decl_name(chosen.decl), chosen_text, other.count,
              other.count > 1 ? "such as " : "", decl_name(other.decl), other_text, chosen_text);
}

void function_defined(Tag function) {
  const auto* f = static_cast<const SceneFunction*>(zt_db_access(function));
  if (!f) return;
  const Tag decl = f->declaration;
  zt_db_unpin(function);
  zt_lock(table_lock);
  zt_debug("add shader %#x with decl %#x", function, decl);
  lib_tree_remove(functions, &function);
  lib_tree_insert(functions, &function, &decl);
  ++table_changes;
  zt_unlock(table_lock);
}

void function_deleted(Tag function) {
  zt_lock(table_lock);
  if (lib_tree_remove(functions, &function)) {
    zt_debug("delete shader %#x", function);
    ++table_changes;
  }
  zt_unlock(table_lock);
}

int add_function_votes(const void*, void* value, void*) {
  add_votes(*static_cast<const Tag*>(value));
  return 1;
}

// Folds one material's shaders into the object requirements.
void add_material(Tag material, ObjectRequirements* out) {
  const auto* m = static_cast<const SceneMaterial*>(zt_db_access(material));
  if (!m || zt_db_type(material) != SCENE_MATERIAL) {
    if (m) zt_db_unpin(material);
    return;
  }
  const Tag shaders[] = {m->material, m->displacement, m->shadow, m->volume,
                         m->environment, m->contour, m->photon, m->photon_volume};
  if (m->displacement) out->displacement = 1;
  zt_db_unpin(material);
  for (Tag shader : shaders) {
    for (int chain = 0; shader && chain < 64; ++chain) {
      const auto* f = static_cast<const SceneFunction*>(zt_db_access(shader));
      if (!f) break;
      const Tag decl = f->declaration, next = f->next_function;
      zt_db_unpin(shader);
      if (const auto* d = decl ? static_cast<const SceneFuncDecl*>(zt_db_access(decl)) : nullptr) {
        out->derivative1 |= d->derivative1 != 0;
        out->derivative2 |= d->derivative2 != 0;
        if (d->texture_count > out->texture_count) out->texture_count = d->texture_count;
        if (d->bump_count > out->bump_count) out->bump_count = d->bump_count;
        zt_db_unpin(decl);
      }
      shader = next;
    }
  }
}

// The tags of a material field: one material, or the tag list it names.
struct MaterialArray {
  std::vector<Tag> tags;
};

MaterialArray materials_of(Tag field, std::int32_t array_size) {
  MaterialArray a;
  if (!field) return a;
  if (zt_db_type(field) != SCENE_TAG || !array_size) {
    a.tags.push_back(field);
    return a;
  }
  const auto* tags = static_cast<const Tag*>(zt_db_access(field));
  a.tags.assign(tags, tags + zt_db_size(field) / sizeof(Tag));
  zt_db_unpin(field);
  return a;
}

}  // namespace

void phen_requirements_init() {
  if (functions) return;
  zt_init_lock(&table_lock);
  functions = lib_tree_create(nullptr, LIBTREE_UNIQUE | LIBTREE_OWNS_POOL, sizeof(Tag), sizeof(Tag));
  table_changes = 0;
  merged_at = -1;
  SceneHooks& hooks = scene_hooks();
  hooks.function_defined = function_defined;
  hooks.function_deleted = function_deleted;
}

void phen_requirements_exit() {
  if (!functions) return;
  SceneHooks& hooks = scene_hooks();
  hooks.function_defined = nullptr;
  hooks.function_deleted = nullptr;
  lib_tree_destroy(functions, 0);
  functions = nullptr;
  zt_delete_lock(&table_lock);
}

const ShaderVotes* phen_merge_requirements() {
  ModuleScope scope(MOD_PHEN);
  if (!functions) return nullptr;
  zt_lock(table_lock);
  if (merged_at != table_changes) {
    votes = ShaderVotes{};
    geometry_roots = 0;
    lib_tree_walk(functions, add_function_votes, nullptr);
    report_conflict(votes.scanline_off, "scanline off", votes.scanline_on, "scanline on");
    report_conflict(votes.trace_on, "trace on", votes.trace_off, "trace off");
    report_conflict(votes.shadow_segments, "segmented shadows", votes.shadow_sort, "sorted shadows");
    report_conflict(votes.object_space, "object space scene", votes.camera_space, "camera space scene");
    merged_at = table_changes;
  }
  zt_unlock(table_lock);
  return &votes;
}

namespace {

void report_setting(const ShaderVote& vote, const char* text) {
  zt_info("shader \"%s\" sets %s", decl_name(vote.decl), text);
}

}  // namespace

void phen_apply_requirements(SceneOptions* options) {
  const ShaderVotes* v = phen_merge_requirements();
  if (!v) return;
  ModuleScope scope(MOD_PHEN);
  zt_lock(table_lock);
  if (options->scanline && v->scanline_off.count) {
    report_setting(v->scanline_off, "scanline off");
    options->scanline = 0;
  } else if (!options->scanline && v->scanline_on.count) {
    report_setting(v->scanline_on, "scanline on");
    options->scanline = 1;
  }
  if (options->trace && v->trace_off.count && !v->trace_on.count) {
    report_setting(v->trace_off, "trace off");
    options->trace = 0;
  } else if (!options->trace && v->trace_on.count) {
    report_setting(v->trace_on, "trace on");
    options->trace = 1;
  }
  if (options->shadow != 's' && v->shadow_segments.count) {
    report_setting(v->shadow_segments, "segmented shadows");
    options->shadow = 's';
  } else if (options->shadow != 'l' && v->shadow_sort.count) {
    report_setting(v->shadow_sort, "sorted shadows");
    options->shadow = 'l';
  } else if (!options->shadow && v->shadow_on.count) {
    report_setting(v->shadow_on, "shadows on");
    options->shadow = 1;
  }
  if (options->face != 'a' && v->face_both.count) {
    report_setting(v->face_both, "face all");
    options->face = 'a';
  } else if (options->face == 'b' && v->face_front.count) {
    report_setting(v->face_front, "face front too");
    options->face = 'a';
  } else if (options->face == 'f' && v->face_back.count) {
    report_setting(v->face_back, "face back too");
    options->face = 'a';
  }
  const int object = v->object_space.count, camera = v->camera_space.count;
  if (options->space != 'o' && object && object >= camera) {
    report_setting(v->object_space, "object space");
    options->space = 'o';
  } else if (options->space == 'o' && object < camera) {
    report_setting(v->camera_space, "camera space");
    options->space = 'c';
  }
  zt_unlock(table_lock);
}

int phen_has_geometry_requirements() {
  if (!phen_merge_requirements()) return 0;
  zt_lock(table_lock);
  const int any = geometry_roots > 0;
  zt_unlock(table_lock);
  return any;
}

int zt_phen_obj_requirements(Tag object, Tag instance, ObjectRequirements* out) {
  ModuleScope scope(MOD_PHEN);
  std::memset(out, 0, sizeof *out);
  const auto* o = static_cast<const SceneObject*>(zt_db_access(object));
  if (!o) return 1;
  const bool tagged = o->tagged;
  const MaterialArray list = materials_of(o->tag_array, o->tag_array ? 1 : 0);
  zt_db_unpin(object);
  MaterialArray own;
  if (const auto* i = instance ? static_cast<const SceneInstance*>(zt_db_access(instance)) : nullptr) {
    own = materials_of(i->material, i->material_array_size);
    zt_db_unpin(instance);
  }
  const Tag instance_material = own.tags.empty() ? 0 : own.tags[0];
  if (list.tags.empty()) {
    for (Tag m : own.tags) add_material(m, out);
    return 1;
  }
  for (Tag entry : list.tags) {
    Tag material = entry;
    if (tagged) {
      // Labels index the instance's material array; others take its first.
      material = own.tags.empty() ? 0 : entry < own.tags.size() ? own.tags[entry] : own.tags[0];
    } else if (!entry) {
      material = instance_material;
    }
    if (material) add_material(material, out);
  }
  return 1;
}
